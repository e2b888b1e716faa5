// The statement-list compile job in a temporary project folder, with the message window played by
// a window target on the test thread that collects the posted lines.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <plat/messages.h>
#include <plat/text.h>

#include "backend/object.h"
#include "editors/alloclist.h"
#include "editors/operand.h"
#include "file_damage.h"
#include "jobs/jobs.h"
#include "ladder/host.h"
#include "ladder/network.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// ZVK_TEST_SOURCE_DIR comes from the build. The fixtures belong to the statement-list tests and
// are shared from there.
const fs::path kStlFixtures = fs::path(ZVK_TEST_SOURCE_DIR) / ".." / "stl" / "tests" / "fixtures";

using compiler_test::Slurp;
using compiler_test::Spit;

struct Line {
  std::string text;
  // Taken from the message's lParam: a value above 0 means bold.
  bool bold;
};

// Gives each test its own project folder and a window target that stands in for the message
// window. A test writes sources into dir_, runs a job with Compile or CompileLadder, and then
// checks the files left behind and the lines collected in lines_.
class StlJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capitals in the folder name matter: the test on upper and lower case needs a path that
    // would break if the job changed its case.
    std::string tmpl = (fs::temp_directory_path() / "zvk-Job-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Registering the same name gives the same message number throughout the process, so the
    // handler recognises the job's messages without sharing a constant with it.
    msg_ = plat::RegisterWindowMessage("ZVK4MessageWindowMsg");
    window_ = plat::CreateWindowTarget([this](const plat::Message& m) -> plat::LRESULT {
      if (m.msg == msg_) {
        auto atom = static_cast<plat::Atom>(m.wParam);
        if (auto text = plat::GetAtomName(atom)) lines_.push_back({*text, m.lParam > 0});
        // The receiver has to delete the atom once the text is copied. Without this, one atom
        // would stay behind for each line posted.
        plat::DeleteAtom(atom);
      }
      return 0;
    });
    jobs::SetMessageWindowTarget(window_);
    jobs::SetControllerTypeSourceForTesting([] { return std::string("QXW"); });
  }
  void TearDown() override {
    // The job has to be over before the rest is taken down, since it may still post to the window
    // and write into the folder.
    WaitForJob();
    // The target is withdrawn before the window goes, so that later posts do not aim at a
    // destroyed window.
    jobs::SetMessageWindowTarget(0);
    jobs::SetControllerTypeSourceForTesting({});
    plat::DestroyWindowTarget(window_);
    fs::remove_all(dir_);
  }

  void Source(const std::string& text, const std::string& name = "CZ0P01V1.AWL") {
    Spit(dir_ / name, text);
  }

  // Runs a job to its end; the posted lines are then in lines_.
  int Compile(const std::string& module = "CZ0P01V1") {
    // The return value tells whether the job got under way: 1 when it started, 0 when it ended
    // during the start, as with a missing source.
    int started = jobs::StartStlCompiler(dir_.string(), module);
    WaitForJob();
    // Posted messages wait in a queue until this thread pumps them. Without the call, lines_ would
    // lack the job's output.
    plat::PumpPending();
    return started;
  }
  int CompileLadder(const std::string& module = "CZ0P01V1") {
    int started = jobs::StartLdrCompiler(dir_.string(), module);
    // The ladder job has a running flag of its own, so WaitForJob would not wait for it.
    auto until = std::chrono::steady_clock::now() + 60s;
    while (jobs::IsLdrCompilerRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(jobs::IsLdrCompilerRunning());
    plat::PumpPending();
    return started;
  }
  // Gives up after 60 seconds, so a job that hangs fails the test instead of blocking the whole
  // run.
  void WaitForJob() {
    auto until = std::chrono::steady_clock::now() + 60s;
    while (jobs::IsStlCompilerRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(jobs::IsStlCompilerRunning());
  }

  // The message window's text, bold runs marked with "*".
  std::string Transcript() const {
    std::string s;
    // A bare line end posted as bold gets no "*", which keeps the mark for visible text.
    for (const Line& l : lines_) s += (l.bold && l.text != "\r\n" ? "*" : "") + l.text;
    return s;
  }
  // The log without its first line (the time of the compile).
  std::string LogBody(const std::string& module = "CZ0P01V1") const {
    std::string log = Slurp(dir_ / (module + ".LOG"));
    // The time line is checked by its length alone, since its content changes with each run. A
    // newline at index 24 means that 24 characters come before it.
    std::size_t nl = log.find('\n');
    EXPECT_EQ(nl, 24u) << "the time takes 24 characters";
    return nl == std::string::npos ? log : log.substr(nl + 1);
  }
  // symlink_status looks at the link itself, not its target. The tests that link a file to
  // /dev/full need this to see whether the job removed the link.
  bool Has(const std::string& name) const { return fs::exists(fs::symlink_status(dir_ / name)); }

  fs::path dir_;
  unsigned msg_ = 0;
  plat::HWND window_ = 0;
  std::vector<Line> lines_;
};

TEST_F(StlJobTest, MissingSourceIsReportedWithoutSummary) {
  // The start returns 0 and the error count stays 0: a missing source shows in the messages and
  // the log, not in the count.
  EXPECT_EQ(Compile(), 0);
  EXPECT_EQ(Transcript(), "compiling CZ0P01V1\r\n\r\n File not found \r\n");
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 0);
  EXPECT_EQ(LogBody(), "compiling CZ0P01V1\n File not found \n");
  EXPECT_FALSE(Has("CZ0P01V1.INT"));
}

