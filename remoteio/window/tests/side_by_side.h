// Two window pictures side by side on a grey ground, for one screenshot of both.
#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace wstest {

inline QImage SideBySide(const QImage& left, const QImage& right) {
  QImage both(left.width() + 16 + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
  both.fill(QColor(0xA0, 0xA0, 0xA0));
  QPainter p(&both);
  p.drawImage(0, 0, left);
  p.drawImage(left.width() + 16, 0, right);
  return both;
}

}  // namespace wstest
