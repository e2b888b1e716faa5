/*
 * Runs the workspace application from start to exit: it finds the program folder, settings and
 * language, builds the main window, and then opens, saves and closes projects and their document
 * windows. InitInstance must keep its order, as later steps read what earlier ones set;
 * ExitInstance undoes part of it. Commands reach the handlers of BuildCommands through the
 * router's chain, and names to open go through OpenDocumentFile, which leads to CreateDocument.
 * The list docs_ owns the documents, and CloseProject empties it before the project closes.
 * Callbacks given to the core library let it reach these methods.
 */
#include "app.h"

#include "about_tips.h"
#include "splash.h"
#include "web_browser.h"
#include "editorsui/alloc_view.h"
#include "editorsui/alloc_operand_dlg.h"
#include "global_find.h"
#include "editorsui/strings_editor.h"
#include "riowindow/qjv_document.h"

#include "platui/mdi.h"
#include "platui/app.h"
#include "platui/cmdline.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <QInputDialog>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "make/listing.h"
#include "make/make.h"
#include "makeui/config_views.h"
#include "core/backup.h"
#include "jobs/jobs.h"
#include "core/file_guard.h"
#include "core/language_library.h"
#include "core/project.h"
#include "core/projects.h"
#include "remoteio/catalog.h"
#include "remoteio/printout.h"
#include "remoteio/project_defaults.h"
#include "remoteioui/terminal_picture.h"
#include "core/records.h"
#include "core/runtime.h"
#include "core/tools.h"
#include "core/util.h"
#include "core/version.h"
#include "core/write_failure.h"
#include "download/windows.h"
#include "wsframe/document.h"
#include "editors/operand.h"
#include "controller_settings_dlg.h"
#include "export_dialog.h"
#include "import_dialog.h"
#include "module_call_dlg.h"
#include "module_dialogs.h"
#include "project_dialogs.h"
#include "plat/serial.h"
#include "tools_dialog.h"
#include "library_pages.h"
#include "mdi_client.h"
#include "preferences_dlg.h"
#include "platui/filedialog.h"
#include "editors/project_glue.h"
#include "wsframe/ids.h"
#include "main_frame.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/resources.h"
#include "ladder/find.h"
#include "ladder/options.h"
#include "ladderui/ladder_editor.h"
#include "ladderui/ladder_print.h"
#include "plat/shell.h"
#include "plat/text.h"
#include "onlineaccess/interface_ci.h"
#include "project_print_dlg.h"
#include "project_tree.h"
#include "editorsui/stl_editor.h"
#include "editorsui/stl_editor_frame.h"
#include "wsframe/ws_strings.h"
#include "timer/delta_timer.h"

namespace ws {

namespace {

// The one application object: the constructor sets it and the destructor clears it only while it
// still points to the object being destroyed. GetApp dereferences it without a test, so it may be
// called only between the two.
CZVKApp* g_app = nullptr;

bool FileExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Box(const std::string& text, unsigned flags) { return DoMessageBox(text, flags); }

// Gives the part before the last slash: "/a/b.zip" gives "/a", "/b.zip" gives "/" because the root
// must not become empty, and "b.zip" gives an empty string, which RememberBackupFolder takes as no
// folder.
std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::string FileOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The New Project dialog in its restore form: an existing project of the chosen name may be
// replaced (the restore deletes it after the question).
class RestoreNameDialog : public core::RestoreDialog {
 public:
  explicit RestoreNameDialog(CZVKApp& app) : app_(app) {}
  bool AskProjectName(std::string& n) override {
    if (app_.askProjectName) return app_.askProjectName(n) && !n.empty();
    ProjectNewModel model;
    model.caption = Str(str::kRestoreProject);
    model.SetName(n);
    model.replaceAllowed = true;
    if (!app_.RunProjectNewDialog(model)) return false;
    n = model.Name();
    return !n.empty();
  }

 private:
  CZVKApp& app_;
};

// The text of a failed opening of the documentation file, with the file where it has a place.
std::string DocOpenFailureText(const plat::ShellResult& r, const std::string& path) {
  const std::string file = plat::PathText(path);
  // Known errors map to a text in the language of the program. kNone returns an empty text, and
  // kOther leaves id at 0, which leads to the English text with the error number.
  unsigned id = 0;
  switch (r.error) {
    case plat::ShellError::kFileNotFound: id = str::kDocFileNotFound; break;
    case plat::ShellError::kNoAssociation: id = str::kDocNoAssociation; break;
    case plat::ShellError::kOutOfMemory: id = str::kDocOutOfMemory; break;
    case plat::ShellError::kPathNotFound: id = str::kDocPathNotFound; break;
    case plat::ShellError::kSharingViolation: id = str::kDocSharingViolation; break;
    case plat::ShellError::kAccessDenied: id = str::kDocAccessDenied; break;
    case plat::ShellError::kAssociationIncomplete: id = str::kDocAssociationIncomplete; break;
    case plat::ShellError::kLibraryNotFound: id = str::kDocLibraryNotFound; break;
    case plat::ShellError::kBadProgramFile: id = str::kDocBadProgram; break;
    case plat::ShellError::kNone: return {};
    case plat::ShellError::kOther: break;
  }
  if (id == 0) return core::Format("'%s'\n\nThe file could not be opened (error %d).", file.c_str(), r.code);
  const std::string format = Str(id);
  return format.find("%s") == std::string::npos ? format : core::Format(format.c_str(), file.c_str());
}

// The module dialogs of the workspace: language, New Program and the property sheet.
class QtModuleDialogs : public core::ModuleDialogs {
 public:
  bool AskLanguage(int& language) override {
    ModuleLangModel m;
    CModuleLangDlg dlg(m, QApplication::activeWindow());
    if (dlg.exec() != QDialog::Accepted) return false;
    language = m.Language();
    return true;
  }
  bool AskNewModule(const std::string& title, int presetKind, const std::string& presetComment,
                    core::ModuleChoice& choice) override {
    ModuleNewModel m(core::GetProject());
    m.caption = title;
    m.type = std::max(presetKind, 0);
    m.comment = presetComment.empty() ? Str(str::kNoComment) : presetComment;
    return Run(m, choice);
  }
  bool AskSaveAs(const std::string& title, core::ModuleChoice& choice) override {
    ModuleNewModel m(core::GetProject());
    m.caption = title;
    Preset(m, choice);
    return Run(m, choice);
  }
  bool ShowProperties(const core::ModuleEntry& entry, const core::ModuleInfo& info, const std::string* log,
                      core::ModuleChoice& choice) override {
    ModuleNewModel general(core::GetProject());
    Preset(general, choice);
    // Preset has just copied choice.overwrite into existing; here the entry being shown takes its
    // place, and Take later hands it back in choice.overwrite. The cast is needed because the
    // field points to a non-const entry.
    general.existing = const_cast<core::ModuleEntry*>(&entry);
    std::unique_ptr<ModuleParamsPage> params;
    if (entry.kind == core::kKindCmp || entry.kind == core::kKindCfm)
      params = std::make_unique<ModuleParamsPage>(core::GetProject(), &entry, core::App().language());
    CModulePropertiesDlg dlg(general, info.text, info.languageLine, log, params.get(), GetApp().Notation(),
                             QApplication::activeWindow());
    if (dlg.exec() != QDialog::Accepted) return false;
    // The page's file first: a new identity moves it with the other files.
    if (params) params->Apply();
    Take(general, choice);
    return true;
  }

 private:
  // Preset and Take are a pair: one fills the model from the choice, the other copies the model
  // back after OK. A field added to one belongs in the other too, or the value is lost on the way
  // through the dialog.
  static void Preset(ModuleNewModel& m, const core::ModuleChoice& c) {
    m.type = c.kind;
    m.numberText = std::to_string(c.number);
    m.SetVersion(c.version);
    m.comment = c.comment;
    m.existing = c.overwrite;
  }
  static void Take(const ModuleNewModel& m, core::ModuleChoice& c) {
    c.kind = m.type;
    c.number = m.Number();
    c.version = m.Version();
    c.comment = m.comment;
    c.overwrite = m.existing;
  }
  static bool Run(ModuleNewModel& m, core::ModuleChoice& choice) {
    CModuleNewDlg dlg(m, QApplication::activeWindow());
    if (dlg.exec() != QDialog::Accepted) return false;
    Take(m, choice);
    return true;
  }
};

// A tool run that waits may have the project closed meanwhile and reopened after, and the main
// window minimised while it runs.
class AppRunProgramHost : public core::RunProgramHost {
 public:
  explicit AppRunProgramHost(CZVKApp& app) : app_(app) {}
  bool IsProjectOpen() override { return core::IsProjectOpen(); }
  std::string ProjectName() override { return core::IsProjectOpen() ? core::GetProject().GetName() : std::string(); }
  bool CloseProject() override { return app_.CloseProject(); }
  void OpenProject(const std::string& name) override { app_.OpenProject(name); }
  void MinimiseMainWindow() override {
    // The state is remembered first, so RestoreMainWindow gives back a maximised window as
    // maximised. Adding the minimised flag with | keeps the other state bits. A restore without an
    // earlier minimise would set the default state, a normal window.
    if (!app_.Frame()) return;
    state_ = app_.Frame()->windowState();
    app_.Frame()->setWindowState(state_ | Qt::WindowMinimized);
  }
  void RestoreMainWindow() override {
    if (app_.Frame()) app_.Frame()->setWindowState(state_);
  }

