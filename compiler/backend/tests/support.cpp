/*
 * Turns an intermediate text into a compiled object held in memory, so that tests can look at
 * bytes and messages without handling files. Run() writes the text into a scratch folder, calls
 * the normal or the ladder back end on it, then reads back the object and cuts out its code before
 * the folder is deleted. Compile() and CompileLadder() only choose its arguments. The hex helpers
 * convert between byte vectors and the notation used in the expectations.
 */
#include "support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend_test {

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvkbackend-XXXXXX").string();
  // mkdtemp replaces the X's in place, which is why it gets the string's own buffer.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}
ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload reports failure without a filesystem exception, which must not leave a
  // destructor; a folder that cannot be removed is left behind.
  std::filesystem::remove_all(path_, ec);
}

namespace {
class Collect : public backend::MessageSink {
 public:
  void Print(std::string_view text, bool) override { out += text; }
  std::string out;
};
}  // namespace

namespace {
Compiled Run(const std::string& intermediate, const std::string& module, backend::FieldbusProvider fieldbus,
             const std::string& sourceExt, bool ladder) {
  // The folder vanishes when this function returns, so whatever a test needs has to be copied into
  // the result first.
  ScratchDir dir;
  std::string intPath = dir.path() + "/" + module + ".INT";
  {
    // The inner block closes the stream, and so flushes the text, before the back end opens the
    // file. Binary mode keeps newlines as given.
    std::ofstream f(intPath, std::ios::binary);
    f << intermediate;
  }
  Collect sink;
  backend::CompileArgs args;
  args.controllerType = "QXW";
  args.intermediatePath = intPath;
  args.projectFolder = dir.path();
  args.sourcePath = dir.path() + "/" + module + sourceExt;
  args.moduleFileName = module + ".AWL";
  args.sink = &sink;
  args.fieldbus = std::move(fieldbus);
  Compiled c;
  if (ladder) args.moduleFileName = module + ".OUT";
  c.errors = ladder ? backend::CompileLadderIntermediate(args) : backend::CompileIntermediate(args);
  c.messages = sink.out;
  std::string obj = dir.path() + "/" + module + ".QXW.OBJ";
  std::ifstream in(obj, std::ios::binary);
  // A failed compile is not an error here: without an object file both vectors stay empty and
  // objectExists stays false.
  if (in) {
    c.objectExists = true;
    c.object.assign(std::istreambuf_iterator<char>(in), {});
    if (c.object.size() >= 128) {
      // For a 48-byte program this word is 176, so the code is the range from 128 to 176.
      std::size_t mapAt = c.object[0x18] | (c.object[0x19] << 8);
      if (mapAt <= c.object.size()) c.code.assign(c.object.begin() + 128, c.object.begin() + mapAt);
    }
  }
  return c;
}
}  // namespace

Compiled Compile(const std::string& intermediate, const std::string& module, backend::FieldbusProvider fieldbus,
                 const std::string& sourceExt) {
  return Run(intermediate, module, std::move(fieldbus), sourceExt, false);
}

Compiled CompileLadder(const std::string& intermediate, const std::string& module) {
  return Run(intermediate, module, {}, ".KOP", true);
}

std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> out;
  std::istringstream ss(hex);
  std::string b;
  while (ss >> b) out.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
  return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  // Room for a blank, two digits and the terminating NUL.
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    s += buf;
  }
  return s;
}

bool Contains(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

}  // namespace backend_test
