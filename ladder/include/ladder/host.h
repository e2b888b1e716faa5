// What the ladder library asks of the application: operand notation, box names and the
// header of a box's POU. The application implements it; DefaultHost() uses the operand
// parser of the editors and the process-wide display notation.
#pragma once
#include <string>
#include <string_view>

namespace editors {
class CAllocList;
struct AllocEntry;
}
namespace core {
struct ModuleEntry;
}

namespace ladder {

enum class PouType { kUnknown, kFunction, kFunctionBlock, kProgram };
struct PouDescription;

class Host {
 public:
  virtual ~Host() = default;
  // An absolute operand in display form: true and its internal notation.
  virtual bool IsAbsoluteOperand(std::string_view display, std::string& internal) const;
  // Internal notation to display form; false when the text is no operand.
  virtual bool InternalToDisplay(std::string_view internal, std::string& display) const;
  // "@COUNTER" and "@TIMER" give "Counter" and "Timer"; "@" and a statement-list keyword code
  // give the keyword in the display language; otherwise the text after the "@".
  virtual std::string BoxDisplayName(std::string_view internal) const;
  virtual std::string BoxInternalName(std::string_view display) const;
  // The header of the POU description of a box name; kUnknown when the library has none.
  virtual PouType PouTypeOf(std::string_view name) const;
  // The POU description of a box name, or none. Here the built-in boxes (compare boxes, timer
  // and counter); a host with a description list adds the project's modules and the default.
  virtual const PouDescription* FindPou(std::string_view name) const;
  // Whether an operand text names something the program can use: after any leading "@", an
  // absolute operand, a symbol of the allocation list, or a number with a final "s" or "S".
  virtual bool IsValidOperand(std::string_view text) const;
  // The number of outputs (in-outs counted) of a box name's POU; -1 without a description.
  virtual int PouOutputCount(std::string_view name) const { return -1; }
  // The name of output i of a box name's POU; empty without one.
  virtual std::string PouOutputName(std::string_view name, int i) const { return {}; }
  // The text a new jump coil shows until its label is typed.
  virtual std::string LabelText() const { return "<Label>"; }
  // The text a new network comment starts with.
  virtual std::string CommentText() const { return "Comment"; }
  virtual int Notation() const;
  // A CFM or CMP operand naming a module of the open project: its description file (.MFU) and
  // comment. Without a project there are none.
  virtual bool ModuleFile(std::string_view operand, std::string& mfuPath,
                          std::string& comment) const;
  // The module of the open project a CFM or CMP operand (current notation) names: of the
  // versions 1 to 9 the first marked for download, else the last there is; none otherwise.
  const core::ModuleEntry* FindModuleOf(std::string_view operand) const;
  // The absolute operand (display form) an operand text stands for: itself when absolute,
  // else the allocation list's operand of the symbol; false when there is none.
  virtual bool ResolveOperand(std::string_view text, std::string& absolute) const;
  // The allocation list operands and symbols are looked up in: the open project's.
  virtual const editors::CAllocList* AllocList() const;
  // The allocation entry of an operand text: its symbol for an absolute operand, its operand
  // (display form) for a symbol, and its comment; false without an entry.
  bool LookupOperand(std::string_view text, std::string& other, std::string& comment) const;
  // The language code of the user interface ("GB" in English): the application's.
  virtual std::string Language() const;
  // One help line of a module's parameters: the first (i = 0) carries the heading.
  virtual std::string InputParamText(int i, std::string_view text) const;
  virtual std::string OutputParamText(int i, std::string_view text) const;
};

const Host& DefaultHost();

// The allocation entry of an operand (internal notation): the entry of that text, else the one
// of the same operand written with other leading zeros (E1.00 and E01.0 are E1.0); none.
const editors::AllocEntry* FindListedOperand(const editors::CAllocList& list, std::string_view internal);

// Whether a typed operand text survives the ladder file and the letter-code text unchanged: no
// ";" (it ends a symbol there), no line break and no other control character.
bool IsStorableOperandText(std::string_view text);

// Stored notation of operand texts in the ladder file and the letter-code text.
std::string OperandToStored(std::string_view display, const Host& host);
// The bytes the stored notation of a text needs, uncut: a text that needs more than a short text
// of the ladder file holds does not read back the same.
size_t StoredOperandSize(std::string_view display, const Host& host);
std::string OperandToDisplay(std::string_view stored, const Host& host);

}  // namespace ladder
