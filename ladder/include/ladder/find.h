// Global Find in a ladder program outside any open document: its letter-code text is searched
// line by line with the statement-list decoder.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "editors/stl_notation.h"

namespace ladder {
class NetworkList;
}

namespace ladder {

// The hits in the letter-code text beside the ladder file kopPath, one per matching line:
// "%s(%d) " with the letter-code file's name and the line counted from 0, the decoded line
// and CR LF. byOperand: the text is an operand (display notation) or a symbol, matched
// through the allocation list, so a symbol written in the program is found by its operand and
// the reverse. A missing text gives no hits; one that is there and cannot be read gives none and,
// in unreadable, the file and why.
std::vector<std::string> FindOperandInLadder(const std::string& kopPath, std::string_view text,
                                             bool matchCase, bool byOperand,
                                             const editors::StlOptions& opt, std::string* unreadable = nullptr);

// The same over a letter-code text in memory; fileName names the hits.
std::vector<std::string> FindOperandInLadderText(std::string_view fileName, std::string_view letterCode,
                                                 std::string_view text, bool matchCase, bool byOperand,
                                                 const editors::StlOptions& opt);

// The network a message line "name.OUT(n)" opens. The compiler counts the letter-code lines
// from 1, Global Find from 0; since a network's first line is always empty and no search hits
// it, reading n as counted from 1 opens the right network for both.
int NetworkOfMessageLine(const NetworkList& list, int n);

}  // namespace ladder
