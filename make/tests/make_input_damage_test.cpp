// The damage table's rows of the files the make reads and never writes: a driver script, an IO
// scan script and a ladder module's letter-code text, each there but not readable (no access, a
// folder in its place). The make names the file and the system's reason, never "not found", and
// leaves the file as it is.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "file_damage.h"
#include "make_fixture.h"
#include "plat/text.h"

namespace maketest {
namespace {

enum class Unreadable { kMode000, kFolder };

class MakeInputDamage : public MakeTest, public ::testing::WithParamInterface<std::tuple<const char*, Unreadable>> {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    if (HasFatalFailure()) return;
    AddModule(core::kKindProgram, 0, kProgram);
    Spit(runtime + "/ASI.DMK", "[DRIVER]\nDRIVERNO=4\nNAME_GB=Bus\n");
    Project().WriteString("QXW_DRV", "DRV_0", "ASI");
    // The ladder module: its object is missing, so the make compiles it from the letter code.
    AddModule(core::kKindCmp, 3, "", core::kLangLdr);
    Spit(Path("CZ0B03V1.OUT"), "\r\n\"\"*** 0001 ***\r\nwE0.0\r\n=A0.1\r\n");
  }
  std::string File() const {
    const std::string name = std::get<0>(GetParam());
    if (name == "ASI.DMK" || name == "QXW.IOD") return runtime + "/" + name;
    return folder + "/" + name;
  }
};

TEST_P(MakeInputDamage, NamedWithTheReasonAndLeftAsItIs) {
  const auto [name, damage] = GetParam();
  const std::string file = File();
  const std::string before = Slurp(file);
  std::optional<zvktest::FileDamage> d;
  int err = EISDIR;
  if (damage == Unreadable::kMode000) {
    d.emplace(zvktest::Damage::kMode000, file);
    err = EACCES;
  } else {
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
  }
  Make();
  // A definition that cannot be read is said at the project's open too, with why.
  std::vector<std::string> said;
  if (std::string(name) == "QXW.IOD" && damage == Unreadable::kMode000) {
    core::App().messageBox = [&](std::string_view text, unsigned) {
      said.emplace_back(text);
      return core::kIdOk;
    };
    Project().Close();
    ASSERT_TRUE(Project().Open("Demo"));
  }
  d.reset();
  core::App().messageBox = [](std::string_view, unsigned) { return core::kIdOk; };
  const std::string reason = plat::SystemErrorText(err);
  if (std::string(name) == "QXW.IOD" && damage == Unreadable::kMode000) {
    EXPECT_EQ(said, std::vector<std::string>{"'" + file + "'\n\nFailed to open the file.\n\n" + reason + "."});
  }
  const std::string t = Transcript();
  std::string expected;
  if (std::string(name) == "ASI.DMK") {
    expected = "*ERROR: Driver script cannot be read [" + file + "]: " + reason + "\r\n";
  } else if (std::string(name) == "QXW.IOD") {
    expected = "*ERROR: Cannot read IO scan description (.IOD) for QXW.IOD: " + file + ": " + reason + "\r\n";
  } else {
    // The compiler says it in its log and its lines; the make counts the failed compile.
    const std::string log = Slurp(Path("CZ0B03V1.LOG"));
    EXPECT_NE(log.find(file + " cannot be read: " + reason), std::string::npos) << log;
    EXPECT_EQ(log.find("File not found"), std::string::npos) << log;
    expected = "*ERROR: Compilation failed\r\n";
    // The link that follows the failed compile names the object it did not find, and why.
    const std::string obj = folder + "/CZ0B03V1.QXW.OBJ";
    EXPECT_NE(t.find("*The object file cannot be opened. " + obj + ": " + plat::SystemErrorText(ENOENT) + "\r\n"),
              std::string::npos)
        << t;
  }
  EXPECT_NE(t.find(expected), std::string::npos) << t;
  EXPECT_EQ(t.find("not found"), std::string::npos) << t;
  EXPECT_GE(make::GetMakeErrorCount(), 1);
  if (damage == Unreadable::kMode000) {
    EXPECT_EQ(Slurp(file), before) << "the make reads the file, never writes it";
  } else {
    EXPECT_TRUE(std::filesystem::is_directory(file));
  }
}

INSTANTIATE_TEST_SUITE_P(DamageTable, MakeInputDamage,
                         ::testing::Combine(::testing::Values("ASI.DMK", "QXW.IOD", "CZ0B03V1.OUT"),
                                            ::testing::Values(Unreadable::kMode000, Unreadable::kFolder)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, Unreadable>>& i) {
                           std::string n = std::get<0>(i.param);
                           std::erase(n, '.');
                           return n + (std::get<1>(i.param) == Unreadable::kMode000 ? "_Mode000" : "_Folder");
                         });

}  // namespace
}  // namespace maketest

