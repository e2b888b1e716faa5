/*
 * Supplies message texts and fills in their placeholders. CoreString hands an English table and a
 * small German one to plat::LoadOwnString, and FormatText then replaces the conversions in such a
 * text with strings the caller has already converted.
 */
#include "corestrings.h"

#include <map>
#include <mutex>

#include "plat/resources.h"

namespace core::detail {

namespace {

const std::map<unsigned, std::string>& English() {
  static const std::map<unsigned, std::string> table = {
      {kStrCannotExecute, "Cannot execute Command:  \"%s %s\", Error %d"},
      {kStrNoErrorDescriptions, "ERROR: No error descriptions for Error %d, error file number %d"},
      {kStrLanguageWord, "GB"},
  };
  return table;
}

}  // namespace

std::string CoreString(unsigned id) {
  static std::once_flag once;
  static const std::map<unsigned, std::string> german = {{kStrLanguageWord, "D"}};
  return plat::LoadOwnString(once, English(), id, &german);
}

}  // namespace core::detail

namespace core::detail {

std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    char d = format[i + 1];
    if (d == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (d == 'l' && j + 1 < format.size()) ++j;
    char conv = format[j];
    if (conv == 's' || conv == 'd' || conv == 'u') {
      // A conversion without an argument left vanishes: "%s %s" with the single text "a" gives "a
      // ".
      if (next != args.end()) out += *next++;
      i = j;
      continue;
    }
    // For an unknown conversion only the percent sign is handled here; "%5d" comes out unchanged
    // and uses up no argument.
    out += c;
  }
  return out;
}

}  // namespace core::detail
