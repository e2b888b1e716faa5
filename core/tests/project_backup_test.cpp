// Backup archives checked by outside readers, and the restore with its refusals.
#include <minizip/zip.h>
#include <zlib.h>

#include "core/backup.h"
#include "core/credentials.h"
#include "plat/text.h"
#include "fixtures/project/project_fixture.h"

namespace core::testing {
namespace {

class NameDialog : public RestoreDialog {
 public:
  explicit NameDialog(std::string answer, bool ok = true) : answer_(std::move(answer)), ok_(ok) {}
  bool AskProjectName(std::string& name) override {
    proposed = name;
    name = answer_;
    return ok_;
  }
  std::string proposed;

 private:
  std::string answer_;
  bool ok_;
};

class BackupTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    plat::WriteProfileString(prog + "/ZVK.INI", "PREFERENCES", "PROJECT_DIR", projects);
  }
  std::string Zip(const char* name) const { return FixtureDir() + "/zips/" + name; }
  // Entries of the projects folder, so a refused restore can be seen to leave nothing.
  std::vector<std::string> ProjectsListing() const { return plat::ListDir(projects, "*", true); }
};

TEST_F(BackupTest, ArchiveHoldsFlatFilesWithDosTimesAndTheComment) {
  ASSERT_TRUE(CreateProject("Bk", "QXW2", "c"));
  Spit(Folder("Bk") + "/C.bel", "alloc");
  Spit(Folder("Bk") + "/CZ0P01V1.awl", std::string(5000, 'x'));
  ::mkdir((Folder("Bk") + "/sub").c_str(), 0755);
  Spit(Folder("Bk") + "/sub/skip", "not archived");
  plat::SetFileMTime(Folder("Bk") + "/C.bel", 1262347445);  // an odd second: DOS keeps two
  ASSERT_TRUE(GetProject().Open("Bk"));                    // holds Project._PA
  const std::string archive = root + "/bk.zip";
  Spit(archive, "an older archive");
  ASSERT_TRUE(BackupProject("Bk", archive)) << Boxes();
  std::string out;
  EXPECT_EQ(Shell("python3 " + Quote(FixtureDir() + "/check_backup.py") + " " + Quote(archive) + " " +
                      Quote(Folder("Bk")) + " Bk,4.0.0",
                  &out),
            0)
      << out;
  EXPECT_EQ(Shell("unzip -tq " + Quote(archive), &out), 0) << out;
  EXPECT_EQ(Shell("zipinfo -1 " + Quote(archive) + " | grep -ci '_pa\\|/'", &out), 1) << out;
  EXPECT_NE(window.find("\r\nZVK Project Backup\r\n\r\n"), std::string::npos);
  EXPECT_NE(window.find("\r\nProject Bk backed up as file " + archive + "\r\n"), std::string::npos);
  EXPECT_TRUE(boxes.empty()) << Boxes();
}

// A name outside ASCII is stored in UTF-8 with the zip's UTF-8 bit (11), so that another reader
// shows it as the file system does (without the bit, readers take code page 437); the restore
// reads such names and, as before, names without the bit.
TEST_F(BackupTest, NamesOutsideAsciiCarryTheUtf8FlagAndRestoreEitherWay) {
  ASSERT_TRUE(CreateProject("Uml", "QXW2", "c"));
  Spit(Folder("Uml") + "/F\u00f6rder.txt", "pumps");
  // A name an earlier version made in the code page's bytes goes in as UTF-8 too.
  Spit(Folder("Uml") + "/Gr\xf6\xdf" "e.txt", "size");
  const std::string archive = root + "/uml.zip";
  ASSERT_TRUE(BackupProject("Uml", archive)) << Boxes();
  const std::string script = root + "/names.py";
  Spit(script,
       "import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
       "    print(i.filename, bool(i.flag_bits & 0x800))\n");
  std::string out;
  ASSERT_EQ(Shell("PYTHONIOENCODING=utf-8 python3 " + Quote(script) + " " + Quote(archive), &out), 0) << out;
  EXPECT_NE(out.find("F\u00f6rder.txt True\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Gr\u00f6\u00dfe.txt True\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Project.ZQ4 False\n"), std::string::npos) << out;

  // Written by another tool with the bit set: restored under the UTF-8 name.
  const std::string other = root + "/other.zip";
  Spit(script, "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
               "z.writestr('Project.ZQ4', open(sys.argv[2], 'rb').read())\n"
               "z.writestr('\\u00dcbersicht.txt', b'overview')\nz.close()\n");
  ASSERT_EQ(Shell("python3 " + Quote(script) + " " + Quote(other) + " " + Quote(Zq4("Uml")), &out), 0) << out;
  NameDialog dlg("FromTool");
  ASSERT_TRUE(RestoreBackup("x", other, dlg)) << Boxes() << window;
  EXPECT_EQ(Slurp(Folder("FromTool") + "/\u00dcbersicht.txt"), "overview");

  // Our own archives of before: UTF-8 names without the bit, taken as they stand.
  const std::string before = root + "/before.zip";
  void* zf = zipOpen(before.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const auto& [name, data] : {std::pair<std::string, std::string>{"Project.ZQ4", Slurp(Zq4("Uml"))},
                                   {"F\u00f6rder.txt", "old pumps"}}) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
    zipCloseFileInZip(zf);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
  NameDialog dlg2("Before");
  ASSERT_TRUE(RestoreBackup("x", before, dlg2)) << Boxes() << window;
  EXPECT_EQ(Slurp(Folder("Before") + "/F\u00f6rder.txt"), "old pumps");
}

