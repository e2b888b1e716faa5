/*
 * Produces the printed participant list in two steps. BuildParticipantReport copies labels and
 * rows out of the configuration as finished texts, and PrintParticipantReport lays them out page
 * by page without needing the configuration. Each page is opened by the header step and closed by
 * the footer step, in that order.
 */
#include "fieldbus/report.h"

#include "busconfig/report.h"
#include "core/util.h"

namespace fieldbus {

ParticipantReport BuildParticipantReport(const Configuration& config, const busconfig::TextList& texts,
                                         const std::string& projectName, std::time_t printed) {
  ParticipantReport r;
  r.title = texts.TextOf("TarvoFB");
  r.projectLabel = texts.TextOf("Project");
  r.projectName = projectName;
  r.printedLabel = texts.TextOf("Gedruckt");
  r.printed = core::LongDateText(printed);
  r.pageLabel = texts.TextOf("Page");
  r.headers = {texts.TextOf("Tn"), texts.TextOf("Typ"), texts.TextOf("EW"), texts.TextOf("AW"), texts.TextOf("Komment")};
  for (int n = 1; n < kNumbers; ++n) {
    // Free numbers are left out. The five texts of a row follow the order of the headers, since
    // printing pairs them by index.
    if (config.Code(n) == 0) continue;
    r.rows.push_back({Configuration::NumberText(n), config.TypeName(n), config.EwText(n), config.AwText(n),
                      config.comments[static_cast<std::size_t>(n)]});
  }
  return r;
}

bool PrintParticipantReport(const ParticipantReport& report, std::unique_ptr<plat::PrintDevice> printer) {
  busconfig::ReportJob job;
  if (!job.Start(std::move(printer))) return false;
  // Left edges of the five columns in millimetres; the second is the widest, from 14 to 90.
  static constexpr double kLeft[5] = {2, 14, 90, 104, 118};
  static constexpr double kLine = 5, kHeader = 30, kFooter = 10;
  const double w = job.WidthMm(), h = job.HeightMm();
  unsigned page = 0;
  double y = 0;
  auto header = [&] {
    job.StartPage();
    ++page;
    job.Text(0, 0, report.title, {14, true}, busconfig::ReportAlign::kCentre, w);
    job.Text(kLeft[0], 9, report.projectLabel);
    job.Text(30, 9, report.projectName);
    job.Text(kLeft[0], 15, report.printedLabel);
    job.Text(30, 15, report.printed);
    for (std::size_t c = 0; c < 5; ++c) job.Text(kLeft[c], 23, report.headers[c], {10, true});
    job.Rule(28.5);
    // Each new page puts the first row back at 30 mm, below the headings and the rule.
    y = kHeader;
  };
  auto footer = [&] {
    job.Rule(h - kFooter + 1);
    job.Text(0, h - kFooter + 3, report.pageLabel + " " + std::to_string(page), {}, busconfig::ReportAlign::kCentre, w);
    job.EndPage();
  };
  // Called before the loop, so even a report without rows gets one complete page.
  header();
  for (const auto& row : report.rows) {
    // A row must end above the footer area. On a page 297 mm high the limit is 287: the row at 280
    // ends at 285 and fits, the next would end at 290 and opens a new page, giving 51 rows a page.
    if (y + kLine > h - kFooter) {
      footer();
      header();
    }
    for (std::size_t c = 0; c < 5; ++c) job.Text(kLeft[c], y, row[c]);
    y += kLine;
  }
  // Closes the last page, which the loop leaves open, before the job ends.
  footer();
  return job.End();
}

}  // namespace fieldbus
