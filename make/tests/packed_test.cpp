// The packed project the make leaves after every make: its entries, Project.ini and comment as
// Python's zipfile and unzip read them, and the preference that names it.
#include <algorithm>
#include <sstream>

#include "core/backup.h"
#include "file_damage.h"
#include "plat/text.h"
#include "make_fixture.h"

namespace maketest {
namespace {

class PackedTest : public MakeTest {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    if (HasFatalFailure()) return;
    AddModule(core::kKindProgram, 0, kProgram);
    Spit(Path("C.bel"), AllocListBytes());
    Project().SetPassword("secret");
  }
  // The checker's lines; a "FAIL" line fails the test.
  std::vector<std::string> Listing(const std::string& archive) {
    std::string out;
    EXPECT_EQ(Shell(Python() + " " + Quote(FixtureDir() + "/check_packed.py") + " " + Quote(archive) + " " +
                        Quote(folder),
                    &out),
              0)
        << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
  }
  std::string PackedPreference() {
    return core::ProgramSettings(core::App().settingsFile()).GetProfileString("PREFERENCES", "PACKED_PROJECT", "none");
  }
};

TEST_F(PackedTest, MakeWritesTheTransferFilesAllocationListAndSettings) {
  Project().SetDownloadSources(true);
  plat::WriteProfileString(Project().GetFileName(), "ONLINE", "USER_3", "Alice");
  plat::WriteProfileString(Project().GetFileName(), "QXW_SETTINGS", "KERNEL_COM_PORT", "2");
  ASSERT_EQ(Make(), 1);
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  const std::string archive = Path("Demo.zwq");
  const auto lines = Listing(archive);
  EXPECT_EQ(Starting(lines, "comment "), std::vector<std::string>{"Demo, 4.0.0"});
  EXPECT_EQ(Starting(lines, "entry "),
            (std::vector<std::string>{"Project.RUN 8", "Project.ZIP 8", "Startup.BAT 8", "C.bel 8", "Project.ini 8"}));
  std::string out;
  EXPECT_EQ(Shell("unzip -tq " + Quote(archive), &out), 0) << out;

  // The download list with bare names; the keys the controller's copy needs, and no password.
  std::uint64_t runSize = 0;
  std::time_t runTime = 0;
  core::GetFileTimes(Path("Project.RUN"), &runSize, &runTime);
  const auto ini = Starting(lines, "[");
  auto has = [&](const std::string& line) { return std::find(ini.begin(), ini.end(), line) != ini.end(); };
  EXPECT_TRUE(has("DOWNLOAD] TRANSFERFILE_0=" + std::to_string(runSize) + "," + std::to_string(runTime) +
                  ",B:\\PROJECT.RUN Project.RUN"));
  EXPECT_TRUE(has("DOWNLOAD] TARGET=QXW"));
  EXPECT_TRUE(has("DOWNLOAD] DELETEFILE_2=*:\\PROJECT.RUN"));
  EXPECT_TRUE(has("PROJECT] TARGET=QXW"));
  EXPECT_TRUE(has("PROJECT] COMMENT=Sample"));
  EXPECT_TRUE(has("ONLINE] USER_3=Alice"));
  EXPECT_TRUE(has("QXW_SETTINGS] KERNEL_COM_PORT=2"));
  auto packed = std::find_if(ini.begin(), ini.end(), [](const std::string& l) { return l.rfind("PROJECT] PACKED=", 0) == 0; });
  ASSERT_NE(packed, ini.end());
  EXPECT_EQ(packed->rfind("PROJECT] PACKED=4.0.0: ", 0), 0u) << *packed;
  EXPECT_NE(packed->find(" by tester"), std::string::npos) << *packed;
  EXPECT_EQ(std::count_if(ini.begin(), ini.end(), [](const std::string& l) { return l.rfind("ONLINE]", 0) == 0; }), 1);
  EXPECT_FALSE(has("QXW_SETTINGS] DOWNLOAD_STOP_PROGRAMS="));
  for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
  EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " Project.ini | grep -c secret", &out), 1) << out;

  // Its scratch copy of the settings is gone; the preference names the archive.
  EXPECT_FALSE(Has("Project.ini"));
  EXPECT_EQ(PackedPreference(), archive);
}

