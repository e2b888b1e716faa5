// The run-file listing of a hand-written run file against golden text, and its failure texts.
#include "make_fixture.h"

#include <cstring>

#include "make/listing.h"

namespace maketest {
namespace {

// Writes run files record by record, lists them and compares the lines that come back. WriteSample
// builds the input, List clears the collected lines and returns what one listing printed, and the
// tests hold that text against a golden file or exact strings. The lines arrive through the base
// fixture's output sink, which puts a star before bold text, so the stars in the expected strings
// are that sink's marks.
class ListingTest : public MakeTest {
 protected:
  std::string List(const std::string& path) {
    {
      // The lock ends with this block because the sink takes the same mutex for every text; held
      // across ListRunFileAt, a text printed from this thread would block forever.
      std::lock_guard lock(mutex_);
      transcript.clear();
    }
    make::ListRunFileAt(path);
    return Transcript();
  }
  // A run file with one record of every kind the listing knows, and one it does not.
  void WriteSample(const std::string& path, bool password) {
    make::RunFileWriter w;
    ASSERT_TRUE(w.CreateForTesting(path));
    w.WriteRecord(make::kRecVersion, "\x26\x02", 2);
    w.WriteTextRecord(make::kRecMarker, make::kRunMarkerText);
    w.WriteTextRecord(make::kRecText, "BUILD=1000,Sun Sep  9 01:46:40 2001");
    w.WriteTextRecord(make::kRecProjectName, "Demo");
    if (password) w.WriteTextRecord(make::kRecPassword, "secret");
    // Three entries of 8 bytes: a word, a double word at offset 2 and a word at offset 6. The
    // second entry, at 8, holds the largest values; the third has just its first word, 74. The
    // output scan below takes 8 bytes, so one entry.
    std::uint8_t scan[3 * 8] = {};
    make::PutU16(scan, 3);
    make::PutU32(scan + 2, 0x300);
    make::PutU16(scan + 6, 10);
    make::PutU16(scan + 8, 80);  // no mnemonic
    make::PutU32(scan + 10, 4294967295u);
    make::PutU16(scan + 14, 65535);
    make::PutU16(scan + 16, 74);
    w.WriteRecord(make::kRecInputScan, scan, sizeof scan);
    w.WriteRecord(make::kRecOutputScan, scan, 8);
    std::vector<std::uint8_t> module(128 + 16);
    module[1] = 0x7E;
    make::PutU16(&module[2], 1);
    make::PutU16(&module[4], 0x26);
    make::PutU16(&module[6], 2);
    make::PutU16(&module[0x18], static_cast<std::uint16_t>(module.size()));
    make::PutU16(&module[0x1E], 'B' * 256 + 7);
    w.WriteTextRecord(make::kRecText, "CZ0B07V1.QXW.OBJ, Sun Sep  9 01:46:40 2001");
    w.WriteRecord(make::kRecModule, module.data(), module.size());
    make::PutU16(&module[2], 5);
    make::PutU16(&module[0x1E], 'X' * 256 + 12);
    w.WriteRecord(make::kRecModule, module.data(), module.size());
    std::uint8_t fb[2 + 8] = {2, 0, 3, 1, 4, 2, 9, 2, 0, 6};
    w.WriteRecord(make::kRecFieldbus, fb, sizeof fb);
    // Twelve of the sixteen words are given and the last four are zero; 0xFFFF is word 11, at
    // bytes 22 and 23 of the record.
    std::uint16_t mode[16] = {0x00BF, 7, 1u << 15, 12, 255, 6, 5, 0, 0, 0, 0xFFFF};
    std::uint8_t m[32];
    for (int i = 0; i < 16; ++i) make::PutU16(m + 2 * i, mode[i]);
    w.WriteRecord(make::kRecRunMode, m, sizeof m);
    std::uint8_t drv[2 + 5] = {26, 0, 1, 2, 3, 4, 5};
    w.WriteRecord(make::kRecDriverData2, drv, sizeof drv);
    w.WriteRecord(30, "ab", 2);
    w.WriteEndRecord();
    w.Close();
  }
};

TEST_F(ListingTest, GoldenText) {
  WriteSample(Path("Project.RUN"), true);
  std::string text = List(Path("Project.RUN"));
  // The scratch folder's path differs from run to run, so the path line is checked here and cut
  // off before the golden comparison. The ASSERT also keeps substr from throwing on a text shorter
  // than the header.
  const std::string header = Path("Project.RUN") + "\r\n";
  ASSERT_EQ(text.substr(0, header.size()), header);
  EXPECT_EQ(text.substr(header.size()), Slurp(FixtureDir() + "/listing.golden"));
  EXPECT_EQ(text.find("secret"), std::string::npos) << "the password is never shown";
}

TEST_F(ListingTest, WithoutPasswordNoPasswordLine) {
  WriteSample(Path("Project.RUN"), false);
  EXPECT_EQ(List(Path("Project.RUN")).find("Password"), std::string::npos);
}

TEST_F(ListingTest, OpenProjectAndMissingFile) {
  {
    std::lock_guard lock(mutex_);
    transcript.clear();
  }
  make::ListRunFile();
  EXPECT_EQ(Transcript(), "\r\nZVK Project Run File Content\r\n\r\n" + Path("Project.RUN") +
                              "\r\n*Cannot open project run file\r\n");
  // One that is there but cannot be read is named with the reason.
  ASSERT_EQ(::mkdir(Path("Project.RUN").c_str(), 0755), 0);
  {
    std::lock_guard lock(mutex_);
    transcript.clear();
  }
  make::ListRunFile();
  EXPECT_EQ(Transcript(), "\r\nZVK Project Run File Content\r\n\r\n" + Path("Project.RUN") +
                              "\r\n*Cannot open project run file " + Path("Project.RUN") + ": Is a directory\r\n");
  ::rmdir(Path("Project.RUN").c_str());
  Project().Close();
  {
    std::lock_guard lock(mutex_);
    transcript.clear();
  }
  make::ListRunFile();
  EXPECT_EQ(Transcript(), "\r\nZVK Project Run File Content\r\n\r\n*No project open\r\n");
  ASSERT_TRUE(Project().Open("Demo"));
}

TEST_F(ListingTest, TruncatedFiles) {
  WriteSample(Path("Full.RUN"), true);
  const std::string full = Slurp(Path("Full.RUN"));
  // The last 30 bytes of the file are the final 5 of the run mode, 13 of the driver data, 8 of
  // record 30 and 4 of the end record, so a cut of 30 falls inside the run mode.
  struct Case {
    std::size_t cut;
    const char* tail;
  };
  // Cut inside the name record's length word, inside the name, inside a scan record, and the end record missing.
  const Case cases[] = {
      {4 + 4 + 4 + 24 + 4 + 2 + 38 + 3, "\r\nCannot read project run file\r\n"},
      {4 + 4 + 4 + 24 + 4 + 2 + 38 + 4 + 2 + 3, "\r\nCannot read project run file\r\n"},
      {full.size() - 30, "*\r\nCannot read project run file\r\n"},  // inside the run-time mode
      {full.size() - 4, "*\r\nCannot read project run file\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    Spit(Path("Cut.RUN"), full.substr(0, c.cut));
    std::string text = List(Path("Cut.RUN"));
    // Keeps the unsigned subtraction below from wrapping round when the text is shorter than the
    // tail.
    ASSERT_GE(text.size(), std::strlen(c.tail));
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.tail)), c.tail) << text;
    EXPECT_EQ(text.find("Total Size"), std::string::npos);
  }
}

}  // namespace
}  // namespace maketest
