// The online ladder: the monitor items of a program's rungs read from the simulated controller
// running a project of ladder and statement-list programs, and the online commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/project.h"
#include "editors/operand.h"
#include "ladder/element.h"
#include "ladder/host.h"
#include "ladder/list_window.h"
#include "ladder/metrics.h"
#include "ladder/network.h"
#include "ldonline/ladder_online.h"
#include "online_sim.h"
#include "onlinedisplay/modify.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "qt_painter.h"
#include "sim/controller.h"
#include "timer/delta_timer.h"

using namespace std::chrono_literals;

namespace {

std::string Display(const std::string& internal) {
  std::string d;
  EXPECT_TRUE(ladder::DefaultHost().InternalToDisplay(internal, d)) << internal;
  return d;
}

std::unique_ptr<ladder::WatchItem> Item(const std::string& operand, bool word = false) {
  return ladder::LDCreateWatchItem(ladder::LDCreateType(word ? 3 : 0), operand);
}

TEST(LadderOnlineItems, ReadCommandsOfTheItems) {
  struct Case {
    std::string operand;
    char module;
    const char* command;
  };
  const Case cases[] = {
      {Display("E2.0"), 'P', "DE2.0"},  {Display("A2.0"), 'P', "DA2.0"},  {Display("M7.3"), 'P', "DM7.3"},
      {Display("PS5"), 'P', "DP5"},     {Display("S"), 'P', "DS20"},      {Display("S"), 'B', ""},
      {Display("O33"), 'P', "DO20.33"}, {Display("O33"), 'F', ""},        {Display("F"), 'P', "DF"},
      {"K5", 'P', ""},                  {"Motor_An", 'P', ""},            {"", 'P', ""},
  };
  for (const Case& c : cases) {
    const auto item = ladder::LDCreateWatchItem(ladder::LDCreateType(0), c.operand);
    const stlview::OnlineLine l = ldonline::ItemLine(*item, ladder::DefaultHost(), {c.module, 20});
    EXPECT_EQ(l.readCommand, c.command) << c.operand << " in " << c.module;
  }
  // A symbol of the allocation list reads its operand; an unlisted one stays without command.
  editors::CAllocList list(editors::kEnglish);
  list.Add(editors::MakeAllocEntry("A1.0", "Motor_An", "", editors::kEnglish));
  const auto listed = ladder::LDCreateWatchItem(ladder::LDCreateType(0), "motor_an");
  EXPECT_EQ(ldonline::ItemLine(*listed, ladder::DefaultHost(), {'P', 20}, &list).readCommand, "DA1.0");
  const auto unlisted = ladder::LDCreateWatchItem(ladder::LDCreateType(0), "Pump");
  EXPECT_EQ(ldonline::ItemLine(*unlisted, ladder::DefaultHost(), {'P', 20}, &list).readCommand, "");
}

struct Host : ldonline::Host {
  int Message(const std::string& text, unsigned flags) override {
    messages.push_back(text);
    return answer ? answer : plat::MessageBoxDefault(flags);
  }
  bool Covered() override { return false; }
  void Changed() override { ++changes; }
  void SwitchToEditor() override { switched = true; }
  void SetStepText(const std::string& t) override { step = t; }
  void SetStatusText(const std::string& t) override { status = t; }
  void SetModeText(const std::string& t) override { mode = t; }
  void SetErrorText(const std::string& t) override { error = t; }
  bool EditBreakpoint(panel::BreakpointEditor& e) override {
    if (!edit) return false;
    edit(e);
    return e.Ok();
  }
  std::vector<std::string> messages;
  int answer = 0, changes = 0;
  bool switched = false;
  std::string step = "unset", status, mode, error;
  std::function<void(panel::BreakpointEditor&)> edit;
};

bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  plat::Message m;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
  }
  return done();
}

