/*
 * Checks the translation of program lines between a terse internal form such as "wE0.0" and a
 * column-aligned display such as " IF" with "I0.0" at column 22, in English and German. Two tables
 * drive single conversions through small helpers that fix the options and hide unused out
 * parameters. A test fixture adds a symbol list and a module lookup, so that automatic comments,
 * line information and full round trips of fixture programs can be compared. The remaining tests
 * cover the keyword table, the process-wide ELSE/OTHRW switch and pseudo-random input that both
 * directions must survive without losing characters.
 */
#include "editors/stl_notation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace editors {
namespace {

// Yields n blanks, so that expected columns can be added up: " IF" + Sp(19) puts the operand at
// column 22 counted from 0, as does Sp(7) + "AND" + Sp(12).
std::string Sp(std::size_t n) { return std::string(n, ' '); }

// Fields not set here keep the defaults of StlOptions. The list is held by pointer only and has to
// outlive the options.
StlOptions Opts(int notation, const CAllocList* list = nullptr) {
  StlOptions o;
  o.notation = notation;
  o.allocList = list;
  return o;
}

// Hands back the text and passes the result code out only through ok. A caller that leaves ok null
// can see a rejected line only by its leading "?".
std::string Encode(std::string_view text, int notation, int* ok = nullptr,
                   std::size_t* err = nullptr) {
  std::string out;
  int r = EncodeStlText(text, out, err, Opts(notation));
  if (ok) *ok = r;
  return out;
}

// Decodes one line with no line end and no spacer, so expected texts hold just the line itself.
// The consumed count is dropped; tests that need it call DecodeStlLine directly.
std::string Decode1(std::string_view internal, const StlOptions& o, int* ok = nullptr,
                    StlLineInfo* info = nullptr) {
  std::string out;
  std::size_t consumed = 0;
  int r = DecodeStlLine(internal, out, consumed, "", "", info, o);
  if (ok) *ok = r;
  return out;
}

// Binary mode keeps CR LF pairs unchanged on Windows, which the byte-for-byte round trip depends
// on. A file that cannot be opened gives an empty string.
std::string ReadFixture(const char* name) {
  std::ifstream f(std::string(ZVK_TEST_SOURCE_DIR) + "/tests/fixtures/" + name,
                  std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// One typed text and what it must encode to. With ok 0 the internal text is still compared, since
// a rejected line comes back as "?" plus the line as typed.
struct EncodeCase {
  int notation;
  const char* display;
  const char* internal;
  int ok;
};

const EncodeCase kEncode[] = {
    {kEnglish, "", "", 1},
    {kEnglish, "IF I0.0 AND I0.1 THEN SET O0.0", "wE0.0\r\nuE0.1\r\ndsA0.0", 1},
    {kGerman, "WENN E0.0 UND E0.1 DANN SETZE A0.0", "wE0.0\r\nuE0.1\r\ndsA0.0", 1},
    {kEnglish, "LOAD V5 TO R1", "l@5\r\nqR1", 1},
    {kGerman, "LADE K5 NACH R1", "l@5\r\nqR1", 1},
    {kEnglish, "JMP TO LOOPLABEL12", "bLOOPLABEL;", 1},
    {kEnglish, "JMP LOOP", "bLOOP;", 1},
    {kGerman, "SP NACH ENDE", "bENDE;", 1},
    {kEnglish, "STEP", "#;", 1},
    {kEnglish, "STEP INIT IF I0.0", "#INIT;\r\nwE0.0", 1},
    {kEnglish, "IF I0.0 STEP NEXT", "wE0.0\r\n#NEXT;", 1},
    {kEnglish, "THEN LOAD 2.5s", "dl2.5", 1},
    {kEnglish, "LOAD .5s", "l0.5", 1},
    {kEnglish, "LOAD 5", "l@5", 1},
    {kEnglish, "LOAD -5", "l@-5", 1},
    {kEnglish, "LOAD V-5", "l@-5", 1},
    {kEnglish, "LOAD $1f", "l@$1F", 1},
    {kEnglish, "LOAD @FW10", "l&MW10", 1},
    {kEnglish, "LOAD @ Start", "l&:Start;", 1},
    {kEnglish, "IF Start", "w:Start;", 1},
    {kEnglish, "IF ABCDEFGHI", "w:ABCDEFGHI;", 1},
    {kEnglish, "IF I300.1", "w:I300.1;", 1},   // out of range: a symbol
    {kEnglish, "IF ABCDEFGHIJ", "?IF ABCDEFGHIJ", 0},
    {kEnglish, "  LOAD @", "?  LOAD @", 0},
    {kEnglish, "LOAD R1 + R2 TO R3", "lR1\r\n+R2\r\nqR3", 1},
    {kEnglish, "IF ( I0.0 OR I0.1 )", "w(E0.0\r\noE0.1)", 1},
    {kEnglish, "IF N I0.0", "wnE0.0", 1},
    {kEnglish, "CFM 5", "g5", 1},
    {kEnglish, "IF I0.0 CMP 12", "wE0.0\r\nc12", 1},
    {kEnglish, "OTHRW RESET O0.0", "frA0.0", 1},
    {kEnglish, "ELSE RESET O0.0", "frA0.0", 1},
    {kGerman, "SONST RESET A0.0", "frA0.0", 1},
    {kEnglish, "SWAP R1", "z0R1", 1},
    {kEnglish, "NOP", "a", 1},
    {kEnglish, "WENN I0.0", ":WENN;\r\nE0.0", 1},  // German keyword in English mode: a symbol
    {kGerman, "IF E0.0", ":IF;\r\nE0.0", 1},
    {kEnglish, "IF I0.0 \"check", "wE0.0\"check", 1},
    {kEnglish, "\"\"*** header", "\"\"*** header", 1},
    {kEnglish, "SET O0.0 'Start: auto comment", "sA0.0", 1},
    {kEnglish, "IF I0.0\r\n\r\nSET O0.0\r\n", "wE0.0\r\n\r\nsA0.0\r\n", 1},
    {kEnglish, "IF I0.0\nSET O0.0", "wE0.0\r\nsA0.0", 1},
    {kEnglish, "IF I0.0\rSET O0.0", "wE0.0\r\nsA0.0", 1},  // a lone CR joins nothing
    {kEnglish, "\tIF\tI0.0", "wE0.0", 1},
    // The decoder's mark before a rest it could not read: the rest goes back as it stands.
    {kEnglish, " ????? The pump runs", "The pump runs", 1},
    {kEnglish, " IF                   I0.0 ????? and more%", "wE0.0 and more%", 1},
    {kEnglish, " ????? ", "", 1},
    {kEnglish, "IF ?????x", "w:?????x;", 1},  // no mark: a word of its own
};

TEST(EncodeStl, Table) {
  for (const EncodeCase& c : kEncode) {
    SCOPED_TRACE(c.display);
    // Starts at a value that is neither of the two expected results.
    int ok = -1;
    EXPECT_EQ(Encode(c.display, c.notation, &ok), c.internal);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST(EncodeStl, ErrorPositionCountsPrecedingLinesWithoutLineEnds) {
  int ok = -1;
  std::size_t err = 999;
  std::string out = Encode("IF I0.0\r\n  SET ABCDEFGHIJ\r\nLOAD @\r\n", kEnglish, &ok, &err);
  EXPECT_EQ(ok, 0);
  // "IF I0.0" gives 7, its CR LF gives nothing, and the "  SET " in front of the bad word gives 6.
  // The position is therefore no direct index into the raw text once a line end precedes it. The
  // second bad line does not move it.
  EXPECT_EQ(err, 7u + 6u);  // the first rejected word fixes the position
  EXPECT_EQ(out, "wE0.0\r\n?  SET ABCDEFGHIJ\r\n?LOAD @\r\n");
}

// One internal line and its display. The display is a std::string because most rows are assembled
// with Sp; elseOthrw chooses the word shown for code "f".
struct DecodeCase {
  int notation;
  bool elseOthrw;
  const char* internal;
  std::string display;
  int ok;
};

const DecodeCase kDecode[] = {
    {kEnglish, false, "wE0.0", " IF" + Sp(19) + "I0.0", 1},
    {kEnglish, false, "uE0.1", Sp(7) + "AND" + Sp(12) + "I0.1", 1},
    {kEnglish, false, "dsA0.0", " THEN  SET" + Sp(12) + "O0.0", 1},
    {kGerman, false, "dsA0.0", " DANN  SETZE" + Sp(10) + "A0.0", 1},
    {kEnglish, false, "l@5", Sp(7) + "LOAD" + Sp(11) + "V5", 1},
    {kGerman, false, "l@5", Sp(7) + "LADE" + Sp(11) + "K5", 1},
    {kEnglish, false, "qR1", Sp(9) + "TO" + Sp(11) + "R1", 1},
    {kEnglish, false, "2.5", Sp(22) + "2.5s", 1},
    {kEnglish, false, "bLOOP;", Sp(7) + "JMP TO LOOP", 1},
    {kGerman, false, "bLOOP;", Sp(7) + "SP NACH LOOP", 1},
    {kEnglish, false, "#INIT;", "STEP INIT", 1},
    {kGerman, false, "#;", "SCHRITT ", 1},
    {kEnglish, false, "g5", Sp(7) + "CFM 5", 1},
    {kEnglish, false, "f", " OTHRW", 1},
    {kEnglish, true, "f", " ELSE", 1},
    {kGerman, true, "f", " SONST", 1},
    {kEnglish, false, "wnE0.0", " IF" + Sp(12) + "N" + Sp(6) + "I0.0", 1},
    {kEnglish, false, "w(E0.0", " IF" + Sp(14) + "(" + Sp(4) + "I0.0", 1},
    {kEnglish, false, "oE0.1)", Sp(7) + "OR" + Sp(13) + "I0.1" + Sp(6) + ")", 1},
    {kEnglish, false, ">@$1F", Sp(9) + ">" + Sp(12) + "V$1F", 1},
    {kEnglish, false, "l&MW10", Sp(7) + "LOAD" + Sp(11) + "@FW10", 1},
    {kEnglish, false, "a", Sp(22) + "NOP", 1},
    {kEnglish, false, "z0R1", Sp(9) + "SWAP" + Sp(9) + "R1", 1},
    {kEnglish, false, "wE0.0\"check", " IF" + Sp(19) + "I0.0" + Sp(11) + "\"check", 1},
    {kEnglish, false, "wE0.0\"\"long", " IF" + Sp(19) + "I0.0\"\"long", 1},
    {kEnglish, false, "\"\"*** header", "\"\"*** header", 1},
    {kEnglish, false, "?abc", "abc", 1},
    {kEnglish, false, "", "", 1},
    {kEnglish, false, " \x1a  wE0.0", " IF" + Sp(19) + "I0.0", 1},
    {kEnglish, false, "w:Motor", " IF ????? :Motor", 0},
    {kEnglish, false, "wE300.1", " IF ????? E300.1", 0},
    {kEnglish, false, "l&%", Sp(7) + "LOAD ????? &%", 0},
    {kEnglish, false, "w:Motor;", " IF" + Sp(19) + "Motor", 1},
};

TEST(DecodeStl, Table) {
  for (const DecodeCase& c : kDecode) {
    SCOPED_TRACE(c.internal);
    StlOptions o = Opts(c.notation);
    o.elseOthrw = c.elseOthrw;
    int ok = -1;
    EXPECT_EQ(Decode1(c.internal, o, &ok), c.display);
    EXPECT_EQ(ok, c.ok);
  }
}

// The same out string serves all calls, so these checks also show that each call replaces its
// content rather than appending.
TEST(DecodeStl, LineEndsAndConsumedCount) {
  const StlOptions o = Opts(kEnglish);
  std::string out;
  std::size_t consumed = 99;
  EXPECT_EQ(DecodeStlLine("", out, consumed, "", "\r\n", nullptr, o), 1);
  // Zero consumed marks the end of the input; loops over a text rely on it to stop.
  EXPECT_EQ(consumed, 0u);

  EXPECT_EQ(DecodeStlLine("wE0.0\r\nuE0.1", out, consumed, "", "<>", nullptr, o), 1);
  // Five characters of code plus the CR LF. The count covers the source line end, not the "<>"
  // written in its place.
  EXPECT_EQ(consumed, 7u);
  EXPECT_EQ(out, " IF" + Sp(19) + "I0.0<>");

  EXPECT_EQ(DecodeStlLine("a\nb", out, consumed, "", "|", nullptr, o), 1);
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(out, Sp(22) + "NOP|");

  EXPECT_EQ(DecodeStlLine("a\r\n\nb", out, consumed, "", "|", nullptr, o), 1);
  // The extra LF after the CR LF is taken in the same call, 1 + 2 + 1 characters, and each of the
  // two line ends is written out.
  EXPECT_EQ(consumed, 4u);
  EXPECT_EQ(out, Sp(22) + "NOP||");

  // A CR without LF: the line is still delivered, the result says it was not understood.
  EXPECT_EQ(DecodeStlLine("a\rb", out, consumed, "", "|", nullptr, o), 0);
  // The lone CR is counted so that the caller moves past it, but no line end is written for it.
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(out, Sp(22) + "NOP");

  // The spacer stands in front of the comment (the online view passes twelve blanks).
  EXPECT_EQ(DecodeStlLine("a\"x", out, consumed, "..", "", nullptr, o), 1);
  // The spacer begins at column 37 (22 + 3 + 12), where the comment would otherwise stand, and
  // pushes the comment to the right.
  EXPECT_EQ(out, Sp(22) + "NOP" + Sp(12) + "..\"x");
}

TEST(DecodeStl, BadLinesAreNumberedAndTheRestGoesOn) {
  std::vector<std::size_t> bad;
  std::string text = DecodeStlText("wE0.0\r\nw:X\r\nsA0.0\r\n%\r\n", "\r\n", Opts(kEnglish), &bad);
  // Line numbers count from 1, and a bad line does not stop the conversion of those after it.
  EXPECT_EQ(bad, (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(text, " IF" + Sp(19) + "I0.0\r\n IF ????? :X\r\n" + Sp(7) + "SET" + Sp(12) +
                      "O0.0\r\n ????? %\r\n");
}

// Supplies the symbol list and the modules that automatic comments are drawn from. GoogleTest
// builds a new object for each test, so a changed list notation does not carry over.
class StlWithList : public ::testing::Test {
 protected:
  // The three list entries cover a full entry, one without comment and one without symbol. The
  // modules cover a linked version between others (5), no linked version with a gap in the numbers
  // (12), and a linked version with an empty comment (13).
  void SetUp() override {
    list.Add(MakeAllocEntry("E0.0", "Start", "Start button", kEnglish));
    list.Add(MakeAllocEntry("A0.0", "Motor", "", kEnglish));
    list.Add(MakeAllocEntry("M1.2", "", "Running", kEnglish));
    modules[{true, 5, 1}] = {false, "first"};
    modules[{true, 5, 2}] = {true, "linked"};
    modules[{true, 5, 3}] = {false, "later"};
    modules[{false, 12, 1}] = {false, "one"};
    modules[{false, 12, 4}] = {false, "four"};
    modules[{false, 13, 1}] = {true, ""};
  }
  // The returned options point to the list and capture this, so they are valid only while the
  // fixture object lives.
  StlOptions Options(bool hw) {
    StlOptions o = Opts(kEnglish, &list);
    o.autoHwComment = hw;
    // An empty result means that this one version does not exist, not that no higher one does: CMP
    // 12 has versions 1 and 4, and its comment must come from 4.
    o.findModule = [this](bool cfm, int n, int v) -> std::optional<StlModuleRef> {
      auto it = modules.find({cfm, n, v});
      if (it == modules.end()) return std::nullopt;
      return it->second;
    };
    return o;
  }
  CAllocList list{kEnglish};
  // Keyed by CFM or not, module number and version; the value holds the linked flag and the
  // comment.
  std::map<std::tuple<bool, int, int>, StlModuleRef> modules;
};

// With hw off the comment shows only the entry's comment. With hw on it also names the other form:
// "Start" for I0.0, and "I0.0" for Start. Symbols are found regardless of case, the reported
// operand keeps its internal spelling E0.0 even in English, and a comment typed by the user
// suppresses the automatic one. An unknown symbol is still a readable line, with kind -1 and no
// operand.
TEST_F(StlWithList, AutomaticCommentsAndLineInformation) {
  const std::string pad = Sp(11);  // from column 26 to 37
  struct {
    const char* internal;
    bool hw;
    std::string display;
    int kind;
    const char* operand;
    const char* symbol;
  } cases[] = {
      {"wE0.0", false, " IF" + Sp(19) + "I0.0" + pad + "'Start button", kInput, "E0.0", "Start"},
      {"wE0.0", true, " IF" + Sp(19) + "I0.0" + pad + "'Start: Start button", kInput, "E0.0",
       "Start"},
      {"w:START;", false, " IF" + Sp(19) + "Start" + Sp(10) + "'Start button", kInput, "E0.0",
       "Start"},
      {"w:start;", true, " IF" + Sp(19) + "Start" + Sp(10) + "'I0.0: Start button", kInput,
       "E0.0", "Start"},
      // An entry without comment adds nothing unless the other form is shown.
      {"sA0.0", false, Sp(7) + "SET" + Sp(12) + "O0.0", kOutput, "A0.0", "Motor"},
      {"sA0.0", true, Sp(7) + "SET" + Sp(12) + "O0.0" + pad + "'Motor: ", kOutput, "A0.0",
       "Motor"},
      {"sM1.2", true, Sp(7) + "SET" + Sp(12) + "F1.2" + pad + "'Running", kFlag, "M1.2", ""},
      {"w:Unknown;", true, " IF" + Sp(19) + "Unknown", -1, "", "Unknown"},
      {"wE0.0\"own", true, " IF" + Sp(19) + "I0.0" + pad + "\"own", kInput, "E0.0", "Start"},
      {"w:Start;\"own", true, " IF" + Sp(19) + "Start" + Sp(10) + "\"own", kInput, "E0.0",
       "Start"},
      {"l@5", true, Sp(7) + "LOAD" + Sp(11) + "V5", kConstant, "", ""},
      {"g5", false, Sp(7) + "CFM 5" + Sp(25) + "'linked", -1, "", ""},  // the linked version
      {"c12", false, Sp(7) + "CMP 12" + Sp(24) + "'four", -1, "", ""},  // none linked: the last
      {"c13", false, Sp(7) + "CMP 13", -1, "", ""},                      // empty comment
      {"c14", false, Sp(7) + "CMP 14", -1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.internal);
    // A new object for each case, so no field can pass on a value left by the previous line.
    StlLineInfo info;
    int ok = -1;
    EXPECT_EQ(Decode1(c.internal, Options(c.hw), &ok, &info), c.display);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.operand, c.operand);
    EXPECT_EQ(info.symbol, c.symbol);
  }
  // Here the object is reused on purpose: decoding the step must clear the jump label "LOOP" left
  // by the line before.
  StlLineInfo info;
  Decode1("bLOOP;", Options(false), nullptr, &info);
  EXPECT_EQ(info.jumpLabel, "LOOP");
  Decode1("#;", Options(false), nullptr, &info);
  // A step without a name reports a single blank, not an empty label.
  EXPECT_EQ(info.stepLabel, " ");
  EXPECT_EQ(info.jumpLabel, "");
}

// Decoding and encoding can therefore change a program: START comes back as Start. A fixture
// program can only round trip byte for byte if it already uses the spelling of the list.
TEST_F(StlWithList, SymbolsTakeTheSpellingOfTheList) {
  std::string display = DecodeStlText("w:START;\r\n", "\r\n", Options(false));
  std::string internal;
  ASSERT_EQ(EncodeStlText(display, internal, nullptr, Options(false)), 1);
  EXPECT_EQ(internal, "w:Start;\r\n");
}

// The display contains generated comments that the source lacks, so equality with the source also
// proves that the encoder removes them, in both comment forms and both languages.
TEST_F(StlWithList, FixtureProgramsRoundTripInBothLanguages) {
  for (const char* name : {"motor.awl", "steps.awl"}) {
    const std::string awl = ReadFixture(name);
    // An unreadable file would otherwise pass, since empty text converts to empty text without bad
    // lines.
    ASSERT_FALSE(awl.empty()) << name;
    for (int notation : {kEnglish, kGerman}) {
      for (bool hw : {false, true}) {
        SCOPED_TRACE(std::string(name) + " notation " + std::to_string(notation));
        StlOptions o = Options(hw);
        o.notation = notation;
        // The list has a notation of its own that has to match the options. The options hold a
        // pointer, so the change reaches o although o was made earlier.
        list.SetNotationForTesting(notation);
        std::vector<std::size_t> bad;
        const std::string display = DecodeStlText(awl, "\r\n", o, &bad);
        EXPECT_TRUE(bad.empty());
        EXPECT_EQ(display.find("?????"), std::string::npos);
        std::string back;
        EXPECT_EQ(EncodeStlText(display, back, nullptr, o), 1);
        EXPECT_EQ(back, awl);
        // The display is stable: a second pass gives the same text.
        EXPECT_EQ(DecodeStlText(back, "\r\n", o), display);
      }
    }
  }
}

TEST_F(StlWithList, FixtureShowsLanguageKeywordsAndComments) {
  const std::string awl = ReadFixture("motor.awl");
  StlOptions o = Options(false);
  std::string en = DecodeStlText(awl, "\r\n", o);
  o.notation = kGerman;
  // Switched only after the English text is finished, because both conversions share this list.
  list.SetNotationForTesting(kGerman);
  std::string de = DecodeStlText(awl, "\r\n", o);
  // The keywords differ in length but the columns do not: " IF" + 19 and " WENN" + 17 both reach
  // column 22, and the comment starts at 37 in both.
  EXPECT_NE(en.find(" IF" + Sp(19) + "Start" + Sp(10) + "'Start button\r\n"), std::string::npos);
  EXPECT_NE(de.find(" WENN" + Sp(17) + "Start" + Sp(10) + "'Start button\r\n"), std::string::npos);
  EXPECT_NE(en.find(" OTHRW" + Sp(31) + "\"manual mode\r\n"), std::string::npos);
  EXPECT_NE(de.find(" SONST" + Sp(31) + "\"manual mode\r\n"), std::string::npos);
  EXPECT_NE(en.find(Sp(7) + "CFM 5" + Sp(25) + "'linked\r\n"), std::string::npos);
  EXPECT_NE(de.find(Sp(7) + "BAF 5" + Sp(25) + "'linked\r\n"), std::string::npos);
  // rfind with position 0 can match only at the very start, so this tests that the text begins
  // with the header.
  EXPECT_EQ(en.rfind("\"\"*** Motor control ***\r\n", 0), 0u);
}

// Strictly descending order rules out duplicate codes and places a longer text before any shorter
// one it begins with, as "ab" comes before "a". A new keyword has to be inserted where it keeps
// this order.
TEST(StlKeywords, CodesDescendAndTextsSwap) {
  for (int i = 1; i <= kKwStep; ++i)
    EXPECT_LT(StlKeywordText(0, i), StlKeywordText(0, i - 1)) << i;
  EXPECT_EQ(StlKeywordText(0, kKwElse), "f");
  EXPECT_EQ(StlKeywordDisplay(kEnglish, kKwOthrw, false), "OTHRW");
  EXPECT_EQ(StlKeywordDisplay(kEnglish, kKwOthrw, true), "ELSE");
  // The flag exchanges the two words rather than renaming one, so the two keywords remain
  // distinguishable under either setting.
  EXPECT_EQ(StlKeywordDisplay(kEnglish, kKwElse, true), "OTHRW");
}

}  // namespace
}  // namespace editors

namespace editors {
namespace {

// The text is cut at the apostrophe and the blanks before it stay. An apostrophe inside a comment
// opened by a double quote belongs to the user's text and cuts nothing.
TEST(StlEditing, EnterBlanksOutTheAutomaticComment) {
  EXPECT_EQ(StripAutoComment(" IF   I0.0    'Start button"), " IF   I0.0    ");
  EXPECT_EQ(StripAutoComment(" IF   I0.0    \"it's mine"), " IF   I0.0    \"it's mine");
  EXPECT_EQ(StripAutoComment("SET O0.0"), "SET O0.0");
}

TEST(StlEditing, ProcessWideElseOthrwReachesTheDefaults) {
  // The options are taken while the switch is on and used after it is off, which shows that they
  // carry their own copy of the setting. Switching back at once also keeps the global state from
  // leaking into other tests.
  SetStlElseOthrw(true);
  StlOptions o = DefaultStlOptions();
  SetStlElseOthrw(false);
  std::string out;
  std::size_t consumed = 0;
  DecodeStlLine("f", out, consumed, "", "", nullptr, o);
  EXPECT_EQ(out, " ELSE");
  EXPECT_FALSE(DefaultStlOptions().elseOthrw);
}

}  // namespace
}  // namespace editors

namespace editors {
namespace {

// Arbitrary bytes: the decoder always advances and accounts for every character, and the
// encoder keeps every rejected line as typed.
TEST(StlRobustness, ArbitraryTextIsConsumedAndRejectedLinesAreKept) {
  // The fixed seed makes each run produce the same texts, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Uses the upper bits, since the low bits of such a generator repeat after short periods. The
    // result lies between 0 and 32767.
    return (seed >> 16) & 0x7FFF;
  };
  // Mixes code letters, digits, separators, quotes, line ends, a control character and a byte
  // above 0x7F. A hex digit placed directly after \x1a or \xE4 would become part of that escape.
  const std::string alphabet = "wudsfqlgcb#az0123456789.:;&@$+-<>=*/()\"' \t\r\nEAMRTZSOPVIF?\x1a\xE4";
  CAllocList list(kEnglish);
  list.Add(MakeAllocEntry("E0.0", "A", "c", kEnglish));
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int len = static_cast<int>(next() % 40);
    for (int i = 0; i < len; ++i) text += alphabet[next() % alphabet.size()];
    for (int notation : {kEnglish, kGerman}) {
      StlOptions o;
      o.notation = notation;
      o.allocList = &list;
      std::size_t pos = 0, consumed = 0;
      std::string out;
      int steps = 0;
      while (true) {
        DecodeStlLine(std::string_view(text).substr(pos), out, consumed, "", "\r\n", nullptr, o);
        if (consumed == 0) break;
        pos += consumed;
        // A text has at most 39 characters, so a decoder that takes at least one per call stays
        // far below 100. The limit turns a missing advance into a failure instead of an endless
        // loop.
        ASSERT_LT(++steps, 100) << text;
      }
      ASSERT_EQ(pos, text.size()) << text;

      std::string internal;
      std::size_t err = 0;
      int ok = EncodeStlText(text, internal, &err, o);
      if (!ok) {
        // The position leaves out line ends, so it can fall short of the text length but must not
        // exceed it.
        ASSERT_LE(err, text.size()) << text;
      }
      // Every source line that was rejected appears behind a "?" exactly as typed.
      std::size_t start = 0;
      // The equal sign lets the empty line after a final line end be tried as well; the loop then
      // leaves at the break because no further line end is found.
      while (start <= text.size()) {
        std::size_t eol = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
        std::string one;
        // Each line is encoded alone, and if it is rejected there, the same "?" line must occur in
        // the result for the whole text. Only its presence is checked, not its place.
        if (!EncodeStlText(line, one, nullptr, o)) {
          ASSERT_EQ(one, "?" + line);
          ASSERT_NE(internal.find(one), std::string::npos) << text;
        }
        if (eol == std::string::npos) break;
        start = eol + 1;
        // A CR LF pair is one line end; without this step the LF would count as another, empty
        // line.
        if (text[eol] == '\r' && start < text.size() && text[start] == '\n') ++start;
      }
    }
  }
}

}  // namespace
}  // namespace editors

namespace editors {
namespace {

// Every code decodes to its own keyword; texts that only begin like a code do not.
TEST(StlKeywords, EveryCodeDecodesToItsKeyword) {
  StlOptions o;
  o.notation = kEnglish;
  for (int i = 0; i <= kKwStep; ++i) {
    std::string out;
    std::size_t consumed = 0;
    std::string code(StlKeywordText(0, i));
    // These two codes take a label closed by a semicolon, so the bare code is not used for them.
    if (i == kKwJmp || i == kKwStep) code += "L;";
    DecodeStlLine(code, out, consumed, "", "", nullptr, o);
    // Searches for the keyword instead of comparing the whole line, because the indentation
    // differs between keywords.
    EXPECT_NE(out.find(StlKeywordText(1, i)), std::string::npos) << code << " -> " << out;
  }
  std::string out;
  std::size_t consumed = 0;
  // "z9" and "z" share only the first letter of the SWAP code "z0", and "y" and "e" match no code,
  // so each must report 0.
  EXPECT_EQ(DecodeStlLine("z9", out, consumed, "", "", nullptr, o), 0);
  EXPECT_EQ(DecodeStlLine("z", out, consumed, "", "", nullptr, o), 0);
  EXPECT_EQ(DecodeStlLine("y", out, consumed, "", "", nullptr, o), 0);
  EXPECT_EQ(DecodeStlLine("e", out, consumed, "", "", nullptr, o), 0);
}

}  // namespace
}  // namespace editors
