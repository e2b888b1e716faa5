// The module linker on hand-made objects: kinds and numbers, headers, short files, trailing
// blocks and the fieldbus table.
// Object specs name only the fields a case changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "make_fixture.h"
#include "object_builder.h"

namespace maketest {
namespace {

// The tests build object files byte by byte, link them one at a time into an open run file and
// look at the result code, the records and the tables in the make state. Link writes the object
// and links it, and Records finishes the run file and reads it back, so linking more after Records
// needs a newly created run file. Taken module numbers stay in the state until Clear, even after a
// failed link, which is why most cases use a number of their own.
class LinkTest : public MakeTest {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    make::MakeState& s = make::GetMakeState();
    s.Clear();
    s.projectFolder = folder;
    // LinkModule appends to the run file in the state, so it has to be open before the first link.
    ASSERT_TRUE(s.run.CreateForTesting(Path("Project.RUN")));
  }
  int Link(const std::string& name, const ObjectSpec& spec = {}) {
    Spit(Path(name), MakeObject(spec));
    return make::LinkModule(name);
  }
  // The records written so far, through the outside reader.
  std::string Records() {
    // The end record must be written before the file is closed and checked.
    make::GetMakeState().run.WriteEndRecord();
    make::GetMakeState().run.Close();
    return CheckRunFile(Path("Project.RUN"));
  }
};

// The cases run in order and build on each other, since a number counts as taken once its first
// object was seen. The letter behind "CZ0" gives the kind, in either case, and the digits up to
// "V" the number. Programs go up to 63 and the B kind up to 99. P7 and P07 are the same program,
// so the second is refused.
TEST_F(LinkTest, KindsAndNumbers) {
  struct Case {
    const char* name;
    int result;
  };
  const Case cases[] = {
      {"CZ0P00V1.QXW.OBJ", make::kLinkOk},         {"CZ0P00V2.QXW.OBJ", make::kLinkProgramTwice},
      {"CZ0p63V1.QXW.OBJ", make::kLinkOk},         {"CZ0P64V1.QXW.OBJ", make::kLinkProgramNumber},
      {"CZ0B99V1.QXW.OBJ", make::kLinkOk},         {"CZ0B99V2.QXW.OBJ", make::kLinkCmpTwice},
      {"CZ0F07V1.QXW.OBJ", make::kLinkOk},         {"CZ0F07V3.QXW.OBJ", make::kLinkCfmTwice},
      {"CZ0X01V1.QXW.OBJ", make::kLinkUnknownKind}, {"CZ0P1", make::kLinkUnknownKind},
      // The number as written: unpadded, or with three digits.
      {"CZ0P7V1.QXW.OBJ", make::kLinkOk},          {"CZ0P07V2.QXW.OBJ", make::kLinkProgramTwice},
      {"CZ0B100V1.QXW.OBJ", make::kLinkCmpNumber}, {"CZ0P100V1.QXW.OBJ", make::kLinkProgramNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Link(c.name), c.result);
  }
  // A number is taken before the file is opened.
  EXPECT_EQ(make::LinkModule("CZ0P05V1.QXW.OBJ"), make::kLinkCannotOpen);
  EXPECT_EQ(Link("CZ0P05V2.QXW.OBJ"), make::kLinkProgramTwice);
  EXPECT_TRUE(make::GetMakeState().program0Linked);
  // The refused modules must not have left a damaged record among the good ones.
  const std::string r = Records();
  EXPECT_EQ(r.find("FAIL"), std::string::npos) << r;
  for (const char* id : {" P00", " P63", " B99", " F07", " P07"}) EXPECT_NE(r.find(id), std::string::npos) << id;
}

// The minor version is accepted from 0x10 to 0x99 with both ends included. For the size, two
// checksum bytes are added to the code: 65533 + 2 = 65535 just fits a 16-bit length, 65534 + 2
// does not.
TEST_F(LinkTest, HeaderChecks) {
  struct Case {
    ObjectSpec spec;
    int result;
  };
  std::vector<Case> cases = {
      {{.minor = 0x0F}, make::kLinkBadHeader}, {{.minor = 0x9A}, make::kLinkBadHeader},
      {{.major = 3}, make::kLinkBadHeader},    {{.language = 3}, make::kLinkBadHeader},
      {{.minor = 0x10}, make::kLinkOk},        {{.minor = 0x99}, make::kLinkOk},
      // A record's length word cannot carry more.
      {{.size = 65534, .trailer = false}, make::kLinkModuleTooLarge},
      {{.size = 65533}, make::kLinkOk},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Each case gets its own number from B10 upward, so that none fails as a duplicate instead of
    // for its header.
    EXPECT_EQ(Link("CZ0B" + std::to_string(10 + n++) + "V1.QXW.OBJ", c.spec), c.result);
  }
  Spit(Path("CZ0B50V1.QXW.OBJ"), std::string(100, '\0'));
  EXPECT_EQ(make::LinkModule("CZ0B50V1.QXW.OBJ"), make::kLinkBadHeader) << "short header";
  const std::string r = Records();
  EXPECT_EQ(r.find("FAIL"), std::string::npos) << r;
}

TEST_F(LinkTest, ShortCodeAndLanguageTwo) {
  EXPECT_EQ(Link("CZ0P01V1.QXW.OBJ", {.language = 2, .size = 600, .codeShort = 1}), make::kLinkOk)
      << "one byte short pads";
  EXPECT_EQ(Link("CZ0P02V1.QXW.OBJ", {.language = 2, .size = 600, .codeShort = 2}), make::kLinkShortObject);
  // A new run file is started after the failed link, so that the records checked below begin with
  // P03. The state is not cleared, so P01 and P02 remain taken.
  make::GetMakeState().run.Close();
  ASSERT_TRUE(make::GetMakeState().run.CreateForTesting(Path("Project.RUN")));
  EXPECT_EQ(Link("CZ0P03V1.QXW.OBJ", {.language = 2, .size = 600, .codeShort = 1}), make::kLinkOk);
  EXPECT_EQ(Link("CZ0P04V1.QXW.OBJ", {.language = 2, .size = 600}), make::kLinkOk) << "no trailing blocks";
  // Unlike the language 2 objects above, this one needs its trailing blocks, and without them it
  // counts as cut off.
  EXPECT_EQ(Link("CZ0P05V1.QXW.OBJ", {.trailer = false}), make::kLinkShortObject) << "map missing";
  const std::string r = Records();
  EXPECT_NE(r.find("1 346 ok P03"), std::string::npos) << r;
  EXPECT_NE(r.find("1 346 ok P04"), std::string::npos) << r;  // 600 - 256 bytes + checksum
  auto data = make::ReadWholeFile(Path("Project.RUN"));
  auto recs = make::ParseRunFile(*data);
  ASSERT_TRUE(recs);
  const make::RunRecord& m = (*recs)[1];
  EXPECT_EQ((*data)[m.dataOffset + m.dataLength - 1], 0) << "the missing byte reads as 0";
}

// Entries for the same slave are merged over all modules. {3, 1, 4, 2} and then {3, 9, 2, 6} give
// the larger of 4 and 2, the larger of 2 and 6, and the later type 9.
TEST_F(LinkTest, TrailingBlocksAndFieldbus) {
  make::MakeState& s = make::GetMakeState();
  EXPECT_EQ(Link("CZ0P00V1.QXW.OBJ", {.fieldbus = {{3, 1, 4, 0}}}), make::kLinkNoFieldbusConfig);
  EXPECT_EQ(s.linkWhy.find("CR.CFG"), std::string::npos) << "a missing configuration has no reason to give";
  // One that is there but could not be read is named with why, not taken as missing.
  s.fieldbusProblem = "'CR.CFG' cannot be read: Permission denied";
  EXPECT_EQ(Link("CZ0P06V1.QXW.OBJ", {.fieldbus = {{3, 1, 4, 0}}}), make::kLinkNoFieldbusConfig);
  EXPECT_NE(s.linkWhy.find("; 'CR.CFG' cannot be read: Permission denied"), std::string::npos) << s.linkWhy;
  s.fieldbusProblem.clear();
  // From here on the configuration counts as present, so the entries themselves are checked and
  // merged.
  s.fieldbusLoaded = true;
  EXPECT_EQ(Link("CZ0P01V1.QXW.OBJ", {.programsUsed = {7}, .cmpCalls = {12}, .fieldbus = {{3, 1, 4, 2}}}), 0);
  EXPECT_EQ(Link("CZ0P02V1.QXW.OBJ", {.fieldbus = {{3, 9, 2, 6}}}), 0);
  EXPECT_EQ(s.fieldbus[3], (std::array<std::uint8_t, 4>{3, 9, 4, 6})) << "larger sizes, the last module type";
  // The flags take two bytes per program, so program 7 is found at offset 14.
  EXPECT_EQ(s.useMap[make::kUseMapProgramFlags + 14], 1);
  EXPECT_EQ(s.cmpCalled[12], 1);
  EXPECT_EQ(Link("CZ0P03V1.QXW.OBJ", {.fieldbus = {{100, 1, 1, 1}}}), make::kLinkFieldbusSlave)
      << "never past the table";
  EXPECT_EQ(Link("CZ0P04V1.QXW.OBJ", {.fieldbusCount = false}), 0) << "no count: no entries";
  std::vector<std::uint8_t> cut;
  std::string obj = MakeObject({.fieldbus = {{5, 1, 1, 1}}});
  // Two bytes cut from the end fall into the last fieldbus entry. A count that promises more than
  // the file holds is an error, while a missing count is not.
  Spit(Path("CZ0P05V1.QXW.OBJ"), obj.substr(0, obj.size() - 2));
  EXPECT_EQ(make::LinkModule("CZ0P05V1.QXW.OBJ"), make::kLinkShortObject);
}

// Every make links every object again. One linked before gives the same records and tables; one
// written again in place, with the same size and modification time, is read again.
TEST_F(LinkTest, ObjectsLinkedAgainAndRewrittenInPlace) {
  make::MakeState& s = make::GetMakeState();
  const std::string name = "CZ0P01V1.QXW.OBJ", path = Path(name);
  // Does what a new make would: Clear drops the tables, the taken numbers and the settings, so
  // folder and fieldbus flag are set again. ADD_FAILURE is used because the ASSERT macros cannot
  // stand in a lambda that returns a value.
  auto relink = [&] {
    s.Clear();
    s.projectFolder = folder;
    s.fieldbusLoaded = true;
    if (!s.run.CreateForTesting(Path("Project.RUN"))) ADD_FAILURE() << "no run file";
    return make::LinkModule(name);
  };
  // Use flags in the first word, in the last bytes past the last whole word, and a program.
  Spit(path, MakeObject({.programsUsed = {4}, .cmpCalls = {7}, .mapWords = {0, make::kUseMapSize - 2},
                         .fieldbus = {{3, 1, 4, 2}}}));
  // Read at once after it was written, and once it has settled.
  ASSERT_EQ(relink(), make::kLinkOk);
  // A copy is needed, as the next relink clears the map in the state.
  const std::vector<std::uint8_t> map = s.useMap;
  const std::string records = Records();
  // The wait lets the file's modification time grow more than two seconds old, so the rounds below
  // link an object that is no longer fresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(relink(), make::kLinkOk);
    EXPECT_EQ(s.useMap, map);
    // The second map word lies in the last two bytes, and its flag is in the upper one. Copying
    // that stopped short of the end would lose it.
    EXPECT_EQ(s.useMap[make::kUseMapSize - 1], 0x80);
    EXPECT_EQ(s.cmpCalled[7], 1);
    EXPECT_EQ(s.fieldbus[3], (std::array<std::uint8_t, 4>{3, 1, 4, 2}));
    EXPECT_EQ(Records(), records);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The same number of programs, calls, map words and fieldbus entries keeps the size equal, so
  // the contents differ but the length does not.
  Spit(path, MakeObject({.programsUsed = {9}, .cmpCalls = {8}, .mapWords = {8, make::kUseMapSize - 2},
                         .fieldbus = {{5, 1, 4, 2}}}));
  const timespec times[2] = {st.st_atim, st.st_mtim};
  // Puts the old access and modification times back. The status change time cannot be set this way
  // and still moves on, so size and modification time alone would not reveal the rewrite.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(relink(), make::kLinkOk);
  // Program 4 had its flag at offset 8, program 9 has it at 18. Checking both old and new places
  // shows that nothing of the first object is left over.
  EXPECT_EQ(s.useMap[make::kUseMapProgramFlags + 8], 0);
  EXPECT_EQ(s.useMap[make::kUseMapProgramFlags + 18], 1);
  EXPECT_EQ(s.useMap[1], 0) << "the first word's flag went with the old object";
  EXPECT_EQ(s.useMap[9], 0x80);
  EXPECT_EQ(s.cmpCalled[7], 0);
  EXPECT_EQ(s.cmpCalled[8], 1);
  EXPECT_EQ(s.fieldbus[5][0], 5);
  EXPECT_EQ(s.fieldbus[3][0], 0);
}

// The object refers to program 4 and CMP 7, which the project does not have. With the duplicate
// program 0 that makes three errors.
TEST_F(MakeTest, MakeReportsMissingProgramsAndCmps) {
  ObjectSpec spec{.programsUsed = {4}, .cmpCalls = {7}};
  AddModule(core::kKindProgram, 0, "", core::kLangImported);
  // The object is put in place by hand, and the make links it as it stands for the imported
  // module.
  Spit(Path("CZ0P00V1.QXW.OBJ"), MakeObject(spec));
  AddModule(core::kKindProgram, 0, "", core::kLangImported);  // the same program again
  Make();
  const std::string t = Transcript();
  EXPECT_NE(t.find("*ERROR: Program 4 missing\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("*ERROR: CMP 7 missing\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("*A program with this number is already linked. " + Path("CZ0P00V1.QXW.OBJ") + "\r\n"),
            std::string::npos)
      << t;
  EXPECT_EQ(make::GetMakeErrorCount(), 3);
}

}  // namespace
}  // namespace maketest
