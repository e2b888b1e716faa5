// The download and update windows' start and end report against scripted neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "download/window_model.h"
#include "plat/resources.h"

using download::WindowModel;
using Outcome = download::WindowModel::Outcome;

namespace {

// Scripted services for WindowModel. The defaults describe a start with nothing to object to: a
// current project, the right platform and project on the controller, a UDP link and a worker that
// starts. Tests change single fields before or between calls and then read the counters and
// recorded texts.
struct Fake : download::WindowServices {
  // 0 lets the start go on. 1 and 2 make the download window ask about a make; a test that wants
  // the make to help sets this back to 0 before the second OnOK.
  int verdict = 0;
  std::uint32_t size = 1234;
  int makeStarted = 1, makeErrors = 0, makeKey = 1, updateBuilt = 1;
  bool downloadRun = true, tcpip = true;
  int login = 1;
  std::string platform = "QXW2", project = "DEMO";
  int ioMode = 0, comm = 2;
  bool workerStarts = true, workerRunning = false;
  bool workerHangs = false, copyOk = true;
  std::vector<unsigned> waits;  // the limits the end report waited with
  int workerResult = 0;
  std::deque<int> answers;  // message box answers in order
  // Each printed line goes into lines, and a bold one into bold as well, so a plain line is one
  // found only in the first.
  std::vector<std::string> asked, lines, bold;
  int makes = 0, copies = 0, workers = 0, cancels = 0, updateDeletes = 0, logouts = 0;

