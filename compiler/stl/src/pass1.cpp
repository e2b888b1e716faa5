#include "stl/pass1.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "editors/operand.h"
#include "il/charset.h"
#include "il/il.h"
#include "stl/fieldbus.h"
#include "stl/texts.h"

namespace stl {
namespace {

using editors::ParsedOperand;

enum Cls {
  kNone, kEnd, kStep, kIf, kThen, kOthrw, kNop, kJmp, kSet, kReset, kLoad, kTo, kShift, kWith,
  kInc, kDec, kAnd, kOr, kExor, kNot, kWordFn, kCall, kArith, kCompare, kOpen, kClose, kString,
  kBit, kWord, kStepRef, kTimeConst, kJumpUnknown
};

// What pass 1 has learnt of one operand text; it meets the same texts again and again.
struct Known {
  bool parsed = false;
  std::optional<ParsedOperand> op;  // when parsed: the operand, or none when the text is none
  bool written = false;             // the writer has accepted the text as one token
};

// Operand texts to what is known of them: open addressing over entries stored in fixed blocks,
// so that a Known stays put while the table grows (tokens point into it).
class KnownTable {
 public:
  Known& operator[](std::string_view text) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    const std::uint64_t h = Hash(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.entry) {
        s.hash = h;
        s.entry = NewEntry(text);
        ++count_;
        return s.entry->known;
      }
      if (s.hash == h && s.entry->text == text) return s.entry->known;
    }
  }

 private:
  struct Entry {
    std::string text;
    Known known;
  };
  struct Slot {
    std::uint64_t hash = 0;
    Entry* entry = nullptr;
  };
  static constexpr std::size_t kBlock = 256;

  static std::uint64_t Hash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a: the texts are a few characters long
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h ^ (h >> 29);
  }
  Entry* NewEntry(std::string_view text) {
    if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<Entry[]>(kBlock));
    Entry* e = &blocks_.back()[count_ % kBlock];
    e->text.assign(text);
    return e;
  }
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (!s.entry) continue;
      std::size_t i = s.hash & mask;
      while (slots_[i].entry) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<Entry[]>> blocks_;
  std::size_t count_ = 0;
};

// What the scanner made of the text, before classification.
enum Raw { kRawEnd, kRawChar, kRawStep, kRawString, kRawSymbol, kRawCompare, kRawOperand,
           kRawJumpLabel, kRawTime, kRawCode };

struct Token {
  Cls cls = kNone;
  Raw raw = kRawEnd;
  std::string text;
  ParsedOperand op;  // valid for kBit, kWord and kCall
  Known* known = nullptr;  // of text, while text is what was classified
  bool addr = false;
  int line = 0;
};

constexpr il::CharSet IsOperandStart("@AEFMOPRSTXYZ");
constexpr il::CharSet kOperandSecond("$+-AESVW["), kOperandRest(".XY[]");
bool IsOperandSecond(char c) {
  return (c >= '0' && c <= '9') || kOperandSecond(c);
}
bool IsOperandRest(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || kOperandRest(c);
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Upper(std::string_view s) { return editors::ToUpperAnsi(s); }

void AppendNumber(std::string& s, int v) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  s.append(digits, end);
}

enum ExprType { kOneBit, kWordExpr, kCompareExpr };

// Thrown when the sink can no longer write: the sweep ends where it is.
struct Stop {};

int Kind(const Token& t) { return (t.cls == kBit || t.cls == kWord) ? t.op.kind : -1; }

bool KindIn(const Token& t, std::initializer_list<int> kinds) {
  int k = Kind(t);
  if (k < 0) return false;
  for (int x : kinds)
    if (x == k) return true;
  return false;
}

using namespace editors;  // operand kinds

// One-bit operands of expressions: M, A, E, T (TA, TE), Z, PS, P, F, S.
const std::initializer_list<int> kExprBits = {kFlag, kOutput, kInput, kTimer, kTimerOff, kTimerOn,
                                              kCounter, kProgramStatus, kProgram, kErrorBit,
                                              kInitialFlag};
const std::initializer_list<int> kSetBits = {kFlag, kOutput, kTimer, kTimerOff, kTimerOn, kCounter,
                                             kProgramStatus, kProgram};
const std::initializer_list<int> kResetBits = {kFlag, kOutput, kTimer, kTimerOff, kTimerOn,
                                               kCounter, kProgramStatus, kProgram, kErrorBit};
const std::initializer_list<int> kTimers = {kTimer, kTimerOff, kTimerOn};
const std::initializer_list<int> kWordTargets = {kFunctionUnit, kTimerWord, kCounterWord,
                                                 kRegister, kOutputWord, kTimerPreselect,
                                                 kCounterPreselect, kFlagWord, kErrorWord};
const std::initializer_list<int> kIncDec = {kCounterWord, kTimerWord, kRegister, kOutputWord,
                                            kTimerPreselect, kCounterPreselect, kFlagWord};
const std::initializer_list<int> kAddressable = {kFunctionUnit, kTimerWord, kCounterWord,
                                                 kRegister, kInputWord, kOutputWord,
                                                 kTimerPreselect, kCounterPreselect, kFlagWord};

