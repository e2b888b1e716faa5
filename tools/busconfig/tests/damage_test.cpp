// Dorvane's project files under every damage, through the main window's own road: start (the
// selection record is read), the configuration page (the module's table is read), a slave
// edited, save, close, start again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

namespace {

std::string TwoModules(const std::string& name) {
  return zvktest::ReadBytes(std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/two_modules/" + name);
}

// The folder's files by name and bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = zvktest::ReadBytes(e.path().string());
  return files;
}

// The module dialog gives modules 1 and 3 their I/O words and selects 3, as the project had them.
struct TwoModuleDialogs : Dialogs {
  void Modules() override {
    project->selection.module = 3;
    project->selection.ioWord[0] = 0;
    project->selection.ioWord[2] = 8;
    project->modified = true;
  }
};

// A folder of two modules' files, each saved as Dorvane saves them, and its language's texts.
class DorvaneTwoModuleFolder : public ::testing::TestWithParam<std::tuple<const char*, Damage>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(texts.LoadFile(std::string(ZVK_TEST_SOURCE_DIR) + "/data/Astxt_GB.INP"));
    for (const char* n : {"ASIXKJ.CFG", "ASIXKJ1.PRJ", "ASIXKJ3.PRJ", "ASICFG.BIN", "DRIVER._D_"}) dir.Write(n, TwoModules(n));
  }
  bctest::ScratchDir dir;
  busconfig::TextList texts;
};

// A save the user refuses writes nothing: with any of the project's files not read whole, Save
// asks first (naming the file and its kept copy), and No leaves every file of the folder as it
// was. A module table the save does not replace (module 1's) leaves its record in ASICFG.BIN as
// the last save wrote it, said once. A cut or empty driver list is still a list: its lines stay.
// A driver file that is there but not read whole is no empty one: it is asked about too (an
// empty one holds nothing to lose).
class DorvaneRefusedSave : public DorvaneTwoModuleFolder {};

TEST_P(DorvaneRefusedSave, WritesNothingAndTheGeneratedFilesFollowTheQuestion) {
  const auto [name, damage] = GetParam();
  const std::string file = dir.File(name);
  const bool otherModule = std::string(name) == "ASIXKJ1.PRJ";
  const bool listStaysText = std::string(name) == "DRIVER._D_" && (damage == Damage::kTruncated || damage == Damage::kEmpty);
  const bool emptyDriverFile = std::string(name) == "ASICFG.BIN" && damage == Damage::kEmpty;
  Boxes boxes;
  {
    zvktest::FileDamage d(damage, file);
    Dorvane v(dir.Path(), boxes, texts);
    TwoModuleDialogs dialogs;
    dialogs.project = &v.project;
    MainState state{v.project, v.master, v.messages, dialogs};
    ASSERT_TRUE(state.Start({"1", "2", dir.Path(), "4", "COM1/9600/9000"}));
    state.ShowConfigurationPage();
    ASSERT_EQ(v.project.selection.module, 3);
    state.EditSelected();
    ASSERT_TRUE(state.SaveEnabled());
    const auto before = Snapshot(dir.Path());
    boxes.said.clear();
    boxes.asked.clear();
    boxes.answer = busconfig::kIdNo;
    state.Save();

    if (otherModule || listStaysText || emptyDriverFile) {
      // Nothing to ask: the save goes through.
      EXPECT_TRUE(boxes.asked.empty()) << testing::PrintToString(boxes.asked);
      EXPECT_FALSE(state.SaveEnabled());
      const std::string driver = dir.Read("ASICFG.BIN");
      ASSERT_EQ(driver.size(), 2 * kDriverRecordSize);
      if (otherModule) {
        // Module 1's table could not be read: its record is the one the last save wrote.
        EXPECT_EQ(driver.substr(0, kDriverRecordSize), TwoModules("ASICFG.BIN").substr(0, kDriverRecordSize));
        ASSERT_EQ(zvktest::BoxesNaming(boxes.said, file).size(), 1u) << testing::PrintToString(boxes.said);
        EXPECT_NE(boxes.said[0].find("stays as the last save wrote it"), std::string::npos) << boxes.said[0];
        if (damage != Damage::kMode000) {
          EXPECT_EQ(zvktest::ReadBytes(file), d.There());
        }
      } else if (listStaysText) {
        const std::string list = dir.Read("DRIVER._D_");
        EXPECT_EQ(list.find("ASICFG.BIN"), list.rfind("ASICFG.BIN")) << list;
        EXPECT_EQ(list.rfind(d.There().substr(0, d.There().find("7 C:")), 0), 0u) << list;
      }
    } else {
      // The question names the file and where its bytes would be kept; No writes nothing.
      ASSERT_EQ(zvktest::BoxesNaming(boxes.asked, file).size(), 1u) << testing::PrintToString(boxes.asked);
      EXPECT_NE(boxes.asked[0].find(std::string(name) + ".kept'"), std::string::npos) << boxes.asked[0];
      EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
      EXPECT_EQ(Snapshot(dir.Path()), before) << "a refused save wrote";
      EXPECT_TRUE(state.SaveEnabled());
    }

    // Yes: the save goes through; the file not read whole is kept, named.
    d.Undo();
    boxes.said.clear();
    boxes.asked.clear();
    boxes.answer = busconfig::kIdYes;
    v.project.modified = true;
    state.Save();
    EXPECT_FALSE(state.SaveEnabled());
    EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
    // A list read as text is written again with its lines (checked above).
    if (!listStaysText) {
      EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, boxes.said, boxes.asked));
    }
    EXPECT_EQ(dir.Read("ASICFG.BIN").size(), 2 * kDriverRecordSize);
  }

  // Started again: the edited slave is there.
  boxes.said.clear();
  Dorvane again(dir.Path(), boxes, texts);
  ASSERT_TRUE(again.Start(dir.Path()));
  again.state.ShowConfigurationPage();
  EXPECT_TRUE(boxes.said.empty() || otherModule) << testing::PrintToString(boxes.said);
  EXPECT_EQ(again.project.selection.module, 3);
  EXPECT_EQ(again.project.nominal.id[1], 2);
}

