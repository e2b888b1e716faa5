#include "platui/icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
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

// The theme draws the program state pictures in light grey, so that an enabled Run or Stop button
// reads as a disabled one; ours are dark or coloured.
bool OwnFirst(const QString& key) {
  return key.startsWith(QLatin1String("zvk-")) || key.startsWith(QLatin1String("media-playback-")) ||
         key == QLatin1String("media-eject");
}

}  // namespace

QIcon OwnIcon(const char* name) {
  const QString path = OwnPath(name);
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon Icon(const char* name) {
  const QString key = QLatin1String(name);
  QIcon icon;
  if (!OwnFirst(key)) {
    ChooseTheme();
    icon = QIcon::fromTheme(key);
    if (icon.isNull()) icon = QIcon::fromTheme(key + QLatin1String("-symbolic"));
  }
  return icon.isNull() ? OwnIcon(name) : icon;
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
