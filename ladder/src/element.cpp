/*
 * Reads, writes, copies, tidies, searches and prints the element tree of a ladder network, and
 * registers its operands for monitoring. Loading starts from a kind byte: LDReadElement creates
 * the object for it, and that object's Read then takes its fields from the stream in an order that
 * depends on the file version. Write produces one current layout in the same field order. Operands
 * are held in display notation and converted through the host at the file boundary. ReadContext
 * and WriteContext both remember a failure, so after the first one nothing more is transferred.
 * EmitText walks the same tree to produce letter code, where an operator box opens a bracket that
 * its assignment closes.
 */
#include "ladder/element.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editors/operand.h"
#include "ladder/iec.h"
#include "ladder/pou_list.h"

namespace ladder {
namespace {

// A missing element counts as an empty operand; a box or contact in the slot never does, whatever
// it holds.
bool IsEmptyOperand(const Element* e) {
  return !e || (e->IsOperand() && static_cast<const Operand*>(e)->Text().empty());
}

// One leading sign is allowed. Emptiness is tested again after the sign is removed, so "-12"
// passes while "+" alone and "1.5" do not.
bool IsNumericConstant(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, an optional fraction and a final s or S: a time in whole or part seconds.
bool IsSecondsTime(std::string_view s) {
  // The shortest time is one digit and the suffix, as in "5s".
  if (s.size() < 2 || (s.back() != 's' && s.back() != 'S')) return false;
  s.remove_suffix(1);
  // Without a point, dot is npos and whole takes the entire text. "2.5s" gives "2" and "5"; "2.s"
  // fails because a point must be followed by digits.
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(whole) && (dot == std::string_view::npos || digits(frac));
}

// A comment inside a letter-code line must stay on that line.
std::string OneLine(std::string_view text) {
  // Each line-end character becomes one blank, so the length stays the same and "\r\n" gives two
  // blanks.
  std::string s(text);
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

std::string Stored(std::string_view display, const TextSink& sink) {
  return OperandToStored(display, sink.host());
}

}  // namespace

// --- read and write contexts -----------------------------------------------------------------

bool ReadContext::Fail(std::string what) {
  // Only the first failure sets the message, so the reported byte position belongs to the original
  // cause and not to a follow-up error. The false result lets callers fail and return in one
  // statement.
  if (error_.empty()) {
    char at[64];
    std::snprintf(at, sizeof at, " (byte %d)", static_cast<int>(stream_.GetReadPos()));
    error_ = std::move(what) + at;
  }
  return false;
}

// The gate for all typed reads: after a failure nothing more is read and the stream does not move.
// A short read is a failure, never a partial success.
bool ReadContext::Bytes(void* p, int32_t n, const char* what) {
  if (Failed()) return false;
  if (stream_.Read(p, n) != n) return Fail(std::string("The ladder file ends inside ") + what);
  return true;
}

bool ReadContext::U8(uint8_t& v) { return Bytes(&v, 1, "an element"); }

// The low byte comes first in the file whatever the machine's byte order: bytes 0x34 0x12 give
// 0x1234. On failure v keeps its old value.
bool ReadContext::I16(int16_t& v) {
  uint8_t b[2];
  if (!Bytes(b, 2, "a number")) return false;
  v = static_cast<int16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ReadContext::I32(int32_t& v) {
  uint8_t b[4];
  if (!Bytes(b, 4, "a number")) return false;
  // Each byte is made unsigned before it is shifted. A top byte of 0x80 or more, promoted to int,
  // would otherwise be shifted into the sign bit.
  v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                           (static_cast<uint32_t>(b[2]) << 16) |
                           (static_cast<uint32_t>(b[3]) << 24));
  return true;
}

// One length byte and then the characters, so at most 255 of them. A length of 0 is a valid empty
// text and reads nothing further.
bool ReadContext::ShortText(std::string& text) {
  uint8_t n = 0;
  if (!Bytes(&n, 1, "a text")) return false;
  text.resize(n);
  return n == 0 || Bytes(text.data(), n, "a text");
}

// The length is a signed 32-bit number here; zero and negative lengths both give an empty text
// without failing.
bool ReadContext::LongText(std::string& text) {
  int32_t n = 0;
  if (!I32(n)) return false;
  text.clear();
  if (n <= 0) return true;
  // The length is checked against what the file still holds before anything is allocated.
  if (n > stream_.GetSize() - stream_.GetReadPos())
    return Fail("A text length in the ladder file is larger than the file");
  text.resize(static_cast<size_t>(n));
  return Bytes(text.data(), n, "a text");
}

// Once a write has failed, ok stays false and later calls write nothing. A length of 0 touches no
// stream and only reports the state so far.
bool WriteContext::Bytes(const void* p, int32_t n) {
  if (!ok) return false;
  if (n > 0 && stream_.Write(p, n) != n) ok = false;
  return ok;
}

bool WriteContext::U8(uint8_t v) { return Bytes(&v, 1); }
bool WriteContext::I16(int16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
  return Bytes(b, 2);
}
bool WriteContext::I32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                  static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  return Bytes(b, 4);
}
// The length must fit its single byte, so a longer text is cut to its first 255 bytes.
// CommentedOperandToStored shortens the comment beforehand so that this cut does not reach the
// operand behind it.
bool WriteContext::ShortText(std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  return U8(static_cast<uint8_t>(text.size())) &&
         Bytes(text.data(), static_cast<int32_t>(text.size()));
}
bool WriteContext::LongText(std::string_view text) {
  return I32(static_cast<int32_t>(text.size())) &&
         Bytes(text.data(), static_cast<int32_t>(text.size()));
}

// A failure is only noted in ok, which lets the EmitText methods run through without testing each
// write.
void TextSink::Write(std::string_view text) {
  if (text.empty()) return;
  if (stream_.Write(text.data(), static_cast<int32_t>(text.size())) !=
      static_cast<int32_t>(text.size()))
    ok = false;
}

// The expected count includes two characters for the line end: a line "a" must report 3.
void TextSink::Line(std::string_view text) {
  if (stream_.WriteLine(text) != static_cast<int32_t>(text.size() + 2)) ok = false;
}

// Builds "(*comment*)operand" for a ShortText field. When both do not fit, the comment gives way
// and the operand stays whole.
std::string CommentedOperandToStored(std::string_view comment, std::string_view operand,
                                     const Host& host) {
  std::string op = OperandToStored(operand, host);
  if (comment.empty()) return op;
  // Room is what 255 bytes leave after the operand and the four bracket characters: an operand of
  // 10 leaves 241 for the comment. From 251 on there is no room and the comment is dropped.
  const size_t room = op.size() + 4 < 255 ? 255 - 4 - op.size() : 0;
  if (room == 0) return op;
  // The comment as typed: the reader finds its end by the operand that follows, so "(*" and
  // "*)" inside it need no escape.
  return "(*" + std::string(comment.substr(0, room)) + "*)" + op;
}

namespace {
// Whether a text is an operand as the ladder file stores it: empty, a symbol between ":" and
// ";" (each after an optional "&"), or an operand the host reads in its internal notation.
bool IsStoredOperand(std::string_view t, const Host& host) {
  // Only one "&" is skipped here. Thus "&:x;" is an operand and so is "&" alone, but ":a;b;" is
  // not a symbol, because a ";" stands before the closing one.
  if (!t.empty() && t[0] == '&') t.remove_prefix(1);
  if (t.empty()) return true;
  if (t.size() >= 2 && t.front() == ':' && t.back() == ';')
    return t.substr(1, t.size() - 2).find(';') == std::string_view::npos;
  // The converted text is thrown away; only whether the host can read the notation matters.
  std::string display;
  return host.InternalToDisplay(t, display);
}
}  // namespace

// The reverse of CommentedOperandToStored. Since a comment may itself contain "*)", the end is
// found by testing what follows each candidate.
void CommentedOperandFromStored(std::string_view text, std::string& comment,
                                std::string& operand, const Host& host) {
  comment.clear();
  // The comment ends at the first "*)" that leaves a whole operand behind it; when none does,
  // at the last one (an operand the host does not know, kept as stored).
  size_t end = std::string_view::npos;
  if (text.substr(0, 2) == "(*") {
    // The search starts at 2 so that the star of "(*" cannot serve as part of the end mark. In
    // "(*a*)b*):x;" the first end leaves "b*):x;"; if the host does not read that as an operand,
    // the second leaves the symbol ":x;", and the comment is "a*)b".
    for (size_t at = text.find("*)", 2); at != std::string_view::npos; at = text.find("*)", at + 1)) {
      end = at;
      if (IsStoredOperand(text.substr(at + 2), host)) break;
    }
  }
  // Without an opening "(*", or without any "*)" after it, the whole text is the operand and the
  // comment stays empty.
  if (end == std::string_view::npos) {
    operand = OperandToDisplay(text, host);
    return;
  }
  comment = text.substr(2, end - 2);
  operand = OperandToDisplay(text.substr(end + 2), host);
}

// --- coils -----------------------------------------------------------------------------------

bool Coil::Read(ReadContext& ctx) {
  // From version 1 on a byte holds five flag bits. Before that a 16-bit number held the negation
  // alone, so any nonzero value becomes just that flag.
  if (ctx.version >= 1) {
    uint8_t f = 0;
    if (!ctx.U8(f)) return false;
    flags_ = f & 0x1F;
  } else {
    int16_t f = 0;
    if (!ctx.I16(f)) return false;
    flags_ = f != 0 ? uint32_t{kNegated} : 0u;
  }
  std::string text;
  if (!ctx.ShortText(text)) return false;
  CommentedOperandFromStored(text, comment_, operand_, ctx.host());
  return true;
}

// Always writes the flag byte form, with the same five-bit mask that Read applies.
bool Coil::Write(WriteContext& ctx) const {
  return ctx.U8(static_cast<uint8_t>(flags_ & 0x1F)) &&
         ctx.ShortText(CommentedOperandToStored(comment_, operand_, ctx.host()));
}

// Set/reset is tested before increment/decrement, so it wins if a coil carries both. Negation then
// picks the letter within the pair: a negated set coil is "r", a reset.
std::string_view Coil::Letters() const {
  if (IsSetReset()) return IsNegated() ? "r" : "s";
  if (IsIncDec()) return IsNegated() ? "i" : "j";
  return IsNegated() ? "qn" : "q";
}

CoilList::CoilList(const CoilList& other) { *this = other; }

// Makes a deep copy, since each list owns its coils. Empty slots are copied as empty, because for
// a box the position tells which output a record belongs to.
CoilList& CoilList::operator=(const CoilList& other) {
  if (this == &other) return *this;
  coils_.clear();
  for (const auto& c : other.coils_) coils_.push_back(c ? std::make_unique<Coil>(*c) : nullptr);
  return *this;
}

// The pointer must not be null, as the result refers to the coil itself. That reference survives
// later growth of the list, which moves only the pointers.
Coil& CoilList::Add(std::unique_ptr<Coil> coil) {
  coils_.push_back(std::move(coil));
  return *coils_.back();
}

// An index past the end appends instead of failing.
Coil& CoilList::Insert(size_t i, std::unique_ptr<Coil> coil) {
  i = std::min(i, coils_.size());
  return **coils_.insert(coils_.begin() + static_cast<std::ptrdiff_t>(i), std::move(coil));
}

// Ownership passes to the caller and the coils behind it move down one place, so a loop that takes
// all of them asks for index 0 each time. An index out of range gives null and changes nothing.
std::unique_ptr<Coil> CoilList::Take(size_t i) {
  if (i >= coils_.size()) return nullptr;
  std::unique_ptr<Coil> c = std::move(coils_[i]);
  coils_.erase(coils_.begin() + static_cast<std::ptrdiff_t>(i));
  return c;
}

bool CoilList::Read(ReadContext& ctx) {
  int count = 0;
  // Versions 1 to 61 stored the count in one byte; version 0 and those from 62 on use 16 bits.
  // Choosing the wrong width would misplace everything read after it.
  if (ctx.version >= 1 && ctx.version <= 61) {
    uint8_t n = 0;
    if (!ctx.U8(n)) return false;
    count = n;
  } else {
    int16_t n = 0;
    if (!ctx.I16(n)) return false;
    count = n;
  }
  // A negative 16-bit count simply reads no coils.
  for (int i = 0; i < count; ++i) {
    auto coil = std::make_unique<Coil>();
    bool ok = coil->Read(ctx);
    coils_.push_back(std::move(coil));  // a coil whose text failed still counts
    if (!ok) return false;
  }
  return true;
}

bool CoilList::Write(WriteContext& ctx) const {
  // Empty slots are not stored: the file has no form for them.
  int16_t n = 0;
  // The count goes before the coils in the file, so the occupied slots are counted in a pass of
  // their own.
  for (const auto& c : coils_) n = static_cast<int16_t>(n + (c != nullptr));
  if (!ctx.I16(n)) return false;
  for (const auto& c : coils_)
    if (c && !c->Write(ctx)) return false;
  return true;
}

// The counter is the caller's, so numbering can run on across several lists. Coils without an
// operand use up no number.
void CoilList::Number(int& counter) {
  for (auto& c : coils_)
    if (c && !c->Operand().empty()) c->number = counter++;
}

// --- element base, factory and lists ---------------------------------------------------------

bool Element::Read(ReadContext& ctx) { return ReadOldNegation(ctx); }

// The 16-bit negation field of old layouts; any nonzero value means negated and replaces what the
// kind byte said.
bool Element::ReadOldNegation(ReadContext& ctx) {
  int16_t n = 0;
  if (!ctx.I16(n)) return false;
  negated_ = n != 0;
  return true;
}

// The default layout: the kind byte and then a 16-bit negation, matching the default Read. Classes
// with their own layout override both and call WriteKind first.
bool Element::Write(WriteContext& ctx, bool last) const {
  return WriteKind(ctx, last) && ctx.I16(negated_);
}

bool Element::WriteKind(WriteContext& ctx, bool last) const {
  return LDWriteKind(ctx, Kind(), IsNegated(), last);
}

// Packs the element code, the end-of-list mark and the negation into one byte. Readers depend on
// the mark, since a list is stored without a count.
bool LDWriteKind(WriteContext& ctx, int kind, bool negated, bool last) {
  uint8_t b = static_cast<uint8_t>(kind & kKindCodeMask);
  if (last) b |= kKindLastBit;
  if (negated) b |= kKindNegatedBit;
  return ctx.U8(b);
}

// Both plain box codes create the same class, because Box::Kind works the difference out from the
// name. The module code must set the call flag at once: Box::Read needs it before the name has
// been read.
static ElementPtr Create(int kind) {
  switch (kind) {
    case kKindOperand: return std::make_unique<Operand>();
    case kKindBox:
    case kKindFunctionBox: return std::make_unique<Box>();
    case kKindAssign: return std::make_unique<Assign>();
    case kKindModuleBox: return std::make_unique<Box>(std::string(), true);
    case kKindJump: return std::make_unique<Jump>();
    case kKindReturn: return std::make_unique<Return>();
    case kKindRung: return std::make_unique<Rung>();
    case kKindSerial: return std::make_unique<Serial>();
    case kKindParallel: return std::make_unique<Parallel>();
    case kKindContact: return std::make_unique<Contact>();
    default: return nullptr;
  }
}

// Decodes the kind byte only; the caller must still call Read on the result. An unknown code gives
// null, which callers treat as an empty slot or an end mark.
ElementPtr LDReadElement(uint8_t kindByte, ReadContext* ctx) {
  int kind = kindByte & kKindCodeMask;
  ElementPtr e = Create(kind);
  if (!e) return nullptr;
  // Old files (version 27 and older) stored every box that is no module call with code 4;
  // a box's class follows from its name when it is read (Box::Kind), so an operator box of
  // such a file is an operator box here without a second look at the stream.
  e->SetNegated((kindByte & kKindNegatedBit) != 0);
  return e;
}

// Limits recursion, so a damaged file cannot exhaust the stack. The failure paths leave depth
// raised, which has no effect because a failed context reads nothing more.
static bool Enter(ReadContext& ctx) {
  if (++ctx.depth > kMaxNesting) return ctx.Fail("The ladder file nests elements too deeply");
  return true;
}

// Success with out null means an empty slot. On a failed read, out may hold an element that is
// only partly filled.
bool ReadSingleElement(ReadContext& ctx, ElementPtr& out) {
  uint8_t kb = 0;
  if (!ctx.U8(kb)) return false;
  out = LDReadElement(kb, &ctx);
  if (!out) return true;
  if (!Enter(ctx)) return false;
  bool ok = out->Read(ctx);
  --ctx.depth;
  return ok;
}

// A missing element still takes one byte, 0x00, which ReadSingleElement turns back into null.
bool WriteSingleElement(WriteContext& ctx, const Element* e) {
  return e ? e->Write(ctx, false) : ctx.U8(0x00);
}

// Reads until a byte carries the last bit. One nesting level is charged for the whole list, not
// one for each element in it.
bool ReadElementList(ReadContext& ctx, ElementList& out) {
  if (!Enter(ctx)) return false;
  for (;;) {
    uint8_t kb = 0;
    if (!ctx.U8(kb)) return false;
    ElementPtr e = LDReadElement(kb, &ctx);
    if (e) {
      if (!e->Read(ctx)) return false;
      out.push_back(std::move(e));
    } else if (!(kb & kKindNegatedBit)) {
      out.emplace_back();  // an empty slot
    }
    // This is tested for empty slots too, since the final slot may be empty. An empty list is the
    // single byte 0xFF: no element, the negated bit set so that no slot is added, and the last bit
    // to stop.
    if (kb & kKindLastBit) break;
  }
  --ctx.depth;
  return true;
}

bool WriteElementList(WriteContext& ctx, const ElementList& list) {
  // Without this byte an empty list could not be told from one with a single empty slot, which is
  // written as the last bit alone.
  if (list.empty()) return ctx.U8(0xFF);
  for (size_t i = 0; i < list.size(); ++i) {
    bool last = i + 1 == list.size();
    bool ok = list[i] ? list[i]->Write(ctx, last) : ctx.U8(last ? kKindLastBit : 0x00);
    if (!ok) return false;
  }
  return true;
}

// Empty slots stay in place, because positions carry meaning, for example as the parameters of a
// box.
ElementList CloneList(const ElementList& list) {
  ElementList out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(e ? e->Clone() : nullptr);
  return out;
}

// --- operand ---------------------------------------------------------------------------------

bool Operand::Read(ReadContext& ctx) {
  // The old layout has a negation field and a 32-bit text length. Later ones keep the negation in
  // the kind byte, already applied by LDReadElement, and use a short text.
  if (ctx.version <= 0) {
    std::string stored;
    if (!ReadOldNegation(ctx) || !ctx.LongText(stored)) return false;
    text_ = OperandToDisplay(stored, ctx.host());
    return true;
  }
  std::string stored;
  if (!ctx.ShortText(stored)) return false;
  text_ = OperandToDisplay(stored, ctx.host());
  return true;
}

bool Operand::Write(WriteContext& ctx, bool last) const {
  return WriteKind(ctx, last) && ctx.ShortText(OperandToStored(text_, ctx.host()));
}

void Operand::EmitText(TextSink& sink) const {
  std::string_view t = text_;
  // Constants as the editor shows them (K in German, V in English) become "@" and the value.
  if (!t.empty() && (t[0] == 'K' || t[0] == 'V') && IsNumericConstant(t.substr(1))) {
    // "K100" and "V100" both give "@100", and a sign is kept: "K-5" gives "@-5". A name such as
    // "Valve" fails the number test and is written as an ordinary operand.
    sink.Write("@");
    sink.Write(t.substr(1));
  } else if (IsSecondsTime(t)) {
    // The letter code takes the bare number of seconds: "2.5s" is written as "2.5".
    sink.Write(t.substr(0, t.size() - 1));
  } else {
    sink.Write(Stored(t, sink));
  }
}

// --- box -------------------------------------------------------------------------------------

Box::Box(const Box& other)
    : Element(other),
      name_(other.name_),
      instance_(other.instance_),
      comment_(other.comment_),
      pins_(CloneList(other.pins_)),
      outputs_(other.outputs_),
      moduleCall_(other.moduleCall_),
      standalone_(other.standalone_) {}

// The kind is worked out from the name on each call. A name that starts with an operator wins over
// the module call flag, so renaming a box can change its kind and with it the layout that Write
// produces.
int Box::Kind() const {
  if (IECStartsWithOperator(name_)) return kKindBox;
  return moduleCall_ ? kKindModuleBox : kKindFunctionBox;
}

// The match is exact and case-sensitive: "GT" is a comparison, "gt" is not.
bool Box::IsCompare() const {
  static constexpr std::string_view kNames[] = {">", ">=", "<", "<=", "=", "<>",
                                                "GT", "GE", "LT", "LE", "EQ", "NE"};
  return std::find(std::begin(kNames), std::end(kNames), name_) != std::end(kNames);
}

// Goes by the host's internal name, so the test holds whatever name the display language gives the
// box.
bool Box::IsTimerOrCounter(const Host& host) const {
  std::string internal = host.BoxInternalName(name_);
  return internal == "@TIMER" || internal == "@COUNTER";
}

// Pins added later do not get the owner by themselves, which is why Refresh calls this again after
// fitting them.
void Box::SetOwner(intptr_t owner) {
  Element::SetOwner(owner);
  for (auto& p : pins_)
    if (p) p->SetOwner(owner);
}

namespace {
// Appends "???" pins or destroys pins from the end until there are n.
bool FitPins(ElementList& pins, size_t n) {
  // The first pins keep their elements and positions; only the tail grows or is cut. The result
  // tells whether the number changed.
  bool changed = false;
  while (pins.size() < n) {
    pins.push_back(std::make_unique<Operand>("???"));
    changed = true;
  }
  if (pins.size() > n) {
    pins.resize(n);
    changed = true;
  }
  return changed;
}

// The same for the output records after a function block's first output.
bool FitOutputs(CoilList& outputs, size_t n) {
  // Records are added empty and removed from the end, so the first ones keep their operands.
  bool changed = false;
  while (outputs.Size() < n) {
    outputs.Add(std::string());
    changed = true;
  }
  while (outputs.Size() > n) {
    outputs.Take(outputs.Size() - 1);
    changed = true;
  }
  return changed;
}
}  // namespace

// Names the box and fits its pins and output records by position. Returns 2 when their number
// changed and 1 otherwise. An operator takes its pin count from the operator table, any other name
// from the host's description, and without a table only the call flag and instance are settled.
int Box::ApplyText(std::string name, const Host& host) {
  name_ = std::move(name);
  IecScanner scan(name_);
  if (scan.NextToken() == kTokKeyword) {
    size_t arity = static_cast<size_t>(IECOperatorMinInputs(scan.GetCode()));
    bool changed = false;
    while (pins_.size() < arity) {
      pins_.push_back(std::make_unique<Operand>("???"));
      changed = true;
    }
    // An extensible operator may keep more inputs than its minimum. With a minimum of 2 and five
    // pins it keeps all five, while a fixed operator loses the last three.
    if (!IECIsExtensible(scan.GetCode()) && pins_.size() > arity) {
      pins_.resize(arity);
      changed = true;
    }
    return changed ? 2 : 1;
  }
  const PouDescription* d = GetPou(host);
  if (!d || !d->table) {
    // A host without descriptions still tells a function from a function block.
    switch (host.PouTypeOf(name_)) {
      case PouType::kFunction: moduleCall_ = false; break;
      case PouType::kFunctionBlock:
      case PouType::kProgram:
        moduleCall_ = true;
        if (instance_.empty()) instance_ = "???";
        break;
      case PouType::kUnknown: break;  // no description: the box stays what it was read as
    }
    return 1;
  }
  const PouType type = d->Type();
  if (type != PouType::kFunction && type != PouType::kFunctionBlock && type != PouType::kProgram)
    return 1;
  bool changed = FitPins(pins_, static_cast<size_t>(d->table->InputCount()));
  if (type == PouType::kFunction) {
    moduleCall_ = false;
    return changed ? 2 : 1;
  }
  moduleCall_ = true;
  const int outputs = d->table->OutputCount();
  // FitOutputs stands before the "||" so that it runs even when the pins have already changed. The
  // first output has no record: three outputs need two records, and one or none needs zero.
  changed = FitOutputs(outputs_, outputs > 1 ? static_cast<size_t>(outputs - 1) : 0) || changed;
  if (instance_.empty()) instance_ = "???";
  return changed ? 2 : 1;
}

bool Box::ShowsInstance(const Host& host) const {
  // A program is called without an instance. When there is no description to tell, the instance is
  // shown.
  if (Kind() != kKindModuleBox) return false;
  const PouDescription* d = GetPou(host);
  return !d || d->KindText() != "PRG";
}

namespace {
// Names are compared without regard to case; -1 means the table has no such input.
int InputIndex(const VarTable& t, const char* name) {
  for (int i = 0; i < t.InputCount(); ++i)
    if (editors::EqualsNoCase(t.GetInput(i)->Name(), name)) return i;
  return -1;
}
int OutputIndex(const VarTable& t, const char* name) {
  for (int i = 0; i < t.OutputCount(); ++i)
    if (editors::EqualsNoCase(t.GetOutput(i)->Name(), name)) return i;
  return -1;
}
}  // namespace

// Rearranges pins and records by parameter name from the old table to the current one, where
// ApplyText would go by position. The result is 1 on every path, so it does not tell whether
// anything moved.
int Box::UpdateDescription(const VarTable& old, const Host& host) {
  const PouDescription* d = Kind() == kKindBox ? nullptr : GetPou(host);
  // Matching by name makes sense only when both tables describe this very box. Otherwise, and for
  // operators, the pins are fitted by position.
  if (!d || !d->table || !editors::EqualsNoCase(d->table->GetName(), name_) ||
      !editors::EqualsNoCase(old.GetName(), name_)) {
    ApplyText(name_, host);
    return 1;
  }
  const PouType type = d->Type();
  if (type != PouType::kFunction && type != PouType::kFunctionBlock && type != PouType::kProgram) return 1;
  const VarTable& now = *d->table;
  const bool block = type != PouType::kFunction;
  // An empty first slot of a block belongs to the position and not to a parameter, so it is noted
  // here and restored after the reordering.
  const bool emptyFirst = block && !pins_.empty() && !pins_[0];
  // A pin keeps the parameter it was typed for: found by name in the new order, or gone.
  ElementList pins;
  for (int i = 0; i < now.InputCount(); ++i) {
    const int was = InputIndex(old, now.GetInput(i)->Name());
    if (was >= 0 && static_cast<size_t>(was) < pins_.size()) pins.push_back(std::move(pins_[static_cast<size_t>(was)]));
    else pins.push_back(std::make_unique<Operand>("???"));
  }
  // Whatever parameter now comes first, the slot is emptied again, and an element moved there is
  // dropped.
  if (emptyFirst && !pins.empty()) pins[0].reset();
  pins_ = std::move(pins);
  moduleCall_ = block;
  if (block) {
    // The records stand for the outputs after the first, matched by name the same way.
    std::vector<std::unique_ptr<Coil>> records;
    while (outputs_.Size() > 0) records.push_back(outputs_.Take(0));
    for (int i = 1; i < now.OutputCount(); ++i) {
      const int was = OutputIndex(old, now.GetOutput(i)->Name());
      // Record k stands for output k + 1, so an old index of 2 means record 1. A new output, or
      // one that was first and had no record, gets an index past the end and so a fresh empty
      // record.
      const size_t k = was >= 1 ? static_cast<size_t>(was - 1) : records.size();
      if (k < records.size() && records[k]) outputs_.Add(std::move(records[k]));
      else outputs_.Add(std::string());
    }
    if (instance_.empty()) instance_ = "???";
  }
  return 1;
}

namespace {
// Lies above the 16 parameter bits, so a fitted call without any parameters (0x10000) still
// differs from 0, which means not fitted.
constexpr int32_t kFittedMark = 0x10000;

// The number n of a parameter named "FU" n "_" language (or "FO" for an output); -1 otherwise.
int ParameterNumber(const char* name, const char* prefix) {
  // Reads at most three digits and wants "_" right after them. "FU33_" followed by any language
  // gives 33; "FU40_" and "FU3_" are out of range and give -1.
  if (!name || std::strncmp(name, prefix, 2) != 0) return -1;
  int n = 0, digits = 0;
  const char* p = name + 2;
  for (; *p >= '0' && *p <= '9' && digits < 3; ++p, ++digits) n = n * 10 + (*p - '0');
  return digits > 0 && *p == '_' && n >= 32 && n <= 39 ? n : -1;
}

// The parameters a reserved word names, as the description file gives them in this language.
std::unique_ptr<VarTable> FittedTable(int32_t fitted, const std::string& name, const Host& host) {
  // Rebuilds the parameter table a call was saved against from its bits: 0 to 7 for inputs 32 to
  // 39, 8 to 15 for outputs. 0x10003 gives inputs 32 and 33 and no output. The names use the
  // host's language so that UpdateDescription can match them with the description's.
  auto t = std::make_unique<VarTable>(25, name);
  const std::string lang = host.Language();
  for (int n = 32; n <= 39; ++n)
    if (fitted & (1 << (n - 32))) t->AddVariable("FU" + std::to_string(n) + "_" + lang, '$', LDCreateType(3));
  for (int n = 32; n <= 39; ++n)
    if (fitted & (1 << (n - 32 + 8))) t->AddVariable("FO" + std::to_string(n) + "_" + lang, '%', LDCreateType(3));
  return t;
}
}  // namespace

// Packs the numbers of the described parameters into one word. Inputs 32 and 33 with output 32
// give 0x10103. The order of the parameters is not recorded, only which exist.
int32_t Box::FittedParameters(const Host& host) const {
  if (Kind() != kKindModuleBox) return 0;
  const PouDescription* d = GetPou(host);
  std::string mfu, comment;
  // Only a description that came from a file, for a module whose file the host finds, counts as
  // fitted.
  if (!d || !d->table || d->file.empty() || !host.ModuleFile(name_, mfu, comment)) return 0;
  int32_t fitted = kFittedMark;
  for (int i = 0; i < d->table->InputCount(); ++i) {
    const int n = ParameterNumber(d->table->GetInput(i)->Name(), "FU");
    if (n < 0) return 0;
    fitted |= 1 << (n - 32);
  }
  for (int i = 0; i < d->table->OutputCount(); ++i) {
    const int n = ParameterNumber(d->table->GetOutput(i)->Name(), "FO");
    if (n < 0) return 0;
    fitted |= 1 << (n - 32 + 8);
  }
  return fitted;
}

// While the description still carries its previous table, pins follow their parameters by name;
// otherwise they are fitted by position.
bool Box::Refresh(const Host& host) {
  const PouDescription* d = Kind() == kKindBox ? nullptr : GetPou(host);
  if (d && d->previous) UpdateDescription(*d->previous, host);
  else ApplyText(name_, host);
  for (auto& p : pins_)
    if (p) p->Refresh(host);
  // Fitting may have created new pins, which do not know the owner yet.
  SetOwner(Owner());
  return true;
}

bool Assign::Refresh(const Host& host) { return !inner || inner->Refresh(host); }
bool Jump::Refresh(const Host& host) { return !inner || inner->Refresh(host); }
bool Return::Refresh(const Host& host) { return !inner || inner->Refresh(host); }
bool Rung::Refresh(const Host& host) {
  if (input) input->Refresh(host);
  for (auto& e : further)
    if (e) e->Refresh(host);
  return true;
}
bool Group::Refresh(const Host& host) {
  for (auto& c : children)
    if (c) c->Refresh(host);
  return true;
}

// The version 0 order: instance, counted pins, negation, name, output records. Instance and
// records exist only for a module call.
bool Box::ReadOld(ReadContext& ctx) {
  if (moduleCall_) {
    std::string stored;
    if (!ctx.LongText(stored)) return false;
    instance_ = OperandToDisplay(stored, ctx.host());
  }
  int16_t count = 0;
  if (!ctx.I16(count)) return false;
  if (!Enter(ctx)) return false;
  // The list is counted here, so the last bit of a kind byte is ignored, and each byte without a
  // known element gives an empty pin.
  for (int i = 0; i < count; ++i) {
    uint8_t kb = 0;
    if (!ctx.U8(kb)) return false;
    ElementPtr e = LDReadElement(kb, &ctx);
    if (e && !e->Read(ctx)) return false;
    pins_.push_back(std::move(e));
  }
  --ctx.depth;
  if (!ReadOldNegation(ctx)) return false;
  std::string stored;
  if (!ctx.LongText(stored)) return false;
  // Built-in boxes are stored under an internal name that begins with "@", such as "@TIMER", and
  // the host supplies the display name.
  name_ = !stored.empty() && stored[0] == '@' ? ctx.host().BoxDisplayName(stored)
                                             : OperandToDisplay(stored, ctx.host());
  return !moduleCall_ || outputs_.Read(ctx);
}

// The name comes after the pins, so the call flag from the kind byte has to decide whether an
// instance and output records are present. Fitting to the description waits until all fields have
// been read.
bool Box::Read(ReadContext& ctx) {
  if (ctx.version <= 0) return ReadOld(ctx);
  if (moduleCall_) {
    std::string stored;
    if (!ctx.ShortText(stored)) return false;
    instance_ = OperandToDisplay(stored, ctx.host());
  }
  if (!ReadElementList(ctx, pins_)) return false;
  std::string stored;
  if (!ctx.ShortText(stored)) return false;
  std::string name = !stored.empty() && stored[0] == '@' ? ctx.host().BoxDisplayName(stored)
                                                         : OperandToDisplay(stored, ctx.host());
  int32_t fitted = 0;
  if (moduleCall_) {
    if (!outputs_.Read(ctx)) return false;
    // The fitted word exists from version 54 on and only for calls. Older files leave it 0, so
    // they take the positional route below.
    if (ctx.version >= 54 && !ctx.I32(fitted)) return false;
  }
  if (ctx.version >= 141 && !ctx.ShortText(comment_)) return false;
  // Saved against other parameters than the description has now: each pin and record goes
  // to its parameter, as when the description changes while the program is open.
  if (fitted & kFittedMark) {
    // The name must be set first, since both FittedParameters and UpdateDescription look the
    // description up by it.
    name_ = name;
    const int32_t now = FittedParameters(ctx.host());
    // When the parameters are the same as at saving, or the module is not fitted now, the
    // positional route below is used instead.
    if (now != 0 && now != fitted) {
      UpdateDescription(*FittedTable(fitted, name, ctx.host()), ctx.host());
      ctx.refitted = true;
      return true;
    }
  }
  // A call saved before its module had a description file, fitted now to the file's
  // parameters: the program shown is not the one stored. (Without a file the pins only wait,
  // by position, for one to come.)
  if (ApplyText(std::move(name), ctx.host()) == 2 && FittedParameters(ctx.host()) != 0) ctx.refitted = true;
  return true;
}

// Keeps the field order that Read expects. Instance, records and fitted word depend on Kind and
// not on the call flag, because the kind byte written first is what tells the reader whether to
// expect them.
bool Box::Write(WriteContext& ctx, bool last) const {
  int kind = Kind();
  if (!WriteKind(ctx, last)) return false;
  if (kind == kKindModuleBox && !ctx.ShortText(OperandToStored(instance_, ctx.host())))
    return false;
  if (!WriteElementList(ctx, pins_)) return false;
  // Operators, timers and counters are stored by internal name, so the file does not depend on the
  // display language.
  std::string name = kind == kKindBox || IsTimerOrCounter(ctx.host())
                         ? ctx.host().BoxInternalName(name_)
                         : OperandToStored(name_, ctx.host());
  if (!ctx.ShortText(name)) return false;
  if (kind == kKindModuleBox && (!outputs_.Write(ctx) || !ctx.I32(FittedParameters(ctx.host())))) return false;
  return ctx.ShortText(comment_);
}

// Only an operator can close up its gaps, since its inputs form a plain list. In other boxes the
// position names the parameter, so an empty pin has to stay.
void Box::Normalize() {
  if (Kind() == kKindBox)
    pins_.erase(std::remove(pins_.begin(), pins_.end(), nullptr), pins_.end());
  for (auto& p : pins_)
    if (p) p->Normalize();
}

// Each kind of box has its own letter-code form. A function box writes nothing, and neither does
// an operator without a letter code.
void Box::EmitText(TextSink& sink) const {
  int kind = Kind();
  if (kind == kKindBox) {
    IecScanner scan(name_);
    scan.NextToken();
    std::string after;
    switch (scan.GetCode()) {
      // The text chosen here follows the first pin: pins a and b with code 98 give "l(", a, " u",
      // b. For these four codes it is the operator's own name.
      case 11: case 12: case 13: case 14: after = name_; break;
      case 98: after = " u"; break;
      case 99: after = " o"; break;
      case 100: after = " x"; break;
      case 65: after = " "; break;
      case 131: after = " z3"; break;
      case 132: after = " z4"; break;
      case 133: after = " z1"; break;
      case 134: after = " z2"; break;
      case 155: after = " z0"; break;
      case 156: after = " z5"; break;
      case 157: after = " z6"; break;
      case 158: after = " z8"; break;
      case 159: after = " z7"; break;
      default: return;  // no letter code for this operator
    }
    // The bracket is left open on purpose: Assign::EmitText adds the target operands and the
    // closing bracket.
    sink.Write("l(");
    for (size_t i = 0; i < pins_.size(); ++i) {
      if (pins_[i]) pins_[i]->EmitText(sink);
      if (i == 0) sink.Write(after);
    }
    return;  // the assignment closes the bracket
  }
  if (kind == kKindFunctionBox) return;
  if (IsCompare()) {
    sink.Write("(");
    for (size_t i = 0; i < pins_.size(); ++i) {
      if (pins_[i]) pins_[i]->EmitText(sink);
      if (i == 1) sink.Write(name_);
    }
    // The name normally follows the second pin; with fewer pins the loop never reached that place,
    // so it is written here.
    if (pins_.size() < 2) sink.Write(name_);
    sink.Line(")");
    return;
  }
  if (IsTimerOrCounter(sink.host())) {
    // A timer or counter is started by its instance, followed by at most one "m" line from the
    // first pin. An empty first pin gives an empty line instead.
    sink.Line("s" + Stored(instance_, sink));
    if (!pins_.empty()) {
      if (IsEmptyOperand(pins_[0].get())) {
        sink.Line();
      } else {
        sink.Write("m");
        pins_[0]->EmitText(sink);
        sink.Line();
      }
    }
    return;
  }
  sink.Line(Stored(name_, sink));
  for (size_t k = 0; k < pins_.size(); ++k) {
    const Element* pin = pins_[k].get();
    if (!IsEmptyOperand(pin)) {
      sink.Write("m");
      pin->EmitText(sink);
      sink.Line();
      continue;
    }
    // Parameters are told apart by their order, so a gap can be bridged only if the next pin is a
    // filled operand. Otherwise the list ends here and later pins are not written.
    const Element* next = k + 1 < pins_.size() ? pins_[k + 1].get() : nullptr;
    if (next && next->IsOperand() && !IsEmptyOperand(next)) {
      // The placeholder numbers positions from 32: an empty second pin (k = 1) gives "mO33".
      sink.Line("mO" + std::to_string(k + 32));
      continue;
    }
    break;
  }
  for (size_t c = 0; c < outputs_.Size(); ++c) {
    const Coil* coil = outputs_.At(c);
    if (!coil || coil->Operand().empty()) continue;
    sink.Write("l(");
    // Record 0 stands for the second output and therefore reads O33. O32 is written by
    // Assign::EmitText from the coils of the assignment.
    sink.Write("O" + std::to_string(c + 33) + " q");
    sink.Write(Stored(coil->Operand(), sink));
    sink.Line(")");
  }
}

// --- assignment, jump, return ----------------------------------------------------------------

Assign::Assign(const Assign& other)
    : Element(other), inner(other.inner ? other.inner->Clone() : nullptr), coils(other.coils) {}

// The negation field of old files stands between the inner element and the coils, so it has to be
// consumed at this point.
bool Assign::Read(ReadContext& ctx) {
  if (!ReadSingleElement(ctx, inner)) return false;
  if (ctx.version <= 0 && !ReadOldNegation(ctx)) return false;
  return coils.Read(ctx);
}

bool Assign::Write(WriteContext& ctx, bool last) const {
  return WriteKind(ctx, last) && WriteSingleElement(ctx, inner.get()) && coils.Write(ctx);
}

// Completes what the inner box began. For an operator box it adds the targets and closes the
// bracket; for a module call it writes a separate load for each coil.
void Assign::EmitText(TextSink& sink) const {
  if (inner) inner->EmitText(sink);
  const Box* box = inner && inner->IsBox() ? static_cast<const Box*>(inner.get()) : nullptr;
  bool moduleCall = box && box->Kind() == kKindModuleBox;
  if (!moduleCall || box->IsCompare()) {
    for (size_t i = 0; i < coils.Size(); ++i) {
      const Coil* c = coils.At(i);
      if (!c || c->Operand().empty()) break;
      sink.Write(" q");
      sink.Write(Stored(c->Operand(), sink));
    }
    sink.Line(")");
    return;
  }
  // A timer or counter has no output word to load, so its coils give no lines.
  if (box->IsTimerOrCounter(sink.host())) return;
  for (size_t i = 0; i < coils.Size(); ++i) {
    const Coil* c = coils.At(i);
    if (!c || c->Operand().empty()) break;
    sink.Write("l(");
    // The first coil takes the first output, O32, the next one O33. The first coil without an
    // operand ends the loop.
    sink.Write("O" + std::to_string(i + 32) + " q");
    sink.Write(Stored(c->Operand(), sink));
    sink.Line(")");
  }
}

void Assign::Normalize() {
  if (inner) inner->Normalize();
}

void Assign::SetOwner(intptr_t owner) {
  Element::SetOwner(owner);
  if (inner) inner->SetOwner(owner);
}

Jump::Jump(const Jump& other)
    : Element(other), label(other.label), inner(other.inner ? other.inner->Clone() : nullptr) {}

// Only the width of the label's length differs between old and newer files; the inner element
// follows in both.
bool Jump::Read(ReadContext& ctx) {
  bool ok = ctx.version <= 0 ? ctx.LongText(label) : ctx.ShortText(label);
  return ok && ReadSingleElement(ctx, inner);
}

bool Jump::Write(WriteContext& ctx, bool last) const {
  return WriteKind(ctx, last) && ctx.ShortText(label) && WriteSingleElement(ctx, inner.get());
}

void Jump::SetOwner(intptr_t owner) {
  Element::SetOwner(owner);
  if (inner) inner->SetOwner(owner);
}

Return::Return(const Return& other)
    : Element(other), inner(other.inner ? other.inner->Clone() : nullptr) {}

bool Return::Read(ReadContext& ctx) { return ReadSingleElement(ctx, inner); }

bool Return::Write(WriteContext& ctx, bool last) const {
  return WriteKind(ctx, last) && WriteSingleElement(ctx, inner.get());
}

void Return::SetOwner(intptr_t owner) {
  Element::SetOwner(owner);
  if (inner) inner->SetOwner(owner);
}

// --- rung ------------------------------------------------------------------------------------

Rung::Rung(const Rung& other)
    : Element(other),
      input(other.input ? other.input->Clone() : nullptr),
      further(CloneList(other.further)),
      coils(other.coils) {}

bool Rung::Read(ReadContext& ctx) {
  if (ctx.version >= 14) {
    if (!ReadElementList(ctx, further)) return false;
    for (auto& e : further) {
      if (!e) continue;
      // The standalone mark is not in the file. It follows from a box standing below the coils,
      // directly or inside an assignment, so it is set again on each load.
      if (e->IsBox()) e->SetStandalone(true);
      if (e->IsAssign()) {
        auto* a = static_cast<Assign*>(e.get());
        if (a->inner && a->inner->IsBox()) a->inner->SetStandalone(true);
      }
    }
  }
  return ReadSingleElement(ctx, input) && coils.Read(ctx);
}

bool Rung::Write(WriteContext& ctx, bool last) const {
  return WriteKind(ctx, last) && WriteElementList(ctx, further) &&
         WriteSingleElement(ctx, input.get()) && coils.Write(ctx);
}

bool Rung::HasContent() const {
  return (input && input->HasContent()) || !further.empty() || coils.Size() > 0;
}

// Writes the condition, then the coils, then the elements below them. A jump or return held in the
// last coil is put off to the very end, so that everything else in the rung comes before it.
void Rung::EmitText(TextSink& sink) const {
  sink.Write("w");
  if (input) input->EmitText(sink);
  else sink.Line("a");
  size_t n = coils.Size();
  const Coil* lastCoil = n ? coils.At(n - 1) : nullptr;
  bool lastIsJump = lastCoil && lastCoil->HasFlags(Coil::kJump);
  bool skipLast = lastCoil && lastCoil->HasFlags(Coil::kJump | Coil::kReturn);
  for (size_t i = 0; i < n; ++i) {
    const Coil* c = coils.At(i);
    if (!c || (i + 1 == n && skipLast)) continue;
    std::string line(c->Letters());
    line += ' ';
    line += Stored(c->Operand(), sink);
    // The quotation mark is opened and not closed: the comment runs to the end of the line, which
    // is why OneLine removes line ends from it.
    if (!c->GetComment().empty()) line += " \"" + OneLine(c->GetComment());
    sink.Line(line);
  }
  for (const auto& e : further)
    if (e) e->EmitText(sink);
  // For a jump, the operand of the last coil is the label. It is written as it stands, without
  // conversion to the stored notation.
  if (lastIsJump) sink.Line("b " + lastCoil->Operand() + ";");
  else if (skipLast) sink.Line("b;");  // the return: a jump without a label
}

namespace {
// The inner element of an assignment, jump or return; none for other kinds.
Element* InnerOf(Element& e) {
  switch (e.Kind()) {
    case kKindAssign: return static_cast<Assign&>(e).inner.get();
    case kKindJump: return static_cast<Jump&>(e).inner.get();
    case kKindReturn: return static_cast<Return&>(e).inner.get();
    default: return nullptr;
  }
}

bool IsGroup(const Element* e) {
  return e && (e->Kind() == kKindSerial || e->Kind() == kKindParallel);
}
}  // namespace

void Rung::Normalize() {
  // Below the coils stand only boxes with their enable row, and assignments, jumps and
  // returns of such boxes.
  for (auto it = further.begin(); it != further.end();) {
    Element* e = it->get();
    bool keep = true;
    if (!e) {
      // An empty slot is kept, so the elements after it stay where they are.
      keep = true;
    } else if (e->IsBox()) {
      keep = e->IsStandalone();
    } else if (e->Kind() == kKindAssign || e->Kind() == kKindJump || e->Kind() == kKindReturn) {
      Element* inner = InnerOf(*e);
      keep = !inner || inner->IsBox();
      // Marked here as in Read, so that a box moved below the coils by editing is treated the same
      // as a loaded one.
      if (inner && inner->IsBox()) inner->SetStandalone(true);
    } else {
      keep = false;
    }
    // erase returns the element after the removed one, so the loop must not step forward in that
    // case.
    it = keep ? it + 1 : further.erase(it);
  }
  for (auto& e : further)
    if (e) e->Normalize();
  if (IsGroup(input.get())) input->Normalize();
  // A group with one child is replaced by that child, again and again, since the child may be a
  // group too. An empty group leaves no input. Moving the child takes it out of the group before
  // the group is destroyed.
  while (IsGroup(input.get())) {
    auto& kids = static_cast<Group&>(*input).children;
    if (kids.empty()) input.reset();
    else if (kids.size() == 1) input = std::move(kids.front());
    else break;
  }
}

void Rung::SetOwner(intptr_t owner) {
  Element::SetOwner(owner);
  if (input) input->SetOwner(owner);
  for (auto& e : further)
    if (e) e->SetOwner(owner);
}

// --- groups and contacts ---------------------------------------------------------------------

bool Group::Read(ReadContext& ctx) { return ReadElementList(ctx, children); }

bool Group::Write(WriteContext& ctx, bool last) const {
  return WriteKind(ctx, last) && WriteElementList(ctx, children);
}

namespace {
// A NOP contact, or a group of nothing but them: no operand, which the compiler takes only as a
// network's whole condition. Anywhere else it drops out of the AND or OR around it, as the
// compiler's own rule for an absent operand has it.
bool IsNop(const Element* e) {
  if (!e) return false;
  if (e->IsContact()) return static_cast<const Contact&>(*e).Operand() == "NOP";
  if (e->Kind() != kKindSerial && e->Kind() != kKindParallel) return false;
  // A group with no children, or with empty slots only, is not a NOP; at least one real NOP has to
  // be found.
  bool any = false;
  for (const auto& c : static_cast<const Group&>(*e).children) {
    if (!c) continue;
    if (!IsNop(c.get())) return false;
    any = true;
  }
  return any;
}
}  // namespace

void Group::EmitText(TextSink& sink) const {
  if (IsNop(this)) {
    sink.Line("a");
    return;
  }
  sink.Write("(");
  // Tracks the first child actually written, not the first index. With a NOP or an empty slot in
  // front, a connector would otherwise open the bracket.
  bool first = true;
  for (const auto& c : children) {
    // An empty slot writes no connector: "u" twice would be a statement of its own.
    if (!c || IsNop(c.get())) continue;
    if (!first) sink.Write(Connector());
    first = false;
    c->EmitText(sink);
  }
  sink.Line(")");
}

// Flattens nested groups: an empty one disappears, and one with a single child or of the same kind
// as this group is replaced by its children. Empty slots stay.
void Group::Normalize() {
  for (size_t i = 0; i < children.size();) {
    Element* c = children[i].get();
    if (!c) {
      ++i;
    } else if (c->IsBox()) {
      auto& pins = static_cast<Box*>(c)->Pins();
      // A box whose first pin is empty is left alone. Normalizing an operator box would remove
      // that slot and shift its other pins forward.
      if (!pins.empty() && pins[0]) c->Normalize();
      ++i;
    } else if (IsGroup(c)) {
      // The inner group is tidied first, so the number of children tested below is final.
      c->Normalize();
      auto& kids = static_cast<Group*>(c)->children;
      if (kids.empty()) {
        // The index stays, because the next child has moved into this place.
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (kids.size() == 1 || c->Kind() == Kind()) {
        // The inner children take the group's place and are not visited again.
        ElementList moved = std::move(kids);
        // The children were moved out beforehand because this erase destroys the group that held
        // them, and with it the list that kids refers to.
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        const size_t n = moved.size();
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(i),
                        std::make_move_iterator(moved.begin()),
                        std::make_move_iterator(moved.end()));
        // A series of A, (B, C), D becomes A, B, C, D; the index goes from 1 to 3 and continues at
        // D.
        i += n;
      } else {
        ++i;
      }
    } else {
      c->Normalize();
      ++i;
    }
  }
}

void Group::SetOwner(intptr_t owner) {
  Element::SetOwner(owner);
  for (auto& c : children)
    if (c) c->SetOwner(owner);
}

// The negation is not read here, as it came with the kind byte.
bool Contact::Read(ReadContext& ctx) {
  std::string text;
  if (!ctx.ShortText(text)) return false;
  CommentedOperandFromStored(text, comment_, operand_, ctx.host());
  return true;
}

bool Contact::Write(WriteContext& ctx, bool last) const {
  return WriteKind(ctx, last) &&
         ctx.ShortText(CommentedOperandToStored(comment_, operand_, ctx.host()));
}

void Contact::EmitText(TextSink& sink) const {
  if (operand_ == "NOP") {
    sink.Line("a");
    return;
  }
  // A plain contact line starts with a blank, a negated one with "n ". The comment follows an
  // opening quotation mark and fills the rest of the line.
  std::string line = IsNegated() ? "n " : " ";
  line += Stored(operand_, sink);
  if (!comment_.empty()) line += " \"" + OneLine(comment_);
  sink.Line(line);
}

// --- searches --------------------------------------------------------------------------------

static bool Uses(const Element* e, const SearchRequest& r) { return e && e->UsesOperand(r); }
static bool Uses(const ElementList& list, const SearchRequest& r) {
  for (const auto& e : list)
    if (Uses(e.get(), r)) return true;
  return false;
}

bool CoilList::UsesOperand(const SearchRequest& request) const {
  for (const auto& c : coils_)
    if (c && LDMatchText(c->Operand(), request)) return true;
  return false;
}

bool Operand::UsesOperand(const SearchRequest& r) const { return LDMatchText(text_, r); }
bool Contact::UsesOperand(const SearchRequest& r) const { return LDMatchText(operand_, r); }
// Looks at the instance, the pins and the output records; neither the box name nor the comment is
// searched.
bool Box::UsesOperand(const SearchRequest& r) const {
  return LDMatchText(instance_, r) || Uses(pins_, r) || outputs_.UsesOperand(r);
}
bool Assign::UsesOperand(const SearchRequest& r) const {
  return Uses(inner.get(), r) || coils.UsesOperand(r);
}
// The label is matched like an operand, so a search also finds jumps to it.
bool Jump::UsesOperand(const SearchRequest& r) const {
  return LDMatchText(label, r) || Uses(inner.get(), r);
}
bool Return::UsesOperand(const SearchRequest& r) const { return Uses(inner.get(), r); }
bool Rung::UsesOperand(const SearchRequest& r) const {
  return Uses(input.get(), r) || Uses(further, r) || coils.UsesOperand(r);
}
bool Group::UsesOperand(const SearchRequest& r) const { return Uses(children, r); }

// --- monitor items ---------------------------------------------------------------------------

static void Register(Element* e, WatchList& list, const Host& host) {
  if (e) e->RegisterMonitor(list, host);
}

// The text a monitor item is made from: a constant in its internal form, whatever the display
// notation calls it ("V100" in English, "K100" in German), so that its value is known at once.
static std::unique_ptr<WatchItem> CreateItem(std::unique_ptr<DataType> type, const std::string& text,
                                             const Host& host) {
  // An internal form that starts with "@" replaces the display text; any other operand is passed
  // on as typed.
  std::string internal;
  if (host.IsAbsoluteOperand(text, internal) && internal.size() > 1 && internal[0] == '@')
    return LDCreateWatchItem(std::move(type), internal);
  return LDCreateWatchItem(std::move(type), text);
}

void CoilList::RegisterMonitor(WatchList& list, const Host& host) {
  for (auto& c : coils_) {
    // An output record left empty watches nothing.
    if (!c || c->HasFlags(Coil::kJump | Coil::kReturn) || c->Operand().empty()) continue;
    std::string absolute;
    // The second character of the resolved address decides: with a "W" there, as in "MW10", the
    // item gets type 3, otherwise type 0. An operand that cannot be resolved is also type 0.
    bool word = host.ResolveOperand(c->Operand(), absolute) && absolute.size() > 1 &&
                absolute[1] == 'W';
    auto item = CreateItem(LDCreateType(word ? 3 : 0), c->Operand(), host);
    item->SetFlag(WatchItem::kCoil, true);
    // The coil keeps only a plain pointer while the list takes ownership, so the pointer is good
    // only as long as the list holds the item.
    c->monitor = item.get();
    list.Add(std::move(item));
  }
}

void Operand::RegisterMonitor(WatchList& list, const Host& host) {
  std::string absolute;
  const bool word = host.ResolveOperand(text_, absolute) && absolute.size() > 1 && absolute[1] == 'W';
  auto item = CreateItem(LDCreateType(word ? 3 : 0), text_, host);
  monitor = item.get();
  list.Add(std::move(item));
}

void Box::RegisterMonitor(WatchList& list, const Host& host) {
  // Neither this box nor its pins are watched.
  if (name_ == "INDEXOF") return;
  // Clears pointers from an earlier registration, since the branches below fill only some of the
  // slots.
  for (WatchItem*& m : monitors) m = nullptr;
  if (IsCompare()) {
    // At most the first three pins get a slot. A pin that holds no operand still adds an item,
    // with an empty text, so that slot i always belongs to pin i.
    for (size_t i = 0; i < 3 && i < pins_.size(); ++i) {
      const Element* pin = pins_[i].get();
      const std::string text = pin && pin->IsOperand() ? static_cast<const Operand&>(*pin).Text() : std::string();
      // Compared as words of the operands' width.
      auto item = CreateItem(LDCreateType(3), text, host);
      monitors[i] = item.get();
      list.Add(std::move(item));
    }
    // The item of pin 0 stays in the list but leaves its slot.
    monitors[0] = nullptr;
  } else if (Kind() == kKindModuleBox) {
    // The first slot watches the first output: the instance, a point and the output's name; a
    // timer or counter without a named output, its own status.
    const std::string out = host.PouOutputName(name_, 0);
    // Both names are needed: instance "T1" with output "Q" gives "T1.Q". Without an instance name
    // nothing is added for the first slot.
    if (!instance_.empty() && (!out.empty() || IsTimerOrCounter(host))) {
      auto item = LDCreateWatchItem(LDCreateType(0), out.empty() ? instance_ : instance_ + "." + out);
      monitors[0] = item.get();
      list.Add(std::move(item));
    }
  }
  if (Kind() == kKindModuleBox || IsCompare()) outputs_.RegisterMonitor(list, host);
  // Pins register themselves as well, so an operand pin of a comparison has its own item besides
  // the one in the slot above.
  for (ElementPtr& pin : pins_) Register(pin.get(), list, host);
}

void Contact::RegisterMonitor(WatchList& list, const Host& host) {
  auto item = CreateItem(LDCreateType(0), operand_, host);
  monitor = item.get();
  list.Add(std::move(item));
}

void Assign::RegisterMonitor(WatchList& list, const Host& host) {
  Register(inner.get(), list, host);
  coils.RegisterMonitor(list, host);
}
void Jump::RegisterMonitor(WatchList& list, const Host& host) { Register(inner.get(), list, host); }
void Return::RegisterMonitor(WatchList& list, const Host& host) {
  Register(inner.get(), list, host);
}
// Registers the condition, then the elements below the coils, then the coils, which sets the order
// of the items in the list.
void Rung::RegisterMonitor(WatchList& list, const Host& host) {
  Register(input.get(), list, host);
  for (auto& e : further) Register(e.get(), list, host);
  coils.RegisterMonitor(list, host);
}
void Group::RegisterMonitor(WatchList& list, const Host& host) {
  for (auto& c : children) Register(c.get(), list, host);
}

}  // namespace ladder
