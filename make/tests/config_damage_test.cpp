// The IO and driver configuration lists under every damage of the project file that holds their
// sections, through the windows' road: the list read, an entry added (which writes the file),
// the change saved again once the damage is mended, the list read again.
#include <string>
#include <tuple>

#include "file_damage.h"
#include "make/config_lists.h"
#include "make_fixture.h"

namespace maketest {
namespace {

using zvktest::Damage;

struct AddEntry : make::IOEntryEditor {
  bool Edit(make::IOConfigEntry& e, make::IOFocusField) override {
    e.module = "QXW.IOD";
    e.def = core::FindIOModuleDefinition("QXW.IOD");
    e.sw = 1;
    e.iw = e.ow = 1;
    return true;
  }
};

struct AddDriver : make::DriverDialogs {
  const core::DriverScript* Select() override { return core::FindDriverScript("ASI"); }
  bool Options(const std::string&) override { return true; }
  void Settings(const make::DriverListEntry&) override {}
};

// One of the two windows' lists: read, add, save, and what it shows.
struct Lists {
  explicit Lists(core::CProject& p) : io(p), drivers(p) {}
  make::IOConfigList io;
  make::DriverConfigList drivers;
};

class ConfigDamage : public MakeTest, public ::testing::WithParamInterface<std::tuple<const char*, Damage>> {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    if (HasFatalFailure()) return;
    Spit(runtime + "/ASI.DMK", "[DRIVER]\nDRIVERNO=4\nNAME_GB=Bus\n");
    Project().Close();
    ASSERT_TRUE(Project().Open("Demo"));
    core::App().messageBox = [this](std::string_view text, unsigned flags) {
      const bool question = (flags & 0xF) == core::kMbYesNo;
      (question ? asked : said).emplace_back(text);
      return question ? answer : static_cast<int>(core::kIdOk);
    };
  }
  bool Io() const { return std::string(std::get<0>(GetParam())) == "IO"; }
  void Read(Lists& l) {
    if (Io()) {
      AddEntry ed;
      ASSERT_TRUE(l.io.Load(ed));
    } else {
      l.drivers.Load();
    }
  }
  void Add(Lists& l) {
    if (Io()) {
      AddEntry ed;
      l.io.Add(ed, -1);
    } else {
      AddDriver dlg;
      l.drivers.Add(dlg);
    }
  }
  bool Unsaved(Lists& l) const { return Io() ? l.io.HasUnsavedChanges() : l.drivers.HasUnsavedChanges(); }
  bool SaveAgain(Lists& l) const { return Io() ? l.io.SaveChanges() : l.drivers.SaveChanges(); }
  bool HasTheAddition(Lists& l) const {
    if (Io()) {
      for (const auto& e : l.io.Entries())
        if (make::FormatIOEntry(e) == "QXW.IOD,1,1,1") return true;
      return false;
    }
    for (const auto& e : l.drivers.Entries())
      if (e.name == "ASI") return true;
    return false;
  }
  void Clear() {
    said.clear();
    asked.clear();
  }
  std::vector<std::string> said, asked;
  int answer = core::kIdNo;
};

TEST_P(ConfigDamage, NothingLostWithoutAWord) {
  const Damage damage = std::get<1>(GetParam());
  const std::string file = Project().GetFileName();
  {
    zvktest::FileDamage d(damage, file);
    if (!d.Why().empty()) GTEST_SKIP() << d.Why();
    Clear();
    Lists l(Project());
    Read(l);
    // Reading: a project file not read whole is said once, with the reason.
    const bool spoiled = zvktest::SpoilsBytes(damage) && damage != Damage::kEmpty;
    const auto opened = zvktest::BoxesNaming(said, file);
    ASSERT_EQ(opened.size(), spoiled ? 1u : 0u) << testing::PrintToString(said);

    // The addition writes the file: a file not read whole is asked about first (No writes
    // nothing); a file that does not take the write is named with the reason.
    Clear();
    answer = core::kIdNo;
    Add(l);
    if (spoiled) {
      ASSERT_EQ(zvktest::BoxesNaming(asked, file).size(), 1u) << testing::PrintToString(asked);
      EXPECT_NE(asked[0].find("Project.ZQ4.kept'"), std::string::npos) << asked[0];
    } else if (damage != Damage::kEmpty) {
      ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
      EXPECT_NE(said[0].find("could not be written: "), std::string::npos) << said[0];
    }
    EXPECT_LE(zvktest::BoxesNaming(said, file).size(), 1u);
    EXPECT_TRUE(HasTheAddition(l)) << "the list keeps the change";
    EXPECT_EQ(Unsaved(l), damage != Damage::kEmpty);

    d.Undo();
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, said, asked));

