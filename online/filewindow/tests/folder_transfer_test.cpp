// The folder transfer against the simulated controller's interpreter (files land on its drives
// directly) and against a scripted one for what a sound controller never says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "file_damage.h"
#include "filewindow/folder_transfer.h"
#include "raw_client.h"

namespace fw = filewindow;
namespace fs = std::filesystem;

namespace {

// The part before the first dot is cut to eight characters and the part after the last dot to
// three; what lies between is dropped. So "Measurement.data.txt" keeps "MEASUREM" and "TXT", and
// "a.b.c.longext" becomes "A.LON".
TEST(FolderTransfer, ShortNames) {
  struct {
    const char* pc;
    const char* controller;
  } cases[] = {{"Measurement.data.txt", "MEASUREM.TXT"}, {"readme", "README"}, {"a.b.c.longext", "A.LON"},
               {"short.c", "SHORT.C"}, {"Twelve_chars.x", "TWELVE_C.X"},
               // The file system's UTF-8 in the code page, a byte a letter; what it lacks is "_".
               {"Z\xc3\xa4hler-\xc3\x9c" "bersicht.txt", "Z\xe4HLER-\xdc.TXT"}, {"\xce\xa9mega.txt", "_MEGA.TXT"},
               {"why?.txt", "WHY_.TXT"}};
  for (auto& c : cases) EXPECT_EQ(fw::ShortName(c.pc), c.controller) << c.pc;
}

// One answer waiting for the transfer. With file set, kind, end and bytes go to OnFileReport;
// otherwise kind and text go to OnReply.
struct Event {
  bool file;
  int kind;
  std::string text;
  bool end;
  long bytes;
};

// The interpreter answers; a file is copied onto the drive and reported in two halves and its end.
struct SimPort : fw::FolderPort {
  sim::Controller& c;
  std::deque<Event> queue;
  std::vector<std::string> sent, files;
  std::string status;
  int failStarts = 0;
  explicit SimPort(sim::Controller& controller) : c(controller) {}
  // The command takes effect on the simulated controller at once, but its reply is only queued.
  // Run delivers it later, so the transfer is not called back from inside its own call.
  int Command(const std::string& command, unsigned timeoutMs) override {
    EXPECT_EQ(timeoutMs, 1500u);
    sent.push_back(command);
    const sim::Reply r = c.Execute(sim::Transport::Udp, command);
    queue.push_back({false, r.kind == sim::Reply::Kind::Error ? 1 : 0, r.text, false, 0});
    return 0;
  }
  int FileTransferStart(const std::string& pc, const std::string& controller) override {
    // Each refused start uses up one of failStarts and queues no report, so the transfer learns of
    // it from the 255 alone.
    if (failStarts > 0) return --failStarts, 255;
    files.push_back(controller);
    const auto host = c.WithModel([&](sim::Model& m) { return m.drives.Resolve(controller, true); });
    // A path that does not resolve is a start that succeeds and then reports an error, unlike the
    // refusal above.
    if (!host) {
      queue.push_back({true, 1, "", false, 0});
      return 0;
    }
    std::error_code ec;
    fs::copy_file(pc, *host, fs::copy_options::overwrite_existing, ec);
    const auto size = static_cast<long>(fs::file_size(pc, ec));
    // The second half is the remainder, so odd sizes add up: one byte is reported as 0 and then 1.
    queue.push_back({true, 0, "", false, size / 2});
    queue.push_back({true, 0, "", false, size - size / 2});
    queue.push_back({true, 0, "", true, 0});
    return 0;
  }
  void Status(int, const std::string& text) override { status = text; }
  void Counter(int, int) override {}
  void Detail(const std::string&) override {}
  void Progress(int) override {}
  // Plays the message loop: scans the PC folder, starts, then feeds back one queued event at a
  // time, each of which may queue more. The limit of 20000 events turns an endless exchange into a
  // failed step check instead of a hanging test.
  void Run(fw::FolderTransfer& t) {
    t.ScanLocal();
    t.Start();
    for (int n = 0; !queue.empty() && !t.Finished() && n < 20000; ++n) {
      Event e = queue.front();
      queue.pop_front();
      if (e.file)
        t.OnFileReport(e.kind, e.end, e.bytes);
      else
        t.OnReply(e.kind, e.text);
    }
  }
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
};

struct FolderTransferSim : ::testing::Test {
  void SetUp() override {
    sim::Options o;
    o.tftpPort = 0;
    s = std::make_unique<simtest::SimFixture>(o);
    ASSERT_TRUE(s->started) << s->error;
    pc = simtest::TempFolder("zvk-foldertx");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(pc, ec);
  }
  // The time is set after the temporary stream has closed, since writing would replace it. Files
  // share one default time, which makes the comparisons of a second run repeatable.
  void Put(const std::string& rel, const std::string& bytes, std::time_t when = 1767772800) {
    fs::create_directories((pc / rel).parent_path());
    std::ofstream(pc / rel, std::ios::binary) << bytes;
    struct utimbuf t{when, when};
    ::utime((pc / rel).c_str(), &t);
  }
  // A missing file reads as an empty string, so comparing with non-empty text also proves that the
  // file exists.
  std::string OnDrive(const std::string& rel) {
    std::ifstream in(s->drives / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<simtest::SimFixture> s;
  fs::path pc;
};

TEST_F(FolderTransferSim, SendsATreeStampsItAndTheSecondRunSendsNothing) {
  Put("Measurement.data.txt", "m1");
  Put("readme", "r");
  Put("sub/deep/x.bin", std::string(1000, 'x'));
  Put("sub/y.txt", "y");
  {
    SimPort p(*s->controller);
    fw::FolderTransfer t(p, pc.string(), "c:\\data\\new", true, false);
    ASSERT_EQ(t.Open(), 0);
    // Before the scan the list holds just the levels of the target path, in capitals; the scan in
    // Run adds the PC's subfolders, parents before children.
    EXPECT_EQ(t.FolderListForTesting(), (std::vector<std::string>{"C:\\DATA", "C:\\DATA\\NEW"}));
    p.Run(t);
    EXPECT_EQ(t.FolderListForTesting(), (std::vector<std::string>{"C:\\DATA", "C:\\DATA\\NEW", "C:\\DATA\\NEW\\sub",
                                                        "C:\\DATA\\NEW\\sub\\deep"}));
    ASSERT_EQ(t.CurrentStep(), fw::FolderTransfer::Step::Done) << p.status;
    // One for each entry of the folder list: DATA, NEW, sub and deep.
    EXPECT_EQ(p.Count("FVM"), 4);
    EXPECT_EQ(p.files.size(), 4u);
    EXPECT_EQ(p.Count("FD"), 0) << "an empty target folder has nothing to delete";
  }
  EXPECT_EQ(OnDrive("C/DATA/NEW/MEASUREM.TXT"), "m1");
  EXPECT_EQ(OnDrive("C/DATA/NEW/README"), "r");
  EXPECT_EQ(OnDrive("C/DATA/NEW/SUB/DEEP/X.BIN"), std::string(1000, 'x'));
  EXPECT_EQ(s->controller->Execute(sim::Transport::Udp, "FTC:\\DATA\\NEW\\SUB\\Y.TXT").text.substr(0, 3), "=1,");
  EXPECT_EQ(fs::last_write_time(s->drives / "C/DATA/NEW/README"), fs::last_write_time(pc / "readme"))
      << "stamped with the PC file's time";

  // Unchanged files of the target folder itself stay; those of subfolders are always sent.
  SimPort p(*s->controller);
  fw::FolderTransfer t(p, pc.string(), "C:\\DATA\\NEW", true, false);
  ASSERT_EQ(t.Open(), 0);
  p.Run(t);
  ASSERT_EQ(t.CurrentStep(), fw::FolderTransfer::Step::Done) << p.status;
  EXPECT_EQ(p.Count("FVM"), 0);
  EXPECT_EQ(p.Count("FD"), 0);
  EXPECT_EQ(p.files, (std::vector<std::string>{"C:\\DATA\\NEW\\SUB\\DEEP\\X.BIN", "C:\\DATA\\NEW\\SUB\\Y.TXT"}));
}

TEST_F(FolderTransferSim, AnOlderCopyIsReplacedAndMirrorDeletesWhatThePcLacks) {
  Put("a.txt", "new text", 1767772800);
  fs::create_directories(s->drives / "C/T");
  std::ofstream(s->drives / "C/T/A.TXT") << "old";
  std::ofstream(s->drives / "C/T/EXTRA.TXT") << "extra";
  {
    SimPort p(*s->controller);
    fw::FolderTransfer t(p, pc.string(), "C:\\T", false, false);
    ASSERT_EQ(t.Open(), 0);
    p.Run(t);
    ASSERT_EQ(t.CurrentStep(), fw::FolderTransfer::Step::Done) << p.status;
    // The ten characters compared end within the name, which leaves the date and time behind it
    // open.
    EXPECT_EQ(p.sent.end()[-1].substr(0, 10), "FTC:\\T\\A.T") << "the stamp comes last";
    EXPECT_EQ(OnDrive("C/T/A.TXT"), "new text");
    // The older copy is deleted once to make room for the new one, even without mirror.
    EXPECT_EQ(p.Count("FDC:\\T\\A.TXT"), 1);
    EXPECT_TRUE(fs::exists(s->drives / "C/T/EXTRA.TXT")) << "without mirror";
  }
  SimPort p(*s->controller);
  fw::FolderTransfer t(p, pc.string(), "C:\\T", false, true);
  ASSERT_EQ(t.Open(), 0);
  p.Run(t);
  ASSERT_EQ(t.CurrentStep(), fw::FolderTransfer::Step::Done) << p.status;
  EXPECT_FALSE(fs::exists(s->drives / "C/T/EXTRA.TXT"));
  // The first run stamped A.TXT with the PC file's time, so this run has only EXTRA.TXT to deal
  // with.
  EXPECT_TRUE(p.files.empty()) << "a.txt is unchanged now";
}

// A PC folder that cannot be listed is no empty folder: the run stops before it sends or deletes.
TEST_F(FolderTransferSim, AFolderThatCannotBeListedStopsTheRunAndTheMirrorDeletesNothing) {
  Put("a.txt", "a");
  Put("sub/b.txt", "b");
  fs::create_directories(s->drives / "C/T/SUB");
  std::ofstream(s->drives / "C/T/SUB/B.TXT") << "b on the controller";
  // Mode 0 keeps the folder's entries from being listed. It is set back right after the run,
  // before the checks, so that TearDown can remove the tree.
  ASSERT_EQ(::chmod((pc / "sub").c_str(), 0), 0);
  SimPort p(*s->controller);
  fw::FolderTransfer t(p, pc.string(), "C:\\T", true, true);
  ASSERT_EQ(t.Open(), 0);
  {
    zvktest::NoFileOverride asAUser;
    p.Run(t);
  }
  ::chmod((pc / "sub").c_str(), 0755);
  EXPECT_EQ(t.CurrentStep(), fw::FolderTransfer::Step::Failed);
  EXPECT_EQ(t.ErrorText(), 2207);
  EXPECT_EQ(p.status, "Local directory cannot be read");
  EXPECT_EQ(OnDrive("C/T/SUB/B.TXT"), "b on the controller");
  // The scan comes before Start, so its failure is known before the first command; with mirror on,
  // an unread folder would otherwise look like one whose files are to be deleted.
  EXPECT_TRUE(p.sent.empty());
}

// Open finds what can be told from the two paths alone, a missing PC folder and a target without a
// separator, and returns the error itself. A missing drive shows only when the controller is
// asked, so there Open returns 0 and the run sets ErrorText.
TEST_F(FolderTransferSim, ChecksBeforeAndFailuresOnTheWay) {
  SimPort p(*s->controller);
  fw::FolderTransfer missing(p, (pc / "nosuch").string(), "C:\\X", true, false);
  EXPECT_EQ(missing.Open(), 2205);
  fw::FolderTransfer noSeparator(p, pc.string(), "C:", true, false);
  EXPECT_EQ(noSeparator.Open(), 2206);

  fw::FolderTransfer noDrive(p, pc.string(), "Q:\\X", true, false);
  ASSERT_EQ(noDrive.Open(), 0);
  p.Run(noDrive);
  EXPECT_EQ(noDrive.ErrorText(), 2204);
  EXPECT_EQ(p.status, "Controller does not have drive");

  // A link that will not send files ends the run rather than wait for reports.
  Put("f.txt", "f");
  SimPort q(*s->controller);
  // A fourth start would succeed, so ending with 2203 shows that the transfer gives up within
  // three.
  q.failStarts = 3;
  fw::FolderTransfer refused(q, pc.string(), "C:\\R", true, false);
  ASSERT_EQ(refused.Open(), 0);
  q.Run(refused);
  EXPECT_EQ(refused.ErrorText(), 2203);
}

// Replies from a script: what a hostile controller lists must not turn into commands.
struct ScriptPort : SimPort {
  using SimPort::SimPort;
  // The entries handed out one by one to FVF and FVN, in order; once it is empty, each further
  // request gets an error reply.
  std::deque<std::string> listing;
  int Command(const std::string& command, unsigned) override {
    sent.push_back(command);
    // Commands without a scripted answer, such as FD, get this plain reply.
    std::string reply = " ";
    int kind = 0;
    if (command == "FP") reply = "C";
    else if (command.rfind("FE", 0) == 0) reply = "=1";
    else if (command.rfind("FVF", 0) == 0 || command == "FVN") {
      if (listing.empty()) kind = 1, reply = "\aNo more";
      else reply = listing.front(), listing.pop_front();
    } else if (command.rfind("FT", 0) == 0) reply = "=1,01.01.2020,00:00:00";
    queue.push_back({false, kind, reply, false, 0});
    return 0;
  }
};

TEST_F(FolderTransferSim, AHostileListingDeletesNothingOutsideTheFolder) {
  ScriptPort p(*s->controller);
  // The PC folder is empty and mirror is on, so each listed name is a candidate for deletion. The
  // third would lead out of the folder, and the fourth would carry a second command behind its
  // line break.
  p.listing = {"=.", "=..", "=..\\..\\BOOT.SYS", "=X\r\nFDC:\\KEEP", "=OLD.TXT"};
  fw::FolderTransfer t(p, pc.string(), "C:\\T", true, true);
  ASSERT_EQ(t.Open(), 0);
  p.Run(t);
  ASSERT_EQ(t.CurrentStep(), fw::FolderTransfer::Step::Done) << p.status;
  // The entries "." and ".." are passed over without being recorded as refused.
  EXPECT_EQ(t.Refused(), (std::vector<std::string>{"..\\..\\BOOT.SYS", "X\r\nFDC:\\KEEP"}));
  EXPECT_EQ(p.Count("FD"), 1);
  EXPECT_EQ(p.Count("FDC:\\T\\OLD.TXT"), 1);
  // FVF fetches the first of the five entries and FVN the other four; the error at the end is then
  // asked for three times, which makes seven.
  EXPECT_EQ(p.Count("FVN"), 4 + 3) << "the end of the listing costs three tries";
}

}  // namespace
