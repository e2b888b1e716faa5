// The ladder program's files under every damage, through the window's own road: open, edit,
// save, take the damage back, save again, close and reopen. Each row: the damaged file is named
// with its reason at most once, no byte that was there is lost without a box naming where it is,
// a change that could not be written is said and stays unsaved, and the next good save works.
#include <QApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_damage.h"
#include "ladder_window_fixture.h"
#include "plat/files.h"
#include "wsframe/ids.h"

namespace wstest {
namespace {

using namespace ladder;
using zvktest::Damage;

enum class File { kLadder, kBackup, kLetterCode };

struct Row {
  File file;
  Damage damage;
};

const char* FileName(File f) {
  switch (f) {
    case File::kLadder: return "Ladder";
    case File::kBackup: return "Backup";
    case File::kLetterCode: return "LetterCode";
  }
  return "?";
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (File f : {File::kLadder, File::kBackup, File::kLetterCode})
    for (Damage d : zvktest::kAllDamages) rows.push_back({f, d});
  return rows;
}

// A program of n networks, each a contact driving its own coil.
void WriteNetworks(const std::string& path, int n) {
  NetworkList list;
  for (int i = 0; i < n; ++i) {
    auto rung = std::make_unique<Rung>();
    rung->input = std::make_unique<Contact>("START" + std::to_string(i));
    rung->coils.Add("LAMP" + std::to_string(i));
    auto net = std::make_unique<Network>(std::move(rung), "Network " + std::to_string(i));
    list.Add(net);
  }
  std::string error;
  ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
}

class LadderDamage : public LadderWindowFixture, public ::testing::WithParamInterface<Row> {
 protected:
  // The boxes since the last call, split into statements and questions.
  struct Phase {
    std::vector<std::string> said, asked;
  };
  Phase Take() {
    Phase p;
    for (std::size_t i = seen_; i < boxes_.texts.size(); ++i)
      ((boxes_.flags[i] & 0xF) == plat::MB_YESNO ? p.asked : p.said).push_back(boxes_.texts[i]);
    seen_ = boxes_.texts.size();
    allSaid_.insert(allSaid_.end(), p.said.begin(), p.said.end());
    allAsked_.insert(allAsked_.end(), p.asked.begin(), p.asked.end());
    return p;
  }
  ws::CLadderDoc* Doc() { return static_cast<ws::CLadderDoc*>(doc_); }
  bool Starred() { return doc_->Frame() && doc_->Frame()->windowTitle().endsWith("*"); }
  // An edit as a user makes it: a network inserted after the selected one.
  void InsertNetwork() {
    app_->Frame()->Actions().Update();
    ASSERT_TRUE(app_->Router().Execute(46631));
    if (doc_->Frame()) doc_->Frame()->UpdateTitle();
  }
  std::size_t seen_ = 0;
  std::vector<std::string> allSaid_, allAsked_;
};

TEST_P(LadderDamage, NothingLostWithoutAWord) {
  const Row row = GetParam();
  ASSERT_NO_FATAL_FAILURE(NewLadderProgram());
  const std::string bak = SideFileName(path_, "BAK"), out = OutNameFor(path_);
  // The backup holds the program of four networks, the ladder file and its text the one of five.
  ASSERT_NO_FATAL_FAILURE(WriteNetworks(path_, 4));
  zvktest::WriteBytes(bak, zvktest::ReadBytes(path_));
  ASSERT_NO_FATAL_FAILURE(WriteNetworks(path_, 5));
  const std::string file = row.file == File::kLadder ? path_ : row.file == File::kBackup ? bak : out;
  const std::string dir = std::filesystem::path(path_).parent_path().string();

  const Damage dmg = row.damage;
  const std::string bakOriginal = zvktest::ReadBytes(bak);
  zvktest::FileDamage d(dmg, file);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  const std::string bakBefore = zvktest::ReadBytes(bak), kopBefore = zvktest::ReadBytes(path_);
  auto naming = [&](const std::vector<std::string>& boxes) { return zvktest::BoxesNaming(boxes, file); };

  // What the row's damage must bring about.
  const bool ladder = row.file == File::kLadder, backup = row.file == File::kBackup;
  const bool unreadable = dmg == Damage::kMode000;
  const bool notWhole = ladder && (dmg == Damage::kTruncated || dmg == Damage::kGarbage || unreadable);
  const bool folder = dmg == Damage::kReadOnlyFolder || dmg == Damage::kFullDisk;
  const bool saveFails = folder || (ladder && dmg == Damage::kMode444) ||
                         (row.file == File::kLetterCode && (dmg == Damage::kMode000 || dmg == Damage::kMode444));
  const bool backupAsked = backup && (dmg == Damage::kTruncated || dmg == Damage::kGarbage);
  // The letter-code text is made anew from the ladder file at every save: what a damaged one
  // held is nobody's work.
  const bool derived = row.file == File::kLetterCode && zvktest::SpoilsBytes(dmg) && !unreadable;

  // Open: a ladder file not read whole is said once, with the file and the reason.
  doc_ = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(doc_, nullptr);
  Phase open = Take();
  EXPECT_TRUE(open.asked.empty());
  ASSERT_EQ(naming(open.said).size(), notWhole ? 1u : 0u) << ::testing::PrintToString(open.said);
  EXPECT_EQ(open.said.size(), naming(open.said).size()) << ::testing::PrintToString(open.said);
  if (notWhole && unreadable) {
    EXPECT_NE(open.said[0].find(std::strerror(EACCES)), std::string::npos) << open.said[0];
  }
  if (!notWhole && !(ladder && dmg == Damage::kEmpty)) {
    EXPECT_EQ(Doc()->Core().Working().GetSize(), 5);
  }
  const int networks = Doc()->Core().Working().GetSize();

  // Edit and save while the damage lasts. A file not read whole is asked for (No here); the
  // backup not read whole too (Yes: its bytes are kept).
  ASSERT_NO_FATAL_FAILURE(InsertNetwork());
  EXPECT_TRUE(Starred());
  boxes_.answers = {notWhole ? plat::IDNO : plat::IDYES};
  app_->Router().Execute(ws::cmd::kSave);
  boxes_.answers.clear();
  Phase save = Take();
  const bool savedDamaged = !Doc()->IsModified();
  if (notWhole || backupAsked) {
    ASSERT_EQ(save.asked.size(), 1u) << ::testing::PrintToString(save.said);
    EXPECT_NE(save.asked[0].find(file + ".kept'"), std::string::npos) << save.asked[0];
  } else {
    EXPECT_TRUE(save.asked.empty()) << ::testing::PrintToString(save.asked);
  }
  EXPECT_LE(naming(save.said).size(), 1u) << ::testing::PrintToString(save.said);
  if (notWhole || saveFails) {
    // Nothing written, and it shows.
    EXPECT_FALSE(savedDamaged);
    EXPECT_TRUE(Starred());
    if (!(ladder && unreadable)) {
      EXPECT_TRUE(zvktest::ReadBytes(path_) == (ladder ? d.There() : kopBefore));
    }
    EXPECT_TRUE(zvktest::ReadBytes(bak) == bakBefore) << "a failed save leaves the backup";
  } else {
    EXPECT_TRUE(savedDamaged) << ::testing::PrintToString(save.said);
    EXPECT_FALSE(Starred());
  }
  if (saveFails) {
    // Said once, with the file and the reason, claiming only what is true.
    ASSERT_EQ(save.said.size(), 1u) << ::testing::PrintToString(save.said);
    EXPECT_NE(save.said[0].find("could not be written"), std::string::npos) << save.said[0];
    EXPECT_NE(save.said[0].find("It is left as it was."), std::string::npos) << save.said[0];
    EXPECT_TRUE(save.said[0].find(path_) != std::string::npos || save.said[0].find(out) != std::string::npos)
        << save.said[0];
  } else if (backup && (dmg == Damage::kMode000 || dmg == Damage::kMode444)) {
    // The program is saved; only the backup is not new, and that is said.
    ASSERT_EQ(save.said.size(), 1u) << ::testing::PrintToString(save.said);
    EXPECT_EQ(naming(save.said).size(), 1u) << save.said[0];
    EXPECT_NE(save.said[0].find(std::strerror(EACCES)), std::string::npos) << save.said[0];
    EXPECT_TRUE(zvktest::ReadBytes(bak) == bakBefore);
  } else {
    EXPECT_TRUE(save.said.empty()) << ::testing::PrintToString(save.said);
  }
  if (derived) {
    EXPECT_NE(zvktest::ReadBytes(out).find("LAMP4"), std::string::npos) << "the text of the program saved";
  }

  // The damage taken back: nothing was lost so far.
  d.Undo();
  if (!derived) {
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, allSaid_, allAsked_));
  }

