// The letter-code text of a ladder file comes from the project folder: pass 1 checks it, and
// what it passes goes through the ladder back end.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "backend/backend.h"
#include "stl/pass1.h"
#include "fuzz_scratch.h"

namespace {
struct NullSink : stl::Pass1Sink, backend::MessageSink {
  void Log(std::string_view) override {}
  void Message(std::string_view, bool) override {}
  void Print(std::string_view, bool) override {}
};

// One scratch folder per run for the objects, removed when the fuzzer ends.
const std::string& Folder() {
  static const fuzzscratch::Folder scratch("zvk-fuzz-ladder");
  return scratch.path();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NullSink sink;
  stl::Pass1Options o;
  o.moduleName = "CZ0P01V1";
  o.projectFolder = Folder();
  o.ladder = true;
  o.networkOfLine = [](int line) { return line / 6; };
  stl::Pass1 p(stl::NormalizeLineEnds(std::string(reinterpret_cast<const char*>(data), size)), o, &sink);
  if (p.RunA() || p.RunB() || Folder().empty()) return 0;
  backend::CompileArgs a;
  a.controllerType = "QXW";
  a.intermediateText = p.Intermediate();
  a.projectFolder = Folder();
  a.sourcePath = Folder() + "/CZ0P01V1.OUT";
  a.moduleFileName = "CZ0P01V1.OUT";
  a.sink = &sink;
  backend::CompileLadderIntermediate(a);
  return 0;
}
