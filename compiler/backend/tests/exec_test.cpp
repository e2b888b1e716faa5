// Module objects run in the kernel stand-in: the outputs must be what the program says.
// Every scan also checks the register contract and that each image access is in the use map.
#include <gtest/gtest.h>

#include <functional>

#include "kernel/kernel.h"
#include "support.h"

using backend_test::Compile;

namespace {

// Image offsets are in bytes: an operand word takes two of them, and bits 8 to 15 lie in the
// second. E(3, 9) is 2 * 3 + 1 = 7, and Mask(9) is 0x02 within that byte, so an offset from E, A
// or M has to be paired with Mask of the same bit number.
constexpr std::uint16_t E(int w, int b) { return static_cast<std::uint16_t>(2 * w + b / 8); }
constexpr std::uint16_t A(int w, int b) { return static_cast<std::uint16_t>(512 + 2 * w + b / 8); }
constexpr std::uint16_t M(int w, int b) { return static_cast<std::uint16_t>(1024 + 2 * w + b / 8); }
constexpr std::uint8_t Mask(int b) { return static_cast<std::uint8_t>(1 << (b % 8)); }
constexpr std::uint16_t MW(int n) { return static_cast<std::uint16_t>(1024 + 2 * n); }
constexpr std::uint16_t AW(int n) { return static_cast<std::uint16_t>(512 + 2 * n); }
// A counter takes six bytes: the status word that Zst locates, the preset ZV at +2 and the count
// ZW at +4. For counter 2 these are 21548, 21550 and 21552.
constexpr std::uint16_t ZW(int n) { return static_cast<std::uint16_t>(21536 + 6 * n + 4); }
constexpr std::uint16_t ZV(int n) { return static_cast<std::uint16_t>(21536 + 6 * n + 2); }
constexpr std::uint16_t Zst(int n) { return static_cast<std::uint16_t>(21536 + 6 * n); }
// Timer records are ten bytes apart, with the time value two bytes behind the status: Tst(5) is
// 23250 and TV(5) is 23252.
constexpr std::uint16_t Tst(int n) { return static_cast<std::uint16_t>(23200 + 10 * n); }
constexpr std::uint16_t TV(int n) { return static_cast<std::uint16_t>(23200 + 10 * n + 2); }
// In a program's status byte bit 1 is P and bit 0 is PS, so 2 means P without PS and 3 means both.
constexpr std::uint16_t Pw(int n) { return static_cast<std::uint16_t>(23072 + 2 * n); }
constexpr std::uint16_t kFW = 25760;

class Exec : public ::testing::Test {
 protected:
  // Compiles the text, loads the object and starts it. The assertions stand before Start, so a
  // module with compile or load errors is not started. The program number has to fit the P number
  // in the module name when the text acts on its own program, as the P7 test does.
  void Load(const std::string& text, const std::string& module = "CZ0P01V1", std::uint16_t program = 1,
            backend::FieldbusProvider fieldbus = {}) {
    auto c = Compile(text, module, std::move(fieldbus));
    ASSERT_EQ(c.errors, 0) << text << "\n" << c.messages;
    object = c.object;
    std::string why;
    ASSERT_TRUE(k.Load(c.object, &why)) << why;
    k.SetProgramNumberForTesting(program);
    k.Start();
  }
  // Runs one scan and holds it to the checks common to these tests. A test that expects use-map
  // violations has to call k.Scan() itself, because a recorded violation fails here.
  void Scan() {
    kernel::ScanResult r = k.Scan();
    ASSERT_TRUE(r.ran);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(k.useMapViolationsForTesting().empty()) << k.useMapViolationsForTesting().front();
  }
  // Writes straight into the input image. The value stays there over later scans until a test
  // changes it, which the edge and counting tests rely on.
  void In(int w, int b, bool on) { k.WriteBit(E(w, b), Mask(b), on); }
  bool Out(int w, int b) { return k.ReadBit(A(w, b), Mask(b)); }
  // Picks the records of one service in call order and returns copies. Records pile up over scans,
  // so a test that wants the calls of a later phase alone first uses ClearCallsForTesting.
  std::vector<kernel::ServiceRecord> CallsOf(std::uint16_t slot) {
    std::vector<kernel::ServiceRecord> v;
    for (auto& c : k.calls())
      if (c.slot == slot) v.push_back(c);
    return v;
  }