INSTANTIATE_TEST_SUITE_P(DamageTable, DorvaneRefusedSave,
                         ::testing::Combine(::testing::Values("ASIXKJ.CFG", "ASIXKJ3.PRJ", "ASIXKJ1.PRJ", "DRIVER._D_", "ASICFG.BIN"),
                                            ::testing::Values(Damage::kTruncated, Damage::kGarbage, Damage::kEmpty,
                                                              Damage::kMode000)),
                         zvktest::FileDamageRowName);

// A save of several files changes all of them or none: a file of the save that cannot be replaced
// (read-only, in a read-only folder, on a full disk) stops it before its first write, with one box
// that names the file and the reason; the table, the selection record and the driver files stay as
// the last save left them, and the changes stay unsaved until a save goes through.
class DorvaneWholeSave : public DorvaneTwoModuleFolder {};

TEST_P(DorvaneWholeSave, AFileThatCannotBeWrittenStopsTheSaveBeforeAnyWrite) {
  const auto [name, damage] = GetParam();
  Boxes boxes;
  {
    zvktest::FileDamage d(damage, dir.File(name));
    if (!d.Why().empty()) GTEST_SKIP() << d.Why();
    Dorvane v(dir.Path(), boxes, texts);
    TwoModuleDialogs dialogs;
    dialogs.project = &v.project;
    MainState state{v.project, v.master, v.messages, dialogs};
    ASSERT_TRUE(state.Start({"1", "2", dir.Path(), "4", "COM1/9600/9000"}));
    state.ShowConfigurationPage();
    state.EditSelected();
    const auto before = Snapshot(dir.Path());
    boxes.said.clear();
    state.Save();
    ASSERT_EQ(boxes.said.size(), 1u) << testing::PrintToString(boxes.said);
    EXPECT_NE(boxes.said[0].find("could not be written: "), std::string::npos) << boxes.said[0];
    EXPECT_NE(boxes.said[0].find("None of the files of this save was changed."), std::string::npos) << boxes.said[0];
    if (damage == Damage::kMode444) {
      EXPECT_EQ(zvktest::BoxesNaming(boxes.said, dir.File(name)).size(), 1u) << boxes.said[0];
    }
    EXPECT_EQ(Snapshot(dir.Path()), before) << "half a save";
    EXPECT_TRUE(state.SaveEnabled());

    d.Undo();
    boxes.said.clear();
    state.Save();
    EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
    EXPECT_FALSE(state.SaveEnabled());
    EXPECT_EQ(dir.Read("ASICFG.BIN").size(), 2 * kDriverRecordSize);
    EXPECT_EQ(dir.Read("ASIXKJ3.PRJ").substr(1, 1), std::string(1, '\x07'));
  }
}

INSTANTIATE_TEST_SUITE_P(DamageTable, DorvaneWholeSave,
                         ::testing::Values(std::make_tuple("ASIXKJ.CFG", Damage::kMode444),
                                           std::make_tuple("ASIXKJ3.PRJ", Damage::kMode444),
                                           std::make_tuple("ASICFG.BIN", Damage::kMode444),
                                           std::make_tuple("DRIVER._D_", Damage::kMode444),
                                           std::make_tuple("ASIXKJ.CFG", Damage::kReadOnlyFolder),
                                           std::make_tuple("ASIXKJ.CFG", Damage::kFullDisk)),
                         zvktest::FileDamageRowName);

}  // namespace