TEST_F(BackupTest, ArchiveInsideTheProjectFolderDoesNotHoldItself) {
  ASSERT_TRUE(CreateProject("In", "QXW2", "c"));
  const std::string archive = Folder("In") + "/self.zip";
  ASSERT_TRUE(BackupProject("In", archive));
  std::string out;
  ASSERT_EQ(Shell("zipinfo -1 " + Quote(archive), &out), 0) << out;
  EXPECT_EQ(out, "Project.ZQ4\nProject.txt\nQXWQJV.BIN\n");
}

TEST_F(BackupTest, ClearPasswordNeverReachesTheArchive) {
  ASSERT_TRUE(CreateProject("Pw", "QXW2", "c"));
  plat::WriteProfileString(Zq4("Pw"), "PROJECT", "PASSWORD", "topsecret");
  const std::string archive = root + "/pw.zip";
  ASSERT_TRUE(BackupProject("Pw", archive));
  std::string out;
  EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " Project.ZQ4 | grep -c topsecret", &out), 1) << out;
  EXPECT_EQ(LoadCredential(Folder("Pw")).value_or(""), "topsecret");
}

TEST_F(BackupTest, RestoreRoundTripUnderAnotherName) {
  ASSERT_TRUE(CreateProject("Orig", "TQ1Y", "round trip"));
  Spit(Folder("Orig") + "/C.bel", "alloc");
  plat::SetFileMTime(Folder("Orig") + "/C.bel", 1262347444);
  const std::string archive = root + "/orig.zip";
  ASSERT_TRUE(BackupProject("Orig", archive));
  NameDialog dlg("Copy");
  ASSERT_TRUE(RestoreBackup("Orig", archive, dlg)) << Boxes() << window;
  EXPECT_EQ(dlg.proposed, "Orig");
  EXPECT_TRUE(IsProjectOpen());
  EXPECT_EQ(GetProject().GetName(), "Copy");
  EXPECT_EQ(GetProject().GetComment(), "round trip");
  EXPECT_EQ(Slurp(Folder("Copy") + "/C.bel"), "alloc");
  EXPECT_EQ(plat::StatFile(Folder("Copy") + "/C.bel")->mtime, 1262347444);
  EXPECT_EQ(Slurp(Folder("Copy") + "/QXWQJV.BIN"), Slurp(Folder("Orig") + "/QXWQJV.BIN"));
  EXPECT_NE(window.find(Folder("Copy") + "/C.bel\r\n"), std::string::npos);
}

TEST_F(BackupTest, RestoreReplacesAnExistingProjectOnlyAfterSuccess) {
  ASSERT_TRUE(CreateProject("Same", "QXW2", "old"));
  Spit(Folder("Same") + "/old-only.txt", "old");
  NameDialog dlg("Same");
  // A damaged archive fails: the old project is still whole.
  EXPECT_FALSE(RestoreBackup("x", Zip("damaged.zip"), dlg));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Failed to restore the project.");
  EXPECT_EQ(GetProjectComment("Same"), "old");
  EXPECT_TRUE(plat::StatFile(Folder("Same") + "/old-only.txt"));
  EXPECT_EQ(ProjectsListing(), std::vector<std::string>{"Same"});
  // A good one replaces what it brings back and nothing else: the backup holds no folders, and
  // files it does not hold stay; the old make's outputs go, as the restored sources make them anew.
  ::mkdir((Folder("Same") + "/docs").c_str(), 0755);
  ::mkdir((Folder("Same") + "/docs/old").c_str(), 0755);
  Spit(Folder("Same") + "/docs/readme.txt", "read me\r\n");
  Spit(Folder("Same") + "/docs/old/notes.txt", "notes");
  Spit(Folder("Same") + "/project.zq4.txt", "a note");
  plat::WriteProfileString(Zq4("Same"), "MODULES", "SRC_0", "CZ0P01V1.awl,1,old");
  Spit(Folder("Same") + "/CZ0P01V1.awl", "old source");
  Spit(Folder("Same") + "/CZ0P01V1.QXW2.OBJ", "old object");
  Spit(Folder("Same") + "/Project.RUN", "old run file");
  boxes.clear();
  window.clear();
  ASSERT_TRUE(RestoreBackup("x", Zip("good.zip"), dlg)) << Boxes() << window;
  EXPECT_EQ(GetProjectComment("Same"), "from archive");
  EXPECT_EQ(Slurp(Folder("Same") + "/old-only.txt"), "old");
  EXPECT_EQ(Slurp(Folder("Same") + "/docs/readme.txt"), "read me\r\n");
  EXPECT_EQ(Slurp(Folder("Same") + "/docs/old/notes.txt"), "notes");
  EXPECT_EQ(Slurp(Folder("Same") + "/project.zq4.txt"), "a note");
  EXPECT_EQ(Slurp(Folder("Same") + "/CZ0P01V1.awl"), "old source");
  EXPECT_FALSE(plat::StatFile(Folder("Same") + "/CZ0P01V1.QXW2.OBJ"));
  EXPECT_FALSE(plat::StatFile(Folder("Same") + "/Project.RUN"));
  EXPECT_NE(window.find("Kept from the replaced project: " + Folder("Same") + "/docs\r\n"), std::string::npos)
      << window;
  EXPECT_EQ(ProjectsListing(), std::vector<std::string>{"Same"});
}

