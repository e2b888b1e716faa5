// Module object layout, driver messages and byte sequences the controller's kernel relies on.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "backend/object.h"
#include "support.h"

using backend_test::Bytes;
using backend_test::Compile;
using backend_test::Contains;
using backend_test::Hex;

namespace {

// The 22 bytes expected at the start of a compiled module. The tests compare this string and the
// two below with Hex() output, so they must keep its form: two upper-case digits per byte, one
// blank between bytes and none at the ends.
const char* kEntry = "55 56 57 1E 89 E5 0E E8 00 00 81 6E FC 8A 00 C4 7E FC 26 C5 75 08";
const char* kResume = "26 8B 45 1C 09 C0 74 02 FF E0";
const char* kExit = "89 EC 1F 5F 5E 5D CA 04 00";

TEST(ModuleObject, ThenNopProgramIsEntryResumeTrueAndExit) {
  auto c = Compile("d a\n");
  ASSERT_EQ(c.errors, 0) << c.messages;
  // Entry 22, resume test 10, the sentence's own 7 and exit 9 bytes make the 48 that the size
  // checks below expect.
  std::string expect = std::string(kEntry) + " " + kResume + " 30 E4 26 89 45 20 9E " + kExit;
  EXPECT_EQ(Hex(c.code), expect);
  ASSERT_EQ(c.code.size(), 48u);
  EXPECT_EQ(c.object.size(), 27828u + 48u);  // no fieldbus records: the count word 0 ends it
  auto m = backend::ParseObject(c.object);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->language, 0);
  EXPECT_TRUE(m->fieldbus.empty());
  EXPECT_EQ(backend::FormatVersionTextForTesting(c.object), "2.26");
  EXPECT_EQ(Hex({c.object.begin(), c.object.begin() + 8}), "EB 7E 00 00 26 00 02 00");
  // Stored low byte first: the word at 0x18 is the offset just past the code, 128 bytes in front
  // of it plus 48 of code. Run() in support.cpp uses the same word to cut the code out of the
  // object.
  EXPECT_EQ(c.object[0x18] | (c.object[0x19] << 8), 128 + 48);
  EXPECT_EQ(c.object[0x1A] | (c.object[0x1B] << 8), 27298);
  for (std::size_t i = 0x1C; i < 0x80; ++i) EXPECT_EQ(c.object[i], 0) << i;
  EXPECT_NE(c.messages.find("   48 Bytes Machine Code\r\n"), std::string::npos) << c.messages;
}

TEST(ModuleObject, ReaderRefusesAnotherFirstWord) {
  auto c = Compile("d a\n");
  ASSERT_EQ(c.errors, 0);
  // A copy with one byte changed, so the refusal can come from nothing but that byte.
  auto bad = c.object;
  bad[0] = 0x90;
  EXPECT_FALSE(backend::ParseObject(bad));
  // Here the first word is right but nothing follows it, so a truncated object has to be refused
  // as well.
  EXPECT_FALSE(backend::ParseObject({0xEB, 0x7E}));
}

TEST(ModuleObject, CallFlagsAndUseMapFollowTheCode) {
  auto c = Compile("w A1.0 u n E0.3 d s A2.0 c 5 g 7 l MW10 + R3 q TV4 q AW9 s T4 r P2\n");
  ASSERT_EQ(c.errors, 0) << c.messages;
  auto m = backend::ParseObject(c.object);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cmpCalls[5], 1);
  EXPECT_EQ(m->cfmCalls[7], 1);
  // The sum covers both tables: with the two entries of 1 checked above, a total of 2 leaves
  // nothing for the other block numbers.
  int set = 0;
  for (auto w : m->cmpCalls) set += w;
  for (auto w : m->cfmCalls) set += w;
  EXPECT_EQ(set, 2);
  // In these entries the byte is the area's base plus twice the operand's number: A1.0 is at 512 +
  // 2 * 1, MW10 at 1024 + 2 * 10, R3 at 21024 + 2 * 3. T4 and TV4 fall 40 and 42 bytes past 23200,
  // which is 10 * 4 plus 0 and plus 2. A bit operand marks its own bit, so E0.3 gives 1 << 3 =
  // 0x08, while a word fills its bytes with 0xFF.
  const auto& map = m->useMap;
  EXPECT_EQ(map[512 + 2], 0x01);          // A1.0
  EXPECT_EQ(map[0 + 0], 0x08);            // E0.3
  EXPECT_EQ(map[512 + 4], 0x01);          // A2.0
  EXPECT_EQ(map[1024 + 20], 0xFF);        // MW10, both bytes
  EXPECT_EQ(map[1024 + 21], 0xFF);
  EXPECT_EQ(map[21024 + 6], 0xFF);        // R3
  EXPECT_EQ(map[512 + 2 + 1], 0x00);      // the byte above A1.0 stays unused
  EXPECT_EQ(map[23200 + 40], 0x01);       // T4 status bit
  EXPECT_EQ(map[23200 + 42], 0xFF);       // TV4
  EXPECT_EQ(map[23072 + 4], 0x03);        // P2 set or reset
  EXPECT_EQ(map[512 + 18], 0xFF);         // AW9
}

