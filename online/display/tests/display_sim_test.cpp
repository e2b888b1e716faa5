// The online display against the simulated controller running a made project, through
// Kobalink: what the pages show of the scan's operands, and what their modifies do there.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "onlinedisplay/ci_display.h"
#include "fakes.h"
#include "core/project.h"
#include "online_sim.h"
#include "plat/messages.h"
#include "sim/controller.h"
#include "sim/fieldbus_bus.h"
#include "sim/scan.h"
#include "timer/delta_timer.h"

using namespace std::chrono_literals;

namespace {

using namespace onlinedisplay;

// Program 3 puts flag word 5 plus one on output word 2 while input 3.0 is on; 5 counts, 6 times,
// 7 walks through its steps.
const char* const kWordProgram = "wE3.0\ndlMW5\n+@1\nqAW2\n";
const char* const kCounterProgram = "wE5.0\ndsZ2\nwE5.1\ndiZ2\nwZ2\ndsA5.0\nfrA5.0\n";
const char* const kTimerProgram = "wE6.0\ndsT4\nm0.05\nwT4\ndsA6.0\nfrA6.0\n";
const char* const kStepProgram = "#INIT;\ndsM7.0\nbRUN;\n#RUN;\nwE7.0\ndbSTOP;\nwE7.1\ndrA7.0\n#STOP;\nwE7.2\ndbINIT;\n";

class DisplaySim : public onlinetest::MadeProject, public ::testing::WithParamInterface<onlinetest::Link> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(DeltaTimerStart()); }
  static void TearDownTestSuite() { DeltaTimerStop(); }

  void SetUp() override {
    MadeProject::SetUp();
    AddModule(3, kWordProgram);
    AddModule(5, kCounterProgram);
    AddModule(6, kTimerProgram);
    AddModule(7, kStepProgram);
    Make();
    owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
    CiDisplay::SetRefreshInterval(30);
  }
  void TearDown() override {
    ci.reset();
    sim.reset();
    plat::DestroyWindowTarget(owner);
    MadeProject::TearDown();
  }
  // A controller of the platform with the made project loaded and running.
  // stepped: the test runs the scans (sim::Scan::Step) instead of the scan's thread.
  void Controller(const char* platform, int host, bool stepped = false, std::map<std::string, std::string> ext = {}) {
    sim::Options o = Controller();
    for (auto& [k, v] : ext) o.extensions[k] = v;
    o.identity.platform = platform;
    if (stepped) o.extensions["scan.cycle"] = "0";
    sim = std::make_unique<onlinetest::Sim>(host, o, GetParam());
    ASSERT_TRUE(sim->started) << sim->error;
    onlinetest::Write(sim->Drive("B/PROJECT.RUN"), onlinetest::Read(std::filesystem::path(folder) / "Project.RUN"));
    ASSERT_EQ(Run("LPB:\\PROJECT.RUN"), " ");
    ASSERT_EQ(Run("R"), " ");
  }
  using MadeProject::Controller;
  std::string Run(const std::string& command) { return sim->controller->Execute(sim::Transport::Udp, command).text; }
  OnlineDisplay& Open(const std::string& page) {
    ci = std::make_unique<CiDisplay>(host, dialogs, nullptr, owner, sim->Connection(), 30);
    EXPECT_TRUE(ci->Open(Index(page)));
    return ci->Display();
  }
  int Index(const std::string& caption) {
    auto pages = MakePages(owner_);
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (pages[i]->Caption() == caption) return static_cast<int>(i);
    return -1;
  }
  static bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    plat::Message m;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
    }
    return done();
  }
  // Until row r of the active page shows text in cell c.
  bool Shows(int row, const std::string& text, int cell = 0) {
    return PumpUntil([&] {
      const Page& p = ci->Display().PageAt(ci->Display().ActivePage());
      return p.Rows()[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(cell)].text == text;
    });
  }
  std::string Cell(int row, int cell = 0) {
    const Page& p = ci->Display().PageAt(ci->Display().ActivePage());
    return p.Rows()[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(cell)].text;
  }
  // Waits for a cycle to pass completely.
  bool NextCycle() {
    const unsigned n = ci->Display().CyclesDoneForTesting() + 2;
    return PumpUntil([&] { return ci->Display().CyclesDoneForTesting() >= n; });
  }

  displaytest::Host host;
  displaytest::Dialogs dialogs;
  displaytest::Owner owner_;
  plat::HWND owner = 0;
  std::unique_ptr<onlinetest::Sim> sim;
  std::unique_ptr<CiDisplay> ci;
};

