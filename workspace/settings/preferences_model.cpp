/*
 * Holds the preference values while the sheet is open, checks them and writes them back to the
 * settings. Creating the sheet reads the stored values into one object per page and keeps copies
 * of those whose change matters later. Moving to another page checks the one being left; OK checks
 * the active page, writes the values in a fixed order and sets result flags by comparing with the
 * copies. The background page differs: it acts on its window at once and mirrors that window's
 * state. The link settings can go to the open project's file instead of the program settings.
 */
#include "preferences_model.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "core/services.h"
#include "core/util.h"
#include "core/version.h"
#include "editors/stl_notation.h"
#include "wsframe/ids.h"
#include "ladder/options.h"
#include "mdi_client.h"
#include "wsframe/message_box.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "wsframe/ws_strings.h"

namespace ws {

namespace {

// Makes the text absolute, folds "." and ".." without touching the disk and drops one trailing
// separator, so that two spellings of a folder can be compared as text. "/a/b/../c/" becomes
// "/a/c", while "/" keeps its only character. If the path cannot be made absolute, the text itself
// is used.
std::string FullFolderOf(const std::string& text) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(plat::StoredToLocalPath(text), ec).lexically_normal().string();
  if (ec) full = text;
  if (full.size() > 1 && (full.back() == '/' || full.back() == '\\')) full.pop_back();
  return full;
}

}  // namespace

// The folder is added to the recent list before the slots are read, so the list shown already
// includes it.
void GeneralPage::Open(core::ProgramSettings& settings, const std::string& stored) {
  folderText = stored;
  const std::string full = FullFolderOf(stored);
  settings.AddMruProjectDir(full);
  folders_.clear();
  for (int n = 0; n < core::kMruProjectDirSlots; ++n) {
    std::string f = settings.GetMruProjectDir(n);
    // The first empty slot ends the list; slots after it are not looked at.
    if (f.empty()) break;
    // Inserting at the front reverses the slots: A, B, C are shown as C, B, A.
    folders_.insert(folders_.begin(), f);
  }
  // Stays -1 when no entry equals the full folder, case ignored. The loop has no break, so with
  // several matches the last one is selected.
  selected_ = -1;
  for (std::size_t i = 0; i < folders_.size(); ++i)
    if (plat::EqualNoCase(folders_[i], full)) selected_ = static_cast<int>(i);
}