TEST_F(StlJobTest, CleanProgramLeavesLogCrossReferenceAndObject) {
  Source("wE0.0\r\nuE0.1\r\ndsA0.0\r\n\"\" end\r\n");
  EXPECT_EQ(Compile(), 1);
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 0) << Transcript();
  EXPECT_TRUE(Has("CZ0P01V1.LOG"));
  EXPECT_TRUE(Has("CZ0P01V1.XREF"));
  EXPECT_FALSE(Has("CZ0P01V1.INT"));
  ASSERT_TRUE(Has("CZ0P01V1.QXW.OBJ"));
  EXPECT_EQ(Slurp(dir_ / "CZ0P01V1.XREF"), "E0.0 1w\nE0.1 2w\nA0.0 3s\n");

  std::string obj = Slurp(dir_ / "CZ0P01V1.QXW.OBJ");
  auto parsed = backend::ParseObject(std::vector<std::uint8_t>(obj.begin(), obj.end()));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(parsed->code.empty());
  char bytes[64];
  // The size is padded to five places, so 42 bytes would read "   42 Bytes Machine Code". Taking
  // the number from the parsed object ties the message to the file really written.
  std::snprintf(bytes, sizeof bytes, "%5u Bytes Machine Code\r\n",
                static_cast<unsigned>(parsed->code.size()));
  // Four lines read: the summary counts one more.
  EXPECT_EQ(Transcript(), std::string("compiling CZ0P01V1\r\n") + bytes +
                              "0 Error(s) in statement list CZ0P01V1, 5 Lines\r\n");
  EXPECT_EQ(LogBody(), std::string("compiling CZ0P01V1\n") + bytes +
                           "0 Error(s) in statement list CZ0P01V1, 5 Lines\n");
}

TEST_F(StlJobTest, ProgramWithErrorsLeavesOnlyTheLog) {
  // A cross reference from an earlier compile must not survive a failed one, or it would be taken
  // for the current program's.
  Spit(dir_ / "CZ0P01V1.XREF", "stale\n");
  Source("wE0.1\r\ndsE0.0\r\nwR1\r\ndsA0.0\r\n");
  EXPECT_EQ(Compile(), 1);
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 2);
  EXPECT_FALSE(Has("CZ0P01V1.XREF"));
  EXPECT_FALSE(Has("CZ0P01V1.INT"));
  EXPECT_FALSE(Has("CZ0P01V1.QXW.OBJ"));
  EXPECT_EQ(Transcript(),
            "compiling CZ0P01V1\r\n"
            "*CZ0P01V1.AWL(2)* Invalid operand  , Operand: I0.0\r\n"
            "*CZ0P01V1.AWL(4)* Missing comparison operator\r\n"
            "2 Error(s) in statement list CZ0P01V1, 5 Lines\r\n");
  EXPECT_EQ(LogBody(),
            "compiling CZ0P01V1\n"
            " Line: 2 Invalid operand  , Operand: I0.0\n"
            " Line: 4 Missing comparison operator\n"
            "2 Error(s) in statement list CZ0P01V1, 5 Lines\n");
}

