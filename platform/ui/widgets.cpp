#include "platui/widgets.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>

namespace platui {

bool SetClipboardText(const std::string& text) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  cb->setText(QString::fromStdString(text));
  return true;
}

bool GetClipboardText(std::string& text) {
  text.clear();
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  const QMimeData* data = cb->mimeData();
  if (!data || !data->hasText()) return false;
  text = data->text().toStdString();
  return true;
}

QFont GetFixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

QFont GetDefaultGuiFont() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

void SetControlId(QWidget* widget, int id) {
  if (widget) widget->setObjectName(QString::number(id));
}

int ControlId(const QWidget* widget) {
  bool ok = false;
  int id = widget ? widget->objectName().toInt(&ok) : 0;
  return ok ? id : 0;
}

}  // namespace platui