 private:
  CZVKApp& app_;
  Qt::WindowStates state_;
};
// Owns the host while the core library holds only a plain pointer to it. The destructor of CZVKApp
// therefore withdraws the pointer before it frees the object.
std::unique_ptr<AppRunProgramHost> g_runProgramHost;

}  // namespace

CZVKApp& GetApp() { return *g_app; }

WindowFrame* CZVKApp::MainFrame() const { return frame_.get(); }

// The ws:: is needed: inside the class the plain name would find only this member, which hides the
// free function that does the work. The core library's callback passes true for onlySerial, a
// changed link in the preferences passes false.
bool CZVKApp::CloseOnlineWindows(bool onlySerial) { return ws::CloseOnlineWindows(*this, *this, onlySerial); }

void OpenWebAddress(const std::string& url) {
  const plat::ShellResult r = plat::ShellOpenUrl(url);
  if (r.error != plat::ShellError::kNone) Box(DocOpenFailureText(r, url), plat::MB_OK | plat::MB_ICONSTOP);
}

CZVKApp::CZVKApp() {
  g_app = this;
  SetHost(this);
  g_runProgramHost = std::make_unique<AppRunProgramHost>(*this);
  core::SetRunProgramHost(g_runProgramHost.get());
  RegisterWorkspaceStrings();
  // The chain is built anew each time the router asks, so it follows the windows that are open at
  // that moment. The order decides who is offered a command first: project tree, active view, its
  // document, message window, frame, application.
  router_.SetChain([this] {
    std::vector<platui::CommandTarget*> chain;
    if (frame_) {
      // A visible project window gets every command first.
      if (frame_->ProjectBar() && frame_->ProjectBar()->isVisible()) chain.push_back(frame_->ProjectBar()->Tree());
      if (CDocument* d = frame_->ActiveDocument()) {
        chain.push_back(d->ViewTarget());
        chain.push_back(d);
      }
      if (frame_->MessageBar() && frame_->MessageBar()->isVisible() && frame_->MessageBar()->Edit()->hasFocus())
        chain.push_back(frame_->MessageBar());
      chain.push_back(frame_.get());
    }
    chain.push_back(this);
    return chain;
  });
  BuildCommands();
  ws::InstallOnlineWindows(*this, *this, commands_);
  // The driver and IO configuration windows are the build side's.
  SetViewFactory(kTplIoCfg, [](CDocument&) -> QWidget* { return new buildui::CIOCfgView(core::GetProject()); });
  SetViewFactory(kTplAlloc, [](CDocument& d) -> QWidget* { return new CAllocView(&d); });
  SetViewFactory(kTplDrivers, [](CDocument&) -> QWidget* { return new buildui::CDrvCfgView(core::GetProject()); });
}

CZVKApp::~CZVKApp() {
  // The documents go first, while the frame and the host pointers are still there for them. The
  // window target goes before the frame, and the global pointers go last.
  docs_.clear();
  // Another owner may have set the context since; it is emptied only if it still carries this
  // object's handle.
  if (download::GetWindowContext().owner == onlineOwner_) download::SetWindowContext({});
  if (onlineOwner_ != 0) plat::DestroyWindowTarget(onlineOwner_);
  frame_.reset();
  if (g_app == this) {
    g_app = nullptr;
    SetHost(nullptr);
    core::SetRunProgramHost(nullptr);
    g_runProgramHost.reset();
  }
}

core::ModuleDialogs& CZVKApp::ModuleDialogs() {
  if (moduleDialogs_) return *moduleDialogs_;
  if (!qtDialogs_) qtDialogs_ = std::make_unique<QtModuleDialogs>();
  return *qtDialogs_;
}

void CZVKApp::InstallPrintServices() {
  PrintoutServices& s = Printout();
  s.fuPrefix = [this] { return std::string(editors::OperandPrefix(notation_, 14)); };
  // The options are gathered at each call, not once at the start, so a change in the preferences
  // or of the open project shows in the next printout. With no project open, p is null and both
  // lookups receive null. The global find uses the same function.
  s.stlOptions = [this] {
    editors::StlOptions o;
    o.notation = notation_;
    o.elseOthrw = settings_.GetStlElseOtherwise() != 0;
    o.autoHwComment = settings_.GetAutoHwComment() != 0;
    const core::CProject* p = core::IsProjectOpen() ? &core::GetProject() : nullptr;
    o.allocList = editors::GetAllocList(p);
    o.findModule = editors::ModuleFinderFor(p);
    return o;
  };
  s.printQjvConfig = [](const std::string& file) { rio::PrintQJVConfig(file, rioui::DrawQJVTerminalFromFile); };
  s.printLadderProgram = [](const std::string& path) { PrintLadderProgram(path); };
  // The make before the cross reference reports its end to a target of its own.
  s.startMake = [](std::function<void()> done) {
    // The handler needs its own window handle, which is known only after CreateWindowTarget has
    // returned, so both share it through this pointer.
    auto hold = std::make_shared<plat::HWND>(0);
    *hold = plat::CreateWindowTarget([hold, done](const plat::Message& m) -> plat::LRESULT {
      // Once the message has come the handle is set to 0, so a second WM_COMMAND would not call
      // done again.
      if (m.msg == plat::WM_COMMAND && *hold) {
        plat::DestroyWindowTarget(*hold);
        *hold = 0;
        done();
      }
      return 0;
    });
    // When the make does not start, no message will come: the target is removed at once and the
    // caller learns from false that done will not run.
    if (make::MakeProject(0, *hold, plat::WM_COMMAND, 1)) return true;
    plat::DestroyWindowTarget(*hold);
    return false;
  };
}

void CZVKApp::InstallCoreServices() {
  // From here the core library can reach windows, documents and the message window without knowing
  // them. The callbacks hold this object, so they may run only during its life.
  core::AppServices& a = core::App();
  a.programDir = [this] { return programFolder_; };
  a.settingsFile = [this] { return settings_.Path(); };
  a.messageBox = [](std::string_view text, unsigned flags) { return DoMessageBox(text, flags); };
  a.messageWindow = [](std::string_view text) { MessageWindowPrintf("%.*s", static_cast<int>(text.size()), text.data()); };
  a.messageWindowBold = [](std::string_view text) {
    MessageWindowPrintfBold(1, "%.*s", static_cast<int>(text.size()), text.data());
  };
  a.updateProjectViews = [this](int hint, const core::ModuleEntry* e) { UpdateProjectViews(hint, e); };
  a.printProject = [](const std::string& part) { RunProjectPrint(part.c_str()); };
  InstallPrintServices();
  // Finds an open document by its exact path, with letter case. Documents with an empty path are
  // passed over, so an empty argument finds nothing.
  auto docOf = [this](const std::string& path) -> CDocument* {
    for (CDocument* d : Documents())
      if (!d->Path().empty() && d->Path() == path) return d;
    return nullptr;
  };
  a.isDocumentOpen = [docOf](const std::string& path) { return docOf(path) != nullptr; };
  a.saveDocument = [docOf](const std::string& path) {
    if (CDocument* d = docOf(path)) d->Save(path);
  };
  a.closeDocument = [this, docOf](const std::string& path) {
    if (CDocument* d = docOf(path)) CloseDocument(d);
  };
  a.renameDocument = [docOf](const std::string& from, const std::string& to) {
    if (CDocument* d = docOf(from)) d->SetPath(to);
  };
  a.closeProject = [this] { return CloseProject(); };
  a.closeOnlineWindows = [this] { return CloseOnlineWindows(true); };
  a.openProject = [this](const std::string& name) { return OpenProject(name); };
  a.newAllocList = [] { return editors::NewProjectAllocList(); };
  a.saveStringsDocuments = [this] {
    for (CDocument* d : Documents(kTplStrings))
      if (!d->SaveModified()) return false;
    return true;
  };
  // Documents returns a list of its own, so closing windows inside the loop does not disturb it.
  a.closeStringsDocuments = [this] {
    for (CDocument* d : Documents(kTplStrings)) CloseDocument(d);
  };
  settings_.SetOpenProject([]() -> std::optional<core::OpenProjectInfo> {
    if (!core::IsProjectOpen()) return std::nullopt;
    core::CProject& p = core::GetProject();
    return core::OpenProjectInfo{p.GetFileName(), p.GetTarget(), p.GetName()};
  });
}

// Str gives the texts in the current language, so this must run after the language library has
// been opened. Clear lets a second call start from an empty list. The program editors have no
// fixed names here: OpenDocumentFile hands names it does not know to OpenModule.
void CZVKApp::RegisterTemplates() {
  templates_.Clear();
  auto add = [this](unsigned res, std::vector<std::string> names) {
    templates_.Add({0, res, Str(res), std::move(names)});
  };
  add(str::kTplProject, {"ProjectTree", "PROJECT.ZQ4"});
  add(str::kTplAlloc, {"AllocList", "C.BEL"});
  add(str::kTplStl, {});
  add(str::kTplLdr, {});
  add(str::kTplZwq, {});
  add(str::kTplStrings, {"StringsEditor"});
  add(str::kTplIoCfg, {"IOConfig", "QJVConfig"});
  add(str::kTplQjv, {"IOConfig", "QJVConfig"});
  add(str::kTplDrivers, {"Drivers"});
  add(str::kTplOnlineDisplay, {"OnlineDisplay"});
  add(str::kTplTerminal, {"OnlineTerminal"});
  add(str::kTplControlPanel, {"OnlineControlPanel"});
  add(str::kTplFileTransfer, {"OnlineFileTransfer"});
  add(str::kTplBrowser, {"OnlineBrowser"});
  add(str::kTplDummy, {"DummyDoc"});
}

// False tells the caller that the start ended here: it was refused, or the command line asked only
// for a printout. Each stage adds a line to trace_, so the last line tells how far the start came.
bool CZVKApp::InitInstance(const std::vector<std::string>& args) {
  trace_.clear();
  trace_.push_back("command line");
  commandLine_ = platui::ParseCommandLine(args);
  // A file named relative to where the program was started, before the program folder becomes
  // the current one.
  if (!commandLine_.fileName.empty()) {
    // The variant with an error code does not throw; on failure the name stays as the user gave
    // it. A name "DEMO/../A/PROJECT.ZQ4" started from "/p" becomes "/p/A/PROJECT.ZQ4".
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(commandLine_.fileName, ec);
    if (!ec) commandLine_.fileName = abs.lexically_normal().string();
  }
  // Program folder: the program's own folder, a build folder named Debug... or Release... dropped.
  std::string shell;
  const std::string program = args.empty() ? std::string("zvk") : args[0];
  if (!core::GetShellPath(program, shell)) shell = program;
  programFolder_ = ProgramFolderOf(shell);
  // Settings writes that fail are said; a settings file that cannot be used is asked about once,
  // before anything is written into it: before the splash, whose close (at the first box) opens
  // the tip of the day, which writes it.
  core::InstallWriteFailureReporter();
  core::CheckSettingsFile(plat::InDir(programFolder_, core::kSettingsFileName));
  CSplashWnd::EnableSplashScreen(showSplash && commandLine_.shellCommand == platui::CommandLineInfo::Shell::FileNew);
  CSplashWnd::ShowSplashScreen(nullptr);
  if (::chdir(programFolder_.c_str()) != 0) {
    // The folder stays as named; reading it back is what counts.
  }
  // The folder is read back from the system, which gives an absolute path with links resolved. If
  // that fails, the name found above stays. The settings, the language library, the help file and
  // the catalogue are all looked up from this value, so steps that need it must stay below.
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) programFolder_ = cwd;
  core::SetProgramFolder(programFolder_);
  trace_.push_back("program folder");
  settings_ = core::ProgramSettings(plat::InDir(programFolder_, core::kSettingsFileName));
  InstallCoreServices();
  trace_.push_back("settings " + settings_.Path());

  // Language library: only a library of the program's own version replaces the texts.
  const std::string dll = settings_.GetResourceDll();
  // There are three outcomes. Loaded uses the library's texts; unreadable keeps the setting and
  // the stored language for a later start; neither, which includes an empty setting, clears the
  // setting. With dll "D" the file asked for is "ZVKD.so" in the program folder.
  bool loaded = false, unreadable = false;
  if (!dll.empty()) {
    // A library that is there but cannot be read is no other version: its setting stays.
    const core::LanguageLibrary got = core::OpenLanguageLibrary(programFolder_ + "/ZVK" + dll + ".so");
    loaded = got == core::LanguageLibrary::kLoaded;
    unreadable = got == core::LanguageLibrary::kUnreadable;
  }
  // file-io: CZVKApp::InitInstance
  if (!loaded && !unreadable) settings_.WriteProfileString(core::kPreferences, core::pref::kResourceDll, std::nullopt);
  // A German pack also brings the German tables of every part that registers them.
  if (loaded && Str(str::kLanguageWord) == "D") plat::SetLanguage(plat::Language::German);
  trace_.push_back(loaded ? "language library" : "no language library");
  // Qt's own buttons and dialogs speak the program's language too.
  if (!platui::SetToolkitLanguage(plat::CurrentLanguage())) trace_.push_back("no toolkit translation");

  // The user's locale applies to everything except numbers. The second call must follow the first,
  // because LC_ALL sets the number format as well; with a comma as decimal sign, printf and strtod
  // would write and read 1,5 in place of 1.5.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  // The language word is the library's: kept while the library cannot be read.
  if (!unreadable) settings_.SetLanguage(Str(str::kLanguageWord));
  notation_ = editors::NotationFromMarker(Str(str::kStlMarker));
  editors::SetDisplayNotation(notation_);
  trace_.push_back("locale");

  core::NormalizeTools();
  trace_.push_back("tools");

  // The help file follows the library only if that was loaded. If the file for the language is not
  // there, the name without suffix is used, whether or not that file exists.
  helpFile_ = programFolder_ + "/ZVK" + (loaded ? dll : std::string()) + ".CHM";
  if (!FileExists(helpFile_)) helpFile_ = programFolder_ + "/ZVK.CHM";
  trace_.push_back("help file");

