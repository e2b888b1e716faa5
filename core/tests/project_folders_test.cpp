// Whole project folders: the projects folder, names, copy, rename and delete.
#include <sys/stat.h>

#include <filesystem>

#include "core/credentials.h"
#include "fixtures/project/project_fixture.h"

namespace core::testing {
namespace {

class ProjectFoldersTest : public ProjectTest {};

TEST_F(ProjectFoldersTest, ProjectsFolderIsAbsoluteWithoutTrailingSeparator) {
  SetProjectsDir(projects + "/");
  EXPECT_EQ(GetProjectsDir(), projects);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  SetProjectsDir("rel/Projects");
  EXPECT_EQ(GetProjectsDir(), std::string(cwd) + "/rel/Projects");
  SetProjectsDir(projects);
  EXPECT_EQ(GetProjectFilePath("X"), projects + "/X/Project.ZQ4");
}

TEST_F(ProjectFoldersTest, ProjectExistsNeedsANameAndAProjectFile) {
  Spit(projects + "/Project.ZQ4", "[PROJECT]\r\n");
  EXPECT_FALSE(ProjectExists(""));
  ::mkdir(Folder("Empty").c_str(), 0755);
  EXPECT_FALSE(ProjectExists("Empty"));
  ASSERT_TRUE(CreateProject("Real", "QXW", "c"));
  EXPECT_TRUE(ProjectExists("Real"));
  EXPECT_EQ(GetProjectTarget("Real"), "QXW");
  EXPECT_EQ(GetProjectComment("Real"), "c");
  EXPECT_EQ(GetProjectCreated("Missing"), "???");
  SetProjectComment("Real", "new");
  EXPECT_EQ(GetProjectComment("Real"), "new");
}

TEST_F(ProjectFoldersTest, NamesThatAreNotPlainAreRefusedEverywhere) {
  ASSERT_TRUE(CreateProject("Good", "QXW2", "c"));
  for (const char* bad : {"..", ".", "a/b", "a\\b", "C:x", "../Good", "x\ny", "", "?", "*", "A?", "P*2", "a<b", "a|b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsValidProjectName(bad));
    boxes.clear();
    EXPECT_FALSE(CreateProject(bad, "QXW2", "c"));
    EXPECT_FALSE(DeleteProject(bad));
    EXPECT_FALSE(CopyProject("Good", bad));
    EXPECT_FALSE(RenameProject("Good", bad));
    EXPECT_EQ(boxes.size(), 4u);
  }
  EXPECT_TRUE(ProjectExists("Good"));
  EXPECT_TRUE(plat::StatFile(root + "/prog"));  // nothing outside the projects folder went away
  // Nothing was made for the refused names.
  std::size_t folders = 0;
  for (const auto& e : std::filesystem::directory_iterator(GetProjectsDir())) folders += e.is_directory();
  EXPECT_EQ(folders, 1u);
}

TEST_F(ProjectFoldersTest, CreationTextEndsWithNobodyWithoutUserName) {
  App().userName = [] { return std::string(); };
  ASSERT_TRUE(CreateProject("N", "TQ1Y", "c"));
  std::string created = GetProjectCreated("N");
  EXPECT_EQ(created.rfind("4.0.0: ", 0), 0u) << created;
  EXPECT_NE(created.find(" by NOBODY"), std::string::npos) << created;
  EXPECT_EQ(created.substr(created.size() - 10), " by NOBODY");
  // A TQ1Y project carries the defaults of the other types and nothing of its own.
  EXPECT_TRUE(plat::GetProfileKeys(Zq4("N"), "TQ1Y_SETTINGS").empty());
  EXPECT_TRUE(plat::GetProfileKeys(Zq4("N"), "TQ1Y_IO").empty());
  EXPECT_EQ(plat::GetProfileString(Zq4("N"), "QXW_IO", "IO_0", ""), "QXW.IOD,0,0,0");
  EXPECT_TRUE(plat::GetProfileKeys(Zq4("N"), "MODULES").empty());
}

TEST_F(ProjectFoldersTest, CopyTakesFilesWithTheirTimesButNoSubfolders) {
  ASSERT_TRUE(CreateProject("Src", "QXW2", "c"));
  Spit(Folder("Src") + "/C.bel", "alloc");
  Spit(Folder("Src") + "/Project._PA", "lock");
  ::mkdir((Folder("Src") + "/sub").c_str(), 0755);
  Spit(Folder("Src") + "/sub/inner", "x");
  ASSERT_TRUE(plat::SetFileMTime(Folder("Src") + "/C.bel", 946684800));
  ASSERT_TRUE(StoreCredential(Folder("Src"), "pw"));
  ASSERT_TRUE(CopyProject("Src", "Dst")) << Boxes();
  EXPECT_EQ(Slurp(Folder("Dst") + "/C.bel"), "alloc");
  EXPECT_EQ(plat::StatFile(Folder("Dst") + "/C.bel")->mtime, 946684800);
  EXPECT_TRUE(plat::StatFile(Folder("Dst") + "/Project._PA"));
  EXPECT_FALSE(plat::StatFile(Folder("Dst") + "/sub"));
  EXPECT_EQ(LoadCredential(Folder("Dst")).value_or(""), "pw");
  EXPECT_EQ(LoadCredential(Folder("Src")).value_or(""), "pw");
  // The copied lock file is stale and the copy opens without a word.
  EXPECT_TRUE(GetProject().Open("Dst"));
  EXPECT_TRUE(boxes.empty()) << Boxes();
}

TEST_F(ProjectFoldersTest, RenameMovesTheFolderAndRefusesAnExistingName) {
  ASSERT_TRUE(CreateProject("Old", "QXW2", "c"));
  ASSERT_TRUE(StoreCredential(Folder("Old"), "pw"));
  ::mkdir(Folder("Taken").c_str(), 0755);
  EXPECT_FALSE(RenameProject("Old", "Taken"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Failed to rename the project directory.");
  EXPECT_TRUE(ProjectExists("Old"));
  ASSERT_TRUE(RenameProject("Old", "New"));
  EXPECT_TRUE(ProjectExists("New"));
  EXPECT_FALSE(ProjectExists("Old"));
  EXPECT_EQ(LoadCredential(Folder("New")).value_or(""), "pw");
  EXPECT_FALSE(LoadCredential(Folder("Old")));
  EXPECT_FALSE(RenameProject("Gone", "Other"));
}

TEST_F(ProjectFoldersTest, DeleteRemovesFilesAndFolder) {
  ASSERT_TRUE(CreateProject("Del", "QXW2", "c"));
  ASSERT_TRUE(StoreCredential(Folder("Del"), "pw"));
  ASSERT_TRUE(DeleteProject("Del")) << Boxes();
  EXPECT_FALSE(plat::StatFile(Folder("Del")));
  EXPECT_FALSE(LoadCredential(Folder("Del")));
}

TEST_F(ProjectFoldersTest, DeleteStopsAtAReadOnlyFileAndKeepsWhatIsLeft) {
  ASSERT_TRUE(CreateProject("Del", "QXW2", "c"));
  Spit(Folder("Del") + "/A.txt", "a");
  Spit(Folder("Del") + "/Z.txt", "z");
  ::chmod((Folder("Del") + "/Project.ZQ4").c_str(), 0444);
  EXPECT_FALSE(DeleteProject("Del"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + Folder("Del") + "/Project.ZQ4'\n\nFailed to delete the file.");
  EXPECT_FALSE(plat::StatFile(Folder("Del") + "/A.txt"));  // listed before it: gone
  EXPECT_TRUE(plat::StatFile(Folder("Del") + "/Z.txt"));   // after it: still there
}

TEST_F(ProjectFoldersTest, DeleteOfAProjectOpenInASessionIsRefused) {
  OpenNew("Busy");
  EXPECT_FALSE(DeleteProject("Busy"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + Folder("Busy") + "/Project._PA'\n\nFailed to delete the file.");
  EXPECT_TRUE(ProjectExists("Busy"));
  GetProject().Close();
  EXPECT_TRUE(DeleteProject("Busy"));
}


// A project name is the files' text (code page 1252); where it becomes a folder it is the file
// system's UTF-8, so other programs and the folder dialogs see its letters. A folder named in the
// code page's bytes before is still the project of that name.
TEST_F(ProjectFoldersTest, NamesWithLettersOutsideAsciiAreFoldersInUtf8) {
  struct Case {
    const char* ansi;  // the name as the files hold it
    const char* disk;  // its folder's name
  };
  const Case cases[] = {{"F\xf6rder", "F\u00f6rder"}, {"Gr\xf6\xdf" "e", "Gr\u00f6\u00dfe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    ASSERT_TRUE(CreateProject(c.ansi, "QXW2", "c")) << Boxes();
    EXPECT_TRUE(plat::StatFile(Folder(c.disk) + "/Project.ZQ4"));
    EXPECT_FALSE(plat::StatFile(Folder(c.ansi)));
    EXPECT_EQ(GetProjectFolder(c.ansi), Folder(c.disk));
    EXPECT_TRUE(ProjectExists(c.ansi));
    EXPECT_FALSE(CreateProject(c.ansi, "QXW2", "again"));  // the same folder
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "A directory with the same name already exists.");
    boxes.clear();
    ASSERT_TRUE(GetProject().Open(c.ansi)) << Boxes();
    EXPECT_EQ(GetProject().GetFolder(), Folder(c.disk));
    EXPECT_TRUE(plat::StatFile(Folder(c.disk) + "/Project._PA"));
    GetProject().Close();
    ASSERT_TRUE(CopyProject(c.ansi, "Kopie")) << Boxes();
    ASSERT_TRUE(DeleteProject(c.ansi)) << Boxes();
    EXPECT_FALSE(plat::StatFile(Folder(c.disk)));
    ASSERT_TRUE(RenameProject("Kopie", c.ansi)) << Boxes();
    EXPECT_TRUE(plat::StatFile(Folder(c.disk) + "/Project.ZQ4"));
    ASSERT_TRUE(DeleteProject(c.ansi)) << Boxes();
  }
  // A folder an earlier version named in the code page: found, opened, and renamed into UTF-8.
  ::mkdir(Folder("F\xf6rder").c_str(), 0755);
  Spit(Folder("F\xf6rder") + "/Project.ZQ4", "[PROJECT]\r\nTARGET=QXW\r\nCOMMENT=alt\r\n");
  EXPECT_TRUE(ProjectExists("F\xf6rder"));
  EXPECT_EQ(GetProjectComment("F\xf6rder"), "alt");
  ASSERT_TRUE(GetProject().Open("F\xf6rder")) << Boxes();
  EXPECT_EQ(GetProject().GetFolder(), Folder("F\xf6rder"));
  GetProject().Close();
  ASSERT_TRUE(RenameProject("F\xf6rder", "Gr\xf6\xdf" "e")) << Boxes();
  EXPECT_EQ(GetProjectComment("Gr\xf6\xdf" "e"), "alt");
  EXPECT_TRUE(plat::StatFile(Folder("Gr\u00f6\u00dfe") + "/Project.ZQ4"));
  EXPECT_TRUE(boxes.empty()) << Boxes();
}

}  // namespace
}  // namespace core::testing