namespace maketest {
namespace {

using zvktest::Damage;

// Rows of inputs the make reads that are there but not whole (cut inside a line, bytes that are
// no such file, nothing at all), and of the files it writes that must stay as they are: the make
// says the file and why, fails (no "Project complete", no run file), and leaves the file as it is.
struct NotWholeRow {
  const char* name;
  const char* file;  // in the runtime folder (.IOD, .DMK) or the project folder
  Damage damage;
  const char* said;  // what the transcript holds, after the file's path
};
constexpr NotWholeRow kNotWholeRows[] = {
    {"IodCut", "QXW.IOD", Damage::kTruncated, ": it ends inside a line: it may have been cut short\r\n"},
    {"IodGarbage", "QXW.IOD", Damage::kGarbage, ": it holds bytes that are not text\r\n"},
    {"IodEmpty", "QXW.IOD", Damage::kEmpty, ": it is empty\r\n"},
    {"DmkGarbage", "ASI.DMK", Damage::kGarbage, "]: it holds bytes that are not settings text\r\n"},
    {"DmkCut", "ASI.DMK", Damage::kTruncated, "]: it ends inside a line: it may have been cut short\r\n"},
    {"BelGarbage", "C.BEL", Damage::kGarbage, " was not read: "},
    {"BelCut", "C.BEL", Damage::kTruncated, " was not read: "},
    {"RunReadOnly", "Project.RUN", Damage::kMode444, ": Permission denied\r\n"},
    {"StartupReadOnly", "Startup.BAT", Damage::kMode444, ": Permission denied\r\n"},
    {"ZipReadOnly", "Project.ZIP", Damage::kMode444, ": Permission denied\r\n"},
    {"LinkedUnreadable", "data.bin", Damage::kMode000, " to be linked into project file: Permission denied\r\n"},
    {"SavedUnreadable", "save.txt", Damage::kMode000, ": Permission denied\r\n"},
    {"LoadedUnreadable", "load.bin", Damage::kMode000, " to be loaded into the controller: Permission denied\r\n"},
};

class MakeInputNotWhole : public MakeTest, public ::testing::WithParamInterface<NotWholeRow> {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    if (HasFatalFailure()) return;
    core::App().messageBox = [this](std::string_view text, unsigned) {
      said.emplace_back(text);
      return core::kIdOk;
    };
    AddModule(core::kKindProgram, 0, "wE0.0\r\nu:STARTBTN;\r\nds:LAMP;\r\n\"\" end\r\n");
    Spit(Path("C.BEL"), AllocListBytes());
    Spit(runtime + "/ASI.DMK", "[DRIVER]\r\nDRIVERNO=4\r\nNAME_GB=Bus\r\n[LINK_LOAD]\r\nSTARTUPLINE_0=ASI.EXE\r\n"
                               "FILETOLINK_0=<<<CURRENTPROJECT>>>/data.bin\r\nSAVESOURCE_0=<<<CURRENTPROJECT>>>/save.txt\r\n"
                               "FILETOLOAD_0=B:\\LOAD.BIN <<<CURRENTPROJECT>>>/load.bin\r\n");
    Spit(Path("load.bin"), "loaded as it is");
    Spit(Path("data.bin"), "driver data");
    Spit(Path("save.txt"), "the driver's source");
    Project().SetDownloadSources(true);
    Project().WriteString("QXW_DRV", "DRV_0", "ASI");
    // The project good as it stands: the make completes.
    ASSERT_EQ(Make(), 1);
    ASSERT_NE(Transcript().find("Project complete"), std::string::npos) << Transcript();
    // The next make compiles again, and so reads the allocation list.
    SetAge(Path("CZ0P00V1.QXW.OBJ"), -60);
  }
  std::string File() {
    const std::string name = GetParam().file;
    return name.find(".IOD") != std::string::npos || name.find(".DMK") != std::string::npos ? runtime + "/" + name
                                                                                            : Path(name);
  }
  std::vector<std::string> said;
};

TEST_P(MakeInputNotWhole, SaidWithTheFileAndTheMakeFails) {
  const NotWholeRow& row = GetParam();
  const std::string file = File();
  zvktest::FileDamage d(row.damage, file);
  ASSERT_TRUE(d.Why().empty()) << d.Why();
  const std::string there = d.There();
  Make();
  const std::string t = Transcript();
  // The compiler says it in its log (and its lines); the make counts the failed compile.
  const std::string where = std::string(row.file) == "C.BEL" ? Slurp(Path("CZ0P00V1.LOG")) : t;
  EXPECT_NE(where.find(file + row.said), std::string::npos) << where;
  EXPECT_EQ(where.find("Unknown operand"), std::string::npos) << "the operands are blamed for the list: " << where;
  EXPECT_EQ(t.find("Project complete"), std::string::npos) << t;
  EXPECT_GE(make::GetMakeErrorCount(), 1);
  if (row.damage == Damage::kMode444) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "the read-only file was made anew";
  } else {
    EXPECT_FALSE(Has("Project.RUN")) << "a failed make leaves no run file";
  }
  d.Undo();
  EXPECT_EQ(Slurp(file), there) << "the make wrote over the file";
  // At the project's next open, a damaged IO module definition is said with the file and why.
  if (std::string(row.file) == "QXW.IOD") {
    said.clear();
    Project().Close();
    ASSERT_TRUE(Project().Open("Demo"));
    ASSERT_EQ(zvktest::BoxesNaming(said, file).size(), 1u) << testing::PrintToString(said);
    std::string why = std::string(row.said).substr(2, std::string(row.said).size() - 4);
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    EXPECT_NE(said[0].find("Invalid IOD file format.\n\n" + why + "."), std::string::npos) << said[0];
  }
}