  int CheckProjectForDownload(download::CheckResults& out) override {
    out.downloadSize = size;
    return verdict;
  }
  int MakeProject() override {
    ++makes;
    return makeStarted;
  }
  int GetMakeErrorCount() override { return makeErrors; }
  int MakeKey() override { return makeKey; }
  int BuildUpdateRunFile() override { return updateBuilt; }
  bool DownloadRunExists() override { return downloadRun; }
  bool CopyRunFileToDownloadRun() override {
    ++copies;
    return copyOk;
  }
  void DeleteUpdateFile() override { ++updateDeletes; }
  bool ProjectHasTcpIpDriver() override { return tcpip; }
  void PlayDownloadSound() override {}
  int StartLogin() override { return login; }
  std::string RemoteKernelPlatform() override { return platform; }
  int IsInIOMode() override { return ioMode; }
  std::string RemoteKernelProject() override { return project; }
  int UsedCommPlatform() override { return comm; }
  void Logout() override { ++logouts; }
  // The worker never ends by itself: a test clears workerRunning to let it finish, with
  // workerResult as its result. A refused start still counts in workers.
  bool StartWorker(const download::CheckResults&) override {
    ++workers;
    workerRunning = workerStarts;
    return workerStarts;
  }
  bool WorkerRunning() override { return workerRunning; }
  // A willing worker ends at once with kTerminated. A hanging one keeps running and leaves
  // workerResult untouched, so the model cannot take its result from there.
  void CancelWorker() override {
    ++cancels;
    if (workerHangs) return;
    workerResult = download::kTerminated;
    workerRunning = false;
  }
  // Returns at once and only records the limit, so a test of a long wait takes no time.
  bool WaitForWorker(unsigned ms) override {
    waits.push_back(ms);
    return !workerRunning;
  }
  int WorkerResult() override { return workerResult; }
  void Print(const std::string& t, bool b) override {
    lines.push_back(t);
    if (b) bold.push_back(t);
  }
  // Scripted answers are used up first; after that each box gets the default button its flags
  // name. A test that scripts nothing can still check that a box appeared.
  int Ask(const std::string& t, unsigned flags) override {
    asked.push_back(t);
    if (answers.empty()) return plat::MessageBoxDefault(flags);
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  int Count(const std::string& t) const { return static_cast<int>(std::count(lines.begin(), lines.end(), t)); }
};

const std::string kNoMake =
    "WARNING: No new Project Make performed. Using old project run-time file and settings.\r\n";

// OnCancel also serves as the normal end: with the worker finished and its result 0 it reports
// completion and keeps the run file as Download.RUN through one copy.
TEST(DownloadWindow, CurrentProjectDownloadsWithoutAQuestion) {
  Fake f;
  WindowModel w(false, "DEMO", "QXW2", f);
  ASSERT_TRUE(w.OnInit());
  EXPECT_EQ(w.Status(), "DEMO");
  EXPECT_EQ(w.OnOK(), Outcome::Running);
  EXPECT_TRUE(f.asked.empty());
  EXPECT_EQ(f.Count("\r\nmaximum download Size: 1234 Bytes (including all drivers etc.)\r\n"), 1);
  f.workerRunning = false;
  EXPECT_EQ(w.OnCancel(), download::kComplete);
  EXPECT_EQ(f.Count("\r\nDownload complete\r\n"), 1);
  EXPECT_EQ(f.copies, 1);
}

// OnOK is called twice around a make. The first call asks, starts the make and returns
// WaitingForMake; the second checks again and either goes on or closes. Each block sets the fake's
// verdict and make errors as that second call is to find them.
TEST(DownloadWindow, MakeQuestionAndResume) {
  {  // No: the old run file goes, the warning comes twice.
    Fake f;
    f.verdict = 1;
    f.answers = {plat::IDNO};
    WindowModel w(false, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::Running);
    f.workerRunning = false;
    w.OnCancel();
    // Once at the start and once more in the end report.
    EXPECT_EQ(f.Count(kNoMake), 2);
    EXPECT_EQ(f.makes, 0);
  }
  {  // Yes: a make; it reports errors, so the window closes without more.
    Fake f;
    f.verdict = 1;
    f.answers = {plat::IDYES};
    WindowModel w(false, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::WaitingForMake);
    EXPECT_TRUE(w.ResumedAfterMakeForTesting());
    f.makeErrors = 2;
    const auto before = f.lines.size();
    EXPECT_EQ(w.OnOK(), Outcome::Closed);
    EXPECT_EQ(f.lines.size(), before);
    EXPECT_EQ(f.workers, 0);
  }
  {  // A good make resumes into the download.
    Fake f;
    f.verdict = 2;
    f.answers = {plat::IDYES};
    WindowModel w(false, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::WaitingForMake);
    // The make has brought the project up to date, so the second check passes.
    f.verdict = 0;
    EXPECT_EQ(w.OnOK(), Outcome::Running);
  }
  {  // Still incomplete after the make.
    Fake f;
    f.verdict = 2;
    f.answers = {plat::IDYES};
    WindowModel w(false, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::WaitingForMake);
    // The verdict is still 2. The second call must give up with an error rather than start another
    // make, or the window would go round for ever.
    EXPECT_EQ(w.OnOK(), Outcome::Closed);
    EXPECT_EQ(f.Count("ERROR: The project is not recent or incomplete.  A new Project Build is required.\r\n"), 1);
  }
  {  // Cancel to the question.
    Fake f;
    f.verdict = 1;
    f.answers = {plat::IDCANCEL};
    WindowModel w(false, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::Cancelled);
    EXPECT_EQ(w.OnCancel(), download::kTerminated);
    EXPECT_EQ(f.Count("\r\nDownload manually terminated\r\n"), 1);
  }
}

// Each case spoils one condition of a start that would otherwise run. Cancelled goes with a result
// that the end report explains; Closed leaves the result at 0, except where the thread cannot
// start. The TCP/IP driver matters only on a UDP link, so the same project passes with comm set to
// 1.
TEST(DownloadWindow, ControllerChecksStopBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<void(Fake&)> set;
    Outcome outcome;
    int result;
  } cases[] = {
      {"other platform", [](Fake& f) { f.platform = "TQ1Y"; }, Outcome::Cancelled, download::kWrongPlatform},
      {"remote-IO mode", [](Fake& f) { f.ioMode = 1; }, Outcome::Cancelled, download::kIoMode},
      {"login fails", [](Fake& f) { f.login = 0; }, Outcome::Closed, 0},
      {"other project, No", [](Fake& f) { f.project = "OTHER"; f.answers = {plat::IDNO}; }, Outcome::Cancelled,
       download::kTerminated},
      {"other project, Yes", [](Fake& f) { f.project = "OTHER"; f.answers = {plat::IDYES}; }, Outcome::Running, 0},
      {"UDP without TCP/IP driver, Cancel", [](Fake& f) { f.tcpip = false; f.answers = {plat::IDCANCEL}; },
       Outcome::Cancelled, download::kTerminated},
      {"serial without TCP/IP driver", [](Fake& f) { f.tcpip = false; f.comm = 1; }, Outcome::Running, 0},
      {"size 0", [](Fake& f) { f.size = 0; }, Outcome::Closed, 0},
      {"no thread", [](Fake& f) { f.workerStarts = false; }, Outcome::Closed, download::kNoThread},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake f;
    c.set(f);
    WindowModel w(false, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), c.outcome);
    EXPECT_EQ(w.Result(), c.result);
    // Both parts are needed: with "no thread" the start was tried, so workers is 1, but nothing
    // runs.
    EXPECT_EQ(f.workers > 0 && f.workerRunning, c.outcome == Outcome::Running);
  }
}

