// The program settings in ZVK.INI beside the program: the preferences with their defaults, the
// link settings (which an open project overrides), fonts, margins, recent project folders and the
// saved window layout. Every call reads or writes the file; nothing is cached.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace core {

// The program folder (process-wide; start-up sets it, else the folder of the running program)
// and the settings file in it.
void SetProgramFolder(std::string folder);
std::string ProgramFolder();
std::string ProgramSettingsPath();

inline constexpr char kSettingsFileName[] = "ZVK.INI";
inline constexpr char kPreferences[] = "PREFERENCES";

// Key names of the section PREFERENCES.
namespace pref {
inline constexpr char kProjectDir[] = "PROJECT_DIR";
inline constexpr char kProjectCur[] = "PROJECT_CUR";
inline constexpr char kMainWindow[] = "MAIN_WINDOW";
inline constexpr char kScreenSize[] = "SCREEN_SIZE";
inline constexpr char kStlBar[] = "STL_BAR";
inline constexpr char kLdrBar[] = "LDR_BAR";
inline constexpr char kResourceDll[] = "RESOURCE_DLL";
inline constexpr char kLanguage[] = "LANGUAGE";
inline constexpr char kBackupDir[] = "BACKUP_DIR";
inline constexpr char kDockProjectTree[] = "DOCK_PROJECT_TREE";
inline constexpr char kMdiTabs[] = "MDI_TABS";
inline constexpr char kMdiTabWidth[] = "MDI_TAB_WIDTH";
inline constexpr char kPackerDir[] = "PACKER_DIR";
inline constexpr char kPackedProject[] = "PACKED_PROJECT";
inline constexpr char kMruProjectDirFormat[] = "MRU_PROJECT_DIR_%d";
inline constexpr char kAutoAllocList[] = "AUTO_ALLOC_LIST";
inline constexpr char kAutoHwComment[] = "AUTO_HW_COMMENT";
inline constexpr char kStlElseOthrw[] = "STL_ELSE_OTHRW";
inline constexpr char kStlFont[] = "STL_FONT";
inline constexpr char kLdrFont[] = "LDR_FONT";
inline constexpr char kPrintFont[] = "PRINT_FONT";
inline constexpr char kStlHideShortcutBar[] = "STL_HIDE_SHORTCUTBAR";
inline constexpr char kLdrHideShortcutBar[] = "LDR_HIDE_SHORTCUTBAR";
inline constexpr char kPrintMargins[] = "PRINT_MARGINS";
inline constexpr char kPrintLineNumbers[] = "PRINT_LINE_NUMBERS";
inline constexpr char kCiMethod[] = "CI_METHOD";
inline constexpr char kComCiPort[] = "COM_CI_PORT";
inline constexpr char kComCiBaudrate[] = "COM_CI_BAUDRATE";
inline constexpr char kIpCiAddress[] = "IP_CI_ADDRESS";
inline constexpr char kOnlineRefreshInterval[] = "ONLINE_REFRESH_INTERVAL";
inline constexpr char kTimeZoneLocalBias[] = "TIMEZONELOCALBIAS";
inline constexpr char kTimeZoneRemoteBias[] = "TIMEZONEREMOTEBIAS";
inline constexpr char kPrefsTab[] = "PREFSTAB";
inline constexpr char kSeasonsGreetings[] = "SeasonsGreetings";
inline constexpr char kShowMdiPropDlg[] = "ShowMDIPropDlg";
}  // namespace pref

// Other sections of the file; their keys belong to the parts that use them.
namespace section {
inline constexpr char kTools[] = "TOOLS";
inline constexpr char kToolFormat[] = "TOOL%d";
inline constexpr char kMdiClient[] = "MDIClient";
inline constexpr char kTip[] = "Tip";
inline constexpr char kOnlineDisplay[] = "OnlineDisplay";
inline constexpr char kKop[] = "KOP";
inline constexpr char kRecentFileList[] = "Recent File List";
inline constexpr char kSettings[] = "Settings";
inline constexpr char kDockBarState[] = "DockBarState";
}  // namespace section

inline constexpr char kDefaultPrintFont[] = "Courier New,9,400,0";
inline constexpr char kDefaultBackupDir[] = "A:\\ZVK";
inline constexpr char kDefaultComPort[] = "COM1";
inline constexpr char kDefaultControllerAddress[] = "0.0.0.0";
inline constexpr int kDefaultBaudrate = 9600;
inline constexpr int kDefaultRemoteIoBaudrate = 57600;  // while a QXWX project is open
inline constexpr int kDefaultRefreshInterval = 1000;
inline constexpr int kMruProjectDirSlots = 256;

// The open project as the link settings need it.
struct OpenProjectInfo {
  std::string projectFile;  // full path of its project file
  std::string target;       // controller type word
  std::string name;
};
using OpenProjectProvider = std::function<std::optional<OpenProjectInfo>()>;

