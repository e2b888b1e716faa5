// The file transfer window's model through Kobalink to the simulated controller, over UDP and
// over a pty: a PC tree dropped onto a folder goes by the folder transfer and comes back file by
// file through the window's upload, byte for byte and with the times the controller lists; the
// requests, the failures and a stop in the middle leave every old file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <deque>

#include "filewindow/folder_run.h"
#include "filewindow/window.h"
#include "jobs/jobs.h"
#include "online_sim.h"
#include "plat/resources.h"
#include "plat/serial.h"
#include "tree.h"
#include "transfer/ftp.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using filetest::OnController;
using onlinetest::Read;
using onlinetest::Write;

namespace {

using onlinetest::Link;

struct RunView : filewindow::FolderView {
  std::atomic<int> ended{-1};
  void Status(const std::string&) override {}
  void Counter(int, int) override {}
  void Detail(const std::string&) override {}
  void Progress(int) override {}
  void Ended(int error) override { ended = error; }
};

void Pump(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    plat::Message m;
    if (plat::GetMessage(m, 5ms)) plat::DispatchMessage(m);
  }
}

// The dialogs as a script: answers in order, and what the window showed.
struct Host : filewindow::WindowHost {
  std::string connection;
  plat::HWND owner = 0;
  std::vector<std::string> shown, asked, folderRuns, proposed;
  std::deque<std::optional<std::string>> saves;  // nullopt: Cancel
  std::vector<std::string> opens;
  bool yes = true, closed = false;
  std::function<void()> onChanged;
  int folderResult = -1;

  bool Ask(const std::string& t) override { return asked.push_back(t), yes; }
  void Show(const std::string& t) override { shown.push_back(t); }
  std::optional<std::string> SaveFile(const std::string& name, const std::string&) override {
    proposed.push_back(name);
    if (saves.empty()) {
      ADD_FAILURE() << "no answer for the save dialog of " << name;
      return std::nullopt;
    }
    auto a = saves.front();
    saves.pop_front();
    return a;
  }
  std::vector<std::string> OpenFiles(const std::string&) override { return opens; }
  // As the dialog runs it: modal, the queue pumped until the worker ends.
  void TransferFolder(const std::string& pc, const std::string& controller) override {
    folderRuns.push_back(pc + " > " + controller);
    RunView v;
    filewindow::FolderRun run(v, connection, pc, controller, true, false);
    if (run.Open(owner) == 0) {
      const auto until = std::chrono::steady_clock::now() + 240s;
      while (v.ended < 0 && std::chrono::steady_clock::now() < until) Pump(10ms);
    }
    run.Finish();
    folderResult = v.ended;
  }
  void Changed() override {
    if (onChanged) onChanged();
  }
  void CloseFrame() override { closed = true; }
};

class WindowSim : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    plat::SetMessageBoxHandler([](std::string_view text, std::string_view, unsigned) {
      ADD_FAILURE() << "message box: " << text;
      return plat::IDOK;
    });
    pc = simtest::TempFolder("zvk-filewindow");
    sim::Options o;
    o.identity.platform = "QXW2";
    o.password = password;
    if (GetParam() == Link::Udp)
      o.tftpFromNewPort = true;
    else
      o.tftpPort = 0;
    s = std::make_unique<onlinetest::Sim>(GetParam() == Link::Udp ? 160 : 161, o, GetParam());
    ASSERT_TRUE(s->started) << s->error;
    host.connection = s->Connection();
    host.owner = main.hwnd;
  }
  void TearDown() override {
    w.reset();
    s.reset();
    plat::SetMessageBoxHandler({});
    std::error_code ec;
    fs::remove_all(pc, ec);
  }
  // The window opened and its first listing done.
  void Open() {
    w = std::make_unique<filewindow::FileWindow>(host, main.hwnd, host.connection);
    ASSERT_TRUE(w->Open());
    ASSERT_TRUE(Settle());
  }
  bool Settle(std::chrono::seconds limit = 120s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!w->Idle() && std::chrono::steady_clock::now() < until) Pump(5ms);
    return w->Idle();
  }
  void Go(const std::string& folder) {
    w->ChangeDir(folder);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(w->FolderText(), folder);
  }
  std::optional<std::size_t> Row(const std::string& name) const {
    for (std::size_t i = 0; i < w->Items().size(); ++i)
      if (filewindow::SameName(w->Items()[i].name, name)) return i;
    return std::nullopt;
  }
  std::vector<std::size_t> Files() const {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < w->Items().size(); ++i)
      if (!w->Items()[i].folder) rows.push_back(i);
    return rows;
  }

  std::string password;
  fs::path pc;
  onlinetest::Window main;
  std::unique_ptr<onlinetest::Sim> s;
  Host host;
  std::unique_ptr<filewindow::FileWindow> w;
};

