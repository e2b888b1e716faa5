// A scratch folder per test, removed afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "plat/files.h"

// Makes a folder with a unique name under the system's temporary directory and deletes it with its
// contents on destruction. Tests name files relative to it; write() replaces a file's whole
// content, and read() gives "<missing>" where no file could be read.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvkplat.XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    path_ = p ? p : "";
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken the owner's rights away, and entries cannot be removed from a folder
    // without write permission. Errors go to ec, since a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& data) const {
    std::FILE* f = std::fopen(file(name).c_str(), "wb");
    if (f) {
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
  }
  std::string read(const std::string& name) const { return plat::ReadFile(file(name)).value_or("<missing>"); }

 private:
  std::string path_;
};
