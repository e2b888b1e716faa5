/*
 * Sends text commands to a simulated I/O terminal and compares the replies, refusals and changed
 * state. TerminalTest fills one terminal by hand through a pointer into a running controller, so a
 * test can set a field and read it by command, or write by command and look at the field. The
 * option tests start a controller from option strings instead and see only its replies. Commands
 * go straight into Execute with the prefix "!49". WriteCommands is one sequence: its later
 * expectations depend on the earlier writes.
 */
#include <gtest/gtest.h>

#include <string>

#include "raw_client.h"
#include "sim/rio_terminal.h"
#include "sim/commands.h"
#include "sim/controller.h"

namespace {

using sim::Reply;

struct TerminalTest : ::testing::Test {
  void SetUp() override {
    sim::Options o;
    o.udpAddress = simtest::Loopback(142);
    fixture = std::make_unique<simtest::SimFixture>(o);
    // A fatal failure here keeps the test body from running, so no test touches a controller that
    // did not start.
    ASSERT_TRUE(fixture->started) << fixture->error;
    t = sim::rio::TerminalOfForTesting(*fixture->controller);
    ASSERT_TRUE(t);
    sim::rio::Module node;
    node.code = 208;
    node.terminalId = 7;
    node.type = "BN-208";
    node.description = "Bus node";
    node.inputs = 1, node.inputWidth = 8, node.inputKind = 2;
    node.outputs = 2, node.outputWidth = 8, node.outputKind = 2;
    node.iw = 128, node.ow = 128;
    node.paramCount = 4;
    node.params[1] = 0x12;
    node.revision = 3;
    node.serial = 0x01020304;
    node.diag = {1, 2, 3, 4};
    node.paramLines.push_back({1, 64, 0, 0, 8});
    node.Fit();
    node.out[1].idleSet = false;
    node.out[0].fail = 5;
    // Channel diagnosis lists the input first and the two outputs after it, so these two values
    // give "=9=0=8" for "DS0.0-", and "DS0.2-" starts at the last output.
    node.in[0].diag = 9;
    node.out[1].diag = 8;
    t->modules.push_back(node);
    t->info[3] = 33;
    t->sysParams[2] = 44;
    t->configLines.push_back({1, 0, 0, 8});
    t->trace.push_back({1, 2, 3, 4, 5, 6, 0, 1, 9, 0});
    t->errorTexts[5] = "Short circuit";
    t->paramTexts[1] = {"Filter", {{5, 0x30, 32, 0x81, 1}}};
  }
  // The reply text, or "ERR" / "SILENT".
  std::string Ask(const std::string& command) {
    Reply r = fixture->controller->Execute(sim::Transport::Udp, "!49" + command);
    if (r.kind == Reply::Kind::Error) return "ERR";
    if (r.kind == Reply::Kind::Silent) return "SILENT";
    return r.text;
  }
  std::unique_ptr<simtest::SimFixture> fixture;
  std::shared_ptr<sim::rio::Terminal> t;
};

TEST_F(TerminalTest, ReadCommands) {
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"DL", "=D,M,FO,F,ID,I,P"},
      {"DS", "=0,0,0,0,0,0,0,0"},
      {"PC", "=1"},
      {"PC1", "=1,0,0,8"},
      {"PC2", "ERR"},
      {"PS", "=0"},
      {"DO3", "=33"},
      {"DO4402", "=44"},
      {"DO29", "=3"},     // revision of slot 0 at 16 + 13
      {"DO31", "=4"},     // its parameter byte count
      {"DO784-", "=1=2=3=4"},
      {"FE", "=0"},
      {"DM", "=1"},
      {"DM0", "=208,7,BN-208,Bus node"},
      {"DM1", "ERR"},
      {"DME0", "=1, 8, 2"},
      {"DMA0", "=2, 8, 2"},
      {"QM0", "=128,128"},
      {"PI0.1.0.8", "=18"},
      {"PI0", "=1"},
      {"PI0.1", "=1,64,0,0,8"},
      {"DS0", "=1,2,3,4"},
      {"DS0.0-", "=9=0=8"},
      {"DS0.2-", "=8"},
      {"FA0.0", "=d"},
      {"FE0.0", "=d"},
      {"FI0.1", "=x"},
      {"FS0.0", "=5"},
      {"FI0.2", "ERR"},
      {"DA0.1", "=0"},
      {"TD", "=0=0=0"},
      {"T", "=0, 0, 0, 0, 0"},
      {"TE", "=1"},
      {"T0", "=1, 2, 3, 4, 5, 6, 0, 1, 9, 0"},
      {"T1", "ERR"},
      {"QF5", "=Short circuit"},
      {"QF6", "ERR"},
      {"QP1", "=Filter,1"},
      {"QP1.0", "=5,48,32,129,1"},
      {"XY", "ERR"},
      {"DM0x", "ERR"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.command), c.reply) << c.command;
}

