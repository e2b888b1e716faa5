// Drive paths, the command table and extensions, without any transport.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "file_damage.h"
#include "raw_client.h"

namespace simtest {
namespace {

namespace fs = std::filesystem;

TEST(SimDrives, ControllerPathsResolveInsideTheirDriveOnly) {
  const fs::path root = TempFolder("resolve");
  sim::Drives d;
  ASSERT_TRUE(d.SetRoot(root));
  for (char letter : std::string("ABCD")) EXPECT_TRUE(fs::is_directory(root / std::string(1, letter)));
  fs::create_directories(root / "B" / "Dir");
  std::ofstream(root / "B" / "Dir" / "File.Txt") << "x";
  d.currentDrive = 'B';
  d.currentFolder = "\\DIR";

  struct Case {
    std::string path;
    bool forCreate;
    std::string expected;  // relative to root; empty: refused
  } cases[] = {
      {"B:\\DIR\\FILE.TXT", false, "B/Dir/File.Txt"},  // case-insensitive
      {"b:/dir/file.txt", false, "B/Dir/File.Txt"},
      {"FILE.TXT", false, "B/Dir/File.Txt"},           // in the current folder
      {"..\\DIR\\.\\FILE.TXT", false, "B/Dir/File.Txt"},
      {"\\DIR\\new.bin", true, "B/Dir/NEW.BIN"},       // new names in capitals
      {"A:\\new.bin", true, "A/NEW.BIN"},
      {"C:NEW.BIN", true, "C/NEW.BIN"},                // another drive starts at its root
      {"B:\\DIR\\new.bin", false, ""},                 // missing
      {"B:\\..\\x", true, ""},                         // above the drive
      {"..\\..\\x", true, ""},
      {"E:\\X", true, ""},
      {"B:\\NODIR\\X", true, ""},
      {"B:\\DIR\\FILE.TXT\\X", true, ""},              // a file is no folder
      {"B:\\a*b", true, ""},
      {std::string("B:\\a\x01"), true, ""},
  };
  for (const auto& k : cases) {
    const auto got = d.Resolve(k.path, k.forCreate);
    if (k.expected.empty()) {
      EXPECT_FALSE(got.has_value()) << k.path << " -> " << got.value_or("");
    } else {
      ASSERT_TRUE(got.has_value()) << k.path;
      EXPECT_EQ(*got, root / k.expected) << k.path;
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// A controller starts with what a delivered one of its platform holds: its kernel on the
// kernel drive. What is on the drives already stays.
TEST(SimDrives, ControllerStartsWithTheKernelOfItsPlatform) {
  struct Case {
    const char* platform;
    const char* kernel;  // relative to the drives
  } cases[] = {{"QXW2", "A/ZVKPCR22.EXE"}, {"QXW", "A/ZVKPCR22.EXE"},  {"QXWX", "A/ZVKPCR22.EXE"},
               {"TQ0Y", "A/ZVKPCR22.EXE"}, {"TQ1Y", "A/ZVKPCR22.EXE"}, {"TQ2Y", "C/ZVKPCR22.EXE"}};
  for (const auto& c : cases) {
    const fs::path root = TempFolder("deliver");
    sim::Options o;
    o.identity.platform = c.platform;
    o.drivesRoot = root;
    o.tftpPort = 0;
    sim::Controller ctl(o);
    std::string error;
    ASSERT_TRUE(ctl.Start(&error)) << c.platform << ": " << error;
    EXPECT_TRUE(fs::is_regular_file(root / c.kernel)) << c.platform;
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 1u) << c.platform << ": the kernel and nothing else";
    const auto r = ctl.Execute(sim::Transport::Udp, std::string("FT") + c.kernel[0] + ":\\ZVKPCR22.EXE");
    EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << c.platform << ": " << r.text;
    ctl.Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A kernel that is there already (a controller started again on its drives) is kept.
  const fs::path root = TempFolder("deliver-again");
  fs::create_directories(root / "A");
  std::ofstream(root / "A" / "zvkpcr22.exe") << "mine";
  sim::Options o;
  o.drivesRoot = root;
  o.tftpPort = 0;
  sim::Controller ctl(o);
  ASSERT_TRUE(ctl.Start());
  std::ifstream in(root / "A" / "zvkpcr22.exe");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "A"), fs::directory_iterator()), 1) << "no second copy beside it";
  ctl.Stop();
  std::error_code ec;
  fs::remove_all(root, ec);
}

// A kernel that is there but cannot be read, or in a drive folder that cannot be listed, is not
// missing: it is never written over, and a start that cannot tell says the file and the reason.
TEST(SimDrives, AKernelThereButUnreadableIsNotWrittenOver) {
  struct Case {
    const char* what;
    mode_t file, folder;
    const char* error;  // empty: the start goes through
  } const cases[] = {
      {"the kernel unreadable", 0000, 0755, ""},
      {"a drive folder that cannot be listed", 0644, 0300,
       "A:\\ZVKPCR22.EXE: its folder could not be searched (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = TempFolder("deliver-unreadable");
    fs::create_directories(root / "A");
    std::ofstream(root / "A" / "ZVKPCR22.EXE") << "mine";
    ::chmod((root / "A" / "ZVKPCR22.EXE").c_str(), c.file);
    ::chmod((root / "A").c_str(), c.folder);
    sim::Options o;
    o.drivesRoot = root;
    o.tftpPort = 0;
    sim::Controller ctl(o);
    std::string error;
    bool started;
    {
      zvktest::NoFileOverride asUser;
      started = ctl.Start(&error);
    }
    ctl.Stop();
    ::chmod((root / "A").c_str(), 0755);
    ::chmod((root / "A" / "ZVKPCR22.EXE").c_str(), 0644);
    if (*c.error) {
      EXPECT_FALSE(started);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_TRUE(started) << error;
    }
    std::ifstream in(root / "A" / "ZVKPCR22.EXE");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "A"), fs::directory_iterator()), 1) << "no second copy beside it";
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

TEST(SimCommands, LongestPrefixWinsWithoutRegardToCase) {
  sim::CommandTable t;
  t.Register("D", [](sim::Request& r) { return sim::Reply::Ok("D:" + std::string(r.args)); });
  t.Register("DF", [](sim::Request& r) { return sim::Reply::Ok("DF:" + std::string(r.args)); });
  sim::Controller c{sim::Options{}};
  sim::Model m;
  auto run = [&](std::string_view cmd) {
    std::size_t len = 0;
    const sim::Handler h = t.Find(cmd, &len);
    if (!h) return std::string("<none>");
    sim::Request r{c, m, sim::Transport::Udp, cmd, cmd.substr(len)};
    const sim::Reply reply = h(r);
    return (reply.kind == sim::Reply::Kind::Error ? "!" : "") + reply.text;
  };
  EXPECT_EQ(run("df3"), "DF:3");
  EXPECT_EQ(run("DMW5"), "D:MW5");
  EXPECT_EQ(run("X"), "<none>");
  EXPECT_EQ(run(""), "<none>");
  t.Register("DF", [](sim::Request&) { return sim::Reply::Fail("replaced"); });
  EXPECT_EQ(t.Size(), 2u);
  EXPECT_EQ(run("DF"), "!replaced");
}

// An extension as a sub-folder defines it: every controller made afterwards has its command.
sim::Extension testExtension("test", [](sim::Controller& c) {
  c.Commands().Register("ZZPING", [](sim::Request& r) { return sim::Reply::Ok("=pong" + std::string(r.args)); });
});

TEST(SimCommands, ExtensionsRegisterIntoEveryController) {
  bool listed = false;
  for (const auto* e : sim::Extensions()) listed = listed || std::string(e->name) == "test";
  EXPECT_TRUE(listed);
  sim::Controller c{sim::Options{}};
  const sim::Reply r = c.Execute(sim::Transport::Udp, "zzping1");
  EXPECT_EQ(r.kind, sim::Reply::Kind::Text);
  EXPECT_EQ(r.text, "=pong1");
  EXPECT_EQ(c.Execute(sim::Transport::Udp, "nothing").kind, sim::Reply::Kind::Error);
  EXPECT_EQ(c.CommandLogForTesting(), (std::vector<std::string>{"zzping1", "nothing"}));
  // The log keeps the newest commands of a long run.
  for (int i = 0; i < 20000; ++i) c.Execute(sim::Transport::Udp, "zzping" + std::to_string(i));
  const auto log = c.CommandLogForTesting();
  EXPECT_LE(log.size(), 8192u);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "zzping19999");
}

}  // namespace
}  // namespace simtest
