// What the ladder library takes from the open project through its host: the module a CMP or
// CFM operand names with its description file, and the user interface's language.
#include <gtest/gtest.h>

#include "editors/operand.h"
#include <unistd.h>

#include <filesystem>

#include "editors/alloclist.h"
#include "ladder/completion.h"
#include "ladder/element.h"
#include "ladder/network.h"
#include "ladder/pou_list.h"
#include "project_sandbox.h"
#include "scratch_dir.h"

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

TEST(Completion, OperandsAndSymbolsTakeTheListsForm) {
  editors::SetDisplayNotation(editors::kEnglish);
  const auto dir = zvktest::ScratchDir("ladder_complete_");
  std::filesystem::create_directories(dir);
  editors::CAllocList list(editors::kEnglish);
  list.SetFileNameForTesting((dir / "C.BEL").string());
  list.Add(editors::MakeAllocEntry("A1.0", "LAMP", "the lamp", editors::kEnglish));
  const Host host;
  int offers = 0;
  editors::AllocField asked = editors::kFieldNone;
  const editors::StlDeclare declare = [&](editors::AllocTexts& t, editors::AllocField focus,
                                          const editors::AllocCheck*) {
    ++offers;
    asked = focus;
    if (t.symbol.empty()) t.symbol = "NEWSYM";
    if (t.display.empty()) t.display = "O1.1";
    return true;
  };
  // An operand typed in lower case is shown in its display form; a known symbol as listed.
  EXPECT_EQ(CompleteOperand("i1.0", host, &list, false, declare).text, "I1.0");
  EXPECT_EQ(CompleteOperand("lamp", host, &list, true, declare).text, "LAMP");
  EXPECT_EQ(offers, 0);
  // Without automatic allocation a new symbol stays as typed and nothing is added.
  Completion c = CompleteOperand("PUMP", host, &list, false, declare);
  EXPECT_EQ(c.text, "PUMP");
  EXPECT_FALSE(c.listChanged);
  EXPECT_EQ(list.GetCount(), 1u);
  // A constant is never offered, nor a time or another literal typed for a pin.
  for (const char* literal : {"V10", "2.50s", "10", "TRUE", "T#5s"})
    EXPECT_EQ(CompleteOperand(literal, host, &list, true, declare).text, literal);
  EXPECT_EQ(offers, 0);
  // With it a new symbol is offered with the focus on the operand, added and saved.
  c = CompleteOperand("PUMP", host, &list, true, declare);
  EXPECT_TRUE(c.listChanged);
  EXPECT_FALSE(c.saveFailed);
  EXPECT_EQ(asked, editors::kFieldOperand);
  EXPECT_EQ(c.text, "PUMP");
  ASSERT_TRUE(list.FindSymbol("PUMP"));
  EXPECT_TRUE(std::filesystem::exists(dir / "C.BEL"));
  // A new operand is offered with the focus on its symbol.
  c = CompleteOperand("I2.0", host, &list, true, declare);
  EXPECT_EQ(asked, editors::kFieldSymbol);
  EXPECT_EQ(c.text, "I2.0");
  EXPECT_EQ(offers, 2);
  std::filesystem::remove_all(dir);
}

TEST_F(WithProject, RefreshingAfterAModuleWentRefitsItsBoxes) {
  core::ModuleEntry& m = Add(core::kKindCmp, 5, 1, false, "Mixer");
  zvktest::Spit(core::GetProject().GetModuleMfuPath(m), "[MODULE]\r\nFU32_GB=Speed\r\nFO32_GB=Run\r\n");
  PouHost host;
  NetworkList list;
  auto rung = std::make_unique<Rung>();
  auto a = std::make_unique<Assign>();
  auto box = std::make_unique<Box>("CMP5");
  box->ApplyText("CMP5", host);
  const Box* shown = box.get();
  a->inner = std::move(box);
  rung->further.push_back(std::move(a));
  auto net = std::make_unique<Network>(std::move(rung));
  list.Add(net);
  EXPECT_EQ(shown->Pins().size(), 1u);
  // The module leaves the project: its boxes get the seven inputs and outputs of any name.
  core::GetProject().RemoveModule(&m);
  host.Descriptions().Refresh();
  list.Refresh(host);
  EXPECT_EQ(shown->Pins().size(), 7u);
  EXPECT_EQ(shown->Outputs().Size(), 6u);
}

// An absolute operand names its entry whatever leading zeros it is written with, on either
// side: typed as the list's export shows it (I1.00), or listed with them.
TEST(Completion, LeadingZerosNameTheListedOperand) {
  editors::SetDisplayNotation(editors::kEnglish);
  editors::CAllocList list(editors::kEnglish);
  list.Add(editors::MakeAllocEntry("E1.0", "StartBtn", "start push button", editors::kEnglish));
  list.Add(editors::MakeAllocEntry("E02.00", "StopBtn", "stop push button", editors::kEnglish));
  list.Add(editors::MakeAllocEntry("MW7", "Count", "parts", editors::kEnglish));
  struct ListHost : Host {
    const editors::CAllocList* list;
    explicit ListHost(const editors::CAllocList* l) : list(l) {}
    const editors::CAllocList* AllocList() const override { return list; }
  } host(&list);
  int offers = 0;
  const editors::StlDeclare declare = [&](editors::AllocTexts&, editors::AllocField, const editors::AllocCheck*) {
    ++offers;
    return false;
  };
  struct Case {
    const char* typed;
    const char* shown;  // the list's form
    const char* symbol;
  };
  const Case cases[] = {
      {"I1.00", "I1.0", "StartBtn"}, {"i01.0", "I1.0", "StartBtn"}, {"I001.000", "I1.0", "StartBtn"},
      {"I1.0", "I1.0", "StartBtn"},  {"I2.0", "I02.00", "StopBtn"}, {"FW007", "FW7", "Count"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompleteOperand(c.typed, host, &list, true, declare).text, c.shown) << c.typed;
    std::string other, comment;
    ASSERT_TRUE(host.LookupOperand(c.typed, other, comment)) << c.typed;
    EXPECT_EQ(other, c.symbol) << c.typed;
  }
  EXPECT_EQ(offers, 0) << "a listed operand opens no entry dialog";
  EXPECT_EQ(list.GetCount(), 3u);
  // Another bit, word or kind is another operand: offered, not found.
  for (const char* other : {"I1.1", "I10.0", "O1.0", "FW70"}) {
    std::string symbol, comment;
    EXPECT_FALSE(host.LookupOperand(other, symbol, comment)) << other;
    CompleteOperand(other, host, &list, true, declare);
  }
  EXPECT_EQ(offers, 4);
}