TEST_F(TerminalTest, WriteCommands) {
  EXPECT_EQ(Ask("FI=2"), "");
  EXPECT_EQ(Ask("FI"), "=2");
  EXPECT_EQ(Ask("FS0.1=7"), "");
  EXPECT_EQ(Ask("FS0.1"), "=7");
  // An idle value written as d reads back as x, unlike FA below, where a dropped value reads d.
  EXPECT_EQ(Ask("FI0.0=d"), "");
  EXPECT_EQ(Ask("FI0.0"), "=x");
  EXPECT_EQ(Ask("FA0.1=3"), "");
  EXPECT_EQ(Ask("FA0.1"), "=3");
  // Drops the settings of slot 0, so FA0.1 goes from 3 back to d.
  EXPECT_EQ(Ask("FEC0"), "");
  EXPECT_EQ(Ask("FA0.1"), "=d");
  EXPECT_EQ(Ask("PS2.0.8=99"), "");
  EXPECT_EQ(Ask("DO4402"), "=99");
  EXPECT_EQ(Ask("TD=1,2,3"), "");
  EXPECT_EQ(Ask("TD"), "=1=2=3");
  // Three bytes as two little-endian words; the extra byte of the odd count is ignored.
  EXPECT_EQ(Ask("PI0.4.0.24=513,65283"), "");
  // 513 is 0x0201, giving bytes 1 and 2; 65283 is 0xFF03, giving 3, while its 0xFF is dropped and
  // byte 7 stays 0.
  EXPECT_EQ(Ask("PI0.4.0.8"), "=1");
  EXPECT_EQ(Ask("PI0.5.0.8"), "=2");
  EXPECT_EQ(Ask("PI0.6.0.8"), "=3");
  EXPECT_EQ(Ask("PI0.7.0.8"), "=0");
  EXPECT_EQ(Ask("PI0.62.0.24=1,2"), "ERR");  // past the 64 bytes
  EXPECT_EQ(Ask("PI0.0.0.16=1,2"), "ERR");   // wrong word count
  EXPECT_EQ(Ask("TC"), "");
  EXPECT_EQ(Ask("TE"), "=0");
  EXPECT_EQ(Ask("FI=x"), "ERR");
  // The log holds accepted writes only, in order and without the prefix; the three refused
  // commands and the reads are absent. A new accepted write above must be added here.
  EXPECT_EQ(t->writes, (std::vector<std::string>{"FI=2", "FS0.1=7", "FI0.0=d", "FA0.1=3", "FEC0", "PS2.0.8=99",
                                                 "TD=1,2,3", "PI0.4.0.24=513,65283", "TC"}));
}

TEST_F(TerminalTest, FaultKnobs) {
  // The two counts replace the real ones, which are still one module and one trace entry. The sets
  // and the map below match the whole command: "DS" is silent while "DS0.0-" still answers.
  t->moduleCountReply = 48;
  t->traceCountReply = 45;
  // One channel per reply cuts the fixture's "=9=0=8" to "=9".
  t->channelDiagPerReply = 1;
  t->silent.insert("DS");
  t->errors.insert("QM0");
  t->replies["DM0"] = "garbage";
  EXPECT_EQ(Ask("DM"), "=48");
  EXPECT_EQ(Ask("TE"), "=45");
  EXPECT_EQ(Ask("DS0.0-"), "=9");
  EXPECT_EQ(Ask("DS"), "SILENT");
  EXPECT_EQ(Ask("QM0"), "ERR");
  EXPECT_EQ(Ask("DM0"), "garbage");
}

}  // namespace

