// What the in-place editor makes of a typed number before the element takes it.
#pragma once
#include <string>
#include <string_view>

namespace ladder {

// With automatic completion on: an integer becomes a constant ("V10" with the English prefix
// "V", "K10" with the German "K"), a number with a final s or S a time ("3s", "1.50s"), a
// real a time with two decimals, a text starting with "$" a constant. Only exact forms are
// converted: "10ms" or "5sec" stay as typed for the operand check, as does an integer out of
// the 32-bit range. The operand of a jump coil is a label and stays as typed.
std::string NormalizeTypedText(std::string_view text, std::string_view constantPrefix,
                               bool isJumpLabel);

}  // namespace ladder
