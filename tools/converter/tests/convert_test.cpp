// The conversion of whole old projects: what lands in the new folder and project file.
#include "converter/convert.h"

#include <gtest/gtest.h>

#include <plat/files.h>
#include <plat/ini.h>

#include "core/credentials.h"
#include "old_project.h"

namespace {

using migreltest::IoRec;
using migreltest::Join;
using migreltest::RunModeFile;
using zvktest::Slurp;
using zvktest::Spit;

// Gives each test a sandbox of its own with an empty old folder path, and records what the
// converter shows and proposes. The tests can then check that a conversion was silent and which
// controller type it worked out before any choice was made.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.Create("migrel"));
    old_ = box_.root + "/old";
    core::App().messageBox = [this](std::string_view text, unsigned) {
      messages_.emplace_back(text);
      return core::kIdOk;
    };
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(box_.root, ec);
    // The message box handler holds a pointer to this fixture, so it must be gone before the
    // fixture is.
    core::ResetAppServices();
  }
  // A type of -1 accepts the proposal and any other value overrides it. The proposal is recorded
  // in both cases.
  migrel::ConvertInput Input(const std::string& name, int type = -1) {
    migrel::ConvertInput in;
    in.projectsDir = box_.projects;
    in.oldProjectsDir = old_;
    in.name = name;
    in.comment = "converted";
    in.runtimeBase = box_.prog;
    in.selectController = [this, type](int proposal) {
      proposals_.push_back(proposal);
      return type < 0 ? proposal : type;
    };
    return in;
  }
  std::string NewFile(const std::string& name, const std::string& file) { return box_.projects + "/" + name + "/" + file; }
  std::string Ini(const std::string& name, const std::string& sec, const std::string& key) {
    return plat::GetProfileString(NewFile(name, "Project.ZQ4"), sec, key, "<none>");
  }

  zvktest::ProjectSandbox box_;
  std::string old_;
  std::vector<std::string> messages_;
  std::vector<int> proposals_;
};

