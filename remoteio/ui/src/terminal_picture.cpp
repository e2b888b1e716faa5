/*
 * Draws a terminal, its body followed by its modules, into a pixel buffer. DrawQJVTerminalFromFile
 * reads the modules from a profile file, runs DrawPass once to learn the bounds and again to paint
 * into an image of that size. The drawing functions take an offset ox, oy for painting but return
 * rectangles without it, so the bounds of both passes share one coordinate system.
 * DrawStatusPicture stands apart and paints a round status symbol.
 */
#include "remoteioui/terminal_picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>

#include "plat/ini.h"
#include "platui/dib.h"
#include "platui/widgets.h"
#include "remoteio/catalog.h"
#include "remoteio/module.h"
#include "platui/ansi.h"

namespace rioui {
namespace {

std::pair<int, int> Anchor(const rio::CQJVModule* m) {
  auto a = m ? rio::GetModuleAnchor(m->catIndex) : rio::GetCatalogAnchor();
  return a ? *a : std::pair<int, int>{0, 0};
}

// The modules of the file's section, in slot order.
std::vector<rio::ModulePtr> ModulesOf(const std::string& file) {
  std::vector<rio::ModulePtr> out;
  for (int n = 0; n < rio::kSlots; ++n) {
    // file-io: ModulesOf
    const std::string line = plat::GetProfileString(file, rio::kSection, "IO_" + std::to_string(n), "");
    // Empty slots and lines that do not parse leave no gap: modules in IO_0 and IO_3 are drawn
    // side by side as the first and second.
    if (line.empty()) continue;
    if (rio::ModulePtr m = rio::ParseModuleLine(line)) out.push_back(std::move(m));
  }
  return out;
}

// One pass: the body, then the modules one step apart; the bounds of all that was drawn.
rio::PixRect DrawPass(QPainter& p, const std::vector<rio::ModulePtr>& modules, rio::GridStep step, int ox, int oy) {
  const bool horizontal = step.x > 0;
  const int n = static_cast<int>(modules.size());
  rio::PixRect bounds{0, 0, horizontal ? n * step.x : 0, horizontal ? 0 : n * step.y};
  bounds = bounds.United(DrawTerminalBody(p, ox, oy));
  // Fixed after the body is drawn, so that substitute boxes are sized by the body and not by
  // modules drawn before them.
  rio::PixRect across = bounds;
  for (int i = 0; i < n; ++i) {
    // Only the layout axis advances. With step.x 40 and step.y 0, the third module starts at 80,
    // 0.
    const int sx = i * std::max(step.x, 0), sy = i * std::max(step.y, 0);
    bounds = bounds.United(DrawTerminalModule(p, *modules[static_cast<std::size_t>(i)], sx, sy, across, step, ox, oy));
  }
  return bounds;
}

}  // namespace

rio::PixRect DrawTerminalBody(QPainter& p, int ox, int oy) {
  platui::CDib body;
  const std::string path = rio::ModuleBitmapPath(nullptr);
  if (path.empty() || !body.LoadFile(path)) return {};
  auto [ax, ay] = Anchor(nullptr);
  body.Draw(p, ox - ax, oy - ay);
  // The anchor is the bitmap point that lands on the origin. An anchor of 10, 20 in a bitmap 100
  // wide gives a left edge of -10 and a right edge of 90.
  return {-ax, -ay, body.Width() - ax, body.Height() - ay};
}

// Paints the module's bitmap, or a grey box with its text when there is no path or loading fails.
// Returns the area covered.
rio::PixRect DrawTerminalModule(QPainter& p, const rio::CQJVModule& m, int sx, int sy, const rio::PixRect& bounds,
                                rio::GridStep step, int ox, int oy) {
  platui::CDib dib;
  if (std::string path = rio::ModuleBitmapPath(&m); !path.empty() && dib.LoadFile(path)) {
    auto [ax, ay] = Anchor(&m);
    dib.Draw(p, sx + ox - ax, sy + oy - ay);
    return {sx - ax, sy - ay, sx - ax + dib.Width(), sy - ay + dib.Height()};
  }
  const bool horizontal = step.x > 0;
  // The box spans the picture's extent across the layout axis; an empty one is three steps.
  int x0 = horizontal ? sx : bounds.left, y0 = horizontal ? bounds.top : sy;
  int w = horizontal ? step.x : bounds.Width(), h = horizontal ? bounds.Height() : step.y;
  // Only one of these can apply to a layout with a positive step: the width when it runs down, the
  // height when it runs across. A horizontal step of 40 gives a box 120 high.
  if (w <= 0) w = 3 * step.y;
  if (h <= 0) h = 3 * step.x;
  const QRect box(x0 + ox, y0 + oy, w, h);
  p.fillRect(box, QColor(0xC0, 0xC0, 0xC0));
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  // drawRect with a one pixel pen reaches one pixel past the rectangle's size, so it is shrunk to
  // keep the frame inside the box.
  p.drawRect(box.adjusted(0, 0, -1, -1));
  QFont f = platui::GetDefaultGuiFont();
  p.setFont(f);
  const QRect inner = box.adjusted(1, 5, -1, -5);
  const QFontMetrics fm(f);
  // The text is cut to the total width of the lines that fit. An inner box 38 wide and 52 high
  // with a font height of 13 holds 4 lines, so 152 pixels of text are allowed. A low box still
  // counts as one line.
  const QString text = fm.elidedText(platui::AnsiToQString(rio::ModuleBoxText(m)), Qt::ElideRight,
                                     inner.width() * std::max(1, inner.height() / fm.height()));
  p.drawText(inner, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
  return {x0, y0, x0 + w, y0 + h};
}

void DrawStatusPicture(QPainter& p, QPoint at, int image) {
  static const QColor colours[] = {QColor(0, 160, 0), QColor(140, 0, 0), QColor(220, 0, 0), QColor(230, 170, 0)};
  // The caller's pen, brush and render hints come back with restore().
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(colours[image >= 0 && image < 4 ? image : 0]);
  p.drawEllipse(QRect(at, QSize(kStatusPictureSize, kStatusPictureSize)));
  p.setPen(QPen(Qt::white, 3));
  if (image == 0) {
    p.drawLine(at + QPoint(8, 16), at + QPoint(14, 23));
    p.drawLine(at + QPoint(14, 23), at + QPoint(24, 9));
  } else {
    p.drawLine(at + QPoint(16, 7), at + QPoint(16, 19));
    p.drawPoint(at + QPoint(16, 25));
  }
  p.restore();
}

rio::TerminalPicture DrawQJVTerminalFromFile(const std::string& file) {
  rio::TerminalPicture out;
  const std::vector<rio::ModulePtr> modules = ModulesOf(file);
  const rio::GridStep step = rio::ReadGridStep();
  // The bounds first, on a scratch surface; a picture reaching left of or above 0 is moved.
  QImage scratch(1, 1, QImage::Format_ARGB32);
  rio::PixRect bounds;
  {
    QPainter p(&scratch);
    // The single pixel clips the painting away; only the returned bounds matter.
    bounds = DrawPass(p, modules, step, 0, 0);
  }
  if (bounds.Empty()) return out;
  QImage image(bounds.Width(), bounds.Height(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    // Shifts the picture so its top left corner is at 0, 0: a left bound of -10 becomes an offset
    // of 10. The painter ends with this block, before the pixels are read.
    DrawPass(p, modules, step, -bounds.left, -bounds.top);
  }
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    out.dpiX = static_cast<int>(s->logicalDotsPerInchX());
    out.dpiY = static_cast<int>(s->logicalDotsPerInchY());
  }
  out.image.width = image.width();
  out.image.height = image.height();
  out.image.pixels.resize(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    // ARGB32 rows are 32-bit words, so a row can be copied whole.
    std::copy(row, row + image.width(), out.image.pixels.begin() + static_cast<long>(y) * image.width());
  }
  return out;
}

}  // namespace rioui
