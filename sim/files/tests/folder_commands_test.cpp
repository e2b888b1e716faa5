// The folder commands on a controller without network services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_damage.h"
#include "raw_client.h"
#include "sim/controller.h"

namespace fs = std::filesystem;

namespace {

sim::Options Offline() {
  sim::Options o;
  // The UDP service is already off, as udpAddress is empty by default; only TFTP has to be
  // switched off by its port.
  o.tftpPort = 0;
  return o;
}

// GoogleTest builds a new fixture for each test, so a test starts with its own controller and its
// own stored listing.
struct FolderCommands : ::testing::Test {
  simtest::SimFixture sim{Offline()};
  sim::Reply Run(const std::string& command) { return sim.controller->Execute(sim::Transport::Udp, command); }
  // A wrong kind is recorded without stopping the test, and the text still goes back for the
  // caller to compare.
  std::string Ok(const std::string& command) {
    auto r = Run(command);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << command << ": " << r.text;
    return r.text;
  }
  bool Refused(const std::string& command) { return Run(command).kind == sim::Reply::Kind::Error; }
  // Writes straight to the host below the drives root, so rel starts with the drive's folder and
  // keeps its case.
  void Put(const std::string& rel) {
    fs::create_directories((sim.drives / rel).parent_path());
    std::ofstream(sim.drives / rel) << rel;
  }
  // "FVF" then "FVN" until the error, bounded.
  std::vector<std::string> List(const std::string& first) {
    std::vector<std::string> names;
    sim::Reply r = Run(first);
    // A refused first command gives an empty list; the bound ends the loop should "FVN" never
    // fail.
    for (int i = 0; i < 100 && r.kind == sim::Reply::Kind::Text; ++i) {
      EXPECT_EQ(r.text.substr(0, 1), "=");
      names.push_back(r.text.substr(1));
      r = Run("FVN");
    }
    return names;
  }
};

TEST_F(FolderCommands, ListsAFolderEntryByEntryAndKeepsFailingAtTheEnd) {
  ASSERT_TRUE(sim.started) << sim.error;
  Put("C/DATA/B.TXT");
  Put("C/DATA/A.DAT");
  Put("C/DATA/SUB/X.TXT");
  Put("C/ROOT.TXT");
  using V = std::vector<std::string>;
  // B.TXT was made before A.DAT: the names come sorted, with the dot entries put in front of them.
  EXPECT_EQ(List("FVFC:\\DATA\\*.*"), (V{".", "..", "A.DAT", "B.TXT", "SUB"}));
  // The dot entries must match the pattern too: in "*.TXT" the "TXT" is left over after ".", so
  // neither is listed.
  EXPECT_EQ(List("FVFc:\\data\\*.TXT"), (V{"B.TXT"})) << "patterns match without regard to case";
  EXPECT_EQ(List("FVFC:\\*.*"), (V{"DATA", "ROOT.TXT"})) << "a drive root has no . and ..";
  EXPECT_EQ(List("FVFC:\\DATA\\S?B"), (V{"SUB"}));
  // The window's form lists the current folder and names an attribute mask.
  EXPECT_EQ(Ok("FVCC:\\DATA\\SUB"), " ");
  // The text is cut at " $", leaving "*.*" with no folder part, which resolves to the current
  // folder.
  EXPECT_EQ(List("FVF*.* $11"), (V{".", "..", "X.TXT"}));
  EXPECT_TRUE(Refused("FVN"));
  EXPECT_TRUE(Refused("FVN")) << "the end stays the end";

  EXPECT_TRUE(Refused("FVFC:\\NOSUCH\\*.*"));
  // First empties the stored listing before it looks up the folder, so an early failure cannot
  // leave old names behind.
  EXPECT_TRUE(Refused("FVN")) << "a failed first entry leaves nothing to continue";
  EXPECT_TRUE(Refused("FVFC:\\..\\..\\*.*")) << "never above the drive";
  EXPECT_EQ(List("FVFC:\\EMPTY*.*"), V{});
}

TEST_F(FolderCommands, MakesAndRemovesFoldersAndTellsThemApartFromFiles) {
  ASSERT_TRUE(sim.started) << sim.error;
  EXPECT_EQ(Ok("FEC:\\DATA"), "=0");
  // On a host that tells case apart, the check below holds only if the new name was put in
  // capitals.
  EXPECT_EQ(Ok("FVMc:\\data"), " ");
  EXPECT_TRUE(fs::is_directory(sim.drives / "C/DATA")) << "new names are stored in capitals";
  EXPECT_EQ(Ok("FEC:\\DATA"), "=1");
  EXPECT_TRUE(Refused("FVMC:\\DATA")) << "already there";
  // Only the last name of a path may be missing when a folder is made; here NOSUCH is missing as
  // well.
  EXPECT_TRUE(Refused("FVMC:\\NOSUCH\\NEW")) << "the parent must exist";
  EXPECT_EQ(Ok("FVMC:\\DATA\\NEW"), " ");
  EXPECT_TRUE(Refused("FVMC:\\..\\OUT"));
  EXPECT_TRUE(Refused("FVMC:\\BAD*NAME"));
  EXPECT_FALSE(fs::exists(sim.drives / "OUT"));

  Put("C/DATA/NEW/F.TXT");
  EXPECT_TRUE(Refused("FVRC:\\DATA\\NEW")) << "only an empty folder goes";
  EXPECT_TRUE(Refused("FVRC:\\DATA\\NEW\\F.TXT")) << "a file is no folder";
  // The file has to go first, as the folder is removed only once it is empty.
  EXPECT_EQ(Ok("FDC:\\DATA\\NEW\\F.TXT"), " ");
  EXPECT_EQ(Ok("FVRC:\\data\\new"), " ");
  EXPECT_FALSE(fs::exists(sim.drives / "C/DATA/NEW"));
  EXPECT_TRUE(Refused("FVRC:\\"));
  EXPECT_TRUE(fs::is_directory(sim.drives / "C"));
}

// A folder that is there but cannot be listed is no empty folder: the listing fails with the
// controller's read error, and nothing is left to continue.
TEST_F(FolderCommands, AFolderThatCannotBeListedIsAReadErrorNotAnEmptyFolder) {
  ASSERT_TRUE(sim.started) << sim.error;
  zvktest::NoFileOverride asUser;
  Put("C/HELD/A.TXT");
  Put("C/HELD/SUB/X.TXT");
  Put("C/OPEN/B.TXT");
  struct Case {
    const char* name;
    const char* command;
    fs::perms mode;
  } const cases[] = {
      {"no read", "FVFC:\\HELD\\*.*", fs::perms::owner_write | fs::perms::owner_exec},
      {"nothing", "FVFC:\\HELD\\*.TXT", fs::perms::none},
      {"the current folder", "FVF*.*", fs::perms::owner_exec},
      {"a folder inside one that cannot be searched", "FVFC:\\HELD\\SUB\\*.*", fs::perms::owner_read},
      {"a folder inside one that is closed", "FVFC:\\HELD\\SUB\\*.*", fs::perms::none},
  };
  EXPECT_EQ(Ok("FVCC:\\HELD"), " ");
  // Without read permission the folder can be entered but not iterated; without execute permission
  // the names inside it cannot be reached. Both must end in the same error text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(List("FVFC:\\OPEN\\*.*"), (std::vector<std::string>{".", "..", "B.TXT"}));
    fs::permissions(sim.drives / "C/HELD", c.mode);
    const sim::Reply r = Run(c.command);
    // Opened again before the checks, so that the next round and the listing after the loop find
    // the folder usable.
    fs::permissions(sim.drives / "C/HELD", fs::perms::owner_all);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Error) << r.text;
    EXPECT_EQ(r.text, "Read error");
    EXPECT_TRUE(Refused("FVN")) << "the listing before it is not continued";
  }
  EXPECT_EQ(List("FVFC:\\HELD\\*.*"), (std::vector<std::string>{".", "..", "A.TXT", "SUB"}));
  EXPECT_EQ(Run("FVFC:\\HELD\\NOSUCH\\*.*").text, "Path not found") << "a folder that is not there stays one";
}

TEST(FolderCommandsLocked, ALockedControllerListsButChangesNothing) {
  sim::Options o = Offline();
  // A controller with a password starts locked, so no lock command is needed.
  o.password = "secret";
  simtest::SimFixture sim(o);
  ASSERT_TRUE(sim.started) << sim.error;
  // Made on the host, since "FVM" is refused while locked.
  fs::create_directories(sim.drives / "C/DATA");
  auto run = [&](const std::string& c) { return sim.controller->Execute(sim::Transport::Udp, c); };
  EXPECT_EQ(run("FVFC:\\*.*").text, "=DATA");
  EXPECT_EQ(run("FVMC:\\NEW").kind, sim::Reply::Kind::Error);
  // DATA is empty and no drive root, so only the lock stands in the way of its removal.
  EXPECT_EQ(run("FVRC:\\DATA").kind, sim::Reply::Kind::Error);
  EXPECT_TRUE(fs::is_directory(sim.drives / "C/DATA"));
  EXPECT_FALSE(fs::exists(sim.drives / "C/NEW"));
}

}  // namespace
