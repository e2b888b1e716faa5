/*
 * Paints the small icons of the strip with QPainter instead of reading them from an image file.
 * StripIcon filters the index, fetches image 12 from platui and lets Draw paint the others. Draw
 * first looks for the index in a table of lettered sheets, then in a switch of single drawings;
 * Sheet and Folder hold the shapes that several images share.
 */
#include "tree_images.h"

#include "platui/icons.h"

#include <QPainter>
#include <QPixmap>

namespace ws {

namespace {

// Null letters end the drawing after the bare page, so band is then unused and callers may pass an
// invalid colour.
void Sheet(QPainter& p, int x, int y, const QColor& band, const char* letters) {
  const QPolygon outline({QPoint(x, y), QPoint(x + 8, y), QPoint(x + 11, y + 3), QPoint(x + 11, y + 14),
                          QPoint(x, y + 14)});
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawPolygon(outline);
  p.drawLine(x + 8, y, x + 8, y + 3);
  p.drawLine(x + 8, y + 3, x + 11, y + 3);
  if (!letters) return;
  p.fillRect(x + 1, y + 8, 10, 6, band);
  QFont f;
  f.setPixelSize(6);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(x + 1, y + 8, 11, 6), Qt::AlignCenter, letters);
}

void Folder(QPainter& p, bool open) {
  p.setPen(QColor(128, 96, 0));
  p.setBrush(QColor(240, 200, 80));
  p.drawRect(1, 4, 13, 9);
  p.drawRect(1, 2, 5, 2);
  if (open) {
    p.setBrush(QColor(255, 230, 130));
    p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
  }
}

QPixmap Draw(int index) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  struct Lettered {
    int index;
    QColor band;
    const char* letters;
  };
  static const Lettered sheets[] = {{1, QColor(0, 64, 192), "Awl"},  {2, QColor(0, 128, 0), "Kop"},
                                    {3, QColor(96, 96, 96), "Obj"},  {4, QColor(192, 96, 0), "Bel"},
                                    {5, QColor(128, 0, 128), "Doc"}, {13, QColor(0, 128, 128), "Str"}};
  for (const Lettered& l : sheets) {
    if (l.index != index) continue;
    Sheet(p, 2, 1, l.band, l.letters);
    // Painting has to end before the pixmap is handed back, because the painter would otherwise
    // still be active on it at the return.
    p.end();
    return pm;
  }
  switch (index) {
    case 6:
      // The rear page comes first; the second one, 3 pixels left and 2 lower, covers part of it.
      Sheet(p, 4, 0, QColor(), nullptr);
      Sheet(p, 1, 2, QColor(), nullptr);
      break;
    case 7:  // a switch
      p.setPen(QPen(Qt::black, 1.5));
      p.drawLine(1, 11, 5, 11);
      p.drawLine(5, 11, 11, 5);
      p.drawLine(11, 11, 15, 11);
      p.setBrush(Qt::black);
      p.drawEllipse(QPoint(5, 11), 1, 1);
      p.drawEllipse(QPoint(11, 11), 1, 1);
      break;
    case 8:  // gears
      p.setPen(QPen(QColor(64, 64, 64), 2));
      for (int a = 0; a < 8; ++a) {
        // The saved state undoes the shift and turn of this tooth. Without it the angles would add
        // up instead of being 0, 45, 90 and so on.
        p.save();
        p.translate(8, 8);
        p.rotate(a * 45);
        p.drawLine(0, -7, 0, -5);
        p.restore();
      }
      // Painted after the teeth, so the disc covers their inner ends.
      p.setBrush(QColor(160, 160, 160));
      p.drawEllipse(QPoint(8, 8), 5, 5);
      p.setBrush(Qt::white);
      p.drawEllipse(QPoint(8, 8), 1, 1);
      break;
    case 9:  // a controller with its LEDs
      p.setPen(Qt::black);
      p.setBrush(QColor(200, 200, 210));
      p.drawRect(1, 3, 14, 10);
      p.fillRect(3, 5, 2, 2, Qt::green);
      p.fillRect(6, 5, 2, 2, Qt::red);
      p.fillRect(9, 5, 2, 2, Qt::yellow);
      p.drawLine(3, 10, 12, 10);
      break;
    case 10:
      Folder(p, false);
      break;
    case 11:
      Folder(p, true);
      break;
    // Indexes 14 to 17 pass the range check in StripIcon but have no drawing, so they yield a
    // fully transparent image.
    default:
      break;
  }
  p.end();
  return pm;
}

}  // namespace

QIcon StripIcon(int index) {
  // Index 0 and anything outside the strip give a null icon, unlike the transparent one of an
  // undrawn index.
  if (index <= 0 || index >= kStripImages) return {};
  if (index == 12) return platui::OwnIcon("zvk-tool");
  QIcon icon(Draw(index));
  if (index == 10) icon.addPixmap(Draw(11), QIcon::Selected);
  return icon;
}

}  // namespace ws
