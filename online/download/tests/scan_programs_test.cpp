// Statement-list programs made into a run file by the make and run by the simulated controller's
// scan: after the given number of scans the operands hold what the programs compute.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/project.h"
#include "online_sim.h"
#include "sim/controller.h"
#include "sim/scan.h"

namespace {

using namespace onlinetest;

struct Phase {
  std::vector<std::string> commands;  // before the scans
  int scans;
  std::vector<std::pair<std::string, std::string>> reads;  // command, reply after the scans
};

struct ProgramCase {
  const char* name;
  int program;
  const char* source;
  std::vector<Phase> phases;
};

// Each program reads and writes operands of its own, so one project holds them all.
const ProgramCase kCases[] = {
    {"logic", 3, "wE3.0\nuE3.1\non(E3.2\nxE3.3)\ndsA3.0\nfrA3.0\n",
     {{{"ME3.0=1", "ME3.1=1"}, 1, {{"DA3.0", "=1"}}},
      {{"ME3.1=0", "ME3.2=1"}, 1, {{"DA3.0", "=0"}}},
      {{"ME3.3=1"}, 1, {{"DA3.0", "=1"}, {"DAW3", "=1"}}}}},
    {"arithmetic", 4, "wE4.0\ndlR1\n+R2\n*@5\nqR3\nqAW4\nl(R1\n-R2)\n/@-3\nqR5\n",
     {{{"MR1=10", "MR2=4"}, 1, {{"DR3", "=0"}}},
      {{"ME4.0=1"}, 1, {{"DR3", "=30"}, {"DAW4", "=30"}, {"DR5", "=65534"}}}}},
    {"counter", 5, "wE5.0\ndsZ2\nwE5.1\ndiZ2\nwZ2\ndsA5.0\nfrA5.0\n",
     {{{"MZV2=3", "ME5.0=1"}, 1, {{"DZW2", "=0"}, {"DA5.0", "=1"}}},
      {{"ME5.0=0", "ME5.1=1"}, 2, {{"DZW2", "=2"}, {"DA5.0", "=1"}}},
      {{}, 1, {{"DZW2", "=3"}, {"DA5.0", "=0"}}}}},
    // 0.05 s: five scans of 10 ms after the scan that started it
    {"timer", 6, "wE6.0\ndsT4\nm0.05\nwT4\ndsA6.0\nfrA6.0\n",
     {{{"ME6.0=1"}, 1, {{"DA6.0", "=1"}, {"DTV4", "=5"}}},
      {{"ME6.0=0"}, 3, {{"DA6.0", "=1"}, {"DTW4", "=2"}}},
      {{}, 2, {{"DA6.0", "=0"}, {"DTW4", "=0"}}}}},
    {"steps", 7, "#INIT;\ndsM7.0\nbRUN;\n#RUN;\nwE7.0\ndbSTOP;\nwE7.1\ndrA7.0\n#STOP;\nwE7.2\ndbINIT;\n",
     {{{}, 1, {{"DM7.0", "=1"}, {"DP7", "=7,0,3,2,0,0"}}},
      {{"ME7.0=1"}, 1, {{"DP7", "=7,0,3,3,0,0"}}},
      {{"ME7.0=0", "MA7.0=1"}, 1, {{"DP7", "=7,0,3,3,0,0"}, {"DA7.0", "=1"}}},
      {{"ME7.2=1"}, 1, {{"DP7", "=7,0,3,1,0,0"}}},
      // INIT goes on to RUN, whose last sentence resets A7.0 and completes the step
      {{"ME7.2=0", "ME7.1=1"}, 2, {{"DA7.0", "=0"}, {"DP7", "=7,0,3,3,0,0"}}}}},
    // CFM 5 sets A8.1 within the call; CMP 6 runs after its caller, which goes on in the next scan.
    {"module calls", 8, "wE8.0\ndg5\nwE8.2\ndc6\nwE8.3\ndsA8.3\n",
     {{{"ME8.0=1", "ME8.2=1", "ME8.3=1"}, 1, {{"DA8.1", "=1"}, {"DA8.2", "=1"}, {"DA8.3", "=0"}}},
      {{}, 1, {{"DA8.3", "=1"}, {"DF", "=0,0,0,"}}}}},
};

class ScanPrograms : public MadeProject {};

TEST_F(ScanPrograms, OperandsAfterScansAreWhatTheStatementListSays) {
  for (const ProgramCase& c : kCases) AddModule(c.program, c.source);
  AddModule(5, "dsA8.1\n", core::kKindCfm);
  AddModule(6, "dsA8.2\n", core::kKindCmp);
  Make();
  sim::Options o;
  o.extensions["scan.cycle"] = "0";  // the test counts the scans
  simtest::SimFixture s(o);
  ASSERT_TRUE(s.started) << s.error;
  Write(s.drives / "B/PROJECT.RUN", Read(fs::path(folder) / "Project.RUN"));
  auto run = [&s](const std::string& command) { return s.controller->Execute(sim::Transport::Udp, command).text; };
  ASSERT_EQ(run("LPB:\\PROJECT.RUN"), " ");
  sim::Scan* scan = sim::Scan::Of(*s.controller);
  ASSERT_NE(scan, nullptr);
  for (const ProgramCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only this program runs, from a clean start.
    ASSERT_EQ(run("S"), " ");
    ASSERT_EQ(run("RP" + std::to_string(c.program)), " ");
    int phase = 0;
    for (const Phase& p : c.phases) {
      for (const auto& command : p.commands) ASSERT_EQ(run(command), " ") << command;
      scan->Step(p.scans);
      for (const auto& [command, reply] : p.reads) EXPECT_EQ(run(command), reply) << "phase " << phase << ": " << command;
      ++phase;
    }
  }
}

}  // namespace