std::time_t Local(const filewindow::FileInfo& i) {
  std::tm tm = i.Tm();
  return std::mktime(&tm);
}

TEST_P(WindowSim, ATreeOf200FilesGoesByTheFolderTransferAndComesBackFileByFile) {
  const auto files = filetest::Tree(pc / "out", GetParam() == Link::Udp ? 3000 : 300);
  fs::create_directories(s->Drive("C/TREE"));
  Open();
  Go("C:\\TREE");
  w->Drop({(pc / "out").string()});
  ASSERT_TRUE(Settle(300s));
  ASSERT_EQ(host.folderResult, 0);
  // The dropped folder becomes a folder of its name in the shown one.
  ASSERT_EQ(host.folderRuns, std::vector<std::string>{(pc / "out").string() + " > C:\\TREE\\OUT"});
  ASSERT_TRUE(host.shown.empty()) << host.shown.front();
  const auto out = Row("out");
  ASSERT_TRUE(out && w->Items()[*out].folder);
  ASSERT_EQ(w->Items().size(), 1u) << "nothing of the folder's content beside it";
  w->Select({*out});
  w->UploadSelection();
  ASSERT_TRUE(Settle());

  // Down the levels: each folder opens from the list, its files go to the PC.
  std::string folder = "C:\\TREE\\OUT", rel;
  std::map<std::string, std::time_t> listed;
  for (int level = 0; level < 5; ++level) {
    const auto sub = Row("lvl" + std::to_string(level));
    ASSERT_TRUE(sub) << folder;
    ASSERT_TRUE(w->Items()[*sub].folder);
    w->Select({*sub});
    w->UploadSelection();
    ASSERT_TRUE(Settle());
    folder += "\\LVL" + std::to_string(level);
    rel += "/LVL" + std::to_string(level);
    ASSERT_EQ(w->FolderText(), folder);
    const auto rows = Files();
    ASSERT_EQ(rows.size(), 40u) << folder;
    fs::create_directories(pc / ("back" + rel));
    for (std::size_t r : rows) {
      const auto& item = w->Items()[r];
      host.saves.push_back((pc / ("back" + rel) / item.name).string());
      listed[rel + "/" + item.name] = Local(item.info);
    }
    w->Select(rows);
    w->UploadSelection();
    ASSERT_TRUE(Settle(300s));
    ASSERT_TRUE(host.shown.empty()) << host.shown.front();
    ASSERT_TRUE(host.saves.empty());
  }
  for (const auto& [r, bytes] : files) {
    const std::string there = OnController(r);
    EXPECT_EQ(Read(pc / ("back" + there)), bytes) << r;
    struct stat st {};
    ASSERT_EQ(::stat((pc / "out" / r.substr(1)).c_str(), &st), 0);
    EXPECT_EQ(listed[there], st.st_mtime) << r;
  }
  // No temporary file was left beside the fetched ones.
  std::size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(pc / "back")) count += e.is_regular_file();
  EXPECT_EQ(count, 200u);
  // The controller was left in its folder after every listing.
  EXPECT_EQ(s->controller->Execute(sim::Transport::Udp, "FVG").text, "=B:\\");
}