TEST_F(ConvertTest, AWholeTq1yProjectBecomesAProjectOfTheCurrentFormat) {
  // The expected values below depend on what this helper writes, so the two must be changed
  // together.
  migreltest::WriteTq1yProject(old_ + "/DEMO");
  // The first ";$NR" line of a definition counts, so dig16.iod stands for 17 and its second line
  // with 18 is ignored. The odd case and spacing check that neither the mark nor the file
  // extension has to be written in one fixed way.
  migreltest::WriteRuntime(box_.prog, "TQ1Y", {{"dig16.iod", "; digital\r\n;$nr \t17 \t\r\n;$NR 18\r\n"},
                                                {"ana4.IOD", ";$NR 4\r\n"}});
  ASSERT_EQ(migrel::ConvertProject(Input("DEMO")), migrel::Result::Converted);
  EXPECT_TRUE(messages_.empty());
  // The types are passed as indexes, in which 4 is TQ1Y.
  EXPECT_EQ(proposals_, std::vector<int>{4});
  const std::string f = NewFile("DEMO", "Project.ZQ4");

  // The vectors are compared whole, so the order of sections and keys in the new file is checked
  // as well as their presence.
  EXPECT_EQ(plat::GetProfileSections(f),
            (std::vector<std::string>{"PROJECT", "TQ1Y_IO", "TQ1Y_SETTINGS", "TQ1Y_DRV", "TQ1Y_DRV_SERIAL",
                                      "TQ1Y_DRV_NET", "MODULES", "WINDOWS"}));
  EXPECT_EQ(plat::GetProfileKeys(f, "PROJECT"),
            (std::vector<std::string>{"COMMENT", "CREATED", "TARGET", "PASSWORD", "USE_MPRAM_IO", "TIMESTAMP"}));
  EXPECT_EQ(Ini("DEMO", "PROJECT", "COMMENT"), "converted");
  EXPECT_EQ(Ini("DEMO", "PROJECT", "CREATED").rfind("Migrel: ", 0), 0u);
  EXPECT_NE(Ini("DEMO", "PROJECT", "CREATED").find(" by tester"), std::string::npos);
  EXPECT_EQ(Ini("DEMO", "PROJECT", "TARGET"), "TQ1Y");
  EXPECT_EQ(Ini("DEMO", "PROJECT", "USE_MPRAM_IO"), "0");
  EXPECT_EQ(Ini("DEMO", "PROJECT", "TIMESTAMP").back(), 'l');

  // The password goes to the credential store, never into the project file.
  EXPECT_EQ(Ini("DEMO", "PROJECT", "PASSWORD"), "");
  EXPECT_EQ(Slurp(f).find("geheim"), std::string::npos);
  EXPECT_EQ(core::LoadCredential(box_.projects + "/DEMO").value_or("<none>"), "geheim");

  // Number 17 was found in a definition file and is replaced by that file's name in capitals.
  // Nothing in the runtime folder carries 99, so that entry keeps its number.
  EXPECT_EQ(plat::GetProfileSection(f, "TQ1Y_IO"),
            (std::vector<std::pair<std::string, std::string>>{{"IO_0", "DIG16.IOD,2,0,4"}, {"IO_1", "99,0,1,0"}}));
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"RUN_MODE", "31"},         {"DOWNLOAD_STOP_PROGRAMS", "1"},       {"EXTERNAL_INPUT", "E1.5"},
      {"ERROR_PRGM", "7"},        {"EXTERNAL_OUTPUT", "A2.3"},           {"KERNEL_IP_ADDRESS", "0.0.0.0"},
      {"KERNEL_IP_SUBMASK", "255.255.255.255"}, {"KERNEL_COM_PORT", "2"}, {"DOWNLOAD_SRC", "1"},
      {"DRIVE_STARTUP", "E"},     {"DRIVE_KERNEL", "G"},                 {"DRIVE_PROJECT", "D"}};
  EXPECT_EQ(plat::GetProfileSection(f, "TQ1Y_SETTINGS"), settings);
  EXPECT_EQ(Ini("DEMO", "TQ1Y_DRV", "DRV_0"), "SERIAL");
  EXPECT_EQ(Ini("DEMO", "TQ1Y_DRV", "DRV_1"), "NET");
  EXPECT_EQ(Ini("DEMO", "TQ1Y_DRV_SERIAL", "PARITY"), "N");
  EXPECT_EQ(Ini("DEMO", "TQ1Y_DRV_NET", "IP"), "10.0.0.2");

  // The comment's last byte is F6, the ANSI form of the character. The object module is listed
  // under the name of its import file, and LADDER.KOP has no entry although it is copied.
  EXPECT_EQ(plat::GetProfileSection(f, "MODULES"),
            (std::vector<std::pair<std::string, std::string>>{{"SRC_0", "MAIN.AWL,1,Haupt \xf6"},
                                                              {"SRC_1", "P0001.IMP,1,Import"}}));
  EXPECT_EQ(Ini("DEMO", "WINDOWS", "ProjectTree"), "0,1,-1,-1,-1,-1,0,0,180,300");

  // The literal is split after \xfc because the letters b and e are hex digits and would otherwise
  // be read as part of the escape.
  EXPECT_EQ(Slurp(NewFile("DEMO", "Project.txt")), "Anlage \xfc" "ber alles\r\nline two\r\n");
  EXPECT_EQ(Slurp(NewFile("DEMO", "MAIN.AWL")), "L E0.0\r\n= A0.0 ;\xf6\r\n");
  // An object module becomes two files: its data under a name that carries the controller type,
  // and an empty .IMP file that the module list refers to.
  EXPECT_EQ(Slurp(NewFile("DEMO", "P0001.TQ1Y.OBJ")), "OBJDATA");
  ASSERT_TRUE(plat::StatFile(NewFile("DEMO", "P0001.IMP")));
  EXPECT_EQ(plat::StatFile(NewFile("DEMO", "P0001.IMP"))->size, 0u);
  const std::string bel = Slurp(NewFile("DEMO", "c.bel"));
  ASSERT_EQ(bel.size(), 64u);
  // The lengths are given because the zero after the text is part of the check: four characters
  // and a zero from 11, seven characters and a zero from 21.
  EXPECT_EQ(bel.substr(11, 5), std::string("E0.0\0", 5));
  EXPECT_EQ(bel.substr(21, 8), std::string("Start \xe4\0", 8));
  EXPECT_EQ(bel[63], ' ');

  // What is copied unchanged and what is not.
  for (const char* kept : {"notes.txt", "LADDER.KOP", "PROGRAM1.AWL", "LADDER.LOG"})
    EXPECT_TRUE(plat::StatFile(NewFile("DEMO", kept))) << kept;
  // PROGRAM1.OBJ is dropped while PROGRAM1.AWL is kept. The old settings files are dropped because
  // their content now lies in the project file, and no file with the ending .migrel may be left
  // either.
  for (const char* dropped : {"old.BAK", "title.doc", "DEMO.run", "DEMO.zvk", "machpre.txt", "c.doc", "PROGRAM1.OBJ",
                              "password.txt", "runmode.xkj", "eacfg.xkj", "driver.dat", "P0001.OBJ", "QXWQJV.BIN",
                              "Project.ZQ4.migrel"})
    EXPECT_FALSE(plat::StatFile(NewFile("DEMO", dropped))) << dropped;
}