// A ladder view without a controller: the items keep no value, a constant shows its own.
TEST(LadderOnlineItems, ConstantsAndUnknownSymbolsWithoutAController) {
  ladder::WatchList items;
  items.Add(ladder::LDCreateWatchItem(ladder::LDCreateType(3), "K1234"));
  items.Add(Item("Motor_An"));
  items.Add(Item(Display("E2.0")));
  items.SetVisible(0, 3);
  Host host;
  ldonline::LadderOnline v(host, 1, "", "CZ0P20V1.KOP", items, 1000);
  v.SetFormat(stlview::kHex);
  EXPECT_EQ(items.GetAt(0)->GetValueText(), "$04D2");
  v.Select(items.GetAt(1));
  ASSERT_TRUE(v.ToggleEnabled());
  v.Toggle();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], ldonline::kUnknownOperand);
  EXPECT_TRUE(v.Poll().Pending().empty());
  // The constant can be neither toggled nor sent.
  v.Select(items.GetAt(0));
  EXPECT_FALSE(v.ToggleEnabled());
  v.Select(nullptr);
  EXPECT_FALSE(v.ModifyEnabled());
  // Change Update Speed of a ladder view leaves the statement-list views' interval alone.
  stlview::StlOnlineView::SetRefreshInterval(777);
  ldonline::LadderOnline::SetRefreshInterval(55);
  EXPECT_EQ(v.Poll().Interval(), 55);
  EXPECT_EQ(stlview::StlOnlineView::RefreshInterval(), 777);
}

QGuiApplication& App() {
  static int argc = 1;
  static char arg0[] = "ladder_online_tests";
  static char* argv[] = {arg0, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

// The program's networks as the online view draws them, on Qt's painter.
QImage Picture(ladder::NetworkList& list, ladder::Colour flowColour) {
  App();
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(13);
  ladderview::QtFontMetrics metrics(font);
  ladder::LDInitMetrics(metrics);
  const int u = ladder::LDSetScale(ladder::LibraryMetrics().baseUnit, 100);
  QImage image(700, 260, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter qp(&image);
  qp.setFont(font);
  ladderview::QtPainter dc(qp);
  ladder::PenStack pens;
  ladder::LayoutContext lc{dc, u, 1, false, 1, ladder::LibraryMetrics().numberColumn, 600};
  lc.flow = &pens;
  lc.flowColour = flowColour;
  ladder::NetworkListWindow window(&list);
  window.ResetHeights(lc);
  window.SetViewportHeight(image.height());
  window.Paint(lc, "");
  qp.end();
  return image;
}

class LadderOnlineSim : public onlinetest::MadeProject, public ::testing::WithParamInterface<onlinetest::Link> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(DeltaTimerStart()); }
  static void TearDownTestSuite() { DeltaTimerStop(); }
  void SetUp() override {
    MadeProject::SetUp();
    ldonline::LadderOnline::SetRefreshInterval(30);
    panel::BreakpointTable().fill({});
    panel::BreakpointPollOwner() = 0;
  }
  // Program 20: A2.0 = E2.0 and not E2.1; A2.0 sets M2.0; R3 counts the scans through a CMP
  // of the statement list... kept simple: program 21 in statement list follows M2.0 to A3.0.
  void AddPrograms() {
    auto first = std::make_unique<ladder::Rung>();
    auto series = std::make_unique<ladder::Serial>();
    series->children.push_back(std::make_unique<ladder::Contact>(Display("E2.0")));
    auto negated = std::make_unique<ladder::Contact>(Display("E2.1"));
    negated->SetNegated(true);
    series->children.push_back(std::move(negated));
    first->input = std::move(series);
    first->coils.Add(Display("A2.0"));
    auto second = std::make_unique<ladder::Rung>();
    second->input = std::make_unique<ladder::Contact>(Display("A2.0"));
    second->coils.Add(Display("M2.0")).SetSetResetForTesting(true);
    for (auto* rung : {&first, &second}) {
      auto n = std::make_unique<ladder::Network>(std::move(*rung));
      ASSERT_TRUE(list.Add(n));
    }
    auto e = core::CreateModuleEntry(core::kLangLdr, core::kKindProgram, 20, 1, "m");
    e->selected = 1;
    file = core::GetProject().GetModuleSourcePath(*e);
    core::GetProject().AddModule(std::move(e));
    core::GetProject().SaveModules();
    std::string why;
    ASSERT_TRUE(ladder::SaveLadderFile(list, file, ladder::DefaultHost(), &why)) << why;
    AddModule(21, "wM2.0\r\ndsA3.0\r\nfrA3.0\r\n");
  }
  void Load(onlinetest::Sim& s) {
    ASSERT_TRUE(s.started) << s.error;
    onlinetest::Write(s.drives / "B/PROJECT.RUN", onlinetest::Read(onlinetest::fs::path(folder) / "Project.RUN"));
    ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "LPB:\\PROJECT.RUN").text, " ");
    ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "R").text, " ");
    s.controller->WithModel([](sim::Model& m) { m.identity.project = "Demo"; });
  }
  bool Cycles(ldonline::LadderOnline& v, unsigned n = 2) {
    const unsigned target = v.Poll().CyclesForTesting() + n;
    return PumpUntil([&] { return v.Poll().CyclesForTesting() >= target && v.Poll().PollState() == stlview::StlOnlineView::kIdle; });
  }
  ladder::Rung& RungAt(int i) { return static_cast<ladder::Rung&>(*list.GetAt(i)->root); }
  ladder::Contact& ContactAt(int rung, int child) {
    return static_cast<ladder::Contact&>(*static_cast<ladder::Group&>(*RungAt(rung).input).children[child]);
  }

  ladder::NetworkList list;
  ladder::WatchList items;
  std::string file;
};

