// Private-profile (INI) files with the semantics the programs and the project files rely on:
// case-insensitive sections and keys, first match wins, no caching, atomic read-modify-write.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Reads a value. Missing file, section or key gives def. A value enclosed in one matching pair of
// quotes comes back without them. The text is cut to size-1 characters when it is copied into a buffer.
std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view def = {});

// Classic buffer form. section empty (nullptr) lists section names, key nullptr lists the keys of
// section; both as "a\0b\0\0". Returns the characters copied (without the final NUL); on truncation
// of a list it returns size-2. For a plain value it is cut to size-1.
std::size_t GetProfileStringBuf(const std::string& path, const char* section, const char* key,
                                const char* def, char* buf, std::size_t size);

// Optional "-" then leading decimal digits; the rest is ignored; non-numeric text reads 0.
// Missing key or empty value gives def.
long GetProfileInt(const std::string& path, std::string_view section, std::string_view key, long def);

// Key names of a section in file order, first occurrences only.
std::vector<std::string> GetProfileKeys(const std::string& path, std::string_view section);
// Section names in file order.
std::vector<std::string> GetProfileSections(const std::string& path);
// "key=value" lines of a section, as written (keys trimmed).
std::vector<std::pair<std::string, std::string>> GetProfileSection(const std::string& path,
                                                                   std::string_view section);

// The keys of a section with their values as GetProfileString reads them (first occurrence of
// each key, one matching pair of quotes taken off), in file order, from one read of the file.
std::vector<std::pair<std::string, std::string>> GetProfileSectionValues(const std::string& path,
                                                                         std::string_view section);

// Writes a key. value nullopt deletes the key; key nullopt deletes the section. An empty value
// writes "KEY=". Returns false when the file cannot be written; the old file then stays whole.
// Names or values with a line break (and keys with "=", sections with "]") are refused with false:
// they could not be read back and would plant other lines.
bool WriteProfileString(const std::string& path, std::string_view section,
                        std::optional<std::string_view> key, std::optional<std::string_view> value);

// Replaces a whole section with the given lines (a list of "key=value"); nullopt-free form of
// the classic WritePrivateProfileSection.
bool WriteProfileSection(const std::string& path, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& lines);
// WriteProfileSection followed by WriteProfileString of one key, in one write of the file.
bool WriteProfileSectionAndString(const std::string& path, std::string_view section,
                                  const std::vector<std::pair<std::string, std::string>>& lines,
                                  std::string_view keySection, std::string_view key, std::string_view value);
// The text WriteProfileSection would write, without writing it; nullopt when it would refuse.
std::optional<std::string> ProfileTextWithSection(const std::string& path, std::string_view section,
                                                  const std::vector<std::pair<std::string, std::string>>& lines);

// Whether bytes read from a file can be a profile file's text: no NUL and no other control byte
// but tab, line feed, carriage return, form feed and the end-of-file mark 0x1A. A damaged file
// (binary bytes) reads as a file of defaults; callers that would write it back ask this first.
bool IsProfileText(std::string_view data);
// Whether a profile file's text ends with a line end (the end-of-file marks 0x1A after it aside),
// as every file the program writes does; an empty text counts. A file cut inside a line does not,
// nor one of CR LF lines cut between the CR and the LF.
bool EndsWithLineEnd(std::string_view data);

}  // namespace plat
