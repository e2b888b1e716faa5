// The compilers' message texts (numbered string resources; a language library may replace them).
#pragma once
#include <string>

namespace stl {

enum CompilerTextId : unsigned {
  kTxtCompiling = 5100,
  kTxtSummary = 5101,
  kTxtMultiplyDefinedStep = 5103,
  kTxtTooManySteps = 5104,
  kTxtLine = 5105,
  kTxtEmptySentencePart = 5106,
  kTxtInvalidTime = 5107,
  kTxtOperand = 5108,
  kTxtCouldNotStart = 5109,
  kTxtCouldNotCreateLog = 5110,
  kTxtProgramEmpty = 5112,
  kTxtUnknownOperand = 5114,
  kTxtFieldbusNotConfigured = 5115,
  kTxtFieldbusReadError = 5116,
  kTxtFileNotFound = 5117,
  kTxtWriteError = 5118,
  kTxtNumberedBase = 5120,  // plus the error number
  kTxtInvalidOperand = 5127,
  kTxtUnexpectedEof = 5178,
  kTxtNoStepsInCfm = 5180,
  kTxtLadderSummary = 5187,
  kTxtCouldNotStartLadder = 5189,
  kTxtCouldNotCreateLadderLog = 5190,
  kTxtIllegalAddress = 5192,
  kTxtLineTooLong = 5193,
};

// The text of a compiler string resource (registered on first use).
std::string CompilerText(unsigned id);

}  // namespace stl
