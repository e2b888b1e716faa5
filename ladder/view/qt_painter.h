// The ladder drawing interface on a QPainter, for the editor's views and for printing.
#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <string>
#include <unordered_map>

#include "ladder/metrics.h"
#include "ladder/painter.h"

namespace ladderview {

// Text is measured in the painter's font at construction: set the font first.
class QtPainter : public ladder::Painter {
 public:
  explicit QtPainter(QPainter& p) : p_(p), metrics_(p.font()) {}
  int TextWidth(std::string_view text) const override;
  void SetPen(ladder::Colour colour) override;
  void SetPenWidth(int width) override { width_ = width; }
  void Line(ladder::Point from, ladder::Point to) override;
  void Frame(const ladder::Rect& r) override;
  void Fill(const ladder::Rect& r, ladder::Colour colour) override;
  void Ellipse(const ladder::Rect& r) override;
  void Polygon(const std::vector<ladder::Point>& points) override;
  void Text(const ladder::Rect& r, std::string_view text, ladder::Align align,
            ladder::Colour colour) override;
  void Picture(const ladder::Rect& r, const ladder::Bitmap& picture) override;

 private:
  QPainter& p_;
  QFontMetrics metrics_;
  // A layout measures each text several times; the font's shaping is the costly part.
  mutable std::unordered_map<std::string, int> widths_;
  QColor pen_ = Qt::black;
  int width_ = 1;
};

// The editor font's metrics for the drawing units.
class QtFontMetrics : public ladder::FontMetrics {
 public:
  explicit QtFontMetrics(const QFont& font) : font_(font) {}
  int CharHeight() const override;
  int TextWidth(std::string_view text) const override;

 private:
  QFont font_;
};

QColor ToQColor(ladder::Colour c);

}  // namespace ladderview
