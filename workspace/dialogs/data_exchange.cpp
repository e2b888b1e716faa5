/*
 * Validates the text of a dialog field and, on refusal, shows a message box before returning
 * false.
 */
#include "data_exchange.h"

#include <cstdlib>

#include "core/services.h"
#include "wsframe/message_box.h"
#include "plat/resources.h"

namespace ws {

namespace {

void Refuse(const std::string& text) { DoMessageBox(text, plat::MB_OK | plat::MB_ICONEXCLAMATION); }

}  // namespace

bool ExchangeInt(const std::string& text, int lo, int hi, int& out) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // If no digit was read, end still equals p; anything left after the trailing blanks is refused
  // too. So " 12 " gives 12 and "12x" fails, and out changes only on success.
  if (end == p || *end != '\0') {
    Refuse("Please enter an integer.");
    return false;
  }
  if (v < lo || v > hi) {
    Refuse(core::Format("Please enter an integer between %d and %d.", lo, hi));
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool ExchangeMaxChars(const std::string& text, std::size_t max) {
  if (text.size() <= max) return true;
  Refuse(core::Format("Please enter no more than %zu characters.", max));
  return false;
}

}  // namespace ws