// The run file may be kept as Download.RUN only after a complete download. Later updates build on
// that file, so each failed or cancelled end here must leave copies at 0.
TEST(DownloadWindow, EndReportTexts) {
  {
    Fake f;
    f.platform = "TQ1Y";
    WindowModel w(false, "DEMO", "QXW2", f);
    w.OnOK();
    EXPECT_EQ(w.OnCancel(), download::kWrongPlatform);
    EXPECT_EQ(f.Count("The controller is not of the project's controller type."), 1);
    // One box for the start and the end report together.
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.copies, 0);
  }
  {
    Fake f;
    WindowModel w(false, "DEMO", "QXW2", f);
    w.OnOK();
    f.workerRunning = false;
    // A number without a text of its own is put into the general failure line and returned
    // unchanged.
    f.workerResult = 99;
    EXPECT_EQ(w.OnCancel(), 99);
    EXPECT_EQ(f.Count("\r\nDownload failed with error 99.\r\n"), 1);
    EXPECT_EQ(f.copies, 0);
  }
  {  // Cancel while the window waits for its make: nothing went, so nothing is reported complete.
    Fake f;
    f.verdict = 2;
    f.answers = {plat::IDYES};
    WindowModel w(false, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::WaitingForMake);
    // No worker was started and the fake's workerResult is 0, which taken alone would read as
    // complete. The model has to know that it was still waiting.
    EXPECT_EQ(w.OnCancel(), download::kTerminated);
    EXPECT_EQ(f.copies, 0);
    EXPECT_EQ(f.Count("\r\nDownload complete\r\n"), 0);
    EXPECT_EQ(f.Count("\r\nDownload manually terminated\r\n"), 1);
  }
  {  // Cancel while the worker runs: it is stopped and waited for.
    Fake f;
    WindowModel w(false, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::Running);
    EXPECT_EQ(w.OnCancel(), download::kTerminated);
    EXPECT_EQ(f.cancels, 1);
    EXPECT_EQ(f.copies, 0);
    EXPECT_EQ(f.Count("\r\nDownload manually terminated\r\n"), 1);
  }
}

// The update is stricter than the download. Without Download.RUN it does not open, and where the
// download asks about another project on the controller, the update refuses without a question.
TEST(UpdateWindow, DiffersFromTheDownloadWhereThePartSays) {
  {
    Fake f;
    f.downloadRun = false;
    WindowModel w(true, "DEMO", "QXW2", f);
    EXPECT_FALSE(w.OnInit());
    EXPECT_EQ(f.asked, (std::vector<std::string>{"A new (or first) download is required."}));
  }
  {  // Not recent: a make without a question.
    Fake f;
    f.verdict = 1;
    WindowModel w(true, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::WaitingForMake);
    EXPECT_TRUE(f.asked.empty());
    EXPECT_EQ(w.OnOK(), Outcome::Closed) << "still not recent after the make";
  }
  // An empty name, a controller without a project, counts as another project too.
  for (const char* remote : {"", "OTHER"}) {
    Fake f;
    f.project = remote;
    WindowModel w(true, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::Cancelled);
    EXPECT_EQ(w.Result(), download::kOtherProject);
    EXPECT_TRUE(f.asked.empty());
    const std::string line = std::string("ERROR: Controller currently contains another project (") + remote +
                             "). The remote and current project names differ.\r\n";
    EXPECT_EQ(f.bold, std::vector<std::string>{line}) << "this line is bold in the update too";
    // Cleared so that the checks below see only what OnCancel prints.
    f.lines.clear();
    f.bold.clear();
    w.OnCancel();
    EXPECT_FALSE(f.lines.empty());
    EXPECT_TRUE(f.bold.empty()) << "the update's result lines are plain";
  }
  {
    Fake f;
    // Without an update file there is nothing to send, so the window closes.
    f.updateBuilt = 0;
    WindowModel w(true, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::Closed);
  }
  {
    Fake f;
    WindowModel w(true, "DEMO", "QXW2", f);
    EXPECT_EQ(w.OnOK(), Outcome::Running);
    EXPECT_EQ(f.Count("\r\nUpdate Size: 1234 Bytes\r\n"), 1);
    f.workerRunning = false;
    EXPECT_EQ(w.OnCancel(), 0);
    EXPECT_EQ(f.Count("\r\nUpdate complete\r\n"), 1);
    // The update file has served its purpose once the end is reported, and the new run file
    // becomes the base for the next update.
    EXPECT_EQ(f.updateDeletes, 1);
    EXPECT_EQ(f.copies, 1);
  }
}

