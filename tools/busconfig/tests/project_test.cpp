/*
 * Checks how Project stores a configuration: the selection record, a slave table per module, the
 * driver records built from them and the driver list that names the record file. A fixture test
 * works in its own scratch folder, sets fields or writes raw files, calls a read, load or Save,
 * then looks at the bytes on disk and the boxes shown. Save stores the table of the selected
 * module, while the driver records also cover other modules from their stored tables. Golden files
 * and an outside reader guard the byte layout.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "asi/project.h"
#include "recorder.h"

namespace {

using namespace asi;

// Gives an empty string when the file cannot be opened, so a wrong source path shows up as a
// mismatch with the bytes under test.
std::string Golden(const std::string& name) {
  std::FILE* f = std::fopen((std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/two_modules/" + name).c_str(), "rb");
  std::string b;
  if (f == nullptr) return b;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.append(buf, n);
  std::fclose(f);
  return b;
}

using bctest::Shell;

class ProjectTest : public ::testing::Test {
 protected:
  ProjectTest() { texts.Assign({"FileIOError \"File error\"", "Fehler \"Error\"", "Hinweis \"Note\""}); }
  bctest::ScratchDir dir;
  bctest::Recorder rec;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  Project project{dir.Path(), "C:\\PROJ\\P1\\", messages};

  // Only standard output comes back. If python3 or the script cannot run, the text is empty and
  // the comparison fails.
  std::string Decoded() { return Shell("python3 " ZVK_TEST_SOURCE_DIR "/tests/asi_files.py read " + dir.Path()); }
};

TEST(SlaveTables, LettersCodesAndAddresses) {
  // The index of a string is its code, 0 to 14. Code 15 stands for no valid combination and shows
  // as four blanks.
  const char* letters[] = {"IIII", "OIII", "BIII", "OOII", "BBII", "OOOI", "BBBI", "BBBB",
                           "OOOO", "IOOO", "BOOO", "IIOO", "BBOO", "IIIO", "BBBO"};
  for (std::uint8_t c = 0; c < 15; ++c) {
    EXPECT_EQ(IOLettersOfCode(c), letters[c]);
    EXPECT_EQ(IOCodeOfText(letters[c]), c);
  }
  EXPECT_EQ(IOLettersOfCode(15), "    ");
  EXPECT_EQ(IOCodeOfText("IOII"), 15);
  // IOCodeOfText minds the case and refuses this text, while IOCodeOfLetters accepts it.
  EXPECT_EQ(IOCodeOfText("oiii"), 15);
  EXPECT_EQ(IOCodeOfLetters("oiii"), 1);
  // A slave takes four bits, so four slaves fill a word. Slave 5 starts at bit 20, one word and 4
  // bits past word 10: 11.04. Slave 31 starts at bit 124, seven words and 12 bits past word 248:
  // 255.12.
  EXPECT_EQ(IOAddressText(5, 10), " 11.04");
  EXPECT_EQ(IOAddressText(31, 248), "255.12");
  EXPECT_EQ(IOAddressText(0, 0), "  0.00");

  SlaveTable nominal, actual;
  // An address that is empty in both tables counts as a match.
  EXPECT_TRUE(SlaveMatches(nominal, actual, 3));
  nominal.Set(3, 7, 1, 3);
  actual.Set(3, 7, 1, 15);
  EXPECT_TRUE(SlaveMatches(nominal, actual, 3));  // only the parameter differs
  actual.Set(3, 7, 2, 15);
  EXPECT_FALSE(SlaveMatches(nominal, actual, 3));
  actual.io[4] = 0x80;  // any value with bit 7 is no slave
  EXPECT_TRUE(SlaveMatches(nominal, actual, 4));
  EXPECT_EQ(IOLettersOfSlave(actual, 4), "    ");
  EXPECT_EQ(SlaveTable::FromBytes(nominal.Bytes()), nominal);
}

TEST_F(ProjectTest, SaveWritesTheGoldenFilesByteForByte) {
  dir.Write("DRIVER._D_", "3 C:\\OTHER\\X.BIN\r\n7 c:\\old\\asicfg.bin\r\n5 KEEP");
  project.ReadSelectionFile();
  project.selection.ioWord = {0, kNoIOWord, 8, kNoIOWord};
  project.selection.module = 1;
  project.nominal.Set(5, 7, 1, 15);
  project.modified = true;
  project.Save();
  // Module 1 has to be saved before this point: the working table is cleared for module 3, and the
  // second Save can take slave 5 of module 1 only from its file.
  project.selection.module = 3;
  project.InitSlaveTables();
  project.nominal.Set(0, 8, 2, 15);
  project.nominal.Set(1, 0, 0xA, 3);
  project.nominal.Set(31, 0xE, 0xF, 0);
  project.modified = true;
  project.Save();
  EXPECT_TRUE(rec.boxes.empty());
  EXPECT_FALSE(project.modified);
  for (const char* name : {"ASIXKJ.CFG", "ASIXKJ1.PRJ", "ASIXKJ3.PRJ", "ASICFG.BIN", "DRIVER._D_"})
    EXPECT_EQ(dir.Read(name), Golden(name)) << name;
  EXPECT_FALSE(dir.Has("ASITEMP.$$$"));
  // What the independent reader finds in the files written.
  EXPECT_EQ(Decoded(),
            "selection module=3 words=0,-,8,- tail=2001\n"
            "module 1 slave 5 io=7 id=1 param=F\n"
            "module 3 slave 0 io=8 id=2 param=F\n"
            "module 3 slave 1 io=0 id=A param=3\n"
            "module 3 slave 31 io=E id=F param=0\n"
            "record module=1 count=2 word=0 bitmap=00000020\n"
            "record module=1 slave 5 io=7 id=1 param=F\n"
            "record module=3 count=2 word=8 bitmap=80000003\n"
            "record module=3 slave 0 io=8 id=2 param=F\n"
            "record module=3 slave 1 io=0 id=A param=3\n"
            "record module=3 slave 31 io=E id=F param=0\n");
  const std::string bin = dir.Read("ASICFG.BIN");
  // Two records of 83 bytes, because modules 2 and 4 have no I/O word and get none. Byte 5 of each
  // record holds the number of records in the file.
  ASSERT_EQ(bin.size(), 166u);
  EXPECT_EQ(bin[5], 2);
  EXPECT_EQ(bin[83 + 5], 2);
  EXPECT_EQ(static_cast<unsigned char>(bin[7]), 0x80);
  EXPECT_EQ(static_cast<unsigned char>(bin[8]), 0xD4);
  EXPECT_EQ(static_cast<unsigned char>(bin[83 + 8]), 0xDC);
}

TEST_F(ProjectTest, ReadBackTheGoldenProject) {
  for (const char* name : {"ASIXKJ.CFG", "ASIXKJ1.PRJ", "ASIXKJ3.PRJ"}) dir.Write(name, Golden(name));
  project.ReadSelectionFile();
  EXPECT_EQ(project.selection.module, 3);
  // IOWord and HasIOWord take the module number from 1, while the ioWord array counts from 0, so
  // this reads ioWord[2].
  EXPECT_EQ(project.selection.IOWord(3), 8);
  EXPECT_FALSE(project.selection.HasIOWord(2));
  EXPECT_EQ(project.selection.tail, 0x2001);
  project.LoadModuleTable();
  EXPECT_EQ(project.nominal.io[31], 0xE);
  EXPECT_EQ(project.nominal.param[1], 3);
  EXPECT_TRUE(project.nominal.Absent(2));
  EXPECT_EQ(project.nominal.Bytes(), Golden("ASIXKJ3.PRJ"));
  EXPECT_TRUE(rec.boxes.empty());
}

TEST_F(ProjectTest, BadAndMissingFiles) {
  project.ReadSelectionFile();  // missing: the defaults, no box
  EXPECT_EQ(project.selection, SelectionRecord{});
  EXPECT_TRUE(rec.boxes.empty());
  dir.Write("ASIXKJ.CFG", std::string("\x02\x00\x00", 3));  // short
  project.ReadSelectionFile();
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text.rfind("File error", 0), 0u);
  EXPECT_NE(rec.boxes[0].text.find("ASIXKJ.CFG': it holds 3 bytes, not 11."), std::string::npos) << rec.boxes[0].text;
  EXPECT_EQ(rec.boxes[0].caption, "Error");
  EXPECT_EQ(project.selection, SelectionRecord{});
  // The 11 bytes are the module, four words and the tail, low byte first, so the closing 77 66
  // reads as 6677.
  dir.Write("ASIXKJ.CFG", std::string("\x09\x00\x00\x34\x12\x34\x12\x34\x12\x77\x66", 11));
  project.ReadSelectionFile();
  EXPECT_EQ(project.selection.module, 1);  // no such module: the first
  EXPECT_EQ(project.selection.tail, 0x6677);
  // A table file holds 96 bytes, three for each of 32 addresses, so this one is a byte short.
  // Slave 3, set next, must be gone after the failed load.
  dir.Write("ASIXKJ1.PRJ", std::string(95, '\0'));
  project.nominal.Set(3, 1, 1, 1);
  project.LoadModuleTable();
  EXPECT_EQ(rec.boxes.size(), 2u);
  EXPECT_FALSE(project.nominal.AnySlave());
}

TEST_F(ProjectTest, DeletedSlavesRemoveTheModuleFile) {
  project.nominal.Set(0, 7, 1, 15);  // address 0 alone does not keep the file
  project.modified = true;
  // Save needs an existing file here, or the check that it was removed would prove nothing.
  dir.Write("ASIXKJ1.PRJ", std::string(96, '\0'));
  project.Save();
  EXPECT_FALSE(dir.Has("ASIXKJ1.PRJ"));
  project.LoadModuleTable();
  EXPECT_FALSE(project.nominal.AnySlave());
  // No module with an I/O word: CR LF, the notice, the driver list left as it was.
  EXPECT_EQ(dir.Read("ASICFG.BIN"), "\r\n");
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].caption, "Note");
  EXPECT_EQ(rec.boxes[0].text, "noIO_Assignement");
  EXPECT_EQ(rec.boxes[0].flags, busconfig::kMbExclamation);
  EXPECT_FALSE(dir.Has("DRIVER._D_"));
  // Deleting a file that is already gone still counts as saved.
  project.modified = true;
  project.Save();
  EXPECT_FALSE(project.modified);
}

TEST_F(ProjectTest, AFailedTableWriteKeepsTheChanges) {
  std::filesystem::create_directory(dir.File("ASIXKJ1.PRJ"));  // cannot be written as a file
  project.nominal.Set(4, 7, 1, 15);
  project.modified = true;
  project.Save();
  EXPECT_TRUE(project.modified);
  // A single box also shows that Save stops at the failed table: no I/O word is set, so going on
  // would have added the noIO_Assignement notice.
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text.rfind("File error", 0), 0u);
  EXPECT_NE(rec.boxes[0].text.find("ASIXKJ1.PRJ'"), std::string::npos) << rec.boxes[0].text;
}

TEST_F(ProjectTest, DriverListLines) {
  // Index 1 is module 2, while the selected module is still 1. The modified flag stays false, so
  // this also shows that Save writes the driver files without a changed table.
  project.selection.ioWord[1] = 16;
  project.Save();  // no list yet: made with the one line
  EXPECT_EQ(dir.Read("DRIVER._D_"), "7 C:\\PROJ\\P1\\ASICFG.BIN\r\n");
  const std::string bin = dir.Read("ASICFG.BIN");
  ASSERT_EQ(bin.size(), kDriverRecordSize);  // module 2 without a table: an empty record
  EXPECT_EQ(bin[6], 2);
  // The slave bitmap lies at 14, one byte of I/O and ID code per address from 19, and one
  // parameter byte per address from 51. Absent slaves read FF and 0F there.
  EXPECT_EQ(bin.substr(14, 4), std::string(4, '\0'));
  EXPECT_EQ(bin.substr(19, 32), std::string(32, '\xFF'));
  EXPECT_EQ(bin.substr(51, 32), std::string(32, '\x0F'));
  dir.Write("DRIVER._D_", "");  // an empty list reads as one empty line
  project.Save();
  EXPECT_EQ(dir.Read("DRIVER._D_"), "\r\n7 C:\\PROJ\\P1\\ASICFG.BIN\r\n");
  // The old entry is known by its file name, whatever its number, folder or case. It is dropped,
  // the new line goes to the end, and bare line feeds become CR LF.
  dir.Write("DRIVER._D_", "1 A\n2 x\\AsiCfg.Bin\n3 B\n");
  project.Save();
  EXPECT_EQ(dir.Read("DRIVER._D_"), "1 A\r\n3 B\r\n7 C:\\PROJ\\P1\\ASICFG.BIN\r\n");
  EXPECT_TRUE(rec.boxes.empty());
}

TEST(DriverRecords, OneSlaveAtFive) {
  SlaveTable t;
  t.Set(5, 7, 1, 15);
  const std::string r = DriverRecord(4, 1, 200, t);
  ASSERT_EQ(r.size(), kDriverRecordSize);
  EXPECT_EQ(r.substr(0, 5), std::string("RM42\0", 5));
  EXPECT_EQ(r.substr(7, 2), std::string("\x00\xD4", 2));
  // Bit a of the bitmap is address a, low byte first: 1 << 5 is hex 20 in the first byte.
  EXPECT_EQ(r.substr(14, 4), std::string("\x20\0\0\0", 4));
  EXPECT_EQ(static_cast<unsigned char>(r[18]), 200);
  // Offset 19 + 5 is slave 5, with I/O code 7 in the high half and ID code 1 in the low half.
  EXPECT_EQ(r[24], 0x71);
  // The parameter 15 of slave 5 equals the filler of the absent addresses, so all 32 bytes are
  // alike.
  EXPECT_EQ(r.substr(51), std::string(32, '\x0F'));
}

}  // namespace