  // GoogleTest builds a new fixture for each test, so image, timers and call records do not carry
  // over from one test to the next.
  kernel::Kernel k;
  std::vector<std::uint8_t> object;
};

// ---- bit logic ------------------------------------------------------------------------------

using Fn4 = std::function<bool(bool, bool, bool, bool)>;
// Pairs a source expression with a C++ function that computes the same result independently. The
// function's four arguments are E0.0 to E0.3 in that order, whether or not the expression uses
// them.
struct BitCase {
  const char* expr;  // over E0.0 .. E0.3
  Fn4 f;
};

// GoogleTest finds PrintTo through the parameter's namespace and uses it to print the expression
// in failure messages in place of raw bytes.
void PrintTo(const BitCase& c, std::ostream* os) { *os << c.expr; }
struct WordCase;
void PrintTo(const WordCase& c, std::ostream* os);

// Exec already derives from ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class BitLogic : public Exec, public ::testing::WithParamInterface<BitCase> {};

// One module holds the expression three times, since a condition, a bit LOAD and a negated group
// are separate uses of it. Each output is written on both results, so one loaded module can serve
// the sixteen input combinations without leftovers from the scan before.
TEST_P(BitLogic, AllInputCombinationsAsConditionAndAsLoad) {
  const BitCase& c = GetParam();
  // As a condition (THEN sets, OTHRW resets), as a LOAD of bits and negated as a whole.
  Load(std::string("w ") + c.expr + " d s A0.0 f r A0.0\nw a d l " + c.expr + " q A0.1\nw n ( " + c.expr +
       " ) d s A0.2 f r A0.2\n");
  for (int v = 0; v < 16; ++v) {
    // The bits of v are the inputs: v = 5 switches on E0.0 and E0.2 and leaves the other two off.
    bool a = v & 1, b = v & 2, cc = v & 4, d = v & 8;
    In(0, 0, a), In(0, 1, b), In(0, 2, cc), In(0, 3, d);
    Scan();
    bool want = c.f(a, b, cc, d);
    EXPECT_EQ(Out(0, 0), want) << c.expr << " inputs " << v;
    EXPECT_EQ(Out(0, 1), want) << c.expr << " inputs " << v;
    EXPECT_EQ(Out(0, 2), !want) << c.expr << " inputs " << v;
  }
}

// The table also fixes the precedence: u binds tighter than o, and o tighter than x. With E0.0 and
// E0.2 on and E0.1 off, E0.0 x E0.1 o E0.2 must give 1 != (0 || 1), which is false; grouping from
// the left would give true. The operand a stands for a condition that is true, so n n E0.1 u a
// equals E0.1.
INSTANTIATE_TEST_SUITE_P(
    Table, BitLogic,
    ::testing::Values(
        BitCase{"E0.0", [](bool a, bool, bool, bool) { return a; }},
        BitCase{"n E0.0", [](bool a, bool, bool, bool) { return !a; }},
        BitCase{"E0.0 u E0.1", [](bool a, bool b, bool, bool) { return a && b; }},
        BitCase{"E0.0 o E0.1", [](bool a, bool b, bool, bool) { return a || b; }},
        BitCase{"E0.0 x E0.1", [](bool a, bool b, bool, bool) { return a != b; }},
        BitCase{"E0.0 u n E0.1", [](bool a, bool b, bool, bool) { return a && !b; }},
        BitCase{"E0.0 u E0.1 o E0.2 u E0.3", [](bool a, bool b, bool c, bool d) { return (a && b) || (c && d); }},
        BitCase{"E0.0 x E0.1 o E0.2", [](bool a, bool b, bool c, bool) { return a != (b || c); }},
        BitCase{"n ( E0.0 o E0.1 ) u E0.2", [](bool a, bool b, bool c, bool) { return !(a || b) && c; }},
        BitCase{"( E0.0 o E0.1 ) u ( E0.2 x E0.3 )", [](bool a, bool b, bool c, bool d) { return (a || b) && (c != d); }},
        BitCase{"( E0.0 u E0.1 ) x ( E0.2 o n E0.3 )",
                [](bool a, bool b, bool c, bool d) { return (a && b) != (c || !d); }},
        BitCase{"E0.3 u ( E0.0 o E0.1 u E0.2 )", [](bool a, bool b, bool c, bool d) { return d && (a || (b && c)); }},
        BitCase{"n n E0.1 u a", [](bool, bool b, bool, bool) { return b; }},
        BitCase{"n ( n E0.0 )", [](bool a, bool, bool, bool) { return a; }}));

// F follows whether the error word is non-zero, and S holds for the first scan after a start. The
// f r parts matter here, because the second scan has to take outputs back that the first one set.
TEST_F(Exec, ErrorBitStartFlagAndProgramBits) {
  Load("w F d s A0.0 f r A0.0\nw n F d s A0.1 f r A0.1\nw S d s A0.2 f r A0.2\nw P1 u PS1 d s A0.3 f r A0.3\n");
  Scan();  // first scan after the start: S is set, P1 and PS1 set by the start
  EXPECT_FALSE(Out(0, 0));
  EXPECT_TRUE(Out(0, 1));
  EXPECT_TRUE(Out(0, 2));
  EXPECT_TRUE(Out(0, 3));
  // An error word that is already non-zero when the scan begins does not stop it: A0.1 to A0.3
  // still have to be reset in this scan.
  k.WriteWord(kFW, 12);
  k.WriteByte(Pw(1), 2);  // P without PS
  Scan();
  EXPECT_TRUE(Out(0, 0));
  EXPECT_FALSE(Out(0, 1));
  EXPECT_FALSE(Out(0, 2));
  EXPECT_FALSE(Out(0, 3));
}

// ---- words ----------------------------------------------------------------------------------

using Fn3 = std::function<std::int32_t(std::int16_t, std::int16_t, std::int16_t)>;
struct WordCase {
  const char* expr;  // over MW1, MW2, MW3
  Fn3 f;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.expr; }

class WordArithmetic : public Exec, public ::testing::WithParamInterface<WordCase> {};

// Sixteen values around the places where 16-bit arithmetic changes its behaviour: zero, the signs,
// both limits and a few with mixed bit patterns. Zero and the pair -32768 and -1 are also what
// reaches the two division guards.
const std::int16_t kValues[] = {0, 1, 2, 3, 7, -1, -2, -7, 100, -100, 255, 1000, 32767, -32768, 12345, -23456};

// Runs one module over the 256 pairs of kValues and compares MW0 with the reference function,
// modulo 65536.
TEST_P(WordArithmetic, MatchesSixteenBitArithmetic) {
  const WordCase& c = GetParam();
  Load(std::string("d l ") + c.expr + " q MW0\n");
  int n = 0;
  for (std::int16_t a : kValues) {
    for (std::int16_t b : kValues) {
      // The third operand is derived from the other two, which varies it without a third loop. For
      // a = 1 and b = 2 it is 3 ^ 0x5A5A = 0x5A59.
      std::int16_t cc = static_cast<std::int16_t>(a ^ b ^ 0x5A5A);
      k.WriteWord(MW(1), static_cast<std::uint16_t>(a));
      k.WriteWord(MW(2), static_cast<std::uint16_t>(b));
      k.WriteWord(MW(3), static_cast<std::uint16_t>(cc));
      // Overwrites the previous result, so that a scan that stores nothing does not pass on a
      // value left by the pair before.
      k.WriteWord(MW(0), 0x1111);
      Scan();
      // Keeps the low 16 bits, as the target does: 32767 + 1 becomes 0x8000, which is -32768 when
      // read as signed.
      std::uint16_t want = static_cast<std::uint16_t>(c.f(a, b, cc));
      ASSERT_EQ(k.ReadWord(MW(0)), want) << c.expr << " a=" << a << " b=" << b << " c=" << cc;
      ++n;
    }
  }
  // Sixteen values squared; the count fails if kValues changes its length without this test being
  // looked at.
  EXPECT_EQ(n, 256);
}

// Functions are applied from left to right to the value so far. MW1 z1 z2 turns 0x8001 into 0x0002
// and then 0x0001: the top bit falls out in the left shift, and the right shift fills with zero.
// z3 and z4 rotate instead, so that bit comes round to the other end. Among the word operators, *
// comes before + and u before both o and x. The bracketed right-hand sides make the compiler keep
// one intermediate result while it computes another.
INSTANTIATE_TEST_SUITE_P(
    Table, WordArithmetic,
    ::testing::Values(
        WordCase{"MW1 + MW2", [](auto a, auto b, auto) { return a + b; }},
        WordCase{"MW1 - MW2", [](auto a, auto b, auto) { return a - b; }},
        WordCase{"MW1 * MW2", [](auto a, auto b, auto) { return a * b; }},
        WordCase{"MW1 u MW2 o MW3", [](auto a, auto b, auto c) { return (a & b) | c; }},
        WordCase{"MW1 x MW2 u MW3", [](auto a, auto b, auto c) { return a ^ (b & c); }},
        WordCase{"MW1 + MW2 * MW3", [](auto a, auto b, auto c) { return a + b * c; }},
        WordCase{"( MW1 + MW2 ) * MW3", [](auto a, auto b, auto c) { return (a + b) * c; }},
        WordCase{"MW3 - ( MW1 + MW2 )", [](auto a, auto b, auto c) { return c - (a + b); }},
        WordCase{"( MW1 - MW2 ) - ( MW3 - MW1 )", [](auto a, auto b, auto c) { return (a - b) - (c - a); }},
        WordCase{"MW1 * @-3 + @$10", [](auto a, auto, auto) { return a * -3 + 0x10; }},
        WordCase{"@100 - MW1", [](auto a, auto, auto) { return 100 - a; }},
        WordCase{"MW1 z0", [](auto a, auto, auto) { return ((a & 0xFF) << 8) | ((a >> 8) & 0xFF); }},
        WordCase{"MW1 z1 z2", [](auto a, auto, auto) { return (std::uint16_t(a) << 1 & 0xFFFF) >> 1; }},
        WordCase{"MW1 z3", [](auto a, auto, auto) { std::uint16_t u = a; return (u << 1 | u >> 15) & 0xFFFF; }},
        WordCase{"MW1 z4", [](auto a, auto, auto) { std::uint16_t u = a; return (u >> 1 | u << 15) & 0xFFFF; }},
        WordCase{"MW1 z5", [](auto a, auto, auto) { return ~a; }},
        WordCase{"( MW1 + MW2 ) z6", [](auto a, auto b, auto) { return -(a + b); }}));

struct DivCase {
  std::int16_t a, b;
};

// The same division is written twice: once with plain operands and once with + @0 and - @0, which
// leave the values alone but turn both sides into compound expressions. The guards catch a zero
// divisor and -32768 / -1, whose quotient 32768 does not fit a signed word.
TEST_F(Exec, SignedDivisionAndItsTwoGuards) {
  Load("d l MW1 / MW2 q MW0 s A0.0\nl ( MW1 + @0 ) / ( MW2 - @0 ) q MW4\n");
  for (std::int16_t a : kValues) {
    for (std::int16_t b : kValues) {
      k.WriteWord(MW(1), static_cast<std::uint16_t>(a));
      k.WriteWord(MW(2), static_cast<std::uint16_t>(b));
      // The fill pattern shows whether a result was stored. FW and A0.0 are cleared for every pair
      // as well, because 34 from a guarded pair would stay in the error word and the program
      // itself does not reset A0.0.
      k.WriteWord(MW(0), 0x5555);
      k.WriteWord(MW(4), 0x5555);
      k.WriteWord(kFW, 0);
      k.WriteBit(A(0, 0), 1, false);
      Scan();
      // The same condition keeps the C++ division below from dividing by zero.
      bool guarded = b == 0 || (a == -32768 && b == -1);
      if (guarded) {
        // error word 34, end of the scan before anything is stored
        EXPECT_EQ(k.ReadWord(kFW), 34) << a << "/" << b;
        EXPECT_EQ(k.ReadWord(MW(0)), 0x5555) << a << "/" << b;
        EXPECT_FALSE(Out(0, 0));
        // MW4 keeps its pattern too, since the guard of the first division ends the scan before
        // the second one is reached.
        EXPECT_EQ(k.ReadWord(MW(4)), 0x5555);
      } else {
        // C++ truncates toward zero and the module must agree: -7 / 2 gives -3, stored as 0xFFFD.
        std::uint16_t q = static_cast<std::uint16_t>(a / b);
        EXPECT_EQ(k.ReadWord(MW(0)), q) << a << "/" << b;
        EXPECT_EQ(k.ReadWord(MW(4)), q) << a << "/" << b;
        EXPECT_TRUE(Out(0, 0));
        EXPECT_EQ(k.ReadWord(kFW), 0);
      }
    }
  }
}

// The values sit on both sides of 0x8000, where a signed comparison would give the opposite
// answer: 0x8000 must count as greater than 0x7FFF, although as a signed word it is -32768.
TEST_F(Exec, ComparisonsAreUnsigned) {
  // left plain/right plain, and right compound (roles swapped)
  Load("d l MW1 < MW2 q A0.0 l MW1 > MW2 q A0.1 l MW1 <= MW2 q A0.2 l MW1 >= MW2 q A0.3 "
       "l MW1 = MW2 q A0.4 l MW1 <> MW2 q A0.5 q n A0.6\n"
       "l MW1 < ( MW2 + @0 ) q A1.0 l MW1 > ( MW2 + @0 ) q A1.1 l MW1 <= ( MW2 + @0 ) q A1.2 "
       "l MW1 >= ( MW2 + @0 ) q A1.3 l ( MW1 + @0 ) = ( MW2 + @0 ) q A1.4 l ( MW1 + @0 ) <> MW2 q A1.5\n");
  const std::uint16_t vals[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
  for (std::uint16_t a : vals) {
    for (std::uint16_t b : vals) {
      k.WriteWord(MW(1), a);
      k.WriteWord(MW(2), b);
      Scan();
      // The order matches the output bits: relation i goes to A0.i for plain operands and to A1.i
      // for the compound forms.
      bool want[6] = {a < b, a > b, a <= b, a >= b, a == b, a != b};
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Out(0, i), want[i]) << a << " rel " << i << " " << b;
        EXPECT_EQ(Out(1, i), want[i]) << a << " rel " << i << " " << b << " (compound)";
      }
      // q n A0.6 follows the store of MW1 <> MW2 and takes the same value negated, so it comes out
      // as equality.
      EXPECT_EQ(Out(0, 6), a == b);
    }
  }
}

