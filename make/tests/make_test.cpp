// The make of whole sample projects: Project.RUN record by record through an independent reader,
// Startup.BAT, the DOWNLOAD section, Project.ZIP, the out-of-date rule and failed makes.
#include "make_fixture.h"

namespace maketest {
namespace {

// Makes a project of three selected programs, P00 to P02, and judges the result from what is left
// on disk: the run file, the batch, the archive, the DOWNLOAD keys and the logs. Make() of the
// base fixture clears the transcript, starts the make and waits for its end, so the checks after
// it see one finished make. Which modules were compiled is told by the logs' modification times:
// AgeEverything or AgeLogs sets them back and remembers them, and Compiled reports those that
// changed since. The tests on plain MakeTest add what modules they need for smaller or broken
// projects.
class SampleMakeTest : public MakeTest {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone; without this check
    // modules would be added to a project that may not be open.
    if (HasFatalFailure()) return;
    AddModule(core::kKindProgram, 0, kProgram);
    AddModule(core::kKindProgram, 1, "wE1.0\r\ndsA1.0\r\n");
    AddModule(core::kKindProgram, 2, "wE2.0\r\nuE2.1\r\ndsA2.0\r\n");
  }
  std::vector<std::string> Compiled() {
    // The compile jobs write a fresh log each time they run.
    std::vector<std::string> out;
    for (const char* m : {"CZ0P00V1", "CZ0P01V1", "CZ0P02V1"}) {
      struct stat st{};
      // A log counts when it exists and its time differs from the remembered one. A log not seen
      // before compares with 0, the map's default, so the first compile counts too. Storing the
      // time afterwards makes the next call report newer compiles only.
      if (::stat(Path(std::string(m) + ".LOG").c_str(), &st) == 0 && st.st_mtime != logTimes_[m]) out.push_back(m);
      logTimes_[m] = st.st_mtime;
    }
    return out;
  }
  void AgeLogs() {
    for (const char* m : {"CZ0P00V1", "CZ0P01V1", "CZ0P02V1"}) {
      // File times are compared as whole seconds, so a log written twice within one second would
      // look untouched; with the old one 100 seconds back, a new write shows.
      if (::access(Path(std::string(m) + ".LOG").c_str(), F_OK) == 0) SetAge(Path(std::string(m) + ".LOG"), -100);
      struct stat st{};
      ::stat(Path(std::string(m) + ".LOG").c_str(), &st);
      logTimes_[m] = st.st_mtime;
    }
  }
  // Objects and logs made to look a minute old, sources two minutes.
  // Times relative to one fixed moment, so that a slow machine does not shift them apart.
  void At(const std::string& name, long offset) { core::SetFileLocalTime(Path(name), base_ + offset); }
  void AgeEverything() {
    // Taken once and kept for later At calls: with objects at -60, a source put at -57 is exactly
    // 3 seconds newer, however long the makes between take.
    base_ = core::GetLocalTimeNow();
    for (const char* m : {"CZ0P00V1", "CZ0P01V1", "CZ0P02V1"}) {
      At(std::string(m) + ".awl", -120);
      At(std::string(m) + ".QXW.OBJ", -60);
    }
    AgeLogs();
  }
  std::map<std::string, time_t> logTimes_;
  std::time_t base_ = 0;
};

TEST_F(SampleMakeTest, MakesRunFileStartupBatchDownloadSectionAndArchive) {
  Project().SetPassword("secret");
  Project().SetDownloadSources(true);
  // The return value says that the make started; whether it succeeded is in the error count.
  ASSERT_EQ(Make(), 1);
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  ASSERT_TRUE(Has("Project.RUN")) << Transcript();

  // Record by record, as an outside reader sees them.
  std::string records = CheckRunFile(Path("Project.RUN"));
  ASSERT_EQ(records.find("FAIL"), std::string::npos) << records;
  std::vector<std::string> lines;
  std::istringstream in(records);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Each line gives a record's type, its length, the check result and any text. The lengths exceed
  // the data: Demo is 4 characters and counts 7, two scan entries of 8 bytes count 18. The number
  // of lines has to be right before the fixed indexes below are used.
  ASSERT_EQ(lines.size(), 18u) << records;
  EXPECT_EQ(lines[0], "4 4 ok");
  EXPECT_EQ(lines[1], "8 24 ok RUNFILE MARKER RECORD");
  EXPECT_EQ(lines[2].rfind("6 ", 0), 0u);
  EXPECT_NE(lines[2].find(" BUILD="), std::string::npos);
  EXPECT_EQ(lines[3], "13 7 ok Demo");
  EXPECT_EQ(lines[4], "6 13 ok TARGET=QXW");
  EXPECT_EQ(lines[5], "6 14 ok USER=tester");
  EXPECT_EQ(lines[6], "6 12 ok PSE=4.0.0");
  EXPECT_EQ(lines[7], "14 9 ok secret");
  EXPECT_EQ(lines[8], "2 18 ok");  // two input commands
  EXPECT_EQ(lines[9], "3 10 ok");  // one output command
  // Each module takes two lines, the text record with its object's name and the module record
  // itself: module 2 is at 14 and 15, which leaves 16 for the run mode and 17 for the end record.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(lines[10 + 2 * i].find("CZ0P0" + std::to_string(i) + "V1.QXW.OBJ, "), std::string::npos) << records;
    EXPECT_EQ(lines[11 + 2 * i].rfind("1 ", 0), 0u);
    EXPECT_NE(lines[11 + 2 * i].find(" P0" + std::to_string(i)), std::string::npos) << lines[11 + 2 * i];
  }
  EXPECT_EQ(lines[16], "7 34 ok");
  EXPECT_EQ(lines[17], "0 0 none");

