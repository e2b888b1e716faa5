/*
 * Checks the screen compiler first as a function and then as a tool. The golden and fault tables
 * hand definition text straight to CompileScreens and compare either the bytes, written as
 * hexadecimal text, or the single fault with its line and message. Further tests call RunMorvel on
 * a temporary folder that holds the input, the output and ZVK.INI, so a test picks the message
 * language by writing that file. They then look at the return code, the message and the .BIN file
 * left behind. The last test starts the built program through a shell to see its exit code and
 * standard error.
 */
#include "display/morvel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plat/files.h"
#include "plat/process.h"
#include "tempdir.h"

using display::CompileScreens;

namespace {

// Byte 4D becomes "4D": the high half picks d[4], the low half d[13]. Pairs are parted by one
// space with none at the end, the form the golden rows are written in.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  // The loop variable must be unsigned: with a signed char a byte such as FF would be negative,
  // and c >> 4 would index before the start of d.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// A fixture that cannot be read yields a visible marker instead of an empty string, because an
// empty definition compiles without a fault.
std::string Fixture(const std::string& name) {
  return plat::ReadFile(std::string(ZVK_TEST_SOURCE_DIR) + "/tests/fixtures/" + name).value_or("<missing fixture>");
}

struct GoldenCase {
  // Also becomes the last part of the test's name, so it must be unique in its table and hold
  // letters and digits only.
  const char* name;
  const char* text;
  // Upper-case pairs with single spaces, since the comparison is by text.
  const char* hex;
};

// GoogleTest finds this overload by the argument's type and prints the row's name instead of a
// dump of its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class MorvelGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(MorvelGolden, BytesAsTheFormatGivesThem) {
  const display::ScreenResult r = CompileScreens(GetParam().text);
  // Stops here on a fault, so the first fault is shown instead of a mismatch of bytes. front()
  // runs only when the assertion fails, that is when there is a fault.
  ASSERT_TRUE(r.faults.empty()) << r.faults.front().line << ": " << r.faults.front().message;
  EXPECT_EQ(Hex(r.binary), GetParam().hex);
}

// Words are stored low byte first. An eight-byte head is followed by one offset per screen,
// counted from the start of the output, then by the records. In SecondScreenInitial the first
// offset is 8 + 3 * 2 = 14 (0E 00); each screen record takes three bytes there (02, the letter,
// 00), so the next offsets are 17 and 20. The head's last word is 1, the zero-based index of 'B':
// the first screen_initial wins over the second. It is FF FF when no screen was marked.
INSTANTIATE_TEST_SUITE_P(
    Definitions, MorvelGolden,
    ::testing::Values(
        GoldenCase{"Empty", "", "01 00 00 80 00 00 FF FF"},
        GoldenCase{"OnlyComments", "; nothing\r\n\r\n   ; more\n", "01 00 00 80 00 00 FF FF"},
        GoldenCase{"ActivateWithoutScreens", "activate\n", "01 00 08 80 00 00 FF FF"},
        GoldenCase{"OneScreen", "screen 'Main'\n", "00 00 00 00 01 00 FF FF 0A 00 02 4D 61 69 6E 00 02"},
        GoldenCase{"TitleRightBehindKeyword", "SCREEN\"Main\"\r\n", "00 00 00 00 01 00 FF FF 0A 00 02 4D 61 69 6E 00 02"},
        GoldenCase{"SecondScreenInitial", "screen 'A'\nscreen_initial 'B'\nscreen_initial 'C'\n",
                   "00 00 00 00 03 00 01 00 0E 00 11 00 14 00 02 41 00 02 42 00 02 43 00 02"},
        GoldenCase{"NegatedColumn", "screen 'A'\ntext -5 0 0 ''\n",
                   "00 00 00 00 01 00 FF FF 0A 00 02 41 00 03 FB 00 00 00 00 02"},
        GoldenCase{"LastCellOfTheScreen", "screen 'A'\ntext 79 24 1 'x'\n",
                   "00 00 00 00 01 00 FF FF 0A 00 02 41 00 03 4F 18 01 00 78 00 02"},
        GoldenCase{"FeatureFlagsDropBit15", "feature_flags $FFFF\nscreen 'A'\n",
                   "00 00 FF 7F 01 00 FF FF 0A 00 02 41 00 02"},
        GoldenCase{"FeatureFlagsReplaceActivate", "activate\nfeature_flags 1\nscreen 'A'\n",
                   "00 00 01 00 01 00 FF FF 0A 00 02 41 00 02"},
        GoldenCase{"LargestNumbers", "screen 'A'\ntext_unsigned 0 0 65535 $ffff\n",
                   "00 00 00 00 01 00 FF FF 0A 00 02 41 00 05 00 00 FF FF FF FF 02"},
        GoldenCase{"RestOfActivateLineIgnored", "activate and more words\nscreen 'A' trailing\n",
                   "00 00 08 00 01 00 FF FF 0A 00 02 41 00 02"},
        GoldenCase{"FrameTitleOfWidthLessTwo", "screen 'A'\nframe 0 0 10 3 '12345678'\n",
                   "00 00 00 00 01 00 FF FF 0A 00 02 41 00 0C 00 00 0A 03 31 32 33 34 35 36 37 38 00 02"},
        GoldenCase{"BlankLineEndingInLfAlone", "screen 'A'\n   \n\t\ntext 0 0 0 'x'\n",
                   "00 00 00 00 01 00 FF FF 0A 00 02 41 00 03 00 00 00 00 78 00 02"}),
    [](const ::testing::TestParamInfo<GoldenCase>& i) { return std::string(i.param.name); });