TEST_F(Exec, BidAndDebForEveryValueUpTo9999) {
  Load("d l MW1 z7 q MW2 l MW3 z8 q MW4\n");
  for (int v = 0; v <= 9999; ++v) {
    // Puts one decimal digit into each group of four bits: 1234 becomes 0x1234. z7 has to produce
    // this from the binary value, and z8 has to turn it back.
    int bcd = (v / 1000) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | (v % 10);
    k.WriteWord(MW(1), static_cast<std::uint16_t>(v));
    k.WriteWord(MW(3), static_cast<std::uint16_t>(bcd));
    // Calls the kernel directly in this loop of 10000 scans and looks at the use map once
    // afterwards, instead of going through Scan() each time.
    kernel::ScanResult r = k.Scan();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(k.ReadWord(MW(2)), bcd) << v;
    ASSERT_EQ(k.ReadWord(MW(4)), v) << v;
  }
  EXPECT_TRUE(k.useMapViolationsForTesting().empty());
  // from 10000 up the thousands digit runs past 9
  k.WriteWord(MW(1), 12345);
  Scan();
  EXPECT_EQ(k.ReadWord(MW(2)), 0xC345);
}

TEST_F(Exec, LoadToSeveralDestinationsWithFunctionsBetween) {
  // One value runs through the whole chain, and each q stores what it is at that point: 21, then
  // 42 after the shift, then -42 after the negation. The last value goes to two destinations, so a
  // store must leave it intact.
  Load("d l MW1 q MW2 z1 q MW3 z6 q R4 q ZW2\n");
  k.WriteWord(MW(1), 21);
  Scan();
  EXPECT_EQ(k.ReadWord(MW(2)), 21);
  EXPECT_EQ(k.ReadWord(MW(3)), 42);
  EXPECT_EQ(k.ReadWord(21024 + 8), static_cast<std::uint16_t>(-42));
  EXPECT_EQ(k.ReadWord(ZW(2)), static_cast<std::uint16_t>(-42));
  EXPECT_TRUE(k.ReadBit(Zst(2), 1));  // storing into ZW sets the counter bit
}

