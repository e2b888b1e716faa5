// The scan of the simulated controller: run files with hand-written modules loaded through the
// download's commands, read and changed through the operand commands, faults that stop one
// program while the rest and the command interpreter go on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "raw_client.h"
#include "sim/controller.h"
#include "sim/runfile.h"
#include "sim/scan.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string Record(unsigned type, const std::string& data) {
  unsigned sum = 0;
  for (unsigned char c : data) sum += c;
  return U16(type | 0x8000) + U16(static_cast<unsigned>(data.size()) + 2) + U16(sum & 0xFFFF) + data;
}

// A module as the linker puts it into the run file: header (jump, size, identifier) and code.
std::string Module(char kind, int number, const Bytes& code) {
  std::string h(128, '\0');
  h[0] = static_cast<char>(0xEB), h[1] = 0x7E, h[6] = 2;
  const std::string size = U16(static_cast<unsigned>(128 + code.size()));
  h[0x18] = size[0], h[0x19] = size[1];
  h[0x1E] = static_cast<char>(number), h[0x1F] = kind;
  return h + std::string(code.begin(), code.end());
}

std::string RunFile(const std::vector<std::string>& modules, unsigned runFlags = 0) {
  std::string r = Record(4, U16(0x0226)) + Record(13, std::string("SCAN") + '\0');
  for (const auto& m : modules) r += Record(1, m);
  std::string mode = U16(runFlags) + std::string(30, '\0');
  return r + Record(7, mode) + std::string(4, '\0');
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes v;
  for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// push bp, si, di, ds; mov bp,sp; push cs; call $+3; sub word [bp-4],138; les di,[bp-4];
// lds si,es:[di+8]
const Bytes kEntry = {0x55, 0x56, 0x57, 0x1E, 0x89, 0xE5, 0x0E, 0xE8, 0x00, 0x00, 0x81,
                      0x6E, 0xFC, 0x8A, 0x00, 0xC4, 0x7E, 0xFC, 0x26, 0xC5, 0x75, 0x08};
const Bytes kExit = {0x89, 0xEC, 0x1F, 0x5F, 0x5E, 0x5D, 0xCA, 0x04, 0x00};
// AW0 := EW0 (mov ax,[si]; mov [si+512],ax)
const Bytes kCopyInputs = {0x8B, 0x04, 0x89, 0x84, 0x00, 0x02};
// MW0 := MW0 + 1; MW1 := MW0 (inc word [si+1024]; mov ax,[si+1024]; mov [si+1026],ax)
const Bytes kCount = {0xFF, 0x84, 0x00, 0x04, 0x8B, 0x84, 0x00, 0x04, 0x89, 0x84, 0x02, 0x04};
// calls CFM 3: push 3; call far es:[di+2Ch]; les di,[bp-4]
const Bytes kCallCfm3 = {0xB8, 0x03, 0x00, 0x50, 0x26, 0xFF, 0x5D, 0x2C, 0xC4, 0x7E, 0xFC};
// AW1 := 7 (mov word [si+514],7)
const Bytes kSetAw1 = {0xC7, 0x84, 0x02, 0x02, 0x07, 0x00};

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Options o;
    o.extensions["scan.cycle"] = "0";  // the test steps the scans
    fixture = std::make_unique<simtest::SimFixture>(o);
    ASSERT_TRUE(fixture->started) << fixture->error;
    scan = sim::Scan::Of(*fixture->controller);
    ASSERT_NE(scan, nullptr);
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(fixture->drives / "B" / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  sim::Reply Run(const std::string& command) { return fixture->controller->Execute(sim::Transport::Udp, command); }
  std::string Ok(const std::string& command) {
    sim::Reply r = Run(command);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << command << ": " << r.text;
    return r.text;
  }
  void LoadAndRun(const std::vector<std::string>& modules) {
    Put("PROJECT.RUN", RunFile(modules));
    ASSERT_EQ(Ok("LPB:\\PROJECT.RUN"), " ");
    ASSERT_EQ(Ok("R"), " ");
  }
  std::unique_ptr<simtest::SimFixture> fixture;
  sim::Scan* scan = nullptr;
};

TEST_F(Scan, ProgramComputesOutputsFromInputsSetByCommands) {
  LoadAndRun({Module('P', 1, Join({kEntry, kCopyInputs, kExit}))});
  EXPECT_EQ(Ok("MEW0=$1234"), " ");
  EXPECT_EQ(Ok("DAW0"), "=0") << "nothing happens between scans";
  scan->Step();
  EXPECT_EQ(Ok("DAW0"), "=4660");
  EXPECT_EQ(Ok("DA0.2"), "=1");
  EXPECT_EQ(Ok("DA0.0"), "=0");
  EXPECT_EQ(Ok("ME0.0=1"), " ");
  scan->Step();
  EXPECT_EQ(Ok("DAW0-").substr(0, 12), "=4661=0=0=0=");
  EXPECT_EQ(Ok("DP1"), "=1,0,3,0,0,0");
  EXPECT_EQ(Ok("DP2"), "=2,0,0,0,0,0") << "no such program";
  // Stopped, the program computes nothing; R starts it again.
  EXPECT_EQ(Ok("S"), " ");
  EXPECT_EQ(Ok("MEW0=9"), " ");
  scan->Step(3);
  EXPECT_EQ(Ok("DAW0"), "=4661");
  EXPECT_EQ(Ok("DP1"), "=1,0,0,0,0,0");
  EXPECT_EQ(Ok("R"), " ");
  scan->Step();
  EXPECT_EQ(Ok("DAW0"), "=9");
}

TEST_F(Scan, CfmCallRunsTheCalledModule) {
  LoadAndRun({Module('P', 0, Join({kEntry, kCallCfm3, kExit})), Module('F', 3, Join({kEntry, kSetAw1, kExit}))});
  scan->Step();
  EXPECT_EQ(Ok("DAW1"), "=7");
  EXPECT_EQ(Ok("DF"), "=0,0,0,");
}

struct FaultCase {
  const char* name;
  Bytes code;
  int error;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public Scan, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, StopOnlyTheFaultyProgramWithItsErrorNumber) {
  // Program 0 counts; program 2 is the faulty one.
  LoadAndRun({Module('P', 0, Join({kEntry, kCount, kExit})), Module('P', 2, GetParam().code)});
  scan->Step(3);
  EXPECT_EQ(Ok("DF"), "=" + std::to_string(GetParam().error) + ",2,0,");
  EXPECT_EQ(Ok("DP2"), "=2,0,0,0,0,0") << "the faulty program is stopped";
  EXPECT_EQ(Ok("DP0"), "=0,0,3,0,0,0");
  EXPECT_EQ(Ok("DMW0"), "=3") << "the other program ran every scan";
  EXPECT_EQ(Ok("MF=0"), " ");
  EXPECT_EQ(Ok("DF"), "=0,0,0,");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(FaultCase{"runsAway", Join({kEntry, {0xEB, 0xFE}}), sim::scanerror::kCycleTime},
                      // mov es:[di+40h],ax: a service pointer of its own header
                      FaultCase{"writesItsHeader", Join({kEntry, {0x26, 0x89, 0x45, 0x40}, kExit}),
                                sim::scanerror::kOperandAccess},
                      FaultCase{"losesSi", Join({kEntry, {0x31, 0xF6, 0x89, 0xEC, 0x1F, 0x5F, 0x58, 0x5D, 0xCA, 0x04, 0x00}}),
                                sim::scanerror::kCallingContract},
                      FaultCase{"callsAMissingCfm", Join({kEntry, kCallCfm3, kExit}), sim::scanerror::kModuleMissing},
                      FaultCase{"dividesByZero", Join({kEntry, {0x31, 0xDB, 0xF7, 0xFB}, kExit}), sim::scanerror::kDivision}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scan, CfmThatBreaksTheContractStopsItsCaller) {
  LoadAndRun({Module('P', 4, Join({kEntry, kCallCfm3, kExit})),
              // mov si,1234h on the way out
              Module('F', 3, Join({kEntry, {0xBE, 0x34, 0x12, 0x89, 0xEC, 0x1F, 0x5F, 0x58, 0x5D, 0xCA, 0x04, 0x00}}))});
  scan->Step();
  EXPECT_EQ(Ok("DF"), "=" + std::to_string(sim::scanerror::kCallingContract) + ",4,0,");
}

TEST_F(Scan, DamagedRunFileIsRefusedAndTheOldProjectKeepsRunning) {
  LoadAndRun({Module('P', 0, Join({kEntry, kCount, kExit}))});
  scan->Step(2);
  const std::string good = RunFile({Module('P', 0, Join({kEntry, kCopyInputs, kExit}))});
  std::string flipped = good;
  flipped[40] ^= 1;  // inside the module record: its checksum fails
  const std::string cases[] = {
      flipped,
      good.substr(0, good.size() - 10),                                      // truncated
      RunFile({Module('P', 0, kExit), Module('P', 0, kExit)}),              // one program twice
      RunFile({std::string("\xEB\x7E") + std::string(40, '\0')}),           // a header cut short
      RunFile({Module('X', 1, kExit)}),                                      // no kind of module
  };
  for (const auto& bytes : cases) {
    Put("NEW.RUN", bytes);
    const sim::Reply r = Run("LPB:\\NEW.RUN");
    EXPECT_EQ(r.kind, sim::Reply::Kind::Error) << r.text;
    std::string why;
    EXPECT_FALSE(sim::ParseRunFile(bytes, &why).has_value() && scan->LoadRunFile(bytes, &why, true));
  }
  scan->Step(2);
  EXPECT_EQ(Ok("DMW0"), "=4") << "the old project went on";
  fixture->controller->WithModel([](sim::Model& m) { EXPECT_EQ(m.identity.project, "SCAN"); });
}

TEST_F(Scan, TimersCountTheScanClock) {
  LoadAndRun({Module('P', 0, Join({kEntry, kExit}))});
  EXPECT_EQ(Ok("MTV3=5"), " ");
  EXPECT_EQ(Ok("MT3=1"), " ");
  EXPECT_EQ(Ok("DTS3"), "=$01,5,5,0");
  scan->Step(4);  // 10 ms a scan: 4 hundredths
  EXPECT_EQ(Ok("DT3"), "=1");
  EXPECT_EQ(Ok("DTW3"), "=1");
  scan->Step();
  EXPECT_EQ(Ok("DT3"), "=0");
  EXPECT_EQ(Ok("MZV2=10"), " ");
  EXPECT_EQ(Ok("MZW2=4"), " ");
  EXPECT_EQ(Ok("MZ2=1"), " ");
  EXPECT_EQ(Ok("DZ2"), "=1=10=4,");
}

// "DTS" carries the kind of the timer's last start in bits 8-9 (0 pulse, 1 on delay, 2 off
// delay) beside the status byte, as the Timers page reads it.
TEST_F(Scan, TimerStatusCarriesTheModeOfItsStart) {
  LoadAndRun({Module('P', 0, Join({kEntry, kExit}))});
  struct Case {
    const char* start;
    int timer;
    const char* status;
  };
  const Case cases[] = {
      {nullptr, 9, "=$00,5,0,0"},     // never started: pulse, off
      {"MT%d=1", 3, "=$01,5,5,0"},    // pulse: the bit at once
      {"MTE%d=1", 4, "=$102,5,5,0"},  // on delay: the start mark, the bit when it runs out
      {"MTA%d=1", 5, "=$202,5,5,0"},  // off delay
  };
  char command[32];
  for (const Case& c : cases) {
    std::snprintf(command, sizeof command, "MTV%d=5", c.timer);
    EXPECT_EQ(Ok(command), " ");
    if (c.start) {
      std::snprintf(command, sizeof command, c.start, c.timer);
      EXPECT_EQ(Ok(command), " ");
    }
    std::snprintf(command, sizeof command, "DTS%d", c.timer);
    EXPECT_EQ(Ok(command), c.status) << c.timer;
  }
  // The kind stays when the timer runs out or is reset.
  scan->Step(6);
  EXPECT_EQ(Ok("DTS4"), "=$103,5,0,0");
  EXPECT_EQ(Ok("MT5=0"), " ");
  EXPECT_EQ(Ok("DTS5"), "=$200,5,0,0");
}

// The error word is signed: what "MF=" writes reads back the same from "DF".
TEST_F(Scan, ErrorWordReadsBackSigned) {
  LoadAndRun({Module('P', 0, Join({kEntry, kExit}))});
  for (const char* v : {"-1", "-32768", "1", "32767", "$FFFE"}) {
    EXPECT_EQ(Ok(std::string("MF=") + v), " ") << v;
    const std::string expected = std::string(v) == "$FFFE" ? "-2" : v;
    EXPECT_EQ(Ok("DF"), "=" + expected + ",0,0,") << v;
  }
}

TEST_F(Scan, ForcedInputsHoldAgainstWritesUntilReleased) {
  LoadAndRun({Module('P', 0, Join({kEntry, kCopyInputs, kExit}))});
  EXPECT_EQ(Ok("MEF0.1=1"), " ");
  EXPECT_EQ(Ok("MEW0=0"), " ");
  scan->Step();
  EXPECT_EQ(Ok("DAW0"), "=2");
  EXPECT_EQ(Ok("MEF0.1=N"), " ");
  EXPECT_EQ(Ok("MEW0=0"), " ");
  scan->Step();
  EXPECT_EQ(Ok("DAW0"), "=0");
  EXPECT_EQ(Ok("MEWF0=$00F0"), " ");
  EXPECT_EQ(Ok("ME0.4=0"), " ");
  scan->Step();
  EXPECT_EQ(Ok("DAW0"), "=240");
  EXPECT_TRUE(Run("MMF0.0=1").kind == sim::Reply::Kind::Error) << "only inputs and outputs are forced";
}

TEST_F(Scan, BreakpointsAndProgramCommandsHaltAndResume) {
  LoadAndRun({Module('P', 0, Join({kEntry, kCount, kExit})), Module('P', 1, Join({kEntry, kCopyInputs, kExit}))});
  // Run one cycle: halts program 0 after its next call, the other goes on.
  EXPECT_EQ(Ok("BRS0,0,512;RP0"), " ");
  EXPECT_EQ(Ok("BRL"), "=1\n0,0,0,512");
  scan->Step(3);
  EXPECT_EQ(Ok("DMW0"), "=1");
  EXPECT_EQ(Ok("DP0"), "=0,0,7,0,0,0");
  EXPECT_EQ(Ok("BRL"), "=0") << "a temporary breakpoint is gone once it struck";
  EXPECT_EQ(Ok("RP0"), " ");
  scan->Step(2);
  EXPECT_EQ(Ok("DMW0"), "=3");
  // Break after each cycle, for all programs.
  EXPECT_EQ(Ok("BRS0,0,32769"), " ");
  EXPECT_EQ(Ok("MEW0=5"), " ");
  scan->Step();
  EXPECT_EQ(Ok("DP0"), "=0,0,7,0,0,0");
  EXPECT_EQ(Ok("DP1"), "=1,0,7,0,0,0");
  EXPECT_EQ(Ok("BRD0,0,32769;BRL"), "=0");
  EXPECT_EQ(Ok("R"), " ");
  EXPECT_EQ(Ok("B"), " ");
  EXPECT_EQ(Ok("DP1"), "=1,0,2,0,0,0");
  EXPECT_EQ(Ok("R"), " ");
  EXPECT_EQ(Ok("SP1"), " ");
  EXPECT_EQ(Ok("DP1"), "=1,0,0,0,0,0");
  EXPECT_TRUE(Run("BRS0,0,0").kind == sim::Reply::Kind::Error);
  EXPECT_TRUE(Run("RP64").kind == sim::Reply::Kind::Error);
}

TEST_F(Scan, UnloadLeavesNothingToRun) {
  LoadAndRun({Module('P', 0, Join({kEntry, kCount, kExit}))});
  EXPECT_EQ(Ok("Y!"), " ");
  scan->Step(2);
  EXPECT_EQ(Ok("DMW0"), "=0");
  EXPECT_FALSE(scan->Loaded());
  EXPECT_TRUE(Run("R").kind == sim::Reply::Kind::Error);
}

TEST_F(Scan, OperandCommandsRefuseWhatIsNoOperand) {
  for (const char* c : {"DEW256", "DMW10000", "DX1", "DE0.16", "MEW0=70000", "MEW0=", "MEW0=$", "ME0.0=2", "DTA1", "D", "M"})
    EXPECT_EQ(Run(c).kind, sim::Reply::Kind::Error) << c;
  EXPECT_EQ(Ok("MR255=-1"), " ");
  EXPECT_EQ(Ok("DR255"), "=65535");
  EXPECT_EQ(Ok("MM9999.15=1"), " ");
  EXPECT_EQ(Ok("DMW9999"), "=32768");
}

// Power-on is a boot: the run file of the platform's own project drive (B on the QXW line and the
// TQ0Y, C on the others) is the loaded project from the first command on, so "L?" and "R" agree;
// without one there the controller has nothing to run.
TEST(ScanPowerOn, TheRunFileOfThePlatformsDriveIsLoadedAtStart) {
  struct Case {
    const char* platform;
    const char* drive;  // where the run file lies, "" none
    const char* loaded;  // the run file "L?" reports once loaded, "" when nothing is
  } cases[] = {
      {"QXW2", "B", "B:\\PROJECT.RUN"}, {"QXW2", "", ""},  {"TQ0Y", "B", "B:\\PROJECT.RUN"},
      {"TQ1Y", "C", "C:\\PROJECT.RUN"}, {"TQ2Y", "C", "C:\\PROJECT.RUN"}, {"TQ1Y", "B", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.platform) + " " + k.drive);
    sim::Options o;
    o.extensions["scan.cycle"] = "0";
    o.identity.project = "Demo";
    o.identity.platform = k.platform;
    o.drivesRoot = simtest::TempFolder("poweron");
    if (*k.drive) {
      fs::create_directories(o.drivesRoot / k.drive);
      std::ofstream(o.drivesRoot / k.drive / "PROJECT.RUN", std::ios::binary)
          << RunFile({Module('P', 0, Join({kEntry, kCount, kExit}))});
    }
    {
      sim::Controller c(o);
      ASSERT_TRUE(c.Start());
      const sim::Reply who = c.Execute(sim::Transport::Udp, "L?");
      const sim::Reply run = c.Execute(sim::Transport::Udp, "R");
      EXPECT_EQ(c.CommandLogForTesting(), (std::vector<std::string>{"L?", "R"})) << "the boot is no received command";
      if (*k.loaded) {
        EXPECT_NE(who.text.find(std::string(",SCAN,") + k.loaded + ","), std::string::npos) << who.text;
        EXPECT_EQ(run.kind, sim::Reply::Kind::Text) << run.text;
        sim::Scan::Of(c)->Step(2);
        EXPECT_EQ(c.Execute(sim::Transport::Udp, "DMW0").text, "=2");
      } else {
        EXPECT_NE(who.text.find(",Demo,"), std::string::npos) << who.text;
        EXPECT_EQ(run.kind, sim::Reply::Kind::Error);
        EXPECT_EQ(run.text, "No project loaded");
      }
    }
    std::error_code ec;
    fs::remove_all(o.drivesRoot, ec);
  }
}

// The scan in its own thread: a command never sees a program's call half done.
TEST(ScanThread, CommandsSeeWholeScans) {
  sim::Options o;
  o.extensions["scan.cycle"] = "1";
  simtest::SimFixture f(o);
  ASSERT_TRUE(f.started) << f.error;
  std::ofstream(f.drives / "B/PROJECT.RUN", std::ios::binary) << RunFile({Module('P', 0, Join({kEntry, kCount, kExit}))});
  auto run = [&f](const std::string& c) { return f.controller->Execute(sim::Transport::Udp, c).text; };
  ASSERT_EQ(run("LPB:\\PROJECT.RUN"), " ");
  ASSERT_EQ(run("R"), " ");
  int differing = 0, reads = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until && reads < 20000) {
    const std::string block = run("DMW0-");  // "=a=b=…": MW1 follows MW0 within a scan
    const std::size_t second = block.find('=', 1);
    if (block.substr(1, second - 1) != block.substr(second + 1, block.find('=', second + 1) - second - 1)) ++differing;
    ++reads;
  }
  EXPECT_EQ(differing, 0);
  // The reads may end before the thread has had many cycles; give it a bounded while.
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sim::Scan::Of(*f.controller)->Scans() <= 20u && std::chrono::steady_clock::now() < later)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(sim::Scan::Of(*f.controller)->Scans(), 20u) << "the thread scans at its cycle";
}

}  // namespace