TEST_P(WindowSim, AStopInTheMiddleOfAnUploadLeavesEveryPcFileWholeOrAsItWas) {
  std::string big(GetParam() == Link::Udp ? 400000 : 6000, 'x');
  for (int i = 0; i < 6; ++i) Write(s->Drive("C/UP/F" + std::to_string(i) + ".BIN"), big + std::to_string(i));
  for (int i = 0; i < 6; ++i) Write(pc / ("F" + std::to_string(i) + ".BIN"), "old");
  Open();
  Go("C:\\UP");
  for (std::size_t r : Files()) host.saves.push_back((pc / w->Items()[r].name).string());
  w->Select(Files());
  // Stopped as the third file starts: two arrive whole, the third keeps the old file.
  int started = 0;
  std::string pane;
  host.onChanged = [&] {
    if (!w->ProgressShown() || w->SelectedPane() == pane) return;
    pane = w->SelectedPane();
    if (++started == 3) w->Stop();
  };
  w->UploadSelection();
  ASSERT_TRUE(Settle());
  host.onChanged = nullptr;
  EXPECT_EQ(started, 3);
  ASSERT_EQ(host.shown.size(), 1u) << "the stopped transfer's failure";
  EXPECT_EQ(host.saves.size(), 3u) << "no further file after the stop";
  int whole = 0;
  for (int i = 0; i < 6; ++i) {
    const std::string got = Read(pc / ("F" + std::to_string(i) + ".BIN"));
    EXPECT_TRUE(got == "old" || got == big + std::to_string(i)) << i;
    whole += got != "old";
  }
  EXPECT_EQ(whole, 2);
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(pc)) count += e.is_regular_file();
  EXPECT_EQ(count, 6u) << "no temporary file is left";
}

TEST_P(WindowSim, DownloadsKeepTheOldControllerFileWhenTheyFailAndRefuseNamesThatBreakCommands) {
  Write(s->Drive("C/DN/KEEP.TXT"), "old copy");
  Write(pc / "keep.txt", "new copy");
  Write(pc / "a;b.txt", "x");
  Write(pc / "one.txt", "1");
  Write(pc / "two.txt", "22");
  Open();
  Go("C:\\DN");

  // Two files one after the other, then one listing.
  host.opens = {(pc / "one.txt").string(), (pc / "two.txt").string()};
  w->DownloadFiles();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(Read(s->Drive("C/DN/ONE.TXT")), "1");
  EXPECT_EQ(Read(s->Drive("C/DN/TWO.TXT")), "22");
  EXPECT_TRUE(Row("one.txt") && Row("two.txt"));

  // A ";" would end the command on the controller: the name is refused, nothing is sent.
  w->Drop({(pc / "a;b.txt").string()});
  ASSERT_TRUE(Settle());
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].find("a;b.txt"), std::string::npos);
  EXPECT_FALSE(Row("a;b.txt"));

  // A stopped transfer of a new file: what it began is deleted. Each answer comes a little
  // later, so that no transfer can end before the Stop reaches it.
  sim::Faults slow;
  slow.delay = 1ms;
  slow.tftpDelay = 1ms;
  s->controller->SetFaults(slow);
  host.shown.clear();
  const std::string big(GetParam() == Link::Udp ? 400000 : 5000, 'y');
  Write(pc / "big.bin", big);
  w->Drop({(pc / "big.bin").string()});
  bool stopped = false;
  host.onChanged = [&] {
    if (!stopped && w->ProgressShown()) stopped = true, w->Stop();
  };
  ASSERT_TRUE(Settle());
  host.onChanged = nullptr;
  ASSERT_TRUE(stopped);
  ASSERT_FALSE(host.shown.empty()) << "the cancelled transfer";
  EXPECT_FALSE(fs::exists(s->Drive("C/DN/BIG.BIN"))) << "a new file that did not arrive whole is deleted";

  // A stopped transfer over a file that stood there leaves the old copy.
  host.shown.clear();
  Write(pc / "keep.txt", big);
  w->Drop({(pc / "keep.txt").string()});
  stopped = false;
  host.onChanged = [&] {
    if (!stopped && w->ProgressShown()) stopped = true, w->Stop();
  };
  ASSERT_TRUE(Settle());
  host.onChanged = nullptr;
  ASSERT_TRUE(stopped);
  s->controller->SetFaults({});
  EXPECT_EQ(Read(s->Drive("C/DN/KEEP.TXT")), "old copy");
}

