#include "preferences_model.h"

#include <cstdio>
#include <filesystem>

#include "core/services.h"
#include "core/util.h"
#include "message_box.h"
#include "plat/files.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace ws {

namespace {

std::string FullFolder(const std::string& text) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(plat::StoredToLocalPath(text), ec).lexically_normal().string();
  if (ec) full = text;
  if (full.size() > 1 && (full.back() == '/' || full.back() == '\\')) full.pop_back();
  return full;
}

}  // namespace

void GeneralPage::Open(core::ProgramSettings& settings, const std::string& stored) {
  folderText = stored;
  const std::string full = FullFolder(stored);
  settings.AddMruProjectDir(full);
  folders_.clear();
  for (int n = 0; n < core::kMruProjectDirSlots; ++n) {
    std::string f = settings.GetMruProjectDir(n);
    if (f.empty()) break;
    folders_.insert(folders_.begin(), f);
  }
  selected_ = -1;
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
  core::CreateDirectoryPath(local);
  if (plat::DirExists(local)) return true;
  DoMessageBox("Cannot create project directory.", plat::MB_OK | plat::MB_ICONSTOP);
  return false;
}

void GeneralPage::Ok(core::ProgramSettings& settings) const { settings.AddMruProjectDir(FullFolder(folderText)); }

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

}  // namespace ws
