// IO scan tables from .iod scripts: operands, parts, switch positions and errors.
#include "make_fixture.h"

namespace maketest {
namespace {

// The tests write a small .IOD script and hand it straight to ReadIOScanScript, whose first
// argument picks the pass: 1 reads the input part behind ";$CE" into inputScan, 0 the output part
// behind ";$CA" into outputScan. The last argument holds the switch position, the first input word
// and the first output word. Commands and errors add up in the global make state until it is
// cleared, so tests that read more than once either clear it or compare with an earlier count. The
// tests on the plain fixture at the end run whole makes instead.
class IoScanTest : public MakeTest {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    make::MakeState& s = make::GetMakeState();
    s.Clear();
    // Clear also empties the runtime folder setting, and no Make runs here to fill it, so it has
    // to be set after the Clear.
    s.runtimeDir = runtime;
  }
  void Script(const std::string& name, const std::string& parts,
              const std::string& addresses = "$300 $310 $320 $330") {
    // The four plain numbers in front are not addresses. The list starts at the first item written
    // with "$", so switch position 0 means $300.
    Spit(runtime + "/" + name, ";$NE Test module\n;$EA 2 2 16 16 " + addresses + "\n" + parts);
  }
  std::vector<make::ScanCommand>& In() { return make::GetMakeState().inputScan; }
  std::vector<make::ScanCommand>& Out() { return make::GetMakeState().outputScan; }
  int Errors() { return make::GetMakeState().errors; }
};

// The entry "2,10,100" gives switch 2, input word 10 and output word 100. Byte operands count in
// bytes, so eb+2 is 2 * 10 + 2 = 22 and ab+1 is 2 * 100 + 1 = 201, while aw-$10 is 100 - 16 = 84.
// <addr> is the third address, $320. The second operand has 16 bits, so -5 is kept as 0xFFFB.
TEST_F(IoScanTest, OperandForms) {
  struct Case {
    const char* line;
    std::uint16_t opcode;
    std::uint32_t op1;
    std::uint16_t op2;
  };
  const Case cases[] = {
      {"INPUTMOVEWORDIO <eb+2> <addr>", 3, 22, 0x320},
      {"inputmovewordio <aw-$10> 5", 3, 84, 5},
      {"  ADD $FFFF -5", 33, 0xFFFF, 0xFFFB},
      {"\tPUSH < ab+1> <ew>", 10, 201, 10},
      {"80 1 2", 80, 1, 2},
  };
  Script("T.IOD", ";$CE\n" + std::string(cases[0].line) + "\n" + cases[1].line + "\n" + cases[2].line + "\n" +
                      cases[3].line + "\n" + cases[4].line + "\n; comment\n\n");
  make::ReadIOScanScript(1, "T.IOD", "2,10,100");
  EXPECT_EQ(Errors(), 0) << Transcript();
  ASSERT_EQ(In().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(In()[i].opcode, cases[i].opcode);
    EXPECT_EQ(In()[i].op1, cases[i].op1);
    EXPECT_EQ(In()[i].op2, cases[i].op2);
  }
  EXPECT_TRUE(make::GetMakeState().ioTablePresent);
  EXPECT_EQ(Transcript(), "Input Module:  T.IOD , 2 , 10 , 100\r\n");
}

TEST_F(IoScanTest, InvalidLinesAreSkippedAndCounted) {
  // ORDER reads as OR followed by DER; a missing ">"; an unknown key word; an unknown mnemonic;
  // a blank before the sign.
  Script("T.IOD", ";$CE\nORDER 1 2\nPUSH <ew 1\nPUSH <xy> 1\nFOO 1 2\nPUSH 1\nPUSH <ew +1> 1\nPOP 1 2\n");
  make::ReadIOScanScript(1, "T.IOD", "0,0,0");
  EXPECT_EQ(Errors(), 6);
  ASSERT_EQ(In().size(), 1u);
  EXPECT_EQ(In()[0].opcode, 9);
}

// Passes pick their own part and ignore the other. In BOTH.IOD the second ";$CA" block is not
// read: the output pass has ended at ";$CE", so NOT does not appear.
TEST_F(IoScanTest, PartsAndPasses) {
  Script("IN.IOD", ";$CE\nPUSH 1 2\nPOP 3 4\n");
  make::ReadIOScanScript(0, "IN.IOD", "0,0,0");
  EXPECT_EQ(Errors(), 0);
  EXPECT_TRUE(Out().empty()) << "an input-only script adds nothing to the output pass";
  Script("BOTH.IOD", ";$CA\nPUSH 5 6\n;$CE\nPOP 1 1\n;$CA\nNOT 7 8\n");
  make::ReadIOScanScript(0, "BOTH.IOD", "0,0,0");
  make::ReadIOScanScript(1, "BOTH.IOD", "0,0,0");
  ASSERT_EQ(Out().size(), 1u) << "the output part ends at the input marker";
  EXPECT_EQ(Out()[0].opcode, 10);
  ASSERT_EQ(In().size(), 1u);
  EXPECT_EQ(In()[0].opcode, 9);
}

TEST_F(IoScanTest, EntryAndSwitchErrors) {
  // Three addresses make position 3 an error here, although it would be valid with the default
  // four.
  Script("T.IOD", ";$CE\nPUSH 1 2\n", "$300 $310 $320");
  struct Case {
    const char* module;
    const char* rest;
    const char* message;
  };
  const Case cases[] = {
      {"", "0,0,0", "*ERROR: Invalid entry in IO scan table of this project\r\n"},
      {"T.IOD", "0,0", "*ERROR: Invalid entry in IO scan table of this project\r\n"},
      {"T.IOD", "16,0,0", "*ERROR: Invalid IO module switch position\r\n"},
      {"T.IOD", "3,0,0", "*ERROR: Invalid IO module switch position\r\n"},  // three addresses only
      {"NONE.IOD", "0,0,0", "*ERROR: Cannot read IO scan description (.IOD) for NONE.IOD\r\n"},
      {"../QXW.IOD", "0,0,0", "*ERROR: Cannot read IO scan description (.IOD) for ../QXW.IOD\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + "," + c.rest);
    {
      // The transcript is shared under this mutex, so it is cleared under the lock. An old message
      // would otherwise satisfy the search for the next case.
      std::lock_guard lock(mutex_);
      transcript.clear();
    }
    // The state is not cleared between cases, so each one is measured against the count before it.
    const int before = Errors();
    make::ReadIOScanScript(1, c.module, c.rest);
    EXPECT_EQ(Errors(), before + 1);
    EXPECT_NE(Transcript().find(c.message), std::string::npos) << Transcript();
  }
  // None of the failed reads left a command behind, which also makes the size of 1 below
  // meaningful.
  EXPECT_TRUE(In().empty());
  make::ReadIOScanScript(1, "t.iod", "2,0,0");
  EXPECT_EQ(In().size(), 1u) << "the script name matches without regard to case";
}

TEST_F(IoScanTest, AddressLines) {
  // The base address of the switch position reaches the command through <addr>.
  struct Case {
    const char* head;  // the lines before the input part
    int sw;
    bool ok;
    std::uint32_t addr;
    const char* message;
  };
  // The last address line before the part counts, so the two-line case gives $510 and an empty
  // second line spoils a good first one. A bad number fails the script even when the switch
  // selects another address, as with $31x at position 0. At most sixteen addresses are read, so a
  // seventeenth or "junk" in its place does no harm. Address 0 is a valid value, not a sign of a
  // missing one.
  const Case cases[] = {
      {";$NE Two lines\n;$EA $300 $310\n;$EA $500 $510\n", 1, true, 0x510, ""},
      {";$EA 2 2 16 16 $300 784 $3a0\n", 1, true, 784, ""},
      {";$EA 2 2 16 16 $300 784 $3a0\n", 2, true, 0x3A0, ""},
      {";$EA $0 $310\n", 0, true, 0, ""},
      {";$EA\t$300\t\t$310\r\n", 1, true, 0x310, ""},
      {";$EA $300 $310 $320 $330 $340 $350 $360 $370 $380 $390 $3A0 $3B0 $3C0 $3D0 $3E0 $3F0 $400\n", 15, true,
       0x3F0, ""},
      {";$EA $300 $310 $320 $330 $340 $350 $360 $370 $380 $390 $3A0 $3B0 $3C0 $3D0 $3E0 $3F0 junk\n", 15, true,
       0x3F0, ""},
      {";$NE No address line\n", 0, false, 0, "*ERROR: Invalid IO scan script\r\n"},
      {";$EA 2 2 16 16\n", 0, false, 0, "*ERROR: Invalid IO scan script\r\n"},
      {";$EA $300 $31x\n", 0, false, 0, "*ERROR: Invalid IO scan script\r\n"},
      {";$EA $300 $\n", 0, false, 0, "*ERROR: Invalid IO scan script\r\n"},
      {";$EA $300 $310\n;$EA\n", 0, false, 0, "*ERROR: Invalid IO scan script\r\n"},
      {";$EA $300 $310\n", 2, false, 0, "*ERROR: Invalid IO module switch position\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.head) + " switch " + std::to_string(c.sw));
    make::GetMakeState().Clear();
    make::GetMakeState().runtimeDir = runtime;
    {
      std::lock_guard lock(mutex_);
      transcript.clear();
    }
    // The address line behind the input part must not affect the input pass, which is why its
    // values differ from those in each head.
    Spit(runtime + "/A.IOD", std::string(c.head) + ";$CE\nPUSH <addr> 0\n;$EA $900 $910\n;$CA\nPOP <addr> 0\n");
    make::ReadIOScanScript(1, "A.IOD", std::to_string(c.sw) + ",0,0");
    if (c.ok) {
      EXPECT_EQ(Errors(), 0) << Transcript();
      ASSERT_EQ(In().size(), 1u);
      EXPECT_EQ(In()[0].op1, c.addr);
    } else {
      EXPECT_EQ(Errors(), 1);
      EXPECT_TRUE(In().empty());
      EXPECT_NE(Transcript().find(c.message), std::string::npos) << Transcript();
    }
  }
  // An address line inside the input part counts for the output part behind it.
  make::GetMakeState().Clear();
  make::GetMakeState().runtimeDir = runtime;
  // This reads the A.IOD left by the last case. Switch 1 picks $910 from the later line, not $310
  // from the head.
  make::ReadIOScanScript(0, "A.IOD", "1,0,0");
  EXPECT_EQ(Errors(), 0) << Transcript();
  ASSERT_EQ(Out().size(), 1u);
  EXPECT_EQ(Out()[0].op1, 0x910u);
}

// Two reads offer 1200 commands. The table stops at its bound, and the overflow is reported once,
// not for each dropped command.
TEST_F(IoScanTest, TableBoundIsAnError) {
  std::string lines = ";$CE\n";
  for (int i = 0; i < 600; ++i) lines += "PUSH 1 2\n";
  Script("T.IOD", lines);
  make::ReadIOScanScript(1, "T.IOD", "0,0,0");
  make::ReadIOScanScript(1, "T.IOD", "1,0,0");
  EXPECT_EQ(In().size(), make::kMaxScanCommands);
  EXPECT_EQ(Errors(), 1);
  EXPECT_NE(Transcript().find("*ERROR: Too many commands in IO scan table\r\n"), std::string::npos);
}

// The make goes through the project's entries once for the inputs and once for the outputs. The
// good entry gives two input commands and one output command, and "BAD" beside it does not stop
// either pass.
TEST_F(MakeTest, ProjectEntriesAreReadTwiceAndWrittenAsRecords) {
  Project().WriteString("QXW_IO", "IO_1", "BAD");
  Make();
  EXPECT_EQ(make::GetMakeErrorCount(), 2) << "an invalid entry counts in both passes";
  const std::string t = Transcript();
  EXPECT_NE(t.find("Input Module:  QXW.IOD , 0 , 0 , 0\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Output Module:  QXW.IOD , 0 , 0 , 0\r\n"), std::string::npos) << t;
  EXPECT_EQ(make::GetMakeState().inputScan.size(), 2u);
  EXPECT_EQ(make::GetMakeState().outputScan.size(), 1u);
  EXPECT_EQ(make::GetMakeState().outputScan[0].op1, 0x304u);
}

// The project lists MODBUSTCP alone, and the make adds QXWQJV behind it. The other two scripts
// exist but stay out, which the count of 2 shows.
TEST_F(MakeTest, QxwxHasNoScanTablesAndAddsTheRemoteIoDriver) {
  ASSERT_TRUE(core::CreateProject("Rio", "QXWX", "x"));
  ASSERT_TRUE(Project().Open("Rio"));
  // Opening another project changes the folder, so the fixture's copy must follow before modules
  // are added.
  folder = Project().GetFolder();
  Spit(prog + "/RUNTIME.QXWX/ZVKPCR22.EXE", "k");
  for (const char* d : {"MODBUSTCP", "TCPIPQJV", "WEB_SRVR"})
    Spit(prog + "/RUNTIME.QXWX/" + std::string(d) + ".DMK", "[DRIVER]\nDRIVERNO=" + std::to_string(d[0]) + "\n");
  Spit(prog + "/RUNTIME.QXWX/QXWQJV.DMK", "[DRIVER]\nDRIVERNO=49\n");
  Project().WriteString("QXWX_DRV", std::nullopt, std::nullopt);
  Project().WriteString("QXWX_DRV", "DRV_0", "MODBUSTCP");
  AddModule(core::kKindProgram, 0, kProgram);
  Make();
  const std::string t = Transcript();
  EXPECT_EQ(t.find("Module:  "), std::string::npos) << t;
  EXPECT_EQ(t.find("No IO scan table"), std::string::npos);
  ASSERT_EQ(make::GetMakeState().drivers.size(), 2u) << t;
  EXPECT_EQ(make::GetMakeState().drivers.back().name, "QXWQJV");
  EXPECT_NE(t.find("sorting used Drivers\r\n"), std::string::npos);
}

}  // namespace
}  // namespace maketest

namespace maketest {
namespace {

TEST_F(MakeTest, EntriesBehindAGapAreMadeToo) {
  Project().WriteString("QXW_IO", "IO_2", "QXW.IOD,1,4,4");
  AddModule(core::kKindProgram, 0, kProgram);
  Make();
  EXPECT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  EXPECT_NE(Transcript().find("Input Module:  QXW.IOD , 1 , 4 , 4\r\n"), std::string::npos) << Transcript();
  // Each of the two modules brings the two input commands of QXW.IOD. A loop that stopped at the
  // missing IO_1 would give 2.
  EXPECT_EQ(make::GetMakeState().inputScan.size(), 4u);
}

}  // namespace
}  // namespace maketest
