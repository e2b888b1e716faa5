/*
 * Checks how the allocation list is loaded, looked up, changed and saved as a pair of files: C.BEL
 * with 64-byte records, and AllocList.CSV beside it. File tests run in a scratch folder of their
 * own, build their input with Record, and compare the results byte for byte or through a separate
 * Python reader, so that a mistake shared by Load and Save would still show. Tests of lookups,
 * notation and CSV operand texts work in memory without the fixture. Operands are stored in one
 * notation, such as E0.0, and the display text is derived from them.
 */
#include "editors/alloclist.h"
#include "file_damage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include "scratch_dir.h"

namespace editors {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" and NUL bytes as they are. A file that cannot be opened reads as an
// empty string, so whether it exists has to be checked separately.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteAll(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary);
  f << s;
}

// Runs the independent reader; returns its output, status in *rc.
std::string CheckWithPython(const fs::path& cbel, int* rc) {
  // The environment variable PYTHON3 can name another interpreter.
  const char* py = std::getenv("PYTHON3");
  std::string cmd = std::string(py ? py : "python3") + " '" + ZVK_TEST_SOURCE_DIR +
                    "/tests/check_cbel.py' '" + cbel.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // *rc becomes the exit code, or -1 if the process could not be started or did not exit normally.
  int status = p ? pclose(p) : -1;
  *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Builds one record: a length byte at 0 and the operand from 1, a length byte at 10 and the symbol
// from 11, a length byte at 20 and the comment from 21, a NUL at 57, spaces elsewhere. The texts
// must fit their fields of 9, 9 and 36 characters, since nothing here cuts them.
std::string Record(std::string op, std::string sym, std::string com) {
  std::string r(64, ' ');
  r[0] = static_cast<char>(op.size());
  r.replace(1, op.size(), op);
  r[10] = static_cast<char>(sym.size());
  r.replace(11, sym.size(), sym);
  r[20] = static_cast<char>(com.size());
  r.replace(21, com.size(), com);
  r[57] = '\0';
  return r;
}

class AllocFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, so tests running side by side do not share
    // files.
    dir = zvktest::ScratchDir("zvk_alloc_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_");
    fs::remove_all(dir);
    fs::create_directories(dir);
    cbel = dir / "C.BEL";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir, cbel;
};

TEST_F(AllocFiles, RecordLayoutAndCsvLineOfTheExample) {
  CAllocList list(kEnglish);
  list.SetFileNameForTesting(cbel.string());
  list.Add(MakeAllocEntry("M12.3", "Start", "Start button", kEnglish));
  ASSERT_EQ(list.Save(), 1) << list.LastError();

  const std::string bytes = ReadAll(cbel);
  ASSERT_EQ(bytes.size(), 64u);
  // 21 bytes of operand, symbol and lengths, 12 of comment and 24 spaces reach offset 57; the NUL
  // and six spaces make 64. The NUL is added as its own string because a literal would end there.
  EXPECT_EQ(bytes, std::string("\x05M12.3    \x05Start    \x0cStart button") +
                       std::string(24, ' ') + std::string(1, '\0') + "      ");
  int rc = -1;
  EXPECT_EQ(CheckWithPython(cbel, &rc), "M12.3|Start|Start button\n");
  EXPECT_EQ(rc, 0);
  // The CSV address is in English letters with a two-digit bit number: M12.3 becomes F12.03.
  EXPECT_EQ(ReadAll(dir / "AllocList.CSV"), "Start;F12.03;BIT;Start button\r\n");
}

