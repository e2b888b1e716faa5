/*
 * Draws the shapes, texts and pictures of a ladder program through a QPainter and measures its
 * texts. SetPen stores a colour that the later line and outline calls turn into a Qt pen, so it
 * must come before the shapes it is meant for. Rectangles arrive with right and bottom exclusive,
 * and ANSI texts are widened before Qt measures or draws them.
 */
#include "qt_painter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPolygon>

#include "ladder/bitmap.h"
#include "plat/text.h"

namespace ladderview {

namespace {
// The ladder file's texts are ANSI.
QString ToQString(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (char ch : text) out.append(QChar(static_cast<char16_t>(plat::AnsiToUnicode(static_cast<unsigned char>(ch)))));
  return out;
}
// Qt counts both corner points as inside, hence the minus one: left 10 and right 20 give columns
// 10 to 19, width 10.
QRect ToQRect(const ladder::Rect& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}
}  // namespace

// Red is the lowest byte: 0xFF8040 gives red 0x40, green 0x80, blue 0xFF.
QColor ToQColor(ladder::Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int QtPainter::TextWidth(std::string_view text) const {
  auto [it, fresh] = widths_.try_emplace(std::string(text), 0);
  // The 0 just inserted is a placeholder; a text already in the map skips the measuring.
  if (fresh) it->second = metrics_.horizontalAdvance(ToQString(text));
  return it->second;
}

void QtPainter::SetPen(ladder::Colour colour) { pen_ = ToQColor(colour); }

void QtPainter::Line(ladder::Point from, ladder::Point to) {
  p_.setPen(QPen(pen_, width_));
  p_.drawLine(from.x, from.y, to.x, to.y);
}

void QtPainter::Frame(const ladder::Rect& r) {
  // A pen made from a colour alone has width 1, so width_ affects Line but not the outlines.
  p_.setPen(pen_);
  p_.setBrush(Qt::NoBrush);
  p_.drawRect(ToQRect(r));
}

void QtPainter::Fill(const ladder::Rect& r, ladder::Colour colour) {
  p_.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQColor(colour));
}

void QtPainter::Ellipse(const ladder::Rect& r) {
  p_.setPen(pen_);
  p_.setBrush(Qt::NoBrush);
  p_.drawEllipse(ToQRect(r));
}

void QtPainter::Polygon(const std::vector<ladder::Point>& points) {
  QPolygon poly;
  for (ladder::Point pt : points) poly << QPoint(pt.x, pt.y);
  p_.setPen(pen_);
  p_.setBrush(pen_);
  p_.drawPolygon(poly);
  p_.setBrush(Qt::NoBrush);
}

void QtPainter::Text(const ladder::Rect& r, std::string_view text, ladder::Align align,
                     ladder::Colour colour) {
  // Without clipping, a text wider than its rectangle runs over the edge instead of being cut.
  int flags = Qt::AlignVCenter | Qt::TextDontClip;
  flags |= align == ladder::Align::kLeft     ? Qt::AlignLeft
           : align == ladder::Align::kCentre ? Qt::AlignHCenter
                                             : Qt::AlignRight;
  p_.setPen(ToQColor(colour));
  p_.drawText(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), flags, ToQString(text));
}

void QtPainter::Picture(const ladder::Rect& r, const ladder::Bitmap& picture) {
  if (picture.width <= 0 || picture.height <= 0 || r.right <= r.left || r.bottom <= r.top) return;
  // The image borrows the pixels without a copy, so they must hold width * height * 4 bytes until
  // drawImage returns.
  const QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                     picture.width * 4, QImage::Format_RGB32);
  const bool smooth = p_.testRenderHint(QPainter::SmoothPixmapTransform);
  // Scaling without smoothing keeps pixel edges hard; the caller's hint is put back afterwards.
  p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p_.drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), image);
  p_.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

int QtFontMetrics::CharHeight() const { return QFontMetrics(font_).height(); }

int QtFontMetrics::TextWidth(std::string_view text) const {
  return QFontMetrics(font_).horizontalAdvance(ToQString(text));
}

}  // namespace ladderview