// The update prints the lines of its start bold where the download does (not recent after the
// make, another project, no TCP/IP driver, size 0, no thread), the failed login and its result
// lines plain.
TEST(UpdateWindow, BoldAndPlainLines) {
  // A size of 0 is reported with this same text. It differs from the download's line, which starts
  // with "ERROR: " and has two spaces between its sentences, and Count compares whole strings.
  const std::string notRecent = "The project is not recent or incomplete. A new Project Build is required.\r\n";
  const std::string noThread = "ERROR: Could not start update.\r\nCould not create a update thread.\r\n";
  const std::string noTcpIp = "WARNING: The project you are downloading has no TCP/IP driver configured.\r\n";
  const std::string noAccess = "ERROR: Cannot access controller.\r\n";
  struct Case {
    const char* name;
    std::function<void(Fake&)> set;
    std::string line;
    bool bold;
  } cases[] = {
      {"not recent after the make", [](Fake& f) { f.verdict = 1; }, notRecent, true},
      {"size 0", [](Fake& f) { f.size = 0; }, notRecent, true},
      {"no thread", [](Fake& f) { f.workerStarts = false; }, noThread, true},
      {"no TCP/IP driver", [](Fake& f) { f.tcpip = false; }, noTcpIp, true},
      {"login fails", [](Fake& f) { f.login = 0; }, noAccess, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake f;
    c.set(f);
    WindowModel w(true, "DEMO", "QXW2", f);
    // Only the first case gets here twice; its verdict stays 1, so the line appears on the second
    // call. The others print theirs during the first.
    if (w.OnOK() == Outcome::WaitingForMake) w.OnOK();  // resumed, still not recent
    EXPECT_EQ(f.Count(c.line), 1);
    EXPECT_EQ(std::count(f.bold.begin(), f.bold.end(), c.line), c.bold ? 1 : 0);
  }
}

// The end report waits two minutes for a worker that does not end, then ends regardless: nothing
// counts as downloaded.
TEST(DownloadWindow, EndReportWaitsTwoMinutesAtMost) {
  for (bool update : {false, true}) {
    SCOPED_TRACE(update ? "update" : "download");
    Fake f;
    WindowModel w(update, "DEMO", "QXW2", f);
    ASSERT_EQ(w.OnOK(), Outcome::Running);
    // Set after OnOK, so the worker starts normally and hangs only when it is cancelled.
    f.workerHangs = true;
    f.workerResult = 0;
    EXPECT_EQ(w.OnCancel(), download::kTerminated);
    EXPECT_EQ(f.cancels, 1);
    EXPECT_EQ(f.waits, std::vector<unsigned>{120000u});
    EXPECT_EQ(f.copies, 0);
    EXPECT_EQ(f.Count(update ? "\r\nUpdate manually terminated\r\n" : "\r\nDownload manually terminated\r\n"), 1);
  }
}

// A download whose run file cannot be kept as Download.RUN does not claim completion.
TEST(DownloadWindow, FailedCopyOfTheRunFileIsReported) {
  const std::string failed =
      "\r\nERROR: Project.RUN could not be copied to Download.RUN. The next update needs a new download.\r\n";
  for (bool update : {false, true}) {
    SCOPED_TRACE(update ? "update" : "download");
    Fake f;
    f.copyOk = false;
    WindowModel w(update, "DEMO", "QXW2", f);
    ASSERT_EQ(w.OnOK(), Outcome::Running);
    f.workerRunning = false;
    w.OnCancel();
    EXPECT_EQ(f.copies, 1);
    EXPECT_EQ(f.Count(update ? "\r\nUpdate complete\r\n" : "\r\nDownload complete\r\n"), 0);
    EXPECT_EQ(f.Count(failed), 1);
    EXPECT_EQ(std::count(f.bold.begin(), f.bold.end(), failed), update ? 0 : 1);
    ASSERT_FALSE(f.asked.empty());
    EXPECT_EQ(f.asked.back(), failed);
  }
}

}  // namespace