TEST_P(LadderOnlineSim, CoilFollowsAnInputSetInTheController) {
  AddPrograms();
  Make();
  onlinetest::Sim s(211, Controller(), GetParam());
  Load(s);
  list.RegisterMonitor(&items, ladder::DefaultHost());
  ASSERT_EQ(items.GetSize(), 5);  // two contacts and a coil, a contact and a coil
  items.SetVisible(0, items.GetSize());
  Host host;
  ldonline::LadderOnline v(host, 1, s.Connection(), file, items, 1000);
  ASSERT_TRUE(v.Open({"Demo", 0}));
  EXPECT_TRUE(host.messages.empty()) << host.messages[0];
  ASSERT_TRUE(Cycles(v));
  EXPECT_EQ(host.status, "Active");
  EXPECT_EQ(host.step, "") << "a ladder view shows no step";
  ladder::Coil& coil = *RungAt(0).coils.At(0);
  ASSERT_NE(coil.monitor, nullptr);
  bool valid = false;
  EXPECT_EQ(coil.monitor->GetValueText(), "OFF");
  ASSERT_NE(coil.monitor->GetValue(&valid, nullptr), nullptr);
  EXPECT_TRUE(valid);
  EXPECT_EQ(coil.monitor->GetValue(&valid, nullptr)->at(0), 0);

  // The input set in the controller: the coil and the flag it sets follow.
  ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "ME2.0=1").text, " ");
  ASSERT_TRUE(PumpUntil([&] { return coil.monitor->GetValueText() == "ON"; })) << coil.monitor->GetValueText();
  ASSERT_TRUE(Cycles(v));
  EXPECT_EQ(ContactAt(0, 0).monitor->GetValueText(), "ON");
  EXPECT_EQ(RungAt(1).coils.At(0)->monitor->GetValueText(), "ON");
  {
    // The picture: power through E2.0 and the negated E2.1 to the coil, in the flow colour.
    const ladder::Colour flow = 0xFF0000;  // blue as 0xBBGGRR
    const QImage shot = Picture(list, flow);
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixelColor(x, y) == QColor(0, 0, 255)) ++blue;
    EXPECT_GT(blue, 100) << "wires and backgrounds in the flow colour";
    const QString dir = ZVK_ARTIFACT_DIR;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/ladder-online-rungs.png"));
  }

  // Toggle of the negated contact's input from the view: the coil drops.
  v.Select(ContactAt(0, 1).monitor);
  ASSERT_TRUE(v.ToggleEnabled());
  v.Toggle();
  EXPECT_EQ(v.Poll().Pending(), "ME2.1=1");
  v.Toggle();
  EXPECT_EQ(host.messages.back(), panel::kBusyText) << "one request at a time";
  ASSERT_TRUE(PumpUntil([&] { return coil.monitor->GetValueText() == "OFF"; })) << coil.monitor->GetValueText();

  // A word coil is no toggle; only the visible items are read.
  v.Select(coil.monitor);
  EXPECT_TRUE(v.ModifyEnabled());
  v.SetVisible(0, 1);
  ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "ME2.1=0").text, " ");
  ASSERT_TRUE(PumpUntil([&] { return ContactAt(0, 1).monitor->GetValueText() == "OFF"; }, 2s) == false)
      << "the item is out of view and keeps its text";

  // Stop and run the program through the program commands.
  v.Poll().StopProgram();
  ASSERT_TRUE(PumpUntil([&] { return host.status == "Inactive"; })) << host.status;
  EXPECT_TRUE(v.StopChecked());
  EXPECT_FALSE(v.Poll().BreakEnabled());
  v.Poll().RunProgram();
  ASSERT_TRUE(PumpUntil([&] { return v.RunChecked(); })) << host.status;
}