TEST(MorvelGoldenFile, EveryRecordKind) {
  const display::ScreenResult r = CompileScreens(Fixture("demo.txt"));
  ASSERT_TRUE(r.faults.empty()) << r.faults.front().message;
  EXPECT_EQ(Hex(r.binary), Hex(Fixture("demo.bin")));
}

struct FaultCase {
  const char* name;
  const char* text;
  // Counted from 1.
  int line;
  const char* message;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class MorvelFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MorvelFaults, ReportedWithLineAndReason) {
  const display::ScreenResult r = CompileScreens(GetParam().text);
  // An assertion that ends the test, because the lines below index faults[0]. The exact count also
  // shows that one mistake does not bring further faults with it.
  ASSERT_EQ(r.faults.size(), 1u);
  EXPECT_EQ(r.faults[0].line, GetParam().line);
  EXPECT_EQ(r.faults[0].message, GetParam().message);
  EXPECT_TRUE(r.binary.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, MorvelFaults,
    ::testing::Values(
        FaultCase{"Column80", "screen 'A'\ntext 80 0 1 'x'\n", 2, "text: column: 80 is not between 0 and 79"},
        FaultCase{"Row25", "screen 'A'\ntext 0 25 1 'x'\n", 2, "text: row: 25 is not between 0 and 24"},
        FaultCase{"FrameTitleTooLong", "screen 'A'\nframe 0 0 10 3 '123456789'\n", 2,
                  "frame: title: longer than 8 characters"},
        FaultCase{"FramePastRightEdge", "screen 'A'\nframe 70 0 10 3 ''\n", 2,
                  "frame: width: reaches past the edge of the screen"},
        FaultCase{"FunctionKey9", "screen 'A'\nfunction_key 9 'a' 'b'\n", 2,
                  "function_key: key number: 9 is not between 1 and 8"},
        FaultCase{"FunctionKeyLabel9", "screen 'A'\nfunction_key 1 '123456789' 'b'\n", 2,
                  "function_key: label: longer than 8 characters"},
        FaultCase{"FeatureFlagsAfterScreen", "screen 'A'\nfeature_flags $FFFF\n", 2,
                  "feature_flags: allowed only before the first screen"},
        FaultCase{"KeywordWithMoreLetters", "screens 'A'\n", 1, "screen: title: quoted text expected"},
        FaultCase{"UnknownWord", "screen 'A'\nhello 1 2\n", 2, "unknown statement"},
        FaultCase{"Decimal65536", "screen 'A'\ntext_signed 0 0 65536 0\n", 2, "text_signed: value: number larger than 65535"},
        FaultCase{"Hex10000", "screen 'A'\ntext_signed 0 0 $10000 0\n", 2, "text_signed: value: number larger than 65535"},
        FaultCase{"MissingNumber", "screen 'A'\ntext_string 1 1\n", 2, "text_string: value: number expected"},
        FaultCase{"QuoteNotClosedOnTheLine", "screen 'A\nscreen 'B'\n", 1, "screen: title: closing quote missing"},
        FaultCase{"RecordBeforeFirstScreen", "message 'early'\nscreen 'A'\n", 1,
                  "message: comes before the first screen"},
        FaultCase{"InputFieldTooWide", "screen 'A'\ninput_string 70 0 10 1\n", 2,
                  "input_string: width: reaches past the edge of the screen"},
        FaultCase{"InputWithoutKindStopsReading", "screen 'A'\ninput_number 1 1 1 1\nbogus\n", 2,
                  "input_ must be followed by string or password"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST(MorvelFaultsMore, FiftyFirstScreen) {
  std::string text;
  for (int i = 0; i < 51; ++i) text += "screen 'S" + std::to_string(i) + "'\n";
  const display::ScreenResult r = CompileScreens(text);
  ASSERT_EQ(r.faults.size(), 1u);
  EXPECT_EQ(r.faults[0].line, 51);
  EXPECT_EQ(r.faults[0].message, "screen: more than 50 screens");
  // Cuts off the last line, which leaves S0 to S49: exactly 50 screens, the largest number
  // accepted.
  text.resize(text.size() - std::string("screen 'S50'\n").size());
  EXPECT_TRUE(CompileScreens(text).faults.empty());
}

// Three faulty lines give three faults in line order but a single note, the one for row 99.
TEST(MorvelFaultsMore, ParsingGoesOnAfterAFaultAndRowFaultsNoteThePosition) {
  const display::ScreenResult r = CompileScreens("screen 'A'\ntext 0 99 1 'x'\nfoo\nframe 0 0 1 1 ''\n");
  ASSERT_EQ(r.faults.size(), 3u);
  EXPECT_EQ(r.faults[0].line, 2);
  EXPECT_EQ(r.faults[1].line, 3);
  EXPECT_EQ(r.faults[2].line, 4);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0], "invalid position ");
}

TEST(MorvelFaultsMore, GermanTexts) {
  const display::ScreenResult r = CompileScreens("screen 'A'\nblah\n", display::Language::German);
  ASSERT_EQ(r.faults.size(), 1u);
  EXPECT_EQ(r.faults[0].message, "unbekannte Anweisung");
}

// ---- the program ----

struct ToolRun {
  int rc;
  std::string err;
};

ToolRun Morvel(const TempDir& dir, std::vector<std::string> args) {
  std::string err;
  for (std::string& a : args) a = dir.path() + "/" + a;
  const int rc = display::RunMorvel(args, dir.path(), err);
  return {rc, err};
}

TEST(MorvelProgram, WritesTheUpperCaseBinBesideALowerCaseText) {
  TempDir d;
  d.write("demo.txt", Fixture("demo.txt"));
  const ToolRun r = Morvel(d, {"demo"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Hex(d.read("DEMO.BIN")), Hex(Fixture("demo.bin")));
}

TEST(MorvelProgram, AFaultyDefinitionLeavesNoScreenFile) {
  TempDir d;
  d.write("BAD.TXT", "screen 'A'\ntext 80 0 0 ''\n");
  // Puts an output of an earlier run in place, so that its absence afterwards proves a deletion
  // and not just that nothing was written.
  d.write("BAD.BIN", "old contents");
  const ToolRun r = Morvel(d, {"bad"});
  EXPECT_NE(r.rc, 0);
  EXPECT_NE(r.err.find("Error in screen definition file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("line 2: text: column: 80"), std::string::npos) << r.err;
  EXPECT_FALSE(plat::StatFile(d.file("BAD.BIN")).has_value());
}

// The message says when the screen file of an earlier run was deleted, in both languages; with
// none there it says nothing of it.
TEST(MorvelProgram, TheMessageSaysThatTheLastScreenFileWasDeleted) {
  struct Case {
    const char* language;
    const char* input;  // nullptr: none
    bool oldOutput;
    // The % stands for the temporary folder, whose path is known only at run time; nullptr means
    // that the message must not name the screen file at all.
    const char* said;
  } cases[] = {
      {"GB", "screen 'A'\ntext 80 0 0 ''\n", true, "\nThe screen file %/BAD.BIN of an earlier run was deleted."},
      {"GB", "screen 'A'\ntext 80 0 0 ''\n", false, nullptr},
      {"GB", nullptr, true, "not found.\nThe screen file %/BAD.BIN of an earlier run was deleted."},
      {"D", "screen 'A'\ntext 80 0 0 ''\n", true,
       "\nDie Bildschirmdatei %/BAD.BIN eines fr\xfcheren Laufs wurde gel\xf6scht."},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("ZVK.INI", std::string("[PREFERENCES]\r\nLANGUAGE=") + c.language + "\r\n");
    if (c.input) d.write("BAD.TXT", c.input);
    if (c.oldOutput) d.write("BAD.BIN", "old contents");
    const ToolRun r = Morvel(d, {"bad"});
    EXPECT_NE(r.rc, 0);
    EXPECT_FALSE(plat::StatFile(d.file("BAD.BIN")).has_value());
    if (c.said == nullptr) {
      // Without an old output there is nothing to delete, so the message must stay silent about
      // it.
      EXPECT_EQ(r.err.find("BAD.BIN"), std::string::npos) << r.err;
      continue;
    }
    std::string said = c.said;
    said.replace(said.find('%'), 1, d.path());
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    // First and last occurrence coincide, so the screen file is named exactly once.
    EXPECT_EQ(r.err.find("BAD.BIN"), r.err.rfind("BAD.BIN")) << r.err;
  }
}

// The order matters: the first half runs without a ZVK.INI and expects English, and the file
// written halfway turns the same folder to German. A missing argument returns 2, unlike the 1 of a
// faulty definition.
TEST(MorvelProgram, FileFaultsInBothLanguages) {
  TempDir d;
  std::string err;
  EXPECT_EQ(display::RunMorvel({}, d.path(), err), 2);
  EXPECT_EQ(err, "Parameter error.");

  ToolRun r = Morvel(d, {"missing"});
  EXPECT_NE(r.rc, 0);
  EXPECT_EQ(r.err, "File:\n" + d.path() + "/MISSING.TXT\nnot found.");

  // One byte over the limit of 65400. Semicolons make the content a comment, so the size alone is
  // at fault.
  d.write("BIG.TXT", std::string(65401, ';'));
  r = Morvel(d, {"big"});
  EXPECT_NE(r.rc, 0);
  EXPECT_EQ(r.err, "File:\n" + d.path() + "/BIG.TXT\n too large.");
  d.write("EDGE.TXT", std::string(65399, ';') + "\n");  // 65400 bytes, ending with its line end
  EXPECT_EQ(Morvel(d, {"edge"}).rc, 0);

  d.write("ZVK.INI", "[PREFERENCES]\r\nLANGUAGE=d\r\n");
  err.clear();
  EXPECT_EQ(display::RunMorvel({}, d.path(), err), 2);
  EXPECT_EQ(err, "Parameter fehler.");
  r = Morvel(d, {"missing"});
  EXPECT_EQ(r.err, "Datei:\n" + d.path() + "/MISSING.TXT\nnicht gefunden.");
}

// ZVK writes ZVK.INI; the tools find it whatever case its name has.
TEST(ToolLanguage, SettingsFileIsFoundInAnyCase) {
  const struct {
    const char* file;
    const char* value;
    display::Language lang;
  } kCases[] = {{"ZVK.INI", "D", display::Language::German},
                {"zvk.ini", "D", display::Language::German},
                {"Zvk.Ini", "d", display::Language::German},
                {"ZVK.INI", "GB", display::Language::English},
                {nullptr, nullptr, display::Language::English}};
  for (const auto& c : kCases) {
    // A new folder for each row, so that a settings file under another spelling cannot answer for
    // this one.
    TempDir d;
    if (c.file) d.write(c.file, std::string("[PREFERENCES]\r\nLANGUAGE=") + c.value + "\r\n");
    EXPECT_EQ(display::ToolLanguage(d.path()), c.lang) << (c.file ? c.file : "no file");
  }
}

TEST(MorvelProgram, TheProgramExitsNonZeroWithItsMessageOnStandardError) {
  TempDir d;
  d.write("S.TXT", "nonsense\n");
  const std::string out = d.file("stderr.txt");
  // The shell receives the program as $0, the definition's name as $1 and the target of standard
  // error as $2. Passed as arguments and quoted in the script, paths with spaces stay whole. The
  // program reads its settings from the working directory, so the English text expected below
  // needs a working directory whose ZVK.INI, if there is one, does not choose German.
  const plat::ProcessResult r = plat::RunProcess(
      {"/bin/sh", "-c", "\"$0\" \"$1\" 2>\"$2\"", std::string(ZVK_PROGRAM_DIR) + "/morvel", d.file("s"), out}, true);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(d.read("stderr.txt").find("line 1: unknown statement"), std::string::npos) << d.read("stderr.txt");
}

}  // namespace
