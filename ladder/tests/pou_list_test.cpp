// POU descriptions: built-in boxes, modules read from their description files, the shared
// default, refresh after the project's modules changed, and box kinds through them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "editors/operand.h"
#include "ladder/document.h"
#include "ladder/network.h"
#include "ladder/pou_list.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;
using namespace ladder;

namespace {

struct ProjectHost : PouHost {
  std::map<std::string, std::pair<std::string, std::string>> modules;  // name: mfu, comment
  std::string language = "GB";
  bool ModuleFile(std::string_view operand, std::string& mfu, std::string& comment) const override {
    auto it = modules.find(std::string(operand));
    if (it == modules.end()) return false;
    mfu = it->second.first;
    comment = it->second.second;
    return true;
  }
  std::string Language() const override { return language; }
};

struct Descriptions : ::testing::Test {
  void SetUp() override {
    editors::SetDisplayNotation(editors::kEnglish);
    dir = zvktest::ScratchDir("ladder_pou_");
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Mfu(const char* name, const char* text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
  fs::path dir;
};

}  // namespace

TEST_F(Descriptions, BuiltInsDefaultAndOperators) {
  ProjectHost host;
  auto& list = host.Descriptions();
  const PouDescription* ge = list.Find(">=");
  ASSERT_NE(ge, nullptr);
  EXPECT_EQ(ge->Type(), PouType::kProgram);
  EXPECT_EQ(ge->table->InputCount(), 3);
  EXPECT_EQ(ge->table->GetInput(0)->Type()->GetId(), 0);
  EXPECT_EQ(list.Find("timer")->Type(), PouType::kFunctionBlock);
  EXPECT_EQ(list.Find(""), nullptr);
  EXPECT_EQ(list.Find("???"), nullptr);
  EXPECT_EQ(list.Find("AND"), nullptr);
  EXPECT_EQ(list.Find("+"), nullptr);
  // Unknown names share the default description, which bears the last name.
  const PouDescription* a = list.Find("FIRST");
  const PouDescription* b = list.Find("SECOND");
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->name, "SECOND");
  EXPECT_EQ(b->table->InputCount(), 7);
  EXPECT_EQ(b->table->OutputCount(), 7);
  EXPECT_EQ(list.Size(), 8u);
}

TEST_F(Descriptions, ModulesFromTheirFilesAndRefresh) {
  ProjectHost host;
  host.modules["CMP1"] = {Mfu("m1.MFU", "[MODULE]\nINFO_GB=Mixer\nFU32_GB=speed\nFU33_GB=time\n"
                                        "FO32_GB=done\n"),
                          "mixer comment"};
  host.modules["CMP2"] = {Mfu("m2.MFU", "[MODULE]\nFU33_GB=only\n"), ""};
  host.modules["CMP3"] = {(dir / "missing.MFU").string(), ""};
  auto& list = host.Descriptions();
  const PouDescription* m1 = list.Find("CMP1");
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(m1->comment, "mixer comment");
  EXPECT_EQ(m1->table->InputCount(), 2);
  EXPECT_EQ(m1->table->OutputCount(), 1);
  EXPECT_STREQ(m1->table->GetInput(1)->Name(), "FU33_GB");
  EXPECT_EQ(m1->help,
            "Mixer\r\n\r\nInput Parameters:\r\n FU32 - speed\r\n FU33 - time\r\n"
            "\r\nOutput Parameters:\r\n FU32 - done\r\n");
  const PouDescription* m2 = list.Find("CMP2");
  EXPECT_EQ(m2->table->InputCount(), 1);
  EXPECT_EQ(m2->help, " FU33 - only\r\n");  // the heading belongs to the line of FU32
  EXPECT_EQ(list.Find("CMP3")->table->InputCount(), 7);
  std::string info;
  EXPECT_TRUE(list.InfoText("CMP1", true, info));
  EXPECT_EQ(info, "Mixer");
  EXPECT_FALSE(list.InfoText("CMP1", false, info));
  EXPECT_FALSE(list.InfoText("NOMODULE", true, info));

  // The module leaves the project: its boxes get seven word inputs and outputs again.
  host.modules.erase("CMP1");
  list.Refresh();
  const PouDescription* again = list.Find("CMP1");
  EXPECT_EQ(again, m1);
  EXPECT_EQ(again->table->InputCount(), 7);
  EXPECT_EQ(again->help, "");
}

TEST_F(Descriptions, GermanKeysFallBackToEnglishPerKey) {
  ProjectHost host;
  host.language = "D";
  host.modules["CMP4"] = {Mfu("m4.MFU", "[MODULE]\nFU32_D=Drehzahl\nFU32_GB=speed\nFU33_GB=time\n"),
                          ""};
  const PouDescription* d = host.Descriptions().Find("CMP4");
  ASSERT_EQ(d->table->InputCount(), 2);
  EXPECT_STREQ(d->table->GetInput(0)->Name(), "FU32_D");
  EXPECT_STREQ(d->table->GetInput(1)->Name(), "FU33_D");  // named for the language
  EXPECT_NE(d->help.find("Drehzahl"), std::string::npos);
  EXPECT_NE(d->help.find("time"), std::string::npos);
}

TEST_F(Descriptions, BoxKindsFollowTheDescriptions) {
  ProjectHost host;
  Box box;
  box.ApplyText("CMP9", host);  // no module: the default description, a PROGRAM
  EXPECT_EQ(box.Kind(), kKindModuleBox);
  EXPECT_EQ(box.Instance(), "???");
  Box timer;
  timer.ApplyText("Timer", host);
  EXPECT_EQ(timer.Kind(), kKindModuleBox);
  Box plus;
  plus.ApplyText("+", host);
  EXPECT_EQ(plus.Kind(), kKindBox);
}

namespace {
std::vector<std::string> PinTexts(const Box& b) {
  std::vector<std::string> t;
  for (const auto& p : b.Pins()) t.push_back(p ? static_cast<const Operand&>(*p).Text() : "(none)");
  return t;
}
std::vector<std::string> RecordTexts(const Box& b) {
  std::vector<std::string> t;
  for (size_t i = 0; i < b.Outputs().Size(); ++i) t.push_back(b.Outputs().At(i)->Operand());
  return t;
}
}  // namespace

// A module's description file changes while its boxes are open: each pin and output record
// stays with the parameter it was typed for, whatever the new order.
TEST_F(Descriptions, PinsFollowTheirParametersWhenTheModuleChanges) {
  ProjectHost host;
  const std::string mfu = Mfu("m5.MFU", "[MODULE]\nFU32_GB=Speed\nFU33_GB=Open time\nFU34_GB=Close time\n"
                                        "FO32_GB=Done\nFO33_GB=Fault\nFO34_GB=Count\n");
  host.modules["CMP5"] = {mfu, ""};
  NetworkList list;
  auto rung = std::make_unique<Rung>();
  auto box = std::make_unique<Box>();
  box->ApplyText("CMP5", host);
  ASSERT_EQ(box->Pins().size(), 3u);
  ASSERT_EQ(box->Outputs().Size(), 2u);
  const char* typed[] = {"FW1", "V5", "FW3"};
  for (size_t i = 0; i < 3; ++i) box->Pins()[i] = std::make_unique<Operand>(typed[i]);
  box->Outputs().At(0)->SetOperand("FW20");
  box->Outputs().At(1)->SetOperand("FW21");
  // A second box whose first pin was left empty keeps it empty.
  auto open = std::make_unique<Box>();
  open->ApplyText("CMP5", host);
  open->Pins()[0].reset();
  open->Pins()[2] = std::make_unique<Operand>("FW9");
  Box* mixer = box.get();
  Box* second = open.get();
  for (auto* b : {&box, &open}) {
    auto assign = std::make_unique<Assign>();
    assign->inner = std::move(*b);
    assign->coils.Add("FW30");
    rung->further.push_back(std::move(assign));
  }
  auto net = std::make_unique<Network>(std::move(rung));
  list.Add(net);

  // A refresh with the file unchanged changes nothing.
  host.Descriptions().Refresh();
  list.Refresh(host);
  host.Descriptions().DropPrevious();
  EXPECT_EQ(PinTexts(*mixer), (std::vector<std::string>{"FW1", "V5", "FW3"}));
  EXPECT_EQ(RecordTexts(*mixer), (std::vector<std::string>{"FW20", "FW21"}));

  // "Open time" and the output "Fault" go, "Mode" comes.
  Mfu("m5.MFU", "[MODULE]\nFU32_GB=Speed\nFU34_GB=Close time\nFU35_GB=Mode\nFO32_GB=Done\nFO34_GB=Count\n");
  host.Descriptions().Refresh();
  list.Refresh(host);
  host.Descriptions().DropPrevious();
  EXPECT_EQ(PinTexts(*mixer), (std::vector<std::string>{"FW1", "FW3", "???"}));
  EXPECT_EQ(RecordTexts(*mixer), (std::vector<std::string>{"FW21"}));
  EXPECT_EQ(PinTexts(*second), (std::vector<std::string>{"(none)", "FW9", "???"}));

  // Opened afresh there is no old description: the pins are fitted by count.
  Box fresh;
  fresh.Pins().push_back(std::make_unique<Operand>("FW7"));
  fresh.ApplyText("CMP5", host);
  EXPECT_EQ(PinTexts(fresh), (std::vector<std::string>{"FW7", "???", "???"}));
}

// Closed while the module's parameters change, the program opens with each pin and record at
// the parameter it was typed for, and as changed; unchanged parameters open as saved.
TEST_F(Descriptions, PinsFollowTheirParametersWhenTheModuleChangedWhileTheProgramWasClosed) {
  const std::string kop = (dir / "P1.KOP").string();
  const std::string mfu = Mfu("m7.MFU", "[MODULE]\nFU32_GB=A\nFU33_GB=B\nFU34_GB=C\nFU35_GB=D\nFO32_GB=Done\nFO33_GB=Fault\n");
  {
    ProjectHost host;
    host.modules["CMP7"] = {mfu, ""};
    LadderDocument doc(host);
    auto& rung = static_cast<Rung&>(*doc.Working().GetAt(0)->root);
    auto box = std::make_unique<Box>();
    box->ApplyText("CMP7", host);
    ASSERT_EQ(box->Pins().size(), 4u);
    const char* typed[] = {"FW1", "V5", "FW3", "FW4"};
    for (size_t i = 0; i < 4; ++i) box->Pins()[i] = std::make_unique<Operand>(typed[i]);
    box->Outputs().At(0)->SetOperand("FW21");
    box->SetStandalone(true);
    rung.further.push_back(std::move(box));
    doc.SetModified(true);
    std::string why;
    ASSERT_TRUE(doc.Save(kop, &why)) << why;
  }
  auto open = [&](std::vector<std::string>& pins, std::vector<std::string>& records) {
    ProjectHost host;
    host.modules["CMP7"] = {mfu, ""};
    LadderDocument doc(host);
    std::string why;
    EXPECT_TRUE(doc.Open(kop, &why)) << why;
    const auto& rung = static_cast<const Rung&>(*doc.Working().GetAt(0)->root);
    const auto& box = static_cast<const Box&>(*rung.further.at(0));
    pins = PinTexts(box);
    records = RecordTexts(box);
    return doc.IsModified();
  };
  std::vector<std::string> pins, records;
  EXPECT_FALSE(open(pins, records)) << "the same parameters: nothing to fit";
  EXPECT_EQ(pins, (std::vector<std::string>{"FW1", "V5", "FW3", "FW4"}));
  EXPECT_EQ(records, (std::vector<std::string>{"FW21"}));

  // FU33 goes, FU36 comes, and a new output FO34.
  Mfu("m7.MFU", "[MODULE]\nFU32_GB=A\nFU34_GB=C\nFU35_GB=D\nFU36_GB=E\nFO32_GB=Done\nFO33_GB=Fault\nFO34_GB=New\n");
  EXPECT_TRUE(open(pins, records)) << "fitted again: the program is changed";
  EXPECT_EQ(pins, (std::vector<std::string>{"FW1", "FW3", "FW4", "???"}));
  EXPECT_EQ(records, (std::vector<std::string>{"FW21", ""}));

  // Without its description file the module's boxes keep their pins by position.
  fs::remove(mfu);
  EXPECT_FALSE(open(pins, records));
  EXPECT_EQ(pins.size(), 7u);
  EXPECT_EQ(pins[1], "V5");
}