TEST_F(BackupTest, RestoreOfTheOpenProjectClosesItOrDoesNothing) {
  OpenNew("Open");
  NameDialog dlg("Open");
  App().closeProject = [] { return false; };  // the user cancels saving
  EXPECT_FALSE(RestoreBackup("x", Zip("good.zip"), dlg));
  EXPECT_TRUE(GetProject().IsOpen());
  EXPECT_EQ(GetProjectComment("Open"), "test");
  App().closeProject = [] {
    GetProject().Close();
    return true;
  };
  OpenNew("Open2");
  NameDialog dlg2("Open2");
  ASSERT_TRUE(RestoreBackup("x", Zip("good.zip"), dlg2)) << Boxes() << window;
  EXPECT_EQ(GetProject().GetName(), "Open2");
  EXPECT_EQ(GetProject().GetComment(), "from archive");
}

TEST_F(BackupTest, ZipSlipIsRefusedAndNothingIsWritten) {
  for (const char* z : {"slip_dotdot.zip", "slip_absolute.zip", "slip_backslash.zip", "slip_drive.zip"}) {
    SCOPED_TRACE(z);
    window.clear();
    boxes.clear();
    NameDialog dlg("Slip");
    EXPECT_FALSE(RestoreBackup("Slip", Zip(z), dlg));
    EXPECT_NE(window.find("not a plain file name"), std::string::npos) << window;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Failed to restore the project.");
    EXPECT_TRUE(ProjectsListing().empty());
  }
  EXPECT_FALSE(plat::StatFile(root + "/evil.txt"));
  EXPECT_FALSE(plat::StatFile("/tmp/zvk-evil.txt"));
}

// An archive made of a project's folder holds it under that folder: the folder stays below the
// new project folder, as does any other folder of the archive. The new folder itself holds no
// project file, so it is not opened as a project and nothing is written into it.
TEST_F(BackupTest, ProjectUnderAFolderIsUnpackedWithItsFolderButNotOpened) {
  const std::string zip = root + "/demo.zip";
  std::string out;
  ASSERT_EQ(Shell("python3 -c " +
                      Quote("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                            "z.writestr('Demo/Project.ZQ4', '[PROJECT]\\nCOMMENT=in a folder\\n')\n"
                            "z.writestr('Demo/C.bel', '')\nz.writestr('Demo/sub/inner.txt', 'x')\nz.close()\n") +
                      " " + Quote(zip),
                  &out),
            0)
      << out;
  NameDialog dlg("Up");
  EXPECT_FALSE(RestoreBackup("demo", zip, dlg)) << window << Boxes();
  EXPECT_EQ(dlg.proposed, "demo");
  EXPECT_FALSE(GetProject().IsOpen());
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  EXPECT_EQ(boxes[0], "Open project failed.\nThe folder " + Folder("Up") + " holds no project file Project.ZQ4.");
  EXPECT_EQ(Slurp(Folder("Up") + "/Demo/Project.ZQ4"), "[PROJECT]\nCOMMENT=in a folder\n");
  EXPECT_EQ(Slurp(Folder("Up") + "/Demo/sub/inner.txt"), "x");
  EXPECT_TRUE(plat::StatFile(Folder("Up") + "/Demo/C.bel"));
  EXPECT_EQ(plat::ListDir(Folder("Up"), "*", true), std::vector<std::string>{"Demo"});
  EXPECT_FALSE(ProjectExists("Up"));
  EXPECT_EQ(window.find("not a plain file name"), std::string::npos) << window;
}