// Saves the same 20 operands under both notations. An entry without a symbol gets a name made from
// its operand, and that name is what differs by language; the address column stays English in
// both. TE4, P1, S, g5, @5 and FW have no CSV form, which leaves 14 lines.
TEST_F(AllocFiles, CsvExportExactInBothNotations) {
  for (int notation : {kEnglish, kGerman}) {
    CAllocList list(notation);
    list.SetFileNameForTesting(cbel.string());
    list.Add(MakeAllocEntry("M12.3", "", "Start button", notation));
    list.Add(MakeAllocEntry("EW3", "", "", notation));
    list.Add(MakeAllocEntry("E5.2.7", "", "", notation));
    list.Add(MakeAllocEntry("TE4", "OnDelay", "no csv form", notation));
    list.Add(MakeAllocEntry("P1", "", "", notation));
    list.Add(MakeAllocEntry("S", "", "", notation));
    list.Add(MakeAllocEntry("g5", "", "", notation));
    list.Add(MakeAllocEntry("@5", "", "", notation));
    list.Add(MakeAllocEntry("FW", "", "", notation));
    list.Add(MakeAllocEntry("ZW2", "", "a;b", notation));
    list.Add(MakeAllocEntry("ZV2", "", "", notation));
    list.Add(MakeAllocEntry("Z2", "", "", notation));
    list.Add(MakeAllocEntry("TW1", "", "", notation));
    list.Add(MakeAllocEntry("TV1", "", "", notation));
    list.Add(MakeAllocEntry("T1", "", "", notation));
    list.Add(MakeAllocEntry("R7", "Reg", "", notation));
    list.Add(MakeAllocEntry("O2", "", "", notation));
    list.Add(MakeAllocEntry("MW100", "", "", notation));
    list.Add(MakeAllocEntry("AW1.3", "", "", notation));
    list.Add(MakeAllocEntry("A0.0", "", "", notation));
    ASSERT_EQ(list.Save(), 1) << list.LastError();
    // The comment "a;b" goes out without quotes, so its semicolon looks like one more column.
    const std::string english =
        "Flag12_03;F12.03;BIT;Start button\r\n"
        "Inputword3;IW3;WORD(Bin);\r\n"
        "Input5_02_07;I5.02.07;BIT;\r\n"
        "CouterData2;CW2;WORD(Bin);a;b\r\n"
        "CounterPreselect2;CP2;WORD(Bin);\r\n"
        "CounterStatus2;C2;BIT;\r\n"
        "TimerData1;TW1;WORD(Bin);\r\n"
        "TimerPreselect1;TP1;WORD(Bin);\r\n"
        "TimerStatus1;T1;BIT;\r\n"
        "Reg;R7;WORD(Bin);\r\n"
        "FunctionUnit2;FU2;WORD(Bin);\r\n"
        "Flagword100;FW100;WORD(Bin);\r\n"
        "Outputword1_03;OW1.03;WORD(Bin);\r\n"
        "Output0_00;O0.00;BIT;\r\n";
    // \xE4 is the single ANSI byte for a small a with umlaut; the table is not written as UTF-8.
    const std::string german =
        "Merker12_03;F12.03;BIT;Start button\r\n"
        "Eingangswort3;IW3;WORD(Bin);\r\n"
        "Eingang5_02_07;I5.02.07;BIT;\r\n"
        "Z\xE4hlerwert2;CW2;WORD(Bin);a;b\r\n"
        "Z\xE4hlervorwahl2;CP2;WORD(Bin);\r\n"
        "Z\xE4hlerstatus2;C2;BIT;\r\n"
        "Timerwert1;TW1;WORD(Bin);\r\n"
        "Timervorwahl1;TP1;WORD(Bin);\r\n"
        "Timerstatus1;T1;BIT;\r\n"
        "Reg;R7;WORD(Bin);\r\n"
        "Funktionseinheit2;FU2;WORD(Bin);\r\n"
        "Merkerwort100;FW100;WORD(Bin);\r\n"
        "Ausgangswort1_03;OW1.03;WORD(Bin);\r\n"
        "Ausgang0_00;O0.00;BIT;\r\n";
    EXPECT_EQ(ReadAll(dir / "AllocList.CSV"), notation == kEnglish ? english : german);
    // Every record stays in C.BEL, also those without a CSV form.
    int rc = -1;
    std::string lines = CheckWithPython(cbel, &rc);
    EXPECT_EQ(rc, 0);
    // One line for each record, including the six that the CSV table leaves out.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 20);
    EXPECT_NE(lines.find("TE4|OnDelay|no csv form\n"), std::string::npos);
  }
}

TEST_F(AllocFiles, EmptyListSavesEmptyFiles) {
  CAllocList list;
  list.SetFileNameForTesting(cbel.string());
  ASSERT_EQ(list.Save(), 1);
  // Both files are created even though there is nothing to put in them.
  EXPECT_TRUE(fs::exists(cbel));
  EXPECT_EQ(fs::file_size(cbel), 0u);
  EXPECT_EQ(fs::file_size(dir / "AllocList.CSV"), 0u);
}

TEST_F(AllocFiles, LoadReadsFullRecordsAndIgnoresAPartialOne) {
  // Two full records and two stray bytes, 130 bytes in all. The stray bytes become no entry and do
  // not count as invalid.
  WriteAll(cbel, Record("E0.0", "Start", "Start button") + Record("A0.1", "", "Lamp") +
                     std::string(2, 'x'));
  CAllocList list;
  EXPECT_EQ(list.Load(cbel.string()), 1);
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetAt(0)->display, "I0.0");
  EXPECT_EQ(list.GetAt(0)->kind, kInput);
  EXPECT_EQ(list.GetAt(1)->comment, "Lamp");
  // An index outside the list gives null on either side.
  EXPECT_EQ(list.GetAt(2), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_EQ(list.InvalidCount(), 0u);
}