TEST_F(ConvertTest, ShortRunModeFilesKeepTheDefaultRunModeAndEachConversionStartsAfresh) {
  // Three records change the value but never write it; the next project starts at 12 again.
  Spit(old_ + "/A/eacfg.qxw", Join({IoRec("5", "1", "2", "3")}));
  Spit(old_ + "/A/runmode.xkj", RunModeFile({"x", "N", "N"}));
  Spit(old_ + "/B/eacfg.xkj", Join({IoRec("5", "1", "2", "3")}));
  Spit(old_ + "/B/runmode.xkj", RunModeFile({"x", "N", "Y", "", "0", "N", ""}));
  // Both runtime folders define number 5 under different file names, so the name in the IO entry
  // shows which folder was searched.
  migreltest::WriteRuntime(box_.prog, "QXW", {{"QXWDIG.iod", ";$NR 5\n"}});
  migreltest::WriteRuntime(box_.prog, "TQ1Y", {{"TQDIG.iod", ";$NR 5\n"}});
  // Both conversions run in one process on purpose: a run mode left over from A would show up in
  // B.
  ASSERT_EQ(migrel::ConvertProject(Input("A")), migrel::Result::Converted);
  ASSERT_EQ(migrel::ConvertProject(Input("B")), migrel::Result::Converted);
  EXPECT_EQ(proposals_, (std::vector<int>{0, 4}));
  // 12 is 4 + 8, so bits 2 and 3 are set. Project A ends with this value because its file has only
  // three records.
  EXPECT_EQ(Ini("A", "QXW_SETTINGS", "RUN_MODE"), "12");
  EXPECT_EQ(Ini("A", "QXW_IO", "IO_0"), "QXWDIG.IOD,1,2,3");
  EXPECT_EQ(Ini("A", "QXW_SETTINGS", "DRIVE_PROJECT"), "B");
  EXPECT_EQ(Ini("A", "QXW_SETTINGS", "KERNEL_COM_PORT"), "0");
  EXPECT_EQ(Ini("B", "TQ1Y_SETTINGS", "RUN_MODE"), "12");  // bit 0 cleared, 2 and 3 set: 12 again
  EXPECT_EQ(Ini("B", "TQ1Y_IO", "IO_0"), "TQDIG.IOD,1,2,3");
  EXPECT_EQ(Ini("B", "TQ1Y_SETTINGS", "ERROR_PRGM"), "0");
  EXPECT_EQ(Ini("B", "TQ1Y_SETTINGS", "DOWNLOAD_STOP_PROGRAMS"), "0");
  EXPECT_EQ(Ini("B", "TQ1Y_SETTINGS", "KERNEL_COM_PORT"), "1");
  EXPECT_EQ(Ini("B", "PROJECT", "PASSWORD"), "");
  // Without a password, no credential may be stored for the project, not even an empty one.
  EXPECT_FALSE(core::LoadCredential(box_.projects + "/B"));
}

