// What the windows of both configurators share: message boxes as Qt boxes, the translation of
// captions that are language keys, the owner-drawn grids and the help requests.
#pragma once
#include <QColor>
#include <QDialog>
#include <functional>
#include <QString>
#include <string>
#include <vector>

#include "busconfig/services.h"
#include "platui/ansi.h"

class QTableWidget;
class QWidget;

namespace bcviews {

// Every text of the configurators comes from or goes to their files, which are ANSI.
inline QString Q(const std::string& s) { return platui::AnsiToQString(s); }
inline std::string S(const QString& s) { return platui::QStringToAnsi(s); }

// Message boxes as QMessageBox, buttons and icon from the classic flags.
class QtPrompter : public busconfig::Prompter {
 public:
  int ShowBox(const std::string& caption, const std::string& text, int flags) override;
  void SetBusyCursor(bool busy) override;

 private:
  bool busy_ = false;
};

// The language of the configurator's file (German for the language code "D") for Qt's own texts
// (the boxes' Yes, No, Cancel) and for the access library's login and password boxes. Called once
// at the start, before the first window.
void UseLanguage(const busconfig::Services& services);

// Captions of menus and widgets are keys; this replaces each by its text.
void TranslateForm(QWidget& form, const busconfig::TextList& texts);

inline const QColor kWindow{Qt::white}, kFace{0xE0, 0xE0, 0xE0}, kAqua{0x00, 0xFF, 0xFF};
// A grid without headers or selection of its own, every cell an item.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, int columns, const std::vector<int>& widths);
void SetCell(QTableWidget* g, int r, int c, const std::string& text, const QColor& colour);
// A grid that carries the edits of an edit dialog over one row: Tab goes from edit to edit in
// their order, never into the grid's own cells.
void CarryEditors(QTableWidget* g);
// The up-down buttons beside an edit of such a row; clicked gets true for up. They take no
// focus of their own, so that Tab passes them by.
QWidget* MakeUpDown(QWidget* parent, const char* name, std::function<void(bool up)> clicked);

// The help context of a control: its own "helpContext" property or that of the nearest parent.
void SetHelpContext(QWidget* w, int context);
int HelpContextOf(const QWidget* w);
// The Help button: the next click on a control of the window opens that control's topic (the
// click itself goes nowhere else); a key press or a click elsewhere ends the mode.
void EnterContextHelp(QWidget* window, busconfig::Services& services, busconfig::Prompter& prompter);
bool InContextHelp();

// A dialog whose F1 asks for the topic of its help context; the key goes no further.
class HelpDialog : public QDialog {
 public:
  HelpDialog(int helpContext, QWidget* parent) : QDialog(parent) { SetHelpContext(this, helpContext); }
  std::function<void(int context)> onHelp;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace bcviews