// A time after WITH: a complete decimal number from 0 to 655.35.
bool ValidTime(std::string_view t) {
  std::size_t dot = t.find('.');
  std::string_view whole = t.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
  if (whole.empty()) return false;
  if (dot != std::string_view::npos && (frac.empty() || frac.find('.') != std::string_view::npos))
    return false;
  std::size_t i = 0;
  while (i + 1 < whole.size() && whole[i] == '0') ++i;
  whole.remove_prefix(i);
  if (whole.size() > 3) return false;
  int w = 0;
  for (char c : whole) w = w * 10 + (c - '0');
  if (w < 655) return true;
  if (w > 655) return false;
  // 655: the fraction may not exceed .35
  std::string f(frac);
  while (f.size() < 2) f += '0';
  if (f.compare(0, 2, "35") > 0) return false;
  if (f.compare(0, 2, "35") < 0) return true;
  for (std::size_t k = 2; k < f.size(); ++k)
    if (f[k] != '0') return false;
  return true;
}

}  // namespace

class Pass1::Impl {
 public:
  Impl(std::string_view source, Pass1Options options, Pass1Sink* sink)
      : text_(source), src_(text_), opt_(std::move(options)), sink_(sink) {
    cfm_ = opt_.moduleName.size() > 3 && (opt_.moduleName[3] == 'F' || opt_.moduleName[3] == 'f');
  }

  int RunA();
  int RunB();
  int errors() const { return errors_; }

  int lines_ = 0;
  std::string int_, xref_;

 private:
  // ---- reading ----
  void Rewind(bool passB);
  bool ReadLine();
  // Scans the next token into t, whose strings keep their storage from token to token.
  void Scan(Token& t);
  void Classify(Token& t);
  void ClassifyOperand(Token& t, bool counterWord);
  // The operand a text names, or null.
  const ParsedOperand* Parse(const std::string& text) { return Parse(known_[text], text); }
  const ParsedOperand* Parse(Known& k, std::string_view text);
  void CheckFieldbus(Token& t);
  void Advance() {
    Scan(cur_);
    if (passB_) Classify(cur_);
  }
  void Take() {
    Emit(cur_);
    takenLine_ = cur_.line;
    Advance();
  }
  int takenLine_ = 0;  // the line of the last token taken
  void Emit(const Token& t);
  bool IsStop() const {
    return cur_.cls == kStep || cur_.cls == kIf || cur_.cls == kThen || cur_.cls == kOthrw ||
           cur_.cls == kEnd;
  }
  // After an error at a misplaced THEN or OTHRW, that token goes with the skipped text; a
  // STEP or IF is left for the next sentence.
  void SkipPast() {
    if (cur_.cls == kThen || cur_.cls == kOthrw) Advance();
    Skip();
  }
  void Skip() {
    while (!IsStop()) Advance();
    depth_ = 0;
    wordMode_ = false;
  }
  // The error at a token that cannot stand here; it goes with the skipped text.
  void Refuse(int n) {
    Error(n, &cur_);
    Advance();
    Skip();
  }

  // ---- reporting ----
  void Report(int line, const std::string& message);
  int NetworkOf(int line) const {
    if (!opt_.networkOfLine) return 0;
    int n = opt_.networkOfLine(line - 1);
    return n < 0 ? 0 : n;
  }
  void Error(int n, const Token* t);
  void ErrorText(unsigned id, int line, std::string_view extra = {});
  bool ExprError(int n) {
    Error(n, &cur_);
    depth_ = 0;
    wordMode_ = false;
    Skip();
    return false;
  }

  // ---- sentences ----
  void StepLabel();
  void IfSentence();
  void Part(bool othrw);
  void Nop(bool othrwMayFollow, int error);
  void Actions();
  void LoadStatement();
  // ladder programs
  void RunNetworks();
  void IfNetwork();
  void Coil();
  void BracketedLoad();
  bool Condition();
  bool Targets(ExprType t, bool inIf);
  void CheckDepth() {
    if (depth_ != 0) {
      Error(21, &cur_);
      depth_ = 0;
    }
  }

  // ---- expressions ----
  ExprType Type() const { return !wordMode_ ? kOneBit : (cmpSeen_ ? kCompareExpr : kWordExpr); }
  bool Expression();
  bool FirstTerm(int errorIfNone);
  bool WordTerm(bool arith);
  bool AfterOperand();
  bool Operators();
  bool Open(bool oneBit, bool arith);
  void WordOperand() {
    if (!wordMode_) {
      wordMode_ = true;
      cmpSeen_ = false;
    }
    lv_[depth_].word = true;
  }

  std::string text_;  // own copy: callers may pass a temporary
  std::string_view src_;
  Pass1Options opt_;
  Pass1Sink* sink_;
  bool cfm_ = false;
  int errors_ = 0;
  bool passB_ = false;

  std::size_t pos_ = 0;
  int line_ = 0;
  std::string_view buf_;  // the current line: into the text, or into tabbed_
  std::string tabbed_;
  std::size_t bpos_ = 0;

  bool addrPending_ = false, jumpMode_ = false, timeMode_ = false, counterWordMode_ = false;
  std::vector<std::string> labels_;
  int stepCounter_ = 0;
  char usage_ = 0;
  Token cur_;

  struct Level {
    bool word = false, cmp = false, arith = false, oneBit = false;
  };
  std::array<Level, kMaxBracketDepth + 1> lv_{};
  int depth_ = 0;
  bool wordMode_ = false, cmpSeen_ = false;
  bool closeEnds_ = false;  // a ")" without its "(" ends the expression (the bracket of a LOAD)

  bool fbTested_ = false, fbPresent_ = false, fbReadable_ = false;

  il::Writer out_;
  KnownTable known_;
};

