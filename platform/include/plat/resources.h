// Numbered string resources in English and German, the language resource library and message boxes.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace plat {

enum class Language { English, German };

// Each program and library registers its own table once; ids are unique per process.
void RegisterStrings(Language lang, const std::map<unsigned, std::string>& table);
// The text for id in the current language, falling back to English; empty when unknown.
std::string LoadString(unsigned id);
void SetLanguage(Language lang);
Language CurrentLanguage();

// Loads a language resource library (a shared library exporting ZvkResourceVersion and
// ZvkResourceStrings) by absolute path; only when its version equals programVersion are its texts used.
bool LoadLanguageLibrary(const std::string& absolutePath, std::string_view programVersion);
void FreeLanguageLibrary();

// Message boxes: flags and answers follow the classic values (MB_OK 0, MB_OKCANCEL 1,
// MB_YESNOCANCEL 3, MB_YESNO 4, icons 0x10 stop, 0x20 question, 0x30 exclamation, 0x40 information;
// answers IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7).
using MessageBoxHandler = std::function<int(std::string_view text, std::string_view caption, unsigned flags)>;
// The UI layer installs a real dialog; tests install a scripted one. Without one the text goes
// to standard error and the default button is answered.
void SetMessageBoxHandler(MessageBoxHandler handler);
int MessageBox(std::string_view text, std::string_view caption, unsigned flags);

}  // namespace plat
