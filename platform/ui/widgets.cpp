#include "platui/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include "platui/ansi.h"

namespace platui {

bool SetClipboardText(const std::string& text) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  cb->setText(platui::AnsiToQString(text));
  return true;
}

bool GetClipboardText(std::string& text) {
  text.clear();
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  const QMimeData* data = cb->mimeData();
  if (!data || !data->hasText()) return false;
  text = platui::QStringToAnsi(data->text());
  return true;
}

QFont GetFixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

QFont GetDefaultGuiFont() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

int CaptionWidth(const QWidget& window) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int bar = std::max(16, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
  // The icon and three buttons are about a bar's height each; the text has its margins.
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(window.windowTitle()) + 4 * bar + 4 * metrics.averageCharWidth();
}

void KeepCaptionWhole(QWidget& window) { window.setMinimumWidth(std::max(window.minimumWidth(), CaptionWidth(window))); }

void SetControlId(QWidget* widget, int id) {
  if (widget) widget->setObjectName(QString::number(id));
}

int ControlId(const QWidget* widget) {
  bool ok = false;
  int id = widget ? widget->objectName().toInt(&ok) : 0;
  return ok ? id : 0;
}

}  // namespace platui