TEST_F(PackedTest, FailedMakeLeavesAnIncompleteArchiveAndNoPreference) {
  // A first make sets the preference; the failed one clears it.
  ASSERT_EQ(Make(), 1);
  ASSERT_EQ(PackedPreference(), Path("Demo.zwq"));
  Spit(Path("CZ0P00V1.awl"), "wE0.0\r\nxyz\r\n");
  SetAge(Path("CZ0P00V1.awl"), 10);
  Make();
  ASSERT_GE(make::GetMakeErrorCount(), 1);
  ASSERT_FALSE(Has("Project.RUN"));
  const auto lines = Listing(Path("Demo.zwq"));
  EXPECT_EQ(Starting(lines, "comment "), std::vector<std::string>{""});
  // The missing run file ends its family; the next family, the list and the settings still go in.
  EXPECT_EQ(Starting(lines, "entry "), (std::vector<std::string>{"Startup.BAT 8", "C.bel 8", "Project.ini 8"}));
  const auto ini = Starting(lines, "[DOWNLOAD] ");
  EXPECT_EQ(std::count_if(ini.begin(), ini.end(), [](const std::string& l) { return l.rfind("TRANSFERFILE_", 0) == 0; }),
            0);
  EXPECT_EQ(PackedPreference(), "none");
}

TEST_F(PackedTest, DriverFilesToLoadFollowTheOtherFamilies) {
  Spit(Path("cfg.dat"), "config");
  Spit(runtime + "/NET.DMK", "[DRIVER]\nDRIVERNO=3\n[LINK_LOAD]\nFILETOLOAD_0=B:\\NET.CFG <<<CURRENTPROJECT>>>/cfg.dat\n");
  Project().WriteString("QXW_DRV", "DRV_0", "NET");
  ASSERT_EQ(Make(), 1);
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  const auto lines = Listing(Path("Demo.zwq"));
  EXPECT_EQ(Starting(lines, "entry "),
            (std::vector<std::string>{"Project.RUN 8", "Startup.BAT 8", "cfg.dat 8", "C.bel 8", "Project.ini 8"}));
  std::uint64_t size = 0;
  std::time_t mtime = 0;
  core::GetFileTimes(Path("cfg.dat"), &size, &mtime);
  const auto ini = Starting(lines, "[DOWNLOAD] ");
  EXPECT_NE(std::find(ini.begin(), ini.end(), "TRANSFERFILENEWER_0=6," + std::to_string(mtime) + ",B:\\NET.CFG cfg.dat"),
            ini.end());
  EXPECT_EQ(Starting(lines, "comment "), std::vector<std::string>{"Demo, 4.0.0"});
}

TEST_F(PackedTest, PackerFolderTakesTheArchive) {
  const std::string packer = root + "/packer";
  ::mkdir(packer.c_str(), 0755);
  core::ProgramSettings(core::App().settingsFile()).WriteProfileString("PREFERENCES", "PACKER_DIR", packer);
  ASSERT_EQ(Make(), 1);
  EXPECT_FALSE(Has("Demo.zwq"));
  EXPECT_EQ(Starting(Listing(packer + "/Demo.zwq"), "comment "), std::vector<std::string>{"Demo, 4.0.0"});
  EXPECT_EQ(PackedPreference(), packer + "/Demo.zwq");
}

