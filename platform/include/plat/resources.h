// Numbered string resources in English and German, the language resource library and message boxes.
#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class Language { English, German };

// Each program and library registers its own table once; ids are unique per process.
void RegisterStrings(Language lang, const std::map<unsigned, std::string>& table);
// The text for id in the current language, falling back to English; empty when unknown.
std::string LoadString(unsigned id);
// A subsystem's own texts, registered on the first use of one of them: the text for id as
// LoadString gives it, else the subsystem's English one (the tables may have been dropped since).
std::string LoadOwnString(std::once_flag& once, const std::map<unsigned, std::string>& english, unsigned id,
                          const std::map<unsigned, std::string>* german = nullptr);
void SetLanguage(Language lang);
Language CurrentLanguage();

// The exports of a language resource library (C linkage):
//   const char* ZvkResourceVersion(void);                        its product version text
//   const ZvkResourceString* ZvkResourceStrings(unsigned* count);  its string table
extern "C" {
struct ZvkResourceString {
  unsigned id;
  const char* text;
};
}
using ZvkResourceVersionFn = const char* (*)();
using ZvkResourceStringsFn = const ZvkResourceString* (*)(unsigned* count);

// Loads a language resource library by absolute path; only when its version equals
// programVersion are its texts used, and then they come before the registered tables.
// false (and nothing changes) when it cannot be loaded, lacks an export or has another version.
bool LoadLanguageLibrary(const std::string& absolutePath, std::string_view programVersion);
void FreeLanguageLibrary();
bool LanguageLibraryLoaded();
// The string table of a language library, read without making it the language library: empty
// when it cannot be loaded or lacks the export.
std::map<unsigned, std::string> ReadLanguageLibraryStrings(const std::string& absolutePath);
// The text of id in the built-in language (the registered English table), whatever language
// or library is in use.
std::string LoadBuiltInString(unsigned id);
// The system's full language name of a locale identifier ("English (United Kingdom)" for
// 0x0809); empty when the system has no name for it.
std::string LocaleLanguageName(unsigned long lcid);

// Message boxes: flags and answers follow the classic values (MB_OK 0, MB_OKCANCEL 1,
// MB_YESNOCANCEL 3, MB_YESNO 4, icons 0x10 stop, 0x20 question, 0x30 exclamation, 0x40 information;
// answers IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7).
constexpr unsigned MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_ABORTRETRYIGNORE = 0x02, MB_YESNOCANCEL = 0x03,
                   MB_YESNO = 0x04, MB_RETRYCANCEL = 0x05, MB_TYPEMASK = 0x0F;
constexpr unsigned MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                   MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
// The answers a box of these flags offers, in button order, and its default answer.
std::vector<int> MessageBoxButtons(unsigned flags);
int MessageBoxDefault(unsigned flags);

using MessageBoxHandler = std::function<int(std::string_view text, std::string_view caption, unsigned flags)>;
// The UI layer installs a real dialog; tests install a scripted one. Without one the text goes
// to standard error and the default button is answered. Callable from any thread.
void SetMessageBoxHandler(MessageBoxHandler handler);
int MessageBox(std::string_view text, std::string_view caption, unsigned flags);

}  // namespace plat