  LoadRecent();
  trace_.push_back("recent projects");
  backupDir_ = settings_.GetBackupDir();
  dockProjectTree_ = settings_.GetDockProjectTree() != 0;
  trace_.push_back("preferences");
  // The ladder library's options and colours, kept until the exit writes them back.
  ladder::LDLibraryInit(settings_.Path());

  DeltaTimerStart();
  // Marks that the timer needs a stop. Both the refused start and ExitInstance test and clear it,
  // so the timer is stopped once for each start.
  timerStarted_ = true;
  trace_.push_back("timer start");

  // The remote-I/O catalogue, and what new projects take from it.
  rio::InitQJVCatalog(programFolder_, "QJV", settings_.GetLanguage());
  // A problem with the catalogue is shown but does not end the start.
  if (!rio::CatalogProblem().empty())
    Box("The remote-I/O module catalogue " + rio::CatalogProblem() + ".", plat::MB_OK | plat::MB_ICONSTOP);
  core::SetRemoteIoServices(std::make_unique<rio::ProjectDefaults>());
  trace_.push_back("remote-I/O catalogue");

  RegisterTemplates();
  trace_.push_back("templates");

  // The frame is made here but shown only near the end, after the command line has been dealt
  // with, so a refused start shows no main window.
  frame_ = std::make_unique<CMainFrame>(*this);
  trace_.push_back("main frame");
  InstallDownloadWindows();

  frame_->RestoreLayout();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    // The stored place is used only when it has a positive width and height: left 100 and right
    // 900 give 800, while right equal to left leaves the frame where RestoreLayout put it. The
    // size is set before maximising (showCmd 3), so the window has a normal size to return to.
    if (auto p = settings_.RestoreMainWindow(s->geometry().width(), s->geometry().height())) {
      if (p->right > p->left && p->bottom > p->top)
        frame_->setGeometry(p->left, p->top, p->right - p->left, p->bottom - p->top);
      if (p->showCmd == 3) frame_->setWindowState(Qt::WindowMaximized);
    }
  }
  if (settings_.GetMdiTabs() != 0) frame_->CreateMdiTabs(2, settings_.GetMdiTabWidth());
  trace_.push_back("layout");

  if (!ProcessShellCommand(commandLine_)) {
    CloseProject();
    if (timerStarted_) {
      DeltaTimerStop();
      timerStarted_ = false;
    }
    trace_.push_back("start refused");
    return false;
  }
  trace_.push_back("shell command");

  // One of the two "Project Window" items goes: the bar's with the MDI tree, the window's with the bar.
  for (QAction* menu : frame_->menuBar()->actions()) {
    if (!menu->menu() || menu->text() != "&View") continue;
    // With the docked tree the item for the tree's own window is taken out, otherwise the item for
    // the bar. If that leaves a separator at the top of the menu, it goes too.
    QAction* drop = frame_->Actions().Find(dockProjectTree_ ? cmd::kViewProjectWindow : cmd::kViewProjectBar);
    if (drop) menu->menu()->removeAction(drop);
    if (!menu->menu()->actions().isEmpty() && menu->menu()->actions().first()->isSeparator())
      menu->menu()->removeAction(menu->menu()->actions().first());
  }
  frame_->show();
  // Placed against the shown frame's client area (a bar floated before the frame shows loses
  // its place when the frame comes up).
  frame_->RestoreShortcutBars();
  frame_->UpdateFrameTitle();
  trace_.push_back("shown");
  return true;
}

bool CZVKApp::AskForProjectsDir(std::string& dir) {
  // dir is filled in both cases, but is a usable folder only when the result is true. The order
  // is: stored folder, then the preferences if the user agrees, then the stored folder again, and
  // at last a message with the reason.
  dir = settings_.GetProjectDir();
  if (plat::DirExists(dir)) return true;
  // Emptied so that only a folder chosen in the sheet opened below counts; one left from an
  // earlier visit would lead to the wrong message.
  chosenProjectDir_.clear();
  if (Box(Str(str::kEnterProjectPath), plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION) == plat::IDOK) RunPreferences();
  dir = settings_.GetProjectDir();
  if (plat::DirExists(dir)) return true;
  // A folder chosen in the sheet that the settings file did not take is no invalid folder.
  const std::optional<std::string> held = plat::HeldReason(settings_.Path());
  if (held && !chosenProjectDir_.empty() && plat::DirExists(chosenProjectDir_)) {
    Box(core::Format("'%s'\n\nThe project path could not be stored: %s. The settings file is left as it was.",
                     plat::PathText(settings_.Path()).c_str(), held->c_str()),
        plat::MB_OK | plat::MB_ICONSTOP);
    return false;
  }
  Box(Str(str::kNoValidProjectPath), plat::MB_OK | plat::MB_ICONSTOP);
  return false;
}

bool CZVKApp::CheckProjectsDir() {
  std::string dir;
  if (!AskForProjectsDir(dir)) return false;
  std::string full;
  if (!core::GetShellPath(dir, full)) full = dir;
  // Another folder than the current one means that the open project must go first. If the user
  // refuses to close it, the old folder stays in force and the command that asked is given up.
  if (!plat::EqualNoCase(full, core::GetProjectsDir())) {
    if (!CloseProject()) return false;
  }
  core::SetProjectsDir(full);
  return true;
}

namespace {

// The Project Explorer's and the Project Settings dialog's view of the application.
class AppProjectHost : public ProjectHost {
 public:
  explicit AppProjectHost(CZVKApp& app) : app_(app) {}
  std::string OpenProjectName() override {
    return core::IsProjectOpen() ? core::GetProject().GetName() : std::string();
  }
  bool CloseProject() override { return app_.CloseProject(); }
  bool OpenProject(const std::string& name) override { return app_.OpenProject(name); }
  void NewProject() override { app_.Router().Execute(cmd::kProjectNew); }
  bool RunNewDialog(ProjectNewModel& model) override { return app_.RunProjectNewDialog(model); }
  bool RunSettingsDialog(ProjectSettingsModel& model) override { return app_.RunProjectSettingsDialog(model, *this); }

 private:
  CZVKApp& app_;
};

}  // namespace

bool CZVKApp::RunProjectNewDialog(ProjectNewModel& model) {
  // The same pattern is used for other dialogs here: when the function member is set it is asked
  // in place of the window, and its result counts as OK or cancel.
  if (runProjectNewDialog) return runProjectNewDialog(model);
  CProjectNewDlg dlg(model, frame_.get());
  return dlg.exec() == QDialog::Accepted;
}

bool CZVKApp::RunProjectSettingsDialog(ProjectSettingsModel& model, ProjectHost& host) {
  if (runProjectSettingsDialog) return runProjectSettingsDialog(model);
  CProjectSettingsDlg dlg(model, host, frame_.get());
  return dlg.exec() == QDialog::Accepted;
}

// Up to three changes are applied in turn: the name, the comment and the controller type. Name and
// type are changed while the project is closed, the comment is written into the open project.
void CZVKApp::ProjectSettingsCommand() {
  if (!core::IsProjectOpen()) return;
  std::string name = core::GetProject().GetName();
  ProjectSettingsModel model;
  model.Load(name, name, core::GetProject().GetComment(), core::GetProject().GetTarget(),
             core::GetProject().GetCreated());
  AppProjectHost host(*this);
  for (;;) {
    if (!RunProjectSettingsDialog(model, host)) return;
    // Names that differ only in letter case do not count as a rename. For "A" to "B" the project
    // is closed, renamed and opened as "B"; name then holds "B", so a second round of the loop
    // compares against the new name.
    if (!plat::EqualNoCase(model.Name(), name)) {
      if (!CloseProject()) return;
      // A failed rename leaves the project under its old name: it is opened again.
      if (core::RenameProject(name, model.Name())) name = model.Name();
      if (!OpenProject(name)) return;
    }
    // A comment the project file did not take has been reported: the dialog comes back with it.
    if (core::GetProject().GetComment() == model.Comment() || core::GetProject().SetComment(model.Comment())) break;
  }
  if (frame_) frame_->UpdateFrameTitle();
  if (!plat::EqualNoCase(model.TypeWord(), core::GetProject().GetTarget())) {
    if (!CloseProject()) return;
    core::SetProjectTarget(name, model.TypeWord());
    OpenProject(name);
  }
}

void CZVKApp::ProjectExplorerCommand() {
  if (!CheckProjectsDir()) return;
  AppProjectHost host(*this);
  ProjectExplorerModel model(host);
  if (runProjectExplorer) {
    runProjectExplorer(model);
    return;
  }
  CProjectExplorerDlg dlg(model, frame_.get());
  dlg.exec();
}

void CZVKApp::ConfigureToolsCommand() {
  ToolsModel model(settings_.GetLanguage());
  model.runToolDialog = [this](ExternalToolModel& tool) {
    // While the tools dialog is open it is the active window, so the second dialog lies over it;
    // the frame serves when no window is active.
    CExternalToolDlg dlg(tool, QApplication::activeWindow() ? QApplication::activeWindow() : frame_.get());
    return dlg.exec() == QDialog::Accepted;
  };
  CToolsDlg dlg(model, frame_.get());
  dlg.exec();
  // However it closed, the list's order is the menu's.
  model.Close();
  // The tool is a copy held by the dialog, so it can still run after the model has written the
  // order.
  if (auto tool = dlg.TakeExecuted()) core::RunTool(*tool);
}

// The sheet works on the runtime folders the open project reads: it is closed meanwhile and
// opened again afterwards, and the pages start on its controller type.
void CZVKApp::LibraryCommand() {
  // Holds the name across the closing, as the project can no longer be asked for it. It stays
  // empty when no project was open, and then nothing is opened at the end.
  std::string reopen;
  if (core::IsProjectOpen()) {
    const std::string type = core::GetProject().GetTarget();
    LibraryPageModel::Remembered(LibraryPageModel::kDrivers).type = type;
    LibraryPageModel::Remembered(LibraryPageModel::kIoModules).type = type;
    reopen = core::GetProject().GetName();
    if (!CloseProject()) return;
  }
  {
    // The inner block ends the sheet before the project is opened again, so no page is still at
    // work on the runtime folders then.
    CLibrarySheet sheet(frame_.get());
    sheet.exec();
  }
  if (!reopen.empty()) OpenProject(reopen);
}

void CZVKApp::ControllerSettingsCommand() {
  if (!core::IsProjectOpen()) return;
  core::CProject& project = core::GetProject();
  const ControllerSettings before = ReadControllerSettings(project);
  int method = 0;
  settings_.GetCIMethod(method);
  ControllerSettingsSheet sheet(before, project.GetTarget(), method);
  CControllerSettingsDlg dlg(sheet, frame_.get());
  if (dlg.exec() != QDialog::Accepted) return;
  // A new change mark makes the next download ask for a build.
  WriteControllerSettings(project, before, sheet.Result(), static_cast<unsigned long>(core::GetLocalTimeNow()));
}

void CZVKApp::RunPreferences() { router_.Execute(cmd::kPreferences); }

