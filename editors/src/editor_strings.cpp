/*
 * Supplies the editors' texts by number and fills in their placeholders. EditorString hands the
 * built-in English table to the platform's string loader, and Substitute puts arguments, already
 * turned into text, into a format.
 */
#include "editor_strings.h"

#include <map>
#include <mutex>

#include "plat/resources.h"

namespace editors::detail {
namespace {

const std::map<unsigned, std::string>& English() {
  static const std::map<unsigned, std::string> table = {
      {kStrAllocTemplate, "Allocation List"},
      {kStrStringsTemplate, "Strings"},
      {kStrInvalidOperand, "Invalid absolute operand!"},
      {kStrOperandUsed, "Absolute operand already used."},
      {kStrInvalidSymbol, "Invalid symbolic operand!"},
      {kStrSymbolUsed, "Symbolic operand already used."},
      {kStrColOperand, "Operand"},
      {kStrColSymbol, "Symbol"},
      {kStrColComment, "Comment"},
      {kStrEntries, "%u Entries"},
      {kStrUnknownInstruction, "'%s'\n\nUnknown instruction"},
      {kStrInvalidFileFormat, "Invalid file format (Line %d)."},
      {kStrLineOf, "Line %u of %u"},
  };
  return table;
}

}  // namespace

std::string EditorString(unsigned id) {
  static std::once_flag once;
  return plat::LoadOwnString(once, English(), id);
}

// Without a line break the search gives npos, and substr then returns the whole text.
std::string FirstPart(const std::string& s) { return s.substr(0, s.find_first_of("\r\n")); }

std::string Substitute(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no conversion letter and is copied as it is.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    char c = format[i + 1];
    if (c == '%') {
      out += '%';
      ++i;
    } else if (c == 'd' || c == 'u' || c == 's') {
      if (next != args.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace editors::detail
