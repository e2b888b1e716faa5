// The controller settings and module property printouts, line by line.
#include <gtest/gtest.h>

#include "core/printouts.h"
#include "core/project.h"
#include "core/projects.h"
#include "plat/ini.h"
#include "project_sandbox.h"

namespace {

class Printouts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(box.Create("zvkprintouts")); }
  void TearDown() override { box.Remove(); }
  core::CProject& Open(const char* name, const char* target) {
    EXPECT_TRUE(core::CreateProject(name, target, "c"));
    EXPECT_TRUE(core::GetProject().Open(name));
    return core::GetProject();
  }
  // Returns the first line with this start. If there is none, the result names the missing label,
  // so a failed comparison shows what was looked for.
  static std::string Find(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0) return l;
    return "<missing " + start + ">";
  }
  zvktest::ProjectSandbox box;
};

TEST_F(Printouts, ControllerSettingsRunModeBitsAndContinuationLines) {
  core::CProject& p = Open("RUN", "QXW2");
  // 12 is 4 | 8: both reset lines read YES while autostart, run/stop input and error output read
  // NO. The later 1 | 2 | 16 turns on those three and leaves the reset of programs at NO.
  p.SetRunMode(12);
  p.SetRunStopInput("I1.0");
  p.SetErrorOutput("O2.7");
  p.SetStopProgram(3);
  auto l = core::ControllerSettingsLines(p);
  const std::string col40(40, ' ');
  EXPECT_EQ(l.at(0), "Run Mode");
  EXPECT_EQ(l.at(1), "");
  EXPECT_EQ(l.at(2), "   Autostart:" + std::string(27, ' ') + "NO");
  EXPECT_EQ(l.at(3), "   Run/Stop Input:" + std::string(22, ' ') + "NO");
  // The operand has a line of its own under its switch, with 40 blanks in place of the label, and
  // is printed even while the switch says NO.
  EXPECT_EQ(l.at(4), col40 + "I1.0");
  EXPECT_EQ(l.at(5), "   Stop Program:" + std::string(24, ' ') + "3");
  EXPECT_EQ(l.at(6), "   Reset Programs:" + std::string(22, ' ') + "YES");
  EXPECT_EQ(l.at(7), "");
  EXPECT_EQ(l.at(8), "   Error Output:" + std::string(24, ' ') + "NO");
  EXPECT_EQ(l.at(9), col40 + "O2.7");
  EXPECT_EQ(l.at(11), "   Reset Outputs:" + std::string(23, ' ') + "YES");
  p.SetRunMode(1 | 2 | 16);
  l = core::ControllerSettingsLines(p);
  for (const char* on : {"   Autostart:", "   Run/Stop Input:", "   Error Output:"})
    EXPECT_EQ(Find(l, on).substr(40), "YES") << on;
  EXPECT_EQ(Find(l, "   Reset Programs:").substr(40), "NO");
  // Every value starts in column 41.
  for (const std::string& line : l) {
    // Only labelled lines are checked. Continuation lines also begin with blanks but have no
    // colon, so they are passed over. Index 40 is column 41.
    if (line.rfind("   ", 0) == 0 && line.find(':') != std::string::npos) {
      ASSERT_GT(line.size(), 40u) << line;
      EXPECT_EQ(line[39], ' ') << line;
      // (the internal port's text begins with its own blank)
      if (line.find("CI port") == std::string::npos) {
        EXPECT_NE(line[40], ' ') << line;
      }
    }
  }
}

// A setting the file does not hold whole is named with the file and why, not only printed as the
// default it reads as; a whole section adds nothing.
TEST_F(Printouts, ControllerSettingsNotReadWholeAreNamed) {
  core::CProject& p = Open("UNREAD", "QXW2");
  const std::size_t whole = core::ControllerSettingsLines(p).size();
  ASSERT_TRUE(plat::WriteProfileString(p.GetFileName(), "QXW2_SETTINGS", "RUN_MODE", "abc"));
  ASSERT_TRUE(plat::WriteProfileString(p.GetFileName(), "QXW2_SETTINGS", "STOP_PRGM", "3"));
  const auto l = core::ControllerSettingsLines(p);
  // The size is compared with the list taken before the bad value was written: it grows by three
  // lines, and the last one gives the file, section, key, value and reason.
  ASSERT_EQ(l.size(), whole + 3);
  EXPECT_EQ(l.back(), "'" + p.GetFileName() + "' [QXW2_SETTINGS] RUN_MODE=abc: it is no decimal number; it reads as 0");
}

