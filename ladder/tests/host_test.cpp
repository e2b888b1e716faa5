// What the ladder library takes from the open project through its host: the module a CMP or
// CFM operand names with its description file, and the user interface's language.
#include <gtest/gtest.h>

#include "editors/operand.h"
#include "ladder/element.h"
#include "ladder/pou_list.h"
#include "project_sandbox.h"

using namespace ladder;

namespace {
struct WithProject : ::testing::Test, zvktest::ProjectSandbox {
  void SetUp() override {
    editors::SetDisplayNotation(editors::kEnglish);
    ASSERT_TRUE(Create("ladder-host"));
    ASSERT_TRUE(core::CreateProject("Mix", "QXW2", "test"));
    ASSERT_TRUE(core::GetProject().Open("Mix"));
  }
  void TearDown() override {
    core::GetProject().Close();
    Remove();
  }
  core::ModuleEntry& Add(int kind, int number, int version, bool selected, const char* comment) {
    auto e = core::CreateModuleEntry(core::kLangLdr, kind, number, version, comment);
    e->selected = selected ? 1 : 0;
    core::ModuleEntry& ref = *e;
    core::GetProject().AddModule(std::move(e));
    return ref;
  }
};
}  // namespace

TEST_F(WithProject, AModuleOperandNamesItsDescriptionFile) {
  const Host host;
  Add(core::kKindCmp, 5, 1, false, "first");
  Add(core::kKindCmp, 5, 3, false, "third");
  Add(core::kKindCfm, 2, 1, false, "function");
  std::string mfu, comment;
  // Of unmarked versions the last found.
  ASSERT_TRUE(host.ModuleFile("CMP5", mfu, comment));
  EXPECT_EQ(comment, "third");
  EXPECT_EQ(mfu, core::GetProject().GetModuleMfuPath(*host.FindModuleOf("CMP5")));
  EXPECT_NE(mfu.find("CZ0B05V3"), std::string::npos) << mfu;
  ASSERT_TRUE(host.ModuleFile("CFM2", mfu, comment));
  EXPECT_EQ(comment, "function");
  EXPECT_FALSE(host.ModuleFile("CMP6", mfu, comment));
  EXPECT_FALSE(host.ModuleFile("I1.0", mfu, comment));
  EXPECT_FALSE(host.ModuleFile("PUMP", mfu, comment));
  // A version marked for download wins.
  Add(core::kKindCmp, 5, 2, true, "marked");
  ASSERT_TRUE(host.ModuleFile("CMP5", mfu, comment));
  EXPECT_EQ(comment, "marked");
}

TEST_F(WithProject, TheModulesDescriptionFitsItsBoxes) {
  core::ModuleEntry& m = Add(core::kKindCmp, 5, 1, false, "Mixer");
  zvktest::Spit(core::GetProject().GetModuleMfuPath(m),
                "[MODULE]\r\nINFO_GB=Mixer\r\nFU32_GB=Speed\r\nFU33_GB=Time\r\nFU34_GB=Start\r\n"
                "FU35_GB=Stop\r\nFO32_GB=Run\r\nFO33_GB=Fault\r\nFO34_GB=Count\r\n");
  PouHost host;
  Box box("CMP5");
  box.ApplyText("CMP5", host);
  EXPECT_EQ(box.Pins().size(), 4u);
  EXPECT_EQ(box.Outputs().Size(), 2u);
  std::string info;
  EXPECT_TRUE(host.Descriptions().InfoText("CMP5", true, info));
  EXPECT_EQ(info, "Mixer");
}

TEST_F(WithProject, TheLanguageIsTheApplications) {
  EXPECT_EQ(Host().Language(), "GB");
  zvktest::Spit(prog + "/ZVK.INI", "[PREFERENCES]\r\nLANGUAGE=D\r\n");
  EXPECT_EQ(Host().Language(), "D");
}
