#include "ladder/find.h"

#include <cstdio>
#include <optional>

#include "editors/rows.h"
#include "editors/stl_document.h"
#include "plat/files.h"
#include "ladder/network.h"

namespace ladder {

namespace {

// A line names the entry as the editor would store it: its display text encoded and decoded
// again, each resulting statement's information compared.
bool NamesEntry(const std::string& shown, const editors::AllocEntry& probe, const editors::StlOptions& opt) {
  std::string internal;
  editors::EncodeStlText(shown, internal, nullptr, opt);
  std::string_view rest = internal;
  std::string again;
  std::size_t consumed = 0;
  while (!rest.empty()) {
    editors::StlLineInfo info;
    editors::DecodeStlLine(rest, again, consumed, {}, {}, &info, opt);
    if (consumed == 0) break;
    if (editors::StlLineNamesEntry(info, probe)) return true;
    rest.remove_prefix(consumed);
  }
  return false;
}

}  // namespace

std::vector<std::string> FindOperandInLadderText(std::string_view fileName, std::string_view letterCode,
                                                 std::string_view text, bool matchCase, bool byOperand,
                                                 const editors::StlOptions& opt) {
  editors::AllocEntry probe;
  if (byOperand) probe = editors::StlFindProbe(text, opt);
  std::vector<std::string> hits;
  std::size_t pos = 0, consumed = 0;
  int lineNo = 0;
  std::string shown;
  // Unlike a statement-list source, a line the decoder does not fully understand does not end
  // the search: the letter code is the ladder writer's, every line of it belongs to a rung.
  for (; pos < letterCode.size(); ++lineNo) {
    editors::DecodeStlLine(letterCode.substr(pos), shown, consumed, {}, {}, nullptr, opt);
    if (consumed == 0) break;
    pos += consumed;
    const bool hit = byOperand ? NamesEntry(shown, probe, opt) : editors::ContainsText(shown, text, matchCase);
    if (!hit) continue;
    char head[32];
    std::snprintf(head, sizeof head, "(%d) ", lineNo);
    hits.push_back(std::string(fileName) + head + shown + "\r\n");
  }
  return hits;
}

std::vector<std::string> FindOperandInLadder(const std::string& kopPath, std::string_view text, bool matchCase,
                                             bool byOperand, const editors::StlOptions& opt,
                                             std::string* unreadable) {
  const std::string out = plat::ResolvePathCase(OutNameFor(kopPath));
  // file-io: FindOperandInLadder
  plat::FileContent c = plat::ReadFileContent(out);
  if (!c.data) {
    if (!c.Missing() && unreadable) *unreadable = editors::CannotBeReadText(out, c.err);
    return {};
  }
  return FindOperandInLadderText(plat::BaseName(out), *c.data, text, matchCase, byOperand, opt);
}

int NetworkOfMessageLine(const NetworkList& list, int n) { return list.FindLine(n > 0 ? n - 1 : 0); }

}  // namespace ladder
