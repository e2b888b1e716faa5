// Readers of the version-3 project files. Every input is untrusted: records are cut at whole
// record sizes, length bytes are clamped to their field, nothing reads past the data given.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace migrel {

// A length-prefixed text: the length byte at off, the characters behind it, at most width of
// them; a length byte beyond the field counts as the field's size.
std::string FieldText(std::string_view rec, std::size_t off, std::size_t width);

// The whole records of size bytes; a trailing partial record is dropped.
std::vector<std::string_view> WholeRecords(std::string_view data, std::size_t size);

// One 33-byte record of an IO configuration file.
struct IoRecord {
  std::string number, position, inputOffset, outputOffset;
};
std::vector<IoRecord> ParseIoRecords(std::string_view data);

// The texts of the 41-byte run-mode records.
std::vector<std::string> ParseRunModeRecords(std::string_view data);

// Driver names of the 10-byte records of a driver list.
std::vector<std::string> ParseDriverList(std::string_view data);

// One 83-byte module record of <name>.zvk; the comment converted to ANSI.
struct ModuleRecord {
  std::string name, extension, comment;
  bool selected = false;
};
std::vector<ModuleRecord> ParseModuleRecords(std::string_view data);

// One 83-byte record of the project list xkjproj.zvk; the comment converted to ANSI.
struct ProjectRecord {
  std::string name, comment;
};
std::vector<ProjectRecord> ParseProjectList(std::string_view data);

// The projects folder named by the 16th 41-byte record of konfig.xkj, without its last
// character; nullopt when the file holds fewer than 16 records.
std::optional<std::string> ParseKonfigFolder(std::string_view data);

// The converted allocation list: each 64-byte record fixed up in place, a partial one dropped.
std::string ConvertBelRecords(std::string_view data);

// The converted text of an old text file: a last 0x1A becomes CR LF, the text up to its first
// zero byte goes from OEM to ANSI, the rest is kept.
std::string ConvertText(std::string_view data);

// The first line of a text, CR and LF removed, at most 127 characters.
std::string FirstLine(std::string_view data);

// The module number of an IO module definition: the rest of the first line that begins with
// ";$NR" (any case), trimmed; lines are read in pieces of at most 499 characters.
std::optional<std::string> IodNumber(std::string_view text);

}  // namespace migrel
