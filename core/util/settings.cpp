/*
 * Reads and writes the program's preferences as text records in a settings file, through the
 * profile calls of the plat layer. Link settings are asked of the open project's file first and of
 * the program's settings second, and the bool result tells which of the two answered. The window
 * layout is stored together with the screen size, and the restore calls use it only while that
 * size is the same. The program folder is state shared by the whole process, so its getter and
 * setter take one mutex.
 */
#include "core/settings.h"


#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "corestrings.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/process.h"
#include "plat/text.h"

namespace core {

namespace {

// Taken by the getter as well as the setter, because the getter fills the slot on its first call.
std::mutex g_folderMutex;

// Made on first use: a file-scope string may be asked for by another file's static initialiser
// before its own constructor ran, which then drops what was stored.
std::string& ProgramFolderSlot() {
  // The reference handed out leads to shared state, so callers hold g_folderMutex for as long as
  // they use it.
  static std::string folder;
  return folder;
}

std::string MruKey(int n) {
  // snprintf cuts a key at 39 characters plus the terminator, so a longer format cannot write past
  // the buffer.
  char key[40];
  std::snprintf(key, sizeof key, pref::kMruProjectDirFormat, n);
  return key;
}

}  // namespace

// An empty folder counts as not set: the next ProgramFolder() call then looks up
// plat::ProgramDir() again.
void SetProgramFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  ProgramFolderSlot() = std::move(folder);
}

// Returns a copy, so the caller's text stays valid after the lock is released and another thread
// sets a new folder.
std::string ProgramFolder() {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  std::string& folder = ProgramFolderSlot();
  if (folder.empty()) folder = plat::ProgramDir();
  return folder;
}

// An existing settings file is found whatever case its name has.
std::string ProgramSettingsPath() { return plat::InDir(ProgramFolder(), kSettingsFileName); }

ProgramSettings::ProgramSettings(std::string path) : path_(std::move(path)) {}
ProgramSettings::ProgramSettings() = default;

std::string ProgramSettings::GetProfileString(std::string_view section, std::string_view key,
                                              std::string_view def) const {
  // file-io: ProgramSettings::GetProfileString
  return plat::GetProfileString(Path(), section, key, def);
}

int ProgramSettings::GetProfileInt(std::string_view section, std::string_view key, int def) const {
  // file-io: ProgramSettings::GetProfileInt
  return static_cast<int>(plat::GetProfileInt(Path(), section, key, def));
}

// An absent key or value is handed on as it is. WriteProfileFont, SetPackedProject and
// SaveWindowState rely on this to pass "no value", which is not the same as an empty text.
bool ProgramSettings::WriteProfileString(std::string_view section, std::optional<std::string_view> key,
                                         std::optional<std::string_view> value) {
  // file-io: ProgramSettings::WriteProfileString
  return plat::WriteProfileString(Path(), section, key, value);
}

bool ProgramSettings::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  // Kept in a local because the view passed below points into it and must stay valid during the
  // call.
  std::string v = std::to_string(value);
  // file-io: ProgramSettings::WriteProfileInt
  return plat::WriteProfileString(Path(), section, key, std::string_view(v));
}

// file-io: ProgramSettings::GetPref
int ProgramSettings::GetPref(std::string_view key, int def) const { return GetProfileInt(kPreferences, key, def); }

// ---- Fonts ---------------------------------------------------------------------------------

bool ProgramSettings::GetProfileFont(std::string_view section, std::string_view key, FontDesc& font,
                                     int resolution) const {
  // Reset first, so that after a false result the caller holds a default font and not the values
  // it passed in.
  font = FontDesc{};
  // file-io: ProgramSettings::GetProfileFont
  std::string text = GetProfileString(section, key);
  if (text.empty()) return false;
  auto f = ParseFontRecord(text, resolution);
  if (!f) return false;
  font = *f;
  return true;
}

// A height of 0 means "no font": the key is then written without a value instead of with a record.
bool ProgramSettings::WriteProfileFont(std::string_view section, std::string_view key, const FontDesc& font,
                                       int resolution) {
  // file-io: ProgramSettings::WriteProfileFont
  if (font.height == 0) return WriteProfileString(section, key, std::nullopt);
  std::string record = FormatFontRecord(font, resolution);
  // file-io: ProgramSettings::WriteProfileFont
  return WriteProfileString(section, key, std::string_view(record));
}