// v stores the current value in its operand and goes on with what the operand held before. A bit
// therefore moves one place per scan: an input that is on in scan 1 is in M0.1 after scan 1, in
// M0.2 after scan 2 and in A0.0 after scan 3.
TEST_F(Exec, ShiftMovesTheResultOnAndContinuesWithTheOldValue) {
  Load("d l E0.0 v M0.1 v M0.2 q A0.0\n");
  // shift register E0.0 -> M0.1 -> M0.2 -> A0.0
  const bool seq[] = {true, false, true, true, false, false};
  bool m1 = false, m2 = false;
  for (bool in : seq) {
    In(0, 0, in);
    Scan();
    // The model has to be updated from the far end. If m1 took the input first, the same bit would
    // run through several places in one scan.
    bool a0 = m2;
    m2 = m1;
    m1 = in;
    EXPECT_EQ(k.ReadBit(M(0, 1), Mask(1)), m1);
    EXPECT_EQ(k.ReadBit(M(0, 2), Mask(2)), m2);
    EXPECT_EQ(Out(0, 0), a0);
  }
}

// ---- services -------------------------------------------------------------------------------

TEST_F(Exec, ErrorWordThroughTheErrorService) {
  // Three ways of changing the error word, by load, by resetting F and by increment, each have to
  // go through the error service with the resulting value, which gives the arguments 5, 0 and 1.
  // The s behind the load and behind the increment shows that the sentence is cut off there.
  Load("w E0.0 d l @5 q FW s A0.0\nw E0.1 d r F\nw E0.2 d i FW s A0.2\n");
  In(0, 0, true);
  Scan();
  EXPECT_EQ(k.ReadWord(kFW), 5);
  EXPECT_FALSE(Out(0, 0));  // a non-zero error word ends the scan
  In(0, 0, false);
  In(0, 1, true);
  Scan();
  EXPECT_EQ(k.ReadWord(kFW), 0);
  In(0, 1, false);
  In(0, 2, true);
  Scan();
  EXPECT_EQ(k.ReadWord(kFW), 1);
  EXPECT_FALSE(Out(0, 2));
  auto errs = CallsOf(kernel::kError);
  ASSERT_EQ(errs.size(), 3u);
  EXPECT_EQ(errs[0].args, std::vector<std::uint16_t>{5});
  EXPECT_EQ(errs[1].args, std::vector<std::uint16_t>{0});
  EXPECT_EQ(errs[2].args, std::vector<std::uint16_t>{1});
}

