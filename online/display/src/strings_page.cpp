// The strings page: the count machine ("!3S"), one read per string ("!3D"), and the escapes
// that make a string's bytes printable and back.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/project.h"
#include "core/runtime.h"
#include "core/util.h"
#include "pages_internal.h"
#include "plat/resources.h"

namespace onlinedisplay {

namespace {

constexpr std::size_t kMaxShown = 127;

bool Oem() { return core::IsProjectOpen() && core::GetProject().IsStringsOem(); }

// Turns "a&b" into "a&&b". OnAnswer does this last before the cut, and OnModify takes it back with
// Undoubled before the text is edited.
std::string Doubled(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// Works from the left and drops the second of two adjacent ampersands, so "&&&&" gives "&&", while
// a single one stays as it is.
std::string Undoubled(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '&' && i + 1 < s.size() && s[i + 1] == '&') ++i;
  }
  return out;
}

}  // namespace

std::string PrintableString(std::string_view raw) {
  std::string out;
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case 7: out += "\\a"; break;
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default:
        // The control codes without a letter become a backslash and two hex digits: 11 gives \0B
        // and 127 gives \7F. The first digit is then 0, 1 or 7, which is how StringFromEscapes
        // tells a hex escape from a letter such as \b or \f.
        if ((c >= 1 && c <= 31) || c == 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%02X", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string StringFromEscapes(std::string_view t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A backslash at the very end has nothing to escape and is taken literally.
    if (t[i] != '\\' || i + 1 >= t.size()) {
      out += t[i];
      continue;
    }
    const char n = t[i + 1];
    if (n >= '0' && n <= '9') {
      // The digits are collected behind a "$" so that ParseNumber reads them as hex.
      std::string hex = "$";
      std::size_t j = i + 1;
      while (j < t.size() && std::isxdigit(static_cast<unsigned char>(t[j]))) hex += t[j++];
      std::int32_t v = 0;
      core::ParseNumber(v, hex);
      out += static_cast<char>(v & 0xFF);
      // The loop's own ++i then lands on the first character after the digits.
      i = j - 1;
      continue;
    }
    const char* kLetters = "abfnrt";
    // Must stay in step with kLetters: the position of the letter is the index of its code, so 'n'
    // at 3 gives 10.
    const char kCodes[] = {7, 8, 12, 10, 13, 9};
    // strchr also finds the terminating zero when n is 0, and *p rules that match out; without it
    // the index would run past kCodes.
    if (const char* p = std::strchr(kLetters, n); p && *p) {
      out += kCodes[p - kLetters];
      ++i;
    } else if (n == '\\') {
      // Shown as two, so two are one again.
      out += '\\';
      ++i;
    } else {
      // An unknown escape keeps its backslash, and the next round copies the character after it.
      out += '\\';
    }
  }
  return out;
}

// Expects the real bytes, after StringFromEscapes. Zero and carriage return are refused on any
// link, line feed, 0x14 and 7 on a serial one alone.
bool StringSendable(std::string_view bytes, bool serial) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0 || c == '\r') return false;
    if (serial && (c == '\r' || c == '\n' || c == 0x14 || c == 7)) return false;
  }
  return true;
}

StringsPage::StringsPage(PageOwner& owner)
    : ListedPage(owner, "Strings", "StringsPg", Scroll{0, 255, 10, 0},
                 {{2, "Communication timed out while listing the available strings", plat::MB_ICONSTOP},
                  {4, "Frequent communication errors while listing the available strings.", plat::MB_ICONSTOP},
                  {5, "CI - Interface not ready.", plat::MB_ICONSTOP},
                  {6, "No String driver available on the controller.", plat::MB_ICONINFORMATION},
                  {7, "There are no strings in the controller.", plat::MB_ICONINFORMATION}}) {}

std::string StringsPage::LabelOf(int row) const { return "#" + std::to_string(first_ + row); }

// Items are string numbers, not rows; past the counted strings the query is empty.
std::string StringsPage::GetQuery(int item) { return item < count_ ? "!3D" + std::to_string(item) : std::string(); }

void StringsPage::ShowText(int item, std::string_view text) {
  const int r = item - first_;
  if (r < 0 || r >= 10) return;
  rows_[static_cast<std::size_t>(r)].cells[0] = {std::string(text), false};
}

// Expects a value such as ='AB' and shows AB. A missing closing quote is tolerated, a missing ='
// start shows the corrupted text instead.
void StringsPage::OnAnswer(int item, std::string_view reply) {
  if (item < first_ || item > last_) return;
  std::string_view text = core::ReplyValue(reply);
  if (text.size() < 2 || text[0] != '=' || text[1] != '\'') return ShowText(item, kCorrupted);
  text.remove_prefix(2);
  if (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  std::string shown = PrintableString(text);
  if (Oem()) shown = core::OemToAnsi(shown);
  shown = Doubled(shown);
  if (shown.size() > kMaxShown) shown.resize(kMaxShown);
  SetCell(rows_[static_cast<std::size_t>(item - first_)].cells[0], shown);
}

// Reverses OnAnswer: the ampersands are undoubled for the dialog, then the escapes become bytes,
// and these are converted to OEM last. The check comes before the command is built, so a refused
// string queues nothing.
void StringsPage::OnModify(int control) {
  const int r = control - kValue;
  if (r < 0 || r >= 10) return;
  StringDialog d;
  d.operand = "#" + std::to_string(first_ + r);
  d.oldValue = d.newValue = Undoubled(rows_[static_cast<std::size_t>(r)].cells[0].text);
  if (!owner_.Dialogs().String(d)) return;
  std::string bytes = StringFromEscapes(d.newValue);
  if (!StringSendable(bytes, owner_.SerialLink())) {
    owner_.Message(kUnsendableString, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return;
  }
  if (Oem()) bytes = core::AnsiToOem(bytes);
  owner_.QueueModify("!3M" + std::to_string(first_ + r) + "=" + bytes);
}

int StringsPage::SelectableControl(int control) const {
  return control >= kValue && control < kValue + 10 ? control : -1;
}

void StringsPage::OnListReply(int event, std::string_view text) {
  if (state_ != 1) return;
  switch (event) {
    case 0: {
      std::int32_t n = 0;
      // ParseNumber returns how many characters it used. With "12," from position 8, end is 10 and
      // the comma there confirms the count; a text of 8 characters or fewer gives npos and counts
      // as malformed.
      const std::size_t end = text.size() > 8 ? 8 + core::ParseNumber(n, text.substr(8)) : std::string_view::npos;
      if (end < text.size() && text[end] == ',') {
        count_ = n;
        if (n != 0) {
          state_ = 255;
          return Step(100);
        }
        // The codes given to Step and TryUsed are keys of the message table in the constructor; 7
        // is the one for no strings.
        return Step(102, 7);
      }
      count_ = 0;
      return TryUsed(4);
    }
    case 1: return TryUsed(6);
    default: return TryUsed(2, event == 4);
  }
}

void StringsPage::ListStep(int event, int) {
  if (state_ == 0) {
    if (event != 100) return;
    state_ = 1;
    return Step(100);
  }
  // Event 100 begins with three tries, while 101 sends the command again without refilling them.
  if (event == 100) tries_ = 3;
  if (event != 100 && event != 101) return;
  // With the count at zero GetQuery returns empty queries until the reply brings a new count.
  count_ = 0;
  Send("!3S");
}

}  // namespace onlinedisplay