TEST_F(Printouts, ComPortAndPasswordForms) {
  struct Case {
    const char* target;
    const char* port;  // nullptr: no key
    const char* shown;
  } cases[] = {
      {"QXW2", "2", "COM2"},
      {"QXW2", "0", " internal COM port"},
      {"TQ2Y", nullptr, "COM1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // GetProject returns the same object each time, so the project of the previous case is closed
    // before the next is opened.
    core::GetProject().Close();
    core::CProject& p = Open(("PORT" + std::to_string(n++)).c_str(), c.target);
    // Without a key the printout shows the default, COM1 for this target. Port "0" is shown as the
    // internal port, with a blank in front.
    if (c.port) p.SetKernelComPort(c.port);
    EXPECT_EQ(Find(core::ControllerSettingsLines(p), "   Controller CI port:").substr(40), c.shown) << c.target;
  }
  core::CProject& p = core::GetProject();
  EXPECT_EQ(Find(core::ControllerSettingsLines(p), "   Password:").substr(40), "<none>");
  p.SetPassword("s3cret-words");
  auto l = core::ControllerSettingsLines(p);
  // The mask has a fixed 8 stars for a password of 12 characters, so it does not give away the
  // length. The loop below makes sure no other line holds the text either.
  EXPECT_EQ(Find(l, "   Password:").substr(40), "********");
  for (const std::string& line : l) EXPECT_EQ(line.find("s3cret"), std::string::npos);
}

TEST_F(Printouts, ModulePropertiesWithTheParameterTextsOfTheGbFallback) {
  core::CProject& p = Open("MODS", "QXW2");
  auto e = core::CreateModuleEntry(core::kLangStl, core::kKindCmp, 5, 1, "Valve block");
  const std::string src = p.GetModuleSourcePath(*e);
  // Five characters and the CR LF make the 7 bytes expected in the size line.
  zvktest::Spit(src, "wM0.1\r\n");
  const std::string mfu = p.GetModuleMfuPath(*e);
  plat::WriteProfileString(mfu, "MODULE", "INFO_GB", "Opens a valve");
  plat::WriteProfileString(mfu, "MODULE", "FU32_GB", "valve number");
  plat::WriteProfileString(mfu, "MODULE", "FO33_GB", "state");
  // The language is set to D while only keys ending in _GB were written, so the texts below can
  // come only from the fallback.
  core::App().language = [] { return std::string("D"); };
  auto l = core::ModulePropertyLines(p, *e, "FE");
  EXPECT_EQ(l.at(0), "Type:               CMP");
  EXPECT_EQ(l.at(1), "Number:             5");
  EXPECT_EQ(l.at(2), "Version:            1");
  EXPECT_EQ(l.at(3), "Comment:            Valve block");
  EXPECT_EQ(l.at(5), "File:               " + src);
  EXPECT_EQ(l.at(6), "Size:               7 bytes");
  EXPECT_EQ(Find(l, "Language:"), "Language:           Statement List");
  EXPECT_EQ(Find(l, "Last Compiled:"), "Last Compiled:      ");
  const std::string dashes(61, '-');
  auto at = std::find(l.begin(), l.end(), "Opens a valve");
  ASSERT_NE(at, l.end());
  EXPECT_EQ(*(at - 2), dashes);
  // The label joins the prefix passed in with the number from the key: "FE" and FU32 give FE32.
  // The output parameter stored as FO33 takes the same prefix and becomes FE33.
  EXPECT_EQ(Find(l, "FE32:"), "FE32:               valve number");
  auto out = std::find(l.begin(), l.end(), "Output Parameters");
  ASSERT_NE(out, l.end());
  EXPECT_EQ(*(out + 2), "FE33:               state");
  EXPECT_EQ(l.back(), "");
  EXPECT_EQ(*(l.end() - 2), dashes);

  // A program has no description; a missing file has neither size nor date.
  auto prog = core::CreateModuleEntry(core::kLangStl, core::kKindProgram, 1, 0, "x");
  // The source of this program was never written, so size and date stay empty instead of showing 0
  // bytes. The parameter headings are left out altogether for a program.
  auto lp = core::ModulePropertyLines(p, *prog, "FU");
  EXPECT_EQ(lp.at(6), "Size: ");
  EXPECT_EQ(lp.at(7), "Date: ");
  EXPECT_EQ(std::find(lp.begin(), lp.end(), "Input Parameters"), lp.end());
}

}  // namespace
