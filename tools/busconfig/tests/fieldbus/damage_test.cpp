// Valkorn's project files under every damage, through the main window's own road: start (the
// files are read), insert a participant, save, close, start again.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fieldbus/main_state.h"
#include "file_damage.h"
#include "recorder.h"

namespace {

using namespace fieldbus;
using zvktest::Damage;

std::string GoldenFile(const std::string& name) {
  return zvktest::ReadBytes(std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/fieldbus/" + name);
}

using Boxes = bctest::SaidAndAsked;

struct Editor : MainDialogs {
  Configuration* cfg = nullptr;
  int inserted = 0;
  bool EditParticipant(int number, std::string_view) override {
    inserted = number;
    return cfg->WriteParticipant(number, 0x41, 1, 1, "Added");
  }
  void Deviations(CompareDialog&) override {}
};

// One start of the program on the folder.
struct Valkorn {
  Valkorn(const std::string& dir, Boxes& boxes, const busconfig::TextList& texts)
      : messages{boxes, texts}, cfg{dir, messages, [] { return std::uint8_t{9}; }} {
    editor.cfg = &cfg;
  }
  busconfig::Messages messages;
  Configuration cfg;
  bctest::ScriptedLink link;
  OnlineReader reader{link, messages};
  Editor editor;
  MainState state{cfg, reader, messages, editor};
  bool Start(const std::string& dir) { return state.Start({"1", "2", dir, "4", "COM1/9600/9000"}); }
};

class ValkornDamage : public ::testing::TestWithParam<std::tuple<const char*, Damage>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(texts.LoadFile(ZVK_BUSCONFIG_DATA "/FBtxt_GB.INP"));
    for (const char* n : {"CR.CFG", "CC.CFG", "CR.TYP", "CWARN.CFG"}) dir.Write(n, GoldenFile(n));
  }
  static std::vector<std::string> Naming(const std::vector<std::string>& boxes, const std::string& file) {
    return zvktest::BoxesNaming(boxes, file);
  }
  bctest::ScratchDir dir;
  busconfig::TextList texts;
};