TEST_F(StlJobTest, OperandsInMessagesFollowTheDisplayNotation) {
  Source("wE0.1\r\ndsE0.0\r\n");
  editors::SetDisplayNotation(editors::kGerman);
  EXPECT_EQ(Compile(), 1);
  // The notation is global state. It is put back before the checks, so that the other tests see
  // English again even if one of these fails.
  editors::SetDisplayNotation(editors::kEnglish);
  // The same fault reads I0.0 under English notation; here the operand appears as E0.0.
  EXPECT_EQ(LogBody(),
            "compiling CZ0P01V1\n"
            " Line: 2 Invalid operand  , Operand: E0.0\n"
            "1 Error(s) in statement list CZ0P01V1, 3 Lines\n");
}

TEST_F(StlJobTest, NamesAreMatchedWithoutRegardToCaseAndTheFolderKeepsItsCase) {
  ASSERT_NE(dir_.filename().string().find("Job"), std::string::npos);
  editors::CAllocList list;
  // The symbol is stored as START and used as Start in the source, while the list file and the
  // source file have lower-case names. All three must still be found.
  list.Add(editors::MakeAllocEntry("E0.0", "START", "", editors::kEnglish));
  Spit(dir_ / "c.bel", list.SerializeRecords());
  Source("w:Start;\r\ndsA0.0\r\n", "cz0p01v1.awl");
  EXPECT_EQ(Compile("cz0p01v1"), 1);
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 0) << Transcript();
  // The cross reference is written under the upper-case name, while the object keeps the spelling
  // the module was started with.
  EXPECT_EQ(Slurp(dir_ / "CZ0P01V1.XREF"), "E0.0 1w\nA0.0 2s\n");
  EXPECT_TRUE(Has("cz0p01v1.QXW.OBJ"));
}

TEST_F(StlJobTest, WithoutAllocationListEverySymbolIsUnknown) {
  Source("w:START;\r\ndsA0.0\r\n");
  EXPECT_EQ(Compile(), 1);
  // A lower bound, because the unknown symbol may lead to further errors; the message checked
  // below is the one that matters.
  EXPECT_GE(jobs::GetStlCompilerErrorCount(), 1);
  EXPECT_NE(Transcript().find("*CZ0P01V1.AWL(1)* Unknown operand START\r\n"), std::string::npos)
      << Transcript();
}

TEST_F(StlJobTest, BackEndErrorsCountAndNameTheSourceLine) {
  // Pass 1 takes a bit transfer in a condition; the back end's grammar does not.
  Source("wE0.0\r\nqM1.0\r\ndsA0.0\r\n");
  EXPECT_EQ(Compile(), 1);
  // The exact number of errors is left open, but at least one must reach the job's count and so
  // hold back the object and the cross reference.
  EXPECT_GE(jobs::GetStlCompilerErrorCount(), 1);
  EXPECT_FALSE(Has("CZ0P01V1.QXW.OBJ"));
  EXPECT_FALSE(Has("CZ0P01V1.XREF"));
  EXPECT_NE(Transcript().find("CZ0P01V1.AWL("), std::string::npos) << Transcript();
}

TEST_F(StlJobTest, LogThatCannotBeWrittenEndsTheStart) {
  Source("dsA0.0\r\n");
  // /dev/full can be opened, but writing to it fails with ENOSPC. This reaches the write error,
  // not the failure to create the file that LogThatCannotBeCreated covers.
  fs::create_symlink("/dev/full", dir_ / "CZ0P01V1.LOG");
  EXPECT_EQ(Compile(), 0);
  EXPECT_EQ(Transcript(), "compiling CZ0P01V1\r\n\r\n* ERROR while writing the file " + (dir_ / "CZ0P01V1.LOG").string() +
                              ": " + plat::SystemErrorText(ENOSPC) + " \r\n");
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 1);
  // The link must be gone too: a log that could not be written whole is removed.
  EXPECT_FALSE(Has("CZ0P01V1.LOG"));
}

