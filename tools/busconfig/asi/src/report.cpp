/*
 * Produces the printed configuration in two steps. BuildConfigurationReport turns the project and
 * the language texts into finished strings, and PrintConfigurationReport only places those strings
 * on the page, in millimetres. Content therefore changes in the first function and layout in the
 * second.
 */
#include "asi/report.h"

#include <algorithm>

#include "busconfig/report.h"
#include "busconfig/tpstring.h"
#include "core/util.h"

namespace asi {

ConfigurationReport BuildConfigurationReport(const Project& project, const busconfig::TextList& texts,
                                             const std::string& projectName, std::time_t printed) {
  ConfigurationReport r;
  r.title = texts.TextOf("ASi_Konfiguration");
  r.projectLabel = texts.TextOf("Project");
  r.projectName = projectName;
  r.modulesLabel = texts.TextOf("ModulAdrEA");
  r.printedLabel = texts.TextOf("Gedruckt");
  r.printed = core::LongDateText(printed);
  const std::string moduleKey = texts.TextOf("RM42ModulAdresse");
  for (int m = 1; m <= 4; ++m) r.moduleLines[static_cast<std::size_t>(m - 1)] = ModuleLine(moduleKey, project.selection, m);
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < kReportColumns; ++c) {
      const char* key = kColumnHeaderKeys[row][c];
      // The || is evaluated before the ?:, so literal headers and empty keys are used as they
      // stand and the rest are looked up as texts.
      r.headers[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] =
          LiteralHeader(row, c) || *key == '\0' ? key : texts.TextOf(key);
    }
  const int m = project.selection.module;
  const bool hasWord = project.selection.HasIOWord(m);
  // Address 0 is left out, just as the save ignores it when it asks AnySlave(1).
  for (int a = 1; a < kSlaveCount; ++a) {
    if (project.nominal.Absent(a)) continue;
    ReportRow row;
    row[0] = busconfig::PadLeft(std::to_string(a), '0', 2);
    // Without an I/O word the module has no addresses to print, as its module line says.
    row[1] = hasWord ? IOAddressText(a, project.selection.IOWord(m)) : "-?-";
    const auto cells = SlaveCodeCells(project.nominal, a);
    // The seven code cells fill columns 2 to 8, behind the two address columns, so their order
    // must match the headers.
    std::copy(cells.begin(), cells.end(), row.begin() + 2);
    r.rows.push_back(row);
  }
  return r;
}

// Takes over the printer. False means that the job could not start or that End reported a failure.
bool PrintConfigurationReport(const ConfigurationReport& report, std::unique_ptr<plat::PrintDevice> printer) {
  busconfig::ReportJob job;
  if (!job.Start(std::move(printer))) return false;
  job.StartPage();
  const double w = job.WidthMm();
  // Title block in its frame.
  job.Frame(0, 0, w, 32);
  job.Text(0, 3, report.title, {14, true}, busconfig::ReportAlign::kCentre, w);
  job.Text(5, 12, report.projectLabel);
  job.Text(40, 12, report.projectName);
  job.Text(5, 18, report.printedLabel);
  job.Text(40, 18, report.printed);
  job.Text(5, 25, report.modulesLabel);
  // The module lines and the row lambda share this position, and each moves it down by 5, so the
  // order of calls is the order on paper.
  double y = 36;
  for (const auto& line : report.moduleLines) {
    job.Text(5, y, line);
    y += 5;
  }
  y += 4;
  // Left edges of the columns; the four letters are centred in theirs.
  static constexpr double kLeft[kReportColumns + 1] = {5, 25, 45, 65, 90, 100, 110, 120, 135, 155};
  // A column's width is the distance to the next left edge, which is why kLeft has one entry more
  // than there are columns. The last column is 155 - 135 = 20 wide.
  auto row = [&](const ReportRow& cells, bool bold) {
    for (std::size_t c = 0; c < kReportColumns; ++c) {
      const bool letter = c >= 4 && c <= 7;
      job.Text(kLeft[c], y, cells[c], {10, bold}, letter ? busconfig::ReportAlign::kCentre : busconfig::ReportAlign::kLeft,
               kLeft[c + 1] - kLeft[c]);
    }
    y += 5;
  };
  row(report.headers[0], true);
  row(report.headers[1], true);
  y += 2;
  for (const auto& r : report.rows) row(r, false);
  job.EndPage();
  return job.End();
}

}  // namespace asi
