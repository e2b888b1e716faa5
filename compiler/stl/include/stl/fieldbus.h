// The fieldbus configuration CR.CFG as the compilers read it: 100 records of 7 bytes, one per
// participant number (record 0 holds the save counter at file offset 2 and no participant).
// One process-wide table, shared by both compilers and their back ends.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stl {

inline constexpr std::size_t kFieldbusConfigSize = 700;
inline constexpr std::size_t kFieldbusRecordSize = 7;
inline constexpr const char* kFieldbusConfigFile = "CR.CFG";

// True when the project folder holds CR.CFG (name matched without regard to case), readable or
// not: one that is there but cannot be read is a damaged configuration, not a missing one.
bool FieldbusConfigExists(const std::string& projectFolder);
// Reads the 700 bytes into the table; true only when all of them came. A short read leaves the
// bytes it got at the start of the table and the rest as it was.
bool LoadFieldbusConfig(const std::string& projectFolder);
// Flags of the last load (the open flag is also set before the first load).
bool FieldbusConfigOpenFailed();
bool FieldbusConfigShortReadForTesting();
// What the last load could not read: the file and the reason; empty after a whole load.
std::string FieldbusConfigProblem();
// True when the operand lies inside a configured participant. kind: "E" or "A", with "W" for a
// word operand (either case); absent numbers are -1.
bool FieldbusModuleConfigured(std::string_view kind, int participant, int second, int third);
// The save counter (file offset 2) and a copy of the table as the last load left it.
std::uint8_t FieldbusSaveCounterForTesting();
std::array<std::uint8_t, kFieldbusConfigSize> FieldbusConfigTable();

}  // namespace stl