TEST_F(AllocFiles, LoadFindsTheFileWithoutRegardToCase) {
  WriteAll(cbel, Record("E0.0", "Start", ""));
  CAllocList list;
  EXPECT_EQ(list.Load((dir / "c.bel").string()), 1);
  EXPECT_EQ(list.GetCount(), 1u);
}

TEST_F(AllocFiles, MissingFileLeavesTheListAsItWas) {
  CAllocList list;
  list.Add(MakeAllocEntry("E0.0", "", "", kEnglish));
  // The result 0 must not be taken for an emptied list: the entry added before is still there.
  EXPECT_EQ(list.Load((dir / "none" / "C.BEL").string()), 0);
  EXPECT_EQ(list.GetCount(), 1u);
}

// No record is lost: invalid and damaged records stay and are written back unchanged.
TEST_F(AllocFiles, InvalidAndDamagedRecordsSurviveLoadAndSave) {
  std::string damaged = Record("M1.2", "Pump", "comment");
  damaged[20] = static_cast<char>(200);  // comment length beyond the field
  std::string longOperand = Record("E0.1", "", "");
  // An operand length of 12 runs past the 9 characters of its field. The entry is cut to 9 and
  // marked invalid.
  longOperand[0] = 12;
  const std::string file = Record("E0.0", "Start", "Start button") +
                           Record("X99", "Bad", "invalid operand") + damaged + longOperand +
                           Record("A0.0", "Motor", "behind the bad ones");
  WriteAll(cbel, file);

  CAllocList list;
  // Returns 0 although all five records were taken in, so this result alone does not mean that the
  // list is empty.
  EXPECT_EQ(list.Load(cbel.string()), 0);
  ASSERT_EQ(list.GetCount(), 5u);
  EXPECT_EQ(list.InvalidCount(), 3u);
  EXPECT_TRUE(list.GetAt(0)->valid);
  EXPECT_FALSE(list.GetAt(1)->valid);
  EXPECT_FALSE(list.GetAt(2)->valid);
  EXPECT_EQ(list.GetAt(2)->comment.size(), 36u);  // clamped to the field
  EXPECT_EQ(list.GetAt(3)->operand.size(), 9u);
  EXPECT_FALSE(list.GetAt(3)->valid);
  EXPECT_TRUE(list.GetAt(4)->valid);
  EXPECT_EQ(list.GetAt(4)->comment, "behind the bad ones");
  // Lookups skip what could not be read.
  EXPECT_EQ(list.FindSymbol("Bad"), nullptr);
  EXPECT_EQ(list.FindSymbol("Pump"), nullptr);
  EXPECT_EQ(list.FindSymbol("motor"), list.GetAt(4));

  list.Add(MakeAllocEntry("M0.0", "New", "", kEnglish));
  // Not read as the format says: written over only when the user agrees, then byte for byte.
  EXPECT_FALSE(list.ReadWhole());
  // Without a confirm callback, saving over a file that was not read whole is refused and the file
  // stays untouched.
  EXPECT_EQ(list.Save(), 0);
  EXPECT_EQ(ReadAll(cbel), file);
  list.SetConfirmOverwrite([](const std::string&) { return true; });
  ASSERT_EQ(list.Save(), 1) << list.LastError();
  // The damaged records come back with their wrong length bytes, so the list must keep the
  // original bytes and not rebuild them from the clamped texts.
  EXPECT_EQ(ReadAll(cbel), file + Record("M0.0", "New", ""));
  EXPECT_EQ(ReadAll(dir / "AllocList.CSV"),
            "Start;I0.00;BIT;Start button\r\nMotor;O0.00;BIT;behind the bad ones\r\n"
            "New;F0.00;BIT;\r\n");

  // Changing an invalid entry makes it a regular one.
  ASSERT_TRUE(list.Update(list.GetAt(1), "E0.7", "Good", "mended"));
  EXPECT_TRUE(list.GetAt(1)->valid);
  EXPECT_EQ(list.FindSymbol("good"), list.GetAt(1));
  ASSERT_EQ(list.Save(), 1);
  int rc = -1;
  CheckWithPython(cbel, &rc);
  EXPECT_NE(rc, 0);  // the damaged records are still there as they were
  // The second record starts at byte 64. Once updated it is written from its new texts instead of
  // the bytes that were loaded.
  EXPECT_EQ(ReadAll(cbel).substr(64, 64), Record("E0.7", "Good", "mended"));
}