TEST_P(ValkornDamage, NothingLostWithoutAWord) {
  const auto [name, damage] = GetParam();
  const std::string file = dir.File(name);
  Boxes boxes;
  int added = 0;
  {
    zvktest::FileDamage d(damage, file);
    if (!d.Why().empty()) GTEST_SKIP() << d.Why();
    Valkorn v(dir.Path(), boxes, texts);
    ASSERT_TRUE(v.Start(dir.Path()));
    // Opening: a file not read whole is said once, with the reason.
    const auto opened = Naming(boxes.said, file);
    if (damage == Damage::kTruncated || damage == Damage::kGarbage || damage == Damage::kMode000 ||
        (damage == Damage::kEmpty && std::string(name) == "CR.CFG")) {
      ASSERT_EQ(opened.size(), 1u) << testing::PrintToString(boxes.said);
      EXPECT_NE(opened[0].find("': it "), std::string::npos) << opened[0];
    } else {
      EXPECT_TRUE(opened.empty()) << testing::PrintToString(boxes.said);
    }
    v.state.ShowConfiguration();
    // A type list that could not be read is not called missing.
    if (!opened.empty() && std::string(name) == "CR.TYP") {
      for (const std::string& b : boxes.said) EXPECT_EQ(b.find("no participant type list"), std::string::npos) << b;
    }
    v.state.Insert();
    added = v.editor.inserted;
    ASSERT_GT(added, 0);
    ASSERT_TRUE(v.state.Modified());

    // The first save: a file not read whole is asked about (No leaves all as it is); a file or
    // folder that does not take the write is said with the file and the reason.
    boxes.said.clear();
    boxes.asked.clear();
    boxes.answer = busconfig::kIdNo;
    v.state.Save();
    const bool asked = !Naming(boxes.asked, file).empty();
    if (!opened.empty()) {
      ASSERT_EQ(Naming(boxes.asked, file).size(), 1u) << testing::PrintToString(boxes.asked);
      EXPECT_NE(boxes.asked[0].find(std::string(name) + ".kept'"), std::string::npos) << boxes.asked[0];
      EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
    }
    if (!zvktest::SpoilsBytes(damage)) {
      ASSERT_EQ(boxes.said.size(), 1u) << testing::PrintToString(boxes.said);
      EXPECT_NE(boxes.said[0].find("could not be written: "), std::string::npos) << boxes.said[0];
      EXPECT_LE(Naming(boxes.said, file).size(), 1u);
    }
    const bool saved = !v.state.Modified();
    EXPECT_EQ(saved, !asked && boxes.said.empty()) << "a save that did not happen keeps the change unsaved";
    if (!saved) {
      // Closing asks about the unsaved change; Cancel keeps the window.
      boxes.answer = busconfig::kIdCancel;
      EXPECT_FALSE(v.state.CloseQuery());
    }

    // The bytes the file held are where they were.
    d.Undo();
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, boxes.said, boxes.asked));

    // With the damage mended the next save goes through; a file not read whole is kept, named.
    if (!saved) {
      boxes.said.clear();
      boxes.asked.clear();
      boxes.answer = busconfig::kIdYes;
      v.state.Save();
      EXPECT_FALSE(v.state.Modified()) << testing::PrintToString(boxes.said);
      EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
      // A file read whole is the user's to write over; one that was not is kept, named.
      if (!opened.empty()) {
        EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, boxes.said, boxes.asked));
      }
    }
    EXPECT_TRUE(v.state.CloseQuery());
  }

  // Started again: the change is there, and nothing more is said of the file.
  boxes.said.clear();
  boxes.asked.clear();
  Valkorn again(dir.Path(), boxes, texts);
  ASSERT_TRUE(again.Start(dir.Path()));
  EXPECT_TRUE(Naming(boxes.said, file).empty()) << testing::PrintToString(boxes.said);
  EXPECT_EQ(again.cfg.Code(added), 0x41);
  EXPECT_EQ(again.cfg.comments[static_cast<std::size_t>(added)], "Added");
}

INSTANTIATE_TEST_SUITE_P(DamageTable, ValkornDamage,
                         ::testing::Combine(::testing::Values("CR.CFG", "CC.CFG", "CR.TYP"),
                                            ::testing::ValuesIn(zvktest::kAllDamages)),
                         zvktest::FileDamageRowName);

}  // namespace

namespace {

// A file cut inside a record: what it holds before the cut is read and shown, the cut is said
// once, and the first save (after the question, which names the kept copy) writes what was read
// with the user's change; the cut bytes stay in the kept copy.
class ValkornCut : public ValkornDamage {};

TEST_P(ValkornCut, WhatItHoldsBeforeTheCutIsReadShownAndSavedWithTheChange) {
  const auto [name, damage] = GetParam();
  const std::string file = dir.File(name);
  const std::string whole = zvktest::ReadBytes(file);
  Boxes boxes;
  std::string cut;
  {
    zvktest::FileDamage d(damage, file);
    cut = d.There();
    ASSERT_LT(cut.size(), whole.size());
    Valkorn v(dir.Path(), boxes, texts);
    ASSERT_TRUE(v.Start(dir.Path()));
    const auto said = Naming(boxes.said, file);
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(boxes.said);
    EXPECT_EQ(boxes.said.size(), 1u) << testing::PrintToString(boxes.said);
    EXPECT_NE(said[0].find("ends inside a record"), std::string::npos) << said[0];
    EXPECT_EQ(said[0].find("starts empty"), std::string::npos) << said[0];

    // The participants are shown with what the files held before the cut.
    v.state.ShowConfiguration();
    ASSERT_EQ(v.state.CurrentPage(), Page::kConfiguration) << testing::PrintToString(boxes.said);
    const auto& rows = v.state.ConfigRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "05");
    EXPECT_EQ(rows[1][1], "Compact I/O");
    EXPECT_EQ(rows[1][4], "Press line");
    EXPECT_EQ(rows[2][0], "12");
    // The second type and the second comment lie behind the cut of their files.
    EXPECT_EQ(rows[2][1], std::string(name) == "CR.TYP" ? "Unknown type" : "Drive");
    EXPECT_EQ(rows[2][4], std::string(name) == "CC.CFG" ? "" : "Valve block");

    v.state.Insert();
    ASSERT_EQ(v.editor.inserted, 1);
    boxes.said.clear();
    boxes.answer = busconfig::kIdYes;
    v.state.Save();
    EXPECT_FALSE(v.state.Modified());
    ASSERT_EQ(Naming(boxes.asked, file).size(), 1u) << testing::PrintToString(boxes.asked);
    EXPECT_NE(boxes.asked[0].find(std::string(name) + ".kept'"), std::string::npos) << boxes.asked[0];
    EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
    EXPECT_EQ(zvktest::ReadBytes(file + ".kept"), cut);
    EXPECT_TRUE(v.state.CloseQuery());
  }