TEST_F(Exec, SpecialOperandsGoThroughReadAndWriteServices) {
  // O32 is the first entry of k.special, so O33 is special[1]. O35 and O36 start at the same
  // value, which tells the increment, 10, from the decrement, 8.
  Load("d l O33 + @1 q O34 i O35 j O36 l O37 u MW1 q MW2\n");
  k.special[1] = 41;  // O33
  k.special[3] = 9;   // O35
  k.special[4] = 9;   // O36
  k.special[5] = 0xF0F0;  // O37
  k.WriteWord(MW(1), 0x0FF0);
  Scan();
  EXPECT_EQ(k.special[2], 42);
  EXPECT_EQ(k.special[3], 10);
  EXPECT_EQ(k.special[4], 8);
  EXPECT_EQ(k.ReadWord(MW(2)), 0x00F0);
  auto writes = CallsOf(kernel::kWriteSpecial);
  // O34, O35 and O36 are written once each. O33 and O37 are just read, so they must not appear
  // among the writes.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].args, (std::vector<std::uint16_t>{34, 42}));  // number, then value
}

TEST_F(Exec, CountersCountToPresetAndToZero) {
  // The count operations have no edge of their own: with E0.1 left on, each scan adds one. The
  // last sentence copies the counter bit to A0.0 after the operations, so a change shows in the
  // same scan.
  Load("w E0.0 d s Z2\nw E0.1 d i ZW2\nw E0.2 d j ZW2\nw Z2 d s A0.0 f r A0.0\n");
  // The program gives no preset, so the test puts 3 in before s Z2 sets the counter bit and zeroes
  // the count.
  k.WriteWord(ZV(2), 3);
  In(0, 0, true);
  Scan();
  EXPECT_EQ(k.ReadWord(ZW(2)), 0);
  EXPECT_TRUE(Out(0, 0));
  In(0, 0, false);
  In(0, 1, true);
  Scan();
  Scan();
  EXPECT_EQ(k.ReadWord(ZW(2)), 2);
  EXPECT_TRUE(Out(0, 0));
  Scan();  // reaches the preset: the counter bit goes off
  EXPECT_EQ(k.ReadWord(ZW(2)), 3);
  EXPECT_FALSE(Out(0, 0));
  In(0, 1, false);
  // Reaching the preset switched the bit off. It is set again by hand so that the countdown 3, 2,
  // 1, 0 has something to switch off at zero.
  k.WriteBit(Zst(2), 1, true);
  In(0, 2, true);
  Scan();
  Scan();
  EXPECT_TRUE(Out(0, 0));
  Scan();  // reaches 0
  EXPECT_EQ(k.ReadWord(ZW(2)), 0);
  EXPECT_FALSE(Out(0, 0));
}

