// Parser of the intermediate language: builds one tree per sentence, step or bare action.
#pragma once
#include <functional>

#include "backend/diag.h"
#include "backend/tree.h"
#include "il/il.h"

namespace backend {

struct ParseHooks {
  // Called once, before the first unit, when the program consists of steps.
  std::function<void()> stepProgram;
  // A finished unit: a sentence ('!' with the IF node or none on the left and the 'w' node of
  // THEN and OTHRW actions on the right), a step ('#'), or a bare action.
  std::function<void(NodePtr)> unit;
};

// 0 on acceptance, 1 after the first syntax error or a parser stack overflow.
// Scanner failures (ScanFatal) pass through to the caller.
int ParseIntermediate(il::Scanner& scanner, Diag& diag, const ParseHooks& hooks);

// The same for the intermediate text of a ladder program: one unit per network, a '!' node
// with the 'w' node of its condition on the left and its actions (none for NOP) on the right,
// under a '#' node with the label leaf when the network is labelled.
int ParseLadderIntermediate(il::Scanner& scanner, Diag& diag, const ParseHooks& hooks);

}  // namespace backend
