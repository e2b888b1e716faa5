/*
 * Checks how a value typed into a table cell is judged and how a stored value is shown again.
 * CheckCell takes the cell type, the text and the limits and gives back ok, a value and a message.
 * CellText goes the other way, from number to shown text, and CellHasSpin decides from type and
 * limits whether spin buttons appear. Both tests run tables of cases, so a new rule is added as a
 * row.
 */
#include "remoteio/cell_edit.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace rio;

TEST(CellEdit, TypedTextsByCellType) {
  // The three numbers are the lower bound, the upper bound and the longest text. A percent cell is
  // held to 0 to 100 even with no limits given.
  const CellLimits none{}, byte{0, 255, 0}, wide{0, 0xFFFFFFFFLL, 0}, signedRange{-128, 127, 0}, text5{0, 0, 5};
  struct Case {
    int type;
    std::string text;
    CellLimits limits;
    std::optional<long long> value;  // nothing: refused with message
    std::string message;
  };
  const Case cases[] = {
      {kCellHex, "1A", byte, std::nullopt, "Geben Sie bitte eine Hex-Zahl ein (Format $nnnn)."},
      {kCellHex, "$1a", byte, 0x1a, ""},
      {kCellHex, "$1Fzz", none, 0x1f, ""},  // what follows the digits is not read
      {kCellHex, "$100", byte, std::nullopt, "Please enter an integer between $0 and $ff."},
      {kCellHex, "$", byte, std::nullopt, "Geben Sie bitte eine Hex-Zahl ein (Format $nnnn)."},
      {kCellHex, "$ffffffff", wide, 0xFFFFFFFFLL, ""},
      {kCellHex, "$100000000", wide, std::nullopt, "Geben Sie bitte eine Hex-Zahl ein (Format $nnnn)."},
      {kCellPercent, "50", none, 50, ""},
      {kCellPercent, "50%", none, 50, ""},
      {kCellPercent, "150%", none, std::nullopt, "Please enter an integer between 0 and 100."},
      {kCellPercent, "%", none, std::nullopt, "Geben Sie bitte einen Prozent-Wert ein (Format nn%)."},
      {kCellSigned, "-128", signedRange, -128, ""},
      {kCellSigned, "128", signedRange, std::nullopt, "Please enter an integer between -128 and 127."},
      {kCellSigned, "123456", none, 123456, ""},  // no range when both bounds are 0
      {kCellSigned, "12x", none, std::nullopt, "Please enter an integer."},
      {kCellUnsigned, "-1", byte, std::nullopt, "Please enter a positive integer."},
      {kCellUnsigned, " 255 ", byte, 255, ""},
      {kCellUnsigned, "256", byte, std::nullopt, "Please enter an integer between 0 and 255."},
      {kCellText, "abcde", text5, 0, ""},
      {kCellText, "abcdef", text5, std::nullopt, "Please enter no more than 5 characters."},
  };
  for (const Case& c : cases) {
    CellCheck r = CheckCell(c.type, c.text, c.limits);
    EXPECT_EQ(r.ok, c.value.has_value()) << c.type << " '" << c.text << "'";
    if (c.value) {
      EXPECT_EQ(r.value, *c.value) << c.text;
    }
    // The message is compared for accepted texts too, so a passing check must leave it empty.
    EXPECT_EQ(r.message, c.message) << c.text;
  }
}

TEST(CellEdit, ShownTextsAndSpinButtons) {
  EXPECT_EQ(CellText(kCellSigned, -5), "-5");
  EXPECT_EQ(CellText(kCellUnsigned, 7), "7");
  EXPECT_EQ(CellText(kCellHex, 0xAB), "$ab");
  EXPECT_EQ(CellText(kCellPercent, 50), "50%");
  struct Case {
    int type;
    CellLimits limits;
    bool spin;
  };
  // Spin buttons vanish when the upper bound exceeds 0x7FFFFFFF or when equal bounds leave nothing
  // to step through, as with 3 and 3. Both bounds at 0 mean no range, so those cells keep them.
  const Case cases[] = {
      {kCellUnsigned, {0, 0xFFFFFFFFLL, 0}, false}, {kCellHex, {0, 0x80000000LL, 0}, false},
      {kCellHex, {3, 3, 0}, false},                 {kCellHex, {0, 255, 0}, true},
      {kCellUnsigned, {0, 0x7FFFFFFF, 0}, true},    {kCellSigned, {0, 0, 0}, true},
      {kCellPercent, {0, 0, 0}, true},              {kCellText, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CellHasSpin(c.type, c.limits), c.spin) << c.type << " " << c.limits.max;
}

}  // namespace
