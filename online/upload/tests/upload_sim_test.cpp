// Online > Upload Project against the simulated controller over UDP: a made project downloads,
// comes back as a new project through the archive restore, and that one makes to the same run
// file; the archive kinds tried in order, and the failures that make no project.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/backup.h"
#include "core/project.h"
#include "core/projects.h"
#include "onlineaccess/interface_ci.h"
#include "online_sim.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "transfer/ftp.h"
#include "upload/upload.h"
#include "zip.h"

namespace {

using namespace onlinetest;

// Stands in for the dialogs: answers from its fields and records what the command prints, reports
// and fetches.
struct Host : upload::UploadHost {
  std::vector<std::string> lines, errors, fetched;
  std::optional<std::string> name = "Again";
  bool cancelFetch = false;
  void ClearMessages() override { lines.clear(); }
  // Bold lines are marked with a leading "*", so a test can tell them apart.
  void Print(const std::string& t, bool bold) override { lines.push_back((bold ? "*" : "") + t); }
  void Error(const std::string& t) override { errors.push_back(t); }
  void RunFetch(upload::SourceFetch& f) override {
    fetched.push_back(f.ControllerFile());
    f.Start();
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!f.Done() && std::chrono::steady_clock::now() < until) {
      // Waits for the first progress above 0, so the cancel meets a transfer that is really moving
      // data.
      if (cancelFetch && f.Percent() > 0) return f.Cancel();
      plat::Message m;
      // The fetch hears of its progress only through dispatched messages; without this loop it
      // would run into the 60 seconds.
      if (plat::GetMessage(m, 5ms)) plat::DispatchMessage(m);
    }
  }
  std::optional<std::string> NewProjectName() override { return name; }
  // No test here delivers a complete .SAV archive, so a call means the wrong kind was taken.
  bool ConvertV3Project(const std::string&, const std::string&) override {
    ADD_FAILURE() << "no old-format archive here";
    return false;
  }
};

class Upload : public MadeProject {
 protected:
  Window main;
};

TEST_F(Upload, ADownloadedProjectComesBackAsANewProjectThatMakesTheSameRunFile) {
  // Has to be set before the download, which then puts the project archive on the controller
  // beside the run file.
  core::GetProject().SetDownloadSources(true);
  Make();
  Sim s(164, Controller());
  ASSERT_TRUE(s.started) << s.error;
  Write(s.drives / "A/ZVKPCR22.EXE", "kernel");
  Download(s.Connection());
  const std::string run = Read(fs::path(folder) / "Project.RUN");
  ASSERT_EQ(Read(s.drives / "B/PROJECT.RUN"), run);

  Host host;
  ASSERT_TRUE(upload::UploadProject(host, main.hwnd, s.Connection())) << Joined(host.lines) << Joined(host.fetched);
  EXPECT_EQ(host.fetched, (std::vector<std::string>{"B:\\PROJECT.SAV", "B:\\PROJECT.ZIP"}));
  EXPECT_TRUE(host.errors.empty()) << "the missing .SAV is not reported";
  EXPECT_EQ(host.lines.back(), "\r\nNew project Again has been created\r\n");

  core::GetProject().Close();
  ASSERT_TRUE(core::GetProject().Open("Again"));
  folder = core::GetProject().GetFolder();
  EXPECT_NE(folder.find("Again"), std::string::npos);
  const fs::path demo = root / "projects" / "Demo";
  // The restored project's objects and run file are removed, so the comparison below sees what
  // this Make builds and not files that came with the archive.
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".OBJ" || e.path().extension() == ".RUN") fs::remove(e.path());
  Make();
  // The same code: every object as the first project's; the run file differs only in its name and build time.
  int objects = 0;
  for (const auto& e : fs::directory_iterator(demo))
    if (e.path().extension() == ".OBJ") {
      ++objects;
      EXPECT_EQ(Read(fs::path(folder) / e.path().filename()), Read(e.path())) << e.path().filename();
    }
  // Guards the loop above, which would pass without comparing anything if no object were found.
  EXPECT_EQ(objects, 3);
  EXPECT_EQ(Read(fs::path(folder) / "Project.RUN").size(), run.size() + 1) << "\"Again\" is a letter longer";
  Download(s.Connection());
  EXPECT_EQ(Read(s.drives / "B/PROJECT.RUN"), Read(fs::path(folder) / "Project.RUN"));
  // No temporary archive stays behind in the current folder.
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    EXPECT_NE(e.path().filename().string().rfind("_", 0), 0u) << e.path();
}