// ---------------------------------------------------------------------------------------------
// Reading

void Pass1::Impl::Rewind(bool passB) {
  passB_ = passB;
  pos_ = 0;
  line_ = 0;
  takenLine_ = 0;
  buf_ = {};
  bpos_ = 0;
  addrPending_ = jumpMode_ = timeMode_ = counterWordMode_ = false;
  usage_ = 0;
  depth_ = 0;
  wordMode_ = cmpSeen_ = false;
  lv_ = {};
}

bool Pass1::Impl::ReadLine() {
  for (;;) {
    if (pos_ >= src_.size()) return false;
    std::size_t lf = src_.find('\n', pos_);
    std::size_t end = lf == std::string_view::npos ? src_.size() : lf;
    std::string_view raw = src_.substr(pos_, end - pos_);
    pos_ = lf == std::string_view::npos ? src_.size() : lf + 1;
    ++line_;
    // A long line is refused, not cut without a word: its tail would vanish from the program.
    if (raw.size() > kMaxLineLength) {
      ErrorText(kTxtLineTooLong, line_);
      raw = raw.substr(0, kMaxLineLength);
    }
    std::string_view line = raw;
    if (line.find('\t') != std::string_view::npos) {  // a line is copied only to blank its tabs
      tabbed_.assign(line);
      for (char& c : tabbed_)
        if (c == '\t') c = ' ';
      line = tabbed_;
    }
    if (!line.empty() && line[0] == '?') Error(28, nullptr);
    std::size_t q = line.find('"');
    if (q != std::string_view::npos) line = line.substr(0, q);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    buf_ = line;
    bpos_ = 0;
    if (buf_.empty()) continue;
    return true;
  }
}

void Pass1::Impl::Scan(Token& t) {
  t.cls = kNone;
  t.raw = kRawEnd;
  t.text.clear();
  t.op.kind = t.op.n1 = t.op.n2 = t.op.n3 = -1;
  t.op.display.clear();
  t.known = nullptr;
  t.addr = false;
  t.line = 0;
  for (;;) {
    while (bpos_ < buf_.size() && buf_[bpos_] == ' ') ++bpos_;
    if (bpos_ >= buf_.size()) {
      if (!ReadLine()) {
        t.raw = kRawEnd;
        t.cls = kEnd;
        t.line = line_;
        addrPending_ = false;
        return;
      }
      continue;
    }
    if (buf_[bpos_] == '&' && !jumpMode_ && !timeMode_) {
      addrPending_ = true;
      ++bpos_;
      continue;
    }
    break;
  }
  t.line = line_;
  t.addr = addrPending_;
  addrPending_ = false;
  const std::string_view b = buf_;
  std::size_t start = bpos_;
  auto takeUntilSemicolon = [&] {
    std::size_t semi = b.find(';', bpos_);
    std::size_t stop = semi == std::string::npos ? b.size() : semi;
    std::string_view s = b.substr(bpos_, stop - bpos_);
    bpos_ = semi == std::string::npos ? b.size() : semi + 1;
    return s;
  };

  if (timeMode_) {
    timeMode_ = false;
    std::size_t i = bpos_;
    while (i < b.size() && (IsDigit(b[i]) || b[i] == '.')) ++i;
    if (i > bpos_) {
      t.raw = kRawTime;
      t.text.assign(b, bpos_, i - bpos_);
      bpos_ = i;
      return;
    }
  }
  if (jumpMode_) {
    jumpMode_ = false;
    t.raw = kRawJumpLabel;
    t.text = Upper(takeUntilSemicolon());
    if (t.text.size() > kMaxTokenLength) t.text.resize(kMaxTokenLength);
    return;
  }
  char c = b[bpos_];
  if (c == '#') {
    ++bpos_;
    t.raw = kRawStep;
    t.text = Upper(takeUntilSemicolon());
    if (t.text.size() > kMaxLabelLength) t.text.resize(kMaxLabelLength);
    return;
  }
  if (c == '\'') {
    ErrorText(kTxtInvalidOperand, line_);
    std::size_t close = b.find('\'', bpos_ + 1);
    std::size_t stop = close == std::string::npos ? b.size() : close + 1;
    t.raw = kRawString;
    t.text.assign(b, bpos_, stop - bpos_);
    bpos_ = stop;
  } else if (c == ':') {
    ++bpos_;
    t.raw = kRawSymbol;
    t.text = Upper(takeUntilSemicolon());
  } else if (c == '<' || c == '>') {
    t.raw = kRawCompare;
    while (bpos_ < b.size() && (b[bpos_] == '<' || b[bpos_] == '=' || b[bpos_] == '>' || b[bpos_] == ' ')) {
      if (b[bpos_] != ' ') t.text += b[bpos_];
      ++bpos_;
    }
  } else if (IsOperandStart(c)) {
    t.raw = kRawOperand;
    ++bpos_;
    if (bpos_ < b.size() && IsOperandSecond(b[bpos_])) {
      ++bpos_;
      while (bpos_ < b.size() && IsOperandRest(b[bpos_])) ++bpos_;
    }
    t.text.assign(b, start, bpos_ - start);
  } else if (c == 'b') {
    ++bpos_;
    t.raw = kRawCode;
    t.text = "b";
    jumpMode_ = true;
  } else if (c == 'c' || c == 'g' || c == 'z') {
    ++bpos_;
    while (bpos_ < b.size() && IsDigit(b[bpos_])) ++bpos_;
    t.raw = kRawCode;
    t.text.assign(b, start, bpos_ - start);
  } else {
    ++bpos_;
    t.raw = kRawChar;
    t.text.assign(1, c);
  }
  if (t.text.size() > kMaxTokenLength) t.text.resize(kMaxTokenLength);
  return;
}