TEST(ModuleObject, ConditionAndSetBytes) {
  // A1.0 AND A1.1, the sentence's jump over its THEN part, SET A2.0.
  auto c = Compile("w A1.0 u A1.1 d s A2.0\n");
  ASSERT_EQ(c.errors, 0) << c.messages;
  // Searches for the run anywhere in the code, so this test does not depend on the entry, resume
  // test and exit bytes around it.
  EXPECT_TRUE(Contains(c.code, Bytes("8A 84 02 02 24 01 9F 8A 84 02 02 24 02 75 02 B4 40 9E 75 03 E9 05 00 "
                                     "80 8C 04 02 01")))
      << Hex(c.code);
}

// One text the driver must reject. The name becomes part of the test's name, so it has to be
// unique in the table and made of letters and digits.
struct DriverCase {
  const char* name;
  const char* text;
  const char* message;  // expected somewhere in the output
  int errors;
};

class DriverErrors : public ::testing::TestWithParam<DriverCase> {};

// The error count is compared exactly, so a follow-on error that appears or disappears fails the
// test, while the message may stand anywhere in the output.
TEST_P(DriverErrors, ReportAndLeaveNoObject) {
  const DriverCase& d = GetParam();
  auto c = Compile(d.text);
  EXPECT_EQ(c.errors, d.errors) << c.messages;
  EXPECT_NE(c.messages.find(d.message), std::string::npos) << c.messages;
  EXPECT_FALSE(c.objectExists);
}