// Dialogs that answer from fields set by the test.
struct Dialogs : onlinedisplay::ModifyDialogs {
  int bitChoice = 1;
  bool Bit(onlinedisplay::BitDialog& d) override {
    named = d.operand;
    d.choice = bitChoice;
    return true;
  }
  std::string named;  // the operand the bit dialog was shown for
  bool Operand(onlinedisplay::OperandDialog&) override { return false; }
  bool Program(onlinedisplay::ProgramDialog&) override { return false; }
  bool String(onlinedisplay::StringDialog&) override { return false; }
  bool Timer(onlinedisplay::TimerDialog&) override { return false; }
  bool TimerWord(onlinedisplay::TimerWordDialog&) override { return false; }
};

TEST_P(LadderOnlineSim, ModifyBreakpointsAndAnotherProject) {
  AddPrograms();
  Make();
  onlinetest::Sim s(212, Controller(), GetParam());
  Load(s);
  list.RegisterMonitor(&items, ladder::DefaultHost());
  items.SetVisible(0, items.GetSize());
  Host host;
  {
    // Another project in the controller, and Cancel: back to editing.
    s.controller->WithModel([](sim::Model& m) { m.identity.project = "Other"; });
    host.answer = plat::IDCANCEL;
    ldonline::LadderOnline other(host, 1, s.Connection(), file, items, 1000);
    EXPECT_FALSE(other.Open({"Demo", 0}));
    EXPECT_TRUE(host.switched);
    s.controller->WithModel([](sim::Model& m) { m.identity.project = "Demo"; });
  }
  host = Host();
  ldonline::LadderOnline v(host, 1, s.Connection(), file, items, 1000);
  ASSERT_TRUE(v.Open({"Demo", 0}));
  ASSERT_TRUE(Cycles(v));
  // Modify of the input through the bit dialog sets it in the controller.
  Dialogs d;
  v.Select(ContactAt(0, 0).monitor);
  v.Modify(d);
  EXPECT_EQ(v.Poll().Pending(), "ME2.0=1");
  EXPECT_EQ(d.named, Display("E2.0")) << "named as the window shows it, not in the controller's notation";
  ladder::Coil& coil = *RungAt(0).coils.At(0);
  ASSERT_TRUE(PumpUntil([&] { return coil.monitor->GetValueText() == "ON"; })) << coil.monitor->GetValueText();

  // Run one cycle sets the temporary breakpoint of the program; Remove Breakpoints clears it.
  ASSERT_TRUE(v.Poll().BreakpointsPossible());
  v.Poll().RunOneCycle();
  EXPECT_EQ(v.Poll().Pending(), "BRS20,0,512;RP20");
  ASSERT_TRUE(PumpUntil([&] { return v.Poll().Pending().empty(); }));
  ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "BRS20,0,1").text, " ");
  ASSERT_TRUE(PumpUntil([&] { return v.Poll().RemoveBreakpointsEnabled(); }));
  ASSERT_TRUE(PumpUntil([&] { return host.mode == "Break after Each Cycle"; })) << host.mode;
  v.Poll().RemoveBreakpoints();
  EXPECT_EQ(v.Poll().Pending().substr(0, 8), "BRD20,0,");
  ASSERT_TRUE(PumpUntil([&] { return !v.Poll().RemoveBreakpointsEnabled(); }));
}


// The constants' own values, a time as a timer's word and a number in the display format; the
// output of a timer or a counter reads the block's own status.
TEST(LadderOnlineItems, ConstantValuesAndFunctionBlockOutputs) {
  struct Case {
    const char* constant;
    int format;
    const char* shown;
  };
  const Case cases[] = {{"2.50s", stlview::kSigned, "2.50s"}, {"0.5S", stlview::kHex, "0.50s"},
                        {"V10", stlview::kSigned, "10"},      {"K1234", stlview::kHex, "$04D2"},
                        {"V-3", stlview::kSigned, "-3"},      {"V1x", stlview::kSigned, ""},
                        {"ms", stlview::kSigned, ""}};
  for (const Case& c : cases) EXPECT_EQ(ldonline::ConstantValueText(c.constant, c.format), c.shown) << c.constant;
  const std::string timer = Display("T5"), counter = Display("Z3");
  struct Output {
    std::string text;
    std::string command;
  };
  for (const Output& o : {Output{timer + ".Q", "D" + std::string("T5")}, Output{counter + ".OUT", "DZ3"},
                          Output{timer, "DT5"}, Output{Display("E2.0") + ".Q", ""}, Output{"Inst.Q", ""}}) {
    const auto item = Item(o.text);
    EXPECT_EQ(ldonline::ItemLine(*item, ladder::DefaultHost(), {'P', 20}).readCommand, o.command) << o.text;
  }
}

