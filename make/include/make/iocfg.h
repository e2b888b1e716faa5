// The project's IO configuration without its views: the "%s_IO" entries, their stored form and
// the address collision rules.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime.h"

namespace core {
class CProject;
}

namespace make {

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
// The same, each with its key as the file spells it ("IO_3"), for messages that name the line.
std::vector<std::pair<std::string, std::string>> ReadIOEntryLines(const core::CProject& project);
// Rewrites the section as IO_0 .. IO_n-1 and sets the project's time stamp. A project file that
// does not take them says so (the file and the system's reason) and false comes back.
bool WriteIOEntries(core::CProject& project, const std::vector<IOConfigEntry>& entries);

enum IOFocusField : int { kFocusNone = 0, kFocusModule, kFocusSwitch, kFocusIW, kFocusOW };

struct IOCollision {
  int index = -1;  // the colliding entry of the list
  IOFocusField focus = kFocusNone;
  std::string message;  // names the colliding entry in its stored form
};
// The three rules in their order; skip is the index of the entry itself in the list, or -1.
std::optional<IOCollision> FindIOCollision(const IOConfigEntry& e, const std::vector<IOConfigEntry>& list,
                                           int skip = -1);

// Switch positions with a base address, in order; empty when the module has no switch table.
std::vector<int> AllowedSwitchPositions(const core::IOModuleDef& def);
// The installed definitions as the entry dialog offers them: sorted by description.
std::vector<const core::IOModuleDef*> IOEntryModuleChoices();

// The entry dialog without its window: the selected module and the three fields as typed.
struct IOEntryForm {
  const core::IOModuleDef* module = nullptr;
  std::string sw = "0", iw = "0", ow = "0";
  bool swEnabled = false, iwEnabled = false, owEnabled = false;
};
// The dialog opened on an entry (or a new one, entry null): its module or the first choice.
IOEntryForm OpenIOEntryForm(const IOConfigEntry* entry);
// The module rule, on opening and on every change of the module: which fields are enabled, and
// a switch that the module does not allow becomes its lowest allowed position.
void ApplyIOModuleRule(IOEntryForm& form);

struct IOEntryRefusal {
  std::string message;
  IOFocusField focus = kFocusNone;
};
// The OK checks in their order; on success the entry takes the module, switch, IW and OW.
std::optional<IOEntryRefusal> CheckIOEntryForm(const IOEntryForm& form, IOConfigEntry& entry);

// The text of a list or print column for an entry ("[ %s ]" for a module that is not installed;
// switch, IW and OW empty where the module has none).
std::string IOEntryModuleText(const IOConfigEntry& e);
std::string IOEntrySwitchText(const IOConfigEntry& e);
std::string IOEntryIWText(const IOConfigEntry& e);
std::string IOEntryOWText(const IOConfigEntry& e);

// The IO chapter of the printout, line by line (the page title is "IO Configuration").
std::vector<std::string> IOConfigurationLines(const core::CProject& project);

}  // namespace make
