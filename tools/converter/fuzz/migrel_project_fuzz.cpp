// A whole old project from fuzzed files: the conversion stays inside its new folder and either
// makes a whole project (all of the old one, or what it could carry over) or leaves nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "converter/convert.h"
#include "core/services.h"
#include "fuzz_quiet.h"
#include "fuzz_scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() {
  static const fuzzscratch::Folder dir("zvkfuzz-migrel");
  static const fs::path root = [] {
    if (dir.path().empty()) std::abort();
    fs::path r = dir.path();
    ::setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1);
    core::App().messageBox = [](std::string_view, unsigned) { return core::kIdOk; };
    fuzzquiet::CheckWriteFailures();
    core::App().userName = [] { return std::string("fuzz"); };
    return r;
  }();
  return root;
}

}  // namespace

// The input is the files of the project, separated by "\n--\n", in this order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kFiles[] = {"P.zvk",       "c.bel",       "eacfg.xkj",  "runmode.xkj", "drivers.xkj",
                                       "driver.dat",  "password.txt", "destdrv.cfg", "ldsrcyn.cfg", "c.doc",
                                       "CZ0P00V1.AWL", "M.OBJ"};
  const fs::path root = Scratch();
  std::error_code ec;
  fs::remove_all(root / "old", ec);
  fs::remove_all(root / "projects", ec);
  fs::create_directories(root / "old" / "P", ec);
  fs::create_directories(root / "projects", ec);
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const char* name : kFiles) {
    const std::size_t cut = in.find("\n--\n");
    std::ofstream(root / "old" / "P" / name, std::ios::binary) << in.substr(0, cut);
    if (cut == std::string_view::npos) break;
    in.remove_prefix(cut + 4);
  }
  migrel::ConvertInput conv;
  conv.projectsDir = (root / "projects").string();
  conv.oldProjectsDir = (root / "old").string();
  conv.name = "P";
  conv.comment = "fuzz";
  conv.runtimeBase = root.string();
  conv.selectController = [](int p) { return p; };
  const migrel::Result r = migrel::ConvertProject(conv);
  // Only the new project folder may appear, and only a whole project stays.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(root / "projects", ec)) {
    ++entries;
    if (e.path().filename() != "P") __builtin_trap();
  }
  // A project made with parts that could not be carried over (said in its message) is whole too.
  const bool made = r == migrel::Result::Converted || r == migrel::Result::Incomplete;
  const bool whole = fs::exists(root / "projects" / "P" / "Project.ZQ4");
  if (made != whole || (!made && entries != 0)) __builtin_trap();
  return 0;
}