INSTANTIATE_TEST_SUITE_P(DamageTable, MakeInputNotWhole, ::testing::ValuesIn(kNotWholeRows),
                         [](const ::testing::TestParamInfo<NotWholeRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace maketest

namespace maketest {
namespace {

// A folder in the object file's place: the compile and the link name it with the reason, never
// "the header is invalid".
TEST_F(MakeTest, AFolderInTheObjectsPlaceIsNamedWithTheReason) {
  AddModule(core::kKindProgram, 0, kProgram);
  const std::string obj = Path("CZ0P00V1.QXW.OBJ");
  ASSERT_EQ(::mkdir(obj.c_str(), 0755), 0);
  Make();
  const std::string t = Transcript();
  EXPECT_NE(t.find("*The object file cannot be opened. " + obj + ": " + plat::SystemErrorText(EISDIR) + "\r\n"),
            std::string::npos)
      << t;
  EXPECT_EQ(t.find("header is invalid"), std::string::npos) << t;
  const std::string log = Slurp(Path("CZ0P00V1.LOG"));
  EXPECT_NE(log.find("Cannot open output file. " + obj + ": " + plat::SystemErrorText(EISDIR)), std::string::npos)
      << log;
  EXPECT_GE(make::GetMakeErrorCount(), 2);
  EXPECT_TRUE(std::filesystem::is_directory(obj));
}

// A make on a full disk: what could not be written is named with the reason, and the modules it
// could not link are not called missing or unselected.
TEST_F(MakeTest, AFullDiskIsSaidAndNoProgramIsCalledMissing) {
  AddModule(core::kKindProgram, 0, kProgram);
  zvktest::FileDamage d(zvktest::Damage::kFullDisk, Project().GetFileName());
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  Make(1);
  d.Undo();
  const std::string t = Transcript();
  EXPECT_EQ(t.find("No program(s)"), std::string::npos) << t;
  EXPECT_EQ(t.find("Neither IO scan table nor program(s)"), std::string::npos) << t;
  EXPECT_EQ(t.find("Project complete"), std::string::npos) << t;
  EXPECT_NE(t.find(plat::SystemErrorText(ENOSPC)), std::string::npos) << t;
  EXPECT_GE(make::GetMakeErrorCount(), 1);
  // Every error line that names a failure of a file names the file.
  for (const char* text : {"Cannot write to project run file", "The object file cannot be opened",
                           "Could not create project run file", "Cannot initialise Project Build"}) {
    const std::size_t at = t.find(text);
    if (at == std::string::npos) continue;
    const std::string line = t.substr(at, t.find('\n', at) - at);
    EXPECT_NE(line.find(folder + "/"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace maketest

namespace maketest {
namespace {

// A file the make writes that cannot be replaced (read-only, a folder in its place) stops the
// make before any of its files changes: the error names the file and the reason, and the count
// line ends the make as always.
TEST_F(MakeTest, AnOutputThatCannotBeReplacedStopsTheMakeBeforeAnyFileChanges) {
  AddModule(core::kKindProgram, 0, kProgram);
  Project().SetDownloadSources(true);
  const std::vector<std::string> outputs = {"Project.RUN", "Startup.BAT", "Project.ZIP", "Demo.zwq", "Project.ZQ4"};
  for (const std::string& damaged : outputs)
    for (const bool folderInPlace : {false, true}) {
      // Without its project file the make has no project to make.
      if (folderInPlace && damaged == "Project.ZQ4") continue;
      SCOPED_TRACE(damaged + (folderInPlace ? " (a folder in its place)" : " (read-only)"));
      // A good make first: every file is there.
      Make();
      if (make::GetMakeErrorCount() != 0) {
        ADD_FAILURE() << Transcript();
        continue;
      }
      std::map<std::string, std::string> before;
      for (const std::string& f : outputs) {
        before[f] = Slurp(Path(f));
        EXPECT_FALSE(before[f].empty()) << f;
      }
      const std::string file = Path(damaged);
      std::optional<zvktest::FileDamage> readOnly;
      if (folderInPlace) {
        ASSERT_EQ(::unlink(file.c_str()), 0);
        ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
      } else {
        readOnly.emplace(zvktest::Damage::kMode444, file);
      }
      Make();
      readOnly.reset();
      if (folderInPlace) {
        ::rmdir(file.c_str());
        Spit(file, before[damaged]);
      }
      const std::string t = Transcript();
      EXPECT_NE(t.find(file + ": "), std::string::npos) << t;
      EXPECT_NE(t.find("  1 Error(s) and  0 Warning(s) for Project Demo"), std::string::npos) << t;
      EXPECT_EQ(t.find("Project complete"), std::string::npos) << t;
      for (const std::string& f : outputs) EXPECT_EQ(Slurp(Path(f)), before[f]) << f;
    }
}

}  // namespace
}  // namespace maketest