// A folder the old project and the archive both hold, spelt in other letter case: what only the
// old one held is kept in the restored folder and named where it now lies.
TEST_F(BackupTest, RestoreKeepsWhatAFolderOfOtherLetterCaseHeld) {
  ASSERT_TRUE(CreateProject("Case", "QXW2", "old"));
  ::mkdir((Folder("Case") + "/Docs").c_str(), 0755);
  Spit(Folder("Case") + "/Docs/readme.txt", "read me");
  const std::string zip = root + "/case.zip";
  std::string out;
  ASSERT_EQ(Shell("python3 -c " +
                      Quote("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                            "z.writestr('Project.ZQ4', '[PROJECT]\\nCOMMENT=restored\\n')\n"
                            "z.writestr('C.bel', '')\nz.writestr('DOCS/other.txt', 'y')\nz.close()\n") +
                      " " + Quote(zip),
                  &out),
            0)
      << out;
  NameDialog dlg("Case");
  window.clear();
  ASSERT_TRUE(RestoreBackup("case", zip, dlg)) << Boxes() << window;
  EXPECT_EQ(GetProjectComment("Case"), "restored");
  EXPECT_EQ(Slurp(Folder("Case") + "/DOCS/other.txt"), "y");
  EXPECT_EQ(Slurp(Folder("Case") + "/DOCS/readme.txt"), "read me");
  EXPECT_NE(window.find("Kept from the replaced project: " + Folder("Case") + "/DOCS/readme.txt\r\n"), std::string::npos)
      << window;
}

TEST_F(BackupTest, ArchiveWithoutProjectFileIsRefused) {
  NameDialog dlg("NoProj");
  EXPECT_FALSE(RestoreBackup("NoProj", Zip("no_project.zip"), dlg));
  EXPECT_NE(window.find("ERROR: Uploaded project.ZIP file does not contain an ZVK project."), std::string::npos);
  EXPECT_EQ(boxes.back(), "Failed to restore the project.");
  EXPECT_TRUE(ProjectsListing().empty());
  // Cancel in the dialog does nothing at all.
  boxes.clear();
  NameDialog cancel("X", false);
  EXPECT_FALSE(RestoreBackup("X", Zip("good.zip"), cancel));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BackupTest, RestoreSwitchesToTheConfiguredProjectsFolder) {
  const std::string other = root + "/other";
  ::mkdir(other.c_str(), 0755);
  SetProjectsDir(other);
  NameDialog dlg("Moved");
  ASSERT_TRUE(RestoreBackup("Moved", Zip("good.zip"), dlg)) << Boxes();
  EXPECT_EQ(GetProjectsDir(), projects);
  EXPECT_TRUE(plat::StatFile(Folder("Moved") + "/Project.ZQ4"));
  plat::WriteProfileString(prog + "/ZVK.INI", "PREFERENCES", "PROJECT_DIR", root + "/missing");
  boxes.clear();
  EXPECT_FALSE(RestoreBackup("X", Zip("good.zip"), dlg));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Please enter a project path.");
  EXPECT_EQ(boxes[1], "No (valid) Project Path");
}


// The names are the files' text; the folders and archives they become are named in UTF-8, and the
// message window speaks the code page.
TEST_F(BackupTest, NamesWithUmlautsRoundTripWithFoldersInUtf8) {
  ASSERT_TRUE(CreateProject("F\xf6rder", "QXW2", "umlaut"));
  const std::string archive = root + "/F\u00f6rder.zip";
  ASSERT_TRUE(BackupProject("F\xf6rder", archive)) << Boxes();
  EXPECT_NE(window.find("\r\nProject F\xf6rder backed up as file " + plat::PathText(archive) + "\r\n"), std::string::npos)
      << window;
  std::string out;
  ASSERT_EQ(Shell("unzip -z " + Quote(archive) + " | tail -n 1", &out), 0) << out;
  EXPECT_EQ(out.rfind("F\xf6rder,", 0), 0u) << out;  // the comment in the code page, as the project file
  NameDialog dlg("Gr\xf6\xdf" "e");
  ASSERT_TRUE(RestoreBackup("F\xf6rder", archive, dlg)) << Boxes() << window;
  EXPECT_EQ(GetProject().GetName(), "Gr\xf6\xdf" "e");
  EXPECT_EQ(GetProject().GetFolder(), Folder("Gr\u00f6\u00dfe"));
  EXPECT_EQ(GetProjectComment("Gr\xf6\xdf" "e"), "umlaut");
  EXPECT_NE(window.find(plat::PathText(Folder("Gr\u00f6\u00dfe")) + "/Project.ZQ4\r\n"), std::string::npos) << window;
  EXPECT_FALSE(plat::StatFile(Folder("Gr\xf6\xdf" "e")));
}

}  // namespace
}  // namespace core::testing