int ProgramSettings::HeightToPoints(const FontDesc& font, int resolution) {
  // The core:: prefix is needed: the bare name would find this member first and not the free
  // function that does the conversion.
  return core::HeightToPoints(font.height, resolution);
}

bool ProgramSettings::GetStlFont(FontDesc& font) const { return GetProfileFont(kPreferences, pref::kStlFont, font); }
bool ProgramSettings::GetLdrFont(FontDesc& font) const { return GetProfileFont(kPreferences, pref::kLdrFont, font); }

void ProgramSettings::GetPrintMargins(Rect& margins) const {
  // file-io: ProgramSettings::GetPrintMargins
  std::string text = GetProfileString(kPreferences, pref::kPrintMargins);
  long l = 0, r = 0, t = 0, b = 0;
  // The record holds left, right, top, bottom, while Rect is filled as left, top, right, bottom.
  // For example "20,8,10,12" becomes Rect{20, 10, 8, 12}. If fewer than four numbers can be read,
  // as with an empty text, all four margins take the defaults, never a mix.
  if (std::sscanf(text.c_str(), "%ld,%ld,%ld,%ld", &l, &r, &t, &b) == 4) {
    margins = Rect{l, t, r, b};
  } else {
    margins = Rect{20, 8, 8, 8};
  }
}

// ---- Plain preferences ---------------------------------------------------------------------

int ProgramSettings::GetAutoAllocList() const { return GetPref(pref::kAutoAllocList, 1); }
int ProgramSettings::GetAutoHwComment() const { return GetPref(pref::kAutoHwComment, 0); }
int ProgramSettings::GetStlElseOtherwise() const { return GetPref(pref::kStlElseOthrw, 0); }
int ProgramSettings::GetStlHideShortcutBar() const { return GetPref(pref::kStlHideShortcutBar, 1); }
int ProgramSettings::GetLdrHideShortcutBar() const { return GetPref(pref::kLdrHideShortcutBar, 1); }
int ProgramSettings::GetPrintLineNumbers() const { return GetPref(pref::kPrintLineNumbers, 1); }
int ProgramSettings::GetDockProjectTree() const { return GetPref(pref::kDockProjectTree, 0); }
int ProgramSettings::GetMdiTabs() const { return GetPref(pref::kMdiTabs, 0); }
int ProgramSettings::GetMdiTabWidth() const { return GetPref(pref::kMdiTabWidth, 0); }

std::string ProgramSettings::GetLanguage() const {
  // file-io: ProgramSettings::GetLanguage
  return GetProfileString(kPreferences, pref::kLanguage, detail::CoreString(detail::kStrLanguageWord));
}
// file-io: ProgramSettings::GetResourceDll
std::string ProgramSettings::GetResourceDll() const { return GetProfileString(kPreferences, pref::kResourceDll); }
// file-io: ProgramSettings::GetPackerDir
std::string ProgramSettings::GetPackerDir() const { return GetProfileString(kPreferences, pref::kPackerDir); }
bool ProgramSettings::SetPackedProject(std::optional<std::string_view> path) {
  // file-io: ProgramSettings::SetPackedProject
  return WriteProfileString(kPreferences, pref::kPackedProject, path);
}
// file-io: ProgramSettings::GetProjectDir
std::string ProgramSettings::GetProjectDir() const { return GetProfileString(kPreferences, pref::kProjectDir); }
// file-io: ProgramSettings::GetProjectCur
std::string ProgramSettings::GetProjectCur() const { return GetProfileString(kPreferences, pref::kProjectCur); }
std::string ProgramSettings::GetBackupDir() const {
  // file-io: ProgramSettings::GetBackupDir
  return GetProfileString(kPreferences, pref::kBackupDir, kDefaultBackupDir);
}

bool ProgramSettings::SetLanguage(std::string_view word) {
  // file-io: ProgramSettings::SetLanguage
  return WriteProfileString(kPreferences, pref::kLanguage, word);
}