const ParsedOperand* Pass1::Impl::Parse(Known& k, std::string_view text) {
  if (!k.parsed) {
    k.parsed = true;
    ParsedOperand op;
    if (editors::ParseOperand(text, &op, opt_.notation) == 1) k.op = std::move(op);
  }
  return k.op ? &*k.op : nullptr;
}

void Pass1::Impl::ClassifyOperand(Token& t, bool counterWord) {
  Known& known = known_[t.text];
  const ParsedOperand* parsed = Parse(known, t.text);
  if (!parsed) return;
  switch (parsed->kind) {
    case kCfmCall:
    case kCmpCall:
      return;  // only as "g"/"c" tokens
    case kFlag: case kOutput: case kInput: case kTimer: case kTimerOff: case kTimerOn:
    case kCounter: case kProgramStatus: case kProgram: case kErrorBit: case kInitialFlag:
      t.cls = kBit;
      break;
    default:
      t.cls = kWord;
      break;
  }
  t.op = *parsed;
  t.known = &known;
  if (counterWord && t.op.kind == kCounter) {
    t.text = "ZW" + std::to_string(t.op.n1);
    t.known = nullptr;
    editors::ParseOperand(t.text, &t.op, opt_.notation);
    t.cls = kWord;
  }
  if (t.op.kind == kConstant && t.text.size() > 1 && t.text[1] == '+') {
    t.text.erase(1, 1);  // the intermediate language knows no "+" sign
    t.known = nullptr;
  }
  if (!t.addr) CheckFieldbus(t);
}

// Operands on a fieldbus participant (inputs and outputs with a participant number) must lie
// inside a participant configured in CR.CFG.
void Pass1::Impl::CheckFieldbus(Token& t) {
  int k = t.op.kind;
  bool word = (k == kInputWord || k == kOutputWord) && t.op.n2 >= 0;
  bool bit = (k == kInput || k == kOutput) && t.op.n3 >= 0;
  if (!word && !bit) return;
  if (!fbTested_) {
    fbTested_ = true;
    fbPresent_ = FieldbusConfigExists(opt_.projectFolder);
    if (fbPresent_) {
      fbReadable_ = LoadFieldbusConfig(opt_.projectFolder);
      if (!fbReadable_) ErrorText(kTxtFieldbusReadError, t.line, FieldbusConfigProblem());
    }
  }
  if (!fbPresent_) {
    ErrorText(kTxtFieldbusNotConfigured, t.line, t.text);
    return;
  }
  if (!fbReadable_) return;
  bool input = k == kInputWord || k == kInput;
  bool ok = word ? FieldbusModuleConfigured(input ? "EW" : "AW", t.op.n1, t.op.n2, -1)
                 : FieldbusModuleConfigured(input ? "E" : "A", t.op.n1, t.op.n2, t.op.n3);
  if (!ok) ErrorText(kTxtFieldbusNotConfigured, t.line, t.text);
}

void Pass1::Impl::Classify(Token& t) {
  // After INC and DEC a counter stands for its word.
  const bool counterWord = counterWordMode_;
  counterWordMode_ = false;
  switch (t.raw) {
    case kRawEnd:
      t.cls = kEnd;
      return;
    case kRawStep:
      t.cls = kStep;
      return;
    case kRawTime:
      t.cls = kTimeConst;
      return;
    case kRawString:
      t.cls = kString;
      return;
    case kRawJumpLabel: {
      std::string key = t.text.substr(0, kMaxLabelLength);
      t.cls = kJumpUnknown;
      if (key.empty()) {
        // A ladder network's return: the jump without a label ends the scan (step 0 is none).
        if (opt_.ladder) {
          t.cls = kStepRef;
          t.text = "0";
        }
        return;
      }
      for (std::size_t i = 0; i < labels_.size(); ++i) {
        if (labels_[i] == key) {
          t.cls = kStepRef;
          t.text = std::to_string(i + 1);
          break;
        }
      }
      return;
    }
    case kRawCompare:
      if (t.text == "<" || t.text == ">" || t.text == "<>" || t.text == "<=" || t.text == ">=")
        t.cls = kCompare;
      break;
    case kRawChar:
    case kRawCode: {
      if (t.text.size() == 1) {
        static const char* codes = "wdfabsrlqvmijuoxn";
        static const Cls classes[] = {kIf, kThen, kOthrw, kNop, kJmp, kSet, kReset, kLoad, kTo,
                                      kShift, kWith, kInc, kDec, kAnd, kOr, kExor, kNot};
        const char* p = std::strchr(codes, t.text[0]);
        if (p && *p) {
          t.cls = classes[p - codes];
        } else {
          switch (t.text[0]) {
            case '+': case '-': case '*': case '/': t.cls = kArith; break;
            case '=': t.cls = kCompare; break;
            case '(': t.cls = kOpen; break;
            case ')': t.cls = kClose; break;
            default: break;
          }
        }
      } else if (t.text[0] == 'z') {
        if (t.text.size() == 2 && t.text[1] >= '0' && t.text[1] <= '8') t.cls = kWordFn;
      } else if (t.text[0] == 'g' || t.text[0] == 'c') {
        if (const ParsedOperand* op = Parse(t.text)) {
          t.cls = kCall;
          t.op = *op;
        }
      }
      break;
    }
    case kRawOperand:
      ClassifyOperand(t, counterWord);
      break;
    case kRawSymbol: {
      const editors::AllocEntry* e = opt_.allocList ? opt_.allocList->FindSymbol(t.text) : nullptr;
      if (e) {
        std::string name = t.text;
        t.text = e->operand;
        ClassifyOperand(t, counterWord);
        if (t.cls == kNone) t.text = name;
      }
      break;
    }
  }
  counterWordMode_ = (t.cls == kInc || t.cls == kDec);
  if (t.addr) {
    // "&" stands for the operand's number as a constant; the intermediate language has no
    // constant for a two-number word, so those are refused here too.
    bool ok = KindIn(t, kAddressable) && t.op.n2 < 0;
    if (!ok) {
      ErrorText(kTxtIllegalAddress, t.line);
      t.cls = kNone;
      t.addr = false;
      return;
    }
  }
  if (t.cls == kNone) ErrorText(kTxtUnknownOperand, t.line, t.text);
}