TEST_F(StlJobTest, IntermediateFileThatCannotBeWrittenEndsTheJob) {
  Source("dsA0.0\r\n");
  fs::create_symlink("/dev/full", dir_ / "CZ0P01V1.INT");
  // Unlike a failing log, this failure comes after the start, so the start still returns 1 and the
  // error shows up in the count.
  EXPECT_EQ(Compile(), 1);
  EXPECT_EQ(Transcript(), "compiling CZ0P01V1\r\n\r\n* ERROR while writing the file " + (dir_ / "CZ0P01V1.INT").string() +
                              ": " + plat::SystemErrorText(ENOSPC) + " \r\n");
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 1);
  // Even the log, which could be written, is removed along with the other results.
  EXPECT_FALSE(Has("CZ0P01V1.LOG"));
  EXPECT_FALSE(Has("CZ0P01V1.XREF"));
  EXPECT_FALSE(Has("CZ0P01V1.QXW.OBJ"));
}

TEST_F(StlJobTest, LogThatFillsUpWhilePassOneRunsEndsTheJob) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "?rejected line\r\n";
  // The source takes 40 times 16, or 640 bytes, so it has to be written before the limit of 300
  // comes into force.
  Source(text);
  // Files of this process may not grow beyond 300 bytes while the job runs.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // The soft limit alone is lowered, since a process without privileges could not raise the hard
  // limit again. With SIGXFSZ ignored, a write past the limit returns EFBIG instead of ending the
  // process.
  small.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Started by hand instead of through Compile, so that the limit is lifted as soon as the job
  // ends. It holds for the whole process, the test's own output files included.
  int started = jobs::StartStlCompiler(dir_.string(), "CZ0P01V1");
  WaitForJob();
  setrlimit(RLIMIT_FSIZE, &old);
  plat::PumpPending();
  EXPECT_EQ(started, 1);
  std::string t = Transcript();
  EXPECT_EQ(t.find("Error(s)"), std::string::npos) << "no summary after a write error";
  const std::string tail = "\r\n* ERROR while writing the file " + (dir_ / "CZ0P01V1.LOG").string() + ": " +
                           plat::SystemErrorText(EFBIG) + " \r\n";
  ASSERT_GE(t.size(), tail.size());
  // The write error must be the last thing posted, so the end of the transcript is compared.
  EXPECT_EQ(t.substr(t.size() - tail.size()), tail) << t;
  EXPECT_FALSE(Has("CZ0P01V1.LOG"));
  // Pass 1 stops at the failed write: the errors reported before it, and one for the write.
  int reported = 0;
  // Counts the rejected lines that were posted. The bounds below show that the job got going and
  // then stopped early.
  for (std::size_t at = t.find("Unknown STL expression"); at != std::string::npos;
       at = t.find("Unknown STL expression", at + 1))
    ++reported;
  EXPECT_GT(reported, 0);
  EXPECT_LT(reported, 40);
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), reported + 1);
}

TEST_F(StlJobTest, LogThatCannotBeCreated) {
  Source("dsA0.0\r\n");
  // A folder in place of the log makes opening it fail. The job says so with a text of its own and
  // does not start.
  fs::create_directory(dir_ / "CZ0P01V1.LOG");
  EXPECT_EQ(Compile(), 0);
  EXPECT_EQ(Transcript(),
            "compiling CZ0P01V1\r\n Could not create error log file for statement list compiler \r\n");
}

TEST_F(StlJobTest, RunsAgainAfterAJobEnded) {
  Source("wR1\r\ndsA0.0\r\n");
  EXPECT_EQ(Compile(), 1);
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 1);
  Source("dsA0.0\r\n");
  // The job resets its error count itself, but lines_ belongs to the test and would still hold the
  // first run's messages.
  lines_.clear();
  EXPECT_EQ(Compile(), 1);
  EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 0) << Transcript();
}