TEST_F(Exec, TimersAtTheProtocolLevel) {
  // A constant after m is in seconds and is converted, 2 to 200 hundredths. A word operand is
  // taken as hundredths without conversion, so 77 in MW5 arrives as 77.
  Load("w E0.0 d s T3 m 2\nw E0.1 d r T3\nw E0.2 d s T4 m MW5\nw T3 d s A0.0 f r A0.0\n");
  In(0, 0, true);
  Scan();
  auto t = CallsOf(kernel::kTimer);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].args, (std::vector<std::uint16_t>{1, 3}));  // mode start, timer 3
  EXPECT_EQ(k.ReadWord(TV(3)), 200);                         // 2 s in hundredths
  EXPECT_TRUE(Out(0, 0));
  In(0, 0, false);
  // One hundredth short of the time the timer bit must still be on; the next one ends it. E0.0 is
  // already off, so the timer runs on without its start condition.
  k.AdvanceTime(199);
  Scan();
  EXPECT_TRUE(Out(0, 0));
  k.AdvanceTime(1);
  Scan();
  EXPECT_FALSE(Out(0, 0));
  k.ClearCallsForTesting();
  In(0, 1, true);
  k.WriteWord(MW(5), 77);
  In(0, 2, true);
  Scan();
  t = CallsOf(kernel::kTimer);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].args, (std::vector<std::uint16_t>{2, 3}));  // reset
  EXPECT_EQ(t[1].args, (std::vector<std::uint16_t>{1, 4}));
  EXPECT_EQ(k.ReadWord(TV(4)), 77);
}

TEST_F(Exec, OnDelayStartsOnTheRisingEdgeAndDropsAtOnce) {
  // The two branches belong together: the THEN part starts the delay with its time, and the OTHRW
  // part with the same operand drops the timer. Two scans with the input on must give a single
  // service call, 1.5 s giving 150 hundredths.
  Load("w E0.0 d s TE5 m 1.5 f s TE5\nw TE5 d s A0.0 f r A0.0\n");
  In(0, 0, true);
  Scan();
  Scan();
  auto t = CallsOf(kernel::kTimer);
  ASSERT_EQ(t.size(), 1u);  // started once, on the edge
  EXPECT_EQ(t[0].args, (std::vector<std::uint16_t>{0x0101, 5}));
  EXPECT_EQ(k.ReadWord(TV(5)), 150);
  EXPECT_FALSE(Out(0, 0));
  k.AdvanceTime(150);
  Scan();
  EXPECT_TRUE(Out(0, 0));
  In(0, 0, false);
  Scan();
  EXPECT_FALSE(Out(0, 0));
  EXPECT_EQ(k.ReadByte(Tst(5)) & 3, 0);
}

// The mirror image of the on-delay: the output is on as soon as the input is, without a service
// call, and the falling edge starts the time. A second scan with the input off must not start it
// again, or the delay would not run out.
TEST_F(Exec, OffDelayStartsOnTheFallingEdge) {
  Load("w E0.0 d s TA6 m 1 f s TA6\nw TA6 d s A0.0 f r A0.0\n");
  In(0, 0, true);
  Scan();
  EXPECT_TRUE(Out(0, 0));
  EXPECT_TRUE(CallsOf(kernel::kTimer).empty());
  In(0, 0, false);
  Scan();
  auto t = CallsOf(kernel::kTimer);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].args, (std::vector<std::uint16_t>{0x0201, 6}));
  EXPECT_TRUE(Out(0, 0));  // stays on while the delay runs
  Scan();
  EXPECT_EQ(CallsOf(kernel::kTimer).size(), 1u);
  k.AdvanceTime(100);
  Scan();
  EXPECT_FALSE(Out(0, 0));
}

TEST_F(Exec, ProgramStatusService) {
  // The service gets the complete new status, not the single bit that changes. Setting P5 turns
  // 0x01 into 0x03, and resetting PS6 turns 0x03 into 0x02. Resetting P clears PS with it, so P5
  // then goes to 0x00 and not to 0x01.
  Load("w E0.0 d s P5 r PS6\nw E0.1 d r P5 s PS6\n");
  k.WriteByte(Pw(5), 0x01);
  k.WriteByte(Pw(6), 0x03);
  In(0, 0, true);
  Scan();
  auto s = CallsOf(kernel::kProgramStatus);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].args, (std::vector<std::uint16_t>{5, 0x03}));  // program, then status
  EXPECT_EQ(s[1].args, (std::vector<std::uint16_t>{6, 0x02}));
  k.ClearCallsForTesting();
  In(0, 0, false);
  In(0, 1, true);
  Scan();
  s = CallsOf(kernel::kProgramStatus);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].args, (std::vector<std::uint16_t>{5, 0x00}));
  EXPECT_EQ(s[1].args, (std::vector<std::uint16_t>{6, 0x03}));
}

// Module P07 runs as program 7, so r P7 hits the running program itself. Nothing behind it may
// run, neither the rest of the sentence nor the next one.
TEST_F(Exec, ResetOfTheOwnProgramEndsTheScan) {
  Load("w E0.0 d r P7 s A0.0\nw a d s A0.1\n", "CZ0P07V1", 7);
  In(0, 0, true);
  Scan();
  EXPECT_FALSE(Out(0, 0));
  EXPECT_FALSE(Out(0, 1));
  EXPECT_FALSE(k.running());
}

