/*
 * Pins down how core::ParseNumber reads decimal and $-prefixed hexadecimal numbers and how
 * core::ByteSum adds bytes. One table drives both forms of ParseNumber, which must agree: the C
 * string form returns a pointer past the last character used, the view form returns that position
 * as a count. ByteSum is checked on small tables and on buffers of a megabyte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/util.h"

namespace {

struct NumberCase {
  const char* text;
  std::int32_t value;
  std::size_t consumed;
};

// Lets GoogleTest name a failing case by its text instead of dumping the bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseNumberForms : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberForms, ValueAndPosition) {
  const NumberCase& c = GetParam();
  // No case expects 12345, so a text without digits, such as "abc", also proves that the value is
  // set to 0.
  std::int32_t value = 12345;
  const char* end = core::ParseNumber(value, c.text);
  EXPECT_EQ(value, c.value) << c.text;
  EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed) << c.text;

  // The view form agrees, and stops at the end of the view rather than at a NUL.
  std::int32_t viewValue = 999;
  EXPECT_EQ(core::ParseNumber(viewValue, std::string_view(c.text)), c.consumed);
  EXPECT_EQ(viewValue, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseNumberForms,
    ::testing::Values(NumberCase{"-12abc", -12, 3}, NumberCase{"$1f", 31, 3}, NumberCase{"$1F:", 31, 3},
                      NumberCase{"$", 0, 1}, NumberCase{"-", 0, 1}, NumberCase{" 5", 0, 0},
                      NumberCase{"+5", 0, 0}, NumberCase{"abc", 0, 0}, NumberCase{"", 0, 0},
                      NumberCase{"123:Checksum error", 123, 3}, NumberCase{"$7B: x", 123, 3},
                      NumberCase{"0", 0, 1}, NumberCase{"007", 7, 3}, NumberCase{"$g", 0, 1},
                      NumberCase{"$-1", 0, 1}, NumberCase{"--1", 0, 1},
                      // 32-bit arithmetic wraps: nine hex digits keep the last eight.
                      NumberCase{"$123456789", 0x23456789, 10}, NumberCase{"$FFFFFFFF", -1, 9},
                      NumberCase{"4294967295", -1, 10}, NumberCase{"4294967296", 0, 10},
                      NumberCase{"2147483648", INT32_MIN, 10}, NumberCase{"-2147483648", INT32_MIN, 11},
                      NumberCase{"12 34", 12, 2}));

TEST(ParseNumber, ViewStopsAtItsEnd) {
  std::string text = "1234";
  std::int32_t value = 0;
  // The view covers "12" of "1234"; reading on to the NUL would give 1234 and 4.
  EXPECT_EQ(core::ParseNumber(value, std::string_view(text).substr(0, 2)), 2u);
  EXPECT_EQ(value, 12);
}

TEST(ParseNumber, NullTextGivesZero) {
  std::int32_t value = 7;
  EXPECT_EQ(core::ParseNumber(value, static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(value, 0);
}

struct SumCase {
  std::vector<unsigned char> bytes;
  std::int32_t sum;
};

TEST(ByteSum, BytesCountAsSigned) {
  // Bytes from 0x80 up count as value minus 256: 0xC4 is 196 - 256 = -60, so the last row adds up
  // to 71.
  const std::vector<SumCase> cases = {
      {{}, 0},
      {{0x01, 0x02, 0x03}, 6},
      {{0x7F}, 127},
      {{0x80}, -128},
      {{0xFF}, -1},
      {{0xFF, 0xFF, 0x01}, -1},
      {{0x80, 0x7F}, -1},
      {{'A', 'B', 0xC4}, 65 + 66 - 60},
  };
  for (const SumCase& c : cases) EXPECT_EQ(core::ByteSum(c.bytes.data(), c.bytes.size()), c.sum);
}

TEST(ByteSum, LargeBufferStaysIn32Bits) {
  std::vector<unsigned char> big(1 << 20, 0xFF);
  EXPECT_EQ(core::ByteSum(big.data(), big.size()), -(1 << 20));
  std::vector<unsigned char> high(1 << 20, 0x7F);
  // 127 * 1048576 is 133169152, which still fits in 32 signed bits.
  EXPECT_EQ(core::ByteSum(high.data(), high.size()), 127 * (1 << 20));
}

}  // namespace