// Every fixture program that pass 1 accepts is accepted by the back end too and gives an object,
// except those marked as forms the back end refuses (their file says why).
TEST_F(StlJobTest, CleanFixtureProgramsCompileToObjects) {
  int compiled = 0;
  for (const auto& e : fs::directory_iterator(kStlFixtures)) {
    // An expected cross reference marks a program that pass 1 accepts; fixtures without one are
    // skipped.
    if (!fs::exists(e.path() / "prog.XREF")) continue;
    SCOPED_TRACE(e.path().filename().string());
    // Emptied for each fixture, so that an object or cross reference of the previous program
    // cannot pass for this one's.
    for (const auto& f : fs::directory_iterator(dir_)) fs::remove_all(f.path());
    fs::copy_file(e.path() / "prog.AWL", dir_ / "CZ0P01V1.AWL");
    if (fs::exists(e.path() / "CR.CFG")) fs::copy_file(e.path() / "CR.CFG", dir_ / "CR.CFG");
    // One list serves all fixtures: it gives addresses to the symbols START, MOTOR, Lamp and
    // COUNT.
    editors::CAllocList list;
    list.Add(editors::MakeAllocEntry("E0.0", "START", "", editors::kEnglish));
    list.Add(editors::MakeAllocEntry("A1.0", "MOTOR", "", editors::kEnglish));
    list.Add(editors::MakeAllocEntry("A2.1", "Lamp", "", editors::kEnglish));
    list.Add(editors::MakeAllocEntry("MW10", "COUNT", "", editors::kEnglish));
    Spit(dir_ / "C.BEL", list.SerializeRecords());
    lines_.clear();
    EXPECT_EQ(Compile(), 1);
    // For a marked program the refusal itself is the expected result, so it is checked and left
    // out of the count of compiled programs.
    if (fs::exists(e.path() / "backend-rejects")) {
      EXPECT_GE(jobs::GetStlCompilerErrorCount(), 1);
      EXPECT_FALSE(Has("CZ0P01V1.QXW.OBJ"));
      EXPECT_NE(Transcript().find("Syntax error"), std::string::npos) << Transcript();
      continue;
    }
    EXPECT_EQ(jobs::GetStlCompilerErrorCount(), 0) << Transcript();
    EXPECT_TRUE(Has("CZ0P01V1.QXW.OBJ")) << Transcript();
    EXPECT_EQ(Slurp(dir_ / "CZ0P01V1.XREF"), Slurp(e.path() / "prog.XREF"));
    ++compiled;
  }
  // Guards against passing with nothing tested, for example if the fixtures lost their prog.XREF
  // files.
  EXPECT_GE(compiled, 10);
}

TEST(MessageWindowPost, TextIsCutTo254CharactersAndNeverFormatted) {
  unsigned msg = plat::RegisterWindowMessage("ZVK4MessageWindowMsg");
  std::vector<Line> got;
  plat::HWND w = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    if (m.msg == msg) {
      auto atom = static_cast<plat::Atom>(m.wParam);
      got.push_back({plat::GetAtomName(atom).value_or("?"), m.lParam > 0});
      plat::DeleteAtom(atom);
    }
    return 0;
  });
  jobs::SetMessageWindowTarget(w);
  // The baseline for the checks below: after delivery the number of atoms must be back at this
  // value.
  std::size_t atoms = plat::AtomCount();
  // The result is the number of characters handed over: 254 of 300 here, 5 for "%s %d", and 0 for
  // an empty text, which posts nothing. That is why two messages arrive from three calls.
  EXPECT_EQ(jobs::PostMessageWindowText(std::string(300, 'x'), 0), 254);
  EXPECT_EQ(jobs::PostMessageWindowText("%s %d", 1), 5);
  EXPECT_EQ(jobs::PostMessageWindowText("", 1), 0);
  plat::PumpPending();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, std::string(254, 'x'));
  EXPECT_FALSE(got[0].bold);
  // The percent signs arrive unchanged; text used as a format string would read arguments that do
  // not exist.
  EXPECT_EQ(got[1].text, "%s %d");
  EXPECT_TRUE(got[1].bold);
  EXPECT_EQ(plat::AtomCount(), atoms);
  // Without a message window nothing is handed over and no atom is left behind.
  plat::DestroyWindowTarget(w);
  // The job side still holds the destroyed window's handle, so the post itself has to fail and its
  // atom has to be released.
  EXPECT_EQ(jobs::PostMessageWindowText("lost", 0), 0);
  jobs::SetMessageWindowTarget(0);
  EXPECT_EQ(plat::AtomCount(), atoms);
}

