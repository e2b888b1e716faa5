// The printed report of the nominal participant table: a page header with the title, the
// project, the print time and the column headers on every page, one line per participant, and
// the page number at the foot.
#pragma once
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "fieldbus/config.h"
#include "plat/print_device.h"

namespace fieldbus {

struct ParticipantReport {
  std::string title, projectLabel, projectName, printedLabel, printed, pageLabel;
  std::array<std::string, 5> headers;
  std::vector<std::array<std::string, 5>> rows;  // participants 1..99, ascending
};

ParticipantReport BuildParticipantReport(const Configuration& config, const busconfig::TextList& texts,
                                         const std::string& projectName, std::time_t printed);
// false when no job started or the printer failed.
bool PrintParticipantReport(const ParticipantReport& report, std::unique_ptr<plat::PrintDevice> printer);

}  // namespace fieldbus
