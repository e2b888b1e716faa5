// Compiling intermediate texts in a scratch folder for the back-end tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace backend_test {

struct Compiled {
  int errors = 0;
  std::vector<std::uint8_t> object;  // the file, when one was written
  std::vector<std::uint8_t> code;    // its code bytes
  std::string messages;              // everything printed, bold or not
  bool objectExists = false;
};

// A fresh folder under the system's temporary folder, removed by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Compiled Compile(const std::string& intermediate, const std::string& module = "CZ0P01V1",
                 backend::FieldbusProvider fieldbus = {}, const std::string& sourceExt = ".AWL");

// The same through the ladder back end (the object named after the module).
Compiled CompileLadder(const std::string& intermediate, const std::string& module = "CZ0P01V1");

std::vector<std::uint8_t> Bytes(const std::string& hex);  // "8A 84 02 02"
std::string Hex(const std::vector<std::uint8_t>& bytes);
// True when `needle` occurs in `hay`.
bool Contains(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle);

}  // namespace backend_test
