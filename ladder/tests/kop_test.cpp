// The ladder file and its letter-code text against fixtures that an independent Python
// generator writes from the byte layout (gen_kop.py), and the reader against damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editors/operand.h"
#include "ladder/network.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;
using namespace ladder;

namespace {

// Reads the whole file without translating line ends. A file that cannot be opened gives an empty
// vector and no error, so a test that depends on it has to check for that.
std::vector<uint8_t> Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The fixture files are generated once for the whole suite and only read by its tests, so the
// tests do not depend on their order.
class Fixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Absolute operands are shown in the current notation, and the expected texts, such as I1.0,
    // are the English ones.
    editors::SetDisplayNotation(editors::kEnglish);
    dir_ = zvktest::ScratchDir("ladder_kop_");
    fs::create_directories(dir_);
    // PYTHON3 may name another interpreter; otherwise the one on the search path is taken. The
    // paths are quoted because they may contain blanks.
    const char* py = std::getenv("PYTHON3");
    std::string cmd = std::string(py ? py : "python3") + " '" + ZVK_TEST_SOURCE_DIR +
                      "/tests/gen_kop.py' '" + dir_.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static fs::path dir_;
};
fs::path Fixtures::dir_;

// Compared as text so that a mismatch prints readable bytes. The buffer of four holds two digits,
// the blank and the terminator.
std::string Hex(const std::vector<uint8_t>& b) {
  std::string s;
  char t[4];
  for (uint8_t c : b) std::snprintf(t, sizeof t, "%02x ", c), s += t;
  return s;
}

}  // namespace

TEST_F(Fixtures, EveryVersionReadsAndIsRewrittenAsVersion143) {
  struct Case {
    const char* name;
    int networks;
    int zoom;
  };
  // Zoom 120 is in the files from version 82 on (the marker-less file counts as 140).
  const Case cases[] = {{"v0", 4, 100},   {"v27", 4, 100},           {"v40", 4, 100},
                        {"v81", 4, 100},  {"v140_nomarker", 4, 120}, {"v142", 4, 120},
                        {"v143", 4, 120}};
  for (const auto& c : cases) {
    // Adds the fixture's name to each failure in the loop, as the checks themselves do not mention
    // it.
    SCOPED_TRACE(c.name);
    auto bytes = Slurp(dir_ / (std::string(c.name) + ".KOP"));
    // Catches a fixture that was not generated, which would otherwise look like a reader that
    // refuses the file.
    ASSERT_FALSE(bytes.empty());
    MemoryStream in(bytes);
    NetworkList list;
    std::string error;
    ASSERT_TRUE(list.Read(in, DefaultHost(), &error)) << error;
    EXPECT_EQ(list.GetSize(), c.networks);
    EXPECT_EQ(list.GetZoom(), c.zoom);
    // Reading must use up the file exactly; bytes left over mean that some field of this version
    // was taken with the wrong size.
    EXPECT_EQ(in.GetReadPos(), in.GetSize()) << "bytes left unread";

    MemoryStream kop, out;
    ASSERT_TRUE(list.Write(kop, out, DefaultHost()));
    // Each version has an expected result of its own, because what an older file does not hold,
    // such as the zoom, is filled in on reading.
    auto expect = Slurp(dir_ / (std::string(c.name) + ".expect.KOP"));
    EXPECT_EQ(Hex(kop.Bytes()), Hex(expect));
    auto text = Slurp(dir_ / (std::string(c.name) + ".expect.OUT"));
    EXPECT_EQ(out.Text(), std::string(text.begin(), text.end()));
  }
}

TEST_F(Fixtures, TheNotesExamplesAndTheLineTable) {
  NetworkList empty;
  MemoryStream kop, out;
  ASSERT_TRUE(empty.Write(kop, out, DefaultHost()));
  EXPECT_EQ(kop.Bytes(), Slurp(dir_ / "empty.expect.KOP"));
  EXPECT_EQ(out.Text(), "");

  NetworkList one;
  auto rung = std::make_unique<Rung>();
  rung->input = std::make_unique<Contact>("START");
  rung->coils.Add("LAMP");
  auto net = std::make_unique<Network>(std::move(rung));
  // Add takes the pointer by reference and empties it only when the network is accepted.
  ASSERT_TRUE(one.Add(net));
  MemoryStream kop1, out1;
  ASSERT_TRUE(one.Write(kop1, out1, DefaultHost()));
  EXPECT_EQ(Hex(kop1.Bytes()), Hex(Slurp(dir_ / "one.expect.KOP")));
  // The letter-code text has a head with the four-digit network number, then one line for the
  // contact and one for the coil, each ending in CR LF.
  EXPECT_EQ(out1.Text(), "\r\n\"\"*** 0001 ***\r\nw :START;\r\nq :LAMP;\r\n");

  // v143: the table holds the lines before each network: 0, 11, 17, 25.
  NetworkList list;
  MemoryStream in(Slurp(dir_ / "v143.KOP"));
  ASSERT_TRUE(list.Read(in, DefaultHost()));
  EXPECT_EQ(list.LineAt(0), 0);
  EXPECT_EQ(list.LineAt(1), 11);
  // The network found is the last one that starts at or before the line: 10 still lies in network
  // 0, 11 opens network 1, and a line far past the end gives the last network, 3.
  EXPECT_EQ(list.FindLine(10), 0);
  EXPECT_EQ(list.FindLine(11), 1);
  EXPECT_EQ(list.FindLine(100000), 3);
}

