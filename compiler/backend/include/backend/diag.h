// Error printing and counting shared by scanner, parser, code generator and driver.
#pragma once
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "backend/backend.h"

namespace backend {

// A numbered fatal error of the code generator, thrown after its message was printed.
struct FatalError {
  int number;
};

class Diag {
 public:
  Diag(MessageSink* sink, std::FILE* log, std::string moduleFileName)
      : sink_(sink), log_(log), module_(std::move(moduleFileName)) {}

  // Counts one error: "%s(%d) " (when the line is above 0), the text, "\r\n".
  void Error(std::string_view text);
  // A counted error of the code generator that does not stop the compile.
  void Reported(std::string_view text) { Error(std::string("ERROR: ") + std::string(text)); }
  // Prints the numbered error and throws it.
  [[noreturn]] void Fatal(int number);
  // A plain line (summaries); also into the log.
  void Plain(std::string_view text);

  int errors = 0;
  int line = 1;

  static std::string FatalText(int number);

 private:
  void Out(std::string_view text, bool bold);
  MessageSink* sink_;
  std::FILE* log_;
  std::string module_;
};

}  // namespace backend