  // The next good save works (a file not read whole is asked for again: Yes keeps its bytes).
  if (savedDamaged) {
    ASSERT_NO_FATAL_FAILURE(InsertNetwork());
  }
  const std::string kopBeforeGood = zvktest::ReadBytes(path_);
  boxes_.answers = {plat::IDYES};
  app_->Router().Execute(ws::cmd::kSave);
  boxes_.answers.clear();
  Phase good = Take();
  EXPECT_FALSE(Doc()->IsModified()) << ::testing::PrintToString(good.said);
  EXPECT_FALSE(Starred());
  EXPECT_EQ(good.asked.size(), notWhole ? 1u : 0u) << ::testing::PrintToString(good.asked);
  if (notWhole) {
    EXPECT_TRUE(zvktest::ReadBytes(path_ + ".kept") == d.There());
    EXPECT_TRUE(zvktest::ReadBytes(bak) == bakOriginal) << "no backup of a file not read whole";
    // The backup, the last program read whole, is kept too before later saves replace it.
    ASSERT_EQ(good.said.size(), 1u) << ::testing::PrintToString(good.said);
    EXPECT_NE(good.said[0].find(bak + ".kept'"), std::string::npos) << good.said[0];
    EXPECT_TRUE(zvktest::ReadBytes(bak + ".kept") == bakOriginal);
  } else {
    EXPECT_TRUE(good.said.empty()) << ::testing::PrintToString(good.said);
  }
  if (backup) {
    // A backup not held (not read whole and kept, or unreadable) takes the program as it was.
    const bool held = unreadable;
    EXPECT_TRUE(zvktest::ReadBytes(bak) == (held ? bakOriginal : kopBeforeGood));
  }
  const int saved = Doc()->Core().Working().GetSize();
  if (ladder && !notWhole) {
    // A file read whole: the good save made it the backup, as a backup is for (an empty one
    // was saved over at once: there is nothing in it to keep).
    EXPECT_TRUE(zvktest::ReadBytes(bak) == (savedDamaged ? kopBeforeGood : d.There()));
  } else if (row.file == File::kLetterCode) {
    // Made anew from the program saved, a header a network.
    const std::string text = zvktest::ReadBytes(out);
    int headers = 0;
    for (std::size_t at = text.find("\"\"*** "); at != std::string::npos; at = text.find("\"\"*** ", at + 1)) ++headers;
    EXPECT_EQ(headers, saved);
  } else if (!(backup && !unreadable && !backupAsked)) {
    // (A whole backup that the good save replaced with the program as it was: that is what a
    // backup is for.)
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, allSaid_, allAsked_));
  }
  // No temporary of a save is left in the folder.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_FALSE(plat::IsTemporaryName(e.path().filename().string())) << e.path();

  // Closed and opened again: the change is there, and nothing is said.
  const int expected = savedDamaged ? networks + 2 : networks + 1;
  doc_->Frame()->close();
  Pump();
  doc_ = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(doc_, nullptr);
  Phase reopen = Take();
  EXPECT_TRUE(reopen.said.empty() && reopen.asked.empty()) << ::testing::PrintToString(reopen.said);
  EXPECT_EQ(Doc()->Core().Working().GetSize(), expected);
  EXPECT_TRUE(Doc()->Core().ReadWhole());
}

