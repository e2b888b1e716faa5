// A PC tree for the transfer tests: 200 files, 40 in each of 5 nested folders, of a few sizes,
// each with a time of its own.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "online_sim.h"

namespace filetest {

// (relative path "/lvl0/File_0.dat", bytes)
inline std::vector<std::pair<std::string, std::string>> Tree(const std::filesystem::path& root, std::size_t maxSize) {
  std::vector<std::pair<std::string, std::string>> files;
  std::mt19937 g(7);
  std::string folder;
  for (int level = 0; level < 5; ++level) {
    folder += "/lvl" + std::to_string(level);
    for (int i = 0; i < 40; ++i) {
      const std::string rel = folder + "/File_" + std::to_string(i) + ".dat";
      std::string bytes(g() % maxSize, '\0');
      for (auto& c : bytes) c = static_cast<char>(g());
      onlinetest::Write(root / rel.substr(1), bytes);
      const std::time_t t = 1700000000 + level * 1000 + i * 10;
      struct timespec times[2] = {{t, 0}, {t, 0}};
      ::utimensat(AT_FDCWD, (root / rel.substr(1)).c_str(), times, 0);
      files.emplace_back(rel, bytes);
    }
  }
  return files;
}

inline std::string OnController(std::string rel) {
  for (auto& c : rel) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return rel;
}

}  // namespace filetest
