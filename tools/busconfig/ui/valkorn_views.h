// Valkorn's windows: thin Qt views over the main window state, the participant editor and the
// deviation stepper. Controls carry the names the tests look them up by.
#pragma once
#include <QMainWindow>

#include "common_views.h"
#include "configurator_window.h"
#include "fieldbus/editor.h"
#include "fieldbus/main_state.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;

namespace valkorn {

// Made once and used for each edit: Begin(), then exec() if it returned true, then
// Editor().changed for the outcome.
class ParticipantDialog : public bcviews::HelpDialog {
 public:
  ParticipantDialog(fieldbus::Configuration& config, const busconfig::Messages& messages, QWidget* parent = nullptr);
  // Written out because the type box must be cut off from the dialog before editor_ is destroyed.
  ~ParticipantDialog() override;
  // Fills the fields; false when the editor refuses (no types), and the dialog is not shown.
  bool Begin(int number, std::string_view modeKey);
  fieldbus::ParticipantEditor& Editor() { return editor_; }
  // Copies from the editor to the controls, never back, so input not yet stored in editor_ would
  // be overwritten.
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  fieldbus::ParticipantEditor editor_;
  QTableWidget* grid_;
  QLineEdit *number_, *ew_, *aw_, *comment_;
  // The boxes that hold the up-down buttons, kept so that they can be disabled together with their
  // edits.
  QWidget *ewUpDown_, *awUpDown_;
  QComboBox* type_;
  bcviews::EditButtons buttons_;
  // True while code, not the user, changes the type box; its handlers then leave the editor alone.
  bool filling_ = false;
};

class DeviationDialog : public bcviews::HelpDialog {
 public:
  DeviationDialog(fieldbus::Configuration& config, const fieldbus::ActualTable& actual,
                  const busconfig::TextList& texts, std::function<void()> refill, QWidget* parent = nullptr);
  void Begin(fieldbus::CompareDialog& dialog);  // shows it; exec() afterwards
  void Show();

 private:
  fieldbus::Configuration& config_;
  // A reference to the main window state's table, so Show() reads the current values.
  const fieldbus::ActualTable& actual_;
  const busconfig::TextList& texts_;
  std::function<void()> refill_;
  // Not owned, and null until the first Begin().
  fieldbus::CompareDialog* dialog_ = nullptr;
  QTableWidget* grid_;
  bcviews::DeviationButtons buttons_;
};

class MainWindow : public bcviews::StateWindow<MainWindow>, public fieldbus::MainDialogs {
 public:
  MainWindow(fieldbus::Configuration& config, fieldbus::OnlineReader& reader, busconfig::Services& services,
             busconfig::Prompter& prompter, std::vector<std::string> parameters);
  fieldbus::MainState& State() { return state_; }
  void Refresh() override;

  // False both when the editor refuses to begin and when nothing was changed.
  bool EditParticipant(int number, std::string_view modeKey) override;
  void Deviations(fieldbus::CompareDialog& dialog) override;

 protected:
  void Print() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Is given this window as its MainDialogs while the window is still being constructed, when the
  // pointers below are not yet set.
  fieldbus::MainState state_;
  ParticipantDialog* editor_ = nullptr;
  DeviationDialog* deviations_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QTableWidget* types_ = nullptr;
  // Kept because Refresh() enables them by the state; actions without such a rule have no member.
  QAction *editAction_ = nullptr, *insertAction_ = nullptr, *deleteAction_ = nullptr, *deleteAllAction_ = nullptr;
};

}  // namespace valkorn
