// The printout of the selected master module's nominal configuration: a title block, one line
// per master module with its I/O word, the column headers and one row per configured slave.
#pragma once
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "asi/project.h"
#include "busconfig/services.h"
#include "plat/print_device.h"

namespace asi {

inline constexpr int kReportColumns = 9;
using ReportRow = std::array<std::string, kReportColumns>;

struct ConfigurationReport {
  std::string title, projectLabel, projectName, modulesLabel, printedLabel, printed;
  std::array<std::string, 4> moduleLines;
  std::array<ReportRow, 2> headers;
  std::vector<ReportRow> rows;  // addresses 1..31 holding a slave, ascending
};

// projectName: the last path element of parameter 3 in upper case.
ConfigurationReport BuildConfigurationReport(const Project& project, const busconfig::TextList& texts,
                                             const std::string& projectName, std::time_t printed);
// false when no job started or the printer failed.
bool PrintConfigurationReport(const ConfigurationReport& report, std::unique_ptr<plat::PrintDevice> printer);

}  // namespace asi
