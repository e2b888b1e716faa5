/*
 * Finds program texts by number and language, and shows message boxes through a handler or on
 * stderr. RegisterStrings fills the built-in tables, LoadLanguageLibrary puts a shared library's
 * texts in front of them, and LoadString searches both. Texts are converted from UTF-8 to ANSI on
 * the way in, so lookups hand out ANSI. All of this state sits in one Resources object behind one
 * mutex that is not recursive, so code holding it must not call another function here that locks.
 */
#include "plat/resources.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "plat/process.h"
#include "plat/text.h"

namespace plat {

namespace {

struct Resources {
  std::mutex m;
  // Slot 0 is English and slot 1 German, as Index maps them.
  std::map<unsigned, std::string> tables[2];
  std::map<unsigned, std::string> library;  // copied, so no text points into an unloaded library
  bool libraryLoaded = false;
  std::unique_ptr<DynamicLibrary> lib;  // kept mapped while it is the language library
  Language lang = Language::English;
  MessageBoxHandler handler;
};

// The object is never deleted, so texts can still be looked up while static objects are being
// destroyed at exit.
Resources& R() {
  static Resources* r = new Resources;
  return *r;
}

int Index(Language l) { return l == Language::German ? 1 : 0; }

}  // namespace

// Merges into what is there: an id registered again gets the new text, and other ids stay.
void RegisterStrings(Language lang, const std::map<unsigned, std::string>& table) {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  for (const auto& [id, text] : table) r.tables[Index(lang)][id] = Utf8ToAnsi(text);
}

namespace {

// The caller must hold r.m. An id missing in the current language falls back to English, then to
// an empty string.
std::string FromTables(const Resources& r, unsigned id) {
  const auto& cur = r.tables[Index(r.lang)];
  if (auto it = cur.find(id); it != cur.end()) return it->second;
  const auto& en = r.tables[0];
  if (auto it = en.find(id); it != en.end()) return it->second;
  return {};
}

}  // namespace

// Reads the English table whatever the current language is and whether or not a library is loaded.
std::string LoadBuiltInString(unsigned id) {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  const auto& en = r.tables[0];
  auto it = en.find(id);
  return it == en.end() ? std::string() : it->second;
}

// The library wins over the current language, but an id it lacks still comes from the tables.
std::string LoadString(unsigned id) {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  if (r.libraryLoaded) {
    if (auto it = r.library.find(id); it != r.library.end()) return it->second;
  }
  return FromTables(r, id);
}

// The tables are registered on the first call with this flag; later calls go straight to the
// lookup. An empty result is replaced by the text in the caller's own English table.
std::string LoadOwnString(std::once_flag& once, const std::map<unsigned, std::string>& english, unsigned id,
                          const std::map<unsigned, std::string>* german) {
  std::call_once(once, [&] {
    RegisterStrings(Language::English, english);
    if (german) RegisterStrings(Language::German, *german);
  });
  std::string s = LoadString(id);
  if (s.empty()) {
    if (auto it = english.find(id); it != english.end()) s = Utf8ToAnsi(it->second);
  }
  return s;
}

void SetLanguage(Language lang) {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  r.lang = lang;
}

Language CurrentLanguage() {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  return r.lang;
}

// Everything that can be refused is checked before the shared state is touched, so a failed load
// leaves the library in use as it was.
bool LoadLanguageLibrary(const std::string& absolutePath, std::string_view programVersion) {
  auto lib = std::make_unique<DynamicLibrary>();
  if (!lib->Load(absolutePath)) return false;
  auto version = lib->Get<ZvkResourceVersionFn>("ZvkResourceVersion");
  auto strings = lib->Get<ZvkResourceStringsFn>("ZvkResourceStrings");
  if (!version || !strings) return false;
  const char* v = version();
  // A library of another version would give texts to the wrong ids.
  if (!v || programVersion != v) return false;
  unsigned count = 0;
  const ZvkResourceString* table = strings(&count);
  std::map<unsigned, std::string> texts;
  for (unsigned i = 0; table && i < count; ++i)
    if (table[i].text) texts[table[i].id] = Utf8ToAnsi(table[i].text);

  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  r.library = std::move(texts);
  r.libraryLoaded = true;
  // Replacing the pointer unloads the previous library, whose texts have just been replaced too.
  r.lib = std::move(lib);
  return true;
}

// Reads the texts without a version check and without making the library current; they are copied
// before lib unloads on return.
std::map<unsigned, std::string> ReadLanguageLibraryStrings(const std::string& absolutePath) {
  std::map<unsigned, std::string> texts;
  DynamicLibrary lib;
  if (!lib.Load(absolutePath)) return texts;
  auto strings = lib.Get<ZvkResourceStringsFn>("ZvkResourceStrings");
  if (!strings) return texts;
  unsigned count = 0;
  const ZvkResourceString* table = strings(&count);
  for (unsigned i = 0; table && i < count; ++i)
    if (table[i].text) texts[table[i].id] = Utf8ToAnsi(table[i].text);
  return texts;
}

std::string LocaleLanguageName(unsigned long lcid) {
  // The locales a language pack of this program is likely to name.
  static const std::map<unsigned long, const char*> names = {
      {0x0405, "Czech (Czech Republic)"},    {0x0406, "Danish (Denmark)"},
      {0x0407, "German (Germany)"},          {0x0409, "English (United States)"},
      {0x040A, "Spanish (Spain)"},           {0x040B, "Finnish (Finland)"},
      {0x040C, "French (France)"},           {0x040E, "Hungarian (Hungary)"},
      {0x0410, "Italian (Italy)"},           {0x0413, "Dutch (Netherlands)"},
      {0x0414, "Norwegian (Bokmal) (Norway)"}, {0x0415, "Polish (Poland)"},
      {0x0416, "Portuguese (Brazil)"},       {0x0419, "Russian (Russia)"},
      {0x041D, "Swedish (Sweden)"},          {0x041F, "Turkish (Turkey)"},
      {0x0807, "German (Switzerland)"},      {0x0809, "English (United Kingdom)"},
      {0x080C, "French (Belgium)"},          {0x0810, "Italian (Switzerland)"},
      {0x0813, "Dutch (Belgium)"},           {0x0816, "Portuguese (Portugal)"},
      {0x0C07, "German (Austria)"},          {0x0C0A, "Spanish (Spain)"},
      {0x0C0C, "French (Canada)"},           {0x100C, "French (Switzerland)"},
  };
  auto it = names.find(lcid);
  return it == names.end() ? std::string() : it->second;
}

// Later lookups fall back to the built-in tables; the chosen language stays.
void FreeLanguageLibrary() {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  r.library.clear();
  r.libraryLoaded = false;
  r.lib.reset();
}

bool LanguageLibraryLoaded() {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  return r.libraryLoaded;
}

std::vector<int> MessageBoxButtons(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

// The button index sits in bits 8 and up: with MB_YESNO, 0x100 gives index 1 and so IDNO, while
// 0x200 gives index 2, past the end, and so the first button, IDYES.
int MessageBoxDefault(unsigned flags) {
  auto buttons = MessageBoxButtons(flags);
  std::size_t i = (flags & MB_DEFMASK) >> 8;
  return buttons[i < buttons.size() ? i : 0];
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.m);
  r.handler = std::move(handler);
}

int MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  MessageBoxHandler h;
  {
    Resources& r = R();
    std::lock_guard<std::mutex> g(r.m);
    // The handler is copied and called after the lock is released, so it may call LoadString or
    // block without holding up other threads.
    h = r.handler;
  }
  if (h) return h(text, caption, flags);
  // The terminal speaks UTF-8.
  const std::string t = AnsiToUtf8(text), c = AnsiToUtf8(caption);
  std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  return MessageBoxDefault(flags);
}

}  // namespace plat
