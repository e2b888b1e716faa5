// The breakpoint editor's command texts and boxes, the "BRL" reading and the type names.
#include <gtest/gtest.h>

#include "panel/breakpoints.h"

namespace {

using panel::BreakpointEditor;
namespace bp = panel::bp;

struct Edit {
  int program, step, flags;
  // What the user does: boxes to set (true) or clear, then new program and step texts.
  std::vector<std::pair<BreakpointEditor::Box, bool>> clicks;
  const char* programText;
  const char* stepText;
  const char* command;
};

TEST(BreakpointEditor, CommandTexts) {
  using B = BreakpointEditor;
  const Edit cases[] = {
      // A new breakpoint.
      {0, 0, 0, {{B::kBoxEnter, true}}, "3", "12", "BRS3,12,2"},
      // Changing the kind: the old one removed, the new one set, in one text.
      {3, 12, bp::kEnter, {{B::kBoxEnter, false}, {B::kBoxLeave, true}}, nullptr, nullptr, "BRD3,12,2;BRS3,12,4"},
      // Moving it to another step.
      {3, 12, bp::kEnter, {}, nullptr, "13", "BRD3,12,2;BRS3,13,2"},
      // Unchecking every box: only the removal.
      {3, 12, bp::kEnter | bp::kBreakAll, {{B::kBoxEnter, false}}, nullptr, nullptr, "BRD3,12,32770"},
      // No change: nothing to send.
      {3, 12, bp::kEnter | bp::kRunSingle, {}, nullptr, nullptr, ""},
      // A new one with nothing checked: nothing either.
      {0, 0, 0, {}, "5", "5", ""},
      // Step 0: the enter and leave boxes give nothing.
      {0, 0, 0, {{B::kBoxEnter, true}, {B::kBoxEachCycle, true}}, "1", "0", "BRS1,0,1"},
      // All programs with a cycle break.
      {0, 0, 0, {{B::kBoxNextCycle, true}, {B::kBoxAll, true}}, "63", "255", "BRS63,255,33280"},
  };
  for (const Edit& c : cases) {
    BreakpointEditor e(c.program, c.step, c.flags, false);
    if (c.programText) e.programText = c.programText;
    if (c.stepText) e.StepChanged(c.stepText);
    for (auto [box, on] : c.clicks) e.Click(box, on);
    ASSERT_TRUE(e.Ok()) << c.command;
    EXPECT_EQ(e.CommandText(), c.command);
  }
}

TEST(BreakpointEditor, BoxesFollowTheStepAndTheFlags) {
  using B = BreakpointEditor;
  // Only "all programs" counts as nothing: the box is cleared again and disabled.
  BreakpointEditor e(0, 5, 0, false);
  EXPECT_FALSE(e.Enabled(B::kBoxAll));
  e.Click(B::kBoxAll, true);
  EXPECT_FALSE(e.Checked(B::kBoxAll));
  EXPECT_EQ(e.Flags(), 0);
  e.Click(B::kBoxEachCycle, true);
  EXPECT_TRUE(e.Enabled(B::kBoxAll));
  e.Click(B::kBoxAll, true);
  EXPECT_EQ(e.Flags(), bp::kEachCycle | bp::kBreakAll);
  e.Click(B::kBoxEachCycle, false);
  EXPECT_FALSE(e.Checked(B::kBoxAll)) << "left alone it falls";
  EXPECT_EQ(e.Flags(), 0);

  // The four enter and leave boxes need a step above 0.
  for (B::Box b : {B::kBoxEnter, B::kBoxLeave, B::kBoxTempEnter, B::kBoxTempLeave}) EXPECT_TRUE(e.Enabled(b));
  e.StepChanged("0");
  for (B::Box b : {B::kBoxEnter, B::kBoxLeave, B::kBoxTempEnter, B::kBoxTempLeave}) EXPECT_FALSE(e.Enabled(b));
  for (B::Box b : {B::kBoxEachCycle, B::kBoxNextCycle}) EXPECT_TRUE(e.Enabled(b));

  // Flags of 0x8000 alone open with every box clear.
  BreakpointEditor only(2, 3, bp::kBreakAll, true);
  EXPECT_FALSE(only.Checked(B::kBoxAll));
  EXPECT_FALSE(only.StepFieldEnabled());
  BreakpointEditor full(2, 3, bp::kEnter | bp::kRunThisStep | bp::kBreakAll, false);
  EXPECT_TRUE(full.Checked(B::kBoxEnter) && full.Checked(B::kBoxTempLeave) && full.Checked(B::kBoxAll));
  full.ClearAll();
  EXPECT_EQ(full.Flags(), 0);
  EXPECT_FALSE(full.Enabled(B::kBoxAll));

  // Out of range keeps the dialog open.
  BreakpointEditor r(0, 0, 0, false);
  for (auto [p, s] : {std::pair{"64", "1"}, std::pair{"1", "256"}, std::pair{"", "1"}, std::pair{"1", "x"}}) {
    r.programText = p;
    r.StepChanged(s);
    EXPECT_FALSE(r.Ok()) << p << " " << s;
  }
}

TEST(BreakpointList, RemovalSplitsRatherThanCuts) {
  using Table = std::array<panel::Breakpoint, panel::kBreakpointSlots>;
  Table t{};
  EXPECT_TRUE(panel::BreakpointDeleteCommands(t, 7, 255).empty());
  t[0] = {7, 3, 2};
  t[1] = {8, 1, 1};
  t[2] = {7, 5, 0x201};
  EXPECT_EQ(panel::BreakpointDeleteCommands(t, 7, 255), (std::vector<std::string>{"BRD7,3,2;BRD7,5,513"}));
  // Sixteen entries with steps as wide as a controller may report: every part whole, none
  // longer than the limit, all sixteen removed.
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = {7, 2000000000 + static_cast<int>(i), 0xFFFF};
  const auto commands = panel::BreakpointDeleteCommands(t, 7, 255);
  ASSERT_GT(commands.size(), 1u);
  std::string joined;
  for (const std::string& c : commands) {
    EXPECT_LE(c.size(), 255u);
    joined += (joined.empty() ? "" : ";") + c;
  }
  for (std::size_t i = 0; i < t.size(); ++i)
    EXPECT_NE(joined.find("BRD7," + std::to_string(2000000000 + i) + ",65535"), std::string::npos) << i;
}

TEST(BreakpointList, Reading) {
  using Table = std::array<panel::Breakpoint, panel::kBreakpointSlots>;
  Table t{};
  t[0] = {9, 9, 1};
  EXPECT_FALSE(panel::ReadBreakpointList("garbage", t));
  EXPECT_EQ(t[0].program, 9) << "unchanged";

  ASSERT_TRUE(panel::ReadBreakpointList("=2\n0,3,12,2\n1,4,0,98817", t));  // 98817 = 0x18201
  EXPECT_EQ(t[0].program, 3);
  EXPECT_EQ(t[0].step, 12);
  EXPECT_EQ(t[0].flags, 2);
  EXPECT_EQ(t[1].flags, 0x8201) << "the low 16 bits";
  EXPECT_EQ(t[2].flags, 0) << "ends the table";

  ASSERT_TRUE(panel::ReadBreakpointList("=3\n0,1,1,1\nbroken\n2,3,3,1", t));
  EXPECT_EQ(t[0].flags, 1);
  EXPECT_EQ(t[1].flags, 0) << "the first line that does not read ends the list";

  std::string twenty = "=20";
  for (int i = 0; i < 20; ++i) twenty += "\n" + std::to_string(i) + "," + std::to_string(i) + ",1,1";
  ASSERT_TRUE(panel::ReadBreakpointList(twenty, t));
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(t[i].program, static_cast<int>(i));

  ASSERT_TRUE(panel::ReadBreakpointList("=0", t));
  EXPECT_EQ(t[0].flags, 0);
  t[0] = {1, 1, 1};
  ASSERT_TRUE(panel::ReadBreakpointList("=", t)) << "an unreadable count counts as 0";
  EXPECT_EQ(t[0].flags, 0);
}

TEST(BreakpointList, TypeNames) {
  EXPECT_EQ(panel::BreakpointTypeText(bp::kEnter | bp::kLeave, false), "Breakpoint (Enter), Breakpoint (Leave)");
  EXPECT_EQ(panel::BreakpointTypeText(bp::kEachCycle | bp::kRunToHere | bp::kBreakAll, false),
            "Break after Each Cycle, Run To Here");
  EXPECT_EQ(panel::BreakpointTypeText(bp::kEachCycle | bp::kRunToHere, true), "Break after Each Cycle");
  EXPECT_EQ(panel::BreakpointTypeText(bp::kRunSingle | bp::kRunThisStep, false), "Run Single, Run This Step");
  EXPECT_EQ(panel::BreakpointsWindow::Title("Breakpoints", "TCPIP 1.2.3.4"), "Breakpoints - [ONLINE TCPIP 1.2.3.4]");
  EXPECT_EQ(panel::BreakpointsWindow::Title("B - [ONLINE x]", "y"), "B - [ONLINE x]");
}

}  // namespace
