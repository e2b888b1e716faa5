// The folder transfer's run through Kobalink to the simulated controller: TFTP over UDP, and
// over a pty the engine's binary blocks or text lines. A tree of 200 files in 5 levels lands
// byte for byte with its times; unchanged files of the target folder stay; a cancel leaves both
// trees sound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <random>

#include "filewindow/folder_run.h"
#include "filewindow/folder_transfer.h"
#include "online_sim.h"
#include "tree.h"
#include "plat/resources.h"
#include "plat/serial.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using onlinetest::Read;
using onlinetest::Write;

namespace {

enum class Link { Udp, Binary, Text };

struct View : filewindow::FolderView {
  std::mutex m;
  std::vector<std::string> statuses;
  std::atomic<int> ended{-1};
  std::atomic<int> counter{0};
  std::atomic<int> percent{0};
  std::function<void(int)> onCounter;
  void Status(const std::string& t) override {
    std::lock_guard<std::mutex> l(m);
    statuses.push_back(t);
  }
  void Counter(int file, int) override {
    counter = file;
    if (onCounter) onCounter(file);
  }
  void Detail(const std::string&) override {}
  void Progress(int p) override { percent = p; }
  void Ended(int error) override { ended = error; }
  std::string Last() {
    std::lock_guard<std::mutex> l(m);
    return statuses.empty() ? "" : statuses.back();
  }
};

using filetest::OnController;
using filetest::Tree;

class FolderRunSim : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    plat::SetMessageBoxHandler([](std::string_view text, std::string_view, unsigned) {
      ADD_FAILURE() << "message box: " << text;
      return plat::IDOK;
    });
    pc = simtest::TempFolder("zvk-folderrun");
    sim::Options o;
    o.identity.platform = "QXW2";
    if (GetParam() == Link::Udp) {
      o.tftpFromNewPort = true;
      s = std::make_unique<onlinetest::Sim>(141, o);
      ASSERT_TRUE(s->started) << s->error;
      connection = s->Connection();
    } else {
      if (GetParam() == Link::Text) o.identity.flags &= ~sim::flag::kBinaryBlocks;
      o.pty = true;
      o.pace = false;
      o.udpAddress.clear();
      o.tftpPort = 0;
      s = std::make_unique<onlinetest::Sim>(142, o);
      ASSERT_TRUE(s->started) << s->error;
      plat::SetComDeviceForTesting("COM7", s->controller->PtySlavePath());
      connection = "COM7 9600";
    }
  }
  void TearDown() override {
    s.reset();
    plat::SetComDeviceForTesting("COM7", "");
    plat::SetMessageBoxHandler({});
    std::error_code ec;
    fs::remove_all(pc, ec);
  }
  // Runs until the worker ends (or the limit), then finishes the run as the dialog does.
  int Run(View& v, const std::string& remote, std::chrono::seconds limit = 240s) {
    filewindow::FolderRun run(v, connection, pc.string(), remote, true, false);
    const int opened = run.Open(main.hwnd);
    if (opened != 0) return opened;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (v.ended < 0 && std::chrono::steady_clock::now() < until) {
      plat::Message m;
      if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
    }
    run.Finish();
    return v.ended;
  }
  fs::path pc;
  onlinetest::Window main;  // the main window, owner of the run's interface
  std::unique_ptr<onlinetest::Sim> s;
  std::string connection;
};

TEST_P(FolderRunSim, ATreeOf200FilesInFiveLevelsLandsWithItsTimesAndUnchangedFilesStay) {
  const auto files = Tree(pc, GetParam() == Link::Udp ? 3000 : 300);
  View v;
  ASSERT_EQ(Run(v, "C:\\TREE"), 0) << v.Last();
  EXPECT_EQ(v.counter, 200);
  for (const auto& [rel, bytes] : files) {
    const fs::path there = s->Drive("C/TREE" + OnController(rel));
    ASSERT_EQ(Read(there), bytes) << rel;
    struct stat a {}, b {};
    ASSERT_EQ(::stat(there.c_str(), &a), 0);
    ASSERT_EQ(::stat((pc / rel.substr(1)).c_str(), &b), 0);
    EXPECT_EQ(a.st_mtime, b.st_mtime) << rel;
  }
  // The controller was left in its folder.
  EXPECT_EQ(s->controller->Execute(sim::Transport::Udp, "FVG").text, "=B:\\");

  // Only the target folder itself is compared: its files stay, those below are sent again.
  Write(pc / "top.txt", "top");
  View again;
  ASSERT_EQ(Run(again, "C:\\TREE"), 0) << again.Last();
  EXPECT_EQ(Read(s->Drive("C/TREE/TOP.TXT")), "top");
  View third;
  ASSERT_EQ(Run(third, "C:\\TREE"), 0) << third.Last();
  EXPECT_EQ(third.counter, 200) << "top.txt is unchanged, the 200 below are sent";
}

TEST_P(FolderRunSim, ACancelInTheMiddleLeavesBothTreesSound) {
  const auto files = Tree(pc, 200);
  // Old copies that a cancelled run must leave whole or replace whole.
  for (const auto& [rel, bytes] : files) Write(s->Drive("C/TREE" + OnController(rel)), "old");
  std::map<std::string, std::string> before;
  for (const auto& [rel, bytes] : files) before[rel] = Read(pc / rel.substr(1));
  View v;
  filewindow::FolderRun run(v, connection, pc.string(), "C:\\TREE", true, false);
  std::atomic<bool> cancel{false};
  v.onCounter = [&](int file) {
    if (file == 20) cancel = true;
  };
  ASSERT_EQ(run.Open(main.hwnd), 0);
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (!cancel && v.ended < 0 && std::chrono::steady_clock::now() < until) {
    plat::Message m;
    if (plat::GetMessage(m, 10ms)) plat::DispatchMessage(m);
  }
  ASSERT_TRUE(cancel) << v.Last();
  run.Finish();
  EXPECT_FALSE(run.Running());
  int sent = 0;
  for (const auto& [rel, bytes] : files) {
    EXPECT_EQ(Read(pc / rel.substr(1)), before[rel]) << "the PC tree is untouched";
    const std::string there = Read(s->Drive("C/TREE" + OnController(rel)));
    EXPECT_TRUE(there == bytes || there == "old") << rel << " is neither the old nor the new file";
    sent += there == bytes;
  }
  EXPECT_GE(sent, 18);
  EXPECT_LT(sent, 200);
}

INSTANTIATE_TEST_SUITE_P(Links, FolderRunSim, ::testing::Values(Link::Udp, Link::Binary, Link::Text),
                         [](const auto& i) {
                           return std::string(i.param == Link::Udp ? "Udp" : i.param == Link::Binary ? "Binary" : "Text");
                         });

}  // namespace
