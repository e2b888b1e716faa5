/*
 * Checks how a Configuration is saved to its project folder and loaded back: the exact bytes, the
 * ranges it accepts, and what happens when files are missing, cut, unreadable or cannot be
 * replaced. Most tests share a fixture in which one Configuration works on a scratch folder, while
 * a recorder keeps each message box and supplies the answers to questions. Saved files are
 * compared with golden files, decoded by a Python script or read back by the compiler's own
 * reader, so the format is not judged by the writer alone. The last test works on the bare
 * participant table and checks the bus cycle time computed from it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "fieldbus/config.h"
#include "file_damage.h"
#include "recorder.h"
#include "stl/fieldbus.h"

namespace {

using namespace fieldbus;

// A file that cannot be opened gives an empty string and no error, so a missing golden file shows
// up only in the caller's checks.
std::string GoldenFile(const std::string& name) {
  std::FILE* f = std::fopen((std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/fieldbus/" + name).c_str(), "rb");
  std::string b;
  if (f == nullptr) return b;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.append(buf, n);
  std::fclose(f);
  return b;
}

using bctest::Shell;

// The declaration order matters: cfg is built from dir and messages, and its draw function reads
// the member draw at each call, so a test may change draw later.
class FieldbusFiles : public ::testing::Test {
 protected:
  FieldbusFiles() {
    texts.Assign({"FileIOError \"File error\"", "Fehler \"Error\"", "NoPatternFile \"No pattern file\"",
                  "UnknownTyp \"Unknown\""});
  }
  bctest::ScratchDir dir;
  bctest::Recorder rec;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  std::uint8_t draw = 77;
  Configuration cfg{dir.Path(), messages, [this] { return draw; }};

  // The decoder is a separate Python script, so a mistake shared by the C++ writer and reader
  // still shows.
  std::string Decoded() { return Shell("python3 " ZVK_TEST_SOURCE_DIR "/tests/fieldbus_files.py read " + dir.Path()); }
  void GoldenTypes() {
    cfg.types = {{0x21, 255, 255, "Compact I/O"}, {0x41, 1, 1, "Drive"}};
  }
};

TEST_F(FieldbusFiles, SaveWritesTheGoldenFilesByteForByte) {
  GoldenTypes();
  // A save raises the counter before writing it, so 7 here gives the 8 that the golden file holds.
  cfg.saveCounter = 7;
  ASSERT_TRUE(cfg.WriteParticipant(5, 0x21, 4, 1, "Press line"));  // bit 5: stored doubled
  ASSERT_TRUE(cfg.WriteParticipant(12, 0x41, 1, 1, "Valve block"));
  ASSERT_TRUE(cfg.SaveProject());
  EXPECT_TRUE(rec.boxes.empty());
  for (const char* name : {"CR.CFG", "CC.CFG", "CR.TYP", "CWARN.CFG"})
    EXPECT_EQ(dir.Read(name), GoldenFile(name)) << name;
  EXPECT_EQ(Decoded(),
            "counter 8\n"
            "participant 5 code=21 ew=8 aw=2 zero=True\n"
            "participant 12 code=41 ew=1 aw=1 zero=True\n"
            "comment 5 'Press line'\n"
            "comment 12 'Valve block'\n"
            "type 21 ew=255 aw=255 'Compact I/O'\n"
            "type 41 ew=1 aw=1 'Drive'\n"
            "cwarn 0\n");
  // The shown counts halve the doubled ones; a type with fixed counts shows none.
  EXPECT_EQ(cfg.EwText(5), "04");
  EXPECT_EQ(cfg.AwText(5), "01");
  EXPECT_EQ(cfg.EwText(12), "");
  EXPECT_EQ(cfg.TypeName(12), "Drive");
  // Record 0 is no participant. In the file its third byte carries the save counter.
  EXPECT_EQ(cfg.Code(0), 0);
}

TEST_F(FieldbusFiles, TheGoldenFilesLoadAndSaveBackUnchangedButTheCounter) {
  for (const char* name : {"CR.CFG", "CC.CFG", "CR.TYP", "CWARN.CFG"}) dir.Write(name, GoldenFile(name));
  cfg.LoadProjectFiles();
  EXPECT_FALSE(cfg.typeReadError || cfg.configMissing || cfg.configReadError);
  EXPECT_EQ(cfg.saveCounter, 8);
  // The counter byte is moved into saveCounter on loading and cleared in the table, so record 0
  // stays empty in memory.
  EXPECT_EQ(cfg.nominal[2], 0);
  EXPECT_EQ(cfg.CountParticipants(), 2);
  EXPECT_EQ(cfg.comments[5], "Press line");
  ASSERT_EQ(cfg.types.size(), 2u);
  EXPECT_EQ(cfg.types[0], (TypeEntry{0x21, 255, 255, "Compact I/O"}));
  EXPECT_EQ(cfg.TypeName(5), "Compact I/O");
  // Records are 7 bytes long and begin with the type code, so participant 12 has its code at
  // offset 84.
  cfg.nominal[7 * 12] = 0x99;  // a code the type list does not know
  EXPECT_EQ(cfg.TypeName(12), "Unknown");
  cfg.nominal[7 * 12] = 0x41;
  ASSERT_TRUE(cfg.SaveProject());
  std::string expected = GoldenFile("CR.CFG");
  // Only the counter may differ after a load and a save: 8 becomes 9, and each other byte is as it
  // was.
  expected[2] = 9;
  EXPECT_EQ(dir.Read("CR.CFG"), expected);
  EXPECT_EQ(dir.Read("CC.CFG"), GoldenFile("CC.CFG"));
}

TEST_F(FieldbusFiles, TheCompilersReaderTakesWhatIsSaved) {
  GoldenTypes();
  // The save raises this to 255, the highest value before the counter wraps.
  cfg.saveCounter = 254;
  ASSERT_TRUE(cfg.WriteParticipant(5, 0x21, 4, 1, ""));
  ASSERT_TRUE(cfg.WriteParticipant(12, 0x01, 2, 0, ""));
  ASSERT_TRUE(cfg.SaveProject());
  ASSERT_TRUE(stl::FieldbusConfigExists(dir.Path()));
  ASSERT_TRUE(stl::LoadFieldbusConfig(dir.Path()));
  EXPECT_EQ(stl::FieldbusSaveCounterForTesting(), 255);
  // Indexes run from 0 up to the count as it was entered, not as it is stored. Participant 5 was
  // given 4 and is stored as 8, yet index 3 is the last one. Participant 12 was given 2, so index
  // 1 exists, and with 0 outputs it has no output index at all.
  EXPECT_TRUE(stl::FieldbusModuleConfigured("EW", 5, 3, -1));
  EXPECT_FALSE(stl::FieldbusModuleConfigured("EW", 5, 4, -1));
  EXPECT_TRUE(stl::FieldbusModuleConfigured("EW", 12, 1, -1));
  EXPECT_FALSE(stl::FieldbusModuleConfigured("AW", 12, 0, -1));
  EXPECT_FALSE(stl::FieldbusModuleConfigured("EW", 6, 0, -1));
}

TEST_F(FieldbusFiles, SaveCounterWrapsAndAnEmptyConfigurationRemovesItsFiles) {
  // After 255 comes 1, not 0, because a stored 0 counts as no counter and is replaced by a drawn
  // one on loading.
  cfg.saveCounter = 255;
  ASSERT_TRUE(cfg.WriteParticipant(3, 0x01, 1, 1, "x"));
  ASSERT_TRUE(cfg.SaveProject());
  EXPECT_EQ(static_cast<unsigned char>(dir.Read("CR.CFG")[2]), 1);
  EXPECT_TRUE(dir.Has("CWARN.CFG"));
  cfg.ClearParticipant(3);
  EXPECT_TRUE(cfg.comments[3].empty());
  ASSERT_TRUE(cfg.SaveProject());
  // The counter moves on even when the save removes the files instead of writing them.
  EXPECT_EQ(cfg.saveCounter, 2);
  EXPECT_FALSE(dir.Has("CR.CFG"));
  EXPECT_FALSE(dir.Has("CC.CFG"));
  EXPECT_FALSE(dir.Has("CWARN.CFG"));
  EXPECT_TRUE(dir.Has("CR.TYP"));
  // CR.TYP is kept without participants. It is empty here because this test sets no types.
  EXPECT_EQ(dir.Read("CR.TYP"), "");
}

TEST_F(FieldbusFiles, ParticipantsOutsideTheirRangesAreRefused) {
  // The limit of 255 applies to the count as stored. Code 0x20 doubles it, so 127 is stored as 254
  // and taken, while 128 would need 256 and is refused. Code 0 is refused because it marks a free
  // record.
  struct Case {
    int number, code, ew, aw;
    std::size_t commentLength;
    bool taken;
  } cases[] = {
      {0, 1, 1, 1, 0, false},    {100, 1, 1, 1, 0, false}, {-1, 1, 1, 1, 0, false}, {1, 0, 1, 1, 0, false},
      {1, 1, -1, 0, 0, false},   {1, 0x20, 128, 0, 0, false}, {1, 0x20, 127, 0, 0, true}, {1, 1, 255, 0, 0, true},
      {1, 1, 256, 0, 0, false},  {99, 1, 1, 1, 36, true},  {99, 1, 1, 1, 37, false},
  };
  for (const Case& c : cases) {
    // A new Configuration for each row keeps the participant count at 0 or 1, whatever earlier
    // rows stored.
    Configuration fresh(dir.Path(), messages, [] { return std::uint8_t{1}; });
    EXPECT_EQ(fresh.WriteParticipant(c.number, static_cast<std::uint8_t>(c.code), c.ew, c.aw,
                                     std::string(c.commentLength, 'c')),
              c.taken)
        << c.number << " " << c.code << " " << c.ew;
    EXPECT_EQ(fresh.CountParticipants(), c.taken ? 1 : 0);
  }
}

TEST_F(FieldbusFiles, LoadingDamagedOrMissingFiles) {
  // Nothing there: empty tables and a drawn counter.
  cfg.LoadProjectFiles();
  EXPECT_TRUE(cfg.configMissing);
  EXPECT_EQ(cfg.saveCounter, 77);

  // A short CR.CFG gives its whole records, and its comments are read; the cut is said.
  std::string cc = GoldenFile("CC.CFG");
  dir.Write("CC.CFG", cc);
  // One byte short of 700: 699 / 7 leaves 99 whole records, 0 to 98, so participants 5 and 12 are
  // still read.
  dir.Write("CR.CFG", GoldenFile("CR.CFG").substr(0, 699));
  cfg.LoadProjectFiles();
  EXPECT_FALSE(cfg.configReadError);
  EXPECT_EQ(cfg.CountParticipants(), 2);
  EXPECT_EQ(cfg.comments[5], "Press line");
  EXPECT_EQ(cfg.saveCounter, 8);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_NE(rec.boxes[0].text.find("CR.CFG': it holds 699 bytes, not 700: its first 99 records are read"),
            std::string::npos)
      << rec.boxes[0].text;
  // Cut before its first whole record, it holds no participant and no counter.
  dir.Write("CR.CFG", GoldenFile("CR.CFG").substr(0, 5));
  cfg.LoadProjectFiles();
  EXPECT_EQ(cfg.CountParticipants(), 0);
  // The counter byte lies within these 5 bytes, but it belongs to a record that is not whole, so a
  // drawn counter is used.
  EXPECT_EQ(cfg.saveCounter, 77);
  EXPECT_EQ(cfg.comments[5], "Press line");
  rec.boxes.clear();

  // Comment records of number 0 or above 99 are ignored, a partial last record is the end, a
  // too long length is cut to 36.
  dir.Write("CR.CFG", GoldenFile("CR.CFG"));
  // Comment records are 40 bytes long. Byte 1 is the participant number and byte 3 the length of
  // the text, which has room for 36 characters.
  std::string bad = cc.substr(0, 40);
  bad[1] = 0;
  std::string high = cc.substr(0, 40);
  high[1] = 100;
  std::string longer = cc.substr(40, 40);
  longer[1] = 20;
  longer[3] = 60;
  // The trailing 20 bytes are the first half of the record for participant 5. Its comment must
  // stay empty, which shows that a partial record is not taken.
  dir.Write("CC.CFG", bad + high + longer + cc.substr(0, 20));
  cfg.LoadProjectFiles();
  EXPECT_TRUE(cfg.comments[0].empty());
  EXPECT_TRUE(cfg.comments[5].empty());
  EXPECT_EQ(cfg.comments[20].size(), 36u);
  EXPECT_EQ(cfg.comments[20].substr(0, 11), "Valve block");

  // A CR.TYP that cannot be read stops the load before CR.CFG.
  ::mkdir(dir.File("CR.TYP").c_str(), 0700);
  // CR.CFG is whole in the folder, so the count of 0 below comes from the load stopping at CR.TYP.
  cfg.LoadProjectFiles();
  EXPECT_TRUE(cfg.typeReadError);
  EXPECT_EQ(cfg.CountParticipants(), 0);
  ::rmdir(dir.File("CR.TYP").c_str());

  // A stored counter of 0 is replaced by a drawn one; a draw of 0 is drawn again.
  std::string zero = GoldenFile("CR.CFG");
  zero[2] = 0;
  dir.Write("CR.CFG", zero);
  int draws = 0;
  // Gives 0 three times and then 9, so the loader has to draw four times.
  Configuration other(dir.Path(), messages, [&draws] { return static_cast<std::uint8_t>(draws++ < 3 ? 0 : 9); });
  other.LoadProjectFiles();
  EXPECT_EQ(other.saveCounter, 9);
  EXPECT_EQ(other.CountParticipants(), 2);
}

TEST_F(FieldbusFiles, TypeListsOf127LoadAndAtMost126AreWritten) {
  std::string typ, pat;
  for (int i = 1; i <= 130; ++i) {
    // 130 records are more than either limit, so both the load and the save have to cut the list.
    // A catalogue record is the same type record with one more byte behind it.
    std::string r = TypeRecord({static_cast<std::uint8_t>(i), 255, 255, "T" + std::to_string(i)});
    typ += r;
    pat += r + "p";
  }
  dir.Write("CR.TYP", typ);
  cfg.LoadProjectFiles();
  ASSERT_EQ(cfg.types.size(), 127u);
  EXPECT_EQ(cfg.types[126].name, "T127");
  ASSERT_TRUE(cfg.SaveProject());
  // The load took 127 types, but a save writes at most 126.
  EXPECT_EQ(dir.Read("CR.TYP"), typ.substr(0, 126 * kTypeRecordSize));

  // The list ends at its first entry of code 0: the save asks before it drops the entries behind
  // it, No writes nothing, Yes keeps the file as it was.
  cfg.types[2].code = 0;
  // Record 3 is the one with code 0. Of the 126 records that leaves 2 before it and 123 after it,
  // the numbers the question has to name.
  rec.answers = {busconfig::kIdNo};
  EXPECT_FALSE(cfg.SaveProject());
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_NE(rec.boxes[0].text.find("CR.TYP': its record 3 has the type code 0, so a save writes only the 2 types "
                                   "before it: the 123 types after it would be lost."),
            std::string::npos)
      << rec.boxes[0].text;
  EXPECT_NE(rec.boxes[0].text.find("CR.TYP.kept'"), std::string::npos) << rec.boxes[0].text;
  EXPECT_EQ(dir.Read("CR.TYP"), typ.substr(0, 126 * kTypeRecordSize));
  rec.answers = {busconfig::kIdYes};
  ASSERT_TRUE(cfg.SaveProject());
  EXPECT_EQ(dir.Read("CR.TYP"), typ.substr(0, 2 * kTypeRecordSize));
  EXPECT_EQ(dir.Read("CR.TYP.kept"), typ.substr(0, 126 * kTypeRecordSize));
  // Agreed once, the next save does not ask again.
  ASSERT_TRUE(cfg.SaveProject());
  // One box for the No and one for the Yes; the third save added none.
  ASSERT_EQ(rec.boxes.size(), 2u);
  rec.boxes.clear();

  // The five odd bytes at the end are dropped without a box, unlike a cut project file, which is
  // reported.
  dir.Write("FBTYP.ZVK", pat + "short");
  ASSERT_TRUE(cfg.ReadPatternFile(dir.File("FBTYP.ZVK")));
  ASSERT_EQ(cfg.pattern.size(), 127u);
  // The second entry comes out right only if the reader steps over the extra byte of the first.
  EXPECT_EQ(cfg.pattern[1], (TypeEntry{2, 255, 255, "T2"}));
  EXPECT_TRUE(rec.boxes.empty());
  EXPECT_FALSE(cfg.ReadPatternFile(dir.File("NOPE.ZVK")));
  // A failed read also clears the entries of the catalogue read before it.
  EXPECT_TRUE(cfg.pattern.empty());
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "No pattern file");
}

// A catalogue that is there but cannot be read is not called missing: the box names it and the
// system's reason.
TEST_F(FieldbusFiles, ACatalogueThereButUnreadableIsNamedWithItsReason) {
  dir.Write("FBTYP.ZVK", TypeRecord({0x21, 255, 255, "Compact I/O"}) + std::string(1, '\0'));
  ::mkdir(dir.File("FOLDER.ZVK").c_str(), 0700);
  struct Case {
    const char* name;
    // Empty for the folder, which needs no damage because it cannot be read as a file in the first
    // place.
    std::optional<zvktest::Damage> damage;
    const char* reason;
  } cases[] = {{"FBTYP.ZVK", zvktest::Damage::kMode000, "Permission denied"}, {"FOLDER.ZVK", std::nullopt, "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<zvktest::FileDamage> d;
    if (c.damage) d.emplace(*c.damage, dir.File(c.name));
    rec.boxes.clear();
    EXPECT_FALSE(cfg.ReadPatternFile(dir.File(c.name)));
    EXPECT_TRUE(cfg.pattern.empty());
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].caption, "Error");
    EXPECT_EQ(rec.boxes[0].text.find("No pattern file"), std::string::npos) << rec.boxes[0].text;
    EXPECT_NE(rec.boxes[0].text.find(std::string(c.name) + "': it could not be read (" + c.reason + ")."),
              std::string::npos)
        << rec.boxes[0].text;
  }
}

TEST_F(FieldbusFiles, SaveDeletesObjectsOfModulesWithSources) {
  // C0001 and C0002 have a source, and the match ignores case, so "c0002.kop" covers C0002.OBJ.
  // C0003 has no source. X0004 has one, but its name does not begin with C, so its object stays.
  for (const char* n : {"C0001.AWL", "C0001.OBJ", "c0002.kop", "C0002.OBJ", "C0003.OBJ", "X0004.AWL", "X0004.OBJ"})
    dir.Write(n, "x");
  ASSERT_TRUE(cfg.SaveProject());
  EXPECT_FALSE(dir.Has("C0001.OBJ"));
  EXPECT_FALSE(dir.Has("C0002.OBJ"));
  EXPECT_TRUE(dir.Has("C0003.OBJ"));
  EXPECT_TRUE(dir.Has("X0004.OBJ"));
}

// Objects carry the controller type between the module's name and ".OBJ": each one of a module
// with a source goes, whatever its dots; others stay.
TEST_F(FieldbusFiles, SaveDeletesTheTypedObjectsOfModulesWithSources) {
  struct Case {
    const char* object;
    bool goes;
  };
  // The module name before the first dot has to match whole: CZ0P12.OBJ stays although
  // CZ0P12V1.AWL is there, and CZ0P06V1 has no source.
  const Case cases[] = {{"CZ0P03V1.QXW2.OBJ", true}, {"CZ0P03V1.QXW.OBJ", true}, {"CZ0P04V2.TQ2Y.OBJ", true},
                        {"cz0p05v1.qxwx.obj", true},  {"CZ0P06V1.QXW2.OBJ", false}, {"CZ0P12.OBJ", false}};
  for (const char* n : {"CZ0P03V1.AWL", "CZ0P04V2.KOP", "CZ0P05V1.bas", "CZ0P12V1.AWL"}) dir.Write(n, "x");
  for (const Case& c : cases) dir.Write(c.object, "x");
  ASSERT_TRUE(cfg.SaveProject());
  for (const Case& c : cases) EXPECT_EQ(dir.Has(c.object), !c.goes) << c.object;
  EXPECT_TRUE(dir.Has("CZ0P03V1.AWL"));
}

// A file that could not be read is said at once and replaced only when the user agrees; a
// damaged CR.TYP keeps CR.CFG unread as well, so the same question guards it.
TEST_F(FieldbusFiles, AnUnreadableConfigurationIsReportedAndReplacedOnlyWhenAgreed) {
  struct Case {
    const char* what;
    const char* box;
    const char* file;
    // True when the load stopped before CC.CFG, in which case the save has to keep that file as
    // well.
    bool commentsUnread;
    std::function<void()> damage;
  };
  const std::string golden = GoldenFile("CR.CFG");
  // Declared outside the cases so that the damage lasts through the load and the refused save,
  // until it is reset before the answer Yes.
  std::optional<zvktest::FileDamage> unreadable;
  const Case cases[] = {
      {"short CR.CFG", "CutFile", "CR.CFG': it holds 300 bytes, not 700: its first 42 records are read", false,
       [&] { dir.Write("CR.CFG", golden.substr(0, 300)); }},
      {"unreadable CR.TYP", "TypReadError", "CR.TYP': it could not be read (", true, [&] {
         dir.Write("CR.CFG", golden);
         dir.Write("CR.TYP", GoldenFile("CR.TYP"));
         unreadable.emplace(zvktest::Damage::kMode000, dir.File("CR.TYP"));
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder, so the files and kept copies of the case before have to go
    // first.
    for (const char* n : {"CR.CFG", "CR.TYP", "CR.CFG.kept", "CC.CFG.kept", "CR.TYP.kept"}) std::remove(dir.File(n).c_str());
    dir.Write("CC.CFG", GoldenFile("CC.CFG"));
    c.damage();
    const std::string before = dir.Read("CR.CFG");
    rec.boxes.clear();
    cfg.LoadProjectFiles();
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].caption, "Error");
    // The text, then the file and why.
    EXPECT_EQ(rec.boxes[0].text.rfind(c.box, 0), 0u) << rec.boxes[0].text;
    EXPECT_NE(rec.boxes[0].text.find(c.file), std::string::npos) << rec.boxes[0].text;

    // No: nothing is written or deleted, and the save counts as not done.
    rec.answers = {busconfig::kIdNo};
    EXPECT_FALSE(cfg.SaveProject());
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[1].text.rfind("ReplaceUnread", 0), 0u) << rec.boxes[1].text;
    EXPECT_NE(rec.boxes[1].text.find("CR.CFG.kept"), std::string::npos) << rec.boxes[1].text;
    EXPECT_EQ(dir.Read("CR.CFG"), before);
    EXPECT_TRUE(dir.Has("CC.CFG"));

    // Yes: the save goes ahead, and the next one asks no more.
    unreadable.reset();
    // With CR.TYP unread the table is empty, and saving an empty configuration removes CR.CFG. One
    // participant makes sure that the file is written.
    ASSERT_TRUE(cfg.WriteParticipant(3, 1, 1, 1, ""));
    rec.answers = {busconfig::kIdYes};
    EXPECT_TRUE(cfg.SaveProject());
    EXPECT_EQ(dir.Read("CR.CFG").size(), 700u);
    // What was not read is kept beside: CR.CFG, and CC.CFG when it was not read after it.
    EXPECT_EQ(dir.Read("CR.CFG.kept"), before);
    EXPECT_EQ(dir.Has("CC.CFG.kept"), c.commentsUnread);
    if (c.commentsUnread) {
      EXPECT_EQ(dir.Read("CC.CFG.kept"), GoldenFile("CC.CFG"));
    }
    EXPECT_TRUE(cfg.SaveProject());
    // Three boxes in all: the report at loading, the question answered No and the question
    // answered Yes.
    EXPECT_EQ(rec.boxes.size(), 3u) << rec.boxes.back().text;
    // The next case uses the same cfg, so its participants are cleared here.
    cfg.ClearNominal();
  }
}

TEST_F(FieldbusFiles, AFailedSaveShowsOneBox) {
  // Without a participant the save would remove CWARN.CFG instead of writing it.
  ASSERT_TRUE(cfg.WriteParticipant(1, 1, 1, 1, ""));
  ::mkdir(dir.File("CWARN.CFG").c_str(), 0700);
  dir.Write("CWARN.CFG/keep", "x");  // a folder that cannot be replaced by the file
  EXPECT_FALSE(cfg.SaveProject());
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].caption, "Error");
  EXPECT_EQ(rec.boxes[0].text.rfind("File error", 0), 0u);
  EXPECT_NE(rec.boxes[0].text.find("CWARN.CFG'"), std::string::npos) << rec.boxes[0].text;
  EXPECT_NE(rec.boxes[0].text.find("None of the files of this save was changed."), std::string::npos);
  // The save stopped before its first write.
  EXPECT_FALSE(dir.Has("CR.CFG"));
  EXPECT_FALSE(dir.Has("CR.TYP"));
}

TEST(FieldbusCycleTime, TableOfConfigurations) {
  struct Participant {
    int count;
    std::uint8_t code;
    std::uint8_t ew, aw;
  };
  // Each participant costs 270 microseconds plus 40 for each stored count, with 4000 as the
  // minimum: 14 * (270 + 32 * 40) = 21700. Codes 0x40 and 100 add only the 270, so 37 of them make
  // 9990 whatever their counts.
  struct Case {
    std::vector<Participant> parts;
    int micros;
    const char* shown;
  } cases[] = {
      {{}, 4000, "4"},
      {{{2, 0x01, 2, 2}, {1, 100, 2, 2}}, 4000, "4"},  // 1130 below the minimum; type 100 not cyclic
      {{{14, 0x01, 16, 16}}, 21700, "21.7"},
      {{{37, 0x40, 3, 3}}, 9990, "9.99"},
      {{{1, 0x21, 8, 2}, {15, 0xC0, 1, 0}}, 16 * 270 + 25 * 40, "5.32"},  // doubled counts enter doubled
      {{{38, 0x80, 0, 0}}, 10260, "10.26"},
      {{{10, 0xFF, 5, 5}}, 6700, "6.7"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, kConfigSize> nominal{};
    int number = 1;
    for (const Participant& p : c.parts)
      for (int i = 0; i < p.count; ++i, ++number) {
        // The records are filled directly, past WriteParticipant, so the counts stand as given and
        // are not doubled for code 0x21. Code, EW and AW lie at offsets 0, 3 and 6 of a record.
        nominal[number * kRecordSize] = p.code;
        nominal[number * kRecordSize + 3] = p.ew;
        nominal[number * kRecordSize + 6] = p.aw;
      }
    EXPECT_EQ(CycleTimeMicros(nominal), c.micros) << c.shown;
    EXPECT_EQ(MillisecondsText(CycleTimeMicros(nominal)), c.shown);
  }
  busconfig::TextList texts;
  texts.Assign({"CycleTimeText \"Cycle: \""});
  std::array<std::uint8_t, kConfigSize> nominal{};
  for (int n = 1; n <= 14; ++n) {
    nominal[n * kRecordSize] = 0x01;
    nominal[n * kRecordSize + 3] = nominal[n * kRecordSize + 6] = 16;
  }
  // The label brings its own trailing space from the text list; the function adds the number and "
  // ms.".
  EXPECT_EQ(CycleTimePanelText(texts, nominal), "Cycle: 21.7 ms.");
  // Up to three decimals are shown, without trailing zeros, and a whole number loses its decimal
  // point too: 10000 gives "10".
  for (auto [t, text] : {std::pair{4270, "4.27"}, {10000, "10"}, {12340, "12.34"}, {100001, "100.001"}})
    EXPECT_EQ(MillisecondsText(t), text);
}

}  // namespace