struct CapacityCase {
  int networks;
  const char* said;
};

void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.networks << " networks"; }

class LadderCapacity : public LadderWindowFixture, public ::testing::WithParamInterface<CapacityCase> {};

// A hand-made program of more networks than a ladder program holds opens with the first 10000
// and the box names the limit and what is left out; the file is kept until the user agrees.
TEST_P(LadderCapacity, AFileBeyondTheLimitSaysTheLimit) {
  const CapacityCase& c = GetParam();
  ws::CLadderView* view = OpenProgram([&](const std::string& path) {
    // The most a writer makes, of networks of one length, then networks and their line-table
    // entries added by hand.
    NetworkList list;
    for (int i = 0; i < kMaxNetworks; ++i) {
      auto rung = std::make_unique<Rung>();
      rung->input = std::make_unique<Contact>("START");
      rung->coils.Add("LAMP");
      auto net = std::make_unique<Network>(std::move(rung), "Lamp on");
      ASSERT_TRUE(list.Add(net));
    }
    std::string error;
    ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
    std::string bytes = zvktest::ReadBytes(path);
    const size_t table = static_cast<size_t>(kMaxNetworks) * 4, head = 6, zoom = 4;
    ASSERT_GT(bytes.size(), head + zoom + table);
    const size_t records = bytes.size() - head - zoom - table;
    ASSERT_EQ(records % kMaxNetworks, 0u);
    const size_t one = records / kMaxNetworks;
    const int extra = c.networks - kMaxNetworks;
    std::string more;
    for (int i = 0; i < extra; ++i) more += bytes.substr(head, one);
    bytes.insert(head + records, more);
    bytes.append(static_cast<size_t>(extra) * 4, '\0');
    bytes[4] = static_cast<char>(c.networks & 0xFF);
    bytes[5] = static_cast<char>(c.networks >> 8);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  });
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Window().Count(), kMaxNetworks);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  const std::string& said = boxes_.texts[0];
  EXPECT_NE(said.find("at most 10000"), std::string::npos) << said;
  EXPECT_NE(said.find(c.said), std::string::npos) << said;
  EXPECT_EQ(said.find("bytes follow"), std::string::npos) << said;
  EXPECT_FALSE(static_cast<ws::CLadderDoc*>(doc_)->Core().ReadWhole());
}

INSTANTIATE_TEST_SUITE_P(Beyond, LadderCapacity,
                         ::testing::Values(CapacityCase{kMaxNetworks + 1, "network 10001 is left out"},
                                           CapacityCase{kMaxNetworks + 3, "networks 10001 to 10003 are left out"}),
                         [](const ::testing::TestParamInfo<CapacityCase>& i) { return std::to_string(i.param.networks); });

INSTANTIATE_TEST_SUITE_P(DamageTable, LadderDamage, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& i) {
                           return std::string(FileName(i.param.file)) + "_" + zvktest::DamageName(i.param.damage);
                         });

}  // namespace
}  // namespace wstest
