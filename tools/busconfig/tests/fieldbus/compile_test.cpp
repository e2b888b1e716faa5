// A program with fieldbus operands compiled against the CR.CFG that the configurator saves, and
// its object run in the kernel stand-in.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backend/backend.h"
#include "fieldbus/config.h"
#include "kernel/kernel.h"
#include "recorder.h"
#include "stl/fieldbus.h"
#include "stl/pass1.h"

namespace {

// One object is the sink of both pass 1 and the back end, so their text lands in a single string
// in the order it was said. Log lines are dropped.
struct Sink : backend::MessageSink, stl::Pass1Sink {
  std::string text;
  void Print(std::string_view t, bool) override { text += t; }
  void Log(std::string_view) override {}
  void Message(std::string_view t, bool) override { text += t; }
};

// Handed to the back end as its way to read the folder. The last two calls name no folder and so
// answer for the load before them; keep them after LoadFieldbusConfig.
backend::FieldbusConfig FromCrCfg(const std::string& folder) {
  backend::FieldbusConfig c;
  c.exists = stl::FieldbusConfigExists(folder);
  c.loaded = stl::LoadFieldbusConfig(folder);
  c.openFailed = stl::FieldbusConfigOpenFailed();
  c.table = stl::FieldbusConfigTable();
  return c;
}

// Reads input word 1 bit 7 and 2 bit 3 of the fieldbus, writes output word 1 bit 3.
std::string Program() {
  std::ifstream in(ZVK_STL_FIXTURES "/c12_fieldbus/prog.AWL", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FieldbusCompile : public ::testing::Test {
 protected:
  FieldbusCompile() { cfg.types = {{0x01, 255, 255, "Plain"}, {0x21, 255, 255, "Doubled"}}; }
  // Pass 1 errors, back end errors and the object.
  std::tuple<int, int, std::vector<std::uint8_t>> Compile() {
    Sink sink;
    stl::Pass1Options o;
    o.moduleName = "CZ0P01V1";
    o.projectFolder = dir.Path();
    std::string source = stl::NormalizeLineEnds(Program());
    stl::Pass1 p(source, o, &sink);
    // RunB runs only after a clean RunA. Any pass 1 error returns with zero back end errors and an
    // empty object, because the back end has not run by then.
    int pass1 = p.RunA();
    if (pass1 == 0) pass1 = p.RunB();
    if (pass1 != 0) return {pass1, 0, {}};
    backend::CompileArgs a;
    a.controllerType = "QXW";
    a.intermediateText = p.Intermediate();
    a.projectFolder = dir.Path();
    a.sourcePath = dir.File("CZ0P01V1.AWL");
    a.moduleFileName = "CZ0P01V1.AWL";
    a.sink = &sink;
    a.fieldbus = FromCrCfg;
    const int errors = backend::CompileIntermediate(a);
    // A missing object file leaves the vector empty instead of failing here, so the tests check
    // for an empty object themselves.
    std::ifstream in(dir.File("CZ0P01V1.QXW.OBJ"), std::ios::binary);
    std::vector<std::uint8_t> object;
    if (in) object.assign(std::istreambuf_iterator<char>(in), {});
    messages_ = sink.text;
    return {0, errors, object};
  }
  bctest::Recorder rec;
  bctest::ScratchDir dir;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  // Members are initialised in the order they are declared: messages takes rec and texts, and cfg
  // takes dir and messages, so cfg has to stay below all four.
  fieldbus::Configuration cfg{dir.Path(), messages, [] { return std::uint8_t{9}; }};
  std::string messages_;
};

TEST_F(FieldbusCompile, TheSavedConfigurationCarriesTheProgram) {
  ASSERT_TRUE(cfg.WriteParticipant(1, 0x01, 8, 4, "inputs"));
  ASSERT_TRUE(cfg.WriteParticipant(2, 0x21, 4, 4, "doubled"));  // stored as 8 and 8
  // Compile reads the folder and not cfg, so participants count only once they are saved.
  ASSERT_TRUE(cfg.SaveProject());
  const auto [pass1, errors, object] = Compile();
  ASSERT_EQ(pass1, 0) << messages_;
  ASSERT_EQ(errors, 0) << messages_;
  ASSERT_FALSE(object.empty());
  kernel::Kernel k;
  std::string why;
  ASSERT_TRUE(k.Load(object, &why)) << why;
  k.SetProgramNumberForTesting(1);
  k.Start();
  for (int scan = 0; scan < 3; ++scan) {
    k.AdvanceTime(100);
    const kernel::ScanResult s = k.Scan();
    ASSERT_TRUE(s.ran);
    ASSERT_TRUE(s.ok) << s.error;
  }
}

TEST_F(FieldbusCompile, AnOperandOutsideTheSavedParticipantsIsRefused) {
  // Participant 2 is missing, and participant 1 has no output words.
  ASSERT_TRUE(cfg.WriteParticipant(1, 0x01, 8, 0, ""));
  ASSERT_TRUE(cfg.SaveProject());
  const auto [pass1, errors, object] = Compile();
  EXPECT_GT(pass1, 0);  // pass 1 checks every fieldbus operand against the file
  // Zero does not mean that the back end accepted the program: Compile returned before calling it.
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(object.empty());
}

}  // namespace
