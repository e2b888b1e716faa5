// Small helpers the programs expect of the framework: the clipboard, the system fonts, and control
// ids on widgets, so a dialog is driven by the same ids as its resource.
#pragma once
#include <QFont>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QTreeView;

namespace platui {

bool SetClipboardText(const std::string& text);
// false (and text empty) when the clipboard holds no text.
bool GetClipboardText(std::string& text);

// The system's fixed-pitch font and its default GUI font.
QFont GetFixedFont();
QFont GetDefaultGuiFont();

// The width a window needs to show its whole caption in its title bar: the text in the title
// bar's bold font beside the window icon and the bar's buttons.
int CaptionWidth(const QWidget& window);
// A narrow dialog keeps at least that width, so the window manager does not cut its caption.
void KeepCaptionWhole(QWidget& window);

// Widens the visible columns of a list to their headings and texts as the list's font measures
// them, never below least (per column) nor below the width a column has; a stretched last column
// fills the rest of the list, but not below its texts. The width all the visible columns need.
int FitColumnsToTexts(QTreeView& list, const std::vector<int>& least);
// The width the visible columns need for their headings and texts, never below least, whatever
// widths they have now (a column the user widened does not count).
int ColumnsWidthForTexts(const QTreeView& list, const std::vector<int>& least);
// The width of the list itself for columns of that width: its frame, and the vertical scroll bar
// when its rows do not fit into the height given.
int ListWidthForColumns(const QTreeView& list, int columns, int height);

// A control id is the widget's object name in decimal.
void SetControlId(QWidget* widget, int id);
int ControlId(const QWidget* widget);
template <class T = QWidget>
T* Control(QWidget* dialog, int id) {
  return dialog ? dialog->findChild<T*>(QString::number(id)) : nullptr;
}

}  // namespace platui
