// The control panel, the CI terminal and the small online dialogs as Qt views over their models.
#pragma once
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "plat/messages.h"
#include "platui/commands.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace core {
class ProgramSettings;
}

namespace panel {
class ControlPanel;
class Terminal;
}  // namespace panel

namespace panelui {

// What the online windows take from the application.
struct OnlineContext {
  plat::HWND owner = 0;  // the main window's handle: owner of the shared link
  std::function<std::string()> connection;
  // The settings the update-speed dialog saves into; null: it cannot save.
  std::function<core::ProgramSettings*()> settings;
};
void SetOnlineContext(OnlineContext c);
const OnlineContext& GetOnlineContext();

// "Online Update Speed": the interval, and whether to save it as the default.
class CUpdateSpeedDlg : public QDialog {
 public:
  CUpdateSpeedDlg(int interval, core::ProgramSettings* settings, QWidget* parent = nullptr);
  int Interval() const { return interval_; }
  QLineEdit* Edit() const { return edit_; }
  QCheckBox* SaveBox() const { return save_; }
  void accept() override;

 private:
  int interval_;
  core::ProgramSettings* settings_;
  QLineEdit* edit_;
  QCheckBox* save_;
};

// "ZVK Password".
class CPasswordDlg : public QDialog {
 public:
  explicit CPasswordDlg(QWidget* parent = nullptr);
  std::string Password() const;
  QLineEdit* Edit() const { return edit_; }
  void accept() override;

 private:
  QLineEdit* edit_;
};

// "Change ZVK Password" ("Set Password" when there is no old one).
class CChangePasswordDlg : public QDialog {
 public:
  CChangePasswordDlg(bool hasOld, QWidget* parent = nullptr);
  std::string OldPassword() const;
  std::string NewPassword() const;
  QLineEdit* OldEditForTesting() const { return old_; }
  QLineEdit* NewEditForTesting() const { return new_; }
  QLineEdit* AgainEdit() const { return again_; }
  void accept() override;

 private:
  QLineEdit *old_, *new_, *again_;
};

class ControlPanelHostImpl;

// Menu commands the online windows take when they are active.
inline constexpr unsigned kCmdUpdateSpeed = 32860, kCmdEditCopy = 57634, kCmdEditCut = 57635,
                          kCmdEditDelete = 57632;

// The control panel form.
class CControlPanel : public QWidget, public platui::CommandTarget {
 public:
  explicit CControlPanel(QWidget* parent = nullptr);
  ~CControlPanel() override;
  panel::ControlPanel& Model() { return *model_; }
  // The initial update; false when the panel closed itself.
  bool InitialUpdate();
  void Refresh();
  // Update Speed from the menu.
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

  QLabel *project = nullptr, *error = nullptr, *memory = nullptr, *activity = nullptr;
  QPushButton *run = nullptr, *stop = nullptr, *brk = nullptr, *unload = nullptr, *boot = nullptr,
              *reset = nullptr, *change = nullptr, *close = nullptr;
  QRadioButton *unlock = nullptr, *lock = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<ControlPanelHostImpl> host_;
  std::unique_ptr<panel::ControlPanel> model_;
  bool initialised_ = false;
};

class TerminalHostImpl;

// The CI terminal form.
class CTerminal : public QWidget, public platui::CommandTarget {
 public:
  explicit CTerminal(QWidget* parent = nullptr);
  ~CTerminal() override;
  panel::Terminal& Model() { return *model_; }
  bool InitialUpdate();
  void Refresh();
  // Edit > Copy, Cut and Delete from the menu.
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

  QComboBox* command = nullptr;
  QPushButton *send = nullptr, *login = nullptr, *clear = nullptr;
  QPlainTextEdit* output = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void SendLine();
  std::unique_ptr<TerminalHostImpl> host_;
  std::unique_ptr<panel::Terminal> model_;
  bool initialised_ = false;
};

// Closes the window that holds w (its MDI child frame, else the top window), after the current event.
void CloseHolder(QWidget* w);

}  // namespace panelui
