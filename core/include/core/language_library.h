// The language library a program's start loads for its texts.
#pragma once
#include <string>

namespace core {

enum class LanguageLibrary { kLoaded, kNone, kUnreadable };

// Loads the library at path when it is of the program's own version. One that is there but cannot
// be read is said with the file and the reason and gives kUnreadable: its settings are to be kept,
// so that the language comes back once the file can be read again. A missing library or one of
// another version gives kNone, without a word.
LanguageLibrary OpenLanguageLibrary(const std::string& path);

}  // namespace core
