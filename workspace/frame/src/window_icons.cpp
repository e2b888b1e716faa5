/*
 * Paints the small icons that tell the window kinds apart. TemplateIcon looks in its cache first;
 * on a miss LookOf picks a letter and colour for the template id, Draw paints them on a 16 by 16
 * page, and the result is stored under that id.
 */
#include "wsframe/window_icons.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <map>

#include "wsframe/document.h"

namespace ws {

namespace {

struct Look {
  char letter;
  QRgb band;
};

// Editors blue, configuration brown, online green, the rest grey.
Look LookOf(int tpl) {
  constexpr QRgb edit = 0xFF2060C0, config = 0xFFB06010, online = 0xFF209040, other = 0xFF707070;
  switch (tpl) {
    case kTplProject: return {'P', edit};
    case kTplAlloc: return {'A', edit};
    case kTplStl: return {'S', edit};
    case kTplLdr: return {'L', edit};
    case kTplZwq: return {'Z', other};
    case kTplStrings: return {'T', edit};
    case kTplIoCfg: return {'I', config};
    case kTplQjv: return {'Q', config};
    case kTplDrivers: return {'D', config};
    case kTplOnlineDisplay: return {'O', online};
    case kTplTerminal: return {'C', online};
    case kTplControlPanel: return {'K', online};
    case kTplFileTransfer: return {'F', online};
    case kTplBrowser: return {'W', online};
    // Letter 0 makes Draw leave the page blank below its grey head, so an unknown id still gets an
    // icon.
    default: return {0, other};
  }
}

QImage Draw(const Look& look) {
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // A page with a folded corner and a coloured head.
  const QPolygon page({QPoint(2, 0), QPoint(11, 0), QPoint(14, 3), QPoint(14, 15), QPoint(2, 15)});
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  p.fillRect(QRect(3, 1, 8, 3), QColor::fromRgb(look.band));
  p.drawLine(11, 0, 11, 3);
  p.drawLine(11, 3, 14, 3);
  if (look.letter) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgb(look.band));
    // The head fills rows 1 to 3, so the letter's box starts at row 4 and ends at row 15, the
    // page's lower edge.
    p.drawText(QRect(2, 4, 13, 12), Qt::AlignCenter, QString(QChar(look.letter)));
  }
  // Painting has to end before the image is handed out.
  p.end();
  return img;
}

}  // namespace

QIcon TemplateIcon(int tpl) {
  // Drawn once per kind; every window of a kind shares its icon.
  static std::map<int, QIcon> cache;
  auto it = cache.find(tpl);
  if (it != cache.end()) return it->second;
  QIcon icon(QPixmap::fromImage(Draw(LookOf(tpl))));
  cache.emplace(tpl, icon);
  return icon;
}

}  // namespace ws