namespace {

// A terminal command's reply text, or "ERR".
std::string Ask(sim::Controller& controller, const std::string& command) {
  Reply r = controller.Execute(sim::Transport::Udp, "!49" + command);
  // Silence counts as "ERR" here too, unlike in the fixture's Ask.
  return r.kind == Reply::Kind::Text ? r.text : std::string("ERR");
}

// The terminal filled from the command line's options, as zvksim's --ext gives them.
TEST(TerminalOptions, ModulesAndDiagnosisFromTheOptions) {
  sim::Options o;
  o.udpAddress = simtest::Loopback(143);
  // 999 and bad are skipped without leaving a gap, so 20 lands in slot 3 and the count is 4.
  o.extensions["rio.modules"] = "208,10,130,999,20,bad";
  // Each item is a slot, then its first two diagnosis bytes. 130 is 0x82, and its low bits pick
  // channel 2, which reads 5 in "DS2.0-". Slot 9 does not exist.
  o.extensions["rio.diag"] = "2:130:5,3:0:200,9:1:1";
  simtest::SimFixture fixture(o);
  ASSERT_TRUE(fixture.started) << fixture.error;
  const auto ask = [&](const std::string& command) { return Ask(*fixture.controller, command); };
  // In the QM replies -1 stands for a direction the module lacks: slot 2 has only inputs, slot 3
  // only outputs.
  const std::pair<const char*, const char*> cases[] = {
      {"DM", "=4"},          {"DM0", "=208,2,BN-208,Bus node"}, {"DM1", "=10,3,DI-8,Digital inputs"},
      {"DM2", "=130,4,AI-4,Analog inputs"}, {"DM3", "=20,5,DO-8,Digital outputs"}, {"DM4", "ERR"},
      {"QM0", "=128,128"},   {"QM2", "=1,-1"},                  {"QM3", "=-1,0"},
      {"DME2", "=4, 16, 3"}, {"DS2", "=130,5,0,0"},              {"DS3", "=0,200,0,0"},
      {"DS2.0-", "=0=0=5=0"}, {"QF200", "=Module missing"},       {"QF5", "=Short circuit"},
  };
  for (const auto& [command, reply] : cases) EXPECT_EQ(ask(command), reply) << command;
}

// Lines, texts, information bytes and trace entries from the options; items of the wrong shape,
// of a missing slot or with an impossible field are passed over.
TEST(TerminalOptions, LinesTextsAndTraceFromTheOptions) {
  sim::Options o;
  o.udpAddress = simtest::Loopback(143);
  o.extensions["rio.modules"] = "208,10";
  // The first field is the slot. Two lines survive: slot 4 is missing, bit 9 does not fit in a
  // byte, and the last item is too short.
  o.extensions["rio.params"] = "1:9:128:0:0:8,1:7:64:1:0:16,4:1:0:0:0:8,1:2:3:4:9:8,1:2:3";
  // x is no number and 12 has no text, so both are dropped. a/b gives two bit texts, sent as 97,0
  // and 98,0.
  o.extensions["rio.paramtexts"] = "7:Filter,9:Bits:a/b,x:Nothing,12";
  o.extensions["rio.sysparams"] = "3:1:0:8,3:1:0:33";
  o.extensions["rio.sysconfig"] = "4:0:0:16";
  o.extensions["rio.info"] = "1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:300";
  o.extensions["rio.trace"] = "0:1:2:3:4:0:1:130:5:0,1:2:3";
  simtest::SimFixture fixture(o);
  ASSERT_TRUE(fixture.started) << fixture.error;
  const auto ask = [&](const std::string& command) { return Ask(*fixture.controller, command); };
  const std::pair<const char*, const char*> cases[] = {
      {"PI1", "=2"},
      {"PI1.1", "=9,128,0,0,8"},
      {"PI1.2", "=7,64,1,0,16"},
      {"PI0", "=0"},
      {"PS", "=1"},
      {"PS1", "=3,1,0,8"},
      {"PC1", "=4,0,0,16"},
      {"DO15", "=44"},  // the low byte of 300
      {"DO0-", "=1=2=3=4"},
      {"TE", "=1"},
      {"T0", "=0, 1, 2, 3, 4, 0, 1, 130, 5, 0"},
      {"QP7", "=Filter"},
      // Format 64 in a field of 8 bits, the bits 0 and 1 with their texts.
      {"QP9", "=Bits,1"},
      {"QP9.0", "=8,48,64,2,0,1,97,0,98,0"},
      {"QP12", "ERR"},
      {"QF2", "=Wire fracture"},
  };
  for (const auto& [command, reply] : cases) EXPECT_EQ(ask(command), reply) << command;
}

}  // namespace