  // The save wrote what was read with the change; the next start says nothing.
  boxes.said.clear();
  boxes.asked.clear();
  Valkorn again(dir.Path(), boxes, texts);
  ASSERT_TRUE(again.Start(dir.Path()));
  EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
  EXPECT_EQ(again.cfg.CountParticipants(), 3);
  EXPECT_EQ(again.cfg.Code(1), 0x41);
  EXPECT_EQ(again.cfg.Code(5), 0x21);
  EXPECT_EQ(again.cfg.StoredEw(5), 8);
  EXPECT_EQ(again.cfg.Code(12), 0x41);
  EXPECT_EQ(again.cfg.comments[1], "Added");
  EXPECT_EQ(again.cfg.comments[5], "Press line");
  EXPECT_EQ(again.cfg.comments[12], std::string(name) == "CC.CFG" ? "" : "Valve block");
  EXPECT_EQ(again.cfg.types.size(), std::string(name) == "CR.TYP" ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(DamageTable, ValkornCut,
                         ::testing::Combine(::testing::Values("CR.CFG", "CC.CFG", "CR.TYP"),
                                            ::testing::Values(Damage::kTruncated)),
                         zvktest::FileDamageRowName);

}  // namespace

namespace {

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = zvktest::ReadBytes(e.path().string());
  return files;
}

// A type record of code 0 among the types is read as an entry, so the configuration behind it is
// read too; only the save, which writes the list up to that entry, asks before it drops the types
// behind it, and keeps the file. A cut tail is said at the start as any cut.
TEST(ValkornTypeCodeZero, TheConfigurationIsReadAndTheSaveAsksBeforeItDropsTypes) {
  bctest::ScratchDir dir;
  busconfig::TextList texts;
  ASSERT_TRUE(texts.LoadFile(ZVK_BUSCONFIG_DATA "/FBtxt_GB.INP"));
  for (const char* n : {"CR.CFG", "CC.CFG", "CWARN.CFG"}) dir.Write(n, GoldenFile(n));
  const std::string golden = GoldenFile("CR.TYP");
  ASSERT_EQ(golden.size(), 2 * kTypeRecordSize);
  const std::string typ = golden.substr(0, kTypeRecordSize) + TypeRecord({0, 1, 1, "Spare"}) +
                          golden.substr(kTypeRecordSize) + std::string(5, '\x41');
  dir.Write("CR.TYP", typ);
  Boxes boxes;
  {
    Valkorn v(dir.Path(), boxes, texts);
    ASSERT_TRUE(v.Start(dir.Path()));
    ASSERT_EQ(boxes.said.size(), 1u) << testing::PrintToString(boxes.said);
    EXPECT_NE(boxes.said[0].find("ends inside a record"), std::string::npos) << boxes.said[0];
    EXPECT_EQ(boxes.said[0].find("no participant types"), std::string::npos) << boxes.said[0];
    v.state.ShowConfiguration();
    ASSERT_EQ(v.state.CurrentPage(), Page::kConfiguration);
    const auto& rows = v.state.ConfigRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], "Compact I/O");
    EXPECT_EQ(rows[1][4], "Press line");
    EXPECT_EQ(rows[2][1], "Drive");
    EXPECT_EQ(rows[2][4], "Valve block");