void CZVKApp::PreferencesCommand() {
  const std::string projectFile = core::IsProjectOpen() ? core::GetProject().GetFileName() : std::string();
  std::vector<std::string> modems;
  core::ListModems(modems);
  PreferencesSheet sheet(settings_, projectFile, plat::ListComPorts(),
                         GetMDIClientWnd().Client() ? &GetMDIClientWnd() : nullptr, std::move(modems));
  CPreferencesDlg dlg(sheet, frame_.get(), notation_);
  if (dlg.exec() != QDialog::Accepted) return;
  // AskForProjectsDir reads this after RunPreferences returns, to tell a folder that was chosen
  // but not stored from one that is invalid.
  chosenProjectDir_ = sheet.newProjectDirFull;
  if (frame_) {
    if (sheet.elseChanged) frame_->SetStlElseKeyword(sheet.stl.elseOtherwise);
    CDocument* active = frame_->ActiveDocument();
    // The hide settings have more than two states: 1 hides the bar now, 0 shows it, and another
    // value leaves it alone. A bar is not hidden while its own editor is the active view; for the
    // ladder editor that holds only when the view is not showing online.
    if (sheet.stlShortcutsHide == 1 && !(active && dynamic_cast<CSTLEditor*>(active->View())))
      frame_->HideStlShortcutsForNow();
    if (sheet.stlShortcutsHide == 0) frame_->ShowMarkedStlShortcuts();
    auto* ladder = active ? dynamic_cast<CLadderView*>(active->View()) : nullptr;
    if (sheet.ldrShortcutsHide == 1 && !(ladder && !ladder->ShowsOnline())) frame_->HideLdrShortcutsForNow();
    if (sheet.ldrShortcutsHide == 0) frame_->ShowMarkedLdrShortcuts();
  }
  // One follow-up: the first that applies.
  if (sheet.exitNow) {
    // Closing the frame waits until control is back in the event loop, because this handler and
    // its dialog are still running. The frame as context drops the call if it is destroyed first.
    if (frame_) QTimer::singleShot(0, frame_.get(), [this] { frame_->close(); });
  } else if (sheet.projectDirChanged && plat::EqualNoCase(sheet.oldProjectDirFull, core::GetProjectsDir())) {
    if (CloseProject()) core::SetProjectsDir(sheet.newProjectDirFull);
  } else if (sheet.fontChanged && core::IsProjectOpen()) {
    // Every editor takes the new font when it opens again; a refused close keeps all as it is.
    const std::string name = core::GetProject().GetName();
    if (CloseProject()) OpenProject(name);
  } else if (sheet.linkChanged) {
    // Every online window, whatever the link: they drop the old one, the next login takes the new.
    CloseOnlineWindows(false);
  } else {
    UpdateEditorViews();
  }
}

// Decides what the start opens, and false ends the start. Without a file it opens the newest
// recent project, if the settings name a current one; with a project file it opens that project;
// other names go to OpenDocumentFile.
bool CZVKApp::ProcessShellCommand(const platui::CommandLineInfo& info) {
  using Shell = platui::CommandLineInfo::Shell;
  const std::string& file = info.fileName;
  if (file.empty()) {
    if (!CheckProjectsDir()) return false;
    if (!settings_.GetProjectCur().empty() && !recent_.empty()) OnOpenRecentProject(cmd::kRecentFirst);
    return true;
  }
  const bool print = info.shellCommand == Shell::FilePrint || info.shellCommand == Shell::FilePrintTo;
  std::string full;
  if (!core::GetShellPath(file, full)) full = file;
  // The last 11 characters are the length of "Project.ZQ4", so "/p/DEMO/PROJECT.ZQ4" matches. The
  // test for size keeps the subtraction from wrapping for shorter names.
  if (full.size() >= 11 && plat::EqualNoCase(std::string_view(full).substr(full.size() - 11), "Project.ZQ4")) {
    OpenDocumentFile(full);
    // The returned document is no measure of success: with the docked tree OpenDocumentFile gives
    // null for a project file although the project is open.
    if (!core::IsProjectOpen()) return false;
    if (print) {
      // The printout takes the printer from the command line only while it prints for it.
      Printout().commandLinePrinter = info.printerName;
      router_.Execute(cmd::kProjectPrint);
      Printout().commandLinePrinter.clear();
      return false;
    }
    return true;
  }
  return OpenDocumentFile(full) != nullptr;
}

// The download windows reach the controller on the link all online windows share, owned by the
// main window's handle, with the connection text of the preferences.
void CZVKApp::InstallDownloadWindows() {
  if (onlineOwner_ == 0) {
    // Any part of the process may ask a window whether it is ZVK's main window.
    const unsigned probe = plat::RegisterWindowMessage("I_am_a_ZVK_program");
    onlineOwner_ = plat::CreateWindowTarget([probe](const plat::Message& m) -> plat::LRESULT { return m.msg == probe ? 1 : 0; });
  }
  download::WindowContext c;
  c.owner = onlineOwner_;
  c.connection = [this] { return settings_.GetCIConnection(); };
  c.parent = frame_.get();
  // SetWindowContext replaces the whole context, so the engine already set is carried over.
  c.engine = download::GetWindowContext().engine;
  download::SetWindowContext(std::move(c));
}

// Returns process-wide state to its start: language, timer, remote-I/O services and the mail
// folders. The objects that belong to the application are freed later by the destructor.
int CZVKApp::ExitInstance() {
  CSplashWnd::DiscardSplashScreen();
  // A make still running reads the project and posts to the windows: it ends before the program.
  make::WaitForMake();
  // The online view's factory holds this application.
  SetStlOnlineViewFactory({});
  if (plat::LanguageLibraryLoaded()) {
    plat::FreeLanguageLibrary();
    plat::SetLanguage(plat::Language::English);
  }
  platui::SetToolkitLanguage(plat::Language::English);
  trace_.push_back("language freed");
  SaveRecent();
  trace_.push_back("recent saved");
  ladder::LDLibraryExit();
  if (timerStarted_) {
    DeltaTimerStop();
    timerStarted_ = false;
  }
  trace_.push_back("timer stop");
  // New projects made after the program take the built-in remote-I/O part again.
  core::SetRemoteIoServices(nullptr);
  // rmdir takes away only an empty folder, so its files are unlinked first. The folders are those
  // SendMailCommand made.
  for (const std::string& f : mailFolders_) {
    // file-io: CZVKApp::ExitInstance
    for (const std::string& name : plat::ListDir(f, "*", true)) ::unlink(plat::JoinPath(f, name).c_str());
    // file-io: CZVKApp::ExitInstance
    ::rmdir(f.c_str());
  }
  mailFolders_.clear();
  return 0;
}

// Empty entries are skipped and the others close up. With File1 and File3 set, the list holds two
// entries at positions 0 and 1; the next SaveRecent writes them as File1 and File2 and passes no
// value for File3 to File8.
void CZVKApp::LoadRecent() {
  recent_.clear();
  for (int i = 1; i <= 8; ++i) {
    // file-io: LoadRecent
    std::string v = settings_.GetProfileString(core::section::kRecentFileList, "File" + std::to_string(i));
    if (!v.empty()) recent_.push_back(v);
  }
}

void CZVKApp::SaveRecent() {
  // Only the list's own keys: other lines of the section, which the list does not read, stay.
  for (std::size_t i = 0; i < 8; ++i)
    // file-io: SaveRecent
    settings_.WriteProfileString(core::section::kRecentFileList, "File" + std::to_string(i + 1),
                                 i < recent_.size() ? std::optional<std::string_view>(recent_[i]) : std::nullopt);
}

// The newest project stands first and is not listed twice. With {A, B, C}, adding "b" removes B
// and gives {b, A, C}, so the newer spelling stays. The loop must end after erase, which makes the
// iterator invalid. A ninth entry falls off the end.
void CZVKApp::AddRecent(const std::string& folder) {
  for (auto it = recent_.begin(); it != recent_.end(); ++it)
    if (plat::EqualNoCase(*it, folder)) {
      recent_.erase(it);
      break;
    }
  recent_.insert(recent_.begin(), folder);
  if (recent_.size() > 8) recent_.resize(8);
}

void CZVKApp::RemoveRecent(std::size_t n) {
  if (n < recent_.size()) recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(n));
}

// ---- projects ----

bool CZVKApp::OpenProject(const std::string& name) {
  // The wait cursor is put back by the destructor of restore, on the early return for a failed
  // opening as well as at the end. Qt keeps override cursors on a stack, so each set needs its
  // restore.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  core::CProject& p = core::GetProject();
  if (!p.Open(name)) return false;
  CDocument* tree = dockProjectTree_ ? nullptr : OpenDocumentFile("ProjectTree");
  // CloseProject hid the bar and left the mark; it is shown again only in that case. The mark is
  // then cleared, so a bar the user hides later is not taken for one hidden by the program.
  if (dockProjectTree_ && frame_) {
    CProjectWindowBar* bar = frame_->ProjectBar();
    if (bar->HiddenByProgram()) bar->show();
    bar->SetHiddenByProgram(false);
  }
  UpdateProjectViews(0, nullptr);
  // file-io: CZVKApp::OpenProject
  for (const std::string& key : plat::GetProfileKeys(p.GetFileName(), "WINDOWS")) {
    // Only plain names: a path could leave the project's folder or change the projects folder.
    if (key.find_first_of("/\\:") != std::string::npos || key == "." || key == "..") continue;
    // The project tree, opened first, takes its place where it stands in the stack: opened again
    // it would come over the editors restored before its key and hide them.
    const bool treeKey = tree != nullptr && key == "ProjectTree" && !Documents(kTplProject).empty() &&
                         Documents(kTplProject).front() == tree;
    CDocument* d = treeKey ? tree : OpenDocumentFile(key);
    const std::string value = p.GetString("WINDOWS", key);
    // A window with no stored place keeps the one CreateDocument gave it, and a key that opened
    // nothing is passed over.
    if (!d || value.empty()) continue;
    QMdiSubWindow* active = frame_ ? frame_->Mdi()->activeSubWindow() : nullptr;
    ApplyPlacement(d, value);
    // Maximising a window brings it forward: the tree goes back under the others.
    if (treeKey && active && active != tree->Frame() && frame_->Mdi()->activeSubWindow() != active) {
      frame_->Mdi()->setActiveSubWindow(active);
      tree->Frame()->lower();
    }
  }
  if (frame_) {
    frame_->UpdateFrameTitle();
    platui::MdiArrangeIcons(*frame_->Mdi());
  }
  // The folder and the name are joined with one slash, and OnOpenRecentProject splits the entry at
  // its last separator to get both back.
  AddRecent(core::GetProjectsDir() + "/" + name);
  return true;
}

void CZVKApp::ApplyPlacement(CDocument* doc, const std::string& record) {
  auto pl = core::ParsePlacement(record);
  CChildFrame* f = doc->Frame();
  if (!pl || !f) return;
  // The flag outlives this call: after one maximised record the windows placed later are maximised
  // too, even with showCmd 1. Their normal place is still set first, so it is there when they are
  // restored.
  const bool maximise = pl->showCmd == 3 || (pl->flags & 2u);
  if (maximise) restoredMaximised_ = true;
  // The normal place belongs to the normal window: set on a maximised one it would leave a
  // maximised window, without its frame, in a corner of the client.
  if (f->isMaximized() || f->isMinimized()) f->showNormal();
  if (pl->right > pl->left && pl->bottom > pl->top)
    f->setGeometry(pl->left, pl->top, pl->right - pl->left, pl->bottom - pl->top);
  if (restoredMaximised_) f->showMaximized();
  else if (pl->showCmd == 2 || pl->showCmd == 6) f->showMinimized();
  else f->showNormal();
}

