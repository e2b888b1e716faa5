// The typed cells of the editable lists: the text an editor shows for a value, the check of a
// typed text with its message, and whether a number cell keeps its spin button.
#pragma once
#include <cstdint>
#include <string>

namespace rio {

enum CellType : int {
  kCellNone = 0, kCellText = 1, kCellCombo = 2, kCellPick = 3, kCellCheck = 4, kCellSigned = 5, kCellUnsigned = 6,
  kCellHex = 7, kCellPercent = 8, kCellButton = 9, kCellIp = 10
};

struct CellLimits {
  long long min = 0, max = 0;  // a range only when min < max
  int maxText = 0;             // text cells: 0 for no limit
};

struct CellCheck {
  bool ok = false;
  long long value = 0;  // the number of a number cell
  std::string message;  // why it was refused
};

// The editor's text of a number cell's value ("%d", "%u", "$%x", "%u%%").
std::string CellText(int type, long long value);
// The typed text checked as the cell type reads it; a refused text names the reason.
CellCheck CheckCell(int type, const std::string& text, const CellLimits& limits);
// Unsigned and hexadecimal cells lose the spin button for a 32-bit maximum or a single value.
bool CellHasSpin(int type, const CellLimits& limits);

}  // namespace rio
