// The download and update sequences stepped by a scripted controller and transfer engine, without
// a thread: which commands go out in which order, and how each step ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "core/util.h"
#include "download/sequence.h"

namespace fs = std::filesystem;
using download::ReplyKind;
using download::Sequence;
using download::SequenceSetup;

namespace {

// One scripted controller answer, handed to Sequence::OnReply. Left as constructed it is a
// successful reply with an empty text.
struct Answer {
  ReplyKind kind = ReplyKind::Reply;
  std::string text;
};

// The PC-side time the file lists carry, 7 January 2026 09:05:10. FileTime builds controller times
// around the same second, so the difference between the two is just its delta.
const std::time_t kListed = core::MakeRemoteTime(2026, 1, 7, 9, 5, 10);

// "=size,07.01.2026,09:05:ss", the controller's time delta seconds from the listed one.
std::string FileTime(unsigned size, int delta) {
  // The delta is added to second 10 without a carry into the minutes, so it must stay between -10
  // and 49: -4 gives 09:05:06, -2 gives 09:05:08.
  char t[80];
  std::snprintf(t, sizeof t, "=%u,07.01.2026,09:05:%02d", size, 10 + delta);
  return t;
}

// A controller that answers everything as a healthy QXW2 with drives ABCD does; tests replace
// single answers.
struct Harness : download::SequencePort {
  // A name that is not in the map is answered with the error "File not found"; tests express a
  // missing file by leaving it out.
  std::map<std::string, std::string> files;  // controller file -> "FT" answer
  // nullopt leaves the default answer in place. SendCommand may call this more than once for a
  // single command, so it must give the same answer each time and keep no count.
  std::function<std::optional<Answer>(const std::string&)> override;
  // Gets destination, source and direction. It runs once for each transfer that has started, so
  // unlike override it may count its calls. Left unset, transfers complete with 0.
  std::function<int(const std::string&, const std::string&, int)> transferCode;  // completion code
  // With a value other than 0 StartTransfer refuses at once with this code, and no completion
  // event follows.
  int transferStartResult = 0;
  std::vector<std::string> sent, printed, statuses;
  std::vector<std::string> transfers;  // "dest<-src/dir"
  std::vector<int> progress;
  bool stopped = false;
  std::time_t now = 1000;

  // Replies, transfer completions and timers wait here until Run delivers them. A port call
  // therefore never calls back into the Sequence that is just making it, and events arrive in the
  // order in which they were caused.
  std::deque<std::function<void(Sequence&)>> pending;

  int SendCommand(const std::string& c, unsigned) override {
    sent.push_back(c);
    // The answer is worked out on delivery, not on sending. The lambda holds a pointer to the
    // harness, so the harness must outlive the run.
    pending.push_back([this, c](Sequence& s) {
      Answer a = Answer{ReplyKind::Reply, Default(c)};
      if (override)
        if (auto o = override(c)) a = *o;
      // A file time query is answered from the map: "FTA:\TWO.DRV" looks up "A:\TWO.DRV". Asking
      // override again here lets a test's own answer win over the map.
      if (c.rfind("FT", 0) == 0 && !(override && override(c))) {
        auto it = files.find(c.substr(2));
        a = it == files.end() ? Answer{ReplyKind::Error, "File not found"} : Answer{ReplyKind::Reply, it->second};
      }
      // A controller that restarts falls silent, so a time-out is the healthy answer here and lets
      // the sequence end with kComplete.
      if (c == "L_BOOT" && !(override && override(c))) a = Answer{ReplyKind::Timeout, ""};
      s.OnReply(a.kind, a.text);
    });
    return 0;
  }
  // The serial port check accepts "=12" for port '1', while a test that answers "=2" gets
  // kNoCiPort. "ABCD" is what checkDrives is held against and what wildcard deletes go through. A
  // command not named here succeeds with a single space.
  static std::string Default(const std::string& c) {
    if (c == "L?") return "QXW2,$10A,DEMO,B:\\PROJECT.RUN,";
    if (c == "LV") return "=12";
    if (c == "FP") return "ABCD";
    if (c == "LU" || c.rfind("LU", 0) == 0) return "=1";
    return " ";
  }
  int StartTransfer(const std::string& d, const std::string& src, int dir) override {
    // Recorded before the start can be refused, so refused tries show up in the list too.
    transfers.push_back(d + "<-" + src + "/" + std::to_string(dir));
    if (transferStartResult != 0) return transferStartResult;
    // Progress and completion come in one event. A cancel can fall before both of them, while the
    // transfer counts as started, but not between them.
    pending.push_back([this, d, src, dir](Sequence& s) {
      s.OnTransferProgress(50);
      int code = transferCode ? transferCode(d, src, dir) : 0;
      s.OnTransferDone(code);
    });
    return 0;
  }
  void StopTransfer() override { stopped = true; }
  void Print(const std::string& t) override { printed.push_back(t); }
  void Status(const std::string& t) override { statuses.push_back(t); }
  void Progress(int p) override { progress.push_back(p); }
  void StartTimer(unsigned) override {
    // The length of the wait is ignored and the expiry goes into the queue like any other event,
    // so pauses cost the test no time.
    pending.push_back([](Sequence& s) { s.OnTimer(); });
  }
  std::time_t Now() override { return now; }