TEST_F(Upload, ACancelledFetchStopsTheTransferBeforeTheLinkGoesAndMakesNothing) {
  Sim s(169, Controller());
  ASSERT_TRUE(s.started) << s.error;
  Write(s.drives / "B/PROJECT.RUN", "run");
  // 4 MiB keep the transfer busy long enough for the cancel to arrive between the first progress
  // and the end.
  Write(s.drives / "B/PROJECT.SAV", std::string(4 << 20, 's'));
  Host host;
  host.cancelFetch = true;
  EXPECT_FALSE(upload::UploadProject(host, main.hwnd, s.Connection()));
  // By the time UploadProject returns, the engine must have stopped, because the link it used is
  // gone.
  EXPECT_FALSE(FtpIsRunning());
  EXPECT_EQ(host.fetched, std::vector<std::string>{"B:\\PROJECT.SAV"}) << "no second try after a cancel";
  // The failure is told by the dialog and once more by the procedure.
  EXPECT_EQ(host.errors, (std::vector<std::string>{"Uploading source files failed.", "Uploading source files failed."}));
  EXPECT_FALSE(fs::exists(root / "projects" / "Again"));
}

// An archive whose entry climbs out of the folder it is unpacked into.
std::string HostileZip(const fs::path& at) {
  zipFile z = zipOpen64(at.c_str(), APPEND_STATUS_CREATE);
  if (!z) return {};
  // An ordinary entry comes beside the climbing one, so the archive is readable as a zip and has
  // to be turned down for its entry name.
  for (const char* name : {"Project.ZQ4", "../evil.txt"}) {
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 8);
    zipWriteInFileInZip(z, "x", 1);
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
  // Returns the archive's bytes, which are empty if it could not be created; the caller asserts on
  // that.
  return Read(at);
}

// What the controller holds, and what the upload reports.
struct Case {
  // Also the test's name in the suite, so it may hold only letters, digits and underscores.
  const char* what;
  bool runFile, zip;
  const char* zipBytes;   // nullptr: a backup of the open project
  bool made;
  const char* error;      // the message box, "" for none
};

class UploadCases : public MadeProject, public ::testing::WithParamInterface<Case> {};

TEST_P(UploadCases, ReportsAndMakesNoProjectUnlessTheArchiveIsWhole) {
  const Case& c = GetParam();
  sim::Options o = Controller();
  // An empty run file name in the controller's identity is what the upload reports as an empty
  // controller.
  o.identity.runFile = c.runFile ? "B:\\PROJECT.RUN" : "";
  Sim s(165, o);
  ASSERT_TRUE(s.started) << s.error;
  if (c.runFile) Write(s.drives / "B/PROJECT.RUN", "run");
  if (c.zip) {
    // "hostile" is a marker for the built archive; other texts are written to the drive as they
    // stand.
    if (c.zipBytes && std::string(c.zipBytes) == "hostile") {
      const std::string bytes = HostileZip(root / "hostile.zip");
      ASSERT_FALSE(bytes.empty());
      Write(s.drives / "B/PROJECT.ZIP", bytes);
    } else if (c.zipBytes) {
      Write(s.drives / "B/PROJECT.ZIP", c.zipBytes);
    } else {
      const std::string zip = (root / "backup.zip").string();
      ASSERT_TRUE(core::BackupProject("Demo", zip));
      Write(s.drives / "B/PROJECT.ZIP", Read(zip));
    }
  }
  Host host;
  Window main;
  EXPECT_EQ(upload::UploadProject(host, main.hwnd, s.Connection()), c.made) << Joined(host.lines);
  // Compares only the first message box. No case stores a .SAV, so this also shows that the failed
  // first try stays silent.
  EXPECT_EQ(host.errors.empty() ? std::string() : host.errors.front(), c.error);
  EXPECT_EQ(fs::exists(root / "projects" / "Again"), c.made);
  // Where "../evil.txt" could land if the archive were unpacked into a folder directly below the
  // root.
  EXPECT_FALSE(fs::exists(root / "evil.txt"));
}

// The cases go from no run file, through no archive and a good backup, to two archives that are
// fetched but cannot be restored. For those the error comes from the restore, after the project
// name was given, and no project folder may remain.
INSTANTIATE_TEST_SUITE_P(
    Controllers, UploadCases,
    ::testing::Values(Case{"Empty", false, false, nullptr, false, "Cannot upload a project.\nController is empty."},
                      Case{"NoArchive", true, false, nullptr, false, "Controller does not store any source files."},
                      Case{"Backup", true, true, nullptr, true, ""},
                      Case{"NotAZip", true, true, "PK\x03\x04 broken", false, "Could not create new project Again"},
                      Case{"Hostile", true, true, "hostile", false, "Could not create new project Again"}),
    [](const auto& i) { return std::string(i.param.what); });

}  // namespace
