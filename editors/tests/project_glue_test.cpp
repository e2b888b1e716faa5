/*
 * Checks how a project supplies the editors with module comments and with its allocation list, and
 * what the user is told or asked when that list's file is damaged, unreadable or cannot be
 * written. The message box and the list factory are services reached through core::App(), shared
 * by the tests. Handlers installed there capture local variables by reference, so ResetAppServices
 * must run before a test returns. Each file test works in its own scratch folder, emptied first
 * and removed at the end.
 */
#include "editors/project_glue.h"

#include "plat/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <random>
#include "scratch_dir.h"

namespace editors {
namespace {

namespace fs = std::filesystem;

// One C.BEL record of a four-letter operand without symbol or comment.
std::string Record(const char* operand) {
  std::string rec(64, ' ');
  rec[0] = 4;
  // The operand must have exactly four characters: replace inserts the whole string, so another
  // length would shift the following bytes and change the record size of 64.
  rec.replace(1, 4, operand);
  rec[10] = 0;
  rec[20] = 0;
  rec[57] = '\0';
  return rec;
}

TEST(ProjectGlue, ModuleCallsTakeTheCommentOfTheLinkedVersion) {
  core::CProject p;
  auto add = [&](int kind, int number, int version, bool selected, const char* comment) {
    auto m = core::CreateModuleEntry(core::kLangStl, kind, number, version, comment);
    m->selected = selected ? 1 : 0;
    p.AddModule(std::move(m));
  };
  // The selected version is added second, so taking the first match for CFM 5 would show "old".
  // CMP 5 has the same number but another kind, and its comment is shown although no version of it
  // is selected.
  add(core::kKindCfm, 5, 1, false, "old");
  add(core::kKindCfm, 5, 2, true, "linked");
  add(core::kKindCmp, 5, 1, false, "program five");
  StlOptions o;
  o.notation = kEnglish;
  // The finder is given the address of p, which is declared before o and therefore outlives it.
  o.findModule = ModuleFinderFor(&p);
  std::string out;
  std::size_t consumed = 0;
  DecodeStlLine("g5", out, consumed, "", "", nullptr, o);
  // The apostrophe opening the comment stands at offset 37: 7 blanks, 5 characters of call and 25
  // blanks.
  EXPECT_EQ(out, std::string(7, ' ') + "CFM 5" + std::string(25, ' ') + "'linked");
  DecodeStlLine("c5", out, consumed, "", "", nullptr, o);
  EXPECT_EQ(out, std::string(7, ' ') + "CMP 5" + std::string(25, ' ') + "'program five");
  // Without a project the finder itself tests false.
  EXPECT_FALSE(ModuleFinderFor(nullptr));
}

TEST(ProjectGlue, TheProjectHoldsAnEditorsList) {
  const fs::path dir = zvktest::ScratchDir("zvk_glue_");
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the record is on disk before Load
  // reads it.
  std::ofstream(dir / "C.bel", std::ios::binary) << Record("E0.0");

  CProjectAllocList list(kEnglish);
  EXPECT_TRUE(list.Load((dir / "C.bel").string()));
  EXPECT_EQ(list.List().GetCount(), 1u);
  EXPECT_TRUE(list.ExportCsv((dir / "AllocList.CSV").string()));
  EXPECT_EQ(fs::file_size(dir / "AllocList.CSV"), std::string("Input0_00;I0.00;BIT;\r\n").size());
  EXPECT_FALSE(list.Load((dir / "none.bel").string()));

  // The factory has to be in place before LoadAllocList, which is expected to give the project its
  // list. GetAllocList returns null before the load, after the free and for a null project.
  core::App().newAllocList = NewProjectAllocList;
  core::CProject p;
  EXPECT_EQ(GetAllocList(&p), nullptr);
  p.LoadAllocList();
  EXPECT_NE(GetAllocList(&p), nullptr);
  p.FreeAllocList();
  EXPECT_EQ(GetAllocList(&p), nullptr);
  EXPECT_EQ(GetAllocList(nullptr), nullptr);
  core::ResetAppServices();
  fs::remove_all(dir);
}

// A damaged C.BEL is reported when the project loads it; a save that would lose bytes of it asks
// first, and No leaves the file as it was.
TEST(ProjectGlue, DamagedAllocationListIsReportedAndSavedOverOnlyWhenTheUserAgrees) {
  const fs::path dir = zvktest::ScratchDir("zvk_glue_damaged_");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string rec = Record("E0.0"), invalid = Record("X9.9");
  std::vector<std::string> boxes;
  std::vector<int> answers;
  core::App().messageBox = [&](std::string_view text, unsigned) {
    boxes.emplace_back(text);
    // With no answer queued the box returns OK, which serves the report shown by Load. Questions
    // from Save take the queued answers in order.
    if (answers.empty()) return static_cast<int>(core::kIdOk);
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  auto slurp = [&] {
    std::ifstream in(dir / "C.bel", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string bel = (dir / "C.bel").string();
  std::string garbage;
  // The fixed seed gives the same bytes in every run. 256 bytes are exactly four records of 64, so
  // this case has no partial record at its end.
  std::mt19937 random(60);
  for (int i = 0; i < 256; ++i) garbage += static_cast<char>(random() & 0xFF);
  const struct {
    const char* what;
    std::string bytes;
    // reported expects a box from Load, asks expects a question from Save. A missing file causes
    // neither.
    bool reported, asks;
    const char* reason;
  } kCases[] = {
      {"whole", rec + rec, false, false, ""},
      {"missing", "", false, false, ""},
      {"an invalid record", rec + invalid, true, true, "1 of 2 records are not entries"},
      {"a partial record at the end", rec + "\x01\x02garbage", true, true, "it ends in a partial record of 9 bytes"},
      {"256 random bytes", garbage, true, true, "records are not entries"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The previous round left a saved file behind; without this removal the "missing" case would
    // find one.
    fs::remove(dir / "C.bel");
    if (std::string(c.what) != "missing") std::ofstream(dir / "C.bel", std::ios::binary) << c.bytes;
    boxes.clear();
    CProjectAllocList list(kEnglish);
    list.Load(bel);
    ASSERT_EQ(boxes.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NE(boxes[0].find("could not be read whole"), std::string::npos) << boxes[0];
      EXPECT_NE(boxes[0].find(c.reason), std::string::npos) << boxes[0];
    }
    list.List().Add(MakeAllocEntry("M0.0", "New", "", kEnglish));
    boxes.clear();
    if (c.asks) {
      // No must make Save return 0 and leave every byte of the file alone. The Yes queued
      // afterwards answers the second attempt.
      answers = {core::kIdNo};
      EXPECT_EQ(list.List().Save(), 0);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("Replace it with the entries shown?"), std::string::npos) << boxes[0];
      EXPECT_EQ(slurp(), c.bytes);
      answers = {core::kIdYes};
    }
    // The name is fetched before the save, because the save is what puts the old file there.
    const std::string kept = plat::KeptName(bel);
    EXPECT_EQ(list.List().Save(), 1) << list.List().LastError();
    // Two boxes, since the list of boxes is not cleared between the attempt answered No and the
    // one answered Yes.
    EXPECT_EQ(boxes.size(), c.asks ? 2u : 0u);
    // The file as it was is kept under the name the question gave.
    if (c.asks) {
      EXPECT_NE(boxes[1].find(kept), std::string::npos) << boxes[1];
      std::ifstream in(kept, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
    }
    // Whole records keep their place even when they are not entries, a partial one is dropped, and
    // the new entry adds one. For 73 bytes this is (73 / 64 + 1) * 64 = 128; for 128 bytes it is
    // 192.
    EXPECT_EQ(slurp().size(), (c.bytes.size() / 64 + 1) * 64);
    // Once written, the list is the file: the next save does not ask again.
    boxes.clear();
    EXPECT_EQ(list.List().Save(), 1);
    EXPECT_TRUE(boxes.empty());
  }
  core::ResetAppServices();
  fs::remove_all(dir);
}

// A list read whole at the open and found damaged when a change is let go (read again) is
// replaced only after asking, as one found damaged at the open.
TEST(ProjectGlue, AListReadAgainAndFoundDamagedIsReplacedOnlyAfterAsking) {
  const fs::path dir = zvktest::ScratchDir("zvk_glue_again_");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> boxes;
  core::App().messageBox = [&](std::string_view text, unsigned) {
    boxes.emplace_back(text);
    return static_cast<int>(core::kIdNo);
  };
  const std::string bel = (dir / "C.bel").string();
  std::ofstream(bel, std::ios::binary) << Record("E0.0");
  CProjectAllocList list(kEnglish);
  ASSERT_TRUE(list.Load(bel));
  ASSERT_TRUE(boxes.empty());
  // One whole record and the first 20 bytes of a second, 84 bytes in all.
  const std::string cut = Record("E0.0") + Record("E0.1").substr(0, 20);
  std::ofstream(bel, std::ios::binary | std::ios::trunc) << cut;
  list.List().RevertToFile();
  list.List().Add(MakeAllocEntry("M0.0", "New", "", kEnglish));
  EXPECT_EQ(list.List().Save(), 0);
  // The single box counted over both the second reading and the save is the question, so
  // RevertToFile showed none of its own.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Replace it with the entries shown?"), std::string::npos) << boxes[0];
  std::ifstream in(bel, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), cut);
  plat::ReleaseFile(bel);
  core::ResetAppServices();
  fs::remove_all(dir);
}

// A list that cannot be opened says why; a save that fails names the file and the system's reason,
// and the list keeps the change for the next save.
TEST(ProjectGlue, UnreadableAndUnwritableAllocationListsSayTheSystemsReason) {
  const fs::path dir = zvktest::ScratchDir("zvk_glue_unwritable_");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> boxes;
  core::App().messageBox = [&](std::string_view text, unsigned) {
    boxes.emplace_back(text);
    return static_cast<int>(core::kIdNo);
  };
  const std::string bel = (dir / "C.bel").string();
  // A folder in its place cannot be read by anyone; a file of mode 000 only by root.
  fs::create_directories(dir / "C.bel");
  struct Case {
    const char* what;
    int err;
  };
  std::vector<Case> cases = {{"a folder", EISDIR}};
  const std::string rec = Record("E0.0");
  {
    std::ofstream(dir / "locked.bel", std::ios::binary) << rec;
    fs::permissions(dir / "locked.bel", fs::perms::none);
    // Root can read the file despite its mode, so the case is added only if access is really
    // refused.
    if (::access((dir / "locked.bel").c_str(), R_OK) != 0) cases.push_back({"mode 000", EACCES});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected error also selects the path: EISDIR means the folder, anything else the locked
    // file.
    const std::string path = c.err == EISDIR ? bel : (dir / "locked.bel").string();
    boxes.clear();
    CProjectAllocList list(kEnglish);
    list.Load(path);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The file cannot be read: " + std::string(std::strerror(c.err)) + "."),
              std::string::npos)
        << boxes[0];
  }
  fs::permissions(dir / "locked.bel", fs::perms::owner_all);

  fs::remove(dir / "C.bel");
  std::ofstream(dir / "C.bel", std::ios::binary) << rec;
  CProjectAllocList list(kEnglish);
  boxes.clear();
  ASSERT_TRUE(list.Load(bel));
  ASSERT_TRUE(boxes.empty());
  list.List().Remove(list.List().GetAt(0));
  // The folder takes the file's place only after the load, so that reading succeeds and just the
  // writing fails.
  fs::remove(dir / "C.bel");
  fs::create_directories(dir / "C.bel");
  EXPECT_EQ(list.List().Save(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + bel + "'\n\nThe file could not be written: " + std::strerror(EISDIR) +
                          ".\nIt is left as it was.");
  // The removal is still in the list after the failed save, so the next save can write it.
  EXPECT_EQ(list.List().GetCount(), 0u);
  fs::remove(dir / "C.bel");
  EXPECT_EQ(list.List().Save(), 1) << list.List().LastError();
  // A list without entries is written as a file of zero bytes.
  EXPECT_EQ(fs::file_size(dir / "C.bel"), 0u);
  EXPECT_EQ(boxes.size(), 1u);
  core::ResetAppServices();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace editors