std::string CZVKApp::PlacementOf(CDocument* doc) const {
  core::Placement pl;
  CChildFrame* f = doc->Frame();
  if (!f) return {};
  // The normal place is stored even while the window is maximised; showCmd holds the state beside
  // it (3 maximised, 2 minimised, 1 normal), in the numbers ApplyPlacement reads.
  const QRect g = f->NormalGeometry();
  pl.showCmd = f->isMaximized() ? 3 : f->isMinimized() ? 2 : 1;
  pl.minX = pl.minY = pl.maxX = pl.maxY = -1;
  pl.left = g.left();
  pl.top = g.top();
  // QRect counts its last pixel column as right, while the record holds the edge after it. For
  // left 10 and width 200, g.right() is 209 and 210 is stored; ApplyPlacement gets 210 - 10 = 200
  // back. Without the + 1 a window would shrink by one pixel at each closing.
  pl.right = g.right() + 1;
  pl.bottom = g.bottom() + 1;
  return core::FormatPlacement(pl);
}

// With ask, each changed document may put its question and the first refusal ends the round with
// false. Without ask, documents that have a path are saved silently, and the result is true
// whatever the saves gave.
bool CZVKApp::SaveAllModified(bool ask) {
  for (CDocument* d : Documents()) {
    if (!d->IsModified()) continue;
    if (ask) {
      if (!d->SaveModified()) return false;
    } else if (!d->Path().empty()) {
      d->Save(d->Path());
    }
  }
  if (!ask || !core::IsProjectOpen()) return true;
  // A change of the allocation list its files did not take, made without its window (the
  // ladder editor's new entries), is asked for as the window's would be.
  editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
  if (!list || !list->HasUnsavedChanges()) return true;
  const platui::DocTemplate* t = templates_.ByOrder(kTplAlloc);
  const int a = AskSaveChanges(t ? t->WindowTitle() : std::string("C.BEL"));
  if (a == plat::IDCANCEL) return false;
  // After No the list goes back to what its file holds; left as it was, it would still count as
  // changed.
  if (a == plat::IDNO) {
    list->RevertToFile();
    return true;
  }
  // Save reports success as 1; any other result keeps the project open, since CloseProject stops
  // on false.
  return list->Save() == 1;
}

// Saves without a question and returns the paths of the documents that stay modified because their
// file is held. The make stops when the list is not empty. Changed documents without a path are
// left out.
std::vector<std::string> CZVKApp::SaveAll() {
  std::vector<std::string> kept;
  for (CDocument* d : Documents()) {
    if (!d->IsModified() || d->Path().empty()) continue;
    // A file not read whole stays held after a No (a failed write of a whole file does not).
    if (!d->Save(d->Path()) && d->IsModified() && plat::HeldReason(plat::ResolvePathCase(d->Path())))
      kept.push_back(d->Path());
  }
  return kept;
}

// True means that no project is open any more, also when none was open before; false means that a
// change was neither saved nor given up, and everything stays open. Callers must stop on false, as
// the old project is still the current one.
bool CZVKApp::CloseProject() {
  if (!core::IsProjectOpen()) return true;
  if (!SaveAllModified(true)) return false;
  core::CProject& p = core::GetProject();
  // Read before the section is emptied, because with the docked tree there is no tree window whose
  // place could be written; the old record goes back below for a later return to the window.
  const std::string oldTree = p.GetString("WINDOWS", "ProjectTree");
  p.WriteWindowState("WINDOWS", std::nullopt, std::nullopt);
  auto fileOf = [](const std::string& path) {
    auto s = path.find_last_of('/');
    return s == std::string::npos ? path : path.substr(s + 1);
  };
  // Editor windows are stored under their file name and the others under a fixed name. OpenProject
  // gives these keys to OpenDocumentFile, so each must be a name that method understands.
  for (int tpl : {static_cast<int>(kTplStl), static_cast<int>(kTplLdr)})
    for (CDocument* d : Documents(tpl))
      if (!d->Path().empty()) p.WriteWindowState("WINDOWS", fileOf(d->Path()), PlacementOf(d));
  // Both configuration templates share the key "IOConfig", because OpenDocumentFile picks the
  // right one from the controller type.
  const std::pair<int, const char*> named[] = {{kTplAlloc, "AllocList"}, {kTplStrings, "StringsEditor"},
                                               {kTplIoCfg, "IOConfig"},  {kTplQjv, "IOConfig"},
                                               {kTplDrivers, "Drivers"}, {kTplProject, "ProjectTree"}};
  for (auto [tpl, key] : named)
    for (CDocument* d : Documents(tpl)) p.WriteWindowState("WINDOWS", key, PlacementOf(d));
  if (dockProjectTree_ && !oldTree.empty()) p.WriteWindowState("WINDOWS", "ProjectTree", oldTree);
  if (frame_ && dockProjectTree_) {
    frame_->ProjectBar()->hide();
    frame_->ProjectBar()->SetHiddenByProgram(true);
  }
  // The tree gives up its modules, and all documents are closed, before p.Close ends the project
  // they refer to. The places were recorded above, while the windows still existed.
  if (frame_) frame_->ProjectBar()->Tree()->Model().ClearModules();
  if (frame_) frame_->ProjectBar()->Tree()->Sync();
  while (!docs_.empty()) CloseDocument(docs_.back().get());
  p.Close();
  if (frame_) frame_->UpdateFrameTitle();
  return true;
}

// ---- documents ----

std::vector<CDocument*> CZVKApp::Documents(int tpl) const {
  // Template 0 stands for all documents. The result is a separate list in the order of creation;
  // its pointers do not own anything and are good only until the document is closed.
  std::vector<CDocument*> out;
  for (const auto& d : docs_)
    if (tpl == 0 || d->Template() == tpl) out.push_back(d.get());
  return out;
}

void CZVKApp::CloseDocument(CDocument* doc) {
  for (auto it = docs_.begin(); it != docs_.end(); ++it) {
    if (it->get() != doc) continue;
    // The document leaves the list before its window closes, so code that runs during the closing
    // no longer finds it through Documents. The local owner keeps it alive until the return, after
    // the title has been updated.
    std::unique_ptr<CDocument> owned = std::move(*it);
    docs_.erase(it);
    if (CChildFrame* f = owned->Frame()) {
      owned->SetFrame(nullptr);
      f->Detach();
      if (QWidget* v = f->widget()) v->blockSignals(true);
      f->close();
    }
    if (frame_) frame_->UpdateFrameTitle();
    return;
  }
}

CDocument* CZVKApp::CreateDocument(int tpl, const std::string& path) {
  std::unique_ptr<CDocument> doc;
  // Templates without a class of their own get CDummyDoc with their number; CreateViewFor looks up
  // the view factory by that number.
  if (tpl == kTplProject) doc = std::make_unique<CZVKDoc>(*this, tpl);
  else if (tpl == kTplStl) doc = std::make_unique<CSTLDoc>(*this);
  else if (tpl == kTplLdr) doc = std::make_unique<CLadderDoc>(*this);
  else if (tpl == kTplStrings) doc = std::make_unique<CStringsDoc>(*this);
  else if (tpl == kTplBrowser) doc = std::make_unique<CBrowserDoc>(*this);
  else if (tpl == kTplQjv) doc = std::make_unique<CQJVDoc>(*this);
  else doc = std::make_unique<CDummyDoc>(*this, tpl);
  if (tpl == kTplProject) doc->SetPath(core::GetProject().GetFileName());
  // A failed load returns before the document enters docs_, so it is destroyed here and no window
  // appears.
  if (!path.empty() && !doc->Load(path)) return nullptr;
  // The strings file that is there but cannot be read opens no window of empty rows.
  if (tpl == kTplStrings && !static_cast<CStringsDoc&>(*doc).OpenProjectFile()) return nullptr;
  if (!frame_) {
    docs_.push_back(std::move(doc));
    return docs_.back().get();
  }
  // The plain pointer is taken before the move, which leaves doc empty. The document is in the
  // list before its view is made, so code run while the view is built can find it.
  CDocument* d = doc.get();
  docs_.push_back(std::move(doc));
  QWidget* view = d->CreateView();
  CChildFrame* f = d->CreateFrame(view);
  d->SetFrame(f);
  frame_->Mdi()->addSubWindow(f);
  if (tpl == kTplProject) {
    f->setGeometry(0, 0, 250, 350);
  } else if (tpl == kTplStl || tpl == kTplLdr || tpl == kTplBrowser) {
    // The editors and the browser have no size of their own: the system's default place, where a
    // program or a page can be read.
    const QRect place = platui::MdiNewWindowPlace(*frame_->Mdi(), f);
    if (!place.isEmpty()) f->setGeometry(place);
  }
  f->show();
  if (tpl == kTplStl) {
    if (auto* ed = dynamic_cast<CSTLEditor*>(view)) ed->setFocus();
  }
  frame_->UpdateFrameTitle();
  return d;
}

// Only statement-list and ladder modules have a text to show, so others give null at once. The
// path is compared without regard to case.
CDocument* CZVKApp::GetModuleDocument(const core::ModuleEntry& e) const {
  if (e.language != core::kLangStl && e.language != core::kLangLdr) return nullptr;
  const std::string src = core::GetProject().GetModuleSourcePath(e);
  for (CDocument* d : Documents(e.language == core::kLangStl ? kTplStl : kTplLdr))
    if (plat::EqualNoCase(d->Path(), src)) return d;
  return nullptr;
}

// Checks go from the name to the project, the module and its language, and each failure shows its
// own reason. A module already open gives its document, so a file is not edited in two windows.
// Null means that a message has been shown, here or by the reader of the file.
CDocument* CZVKApp::OpenModule(const std::string& name) {
  // The box says why: no project, no such module (its file there or not), no program text.
  auto failed = [&](const std::string& why) {
    char text[600];
    std::snprintf(text, sizeof text, "'%s'\n\nFailed to open this program.", plat::PathText(name).c_str());
    Box(text + ("\n\n" + why), plat::MB_OK | plat::MB_ICONSTOP);
    return nullptr;
  };
  if (!LooksLikeModuleFile(name)) {
    Box(Str(str::kFailedToOpenDocument) + " (" + plat::PathText(name) + ")", plat::MB_OK | plat::MB_ICONSTOP);
    return nullptr;
  }
  if (!core::IsProjectOpen()) return failed("No project is open.");
  core::ModuleEntry* m = core::GetProject().FindModuleByFile(name);
  if (!m) {
    // A name that is not plain is not looked up on disk and gets the message for a missing file.
    const std::string folder = core::GetProject().GetFolder();
    const std::optional<std::string> there = plat::IsPlainName(name) ? plat::ResolveInDir(folder, name) : std::nullopt;
    const std::string list = "[MODULES] of '" + plat::PathText(core::GetProject().GetFileName()) + "'";
    return failed(there ? "The file is there, but it is no module of the project: " + list + " does not name it."
                        : plat::PathText(plat::JoinPath(folder, name)) + ": " + plat::SystemErrorText(ENOENT) +
                              ", and " + list + " names no such module.");
  }
  if (m->language != core::kLangStl && m->language != core::kLangLdr)
    return failed("The module " + m->fileName + " is an imported one: it has no program text to open.");
  if (CDocument* d = GetModuleDocument(*m)) return d;
  const std::string source = core::GetProject().GetModuleSourcePath(*m);
  CDocument* d = CreateDocument(m->language == core::kLangStl ? kTplStl : kTplLdr, source);
  // A file that is there but could not be read was said, with its reason, by its reader.
  if (!d && !plat::HeldReason(plat::ResolvePathCase(source))) Box(Str(str::kFailedToOpenDocument) + " (" + plat::PathText(name) + ")", plat::MB_OK | plat::MB_ICONSTOP);
  return d;
}

