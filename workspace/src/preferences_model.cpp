/*
 * Loads program settings into page objects, checks what was entered and writes it back. The
 * PreferencesSheet constructor fills both pages and keeps the values as read; callers then edit
 * the pages' public fields. SetActive checks the page being left and Ok the active one, so a
 * failed check shows its message and keeps the sheet where it is. Once its check passes, Ok writes
 * the values and compares them with the kept ones, leaving the result in public flags for the
 * caller to act on.
 */
#include "preferences_model.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "core/services.h"
#include "core/util.h"
#include "message_box.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace ws {

namespace {

// Resolves the text against the current directory, so the same relative text gives another result
// after a directory change. If that fails, the text itself is used. Normalising keeps a trailing
// separator, so "/data/p/" loses it here to equal "/data/p"; a lone "/" stays.
std::string FullFolderOf(const std::string& text) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(plat::StoredToLocalPath(text), ec).lexically_normal().string();
  if (ec) full = text;
  if (full.size() > 1 && (full.back() == '/' || full.back() == '\\')) full.pop_back();
  return full;
}

}  // namespace

void GeneralPage::Open(core::ProgramSettings& settings, const std::string& stored) {
  folderText = stored;
  const std::string full = FullFolderOf(stored);
  settings.AddMruProjectDir(full);
  // The folder is added before the slots are read, so that the list can contain it. Reading stops
  // at the first empty slot, and inserting at the front reverses the order: slots A, B, C are
  // listed as C, B, A.
  folders_.clear();
  for (int n = 0; n < core::kMruProjectDirSlots; ++n) {
    std::string f = settings.GetMruProjectDir(n);
    if (f.empty()) break;
    folders_.insert(folders_.begin(), f);
  }
  selected_ = -1;
  // Without a match the selection stays -1; with several, the last in the list wins.
  for (std::size_t i = 0; i < folders_.size(); ++i)
    if (plat::EqualNoCase(folders_[i], full)) selected_ = static_cast<int>(i);
}

