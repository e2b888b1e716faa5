// The application object: start-up and shutdown, the one project of the workspace, windows by
// name, the recent projects, the project hints, and the commands no window handles.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/module_commands.h"
#include "core/settings.h"
#include "plat/messages.h"
#include "wsframe/document.h"
#include "wsframe/message_box.h"
#include "wsframe/message_window.h"
#include "online_windows.h"
#include "platui/cmdline.h"
#include "platui/commands.h"
#include "platui/doctemplates.h"
#include "wsframe/rules.h"
#include "wsframe/window_host.h"

class QWidget;

namespace ws {

class CMainFrame;
class CDocument;
class ModuleExportModel;
class ModuleSelectModel;
class ModuleCallModel;
class ModuleImportModel;
struct ModuleOpenConfig;
struct GlobalFindRequest;
class ProjectNewModel;
class ProjectSettingsModel;
class ProjectExplorerModel;
class ProjectHost;

class CZVKApp : public platui::CommandTarget,
                public MessageWindowHost,
                public WindowHost,
                public OnlineWindowsHost {
 public:
  CZVKApp();
  ~CZVKApp() override;

  // args[0] is the program path. false ends the program (ExitInstance still runs).
  bool InitInstance(const std::vector<std::string>& args);
  int ExitInstance();
  // The steps of start-up and shutdown as they ran, for the record.
  const std::vector<std::string>& Trace() const { return trace_; }

  core::ProgramSettings& Settings() override { return settings_; }
  const std::string& ProgramFolder() const override { return programFolder_; }
  const std::string& HelpFile() const { return helpFile_; }
  CMainFrame* Frame() const { return frame_.get(); }
  WindowFrame* MainFrame() const override;
  platui::DocTemplateRegistry& Templates() override { return templates_; }
  platui::CommandRouter& Router() override { return router_; }
  bool DockProjectTree() const { return dockProjectTree_; }
  int Notation() const override { return notation_; }

  // Projects.
  bool OpenProject(const std::string& name);
  bool CloseProject();
  // Closes the online windows (onlySerial: only when the link is the serial one); false while a
  // download or a login holds the link.
  bool CloseOnlineWindows(bool onlySerial);
  CDocument* OpenDocumentFile(const std::string& name) override;
  bool OnOpenRecentProject(unsigned command);
  void UpdateProjectViews(int hint, const core::ModuleEntry* module);
  // Program > Delete and the tree's Delete: the views drop the module (hint 3, while its entry
  // is still there to find), its files and entry go, then the ladder boxes calling it follow.
  void DeleteModule(core::ModuleEntry* module);
  void UpdateEditorViews() override;
  std::vector<std::string> RecentProjects() const { return recent_; }

  // Documents.
  std::vector<CDocument*> Documents(int tpl = 0) const override;
  CDocument* GetModuleDocument(const core::ModuleEntry& e) const;
  // Closes a document without asking (its frame goes too).
  void CloseDocument(CDocument* doc) override;
  bool SaveAllModified(bool ask);
  // Saves every changed document with a file; the files left as they are because the user said
  // No to replacing a file that was not read whole (the change stays in its window).
  std::vector<std::string> SaveAll();

  // Enable rules.
  RuleState State() const override;
  // Hooks of the build (none on this branch: the make commands stay disabled).
  std::function<bool()> isMakeRunning;
  std::function<bool()> isStlCompilerRunning;
  std::function<bool()> isLdrCompilerRunning;

  // The module dialogs (a Qt implementation by default; tests script their own).
  void SetModuleDialogs(core::ModuleDialogs* d) { moduleDialogs_ = d; }
  core::ModuleDialogs& ModuleDialogs() override;
  // The Open Project choice (a list of the projects folder by default); the New Project dialog
  // of New and of Restore asks through it too, when set.
  std::function<bool(std::string& name)> askProjectName;
  // The Open Program choice among the offered modules (a list box by default).
  std::function<bool(const std::string& title, const std::vector<core::ModuleEntry*>& offered,
                     core::ModuleEntry*& chosen)>
      askModule;
  // The Export Module to Library dialog over its model (the window by default); true for OK.
  std::function<bool(ModuleExportModel& model)> runExportDialog;
  // Program > Select for Download and the Module Call dialog over their models (the windows by
  // default); true for OK.
  std::function<bool(ModuleSelectModel& model)> runSelectDialog;
  std::function<bool(ModuleCallModel& model)> runModuleCallDialog;
  // The Open Program dialog as configured (askModule answers it when set); true with a module.
  bool PickModule(const ModuleOpenConfig& config, core::ModuleEntry*& chosen) override;
  // The Import Module from Library dialog over its model (the window by default); true for OK.
  std::function<bool(ModuleImportModel& model)> runImportDialog;
  // The library import (single: one file only); the module imported last, or null.
  core::ModuleEntry* ImportWithDialog(bool single);
  // Insert Module Call: the dialog's statement-list text, or false for Cancel.
  bool ComposeModuleCallText(std::string& text) override;

  // The splash of a plain start; tests start without it, so that their keys and clicks reach
  // the windows.
  bool showSplash = true;

  // The Global Find dialog over the request; true for OK (the dialog by default).
  std::function<bool(GlobalFindRequest& request)> askGlobalFind;
  // The project dialogs over their models (the windows by default); true for OK.
  std::function<bool(ProjectNewModel& model)> runProjectNewDialog;
  std::function<bool(ProjectSettingsModel& model)> runProjectSettingsDialog;
  std::function<bool(ProjectExplorerModel& model)> runProjectExplorer;
  bool RunProjectNewDialog(ProjectNewModel& model) override;
  bool RunProjectSettingsDialog(ProjectSettingsModel& model, ProjectHost& host);

  // The export of a module: the library dialog, then the copy. false when cancelled or failed.
  bool ExportModuleWithDialog(const core::ModuleEntry* module);
  // The documentation file chooser: the chosen file becomes the project's documentation file.
  bool ChooseDocumentationFile();

  // The view of a template's window when another part of the suite provides it (the
  // placeholder view otherwise).
  void SetViewFactory(int tpl, ViewFactory factory) override { viewFactories_[tpl] = std::move(factory); }
  QWidget* CreateViewFor(CDocument& doc) const override;
  void RefreshViewFor(CDocument& doc) override;

  // CommandTarget: the application commands.
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

  // MessageWindowHost.
  bool IsKnownModule(std::string_view name) override;
  void OpenModuleAt(const std::string& moduleFile, int line) override;
  void SetStatusText(const std::string& text) override;
  void Beep() override;
  int Beeps() const { return beeps_; }

  // The main window's handle among the platform's message targets: the online windows' link is
  // owned by it, and it answers "I_am_a_ZVK_program" with 1.
  plat::HWND MainWindowHandle() const override { return onlineOwner_; }

  // The project placement rule: once one child came up maximised, all that follow do.
  bool RestoredMaximised() const { return restoredMaximised_; }

 private:
  bool ProcessShellCommand(const platui::CommandLineInfo& info);
  bool CheckProjectsDir();
  // The projects folder of the settings, after asking for one when it does not exist; false when
  // there is still none.
  bool AskForProjectsDir(std::string& dir);
  void RegisterTemplates();
  void InstallCoreServices();
  void InstallPrintServices();
  void BuildCommands();
  void LoadRecent();
  void SaveRecent();
  void AddRecent(const std::string& folder);
  void RemoveRecent(std::size_t n);
  CDocument* CreateDocument(int tpl, const std::string& path);
  CDocument* OpenModule(const std::string& name);
  void ApplyPlacement(CDocument* doc, const std::string& record);
  std::string PlacementOf(CDocument* doc) const;
  void NewProgramCommand(int kind);
  void RunPreferences();
  void ControllerSettingsCommand();
  void ProjectSettingsCommand();
  void ProjectExplorerCommand();
  void ConfigureToolsCommand();
  void LibraryCommand();
  void PreferencesCommand();
  void InstallDownloadWindows();
  void BackupCommand();
  void GlobalFindCommand();
  void RestoreCommand();
  void SendMailCommand();
  void ProjectDocumentationCommand();
  // The backup folder as a local path, and the folder of a chosen archive as the new one.
  std::string BackupFolder() const;
  void RememberBackupFolder(const std::string& archive);
  // Send Mail leaves the menu when the desktop has no mail helper.
  void RemoveSendMailItem();

  core::ProgramSettings settings_;
  std::string programFolder_;
  std::string helpFile_;
  std::string backupDir_;
  // The projects folder of the last Preferences the user confirmed, stored or not.
  std::string chosenProjectDir_;
  bool dockProjectTree_ = false;
  int notation_ = 1;
  platui::DocTemplateRegistry templates_;
  platui::CommandRouter router_;
  platui::CommandMap commands_;
  std::unique_ptr<CMainFrame> frame_;
  std::vector<std::unique_ptr<CDocument>> docs_;
  std::vector<std::string> recent_;
  std::vector<std::string> trace_;
  platui::CommandLineInfo commandLine_;
  core::ModuleDialogs* moduleDialogs_ = nullptr;
  std::unique_ptr<core::ModuleDialogs> qtDialogs_;
  std::map<int, ViewFactory> viewFactories_;
  bool restoredMaximised_ = false;
  int beeps_ = 0;
  bool timerStarted_ = false;
  plat::HWND onlineOwner_ = 0;
  // Folders of mailed archives: the mail program may read an attachment after its helper ended,
  // so they go when the program ends.
  std::vector<std::string> mailFolders_;
};


CZVKApp& GetApp();
// Opens a web address in the desktop's browser; when that fails (no opener on the search path,
// none for web pages) a box says why, as for the project documentation.
void OpenWebAddress(const std::string& url);
// The allocation list of the open project, null when none is open.
}  // namespace ws
