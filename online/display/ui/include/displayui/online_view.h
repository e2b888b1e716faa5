// The online display window: a thin Qt view over the display model. The sheet holds one widget
// per page; each shows the rows of its page model with drawn value cells and bit boxes.
#pragma once
#include <QDialog>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "onlinedisplay/modify.h"
#include "onlinedisplay/poll.h"
#include "platui/commands.h"

class QTabWidget;
class QScrollBar;
class QLabel;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QPushButton;
class QCheckBox;

namespace onlinedisplay {
class CiDisplay;
}

namespace displayui {

// The modify dialogs on screen.
// The six modify dialogs on the screen, for any window that modifies operands.
std::unique_ptr<onlinedisplay::ModifyDialogs> MakeScreenDialogs(QWidget* parent);

class CModifyBitDlg : public QDialog {
 public:
  explicit CModifyBitDlg(onlinedisplay::BitDialog& d, QWidget* parent = nullptr);
  void accept() override;
  QRadioButton *off, *on, *release;
  QPushButton *modify, *force;

 private:
  void Update();
  onlinedisplay::BitDialog& d_;
};

class CModifyOperandDlg : public QDialog {
 public:
  explicit CModifyOperandDlg(onlinedisplay::OperandDialog& d, QWidget* parent = nullptr);
  void accept() override;
  QLineEdit* edit;
  QPushButton *modify, *force;
  QLabel* hint;

 private:
  onlinedisplay::OperandDialog& d_;
};

class CModifyProgramDlg : public QDialog {
 public:
  explicit CModifyProgramDlg(onlinedisplay::ProgramDialog& d, QWidget* parent = nullptr);
  void accept() override;
  QRadioButton* actions[3];

 private:
  onlinedisplay::ProgramDialog& d_;
};

class CModifyTimerDlg : public QDialog {
 public:
  explicit CModifyTimerDlg(onlinedisplay::TimerDialog& d, QWidget* parent = nullptr);
  void accept() override;
  QRadioButton* modes[3];
  QPushButton *start, *stop;

 private:
  void Update();
  onlinedisplay::TimerDialog& d_;
};

class CModifyTimerWordDlg : public QDialog {
 public:
  explicit CModifyTimerWordDlg(onlinedisplay::TimerWordDialog& d, QWidget* parent = nullptr);
  void accept() override;
  QLineEdit* edit;

 private:
  onlinedisplay::TimerWordDialog& d_;
};

class CModifyStringDlg : public QDialog {
 public:
  explicit CModifyStringDlg(onlinedisplay::StringDialog& d, QWidget* parent = nullptr);
  void accept() override;
  QLineEdit* edit;

 private:
  onlinedisplay::StringDialog& d_;
};

class COnlinePg;
class ViewHost;

class COnlineView : public QWidget, public platui::CommandTarget {
 public:
  // dialogs: the modify dialogs to run; null: the ones on screen.
  explicit COnlineView(onlinedisplay::ModifyDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~COnlineView() override;

  // The initial update: logs in and starts the cycle; false when the window closed itself.
  bool InitialUpdate();
  onlinedisplay::OnlineDisplay* Model();
  QTabWidget* Sheet() const { return sheet_; }
  COnlinePg* PageWidget(int index) const;
  // Brings the widgets of the page on display in line with its model.
  void Refresh();

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  // The whole sheet: every tab of the row and every page at its natural size.
  QSize sizeHint() const override;
  // A frame that is not maximised takes the view's whole size (within the area it stands in).
  void FitFrame();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class ViewHost;
  void StoreTab();
  std::unique_ptr<ViewHost> host_;
  std::unique_ptr<onlinedisplay::ModifyDialogs> screenDialogs_;
  onlinedisplay::ModifyDialogs* dialogs_;
  std::unique_ptr<onlinedisplay::CiDisplay> ci_;
  QTabWidget* sheet_ = nullptr;
  std::vector<COnlinePg*> pages_;
  bool initialised_ = false;
  bool tabStored_ = false;
};

// A page on screen.
class COnlinePg : public QWidget {
 public:
  COnlinePg(COnlineView& view, onlinedisplay::OnlineDisplay& model, int index);
  void Refresh();
  QScrollBar* ScrollBar() const { return bar_; }
  onlinedisplay::Page& Page() const;
  // The user page's label button: the operand dialog, then the row takes the text.
  void EditUserOperand(int row);
  // Tests answer the operand dialog with this instead of the screen.
  void SetUserOperandAnswer(std::function<std::string(int)> answer) { userOperandText_ = std::move(answer); }
  // The symbol of the control's operand in the open project's allocation list; empty: none.
  std::string ToolTipOf(int control) const;

 protected:
  bool event(QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // The page's menu for the control (null: the page), from the mouse or the keyboard.
  void OpenContextMenu(QWidget* under, bool keyboard, const QPoint& globalPos);
  QWidget* FocusedChild() const;
  COnlineView& view_;
  onlinedisplay::OnlineDisplay& model_;
  int index_;
  QScrollBar* bar_ = nullptr;
  bool updating_ = false;
  std::function<std::string(int)> userOperandText_;
  struct RowControls {
    QWidget* label = nullptr;
    std::array<QWidget*, 3> cells{};
    std::array<QWidget*, 16> bits{};
    QWidget* status = nullptr;  // status box or list
  };
  std::vector<RowControls> controls_;
};

}  // namespace displayui