  // The start-up batch: the kernel line without a line end.
  EXPECT_EQ(Slurp(Path("Startup.BAT")), "A:\\ZVKPCR22.EXE B:\\PROJECT.RUN -c0");

  // The download list.
  EXPECT_EQ(Download("TARGET"), "QXW");
  EXPECT_EQ(Download("BOOT"), "0");
  EXPECT_EQ(Download("USER"), "tester");
  EXPECT_EQ(Download("LINKEDMODULE_0"), "CZ0P00V1.awl");
  EXPECT_EQ(Download("LINKEDMODULE_2"), "CZ0P02V1.awl");
  EXPECT_EQ(Download("LINKEDMODULE_3"), "");
  EXPECT_EQ(Download("RESCUE"), "B:\\STARTUP.BAT,A:\\ZVKPCR22.EXE -c0");
  EXPECT_EQ(Download("CHECKDRIVES"), "BA");
  EXPECT_EQ(Download("DELETEFILE_0"), "*:\\PROJECT.ZIP");
  EXPECT_EQ(Download("DELETEFILE_1"), "*:\\PROJECT.SAV");
  EXPECT_EQ(Download("DELETEFILE_2"), "*:\\PROJECT.RUN");
  std::uint64_t runSize = 0, batSize = 0, zipSize = 0;
  std::time_t runTime = 0, t = 0;
  core::GetFileTimes(Path("Project.RUN"), &runSize, &runTime);
  core::GetFileTimes(Path("Startup.BAT"), &batSize, &t);
  core::GetFileTimes(Path("Project.ZIP"), &zipSize, &t);
  EXPECT_EQ(Download("TRANSFERFILE_0"), std::to_string(runSize) + "," + std::to_string(runTime) +
                                            ",B:\\PROJECT.RUN " + Path("Project.RUN"));
  EXPECT_EQ(Download("TRANSFERFILEMODIFIED_0"), std::to_string(batSize) + ",B:\\STARTUP.BAT " + Path("Startup.BAT"));
  EXPECT_EQ(Download("TRANSFERFILE_1").rfind(std::to_string(zipSize) + ",", 0), 0u);
  EXPECT_EQ(Download("MAXDOWNLOADSIZE"), std::to_string(runSize + batSize + zipSize));
  EXPECT_NE(Download("MAKE").find(", "), std::string::npos);
  EXPECT_EQ(Download("CHECKFILEEXISTS_0").substr(Download("CHECKFILEEXISTS_0").find(',')), ",A:\\ZVKPCR22.EXE");
  // The project is stamped with the run file's time.
  EXPECT_EQ(std::strtol(Project().GetString("PROJECT", "TIMESTAMP").c_str(), nullptr, 10),
            static_cast<long>(core::GetFileLocalTime(Path("Project.RUN"))));