// The ladder job: the same shape, its own texts, the letter-code text as source.
TEST_F(StlJobTest, LadderJobWithoutLetterCodeTextFindsNoFile) {
  // The ladder file alone is not enough: the job compiles the text in the .OUT file, and without
  // it reports a missing source.
  Spit(dir_ / "CZ0P01V1.KOP", "");
  EXPECT_EQ(CompileLadder(), 0);
  EXPECT_EQ(Transcript(), "compiling CZ0P01V1\r\n\r\n File not found \r\n");
  EXPECT_EQ(jobs::GetLdrCompilerErrorCount(), 0);
}

TEST_F(StlJobTest, LadderJobReportsOnTheLetterCodeTextAndSumsUpAsLadder) {
  // A ladder file that is no ladder file is said and counted; the letter code is still checked.
  Spit(dir_ / "CZ0P01V1.KOP", "damaged");
  Source("\n\"\"*** 0001 ***\nw E0.0\nq A0.0\n\n\"\"*** 0002 ***\nw E0.1\nqR1\n", "CZ0P01V1.OUT");
  EXPECT_EQ(CompileLadder(), 1);
  EXPECT_EQ(jobs::GetLdrCompilerErrorCount(), 2);
  const std::string t = Transcript();
  EXPECT_NE(t.find("* The ladder file " + (dir_ / "CZ0P01V1.KOP").string() + " was not read: "), std::string::npos) << t;
  EXPECT_NE(t.find("*CZ0P01V1.OUT(8)"), std::string::npos) << t;
  EXPECT_NE(t.find("2 Error(s) in ladder diagram CZ0P01V1, 9 Lines\r\n"), std::string::npos) << t;
  EXPECT_FALSE(Has("CZ0P01V1.XREF"));
  EXPECT_FALSE(Has("CZ0P01V1.INT"));

  // No ladder file at all: every line counts as the first network.
  fs::remove(dir_ / "CZ0P01V1.KOP");
  Source("\n\"\"*** 0001 ***\nw E0.0\nq A0.0\n\n\"\"*** 0002 ***\nw E0.1\nqA0.1\n", "CZ0P01V1.OUT");
  EXPECT_EQ(CompileLadder(), 1);
  EXPECT_EQ(jobs::GetLdrCompilerErrorCount(), 0) << Transcript();
  // All operands carry network 1 although the text has two numbered headings: the numbers come
  // from the ladder file, not from the headings in the letter code.
  EXPECT_EQ(Slurp(dir_ / "CZ0P01V1.XREF"), "E0.0 1w\nA0.0 1q\nE0.1 1w\nA0.1 1q\n");
  EXPECT_TRUE(Has("CZ0P01V1.QXW.OBJ"));
}

// A program of two networks saved by the ladder editor: its ladder file and its letter code.
void SaveTwoNetworks(const fs::path& kop) {
  auto rung = [](const char* in, const char* out) {
    std::string d;
    auto r = std::make_unique<ladder::Rung>();
    EXPECT_TRUE(ladder::DefaultHost().InternalToDisplay(in, d));
    r->input = std::make_unique<ladder::Contact>(d);
    EXPECT_TRUE(ladder::DefaultHost().InternalToDisplay(out, d));
    r->coils.Add(d);
    return std::make_unique<ladder::Network>(std::move(r));
  };
  ladder::NetworkList list;
  // The networks are held in named variables because Add is called with an lvalue, not with the
  // temporary that rung returns.
  auto first = rung("E0.0", "A0.0"), second = rung("E0.1", "A0.1");
  list.Add(first);
  list.Add(second);
  std::string why;
  ASSERT_TRUE(ladder::SaveLadderFile(list, kop.string(), ladder::DefaultHost(), &why)) << why;
}

// The ladder file there but not read whole, beside a good letter code: the job says so once, with
// the file and why, in the log and the message window, claims no network for any line and fails
// with that one error, before the back end (no object, no cross reference). The file stays as it is.
enum class KopDamage { kNone, kCut, kGarbage, kMode000, kFolder };
struct KopRow {
  const char* name;
  KopDamage damage;
  const char* why;  // what follows "was not read: "
};
void PrintTo(const KopRow& r, std::ostream* os) { *os << r.name; }

// Adds the table's rows to the existing fixture, so the folder, the window and the helpers work as
// in the other ladder tests.
class LadderFileDamage : public StlJobTest, public ::testing::WithParamInterface<KopRow> {};

