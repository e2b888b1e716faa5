/*
 * Builds the text token by token: the emitters hand their text to Put, which appends it to text_,
 * while Line adds newlines. Both maintain lineEmpty_, so no blank starts a line.
 */
#include <cstdio>

#include "il/il.h"

namespace il {

// Only moves forward: with n at or below line_, tokens go on in the current line.
void Writer::Line(int n) {
  while (line_ < n) {
    text_ += '\n';
    ++line_;
    lineEmpty_ = true;
  }
}

// A blank between every two tokens keeps them from joining ("@$1F" followed by "d").
void Writer::Put(std::string_view token) {
  if (!lineEmpty_) text_ += ' ';
  text_ += token;
  lineEmpty_ = false;
}

void Writer::Char(char c) { Put(std::string_view(&c, 1)); }

bool Writer::Operand(std::string_view text) {
  if (!IsOperandToken(text)) return false;
  Put(text);
  return true;
}

void Writer::Number(unsigned n) { Put(std::to_string(n)); }

// The fraction stays text so that its leading zeros survive: 0 with "05" gives 0.05.
void Writer::TimeConstant(unsigned whole, std::string_view fraction) {
  std::string s = std::to_string(whole);
  s += '.';
  s += fraction.empty() ? std::string_view("0") : fraction;
  Put(s);
}

void Writer::Relation(int code) {
  switch (code) {
    case kLess: Put("<"); break;
    case kGreater: Put(">"); break;
    case kNotEqual: Put("<>"); break;
    case kLessEqual: Put("<="); break;
    case kEqual: Put("="); break;
    case kGreaterEqual: Put(">="); break;
    default: break;
  }
}

void Writer::Function(WordFunction f) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "z%d", static_cast<int>(f));
  Put(buf);
}

}  // namespace il