// A new project has no allocation list until its list is saved: the archive holds it empty and
// is complete. A list that is there but cannot be read makes the archive incomplete, with a box.
TEST_F(PackedTest, MissingAllocationListGoesInEmptyAndAnUnreadableOneFails) {
  ::unlink(Path("C.bel").c_str());
  ASSERT_EQ(Make(), 1);
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  auto lines = Listing(Path("Demo.zwq"));
  EXPECT_EQ(Starting(lines, "comment "), std::vector<std::string>{"Demo, 4.0.0"});
  EXPECT_EQ(Starting(lines, "entry "),
            (std::vector<std::string>{"Project.RUN 8", "Startup.BAT 8", "C.bel 8", "Project.ini 8"}));
  std::string out;
  EXPECT_EQ(Shell("unzip -p " + Quote(Path("Demo.zwq")) + " C.bel | wc -c", &out), 0) << out;
  EXPECT_EQ(out, "0\n");
  // Dated at the first day of the DOS calendar (day 0 is no date).
  EXPECT_EQ(Shell(Python() + " -c " +
                      Quote("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).getinfo('C.bel').date_time)") +
                      " " + Quote(Path("Demo.zwq")),
                  &out),
            0)
      << out;
  EXPECT_EQ(out, "(1980, 1, 1, 0, 0, 0)\n");

  std::vector<std::string> boxes;
  core::App().messageBox = [&](std::string_view text, unsigned flags) {
    boxes.push_back(std::string(text) + ((flags & core::kMbIconStop) ? " (stop)" : ""));
    return core::kIdOk;
  };
  ASSERT_EQ(::mkdir(Path("C.bel").c_str(), 0755), 0);  // opens, but reads nothing
  EXPECT_FALSE(core::WritePackedProject(Project().GetFileName(), root + "/unread.zwq"));
  EXPECT_EQ(boxes, std::vector<std::string>{"ERROR: Could not write Project.ZIP.\r\n" + Path("C.bel") + ": " +
                                            plat::SystemErrorText(EISDIR) + ".\r\n (stop)"});
  lines = Listing(root + "/unread.zwq");
  EXPECT_EQ(Starting(lines, "comment "), std::vector<std::string>{""});
  EXPECT_EQ(Starting(lines, "entry ").back(), "Project.ini 8");
}

// The scratch settings file the archive carries: one that cannot be written is said, and the
// archive is not taken for a whole one.
TEST_F(PackedTest, AScratchFileThatCannotBeWrittenIsSaid) {
  std::vector<std::string> boxes;
  core::App().messageBox = [&](std::string_view text, unsigned flags) {
    boxes.push_back(std::string(text) + ((flags & core::kMbIconStop) ? " (stop)" : ""));
    return core::kIdOk;
  };
  // A project folder that takes no new file: the archive goes elsewhere, the scratch file cannot.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  zvktest::NoFileOverride asAUser;
  EXPECT_FALSE(core::WritePackedProject(Project().GetFileName(), root + "/scratch.zwq"));
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("ERROR: Could not write Project.ZIP.\r\n" + Path("Project.ini") + " could not be stored: ", 0),
            0u)
      << boxes[0];
  EXPECT_EQ(Starting(Listing(root + "/scratch.zwq"), "comment "), std::vector<std::string>{""});
}

TEST_F(PackedTest, ArchiveThatCannotBeCreatedIsReported) {
  std::vector<std::string> boxes;
  core::App().messageBox = [&](std::string_view text, unsigned flags) {
    boxes.push_back(std::string(text) + ((flags & core::kMbIconStop) ? " (stop)" : ""));
    return core::kIdOk;
  };
  EXPECT_FALSE(core::WritePackedProject(Project().GetFileName(), root + "/no/such/folder/Demo.zwq"));
  EXPECT_EQ(boxes, std::vector<std::string>{"ERROR: Could not create Project.ZIP.\r\n" + root +
                                            "/no/such/folder/Demo.zwq: No such file or directory.\r\n (stop)"});
  // A read-only packed project stays as it is.
  const std::string ro = root + "/ro.zwq";
  Spit(ro, "an older one");
  {
    zvktest::FileDamage d(zvktest::Damage::kMode444, ro);
    boxes.clear();
    EXPECT_FALSE(core::WritePackedProject(Project().GetFileName(), ro));
    EXPECT_EQ(boxes, std::vector<std::string>{"ERROR: Could not create Project.ZIP.\r\n" + ro +
                                              ": Permission denied.\r\n (stop)"});
  }
  EXPECT_EQ(Slurp(ro), "an older one");
  // Only a project file of the usual name is packed.
  const std::string other = Path("Other.ZQ4");
  Spit(other, Slurp(Project().GetFileName()));
  EXPECT_FALSE(core::WritePackedProject(other, root + "/other.zwq"));
  EXPECT_EQ(Starting(Listing(root + "/other.zwq"), "entry "), std::vector<std::string>{});
}

}  // namespace
}  // namespace maketest