TEST_P(DisplaySim, WordPagesWatchTheProgramAndChangeItsOperands) {
  Controller("QXWX", 141);
  OnlineDisplay& d = Open("Inputs");
  const int e30 = kBitBox + 16 * 3 + 15;  // row 3, bit 0
  // Force input 3.0 on: the program starts to write AW2.
  dialogs.bit = [](BitDialog& b) {
    EXPECT_TRUE(b.forceAllowed) << "a controller that can force";
    b.choice = 1;
    b.force = true;
    return true;
  };
  d.SetSelectedControl(e30);
  d.ModifySelected();
  ASSERT_TRUE(Shows(3, "1"));
  EXPECT_EQ(d.ForceTableState(), 0) << "the QXWX's force table was asked";
  d.ActivatePage(Index("Outputs"));
  ASSERT_TRUE(Shows(2, "1")) << Cell(2);
  // A flag word modified on its page is seen in the next cycle, and the program's result too.
  d.ActivatePage(Index("Flag Words"));
  dialogs.operand = [](OperandDialog& o) {
    o.newValue = " 41 ";
    return true;
  };
  d.SetSelectedControl(kValue + 5);
  d.ModifySelected();
  ASSERT_TRUE(Shows(5, "41"));
  d.ActivatePage(Index("Outputs"));
  ASSERT_TRUE(Shows(2, "42"));
  d.SetDisplayMode(kHexadecimal);
  ASSERT_TRUE(Shows(2, "$002A"));
  // Forced, the input holds against a plain write; released, the write takes.
  d.ActivatePage(Index("Inputs"));
  ASSERT_TRUE(Shows(3, "$0001"));
  d.PageAt(d.ActivePage()).Rows()[3].bits[15].checked = false;
  d.PageAt(d.ActivePage()).OnClick(e30);
  ASSERT_TRUE(NextCycle());
  EXPECT_EQ(Cell(3), "$0001");
  dialogs.bit = [](BitDialog& b) {
    b.choice = 2;
    b.force = true;
    return true;
  };
  d.SetSelectedControl(e30);
  d.ModifySelected();
  ASSERT_TRUE(NextCycle());
  d.PageAt(d.ActivePage()).Rows()[3].bits[15].checked = false;
  d.PageAt(d.ActivePage()).OnClick(e30);
  ASSERT_TRUE(Shows(3, "$0000"));
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

TEST_P(DisplaySim, AValueThatWouldChainACommandIsRefused) {
  Controller("QXW", 142);
  OnlineDisplay& d = Open("Outputs");
  ASSERT_TRUE(Shows(0, "0"));
  dialogs.operand = [](OperandDialog& o) {
    o.newValue = "5;Y!";
    return true;
  };
  d.SetSelectedControl(kValue);
  d.ModifySelected();
  EXPECT_EQ(host.messages, std::vector<std::string>{kInvalidValue});
  EXPECT_TRUE(d.PendingModifyForTesting().empty());
  ASSERT_TRUE(NextCycle());
  EXPECT_EQ(Run("DAW0"), "=0");
  // The project is still loaded and running.
  EXPECT_EQ(Run("DP3").substr(0, 5), "=3,0,");
  EXPECT_EQ(Run("DP3")[5], '3');
  EXPECT_NE(Run("L?").find("PROJECT.RUN"), std::string::npos);
}

TEST_P(DisplaySim, CountersTimersAndProgramsOfTheScan) {
  Controller("QXW", 143, true);
  sim::Scan* scan = sim::Scan::Of(*sim->controller);
  ASSERT_NE(scan, nullptr);
  OnlineDisplay& d = Open("Counters");
  dialogs.operand = [](OperandDialog& o) {
    o.newValue = "3";
    return true;
  };
  d.SetSelectedControl(kValue2 + 2);
  d.ModifySelected();
  ASSERT_TRUE(Shows(2, "3", 1));
  // Loaded, then counted up to the preset.
  ASSERT_EQ(Run("MZW2=9"), " ");
  ASSERT_TRUE(Shows(2, "9"));
  ASSERT_EQ(Run("ME5.0=1"), " ");
  scan->Step(1);
  ASSERT_TRUE(Shows(2, "0"));
  EXPECT_TRUE(d.PageAt(d.ActivePage()).Rows()[2].status.checked);
  ASSERT_EQ(Run("ME5.0=0"), " ");
  ASSERT_EQ(Run("ME5.1=1"), " ");
  scan->Step(3);
  ASSERT_TRUE(Shows(2, "3"));
  EXPECT_FALSE(d.PageAt(d.ActivePage()).Rows()[2].status.checked);
  // Timers in hundredths: the program's preset, and one set through its dialog.
  d.ActivatePage(Index("Timers"));
  ASSERT_EQ(Run("ME6.0=1"), " ");
  scan->Step(1);
  ASSERT_TRUE(Shows(4, "0.05", 1)) << Cell(4, 1);
  dialogs.timerWord = [](TimerWordDialog& t) {
    t.newValue = "2.5";
    return true;
  };
  d.SetSelectedControl(kValue2 + 7);
  d.ModifySelected();
  ASSERT_TRUE(Shows(7, "2.50", 1));
  EXPECT_EQ(Run("DTV7"), "=250");
  // The mode cell names the kind of each timer's start; "*" while the start mark stands.
  EXPECT_TRUE(Shows(4, "TP", 2)) << Cell(4, 2);
  ASSERT_EQ(Run("MTV8=100"), " ");
  ASSERT_EQ(Run("MTE8=1"), " ");
  ASSERT_EQ(Run("MTV9=100"), " ");
  ASSERT_EQ(Run("MTA9=1"), " ");
  EXPECT_TRUE(Shows(8, "TON*", 2)) << Cell(8, 2);
  EXPECT_TRUE(Shows(9, "TOFF*", 2)) << Cell(9, 2);
  // Programs: status and step; the list halts one.
  d.ActivatePage(Index("Programs"));
  ASSERT_TRUE(Shows(7, "2")) << Cell(7);
  Page& programs = d.PageAt(d.ActivePage());
  EXPECT_EQ(programs.Rows()[7].list, 2);
  programs.OnListSelect(kBitBox + 7, 1);
  scan->Step(1);
  ASSERT_TRUE(PumpUntil([&] { return Run("DP7").substr(0, 5) == "=7,0," && Run("DP7")[5] == '2'; }));
  ASSERT_TRUE(NextCycle());
  EXPECT_EQ(programs.Rows()[7].list, 1);
  EXPECT_TRUE(host.messages.empty());
}

TEST_P(DisplaySim, TheStringsPageCountsReadsAndWritesTheStrings) {
  Controller("QXW", 144);
  ASSERT_EQ(Run("!3M1=Tom & Jerry\r\n"), " ");
  ASSERT_EQ(Run(std::string("!3M2=line\r\nend")), " ");
  OnlineDisplay& d = Open("Strings");
  Page& strings = d.PageAt(d.ActivePage());
  ASSERT_TRUE(PumpUntil([&] { return strings.ScrollBar().max == 15; })) << "sixteen strings counted";
  ASSERT_TRUE(Shows(1, "Tom && Jerry\\r\\n"));
  EXPECT_FALSE(d.DisplayModeEnabled());
  EXPECT_TRUE(d.RefreshEnabled());
  // Sent back as typed: the escapes become the bytes again (a serial line carries no line feed
  // inside a command, so there a tab stands for it).
  const bool serial = GetParam() == onlinetest::Link::Pty;
  dialogs.string = [serial](StringDialog& t) {
    EXPECT_EQ(t.oldValue, "");
    t.newValue = serial ? "A\\tB\\41" : "A\\nB\\41";
    return true;
  };
  d.SetSelectedControl(kValue + 3);
  d.ModifySelected();
  const std::string stored = serial ? "='A\tBA'" : "='A\nBA'";
  ASSERT_TRUE(PumpUntil([&] { return Run("!3D3") == stored; })) << Run("!3D3");
  ASSERT_TRUE(Shows(3, serial ? "A\\tBA" : "A\\nBA"));
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

TEST_P(DisplaySim, TheFieldbusPageListsTheSlavesAndWritesTheirOutputs) {
  Controller("QXW", 145, false, {{"fb.participants", "3:32:4:4,5:1:1:1"}});
  sim::FieldbusBusOf(*sim->controller)->inputData[{3, 1}] = 0x8001;
  OnlineDisplay& d = Open("Tarvo Fieldbus");
  Page& bus = d.PageAt(d.ActivePage());
  ASSERT_TRUE(PumpUntil([&] { return bus.Rows()[5].label == "IW5.0"; })) << bus.Rows()[5].label;
  const char* labels[] = {"OW3.0", "OW3.1", "IW3.0", "IW3.1", "OW5.0", "IW5.0"};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(bus.Rows()[static_cast<std::size_t>(r)].label, labels[r]);
  ASSERT_TRUE(Shows(3, "32769"));
  EXPECT_TRUE(bus.Rows()[3].bits[0].checked && bus.Rows()[3].bits[15].checked);
  ASSERT_TRUE(Shows(4, "0"));
  EXPECT_FALSE(bus.Rows()[4].bits[0].enabled) << "a byte-wide slave shows bits 7 to 0 only";
  // An output word by its dialog, an output bit by a click; inputs refuse.
  dialogs.operand = [](OperandDialog& o) {
    o.newValue = "$0102";
    return true;
  };
  d.SetSelectedControl(kValue + 1);
  d.ModifySelected();
  ASSERT_TRUE(Shows(1, "258"));
  EXPECT_EQ(Run("DAW3.1"), "=258");
  bus.Rows()[4].bits[15].checked = true;
  bus.OnClick(kBitBox + 64 + 15);
  ASSERT_TRUE(Shows(4, "1"));
  bus.Rows()[2].bits[15].checked = true;
  bus.OnClick(kBitBox + 32 + 15);
  EXPECT_EQ(host.messages, std::vector<std::string>{kFieldbusInputs});
  EXPECT_TRUE(d.ScanEnabled());
  EXPECT_FALSE(d.GotoEnabled());
}

TEST_P(DisplaySim, TheProjectKeepsTheActiveTab) {
  StoreOnlineTab(7);
  EXPECT_EQ(core::GetProject().GetString("PREFERENCES", "ONLINETAB", ""), "7");
  EXPECT_EQ(StoredOnlineTab(), 7);
  core::GetProject().WriteString("PREFERENCES", "ONLINETAB", "Programs");
  EXPECT_EQ(StoredOnlineTab(), -1);
  Controller("QXW", 146);
  StoreOnlineTab(12);  // beyond the pages: the first one
  OnlineDisplay& d = Open("Inputs");
  d.Start(StoredOnlineTab());
  EXPECT_EQ(d.ActivePage(), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, DisplaySim, onlinetest::kBothLinks, onlinetest::LinkName);

}  // namespace
