// Whole-file reads and writes of the compiler suites' fixtures and results.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace compiler_test {

// The file's bytes; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void Spit(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}

}  // namespace compiler_test
