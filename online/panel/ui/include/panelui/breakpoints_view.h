// The breakpoint dialogs as Qt views over the breakpoint editor and the breakpoints window model.
#pragma once
#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "panel/breakpoints.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace panelui {

// "Breakpoint": one breakpoint's program, step and kinds.
class CBreakpointDlg : public QDialog {
 public:
  CBreakpointDlg(panel::BreakpointEditor& editor, QWidget* parent = nullptr);
  void accept() override;
  QLineEdit *program, *step;
  std::array<QCheckBox*, panel::BreakpointEditor::kBoxes> boxes{};

 private:
  void Show();
  panel::BreakpointEditor& editor_;
};

class BreakpointsHostImpl;

// "Breakpoints": modeless, one per process.
class CBreakpointsDlg : public QDialog {
 public:
  // Opens the program of that number online; the application sets it.
  static void SetProgramOpener(std::function<bool(int)> open);

  explicit CBreakpointsDlg(QWidget* parent = nullptr);
  ~CBreakpointsDlg() override;
  panel::BreakpointsWindow& Model() { return *model_; }
  bool InitialUpdate();
  void Refresh();

  QTreeWidget* list = nullptr;
  QPushButton *newButton = nullptr, *openProgram = nullptr, *settings = nullptr, *remove = nullptr,
              *clearAll = nullptr, *speed = nullptr;
  QCheckBox* hideTemporary = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The rows from the model, the selection kept.
  void Fill();
  std::unique_ptr<BreakpointsHostImpl> host_;
  std::unique_ptr<panel::BreakpointsWindow> model_;
  bool initialised_ = false, filling_ = false, selecting_ = false;
};

}  // namespace panelui