TEST_F(AllocFiles, FailedSaveIsReported) {
  CAllocList list;
  list.Add(MakeAllocEntry("E0.0", "", "", kEnglish));
  // The folder "missing" does not exist, so neither file can be created.
  list.SetFileNameForTesting((dir / "missing" / "C.BEL").string());
  EXPECT_EQ(list.Save(), 0);
  EXPECT_FALSE(list.LastError().empty());

  CAllocList none;
  EXPECT_EQ(none.Save(), 0);  // no file name

  // The CSV copy cannot be written: C.BEL is not written either.
  fs::create_directories(dir / "AllocList.CSV");
  list.SetFileNameForTesting(cbel.string());
  EXPECT_EQ(list.Save(), 0);
  EXPECT_FALSE(fs::exists(cbel));
  EXPECT_NE(list.LastError().find("AllocList.CSV"), std::string::npos);
}

// The list and its CSV table are one save: a file of the pair that cannot be replaced leaves both
// as they were, and the error names it and says that neither changed.
TEST_F(AllocFiles, APairThatCannotBeWrittenWholeLeavesBothAsTheyWere) {
  struct Case {
    const char* what;
    const char* refused;
    bool folder;
  } const cases[] = {{"a read-only CSV table", "AllocList.CSV", false},
                     {"a folder in the CSV table's place", "AllocList.CSV", true},
                     {"a read-only list", "C.BEL", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The round before may have left a table or a folder under this name, and each case has to
    // start without it.
    fs::remove_all(dir / "AllocList.CSV");
    WriteAll(cbel, Record("E0.0", "Old", ""));
    ::chmod(cbel.c_str(), 0644);
    CAllocList list;
    ASSERT_EQ(list.Load(cbel.string()), 1);
    // This first save creates the CSV table, so that there is a pair to compare with after the
    // failed one.
    ASSERT_EQ(list.Save(), 1);
    const std::string listBefore = ReadAll(cbel), csvBefore = ReadAll(dir / "AllocList.CSV");
    ASSERT_TRUE(list.Update(list.GetAt(0), "E0.1", "New", "changed"));
    const fs::path refused = dir / c.refused;
    if (c.folder) {
      fs::remove(refused);
      fs::create_directories(refused);
    } else {
      ::chmod(refused.c_str(), 0444);
    }
    // File modes do not hold back a process running as root, so a read-only file alone would not
    // make the save fail there. The object is held around Save and given up before the modes are
    // set back.
    std::optional<zvktest::NoFileOverride> asUser;
    asUser.emplace();
    EXPECT_EQ(list.Save(), 0);
    asUser.reset();
    EXPECT_NE(list.LastError().find(refused.string()), std::string::npos) << list.LastError();
    EXPECT_NE(list.LastError().find("none of the files of this save was changed"), std::string::npos)
        << list.LastError();
    ::chmod(refused.c_str(), 0644);
    EXPECT_EQ(ReadAll(cbel), listBefore);
    // In the folder case no CSV file is left to compare.
    if (!c.folder) {
      EXPECT_EQ(ReadAll(dir / "AllocList.CSV"), csvBefore);
    }
  }
}

TEST_F(AllocFiles, SaveOfAFileInAnotherCaseKeepsItsName) {
  fs::path lower = dir / "C.bel";
  WriteAll(lower, Record("E0.0", "", ""));
  CAllocList list;
  ASSERT_EQ(list.Load((dir / "C.BEL").string()), 1);
  list.Add(MakeAllocEntry("E0.1", "", "", kEnglish));
  ASSERT_EQ(list.Save(), 1);
  // Two records of 64 bytes: the save went to the file found on disk, C.bel, and not to the
  // spelling passed to Load.
  EXPECT_EQ(fs::file_size(lower), 128u);
  // Where file names ignore case, C.BEL exists too but is the same file, so existing alone is no
  // failure.
  EXPECT_FALSE(fs::exists(dir / "C.BEL") && !fs::equivalent(dir / "C.BEL", lower));
}

TEST(AllocList, CsvFileNameBesideTheList) {
  CAllocList list;
  list.SetFileNameForTesting("/p/x/C.BEL");
  EXPECT_EQ(list.GetCsvFileName(), "/p/x/AllocList.CSV");
  // A backslash counts as a folder separator on each platform, and a name without a folder gives a
  // bare CSV name.
  list.SetFileNameForTesting("C:\\p\\C.BEL");
  EXPECT_EQ(list.GetCsvFileName(), "C:\\p\\AllocList.CSV");
  list.SetFileNameForTesting("C.BEL");
  EXPECT_EQ(list.GetCsvFileName(), "AllocList.CSV");
}

TEST(AllocList, FindsIgnoreCaseSkipTheEntryUnderEditAndKeepListOrder) {
  CAllocList list;
  const AllocEntry* a = list.Add(MakeAllocEntry("E0.0", "Start", "", kEnglish));
  const AllocEntry* b = list.Add(MakeAllocEntry("e0.0", "", "", kEnglish));  // invalid text
  const AllocEntry* c = list.Add(MakeAllocEntry("M1.1", "", "", kEnglish));
  // The same symbol as the first entry but for case, so that the searches below show which of the
  // two wins.
  const AllocEntry* d = list.Add(MakeAllocEntry("M1.01", "START", "", kEnglish));
  EXPECT_FALSE(b->valid);
  EXPECT_EQ(list.FindOperand("E0.0"), a);
  EXPECT_EQ(list.FindSymbol("start"), a);
  EXPECT_EQ(list.FindSymbol(""), nullptr);  // entries without symbol are not found
  EXPECT_EQ(list.FindOperand("M1.1"), c);   // texts, not values: M1.01 is another operand
  // While an entry is being edited it must not be found as its own duplicate. The search then goes
  // on to the next match in list order.
  list.SetEntryUnderEdit(a);
  EXPECT_EQ(list.FindOperand("E0.0"), nullptr);
  EXPECT_EQ(list.FindSymbol("Start"), d);
  list.SetEntryUnderEdit(nullptr);

  ASSERT_TRUE(list.Update(a, "E0.0", "Begin", ""));
  // After the rename the old symbol must lead to the other entry and the new one to this entry; a
  // lookup that kept the old text would fail here.
  EXPECT_EQ(list.FindSymbol("Start"), d);
  EXPECT_EQ(list.FindSymbol("begin"), a);
  EXPECT_TRUE(list.Remove(d));
  // Removing an entry that is no longer in the list reports false and changes nothing.
  EXPECT_FALSE(list.Remove(d));
  EXPECT_EQ(list.FindSymbol("Start"), nullptr);
  EXPECT_EQ(list.GetCount(), 3u);
  list.RemoveAll();
  EXPECT_EQ(list.FindOperand("E0.0"), nullptr);
}

TEST(AllocList, NotationChangeRederivesDisplays) {
  CAllocList list(kEnglish);
  list.Add(MakeAllocEntry("E0.0", "", "", kEnglish));
  EXPECT_EQ(list.GetAt(0)->display, "I0.0");
  // The stored operand stays the same; the display is derived from it again, and in German
  // notation it equals the stored text.
  list.SetNotationForTesting(kGerman);
  EXPECT_EQ(list.GetAt(0)->display, "E0.0");
}

TEST(AllocList, FormatCsvOperand) {
  std::string address, type, ident;
  EXPECT_EQ(FormatCsvOperand("E0.3", &address, &type, &ident, kEnglish), 1);
  EXPECT_EQ(address, "I0.03");
  EXPECT_EQ(type, "BIT");
  EXPECT_EQ(ident, "Input0_03");
  // Returns 0 both for an operand out of range, as here, and for one without a CSV form, as TA1
  // below.
  EXPECT_EQ(FormatCsvOperand("E300.3", &address, &type, &ident, kEnglish), 0);
  EXPECT_EQ(FormatCsvOperand("TA1", nullptr, nullptr, nullptr, kEnglish), 0);
  // Each output may be null on its own, so a caller can ask for the type alone.
  EXPECT_EQ(FormatCsvOperand("R1", nullptr, &type, nullptr, kEnglish), 1);
  EXPECT_EQ(type, "WORD(Bin)");
}

}  // namespace
}  // namespace editors

namespace editors {
namespace {

TEST(AllocList, CommentOfAnEntryWithItsOtherForm) {
  CAllocList list(kEnglish);
  list.Add(MakeAllocEntry("E0.0", "Start", "Start button", kEnglish));
  const AllocEntry* e = list.FindSymbol("start");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(AllocEntryComment(*e, true, false), "'Start button");
  // The last flag puts a name before the comment. The flag ahead of it chooses that name: true
  // gives the symbol, false the operand as displayed.
  EXPECT_EQ(AllocEntryComment(*e, true, true), "'Start: Start button");
  EXPECT_EQ(AllocEntryComment(*e, false, true), "'I0.0: Start button");
  EXPECT_EQ(list.FindSymbol("Stop"), nullptr);
}

}  // namespace
}  // namespace editors
