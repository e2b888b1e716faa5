// The scanner's literal forms, words and faults as one table, and the keyword table.
#include <gtest/gtest.h>

#include <cmath>

#include "editors/operand.h"
#include "ladder/iec.h"

using namespace ladder;

namespace {

// One row of the table: a source text and what the first token scanned from it must be.
struct Tok {
  const char* text;
  int cls;
  double value;  // integer, real, bool, ms, seconds or code by class; NAN: not checked
};

// Reads the getter that belongs to the class of the last token, so one table column can hold all
// kinds of values. A double represents each 32-bit integer exactly, so 4294967295 can still be
// compared for equality.
double ValueOf(const IecScanner& s) {
  switch (s.GetClassForTesting()) {
    case kTokBool: return s.GetBoolForTesting();
    case kTokInteger: return s.GetInteger();
    case kTokReal: return s.GetReal();
    case kTokDuration: return s.GetDurationForTesting();
    case kTokDate: return static_cast<double>(s.GetDateForTesting());
    case kTokTimeOfDay: return s.GetTimeOfDayForTesting();
    case kTokDateTime: return static_cast<double>(s.GetDateTimeForTesting());
    case kTokKeyword: return s.GetCode();
    // Strings, identifiers, addresses, faults and the end have no number to compare; NAN stands
    // for that.
    default: return NAN;
  }
}

}  // namespace

TEST(IecScanner, FirstTokenOfEachLiteralForm) {
  // The keyword table is shared and depends on the language, so each test sets it before scanning
  // instead of relying on the one before.
  IECInitKeywords(editors::kEnglish);
  // Only the first unit of a duration may exceed its usual range: T#90m is 5400000 ms, T#1h60m is
  // a fault. T#49d17h2m47s295ms is 4294967295, the largest 32-bit count, and one millisecond more
  // is a fault. A decimal integer past that limit turns into a real, a based one into a fault.
  // Fractions finer than the unit are dropped: TOD#1:2:3.12345 gives 3600000 + 120000 + 3000 + 123
  // = 3723123.
  const Tok cases[] = {
      // booleans and typed literals
      {"TRUE", kTokBool, 1}, {"true", kTokBool, 1}, {"True", kTokBool, 1}, {"FALSE", kTokBool, 0},
      {"bool#1", kTokBool, 1}, {"BOOL#0", kTokBool, 0}, {"BOOL#2", kTokFault, NAN},
      {"INT#TRUE", kTokBool, 1}, {"INT#16#FF", kTokInteger, 255}, {"REAL#1.5", kTokReal, 1.5},
      {"WSTRING#1", kTokFault, NAN}, {"INT#x", kTokFault, NAN},
      // integers in every base
      {"0", kTokInteger, 0}, {"1_000", kTokInteger, 1000}, {"1__0", kTokFault, NAN},
      {"2#1010", kTokInteger, 10}, {"8#777", kTokInteger, 511}, {"16#FF_FF", kTokInteger, 65535},
      {"16#ff", kTokInteger, 255}, {"16#__1", kTokFault, NAN}, {"16#1_0000_0000", kTokFault, NAN},
      {"4294967295", kTokInteger, 4294967295.0}, {"4294967296", kTokReal, 4294967296.0},
      // reals
      {"1.5E3", kTokReal, 1500}, {"1E3", kTokReal, 1000}, {"1.", kTokReal, 1}, {"0.0", kTokReal, 0},
      {"2.5e-2", kTokReal, 0.025}, {"1E", kTokFault, NAN}, {"1e400", kTokFault, NAN},
      {"1e-400", kTokFault, NAN}, {"1.7e308", kTokReal, 1.7e308},
      // durations
      {"T#1d2h", kTokDuration, 93600000}, {"T#2h1d", kTokFault, NAN}, {"T#1h60m", kTokFault, NAN},
      {"T#90m", kTokDuration, 5400000}, {"T#50d", kTokFault, NAN}, {"T#1.5s", kTokDuration, 1500},
      {"t#1s_500ms", kTokDuration, 1500}, {"TIME#10ms", kTokDuration, 10},
      {"T#1h1h", kTokFault, NAN}, {"T#1x", kTokFault, NAN}, {"T#", kTokFault, NAN},
      {"T#49d17h2m47s295ms", kTokDuration, 4294967295.0}, {"T#49d17h2m47s296ms", kTokFault, NAN},
      {"Time#1s", kTokKeyword, 90},
      // dates, times of day, dates with times (values from python datetime)
      {"D#1970-01-01", kTokDate, 0}, {"D#2000-02-29", kTokDate, 951782400},
      {"D#2001-02-29", kTokFault, NAN}, {"D#2100-01-01", kTokFault, NAN},
      {"DATE#1901-01-01", kTokDate, -2177452800.0}, {"d#2099-12-31", kTokDate, 4102358400.0},
      {"D#1969-12-31", kTokDate, -86400}, {"D#1901-12-14", kTokDate, -2147472000.0},
      {"D#2_000-01-01", kTokDate, 946684800}, {"D#2000-13-01", kTokFault, NAN},
      {"TOD#23:59:59.999", kTokTimeOfDay, 86399999}, {"TOD#24:00", kTokFault, NAN},
      {"TOD#12:30", kTokTimeOfDay, 45000000}, {"TIME_OF_DAY#00:00:01.5", kTokTimeOfDay, 1500},
      {"TOD#1:2:3.12345", kTokTimeOfDay, 3723123},
      {"DT#1970-01-02-00:00:01", kTokDateTime, 86401},
      {"DATE_AND_TIME#2000-01-01-12:00:00.9", kTokDateTime, 946728000},
      {"DT#1970-01-02", kTokFault, NAN},
      // strings
      {"'abc'", kTokString, NAN}, {"'abc", kTokFault, NAN}, {"'$q'", kTokFault, NAN},
      // words, keywords and punctuation
      {"motor_1", kTokIdentifier, NAN}, {"<>", kTokIdentifier, NAN}, {">=", kTokIdentifier, NAN},
      {"end_var", kTokKeyword, 44}, {"End_Var", kTokKeyword, 44}, {"AND", kTokKeyword, 98},
      {"MUX", kTokKeyword, 136}, {"ASR", kTokIdentifier, NAN}, {"VAR_TEMP", kTokKeyword, 35},
      {"(", kTokKeyword, 4}, {":=", kTokKeyword, 3}, {"..", kTokKeyword, 9}, {"^", kTokKeyword, 10},
      {"+", kTokKeyword, 12}, {"\xB0", kTokFault, NAN}, {"", kTokEnd, NAN}, {"  \n\t", kTokEnd, NAN},
      // comments and pragmas are passed over
      {"(* a (* b *) c *) x", kTokIdentifier, NAN}, {"(* open", kTokFault, NAN},
      {"{ pragma } 7", kTokInteger, 7}, {"{ open\n}", kTokFault, NAN},
      // direct addresses
      {"%IX1.2", kTokAddress, NAN}, {"%Q7", kTokAddress, NAN}, {"#MW4", kTokAddress, NAN},
      {"%IW1.2.3.4.5.6", kTokFault, NAN}, {"%X1", kTokFault, NAN}, {"%IL1", kTokFault, NAN},
      {"%IW", kTokFault, NAN}, {"%IW1.", kTokFault, NAN},
  };
  for (const auto& c : cases) {
    IecScanner s(c.text);
    int cls = s.NextToken();
    EXPECT_EQ(cls, c.cls) << '"' << c.text << '"';
    // The value is compared only when the class was right; otherwise another getter would be read
    // and a second, misleading failure reported.
    if (cls == c.cls && !std::isnan(c.value)) {
      // Decimal fractions such as 2.5e-2 may differ in the last bits after conversion, so reals
      // are compared within a few units in the last place.
      if (cls == kTokReal) EXPECT_DOUBLE_EQ(ValueOf(s), c.value) << c.text;
      else EXPECT_EQ(ValueOf(s), c.value) << c.text;
    }
  }
}

