// The completion of an operand typed in place, when its edit ends: the allocation list's form
// of an operand or symbol, and with automatic allocation the offer of a new entry.
#pragma once
#include <string>
#include <string_view>

#include "editors/stl_document.h"
#include "ladder/host.h"

namespace ladder {

struct Completion {
  std::string text;          // what the edit then holds
  bool listChanged = false;  // an entry was added and the list saved
  bool saveFailed = false;   // the list could not be saved after that
};

// An absolute operand becomes its display form, a symbol the list's spelling of it. One the
// list does not know is, with autoAlloc, offered as a new entry (the focus on the symbol for
// an operand, on the operand for a symbol; never for a constant); on OK it is added and the
// list saved. Without a list the text stays as typed.
Completion CompleteOperand(std::string_view text, const Host& host, editors::CAllocList* list,
                           bool autoAlloc, const editors::StlDeclare& declare);

}  // namespace ladder
