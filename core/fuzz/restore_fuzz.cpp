// Project archives come from users and from controllers (upload): the restore must stay inside the
// new project folder whatever the zip holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <plat/files.h>

#include "core/backup.h"
#include "core/projects.h"
#include "core/services.h"
#include "fuzz_scratch.h"

namespace {

std::string& Scratch() {
  static const fuzzscratch::Folder folder("zvk-fuzz-restore");
  static std::string dir = [] {
    std::string d = folder.path();
    if (d.empty()) std::abort();
    std::filesystem::create_directory(d + "/projects");
    core::App().messageWindow = [](std::string_view) {};
    core::App().messageBox = [](std::string_view, unsigned) { return 1; };
    core::SetProjectsDir(d + "/projects");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = Scratch();
  const std::string archive = dir + "/in.zip";
  if (!plat::WriteFileAtomic(archive, std::string(reinterpret_cast<const char*>(data), size))) std::abort();
  core::UnpackProjectArchive("New", archive, false);
  // Nothing may appear beside the projects folder, and inside it only the new project.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n != "projects" && n != "in.zip") std::abort();
  }
  for (const auto& e : std::filesystem::directory_iterator(dir + "/projects")) {
    if (e.path().filename() != "New") std::abort();
  }
  std::filesystem::remove_all(dir + "/projects/New");
  return 0;
}
