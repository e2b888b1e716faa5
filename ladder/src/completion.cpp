/*
 * Completes what was typed into an operand field and, with autoAlloc, declares it in the
 * allocation list. Text the host takes as an absolute operand is parsed and looked up by its
 * internal form; other text is tried as a symbol. Both paths begin with the typed text as the
 * result, so an early return still gives usable text, and listChanged is set only after a
 * declaration succeeded.
 */
#include "ladder/completion.h"

#include "ladder/iec.h"

#include "editors/alloclist.h"
#include "editors/operand.h"

namespace ladder {

Completion CompleteOperand(std::string_view text, const Host& host, editors::CAllocList* list,
                           bool autoAlloc, const editors::StlDeclare& declare) {
  Completion c;
  c.text = std::string(text);
  if (text.empty() || text == "???") return c;
  std::string internal;
  if (host.IsAbsoluteOperand(text, internal)) {
    editors::ParsedOperand parsed;
    const bool valid = editors::ParseOperand(internal, &parsed, host.Notation()) != 0;
    if (valid) c.text = parsed.display;
    // A listed operand takes the list's form, whatever leading zeros it was typed with.
    const editors::AllocEntry* listed = list ? FindListedOperand(*list, internal) : nullptr;
    if (listed) {
      const std::string shown = editors::ParseOperandToString(listed->operand, host.Notation());
      if (!shown.empty()) c.text = shown;
    }
    // Constants and operands that fail to parse are not declared, but the text worked out so far
    // is still returned.
    if (!list || listed || !autoAlloc || !valid || parsed.kind == editors::kConstant) return c;
    editors::AllocTexts t;
    t.display = parsed.display;
    if (editors::DeclareAllocEntry(*list, t, editors::kFieldSymbol, declare, c.saveFailed)) {
      c.listChanged = true;
      std::string added;
      // The list and the host each have their own notation, so the text goes through the internal
      // form between them.
      if (editors::OperandToInternal(t.display, added, list->Notation()))
        c.text = editors::ParseOperandToString(added, host.Notation());
      if (c.text.empty()) c.text = t.display;
    }
    return c;
  }
  if (!list) return c;
  // Only a name can be a symbol: a number, a time or another literal stays as typed.
  const std::string typed(text);
  IecScanner scan(typed);
  if (scan.NextToken() != kTokIdentifier) return c;
  if (const editors::AllocEntry* e = list->FindSymbol(text)) {
    // The list's spelling replaces the typed one.
    c.text = e->symbol;
    return c;
  }
  if (!autoAlloc) return c;
  editors::AllocTexts t;
  t.symbol = std::string(text);
  if (editors::DeclareAllocEntry(*list, t, editors::kFieldOperand, declare, c.saveFailed)) {
    c.listChanged = true;
    c.text = t.symbol;
  }
  return c;
}

}  // namespace ladder
