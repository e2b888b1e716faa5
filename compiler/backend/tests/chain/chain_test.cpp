// The whole statement-list compile: .AWL through pass 1 to the intermediate text, the back end to
// the module object, and the object run in the kernel stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backend/backend.h"
#include "kernel/kernel.h"
#include "stl/fieldbus.h"
#include "stl/pass1.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Sink : backend::MessageSink, stl::Pass1Sink {
  std::string text;
  void Print(std::string_view t, bool) override { text += t; }
  void Log(std::string_view) override {}
  void Message(std::string_view t, bool) override { text += t; }
};

// The fieldbus configuration as pass 1's reader of CR.CFG loads it.
backend::FieldbusConfig FromCrCfg(const std::string& folder) {
  backend::FieldbusConfig c;
  c.exists = stl::FieldbusConfigExists(folder);
  c.loaded = stl::LoadFieldbusConfig(folder);
  c.openFailed = stl::FieldbusConfigOpenFailed();
  c.table = stl::FieldbusConfigTable();
  return c;
}

class Folder {
 public:
  Folder() {
    std::string t = (fs::temp_directory_path() / "zvkchain-XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path = t;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

struct Result {
  int pass1Errors = 0;
  int errors = 0;
  std::vector<std::uint8_t> object;
  std::string messages;
};

// Back end over an intermediate text, in `folder` (CR.CFG is looked for there).
Result BackEnd(const std::string& intermediate, const std::string& folder, const std::string& module) {
  Result r;
  Sink sink;
  backend::CompileArgs a;
  a.controllerType = "QXW";
  a.intermediateText = intermediate;
  a.projectFolder = folder;
  a.sourcePath = folder + "/" + module + ".AWL";
  a.moduleFileName = module + ".AWL";
  a.sink = &sink;
  a.fieldbus = FromCrCfg;
  r.errors = backend::CompileIntermediate(a);
  r.messages = sink.text;
  std::ifstream in(folder + "/" + module + ".QXW.OBJ", std::ios::binary);
  if (in) r.object.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

Result CompileAwl(const std::string& awl, const std::string& module = "CZ0P01V1") {
  Folder f;
  Sink sink;
  stl::Pass1Options o;
  o.moduleName = module;
  o.projectFolder = f.path;
  std::string source = stl::NormalizeLineEnds(awl);  // pass 1 reads it in place
  stl::Pass1 p(source, o, &sink);
  Result r;
  r.pass1Errors = p.RunA();
  if (!r.pass1Errors) r.pass1Errors = p.RunB();
  if (r.pass1Errors) {
    r.messages = sink.text;
    return r;
  }
  r = BackEnd(p.Intermediate(), f.path, module);
  return r;
}

// Every fixture program of pass 1 that the back end must take.
class PassOneFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(PassOneFixtures, CompileToAnObject) {
  fs::path dir = fs::path(ZVK_STL_FIXTURES) / GetParam();
  Folder f;
  if (fs::exists(dir / "CR.CFG")) fs::copy_file(dir / "CR.CFG", fs::path(f.path) / "CR.CFG");
  Result r = BackEnd(Slurp(dir / "prog.INT"), f.path, "CZ0P01V1");
  EXPECT_EQ(r.errors, 0) << GetParam() << "\n" << r.messages;
  ASSERT_FALSE(r.object.empty());
  // Each object runs: scans with all inputs off, then on, keep the contract and the use map.
  kernel::Kernel k;
  std::string why;
  ASSERT_TRUE(k.Load(r.object, &why)) << why;
  k.SetProgramNumberForTesting(1);
  k.Start();
  for (int scan = 0; scan < 4; ++scan) {
    for (std::uint16_t off = 0; off < 8; ++off) k.WriteByte(off, scan >= 2 ? 0xFF : 0x00);
    k.AdvanceTime(100);
    kernel::ScanResult s = k.Scan();
    if (!s.ran) break;  // a program may stop itself
    ASSERT_TRUE(s.ok) << GetParam() << " scan " << scan << ": " << s.error;
    ASSERT_TRUE(k.useMapViolationsForTesting().empty()) << GetParam() << ": " << k.useMapViolationsForTesting().front();
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PassOneFixtures,
                         ::testing::Values("c01_then_nop", "c02_single_exec", "c03_if_then", "c04_othrw_nop",
                                           "c05_words", "c06_compare", "c07_steps", "c08_calls", "c09_timers", "c10_symbols",
                                           "c11_layout", "c12_fieldbus"));

TEST(PassOneFixtures, OperatorBetweenTwoLoadsIsRefused) {
  // c13 continues a load that already has destinations ("l R1 q R2 + @1 q R3"): no agreed meaning.
  fs::path dir = fs::path(ZVK_STL_FIXTURES) / "c13_load_continued";
  Folder f;
  Result r = BackEnd(Slurp(dir / "prog.INT"), f.path, "CZ0P01V1");
  EXPECT_EQ(r.errors, 1);
  EXPECT_NE(r.messages.find("CZ0P01V1.AWL(4) Syntax error"), std::string::npos) << r.messages;
  EXPECT_TRUE(r.object.empty());
}

class Chain : public ::testing::Test {
 protected:
  void Run(const std::string& awl, const std::string& module = "CZ0P01V1") {
    Result r = CompileAwl(awl, module);
    ASSERT_EQ(r.pass1Errors, 0) << r.messages;
    ASSERT_EQ(r.errors, 0) << r.messages;
    std::string why;
    ASSERT_TRUE(k.Load(r.object, &why)) << why;
    k.SetProgramNumberForTesting(1);
    k.Start();
  }
  void Scan() {
    auto s = k.Scan();
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_TRUE(k.useMapViolationsForTesting().empty()) << k.useMapViolationsForTesting().front();
  }
  kernel::Kernel k;
};

TEST_F(Chain, StepProgramWithNamedStepsRuns) {
  // the pass-1 fixture c07: INIT sets M0.0 and goes on to RUN; E0.0 to STOP; STOP back to INIT
  Run("#INIT;\ndsM0.0\nbRUN;\n#RUN;\nwE0.0\ndbSTOP;\nwE0.1\ndrA0.0\n#STOP;\nwE0.2\ndbinit;\n");
  Scan();
  EXPECT_TRUE(k.ReadBit(1024, 1));  // M0.0
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 2);
  k.WriteBit(512, 1, true);  // A0.0
  k.WriteBit(0, 2, true);    // E0.1
  Scan();
  EXPECT_FALSE(k.ReadBit(512, 1));
  k.WriteBit(0, 1, true);  // E0.0
  Scan();
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 3);
  k.WriteBit(0, 4, true);  // E0.2
  Scan();
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 1);
}

TEST_F(Chain, WordsAndComparisonsRun) {
  Run("wE0.0\ndlR1\n+R2\n*@5\nqR3\nqAW1\nl(R1\n-R2)\n/@-3\nqR5\nlR7\nz7\nqR8\n"
      "wR1\n>@5\ndsM1.0\nfrM1.0\n");
  k.WriteBit(0, 1, true);
  k.WriteWord(21024 + 2, 10);    // R1
  k.WriteWord(21024 + 4, 4);     // R2
  k.WriteWord(21024 + 14, 1234); // R7
  Scan();
  EXPECT_EQ(k.ReadWord(21024 + 6), 30);  // R3 = R1 + R2 * 5
  EXPECT_EQ(k.ReadWord(512 + 2), 30);    // AW1
  EXPECT_EQ(k.ReadWord(21024 + 10), static_cast<std::uint16_t>(-2));  // (10 - 4) / -3
  EXPECT_EQ(k.ReadWord(21024 + 16), 0x1234);
  EXPECT_TRUE(k.ReadBit(1024 + 2, 1));  // M1.0
}

TEST_F(Chain, TimersSeeTheirPresets) {
  Run("wE1.0\ndsT1\nm2.5\nsTE6\nm655.35\n");
  k.WriteBit(2, 1, true);  // E1.0
  Scan();
  EXPECT_EQ(k.ReadWord(23200 + 10 + 2), 250);
  EXPECT_EQ(k.ReadWord(23200 + 60 + 2), 65535);
  ASSERT_GE(k.calls().size(), 2u);
}

}  // namespace