TEST(IecScanner, SequencesAndTokenDetails) {
  IECInitKeywords(editors::kEnglish);
  {
    // "1." alone is a real, so the scanner has to see the second dot before it decides. Here it
    // gives the integer 1, the range mark with code 9 and the integer 10.
    IecScanner s("1..10");
    EXPECT_EQ(s.NextToken(), kTokInteger);
    EXPECT_EQ(s.NextToken(), kTokKeyword);
    EXPECT_EQ(s.GetCode(), 9);
    EXPECT_EQ(s.NextToken(), kTokInteger);
    EXPECT_EQ(s.GetInteger(), 10u);
    EXPECT_EQ(s.NextToken(), kTokEnd);
    // Asking again at the end gives the end again, so a caller may look once too often.
    EXPECT_EQ(s.NextToken(), kTokEnd);
  }
  {
    IecScanner s("%IW4.1");
    ASSERT_EQ(s.NextToken(), kTokAddress);
    EXPECT_EQ(s.GetAddressPrefixForTesting(), '%');
    EXPECT_EQ(s.GetAddressLocationForTesting(), 'I');
    EXPECT_EQ(s.GetAddressSizeForTesting(), 'W');
    // An assertion, since the two fields are read by index below: 4 before the dot and 1 after it.
    ASSERT_EQ(s.GetAddressFieldCountForTesting(), 2);
    EXPECT_EQ(s.GetAddressFieldForTesting(0), 4u);
    EXPECT_EQ(s.GetAddressFieldForTesting(1), 1u);
  }
  {
    IecScanner s("'a$'b$41$n'");
    ASSERT_EQ(s.NextToken(), kTokString);
    // The escapes resolve one by one: $' is a quote, $41 the character with hex code 41, which is
    // A, and $n a line feed.
    EXPECT_EQ(s.GetStringForTesting(), "a'bA\n");
  }
  {
    // The second argument asks for comments as tokens instead of passing over them.
    IecScanner s("(* a (* b *) c *)x", true);
    ASSERT_EQ(s.NextToken(), kTokComment);
    // The inner comment stays in the text with its marks; only the outer marks are left off.
    EXPECT_EQ(s.GetCommentForTesting(), " a (* b *) c ");
    EXPECT_EQ(s.NextToken(), kTokKeyword);
    // In this mode the cursor still stands before the closing mark, so its star and bracket come
    // out as two keywords, 14 and 5, ahead of the word.
    EXPECT_EQ(s.GetCode(), 14);
    EXPECT_EQ(s.NextToken(), kTokKeyword);
    EXPECT_EQ(s.GetCode(), 5);
    EXPECT_EQ(s.NextToken(), kTokIdentifier);
    // Identifiers are kept in upper case, whatever the source has.
    EXPECT_EQ(s.GetIdentifierForTesting(), "X");
  }
  {
    IecScanner s("{p} x", false, true);
    EXPECT_EQ(s.NextToken(), kTokPragma);
    EXPECT_EQ(s.NextToken(), kTokIdentifier);
  }
  {
    // Lines and columns; a fault leaves the cursor behind the offending character.
    IecScanner s("a\n  (* \n *) b \xB0 c");
    s.NextToken();
    EXPECT_EQ(s.NextToken(), kTokIdentifier);
    // Two line breaks come before b, one of them inside the comment, so skipped text counts too
    // and the first line is 0.
    EXPECT_EQ(s.GetLineForTesting(), 2);
    EXPECT_EQ(s.GetColumnForTesting(), 5);
    EXPECT_EQ(s.NextToken(), kTokFault);
    EXPECT_EQ(s.NextToken(), kTokIdentifier);
    EXPECT_EQ(s.GetIdentifierForTesting(), "C");
  }
  {
    IecScanner s("INT#16#FF");
    ASSERT_EQ(s.NextToken(), kTokInteger);
    // The type named by the outer prefix is kept beside the value, and the base prefix 16# does
    // not replace it.
    EXPECT_EQ(s.GetLiteralTypeForTesting(), 73);
    EXPECT_EQ(s.GetTokenStart(), 0u);
  }
}

