// An uploaded old-format project made into a project by the packer and Migrel of the program
// folder, as ZVK's upload starts them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <plat/files.h>
#include <plat/ini.h>

#include "core/backup.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/settings.h"
#include "old_project.h"

namespace {

using zvktest::Quote;
using zvktest::Slurp;
using zvktest::Spit;

// Runs the upload conversion against a sandboxed program folder that holds a scripted packer and
// the real Migrel. Window text and message boxes both end up in window_, in the order they arrive,
// so a test can search one string for whatever the user would have been told.
class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.Create("migrel-upload"));
    Spit(box_.prog + "/ZVK.INI", "[PREFERENCES]\r\nPROJECT_DIR=" + box_.projects + "\r\n");
    // A link, so that a test can take Migrel out of the program folder without deleting the built
    // program.
    std::filesystem::create_symlink(MIGREL_PROGRAM, box_.prog + "/migrel");
    core::SetProjectsDir(box_.projects);
    // These callbacks capture the fixture, so they must not outlive it; TearDown resets the
    // services.
    core::App().programDir = [this] { return box_.prog; };
    core::App().messageWindow = [this](std::string_view t) { window_ += std::string(t); };
    core::App().messageBox = [this](std::string_view t, unsigned) {
      window_ += "[box " + std::string(t) + "]";
      return core::kIdOk;
    };
    // What the packer unpacks: the old project's files and its project file under another name.
    stash_ = box_.root + "/stash";
    migreltest::WriteTq1yProject(stash_, "DEMO");
    // Neither the project's name nor DEMO matches this file, so a conversion succeeds only if the
    // project file is found under whatever name the packer gave it.
    std::filesystem::rename(stash_ + "/DEMO.zvk", stash_ + "/unpacked.zvk");
    sav_ = box_.root + "/PROJECT.SAV";
    // The content does not matter: the scripted packer never opens the archive.
    Spit(sav_, "an old archive");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing, so the services are still
    // reset.
    std::filesystem::remove_all(box_.root, ec);
    core::ResetAppServices();
  }
  // A packer that logs its arguments and folder, unpacks the stash and ends with the code.
  void Packer(int code) {
    const std::string script = box_.prog + "/XKJPCK.EXE";
    // Brackets in the log show where each argument begins and ends. The folder is listed before
    // the copy, so the log shows what the packer was handed, not what it unpacked. The exit comes
    // after the copy, so a packer that fails still leaves files to be cleaned up.
    Spit(script, "#!/bin/sh\n"
                 "log=" + Quote(box_.root + "/packer.log") + "\n"
                 "pwd > \"$log\"; for a in \"$@\"; do echo \"[$a]\" >> \"$log\"; done\n"
                 "ls \"$3\" >> \"$log\"\n"
                 "cp " + Quote(stash_) + "/* \"$3\"/\n"
                 "exit " + std::to_string(code) + "\n");
    ::chmod(script.c_str(), 0755);
  }
  bool TempLeft() const { return std::filesystem::exists(box_.projects + "/TEMPZVK3.ZVK"); }

  zvktest::ProjectSandbox box_;
  std::string stash_, sav_, window_;
};

TEST_F(UploadTest, PackerAndMigrelMakeTheProjectAndLeaveNoTemporaryFolder) {
  Packer(0);
  // Blanks and quotes in the name stay inside one argument each (a double quote cannot be in a
  // project name).
  const std::string name = "Up '3' x";
  ASSERT_EQ(core::ConvertUploadedV3Project(name, sav_), 1) << window_;
  // First the working folder, then the five arguments, then the listing: before unpacking, the
  // folder holds only the archive, renamed after the project.
  EXPECT_EQ(Slurp(box_.root + "/packer.log"),
            box_.prog + "\n[x]\n[y]\n[" + box_.projects + "/TEMPZVK3.ZVK/" + name + "]\n[" + name + ".ZVK]\n[U]\n" +
                name + ".SAV\n");
  EXPECT_NE(window_.find("XKJPCK ret code 0\r\n"), std::string::npos) << window_;
  EXPECT_NE(window_.find("Migrel ret code 0\r\n"), std::string::npos) << window_;
  const std::string zq4 = box_.projects + "/" + name + "/Project.ZQ4";
  EXPECT_EQ(plat::GetProfileString(zq4, "PROJECT", "COMMENT"), "Uploaded from ZVK3");
  EXPECT_EQ(plat::GetProfileString(zq4, "PROJECT", "TARGET"), "TQ1Y");
  // A result of 0 from rfind with position 0 means the entry starts with this text; the rest of
  // the entry is left open.
  EXPECT_EQ(plat::GetProfileString(zq4, "MODULES", "SRC_0").rfind("MAIN.AWL,1,", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(box_.projects + "/" + name + "/MAIN.AWL"));
  EXPECT_FALSE(TempLeft());
  EXPECT_TRUE(std::filesystem::exists(sav_)) << "the uploaded file is the caller's";
}

TEST_F(UploadTest, FailuresReportTheirTextAndLeaveNoTemporaryFolder) {
  struct Case {
    const char* what;
    int packerCode;  // -2: no packer in the program folder
    bool migrel;
    const char* text;
  } const cases[] = {
      {"packer fails", 3, true, "ERROR: Creating a project failed. (3)\r\n"},
      {"no packer", -2, true, "ERROR: Creating a project failed. (-1)\r\n"},
      {"no Migrel", 0, false, "Could not create new project Demo3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so text left from an earlier case could otherwise satisfy the
    // search below.
    window_.clear();
    std::filesystem::remove(box_.prog + "/XKJPCK.EXE");
    if (c.packerCode != -2) Packer(c.packerCode);
    // The link is not restored, so the case without Migrel has to stay last.
    if (!c.migrel) std::filesystem::remove(box_.prog + "/migrel");
    EXPECT_EQ(core::ConvertUploadedV3Project("Demo3", sav_), 0);
    EXPECT_NE(window_.find(c.text), std::string::npos) << window_;
    EXPECT_FALSE(TempLeft());
    // This also lets the next case use the same project name again.
    EXPECT_FALSE(std::filesystem::exists(box_.projects + "/Demo3"));
  }
}

TEST_F(UploadTest, PackerThatLeavesNoProjectFileIsReported) {
  // The script copies the stash when it runs, so this removal takes effect in the unpacked folder.
  // The packer still ends with 0, which leaves the missing file as the only sign of failure.
  std::filesystem::remove(stash_ + "/unpacked.zvk");
  Packer(0);
  EXPECT_EQ(core::ConvertUploadedV3Project("Demo4", sav_), 0);
  EXPECT_NE(window_.find("ERROR: Failed to create project file *.ZVK."), std::string::npos) << window_;
  // Without a project file Migrel must not be started at all, so its return code never appears.
  EXPECT_EQ(window_.find("Migrel ret code"), std::string::npos) << window_;
  EXPECT_FALSE(TempLeft());
}

}  // namespace
