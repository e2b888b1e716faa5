// Whole project folders: the projects folder, names, copy, rename and delete.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <plat/text.h>

#include "core/credentials.h"
#include "file_damage.h"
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
  EXPECT_EQ(boxes[0], "Failed to rename the project directory.\n\n" + Folder("Taken") + ": " +
                          plat::SystemErrorText(EEXIST) + ".");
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

// A delete that cannot take every file takes none: the box names the file and the reason, and
// every file of the project is still there.
TEST_F(ProjectFoldersTest, DeleteThatCannotTakeEveryFileTakesNone) {
  struct Case {
    const char* what;
    bool readOnlyFolder;  // else Project.ZQ4 is read-only
    std::string reason;
  } const cases[] = {{"a read-only file", false, "it is read-only"},
                     {"a folder that takes no delete", true, std::strerror(EACCES)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    ASSERT_TRUE(CreateProject("Del", "QXW2", "c")) << Boxes();
    Spit(Folder("Del") + "/A.txt", "a");
    Spit(Folder("Del") + "/Z.txt", "z");
    const std::string refused = c.readOnlyFolder ? Folder("Del") + "/A.txt" : Zq4("Del");
    ::chmod(c.readOnlyFolder ? Folder("Del").c_str() : refused.c_str(), c.readOnlyFolder ? 0555 : 0444);
    bool deleted;
    {
      zvktest::NoFileOverride asUser;
      deleted = DeleteProject("Del");
    }
    ::chmod(Folder("Del").c_str(), 0755);
    ::chmod(Zq4("Del").c_str(), 0644);
    EXPECT_FALSE(deleted);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("'" + refused + "'\n\nFailed to delete the file: ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(c.reason), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("No file of the project was deleted."), std::string::npos) << boxes[0];
    for (const char* name : {"A.txt", "Z.txt", "Project.ZQ4", "QXWQJV.BIN", "Project.txt"})
      EXPECT_TRUE(plat::StatFile(Folder("Del") + "/" + name)) << name;
    boxes.clear();
    ASSERT_TRUE(DeleteProject("Del")) << Boxes();
  }
}

// A copy of which one file cannot be read or written leaves no copy behind: the box names the
// file and the reason, and a folder the copy made goes again.
TEST_F(ProjectFoldersTest, ACopyThatCannotTakeEveryFileLeavesNoHalfCopy) {
  struct Case {
    const char* what;
    bool targetThere;  // the copy goes into a folder that is there, with a read-only project file
    std::string said;  // in the box after the file's name
  } const cases[] = {{"a source file that cannot be read", false, "Failed to copy the file: " + std::string(std::strerror(EACCES))},
                     {"a target file that cannot be replaced", true, "None of the files of this save was changed."}};
  ASSERT_TRUE(CreateProject("Src", "QXW2", "c"));
  Spit(Folder("Src") + "/C.bel", "alloc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    std::string refused;
    if (c.targetThere) {
      ::mkdir(Folder("Dst").c_str(), 0755);
      Spit(Zq4("Dst"), "[PROJECT]\r\nCOMMENT=mine\r\n");
      ::chmod(Zq4("Dst").c_str(), 0444);
      refused = Zq4("Dst");
    } else {
      ::chmod((Folder("Src") + "/C.bel").c_str(), 0000);
      refused = Folder("Src") + "/C.bel";
    }
    bool copied;
    {
      zvktest::NoFileOverride asUser;
      copied = CopyProject("Src", "Dst");
    }
    ::chmod((Folder("Src") + "/C.bel").c_str(), 0644);
    EXPECT_FALSE(copied);
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0].rfind("'" + refused + "'\n\n", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(c.said), std::string::npos) << boxes[0];
    if (c.targetThere) {
      ::chmod(Zq4("Dst").c_str(), 0644);
      EXPECT_EQ(Slurp(Zq4("Dst")), "[PROJECT]\r\nCOMMENT=mine\r\n");
      const auto files = std::distance(std::filesystem::directory_iterator(Folder("Dst")), {});
      EXPECT_EQ(files, 1);  // nothing of the source beside it
      std::filesystem::remove_all(Folder("Dst"));
    } else {
      EXPECT_FALSE(plat::StatFile(Folder("Dst")));
    }
  }
}

// A new project whose files cannot all be written leaves no project: no folder, no file.
TEST_F(ProjectFoldersTest, ANewProjectWhoseFilesCannotAllBeWrittenLeavesNothing) {
  {
    // A comment that no project file line can hold.
    EXPECT_FALSE(CreateProject("Two", "QXW2", "first\r\nsecond"));
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_NE(boxes[0].find("'" + Zq4("Two") + "'"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("None of the files of this save was changed."), std::string::npos) << boxes[0];
    EXPECT_FALSE(plat::StatFile(Folder("Two")));
  }
  boxes.clear();
  zvktest::FullFolder full(projects);
  if (!full.Ok()) GTEST_SKIP() << "a full disk needs the test launcher's mount namespace";
  EXPECT_FALSE(CreateProject("Full", "QXW2", "c"));
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  EXPECT_NE(boxes[0].find(std::strerror(ENOSPC)), std::string::npos) << boxes[0];
  EXPECT_FALSE(plat::StatFile(Folder("Full")));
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