TEST_F(Exec, ModuleCallsPassParametersAndCmpResumesAfterTheCall) {
  // c starts a CMP and ends the caller's scan, while g calls a CFM and goes on in the same scan.
  // Parameters are put into the special operands from the first one on, so 1234 and 7 land in
  // special[0] and special[1], and the later call overwrites special[0] with 3.
  Load("w E0.0 d s A0.0 c 4 m MW1 m @7 s A0.1 g 9 m @3 s A0.2\n");
  k.WriteWord(MW(1), 1234);
  In(0, 0, true);
  Scan();
  EXPECT_TRUE(Out(0, 0));
  EXPECT_FALSE(Out(0, 1));  // the CMP start ends the scan
  auto cmp = CallsOf(kernel::kStartCmp);
  ASSERT_EQ(cmp.size(), 1u);
  EXPECT_EQ(cmp[0].args, std::vector<std::uint16_t>{4});
  EXPECT_EQ(k.special[0], 1234);
  EXPECT_EQ(k.special[1], 7);
  EXPECT_NE(k.HeaderWordForTesting(0x1C), 0);  // resume at the return point
  k.ClearCallsForTesting();
  // With E0.0 off, a scan from the top would skip the sentence. A0.1 and A0.2 can come on only if
  // the scan continues at the saved return point.
  In(0, 0, false);
  Scan();  // resumes behind the call
  EXPECT_TRUE(Out(0, 1));
  EXPECT_TRUE(Out(0, 2));
  auto cfm = CallsOf(kernel::kCallCfm);
  ASSERT_EQ(cfm.size(), 1u);
  EXPECT_EQ(cfm[0].args, std::vector<std::uint16_t>{9});
  EXPECT_EQ(k.special[0], 3);
  EXPECT_EQ(k.HeaderWordForTesting(0x1C), 0);  // restored
}

TEST_F(Exec, CfmModuleRunsAndReturns) {
  Load("w E0.0 d l MW1 / MW2 q MW3\nw a d s A0.0\n", "CZ0F03V1");
  In(0, 0, true);
  k.WriteWord(MW(1), 10);
  k.WriteWord(MW(2), 0);
  Scan();  // the division guard jumps to the end label, which a CFM has too
  EXPECT_EQ(k.ReadWord(kFW), 34);
  EXPECT_FALSE(Out(0, 0));
  // The error word still holds 34 from the scan before. The module runs all the same, and 10 / 5
  // is stored.
  k.WriteWord(MW(2), 5);
  Scan();
  EXPECT_EQ(k.ReadWord(MW(3)), 2);
  EXPECT_TRUE(Out(0, 0));
}

TEST_F(Exec, FieldbusBitsAndWordsThroughTheModuleTables) {
  // A module's entry in the table is seven bytes long, so modules 3 and 5 are at 21 and 35. The
  // first byte of the entry decides whether the operand numbers count words or bytes.
  backend::FieldbusConfig cfg;
  cfg.exists = cfg.loaded = true;
  cfg.table[7 * 3] = 0x21;  // word organised
  cfg.table[7 * 5] = 0x01;  // byte organised
  // The operand names module, word or byte, and bit. In word-organised module 3, E3.1.9 is byte 2
  // * 1 + 1 = 3, bit 1, hence 0x02. In byte-organised module 5, A5.6.2 is byte 6, bit 2.
  Load("w E3.1.9 d s A5.6.2 f r A5.6.2\nw a d l EW3.2 q MW1 l EW5.4 q MW2 l E3.1.9 q A5.6.3 l MW3 q AW3.1 "
       "i AW5.2 j AW3.5\n",
       "CZ0P01V1", 1,
       [cfg](const std::string&) { return cfg; });
  k.SetFieldbusInputForTesting(3, 3, 0x02);  // word 1 bit 9
  // The low byte comes first, so 0x34 and 0x12 in bytes 4 and 5 read as 0x1234. EW5.4 takes a
  // single byte and fills the upper half with zero.
  k.SetFieldbusInputForTesting(3, 4, 0x34);
  k.SetFieldbusInputForTesting(3, 5, 0x12);
  k.SetFieldbusInputForTesting(5, 4, 0xAB);
  k.WriteWord(MW(3), 0x5678);
  Scan();
  EXPECT_EQ(k.ReadWord(MW(1)), 0x1234);
  EXPECT_EQ(k.ReadWord(MW(2)), 0x00AB);
  EXPECT_EQ(k.FieldbusOutputForTesting(5, 6), 0x0C);  // A5.6.2 set, A5.6.3 loaded from E3.1.9
  EXPECT_EQ(k.FieldbusOutputForTesting(3, 2), 0x78);  // AW3.1 = MW3, word organised: bytes 2 and 3
  EXPECT_EQ(k.FieldbusOutputForTesting(3, 3), 0x56);
  EXPECT_EQ(k.FieldbusOutputForTesting(5, 2), 1);     // byte organised: one byte incremented
  EXPECT_EQ(k.FieldbusOutputForTesting(3, 10), 0xFF); // word 5 decremented from 0
  EXPECT_EQ(k.FieldbusOutputForTesting(3, 11), 0xFF);
  // E3.1.9 drives both A5.6.2 and A5.6.3, so clearing it has to clear the whole 0x0C, while the
  // byte behind AW5.2 counts on from its last value.
  k.SetFieldbusInputForTesting(3, 3, 0x00);
  Scan();
  EXPECT_EQ(k.FieldbusOutputForTesting(5, 6), 0x00);
  EXPECT_EQ(k.FieldbusOutputForTesting(5, 2), 2);
}