TEST_P(WindowSim, RequestsNewFolderDeleteParentAndSortingOnTheRealListing) {
  Write(s->Drive("C/RQ/A.TXT"), "aaaa");
  Write(s->Drive("C/RQ/B.TXT"), "b");
  fs::create_directories(s->Drive("C/RQ/SUB"));
  Open();
  Go("C:\\RQ");
  EXPECT_EQ(w->TotalPane().rfind("Total  3 file(s), 5 byte(s), ", 0), 0u) << w->TotalPane();
  ASSERT_TRUE(w->Items()[0].folder) << "folders first";

  // Size descending: the exact reverse, folders last.
  w->SortBy(filewindow::Column::Size);
  w->SortBy(filewindow::Column::Size);
  ASSERT_EQ(w->Items().size(), 3u);
  EXPECT_TRUE(filewindow::SameName(w->Items()[0].name, "A.TXT"));
  EXPECT_TRUE(w->Items()[2].folder);

  // A new folder is made in lower case and listed.
  w->NewFolder("Made");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(fs::is_directory(s->Drive("C/RQ/MADE")));
  EXPECT_TRUE(Row("made"));

  // Delete: No keeps the file, Yes deletes it; folders go without a question.
  host.yes = false;
  w->Select({*Row("B.TXT")});
  w->DeleteSelection();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(fs::exists(s->Drive("C/RQ/B.TXT")));
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0], "'C:\\RQ\\B.TXT'\n\nDo you really want to delete the file?");
  host.yes = true;
  w->Select({*Row("B.TXT"), *Row("made")});
  w->DeleteSelection();
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(fs::exists(s->Drive("C/RQ/B.TXT")));
  EXPECT_FALSE(fs::exists(s->Drive("C/RQ/MADE")));
  EXPECT_FALSE(Row("B.TXT"));

  // Nothing selected.
  host.shown.clear();
  w->Select({});
  w->UploadSelection();
  w->DeleteSelection();
  EXPECT_EQ(host.shown, (std::vector<std::string>{"Please select a file first.", "Please select a file first."}));

  // Up to the drive, where Parent Dir does nothing.
  EXPECT_TRUE(w->CanParentDir());
  w->ParentDir();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(w->FolderText(), "C:\\");
  EXPECT_FALSE(w->CanParentDir());
  w->ParentDir();
  EXPECT_TRUE(w->Idle());
  EXPECT_EQ(w->FolderText(), "C:\\");
}

TEST_P(WindowSim, AFailedUploadLeavesTheChosenPcFileAsItWas) {
  Write(s->Drive("C/GONE/X.TXT"), "controller");
  Write(pc / "x.txt", "mine");
  Open();
  Go("C:\\GONE");
  fs::remove(s->Drive("C/GONE/X.TXT"));  // gone since the listing
  host.saves.push_back((pc / "x.txt").string());
  w->Select({*Row("X.TXT")});
  w->UploadSelection();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(Read(pc / "x.txt"), "mine");
  // Cancel in the save dialog touches nothing.
  host.shown.clear();
  Write(s->Drive("C/GONE/X.TXT"), "controller");
  host.saves.push_back(std::nullopt);
  w->Select({*Row("X.TXT")});
  w->UploadSelection();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(Read(pc / "x.txt"), "mine");
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(pc)) count += e.is_regular_file();
  EXPECT_EQ(count, 1u);
}

// A folder dropped onto the drive that holds the project's start file comes as a folder of its
// own: the shown folder's file of the same name stays as it was.
TEST_P(WindowSim, ADroppedFolderBecomesANewControllerFolderBesideTheShownFiles) {
  Write(s->Drive("B/STARTUP.BAT"), "project");
  Write(pc / "kit" / "STARTUP.BAT", "kit");
  Write(pc / "kit" / "sub" / "a.txt", "a");
  Open();
  ASSERT_EQ(w->FolderText(), "B:\\");
  w->Drop({(pc / "kit").string() + "/"});
  ASSERT_TRUE(Settle());
  ASSERT_EQ(host.folderResult, 0);
  EXPECT_EQ(host.folderRuns, std::vector<std::string>{(pc / "kit").string() + "/ > B:\\KIT"});
  EXPECT_EQ(Read(s->Drive("B/STARTUP.BAT")), "project");
  EXPECT_EQ(Read(s->Drive("B/KIT/STARTUP.BAT")), "kit");
  EXPECT_EQ(Read(s->Drive("B/KIT/SUB/A.TXT")), "a");
  const auto kit = Row("kit");
  ASSERT_TRUE(kit && w->Items()[*kit].folder) << "the listing shows the new folder";
}

