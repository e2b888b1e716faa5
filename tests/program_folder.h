// A copy of the built program folder for tests that run the programs elsewhere.
#pragma once
#include <filesystem>
#include <string>

namespace housetest {

// Copies the programs, libraries, data files and data folders (the runtime folders) of the
// program folder; the test programs stay.
inline void CopyProgramFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory())
      fs::copy(e.path(), to / name, fs::copy_options::recursive);
    else if (e.is_regular_file() && !name.ends_with("_tests"))
      fs::copy_file(e.path(), to / name);
  }
}

}  // namespace housetest
