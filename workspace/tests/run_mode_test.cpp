// The Run Mode page's operand rule and program numbers at their edges.
#include "controller_settings_model.h"
#include "fixture.h"

namespace {

using namespace wstest;

TEST(RunModeOperand, ByteDotBitAtItsBounds) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"255.15", true}, {"0.0", true},  {"3.4x", true},   {"256.0", false}, {"3.16", false},
               {"3", false},     {"-1.0", false}, {"ab", false},   {"", false},      {"3.-1", false},
               {".5", false},    {"12.3", true}};
  for (const Case& c : cases) EXPECT_EQ(ws::IsAbsoluteOperand(c.text), c.ok) << c.text;
}

class RunModePageTest : public WorkspaceTest {};

TEST_F(RunModePageTest, TakenOverValuesAndRefusals) {
  struct Case {
    const char* stop;
    bool errorOutput;
    const char* operand;
    const char* box;  // empty: taken over
  } cases[] = {
      {"64", false, "0.0", "Please enter an integer between 0 and 63."},
      {"63", false, "x", ""},  // unchecked: not examined, the stored operand stays
      {"0", true, "3.4x", ""},
      {"0", true, "-1.0", "Invalid absolute operand!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop + std::string(" ") + c.operand);
    // The box list grows over the whole test, so it is emptied for each row; the size check below
    // then counts this row's box alone.
    boxes_.texts.clear();
    ws::ControllerSettings s;
    s.errorOutput = "1.1";
    ws::RunModePage page;
    page.Start(s, "QXW2");
    page.stopProgramText = c.stop;
    page.errorOutput = c.errorOutput;
    page.errorOutputText = c.operand;
    const bool ok = !*c.box;
    EXPECT_EQ(page.Leave(), ok);
    if (!ok) {
      ASSERT_EQ(boxes_.texts.size(), 1u);
      EXPECT_EQ(boxes_.texts[0], c.box);
      // The focus goes to the field that was refused: 1066 for the stop program, 1033 for the
      // operand. The ternary works because the refused row with a bad stop program has the error
      // output unticked.
      EXPECT_EQ(page.Focus(), c.errorOutput ? 1033 : 1066);
      continue;
    }
    EXPECT_EQ(page.stopProgram, std::atoi(c.stop));
    // A ticked operand is stored as typed, 3.4x with its x; an unticked one leaves the 1.1 from
    // the settings.
    EXPECT_EQ(page.errorOutputOperand, c.errorOutput ? c.operand : "1.1");
    EXPECT_EQ(page.runMode & ws::kRunErrorOutput, c.errorOutput ? ws::kRunErrorOutput : 0);
  }
}

}  // namespace