// A fetched file is an ordinary file of the user's: an overwritten one keeps its mode, a new one
// gets the umask's; the message window names the file the user chose.
// The file system names files in UTF-8, the controller in the code page: a PC file with an
// umlaut arrives under its letter, a controller file's name is proposed as the PC spells it, and
// a name with a letter the code page lacks is refused.
TEST_P(WindowSim, NamesCrossBetweenTheFileSystemsUtf8AndTheControllersCodePage) {
  const std::string counter = "Z\xc3\xa4hler.txt", omega = "\xce\xa9mega.txt", size = "Gr\xc3\xb6\xc3\x9f" "e.txt";
  Write(pc / counter, "counts");
  Write(pc / omega, "x");
  Write(s->Drive("C/UM/GR\xd6\xdf" "E.TXT"), "size");
  Open();
  Go("C:\\UM");

  w->Drop({(pc / counter).string()});
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(host.shown.empty()) << host.shown.front();
  EXPECT_EQ(Read(s->Drive("C/UM/Z\xe4HLER.TXT")), "counts");
  EXPECT_TRUE(Row("z\xe4hler.txt"));

  w->Drop({(pc / omega).string()});
  ASSERT_TRUE(Settle());
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].find("?mega.txt'\n\nThis name cannot be used on the controller."), std::string::npos)
      << host.shown[0];
  EXPECT_FALSE(Row("?mega.txt"));
  host.shown.clear();

  host.saves.push_back((pc / size).string());
  const auto row = Row("GR\xd6\xdf" "E.TXT");
  ASSERT_TRUE(row);
  w->Select({*row});
  w->UploadSelection();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(host.shown.empty()) << host.shown.front();
  ASSERT_EQ(host.proposed.size(), 1u);
  EXPECT_EQ(host.proposed[0], "GR\xc3\x96\xc3\x9f" "E.TXT");
  EXPECT_EQ(Read(pc / size), "size");
}

TEST_P(WindowSim, AFetchedFileKeepsItsModeAndTheLogNamesTheChosenFile) {
  std::vector<std::string> lines;
  const unsigned lineMsg = plat::RegisterWindowMessage("ZVK4MessageWindowMsg");
  const plat::HWND log = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    if (m.msg != lineMsg) return 0;
    const auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
    lines.push_back(plat::GetAtomName(atom).value_or(""));
    plat::DeleteAtom(atom);
    return 0;
  });
  jobs::SetMessageWindowTarget(log);
  Write(s->Drive("C/MD/OLD.TXT"), "fresh old");
  Write(s->Drive("C/MD/NEW.TXT"), "fresh new");
  Write(pc / "old.txt", "stale");
  ASSERT_EQ(::chmod((pc / "old.txt").c_str(), 0640), 0);
  const mode_t mask = ::umask(022);
  Open();
  Go("C:\\MD");
  const struct {
    const char* row;
    const char* file;
    const char* bytes;
    unsigned mode;
  } cases[] = {{"OLD.TXT", "old.txt", "fresh old", 0640}, {"NEW.TXT", "new.txt", "fresh new", 0644}};
  for (const auto& c : cases) {
    const std::string chosen = (pc / c.file).string();
    host.saves.push_back(chosen);
    lines.clear();
    w->Select({*Row(c.row)});
    w->UploadSelection();
    ASSERT_TRUE(Settle());
    plat::PumpPending();
    EXPECT_TRUE(host.shown.empty()) << host.shown.front();
    EXPECT_EQ(Read(pc / c.file), c.bytes);
    struct stat st {};
    ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.file;
    ASSERT_FALSE(lines.empty()) << c.file;
    EXPECT_NE(lines[0].find("to   " + chosen + "\r\n"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(".zvk-"), std::string::npos) << lines[0];
  }
  ::umask(mask);
  jobs::SetMessageWindowTarget(0);
  plat::DestroyWindowTarget(log);
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(pc)) count += e.is_regular_file();
  EXPECT_EQ(count, 2u) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Links, WindowSim, onlinetest::kBothLinks, onlinetest::LinkName);

// A controller locked by its password: the window does not open.
class LockedWindowSim : public WindowSim {
 protected:
  void SetUp() override {
    password = "secret";
    WindowSim::SetUp();
  }
};

TEST_P(LockedWindowSim, ClosesRightAfterItOpens) {
  w = std::make_unique<filewindow::FileWindow>(host, main.hwnd, host.connection);
  EXPECT_FALSE(w->Open());
  EXPECT_TRUE(host.closed);
}

INSTANTIATE_TEST_SUITE_P(Links, LockedWindowSim, ::testing::Values(Link::Udp));

}  // namespace