  // Starts the sequence and feeds it one event at a time until it finishes. cancelWhen is asked
  // before each event; once it says true, OnCancel is called and no further event is delivered, so
  // the sequence must end within that call. The bound of 2000 events turns an endless retry into a
  // failed expectation, and a queue that runs empty before the end fails the same way.
  int Run(Sequence& s, std::function<bool(Sequence&)> cancelWhen = {}) {
    s.Start();
    for (int n = 0; n < 2000 && !s.Finished() && !pending.empty(); ++n) {
      if (cancelWhen && cancelWhen(s)) {
        s.OnCancel();
        break;
      }
      // Taken off the queue before it runs, since handling it usually appends the next event.
      auto e = pending.front();
      pending.pop_front();
      e(s);
    }
    EXPECT_TRUE(s.Finished()) << "the sequence stopped without an end";
    return s.GetResult();
  }
  bool Printed(const std::string& t) const { return std::find(printed.begin(), printed.end(), t) != printed.end(); }
  // Keeps the order of sending, so a test can compare a whole group of commands, such as all
  // deletes with "FD".
  std::vector<std::string> SentStartingWith(const std::string& p) const {
    std::vector<std::string> out;
    for (auto& c : sent)
      if (c.rfind(p, 0) == 0) out.push_back(c);
    return out;
  }
};

// A UDP download that reaches kComplete with the harness's default answers. Tests change single
// fields of it, so a new value here reaches nearly all of them.
SequenceSetup Basic() {
  SequenceSetup s;
  s.udpLink = true;
  s.platform = "QXW2";
  s.platformClass = 0;
  s.target = "QXW2";
  // The major number sits in the high byte: 2 * 256 + 25 = 537. With this version the serial port
  // check asks LV; the old-kernel cases use 533 and get by without it.
  s.kernelVersion = 2 * 256 + 25;
  s.kernelComPort = '1';
  s.checkDrives = "AB";
  s.controllerRunFile = "B:\\PROJECT.RUN";
  // The sum of the sizes that lead the two transfer entries, 200 + 100. Progress is measured
  // against it, so the two must agree for the last value to be 100.
  s.downloadSize = 300;
  s.projectFolder = "/tmp";
  s.list.transfer = {"200,0,B:\\PROJECT.RUN /p/Project.RUN", "100,0,B:\\PROJECT.ZIP /p/Project.ZIP"};
  return s;
}

// The length is clamped, so a run that sent too few commands fails the comparison instead of
// reading past the end.
std::vector<std::string> Head(const std::vector<std::string>& v, std::size_t n) {
  return {v.begin(), v.begin() + static_cast<long>(std::min(n, v.size()))};
}

// Checks only the first commands, up to FP, and then the reload as the last one. Stopping the
// project takes S, LS=3 and MF=0; on a serial link with stopPrograms as well, Y! takes the place
// of S and LS=3. LV belongs to the serial link and comes after the stop commands and before FP.
TEST(Sequence, PreparationStepsFollowLinkAndStopSettings) {
  struct Case {
    const char* name;
    bool udp, stopProject, stopPrograms;
    std::vector<std::string> head;
  } cases[] = {
      {"udp plain", true, false, false, {"L?", "FP"}},
      {"udp stop project", true, true, false, {"L?", "S", "LS=3", "MF=0", "FP"}},
      {"udp stop programs: no unload, no port check", true, false, true, {"L?", "FP"}},
      {"serial plain checks the port", false, false, false, {"L?", "LV", "FP"}},
      {"serial stop project", false, true, false, {"L?", "S", "LS=3", "MF=0", "LV", "FP"}},
      {"serial stop programs unloads", false, true, true, {"L?", "Y!", "MF=0", "LV", "FP"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceSetup s = Basic();
    s.udpLink = c.udp;
    s.stopProject = c.stopProject;
    s.stopPrograms = c.stopPrograms;
    Harness h;
    Sequence seq(s, h);
    EXPECT_EQ(h.Run(seq), download::kComplete);
    EXPECT_EQ(Head(h.sent, c.head.size()), c.head);
    EXPECT_EQ(h.sent.back(), "LPB:\\PROJECT.RUN");
    EXPECT_EQ(h.progress.back(), 100);
  }
}

// sentCount pins down the retries, because each command passes through the harness. Three unusable
// answers to L? give 3; one L? and three FP give 4; L?, FP and two LP give 4. A drive missing from
// the FP answer is final at the first try, hence 2.
TEST(Sequence, ControllerChecksEndWithTheirNumbers) {
  struct Case {
    const char* name;
    std::function<void(SequenceSetup&)> setup;
    std::function<std::optional<Answer>(const std::string&)> answer;
    int result;
    std::size_t sentCount;  // commands sent in all
  } cases[] = {
      {"other platform three times", nullptr,
       [](const std::string& c) -> std::optional<Answer> {
         if (c == "L?") return Answer{ReplyKind::Reply, "TQ1Y,$10A,DEMO,"};
         return std::nullopt;
       },
       download::kWrongPlatform, 3},
      {"no answer to L?", nullptr,
       [](const std::string& c) -> std::optional<Answer> {
         if (c == "L?") return Answer{ReplyKind::Timeout, ""};
         return std::nullopt;
       },
       download::kCommFailed, 3},
      {"serial reply with CR LF in front is accepted",
       [](SequenceSetup& s) { s.udpLink = false; },
       [](const std::string& c) -> std::optional<Answer> {
         // The line break in front must be skipped before the platform is compared. The LV answer
         // is then understood as well, and it names port 2 where the setup wants '1', so the case
         // ends with kNoCiPort after two commands.
         if (c == "L?") return Answer{ReplyKind::Reply, "\r\nQXW2,$10A,DEMO,"};
         if (c == "LV") return Answer{ReplyKind::Reply, "\r\n=2"};
         return std::nullopt;
       },
       download::kNoCiPort, 2},
      {"drive missing", [](SequenceSetup& s) { s.checkDrives = "AE"; },
       [](const std::string&) -> std::optional<Answer> { return std::nullopt; }, download::kMissingDrive, 2},
      {"FP garbage three times", nullptr,
       [](const std::string& c) -> std::optional<Answer> {
         if (c == "FP") return Answer{ReplyKind::Reply, "=1"};
         return std::nullopt;
       },
       download::kCommFailed, 4},
      {"old kernel, port matches the class digit",
       [](SequenceSetup& s) {
         s.udpLink = false;
         // 533 is 2 * 256 + 21. No LV goes out for it; the port digit is held against
         // platformClass 0 instead. '0' passes and leads to L?, FP and LP, three commands; '1' in
         // the next case ends after L? alone.
         s.kernelVersion = 533;
         s.kernelComPort = '0';
       },
       [](const std::string&) -> std::optional<Answer> { return std::nullopt; }, download::kComplete, 3},
      {"old kernel, port does not match",
       [](SequenceSetup& s) {
         s.udpLink = false;
         s.kernelVersion = 533;
         s.kernelComPort = '1';
       },
       [](const std::string&) -> std::optional<Answer> { return std::nullopt; }, download::kNoCiPort, 1},
      {"dead link in the middle ends at once",
       [](SequenceSetup& s) { s.stopProject = true; },
       [](const std::string& c) -> std::optional<Answer> {
         // A dead link is not retried, unlike a time-out: L?, S and LS=3 go out once each and
         // nothing follows.
         if (c == "LS=3") return Answer{ReplyKind::DeadLink, ""};
         return std::nullopt;
       },
       download::kCommFailed, 3},
      {"reload refused twice", nullptr,
       [](const std::string& c) -> std::optional<Answer> {
         if (c.rfind("LP", 0) == 0) return Answer{ReplyKind::Error, "Invalid run file"};
         return std::nullopt;
       },
       download::kCommFailed, 4},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceSetup s = Basic();
    if (c.setup) c.setup(s);
    Harness h;
    h.override = c.answer;
    Sequence seq(s, h);
    EXPECT_EQ(h.Run(seq), c.result);
    EXPECT_EQ(h.sent.size(), c.sentCount);
  }
}

// FP reports A, B and C, so each "*:" entry becomes up to three deletes. B:\PROJECT.RUN is in the
// transfer list and is left out, which keeps the run file on its drive until the new one replaces
// it. "File not found" settles a delete at the first try, while the time-out for OLD.DAT brings
// one repeat. Neither stops the download.
TEST(Sequence, WildcardDeletesVisitEveryDriveButNeverAFileTheListSendsAgain) {
  SequenceSetup s = Basic();
  s.list.deleteFiles = {"*:\\PROJECT.SAV", "*:\\PROJECT.RUN", "C:\\OLD.DAT"};
  Harness h;
  h.override = [](const std::string& c) -> std::optional<Answer> {
    if (c == "FP") return Answer{ReplyKind::Reply, "ABC"};
    if (c == "FDC:\\OLD.DAT") return Answer{ReplyKind::Timeout, ""};
    if (c.rfind("FD", 0) == 0) return Answer{ReplyKind::Error, "File not found"};
    return std::nullopt;
  };
  Sequence seq(s, h);
  EXPECT_EQ(h.Run(seq), download::kComplete);
  std::vector<std::string> want = {"FDA:\\PROJECT.SAV", "FDB:\\PROJECT.SAV", "FDC:\\PROJECT.SAV",
                                   "FDA:\\PROJECT.RUN", "FDC:\\PROJECT.RUN", "FDC:\\OLD.DAT", "FDC:\\OLD.DAT"};
  EXPECT_EQ(h.SentStartingWith("FD"), want);
  EXPECT_TRUE(h.Printed("Delete remote file A:\\PROJECT.SAV.\r\n"));
}

// A driver 2 seconds older than listed is within the tolerance and stays; one 4 seconds older is
// sent. A size of 11 against the listed 10 is enough by itself, even with equal times, and so is a
// missing file. The file under checkFileExists is 4 seconds older as well, but that list only
// reports and sends nothing. Drivers go out before the TRANSFERFILE entries.
TEST(Sequence, FileChecksAndTheThreeSecondTolerance) {
  SequenceSetup s = Basic();
  s.newDrivers = true;
  s.list.checkFileExists = {std::to_string(kListed) + ",A:\\ZVKPCR22.EXE"};
  s.list.transferNewer = {"10," + std::to_string(kListed) + ",A:\\TWO.DRV /p/TWO.DRV",
                          "10," + std::to_string(kListed) + ",A:\\FOUR.DRV /p/FOUR.DRV",
                          "10," + std::to_string(kListed) + ",A:\\SIZE.DRV /p/SIZE.DRV",
                          "10," + std::to_string(kListed) + ",A:\\GONE.DRV /p/GONE.DRV"};
  Harness h;
  h.files = {{"A:\\ZVKPCR22.EXE", FileTime(5000, -4)},
             {"A:\\TWO.DRV", FileTime(10, -2)},
             {"A:\\FOUR.DRV", FileTime(10, -4)},
             {"A:\\SIZE.DRV", FileTime(11, 0)}};
  Sequence seq(s, h);
  EXPECT_EQ(h.Run(seq), download::kComplete);
  EXPECT_TRUE(h.Printed("\r\nINFO: File A:\\ZVKPCR22.EXE on the remote controller is older than the locally stored file.\r\n"));
  std::vector<std::string> want = {"A:\\FOUR.DRV<-/p/FOUR.DRV/0", "A:\\SIZE.DRV<-/p/SIZE.DRV/0",
                                   "A:\\GONE.DRV<-/p/GONE.DRV/0", "B:\\PROJECT.RUN<-/p/Project.RUN/0",
                                   "B:\\PROJECT.ZIP<-/p/Project.ZIP/0"};
  EXPECT_EQ(h.transfers, want);
  EXPECT_EQ(h.SentStartingWith("FTA:\\GONE.DRV").size(), 4u) << "a missing file is asked four times";
  // A newer driver was sent: the controller reboots instead of reloading.
  EXPECT_TRUE(seq.RebootFlagForTesting());
  EXPECT_EQ(h.sent.back(), "L_BOOT");
  EXPECT_EQ(h.SentStartingWith("LP").size(), 0u);
}

// The same differences as above, but newDrivers is not set: each driver gets an INFO line and no
// transfer, and the run ends with a reload instead of a reboot.
TEST(Sequence, WithoutNewDriversAnOlderDriverIsReportedAndSkipped) {
  SequenceSetup s = Basic();
  s.list.transferNewer = {"10," + std::to_string(kListed) + ",A:\\FOUR.DRV /p/FOUR.DRV",
                          "10," + std::to_string(kListed) + ",A:\\SIZE.DRV /p/SIZE.DRV"};
  // 300 for the transfer list plus 10 for each of the two drivers. Skipped drivers must still be
  // counted as done, or the progress would stop short of 100.
  s.downloadSize = 320;
  Harness h;
  h.files = {{"A:\\FOUR.DRV", FileTime(10, -4)}, {"A:\\SIZE.DRV", FileTime(12, 0)}};
  Sequence seq(s, h);
  EXPECT_EQ(h.Run(seq), download::kComplete);
  EXPECT_EQ(h.transfers.size(), 2u) << "only the TRANSFERFILE list";
  EXPECT_TRUE(h.Printed("\r\nINFO: File A:\\FOUR.DRV on the remote controller is older than the locally stored file.\r\n"));
  EXPECT_TRUE(h.Printed("INFO: File A:\\SIZE.DRV on the controller is different in size than the locally stored file.\r\n"));
  EXPECT_EQ(h.sent.back(), "LPB:\\PROJECT.RUN");
  EXPECT_EQ(h.progress.back(), 100);
}

// The harness has no files, so the FT query fails. Only a missing file ends the run; one that is
// merely too old gets an INFO line. The end comes before the first transfer, so the controller
// keeps its old files.
TEST(Sequence, MissingRequiredFileEndsWithTen) {
  SequenceSetup s = Basic();
  s.list.checkFileExists = {std::to_string(kListed) + ",A:\\ZVKPCR22.EXE"};
  Harness h;
  Sequence seq(s, h);
  EXPECT_EQ(h.Run(seq), download::kMissingFile);
  EXPECT_TRUE(h.Printed("\r\nERROR: File A:\\ZVKPCR22.EXE on the remote controller is missing.\r\n"));
  EXPECT_TRUE(h.transfers.empty());
}

struct TempDir {
  TempDir() {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // string literal.
    char t[] = "/tmp/zvk-seq-XXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() {
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // program from within a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the sequence reads it.
  void Put(const std::string& name, const std::string& bytes) const { std::ofstream(path / name, std::ios::binary) << bytes; }
  fs::path path;
};

// With equal sizes the answer to FT cannot settle the matter, so the sequence fetches the
// controller's file into a temporary one and compares the bytes: "abd" against "abc" is sent,
// "abc" is not. Another size or a missing file leads to sending too. The list entry carries a size
// but no time, so the date in the FT answer has no part in it.
TEST(Sequence, ModifiedFilesAreComparedByContent) {
  TempDir dir;
  dir.Put("STARTUP.BAT", "abc");
  const std::string pc = (dir.path / "STARTUP.BAT").string();
  struct Case {
    const char* name;
    std::string ftAnswer;  // "" = missing
    std::string controllerBytes;
    bool sent;
  } cases[] = {{"same bytes", "=3,01.01.2026,00:00:00", "abc", false},
               {"same size, other bytes", "=3,01.01.2026,00:00:00", "abd", true},
               {"other size", "=4,01.01.2026,00:00:00", "", true},
               {"missing", "", "", true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceSetup s = Basic();
    s.projectFolder = dir.path.string();
    s.list.transferModified = {"3,B:\\STARTUP.BAT " + pc};
    Harness h;
    if (!c.ftAnswer.empty()) h.files["B:\\STARTUP.BAT"] = c.ftAnswer;
    std::string uploaded;
    h.transferCode = [&](const std::string& d, const std::string&, int dir) {
      // Direction 1 goes from the controller to the PC, so the destination is a local file. The
      // script writes it in place of the engine.
      if (dir == 1) {
        std::ofstream(d, std::ios::binary) << c.controllerBytes;
        uploaded = d;
      }
      return 0;
    };
    Sequence seq(s, h);
    EXPECT_EQ(h.Run(seq), download::kComplete);
    const std::string modified = "B:\\STARTUP.BAT<-" + pc + "/0";
    EXPECT_EQ(std::count(h.transfers.begin(), h.transfers.end(), modified), c.sent ? 1 : 0);
    // A modified file that was sent asks for a reboot, as a newer driver does.
    EXPECT_EQ(seq.RebootFlagForTesting(), c.sent);
    if (!uploaded.empty()) {
      // The name is made from Now(), which the harness holds at 1000, and the file lies in the
      // project folder.
      EXPECT_EQ(uploaded, (dir.path / "_1000.tmp").string());
      EXPECT_FALSE(fs::exists(uploaded)) << "the temporary file is removed";
    }
  }
}

// A failed transfer gets one repeat. With a failure at the first call only, the two listed files
// need 3 transfers. With code 8 each time, the first file is tried twice, the second is never
// reached, and the result is kTransferBase + 8. A refused start is reported by the same rule, here
// as kTransferBase + 3.
TEST(Sequence, TransferFailuresRepeatOnceThenEndWithFiftyPlusCode) {
  SequenceSetup s = Basic();
  {
    Harness h;
    int calls = 0;
    h.transferCode = [&](const std::string&, const std::string&, int) { return ++calls == 1 ? 7 : 0; };
    Sequence seq(s, h);
    EXPECT_EQ(h.Run(seq), download::kComplete) << "one failure is repeated";
    EXPECT_EQ(h.transfers.size(), 3u);
    // The repeat follows the reason of the failed try, so the file listed again reads as a repeat.
    EXPECT_EQ(std::count(h.printed.begin(), h.printed.end(), "File transfer: communication failed.\r\n"), 1);
  }
  {
    Harness h;
    h.transferCode = [](const std::string&, const std::string&, int) { return 8; };
    Sequence seq(s, h);
    EXPECT_EQ(h.Run(seq), download::kTransferBase + 8);
    EXPECT_EQ(h.transfers.size(), 2u);
    EXPECT_EQ(h.SentStartingWith("LP").size(), 0u) << "nothing is reloaded after a failed transfer";
  }
  {
    Harness h;
    h.transferStartResult = 3;
    Sequence seq(s, h);
    EXPECT_EQ(h.Run(seq), download::kTransferBase + 3);
  }
}

// The predicate runs between two events. OnCancel must call StopTransfer on the port and finish
// with kTerminated by itself, because Run leaves its loop right after it and delivers no
// completion.
TEST(Sequence, CancelDuringATransferStopsIt) {
  SequenceSetup s = Basic();
  Harness h;
  Sequence seq(s, h);
  EXPECT_EQ(h.Run(seq, [](Sequence& q) { return q.CurrentStep() == Sequence::Step::O; }), download::kTerminated);
  EXPECT_TRUE(h.stopped);
}

// Autostart adds R after the reload, so the run file is in place before it is started. With boot
// set, silence after L_BOOT is the success; the override answers instead, which is taken as a
// failure and tried three times.
TEST(Sequence, AutostartAndReboot) {
  {
    SequenceSetup s = Basic();
    s.autostart = 1;
    Harness h;
    Sequence seq(s, h);
    EXPECT_EQ(h.Run(seq), download::kComplete);
    EXPECT_EQ(Head(std::vector<std::string>(h.sent.end() - 2, h.sent.end()), 2),
              (std::vector<std::string>{"LPB:\\PROJECT.RUN", "R"}));
  }
  {
    SequenceSetup s = Basic();
    s.boot = true;
    Harness h;
    h.override = [](const std::string& c) -> std::optional<Answer> {
      if (c == "L_BOOT") return Answer{ReplyKind::Reply, " "};
      return std::nullopt;
    };
    Sequence seq(s, h);
    EXPECT_EQ(h.Run(seq), download::kCommFailed) << "a controller that answers L_BOOT did not restart";
    EXPECT_EQ(h.SentStartingWith("L_BOOT").size(), 3u);
  }
}

// Here downloadSize covers the update file alone. The transfer list is kept although its files are
// not sent, because it still shields B:\PROJECT.RUN from the wildcard delete.
SequenceSetup UpdateSetup() {
  SequenceSetup s = Basic();
  s.update = true;
  s.controllerUpdateFile = "B:\\Update.RUN";
  s.pcUpdateFile = "/p/Update.RUN";
  s.downloadSize = 40;
  s.list.transfer = {"200,0,B:\\PROJECT.RUN /p/Project.RUN"};
  s.list.deleteFiles = {"*:\\PROJECT.RUN"};
  return s;
}

TEST(Update, SendsUpdateRunAndAsksTheControllerToApplyIt) {
  SequenceSetup s = UpdateSetup();
  s.stopProject = true;  // the update never stops anything
  Harness h;
  Sequence seq(s, h);
  EXPECT_EQ(h.Run(seq), download::kComplete);
  EXPECT_EQ(Head(h.sent, 3), (std::vector<std::string>{"L?", "LV", "FP"})) << "straight to F, over UDP too";
  EXPECT_EQ(h.transfers, (std::vector<std::string>{"B:\\Update.RUN<-/p/Update.RUN/0"}));
  EXPECT_EQ(h.progress.back(), 100);
  EXPECT_EQ(h.SentStartingWith("FDB:\\PROJECT.RUN").size(), 0u);
  // Drives A, C and D; with B left out, the four drives give three deletes.
  EXPECT_EQ(h.SentStartingWith("FD").size(), 3u);
  auto tail = std::vector<std::string>(h.sent.end() - 2, h.sent.end());
  // The controller has to apply the update before the run file is loaded again, so LU must come
  // before LP.
  EXPECT_EQ(tail, (std::vector<std::string>{"LUB:\\Update.RUN", "LPB:\\PROJECT.RUN"}));
}

// Only "=1" counts as applied. An error reply becomes kUpdateRefused, while "=0" and silence
// become kCommFailed. LU is not repeated, and without its success the run file is not reloaded.
TEST(Update, AnswersToLuAndTheTargetCheck) {
  struct Case {
    const char* name;
    Answer lu;
    int result;
  } cases[] = {{"refused", {ReplyKind::Error, "Bad update"}, download::kUpdateRefused},
               {"not applied", {ReplyKind::Reply, "=0"}, download::kCommFailed},
               {"silent", {ReplyKind::Timeout, ""}, download::kCommFailed}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.override = [&](const std::string& cmd) -> std::optional<Answer> {
      if (cmd.rfind("LU", 0) == 0) return c.lu;
      return std::nullopt;
    };
    Sequence seq(UpdateSetup(), h);
    EXPECT_EQ(h.Run(seq), c.result);
    EXPECT_EQ(h.SentStartingWith("LU").size(), 1u) << "one try";
    EXPECT_EQ(h.SentStartingWith("LP").size(), 0u);
  }
  // The answer to L? agrees with platform but not with target. Asking again could not change that,
  // so one command is enough, where a foreign platform is asked three times.
  SequenceSetup s = UpdateSetup();
  s.platform = "QXW";
  s.target = "QXW2";
  Harness h;
  h.override = [](const std::string& c) -> std::optional<Answer> {
    if (c == "L?") return Answer{ReplyKind::Reply, "QXW,$10A,DEMO,"};
    return std::nullopt;
  };
  Sequence seq(s, h);
  EXPECT_EQ(h.Run(seq), download::kWrongPlatform);
  EXPECT_EQ(h.sent.size(), 1u) << "platform but not target ends at once";
}

}  // namespace
