// The ladder document: a new or empty program has one network; saving writes the ladder
// file, its letter-code text and a backup, and a failed save keeps the edits and says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/services.h"
#include "ladder/document.h"
#include "scratch_dir.h"

using namespace ladder;
namespace fs = std::filesystem;

namespace {
struct TempDir {
  fs::path path;
  explicit TempDir(const char* name)
      : path(zvktest::ScratchDir(name)) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const char* f) const { return (path / f).string(); }
};

std::string Slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool IsEmptyRung(const Network& n) {
  return n.root && n.root->Kind() == kKindRung && !n.root->HasContent() && n.comment.empty();
}

// Puts a contact START driving LAMP into the first network, as an edit does.
void Edit(LadderDocument& doc) {
  auto& rung = static_cast<Rung&>(*doc.Working().GetAt(0)->root);
  rung.input = std::make_unique<Contact>("START");
  rung.coils.Add("LAMP");
  doc.SetModified(true);
}
}  // namespace

TEST(Document, NewAndEmptyProgramsHaveOneNetwork) {
  TempDir dir("ladder_doc_open_");
  LadderDocument doc;
  ASSERT_EQ(doc.Working().GetSize(), 1);
  EXPECT_TRUE(IsEmptyRung(*doc.Working().GetAt(0)));
  EXPECT_FALSE(doc.IsModified());

  std::ofstream(dir / "EMPTY.KOP").close();
  std::string error;
  EXPECT_TRUE(doc.Open(dir / "EMPTY.KOP", &error));
  ASSERT_EQ(doc.Working().GetSize(), 1);
  EXPECT_TRUE(IsEmptyRung(*doc.Working().GetAt(0)));
  EXPECT_TRUE(error.empty()) << "a new program's empty file is no fault: " << error;
  EXPECT_TRUE(doc.ReadWhole());

  EXPECT_FALSE(doc.Open(dir / "MISSING.KOP", &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
  EXPECT_EQ(doc.Working().GetSize(), 1);
}

TEST(Document, SaveWritesBothFilesAndABackup) {
  TempDir dir("ladder_doc_save_");
  const std::string kop = dir / "PROG.KOP";
  LadderDocument doc;
  Edit(doc);
  std::string error;
  ASSERT_TRUE(doc.Save(kop, &error)) << error;
  EXPECT_FALSE(doc.IsModified());
  EXPECT_FALSE(fs::exists(dir / "PROG.BAK"));  // nothing to back up the first time
  // The notes' example of one rung: contact START, coil LAMP.
  EXPECT_EQ(Slurp(dir / "PROG.OUT"), "\r\n\"\"*** 0001 ***\r\nw :START;\r\nq :LAMP;\r\n");
  const std::string first = Slurp(kop);

  // A second save backs up the first; the document reads back what was saved.
  static_cast<Rung&>(*doc.Working().GetAt(0)->root).coils.Add("HORN");
  doc.SetModified(true);
  ASSERT_TRUE(doc.Save(kop, &error)) << error;
  EXPECT_EQ(Slurp(dir / "PROG.BAK"), first);
  LadderDocument again;
  ASSERT_TRUE(again.Open(kop, &error)) << error;
  const auto& rung = static_cast<const Rung&>(*again.Working().GetAt(0)->root);
  ASSERT_EQ(rung.coils.Size(), 2u);
  EXPECT_EQ(rung.coils.At(1)->Operand(), "HORN");
  EXPECT_FALSE(again.IsModified());
}

// Comments with comment brackets are saved, reopened and saved again as typed: in the ladder
// file and after the quote of the letter-code text, which the compiler skips.
TEST(Document, CommentsKeepTheirBracketsThroughSaveAndReopen) {
  TempDir dir("ladder_doc_comment_");
  const std::string kop = dir / "PROG.KOP";
  LadderDocument doc;
  auto& rung = static_cast<Rung&>(*doc.Working().GetAt(0)->root);
  auto contact = std::make_unique<Contact>("START");
  contact->SetComment("Lamp test (* open");
  rung.input = std::move(contact);
  rung.coils.Add("LAMP").SetComment("closed *)");
  doc.SetModified(true);
  std::string error;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(doc.Save(kop, &error)) << error;
    EXPECT_EQ(Slurp(dir / "PROG.OUT"),
              "\r\n\"\"*** 0001 ***\r\nw :START; \"Lamp test (* open\r\nq :LAMP; \"closed *)\r\n")
        << round;
    ASSERT_TRUE(doc.Open(kop, &error)) << error;
    const auto& back = static_cast<const Rung&>(*doc.Working().GetAt(0)->root);
    ASSERT_TRUE(back.input && back.input->IsContact());
    const auto& c = static_cast<const Contact&>(*back.input);
    EXPECT_EQ(c.Operand(), "START") << round;
    EXPECT_EQ(c.Comment(), "Lamp test (* open") << round;
    EXPECT_EQ(back.coils.At(0)->Operand(), "LAMP") << round;
    EXPECT_EQ(back.coils.At(0)->GetComment(), "closed *)") << round;
    EXPECT_NE(Slurp(kop).find("(*Lamp test (* open*):START;"), std::string::npos) << "as typed in the file";
    doc.SetModified(true);
  }
}

// Boxes through the application's services, answered from a script.
struct Said {
  std::vector<std::string> boxes, asked;
  int answer = core::kIdYes;
  Said() {
    core::App().messageBox = [this](std::string_view text, unsigned flags) {
      ((flags & 0xF) == core::kMbYesNo ? asked : boxes).emplace_back(text);
      return answer;
    };
  }
  ~Said() { core::ResetAppServices(); }
};

// Bytes that no writer makes are said once when read, and replaced only after the user agreed:
// the bytes are then kept in a file of their own, never in the backup, which holds only files
// read whole.
TEST(Document, AFileThatIsNotALadderFileIsNotReadWholeAndItsBytesAreKept) {
  TempDir dir("ladder_doc_garbage_");
  const std::string kop = dir / "PROG.KOP";
  std::string good;
  {
    LadderDocument doc;
    Edit(doc);
    std::string error;
    ASSERT_TRUE(doc.Save(kop, &error)) << error;
    good = Slurp(kop);
  }
  std::string random;
  std::mt19937 gen(60);
  for (int i = 0; i < 1500; ++i) random += static_cast<char>(gen() & 0xFF);
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } kCases[] = {
      {"1500 random bytes", random, "networks were read"},
      // Random bytes that begin as a count below zero read as an empty program and leave the rest.
      {"1500 random bytes read as a negative count", "\x10\xfa" + random.substr(2), "network count -1520 is negative"},
      {"a program with bytes behind it", good + "trailing", "8 bytes follow the program's end"},
      {"an unknown version", std::string("\xff\xff\x90\x00\x00\x00\x64\x00\x00\x00", 10),
       "format version 144 is unknown"},
      {"a negative count", std::string("\xfe\xff\x64\x00\x00\x00", 6), "network count -2 is negative"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
    std::ofstream(dir / "PROG.BAK", std::ios::binary) << good;
    std::ofstream(kop, std::ios::binary) << c.bytes;
    Said said;
    LadderDocument doc;
    std::string error;
    EXPECT_TRUE(doc.Open(kop, &error));
    EXPECT_FALSE(doc.ReadWhole());
    ASSERT_EQ(said.boxes.size(), 1u) << "said once, when read";
    EXPECT_NE(said.boxes[0].find(kop), std::string::npos) << said.boxes[0];
    EXPECT_NE(said.boxes[0].find(c.reason), std::string::npos) << said.boxes[0];
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    if (std::string(c.reason).find("negative") != std::string::npos) {
      EXPECT_EQ(doc.Working().GetZoom(), 100) << "no zoom read from what is not a ladder file";
    }
    Edit(doc);
    // No: nothing is written, and no failure is claimed.
    said.answer = core::kIdNo;
    EXPECT_FALSE(doc.Save(kop, &error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(Slurp(kop) == c.bytes);
    ASSERT_EQ(said.asked.size(), 1u);
    EXPECT_NE(said.asked[0].find("PROG.KOP.kept"), std::string::npos) << said.asked[0];
    // Yes: the bytes go to the file the question named, the backup keeps the last whole program.
    said.answer = core::kIdYes;
    ASSERT_TRUE(doc.Save(kop, &error)) << error;
    EXPECT_TRUE(Slurp(kop + ".kept") == c.bytes);
    EXPECT_TRUE(Slurp(dir / "PROG.BAK") == good) << "no backup of a file not read whole";
    // The backup of the last whole program is kept too, and said, before later saves replace it.
    EXPECT_TRUE(Slurp(dir / "PROG.BAK.kept") == good);
    ASSERT_EQ(said.boxes.size(), 2u);
    EXPECT_NE(said.boxes[1].find("PROG.BAK.kept"), std::string::npos) << said.boxes[1];
    EXPECT_TRUE(doc.ReadWhole());
    const std::string saved = Slurp(kop);
    static_cast<Rung&>(*doc.Working().GetAt(0)->root).coils.Add("HORN");
    doc.SetModified(true);
    ASSERT_TRUE(doc.Save(kop, &error)) << error;
    EXPECT_EQ(said.asked.size(), 2u) << "the program's own file is replaced without a question";
    EXPECT_TRUE(Slurp(dir / "PROG.BAK") == saved) << "a whole file's backup, as before";
    EXPECT_TRUE(Slurp(kop + ".kept") == c.bytes);
    LadderDocument again;
    ASSERT_TRUE(again.Open(kop, &error));
    EXPECT_TRUE(again.ReadWhole()) << error;
    EXPECT_EQ(said.boxes.size(), 2u);
    EXPECT_TRUE(Slurp(dir / "PROG.BAK.kept") == good);
  }
}

TEST(Document, AFailedSaveKeepsTheEditsAndSaysSo) {
  TempDir dir("ladder_doc_fail_");
  // A folder where the ladder file should go: the file cannot replace it.
  const std::string kop = dir / "PROG.KOP";
  fs::create_directories(kop);
  LadderDocument doc;
  Edit(doc);
  std::string error;
  EXPECT_FALSE(doc.Save(kop, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(IsEmptyRung(*doc.Stored().GetAt(0)));  // the stored state is the old one
  EXPECT_TRUE(doc.Working().GetAt(0)->root->HasContent());
  EXPECT_FALSE(fs::exists(dir / "PROG.OUT"));
  // Nor does a save into a folder that does not exist pretend to succeed.
  EXPECT_FALSE(doc.Save(dir / "no/such/PROG.KOP", &error));
  EXPECT_TRUE(doc.IsModified());
}

TEST(Document, AFailedLetterCodeTextLeavesTheOldPairAndNamesIt) {
  TempDir dir("ladder_doc_pair_");
  LadderDocument doc;
  const std::string kop = dir / "CZ0P01V1.kop", out = dir / "CZ0P01V1.OUT";
  ASSERT_TRUE(doc.Save(kop));
  const std::string oldKop = Slurp(kop);
  // The letter-code text cannot be replaced: a folder stands in its place.
  fs::remove(out);
  fs::create_directories(out);
  std::ofstream(fs::path(out) / "keep") << "x";
  Edit(doc);
  std::string error;
  EXPECT_FALSE(doc.Save(kop, &error));
  EXPECT_NE(error.find("'" + out + "'"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EISDIR)), std::string::npos) << error;
  EXPECT_NE(error.find("It is left as it was."), std::string::npos) << error;
  EXPECT_EQ(Slurp(kop), oldKop);  // both old, not a new ladder file beside the old text
  EXPECT_TRUE(doc.IsModified());
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) ++entries, (void)e;
  // The ladder file and the folder: no temporary left, and no backup made by a save that failed.
  EXPECT_EQ(entries, 2);
  // Once the text can be written again, both are new.
  fs::remove_all(out);
  ASSERT_TRUE(doc.Save(kop, &error)) << error;
  EXPECT_NE(Slurp(kop), oldKop);
  EXPECT_NE(Slurp(out).find("START"), std::string::npos);
}
