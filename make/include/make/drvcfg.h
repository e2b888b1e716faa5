// The project's driver configuration without its views: the "%s_DRV" list, the option sections
// "%s_DRV_%s", option validation and the TCP/IP driver question.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"

namespace core {
class CProject;
}

namespace make {

inline constexpr int kTcpIpDriverNo = 26;

// Every "DRV_<n>" entry of the section in the order of n, gaps included, so that the next write
// keeps the drivers stored behind a gap.
std::vector<std::string> ReadProjectDrivers(const core::CProject& project);
// Rewrites the section as DRV_0 .. DRV_n-1 and sets the project's time stamp. A project file that
// does not take them says so (the file and the system's reason) and false comes back.
bool WriteProjectDrivers(core::CProject& project, const std::vector<std::string>& names);
// When the numbering has a gap: the text that says so, naming the first key missing and the
// drivers kept behind it (the next write numbers them without the gap); empty otherwise.
std::string DriverListGapNote(const core::CProject& project);

// An entry of the list: the installed script, or a placeholder (number -1, "< unknown >").
struct DriverListEntry {
  std::string name;
  int number = -1;
  std::string uses;
  std::string description;
  bool installed = false;
};
DriverListEntry MakeDriverListEntry(std::string_view storedName);
// The Add rule: a driver whose number a listed entry already has is refused.
bool DriverNumberTaken(const std::vector<DriverListEntry>& list, int number);

// A check box shows checked unless the value is empty or begins with n, N or 0.
bool YesNoChecked(std::string_view value);
// The OK check of one option; the value is the control's text (kind 0: "J"/"N" comes back).
// nullopt when it passes, else the message text.
std::optional<std::string> ValidateDriverOption(const core::DriverOption& option, std::string& value);
// Writes the option section of a driver afresh in option order and the time stamp; a failed
// write as WriteProjectDrivers.
bool WriteDriverOptions(core::CProject& project, std::string_view driver,
                        const std::vector<core::DriverOption>& options);
// The options of an installed driver with their project values (default where none is stored).
std::vector<core::DriverOption> LoadProjectDriverOptions(const core::CProject& project, std::string_view driver);

// A project value that may go into a pre-link command argument: no control characters or quotes,
// and it passes its option's check when the script describes the option.
bool DriverOptionValueSafe(std::string_view driver, std::string_view target, std::string_view key,
                           std::string_view value);

bool ProjectHasTcpIpDriver(const core::CProject& project);

// The driver chapter of the printout, line by line.
std::vector<std::string> DriverConfigurationLines(const core::CProject& project);

}  // namespace make