    // The damage mended, the change is saved; a file not read whole is kept, named.
    if (Unsaved(l)) {
      Clear();
      answer = core::kIdYes;
      EXPECT_TRUE(SaveAgain(l)) << testing::PrintToString(said);
      EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
      if (spoiled) {
        EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, said, asked));
      }
    }
  }
  // Read again: the addition is there, and nothing more is said of the file.
  Clear();
  Lists again(Project());
  Read(again);
  EXPECT_TRUE(zvktest::BoxesNaming(said, file).empty()) << testing::PrintToString(said);
  EXPECT_TRUE(HasTheAddition(again));
}

INSTANTIATE_TEST_SUITE_P(DamageTable, ConfigDamage,
                         ::testing::Combine(::testing::Values("IO", "Drivers"),
                                            ::testing::ValuesIn(zvktest::kAllDamages)),
                         zvktest::FileDamageRowName);


// Rows of IO lines that are no entries, in a project file read whole: the reading names the file
// and the line, the list shows the rest, and the section is replaced only after the user agreed,
// the file then kept in a file of its own that the question names.
struct IoLineRow {
  const char* name;
  const char* value;
};
constexpr IoLineRow kIoLineRows[] = {
    {"NoEntry", "this is not an io line"},
    {"TwoNumbers", "QXW.IOD,0,1"},
    {"NoComma", "QXW.IOD"},
};

class ConfigLineDamage : public MakeTest, public ::testing::WithParamInterface<IoLineRow> {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    if (HasFatalFailure()) return;
    core::App().messageBox = [this](std::string_view text, unsigned flags) {
      const bool question = (flags & 0xF) == core::kMbYesNo;
      (question ? asked : said).emplace_back(text);
      return question ? answer : static_cast<int>(core::kIdOk);
    };
    Project().WriteString("QXW_IO", "IO_1", GetParam().value);
  }
  std::vector<std::string> said, asked;
  int answer = core::kIdNo;
};

TEST_P(ConfigLineDamage, NothingLostWithoutAWord) {
  const std::string file = Project().GetFileName();
  const std::string line = std::string("IO_1=") + GetParam().value;
  AddEntry ed;
  {
    make::IOConfigList list(Project());
    ASSERT_TRUE(list.Load(ed));
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
    EXPECT_NE(said[0].find("'" + file + "' [QXW_IO] IO_1"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(std::string("Skipping '") + GetParam().value + "'"), std::string::npos) << said[0];
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(list.Entries().size(), 1u);

    // The change asks first; No writes nothing and keeps the change unsaved.
    said.clear();
    EXPECT_EQ(list.Add(ed, -1), 1);
    ASSERT_EQ(zvktest::BoxesNaming(asked, file).size(), 1u) << testing::PrintToString(asked);
    EXPECT_NE(asked[0].find("Project.ZQ4.kept'"), std::string::npos) << asked[0];
    EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
    EXPECT_TRUE(list.HasUnsavedChanges());
    EXPECT_EQ(Project().GetString("QXW_IO", "IO_1"), GetParam().value);

    // Yes: the file as it is is kept, the section replaced.
    const std::string atYes = Slurp(file);
    asked.clear();
    answer = core::kIdYes;
    EXPECT_TRUE(list.SaveChanges());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Slurp(file + ".kept"), atYes);
    EXPECT_NE(atYes.find(line), std::string::npos);
  }
  said.clear();
  asked.clear();
  make::IOConfigList again(Project());
  ASSERT_TRUE(again.Load(ed));
  EXPECT_TRUE(said.empty() && asked.empty()) << testing::PrintToString(said);
  EXPECT_EQ(make::ReadIOEntryValues(Project()), (std::vector<std::string>{"QXW.IOD,0,0,0", "QXW.IOD,1,1,1"}));
}

INSTANTIATE_TEST_SUITE_P(DamageTable, ConfigLineDamage, ::testing::ValuesIn(kIoLineRows),
                         [](const ::testing::TestParamInfo<IoLineRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace maketest
