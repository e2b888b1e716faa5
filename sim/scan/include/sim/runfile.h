// The run file as the controller's kernel reads it: records with their checksums, the module
// objects with the identifiers the linker wrote, the run-time mode. Bounded by what the bytes
// hold; anything that does not fit refuses the whole file.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct RunModule {
  char kind = 'P';  // 'P' program, 'B' CMP, 'F' CFM
  int number = 0;
  std::vector<std::uint8_t> bytes;  // header and code
};

struct RunFile {
  std::string project;
  std::vector<RunModule> modules;
  std::array<std::uint16_t, 16> runMode{};  // record 7; zeros when missing
  bool hasRunMode = false;
  bool autostart() const { return (runMode[0] & 1) != 0; }
};

// nullopt with a reason in *error when the bytes are no whole run file: a record beyond the
// end, a wrong checksum, a patch record, no end record exactly at the end, or a module record
// that holds no module object.
std::optional<RunFile> ParseRunFile(const std::string& bytes, std::string* error = nullptr);

}  // namespace sim