namespace maketest {
namespace {

// A project named outside ASCII: the packed project is named on disk as its folder is (UTF-8),
// and so is the preference's path; a packed project an earlier make named in the code page's
// bytes is replaced by it.
TEST_F(MakeTest, PackedProjectOfANameOutsideAsciiIsNamedAsTheFileSystemNamesIt) {
  const std::string name = "F\xF6rder";  // the project file's text: code page 1252
  ASSERT_TRUE(core::CreateProject(name, "QXW", "Sample"));
  ASSERT_TRUE(Project().Open(name));
  folder = Project().GetFolder();
  ASSERT_EQ(plat::BaseName(folder), "F\xC3\xB6rder");
  AddModule(core::kKindProgram, 0, kProgram);
  Spit(Path(name + ".zwq"), "an earlier make's archive");
  ASSERT_EQ(Make(), 1);
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  EXPECT_TRUE(Has("F\xC3\xB6rder.zwq"));
  EXPECT_FALSE(Has(name + ".zwq")) << "the earlier archive is replaced";
  EXPECT_EQ(core::ProgramSettings(core::App().settingsFile()).GetProfileString("PREFERENCES", "PACKED_PROJECT", "none"),
            Path("F\xC3\xB6rder.zwq"));
  std::string out;
  EXPECT_EQ(Shell("unzip -tq " + Quote(Path("F\xC3\xB6rder.zwq")), &out), 0) << out;
}

}  // namespace
}  // namespace maketest

namespace maketest {
namespace {

// The make's two archives (Project.ZIP of the sources, the packed project) name a file outside
// ASCII in UTF-8 with the zip's UTF-8 bit, as the backup does.
TEST_F(PackedTest, NamesOutsideAsciiCarryTheUtf8Flag) {
  Project().SetDownloadSources(true);
  Spit(runtime + "/UML.DMK",
       "[DRIVER]\r\nDRIVERNO=7\r\n[LINK_LOAD]\r\nFILETOLOAD_0=B:\\F\xc3\xb6rder.dat <<<CURRENTPROJECT>>>/F\xc3\xb6rder.dat\r\n"
       "SAVESOURCE_0=<<<CURRENTPROJECT>>>/F\xc3\xb6rder.dat\r\n");
  Project().WriteString("QXW_DRV", "DRV_0", "UML");
  Spit(Path("F\xc3\xb6rder.dat"), "pumps");
  ASSERT_EQ(Make(), 1);
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  const std::string script = folder + "/../names.py";
  Spit(script,
       "import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
       "    print(i.filename, bool(i.flag_bits & 0x800))\n");
  for (const std::string& archive : {Path("Project.ZIP"), Path("Demo.zwq")}) {
    std::string out;
    ASSERT_EQ(Shell("PYTHONIOENCODING=utf-8 " + Python() + " " + Quote(script) + " " + Quote(archive), &out), 0) << out;
    EXPECT_NE(out.find("F\xc3\xb6rder.dat True\n"), std::string::npos) << archive << "\n" << out;
    EXPECT_NE(out.find("C.bel False\n"), std::string::npos) << archive << "\n" << out;
  }
}

}  // namespace
}  // namespace maketest