// A timer in a rung, online: its first output's state comes from the timer's status in the
// controller and powers the wire after the box; its preset shows its value at once. (The
// controller runs the timer from a statement-list program of the same number: the ladder
// window only reads.)
TEST_P(LadderOnlineSim, ATimerBoxShowsItsFirstOutput) {
  AddModule(21, "wE2.0\r\ndsT5\r\nm0.30\r\nwT5\r\ndsA2.0\r\nfrA2.0\r\n");
  {
    auto rung = std::make_unique<ladder::Rung>();
    auto series = std::make_unique<ladder::Serial>();
    series->children.push_back(std::make_unique<ladder::Contact>(Display("E2.0")));
    auto timer = std::make_unique<ladder::Box>("Timer", true);
    timer->SetInstance(Display("T5"));
    timer->Pins().push_back(std::make_unique<ladder::Operand>("0.30s"));  // the preset
    series->children.push_back(std::move(timer));
    rung->input = std::move(series);
    rung->coils.Add(Display("A2.0"));
    auto n = std::make_unique<ladder::Network>(std::move(rung), "Output 0.3 s after the input");
    ASSERT_TRUE(list.Add(n));
    file = folder + "/CZ0P21V1.KOP";
    std::string why;
    ASSERT_TRUE(ladder::SaveLadderFile(list, file, ladder::DefaultHost(), &why)) << why;
  }
  Make();
  onlinetest::Sim s(214, Controller(), GetParam());
  Load(s);
  list.RegisterMonitor(&items, ladder::DefaultHost());
  const auto& box = static_cast<const ladder::Box&>(*static_cast<ladder::Group&>(*RungAt(0).input).children[1]);
  ASSERT_NE(box.monitors[0], nullptr) << "the first output's item";
  EXPECT_EQ(box.monitors[0]->GetOperand().Text(), Display("T5"));
  items.SetVisible(0, items.GetSize());
  Host host;
  ldonline::LadderOnline v(host, 1, s.Connection(), file, items, 1000);
  ASSERT_TRUE(v.Open({"Demo", 0}));
  ASSERT_TRUE(Cycles(v));
  EXPECT_EQ(box.monitors[0]->GetValueText(), "OFF");
  const auto& preset = static_cast<const ladder::Operand&>(*box.Pins()[0]);
  ASSERT_NE(preset.monitor, nullptr);
  EXPECT_EQ(preset.monitor->GetValueText(), "0.30s") << "the constant's own value";
  ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "ME2.0=1").text, " ");
  ASSERT_TRUE(PumpUntil([&] { return box.monitors[0]->GetValueText() == "ON"; })) << box.monitors[0]->GetValueText();
  ASSERT_TRUE(PumpUntil([&] { return RungAt(0).coils.At(0)->monitor->GetValueText() == "ON"; }));
  const ladder::Colour flow = 0xFF0000;
  const QImage shot = Picture(list, flow);
  // The wire from the box to the coil carries the power: blue right of the box.
  int blue = 0;
  const int y = box.body.top + ladder::LibraryMetrics().unit;  // about the first output's row
  for (int x = box.body.right + 1; x < shot.width(); ++x)
    for (int dy = -ladder::LibraryMetrics().unit; dy <= ladder::LibraryMetrics().unit; ++dy)
      if (y + dy >= 0 && y + dy < shot.height() && shot.pixelColor(x, y + dy) == QColor(0, 0, 255)) ++blue;
  EXPECT_GT(blue, 20) << "the wire after the timer";
  EXPECT_GE(preset.rect.left, ContactAt(0, 0).body.right) << "the preset and its value keep clear of the contact";
  const QString dir = ZVK_ARTIFACT_DIR;
  QDir().mkpath(dir);
  EXPECT_TRUE(shot.save(dir + "/ladder-online-timer.png"));
}

INSTANTIATE_TEST_SUITE_P(Links, LadderOnlineSim, onlinetest::kBothLinks, onlinetest::LinkName);

}  // namespace
