// The update run file: applying Update.RUN to Download.RUN gives Project.RUN, over random edits
// of a project; and the cases where no update can be built.
#include <random>

#include "make/download_check.h"
#include "make_fixture.h"

namespace maketest {
namespace {

// Each test that gets an update applies it with the fixture's script, so the proof is a byte
// comparison of Applied.RUN with Project.RUN and does not rest on the builder's own reading of its
// format.
class UpdateTest : public MakeTest {
 protected:
  // A run file from a list of records (type, data); the end record is added.
  void WriteRun(const std::string& path, const std::vector<std::pair<std::uint16_t, std::string>>& recs) {
    make::RunFileWriter w;
    // A failed assertion here leaves WriteRun alone; the calling test goes on.
    ASSERT_TRUE(w.CreateForTesting(path));
    for (const auto& [t, d] : recs) w.WriteRecord(t, d.data(), d.size());
    w.WriteEndRecord();
    w.Close();
  }
  int Build() {
    // The new file comes first, then the old one, then the output. The result is 1 for an update
    // built and 0 for none.
    return make::BuildUpdateRunFileAt(Path("Project.RUN"), Path("Download.RUN"), Path("Update.RUN"));
  }
  std::string Apply() {
    std::string out;
    // The script's output is the result, so the tests take an empty string as success and a failed
    // comparison shows what it printed.
    Shell(Python() + " " + Quote(FixtureDir() + "/runcheck.py") + " apply " + Quote(Path("Download.RUN")) + " " +
              Quote(Path("Update.RUN")) + " " + Quote(Path("Applied.RUN")),
          &out);
    return out;
  }
};

TEST_F(UpdateTest, RandomEditsOfAProject) {
  // The fixed seed repeats the same edits from run to run, so a failing round can be studied
  // again.
  std::mt19937 rng(20261218);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::pair<std::uint16_t, std::string>> old;
    const int n = 3 + static_cast<int>(rng() % 10);
    for (int i = 0; i < n; ++i) {
      // At least one byte per record, because the edits below take a remainder by d.size().
      std::string d(1 + rng() % 300, '\0');
      for (char& c : d) c = static_cast<char>(rng());
      old.emplace_back(static_cast<std::uint16_t>(i % 2 ? make::kRecModule : make::kRecText), d);
    }
    // The copy keeps the number and types of the records. An added record gives no update, as
    // NoUpdateWhenTooDifferentOrBroken shows.
    auto cur = old;
    for (auto& [t, d] : cur) {
      switch (rng() % 4) {
        case 0:
          d.append(1 + rng() % 50, static_cast<char>(rng()));
          break;
        case 1:
          // Five bytes shrink to between 1 and 4. A single byte stays as it is, which also avoids
          // a remainder by zero.
          if (d.size() > 1) d.resize(1 + rng() % (d.size() - 1));
          break;
        case 2:
          d[rng() % d.size()] ^= 0x5A;
          break;
        default:
          break;
      }
    }
    WriteRun(Path("Download.RUN"), old);
    WriteRun(Path("Project.RUN"), cur);
    ASSERT_EQ(Build(), 1) << Transcript();
    ASSERT_EQ(Apply(), "");
    ASSERT_EQ(Slurp(Path("Applied.RUN")), Slurp(Path("Project.RUN")));
  }
}

TEST_F(UpdateTest, IdenticalFilesGiveOnlyTheEndRecord) {
  WriteRun(Path("Download.RUN"), {{make::kRecText, "a"}, {make::kRecModule, "bbb"}});
  WriteRun(Path("Project.RUN"), {{make::kRecText, "a"}, {make::kRecModule, "bbb"}});
  // Sets the project file's time apart from the present, so that the equal times below show the
  // update taking that time and not the moment of its own writing.
  SetAge(Path("Project.RUN"), -500);
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(Slurp(Path("Update.RUN")), std::string(4, '\0'));
  EXPECT_EQ(core::GetFileLocalTime(Path("Update.RUN")), core::GetFileLocalTime(Path("Project.RUN")));
}

// A record takes 6 bytes more than its data here: 1 + 6 = 7 for the text, 20 + 6 = 26 for the old
// module, 30 + 6 = 36 for the new one and 32 + 6 = 38 for the run mode.
TEST_F(UpdateTest, GrownRecordGivesOneMoveAndOneReplace) {
  WriteRun(Path("Download.RUN"), {{make::kRecText, "a"}, {make::kRecModule, std::string(20, 'm')},
                                  {make::kRecRunMode, std::string(32, 'r')}});
  WriteRun(Path("Project.RUN"), {{make::kRecText, "a"}, {make::kRecModule, std::string(30, 'm')},
                                 {make::kRecRunMode, std::string(32, 'r')}});
  ASSERT_EQ(Build(), 1);
  auto u = make::ReadWholeFile(Path("Update.RUN"));
  auto recs = make::ParseRunFile(*u);
  ASSERT_TRUE(recs);
  ASSERT_EQ(recs->size(), 3u);
  const make::RunRecord& move = (*recs)[0];
  EXPECT_EQ(move.type, make::kRecPatchMove);
  EXPECT_EQ(move.size, 4u + 14u);
  const std::uint8_t* p = u->data() + move.dataOffset;
  EXPECT_EQ(make::GetU32(p), 7u + 26u) << "behind the old module record";
  // The distance is signed; here it is 30 - 20 = 10 bytes towards the end.
  EXPECT_EQ(static_cast<std::int32_t>(make::GetU32(p + 4)), 10);
  // The run mode record and the 4 bytes of the end record move together.
  EXPECT_EQ(make::GetU32(p + 8), 38u + 4u) << "the bytes behind that record in Download.RUN";
  const make::RunRecord& rep = (*recs)[1];
  EXPECT_EQ(rep.type, make::kRecPatchReplace);
  EXPECT_EQ(make::GetU16(u->data() + rep.offset + 2), 10u) << "the length word does not count the copy";
  // The whole new module record, 36 bytes, follows the 14 bytes of the replace record itself.
  EXPECT_EQ(rep.size, 14u + 36u);
  EXPECT_EQ(make::GetU32(u->data() + rep.dataOffset + 4), 36u);
  ASSERT_EQ(Apply(), "");
  EXPECT_EQ(Slurp(Path("Applied.RUN")), Slurp(Path("Project.RUN")));
}

TEST_F(UpdateTest, NoUpdateWhenTooDifferentOrBroken) {
  const char* kTooLarge =
      "*The difference of the current project\r\nand the last downloaded project\r\nis too large for an update.\r\n";
  WriteRun(Path("Download.RUN"), {{make::kRecText, "a"}});
  WriteRun(Path("Project.RUN"), {{make::kRecText, "a"}, {make::kRecModule, "new"}});
  EXPECT_EQ(Build(), 0);
  EXPECT_EQ(Transcript(), kTooLarge);
  EXPECT_FALSE(Has("Update.RUN"));

  // A damaged last download is never walked past its end.
  WriteRun(Path("Project.RUN"), {{make::kRecText, "a"}});
  std::string d = Slurp(Path("Download.RUN"));
  // Byte 2 lies in the first record's length word, which now claims at least 127 bytes in a file
  // of 11.
  d[2] = '\x7f';
  Spit(Path("Download.RUN"), d);
  {
    std::lock_guard lock(mutex_);
    transcript.clear();
  }
  EXPECT_EQ(Build(), 0);
  EXPECT_EQ(Transcript(), kTooLarge);
  EXPECT_FALSE(Has("Update.RUN"));

  ::unlink(Path("Download.RUN").c_str());
  {
    std::lock_guard lock(mutex_);
    transcript.clear();
  }
  EXPECT_EQ(Build(), 0);
  EXPECT_EQ(Transcript(), "*Cannot open last project download file\r\n");
  {
    std::lock_guard lock(mutex_);
    transcript.clear();
  }
  // Download.RUN is gone as well by now, so the message also shows that the project file is the
  // one reported first.
  EXPECT_EQ(make::BuildUpdateRunFileAt(Path("None.RUN"), Path("Download.RUN"), Path("Update.RUN")), 0);
  EXPECT_EQ(Transcript(), "*Cannot open project run file\r\n");
}

TEST_F(UpdateTest, MadeProjectsUpdateAfterASourceChange) {
  AddModule(core::kKindProgram, 0, kProgram);
  AddModule(core::kKindProgram, 1, "wE1.0\r\ndsA1.0\r\n");
  Make();
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  ASSERT_TRUE(core::CopyFileKeepTime(Path("Download.RUN"), Path("Project.RUN")));
  Spit(Path("CZ0P01V1.awl"), "wE1.0\r\nuE1.1\r\nuE1.2\r\ndsA1.0\r\n");
  // Makes the object older than the changed source, so that the second make compiles the module
  // again.
  SetAge(Path("CZ0P01V1.QXW.OBJ"), -60);
  Make();
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  ASSERT_EQ(make::BuildUpdateRunFile(), 1) << Transcript();
  ASSERT_EQ(Apply(), "");
  EXPECT_EQ(Slurp(Path("Applied.RUN")), Slurp(Path("Project.RUN")));
}

}  // namespace
}  // namespace maketest
