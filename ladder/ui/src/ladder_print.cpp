/*
 * Prints a ladder file into the running print job. PrintLadderProgram loads the networks, lays
 * them out in screen units with the print font's metrics, and hands them to the page engine, which
 * asks QtPrintTarget for pages and painters. The target scales each drawing to the printer's
 * resolution.
 */
#include "ladderui/ladder_print.h"

#include <algorithm>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <optional>

#include "core/print.h"
#include "core/services.h"
#include "ladder/metrics.h"
#include "ladder/model.h"
#include "ladder/options.h"
#include "ladder/pou_list.h"
#include "ladder/print.h"
#include "platui/printer.h"
#include "qt_painter.h"

namespace ws {

namespace {

// The page engine's graphic pages, drawn in screen units scaled to the printer.
class QtPrintTarget : public ladder::PrintTarget {
 public:
  QtPrintTarget(const QFont& font, const ladder::PrintSetup& setup) : font_(font), setup_(setup) {}

  // An empty rectangle means there is no page to draw on. Cancelling is checked again afterwards,
  // as the job may end while the page is started.
  ladder::Rect NewPage() override {
    if (core::PrintIsCancelled() || !core::PrintGetDC()) return {};
    const core::PrintRect r = core::PrintNewGraphicPage();
    if (core::PrintIsCancelled() || !platui::PrintPainter(core::PrintGetDC())) return {};
    return {r.left, r.top, r.right, r.bottom};
  }

  // Without a painter the drawing goes to spare_, so the caller gets a valid reference either way.
  ladder::Painter& BeginDrawing(const ladder::Rect& page, int x, int y) override {
    qp_ = platui::PrintPainter(core::PrintGetDC());
    if (!qp_) {
      spare_.Clear();
      return spare_;
    }
    qp_->save();
    // Clipping is set before the scaling, so the page counts in printer units. At 600 dpi against
    // 96 the scale is 6.25: point (x, y) lands on the page's corner, and 96 units further right is
    // 600 dots.
    qp_->setClipRect(QRect(page.left, page.top, page.right - page.left, page.bottom - page.top));
    qp_->translate(page.left, page.top);
    qp_->scale(static_cast<double>(setup_.printerX) / setup_.screenX,
               static_cast<double>(setup_.printerY) / setup_.screenY);
    qp_->translate(-x, -y);
    qp_->setFont(font_);
    dc_.emplace(*qp_);
    return *dc_;
  }

  void EndDrawing() override {
    // dc_ draws through qp_, so it ends first. qp_ is null after a spare drawing, which had no
    // save to undo.
    dc_.reset();
    if (qp_) qp_->restore();
    qp_ = nullptr;
  }

 private:
  QFont font_;
  ladder::PrintSetup setup_;
  QPainter* qp_ = nullptr;
  std::optional<ladderview::QtPainter> dc_;
  ladder::RecordingPainter spare_;
};

}  // namespace

void PrintLadderProgram(const std::string& path) {
  ladder::PouHost host;
  ladder::Model model;
  // What could not be read is named on the page, with why; what was read is printed.
  std::string error;
  if (!ladder::LoadLadderFile(model.GetNetworkList(), path, host, &error)) {
    core::PrintLine(error);
    if (model.GetNetworkList().GetSize() == 0) return;
  }
  plat::PrintDevice* dev = core::PrintGetDC();
  QPainter* qp = platui::PrintPainter(dev);
  if (!qp) return;

  ladder::PrintSetup setup;
  const QScreen* screen = QGuiApplication::primaryScreen();
  setup.screenX = screen ? static_cast<int>(screen->logicalDotsPerInchX()) : 96;
  setup.screenY = screen ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
  const plat::PrintCaps caps = dev->Caps();
  // A printer that reports no resolution is taken as the screen's, giving scale 1.
  setup.printerX = caps.logPixelsX > 0 ? caps.logPixelsX : setup.screenX;
  setup.printerY = caps.logPixelsY > 0 ? caps.logPixelsY : setup.screenY;

  // The print font, its height brought to screen units: the drawing is laid out as on the
  // screen and scaled to the printer.
  QFont font = qp->font();
  plat::PrintFont pf;
  const int height = core::PrintGetFont(&pf) ? std::abs(pf.height) : 0;
  // A height of 100 at 600 dpi becomes 100 * 96 / 600 = 16 pixels; no height gives 13.
  font.setPixelSize(height ? std::max(1, height * setup.screenY / setup.printerY) : 13);

  // The metrics are shared by the whole library, so they are put back after printing; a return
  // added in between would leave the print font's in force.
  const ladder::Metrics saved = ladder::LibraryMetrics();
  ladder::LDInitMetrics(ladderview::QtFontMetrics(font));
  setup.baseUnit = ladder::LibraryMetrics().baseUnit;
  setup.numberColumn = ladder::LibraryMetrics().numberColumn;
  const ladder::LadderOptions o = ladder::LDReadOptions(core::App().settingsFile());
  setup.options.minCommentRows = o.minCommentSize;
  setup.options.networkBreaks = o.networkBreaks;
  setup.contactsWithComments = o.contactsWithComments;
  // Comments may shrink to 0, variable names keep at least 1.
  setup.commentSize = std::clamp(o.commentSize, 0, 16);
  setup.varSize = std::clamp(o.varSize, 1, 16);
  setup.host = &host;

  QtPrintTarget target(font, setup);
  ladder::PrintNetworkList(model.GetNetworkList(), target, setup);
  ladder::LibraryMetrics() = saved;
}

}  // namespace ws
