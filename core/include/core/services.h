// What the project model needs of the application and of its neighbours (build, remote I/O,
// allocation list, message window). The application installs the real ones at start-up; the
// defaults keep the project model usable on its own (tools, tests).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace core {

class CProject;
struct ModuleEntry;

// The project's symbol table as the project object holds it; the editors provide the real one.
class ProjectAllocList {
 public:
  virtual ~ProjectAllocList() = default;
  virtual bool Load(const std::string& belPath) = 0;
  virtual bool ExportCsv(const std::string& csvPath) = 0;
};

// Remote-I/O defaults of a new project. The default object writes the catalogue-free defaults:
// the bus-node module of code 208 and all-zero system and trace bytes.
class RemoteIoServices {
 public:
  virtual ~RemoteIoServices() = default;
  struct DefaultSection {
    bool haveModule = false;
    std::string moduleLine, params, idle, fail;  // IO_0, PARAM_0, IDLE_0, FAIL_0
    std::string sysData, traceParams;            // SYS_DATA, TRACE_PARAMS
  };
  virtual DefaultSection NewProjectSection();
  // The bytes of the controller image QXWQJV.BIN of a new project.
  virtual std::string DefaultImage();
};

// Build services the project model calls.
class BuildServices {
 public:
  virtual ~BuildServices() = default;
  // Deletes the generated files of the named project (empty: the open one) and its download list;
  // false when there is no project.
  virtual bool CleanUpProject(const std::string& name);
  // Unpacks an archive into the new project folder "name" of the projects folder: the safe unpack
  // of backup.h with the archive's folders kept.
  virtual bool RestoreProjectFromZip(const std::string& name, const std::string& archive);
  // One IO configuration entry: module definition, switch position, IW and OW offsets.
  virtual std::string FormatIOEntry(const std::string& iod, int sw, int iwOffset, int owOffset);
};

// Link settings as the application resolves them (project first, then the program settings).
struct LinkSettings {
  int method = 0;  // 0 serial, 1 TCP/IP
  std::string port = "COM1";
  unsigned long baud = 9600;
  std::string address = "0.0.0.0";
};

// Hooks into the application object. Every member has a default.
struct AppServices {
  std::function<std::string()> programDir;         // default: the running program's folder
  std::function<std::string()> settingsFile;       // default: ZVK.INI in the program folder
  std::function<std::string()> language;           // default: LANGUAGE of the settings, "GB"
  std::function<std::string()> languageLetter;     // IOD description marker letter, "E"
  std::function<LinkSettings()> linkSettings;      // default: program settings only
  std::function<std::string()> productVersion;     // default: the build's product version
  std::function<std::string()> userName;           // default: the login name, empty when none
  std::function<long()> localTimeNow;              // seconds, local bias applied
  // Message box with the program's caption; returns the button pressed.
  std::function<int(std::string_view text, unsigned flags)> messageBox;
  // One text into the message window.
  std::function<void(std::string_view text)> messageWindow;
  // The same in bold (errors); by default as messageWindow.
  std::function<void(std::string_view text)> messageWindowBold;
  // Project views hint (0 rebuild, 1 select, 2 add, 3 remove, 4 redraw).
  std::function<void(int hint, const ModuleEntry* entry)> updateProjectViews;
  // Editor documents of modules, by source path.
  std::function<bool(const std::string& path)> isDocumentOpen;
  std::function<void(const std::string& path)> saveDocument;
  std::function<void(const std::string& path)> closeDocument;
  std::function<void(const std::string& oldPath, const std::string& newPath)> renameDocument;
  // An empty update of every editor view (module names or comments changed).
  std::function<void()> updateEditorViews;
  // Closing and opening the project through the workspace; close returns false when refused.
  std::function<bool()> closeProject;
  std::function<bool(const std::string& name)> openProject;
  std::function<bool()> closeOnlineWindows;
  // Information text of a compiled module file; false when it is none.
  std::function<bool(const std::string& path, std::string& text)> moduleFileInfo;
  // The project printout of one part ("Drivers", "IOConfig", a module file name ...).
  std::function<void(const std::string& part)> printProject;
  // The strings documents, whose file depends on the "STRINGS" driver's options: every modified
  // one offered for saving (false when the user refuses), and all of them closed.
  std::function<bool()> saveStringsDocuments;
  std::function<void()> closeStringsDocuments;
  // Creates the allocation list object of an opened project; null gives none.
  std::function<std::unique_ptr<ProjectAllocList>()> newAllocList;
};

AppServices& App();
BuildServices& Build();
RemoteIoServices& RemoteIo();
void SetRemoteIoServices(std::unique_ptr<RemoteIoServices> s);
// Puts every hook back to its default.
void ResetAppServices();

// Message box flags and answers.
enum : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNo = 0x4,
  kMbIconStop = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconExclamation = 0x30,
  kMbIconInformation = 0x40,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// A numbered text of the program's resources, the built-in English text when the id is unknown.
std::string ResText(unsigned id, std::string_view english);
// printf-style formatting into a string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace core
