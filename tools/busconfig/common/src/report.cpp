/*
 * Converts millimetres into device pixels and draws on the print engine's current device. Start
 * must succeed first, since it reads the resolution and page size that the conversions and the
 * usable area depend on. The device belongs to the engine and is fetched anew for each drawing
 * call, which does nothing when there is none.
 */
#include "busconfig/report.h"

#include <algorithm>
#include <cmath>

#include "core/print.h"

namespace busconfig {

bool ReportJob::Start(std::unique_ptr<plat::PrintDevice> printer) {
  if (!core::PrintStartJob(std::move(printer))) return false;
  caps_ = core::PrintGetDC() ? core::PrintGetDC()->Caps() : plat::PrintCaps{};
  const double px = std::max(1, caps_.logPixelsX), py = std::max(1, caps_.logPixelsY);
  // At 600 pixels per inch a physical width of 4960 gives 209.97 mm, less 20 mm of margins 189.97
  // mm.
  widthMm_ = caps_.physWidth * 25.4 / px - 2 * kMarginMm;
  heightMm_ = caps_.physHeight * 25.4 / py - 2 * kMarginMm;
  return true;
}

bool ReportJob::End() { return core::PrintEndJob(); }

// The pages are drawn straight on the job's device: the engine's own header and footer, which
// name the ZVK project, stay off since its line position is never moved.
void ReportJob::StartPage() { core::PrintStartPage(); }
void ReportJob::EndPage() { core::PrintEndPage(); }

// The device counts from its printable corner, so that offset is subtracted: at 600 pixels per
// inch and an offset of 100, 0 mm becomes 236 - 100 = 136.
int ReportJob::X(double mm) const {
  return static_cast<int>(std::lround((mm + kMarginMm) * std::max(1, caps_.logPixelsX) / 25.4)) - caps_.physOffsetX;
}
int ReportJob::Y(double mm) const {
  return static_cast<int>(std::lround((mm + kMarginMm) * std::max(1, caps_.logPixelsY) / 25.4)) - caps_.physOffsetY;
}

void ReportJob::Text(double xMm, double yMm, std::string_view text, ReportFont font, ReportAlign align,
                     double widthMm) {
  plat::PrintDevice* dc = core::PrintGetDC();
  if (dc == nullptr || text.empty()) return;
  plat::PrintFont f;
  f.face = "Arial";
  f.height = -static_cast<int>(std::lround(font.points * std::max(1, caps_.logPixelsY) / 72.0));
  f.weight = font.bold ? 700 : 400;
  if (!dc->SelectFont(f)) return;
  int x = X(xMm);
  int w = 0;
  // Subtracting two X values cancels margin and offset; if the text cannot be measured it stays
  // left-aligned at x.
  if (align == ReportAlign::kCentre && dc->TextWidth(text, w)) x += (X(xMm + widthMm) - X(xMm) - w) / 2;
  dc->TextOut(x, Y(yMm), text);
}

void ReportJob::Frame(double leftMm, double topMm, double rightMm, double bottomMm) {
  if (plat::PrintDevice* dc = core::PrintGetDC()) dc->Rectangle(X(leftMm), Y(topMm), X(rightMm), Y(bottomMm));
}

void ReportJob::Rule(double yMm) {
  if (plat::PrintDevice* dc = core::PrintGetDC()) dc->Line(X(0), Y(yMm), X(widthMm_), Y(yMm));
}

}  // namespace busconfig