// Opens whatever a name stands for. A path is first split: "/p/DEMO/PROJECT.ZQ4" gives the file
// "PROJECT.ZQ4", the project "DEMO" and the folder "/p"; the project is opened if needed and only
// the file name is kept. That name is then looked up in the table, and one not found there is
// taken for a module file. A bare name skips the first part. Null can also mean that there was
// nothing to show, as after a restore.
CDocument* CZVKApp::OpenDocumentFile(const std::string& nameIn) {
  std::string name = nameIn;
  const auto sep = name.find_last_of("/\\");
  if (sep != std::string::npos) {
    std::string filePart = name.substr(sep + 1);
    std::string before = name.substr(0, sep);
    const auto sep2 = before.find_last_of("/\\:");
    std::string projectPart = plat::NameFromDisk(sep2 == std::string::npos ? before : before.substr(sep2 + 1));
    std::string folderPart = sep2 == std::string::npos ? std::string() : before.substr(0, sep2);
    const auto dot = filePart.rfind('.');
    if (dot != std::string::npos) {
      if (plat::EqualNoCase(filePart.substr(dot), ".zip")) {
        RestoreNameDialog ask(*this);
        core::RestoreBackup(plat::NameFromDisk(filePart.substr(0, dot)), name, ask);
        return nullptr;
      }
      if (!projectPart.empty() && !filePart.empty()) {
        // The name is checked before anything is closed, so a bad one leaves the open project
        // alone.
        if (!core::IsValidProjectName(projectPart)) return nullptr;
        if (!plat::EqualNoCase(folderPart, core::GetProjectsDir())) {
          if (!CloseProject()) return nullptr;
          core::SetProjectsDir(folderPart);
        }
        // Here the letter case counts: asking for "DEMO" while "Demo" is open closes the project
        // and opens it under the new spelling.
        if (!core::IsProjectOpen() || core::GetProject().GetName() != projectPart) {
          // A project that is not there is created. Its settings dialog is queued for the event
          // loop, so it comes up after this method has opened the project, and the frame as
          // context drops it if the frame goes.
          if (!core::ProjectFileThere(projectPart)) {
            if (!core::CreateProject(projectPart, "QXW2", Str(str::kNoComment))) return nullptr;
            if (frame_) {
              QTimer::singleShot(0, frame_.get(), [this] { router_.Execute(cmd::kProjectSettings); });
            }
          }
          if (!CloseProject()) return nullptr;
          if (!OpenProject(projectPart)) return nullptr;
        }
        name = filePart;
      }
    }
  }
  struct Named {
    const char* name;
    int tpl;
    bool caseless;
  };
  const Named names[] = {{"OnlineDisplay", kTplOnlineDisplay, false},
                         {"OnlineTerminal", kTplTerminal, false},
                         {"OnlineControlPanel", kTplControlPanel, false},
                         {"OnlineFileTransfer", kTplFileTransfer, false},
                         {"OnlineBrowser", kTplBrowser, false},
                         {"AllocList", kTplAlloc, false},
                         {"C.BEL", kTplAlloc, true},
                         {"StringsEditor", kTplStrings, false},
                         {"IOConfig", kTplIoCfg, false},
                         {"QJVConfig", kTplIoCfg, false},
                         {"Drivers", kTplDrivers, false},
                         {"ProjectTree", kTplProject, false},
                         {"PROJECT.ZQ4", kTplProject, true},
                         {"DummyDoc", kTplDummy, false}};
  CDocument* result = nullptr;
  bool matched = false;
  for (const Named& n : names) {
    if (!(n.caseless ? plat::EqualNoCase(name, n.name) : name == n.name)) continue;
    matched = true;
    // The project's controller type decides between the two configuration windows: type "QXWX"
    // turns both names into the remote-I/O document, which gets the project file as its path.
    int tpl = n.tpl;
    if (tpl == kTplIoCfg && core::IsProjectOpen() && plat::EqualNoCase(core::GetProject().GetTarget(), "QXWX"))
      tpl = kTplQjv;
    if (tpl == kTplProject && dockProjectTree_) return nullptr;
    // One window of each of these templates is enough here: an open one is brought forward below.
    // The command for the online display makes further ones by itself.
    auto existing = Documents(tpl);
    // The remote-I/O configuration of a project lives in its project file.
    const std::string file = tpl == kTplQjv ? core::GetProject().GetFileName() : std::string();
    result = existing.empty() ? CreateDocument(tpl, file) : existing.front();
    break;
  }
  if (!matched) result = OpenModule(name);
  if (result && result->Frame() && frame_) {
    // Applies to a document just created as well as to one found, so the caller gets it in front
    // and not as an icon. Documents without a window skip this.
    CChildFrame* f = result->Frame();
    frame_->Mdi()->setActiveSubWindow(f);
    if (f->isMinimized()) f->showNormal();
  }
  return result;
}

// True means that the command was dealt with, also when the user cancelled or the project is gone;
// false only that no entry belongs to it.
bool CZVKApp::OnOpenRecentProject(unsigned command) {
  const std::size_t n = command - cmd::kRecentFirst;
  if (n >= recent_.size() || recent_[n].empty()) return false;
  // A copy, because RemoveRecent and AddRecent change the list while the text is still in use.
  const std::string entry = recent_[n];
  const auto sep = entry.find_last_of("/\\");
  const std::string folder = sep == std::string::npos ? std::string() : entry.substr(0, sep);
  // The name is the files' text; an entry written with the folder's UTF-8 name reads the same.
  const std::string name = plat::NameFromDisk(sep == std::string::npos ? entry : entry.substr(sep + 1));
  if (!plat::EqualNoCase(folder, core::GetProjectsDir()) && !CloseProject()) return true;
  core::SetProjectsDir(folder);
  bool removed = false;
  // A project file that is no file (a folder) is opened, and the opening says why.
  if (!core::ProjectFileThere(name)) {
    // The entry goes at once and removed notes it. With {A, B, C} and n = 1, dropping B leaves {A,
    // C}; a second RemoveRecent(1) after a failed opening would take C away.
    RemoveRecent(n);
    removed = true;
    std::string dir;
    if (!AskForProjectsDir(dir)) return true;
    if (!plat::EqualNoCase(dir, core::GetProjectsDir())) {
      if (!CloseProject()) return true;
      core::SetProjectsDir(dir);
    }
    if (!core::ProjectFileThere(name)) {
      Box("Project not found in the current project directory.", plat::MB_OK | plat::MB_ICONEXCLAMATION);
      return true;
    }
  }
  if (CloseProject() && !OpenProject(name) && !removed) RemoveRecent(n);
  return true;
}

// Hint 1 is a mere change of the selection; other values mean that the list may have changed. Both
// forms of the tree are told: the one in a window, if open, and the one in the bar.
void CZVKApp::UpdateProjectViews(int hint, const core::ModuleEntry* module) {
  for (CDocument* d : Documents(kTplProject))
    if (auto* t = static_cast<CZVKDoc*>(d)->Tree()) t->OnUpdate(hint, module);
  if (frame_) frame_->ProjectBar()->OnUpdate(hint, module);
  if (frame_) frame_->UpdateFrameTitle();
  // The module list changed (not merely the selection): ladder boxes follow their modules.
  if (hint != 1)
    for (CDocument* d : Documents(kTplLdr)) d->Refresh();
}

void CZVKApp::DeleteModule(core::ModuleEntry* module) {
  // The views get the pointer while the module still exists; after DeleteModule it must not be
  // used.
  UpdateProjectViews(3, module);
  core::DeleteModule(module);
  // The hint came while the module was still listed: only now do its boxes lose its parameters.
  for (CDocument* d : Documents(kTplLdr)) d->Refresh();
}

void CZVKApp::UpdateEditorViews() {
  for (int tpl : {static_cast<int>(kTplAlloc), static_cast<int>(kTplStl), static_cast<int>(kTplLdr)})
    for (CDocument* d : Documents(tpl)) d->Refresh();
}

// A fresh picture of what is running, taken at each call for the enable rules. Each function
// member that is set replaces the question to the build side.
RuleState CZVKApp::State() const {
  RuleState s;
  s.projectOpen = core::IsProjectOpen();
  s.makeRunning = isMakeRunning ? isMakeRunning() : make::IsMakeRunning() != 0;
  s.stlCompilerRunning = isStlCompilerRunning ? isStlCompilerRunning() : jobs::IsStlCompilerRunning() != 0;
  s.ldrCompilerRunning = isLdrCompilerRunning ? isLdrCompilerRunning() : jobs::IsLdrCompilerRunning() != 0;
  return s;
}

// ---- commands ----

void CZVKApp::NewProgramCommand(int kind) {
  if (!core::IsProjectOpen()) return;
  if (core::ModuleEntry* m = core::NewProgram(kind, ModuleDialogs())) OpenDocumentFile(m->fileName);
}