// Each expected string joins the letters for project, start-up and kernel, in that order. For type
// 4 a missing file gives "ACA" but one of three bytes gives "CAA", so a short file is not treated
// like a missing one. For type 5 an empty file and a missing one give the same letters.
TEST_F(ConvertTest, DriveLettersOfShortAndMissingDriveFilesFollowTheType) {
  struct Case {
    int type;
    const char* file;    // the type's drive file, or null
    std::size_t size;    // its length
    const char* expect;  // project, start-up, kernel
  } const cases[] = {
      {0, nullptr, 0, "BBA"}, {4, nullptr, 0, "ACA"}, {5, nullptr, 0, "CCC"}, {3, "destdrvt.cfg", 29, "BBA"},
      {4, "destdrv.cfg", 3, "CAA"}, {5, "destdrv.cfg", 0, "CCC"}, {1, "destdrvq.cfg", 30, "17C"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "P" + std::to_string(n++);
    std::string data;
    // The bytes run from '0' upwards, so a letter tells its offset. In the full 30-byte case "17C"
    // matches the offsets 1, 7 and 19, as 'C' is '0' + 19.
    for (int i = 0; i < 30; ++i) data.push_back(static_cast<char>('0' + i));
    // Makes sure that the old project folder exists in the cases without a drive file.
    Spit(old_ + "/" + name + "/keep.txt", "x");
    if (c.file) Spit(old_ + "/" + name + "/" + c.file, data.substr(0, c.size));
    ASSERT_EQ(migrel::ConvertProject(Input(name, c.type)), migrel::Result::Converted);
    const std::string sec = std::string(migrel::kTypeWords[static_cast<std::size_t>(c.type)]) + "_SETTINGS";
    const std::string got = Ini(name, sec, "DRIVE_PROJECT") + Ini(name, sec, "DRIVE_STARTUP") + Ini(name, sec, "DRIVE_KERNEL");
    EXPECT_EQ(got, c.expect) << name;
  }
}

TEST_F(ConvertTest, QxwQjvGetsTheImageOfAConfigurationWithoutModulesAndNoIoSection) {
  // The old project does have an IO record, so the missing QXWX_IO section below is the work of
  // the type and not of empty input.
  Spit(old_ + "/R/eacfg.qxw", Join({IoRec("5", "1", "2", "3")}));
  ASSERT_EQ(migrel::ConvertProject(Input("R", 2)), migrel::Result::Converted);
  EXPECT_EQ(Ini("R", "PROJECT", "TARGET"), "QXWX");
  EXPECT_EQ(Ini("R", "QXWX_IO", "IO_0"), "<none>");
  const std::string img = Slurp(NewFile("R", "QXWQJV.BIN"));
  // Must stop the test on failure, since img[1136] below is the last byte and needs the full 1137.
  ASSERT_EQ(img.size(), 1137u);
  // The new-project image of the project model with its one module record taken away.
  const std::string def = core::RemoteIo().DefaultImage();
  ASSERT_GT(def.size(), 1136u);
  EXPECT_EQ(img.substr(0, 1136), def.substr(0, 1136));
  EXPECT_EQ(img[1136], '\0');
}

TEST_F(ConvertTest, ObjectModulesOfTq1yBecomeImportsAndForeignSourcesAreCopied) {
  // The three records cover an object module whose comment has a comma in it, a ladder source, and
  // an unselected source with a small-letter extension and no comment.
  Spit(old_ + "/M/M.zvk", Join({migreltest::ModuleRec("P0001", "OBJ", true, "imported, with comma"),
                                 migreltest::ModuleRec("L1", "KOP", true, "ladder"),
                                 migreltest::ModuleRec("S1", "awl", false, "")}));
  // The file is in small letters while the list says P0001.OBJ; the two must still be matched.
  Spit(old_ + "/M/p0001.obj", "OBJ");
  Spit(old_ + "/M/L1.KOP", "KOP");
  Spit(old_ + "/M/S1.awl", "S");
  ASSERT_EQ(migrel::ConvertProject(Input("M", 4)), migrel::Result::Converted);
  const std::string f = NewFile("M", "Project.ZQ4");
  // The ladder module gets no entry and leaves no gap in the numbering: S1 is SRC_1, not SRC_2.
  // The comment is the last part of the value, so its own comma does no harm. The second part is 1
  // for a selected module and 0 for the other.
  EXPECT_EQ(plat::GetProfileSection(f, "MODULES"),
            (std::vector<std::pair<std::string, std::string>>{{"SRC_0", "P0001.IMP,1,imported, with comma"},
                                                              {"SRC_1", "S1.awl,0,"}}));
  EXPECT_EQ(Slurp(NewFile("M", "P0001.TQ1Y.OBJ")), "OBJ");
  EXPECT_TRUE(plat::StatFile(NewFile("M", "P0001.IMP")));
  EXPECT_EQ(Slurp(NewFile("M", "L1.KOP")), "KOP");
  EXPECT_EQ(Slurp(NewFile("M", "S1.awl")), "S");
  EXPECT_FALSE(plat::StatFile(NewFile("M", "p0001.obj")));
}

}  // namespace
