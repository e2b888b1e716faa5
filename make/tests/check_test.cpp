// The download check after a make: recent, not recent and refused projects.
#include <functional>

#include "make/download_check.h"
#include "make_fixture.h"

namespace maketest {
namespace {

// Starts each test from a freshly made project with one program and an empty transcript, so that
// the tests see only the messages of the check itself.
class CheckTest : public MakeTest {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function; without this test the
    // set-up would go on with a broken fixture.
    if (HasFatalFailure()) return;
    AddModule(core::kKindProgram, 0, kProgram);
    Make();
    ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
    {
      std::lock_guard lock(mutex_);
      transcript.clear();
    }
  }
  int Check() {
    // Options are reset before each check, so values from an earlier call cannot satisfy an
    // expectation.
    opts = {};
    return make::CheckProjectForDownload(folder, "QXW", "Demo", Path("Project.RUN"), opts);
  }
  make::DownloadOptions opts;
};

TEST_F(CheckTest, FreshMakeMayBeDownloaded) {
  EXPECT_EQ(Check(), make::kDownloadOk) << Transcript();
  EXPECT_EQ(opts.drives, "BA");
  EXPECT_EQ(opts.boot, 0);
  EXPECT_EQ(opts.kernelComPort, '0');
  EXPECT_EQ(std::to_string(opts.downloadSize), Download("MAXDOWNLOADSIZE"));
  // The whole transcript is compared, so an additional message in the good case fails the test
  // too.
  EXPECT_EQ(Transcript(), "checking current project\r\nProject:  Demo, QXW, 'Sample'\r\nChecking required files\r\n");
}

TEST_F(CheckTest, StopOptionsFromTheControllerSettings) {
  struct Case {
    const char* stored;
    bool stopProject, stopPrograms;
  };
  // "2" is "Stop project before download" (the download sends "S"); "1" is "Delete project
  // before download" (it unloads the project with "Y!").
  const Case cases[] = {{"0", false, false}, {"", false, false}, {"2", true, false}, {"1", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Project().WriteString("QXW_SETTINGS", "DOWNLOAD_STOP_PROGRAMS", c.stored);
    ASSERT_EQ(Check(), make::kDownloadOk) << Transcript();
    EXPECT_EQ(opts.stopProject, c.stopProject);
    EXPECT_EQ(opts.stopPrograms, c.stopPrograms);
  }
}

TEST_F(CheckTest, SourceTimesWithinTheSlack) {
  const std::time_t run = core::GetFileLocalTime(Path("Project.RUN"));
  const long make = std::strtol(Download("MAKE").c_str(), nullptr, 10);
  // The slack is measured from the later of the run file's time and the recorded make time. strtol
  // reads only the leading number of the MAKE entry.
  const std::time_t later = std::max<std::time_t>(run, make);
  core::SetFileLocalTime(Path("CZ0P00V1.awl"), later + 5);
  EXPECT_EQ(Check(), make::kDownloadOk) << Transcript();
  // 5 seconds past the reference time must pass and 7 must not; the exact limit between them is
  // left open.
  core::SetFileLocalTime(Path("CZ0P00V1.awl"), later + 7);
  EXPECT_EQ(Check(), make::kDownloadNotRecent);
  EXPECT_NE(Transcript().find("*ERROR: Linked program (CZ0P00V1.awl)  is newer than current project file.\r\n"),
            std::string::npos)
      << Transcript();
}

// Each row spoils one thing in a good project and names the expected result and a part of the
// message. The message is searched for, not compared whole, because other lines surround it.
TEST_F(CheckTest, RefusedProjects) {
  struct Case {
    const char* what;
    std::function<void()> change;
    int result;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"settings changed after the make",
       [this] { Project().SetTimeStamp(static_cast<unsigned long>(core::GetLocalTimeNow() + 100)); },
       make::kDownloadRefused, "*ERROR: Controller Settings or else has been changed.\r\nA new Project Build is required.\r\n"},
      {"startup batch removed", [this] { ::unlink(Path("Startup.BAT").c_str()); }, make::kDownloadRefused,
       "*ERROR: File "},
      {"other controller type", [this] { Project().WriteString("DOWNLOAD", "TARGET", "QXW2"); },
       make::kDownloadRefused, "*ERROR: existing project has been build for a different controller type [QXW2].\r\n"},
      {"no drives", [this] { Project().WriteString("DOWNLOAD", "CHECKDRIVES", std::nullopt); },
       make::kDownloadRefused,
       "*ERROR: The project is not recent or incomplete.  A new Project Build is required.\r\n"},
      {"size differs", [this] { Project().WriteString("DOWNLOAD", "MAXDOWNLOADSIZE", "1"); },
       make::kDownloadRefused, "*ERROR: download size, is "},
      {"selection changed",
       [this] { Project().WriteString("DOWNLOAD", "LINKEDMODULE_0", "CZ0P09V1.awl"); },
       make::kDownloadRefused, "*ERROR: Project program selection has been changed (CZ0P00V1.awl).\r\n"},
      {"made 19 hours ago",
       [this] {
         // An old make time gives "not recent" rather than "refused", unlike the rows above.
         const std::time_t old = core::GetLocalTimeNow() - 19 * 3600;
         Project().WriteString("DOWNLOAD", "MAKE", std::to_string(old) + ", x");
       },
       make::kDownloadNotRecent, "*ERROR: Current project file is too old to be downloaded.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new make for each row replaces what the row before it spoiled, so that a refusal comes
    // from this row's change alone.
    Make();
    ASSERT_EQ(make::GetMakeErrorCount(), 0);
    // The make ran moments ago; keep the sources clearly older.
    SetAge(Path("CZ0P00V1.awl"), -30);
    c.change();
    {
      // Cleared after the make and the change, so the message found below must come from the
      // check.
      std::lock_guard lock(mutex_);
      transcript.clear();
    }
    EXPECT_EQ(Check(), c.result) << Transcript();
    EXPECT_NE(Transcript().find(c.message), std::string::npos) << Transcript();
  }
}

TEST_F(CheckTest, FailedMakeIsRefused) {
  Spit(Path("CZ0P00V1.awl"), "xyz\r\n");
  Make(1);
  // Confirms that the bad source really made the make fail; otherwise the refusal below would
  // prove nothing about failed makes.
  ASSERT_GT(make::GetMakeErrorCount(), 0);
  EXPECT_EQ(Check(), make::kDownloadRefused);
}

}  // namespace
}  // namespace maketest