TEST_F(Fixtures, OldVersionsKeepWhatTheyHold) {
  NetworkList list;
  MemoryStream in(Slurp(dir_ / "v0.KOP"));
  ASSERT_TRUE(list.Read(in, DefaultHost()));
  // The 0x7F comment marker and the long-string label of version 0.
  EXPECT_EQ(list.GetAt(0)->label, "START");
  EXPECT_EQ(list.GetAt(0)->comment, "first line\r\nsecond line");
  EXPECT_EQ(list.GetAt(1)->comment, "");
  auto* rung = static_cast<Rung*>(list.GetAt(0)->root.get());
  // The kind is checked before the members are used, since the static_cast above does not test the
  // type.
  ASSERT_EQ(rung->Kind(), kKindRung);
  auto* group = static_cast<Serial*>(rung->input.get());
  ASSERT_EQ(group->children.size(), 2u);
  auto* contact = static_cast<Contact*>(group->children[1].get());
  EXPECT_TRUE(contact->IsNegated());
  // The comment is stored with the operand but has to come back apart from it, as the next check
  // shows.
  EXPECT_EQ(contact->Operand(), "STOP");
  EXPECT_EQ(contact->Comment(), "stop button");
  // An absolute operand is shown in display notation.
  EXPECT_EQ(static_cast<Contact*>(group->children[0].get())->Operand(), "I1.0");
  // The timer of version 0 has an int16 pin count and a long-string name.
  auto* timerRung = static_cast<Rung*>(list.GetAt(3)->root.get());
  auto* timer = static_cast<Box*>(static_cast<Serial*>(timerRung->input.get())->children[1].get());
  EXPECT_EQ(timer->Name(), "Timer");
  EXPECT_EQ(timer->Kind(), kKindModuleBox);
  EXPECT_EQ(timer->Instance(), "T2");
  ASSERT_EQ(timer->Pins().size(), 1u);

  // Version 27 stored the operator box "+" with code 4; it reads as an operator box.
  NetworkList v27;
  MemoryStream in27(Slurp(dir_ / "v27.KOP"));
  ASSERT_TRUE(v27.Read(in27, DefaultHost()));
  auto* r = static_cast<Rung*>(v27.GetAt(0)->root.get());
  // Asserted before the index below, so that a missing element fails the test instead of crashing
  // it.
  ASSERT_EQ(r->further.size(), 1u);
  auto* a = static_cast<Assign*>(r->further[0].get());
  EXPECT_EQ(a->inner->Kind(), kKindBox);
  EXPECT_TRUE(a->inner->IsStandalone());
  // The empty slot of the parallel group survives.
  auto* par = static_cast<Parallel*>(static_cast<Rung*>(v27.GetAt(2)->root.get())->input.get());
  ASSERT_EQ(par->children.size(), 3u);
  // The slot keeps its place as a null child between the other two, so code that walks the
  // children has to expect null.
  EXPECT_EQ(par->children[1], nullptr);
}