int ProgramSettings::GetPrefsTab() const { return GetPref(pref::kPrefsTab, 0); }
bool ProgramSettings::SetPrefsTab(int page) { return WriteProfileInt(kPreferences, pref::kPrefsTab, page); }
bool ProgramSettings::OffersBackgroundPage() const {
  // Both keys default to 0, so the page is not offered until the second one is set to something
  // other than 0, and a first one other than 0 still turns it off.
  return GetPref(pref::kSeasonsGreetings, 0) == 0 && GetPref(pref::kShowMdiPropDlg, 0) != 0;
}

// ---- Recent project folders ----------------------------------------------------------------

// file-io: ProgramSettings::GetMruProjectDir
std::string ProgramSettings::GetMruProjectDir(int n) const { return GetProfileString(kPreferences, MruKey(n)); }

// Adds the folder at the first free number and leaves the order of the others alone. False means
// either that the folder was already listed or that the write failed.
bool ProgramSettings::AddMruProjectDir(std::string_view folder) {
  std::error_code ec;
  // The full form of the folder: absolute, with "." and ".." taken out.
  std::string path = std::filesystem::absolute(std::filesystem::path(folder), ec).lexically_normal().string();
  // If the full form cannot be made, the folder is stored as the caller gave it.
  if (ec) path = std::string(folder);
  // Normalising keeps a trailing separator, so "/a/b/" and "/a/b" would otherwise be listed as two
  // folders. The size test leaves a lone "/" whole.
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  int n = 0;
  for (; n < kMruProjectDirSlots; ++n) {
    std::string value = GetMruProjectDir(n);
    // The search ends at the first empty number, so entries have to be stored without gaps: with 0
    // and 1 in use, the new folder goes to 2.
    if (value.empty()) break;
    if (plat::EqualNoCase(value, path)) return false;
  }
  // All slots used: the last number is replaced on each further addition.
  // file-io: ProgramSettings::AddMruProjectDir
  return WriteProfileString(kPreferences, MruKey(n), std::string_view(path));
}

// ---- Link settings -------------------------------------------------------------------------

std::optional<OpenProjectInfo> ProgramSettings::Project() const {
  // The callback is optional; without one there is no open project and the link getters use the
  // program's settings. It is asked on each call, so nothing about the project is cached here.
  if (!project_) return std::nullopt;
  auto p = project_();
  // A project without a file name has no file to read settings from, so it counts as no project.
  if (p && p->projectFile.empty()) return std::nullopt;
  return p;
}

// True when the project's file supplied the method, false when it came from the program's
// settings; method is set either way.
bool ProgramSettings::GetCIMethod(int& method) const {
  if (auto p = Project()) {
    // file-io: ProgramSettings::GetCIMethod
    long v = plat::GetProfileInt(p->projectFile, kPreferences, pref::kCiMethod, -1);
    // -1 stands for "not in the project", because 0 is a real method (see GetCIConnection).
    if (v != -1) {
      method = static_cast<int>(v);
      return true;
    }
  }
  method = GetPref(pref::kCiMethod, 0);
  return false;
}

bool ProgramSettings::GetComCIPort(std::string& port) const {
  if (auto p = Project()) {
    // file-io: ProgramSettings::GetComCIPort
    std::string v = plat::GetProfileString(p->projectFile, kPreferences, pref::kComCiPort);
    // An empty port in the project counts as not set and falls through to the program's settings.
    if (!v.empty()) {
      port = v;
      return true;
    }
  }
  // file-io: ProgramSettings::GetComCIPort
  port = GetProfileString(kPreferences, pref::kComCiPort, kDefaultComPort);
  return false;
}

bool ProgramSettings::GetComCIBaudrate(int& baud) const {
  // Declared outside the if because the project's target is still needed below to choose the
  // default.
  auto p = Project();
  if (p) {
    // file-io: ProgramSettings::GetComCIBaudrate
    long v = plat::GetProfileInt(p->projectFile, kPreferences, pref::kComCiBaudrate, 0);
    // Here 0 stands for "not set", so a baud rate of 0 in the project falls through as well.
    if (v != 0) {
      baud = static_cast<int>(v);
      return true;
    }
  }
  // The target changes only the last resort. With target "qxwx" and no rate in the project, a rate
  // in the program's settings still wins, and kDefaultRemoteIoBaudrate is used only when that is
  // missing too.
  int def = (p && plat::EqualNoCase(p->target, "QXWX")) ? kDefaultRemoteIoBaudrate : kDefaultBaudrate;
  baud = GetPref(pref::kComCiBaudrate, def);
  return false;
}