// The count tells how a compile ended. A plain syntax error or an "ERROR:" message counts once, an
// "internal ERROR" row counts 2. In unknownThenSyntax the scanner reports `B` and still hands it
// on as a token, so the parser's refusal adds the second error. pEnds and tokenOverflow reach the
// scanner's two ScanFatal throws: the letter `p`, and a token longer than kMaxTokenLength.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverErrors,
    ::testing::Values(
        DriverCase{"empty", "", "CZ0P01V1.AWL(1) Syntax error\r\n", 1},
        DriverCase{"syntaxOnce", "w A1.0 d\nw w w\n", "Syntax error", 1},
        DriverCase{"unknownThenSyntax", "w A1.0 B d s A2.0\n", "Unknown operation ", 2},
        DriverCase{"pEnds", "d s A1.0 p", "Compiler: Unknown operation \r\nCompilation terminated by exception", 2},
        DriverCase{"tokenOverflow", "d c 1111111111111111111111111111111111111111111111111111111111111111111111"
                                    "111111111111111111111111111111111",
                   "Compilation terminated by exception\r\nToken buffer overflow\r\n", 1},
        DriverCase{"stepMissing", "#1 w A1.0 d b 7\n", "ERROR: step missing.", 1},
        DriverCase{"stepTwice", "#1 w A1.0 d s A2.0\n#1 w A1.1 d s A2.1\n", "ERROR: multiple defined step.", 1},
        DriverCase{"incConstant", "d i @5\n", "ERROR: cannot increment/decrement a constant.", 1},
        DriverCase{"toConstant", "d l AW1 q @5\n", "ERROR: unknown word operand.", 1},
        DriverCase{"bitRange", "w A256.0 d s A1.0\n", "ERROR: unknown bit operand.", 1},
        DriverCase{"setF", "d s F\n", "internal ERROR 7.", 2},
        DriverCase{"timerWith", "d l AW1 q T3 m 2\n", "internal ERROR 16.", 2},
        DriverCase{"comparisonToWord", "d l AW1 > AW2 q MW1\n", "internal ERROR 8.", 2},
        DriverCase{"wordToBit", "d l AW1 q A1.0\n", "internal ERROR 19.", 2},
        DriverCase{"avRejected", "d l AV1 q AW1\n", "internal ERROR 27.", 2},
        DriverCase{"loadOpLoad", "d l AW1 q AW2 + AW3 q AW4\n", "Syntax error", 1},
        DriverCase{"fieldbusNoConfig", "d s A3.1.5\n", "Tarvo Fieldbus not configured", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The object's path comes from the source's path: the extension gives way to the controller type
// and ".OBJ", with `.awl` accepted in lower case too. An extension that is not recognised yields
// an empty path, and so does one that belongs to a folder, as in "/p.AWL/x".
TEST(Driver, SourceWithOtherExtensionCannotOpenTheObject) {
  auto c = Compile("d a\n", "CZ0P01V1", {}, ".TXT");
  EXPECT_EQ(c.errors, 1);
  EXPECT_NE(c.messages.find("Cannot open output file."), std::string::npos);
  EXPECT_EQ(backend::ObjectPathFor("/p/CZ0B02V1.awl", "TQ1Y"), "/p/CZ0B02V1.TQ1Y.OBJ");
  EXPECT_EQ(backend::ObjectPathFor("/p/x.fup", "QXW"), "/p/x.QXW.OBJ");
  EXPECT_EQ(backend::ObjectPathFor("/p.AWL/x", "QXW"), "");
}

// Brackets the limit from both sides without naming it: 2400 sentences would need 2400 * 28 =
// 67200 bytes and must fail, 2000 need 56000 plus 41 fixed bytes and must compile.
TEST(Driver, CodePastTheSegmentEndsTheCompile) {
  std::string big;
  for (int i = 0; i < 2400; ++i) big += "w E0.0 u E0.1 d s A1.0\n";  // 28 bytes each
  auto c = Compile(big);
  EXPECT_EQ(c.errors, 2) << c.messages.substr(0, 200);
  EXPECT_NE(c.messages.find(" Compiler: code segment overflow.\r\nCompilation terminated by exception"),
            std::string::npos);
  EXPECT_FALSE(c.objectExists);
  std::string fits;
  for (int i = 0; i < 2000; ++i) fits += "w E0.0 u E0.1 d s A1.0\n";
  auto f = Compile(fits);
  EXPECT_EQ(f.errors, 0);
  EXPECT_EQ(f.code.size(), 22u + 10u + 2000u * 28u + 9u);  // entry, resume test, sentences, exit
}

// Runs fn on a thread of its own with a small stack, as a host program's worker may have.
void OnSmallStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t t;
  // A lambda without captures converts to the plain function pointer pthread_create needs, so fn
  // has to travel through the void* argument.
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  // The const_cast only satisfies the void* parameter; the thread casts back to const and does not
  // modify fn.
  ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
  // Joining before the return keeps fn, and whatever the caller's lambda captured by reference,
  // alive while the thread uses them.
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// Guards against recursion that goes one level deeper per term. With 256 KiB of stack, 5000 links
// leave about 52 bytes per link and 30000 fewer than 9, so such recursion would crash the test
// instead of failing an expectation.
TEST(Driver, LongChainsCompileOnASmallStack) {
  struct Case {
    const char* what;
    std::string text;
    int errors;
    const char* message;
  };
  // Returns `first` followed by n copies of `link`. The mixed chain's link holds two terms, so its
  // 1500 links add 3000 terms.
  auto chain = [](const char* first, const char* link, int n) {
    std::string t = first;
    for (int i = 0; i < n; ++i) t += link;
    return t;
  };
  const Case cases[] = {
      {"bit chain too long", chain("w E0.0", " u E0.1", 30000) + " d s A1.0\n", 2, "code segment overflow."},
      {"bit chain that fits", chain("w E0.0", " u n E0.1", 3000) + " d s A1.0\n", 0, ""},
      {"mixed chain", chain("w E0.0", " u E0.1 o E0.2", 1500) + " d s A1.0\n", 0, ""},
      {"word chain", "d l AW1" + chain("", " + AW2", 5000) + " q AW3\n", 0, ""},
      {"word chain too long", "d l AW1" + chain("", " + MW2", 30000) + " q AW3\n", 2, "code segment overflow."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the lambda so that the expectations run on the test's own thread, after the
    // compile has been joined.
    backend_test::Compiled out;
    OnSmallStack([&] { out = Compile(c.text); });
    EXPECT_EQ(out.errors, c.errors) << out.messages.substr(0, 300);
    EXPECT_NE(out.messages.find(c.message), std::string::npos);
    EXPECT_EQ(out.objectExists, c.errors == 0);
  }
}

TEST(Driver, ChainCodeIsTheCodeOfItsLinks) {
  // Each further term of a chain adds the same bytes.
  auto size = [](const std::string& text) {
    auto c = Compile(text);
    EXPECT_EQ(c.errors, 0) << c.messages;
    return c.code.size();
  };
  const std::size_t one = size("w E0.0 u E0.1 d s A1.0\n"), two = size("w E0.0 u E0.1 u E0.1 d s A1.0\n"),
                    many = size("w E0.0 u E0.1 u E0.1 u E0.1 u E0.1 d s A1.0\n");
  // `one`, `two` and `many` hold one, two and four `u` terms. Taking differences cancels the
  // entry, the exit and the SET part, so two more terms must cost twice what one costs.
  EXPECT_EQ(many - two, 2 * (two - one));
  const std::size_t w1 = size("d l AW1 + AW2 q AW3\n"), w2 = size("d l AW1 + AW2 + AW2 q AW3\n"),
                    w4 = size("d l AW1 + AW2 + AW2 + AW2 + AW2 q AW3\n");
  EXPECT_EQ(w4 - w2, 2 * (w2 - w1));
}

TEST(Driver, ConditionTooLongForTheCodeSegmentIsRefused) {
  std::string cond = "w E0.0";
  for (int i = 0; i < 30000; ++i) cond += " u E0.1";
  auto c = Compile(cond + " d s A1.0\n");
  EXPECT_EQ(c.errors, 2);
  EXPECT_NE(c.messages.find("code segment overflow."), std::string::npos);
  EXPECT_FALSE(c.objectExists);
}

TEST(Driver, FieldbusUseRecordsAndShortConfiguration) {
  backend::FieldbusConfig cfg;
  cfg.exists = cfg.loaded = true;
  // The table is indexed by 7 times the module number, so module 3 starts at 21 and module 5 at
  // 35.
  cfg.table[7 * 3] = 0x21;  // module 3: word organised
  cfg.table[7 * 5] = 0x01;  // module 5: byte organised
  auto provide = [cfg](const std::string&) { return cfg; };
  auto c = Compile("w E3.1.9 d s A5.6.2 l EW3.2 q AW5.4\n", "CZ0P01V1", provide);
  ASSERT_EQ(c.errors, 0) << c.messages;
  auto m = backend::ParseObject(c.object);
  ASSERT_TRUE(m);
  // Four operands but two records: uses are gathered per module, in these checks with module 3
  // before module 5.
  ASSERT_EQ(m->fieldbus.size(), 2u);
  // module 3 inputs: bit 1.9 is byte 3, word 2 covers bytes 4 and 5
  EXPECT_EQ(m->fieldbus[0].module, 3);
  EXPECT_EQ(m->fieldbus[0].configByte, 0x21);
  // The count reaches up to the highest byte used, not the number of bytes touched: byte 5 is the
  // last, so 6. Module 5's outputs follow the same rule, where byte 6 gives 7.
  EXPECT_EQ(m->fieldbus[0].inputBytes, 6);
  EXPECT_EQ(m->fieldbus[0].outputBytes, 0);
  // module 5 outputs: byte 6 and byte 4
  EXPECT_EQ(m->fieldbus[1].module, 5);
  EXPECT_EQ(m->fieldbus[1].outputBytes, 7);
  // The two records add 8 bytes to the size of an object that has none.
  EXPECT_EQ(c.object.size(), 27828u + c.code.size() + 8);

  backend::FieldbusConfig shortRead = cfg;
  // `exists` stays true, so this is a configuration that is present but could not be read in full.
  // It counts one error, unlike the missing configuration in the table above, which counts two.
  shortRead.loaded = false;
  auto s = Compile("d s A5.6.2\n", "CZ0P01V1", [shortRead](const std::string&) { return shortRead; });
  EXPECT_EQ(s.errors, 1);
  EXPECT_NE(s.messages.find(" ERROR while reading the field-bus configuration. "), std::string::npos);
}

}  // namespace