    v.state.Insert();
    const auto before = Snapshot(dir.Path());
    boxes.said.clear();
    boxes.answer = busconfig::kIdNo;
    v.state.Save();
    ASSERT_EQ(boxes.asked.size(), 1u) << testing::PrintToString(boxes.asked);
    EXPECT_NE(boxes.asked[0].find("CR.TYP': it ends 5 bytes into a record"), std::string::npos) << boxes.asked[0];
    EXPECT_NE(boxes.asked[0].find("its record 2 has the type code 0, so a save writes only the 1 type before it: "
                                  "the 1 type after it would be lost"),
              std::string::npos)
        << boxes.asked[0];
    EXPECT_NE(boxes.asked[0].find("CR.TYP.kept'"), std::string::npos) << boxes.asked[0];
    EXPECT_EQ(Snapshot(dir.Path()), before);
    EXPECT_TRUE(v.state.Modified());

    boxes.asked.clear();
    boxes.answer = busconfig::kIdYes;
    v.state.Save();
    EXPECT_FALSE(v.state.Modified());
    EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
    EXPECT_EQ(dir.Read("CR.TYP.kept"), typ);
    EXPECT_EQ(dir.Read("CR.TYP"), golden.substr(0, kTypeRecordSize));
    EXPECT_TRUE(v.state.CloseQuery());
  }
  boxes.said.clear();
  Valkorn again(dir.Path(), boxes, texts);
  ASSERT_TRUE(again.Start(dir.Path()));
  EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
  EXPECT_EQ(again.cfg.CountParticipants(), 3);
  EXPECT_EQ(again.cfg.comments[12], "Valve block");
  EXPECT_EQ(again.cfg.types.size(), 1u);
}

// The save's files are written all or none: one that cannot be replaced stops the save before its
// first write, with one box naming it and the reason.
class ValkornWholeSave : public ValkornDamage {};

TEST_P(ValkornWholeSave, AFileThatCannotBeWrittenStopsTheSaveBeforeAnyWrite) {
  const auto [name, damage] = GetParam();
  Boxes boxes;
  zvktest::FileDamage d(damage, dir.File(name));
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  Valkorn v(dir.Path(), boxes, texts);
  ASSERT_TRUE(v.Start(dir.Path()));
  ASSERT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
  v.state.ShowConfiguration();
  v.state.Insert();
  const auto before = Snapshot(dir.Path());
  v.state.Save();
  ASSERT_EQ(boxes.said.size(), 1u) << testing::PrintToString(boxes.said);
  EXPECT_NE(boxes.said[0].find("could not be written: "), std::string::npos) << boxes.said[0];
  EXPECT_NE(boxes.said[0].find("None of the files of this save was changed."), std::string::npos) << boxes.said[0];
  if (damage == Damage::kMode444) {
    EXPECT_EQ(Naming(boxes.said, dir.File(name)).size(), 1u) << boxes.said[0];
  }
  EXPECT_EQ(Snapshot(dir.Path()), before) << "half a save";
  EXPECT_TRUE(v.state.Modified());
  d.Undo();
  boxes.said.clear();
  v.state.Save();
  EXPECT_TRUE(boxes.said.empty()) << testing::PrintToString(boxes.said);
  EXPECT_FALSE(v.state.Modified());
}

INSTANTIATE_TEST_SUITE_P(DamageTable, ValkornWholeSave,
                         ::testing::Values(std::make_tuple("CR.CFG", Damage::kMode444),
                                           std::make_tuple("CC.CFG", Damage::kMode444),
                                           std::make_tuple("CR.TYP", Damage::kMode444),
                                           std::make_tuple("CWARN.CFG", Damage::kMode444),
                                           std::make_tuple("CC.CFG", Damage::kReadOnlyFolder),
                                           std::make_tuple("CR.TYP", Damage::kFullDisk)),
                         zvktest::FileDamageRowName);

}  // namespace