struct Rect {
  long left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

// What the main window hands over when it closes.
struct WindowState {
  BarRecord stlBar;
  std::optional<BarRecord> ldrBar;  // only when the ladder bar exists
  Placement mainWindow;
  int screenWidth = 0, screenHeight = 0;
  std::optional<std::string> openProject;  // name, none when no project is open
};

enum class ShortcutBar { Stl, Ldr };

// Screen facts the restore of a shortcut bar depends on.
struct BarScreen {
  int screenWidth = 0, screenHeight = 0;
  Rect mainClient;          // client area of the main window in screen coordinates
  int arrowWidth = 0;       // width of a horizontal scroll-bar arrow
  int arrowHeight = 0;      // height of a vertical scroll-bar arrow
  int titleBarHeight = 0;   // of a document window: a bar at the client area's top lies below it
  unsigned rightDockBar = 0;
};

// How a shortcut bar comes up at start-up.
struct BarRestore {
  bool tempHidden = false;  // carries the temporarily-hidden mark
  bool visible = false;
  bool floating = true;
  unsigned length = 0;
  long left = 0, top = 0;   // floating position (top-aligned)
  unsigned dockBar = 0;     // dock bar when docked
  bool defaultPlace = false;  // floating at the default place, which follows the client area
};

// Where a shortcut bar floats by default: at the top right of the main window's client area,
// below the document windows' title bars along its top.
void DefaultBarPlace(ShortcutBar bar, const BarScreen& screen, long& left, long& top);

// The settings file with the accessors of the application object; the application owns one and
// forwards its members to it.
class ProgramSettings {
 public:
  explicit ProgramSettings(std::string path);
  // The file in the program folder, looked up at every call, so the object may exist before
  // start-up has set the program folder.
  ProgramSettings();
  std::string Path() const { return path_.empty() ? ProgramSettingsPath() : path_; }

  // The open project, whose PREFERENCES override the link settings.
  void SetOpenProject(OpenProjectProvider provider) { project_ = std::move(provider); }

  // Plain profile access to any section of the file.
  std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def = {}) const;
  int GetProfileInt(std::string_view section, std::string_view key, int def) const;
  // value none deletes the key; key none deletes the section. False when the file cannot be written.
  bool WriteProfileString(std::string_view section, std::optional<std::string_view> key,
                          std::optional<std::string_view> value);
  bool WriteProfileInt(std::string_view section, std::string_view key, int value);

  // Fonts. False (height 0) when the key is empty or does not read as four values.
  bool GetProfileFont(std::string_view section, std::string_view key, FontDesc& font,
                      int resolution = kScreenResolution) const;
  // Removes the key when the height is 0.
  bool WriteProfileFont(std::string_view section, std::string_view key, const FontDesc& font,
                        int resolution = kScreenResolution);
  static int HeightToPoints(const FontDesc& font, int resolution = kScreenResolution);
  bool GetStlFont(FontDesc& font) const;
  bool GetLdrFont(FontDesc& font) const;

  // left 20, right 8, top 8, bottom 8 unless all four numbers read.
  void GetPrintMargins(Rect& margins) const;

  int GetAutoAllocList() const;
  int GetAutoHwComment() const;
  int GetStlElseOtherwise() const;
  int GetStlHideShortcutBar() const;
  int GetLdrHideShortcutBar() const;
  int GetPrintLineNumbers() const;
  int GetDockProjectTree() const;
  int GetMdiTabs() const;
  int GetMdiTabWidth() const;

  std::string GetLanguage() const;
  std::string GetResourceDll() const;
  std::string GetPackerDir() const;
  // none removes the key.
  bool SetPackedProject(std::optional<std::string_view> path);
  std::string GetProjectDir() const;
  std::string GetProjectCur() const;
  std::string GetBackupDir() const;
  // Start-up writes the language word of the resources in use.
  bool SetLanguage(std::string_view word);

  // The last page of the preferences dialog, and whether it offers its background page.
  int GetPrefsTab() const;
  bool SetPrefsTab(int page);
  bool OffersBackgroundPage() const;

  // Recent project folders, numbered from 0; empty at the end of the list.
  std::string GetMruProjectDir(int n) const;
  // False when the folder is listed already (without regard to case).
  bool AddMruProjectDir(std::string_view folder);

  // Link settings: true when the value came from the open project.
  bool GetCIMethod(int& method) const;
  bool GetComCIPort(std::string& port) const;
  bool GetComCIBaudrate(int& baud) const;
  bool GetControllerAddress(std::string& address) const;
  bool GetOnlineRefreshInterval(int& interval) const;
  bool SetOnlineRefreshInterval(int interval);
  // "COM1 9600", "TCPIP 10.1.1.5", or empty for another method.
  std::string GetCIConnection() const;

  // "./..." when path lies inside the program folder, else path unchanged.
  std::string MakeRelativePath(std::string_view path) const;

  // Writes STL_BAR, LDR_BAR, MAIN_WINDOW, SCREEN_SIZE and PROJECT_CUR, in this order.
  bool SaveWindowState(const WindowState& state);
  // The stored layout applies only when it was saved at this screen size.
  bool ScreenSizeUnchanged(int width, int height) const;
  std::optional<Placement> RestoreMainWindow(int screenWidth, int screenHeight) const;
  BarRestore RestoreShortcutBar(ShortcutBar bar, const BarScreen& screen) const;

 private:
  std::optional<OpenProjectInfo> Project() const;
  int GetPref(std::string_view key, int def) const;

  std::string path_;
  OpenProjectProvider project_;
};

}  // namespace core
