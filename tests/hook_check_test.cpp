// The check behind the test label "hooks": a ...ForTesting function is declared and defined by the
// program and used only by tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hook_scan.h"

namespace fs = std::filesystem;

namespace {

// Feeds the hook scanner small texts, paths and a scratch folder, and compares what it reports
// with tables of expected results. Found flattens the uses into name@line entries joined by
// spaces, so a table row can state its result as plain text, and an empty string means that
// nothing was reported. The tests build on each other: UsesIn on single texts, then TestPath on
// relative paths, then ProgramUses, which applies both to files on disk.
std::string Found(const std::vector<hookscan::Use>& uses) {
  std::string s;
  for (const auto& u : uses) s += (s.empty() ? "" : " ") + u.name + "@" + std::to_string(u.line);
  return s;
}

TEST(HookCheck, TellsAUseFromADeclarationOrDefinition) {
  struct Case {
    const char* text;
    const char* found;
  };
  // The tokens on both sides of a name decide each row. In "QWidget* BoxForTesting();" a "*"
  // stands before the name and "(" after it, so it counts as a declaration. "return" is also an
  // identifier but is listed in UseKeyword, so the call after it is a use. "&&" is kept as one
  // token; split in two, its last "&" would look like a reference type.
  const Case cases[] = {
      // declarations and definitions
      {"int CountForTesting() const { return n_; }", ""},
      {"static void SetSinkForTesting(Sink s);", ""},
      {"const std::vector<int>& CallsForTesting() const;", ""},
      {"QWidget* BoxForTesting();", ""},
      {"std::array<R, 64> Kernel::ScanAllForTesting() {\n  return {};\n}", ""},
      {"NESKLAR_API const char* ErrorForTesting() { return g; }", ""},
      {"template <class V>\nstatic ViewClass ViewOfForTesting() {", ""},
      {"virtual int GetLineForTesting() const { return line_; }", ""},
      // uses
      {"  x.CountForTesting();", "CountForTesting@1"},
      {"  p->CountForTesting();", "CountForTesting@1"},
      {"  ns::SetSinkForTesting({});", "SetSinkForTesting@1"},
      {"\n\n  SetSinkForTesting(nullptr);", "SetSinkForTesting@3"},
      {"  return CountForTesting() + 1;", "CountForTesting@1"},
      {"  if (!CountForTesting()) return;", "CountForTesting@1"},
      {"  int n = CountForTesting();", "CountForTesting@1"},
      {"  auto f = &Cls::CountForTesting;", "CountForTesting@1"},
      {"  run(a, CountForTesting);", "CountForTesting@1"},
      {"  bool b = a && CountForTesting();", "CountForTesting@1"},
      {"  (void)CountForTesting();", "CountForTesting@1"},
      {"  v = ViewOfForTesting<V>();", "ViewOfForTesting@1"},
      // neither: comments, strings, the bare suffix
      {"  // CountForTesting() is for tests", ""},
      {"  /* CountForTesting();\n  */ Run();", ""},
      {"  Log(\"CountForTesting()\");", ""},
      {"  Log(R\"x(CountForTesting())\")x\");", ""},
      {"  char q = '\"'; Log(\"a\"); x.CountForTesting();", "CountForTesting@1"},
      {"  int ForTesting = 1'000;", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(hookscan::UsesIn(c.text)), c.found) << c.text;
}

TEST(HookCheck, OnlyTheProgramsOwnSourcesAreHeldToIt) {
  struct Case {
    const char* path;
    bool test;
  };
  // Whole path components are compared, so "bench_util" is not "bench". "bench" counts only as the
  // first component, "tests", "fuzz" and "testsupport" at any depth.
  const Case cases[] = {
      {"core/src/project.cpp", false},        {"core/include/core/project.h", false},
      {"workspace/shell/app.cpp", false},     {"sim/kernel/src/kernel.cpp", false},
      {"tools/bench_util/x.cpp", false},      {"core/tests/project_test.cpp", true},
      {"core/tests/support/sandbox.h", true}, {"ladder/fuzz/scanner_fuzz.cpp", true},
      {"bench/scan/scan_bench.cpp", true},    {"online/testsupport/online_sim.cpp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(progsrc::TestPath(c.path), c.test) << c.path;
}

// A folder of sources as the checker walks it: the use in the program is named with its file and
// line, the tests' uses and the build folder are not.
TEST(HookCheck, NamesTheFileAndLineOfAUseInAFolder) {
  // mkdtemp writes the final name over the X characters, so it needs a writable string, and root
  // is taken only afterwards.
  std::string tmpl = (fs::temp_directory_path() / "hookcheck.XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path root = tmpl;
  auto put = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // scan reads it.
    std::ofstream(root / rel, std::ios::binary) << text;
  };
  put("lib/include/lib/a.h", "int CountForTesting();\nint Count();\n");
  put("lib/src/a.cpp", "int CountForTesting() { return 1; }\nint Count() { return 2; }\n");
  put("lib/tests/a_test.cpp", "int x = CountForTesting();\n");
  put("bench/a_bench.cpp", "int y = CountForTesting();\n");
  put("out/ci/gen.cpp", "int z = CountForTesting();\n");
  put("app/main.cpp", "#include \"lib/a.h\"\nint main() {\n  return Count() + CountForTesting();\n}\n");
  int files = 0;
  const auto uses = hookscan::ProgramUses(root, files);
  // Read are a.h, a.cpp and main.cpp; lib/tests, bench and out are left out.
  EXPECT_EQ(files, 3);
  // Stops here on any other count, since the lines below index uses[0].
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].file, "app/main.cpp");
  EXPECT_EQ(uses[0].line, 3);
  EXPECT_EQ(uses[0].name, "CountForTesting");
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
