// Driver scripts in the make: the driver list, macros, files to link and load, start-up lines
// and the pre-link commands run with argument vectors.
#include "make_fixture.h"

namespace maketest {
namespace {

// Each test writes driver scripts into the runtime folder, lists their names in the project, runs
// a whole make and then reads what it left: the transcript, the run file, the start-up batch, the
// download entries and the make state. Script must have put a driver's file in place before Make
// reads it, while Drivers decides which scripts take part and in what order. MacroPasses stands
// apart and calls the macro expansion directly with its own table.
class DriverMakeTest : public MakeTest {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // module would be added to a half-built project.
    if (HasFatalFailure()) return;
    AddModule(core::kKindProgram, 0, kProgram);
  }
  void Script(const std::string& name, const std::string& text) { Spit(runtime + "/" + name + ".DMK", text); }
  void Drivers(const std::vector<std::string>& names) {
    // A call with neither key nor value drops the section, so that entries from an earlier, longer
    // list do not stay behind the new one.
    Project().WriteString("QXW_DRV", std::nullopt, std::nullopt);
    for (std::size_t i = 0; i < names.size(); ++i) Project().WriteString("QXW_DRV", "DRV_" + std::to_string(i), names[i]);
  }
};

// Follows one script through the make. BIN comes from [CONST], with its quotes and outer blanks
// removed, so the link entry becomes the project folder plus "/net.bin". PORT is not set in the
// project, so the [DEFAULT] value 7 reaches the start-up line. FB names NET by its driver number
// 3, not by its name.
TEST_F(DriverMakeTest, ScriptPartsGoIntoRunFileStartupBatchAndDownload) {
  Spit(Path("net.bin"), std::string(64000, 'n'));
  Spit(Path("cfg.dat"), "config");
  Script("NET", "[DRIVER]\nDRIVERNO=3\n[CONST]\nBIN= 'net.bin' \n[LINK_LOAD]\n"
                "FILETOLINK_0=<<<CURRENTPROJECT>>>/<<<BIN>>>\n"
                "FILETOLOAD_0=B:\\NET.CFG \t <<<CURRENTPROJECT>>>/cfg.dat \n"
                "STARTUPLINE_0=NET.EXE -p <<<PORT>>>\nSAVESOURCE_0=<<<CURRENTPROJECT>>>/cfg.dat\n"
                "[DEFAULT]\nPORT=7\n");
  Script("FB", "[DRIVER]\nDRIVERNO=0\nUSESDRIVER=3\n");
  Drivers({"NET", "FB"});
  Project().WriteString("QXW_DRV_FB", "CP61SWPOS", "9");
  Project().WriteString("QXW_DRV_FB", "SOFTERR", "J");
  Project().SetDownloadSources(true);
  Make();
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  const std::string t = Transcript();
  EXPECT_NE(t.find("include driver: NET\r\ninclude driver: FB\r\nsorting used Drivers\r\n"), std::string::npos) << t;
  EXPECT_EQ(Slurp(Path("Startup.BAT")), "NET.EXE -p 7\r\nA:\\ZVKPCR22.EXE B:\\PROJECT.RUN -c0");
  const std::string records = CheckRunFile(Path("Project.RUN"));
  // The 64000 bytes of net.bin give a record of 64004, and this size still links.
  // MissingScriptsFilesAndTooLargeData shows that one byte more is refused.
  EXPECT_NE(records.find("\n9 4 ok\n7 34 ok\n10 64004 ok\n0 0 none"), std::string::npos) << records;
  EXPECT_EQ(Download("LINKEDDATA_0"), folder + "/net.bin");
  std::uint64_t size = 0;
  std::time_t mtime = 0;
  core::GetFileTimes(Path("cfg.dat"), &size, &mtime);
  // The entry holds size, modification time, then target and source. The 6 is the length of
  // "config", and the run of blanks and the tab in the script shrink to one blank.
  EXPECT_EQ(Download("TRANSFERFILENEWER_0"), "6," + std::to_string(mtime) + ",B:\\NET.CFG " + folder + "/cfg.dat");
  const make::MakeState& s = make::GetMakeState();
  EXPECT_EQ(s.runMode[0] & 0x1A0, 0xA0) << "fieldbus driver and soft errors, no nominal configuration";
  EXPECT_EQ(s.runMode[6], 9);
  EXPECT_EQ(s.runMode[7], 0);
  std::string zip;
  // Python's zipfile reads the archive, so the check does not depend on the code that wrote it.
  Shell(Python() + " -c " + Quote("import zipfile,sys\nprint(zipfile.ZipFile(sys.argv[1]).namelist())") + " " +
            Quote(Path("Project.ZIP")),
        &zip);
  EXPECT_NE(zip.find("'cfg.dat'"), std::string::npos) << zip;
}

// Eleven drivers get the numbers 10 to 20, and the last one is over the limit. That error and the
// one for D3 make up the expected count of 2.
TEST_F(DriverMakeTest, LimitsAndReferences) {
  std::vector<std::string> names;
  for (int i = 0; i < 11; ++i) {
    names.push_back("D" + std::to_string(i));
    Script(names.back(), "[DRIVER]\nDRIVERNO=" + std::to_string(10 + i) + "\n");
  }
  // This replaces the script written in the loop. Both references resolve: 10 is the number of D0,
  // and "d2" finds D2 although the case differs.
  Script("D1", "[DRIVER]\nDRIVERNO=11\nUSESDRIVER=10, d2\n");
  Script("D3", "[DRIVER]\nDRIVERNO=13\nUSESDRIVER=SERIAL 99\n");
  Drivers(names);
  Make();
  const std::string t = Transcript();
  EXPECT_NE(t.find("*ERROR: Too many drivers. A maximum number of 10 drivers is possible per project.\r\n"),
            std::string::npos);
  EXPECT_EQ(make::GetMakeState().drivers.size(), 10u);
  EXPECT_NE(t.find("*ERROR: Driver SERIAL used by driver D3 not included into project\r\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("Driver 99 used"), std::string::npos) << "the check of a driver ends at its first miss";
  EXPECT_EQ(make::GetMakeErrorCount(), 2);
}

// A script says that it needs no other driver by leaving USESDRIVER out or by "-".
TEST_F(DriverMakeTest, UsesNoneNamesNoDriver) {
  Script("A", "[DRIVER]\nDRIVERNO=7\nUSESDRIVER=-\n");
  Script("B", "[DRIVER]\nDRIVERNO=8\n");
  // A dash in a list is skipped without ending it, so the 7 behind it still counts and refers to
  // driver A.
  Script("C", "[DRIVER]\nDRIVERNO=9\nUSESDRIVER= - , 7\n");
  Drivers({"A", "B", "C"});
  Make();
  EXPECT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  EXPECT_EQ(make::GetMakeState().drivers[2].usedNumbers, std::vector<int>{7});
}

TEST_F(DriverMakeTest, MissingScriptsFilesAndTooLargeData) {
  Spit(Path("big.bin"), std::string(64001, 'b'));
  Script("D", "[DRIVER]\nDRIVERNO=4\n[LINK_LOAD]\nFILETOLINK_0=" + folder + "/big.bin\nFILETOLINK_1=" + folder +
                  "/none.bin\nFILETOLINK_2=" + folder + "/big.bin\nFILETOLOAD_0=A:\\GONE.EXE " + folder +
                  "/gone.exe\n");
  Drivers({"D", "NOPE"});
  Make();
  const std::string t = Transcript();
  EXPECT_NE(t.find("*ERROR: Driver script not found [" + runtime + "/NOPE.DMK]\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("*ERROR: Too many files to link\r\n"), std::string::npos);
  EXPECT_NE(t.find("*ERROR: File " + folder + "/big.bin is too large to be linked into project file\r\n"),
            std::string::npos);
  EXPECT_NE(t.find("*ERROR: Cannot find file " + folder + "/none.bin to be linked into project file\r\n"),
            std::string::npos);
  // A driver file to load that the PC lacks fails the make, which then leaves no run file.
  EXPECT_NE(t.find("*ERROR: Cannot find file " + folder + "/gone.exe to be loaded into the controller\r\n"),
            std::string::npos) << t;
  EXPECT_NE(t.find("  6 Error(s) and"), std::string::npos) << t;
  EXPECT_EQ(make::GetMakeErrorCount(), 6);
  EXPECT_FALSE(std::filesystem::exists(Path("Project.RUN")));
  // A file that is not there is entered with size 0 and time 0, so the entry exists although the
  // make failed.
  EXPECT_EQ(Download("TRANSFERFILENEWER_0"), "0,0,A:\\GONE.EXE " + folder + "/gone.exe");
  EXPECT_EQ(Download("LINKEDDATA_2"), folder + "/big.bin") << "set whether or not the file could be linked";
}

// The table size limits the work: two entries allow two passes. The first text needs three
// replacements, one for A and two for B, and still comes out complete, so a pass can serve more
// than one entry.
TEST_F(MakeTest, MacroPasses) {
  std::vector<std::pair<std::string, std::string>> table = {{"<<<A>>>", "x<<<B>>>"}, {"<<<B>>>", "y"}};
  std::string text = "<<<A>>>-<<<B>>>";
  EXPECT_TRUE(make::ExpandDriverMacros(text, table));
  EXPECT_EQ(text, "xy-y") << "a macro inside a value is expanded in a later pass";
  // Each of the two passes replaces one of the three macros. The third is left in the text, the
  // call returns false and the replacements already made stay.
  text = "<<<B>>><<<B>>><<<B>>>";
  EXPECT_FALSE(make::ExpandDriverMacros(text, table));
  EXPECT_EQ(text, "yy<<<B>>>") << "at most as many passes as entries";
  EXPECT_EQ(Transcript(), "*ERROR: Invalid replacement in driver script\r\n");
  // With a name entered twice, each entry replaces one occurrence, in table order. The second
  // entry is therefore used even though the first has the same name.
  std::vector<std::pair<std::string, std::string>> twice = {{"<<<K>>>", "project"}, {"<<<K>>>", "default"}};
  text = "<<<K>>> <<<K>>>";
  EXPECT_TRUE(make::ExpandDriverMacros(text, twice));
  EXPECT_EQ(text, "project default");
}

// The tool writes its arguments, one to a line, to a file named after the first argument, and
// exits with the second. The option CODE thus chooses whether the command succeeds, and the
// argument file shows how the line was split.
TEST_F(DriverMakeTest, PreLinkCommandsGetArgumentVectors) {
  const std::string tool = prog + "/tool.sh";
  Spit(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$1.args\"\nexit $2\n");
  ::chmod(tool.c_str(), 0755);
  Spit(prog + "/ToolErr.txt", "3:Three went wrong\n");
  Script("T", "[DRIVER]\nDRIVERNO=5\n[EDIT]\nCTRL_0=NAME \"a\" $TEXT[1..40]\nCTRL_1=CODE \"0\" $DEC[0..5]\n"
              "[LINK_LOAD]\nEXECBEFORELINK_0=" + tool + " " + folder + "/out <<<CODE>>> \"<<<NAME>>>\"\n"
              "EXECBEFORELINKERRORFILE=ToolErr\n");
  Drivers({"T"});
  Project().WriteString("QXW_DRV_T", "NAME", "two words; rm -rf x");
  Project().WriteString("QXW_DRV_T", "CODE", "0");
  SoundRecorder sounds(prog);
  Make();
  EXPECT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  EXPECT_EQ(sounds.Take(), std::vector<std::string>{});
  EXPECT_EQ(Slurp(Path("out.args")), folder + "/out\n0\ntwo words; rm -rf x\n") << "one argument, no shell";

  // Exit code 3 selects the line "3:" in ToolErr.txt, and its text follows the error as the
  // description.
  Project().WriteString("QXW_DRV_T", "CODE", "3");
  Make();
  EXPECT_NE(Transcript().find("*ERROR: execution of driver command  \"" + tool + " " + folder +
                              "/out 3 \"two words; rm -rf x\"\"  failed [3] \r\n"),
            std::string::npos)
      << Transcript();
  EXPECT_NE(Transcript().find("*Driver Error Description:  Three went wrong\r\n"), std::string::npos);
  EXPECT_EQ(sounds.Take(), std::vector<std::string>{"<error beep>"});
  ::chmod(tool.c_str(), 0644);
  // With its execute bits gone the tool cannot be started, even by root, so this takes the path of
  // a failed start rather than of a failing exit code.
  Make();
  EXPECT_NE(Transcript().find("*ERROR: Permission denied\r\n"), std::string::npos) << Transcript();
  EXPECT_EQ(sounds.Take(), std::vector<std::string>{"<error beep>"}) << "a command that cannot start";
  ::chmod(tool.c_str(), 0755);

  // A macro that is not replaced is reported once for the command, which still runs as it stands.
  Script("T", "[DRIVER]\nDRIVERNO=5\n[LINK_LOAD]\nEXECBEFORELINK_0=" + tool + " " + folder + "/out 0 <<<NOPE>>>\n");
  // The fixed 0 makes the tool exit without error, so the single error counted comes from the
  // macro alone.
  Make();
  EXPECT_EQ(make::GetMakeErrorCount(), 1) << Transcript();
  const std::string bad = "*ERROR: Invalid replacement in driver script\r\n";
  const std::string t = Transcript();
  ASSERT_NE(t.find(bad), std::string::npos) << t;
  // Searching on from just behind the first match proves that the message is not repeated.
  EXPECT_EQ(t.find(bad, t.find(bad) + 1), std::string::npos) << t;
  EXPECT_EQ(Slurp(Path("out.args")), folder + "/out\n0\n<<<NOPE>>>\n");
  Script("T", "[DRIVER]\nDRIVERNO=5\n[EDIT]\nCTRL_0=NAME \"a\" $TEXT[1..40]\nCTRL_1=CODE \"0\" $DEC[0..5]\n"
              "[LINK_LOAD]\nEXECBEFORELINK_0=" + tool + " " + folder + "/out <<<CODE>>> \"<<<NAME>>>\"\n"
              "EXECBEFORELINKERRORFILE=ToolErr\n");

  // Values that do not fit their option kind never reach a command.
  ::unlink(Path("out.args").c_str());
  // The file of the earlier run has just been removed, so its absence after the make shows that
  // the tool did not run. The value begins with a valid digit but has to fit $DEC[0..5] as a
  // whole.
  Project().WriteString("QXW_DRV_T", "CODE", "0 --evil");
  Make();
  EXPECT_NE(Transcript().find("*ERROR: Invalid value of driver option CODE\r\n"), std::string::npos) << Transcript();
  EXPECT_FALSE(Has("out.args"));
  // CODE is put back in range first, so that the quote in NAME is what stops the command. Placed
  // into the quoted argument, it would end that argument early.
  Project().WriteString("QXW_DRV_T", "CODE", "1");
  Project().WriteString("QXW_DRV_T", "NAME", "a\"b");
  Make();
  EXPECT_NE(Transcript().find("*ERROR: Invalid value of driver option NAME\r\n"), std::string::npos);
  EXPECT_FALSE(Has("out.args"));
}

}  // namespace
}  // namespace maketest