// ---- steps ----------------------------------------------------------------------------------

TEST_F(Exec, StepProgramOverSeveralScans) {
  // Header word 0x22 holds the active step. The last sentence of a step decides whether the step
  // is complete, and what comes before it in the step runs in each scan while the step is active.
  Load("#1 d s A0.0 w E0.0 d s M0.0\n"
       "#2 d s A0.1 w E0.1 d r A0.0\n"
       "#3 w E0.2 d b 2 w E0.3 d r A0.1 f a\n");
  // Step 1 runs, its condition FALSE: the step stays.
  Scan();
  EXPECT_TRUE(Out(0, 0));
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 1);
  Scan();
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 1);
  EXPECT_FALSE(Out(0, 1));
  // E0.0: step 1 completes and activates step 2, which runs from the next scan on.
  In(0, 0, true);
  Scan();
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 2);
  EXPECT_FALSE(Out(0, 1));
  In(0, 0, false);
  Scan();
  EXPECT_TRUE(Out(0, 1));
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 2);
  In(0, 1, true);
  Scan();
  EXPECT_FALSE(Out(0, 0));
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 3);
  In(0, 1, false);
  // Step 3: E0.2 jumps back to step 2's activation.
  In(0, 2, true);
  Scan();
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 2);
  In(0, 2, false);
  In(0, 1, true);
  Scan();
  In(0, 1, false);
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 3);
  // Step 3's last sentence runs its OTHRW part (E0.3 FALSE): the step counts as finished and
  // the program stops itself at the end of that scan.
  k.ClearCallsForTesting();
  Scan();
  auto stop = CallsOf(kernel::kProgramStatus);
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_EQ(stop[0].args, (std::vector<std::uint16_t>{1, 0}));
  EXPECT_FALSE(k.running());
  EXPECT_TRUE(Out(0, 1));
  // Started again: the start flag leads to the first step.
  k.Start();
  Scan();
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 1);
  EXPECT_TRUE(Out(0, 0));
}

TEST_F(Exec, ForwardJumpIsPatchedWhenTheStepIsReached) {
  // The jump to step 3 stands before that step in the text, so its target is not known yet when
  // the jump is compiled. Step 3 waits for E0.7 and stays active, and A0.1 shows whether step 2
  // ran by mistake.
  Load("#1 w E0.0 d b 3 w E0.1 d s A0.0\n#2 d s A0.1\n#3 d s A0.2 w E0.7 d a\n");
  In(0, 0, true);
  Scan();  // the jump activates step 3
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 3);
  In(0, 0, false);
  Scan();
  EXPECT_TRUE(Out(0, 2));
  EXPECT_FALSE(Out(0, 1));
}

// While a step waits, the header keeps a resume point in 0x1C and the step number in 0x22. When
// the last step completes, these and 0x20 go back to 0, so nothing of the finished run is left in
// them.
TEST_F(Exec, CmpStepModuleClearsItsStateWhenFinished) {
  Load("#1 w E0.0 d s A0.0\n#2 w E0.1 d s A0.1\n", "CZ0B02V1");
  In(0, 0, true);
  Scan();
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 2);
  EXPECT_NE(k.HeaderWordForTesting(0x1C), 0);
  In(0, 1, true);
  Scan();
  EXPECT_TRUE(Out(0, 1));
  EXPECT_EQ(k.HeaderWordForTesting(0x1C), 0);
  EXPECT_EQ(k.HeaderWordForTesting(0x22), 0);
  EXPECT_EQ(k.HeaderWordForTesting(0x20), 0);
}

// ---- the use-map hook itself ----------------------------------------------------------------

TEST_F(Exec, UseMapHookCatchesAnUndeclaredAccess) {
  auto c = Compile("w E0.0 d s A0.1\n");
  ASSERT_EQ(c.errors, 0);
  // The map's position is stored low byte first. The map has one byte per image byte, so the image
  // offset serves as index into it.
  std::size_t mapAt = c.object[0x18] | (c.object[0x19] << 8);
  auto broken = c.object;
  broken[mapAt + A(0, 1)] = 0;  // forget the output bit
  ASSERT_TRUE(k.Load(broken));
  k.SetProgramNumberForTesting(1);
  k.Start();
  In(0, 0, true);
  kernel::ScanResult r = k.Scan();
  // An undeclared access is recorded but does not make the scan itself fail.
  ASSERT_TRUE(r.ok) << r.error;
  // the read-modify-write of the output byte: its read and its write
  ASSERT_EQ(k.useMapViolationsForTesting().size(), 2u);
  EXPECT_NE(k.useMapViolationsForTesting()[0].find("read of 1 byte(s) at image offset 512"), std::string::npos);
  EXPECT_NE(k.useMapViolationsForTesting()[1].find("write at image offset 512 changes bits 02"), std::string::npos);
}

}  // namespace