  // The archive through Python's zipfile: deflated entries, relative names, the comment.
  std::string zipInfo;
  // testzip reads all entries and gives None when their checksums are right; a failed assert in
  // the script shows as an exit status other than 0. Compression type 8 in the output is deflate.
  ASSERT_EQ(Shell(Python() + " -c " +
                      Quote("import zipfile,sys\n"
                            "z=zipfile.ZipFile(sys.argv[1])\n"
                            "assert z.testzip() is None\n"
                            "print(z.comment.decode())\n"
                            "for i in z.infolist(): print(i.filename, i.compress_type)\n") +
                      " " + Quote(Path("Project.ZIP")),
                  &zipInfo),
            0)
      << zipInfo;
  EXPECT_EQ(zipInfo,
            "Demo,4.0.0\nProject.ZQ4 8\nProject.txt 8\nCZ0P00V1.awl 8\nCZ0P01V1.awl 8\nCZ0P02V1.awl 8\n");
  // The password goes into its record only: not into the project file, the archive or the lines.
  EXPECT_EQ(Slurp(Path("Project.ZQ4")).find("secret"), std::string::npos);
  EXPECT_EQ(Transcript().find("secret"), std::string::npos);
  EXPECT_NE(Transcript().find("Project complete, Size " + std::to_string(runSize) + " Bytes in Project.RUN File\r\n"),
            std::string::npos);
  EXPECT_NE(Transcript().find("\r\n  0 Error(s) and  0 Warning(s) for Project Demo \r\n"), std::string::npos);
}

TEST_F(SampleMakeTest, MakeCompilesWhatIsOutOfDateBuildCompilesAll) {
  ASSERT_EQ(Make(), 1);
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  EXPECT_EQ(Compiled().size(), 3u) << "no objects yet: every module compiles";

  AgeEverything();
  Make();
  EXPECT_TRUE(Compiled().empty()) << Transcript();
  EXPECT_EQ(make::GetMakeErrorCount(), 0);

  // A source saved 2 seconds after its object is not out of date; 3 seconds is.
  At("CZ0P01V1.awl", -58);
  Make();
  EXPECT_TRUE(Compiled().empty());
  At("CZ0P01V1.awl", -57);
  Make();
  EXPECT_EQ(Compiled(), std::vector<std::string>{"CZ0P01V1"});

  // A changed allocation list recompiles every statement-list module.
  AgeEverything();
  Spit(Path("C.BEL"), "");
  // Three seconds newer than the objects, past the same margin as for a source; the sources
  // themselves are old, so the list alone causes the compiles.
  At("C.BEL", -57);
  Make();
  EXPECT_EQ(Compiled().size(), 3u);

  AgeEverything();
  // An old list again, so that a plain make would have nothing to compile and the three compiles
  // are due to the build.
  At("C.BEL", -200);
  Make(1);
  EXPECT_EQ(Compiled().size(), 3u) << "a build compiles all";
  EXPECT_NE(Transcript().find("ZVK Project Build"), std::string::npos);
}

TEST_F(SampleMakeTest, CompileErrorsAreCountedAndLeaveNoRunFile) {
  Spit(Path("CZ0P01V1.awl"), "wE1.0\r\nxyz\r\ndsA1.0\r\n");
  Make();
  const int errors = make::GetMakeErrorCount();
  EXPECT_GE(errors, 1) << Transcript();
  EXPECT_FALSE(Has("Project.RUN"));
  EXPECT_EQ(Download("MAKE"), "") << "no MAKE key after a failed make";
  EXPECT_NE(Download("MAXDOWNLOADSIZE"), "") << "the keys it reached are written";
  EXPECT_EQ(Project().GetString("PROJECT", "TIMESTAMP"), "0l");
  EXPECT_NE(Transcript().find("\r\n  " + std::to_string(errors) + " Error(s) and "), std::string::npos);
  EXPECT_EQ(Transcript().find("Project complete"), std::string::npos);
}

