/*
 * Sends compiler messages to an optional sink and an optional log, and counts errors as it goes.
 * Fatal numbers become text, pass through the same counted path, and then unwind by exception.
 */
#include "backend/diag.h"

namespace backend {

void Diag::Out(std::string_view text, bool bold) {
  if (sink_) sink_->Print(text, bold);
  if (log_) std::fwrite(text.data(), 1, text.size(), log_);
}

void Diag::Error(std::string_view text) {
  ++errors;
  // A line of zero or less leaves out the module and line prefix.
  if (line > 0) Out(module_ + "(" + std::to_string(line) + ") ", true);
  Out(text, true);
  Out("\r\n", false);
}

void Diag::Plain(std::string_view text) { Out(text, false); }

std::string Diag::FatalText(int number) {
  switch (number) {
    case 1: return "out of memory.";
    case 2: return "code segment overflow.";
    case 3: return "Cannot open output file.";
    case 4: return "stack underflow.";
    case 5: return "step to large.";
    case 6: return "Unknown operation ";
    case 7: return "Tarvo Fieldbus not configured";
    default: break;
  }
  // 10012 gives "internal ERROR 12.", while 9 gives "unknown ERROR 9.".
  if (number >= 10000) return "internal ERROR " + std::to_string(number - 10000) + ".";
  return "unknown ERROR " + std::to_string(number) + ".";
}

void Diag::Fatal(int number) {
  Error(" Compiler: " + FatalText(number));
  throw FatalError{number};
}

}  // namespace backend
