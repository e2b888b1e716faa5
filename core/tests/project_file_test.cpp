// The project file of a new project and the accessors of the open project.
#include <sys/stat.h>

#include <cstring>

#include "core/credentials.h"
#include "fixtures/project/project_fixture.h"
#include "read_only_folder.h"
#include "core/write_failure.h"
#include "plat/text.h"

namespace core::testing {
namespace {

// Drives project creation and the open project's accessors against real files, then checks three
// things: the value returned, the bytes on disk and the message boxes raised. Tests either create
// a project and open it by name, or use OpenNew and work through GetProject(). Settings are looked
// up in a section chosen by the TARGET key, so several tests write that key or name the QXW2
// sections directly. Reading the file past the accessors, with Slurp or the profile functions,
// shows what was really stored. The boxes list is shared state that collects messages, so tests
// clear it before a step whose messages they count.
class ProjectFileTest : public ProjectTest {};

TEST_F(ProjectFileTest, NewProjectOfEachTypeMatchesGoldenFileAndImage) {
  for (const char* type : {"QXW2", "QXW", "QXWX", "TQ0Y", "TQ1Y", "TQ2Y"}) {
    SCOPED_TRACE(type);
    // Each type gets a folder of its own, such as PQXW2, because creating over an existing folder
    // is refused.
    const std::string name = std::string("P") + type;
    ASSERT_TRUE(CreateProject(name, type, "test")) << Boxes();
    std::string out;
    int rc = Shell("python3 " + Quote(FixtureDir() + "/check_ini.py") + " " +
                     Quote(FixtureDir() + "/golden_" + type + ".ZQ4") + " " + Quote(Zq4(name)),
                 &out);
    // The script's exit code decides the match; its captured output is printed only on a mismatch.
    EXPECT_EQ(rc, 0) << out;
    // The image of the bus node alone: idle mask all ones, one module of code 208 with one
    // input byte, no outputs and 64 parameter bytes.
    std::string img = Slurp(Folder(name) + "/QXWQJV.BIN");
    // The fixed part is 512 mask bytes, 624 zero bytes and the module count at offset 1136, which
    // makes 1137. Four bytes describe the module (code, inputs, outputs, parameter length), and
    // its 64 parameter bytes follow. The size is asserted first because the checks below index
    // into the image.
    ASSERT_EQ(img.size(), 1137u + 4 + 64);
    EXPECT_EQ(img.substr(0, 512), std::string(512, '\xff'));
    EXPECT_EQ(img.substr(512, 624), std::string(624, '\0'));
    EXPECT_EQ(static_cast<unsigned char>(img[1136]), 1);
    EXPECT_EQ(static_cast<unsigned char>(img[1137]), 208);
    EXPECT_EQ(img[1138], 1);
    EXPECT_EQ(img[1139], 0);
    EXPECT_EQ(img[1140], 64);
    auto doc = plat::StatFile(Folder(name) + "/Project.txt");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->size, 0u);
  }
  // Checked after the loop, so a box raised while creating any of the six types fails the test.
  EXPECT_TRUE(boxes.empty()) << Boxes();
}

TEST_F(ProjectFileTest, CreatingOverAnExistingFolderIsRefused) {
  ::mkdir(Folder("E").c_str(), 0755);  // a folder without a project file
  EXPECT_FALSE(CreateProject("E", "QXW2", "c"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "A directory with the same name already exists.");
  // The refusal must come before anything is written: the folder that was there still has no
  // project file.
  EXPECT_FALSE(plat::StatFile(Zq4("E")));
}

// One row per target. The expected values are text, so a port of "0" is the string and not a
// number.
struct DefaultsCase {
  const char* type;
  const char* project;
  const char* startup;
  const char* kernel;
  const char* port;
  const char* params;
};

TEST_F(ProjectFileTest, SettingsDefaultsFollowTheTarget) {
  const DefaultsCase cases[] = {
      {"QXW2", "B", "B", "A", "0", ""},   {"QXW", "B", "B", "A", "0", ""},    {"QXWX", "B", "B", "A", "0", "-v56"},
      {"TQ0Y", "B", "B", "A", "0", ""},   {"TQ1Y", "C", "C", "A", "1", ""},   {"TQ2Y", "C", "C", "C", "1", ""},
      {"OTHER", "C", "C", "C", "1", ""},
  };
  OpenNew("D");
  CProject& p = GetProject();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // One open project serves all rows, because the accessors follow TARGET as soon as it is
    // written, without a reopen. The unlisted type OTHER gives the same values as TQ2Y.
    p.WriteString("PROJECT", "TARGET", c.type);
    EXPECT_EQ(p.GetRunMode(), 12);
    EXPECT_EQ(p.GetProjectDrive(), c.project);
    EXPECT_EQ(p.GetStartupDrive(), c.startup);
    EXPECT_EQ(p.GetKernelDrive(), c.kernel);
    EXPECT_EQ(p.GetKernelComPort(), c.port);
    EXPECT_EQ(p.GetKernelParams(), c.params);
    EXPECT_EQ(p.GetErrorOutput(), "0.0");
    EXPECT_EQ(p.GetRunStopInput(), "0.0");
    EXPECT_EQ(p.GetErrorProgram(), 0);
    EXPECT_FALSE(p.GetDownloadSources());
    EXPECT_TRUE(p.GetDownloadNewDrivers());
  }
}

TEST_F(ProjectFileTest, ChangingTargetRetargetsEverySectionWithoutMovingValues) {
  OpenNew("T", "QXW2");
  CProject& p = GetProject();
  p.SetRunMode(5);
  p.SetProjectDrive("D");
  p.WriteString("QXW2_DRV_STRINGS", "COUNT", "17");
  p.WriteString("PROJECT", "TARGET", "TQ1Y");
  EXPECT_EQ(p.GetRunMode(), 12);
  EXPECT_EQ(p.GetProjectDrive(), "C");
  // The count of 17 belongs to the QXW2 section, so under TQ1Y the accessor falls back to 0.
  EXPECT_EQ(p.GetStringsCount(), 0);
  // Read straight from the file: the old target's value stays in its own section, which is why
  // switching back below finds 5 and 17 again.
  EXPECT_EQ(plat::GetProfileString(Zq4("T"), "QXW2_SETTINGS", "RUN_MODE", ""), "5");
  p.WriteString("PROJECT", "TARGET", "QXW2");
  EXPECT_EQ(p.GetRunMode(), 5);
  EXPECT_EQ(p.GetStringsCount(), 17);
}

TEST_F(ProjectFileTest, DownloadFlagQuirks) {
  OpenNew("F");
  CProject& p = GetProject();
  // Both flags share one key. The first turns the stop on and the second picks its kind: (true,
  // true) stores 1, (true, false) stores 2 and (false, false) stores 0.
  p.SetDownloadStopMode(true, true);
  EXPECT_EQ(p.GetString("QXW2_SETTINGS", "DOWNLOAD_STOP_PROGRAMS"), "1");
  EXPECT_TRUE(p.IsDeleteProjectBeforeDownload());
  EXPECT_FALSE(p.IsStopProgramsDuringDownload());
  p.SetDownloadStopMode(true, false);
  EXPECT_EQ(p.GetString("QXW2_SETTINGS", "DOWNLOAD_STOP_PROGRAMS"), "2");
  EXPECT_TRUE(p.IsStopProgramsDuringDownload());
  p.SetDownloadStopMode(false, false);
  EXPECT_EQ(p.GetString("QXW2_SETTINGS", "DOWNLOAD_STOP_PROGRAMS"), "0");
  // "0x" counts as off although it is not exactly "0", and "yes" counts as on. An empty value is
  // off.
  const std::pair<const char*, bool> src[] = {{"0x", false}, {"yes", true}, {"", false}, {"1", true}};
  for (const auto& [v, want] : src) {
    p.WriteString("QXW2_SETTINGS", "DOWNLOAD_SRC", v);
    EXPECT_EQ(p.GetDownloadSources(), want) << v;
  }
  // The rule differs from the one for sources: empty means on, and "yes" means off.
  const std::pair<const char*, bool> nd[] = {{"", true}, {"1", true}, {"0", false}, {"yes", false}};
  for (const auto& [v, want] : nd) {
    p.WriteString("QXW2_SETTINGS", "DOWNLOAD_NEWDRIVERS", v);
    EXPECT_EQ(p.GetDownloadNewDrivers(), want) << v;
  }
  // An empty value acts like a missing key, so the run mode falls back to its default of 12.
  p.WriteString("QXW2_SETTINGS", "RUN_MODE", "");
  EXPECT_EQ(p.GetRunMode(), 12);
}

TEST_F(ProjectFileTest, DocFileForms) {
  OpenNew("Doc");
  CProject& p = GetProject();
  EXPECT_EQ(p.GetDocFile(), Folder("Doc") + "/Project.txt");
  // A leading ".\" is resolved against the project folder and its backslashes become slashes. A
  // path with a drive letter comes back unchanged.
  p.WriteString("PROJECT", "DOCFILE", ".\\notes\\p.txt");
  EXPECT_EQ(p.GetDocFile(), Folder("Doc") + "/notes/p.txt");
  p.WriteString("PROJECT", "DOCFILE", "C:\\Docs\\p.txt");
  EXPECT_EQ(p.GetDocFile(), "C:\\Docs\\p.txt");
  // Storing is the reverse: a path below the project folder is saved relative, with backslashes,
  // while one outside it is saved as given.
  p.SetDocFile(Folder("Doc") + "/sub/x.txt");
  EXPECT_EQ(p.GetString("PROJECT", "DOCFILE"), ".\\sub\\x.txt");
  p.SetDocFile("/elsewhere/x.txt");
  EXPECT_EQ(p.GetString("PROJECT", "DOCFILE"), "/elsewhere/x.txt");
}

TEST_F(ProjectFileTest, ValuesAreCutAndKeysListed) {
  OpenNew("V");
  CProject& p = GetProject();
  p.WriteString("X", "LONG", std::string(300, 'a'));
  // A value of 300 characters comes back cut to 259.
  EXPECT_EQ(p.GetString("X", "LONG").size(), 259u);
  EXPECT_EQ(p.GetString("X", "MISSING", nullptr), "");
  p.WriteString("X", "B", "2");
  // Passing nullopt as the value removes the key, so only B is left in the section. Passing
  // nullopt as the key, further down, removes the whole section.
  p.WriteString("X", "LONG", std::nullopt);
  using Values = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(p.GetSectionValues("X"), (Values{{"B", "2"}}));
  p.WriteString("X", std::nullopt, std::nullopt);
  EXPECT_EQ(p.GetString("X", "B", "gone"), "gone");
  p.SetTimeStamp(1234u);
  // The number is stored with a trailing "l", which is part of the file format.
  EXPECT_EQ(p.GetString("PROJECT", "TIMESTAMP"), "1234l");
}

TEST_F(ProjectFileTest, NumberedValuesReadAcrossGapsInNumberOrder) {
  OpenNew("N");
  CProject& p = GetProject();
  const std::string file = p.GetFileName();
  // Written by hand: file order differs from number order, a gap, another case, an empty value.
  std::string text = Slurp(file) + "[LIST]\r\nDRV_10=ten\r\ndrv_2=two\r\nDRV_0=\"zero\"\r\nDRV_3=\r\n"
                                   "DRV_X=no\r\nDRV_=no\r\nOTHER_1=no\r\nDRV_2=later twin\r\n";
  Spit(file, text);
  // Keys match without regard to case, and numbers sort by value, so 2 comes before 10. The first
  // DRV_2 wins over its later twin, the quotes around zero are dropped, and the empty DRV_3 is
  // left out, as are keys without a number after the prefix.
  EXPECT_EQ(p.GetNumberedValues("LIST", "DRV_"), (std::vector<std::string>{"zero", "two", "ten"}));
  EXPECT_TRUE(p.GetNumberedValues("NONE", "DRV_").empty());
  // The section read gives what GetString gives, key by key.
  for (const auto& [k, v] : p.GetSectionValues("LIST")) EXPECT_EQ(v, p.GetString("LIST", k)) << k;
}

TEST_F(ProjectFileTest, PasswordLivesInTheUserStoreNotInTheProjectFile) {
  OpenNew("Pw");
  CProject& p = GetProject();
  p.SetPassword("s3cret");
  EXPECT_EQ(p.GetPassword(), "s3cret");
  EXPECT_EQ(Slurp(Zq4("Pw")).find("s3cret"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(CredentialStorePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // rfind with position 0 is a prefix test: the store must lie under the test's own config folder.
  EXPECT_EQ(CredentialStorePath().rfind(config, 0), 0u);
  p.SetPassword("");
  EXPECT_EQ(p.GetPassword(), "");
}

TEST_F(ProjectFileTest, PasswordThatCannotBeStoredIsReportedNotWrittenToTheFile) {
  OpenNew("Pw");
  // A plain file stands where the store expects a folder, so creating anything below it fails with
  // ENOTDIR.
  Spit(root + "/not-a-folder", "");
  ::setenv("XDG_CONFIG_HOME", (root + "/not-a-folder").c_str(), 1);
  GetProject().SetPassword("s3cret");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The controller password could not be stored: " + plat::SystemErrorText(ENOTDIR) + "."), std::string::npos) << boxes[0];
  EXPECT_EQ(Slurp(Zq4("Pw")).find("s3cret"), std::string::npos);
  // The password is not kept in memory either, so a failed store cannot look like a successful
  // one.
  EXPECT_EQ(GetProject().GetPassword(), "");
}

TEST_F(ProjectFileTest, ClearPasswordOfAnOldProjectMovesAtTheNextSave) {
  ASSERT_TRUE(CreateProject("Old", "QXW2", "c"));
  // Written directly into the file before Open, since SetPassword would put it into the user
  // store.
  plat::WriteProfileString(Zq4("Old"), "PROJECT", "PASSWORD", "clear1");
  ASSERT_TRUE(GetProject().Open("Old"));
  CProject& p = GetProject();
  EXPECT_EQ(p.GetPassword(), "clear1");
  EXPECT_NE(Slurp(Zq4("Old")).find("clear1"), std::string::npos);  // only read so far
  // Saving an unrelated setting is enough to move the password. The accessor returns the same
  // value before and after, and the store holds it under the project's folder.
  p.SetComment("changed");
  EXPECT_EQ(Slurp(Zq4("Old")).find("clear1"), std::string::npos);
  EXPECT_EQ(p.GetPassword(), "clear1");
  EXPECT_EQ(LoadCredential(Folder("Old")).value_or(""), "clear1");
  // The key keeps its place in the format.
  EXPECT_EQ(plat::GetProfileKeys(Zq4("Old"), "PROJECT").back(), "PASSWORD");
}

TEST_F(ProjectFileTest, OpenLoadsListsOfTheTargetAndClosesClean) {
  ASSERT_TRUE(CreateProject("O", "QXW2", "c"));
  CProject& p = GetProject();
  EXPECT_FALSE(p.IsOpen());
  ASSERT_TRUE(p.Open("O"));
  EXPECT_TRUE(IsProjectOpen());
  EXPECT_EQ(p.GetName(), "O");
  EXPECT_EQ(p.GetFileName(), Zq4("O"));
  // The lock file exists exactly as long as the project is open: Open creates it and Close removes
  // it.
  EXPECT_TRUE(plat::StatFile(Folder("O") + "/Project._PA"));
  p.Close();
  EXPECT_FALSE(p.IsOpen());
  EXPECT_FALSE(plat::StatFile(Folder("O") + "/Project._PA"));
}

TEST_F(ProjectFileTest, StringsFileMustBeAPlainName) {
  OpenNew("S");
  CProject& p = GetProject();
  EXPECT_EQ(p.GetStringsFile(), "");
  p.WriteString("QXW2_DRV_STRINGS", "FILE", "strings.txt");
  EXPECT_EQ(p.GetStringsFile(), Folder("S") + "/strings.txt");
  // A value with path parts gives an empty result, so the setting cannot lead out of the project
  // folder.
  p.WriteString("QXW2_DRV_STRINGS", "FILE", "..\\..\\etc\\passwd");
  EXPECT_EQ(p.GetStringsFile(), "");
  p.WriteString("QXW2_DRV_STRINGS", "OEM", "J");
  EXPECT_TRUE(p.IsStringsOem());
}

// A project file that cannot be written says so (the file and the system's reason) and leaves the
// file as it was; a run of writes in one scope says it once.
TEST_F(ProjectFileTest, FailedWritesOfTheProjectFileAreReported) {
  OpenNew("Ro");
  const std::string before = Slurp(Zq4("Ro"));
  zvktest::ReadOnlyFolder ro(Folder("Ro"));
  if (!ro.Ok()) GTEST_SKIP() << "root outside a mount namespace of its own: no folder refuses its writes";
  const std::string box = "'" + Zq4("Ro") + "'\n\nThe file could not be written: " + std::strerror(ro.Err()) +
                          ".\nIt is left as it was.";
  boxes.clear();
  EXPECT_FALSE(GetProject().SetComment("changed"));
  GetProject().AddModule(CreateModuleEntry(kLangStl, kKindProgram, 1, 1, "new"));
  EXPECT_FALSE(GetProject().SaveModules());
  // Outside a scope each failed write raises its own box, here one for the comment and one for the
  // module list.
  ASSERT_EQ(boxes, (std::vector<std::string>{box, box}));
  boxes.clear();
  {
    // The scope holds the message back until it ends, so the inner braces matter: boxes is still
    // empty inside them and has one entry after them.
    WriteFailureScope scope;
    EXPECT_FALSE(GetProject().WriteString("WINDOWS", "A", "1"));
    EXPECT_FALSE(GetProject().WriteString("WINDOWS", "B", "2"));
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_EQ(boxes, std::vector<std::string>{box});
  // The same for a project written by name (the project explorer's settings).
  boxes.clear();
  EXPECT_FALSE(SetProjectComment("Ro", "by name"));
  EXPECT_EQ(boxes, std::vector<std::string>{box});
  EXPECT_EQ(GetProject().GetComment(), "test");
  EXPECT_EQ(Slurp(Zq4("Ro")), before);
}

// The file system names the home folder in UTF-8 and a project folder made by the program in the
// code page: a box that quotes the project file shows both names as their letters.
TEST_F(ProjectFileTest, BoxesQuotingAPathShowUtf8FolderNamesAsLetters) {
  projects = root + "/j\xc3\xbcrgen";
  ASSERT_EQ(::mkdir(projects.c_str(), 0755), 0);
  SetProjectsDir(projects);
  // Box text is in the code page, where each of these letters is one byte: the UTF-8 pair c3 bc in
  // the folder name appears as fc.
  const std::string shownFolder = root + "/j\xfcrgen/Gr\xf6\xdf";
  boxes.clear();
  EXPECT_FALSE(GetProject().Open("Gr\xf6\xdf"));
  EXPECT_EQ(boxes, std::vector<std::string>{"Open project failed.\nThe folder " + shownFolder +
                                            " holds no project file Project.ZQ4."});
  OpenNew("Gr\xf6\xdf");
  EXPECT_TRUE(plat::StatFile(projects + "/Gr\xc3\xb6\xc3\x9f/Project.ZQ4")) << "the folder is named in UTF-8";
  // The folder is given here by its name on disk, in UTF-8, whereas the project was opened by its
  // code page name.
  zvktest::ReadOnlyFolder ro(Folder("Gr\xc3\xb6\xc3\x9f"));
  if (!ro.Ok()) GTEST_SKIP() << "root outside a mount namespace of its own: no folder refuses its writes";
  boxes.clear();
  EXPECT_FALSE(GetProject().SetComment("changed"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + shownFolder + "/Project.ZQ4'\n\nThe file could not be written: " +
                          plat::SystemErrorText(ro.Err()) + ".\nIt is left as it was.");
  EXPECT_NE(plat::AnsiToUtf8(boxes[0]).find("/j\xc3\xbcrgen/Gr\xc3\xb6\xc3\x9f/Project.ZQ4'"), std::string::npos)
      << "as the window shows it";
}

}  // namespace
}  // namespace core::testing
