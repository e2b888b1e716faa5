// A folder whose files refuse every write, also to root: inside the test launcher's own mount
// namespace the folder is bound onto itself read-only (writes fail with EROFS). Elsewhere a user
// who is not root gets its files made mode 444 (EACCES); root outside a namespace of its own
// gets nothing (Ok() false, the test skips), as a mount there would reach the machine's tree.
#pragma once
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace zvktest {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string dir) : dir_(std::move(dir)) {
    // The launcher starts the test as the first process of its own process and mount namespaces.
    if (::getpid() == 1 && ::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      if (::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
        mounted_ = true;
        err_ = EROFS;
        return;
      }
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
    if (::geteuid() == 0) return;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (!e.is_regular_file()) continue;
      struct stat st {};
      if (::stat(e.path().c_str(), &st) != 0) continue;
      modes_.emplace_back(e.path().string(), st.st_mode & 07777);
      ::chmod(e.path().c_str(), 0444);
    }
    err_ = EACCES;
  }
  ~ReadOnlyFolder() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    for (const auto& [path, mode] : modes_) ::chmod(path.c_str(), mode);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool Ok() const { return err_ != 0; }
  // What a write of a file of the folder fails with.
  int Err() const { return err_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  int err_ = 0;
  std::vector<std::pair<std::string, mode_t>> modes_;
};

}  // namespace zvktest