bool GeneralPage::Validate() {
  if (folderText.empty()) {
    DoMessageBox("Please enter a project path.", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  const std::string local = plat::StoredToLocalPath(folderText);
  if (plat::DirExists(local)) return true;
  const std::string q = core::Format("The directory '%s' does not exist. \nCreate?", folderText.c_str());
  if (DoMessageBox(q, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return false;
  // Success is judged by looking for the folder again, not by a result of the creating call.
  core::CreateDirectoryPath(local);
  if (plat::DirExists(local)) return true;
  DoMessageBox("Cannot create project directory.", plat::MB_OK | plat::MB_ICONSTOP);
  return false;
}

void GeneralPage::Ok(core::ProgramSettings& settings) const { settings.AddMruProjectDir(FullFolderOf(folderText)); }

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

LinkSettings ReadLinkSettings(const core::ProgramSettings& settings, bool* fromProject) {
  LinkSettings l;
  bool any = false;
  // The |= operator does not short-circuit, so all four getters run even after one has returned
  // true. One true result is enough to set fromProject.
  any |= settings.GetCIMethod(l.method);
  any |= settings.GetComCIPort(l.port);
  any |= settings.GetComCIBaudrate(l.baud);
  any |= settings.GetControllerAddress(l.address);
  if (fromProject) *fromProject = any;
  return l;
}

void SetCommunicationSettings(core::ProgramSettings& settings, const LinkSettings& link, bool intoProject,
                              const std::string& projectFile) {
  const std::string method = link.method == 1 ? "1" : "0";
  const std::string baud = std::to_string(link.baud);
  // The table points into the locals above and into link, so it must not outlive this call.
  const std::pair<const char*, const std::string*> values[] = {{core::pref::kCiMethod, &method},
                                                               {core::pref::kComCiPort, &link.port},
                                                               {core::pref::kComCiBaudrate, &baud},
                                                               {core::pref::kIpCiAddress, &link.address}};
  // Without a project file the wish to save in the project is ignored and the program settings are
  // written.
  if (intoProject && !projectFile.empty()) {
    for (const auto& [key, value] : values) plat::WriteProfileString(projectFile, core::kPreferences, key, *value);
    return;
  }
  for (const auto& [key, value] : values) settings.WriteProfileString(core::kPreferences, key, *value);
  if (!projectFile.empty())
    for (const auto& [key, value] : values) plat::WriteProfileString(projectFile, core::kPreferences, key, std::nullopt);
}

const std::vector<std::string>& CommunicationPage::BaudRates() {
  static const std::vector<std::string> b = {"1200", "2400", "4800", "9600", "19200", "38400", "57600"};
  return b;
}

void CommunicationPage::Open(const LinkSettings& l, bool fromProject, bool open, std::vector<std::string> portNames) {
  link = l;
  // The modem is not offered here: its choice could not be stored.
  if (link.method != 1) link.method = 0;
  // With no project open the choice is cleared, whatever the settings said.
  saveInProject = open && fromProject;
  projectOpen = open;
  ports = std::move(portNames);
}

bool CommunicationPage::Validate() const { return link.method != 1 || CheckControllerAddress(link.address); }

const char* PreferencesSheet::PageTitle(int page) {
  // Titles stand in the order of the Page enum. The index is bounded by kPages, so a new page
  // needs its title here too.
  static const char* titles[] = {"General", "Communication"};
  return page >= 0 && page < kPages ? titles[page] : "";
}

PreferencesSheet::PreferencesSheet(core::ProgramSettings& settings, const std::string& projectFile,
                                   std::vector<std::string> ports)
    : settings_(settings), projectFile_(projectFile) {
  dir0_ = settings_.GetProfileString(core::kPreferences, core::pref::kProjectDir, ".\\Projects");
  general.Open(settings_, dir0_);
  general.autoAllocList = settings_.GetAutoAllocList() != 0;
  general.autoHwComment = settings_.GetAutoHwComment() != 0;
  dock0_ = general.dockProjectTree = settings_.GetDockProjectTree() != 0;
  bool fromProject = false;
  // link0_ stays as read, while the page works on its own copy; Ok compares the two.
  link0_ = ReadLinkSettings(settings_, &fromProject);
  communication.Open(link0_, fromProject, !projectFile_.empty(), std::move(ports));
  const int tab = settings_.GetPrefsTab();
  // A stored page number outside the range, such as 5, opens General.
  active_ = tab >= 0 && tab < kPages ? tab : 0;
}

bool PreferencesSheet::ValidatePage(int page) {
  switch (page) {
    case kGeneral:
      return general.Validate();
    case kCommunication:
      return communication.Validate();
    default:
      return true;
  }
}

bool PreferencesSheet::SetActive(int page) {
  if (page < 0 || page >= kPages) return false;
  // Choosing the page already shown succeeds without a check, even if its contents are invalid.
  if (page == active_) return true;
  if (!ValidatePage(active_)) return false;
  active_ = page;
  return true;
}

void PreferencesSheet::Cancel() { settings_.SetPrefsTab(active_); }

bool PreferencesSheet::Ok() {
  // The check comes before the first write, so a refused page leaves the settings untouched.
  if (!ValidatePage(active_)) return false;
  settings_.SetPrefsTab(active_);
  general.Ok(settings_);
  settings_.WriteProfileInt(core::kPreferences, core::pref::kAutoAllocList, general.autoAllocList ? 1 : 0);
  settings_.WriteProfileInt(core::kPreferences, core::pref::kAutoHwComment, general.autoHwComment ? 1 : 0);
  // The question appears when the docking choice differs from the value read. restartAsked is set
  // whatever the answer, exitNow on Yes alone.
  if (general.dockProjectTree != dock0_) {
    settings_.WriteProfileInt(core::kPreferences, core::pref::kDockProjectTree, general.dockProjectTree ? 1 : 0);
    restartAsked = true;
    exitNow = DoMessageBox("The settings you have changed will become active when the application will be started "
                           "the next time.\n\nDo you want to exit the application now?",
                           plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
  }
  SetCommunicationSettings(settings_, communication.link, communication.saveInProject, projectFile_);
  linkChanged = !communication.link.SameAs(link0_);
  settings_.WriteProfileString(core::kPreferences, core::pref::kProjectDir, general.folderText);
  // The text is stored as typed, but the change is judged on full paths, both resolved now against
  // the same current directory. Adding a trailing separator or changing case is therefore no
  // change.
  oldProjectDirFull = FullFolderOf(dir0_);
  newProjectDirFull = FullFolderOf(general.folderText);
  projectDirChanged = !plat::EqualNoCase(oldProjectDirFull, newProjectDirFull);
  return true;
}

}  // namespace ws