// The text must name an existing folder, or one the user agrees to create. Answering No returns
// false without a further message, which keeps the sheet on the page.
bool GeneralPage::Validate() {
  if (folderText.empty()) {
    DoMessageBox("Please enter a project path.", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  const std::string local = plat::StoredToLocalPath(folderText);
  if (plat::DirExists(local)) return true;
  const std::string q = core::Format("The directory '%s' does not exist. \nCreate?", plat::PathText(folderText).c_str());
  if (DoMessageBox(q, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return false;
  core::CreateDirectoryPath(local);
  // Success is judged by looking for the folder again, not by a result of the creation call.
  if (plat::DirExists(local)) return true;
  DoMessageBox("Cannot create project directory.", plat::MB_OK | plat::MB_ICONSTOP);
  return false;
}

void GeneralPage::Ok(core::ProgramSettings& settings) const { settings.AddMruProjectDir(FullFolderOf(folderText)); }

// An index outside the list gives the empty suffix, which is also the suffix of the built-in
// language.
std::string GeneralPage::Suffix() const {
  return language >= 0 && language < static_cast<int>(languages.size()) ? languages[language].suffix : std::string();
}

// Tries the locale identifier first, then the name, then the fallback. "0x0407" is read as
// hexadecimal 1031 and looked up in the system; an identifier the system has no name for is
// returned as its raw text. An identifier that does not parse, or is zero, falls through to the
// name.
std::string LanguageNameOf(const std::string& localeId, const std::string& name, const std::string& fallback) {
  unsigned long id = 0;
  if (std::sscanf(localeId.c_str(), "0x%lx", &id) == 1 && id != 0) {
    std::string system = plat::LocaleLanguageName(id);
    return system.empty() ? localeId : system;
  }
  if (!name.empty()) return name;
  return fallback;
}

// The built-in language is pushed first so that it is entry 0, which CurrentLanguageIndex falls
// back on and whose empty suffix Suffix also returns for a bad index.
std::vector<LanguageChoice> ListLanguages(const std::string& programFolder, const std::string& programName,
                                          const std::string& programVersion) {
  RegisterWorkspaceStrings();
  std::vector<LanguageChoice> list;
  list.push_back({LanguageNameOf(plat::LoadBuiltInString(str::kLanguageId), plat::LoadBuiltInString(str::kLanguageName),
                                 programName + ".EXE"),
                  "", plat::LoadBuiltInString(str::kLanguageWord)});
  for (const std::string& file : plat::ListDir(programFolder, programName + "???.so")) {
    const std::string path = plat::JoinPath(programFolder, file);
    // A pack of another version would give its texts to the wrong numbers.
    if (!plat::EqualNoCase(core::GetFileProductVersion(path), programVersion)) continue;
    const auto texts = plat::ReadLanguageLibraryStrings(path);
    auto text = [&](unsigned id) {
      auto it = texts.find(id);
      return it == texts.end() ? std::string() : it->second;
    };
    // A pack without a language word of its own speaks, for the other programs, the built-in one.
    std::string word = text(str::kLanguageWord);
    if (word.empty()) word = plat::LoadBuiltInString(str::kLanguageWord);
    // The suffix is the three characters after the program name: "ZVKabc.so" with "ZVK" gives
    // "abc". The file name serves as the display name if the pack supplies none.
    list.push_back({LanguageNameOf(text(str::kLanguageId), text(str::kLanguageName), file),
                    file.substr(programName.size(), 3), word});
  }
  return list;
}

// Names the resources in use by the same rule as ListLanguages, then looks for that exact name,
// case included. The first match wins.
int CurrentLanguageIndex(const std::vector<LanguageChoice>& languages, const std::string& programName) {
  const std::string current =
      LanguageNameOf(plat::LoadString(str::kLanguageId), plat::LoadString(str::kLanguageName), programName + ".EXE");
  for (std::size_t i = 0; i < languages.size(); ++i)
    if (languages[i].name == current) return static_cast<int>(i);
  return 0;
}

// Height 0 marks "no font chosen"; the face name is not consulted in that case.
std::string FontField::Text() const {
  if (font.height == 0) return "(default)";
  return core::Format("%dpt %s", core::ProgramSettings::HeightToPoints(font), font.faceName.c_str());
}

// Sets the changed flag even if the same font is picked again, and PreferencesSheet::Ok then
// reports fontChanged for the STL and LDR pages.
void FontField::Choose(const core::FontDesc& f) {
  font = f;
  changed = true;
}

void FontField::Default() {
  font = {};
  changed = true;
}

std::string StlPage::ElseCaption(int notation) {
  const std::string_view alt = editors::StlKeywordText(notation, editors::kKwElse);
  // A variable called std does not hide the namespace: a name in front of :: is looked up among
  // namespaces and types, so std::string below still resolves.
  const std::string_view std = editors::StlKeywordText(notation, editors::kKwOthrw);
  if (alt == std) return {};
  return "Use " + std::string(alt) + " instead of " + std::string(std);
}

// The defaults passed here equal the initial values of LdrPage, so a file without these keys shows
// the same page as a fresh object. Keep both in step when changing one.
void ReadLadderOptions(const core::ProgramSettings& settings, LdrPage& page) {
  const std::string ini = settings.Path();
  page.maxCommentLines = static_cast<int>(ladder::LDReadInt(ini, nullptr, "MaxCommentSize", 4));
  page.commentsPerContact = ladder::LDReadYesNo(ini, "ContactsWithComments", 1) != 0;
  page.variableCommentLines = static_cast<int>(ladder::LDReadInt(ini, nullptr, "LDCommentSize", 3));
  page.rungBreaks = ladder::LDReadYesNo(ini, "NetworkBreaks", 1) != 0;
  page.flowColor = static_cast<std::uint32_t>(ladder::LDReadInt(ini, nullptr, "ColorMonitor", 0xFF0000));
}

void WriteLadderOptions(core::ProgramSettings& settings, const LdrPage& page) {
  const std::string ini = settings.Path();
  ladder::LDWriteInt(ini, nullptr, "MaxCommentSize", page.maxCommentLines);
  ladder::LDWriteYesNo(ini, nullptr, "ContactsWithComments", page.commentsPerContact ? 1 : 0);
  ladder::LDWriteInt(ini, nullptr, "LDCommentSize", page.variableCommentLines);
  ladder::LDWriteYesNo(ini, nullptr, "NetworkBreaks", page.rungBreaks ? 1 : 0);
  ladder::LDWriteInt(ini, nullptr, "ColorMonitor", static_cast<long>(page.flowColor));
  // These two keys have no field on the page and are written with fixed values on each OK.
  ladder::LDWriteInt(ini, nullptr, "MinCommentSize", 0);
  ladder::LDWriteInt(ini, nullptr, "LDVarSize", 1);
  // Comes last, after all the keys are written, so that the notification does not precede the new
  // values.
  ladder::LDLibraryOptionsChanged();
}

// Checks the margins in the order left, right, top, bottom and stops at the first bad one, so one
// message appears however many are wrong. 0 and 120 pass, -1 and 121 do not.
bool PrintPage::Validate() const {
  for (int v : {left, right, top, bottom}) {
    if (v < 0 || v > 120) {
      DoMessageBox("Please enter an integer between 0 and 120.", plat::MB_OK | plat::MB_ICONEXCLAMATION);
      return false;
    }
  }
  return true;
}

BackgroundPage::BackgroundPage(CMDIClientWnd& wnd) : wnd_(wnd) { Read(); }

void BackgroundPage::Read() {
  fileName = wnd_.FileName();
  mode = wnd_.DisplayMode();
  x = wnd_.OriginX();
  y = wnd_.OriginY();
}

// Stores the name in the form MakeRelativePath returns and passes that same form to the window, so
// the field and the window refer to the picture alike.
void BackgroundPage::Browse(const std::string& chosen) {
  fileName = core::ProgramSettings().MakeRelativePath(chosen);
  wnd_.SetPicture(fileName, kLoadMap3DColors);
}

void BackgroundPage::SetMode(int m) {
  mode = m;
  wnd_.SetDisplayMode(m);
}

// Out-of-range input is clamped, not refused: (2500, -5) becomes (2000, 0). The fields take the
// clamped values too, so Ok accepts them.
void BackgroundPage::SetOrigin(int nx, int ny) {
  x = std::clamp(nx, 0, 2000);
  y = std::clamp(ny, 0, 2000);
  wnd_.SetOrigin(x, y);
  wnd_.Repaint();
}

void BackgroundPage::SetColor(std::uint32_t colorRef) { wnd_.SetBkColor(colorRef); }

std::uint32_t BackgroundPage::Color() const { return wnd_.BkColor(); }

void BackgroundPage::Reset() {
  // The window is reset before Read copies its state; the other way round the fields would keep
  // the old values.
  wnd_.Reset();
  Read();
}

bool BackgroundPage::Ok() {
  // SetOrigin clamps, but x and y are public and can be set directly, so the range is checked
  // again here.
  if (x < 0 || x > 2000 || y < 0 || y > 2000) {
    DoMessageBox("Please enter an integer between 0 and 2000.", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  // A name that does not load leaves the picture shown.
  if (!fileName.empty()) wnd_.SetPicture(fileName, kLoadMap3DColors);
  return true;
}

bool IsUnicastAddress(const std::string& text) {
  unsigned a = 256, b = 256, c = 256, d = 256;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  if (a == 0) return false;      // "this network", 0.0.0.0 among them
  if (a >= 224) return false;    // multicast, reserved and the limited broadcast
  return true;
}

bool CheckControllerAddress(const std::string& text) {
  unsigned f[4];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &f[0], &f[1], &f[2], &f[3], &tail) != 4) {
    DoMessageBox("Please enter a number for each field of the IP address", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  if (!IsUnicastAddress(text)) {
    DoMessageBox(core::Format("'%s'\n\nThe controller IP address must be the address of one host.", text.c_str()),
                 plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

std::string FullProjectsFolder(const std::string& text) { return FullFolderOf(text); }

bool LinkSettings::SameAs(const LinkSettings& o) const {
  return method == o.method && plat::EqualNoCase(port, o.port) && baud == o.baud &&
         plat::EqualNoCase(address, o.address);
}

// Uses |= because it evaluates its right side each time, so all four values are read. A chain of
// || would stop at the first getter that returns true and leave the later fields at their
// defaults.
LinkSettings ReadLinkSettings(const core::ProgramSettings& settings, bool* fromProject) {
  LinkSettings l;
  bool any = false;
  any |= settings.GetCIMethod(l.method);
  any |= settings.GetComCIPort(l.port);
  any |= settings.GetComCIBaudrate(l.baud);
  any |= settings.GetControllerAddress(l.address);
  if (fromProject) *fromProject = any;
  return l;
}

// Writes to one of two places. With intoProject and a project file, the project gets the values
// and the program settings stay as they are. Otherwise the program settings get them and the four
// keys are cleared from the project file, if there is one, so that they no longer override.
void SetCommunicationSettings(core::ProgramSettings& settings, const LinkSettings& link, bool intoProject,
                              const std::string& projectFile) {
  // A project keeps serial or TCP/IP only; the program settings keep the modem too.
  std::string method = link.method == 1 ? "1" : "0";
  const std::string baud = std::to_string(link.baud);
  // The table holds pointers to the strings, so the later assignment to method is seen by the
  // loops below without rebuilding it. For a modem (2) the project branch writes "0", the program
  // settings "2".
  const std::pair<const char*, const std::string*> values[] = {{core::pref::kCiMethod, &method},
                                                               {core::pref::kComCiPort, &link.port},
                                                               {core::pref::kComCiBaudrate, &baud},
                                                               {core::pref::kIpCiAddress, &link.address}};
  if (intoProject && !projectFile.empty()) {
    // file-io: SetCommunicationSettings
    for (const auto& [key, value] : values) plat::WriteProfileString(projectFile, core::kPreferences, key, *value);
    return;
  }
  method = std::to_string(link.method);
  // file-io: SetCommunicationSettings
  for (const auto& [key, value] : values) settings.WriteProfileString(core::kPreferences, key, *value);
  if (!projectFile.empty())
    // file-io: SetCommunicationSettings
    for (const auto& [key, value] : values) plat::WriteProfileString(projectFile, core::kPreferences, key, std::nullopt);
}

const std::vector<std::string>& CommunicationPage::BaudRates() {
  static const std::vector<std::string> b = {"1200", "2400", "4800", "9600", "19200", "38400", "57600"};
  return b;
}

void CommunicationPage::Open(const LinkSettings& l, bool fromProject, bool open, std::vector<std::string> portNames,
                             std::vector<std::string> modemNames) {
  link = l;
  // A value no button stands for shows as the serial line.
  if (link.method < 0 || link.method > 2) link.method = 0;
  // Ticked at opening if the values came from the project, and then only while a project is open.
  saveInProject = open && fromProject;
  projectOpen = open;
  ports = std::move(portNames);
  modems = std::move(modemNames);
  modem = 0;
}

// The address is checked for TCP/IP alone; with serial or modem a bad address neither blocks the
// page nor shows a message.
bool CommunicationPage::Validate() const { return link.method != 1 || CheckControllerAddress(link.address); }

const char* PreferencesSheet::PageTitle(int page) {
  static const char* titles[] = {"General", "Communication", "STL", "LDR", "Print", "Background"};
  return page >= 0 && page <= kBackground ? titles[page] : "";
}

// The sheet owns the page object it created, not the background window behind it, which must
// outlive the sheet.
PreferencesSheet::~PreferencesSheet() { delete background_; }

PreferencesSheet::PreferencesSheet(core::ProgramSettings& settings, const std::string& projectFile,
                                   std::vector<std::string> ports, CMDIClientWnd* background,
                                   std::vector<std::string> modems)
    : settings_(settings), projectFile_(projectFile) {
  // Must precede the choice of the active tab below, because PageCount depends on whether this
  // page exists.
  if (background && settings_.OffersBackgroundPage()) background_ = new BackgroundPage(*background);
  general.languages = ListLanguages(core::ProgramFolder(), "ZVK", core::ProductVersion());
  general.language = CurrentLanguageIndex(general.languages, "ZVK");
  dll0_ = settings_.GetResourceDll();
  // One read sets both the page's value and the copy that Ok compares with, so they start out
  // equal.
  else0_ = stl.elseOtherwise = settings_.GetStlElseOtherwise() != 0;
  stlHide0_ = stl.hideShortcuts = settings_.GetStlHideShortcutBar() != 0;
  settings_.GetStlFont(stl.font.font);
  ReadLadderOptions(settings_, ldr);
  ldrHide0_ = ldr.hideShortcuts = settings_.GetLdrHideShortcutBar() != 0;
  settings_.GetLdrFont(ldr.font.font);
  {
    core::Rect m;
    settings_.GetPrintMargins(m);
    print.left = static_cast<int>(m.left);
    print.right = static_cast<int>(m.right);
    print.top = static_cast<int>(m.top);
    print.bottom = static_cast<int>(m.bottom);
  }
  print.lineNumbers = settings_.GetPrintLineNumbers() != 0;
  // Only a chosen font shows: without the key the printout's default applies.
  // file-io: PreferencesSheet::PreferencesSheet
  if (!settings_.GetProfileString(core::kPreferences, core::pref::kPrintFont).empty())
    settings_.GetProfileFont(core::kPreferences, core::pref::kPrintFont, print.font.font);
  // file-io: PreferencesSheet::PreferencesSheet
  dir0_ = settings_.GetProfileString(core::kPreferences, core::pref::kProjectDir, ".\\Projects");
  general.Open(settings_, dir0_);
  general.autoAllocList = settings_.GetAutoAllocList() != 0;
  general.autoHwComment = settings_.GetAutoHwComment() != 0;
  dock0_ = general.dockProjectTree = settings_.GetDockProjectTree() != 0;
  bool fromProject = false;
  link0_ = ReadLinkSettings(settings_, &fromProject);
  communication.Open(link0_, fromProject, !projectFile_.empty(), std::move(ports), std::move(modems));
  const int tab = settings_.GetPrefsTab();
  // A stored tab can name a page that is not offered now: tab 5 without a background page fails
  // against PageCount 5 and opens General.
  active_ = tab >= 0 && tab < PageCount() ? tab : 0;
}

// The STL and LDR pages have nothing to check and pass. For the background page the check also
// loads the named picture again, so it has an effect beyond its result.
bool PreferencesSheet::ValidatePage(int page) {
  switch (page) {
    case kGeneral:
      return general.Validate();
    case kCommunication:
      return communication.Validate();
    case kPrint:
      return print.Validate();
    case kBackground:
      return !background_ || background_->Ok();
    default:
      return true;
  }
}

// Checks the page being left, not the one being entered. Together with the check of the active
// page in Ok, this covers the pages the user has visited. Selecting the current page again
// succeeds without a check.
bool PreferencesSheet::SetActive(int page) {
  if (page < 0 || page >= PageCount()) return false;
  if (page == active_) return true;
  if (!ValidatePage(active_)) return false;
  active_ = page;
  return true;
}

void PreferencesSheet::Cancel() { settings_.SetPrefsTab(active_); }

// Nothing is written until the active page has passed its check, so a refused OK leaves the stored
// settings untouched. Unlike the settings written unconditionally, the language, docking and
// shortcut bar values are written only if they differ from the copies taken at opening.
bool PreferencesSheet::Ok() {
  if (!ValidatePage(active_)) return false;
  settings_.SetPrefsTab(active_);
  general.Ok(settings_);
  // In the language in use, as Qt's Yes and No of the box are.
  const std::string restartText = Str(str::kSettingsAtNextStart);
  const std::string dll = general.Suffix();
  if (dll != dll0_) {
    // file-io: PreferencesSheet::Ok
    settings_.WriteProfileString(core::kPreferences, core::pref::kResourceDll, dll);
    // The tools and the access library started before the next start speak the chosen language.
    if (general.language >= 0 && general.language < static_cast<int>(general.languages.size()))
      settings_.SetLanguage(general.languages[general.language].word);
    restartAsked = true;
    exitNow = DoMessageBox(restartText, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
  }
  settings_.WriteProfileInt(core::kPreferences, core::pref::kAutoAllocList, general.autoAllocList ? 1 : 0);
  settings_.WriteProfileInt(core::kPreferences, core::pref::kAutoHwComment, general.autoHwComment ? 1 : 0);
  if (general.dockProjectTree != dock0_) {
    settings_.WriteProfileInt(core::kPreferences, core::pref::kDockProjectTree, general.dockProjectTree ? 1 : 0);
    // Language and docking both need a restart; if both changed, the question for the language has
    // been asked already and its answer stands.
    if (!restartAsked) {
      restartAsked = true;
      exitNow = DoMessageBox(restartText, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
    }
  }
  settings_.WriteProfileInt(core::kPreferences, core::pref::kStlElseOthrw, stl.elseOtherwise ? 1 : 0);
  settings_.WriteProfileFont(core::kPreferences, core::pref::kStlFont, stl.font.font);
  elseChanged = stl.elseOtherwise != else0_;
  if (stl.hideShortcuts != stlHide0_) {
    settings_.WriteProfileInt(core::kPreferences, core::pref::kStlHideShortcutBar, stl.hideShortcuts ? 1 : 0);
    // Left at -1 when unchanged, so the caller can tell "no change" from "now shown" (0) and "now
    // hidden" (1).
    stlShortcutsHide = stl.hideShortcuts ? 1 : 0;
  }
  settings_.WriteProfileFont(core::kPreferences, core::pref::kLdrFont, ldr.font.font);
  WriteLadderOptions(settings_, ldr);
  if (ldr.hideShortcuts != ldrHide0_) {
    settings_.WriteProfileInt(core::kPreferences, core::pref::kLdrHideShortcutBar, ldr.hideShortcuts ? 1 : 0);
    ldrShortcutsHide = ldr.hideShortcuts ? 1 : 0;
  }
  settings_.WriteProfileInt(core::kPreferences, core::pref::kPrintLineNumbers, print.lineNumbers ? 1 : 0);
  settings_.WriteProfileFont(core::kPreferences, core::pref::kPrintFont, print.font.font);
  // file-io: PreferencesSheet::Ok
  settings_.WriteProfileString(core::kPreferences, core::pref::kPrintMargins,
                               core::Format("%ld,%ld,%ld,%ld", static_cast<long>(print.left),
                                            static_cast<long>(print.right), static_cast<long>(print.top),
                                            static_cast<long>(print.bottom)));
  // A new print font is not counted here, as it concerns no open editor.
  fontChanged = stl.font.changed || ldr.font.changed;
  SetCommunicationSettings(settings_, communication.link, communication.saveInProject, projectFile_);
  // Compares the link values alone; changing just where they are stored does not count as a new
  // link.
  linkChanged = !communication.link.SameAs(link0_);
  // file-io: PreferencesSheet::Ok
  settings_.WriteProfileString(core::kPreferences, core::pref::kProjectDir, general.folderText);
  oldProjectDirFull = FullFolderOf(dir0_);
  newProjectDirFull = FullFolderOf(general.folderText);
  // Compares full paths without regard to case, while the text is stored as typed. Replacing a
  // relative text by the full path of the same folder is therefore no change.
  projectDirChanged = !plat::EqualNoCase(oldProjectDirFull, newProjectDirFull);
  return true;
}

}  // namespace ws