TEST(IecKeywords, LanguageRowsTableAndOperatorClasses) {
  IECInitKeywords(editors::kGerman);
  EXPECT_EQ(IECFindKeyword("UND"), 98);
  // Choosing a language replaces the words instead of adding to them: UND now has code 98 and AND
  // is an ordinary identifier to the scanner.
  EXPECT_EQ(IECFindKeyword("AND"), -1);
  EXPECT_EQ(IECFindKeyword("nach"), 65);
  // Codes are the same in each language; only the name shown for them changes, KPL here and CPL
  // for the same 157 below.
  EXPECT_EQ(IECTokenNameForTesting(157), "KPL");
  {
    IecScanner s("AND");
    EXPECT_EQ(s.NextToken(), kTokIdentifier);
  }
  IECInitKeywords(editors::kEnglish);
  EXPECT_EQ(IECFindKeyword("AND"), 98);
  EXPECT_EQ(IECTokenNameForTesting(157), "CPL");
  EXPECT_EQ(IECTokenNameForTesting(3), "':='");
  // A code without a name gives an empty text, not a failure.
  EXPECT_EQ(IECTokenNameForTesting(15), "");
  EXPECT_EQ(IECTokenNameForTesting(185), "");
  EXPECT_EQ(IECFindKeyword("CONVERSION"), -1);
  EXPECT_EQ(IECFindKeyword("END_ACTION"), 164);

  struct MinCase {
    const char* text;
    int inputs;
  };
  // The first entry names its type so that the list in braces can be deduced. Operators are looked
  // up by sign as well as by word: + needs 2 inputs like ADD.
  for (const MinCase& c : {MinCase{"MUX", 3}, {"ADD", 2}, {"ASR", 0}, {"<", 0}, {"+", 2},
                           {"SHL", 1}, {"TO", 1}, {"LIMIT", 3}, {"PROGRAM", 0}})
    EXPECT_EQ(IECTextMinInputs(c.text), c.inputs) << c.text;
  EXPECT_EQ(IECTextIsExtensible("MUX"), 1);
  EXPECT_EQ(IECTextIsExtensible("SEL"), 0);

  NameTable zero(0);
  // A size of 0 is replaced by a default, so the table never has zero buckets.
  EXPECT_EQ(zero.BucketCountForTesting(), 37);
  auto* item = new IecKeyword(7);
  EXPECT_EQ(zero.Add("Name", item), item);
  auto* dup = new IecKeyword(8);
  EXPECT_EQ(zero.Add("NAME", dup), nullptr);
  // Names are compared without regard to case, so NAME is refused as a second Name. A refused item
  // stays with the caller, who has to delete it.
  delete dup;
  EXPECT_EQ(zero.Find("name"), item);
  EXPECT_STREQ(zero.FindName("nAmE"), "Name");
  zero.RemoveAll(true);
  // Only the name is looked up from here on; the pointer is not used after RemoveAll.
  EXPECT_EQ(zero.Find("Name"), nullptr);
}