// Ties each command to its action and, where given, to the rule that enables it. The rules are
// lambdas that call State at each update, so menus follow a starting or ending make. A new command
// that changes the project should use one of the rules that wait for the make, which reads the
// project meanwhile.
void CZVKApp::BuildCommands() {
  using platui::CmdUI;
  auto projectOpen = [this](CmdUI& ui) { ui.Enable(RuleProjectOpen(State())); };
  auto projectNoMake = [this](CmdUI& ui) { ui.Enable(RuleProjectOpen(State()) && RuleNoMake(State())); };
  auto noMake = [this](CmdUI& ui) { ui.Enable(RuleNoMake(State())); };
  auto always = [](CmdUI& ui) { ui.Enable(true); };
  auto buildIdle = [this](CmdUI& ui) { ui.Enable(RuleBuildIdle(State())); };

  commands_.On(cmd::kProjectNew,
               [this](unsigned) {
                 if (!CheckProjectsDir()) return;
                 std::string name;
                 if (askProjectName) {
                   if (!askProjectName(name)) return;
                   if (!core::CheckProjectName(name)) return;
                 } else {
                   ProjectNewModel dlg;
                   dlg.caption = Str(str::kNewProject);
                   if (!RunProjectNewDialog(dlg)) return;
                   name = dlg.Name();
                 }
                 // The project is created before the open one is closed, so a creation that fails
                 // leaves the current project open. The settings dialog follows at the end, as the
                 // new project starts with the type "QXW2".
                 if (!core::CreateProject(name, "QXW2", Str(str::kNoComment))) return;
                 if (!CloseProject()) return;
                 if (!OpenProject(name)) return;
                 OpenDocumentFile("ProjectTree");
                 // The user chooses the controller type at once.
                 router_.Execute(cmd::kProjectSettings);
               },
               noMake);
  commands_.On(cmd::kProjectOpen,
               [this](unsigned) {
                 if (!CheckProjectsDir()) return;
                 std::string name;
                 if (askProjectName) {
                   if (!askProjectName(name)) return;
                 } else {
                   ProjectOpenModel model;
                   CProjectOpenDlg dlg(model, frame_.get());
                   if (dlg.exec() != QDialog::Accepted) return;
                   name = model.Name();
                 }
                 if (CloseProject()) OpenProject(name);
               },
               noMake);
  commands_.On(cmd::kProjectSettings, [this](unsigned) { ProjectSettingsCommand(); }, projectNoMake);
  commands_.On(cmd::kConfigureTools, [this](unsigned) { ConfigureToolsCommand(); }, always);
  commands_.On(cmd::kPreferences, [this](unsigned) { PreferencesCommand(); }, always);
  commands_.On(cmd::kLibrary, [this](unsigned) { LibraryCommand(); }, noMake);
  commands_.On(cmd::kProjectExplore, [this](unsigned) { ProjectExplorerCommand(); }, noMake);
  commands_.On(cmd::kProjectClose, [this](unsigned) { CloseProject(); }, projectNoMake);
  commands_.On(cmd::kViewControllerSettings, [this](unsigned) { ControllerSettingsCommand(); }, projectNoMake);
  for (unsigned id : {cmd::kProjectMake, cmd::kProjectBuild}) {
    commands_.On(id,
                 [this](unsigned which) {
                   // The files on disk are what is built, so the editors are saved first. The
                   // message window is cleared before the error lines are printed, so these are
                   // not wiped out.
                   const std::vector<std::string> kept = SaveAll();
                   ClearMessageWindow();
                   // The make would compile the file as it is, not what its window shows.
                   if (!kept.empty()) {
                     for (const std::string& f : kept)
                       MessageWindowPrintfBold(1, "ERROR: %s was not read whole and is kept as it is; its changes are "
                                                  "not saved\r\n",
                                               plat::PathText(f).c_str());
                     MessageWindowPrintfBold(1, "%s", "ERROR: The make stopped\r\n");
                     return;
                   }
                   // Build passes 1 and Make 0 to the same function. The handle is 0, so no window
                   // is told of the end, unlike the make started for printing.
                   make::MakeProject(which == cmd::kProjectBuild ? 1 : 0, 0, 0, 0);
                 },
                 buildIdle);
  }
  commands_.On(cmd::kProjectListRunFile,
               [](unsigned) {
                 ClearMessageWindow();
                 make::ListRunFile();
               },
               buildIdle);
  commands_.On(cmd::kProjectCleanUp,
               [](unsigned) {
                 ClearMessageWindow();
                 core::Build().CleanUpProject({});
               },
               buildIdle);
  commands_.On(cmd::kProjectPrint,
               [this](unsigned) {
                 if (SaveAllModified(true)) PrintProject(nullptr);
               },
               buildIdle);
  for (unsigned id : {cmd::kDownload, cmd::kUpdate}) {
    commands_.On(id,
                 [this](unsigned which) {
                   SaveAll();
                   ClearMessageWindow();
                   if (which == cmd::kDownload) download::DownloadProject();
                   else download::UpdateProject();
                 },
                 buildIdle);
  }
  // Compile belongs to the statement-list document; elsewhere it is disabled.
  commands_.OnUpdate(cmd::kCompile, [](CmdUI& ui) { ui.Enable(false); });
  commands_.On(cmd::kViewProjectWindow, [this](unsigned) { OpenDocumentFile("ProjectTree"); }, projectOpen);
  commands_.On(cmd::kGlobalFind, [this](unsigned) { GlobalFindCommand(); });
  commands_.On(cmd::kAbout, [this](unsigned) {
    CAboutDlg dlg(frame_.get(), core::ProductVersion());
    dlg.exec();
  });
  // Help > Internet: the address of the item's own string, in the desktop's browser.
  for (unsigned id : {cmd::kInternet1, cmd::kInternet2, cmd::kInternet3})
    commands_.On(id, [](unsigned c) {
      const std::string address = Str(c);
      if (!address.empty()) OpenWebAddress(address);
    }, always);
  commands_.On(cmd::kTipOfDay, [this](unsigned) {
    CTipDlg dlg(frame_.get(), OpenProgramTips());
    dlg.exec();
  });
  commands_.On(cmd::kViewAllocList, [this](unsigned) { OpenDocumentFile("AllocList"); }, projectOpen);
  commands_.On(cmd::kViewStrings,
               [this](unsigned) {
                 if (!core::GetProject().GetStringsFile().empty()) OpenDocumentFile("StringsEditor");
                 else Box(Str(str::kNoStringDriver), plat::MB_OK | plat::MB_ICONEXCLAMATION);
               },
               projectOpen);
  commands_.On(cmd::kViewDrivers, [this](unsigned) { OpenDocumentFile("Drivers"); }, projectOpen);
  commands_.On(cmd::kViewIoConfig, [this](unsigned) { OpenDocumentFile("IOConfig"); }, projectOpen);
  commands_.On(cmd::kViewProjectDoc, [this](unsigned) { ProjectDocumentationCommand(); }, projectOpen);
  commands_.On(cmd::kProjectBackup, [this](unsigned) { BackupCommand(); }, buildIdle);
  // Restore replaces the open project: like Open, it waits while a make reads the module list.
  commands_.On(cmd::kProjectRestore, [this](unsigned) { RestoreCommand(); }, noMake);
  commands_.On(cmd::kProjectSendMail, [this](unsigned) { SendMailCommand(); }, [this](CmdUI& ui) {
    // Asked at each update. When no mail program is there, the item is taken out of the menu
    // during the update that first finds this.
    const bool offered = plat::MailAvailable();
    if (!offered) RemoveSendMailItem();
    ui.Enable(offered && RuleBuildIdle(State()));
  });
  // A link of its own for the time of the login window, with the connection of the settings.
  commands_.On(cmd::kLogin,
               [this](unsigned) {
                 CInterfaceCI link(onlineOwner_, settings_.GetCIConnection());
                 link.StartLogin(onlineOwner_, 0, 0);
               },
               always);
  commands_.On(cmd::kMessageWindowCmd, [](unsigned) {}, always);
  commands_.On(cmd::kWizard, [](unsigned) {}, always);
  commands_.On(cmd::kProgramNew, [this](unsigned) { NewProgramCommand(-1); }, projectNoMake);
  commands_.On(cmd::kNewProgram, [this](unsigned) { NewProgramCommand(0); }, projectNoMake);
  commands_.On(cmd::kNewCmp, [this](unsigned) { NewProgramCommand(1); }, projectNoMake);
  commands_.On(cmd::kNewCfm, [this](unsigned) { NewProgramCommand(2); }, projectNoMake);
  // Program > Open leaves imported modules out; Delete and Export offer them.
  auto pickModule = [this](const std::string& title, core::ModuleEntry*& out, bool withImported = false) {
    ModuleOpenConfig c;
    c.caption = title;
    c.excludeImported = !withImported;
    return PickModule(c, out);
  };
  commands_.On(cmd::kProgramOpen,
               [this, pickModule](unsigned) {
                 core::ModuleEntry* m = nullptr;
                 if (!pickModule(Str(str::kOpenProgram), m)) return;
                 UpdateProjectViews(1, m);
                 OpenDocumentFile(m->fileName);
               },
               projectOpen);
  commands_.On(cmd::kSaveAll, [this](unsigned) { SaveAll(); }, projectOpen);
  commands_.On(cmd::kProgramExport,
               [this, pickModule](unsigned) {
                 core::ModuleEntry* m = nullptr;
                 if (pickModule(Str(str::kExportModule), m, true)) ExportModuleWithDialog(m);
               },
               projectNoMake);
  // The external tools of the Extras menu; the placeholder of an empty list stays grey.
  commands_.OnRange(cmd::kToolFirst, cmd::kToolLast, [](unsigned id) { core::RunToolCommand(id); },
                    [](CmdUI& ui) { ui.Enable(ui.id - cmd::kToolFirst < core::GetToolOrder().size()); });
  // One more display window at each use.
  commands_.On(cmd::kOnlineDisplay, [this](unsigned) {
    // CreateDocument is called directly, because OpenDocumentFile would bring the first display
    // forward in place of making another.
    if (CDocument* d = CreateDocument(kTplOnlineDisplay, {}); d && d->Frame() && frame_)
      frame_->Mdi()->setActiveSubWindow(d->Frame());
  }, always);
  commands_.On(cmd::kProgramImport, [this](unsigned) { ImportWithDialog(false); }, projectNoMake);
  commands_.On(cmd::kSelectForDownload,
               [this](unsigned) {
                 ModuleSelectModel model(core::GetProject());
                 bool ok = false;
                 // The function member only answers the question; Fill before it and Accept after
                 // it are called here.
                 if (runSelectDialog) {
                   model.Fill();
                   ok = runSelectDialog(model);
                   if (ok) model.Accept();
                 } else {
                   CModuleSelectDlg dlg(model, frame_.get());
                   ok = dlg.exec() == QDialog::Accepted;
                 }
                 if (ok) UpdateProjectViews(0, nullptr);
               },
               projectNoMake);
  commands_.On(cmd::kProgramDelete,
               [this, pickModule](unsigned) {
                 core::ModuleEntry* m = nullptr;
                 if (!pickModule(Str(str::kDeleteProgram), m, true)) return;
                 char text[600];
                 std::snprintf(text, sizeof text, Str(str::kDeleteQuestion).c_str(), m->displayName.c_str());
                 if (Box(text, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return;
                 DeleteModule(m);
               },
               projectNoMake);
}

// chosen is written only together with the result true, so callers may start with a null pointer
// and test either.
bool CZVKApp::PickModule(const ModuleOpenConfig& config, core::ModuleEntry*& chosen) {
  if (!core::IsProjectOpen()) return false;
  ModuleOpenModel model(core::GetProject(), config);
  if (askModule) {
    if (!model.Start()) return false;
    core::ModuleEntry* out = nullptr;
    if (!askModule(model.Caption(), model.Items(), out) || !out) return false;
    // A choice that was not offered is no choice.
    if (std::find(model.Items().begin(), model.Items().end(), out) == model.Items().end()) return false;
    chosen = out;
    return true;
  }
  std::function<core::ModuleEntry*()> import;
  if (config.offerImport) import = [this] { return ImportWithDialog(true); };
  if (!CModuleOpenDlg::Run(model, frame_.get(), import)) return false;
  chosen = model.Result();
  return true;
}

core::ModuleEntry* CZVKApp::ImportWithDialog(bool single) {
  if (!core::IsProjectOpen()) return nullptr;
  // The context gives the model its folders, extensions and functions, so it needs no access to
  // the application. An extension is replaced only when the template has one; otherwise the
  // context keeps its own value.
  ImportContext ctx;
  ctx.libraryFolder = plat::JoinPath(core::GetProjectsDir(), "LIB");
  ctx.runtimeFolder = core::GetRuntimeDir(core::GetProject().GetTarget());
  if (const platui::DocTemplate* t = templates_.ByOrder(kTplStl); t && !t->Extension().empty())
    ctx.stlExtension = t->Extension();
  if (const platui::DocTemplate* t = templates_.ByOrder(kTplLdr); t && !t->Extension().empty())
    ctx.ldrExtension = t->Extension();
  ctx.word = core::App().language();
  ctx.moduleInfo = [](const std::string& path, std::string& info) { return core::GetModuleFileInfo(path, info); };
  ctx.import = [this](const std::string& path, int language) {
    return core::ImportModule(path, language, ModuleDialogs());
  };
  ModuleImportModel model(std::move(ctx));
  model.single = single;
  bool ok = false;
  if (runImportDialog) {
    model.Fill();
    ok = runImportDialog(model);
  } else {
    CModuleImportDlg dlg(model, frame_.get());
    ok = dlg.exec() == QDialog::Accepted;
  }
  return ok ? model.Result() : nullptr;
}

// text changes only when the result is true. Two functions let the dialog call back for choosing a
// module and an operand; cancelling the module choice gives null.
bool CZVKApp::ComposeModuleCallText(std::string& text) {
  if (!core::IsProjectOpen()) return false;
  ModuleCallModel model(core::GetProject(), notation_, core::App().language());
  bool ok = false;
  if (runModuleCallDialog) {
    ok = runModuleCallDialog(model);
  } else {
    auto select = [this]() -> core::ModuleEntry* {
      core::ModuleEntry* m = nullptr;
      return PickModule(SelectModuleConfig(), m) ? m : nullptr;
    };
    auto pick = [this](std::string& operand) { return PickOperand(frame_.get(), operand); };
    ok = CModuleCallDlg::Run(model, frame_.get(), select, pick);
  }
  if (!ok) return false;
  text = model.CallText();
  return true;
}

bool CZVKApp::ExportModuleWithDialog(const core::ModuleEntry* module) {
  if (!module || !core::IsProjectOpen()) return false;
  core::CProject& p = core::GetProject();
  ExportContext ctx;
  ctx.moduleLanguage = module->language;
  ctx.libraryFolder = plat::JoinPath(core::GetProjectsDir(), "LIB");
  ctx.runtimeFolder = core::GetRuntimeDir(p.GetTarget());
  if (const platui::DocTemplate* t = templates_.ByOrder(kTplStl); t && !t->Extension().empty())
    ctx.stlExtension = t->Extension();
  if (const platui::DocTemplate* t = templates_.ByOrder(kTplLdr); t && !t->Extension().empty())
    ctx.ldrExtension = t->Extension();
  ctx.isModuleObject = [](const std::string& path) {
    std::string info;
    return core::GetModuleFileInfo(path, info);
  };
  ModuleExportModel model(std::move(ctx));
  bool ok = false;
  if (runExportDialog) {
    ok = runExportDialog(model);
  } else {
    CModuleExportDlg dlg(model, frame_.get());
    ok = dlg.exec() == QDialog::Accepted;
  }
  // After OK an empty target still means that there is nothing to write.
  if (!ok || model.Target().empty()) return false;
  return core::ExportModule(*module, model.Target(), model.ExportLanguage());
}

bool CZVKApp::ChooseDocumentationFile() {
  if (!core::IsProjectOpen()) return false;
  platui::FileDialogRequest r;
  r.kind = platui::FileDialogRequest::kOpen;
  r.filter = "All Files (*.*)|*.*||";
  r.defaultExt = "txt";
  r.initial = core::GetProject().GetDocFile();
  // kFdNoChangeDir keeps the current folder, which InitInstance set to the program folder. The two
  // exist flags let the dialog return only a file that is there.
  r.flags = platui::kFdHideReadOnly | platui::kFdNoChangeDir | platui::kFdPathMustExist | platui::kFdFileMustExist;
  r.owner = frame_.get();
  std::string path;
  if (!platui::RunFileDialog(r, path) || path.empty()) return false;
  core::GetProject().SetDocFile(path);
  return true;
}

QWidget* CZVKApp::CreateViewFor(CDocument& doc) const {
  // A template without a factory, or with one set to an empty function, gives null; calling an
  // empty std::function would throw.
  auto it = viewFactories_.find(doc.Template());
  return it != viewFactories_.end() && it->second ? it->second(doc) : nullptr;
}

void CZVKApp::RefreshViewFor(CDocument& doc) {
  if (auto* v = dynamic_cast<CAllocView*>(doc.View())) v->Refill();
}

void CZVKApp::GlobalFindCommand() {
  GlobalFindRequest r;
  if (askGlobalFind) {
    if (!askGlobalFind(r)) return;
  } else {
    CGlobalFindDlg dlg(frame_.get(), r);
    if (dlg.exec() != QDialog::Accepted) return;
    r = dlg.Request();
  }
  // The search reads the files: the editors' changes go there first.
  SaveAll();
  ClearMessageWindow();
  if (!core::IsProjectOpen()) {
    MessageWindowPrintf("%s", "ERROR: No project open\r\n");
    return;
  }
  MessageWindowPrintf("Searching for '%s'...\r\n", r.text.c_str());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Found lines go to the message window while the search runs. The options are those of the
  // printout, so the search uses the current notation too.
  const int n = RunGlobalFind(core::GetProject(), r, Printout().stlOptions(),
                              [](const std::string& line) { MessageWindowPrintf("%s", line.c_str()); });
  MessageWindowPrintf("%d occurrence(s) have been found.", n);
  QApplication::restoreOverrideCursor();
}

bool CZVKApp::OnCommand(unsigned id) { return commands_.OnCommand(id); }

bool CZVKApp::OnUpdateCommand(platui::CmdUI& ui) { return commands_.OnUpdateCommand(ui); }

bool CZVKApp::IsKnownModule(std::string_view name) {
  return core::IsProjectOpen() && core::GetProject().FindModuleByFile(name) != nullptr;
}

void CZVKApp::OpenModuleAt(const std::string& moduleFile, int line) {
  core::ModuleEntry* m = core::IsProjectOpen() ? core::GetProject().FindModuleByFile(moduleFile) : nullptr;
  if (!m) return;
  CDocument* d = OpenDocumentFile(m->fileName);
  if (!d) return;
  if (m->language == core::kLangStl) {
    // Sent before View is asked, so the cast meets the editor; if another view stays, no jump
    // takes place.
    d->OnCommand(cmd::kEditor);
    if (auto* ed = dynamic_cast<CSTLEditor*>(d->View())) ed->GoToLine(line);
  } else if (auto* lv = dynamic_cast<CLadderView*>(d->View())) {
    // The line is one of the letter-code text on disk, which the stored list numbers.
    auto* ld = static_cast<CLadderDoc*>(d);
    // The element selection is cleared before the network is chosen, and Reload comes after both
    // so that the window shows the new place.
    lv->Editor().ClearElement();
    lv->Window().Select(ladder::NetworkOfMessageLine(ld->Core().Stored(), line), false);
    lv->Reload();
    lv->setFocus();
  }
}

void CZVKApp::SetStatusText(const std::string& text) {
  if (frame_) frame_->SetMessageText(text);
}

void CZVKApp::Beep() {
  ++beeps_;
  QApplication::beep();
}

// ---- project commands ----

std::string CZVKApp::BackupFolder() const {
  // The stored folder may be in a form that has to be translated into a local path; when there is
  // no translation the text is used as stored.
  std::string local = plat::StoredToLocalPath(backupDir_);
  return local.empty() ? backupDir_ : local;
}

void CZVKApp::RememberBackupFolder(const std::string& archive) {
  const std::string folder = FolderOf(archive);
  if (folder.empty()) return;
  backupDir_ = folder;
  // file-io: CZVKApp::RememberBackupFolder
  settings_.WriteProfileString(core::kPreferences, core::pref::kBackupDir, folder);
}

void CZVKApp::BackupCommand() {
  if (!core::IsProjectOpen()) return;
  // Taken before CloseProject, as the project is opened again under this name, whether the backup
  // worked or not. Cancelling the file dialog or the close ends the command before an archive is
  // written.
  const std::string name = core::GetProject().GetName();
  platui::FileDialogRequest r;
  r.kind = platui::FileDialogRequest::kSave;
  r.filter = Str(str::kZipFilter);
  r.defaultExt = "zip";
  r.initial = plat::JoinPath(BackupFolder(), plat::NameOnDisk(name) + ".zip");
  r.flags = platui::kFdOverwritePrompt | platui::kFdPathMustExist | platui::kFdHideReadOnly | platui::kFdNoChangeDir;
  r.owner = frame_.get();
  std::string archive;
  if (!platui::RunFileDialog(r, archive) || archive.empty()) return;
  RememberBackupFolder(archive);
  if (!CloseProject()) return;
  ClearMessageWindow();
  core::BackupProject(name, archive);
  OpenProject(name);
}

void CZVKApp::RestoreCommand() {
  platui::FileDialogRequest r;
  r.kind = platui::FileDialogRequest::kOpen;
  r.filter = Str(str::kZipFilter);
  r.defaultExt = "zip";
  r.initial = BackupFolder() + "/";
  r.flags = platui::kFdFileMustExist | platui::kFdPathMustExist | platui::kFdHideReadOnly | platui::kFdNoChangeDir;
  r.owner = frame_.get();
  std::string archive;
  if (!platui::RunFileDialog(r, archive) || archive.empty()) return;
  RememberBackupFolder(archive);
  const std::string file = FileOf(archive);
  const auto dot = file.rfind('.');
  // The user can type any name in the dialog, so the ending is tested again: "DEMO.ZIP" passes,
  // "DEMO" and "DEMO.txt" do not.
  if (dot == std::string::npos || !plat::EqualNoCase(std::string_view(file).substr(dot), ".zip")) {
    Box(core::Format(Str(str::kZipExtension).c_str(), plat::PathText(archive).c_str()), plat::MB_OK | plat::MB_ICONSTOP);
    return;
  }
  // The restore goes into the projects folder of the settings: ask for one first when it is missing.
  std::string dir;
  if (!AskForProjectsDir(dir)) return;
  RestoreNameDialog ask(*this);
  // The archive's name without its ending is the suggested project name: "DEMO.zip" gives "DEMO".
  // The user may change it through ask.
  core::RestoreBackup(plat::NameFromDisk(file.substr(0, dot)), archive, ask);
}

void CZVKApp::SendMailCommand() {
  if (!core::IsProjectOpen() || !plat::MailAvailable()) return;
  const std::string name = core::GetProject().GetName();
  if (!CloseProject()) return;
  // A private folder, so no other user can put a file of that name in place first.
  // not text: a path for the file system
  std::string tmpl = plat::JoinPath(QDir::tempPath().toStdString(), "zvkmail-XXXXXX");
  // mkdtemp replaces the six X in tmpl and creates the folder for the current user alone. It
  // returns null on failure; folder is then empty, nothing is packed, and the project is still
  // opened again.
  const char* made = ::mkdtemp(tmpl.data());
  const std::string folder = made ? made : "";
  const std::string archive = folder.empty() ? std::string() : plat::JoinPath(folder, plat::NameOnDisk(name) + ".zip");
  const bool packed = !folder.empty() && core::BackupProject(name, archive);
  const bool reopened = OpenProject(name);
  if (packed && reopened) {
    // SendMail belongs to a document, so one lends itself for the time of the call: its path
    // points to the archive and is put back after. With the docked tree there is no tree window,
    // so a DummyDoc is opened for this and closed again.
    CDocument* holder = OpenDocumentFile(dockProjectTree_ ? "DummyDoc" : "ProjectTree");
    if (holder) {
      const std::string before = holder->Path();
      holder->SetPath(archive);
      holder->SendMail();
      holder->SetPath(before);
      if (dockProjectTree_) CloseDocument(holder);
    }
  }
  // Only remembered here: the folder must last while the mail program may still read the archive,
  // and ExitInstance removes it.
  if (!folder.empty()) mailFolders_.push_back(folder);
}

void CZVKApp::RemoveSendMailItem() {
  if (!frame_) return;
  QAction* item = frame_->Actions().Find(cmd::kProjectSendMail);
  if (!item) return;
  for (QAction* top : frame_->menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (!menu) continue;
    // A copy of the menu's items, so the positions found by MenuItemsToRemove stay right while
    // actions are removed. Separators are passed along so that the choice can take them into
    // account. Once the item is gone, indexOf gives -1 and further calls change nothing.
    const QList<QAction*> items = menu->actions();
    const auto at = items.indexOf(item);
    if (at < 0) continue;
    std::vector<bool> separators;
    for (QAction* a : items) separators.push_back(a->isSeparator());
    for (std::size_t i : MenuItemsToRemove(separators, static_cast<std::size_t>(at)))
      menu->removeAction(items[static_cast<qsizetype>(i)]);
  }
}

void CZVKApp::ProjectDocumentationCommand() {
  if (!core::IsProjectOpen()) return;
  const std::string doc = core::GetProject().GetDocFile();
  if (doc.empty()) return;
  // file-io: CZVKApp::ProjectDocumentationCommand
  if (!plat::StatFile(doc)) plat::WriteFileAtomic(doc, "");
  // A file missing until now is written empty first, so the program tied to its type has something
  // to open. The file's own folder goes along as the second argument.
  const plat::ShellResult r = plat::ShellOpen(doc, FolderOf(doc));
  if (r.error != plat::ShellError::kNone) Box(DocOpenFailureText(r, doc), plat::MB_OK | plat::MB_ICONSTOP);
}

}  // namespace ws