bool ProgramSettings::GetControllerAddress(std::string& address) const {
  if (auto p = Project()) {
    // file-io: ProgramSettings::GetControllerAddress
    std::string v = plat::GetProfileString(p->projectFile, kPreferences, pref::kIpCiAddress);
    if (!v.empty()) {
      address = v;
      return true;
    }
  }
  // file-io: ProgramSettings::GetControllerAddress
  address = GetProfileString(kPreferences, pref::kIpCiAddress, kDefaultControllerAddress);
  return false;
}

bool ProgramSettings::GetOnlineRefreshInterval(int& interval) const {
  if (auto p = Project()) {
    // file-io: ProgramSettings::GetOnlineRefreshInterval
    long v = plat::GetProfileInt(p->projectFile, kPreferences, pref::kOnlineRefreshInterval, -1);
    // Tested against -1 and not 0, so an interval of 0 stored in the project is taken as it
    // stands.
    if (v != -1) {
      interval = static_cast<int>(v);
      return true;
    }
  }
  interval = GetPref(pref::kOnlineRefreshInterval, kDefaultRefreshInterval);
  return false;
}

// Writes to the program's settings only; an interval in the open project's file still takes
// precedence in GetOnlineRefreshInterval.
bool ProgramSettings::SetOnlineRefreshInterval(int interval) {
  return WriteProfileInt(kPreferences, pref::kOnlineRefreshInterval, interval);
}

// Builds the connection text from the link getters: method 0 gives port and rate, such as "COM1
// 9600", method 1 gives "TCPIP " and the address, and any other method gives an empty text.
std::string ProgramSettings::GetCIConnection() const {
  int method = 0;
  // The result can be ignored here and below: the getters fill their argument from either source,
  // and only the value matters.
  GetCIMethod(method);
  if (method == 0) {
    std::string port;
    int baud = 0;
    GetComCIPort(port);
    GetComCIBaudrate(baud);
    return port + " " + std::to_string(baud);
  }
  if (method == 1) {
    std::string address;
    GetControllerAddress(address);
    return "TCPIP " + address;
  }
  return {};
}

// ---- Paths ---------------------------------------------------------------------------------

std::string ProgramSettings::MakeRelativePath(std::string_view path) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Both paths are made absolute and normalised because lexically_relative compares path elements
  // as text and does not look at the disk. A relative input is resolved against the current
  // directory, not the program folder.
  fs::path base = fs::absolute(fs::path(ProgramFolder()), ec).lexically_normal();
  if (ec) return std::string(path);
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  fs::path target = fs::absolute(fs::path(trimmed), ec).lexically_normal();
  if (ec) return std::string(path);
  // With program folder "/opt/app", the path "/opt/app/proj/a/" gives "proj/a" and is returned as
  // "./proj/a", while "/opt/other" gives "../other" and is returned as it was passed in.
  fs::path rel = target.lexically_relative(base);
  std::string r = rel.generic_string();
  // Only a path below the program folder: "." itself and anything that climbs out stay absolute.
  if (rel.empty() || r == "." || r.rfind("..", 0) == 0) return std::string(path);
  return "./" + r;
}

// ---- Window layout -------------------------------------------------------------------------

bool ProgramSettings::SaveWindowState(const WindowState& state) {
  // Results are gathered with &=, so a failed write does not keep the later ones from being tried;
  // the result is true only if all succeeded.
  bool ok = true;
  std::string stl = FormatBarRecord(state.stlBar);
  // file-io: ProgramSettings::SaveWindowState
  ok &= WriteProfileString(kPreferences, pref::kStlBar, std::string_view(stl));
  // Without a bar record the stored one is left untouched, unlike the open project below, whose
  // key is written without a value.
  if (state.ldrBar) {
    std::string ldr = FormatBarRecord(*state.ldrBar);
    // file-io: ProgramSettings::SaveWindowState
    ok &= WriteProfileString(kPreferences, pref::kLdrBar, std::string_view(ldr));
  }
  std::string main = FormatPlacement(state.mainWindow);
  // file-io: ProgramSettings::SaveWindowState
  ok &= WriteProfileString(kPreferences, pref::kMainWindow, std::string_view(main));
  // Written as "1920,1080", the form ScreenSizeUnchanged reads. Without this record the stored
  // placements are not used again.
  std::string screen = std::to_string(state.screenWidth) + "," + std::to_string(state.screenHeight);
  // file-io: ProgramSettings::SaveWindowState
  ok &= WriteProfileString(kPreferences, pref::kScreenSize, std::string_view(screen));
  if (state.openProject)
    // file-io: ProgramSettings::SaveWindowState
    ok &= WriteProfileString(kPreferences, pref::kProjectCur, std::string_view(*state.openProject));
  else
    // file-io: ProgramSettings::SaveWindowState
    ok &= WriteProfileString(kPreferences, pref::kProjectCur, std::nullopt);
  return ok;
}