void Pass1::Impl::Emit(const Token& t) {
  if (!passB_ || t.cls == kEnd || t.cls == kStep) return;
  bool operand = t.cls == kCall || ((t.cls == kBit || t.cls == kWord) && t.op.kind != kConstant);
  if (operand) {
    xref_ += t.text;
    xref_ += ' ';
    // Ladder programs name the network, whatever line of the letter-code text it is on.
    AppendNumber(xref_, opt_.ladder ? NetworkOf(t.line) + 1 : t.line);
    char u = t.addr ? '@' : usage_;
    if (u) xref_ += u;
    xref_ += '\n';
  }
  out_.Line(t.line);
  switch (t.cls) {
    case kCall:
      out_.Char(t.text[0]);
      out_.Number(static_cast<unsigned>(t.op.n1));
      break;
    case kBit:
    case kWord:
      // Every operand that reaches here scans as one token of the intermediate language;
      // one that does not would make the back end fail far from its line.
      {
        const std::string address = t.addr ? "@" + std::to_string(t.op.n1) : std::string();
        const std::string& text = t.addr ? address : t.text;
        Known& known = !t.addr && t.known ? *t.known : known_[text];
        if (known.written) {
          out_.Verbatim(text);
        } else if (out_.Operand(text)) {
          known.written = true;
        } else {
          ErrorText(kTxtUnknownOperand, t.line, t.text);
        }
      }
      break;
    case kCompare:
      out_.Relation(t.text == "<"    ? il::kLess
                    : t.text == ">"  ? il::kGreater
                    : t.text == "<>" ? il::kNotEqual
                    : t.text == "<=" ? il::kLessEqual
                    : t.text == "="  ? il::kEqual
                                     : il::kGreaterEqual);
      break;
    case kWordFn:
      out_.Function(static_cast<il::WordFunction>(t.text[1] - '0'));
      break;
    case kStepRef:
      out_.Number(static_cast<unsigned>(std::stoul(t.text)));
      break;
    case kTimeConst: {
      std::size_t dot = t.text.find('.');
      unsigned whole = static_cast<unsigned>(std::stoul(t.text.substr(0, dot)));
      if (dot == std::string::npos) {
        out_.Number(whole);  // seconds
      } else {
        out_.TimeConstant(whole, std::string_view(t.text).substr(dot + 1));
      }
      break;
    }
    case kString:
      break;  // refused while scanning; never reaches a program that compiles
    default:
      out_.Char(t.text[0]);
      break;
  }
  switch (t.cls) {
    case kIf: case kSet: case kReset: case kLoad: case kTo: case kShift: case kInc: case kDec:
    case kWith:
      usage_ = t.text[0];
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Reporting

void Pass1::Impl::Report(int line, const std::string& message) {
  std::string n = std::to_string(line);
  sink_->Log(CompilerText(kTxtLine) + " " + n);
  if (sink_->Failed()) throw Stop{};
  sink_->Message(opt_.moduleName + (opt_.ladder ? ".OUT(" : ".AWL(") + n + ")", true);
  sink_->Log(message + "\n");
  sink_->Message(message, true);
  sink_->Message("\r\n", true);
  ++errors_;
}

void Pass1::Impl::Error(int n, const Token* t) {
  std::string msg = CompilerText(kTxtNumberedBase + static_cast<unsigned>(n));
  if (t && (t->cls == kBit || t->cls == kWord || t->cls == kCall)) {
    std::string shown = editors::ParseOperandToString(t->text, opt_.notation);
    if (!shown.empty()) msg += " " + CompilerText(kTxtOperand) + shown;
  }
  Report(t ? t->line : line_, msg);
}

void Pass1::Impl::ErrorText(unsigned id, int line, std::string_view extra) {
  std::string msg = CompilerText(id);
  msg += extra;
  Report(line, msg);
}

// ---------------------------------------------------------------------------------------------
// Pass 1a: step labels

int Pass1::Impl::RunA() {
  errors_ = 0;
  labels_.clear();
  Rewind(false);
  Token t;
  for (Scan(t); t.raw != kRawEnd; Scan(t)) {
    if (t.raw != kRawStep) continue;
    const std::string& label = t.text;
    bool known = false;
    if (!label.empty()) {
      for (const std::string& l : labels_)
        if (l == label) known = true;
    }
    if (known) {
      ErrorText(kTxtMultiplyDefinedStep, t.line, label);
    } else if (static_cast<int>(labels_.size()) >= kMaxSteps) {
      ErrorText(kTxtTooManySteps, t.line);
    } else {
      labels_.push_back(label);
    }
  }
  lines_ = line_;
  return errors_;
}

// ---------------------------------------------------------------------------------------------
// Pass 1b

int Pass1::Impl::RunB() {
  errors_ = 0;
  out_ = il::Writer();
  xref_.clear();
  stepCounter_ = 0;
  fbTested_ = fbPresent_ = fbReadable_ = false;
  Rewind(true);
  Advance();
  if (opt_.ladder) {
    RunNetworks();
  } else if (cur_.cls == kEnd) {
    ErrorText(kTxtProgramEmpty, cur_.line);
  } else if (cur_.cls != kStep && cur_.cls != kIf && cur_.cls != kThen && cur_.cls != kOthrw) {
    Actions();
    if (cur_.cls != kEnd) Error(29, &cur_);
    CheckDepth();
  } else {
    const bool stepProgram = cur_.cls == kStep;
    // The back end takes a THEN sentence only first in a step, or as a program of its own.
    bool thenAllowed = true;
    bool thenProgram = false;
    bool refusedStep = false;
    while (cur_.cls != kEnd) {
      switch (cur_.cls) {
        case kStep:
          if (cfm_) ErrorText(kTxtNoStepsInCfm, cur_.line);
          if (stepProgram) {
            StepLabel();
            thenAllowed = true;
          } else {
            // The refused STEP still opens a step for what follows, so its THEN sentence
            // gives no second, sequence error.
            Refuse(22);
            thenAllowed = true;
            thenProgram = false;
            refusedStep = true;
          }
          break;
        case kIf:
          if (thenProgram) {
            Error(12, &cur_);
            thenProgram = false;
          }
          IfSentence();
          thenAllowed = false;
          break;
        case kThen:
          if (!thenAllowed) {
            Error(12, &cur_);
          } else if (!stepProgram && !refusedStep) {
            thenProgram = true;
          }
          thenAllowed = false;
          Part(false);
          if (cur_.cls != kStep && cur_.cls != kIf && cur_.cls != kEnd) {
            Error(27, &cur_);
            SkipPast();
          }
          break;
        default:
          Refuse(13);
          break;
      }
      CheckDepth();
    }
  }
  lines_ = line_;
  out_.Line(lines_ + 1);  // every source line ends with a line break
  int_ = out_.text();
  return errors_;
}

// A step label (a ladder network's label) numbered in its order; a label that ends the text
// is an error.
void Pass1::Impl::StepLabel() {
  ++stepCounter_;
  out_.Line(cur_.line);
  out_.Operand("#" + std::to_string(stepCounter_));
  Advance();
  if (cur_.cls == kStep) {
    Error(1, &cur_);
    Skip();
  } else if (cur_.cls == kEnd) {
    // A ladder label names no line of the letter-code text: no line, no log entry.
    if (opt_.ladder) {
      sink_->Message(CompilerText(kTxtUnexpectedEof), true);
      ++errors_;
    } else {
      ErrorText(kTxtUnexpectedEof, cur_.line);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Ladder programs: networks "IF condition actions", labels as steps, no THEN and no OTHRW.

void Pass1::Impl::RunNetworks() {
  if (cur_.cls == kEnd) {
    ErrorText(kTxtProgramEmpty, cur_.line);
    return;
  }
  while (cur_.cls != kEnd) {
    switch (cur_.cls) {
      case kStep:
        StepLabel();
        break;
      case kIf:
        IfNetwork();
        break;
      default:
        Refuse(13);
        break;
    }
    CheckDepth();
  }
}

// Unlike a sentence's IF, a network has no THEN: its actions follow the condition.
void Pass1::Impl::IfNetwork() {
  Take();  // IF
  if (cur_.cls == kNop) {
    Take();
  } else {
    // The condition alone: a TO after it is the network's coil.
    if (!Expression()) return;
    if (Type() == kWordExpr) Error(9, &cur_);
  }
  Actions();
  if (cur_.cls != kStep && cur_.cls != kIf && cur_.cls != kEnd) {
    Error(26, &cur_);
    SkipPast();
  }
}

// TO target: the network result to a one-bit operand, N before it for the inverse.
void Pass1::Impl::Coil() {
  Take();  // TO
  if (cur_.cls == kNot) Take();
  if (KindIn(cur_, kSetBits)) {
    Take();
  } else if (KindIn(cur_, kWordTargets)) {
    ExprError(14);
  } else {
    ExprError(23);
  }
}

// LOAD ( expression TO/SHIFT targets ): the bracket ends the statement.
void Pass1::Impl::BracketedLoad() {
  if (cur_.cls != kOpen) {
    Error(24, &cur_);
    Skip();
    return;
  }
  Take();
  closeEnds_ = true;
  bool ok = Expression();
  closeEnds_ = false;
  if (!ok) return;
  if (cur_.cls != kTo && cur_.cls != kShift) {
    Error(11, &cur_);
    Skip();
    return;
  }
  if (!Targets(Type(), false)) return;
  if (cur_.cls != kClose) {
    ExprError(24);
    return;
  }
  Take();
}

void Pass1::Impl::IfSentence() {
  Take();  // IF
  if (cur_.cls == kNop) {
    Take();
    if (cur_.cls != kThen) {
      Error(10, &cur_);
      return;
    }
  } else {
    bool ok = Condition();
    if (ok && cur_.cls != kThen) {
      Error(10, &cur_);
      SkipPast();
    }
    // After an error the THEN part is still checked when the skip stopped at it.
    if (cur_.cls != kThen) return;
  }
  Part(false);
  switch (cur_.cls) {
    case kStep: case kIf: case kEnd:
      return;
    case kOthrw:
      Part(true);
      return;
    default:
      Error(26, &cur_);
      SkipPast();
      return;
  }
}

// THEN or OTHRW and its part. After a NOP only the end of the sentence may follow; a THEN part
// may still be followed by its OTHRW.
void Pass1::Impl::Part(bool othrw) {
  Take();  // THEN or OTHRW
  if (cur_.cls == kNop) {
    Nop(!othrw, othrw ? 27 : 26);
    return;
  }
  Actions();
}

void Pass1::Impl::Nop(bool othrwMayFollow, int error) {
  Take();  // NOP
  const bool end = cur_.cls == kStep || cur_.cls == kIf || cur_.cls == kEnd || (othrwMayFollow && cur_.cls == kOthrw);
  if (!end) {
    Error(error, &cur_);
    SkipPast();
  }
}

// The actions of a THEN or OTHRW part, or of a ladder network. A network knows no OTHRW; it has
// coils, a bracketed LOAD and counters set with their preset, which a sentence has not.
void Pass1::Impl::Actions() {
  const bool ladder = opt_.ladder;
  auto atEnd = [&] {
    return cur_.cls == kStep || cur_.cls == kIf || cur_.cls == kEnd || (!ladder && cur_.cls == kOthrw);
  };
  if (ladder && cur_.cls == kNop) {
    Nop(false, 26);
    return;
  }
  if (atEnd() || cur_.cls == kOthrw) {
    // A network's error belongs to its own text, not to the next network's first line.
    ErrorText(kTxtEmptySentencePart, ladder && takenLine_ > 0 ? takenLine_ : cur_.line);
    return;
  }
  while (!atEnd()) {
    switch (cur_.cls) {
      case kCall:
        Take();
        while (cur_.cls == kWith) {
          Take();
          if (cur_.cls == kWord || cur_.cls == kString) {
            Take();
          } else {
            Error(7, &cur_);
            Skip();
            break;
          }
        }
        break;
      case kJmp:
        Take();
        if (cur_.cls == kStepRef) {
          Take();
          return;  // a jump ends the part
        }
        Error(8, &cur_);
        Skip();
        break;
      case kSet: {
        Take();
        if (!KindIn(cur_, kSetBits)) {
          Error(7, &cur_);
          Skip();
          break;
        }
        const bool timer = KindIn(cur_, kTimers);
        const bool counter = ladder && KindIn(cur_, {kCounter});
        Take();
        if (timer && cur_.cls == kWith) {
          timeMode_ = true;
          Take();
          if (cur_.cls == kTimeConst) {
            if (!ValidTime(cur_.text)) {
              ErrorText(kTxtInvalidTime, cur_.line);
              Skip();
            } else {
              Take();
            }
          } else if (cur_.cls == kWord) {
            Take();  // the preset operand
          } else {
            Error(7, &cur_);
            Skip();
          }
        } else if (counter && cur_.cls == kWith) {
          Take();
          if (cur_.cls == kWord || cur_.cls == kString) {
            Take();  // the counter's preset
          } else {
            Error(7, &cur_);
            Skip();
          }
        }
        break;
      }
      case kReset:
        Take();
        if (KindIn(cur_, kResetBits)) {
          Take();
        } else {
          Error(7, &cur_);
          Skip();
        }
        break;
      case kInc:
      case kDec:
        Take();
        if (KindIn(cur_, kIncDec)) {
          Take();
        } else {
          Error(17, &cur_);
          Skip();
        }
        break;
      case kLoad:
        Take();
        if (ladder)
          BracketedLoad();
        else
          LoadStatement();
        break;
      case kThen:
        Refuse(12);
        break;
      case kTo:
        if (ladder) {
          Coil();
          break;
        }
        [[fallthrough]];
      default:
        // Inside a sentence part cur_ is never THEN or OTHRW here, so this skips as Skip() does.
        Error(24, &cur_);
        SkipPast();
        break;
    }
  }
}

bool Pass1::Impl::Targets(ExprType t, bool inIf) {
  while (cur_.cls == kTo || cur_.cls == kShift) {
    bool shift = cur_.cls == kShift;
    Take();
    if (shift) {
      if (!KindIn(cur_, {kFlag, kOutput})) return ExprError(23);
      if (t == kWordExpr) return ExprError(24);
      Take();
      continue;
    }
    if (KindIn(cur_, kWordTargets)) {
      if (t == kOneBit) return ExprError(14);
      if (t == kCompareExpr) return ExprError(24);
      if (inIf) return ExprError(23);
      Take();
      if (cur_.cls == kWordFn) return ExprError(24);
    } else if (KindIn(cur_, kSetBits)) {
      if (t == kWordExpr) return ExprError(24);
      Take();
    } else {
      return ExprError(23);
    }
  }
  return true;
}

void Pass1::Impl::LoadStatement() {
  if (!Expression()) return;
  for (;;) {
    if (cur_.cls != kTo && cur_.cls != kShift) {
      Error(11, &cur_);
      Skip();
      return;
    }
    if (!Targets(Type(), false)) return;
    // Operators after a target continue the expression, which then needs targets again.
    if (cur_.cls == kArith || cur_.cls == kCompare || cur_.cls == kAnd || cur_.cls == kOr ||
        cur_.cls == kExor) {
      if (!Operators()) return;
      continue;
    }
    return;
  }
}

bool Pass1::Impl::Condition() {
  if (cur_.cls == kLoad) Take();
  for (;;) {
    if (!Expression()) return false;
    ExprType t = Type();
    if (cur_.cls == kTo || cur_.cls == kShift) {
      if (!Targets(t, true)) return false;
      if ((cur_.cls == kAnd || cur_.cls == kOr || cur_.cls == kExor) &&
          !(t == kCompareExpr && lv_[0].cmp)) {
        Take();
        continue;
      }
      return true;
    }
    if (cur_.cls == kThen && t == kWordExpr) Error(9, &cur_);
    return true;
  }
}

// ---------------------------------------------------------------------------------------------
// Expressions

bool Pass1::Impl::Open(bool oneBit, bool arith) {
  if (depth_ >= kMaxBracketDepth) return ExprError(4);
  ++depth_;
  lv_[static_cast<std::size_t>(depth_)] = Level{false, false, arith, oneBit};
  return true;
}

bool Pass1::Impl::Expression() {
  for (Level& l : lv_) l = Level{};
  wordMode_ = false;
  cmpSeen_ = false;
  if (!FirstTerm(25)) return false;
  return Operators();
}

bool Pass1::Impl::FirstTerm(int errorIfNone) {
  bool n = false;
  for (;;) {
    if (cur_.cls == kNot) {
      if (n) return ExprError(24);
      n = true;
      Take();
      continue;
    }
    if (cur_.cls == kOpen) {
      if (!Open(n, false)) return false;
      n = false;
      Take();
      continue;
    }
    break;
  }
  if (KindIn(cur_, kExprBits)) {
    Take();
    return AfterOperand();
  }
  if (cur_.cls == kWord) {
    if (n) return ExprError(24);
    WordOperand();
    Take();
    return AfterOperand();
  }
  return ExprError(errorIfNone);
}

bool Pass1::Impl::WordTerm(bool arith) {
  while (cur_.cls == kOpen) {
    if (!Open(false, arith)) return false;
    Take();
  }
  if (cur_.cls == kWord) {
    WordOperand();
    Take();
    return AfterOperand();
  }
  if (cur_.cls == kNot) return ExprError(24);
  return ExprError(17);
}

bool Pass1::Impl::AfterOperand() {
  for (;;) {
    if (cur_.cls == kWordFn) {
      if (!wordMode_) return ExprError(6);
      Take();
      continue;
    }
    if (cur_.cls == kClose) {
      if (depth_ == 0) {
        if (closeEnds_) return true;
        return ExprError(5);
      }
      Level& l = lv_[static_cast<std::size_t>(depth_)];
      if (l.arith && l.cmp) return ExprError(24);
      if (l.word) {
        if (l.cmp) {
          wordMode_ = false;  // a bracketed comparison is a one-bit value
        } else if (l.oneBit) {
          return ExprError(20);
        } else {
          lv_[static_cast<std::size_t>(depth_ - 1)].word = true;
        }
      }
      --depth_;
      Take();
      continue;
    }
    return true;
  }
}

bool Pass1::Impl::Operators() {
  for (;;) {
    switch (cur_.cls) {
      case kArith:
        if (!wordMode_) return ExprError(6);
        Take();
        if (!WordTerm(true)) return false;
        break;
      case kCompare: {
        if (!wordMode_) return ExprError(24);
        Level& l = lv_[static_cast<std::size_t>(depth_)];
        if (l.cmp) return ExprError(19);
        l.cmp = true;
        cmpSeen_ = true;
        Take();
        if (!WordTerm(false)) return false;
        break;
      }
      case kAnd:
      case kOr:
      case kExor:
        if (wordMode_) {
          Take();
          if (cur_.cls == kNot) return ExprError(24);
          if (!WordTerm(true)) return false;
        } else {
          Take();
          if (cur_.cls == kNot) Take();
          if (cur_.cls == kOpen) {
            if (!Open(true, false)) return false;
            Take();
            if (!FirstTerm(7)) return false;
          } else if (KindIn(cur_, kExprBits)) {
            // The error word is left out: the back end cannot combine a word with bits.
            Take();
            if (!AfterOperand()) return false;
          } else {
            return ExprError(16);
          }
        }
        break;
      default:
        return true;  // NOP, "(" and every other token end the expression
    }
  }
}

// ---------------------------------------------------------------------------------------------

std::string NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

Pass1::Pass1(std::string_view source, Pass1Options options, Pass1Sink* sink)
    : impl_(std::make_unique<Impl>(source, std::move(options), sink)) {}
Pass1::~Pass1() = default;
int Pass1::RunA() {
  try {
    return impl_->RunA();
  } catch (const Stop&) {
    return impl_->errors();
  }
}
int Pass1::RunB() {
  try {
    return impl_->RunB();
  } catch (const Stop&) {
    return impl_->errors();
  }
}
int Pass1::LineCount() const { return impl_->lines_; }
const std::string& Pass1::Intermediate() const { return impl_->int_; }
const std::string& Pass1::CrossReference() const { return impl_->xref_; }

}  // namespace stl
