// The program's own sources under a source folder: the one walk that the checks of the house rules
// (text conversion, the table of readers, test hooks) read, so they agree on what is program code.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace progsrc {

// Test code: tests, fuzz targets, the libraries only tests link, and the benchmarks at the top.
inline bool TestPath(const std::filesystem::path& rel) {
  bool top = true;
  for (const auto& part : rel) {
    const std::string s = part.string();
    if (s == "tests" || s == "fuzz" || s == "testsupport" || (top && s == "bench")) return true;
    top = false;
  }
  return false;
}

inline bool SourceFile(const std::filesystem::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc" || ext == ".cxx";
}

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Calls fn(relative path, text) for every program source under root; build folders (out*) at
// the top, hidden folders and test code are left out. Gives the number of files read.
template <class Fn>
int ForEachProgramSource(const std::filesystem::path& root, Fn&& fn) {
  namespace fs = std::filesystem;
  int files = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    const fs::path rel = fs::relative(it->path(), root);
    if (it->is_directory()) {
      const std::string s = rel.filename().string();
      const bool build = it.depth() == 0 && s.rfind("out", 0) == 0;
      if (build || s.rfind(".", 0) == 0 || TestPath(rel)) it.disable_recursion_pending();
      continue;
    }
    if (!SourceFile(rel) || TestPath(rel)) continue;
    ++files;
    fn(rel, ReadText(it->path()));
  }
  return files;
}

}  // namespace progsrc