bool ProgramSettings::ScreenSizeUnchanged(int width, int height) const {
  // file-io: ProgramSettings::ScreenSizeUnchanged
  std::string text = GetProfileString(kPreferences, pref::kScreenSize);
  int w = 0, h = 0;
  // A missing or malformed record counts as a changed screen, so callers fall back to their
  // defaults.
  if (std::sscanf(text.c_str(), "%d,%d", &w, &h) != 2) return false;
  return w == width && h == height;
}

std::optional<Placement> ProgramSettings::RestoreMainWindow(int screenWidth, int screenHeight) const {
  // A placement saved at another screen size could lie outside the present screen, so it is not
  // offered.
  if (!ScreenSizeUnchanged(screenWidth, screenHeight)) return std::nullopt;
  // file-io: ProgramSettings::RestoreMainWindow
  return ParsePlacement(GetProfileString(kPreferences, pref::kMainWindow));
}

void DefaultBarPlace(ShortcutBar bar, const BarScreen& screen, long& left, long& top) {
  // Measured from the top right of the client area. With right 1000, top 50 and a title bar of 30,
  // the Stl bar goes to 770, 80 and the other one to 640, 80; a title bar under 20 counts as 20.
  left = screen.mainClient.right - (bar == ShortcutBar::Stl ? 230 : 360);
  top = screen.mainClient.top + std::max(20, screen.titleBarHeight);
}

// Starts from a default record, replaces it by the stored one if the screen size still matches and
// the record can be parsed, and then turns it into what the window needs.
BarRestore ProgramSettings::RestoreShortcutBar(ShortcutBar bar, const BarScreen& screen) const {
  bool stl = bar == ShortcutBar::Stl;
  BarRecord def;
  def.shown = 1;
  def.floating = 1;
  def.length = stl ? 230 : 800;
  DefaultBarPlace(bar, screen, def.left, def.top);
  def.dockBar = screen.rightDockBar;

  BarRecord rec = def;
  if (ScreenSizeUnchanged(screen.screenWidth, screen.screenHeight)) {
    // file-io: ProgramSettings::RestoreShortcutBar
    if (auto stored = ParseBarRecord(GetProfileString(kPreferences, stl ? pref::kStlBar : pref::kLdrBar))) {
      rec = *stored;
      // The top left corner has to leave room for the arrow size: with a screen 1920 wide and an
      // arrow of 16, left may be 0 to 1904. If either coordinate is out of range both go back to
      // the default, while length, docking and shown state stay as stored.
      if (rec.left < 0 || rec.left > screen.screenWidth - screen.arrowWidth || rec.top < 0 ||
          rec.top > screen.screenHeight - screen.arrowHeight) {
        rec.left = def.left;
        rec.top = def.top;
      }
    }
  }

  BarRestore r;
  // A bar recorded as shown starts out as temporarily hidden, and becomes visible at once only
  // when its hide preference is 0. That preference defaults to 1, so without stored settings
  // tempHidden is true and visible is false. A record with shown other than 1 leaves both false.
  r.tempHidden = rec.shown == 1;
  r.visible = false;
  int hide = stl ? GetStlHideShortcutBar() : GetLdrHideShortcutBar();
  if (hide == 0 && r.tempHidden) {
    r.tempHidden = false;
    r.visible = true;
  }
  r.length = rec.length;
  r.floating = rec.floating != 0;
  r.left = rec.left;
  r.top = rec.top;
  r.dockBar = rec.dockBar;
  // Also a record that keeps the default of a bar never shown.
  r.defaultPlace = rec.left == def.left && rec.top == def.top;
  return r;
}

}  // namespace core
