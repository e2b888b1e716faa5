/*
 * Translates STL statements between the compact stored form, where short codes stand for keywords,
 * and the column layout shown in English or German. DecodeStlLine turns one stored line into
 * display text and reports the bytes it used, so callers loop until it reports zero; EncodeStlText
 * goes the other way line by line. Both work from the same keyword table. Unreadable input is kept
 * in both directions: the decoder shows it behind kStlUnreadMark, and the encoder stores a
 * rejected line behind "?".
 */
#include "editors/stl_notation.h"

#include <array>
#include <atomic>

namespace editors {
namespace {

// text[0] is the stored code and the other two are the shown words, picked by Row(). cls decides
// in EncodeLine when a keyword starts a new stored line, and column is where the decoder places
// the word.
struct Keyword {
  std::string_view text[3];
  int cls;
  int column;
};

// Entries 0-28 stand in strictly descending order of their internal codes; the decoder relies
// on it to stop early. Entry 29 is the second text of code "f".
constexpr Keyword kKeywords[kStlKeywordCount] = {
    {{"z8", "DEB", "DED"}, 3, 9},       {{"z7", "BID", "DUD"}, 3, 9},
    {{"z6", "CPL", "KPL"}, 3, 9},       {{"z5", "INV", "INV"}, 3, 9},
    {{"z4", "ROR", "ROR"}, 3, 9},       {{"z3", "ROL", "ROL"}, 3, 9},
    {{"z2", "SHR", "SHR"}, 3, 9},       {{"z1", "SHL", "SHL"}, 3, 9},
    {{"z0", "SWAP", "SWAP"}, 3, 9},     {{"x", "EXOR", "EXOR"}, 3, 7},
    {{"w", "IF", "WENN"}, 1, 1},        {{"v", "SHIFT", "SCHIEBE"}, 2, 7},
    {{"u", "AND", "UND"}, 2, 7},        {{"s", "SET", "SETZE"}, 2, 7},
    {{"r", "RESET", "RESET"}, 2, 7},    {{"q", "TO", "NACH"}, 3, 9},
    {{"o", "OR", "ODER"}, 2, 7},        {{"n", "N", "N"}, 4, 15},
    {{"m", "WITH", "MIT"}, 3, 9},       {{"l", "LOAD", "LADE"}, 2, 7},
    {{"j", "DEC", "ZR"}, 2, 7},         {{"i", "INC", "ZV"}, 2, 7},
    {{"g", "CFM", "BAF"}, kStlBlockClass, 7},
    {{"f", "OTHRW", "SONST"}, 1, 1},    {{"d", "THEN", "DANN"}, 1, 1},
    {{"c", "CMP", "BAP"}, kStlBlockClass, 7},
    {{"b", "JMP", "SP"}, kStlBlockClass, 7},
    {{"a", "NOP", "NOP"}, 3, 22},
    {{"#", "STEP", "SCHRITT"}, kStlBlockClass, 0},
    {{"f", "ELSE", "SONST"}, 1, 1},
};

// Every notation other than German falls back to the English words.
int Row(int notation) { return notation == kGerman ? kGerman : kEnglish; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOp(char c) {
  return c == '<' || c == '>' || c == '=' || c == '*' || c == '+' || c == '-' || c == '/';
}
bool IsQuote(char c) { return c == '"' || c == '\''; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// End of an item: blank, bracket, operator character, quote or tab.
bool IsItemEnd(char c) { return IsBlank(c) || c == '(' || c == ')' || IsOp(c) || IsQuote(c); }
// End of a word that may be a keyword: the item ends and ".".
bool IsWordEnd(char c) { return IsItemEnd(c) || c == '.'; }

// Adds at least one blank, so an item that is already past its column still stands apart: length 3
// is padded to column 9, while length 10 just becomes 11.
void Place(std::string& out, std::size_t column) {
  out += ' ';
  if (out.size() < column) out.append(column - out.size(), ' ');
}

// The keyword whose internal code begins text, or -1. The codes are free of prefixes of one
// another, so the first that matches in table order is the only one: a table by the first
// character (and the digit behind "z") finds it without walking the list.
int MatchCode(std::string_view text) {
  static const auto table = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    // Ending at STEP leaves out ELSE, whose code "f" would otherwise overwrite the entry of OTHRW.
    for (int i = 0; i <= kKwStep; ++i) {
      std::string_view code = kKeywords[i].text[0];
      if (code.size() == 1) t[static_cast<unsigned char>(code[0])] = static_cast<signed char>(i);
    }
    return t;
  }();
  if (text.empty()) return -1;
  const unsigned char c = static_cast<unsigned char>(text[0]);
  if (c == 'z') {
    // The "z" codes fill entries 8 down to 0, so "z3" gives 8 - 3 = 5, the ROL entry. Reordering
    // these rows would break the calculation.
    if (text.size() < 2 || text[1] < '0' || text[1] > '8') return -1;
    return kKwSwap - (text[1] - '0');  // "z0" SWAP up to "z8" DEB
  }
  return table[c];
}

// Cuts the matching front off s and returns it; both views still point into the caller's text.
std::string_view TakeWhile(std::string_view& s, bool (*pred)(char)) {
  std::size_t i = 0;
  while (i < s.size() && pred(s[i])) ++i;
  std::string_view r = s.substr(0, i);
  s.remove_prefix(i);
  return r;
}

int ToInt(std::string_view digits) {
  long v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    // Stops once the value passes a million, so a long run of digits cannot overflow.
    if (v > 1000000) break;
  }
  return static_cast<int>(v);
}

// Tries versions 1 to 9 and stops at the first selected one. If none is selected, the highest
// version found wins: with 2 and 5 present, the comment comes from 5.
std::string ModuleComment(const StlOptions& opt, bool cfm, int number) {
  if (!opt.findModule) return {};
  std::optional<StlModuleRef> chosen;
  for (int version = 1; version <= 9; ++version) {
    std::optional<StlModuleRef> m = opt.findModule(cfm, number, version);
    if (!m) continue;
    chosen = std::move(m);
    if (chosen->selected) break;
  }
  return chosen ? chosen->comment : std::string();
}

}  // namespace

std::string_view StlKeywordText(int row, int index) {
  if (row < 0 || row > 2 || index < 0 || index >= kStlKeywordCount) return {};
  return kKeywords[index].text[row];
}

// The flag swaps OTHRW and ELSE, which share the stored code "f". It changes just the English
// display, as both read SONST in German.
std::string_view StlKeywordDisplay(int notation, int index, bool elseOthrw) {
  if (elseOthrw) {
    if (index == kKwOthrw) index = kKwElse;
    else if (index == kKwElse) index = kKwOthrw;
  }
  return StlKeywordText(Row(notation), index);
}


namespace {
// Relaxed access is enough because the flag stands alone and no other data is published through
// it.
std::atomic<bool> g_elseOthrw{false};
}  // namespace

void SetStlElseOthrw(bool on) { g_elseOthrw.store(on, std::memory_order_relaxed); }
bool StlElseOthrw() { return g_elseOthrw.load(std::memory_order_relaxed); }

StlOptions DefaultStlOptions() {
  StlOptions o;
  o.notation = DisplayNotation();
  o.elseOthrw = StlElseOthrw();
  return o;
}

// An apostrophe starts an automatic comment only if no double quote comes before it; behind a
// quote it belongs to the user's own comment.
std::size_t AutoCommentStart(std::string_view line) {
  const std::size_t apo = line.find('\'');
  const std::size_t quote = line.find('"');
  if (apo == std::string_view::npos || (quote != std::string_view::npos && quote < apo))
    return std::string_view::npos;
  return apo;
}

std::string StripAutoComment(std::string_view line) {
  // Without an automatic comment the start is npos, and substr then keeps the whole line.
  return std::string(line.substr(0, AutoCommentStart(line)));
}

// Returns 1 if the line was read fully, and 0 if a rest was left unread or the line ended in a
// lone CR. consumed is zero only for empty input. The loop takes one item at a time from rest, and
// whatever remains in rest when it stops is shown as unread.
int DecodeStlLine(std::string_view src, std::string& out, std::size_t& consumed,
                  std::string_view commentSpacer, std::string_view lineEnd, StlLineInfo* info,
                  const StlOptions& opt) {
  out.clear();
  StlLineInfo li;
  if (src.empty()) {
    consumed = 0;
    if (info) *info = li;
    return 1;
  }
  std::size_t eol = src.find_first_of("\r\n");
  if (eol == std::string_view::npos) eol = src.size();
  std::string_view rest = src.substr(0, eol);
  int cfm = -1, cmp = -1;
  bool commented = false, hasSymbol = false;
  // Blanks and end marks (0x1A) between items carry no meaning and are dropped.
  auto strip = [&rest] {
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\x1a')) rest.remove_prefix(1);
  };
  strip();
  while (!rest.empty()) {
    // The encoder's form of a rejected line: the text behind "?" replaces the output and is shown
    // as typed, and the line counts as read.
    if (rest[0] == '?') {
      out.assign(rest.substr(1));
      rest = {};
      break;
    }
    int kw = MatchCode(rest);
    if (kw >= 0) {
      rest.remove_prefix(kKeywords[kw].text[0].size());
      std::string_view text = StlKeywordDisplay(opt.notation, kw, opt.elseOthrw);
      // STEP starts at column 0, where Place would put a blank in front of it.
      if (kw == kKwStep) {
        if (!out.empty()) out += ' ';
      } else {
        Place(out, static_cast<std::size_t>(kKeywords[kw].column));
      }
      out += text;
      if (kw == kKwCfm || kw == kKwCmp) {
        std::string_view digits = TakeWhile(rest, IsDigit);
        if (!digits.empty()) {
          out += ' ';
          out += digits;
          (kw == kKwCfm ? cfm : cmp) = ToInt(digits);
        }
      } else if (kw == kKwJmp || kw == kKwStep) {
        if (kw == kKwJmp) {
          out += ' ';
          out += StlKeywordText(Row(opt.notation), kKwTo);
        }
        // A label runs up to ";", so "bEND;" shows as JMP TO END in English. An empty step label
        // is reported as one blank, which tells a step without a name from a line without a step.
        std::size_t semi = rest.find(';');
        if (semi != std::string_view::npos) {
          std::string_view label = rest.substr(0, semi);
          out += ' ';
          out += label;
          if (kw == kKwJmp) li.jumpLabel = std::string(label);
          else li.stepLabel = label.empty() ? std::string(" ") : std::string(label);
          rest.remove_prefix(semi + 1);
        }
      }
      strip();
      continue;
    }
    const char c = rest[0];
    if (IsOp(c)) {
      std::string_view run = TakeWhile(rest, IsOp);
      Place(out, kColOperator);
      out += run;
    } else if (c == '(') {
      Place(out, kColBracketOpen);
      out += '(';
      rest.remove_prefix(1);
    } else if (IsDigit(c) || c == '.') {
      std::string_view run = TakeWhile(rest, [](char ch) { return IsDigit(ch) || ch == '.'; });
      Place(out, kColOperand);
      out += run;
      // The "s" marks a plain stored number, so that the encoder can tell it from one stored with
      // "@".
      out += 's';
    } else {
      // Restored when the item fails, so that the unread rest still includes its "&".
      const std::string_view before = rest;
      bool addr = false;
      if (c == '&') {
        addr = true;
        rest.remove_prefix(1);
        while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
      }
      if (!rest.empty() && rest[0] == ':') {
        std::size_t semi = rest.find(';');
        if (semi == std::string_view::npos) {
          rest = before;
          break;
        }
        std::string_view name = rest.substr(1, semi - 1);
        // The list's spelling of the symbol wins over the stored one; an unlisted symbol is shown
        // as stored.
        const AllocEntry* e = opt.allocList ? opt.allocList->FindSymbol(name) : nullptr;
        li.symbol = e ? e->symbol : std::string(name);
        hasSymbol = true;
        Place(out, kColOperand);
        if (addr) out += '@';
        out += li.symbol;
        rest.remove_prefix(semi + 1);
      } else {
        std::size_t k = 0;
        // The sign behind "@" belongs to the item; without this step it would end the item as an
        // operator.
        if (rest.size() >= 2 && rest[0] == '@' && (rest[1] == '+' || rest[1] == '-')) k = 2;
        while (k < rest.size() && !IsItemEnd(rest[k])) ++k;
        std::string_view opText = rest.substr(0, k);
        ParsedOperand op;
        if (k > 0 && ParseOperand(opText, &op, opt.notation)) {
          Place(out, kColOperand);
          if (addr) out += '@';
          out += op.display;
          li.kind = op.kind;
          // Items starting with "@" are not reported as the line's operand, and of several others
          // the first is kept for the list lookup below.
          if (opText[0] != '@' && li.operand.empty()) li.operand = std::string(opText);
          rest.remove_prefix(k);
        } else if (addr || rest.empty()) {
          rest = before;
          break;
        } else if (rest[0] == ')') {
          Place(out, kColBracketClose);
          out += ')';
          rest.remove_prefix(1);
        } else if (rest[0] == '"') {
          // A comment that begins with two quotes is not moved to the comment column.
          if (rest.substr(0, 2) != "\"\"") Place(out, kColComment);
          out += commentSpacer;
          out += rest;
          commented = true;
          rest = {};
        } else {
          break;
        }
      }
    }
    strip();
  }

  // The line information takes the other form from the list also when the line has a comment
  // of its own (the online view reads the symbol's operand from it); only the automatic
  // comment is left out then.
  if (rest.empty()) {
    std::string auto_;
    const CAllocList* list = opt.allocList;
    // A symbol takes precedence over an operand, and both over a module number, when the automatic
    // comment is chosen.
    if (hasSymbol) {
      if (const AllocEntry* e = list ? list->FindSymbol(li.symbol) : nullptr) {
        li.operand = e->operand;
        li.kind = e->kind;
        auto_ = AllocEntryComment(*e, false, opt.autoHwComment);
      }
    } else if (!li.operand.empty()) {
      if (const AllocEntry* e = list ? list->FindOperand(li.operand) : nullptr) {
        li.symbol = e->symbol;
        auto_ = AllocEntryComment(*e, true, opt.autoHwComment);
      }
    } else if (!commented && (cfm >= 0 || cmp >= 0)) {
      std::string comment = cfm >= 0 ? ModuleComment(opt, true, cfm) : ModuleComment(opt, false, cmp);
      if (!comment.empty()) auto_ = "'" + comment;
    }
    // An automatic text of a single character, such as a bare apostrophe, is not shown.
    if (!commented && auto_.size() > 1) {
      Place(out, kColComment);
      out += commentSpacer;
      out += auto_;
    }
  }
  int ok = 1;
  // The unread rest goes behind the mark, where EncodeLine recognises it and stores it again
  // without the mark.
  if (!rest.empty()) {
    out += ' ';
    out += kStlUnreadMark;
    out += ' ';
    out += rest;
    ok = 0;
  }
  std::size_t p = eol;
  if (p < src.size()) {
    if (src[p] == '\r') {
      // CR LF LF is taken as two line ends: for "a\r\n\nb", consumed is 4 and lineEnd is added
      // twice. A lone CR is consumed without adding lineEnd and makes the result 0.
      if (p + 1 < src.size() && src[p + 1] == '\n') {
        p += 2;
        out += lineEnd;
        if (p < src.size() && src[p] == '\n') {
          ++p;
          out += lineEnd;
        }
      } else {
        ++p;
        ok = 0;
      }
    } else {
      ++p;
      out += lineEnd;
    }
  }
  consumed = p;
  if (info) *info = std::move(li);
  return ok;
}

std::string DecodeStlText(std::string_view src, std::string_view lineEnd, const StlOptions& opt,
                          std::vector<std::size_t>* badLines) {
  std::string all, line;
  std::size_t pos = 0, lineNo = 1, consumed = 0;
  while (true) {
    int ok = DecodeStlLine(src.substr(pos), line, consumed, {}, lineEnd, nullptr, opt);
    if (consumed == 0) break;
    all += line;
    // Recorded before the line ends of this piece are counted, so it names the file line on which
    // the piece starts.
    if (!ok && badLines) badLines->push_back(lineNo);
    for (std::size_t i = pos; i < pos + consumed; ++i)
      if (src[i] == '\n' || (src[i] == '\r' && (i + 1 >= src.size() || src[i + 1] != '\n')))
        ++lineNo;
    pos += consumed;
  }
  return all;
}

namespace {

int FindDisplayKeyword(std::string_view word, int notation) {
  if (word.empty()) return -1;
  const int row = Row(notation);
  // SONST finds OTHRW before ELSE, which makes no difference because both have the code "f".
  for (int i = 0; i < kStlKeywordCount; ++i)
    if (EqualsNoCase(word, kKeywords[i].text[row])) return i;
  return -1;
}

// Encodes one line (without its end). False with failAt set when the line is rejected.
bool EncodeLine(std::string_view line, std::string& out, std::size_t& failAt,
                const StlOptions& opt) {
  const int row = Row(opt.notation);
  const std::string_view constPrefix = OperandPrefix(row, kConstant);
  std::size_t i = 0;
  const std::size_t n = line.size();
  // Rank of the last item written. An item that cannot follow that rank on the same line is
  // preceded by CR LF: in "SET A1 RESET A2" the operand has rank 6, so RESET starts a second
  // stored line.
  int prev = -1;
  auto skip = [&] {
    while (i < n && IsBlank(line[i])) ++i;
  };
  auto brk = [&](bool cond) {
    if (cond) out += "\r\n";
  };
  auto label = [&] {
    skip();
    std::size_t j = i;
    while (j < n && !IsItemEnd(line[j])) ++j;
    std::string_view l = line.substr(i, j - i);
    // Only the first 9 characters are stored, but the whole label is skipped. The ";" is what the
    // decoder searches for as its end.
    out += l.substr(0, 9);
    out += ';';
    i = j;
  };
  while (true) {
    skip();
    if (i >= n) return true;
    std::size_t j = i;
    while (j < n && !IsWordEnd(line[j])) ++j;
    int kw = FindDisplayKeyword(line.substr(i, j - i), opt.notation);
    if (kw >= 0) {
      const int cls = kKeywords[kw].cls;
      switch (cls) {
        case 1: brk(prev >= 1); break;
        case 2: brk(prev >= 3); break;
        case 3: brk(prev >= 4); break;
        case 4: brk(prev >= 6); break;
        // STEP starts a new line behind anything at all, while the other block keywords may still
        // follow a class 1 word such as THEN.
        default: brk(kw == kKwStep ? prev >= 0 : prev >= 2); break;
      }
      out += kKeywords[kw].text[0];
      i = j;
      if (kw == kKwCfm || kw == kKwCmp) {
        skip();
        while (i < n && IsDigit(line[i])) out += line[i++];
      } else if (kw == kKwJmp) {
        skip();
        // The second word of the jump is optional. Stopping at a digit lets "TO5" be read as TO
        // with label 5.
        std::size_t k = i;
        while (k < n && !IsWordEnd(line[k]) && !IsDigit(line[k])) ++k;
        if (EqualsNoCase(line.substr(i, k - i), kKeywords[kKwTo].text[row])) i = k;
        label();
      } else if (kw == kKwStep) {
        label();
      }
      prev = cls;
      continue;
    }
    const char c = line[i];
    // A minus directly before a digit or point is a sign and must be caught before the operator
    // test below.
    const bool negative = c == '-' && i + 1 < n && (IsDigit(line[i + 1]) || line[i + 1] == '.');
    if (negative || IsDigit(c) || c == '.') {
      std::size_t k = negative ? i + 1 : i;
      std::size_t start = k;
      while (k < n && (IsDigit(line[k]) || line[k] == '.')) ++k;
      std::string num(line.substr(start, k - start));
      if (num[0] == '.') num.insert(0, "0");
      if (negative) num.insert(0, "-");
      brk(prev >= 6);
      prev = 6;
      // "5s" is stored as "5" and "5" as "@5"; "-.5s" becomes "-0.5".
      if (k < n && (line[k] == 's' || line[k] == 'S')) {
        out += num;
        ++k;
      } else {
        out += '@';
        out += num;
      }
      i = k;
      continue;
    }
    if (IsOp(c)) {
      std::size_t k = i;
      while (k < n && IsOp(line[k])) ++k;
      brk(prev >= 4);
      prev = 3;
      out += line.substr(i, k - i);
      i = k;
      continue;
    }
    if (c == '(') {
      brk(prev >= 6);
      prev = 5;
      out += '(';
      ++i;
      continue;
    }
    // The decoder's mark before a rest of a line it could not read: the mark is none of the
    // line, and the rest goes back as it stands, not taken for symbols.
    if (line.substr(i, kStlUnreadMark.size()) == kStlUnreadMark &&
        (i + kStlUnreadMark.size() == n || line[i + kStlUnreadMark.size()] == ' ')) {
      // The min covers a mark that ends the line without a blank behind it, where the start would
      // lie past the end.
      const std::string_view unread = line.substr(std::min(n, i + kStlUnreadMark.size() + 1));
      if (!unread.empty() && !out.empty() && out.back() != '\n') out += ' ';
      out += unread;
      return true;
    }
    // An operand or a symbol.
    const std::size_t markAt = i;
    bool mark = false;
    std::string item;
    if (c == '$') {
      std::size_t k = i;
      while (k < n && !IsItemEnd(line[k])) ++k;
      item = std::string(constPrefix) + std::string(line.substr(i, k - i));
      // An item over 9 characters leaves i on the "$", so the line is rejected at that place.
      if (item.size() <= 9) i = k;
    } else {
      if (c == '@') {
        mark = true;
        ++i;
        while (i < n && line[i] == ' ') ++i;
      }
      std::size_t k = i;
      // Near the end of the line substr returns less than the prefix length, so the size is
      // compared first. A sign right behind the prefix is part of the constant, not an operator.
      if (line.substr(i, constPrefix.size()).size() == constPrefix.size() &&
          EqualsNoCase(line.substr(i, constPrefix.size()), constPrefix)) {
        k = i + constPrefix.size();
        if (k < n && (line[k] == '+' || line[k] == '-')) ++k;
      }
      while (k < n && !IsItemEnd(line[k])) ++k;
      item = std::string(line.substr(i, k - i));
      if (!item.empty() && item.size() <= 9) i = k;
    }
    if (!item.empty() && item.size() <= 9) {
      brk(prev >= 6);
      prev = 6;
      if (mark) out += '&';
      std::string internal = OperandToInternalString(item, opt.notation);
      // Only text that converts and also parses is stored as an operand. A name such as PUMP, if
      // it is no operand, is stored as ":PUMP;", so unknown names are not rejected here.
      if (!internal.empty() && ParseOperand(internal, nullptr, opt.notation)) {
        out += internal;
      } else {
        out += ':';
        out += item;
        out += ';';
      }
      continue;
    }
    // An "@" without a usable item behind it fails at the "@" itself. The end test also protects
    // line[i] below.
    if (mark || i >= n) {
      failAt = markAt;
      return false;
    }
    if (line[i] == ')') {
      brk(prev >= 8);
      prev = 7;
      out += ')';
      ++i;
    } else if (line[i] == '"') {
      // The user's comment is stored unchanged to the end of the line.
      out += line.substr(i);
      return true;
    } else if (line[i] == '\'') {
      // An automatic comment is dropped, as the decoder builds it anew from the list or module
      // data.
      return true;
    } else {
      failAt = i;
      return false;
    }
  }
}

}  // namespace

// Encodes every line even after a failure and returns 0 if one was rejected; errorPos is set for
// the first rejected line and left untouched when there is none.
int EncodeStlText(std::string_view text, std::string& out, std::size_t* errorPos,
                  const StlOptions& opt) {
  out.clear();
  int result = 1;
  std::size_t pos = 0, offset = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    const std::size_t mark = out.size();
    std::size_t failAt = 0;
    if (!EncodeLine(line, out, failAt, opt)) {
      // Removes what was already written for the line, so the stored form is just "?" and the
      // typed text, which the decoder shows unchanged.
      out.resize(mark);
      out += '?';
      out += line;
      if (result) {
        result = 0;
        if (errorPos) *errorPos = offset + failAt;
      }
    }
    offset += line.size();
    pos = eol;
    // CR LF and LF end a line with CR LF; a lone CR does too, so that no two statements join.
    if (pos < text.size()) {
      if (text[pos] == '\r') ++pos;
      if (pos < text.size() && text[pos] == '\n') ++pos;
      out += "\r\n";
    }
  }
  return result;
}

}  // namespace editors
