// The project dialogs: thin windows over the models of project_dialogs_model.h.
#pragma once
#include <QDialog>

#include "project_dialogs_model.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace ws {

// The list control of the three list dialogs.
inline constexpr int kProjectListControl = 1045;

// The list, the type filter and the view buttons over a ProjectList.
class ProjectListView : public QObject {
 public:
  ProjectListView(QDialog* dlg, ProjectList& list, int w0, int w1, int w2);
  QTreeWidget* Tree() const { return tree_; }
  QComboBox* Filter() const { return filter_; }
  // Shows the model's entries (after a filling or a change).
  void Show();
  // The names may be edited in place.
  bool editable = false;

 private:
  ProjectList& list_;
  QTreeWidget* tree_ = nullptr;
  QComboBox* filter_ = nullptr;
};

class CProjectNewDlg : public QDialog {
 public:
  CProjectNewDlg(ProjectNewModel& model, QWidget* parent);
  void accept() override;

 private:
  ProjectNewModel& model_;
  QLineEdit* name_ = nullptr;
};

class CProjectOpenDlg : public QDialog {
 public:
  CProjectOpenDlg(ProjectOpenModel& model, QWidget* parent);
  void accept() override;

 private:
  ProjectOpenModel& model_;
  QLineEdit* name_ = nullptr;
};

class CProjectSettingsDlg : public QDialog {
 public:
  CProjectSettingsDlg(ProjectSettingsModel& model, ProjectHost& host, QWidget* parent);
  void accept() override;

 private:
  ProjectSettingsModel& model_;
  QLineEdit* name_ = nullptr;
};

class CProjectExplorerDlg : public QDialog {
 public:
  CProjectExplorerDlg(ProjectExplorerModel& model, QWidget* parent);

 protected:
  // Insert and Delete in the list.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowButtons();
  void TakeSelection();
  void ShowSelection();
  ProjectExplorerModel& model_;
  ProjectListView* list_ = nullptr;
};

}  // namespace ws
