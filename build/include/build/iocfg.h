// The project's IO configuration without its views: the "%s_IO" entries, their stored form and
// the address collision rules.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"

namespace core {
class CProject;
}

namespace build {

struct IOConfigEntry {
  std::string module;
  int sw = 0;
  int iw = 0;
  int ow = 0;
  const core::IOModuleDef* def = nullptr;
};

// "%s,%d,%d,%d".
std::string FormatIOEntry(const IOConfigEntry& e);
// Module before the first comma, then "%d, %d, %d"; the definition looked up among the installed
// ones. nullopt when invalid.
std::optional<IOConfigEntry> ParseIOEntry(std::string_view value);

// Every "IO_<n>" value of the section in the order of n, gaps included, so that the next write
// keeps what stood behind a gap.
std::vector<std::string> ReadIOEntryValues(const core::CProject& project);
// Rewrites the section as IO_0 .. IO_n-1, then sets the project's time stamp.
void WriteIOEntries(core::CProject& project, const std::vector<IOConfigEntry>& entries);

enum IOFocusField : int { kFocusNone = 0, kFocusModule, kFocusSwitch, kFocusIW, kFocusOW };

struct IOCollision {
  int index = -1;  // the colliding entry of the list
  IOFocusField focus = kFocusNone;
  std::string message;  // names the colliding entry in its stored form
};
// The three rules in their order; skip is the index of the entry itself in the list, or -1.
std::optional<IOCollision> FindIOCollision(const IOConfigEntry& e, const std::vector<IOConfigEntry>& list,
                                           int skip = -1);

}  // namespace build
