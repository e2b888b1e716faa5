// Dorvane's project files under every damage, through the main window's own road: start (the
// selection record is read), the configuration page (the module's table is read), a slave
// edited, save, close, start again.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "asi/main_state.h"
#include "file_damage.h"
#include "recorder.h"

namespace {

using namespace asi;
using zvktest::Damage;

using Boxes = bctest::SaidAndAsked;

// The slave dialog puts a slave at the address; the module dialog gives module 1 its I/O word.
struct Dialogs : MainDialogs {
  Project* project = nullptr;
  int edited = -1;
  void EditSlave(int address) override {
    edited = address;
    project->nominal.Set(address, 7, 2, 3);
    project->modified = true;
  }
  void Deviations() override {}
  void Modules() override {
    project->selection.module = 1;
    project->selection.ioWord[0] = 10;
    project->modified = true;
  }
};

struct Dorvane {
  Dorvane(const std::string& dir, Boxes& boxes, const busconfig::TextList& texts)
      : messages{boxes, texts}, project{dir, "P\\", messages} {
    dialogs.project = &project;
  }
  busconfig::Messages messages;
  Project project;
  bctest::ScriptedLink link;
  Master master{link, project, messages};
  Dialogs dialogs;
  MainState state{project, master, messages, dialogs};
  bool Start(const std::string& dir) { return state.Start({"1", "2", dir, "4", "COM1/9600/9000"}); }
};

class DorvaneDamage : public ::testing::TestWithParam<std::tuple<const char*, Damage>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(texts.LoadFile(std::string(ZVK_TEST_SOURCE_DIR) + "/data/Astxt_GB.INP"));
    SelectionRecord s;
    s.ioWord[0] = 10;
    dir.Write("ASIXKJ.CFG", s.Bytes());
    dir.Write("ASIXKJ1.PRJ", zvktest::ReadBytes(std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/two_modules/ASIXKJ1.PRJ"));
  }
  bctest::ScratchDir dir;
  busconfig::TextList texts;
};

TEST_P(DorvaneDamage, NothingLostWithoutAWord) {
  const auto [name, damage] = GetParam();
  const std::string file = dir.File(name);
  Boxes boxes;
  int edited = -1;
  {
    zvktest::FileDamage d(damage, file);
    if (!d.Why().empty()) GTEST_SKIP() << d.Why();
    Dorvane v(dir.Path(), boxes, texts);
    ASSERT_TRUE(v.Start(dir.Path()));
    v.state.ShowConfigurationPage();
    // Opening: a file not read whole is said once, with the reason.
    const auto opened = zvktest::BoxesNaming(boxes.said, file);
    if (zvktest::SpoilsBytes(damage)) {
      ASSERT_EQ(opened.size(), 1u) << testing::PrintToString(boxes.said);
      EXPECT_NE(opened[0].find("': it "), std::string::npos) << opened[0];
    } else {
      EXPECT_TRUE(opened.empty()) << testing::PrintToString(boxes.said);
    }
    v.state.EditSelected();
    edited = v.dialogs.edited;
    ASSERT_GE(edited, 0);
    ASSERT_TRUE(v.state.SaveEnabled());

    // The first save: a file not read whole is asked about (No leaves it as it is); a file or
    // folder that does not take the write is said with the file and the reason.
    boxes.said.clear();
    boxes.asked.clear();
    v.state.Save();
    if (!opened.empty()) {
      ASSERT_EQ(zvktest::BoxesNaming(boxes.asked, file).size(), 1u) << testing::PrintToString(boxes.asked);
      EXPECT_NE(boxes.asked[0].find(std::string(name) + ".kept'"), std::string::npos) << boxes.asked[0];
    } else {
      ASSERT_FALSE(boxes.said.empty());
      EXPECT_NE(boxes.said[0].find("could not be written: "), std::string::npos) << boxes.said[0];
    }
    EXPECT_LE(zvktest::BoxesNaming(boxes.said, file).size(), 1u) << testing::PrintToString(boxes.said);
    // The table file is what the edit changed: while it is not written the change stays unsaved.
    if (std::string(name) == "ASIXKJ1.PRJ") {
      EXPECT_TRUE(v.state.SaveEnabled());
    }
    boxes.answer = busconfig::kIdCancel;
    if (v.state.SaveEnabled()) {
      EXPECT_FALSE(v.state.CloseQuery());
    }

    d.Undo();
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, boxes.said, boxes.asked));

    // With the damage mended the next save goes through; a file not read whole is kept, named.
    boxes.said.clear();
    boxes.asked.clear();
    boxes.answer = busconfig::kIdYes;
    v.project.modified = true;
    v.state.Save();
    EXPECT_FALSE(v.state.SaveEnabled());
    EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
    if (!opened.empty()) {
      EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, boxes.said, boxes.asked));
    }
    EXPECT_TRUE(v.state.CloseQuery());
  }

  // Started again: the slave is there, and nothing more is said of the file.
  boxes.said.clear();
  Dorvane again(dir.Path(), boxes, texts);
  ASSERT_TRUE(again.Start(dir.Path()));
  again.state.ShowConfigurationPage();
  EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
  ASSERT_FALSE(again.project.nominal.Absent(edited));
  EXPECT_EQ(again.project.nominal.id[static_cast<std::size_t>(edited)], 2);
  EXPECT_EQ(again.project.nominal.param[static_cast<std::size_t>(edited)], 3);
}

INSTANTIATE_TEST_SUITE_P(DamageTable, DorvaneDamage,
                         ::testing::Combine(::testing::Values("ASIXKJ1.PRJ", "ASIXKJ.CFG"),
                                            ::testing::ValuesIn(zvktest::kAllDamages)),
                         zvktest::FileDamageRowName);

}  // namespace