TEST_F(SampleMakeTest, SoundsFromTheCurrentFolderWhenTheFilesAreThere) {
  // Changes into the program folder, where the make looks for its sounds by bare name. It goes out
  // of scope at the end of the test body, so the working folder is restored before TearDown
  // removes the sandbox.
  SoundRecorder sounds(prog);
  using List = std::vector<std::string>;
  Make();
  Make(1);
  EXPECT_EQ(sounds.Take(), List{}) << "no default sound";
  // The recorder replaces the playing, so the files need to exist but not to be real sounds.
  for (const char* wav : {"make.wav", "build.wav", "compileerror.wav"}) Spit(prog + "/" + wav, "RIFF");
  Make();
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  EXPECT_EQ(sounds.Take(), List{"make.wav"});
  Make(1);
  EXPECT_EQ(sounds.Take(), List{"build.wav"});
  Spit(Path("CZ0P01V1.awl"), "wE1.0\r\nxyz\r\ndsA1.0\r\n");
  Make(1);
  ASSERT_GE(make::GetMakeErrorCount(), 1);
  EXPECT_EQ(sounds.Take(), (List{"build.wav", "compileerror.wav"}));
}

TEST_F(SampleMakeTest, MissingModulesAndRunModeErrors) {
  Project().SetRunMode(12 | 2 | 16);
  struct Case {
    const char* runStop;
    const char* errorOutput;
    int errorProgram;
    int errors;
  };
  // The rows sit at the edges of the ranges: bit 15 passes and 16 fails, 255 passes and 256 fails,
  // program 64 is out of range while 63 is merely absent. Text without a dot or with a letter for
  // the bit fails too. Program 2 gives no error because the fixture adds it.
  const Case cases[] = {
      {"7.15", "255.0", 0, 0}, {"7.16", "0.0", 0, 1}, {"256.0", "0.0", 0, 1}, {"5", "0.0", 0, 1},
      {"0.0", "1.x", 0, 1},    {"0.0", "0.0", 63, 1},  // error program 63 is accepted but not linked
      {"0.0", "0.0", 64, 1},   {"0.0", "0.0", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.runStop) + " " + c.errorOutput + " " + std::to_string(c.errorProgram));
    Project().SetRunStopInput(c.runStop);
    Project().SetErrorOutput(c.errorOutput);
    Project().SetErrorProgram(c.errorProgram);
    Make();
    EXPECT_EQ(make::GetMakeErrorCount(), c.errors) << Transcript();
    if (c.errorProgram == 64) {
      EXPECT_NE(Transcript().find("*ERROR: Invalid number for Error Program\r\n"), std::string::npos);
    }
  }
  // Rows 63 and 64 both count one error; the text shows that 63 is missing, not invalid.
  Project().SetErrorProgram(63);
  Make();
  EXPECT_NE(Transcript().find("*ERROR: Program 63 missing\r\n"), std::string::npos) << Transcript();
}

