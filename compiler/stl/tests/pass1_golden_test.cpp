// Fixture programs with their expected intermediate text, cross reference and log lines, checked
// in English and German display notation. ZVK_UPDATE_GOLDEN=1 rewrites the expected files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editors/alloclist.h"
#include "editors/stl_notation.h"
#include "stl/pass1.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(ZVK_TEST_SOURCE_DIR) / "tests" / "fixtures";

using compiler_test::Slurp;
using compiler_test::Spit;

bool Updating() {
  const char* v = std::getenv("ZVK_UPDATE_GOLDEN");
  return v && *v == '1';
}

struct CollectSink : stl::Pass1Sink {
  std::string log, messages;
  void Log(std::string_view t) override { log += t; }
  void Message(std::string_view t, bool bold) override {
    if (bold && t != "\r\n") messages += "*";
    messages += t;
  }
};

// The allocation list every fixture program may use.
std::unique_ptr<editors::CAllocList> FixtureAllocList(int notation) {
  auto list = std::make_unique<editors::CAllocList>(notation);
  list->Add(editors::MakeAllocEntry("E0.0", "START", "Start button", notation));
  list->Add(editors::MakeAllocEntry("A1.0", "MOTOR", "Main motor", notation));
  list->Add(editors::MakeAllocEntry("A2.1", "Lamp", "Signal lamp", notation));
  list->Add(editors::MakeAllocEntry("MW10", "COUNT", "Piece counter", notation));
  return list;
}

struct Result {
  int errorsA = 0, errorsB = 0;
  bool ranB = false;
  int lines = 0;
  std::string intermediate, xref;
  CollectSink sink;
};

Result Compile(const fs::path& dir, int notation) {
  Result r;
  std::string module = "CZ0P01V1";
  if (fs::exists(dir / "module")) {
    module = Slurp(dir / "module");
    module.erase(module.find_last_not_of("\r\n") + 1);
  }
  auto list = FixtureAllocList(notation);
  std::string text = stl::NormalizeLineEnds(Slurp(dir / "prog.AWL"));
  stl::Pass1Options opt;
  opt.moduleName = module;
  opt.projectFolder = dir.string();
  opt.allocList = list.get();
  opt.notation = notation;
  stl::Pass1 p(text, opt, &r.sink);
  r.errorsA = p.RunA();
  if (r.errorsA == 0) {
    r.ranB = true;
    r.errorsB = p.RunB();
    r.intermediate = p.Intermediate();
    r.xref = p.CrossReference();
  }
  r.lines = p.LineCount();
  return r;
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kFixtures))
    if (e.is_directory() && fs::exists(e.path() / "prog.AWL")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class Pass1Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Pass1Golden, MatchesExpectedFiles) {
  const fs::path dir = kFixtures / GetParam();
  Result en = Compile(dir, editors::kEnglish);
  Result de = Compile(dir, editors::kGerman);
  const bool clean = en.errorsA + en.errorsB == 0;

  // The notation changes only how operands are named in messages.
  EXPECT_EQ(en.intermediate, de.intermediate);
  EXPECT_EQ(en.xref, de.xref);
  EXPECT_EQ(en.errorsA + en.errorsB, de.errorsA + de.errorsB);

  if (Updating()) {
    fs::remove(dir / "prog.INT");
    fs::remove(dir / "prog.XREF");
    if (en.ranB) Spit(dir / "prog.INT", en.intermediate);
    if (clean) Spit(dir / "prog.XREF", en.xref);
    Spit(dir / "en.LOG", en.sink.log);
    Spit(dir / "de.LOG", de.sink.log);
    Spit(dir / "en.MSG", en.sink.messages);
    return;
  }

  // The intermediate text exists once pass 1b ran; the cross reference only without errors.
  ASSERT_EQ(en.ranB, fs::exists(dir / "prog.INT")) << "pass 1b ran: " << en.ranB;
  ASSERT_EQ(clean, fs::exists(dir / "prog.XREF")) << "errors: " << en.errorsA + en.errorsB;
  if (en.ranB) {
    EXPECT_EQ(Slurp(dir / "prog.INT"), en.intermediate);
    // Line n of the intermediate text is line n of the source.
    EXPECT_EQ(std::count(en.intermediate.begin(), en.intermediate.end(), '\n'), en.lines);
  }
  if (clean) {
    EXPECT_EQ(Slurp(dir / "prog.XREF"), en.xref);
  }
  EXPECT_EQ(Slurp(dir / "en.LOG"), en.sink.log);
  EXPECT_EQ(Slurp(dir / "de.LOG"), de.sink.log);
  // Message window lines: each error names the module, the source line and the message in bold.
  EXPECT_EQ(Slurp(dir / "en.MSG"), en.sink.messages);
  // Every reported error leaves one " Line:" entry in the log.
  std::size_t entries = 0;
  for (std::size_t at = en.sink.log.find(" Line: "); at != std::string::npos;
       at = en.sink.log.find(" Line: ", at + 1))
    ++entries;
  EXPECT_EQ(entries, static_cast<std::size_t>(en.errorsA + en.errorsB));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Pass1Golden, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& info) { return info.param; });

// Programs typed in English or in German become the same stored program, and so the same
// intermediate text.
TEST(Pass1Notation, DisplayTextInBothLanguagesGivesTheFixtureProgram) {
  int checked = 0;
  for (const std::string& name : FixtureNames()) {
    const fs::path dir = kFixtures / name;
    for (auto [file, notation] : {std::pair{"en.stl", editors::kEnglish}, {"de.stl", editors::kGerman}}) {
      if (!fs::exists(dir / file)) continue;
      editors::StlOptions opt;
      opt.notation = notation;
      std::string internal;
      std::size_t errorPos = 0;
      EXPECT_EQ(editors::EncodeStlText(Slurp(dir / file), internal, &errorPos, opt), 1)
          << name << "/" << file << " at " << errorPos;
      EXPECT_EQ(internal, Slurp(dir / "prog.AWL")) << name << "/" << file;
      ++checked;
    }
  }
  EXPECT_GE(checked, 2);
}

}  // namespace
