// The controller's answers to the file transfer window's listing commands, read with care: the
// names come from the controller and end up in PC paths.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace filewindow {

// A file's size and its time as the controller shows it (local time).
struct FileInfo {
  std::uint32_t size = 0;
  unsigned day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  std::tm Tm() const;
  auto operator<=>(const FileInfo&) const = default;
};

// "FP": drive letters only, at least one; the letters in capitals.
std::optional<std::string> ParseDrives(std::string_view reply);
// "FVG": "=", a letter, ":" and a backslash; the folder after "=" ("B:\DATA").
std::optional<std::string> ParseCurrentFolder(std::string_view reply);
// "FS": "=" and a number (decimal, or hexadecimal after "$") with nothing after it.
std::optional<std::uint32_t> ParseFreeBytes(std::string_view reply);
// "FT": "=size,day.month.year,hour:minute:second" with the fields in their ranges.
std::optional<FileInfo> ParseFileInfo(std::string_view reply);

// "FVF" and "FVN": "=" and a name.
enum class EntryKind { NotAnEntry, Dot, Name };
EntryKind ParseEntry(std::string_view reply, std::string& name);

// A name that may stand as one component of a PC path: not empty, not "." or "..", no
// separator, drive colon, wildcard or control character, not longer than 255 bytes.
bool SafeName(std::string_view name);
// Equal without regard to case (ASCII), as the controller's file system compares names.
bool SameName(std::string_view a, std::string_view b);

// The empty acknowledgement (one blank; nothing at all is taken as well).
bool IsAck(std::string_view reply);


}  // namespace filewindow
