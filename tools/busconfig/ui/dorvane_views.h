// Dorvane's windows: thin Qt views over the main window state, the slave editor, the
// deviation stepper and the module chooser. Controls carry the names the tests look them up by.
#pragma once
#include <QDialog>
#include <QMainWindow>

#include "asi/main_state.h"
#include "busconfig/services.h"
#include "common_views.h"
#include "configurator_window.h"

// Forward declarations suffice because the classes below hold these widgets by pointer only; a
// source file that calls into one includes its Qt header itself.
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;
class QAction;
class QMenu;
class QTimer;

namespace dorvane {

using bcviews::QtPrompter;
using bcviews::TranslateForm;

class SlaveEditDialog : public bcviews::HelpDialog {
 public:
  SlaveEditDialog(asi::Project& project, const busconfig::TextList& texts, QWidget* parent = nullptr);
  void Begin(int address);  // fills the working values; exec() afterwards
  // Hands out the dialog's own editor, not a copy, so the reference is good only as long as the
  // dialog lives.
  asi::SlaveEditor& Editor() { return editor_; }
  void Refresh();

 protected:
  // Qt calls this only for objects the filter was installed on; returning true stops the event
  // before the watched control gets it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Held by reference, as is texts_: both objects must outlive the dialog.
  asi::Project& project_;
  const busconfig::TextList& texts_;
  asi::SlaveEditor editor_;
  QTableWidget* grid_;
  // None of these pointers has an initialiser, io_'s four included, so each must be set before its
  // first use.
  QLineEdit *adr_, *ea_, *id_, *hex_, *io_[4], *para_;
  bcviews::EditButtons buttons_;
};

class DeviationDialog : public bcviews::HelpDialog {
 public:
  DeviationDialog(asi::Project& project, const busconfig::TextList& texts, std::function<void()> refill,
                  QWidget* parent = nullptr);
  // Builds the list; false when there is no deviation (the caller shows "SollGleichIst").
  bool Begin();
  asi::DeviationStepper& Stepper() { return stepper_; }
  void Show();

 private:
  asi::Project& project_;
  const busconfig::TextList& texts_;
  std::function<void()> refill_;
  // Owned by the dialog, so Begin() needs no argument; Valkorn's dialog of the same name is handed
  // its stepper by the caller.
  asi::DeviationStepper stepper_;
  QTableWidget* grid_;
  bcviews::DeviationButtons buttons_;
};

class ModuleDialog : public bcviews::HelpDialog {
 public:
  ModuleDialog(asi::Project& project, const busconfig::Messages& messages, QWidget* parent = nullptr);
  void Begin();
  void FillList();

 private:
  asi::Project& project_;
  // A Messages object of the dialog's own, unlike project_, which stays the caller's.
  busconfig::Messages messages_;
  asi::ModuleChooser chooser_;
  QListWidget* list_;
  QLineEdit* word_;
  QPushButton *accept_, *cancel_;
  bool filling_ = false;
};

// StateWindow gets this class as its template argument, so the base can reach members such as
// State() without their being virtual.
class MainWindow : public bcviews::StateWindow<MainWindow>, public asi::MainDialogs {
 public:
  MainWindow(asi::Project& project, asi::Master& master, busconfig::Services& services,
             busconfig::Prompter& prompter, std::vector<std::string> parameters);
  asi::MainState& State() { return state_; }
  void Refresh() override;

  void EditSlave(int address) override;
  void Deviations() override;
  void Modules() override;

 protected:
  void Print() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  asi::Project& project_;
  // Held by value and declared after project_, so it is constructed once that reference is bound.
  asi::MainState state_;
  // Null until the dialog is made, like the other pointers that follow.
  SlaveEditDialog* edit_ = nullptr;
  DeviationDialog* deviations_ = nullptr;
  ModuleDialog* modules_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QTableWidget* online_ = nullptr;
  QTableWidget* address_ = nullptr;
  QLabel* dragPanel_ = nullptr;
  QTimer* adrTimer_ = nullptr;
  QPushButton* updateAdr_ = nullptr;
  QAction* actualize_ = nullptr;
  QTimer* idle_ = nullptr;
  QAction* stopAction_ = nullptr;
  // The empty braces set all four entries to null.
  QAction* toggles_[4] = {};
  QAction* deleteAction_ = nullptr;
  QAction* deleteAllAction_ = nullptr;
};

}  // namespace dorvane
