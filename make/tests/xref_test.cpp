// The project cross reference: the sample project's printout against its golden text, the use
// maps of imported modules, the order of operands and the lines of the printout.
#include <algorithm>
#include <functional>
#include <sstream>

#include "core/print.h"
#include "file_damage.h"
#include "plat/text.h"
#include "editors/operand.h"
#include "make/xref.h"
#include "make_fixture.h"
#include "object_builder.h"
#include "recording_printer.h"

namespace maketest {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// The sample project, made once so that its modules have their cross-reference files, with an
// imported module beside them.
class SampleXrefTest : public MakeTest {
 protected:
  // Works on a copy of the sample, so the tests can age, damage and delete its files. The make at
  // the end must succeed, because the tests start from a cross reference that is recent.
  void SetUp() override {
    MakeTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here.
    if (HasFatalFailure()) return;
    // The base fixture leaves its own project open; it has to go before the sample can be opened.
    core::GetProject().Close();
    const std::string sample = std::string(ZVK_TEST_SOURCE_DIR) + "/../samples";
    std::filesystem::copy(sample + "/Demo", projects + "/Sample");
    std::filesystem::copy(sample + "/runtime/RUNTIME.QXW2", prog + "/RUNTIME.QXW2");
    ASSERT_TRUE(core::GetProject().Open("Sample"));
    folder = core::GetProject().GetFolder();
    ObjectSpec imported;
    // Byte offsets into the operand-use map, two per word: 2 * 3 is EW3, 1024 + 2 * 7 is MW7, then
    // word 1 of counter 2, word 2 of timer 4, and F. ObjectUseTest below spells out the areas.
    imported.mapWords = {0 + 2 * 3, 1024 + 2 * 7, 21536 + 2 * (3 * 2 + 1), 23200 + 2 * (5 * 4 + 2), 25760};
    imported.cfmCalls = {2};
    Spit(Path("CZ0B07V1.QXW2.OBJ"), MakeObject(imported));
    Spit(Path("CZ0B07V1.IMP"), "imported");
    // A program of the test's own that shares an input and an output with the sample's modules.
    AddModule(core::kKindProgram, 2, "wE1.1\r\ndsA1.3\r\n");
    // The field behind the file name selects the module: 1 takes it into the project, 0 leaves it
    // out. SRC_5 is there to show that an unselected entry is passed over.
    plat::WriteProfileString(Project().GetFileName(), "MODULES", "SRC_4", "CZ0B07V1.IMP,1,Imported counter");
    plat::WriteProfileString(Project().GetFileName(), "MODULES", "SRC_5", "CZ0P09V1.awl,0,not selected");
    ASSERT_EQ(Make(), 1);
    ASSERT_EQ(make::GetMakeErrorCount(), 0) << Transcript();
  }
};

TEST_F(SampleXrefTest, SampleProjectMatchesItsGoldenText) {
  ASSERT_EQ(make::BuildCrossReference(), 1) << Transcript();
  EXPECT_FALSE(make::GetCrossReference().notRecent);
  const std::string text = Joined(make::CrossReferenceLines(make::GetCrossReference(), 110, editors::kEnglish));
  EXPECT_EQ(text, Slurp(FixtureDir() + "/xref.golden")) << text;
  const std::string log = Transcript();
  // The modules are analysed in the order of the project's module list, with the imported one last
  // as SRC_4.
  EXPECT_NE(log.find("\r\nZVK Project Cross Reference\r\n\r\nanalysing CZ0P00V0.awl\r\nanalysing CZ0P01V0.awl\r\n"
                     "analysing CZ0B05V1.awl\r\nanalysing CZ0P02V1.awl\r\nanalysing CZ0B07V1.IMP\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("CZ0P09V1"), std::string::npos) << "a module not selected is passed over";
}

TEST_F(SampleXrefTest, StaleOrMissingFilesMakeItNotRecent) {
  struct Case {
    const char* what;
    std::function<void()> change;
    // Text expected in front of the path of the cross-reference file; null where no message is
    // looked for.
    const char* line;
  } const cases[] = {
      {"allocation list newer", [this] { SetAge(Path("C.bel"), 60); }, nullptr},
      {"source newer", [this] { SetAge(Path("CZ0P01V0.awl"), 60); }, nullptr},
      {"file gone", [this] { ::unlink(Path("CZ0P01V0.XREF").c_str()); }, "Cross Reference: Cannot access "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    {
      std::lock_guard lock(mutex_);
      transcript.clear();
    }
    // A stale or missing file does not fail the build: the result is still 1, and the doubt is
    // carried by notRecent and the warning at the end of the printout.
    ASSERT_EQ(make::BuildCrossReference(), 1);
    EXPECT_TRUE(make::GetCrossReference().notRecent);
    const auto lines = make::CrossReferenceLines(make::GetCrossReference(), 110, editors::kEnglish);
    // Guards the index of the last line but one below, which would wrap around for fewer than two
    // lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "WARNING: This Cross Reference is not recent.");
    EXPECT_EQ(lines[lines.size() - 2], "");
    if (c.line) {
      EXPECT_NE(Transcript().find(c.line + Path("CZ0P01V0.XREF") + "\r\n"), std::string::npos) << Transcript();
    }
  }
}

// What the cross reference reads and cannot read whole is said with the file and why: a list of
// symbols it lacks, an imported module whose uses it lacks, or a module list it cannot read
// (which ends it: it would be a cross reference of no modules).
TEST_F(SampleXrefTest, InputsNotReadWholeAreSaidWithTheFileAndWhy) {
  using zvktest::Damage;
  struct Case {
    const char* what;
    const char* file;
    Damage damage;
    // 1 where the cross reference is still built, though marked as not recent, and 0 where the
    // module list itself cannot be read.
    int built;
    const char* line;  // the start of the line; the file, then sep and why follow
    const char* sep;
    const char* why;   // null: the system's reason
  } const cases[] = {
      {"list cut", "C.bel", Damage::kTruncated, 1, "Cross Reference: The allocation list ", " was not read: ", ""},
      {"list unreadable", "C.bel", Damage::kMode000, 1, "Cross Reference: The allocation list ", " was not read: ",
       nullptr},
      {"object cut", "CZ0B07V1.QXW2.OBJ", Damage::kTruncated, 1,
       "Cross Reference: The uses of CZ0B07V1.IMP are not in it: ", ": ", "it ends before its operand-use map"},
      {"object unreadable", "CZ0B07V1.QXW2.OBJ", Damage::kMode000, 1,
       "Cross Reference: The uses of CZ0B07V1.IMP are not in it: ", ": ", nullptr},
      {"module list cut", "Project.ZQ4", Damage::kTruncated, 0, "Cross Reference: The module list of ",
       " cannot be read: ", "it ends inside a line"},
      {"module list unreadable", "Project.ZQ4", Damage::kMode000, 0, "Cross Reference: The module list of ",
       " cannot be read: ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Path(c.file);
    // Read before the damage is done, since a file without permissions could not be read
    // afterwards.
    const std::string before = Slurp(file);
    {
      zvktest::FileDamage d(c.damage, file);
      // Where the damage cannot be made, the skip ends the whole test, not this case alone.
      if (!d.Why().empty()) GTEST_SKIP() << d.Why();
      {
        std::lock_guard lock(mutex_);
        transcript.clear();
      }
      EXPECT_EQ(make::BuildCrossReference(), c.built) << Transcript();
      // The cases without a text of their own are the unreadable files, for which the system
      // reports EACCES.
      const std::string why = c.why ? std::string(c.why) : plat::SystemErrorText(EACCES);
      EXPECT_NE(Transcript().find(c.line + plat::PathText(file) + c.sep + why), std::string::npos) << Transcript();
      if (c.built) {
        EXPECT_TRUE(make::GetCrossReference().notRecent);
      }
    }
    // The inner block has ended d by now, so the bytes are written back after the damage object is
    // gone and the next case starts from a whole file.
    zvktest::WriteBytes(file, before);
  }
}

TEST_F(SampleXrefTest, MakeThatEndedInErrorsMakesItNotRecent) {
  ASSERT_EQ(make::BuildCrossReference(), 1);
  ASSERT_FALSE(make::GetCrossReference().notRecent);
  // The files stay untouched between the two builds, so the error count alone makes the second
  // result not recent.
  make::GetMakeState().errors = 1;
  ASSERT_EQ(make::BuildCrossReference(), 1);
  EXPECT_TRUE(make::GetCrossReference().notRecent);
}

TEST_F(SampleXrefTest, UnknownModuleTypeEndsTheBuild) {
  // Replaces the entry of a sample module with one whose extension is no module type.
  plat::WriteProfileString(Project().GetFileName(), "MODULES", "SRC_1", "CZ0P01V0.txt,1,x");
  EXPECT_EQ(make::BuildCrossReference(), 0);
  EXPECT_NE(Transcript().find("Cross Reference: CZ0P01V0.txt is not a known module type\r\n"), std::string::npos)
      << Transcript();
  EXPECT_TRUE(make::GetCrossReference().notRecent);
}

TEST_F(SampleXrefTest, PrintsThroughThePageEngine) {
  ASSERT_EQ(make::BuildCrossReference(), 1);
  auto printer = std::make_unique<zvktest::RecordingPrinter>();
  // The printer is handed over to the print engine below; this second handle to the record lets
  // the pages be read after the job has ended.
  auto rec = printer->rec;
  ASSERT_TRUE(core::PrintStartJob(std::move(printer)));
  core::PrintStartPage();
  EXPECT_EQ(make::PrintCrossReference(), 1);
  // Asked while the page is open, so that the lines built for comparison below wrap at the width
  // the printout had.
  const int chars = core::PrintGetCharsPerLine();
  core::PrintEndPage();
  ASSERT_TRUE(core::PrintEndJob());
  std::vector<std::string> printed;
  for (const auto& page : rec->pages)
    for (const auto& t : page.texts) printed.push_back(t.text);
  auto has = [&](const std::string& s) { return std::find(printed.begin(), printed.end(), s) != printed.end(); };
  EXPECT_TRUE(has("Cross Reference for Project Sample")) << Joined(printed);
  EXPECT_TRUE(has("Operand  Symbol     Program     Used in line/rung")) << Joined(printed);
  for (const std::string& l : make::CrossReferenceLines(make::GetCrossReference(), chars, editors::DisplayNotation()))
    if (!l.empty()) {
      EXPECT_TRUE(has(l)) << l << "\n" << Joined(printed);
    }
}

TEST_F(MakeTest, NoProjectOpenIsReported) {
  core::GetProject().Close();
  EXPECT_EQ(make::BuildCrossReference(), 0);
  EXPECT_NE(Transcript().find("Cross Reference: No project open\r\n"), std::string::npos) << Transcript();
}

// The columns start at fixed places: the operand at 0, the symbol at 9, the module at 20 and the
// references behind column 30. A second module of the same operand leaves the first two columns
// blank.
TEST(XrefLines, ReferencesWrapKeywordsTranslateAndSymbolsShowOnce) {
  make::CrossReference x;
  // Otherwise the blank line and the warning would be added, and the count of three lines below
  // would not hold.
  x.notRecent = false;
  x.operands = {editors::MakeAllocEntry("E0.0", "Start", "", editors::kEnglish)};
  std::vector<std::string> many;
  for (int i = 1; i <= 17; ++i) many.push_back(std::to_string(i));
  // uses runs parallel to operands: its first element holds the modules that use operands[0]. A
  // letter behind a line number is printed as a keyword, so 4l becomes 4LOAD in English and 4LADE
  // in German, while 5@ stays.
  x.uses = {{{"P00V1.AWL", many}, {"P01V1.AWL", {"4l", "5@", "6x", "7W"}}}};
  const auto lines = make::CrossReferenceLines(x, 110, editors::kEnglish);
  std::string first = "I0.0     Start      P00V1.AWL ";
  // Sixteen references fill 69 columns, well inside the width of 110, so the seventeenth goes to a
  // new line by count and not for want of room.
  for (int i = 1; i <= 16; ++i) first += " " + std::to_string(i);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], std::string(30, ' ') + " 17");
  EXPECT_EQ(lines[2], std::string(20, ' ') + "P01V1.AWL  4LOAD 5@ 6EXOR 7IF");
  EXPECT_EQ(make::CrossReferenceLines(x, 110, editors::kGerman)[2], std::string(20, ' ') + "P01V1.AWL  4LADE 5@ 6EXOR 7WENN");
  // Long texts are not cut: the next column follows them.
  x.operands[0].symbol = "VeryLongSymbol";
  // An imported module has no line numbers, so its one reference is empty and leaves just the
  // separating blank behind the name.
  x.uses = {{{"CZ0B07V1.IMP", {""}}}};
  EXPECT_EQ(make::CrossReferenceLines(x, 40, editors::kEnglish),
            std::vector<std::string>{"I0.0     VeryLongSymbolCZ0B07V1.IMP "});
}

// The key chooses what is compared: 0 the operand, 1 the symbol, 2 the comment. In operands the
// byte weighs more than the bit, so E1.0 comes after E0.7; texts compare without case, so Pump
// equals PUMP.
TEST(XrefOrder, KindLargerFirstThenNumbersAndTextKeysWithoutCase) {
  auto e = [](const char* op, const char* sym = "", const char* com = "") {
    return editors::MakeAllocEntry(op, sym, com, editors::kEnglish);
  };
  struct Case {
    editors::AllocEntry a, b;
    int key;
    int sign;
  } const cases[] = {
      {e("A0.0"), e("E0.0"), 0, -1},  // outputs are the larger kind
      {e("E0.1"), e("E0.2"), 0, -1},
      {e("E1.0"), e("E0.7"), 0, +1},
      {e("E0.0"), e("E0.0"), 0, 0},
      {e("E0.0", "abc"), e("E0.1", "ABD"), 1, -1},
      {e("E0.0", "Pump"), e("E0.1", "PUMP"), 1, 0},
      {e("E0.0", "", "zz"), e("E0.1", "", "ZA"), 2, +1},
  };
  for (const Case& c : cases) {
    const int r = make::CompareXrefOperands(c.a, c.b, c.key);
    // Reduces the result to -1, 0 or +1, because its sign is what counts and not its size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.operand << " " << c.b.operand << " key " << c.key;
    // Key 0 is the allocation list's own order.
    if (c.key == 0) {
      editors::ParsedOperand pa, pb;
      // The entries were made from English notation but keep their operand in the internal one, so
      // it is parsed as such.
      editors::ParseOperand(c.a.operand, &pa, editors::kInternal);
      editors::ParseOperand(c.b.operand, &pb, editors::kInternal);
      const int o = editors::CompareOperands(pa, pb);
      EXPECT_EQ((o > 0) - (o < 0), c.sign);
    }
  }
}

class ObjectUseTest : public MakeTest {};

TEST_F(ObjectUseTest, MapAndCallFlagsNameTheirOperands) {
  ObjectSpec s;
  // A counter has three words: word 0 gives Z0 and word 2 of counter 255 gives ZW255. A timer has
  // five: 23200 + 2 * 5 is word 0 of timer 1 and gives T1, while 2 * 8 and 2 * 9 are its words 3
  // and 4.
  s.mapWords = {2 * 255, 512, 1024 + 2 * 9999, 21024 + 2 * 4, 21536, 21536 + 2 * (3 * 255 + 2), 23072 + 2 * 63,
                23200 + 2 * 5, 23200 + 2 * 8, 23200 + 2 * 9, 25760, 25762 + 2 * 255};
  // Calls are flagged apart from the map; they are listed behind the map's operands, as c99 and
  // g0.
  s.cmpCalls = {99};
  s.cfmCalls = {0};
  Spit(Path("CZ0B01V1.QXW.OBJ"), MakeObject(s));
  make::ObjectUse use;
  ASSERT_EQ(make::ReadObjectUseMap(Path("CZ0B01V1.QXW.OBJ"), use), 0);
  // Timer 1's words 3 and 4 name no operand.
  EXPECT_EQ(make::ObjectUseOperands(use), (std::vector<std::string>{"EW255", "AW0", "MW9999", "R4", "Z0", "ZW255", "P63",
                                                                    "T1", "F", "O255", "c99", "g0"}));
}

TEST_F(ObjectUseTest, FaultyObjectsGiveTheLinkerNumbers) {
  // Gives a default object with one change, so that a case shows just what is wrong with it.
  auto spec = [](auto change) {
    ObjectSpec s;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    ObjectSpec spec;
    // False leaves the file absent, for the case that cannot be opened.
    bool write;
    int error;
  } const cases[] = {
      {"CZ0B01V1.QXW.OBJ", {}, false, make::kLinkCannotOpen},
      {"CZ0B01V1.QXW.OBJ", spec([](ObjectSpec& s) { s.major = 3; }), true, make::kLinkBadHeader},
      {"CZ0B01V1.QXW.OBJ", spec([](ObjectSpec& s) { s.trailer = false; }), true, make::kLinkShortObject},
      {"CZ0B01V1.QXW.OBJ", spec([](ObjectSpec& s) { s.language = 2, s.size = 500; }), true, make::kXrefNoUseMap},
      {"CZ0P64V1.QXW.OBJ", {}, true, make::kLinkProgramNumber},
      {"CZ0B100V1.QXW.OBJ", {}, true, make::kLinkCmpNumber},
      {"CZ0F100V1.QXW.OBJ", {}, true, make::kLinkCfmNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(Path(c.name).c_str());
    // The last three cases write an unchanged default object, so it is the number in the file name
    // that is refused: 64 for a program, 100 for the two other kinds.
    if (c.write) Spit(Path(c.name), MakeObject(c.spec));
    make::ObjectUse use;
    EXPECT_EQ(make::ReadObjectUseMap(Path(c.name), use), c.error);
  }
  // An object that is there and cannot be read (a folder in its place, which opens but gives no
  // bytes; no permission) is no short or bad one: the system's reason.
  const std::string folder = Path("CZ0B03V1.QXW.OBJ");
  std::filesystem::create_directory(folder);
  make::ObjectUse use;
  std::string why;
  // The error number is the same as for an absent file; the text in why is what tells the reasons
  // apart.
  EXPECT_EQ(make::ReadObjectUseMap(folder, use, &why), make::kLinkCannotOpen);
  EXPECT_EQ(why, plat::SystemErrorText(EISDIR));
  const std::string object = Path("CZ0B02V1.QXW.OBJ");
  Spit(object, MakeObject({}));
  zvktest::FileDamage d(zvktest::Damage::kMode000, object);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  EXPECT_EQ(make::ReadObjectUseMap(object, use, &why), make::kLinkCannotOpen);
  EXPECT_EQ(why, plat::SystemErrorText(EACCES));
}

}  // namespace
}  // namespace maketest
