#include "platui/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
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

namespace {
// A column's heading and texts as the list draws them, never below least.
int ColumnWidthForTexts(const QTreeView& list, int column, const std::vector<int>& least) {
  // QTreeView hides the view's public measure; the view's own answer comes all the same.
  int w = std::max(static_cast<const QAbstractItemView&>(list).sizeHintForColumn(column),
                   list.header()->sectionSizeHint(column));
  if (column < static_cast<int>(least.size())) w = std::max(w, least[static_cast<std::size_t>(column)]);
  return w;
}
}  // namespace

int FitColumnsToTexts(QTreeView& list, const std::vector<int>& least) {
  QHeaderView* header = list.header();
  const int last = header->count() - 1;
  int total = 0;
  for (int c = 0; c <= last; ++c) {
    if (list.isColumnHidden(c)) continue;
    int w = ColumnWidthForTexts(list, c, least);
    if (c == last && header->stretchLastSection()) {
      // The header stretches its last section down to the width it was last given, not below:
      // given its texts' width, it shows them whole and the list scrolls in a narrow window.
      static constexpr char kGiven[] = "zvkLastSectionGiven";
      if (header->property(kGiven).toInt() != w) {
        header->setProperty(kGiven, w);
        header->resizeSection(c, w);
      }
      total += w;
      continue;
    }
    w = std::max(w, list.columnWidth(c));
    if (w != list.columnWidth(c)) list.setColumnWidth(c, w);
    total += w;
  }
  return total;
}

int ColumnsWidthForTexts(const QTreeView& list, const std::vector<int>& least) {
  int total = 0;
  for (int c = 0; c < list.header()->count(); ++c)
    if (!list.isColumnHidden(c)) total += ColumnWidthForTexts(list, c, least);
  return total;
}

int ListWidthForColumns(const QTreeView& list, int columns, int height) {
  int width = columns + 2 * list.frameWidth();
  const int rows = list.model() ? list.model()->rowCount(list.rootIndex()) : 0;
  const int header = list.isHeaderHidden() ? 0 : list.header()->sizeHint().height();
  const int rowHeight = static_cast<const QAbstractItemView&>(list).sizeHintForRow(0);
  if (rows > 0 && rows * rowHeight + header + 2 * list.frameWidth() > height)
    width += list.verticalScrollBar()->sizeHint().width();
  return width;
}

void SetControlId(QWidget* widget, int id) {
  if (widget) widget->setObjectName(QString::number(id));
}

int ControlId(const QWidget* widget) {
  bool ok = false;
  int id = widget ? widget->objectName().toInt(&ok) : 0;
  return ok ? id : 0;
}

}  // namespace platui
