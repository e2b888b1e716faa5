// The windows of Migrel: the Select Controller dialog, the two-page wizard and the about box,
// thin views over the models of converter/wizard.h.
#pragma once
#include <QDialog>
#include <QWizard>
#include <QWizardPage>
#include <functional>
#include <string>
#include <vector>

#include "converter/wizard.h"

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace migrel {

// Control ids of the windows.
enum : int {
  kIdSelectControllerDialog = 134,
  kIdFirstTypeButton = 1000,  // the six type buttons follow in type order
  kIdOk = 1,
  kIdFolderTree = 1002,
  kIdProjectList = 1003,
  kIdDirPage = 129,
  kIdProjPage = 130,
};

class SelectControllerDialog : public QDialog {
 public:
  SelectControllerDialog(int proposal, QWidget* parent = nullptr);
  // The checked type; the proposal when the dialog was closed otherwise.
  int Choice() const { return choice_; }
  // Runs the dialog modally.
  static int Ask(int proposal, QWidget* parent = nullptr);

 private:
  int proposal_;
  int choice_;
};

void ShowAboutBox(QWidget* parent);

class MigrelWizard;

class DirPage : public QWizardPage {
 public:
  DirPage(MigrelWizard* sheet, std::vector<std::string> roots);
  void initializePage() override;
  bool isComplete() const override;
  FolderTree& Tree() { return tree_; }

 private:
  void Fill(QTreeWidgetItem* node, const FolderItem& item);
  void Expanded(QTreeWidgetItem* node);
  void Collapsed(QTreeWidgetItem* node);
  MigrelWizard* sheet_;
  std::vector<std::string> roots_;
  FolderTree tree_;
  QTreeWidget* view_;
  bool built_ = false;
  bool busy_ = false;
};

class ProjPage : public QWizardPage {
 public:
  explicit ProjPage(MigrelWizard* sheet);
  void initializePage() override;
  bool validatePage() override;
  const ProjectPicker& Picker() const { return picker_; }

 private:
  MigrelWizard* sheet_;
  ProjectPicker picker_;
  QListWidget* list_;
};

class MigrelWizard : public QWizard {
 public:
  // roots: the top items of the folder tree; selectController answers the engine's question.
  MigrelWizard(std::string projectsDir, std::string runtimeBase, std::vector<std::string> roots,
               std::function<int(int)> selectController, QWidget* parent = nullptr);
  std::string chosenFolder;
  const std::string& ProjectsDir() const { return projectsDir_; }
  const std::string& RuntimeBase() const { return runtimeBase_; }
  const std::function<int(int)>& SelectController() const { return selectController_; }
  std::vector<Result> results;  // of the last Finish

 private:
  std::string projectsDir_, runtimeBase_;
  std::function<int(int)> selectController_;
};

}  // namespace migrel