TEST_F(Fixtures, EveryTruncationIsRefusedWithAMessage) {
  for (const char* name : {"v0.KOP", "v40.KOP", "v143.KOP"}) {
    auto bytes = Slurp(dir_ / name);
    // Each shorter length is tried, from no bytes at all up to one byte less than the file; the
    // full length is left out because it reads correctly. A cut may fall inside any field, so each
    // read has to notice the end by itself.
    for (size_t n = 0; n < bytes.size(); ++n) {
      MemoryStream in(bytes.data(), n);
      NetworkList list;
      std::string error;
      ASSERT_FALSE(list.Read(in, DefaultHost(), &error)) << name << " cut at " << n;
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(KopReader, DamagedFieldsAreRefusedOrBounded) {
  editors::SetDisplayNotation(editors::kEnglish);
  // Packs the outcome into one pair: success, and the number of networks times 1000 plus the zoom.
  // One network at zoom 100 gives 1100. After a failed read the zoom is left out. The byte lists
  // start with FF FF as marker, then the version (8F 00 is 143) and the network count, each with
  // the low byte first.
  auto read = [](std::vector<uint8_t> b, std::string* error = nullptr) {
    MemoryStream in(std::move(b));
    NetworkList list;
    bool ok = list.Read(in, DefaultHost(), error);
    return std::make_pair(ok, list.GetSize() * 1000 + (ok ? list.GetZoom() : 0));
  };
  std::string error;
  // A long comment claiming 2 GB is refused before anything is allocated.
  auto r = read({0xFF, 0xFF, 0x8F, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}, &error);
  EXPECT_FALSE(r.first);
  EXPECT_NE(error.find("larger than the file"), std::string::npos) << error;
  // A negative count reads no network; the zoom follows.
  EXPECT_EQ(read({0xFF, 0xFF, 0x8F, 0x00, 0xFF, 0xFF, 0x64, 0, 0, 0}), std::make_pair(true, 100));
  // A zoom of 0 or 100000 is brought into 10..500.
  EXPECT_EQ(read({0xFF, 0xFF, 0x8F, 0x00, 0, 0, 0, 0, 0, 0}), std::make_pair(true, 10));
  // A0 86 01 00 is 100000 with the low byte first, so it is cut to 500.
  EXPECT_EQ(read({0xFF, 0xFF, 0x8F, 0x00, 0, 0, 0xA0, 0x86, 0x01, 0}), std::make_pair(true, 500));
  // Groups nested 100000 deep: refused, not a stack overflow.
  std::vector<uint8_t> deep = {0xFF, 0xFF, 0x8F, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0};
  deep.insert(deep.end(), 100000, 0x49);
  // Cleared so that the message of the first case cannot stand in for this one.
  error.clear();
  EXPECT_FALSE(read(deep, &error).first);
  EXPECT_NE(error.find("deeply"), std::string::npos) << error;
  // An unknown kind byte in a single position stands for no element and has no data.
  EXPECT_EQ(read({0xFF, 0xFF, 0x8F, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0x3F, 0x64, 0, 0, 0, 0, 0,
                  0, 0}),
            std::make_pair(true, 1100));
}

TEST(KopReader, NetworksBeyondTheCapacityAreReadAndDropped) {
  // 10001 networks without root in a marker-less file (version 140: with a zoom).
  std::vector<uint8_t> b = {0x11, 0x27};
  // The count 11 27 is 0x2711, or 10001. Each network here is six zero bytes: no texts and no
  // root.
  for (int i = 0; i < 10001; ++i) b.insert(b.end(), {0, 0, 0, 0, 0, 0});
  b.insert(b.end(), {0x64, 0, 0, 0});
  MemoryStream in(b);
  NetworkList list;
  // Success also shows that the networks past the limit were parsed and not just skipped, since
  // the zoom behind them has to be found.
  ASSERT_TRUE(list.Read(in, DefaultHost()));
  EXPECT_EQ(list.GetSize(), kMaxNetworks);
  auto extra = std::make_unique<Network>();
  EXPECT_FALSE(list.Add(extra));
  EXPECT_NE(extra, nullptr);  // refused: still the caller's
}

TEST(KopWriter, ShortTextsAndCommentsAreCutSoTheOperandSurvives) {
  editors::SetDisplayNotation(editors::kEnglish);
  NetworkList list;
  auto rung = std::make_unique<Rung>();
  auto contact = std::make_unique<Contact>("SENSOR");
  // Longer than the 255 characters that a short text can hold, like the label below.
  contact->SetComment(std::string(300, 'c'));
  rung->input = std::move(contact);
  auto net = std::make_unique<Network>(std::move(rung));
  net->label = std::string(300, 'L');
  list.Add(net);
  MemoryStream kop, out;
  ASSERT_TRUE(list.Write(kop, out, DefaultHost()));
  // The stream just written is read back, so its read position has to be at the start.
  kop.SeekRead(0);
  NetworkList back;
  ASSERT_TRUE(back.Read(kop, DefaultHost()));
  EXPECT_EQ(back.GetAt(0)->label, std::string(255, 'L'));
  auto* c = static_cast<Contact*>(static_cast<Rung*>(back.GetAt(0)->root.get())->input.get());
  EXPECT_EQ(c->Operand(), "SENSOR");
  // Comment and operand share one short text of 255 characters. After 4 for other marks and 8 for
  // ":SENSOR;" the comment keeps 243 of its 300, so the cut falls on the comment and never reaches
  // the operand.
  EXPECT_EQ(c->Comment().size(), 255u - 4 - std::string(":SENSOR;").size());
  // The label of the letter-code text is cut to nine characters.
  EXPECT_NE(out.Text().find("\r\n#LLLLLLLLL;\r\n"), std::string::npos);
}

TEST(KopWriter, AFailedLetterCodeTextFailsTheWrite) {
  NetworkList list;
  auto net = std::make_unique<Network>(std::make_unique<Rung>());
  list.Add(net);
  MemoryStream kop, out;
  // Only the second stream fails. The ladder bytes themselves can be written, yet the whole write
  // has to report failure.
  out.FailWritesForTesting();
  EXPECT_FALSE(list.Write(kop, out, DefaultHost()));
}

TEST(KopFiles, TheLetterCodeNameAndTheFileWrite) {
  EXPECT_EQ(OutNameFor("/p/PROG.KOP"), "/p/PROG.OUT");
  EXPECT_EQ(OutNameFor("/p/PROG"), "/p/PROG.OUT");
  // The dot belongs to the directory, not to the file name, so the extension is added at the end
  // and the path is not cut there.
  EXPECT_EQ(OutNameFor("/p/proj.v4/PROG"), "/p/proj.v4/PROG.OUT");
  // The extension is recognised in lower case too, and only the last one is replaced.
  EXPECT_EQ(OutNameFor("/p/a.b.kop"), "/p/a.b.OUT");

  fs::path dir = zvktest::ScratchDir("ladder_files_");
  fs::create_directories(dir);
  NetworkList list;
  auto net = std::make_unique<Network>(std::make_unique<Rung>());
  list.Add(net);
  {
    // The block closes the stream before the files are examined. This form of Write gets no second
    // stream and makes the letter-code file itself, from the name of the first.
    FileStream kop((dir / "PROG").string(), FileStream::kCreate);
    ASSERT_EQ(kop.GetState(), kStreamGood);
    ASSERT_TRUE(list.Write(kop, DefaultHost()));
  }
  EXPECT_TRUE(fs::exists(dir / "PROG.OUT"));
  // An empty rung still gives the network head and a line "wa"; only the length is compared here.
  EXPECT_EQ(Slurp(dir / "PROG.OUT").size(), std::string("\r\n\"\"*** 0001 ***\r\nwa\r\n").size());
  fs::remove_all(dir);
}

TEST(KopFiles, AFailedSaveLeavesThePreviousFiles) {
  fs::path dir = zvktest::ScratchDir("ladder_save_");
  fs::create_directories(dir);
  std::string path = (dir / "PROG.KOP").string();
  NetworkList small;
  auto net = std::make_unique<Network>(std::make_unique<Rung>());
  small.Add(net);
  std::string error;
  ASSERT_TRUE(SaveLadderFile(small, path, DefaultHost(), &error)) << error;
  // Both files are kept in memory, because the failed save has to leave both as they were, not
  // only the ladder file.
  auto before = Slurp(path), beforeOut = Slurp(dir / "PROG.OUT");
  // A saved file has the mode of a new file, not that of a private temporary file.
  EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_read, fs::perms::none);
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the expected mode is 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<unsigned>(fs::status(path).permissions()), 0666u & ~mask);

  // 500 networks with a text of 200 characters each come to about 100 KB, far more than the 4 KiB
  // allowed below.
  NetworkList big;
  for (int i = 0; i < 500; ++i) {
    auto n = std::make_unique<Network>(std::make_unique<Rung>(), std::string(200, 'x'));
    big.Add(n);
  }
  // In a child whose file size limit is 4 KiB, the save must fail and change nothing.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exceeding the limit raises this signal, which ends the process by default. Ignored, it lets
    // the write return an error that the save can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    // _exit leaves without running the test framework's cleanup a second time in the child. The
    // code is 0 when the save failed as it should and 1 when it reported success.
    _exit(SaveLadderFile(big, path, DefaultHost()) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(Slurp(path), before);
  EXPECT_EQ(Slurp(dir / "PROG.OUT"), beforeOut);
  size_t files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++files;
  // The ladder file and its letter-code file, and nothing else.
  EXPECT_EQ(files, 2u) << "temporary files left behind";

  NetworkList back;
  // Beyond equal bytes, the old file still loads, with the one network of the first save and not
  // the 500 of the failed one.
  ASSERT_TRUE(LoadLadderFile(back, path, DefaultHost(), &error)) << error;
  EXPECT_EQ(back.GetSize(), 1);
  fs::remove_all(dir);
}
