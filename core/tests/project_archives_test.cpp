// The clean-up of generated files and the restore of project archives from users and controllers.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include <minizip/zip.h>

#include "core/backup.h"
#include "file_damage.h"
#include "plat/text.h"
#include "fixtures/project/project_fixture.h"

namespace core::testing {
namespace {

// Tests build their archives in the scratch root with MakeZip and compare snapshots from Tree.
// Both work below the same root, so a snapshot meant for comparison has to be taken after the
// archive is built.
class ArchiveTest : public ProjectTest {
 protected:
  // Every path below the scratch root with its size, so a refused restore can be seen to change nothing.
  std::string Tree() const {
    std::string s;
    std::vector<std::string> lines;
    // Only paths and sizes are recorded, not contents: a folder gives its bare path, a file of
    // five bytes its path followed by " 5". The error_code overloads keep a failing size query
    // from throwing out of the test.
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
      std::error_code ec;
      lines.push_back(it->path().string() + (it->is_regular_file(ec) ? " " + std::to_string(it->file_size(ec)) : ""));
    }
    // The directory iterator promises no order, so two walks of an unchanged tree could differ
    // without the sort.
    std::sort(lines.begin(), lines.end());
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  // Builds an archive with Python's zipfile from a few lines of Python that use "z".
  std::string MakeZip(const std::string& name, const std::string& body) {
    // The archive stays in the scratch root after the call, while the script is removed again
    // before returning, so it never shows up in a later Tree().
    const std::string zip = root + "/" + name + ".zip";
    const std::string script = root + "/make_zip.py";
    // In link(), create_system 3 marks the entry as made on Unix, where the upper 16 bits of
    // external_attr hold the file mode: 0o120777 is a symbolic link with permissions 777. The
    // entry's data is then the link's target. The newline before z.close() ends the last line of
    // the body, so a body need not end with one; closing writes the zip's central directory.
    Spit(script, "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                 "def link(name, to):\n"
                 "    i = zipfile.ZipInfo(name); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
                 "    z.writestr(i, to)\n" +
                     body + "\nz.close()\n");
    std::string out;
    // ASSERT_EQ needs a function returning void, so a failing script is only recorded here and the
    // path is returned all the same.
    EXPECT_EQ(Shell("python3 " + Quote(script) + " " + Quote(zip), &out), 0) << out;
    ::unlink(script.c_str());
    return zip;
  }
};

// The doubled backslashes leave the escapes for Python to turn into line ends. The real newline at
// the end lets a test append further Python statements directly.
constexpr const char* kProject = "z.writestr('Project.ZQ4', '[PROJECT]\\nCOMMENT=restored\\n')\n";

TEST_F(ArchiveTest, CleanUpDeletesGeneratedFilesOfModulesAndTheDownloadList) {
  ASSERT_TRUE(CreateProject("Cl", "QXW2", "c"));
  const std::string f = Folder("Cl");
  plat::WriteProfileString(Zq4("Cl"), "MODULES", "SRC_0", "CZ0P01V1.awl,1,stl");
  plat::WriteProfileString(Zq4("Cl"), "MODULES", "SRC_1", "CZ0P02V1.kop,1,ladder");
  plat::WriteProfileString(Zq4("Cl"), "MODULES", "SRC_2", "CZ0B03V1.IMP,1,imported");
  plat::WriteProfileString(Zq4("Cl"), "MODULES", "SRC_3", "../victim.awl,1,hostile");
  plat::WriteProfileString(Zq4("Cl"), "MODULES", "SRC_4", "CZ0P04V1.awl,1,source missing");
  plat::WriteProfileString(Zq4("Cl"), "DOWNLOAD", "TARGET", "QXW2");
  const std::vector<std::string> generated = {
      "Project.RUN", "Download.RUN", "Update.RUN", "Startup.BAT", "Project.ZIP", "XREF.txt",
      "CZ0P01V1.QXW2.OBJ", "CZ0P01V1.TQ2Y.OBJ", "CZ0P01V1.awl.bak", "CZ0P01V1.bak", "CZ0P01V1.int",
      "CZ0P01V1.log", "CZ0P01V1.xref", "CZ0P02V1.QXWX.OBJ", "CZ0P02V1.kop.bak", "CZ0P02V1.xref"};
  // Sources, an imported module's object, objects of a module without source and the file next to the
  // project folder that a hostile module name points at all stay.
  const std::vector<std::string> kept = {"CZ0P01V1.awl", "CZ0P02V1.kop", "CZ0B03V1.IMP", "CZ0B03V1.QXW2.OBJ",
                                         "CZ0P04V1.QXW2.OBJ", "C.bel", "../victim.QXW2.OBJ", "../victim.int"};
  for (const auto& n : generated) Spit(f + "/" + n, "x");
  for (const auto& n : kept) Spit(f + "/" + n, "x");
  // The hostile module gets a source file that exists, so its neighbours are not spared merely
  // because the source is missing, as is the case for SRC_4.
  Spit(f + "/../victim.awl", "x");
  const std::string done = "\r\nZVK Project Cleanup\r\n\r\n\r\nRemoved intermediate files from project.\r\n\r\n\r\n\r\n";
  // The second run finds none of the generated files, and must still succeed with the same text
  // and leave the same files in place.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    window.clear();
    EXPECT_TRUE(Build().CleanUpProject("Cl"));
    EXPECT_EQ(window, done);
    for (const auto& n : generated) EXPECT_FALSE(plat::StatFile(f + "/" + n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(plat::StatFile(f + "/" + n)) << n;
    // The fallback "gone" comes back only when the key is no longer there. The module list in the
    // same file must survive, which the next check shows.
    EXPECT_EQ(plat::GetProfileString(Zq4("Cl"), "DOWNLOAD", "TARGET", "gone"), "gone");
    EXPECT_EQ(plat::GetProfileString(Zq4("Cl"), "MODULES", "SRC_0", ""), "CZ0P01V1.awl,1,stl");
  }
  // Without a name the open project is cleaned.
  Spit(f + "/Project.RUN", "x");
  ASSERT_TRUE(GetProject().Open("Cl"));
  EXPECT_TRUE(Build().CleanUpProject(""));
  EXPECT_FALSE(plat::StatFile(f + "/Project.RUN"));
}

TEST_F(ArchiveTest, CleanUpWithoutAProjectSaysSo) {
  // Three ways to have no project: no name while none is open, a name without a project, and a
  // name that leads out of the projects folder. All get the same message.
  for (const char* name : {"", "Missing", "../x"}) {
    SCOPED_TRACE(name);
    window.clear();
    EXPECT_FALSE(Build().CleanUpProject(name));
    EXPECT_EQ(window, "\r\nZVK Project Cleanup\r\n\r\nERROR: No project open\r\n");
  }
}

// The clean-up says what it could not do, and claims no removal it did not make: a module list
// it cannot read removes nothing; a file that cannot be removed is named with why.
TEST_F(ArchiveTest, CleanUpSaysWhatFailedAndClaimsNoMore) {
  using zvktest::Damage;
  struct Case {
    const char* what;
    // Without a value the project file stays whole, and the failure comes from the folder instead.
    std::optional<Damage> projectFile;
    bool folderInPlace;  // a folder with a file in it where Project.RUN would be
    // Matched as a part of the window text, so the path in front of it is not compared.
    std::string line;
  } const cases[] = {
      {"module list unreadable", Damage::kMode000, false,
       " cannot be read: " + plat::SystemErrorText(EACCES) + ".\r\nNo intermediate files were removed.\r\n"},
      {"module list cut", Damage::kTruncated, false,
       " cannot be read: it ends inside a line: it may have been cut short.\r\nNo intermediate files were removed.\r\n"},
      {"a file that cannot be removed", std::nullopt, true,
       "Project.RUN: " + plat::SystemErrorText(EISDIR) + ".\r\n\r\nNot all intermediate files were removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(CreateProject("Cl", "QXW2", "c"));
    const std::string f = Folder("Cl");
    plat::WriteProfileString(Zq4("Cl"), "MODULES", "SRC_0", "CZ0P01V1.awl,1,stl");
    Spit(f + "/CZ0P01V1.awl", "x");
    Spit(f + "/CZ0P01V1.QXW2.OBJ", "x");
    if (c.folderInPlace) {
      // On Linux, unlinking a folder fails with EISDIR, the reason the expected line gives. The
      // file inside keeps it from being removed as an empty folder.
      std::filesystem::create_directories(f + "/Project.RUN");
      Spit(f + "/Project.RUN/inside", "x");
    } else {
      Spit(f + "/Project.RUN", "x");
    }
    std::optional<zvktest::FileDamage> d;
    if (c.projectFile) {
      // The damage comes after the module entry is written, since that write needs a project file
      // that can be read.
      d.emplace(*c.projectFile, Zq4("Cl"));
      // A damage that cannot be produced here skips the whole test, later cases included, because
      // GTEST_SKIP returns from the test body.
      if (!d->Why().empty()) GTEST_SKIP() << d->Why();
    }
    window.clear();
    EXPECT_FALSE(Build().CleanUpProject("Cl"));
    EXPECT_NE(window.find(c.line), std::string::npos) << window;
    // The search minds letter case and word order, so neither "No intermediate files were removed"
    // nor "Not all intermediate files were removed" matches the phrase for success.
    EXPECT_EQ(window.find("Removed intermediate files"), std::string::npos) << window;
    // With a list it cannot read nothing goes; else what could go went.
    EXPECT_EQ(plat::StatFile(f + "/CZ0P01V1.QXW2.OBJ").has_value(), c.projectFile.has_value());
    // The damage object ends while the project file it was given still exists. Left to the end of
    // the loop body, it would go only after the folder. Removing the folder lets the next case
    // create Cl afresh.
    d.reset();
    std::filesystem::remove_all(f);
  }
}

// A backup holds the project's files, not its folders: a folder it does not take is said.
TEST_F(ArchiveTest, BackupSaysTheFoldersItDoesNotTake) {
  ASSERT_TRUE(CreateProject("Bf", "QXW2", "c"));
  std::filesystem::create_directories(Folder("Bf") + "/Pictures");
  Spit(Folder("Bf") + "/Pictures/logo.bmp", "x");
  const std::string archive = root + "/bf.zip";
  window.clear();
  ASSERT_TRUE(BackupProject("Bf", archive)) << Boxes();
  EXPECT_NE(window.find("Not in the backup (a folder): " + plat::PathText(Folder("Bf") + "/Pictures") + "\r\n"),
            std::string::npos)
      << window;
  std::string out;
  ASSERT_EQ(Shell("zipinfo -1 " + Quote(archive), &out), 0) << out;
  // Only the file name is searched for, so the picture would be found under whatever path it had
  // been stored.
  EXPECT_EQ(out.find("logo.bmp"), std::string::npos) << out;
}

TEST_F(ArchiveTest, BackupNoLongerHoldsGeneratedFiles) {
  ASSERT_TRUE(CreateProject("Bk", "QXW2", "c"));
  // The object counts as generated because its module is listed and has its source, as in the
  // clean-up test.
  plat::WriteProfileString(Zq4("Bk"), "MODULES", "SRC_0", "CZ0P01V1.awl,1,stl");
  for (const char* n : {"CZ0P01V1.awl", "CZ0P01V1.QXW2.OBJ", "Project.RUN"}) Spit(Folder("Bk") + "/" + n, "x");
  const std::string archive = root + "/bk.zip";
  ASSERT_TRUE(BackupProject("Bk", archive)) << Boxes();
  std::string out;
  ASSERT_EQ(Shell("zipinfo -1 " + Quote(archive), &out), 0) << out;
  // The whole listing is compared, so an extra entry, a missing one or another order fails. The
  // last three files come from CreateProject.
  EXPECT_EQ(out, "CZ0P01V1.awl\nProject.ZQ4\nProject.txt\nQXWQJV.BIN\n");
}

TEST_F(ArchiveTest, RestoreKeepsFoldersAndTheArchiveTimes) {
  // Zip times count in steps of two seconds, so the even 16 survives unchanged. The trailing slash
  // makes Demo/Empty/ a folder entry. Entries given as a ZipInfo are stored unpacked by default,
  // while C.bel is deflated, so both methods are read back.
  const std::string zip = MakeZip("demo",
                                  "i = zipfile.ZipInfo('Demo/Project.ZQ4', (2010, 1, 2, 13, 14, 16))\n"
                                  "z.writestr(i, '[PROJECT]\\nCOMMENT=demo\\n')\n"
                                  "z.writestr(zipfile.ZipInfo('Demo/Empty/'), '')\n"
                                  "z.writestr('Demo/Sub/C.bel', 'alloc' * 10000)\n");
  ASSERT_TRUE(Build().RestoreProjectFromZip("Up", zip)) << window;
  const std::string f = Folder("Up");
  EXPECT_EQ(Slurp(f + "/Demo/Project.ZQ4"), "[PROJECT]\nCOMMENT=demo\n");
  EXPECT_EQ(Slurp(f + "/Demo/Sub/C.bel").size(), 50000u);
  ASSERT_TRUE(plat::StatFile(f + "/Demo/Empty"));
  EXPECT_TRUE(plat::StatFile(f + "/Demo/Empty")->isDir);
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 110 and 0 mean January 2010. Zip times carry no
  // zone and are taken as local time; -1 lets mktime work out daylight saving.
  tm.tm_year = 110, tm.tm_mon = 0, tm.tm_mday = 2, tm.tm_hour = 13, tm.tm_min = 14, tm.tm_sec = 16, tm.tm_isdst = -1;
  EXPECT_EQ(plat::StatFile(f + "/Demo/Project.ZQ4")->mtime, std::mktime(&tm));
  EXPECT_NE(window.find(f + "/Demo/Sub/C.bel\r\n"), std::string::npos) << window;
}

TEST_F(ArchiveTest, HostileArchivesAreRefusedAndChangeNothing) {
  // Each archive is tried under a new name and over this existing project, which has to come
  // through untouched.
  ASSERT_TRUE(CreateProject("Keep", "QXW2", "old"));
  struct Case {
    const char* name;
    std::string body;
    const char* message;
  };
  const std::string p = kProject;
  // Cases starting with p hold a valid project file, so only the added entry can cause the
  // refusal. The twins differ in letter case alone, and "a" is a file where "A/" needs a folder.
  // The bomb is 513 writes of 1 MiB of zeros, which pack to very little. In "damaged", the local
  // header takes 30 bytes and the name 11, so byte 60 lies in the packed data, while the directory
  // written by close() stays intact.
  const std::vector<Case> cases = {
      {"dotdot", p + "z.writestr('../evil.txt', 'x')", "not a plain file name"},
      {"deep_dotdot", p + "z.writestr('Demo/../../evil.txt', 'x')", "not a plain file name"},
      {"absolute", p + "z.writestr(zipfile.ZipInfo('/tmp/zvk-evil.txt'), 'x')", "not a plain file name"},
      {"drive", p + "z.writestr('C:evil.txt', 'x')", "not a plain file name"},
      {"backslash", p + "z.writestr('..\\\\evil.txt', 'x')", "not a plain file name"},
      {"dot_folder", p + "z.writestr('./x/evil.txt', 'x')", "not a plain file name"},
      {"empty_part", p + "z.writestr('a//evil.txt', 'x')", "not a plain file name"},
      {"symlink", p + "link('out', '/tmp')\nz.writestr('out/evil.txt', 'x')", "is a link"},
      {"case_twins", p + "z.writestr('project.zq4', 'y')", "twice"},
      {"file_and_folder", p + "z.writestr('a', 'x')\nz.writestr('A/evil.txt', 'x')", "twice"},
      {"bomb", p + "w = z.open('big.bin', 'w')\nfor _ in range(513): w.write(bytes(1 << 20))\nw.close()", "too large"},
      {"no_project", "z.writestr('Project.ZQ5', 'x')", "does not contain an ZVK project"},
      {"damaged", "z.writestr('Project.ZQ4', '[PROJECT]\\n' + 'x' * 5000)\nz.fp.seek(60)\nz.fp.write(b'garbage')",
       "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string zip = MakeZip(c.name, c.body);
    // Taken after MakeZip, as the new archive itself lies below the root and would otherwise count
    // as a change.
    const std::string before = Tree();
    for (const char* name : {"New", "Keep"}) {
      window.clear();
      EXPECT_FALSE(Build().RestoreProjectFromZip(name, zip));
      if (std::string(name) == "New") {
        EXPECT_NE(window.find(c.message), std::string::npos) << window;
      }
      EXPECT_EQ(Tree(), before);
    }
    ::unlink(zip.c_str());
  }
  // A snapshot would miss a project file rewritten at the same size, so the comment is read as
  // well.
  EXPECT_EQ(GetProjectComment("Keep"), "old");
  // This target of the absolute entry lies outside the scratch root, where Tree() does not look.
  EXPECT_FALSE(plat::StatFile("/tmp/zvk-evil.txt"));
}

// The one line of a restore that finds no project is bold; an archive that cannot be opened
// leaves the message to the caller.
TEST_F(ArchiveTest, RestoreReportsNoProjectAndAnUnreadableArchiveInBoldWithWhy) {
  const std::string zip = MakeZip("none", "z.writestr('Demo/Project.ZQ5', 'x')");
  EXPECT_FALSE(Build().RestoreProjectFromZip("New", zip));
  EXPECT_EQ(bold, "ERROR: Uploaded project.ZIP file does not contain an ZVK project.\r\n");
  // Equal texts mean that nothing was printed except in bold.
  EXPECT_EQ(window, bold);
  Spit(root + "/text.zip", "no archive at all");
  const std::pair<std::string, std::string> cases[] = {
      {root + "/missing.zip", "No such file or directory"},
      {root + "/text.zip", "it is no zip archive, or it was cut short"},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    window.clear();
    bold.clear();
    EXPECT_FALSE(Build().RestoreProjectFromZip("New", path));
    EXPECT_EQ(bold, "ERROR: " + path + ": " + why + ".\r\n");
    EXPECT_EQ(window, bold);
  }
  EXPECT_FALSE(plat::StatFile(Folder("New")));
}

// A file stored again and again with changes (as the run file after each make): every archive
// holds exactly the file's bytes for Python's zipfile, whichever pieces were deflated anew.
TEST_F(ArchiveTest, ChangingFileGoesInWholeAfterEveryChange) {
  std::string base;
  std::uint32_t x = 7;
  while (base.size() < 600000) {  // compressible, not repetitive: words from a small list
    // The fixed seed and the wrap at 32 bits give the same data in every run. The first step turns
    // 7 into 3429651764; shifted by 16 that is 52332, and modulo 8 it is 4, so the text begins
    // with "M7.0 ". A number follows only when the second test hits, about once in 97 words.
    x = x * 1103515245u + 12345u;
    static const char* kWords[] = {"LOAD ", "AND ", "E1.2 ", "OUT ", "M7.0 ", "\r\n", "T12 ", "IF "};
    base += kWords[(x >> 16) % 8];
    if ((x >> 8) % 97 == 0) base += std::to_string(x);
  }
  // The order matters, as each version follows the one before under the same path. The insertion
  // moves all later bytes by nine, and the last version brings the first content back after an
  // empty file.
  const struct {
    const char* what;
    std::string data;
  } kVersions[] = {
      {"first", base},
      {"again the same", base},
      {"bytes put in near the middle", base.substr(0, 300001) + "NEW BYTES" + base.substr(300001)},
      {"the first bytes changed", "XY" + base.substr(2)},
      {"cut short", base.substr(0, 250000)},
      {"one small piece", "LOAD E1.2\r\n"},
      {"empty", ""},
      {"back to the first", base},
  };
  const std::string file = root + "/Project.RUN";
  const std::string script = root + "/check_zip.py";
  // testzip() reads every entry and checks its CRC, returning None when all are good. Reading by
  // the bare name also shows that the entry is stored without its folder.
  Spit(script,
       "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
       "assert z.read('Project.RUN') == open(sys.argv[2], 'rb').read()\nprint('ok')\n");
  for (const auto& v : kVersions) {
    Spit(file, v.data);
    const std::string zip = root + "/packed.zip";
    ::unlink(zip.c_str());
    void* zf = zipOpen(zip.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    EXPECT_TRUE(AddChangingFileToArchive(zf, file, 1)) << v.what;
    // Closing writes the central directory, without which neither reader below could open the
    // archive.
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK) << v.what;
    std::string out;
    EXPECT_EQ(Shell("python3 " + Quote(script) + " " + Quote(zip) + " " + Quote(file), &out), 0) << v.what << out;
    EXPECT_EQ(out, "ok\n") << v.what;
    // Info-ZIP wants the deflate stream ended as well.
    EXPECT_EQ(Shell("unzip -tq " + Quote(zip), &out), 0) << v.what << out;
  }
  // A file that does not exist has to give false; the null handle means there is no archive to
  // write to.
  EXPECT_FALSE(AddChangingFileToArchive(nullptr, root + "/missing.RUN", 1));
}

}  // namespace
}  // namespace core::testing