// A number of the controller settings that is no number reads as 0: the make says the file, the
// line and why, and does not end as a success. Bits beyond the run mode's five are not its own.
TEST_F(SampleMakeTest, SettingsThatAreNoNumberAreErrorsWithTheFileAndTheLine) {
  const std::string file = Project().GetFileName();
  struct Case {
    const char* key;
    const char* value;
    const char* said;  // empty: no error
  };
  // 44 is 32 + 12: the bit of value 32 lies beyond the five of the run mode, so the row counts as
  // 12 and gives no error.
  const Case cases[] = {
      {"RUN_MODE", "abc", "Invalid number for Run Mode: "},
      {"RUN_MODE", "12x", "Invalid number for Run Mode: "},
      {"ERROR_PRGM", "5x", "Invalid number for Error Program: "},
      {"STOP_PRGM", "$3", "Invalid number for Stop Program: "},
      {"RUN_MODE", "44", ""},
      {"RUN_MODE", "12", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Written straight into the project file, because the setters used elsewhere are given numbers
    // and could not store such text.
    ASSERT_TRUE(plat::WriteProfileString(file, "QXW_SETTINGS", c.key, c.value));
    Make();
    if (*c.said) {
      EXPECT_EQ(make::GetMakeErrorCount(), 1) << Transcript();
      EXPECT_NE(Transcript().find(std::string("*ERROR: ") + c.said + file + ": [QXW_SETTINGS] " + c.key + "=" +
                                  c.value + ": it is no decimal number"),
                std::string::npos)
          << Transcript();
      EXPECT_EQ(Transcript().find("Project complete"), std::string::npos);
    } else {
      EXPECT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
    }
    // With no value the key is removed, so the next row has its own setting alone.
    ASSERT_TRUE(plat::WriteProfileString(file, "QXW_SETTINGS", c.key, std::nullopt));
  }
}

TEST_F(MakeTest, NothingSelectedWarnsAndWithoutIoTableFails) {
  AddModule(core::kKindProgram, 0, kProgram);
  Project().GetModule(0)->selected = 0;
  Project().SaveModules();
  Make();
  EXPECT_NE(Transcript().find("*WARNING: No program(s) or no program selected in project\n\r"), std::string::npos)
      << Transcript();
  EXPECT_EQ(make::GetMakeErrorCount(), 0);
  // Neither key nor value is given: the whole section goes, and with it the IO table.
  Project().WriteString("QXW_IO", std::nullopt, std::nullopt);
  Make();
  EXPECT_NE(Transcript().find("*WARNING: Neither IO scan table nor program(s) in this project\r\n"),
            std::string::npos);
  EXPECT_NE(Transcript().find("*ERROR: Neither IO scan table nor program(s) nor driver(s) in this project\r\n"),
            std::string::npos);
  EXPECT_EQ(make::GetMakeErrorCount(), 1);
  EXPECT_FALSE(Has("Project.RUN"));
}

TEST_F(MakeTest, NoIoTableAndNoProgramZeroAreWarnings) {
  Project().WriteString("QXW_IO", std::nullopt, std::nullopt);
  AddModule(core::kKindProgram, 5, kProgram);
  Make();
  EXPECT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  EXPECT_NE(Transcript().find("*WARNING: No IO scan table in this project\r\n"), std::string::npos);
  EXPECT_NE(Transcript().find("*WARNING: No program P0 in this project\r\n"), std::string::npos);
  EXPECT_NE(Transcript().find("  2 Warning(s)"), std::string::npos);
  EXPECT_TRUE(Has("Project.RUN")) << "warnings keep the run file";
  std::string records = CheckRunFile(Path("Project.RUN"));
  // The leading line end ties the number to the start of a line, where the record type stands; a
  // length of 2 would not match.
  EXPECT_EQ(records.find("\n2 "), std::string::npos) << "no empty scan table records";
  EXPECT_EQ(records.find("\n3 "), std::string::npos);
  EXPECT_EQ(records.find("\n14 "), std::string::npos) << "no password record without a password";
}

TEST_F(MakeTest, LadderAndUnknownModulesAreErrors) {
  AddModule(core::kKindProgram, 0, kProgram);
  // An empty ladder file without its letter code in CZ0B03V1.OUT, so its compile fails.
  AddModule(core::kKindCmp, 3, "", core::kLangLdr);
  AddModule(core::kKindCmp, 4, "", core::kLangImported);
  // Entry 2 is the imported module; AddModule wrote its file, which has to go for the error to
  // appear.
  ASSERT_EQ(::unlink(Project().GetModuleSourcePath(*Project().GetModule(2)).c_str()), 0);
  Make();
  const std::string t = Transcript();
  EXPECT_NE(t.find("*ERROR: Compilation failed\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("*ERROR: CZ0B04V1.IMP does not exist.\r\n"), std::string::npos) << t;
  // The ladder module has no object either: the linker's text from ErrorLnk.txt, the file and why.
  EXPECT_NE(t.find("linking  CZ0B03V1.QXW.OBJ\r\n*The object file cannot be opened. " + Path("CZ0B03V1.QXW.OBJ") +
                   ": No such file or directory\r\n"),
            std::string::npos)
      << t;
  // One for the ladder compile, one for the link of its absent object and one for the imported
  // file.
  EXPECT_EQ(make::GetMakeErrorCount(), 3);
}

// A line of the module list that is no module record gives no entry; the lines after it still
// name their own modules, whatever position their entries now have.
TEST_F(MakeTest, ALineOfTheModuleListThatIsNoModuleIsAnErrorAndMovesNoOtherModule) {
  AddModule(core::kKindProgram, 0, kProgram);
  AddModule(core::kKindProgram, 1, kProgram);
  AddModule(core::kKindProgram, 2, kProgram);
  const std::string file = Project().GetFileName();
  // The list is rewritten in the file itself: SRC_1 has semicolons where commas belong, and SRC_2
  // is not selected. Closing and opening again makes the project read it.
  ASSERT_TRUE(plat::WriteProfileSection(file, "MODULES",
                                        {{"SRC_0", "CZ0P00V1.awl,1,m"},
                                         {"SRC_1", "CZ0P05V1.awl;1;Pumps"},
                                         {"SRC_2", "CZ0P01V1.awl,0,m"},
                                         {"SRC_3", "CZ0P02V1.awl,1,m"}}));
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  // Four lines give three entries, so SRC_2 becomes entry 1 and SRC_3 entry 2. Matched by
  // position, the selection of one module would be applied to another, which the two linking
  // checks below would show.
  ASSERT_EQ(Project().GetModuleCount(), 3);
  Make();
  const std::string t = Transcript();
  EXPECT_NE(t.find("*ERROR: " + file + ": the line SRC_1=CZ0P05V1.awl;1;Pumps of the module list is no module record"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("linking  CZ0P02V1.QXW.OBJ"), std::string::npos) << t;
  EXPECT_EQ(t.find("linking  CZ0P01V1.QXW.OBJ"), std::string::npos) << "a module not selected is not linked\n" << t;
  EXPECT_GE(make::GetMakeErrorCount(), 1);
  EXPECT_FALSE(Has("Project.RUN"));
}

TEST_F(MakeTest, CallerWindowHearsTheEndAfterTheTimeStamp) {
  AddModule(core::kKindProgram, 0, kProgram);
  std::string stampSeen;
  const unsigned msg = plat::RegisterWindowMessage("ZVKMakeTestDone");
  int calls = 0;
  plat::HWND w = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    if (m.msg == msg) {
      ++calls;
      EXPECT_EQ(m.wParam, 1u);
      EXPECT_EQ(m.lParam, 0);
      // Read inside the handler, the stamp shows what the project held when the message arrived,
      // which proves the order of the two.
      stampSeen = Project().GetString("PROJECT", "TIMESTAMP");
    }
    return 0;
  });
  // Called directly because Make() passes no window.
  ASSERT_EQ(make::MakeProject(0, w, msg, 1), 1);
  make::WaitForMake();
  plat::PumpPending();
  EXPECT_EQ(calls, 1);
  EXPECT_NE(stampSeen, "0l");
  EXPECT_NE(stampSeen, "");

  // A window destroyed before the end receives nothing, and nothing fails.
  ASSERT_EQ(make::MakeProject(0, w, msg, 1), 1);
  // The make may still be running here, so its closing message has no window to go to; calls stays
  // at 1 from the first make.
  plat::DestroyWindowTarget(w);
  make::WaitForMake();
  plat::PumpPending();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(make::GetMakeErrorCount(), 0);
}

TEST_F(MakeTest, NoProjectOpen) {
  Project().Close();
  // Nothing is started, so there is no make to wait for and the lines are already complete.
  EXPECT_EQ(make::MakeProject(0, 0, 0, 0), 0);
  EXPECT_EQ(Transcript(), "\r\nZVK Project Make\r\n\r\n*ERROR: No project open\r\n");
  EXPECT_EQ(make::GetMakeErrorCount(), 1);
  ASSERT_TRUE(Project().Open("Demo"));
}

}  // namespace
}  // namespace maketest
