// Whether a button picture reads as an enabled one: a dark or a strongly coloured stroke somewhere.
#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <algorithm>
#include <string>

namespace testpics {

struct Stroke {
  int darkest = 255;   // the darkest opaque pixel's grey
  int strongest = 0;   // the most saturated opaque pixel's saturation
  bool LooksEnabled() const { return darkest < 90 || strongest > 64; }
  std::string Text() const {
    return "darkest " + std::to_string(darkest) + ", saturation " + std::to_string(strongest);
  }
};

inline Stroke Measure(const QIcon& icon, QSize size) {
  const QImage img = icon.pixmap(size, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
  Stroke s;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.alpha() < 200) continue;
      s.darkest = std::min(s.darkest, qGray(c.rgb()));
      s.strongest = std::max(s.strongest, c.hsvSaturation());
    }
  return s;
}

}  // namespace testpics
