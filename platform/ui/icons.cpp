#include "platui/icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace platui {

namespace {

// Without a desktop session Qt knows no theme and looks for none in the system's folders; the
// theme the install script brings then serves.
void ChooseTheme() {
  static const bool chosen = [] {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
      if (!paths.contains(dir)) paths << dir;
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("Adwaita"));
    return true;
  }();
  (void)chosen;
}

QString OwnPath(const char* name) { return QStringLiteral(":/platui/icons/") + QLatin1String(name) + ".svg"; }

// Some of the theme's older drawings (the arrows, the program state, refresh, copy) are pale grey,
// so that an enabled button shows as a disabled one beside the coloured pictures.
bool ReadsAsDisabled(const QIcon& icon) {
  const QImage img = icon.pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32);
  int darkest = 255, strongest = 0;
  bool any = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb px = img.pixel(x, y);
      if (qAlpha(px) < 200) continue;
      any = true;
      darkest = std::min(darkest, qGray(px));
      strongest = std::max(strongest, QColor::fromRgb(px).hsvSaturation());
    }
  return any && darkest >= 90 && strongest <= 64;
}

}  // namespace

QIcon OwnIcon(const char* name) {
  const QString path = OwnPath(name);
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon Icon(const char* name) {
  const QString key = QLatin1String(name);
  // Looked up once a name and theme: the paleness check renders the picture.
  ChooseTheme();
  static QHash<QString, QIcon> chosen;
  const QString slot = QIcon::themeName() + QLatin1Char('/') + key;
  if (auto it = chosen.constFind(slot); it != chosen.constEnd()) return *it;
  QIcon icon;
  if (!key.startsWith(QLatin1String("zvk-"))) {
    icon = QIcon::fromTheme(key);
    if (icon.isNull()) icon = QIcon::fromTheme(key + QLatin1String("-symbolic"));
    if (!icon.isNull() && ReadsAsDisabled(icon)) {
      const QIcon own = OwnIcon(name);
      if (!own.isNull()) icon = own;
    }
  }
  if (icon.isNull()) icon = OwnIcon(name);
  chosen.insert(slot, icon);
  return icon;
}

void SetIcon(QAction* action, const char* name) {
  if (!action) return;
  action->setIcon(Icon(name));
}

void SetIcon(QAbstractButton* button, const char* name) {
  if (!button) return;
  if (button->toolTip().isEmpty()) button->setToolTip(button->text().remove(QLatin1Char('&')));
  button->setIcon(Icon(name));
}

void SetListStyleIcons(QAbstractButton* list, QAbstractButton* report) {
  for (auto [b, name] : {std::pair{list, "view-list"}, std::pair{report, "zvk-view-details"}}) {
    if (!b) continue;
    SetIcon(b, name);
    b->setIconSize(QSize(16, 16));
    b->setText(QString());
  }
}

}  // namespace platui