TEST_P(LadderFileDamage, SaidOnceWithTheReasonAndCounted) {
  const KopRow& row = GetParam();
  const fs::path kop = dir_ / "CZ0P01V1.KOP";
  SaveTwoNetworks(kop);
  // Kept outside the switch so that the damage object lives on through the compile; inside a case
  // it would be destroyed before the job starts.
  std::optional<zvktest::FileDamage> d;
  switch (row.damage) {
    case KopDamage::kNone: break;
    case KopDamage::kCut: d.emplace(zvktest::Damage::kTruncated, kop.string()); break;
    case KopDamage::kGarbage: d.emplace(zvktest::Damage::kGarbage, kop.string()); break;
    case KopDamage::kMode000: d.emplace(zvktest::Damage::kMode000, kop.string()); break;
    case KopDamage::kFolder:
      fs::remove(kop);
      fs::create_directory(kop);
      break;
  }
  // The content is noted before the job runs and compared at the end, to show that the job left
  // the file alone.
  const std::string there = d ? d->There() : "";
  EXPECT_EQ(CompileLadder(), 1);
  d.reset();
  const std::string said = " The ladder file " + kop.string() + " was not read: ";
  const std::string t = Transcript(), log = LogBody();
  // The undamaged row is the control. It shows that these two networks compile and get the numbers
  // 1 and 2, so the failures in the other rows come from the damage.
  if (row.damage == KopDamage::kNone) {
    EXPECT_EQ(jobs::GetLdrCompilerErrorCount(), 0) << t;
    EXPECT_EQ(t.find(said), std::string::npos) << t;
    EXPECT_EQ(Slurp(dir_ / "CZ0P01V1.XREF"), "E0.0 1w\nA0.0 1q\nE0.1 2w\nA0.1 2q\n");
    EXPECT_TRUE(Has("CZ0P01V1.QXW.OBJ"));
    return;
  }
  EXPECT_EQ(jobs::GetLdrCompilerErrorCount(), 1) << t;
  const std::size_t at = t.find("*" + said);
  ASSERT_NE(at, std::string::npos) << t;
  // The second search begins behind the first hit; the 1 skips the "*".
  EXPECT_EQ(t.find(said, at + 1 + said.size()), std::string::npos) << "said once: " << t;
  // Cuts out the reason between the fixed text and the line end. With the hit at 20, a fixed text
  // of 50 and the line end at 90, it starts at 71 and takes 19 characters.
  const std::string why = t.substr(at + 1 + said.size(), t.find("\r\n", at) - at - 1 - said.size());
  EXPECT_NE(why.find(row.why), std::string::npos) << t;
  // The log must give the same reason as the window, without the "*" that Transcript adds for
  // bold.
  EXPECT_NE(log.find(said + why + "\n"), std::string::npos) << log;
  EXPECT_NE(t.find("1 Error(s) in ladder diagram CZ0P01V1, "), std::string::npos) << t;
  EXPECT_FALSE(Has("CZ0P01V1.XREF")) << "no network numbers claimed";
  EXPECT_FALSE(Has("CZ0P01V1.QXW.OBJ")) << "no object from a compile that failed";
  EXPECT_FALSE(Has("CZ0P01V1.INT"));
  if (row.damage == KopDamage::kFolder) {
    EXPECT_TRUE(fs::is_directory(kop));
  } else {
    EXPECT_EQ(Slurp(kop), there) << "the job reads the ladder file, never writes it";
  }
}

// The texts are parts of the reason, not the whole of it. "of 2 networks" matches the number that
// SaveTwoNetworks wrote, so the two must change together.
const KopRow kKopRows[] = {
    {"Whole", KopDamage::kNone, ""},
    {"Cut", KopDamage::kCut, "of 2 networks"},
    {"Garbage", KopDamage::kGarbage, "is not a ladder file"},
    {"Mode000", KopDamage::kMode000, "Permission denied"},
    {"Folder", KopDamage::kFolder, "Is a directory"},
};

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(DamageTable, LadderFileDamage, ::testing::ValuesIn(kKopRows),
                         [](const ::testing::TestParamInfo<KopRow>& i) { return std::string(i.param.name); });

}  // namespace
