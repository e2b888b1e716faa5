/*
 * Answers the ladder code's questions about operands, modules and box names, and converts their
 * text between display, internal and stored form. A text is usually tried as an absolute operand
 * first and as a symbol or literal text after that. BoxDisplayName and BoxInternalName form one
 * pair of opposite conversions, OperandToStored and OperandToDisplay another, so a change to one
 * side needs the matching change on the other. Host methods ask for the display notation at each
 * call, and lookups that need a project find nothing while none is open.
 */
#include "ladder/host.h"

#include <algorithm>

#include "core/project.h"
#include "core/services.h"
#include "editors/alloclist.h"
#include "editors/operand.h"
#include "editors/project_glue.h"
#include "editors/stl_notation.h"
#include "ladder/iec.h"
#include "ladder/pou_list.h"

namespace ladder {
namespace {

constexpr std::string_view kTimer = "Timer", kCounter = "Counter";
constexpr std::string_view kCompareNames[] = {"<", "<=", ">", ">=", "=", "<>"};

// Empty text is refused, so a module word without a number does not pass as a module call.
bool AllDigits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const editors::AllocEntry* FindListedOperand(const editors::CAllocList& list, std::string_view internal) {
  if (const editors::AllocEntry* e = list.FindOperand(internal)) return e;
  // The list compares its texts as texts; a number with leading zeros still names the same
  // operand, so the kind and numbers decide.
  editors::ParsedOperand p;
  // Parsing uses the list's own notation, which need not be assumed equal to the display notation.
  if (internal.empty() || !editors::ParseOperand(internal, &p, list.Notation())) return nullptr;
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    const editors::AllocEntry* e = list.GetAt(static_cast<std::ptrdiff_t>(i));
    if (e && e->valid && e->kind == p.kind && e->n1 == p.n1 && e->n2 == p.n2 && e->n3 == p.n3) return e;
  }
  return nullptr;
}

int Host::Notation() const { return editors::DisplayNotation(); }

// True only if the text is valid in the current notation and also converts to something non-empty.
bool Host::IsAbsoluteOperand(std::string_view display, std::string& internal) const {
  if (display.empty() || !editors::IsValidDisplayOperand(display, Notation())) return false;
  internal = editors::OperandToInternalString(display, Notation());
  return !internal.empty();
}

// The output is written only on success, so a caller's text survives a failure.
bool Host::InternalToDisplay(std::string_view internal, std::string& display) const {
  std::string d = editors::ParseOperandToString(internal, Notation());
  if (d.empty()) return false;
  display = std::move(d);
  return true;
}

// Tries versions 1 to 9 and returns the first selected one. If none is selected the highest
// version found wins: with 2 and 4 present, the result is 4.
const core::ModuleEntry* Host::FindModuleOf(std::string_view operand) const {
  if (!core::IsProjectOpen()) return nullptr;
  const std::string internal = editors::OperandToInternalString(operand, Notation());
  editors::ParsedOperand p;
  if (internal.empty() || !editors::ParseOperand(internal, &p, Notation())) return nullptr;
  if (p.kind != editors::kCfmCall && p.kind != editors::kCmpCall) return nullptr;
  const int kind = p.kind == editors::kCfmCall ? core::kKindCfm : core::kKindCmp;
  const core::ModuleEntry* last = nullptr;
  for (int version = 1; version <= 9; ++version) {
    const core::ModuleEntry* m = core::GetProject().FindModule(-1, kind, p.n1, version);
    if (!m) continue;
    if (m->selected) return m;
    last = m;
  }
  return last;
}

bool Host::ModuleFile(std::string_view operand, std::string& mfuPath, std::string& comment) const {
  const core::ModuleEntry* m = FindModuleOf(operand);
  if (!m) return false;
  mfuPath = core::GetProject().GetModuleMfuPath(*m);
  comment = m->comment;
  return true;
}

std::string Host::Language() const {
  // Without a language callback the code stays empty, and empty becomes GB.
  std::string code = core::App().language ? core::App().language() : std::string();
  return code.empty() ? "GB" : code;
}

const editors::CAllocList* Host::AllocList() const {
  return core::IsProjectOpen() ? editors::GetAllocList(&core::GetProject()) : nullptr;
}

// Works in both directions: an absolute operand yields its symbol, a symbol yields its operand in
// display form. On failure neither output is touched.
bool Host::LookupOperand(std::string_view text, std::string& other, std::string& comment) const {
  const editors::CAllocList* list = AllocList();
  if (!list || text.empty()) return false;
  std::string internal;
  const bool absolute = IsAbsoluteOperand(text, internal);
  const editors::AllocEntry* e = absolute ? FindListedOperand(*list, internal) : list->FindSymbol(text);
  if (!e) return false;
  // InternalToDisplay leaves its output alone when it fails, so without this clearing the caller's
  // old text would pass as the answer.
  other.clear();
  if (absolute) other = e->symbol;
  else InternalToDisplay(e->operand, other);
  comment = e->comment;
  return true;
}

// Keyword index i means the same keyword in every notation: column 0 holds the internal text,
// column Notation() the displayed one.
std::string Host::BoxDisplayName(std::string_view internal) const {
  if (internal == "@COUNTER") return std::string(kCounter);
  if (internal == "@TIMER") return std::string(kTimer);
  // Drops the leading character, normally the @ that BoxInternalName puts there. The test for
  // empty is needed because substr(1) on an empty view throws.
  std::string_view rest = internal.substr(internal.empty() ? 0 : 1);
  for (int i = 0; i < editors::kStlKeywordCount; ++i)
    if (editors::StlKeywordText(0, i) == rest)
      return std::string(editors::StlKeywordText(Notation(), i));
  // A module call: its kind's code and number, shown with the kind's word.
  if (rest.size() > 1 && (rest[0] == 'c' || rest[0] == 'g') && AllDigits(rest.substr(1)))
    for (int i = 0; i < editors::kStlKeywordCount; ++i)
      if (editors::StlKeywordText(0, i) == rest.substr(0, 1))
        return std::string(editors::StlKeywordText(Notation(), i)) + std::string(rest.substr(1));
  return std::string(rest);
}

std::string Host::BoxInternalName(std::string_view display) const {
  if (editors::EqualsNoCase(display, kCounter)) return "@COUNTER";
  if (editors::EqualsNoCase(display, kTimer)) return "@TIMER";
  // The whole name must be the keyword: a prefix match would store ORN as OR and NOT as N.
  for (int i = 0; i < editors::kStlKeywordCount; ++i)
    if (editors::EqualsNoCase(display, editors::StlKeywordText(Notation(), i)))
      return "@" + std::string(editors::StlKeywordText(0, i));
  // A module call (CMP5, German BAP5) has one name in both languages: its code and number.
  for (int i = 0; i < editors::kStlKeywordCount; ++i) {
    const std::string_view code = editors::StlKeywordText(0, i);
    if (code != "c" && code != "g") continue;
    const std::string_view word = editors::StlKeywordText(Notation(), i);
    // The length test demands at least one character after the word and keeps the second substr
    // within range.
    if (display.size() > word.size() && editors::EqualsNoCase(display.substr(0, word.size()), word) &&
        AllDigits(display.substr(word.size())))
      return "@" + std::string(code) + std::string(display.substr(word.size()));
  }
  // An unknown name is kept as typed behind the @, and BoxDisplayName then removes only that sign.
  return "@" + std::string(display);
}

// Symbols are refused here. On success the caller gets the text as typed, not the internal form.
bool Host::ResolveOperand(std::string_view text, std::string& absolute) const {
  std::string internal;
  if (!IsAbsoluteOperand(text, internal)) return false;
  absolute = std::string(text);
  return true;
}

// Compares exactly, including case, unlike BoxInternalName.
PouType Host::PouTypeOf(std::string_view name) const {
  for (auto c : kCompareNames)
    if (name == c) return PouType::kProgram;
  if (name == kTimer || name == kCounter) return PouType::kFunctionBlock;
  return PouType::kUnknown;
}

const PouDescription* Host::FindPou(std::string_view name) const {
  // Built on the first call and shared by all hosts, hence made with DefaultHost() rather than
  // this object.
  static const PouDescriptionList builtIns(DefaultHost());
  return builtIns.FindBuiltIn(name);
}

// Leading @ signs are ignored, then the text may be an absolute operand, a listed symbol or a
// time. Without a project the symbol test is skipped.
bool Host::IsValidOperand(std::string_view text) const {
  while (!text.empty() && text.front() == '@') text.remove_prefix(1);
  if (text.empty()) return false;
  std::string internal;
  if (IsAbsoluteOperand(text, internal)) return true;
  if (const editors::CAllocList* list = AllocList(); list && list->FindSymbol(text)) return true;
  // A number and the seconds letter: a time the letter code takes as it is.
  const std::string copy(text);
  IecScanner scan(copy);
  const int cls = scan.NextToken();
  if (cls != kTokInteger && cls != kTokReal) return false;
  // The cursor is limited to the text length because substr throws beyond it. What follows the
  // number must be the single letter, so "sec" or nothing at all is refused.
  const std::string_view rest = std::string_view(copy).substr(std::min(scan.GetCursor(), copy.size()));
  return rest == "s" || rest == "S";
}

// A semicolon closes a stored symbol, so it cannot be part of one. The cast keeps bytes from 0x80
// up from turning negative where char is signed and being refused as control characters. Empty
// text passes.
bool IsStorableOperandText(std::string_view text) {
  for (char c : text)
    if (c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// Only parameter 0 brings the heading, so callers need to start there. Index 2 gives " FU34 - "
// and the text.
static std::string ParamText(std::string_view heading, int i, std::string_view text) {
  std::string line = " FU" + std::to_string(32 + i) + " - " + std::string(text) + "\r\n";
  return i == 0 ? "\r\n" + std::string(heading) + ":\r\n" + line : line;
}

std::string Host::InputParamText(int i, std::string_view text) const {
  return ParamText("Input Parameters", i, text);
}

std::string Host::OutputParamText(int i, std::string_view text) const {
  return ParamText("Output Parameters", i, text);
}

const Host& DefaultHost() {
  static const Host host;
  return host;
}

// Mirrors the forms OperandToStored writes: one byte for the @ prefix, and two for the colon and
// semicolon around a symbol. A symbol Motor takes 7 bytes, @Motor takes 8.
size_t StoredOperandSize(std::string_view display, const Host& host) {
  if (display.empty()) return 0;
  size_t n = 0;
  if (display[0] == '@') {
    n = 1;
    display.remove_prefix(1);
  }
  std::string internal;
  if (host.IsAbsoluteOperand(display, internal)) return n + internal.size();
  if (!display.empty() && display[0] == ':') return n + display.size();
  return n + display.size() + 2;
}

// A symbol @Motor becomes &:Motor; while an absolute operand is stored in internal form without
// the wrapping.
std::string OperandToStored(std::string_view display, const Host& host) {
  // An empty operand stays empty: ":;" would be a symbol without a name.
  if (display.empty()) return {};
  std::string out;
  if (!display.empty() && display[0] == '@') {
    out = "&";
    display.remove_prefix(1);
  }
  std::string internal;
  if (host.IsAbsoluteOperand(display, internal)) {
    out += internal;
  } else if (!display.empty() && display[0] == ':') {
    // No symbol starts so: this is a text read as stored (one that lost its ";" to a cut), and
    // it is written back as it came, not wrapped again.
    out += display;
  } else {
    // The closing ";" survives the short text's 255 bytes: a text cut here reads back cut, the
    // same at every later save, instead of losing its end.
    out += ':';
    // At this point out holds one or two characters, leaving 253 for the name, or 252 after an &.
    // With the semicolon the total is at most 255.
    const size_t room = 255 - out.size() - 1;
    out += display.substr(0, std::min(display.size(), room));
    out += ';';
  }
  return out;
}

std::string OperandToDisplay(std::string_view stored, const Host& host) {
  std::string out;
  if (!stored.empty() && stored[0] == '&') {
    out = "@";
    stored.remove_prefix(1);
  }
  // Stripping the & may leave nothing, and front() and back() need a character, so the size is
  // tested first.
  if (stored.size() >= 2 && stored.front() == ':' && stored.back() == ';') {
    out += stored.substr(1, stored.size() - 2);
    return out;
  }
  // Text that cannot be converted is shown as stored. A cut symbol thus keeps its leading colon,
  // by which OperandToStored recognises it and writes it back unchanged.
  std::string display;
  if (host.InternalToDisplay(stored, display)) out += display;
  else out += stored;
  return out;
}

}  // namespace ladder
