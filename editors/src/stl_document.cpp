/*
 * Holds the text of one STL program with its load and save rules, and builds the editor's text
 * functions on the line codec. Load comes before CheckDecoded, which uses up the cut-short flag;
 * together they settle whether the file was read whole, and SaveModule makes a backup only if it
 * was. Conversion, search and print walk the stored text with DecodeStlLine, moving on by the
 * bytes it consumed. Lines the codec cannot read keep their original bytes, so that StlLinesToText
 * can write them back unchanged.
 */
#include "editors/stl_document.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "editor_strings.h"
#include "core/module_commands.h"
#include "core/project.h"
#include "core/services.h"
#include "core/util.h"
#include "plat/files.h"
#include "plat/save_set.h"
#include "plat/text.h"

namespace editors {

void CSTLDocument::SetText(std::string text) {
  // Setting the same text again leaves the modified flag alone.
  if (text == text_) return;
  text_ = std::move(text);
  modified_ = true;
}

bool CSTLDocument::Load(const std::string& path) {
  const std::string resolved = plat::ResolvePathCase(path);
  // The read goes through a local guard, so a failed load leaves the current text, guard and flags
  // as they were.
  core::FileGuard guard;
  std::optional<std::string> data = guard.Read(resolved);
  if (!data) return false;
  // A whole read of a file held before (its mode since mended): what is shown now is all of it.
  plat::ReleaseFile(resolved);
  guard_ = std::move(guard);
  // Must be worked out before the data is moved into text_ below. An empty file counts as whole
  // and shows kNewText instead.
  cutShort_ = StlEndsInsideALine(*data);
  readWhole_ = !cutShort_;
  text_ = data->empty() ? std::string(kNewText) : std::move(*data);
  modified_ = false;
  return true;
}

void CSTLDocument::CheckDecoded(const std::vector<std::size_t>& badLines) {
  const std::string why = StlNotWholeReason(text_, badLines, cutShort_);
  // Cleared once used, so a second check does not report the missing line end again.
  cutShort_ = false;
  if (why.empty()) return;
  readWhole_ = false;
  guard_.NotWhole(why);
}

bool CSTLDocument::Save(const std::string& path) {
  // file-io: CSTLDocument::Save
  if (!plat::WriteFileAtomic(plat::ResolvePathCase(path), text_)) return false;
  modified_ = false;
  return true;
}

// Gathers all files in one SaveSet and changes the document's state only after Commit succeeds. On
// a false return, failureSaid_ is true if the guard refused or the side files could not be read,
// and false if Commit failed, which lets a caller tell the cases apart.
bool CSTLDocument::SaveModule(const std::string& currentSource, const std::string& target,
                              bool targetIsOtherModule) {
  failureSaid_ = false;
  const std::string to = plat::ResolvePathCase(target);
  if (!guard_.MayReplace(to, "the program shown")) {
    failureSaid_ = true;
    return false;
  }
  // The program, its backup and the side files a Save As takes along are one save: every file
  // is read whole and written beside its target before the first is put in place.
  plat::SaveSet save;
  save.Write(to, text_);
  std::string bakPath;
  // Read before Commit, because a save in place puts a new file with new times at the source path.
  struct stat sourceTimes {};
  std::vector<core::SideFileCopy> sides;
  if (!currentSource.empty()) {
    const std::string source = plat::ResolvePathCase(currentSource);
    // The copy before this save; a source not read whole was kept on its own when the user
    // agreed, and must not take the place of the last good copy.
    // file-io: CSTLDocument::SaveModule
    plat::FileContent before = readWhole_ ? plat::ReadFileContent(source) : plat::FileContent{};
    // Without data, because the source is missing, unreadable or was not read whole, the save goes
    // on without a backup.
    if (before.data) {
      // The backup is named after the source, not the target, so a Save As writes it beside the
      // old program.
      bakPath = plat::ResolvePathCase(core::ReplaceExtension(source, ".BAK"));
      ::stat(source.c_str(), &sourceTimes);
      save.Write(bakPath, std::move(*before.data));
    }
    if (targetIsOtherModule) {
      std::string why;
      // Side files are all read before anything is committed; if that fails, the function returns
      // with no file replaced.
      std::optional<std::vector<core::SideFileCopy>> read = core::ReadSideFiles(source, target, why);
      if (!read) {
        core::App().messageBox(why, core::kMbOk | core::kMbIconStop);
        failureSaid_ = true;
        return false;
      }
      sides = std::move(*read);
      for (const core::SideFileCopy& c : sides) save.Write(c.path, c.data);
    }
  }
  // file-io: CSTLDocument::SaveModule
  if (!save.Commit()) return false;
  if (!bakPath.empty()) {
    // The copy keeps the time of the program it copies.
    const struct timespec times[2] = {sourceTimes.st_atim, sourceTimes.st_mtim};
    ::utimensat(AT_FDCWD, bakPath.c_str(), times, 0);
  }
  core::KeepSideFileTimes(sides);
  // Saved elsewhere (Save As), the file read stays as it is, held when it was not read whole.
  if (to == guard_.Path()) guard_.Written();
  else guard_ = core::FileGuard();
  // The saved file now holds exactly the text shown, so the next save may back it up.
  readWhole_ = true;
  modified_ = false;
  return true;
}

std::string InvalidFileFormatMessage(std::size_t line) {
  return detail::Substitute(detail::EditorString(detail::kStrInvalidFileFormat),
                            {std::to_string(line)});
}

std::string UnknownInstructionMessage(std::string_view fromError) {
  return detail::Substitute(detail::EditorString(detail::kStrUnknownInstruction), {fromError});
}

// End marks (0x1A) behind the last line are ignored: "x\r\n" followed by 0x1A is complete, while
// "x" or "x\r" is not. Empty text counts as complete.
bool StlEndsInsideALine(std::string_view text) {
  while (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
  return !text.empty() && text.back() != '\n';
}

// Builds the reason from up to two parts, unreadable lines and a missing last line end; an empty
// result means the file was read whole. badLines must be in ascending order, since its first and
// last entries are used as the lowest and highest number.
std::string StlNotWholeReason(std::string_view text, const std::vector<std::size_t>& badLines,
                              bool cutShort) {
  std::string why;
  if (!badLines.empty()) {
    std::size_t lines = 0;
    // CR LF counts once, at its LF, and a lone CR counts as a line end. "a\r\nb" has one line end,
    // and the unfinished last line makes it two lines.
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++lines;
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
    // Keeps the total from being smaller than the highest bad line number in the message.
    lines = std::max(lines, badLines.back());
    why = InvalidFileFormatMessage(badLines.front()) + " " + std::to_string(badLines.size()) + " of " +
          std::to_string(lines) + " lines cannot be read: they are shown as they stand, behind \"?????\"";
  }
  if (cutShort) {
    if (!why.empty()) why += ".\n";
    why += "The last line has no line end: the file may have been cut short";
  }
  return why;
}

std::string StlLineStatus(std::size_t line, std::size_t lines) {
  return detail::Substitute(detail::EditorString(detail::kStrLineOf),
                            {std::to_string(line), std::to_string(lines)});
}

std::string StlDisplayToText(std::string_view display, const StlOptions& opt) {
  std::string out;
  // The result code can be ignored here: a rejected line is still in the output, stored behind
  // "?".
  EncodeStlText(display, out, nullptr, opt);
  return out;
}

// Splits stored text into display lines. A line with an unread part also carries its original
// bytes, without the final line end, for StlLinesToText to write back. badLines receives line
// numbers of the file, which can run ahead of the display lines because a lone CR does not end
// one.
std::vector<StlShownLine> StlTextToLines(std::string_view internal, const StlOptions& opt,
                                         std::vector<std::size_t>* badLines) {
  std::vector<StlShownLine> lines;
  std::string display, raw, shown;
  bool unread = false, open = false;
  std::size_t pos = 0, consumed = 0, lineNo = 1;
  auto close = [&] {
    lines.push_back({std::move(display), unread ? std::optional<std::string>(std::move(raw)) : std::nullopt});
    // A moved-from string has unspecified content, so both are cleared before the next line is
    // gathered.
    display.clear();
    raw.clear();
    unread = open = false;
  };
  while (true) {
    const int ok = DecodeStlLine(internal.substr(pos), shown, consumed, {}, "\r\n", nullptr, opt);
    // The decoder consumes nothing only at the end of the text, so the chunk below holds at least
    // one byte and back() is valid.
    if (consumed == 0) break;
    std::string_view chunk = internal.substr(pos, consumed);
    if (!ok) {
      // Stays set until the display line is closed, so one unread piece keeps the raw bytes of all
      // pieces joined by lone CRs.
      unread = true;
      if (badLines) badLines->push_back(lineNo);
    }
    for (char c : chunk)
      if (c == '\n') ++lineNo;
    if (chunk.back() == '\r') lineNo += 1;  // a CR alone ends a line of the file
    pos += consumed;
    // The decoder ends the display line once per line end it took (CR LF LF: twice); a CR
    // alone ends none, and the next line of the file goes on in the same display line.
    std::size_t ends = 0;
    while (shown.size() >= 2 * (ends + 1) && shown.compare(shown.size() - 2 * (ends + 1), 2, "\r\n") == 0) ++ends;
    display.append(shown, 0, shown.size() - 2 * ends);
    open = true;
    if (ends == 0) {
      // The piece keeps its CR here, since the raw bytes must give back the same file lines when
      // saved.
      raw += chunk;
      continue;
    }
    while (!chunk.empty() && (chunk.back() == '\n' || chunk.back() == '\r')) chunk.remove_suffix(1);
    raw += chunk;
    close();
    // CR LF LF gives two ends: the text was closed above, and this adds one empty line.
    for (std::size_t e = 1; e < ends; ++e) close();
  }
  // An end mark (0x1A) or blanks behind the last line end show as nothing, as before.
  if (open && (!display.empty() || unread)) close();
  return lines;
}

// Edited lines are collected in a run and encoded together, while lines with original bytes bypass
// the encoder. The run must be flushed before each original line, or the lines would change order.
std::string StlLinesToText(const std::vector<StlEditedLine>& lines, const StlOptions& opt) {
  std::string out, run, encoded;
  auto flush = [&] {
    if (run.empty()) return;
    EncodeStlText(run, encoded, nullptr, opt);
    // EncodeStlText clears its output first, so each run goes through a separate string and is
    // then appended.
    out += encoded;
    run.clear();
  };
  for (const StlEditedLine& l : lines) {
    if (l.original) {
      flush();
      out += *l.original;
      out += "\r\n";
    } else {
      run += l.text;
      run += "\r\n";
    }
  }
  flush();
  return out;
}

// Looks for the words anywhere in the line, even inside longer ones, ignoring ASCII case. Table
// order decides, not position: "alarm bingo" gives the sound for "bingo".
StlSound StlLineSound(std::string_view line) {
  static constexpr std::string_view kWords[5] = {"bingo", "alarm", "hurra", "panic", "notaus"};
  const std::string lower = [&] {
    std::string s(line);
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  }();
  for (int i = 0; i < 5; ++i) {
    if (lower.find(kWords[i]) == std::string::npos) continue;
    if (i == 0) return StlSound::kWave253;
    if (i == 2) return StlSound::kWave252;
    return StlSound::kAsterisk;
  }
  return StlSound::kNone;
}

// Encodes the typed line and decodes it again, which yields the standard column layout. One typed
// line can become several, hence the loop. A rejected line is stored behind "?" and so decodes to
// the text as typed, with the error set beside it.
StlReformat ReformatStlLine(std::string_view line, const StlOptions& opt, bool autoAllocList,
                            CAllocList* list, const StlDeclare& declare) {
  StlReformat r;
  if (line.empty()) return r;
  r.sound = StlLineSound(line);
  std::string internal;
  std::size_t errorPos = 0;
  if (!EncodeStlText(line, internal, &errorPos, opt)) {
    r.ok = false;
    r.error = UnknownInstructionMessage(line.substr(std::min(errorPos, line.size())));
  }
  StlOptions o = opt;
  // The copy uses the given list, so an entry declared for one decoded line is already known when
  // the next one is decoded.
  o.allocList = list;
  std::size_t pos = 0, consumed = 0;
  std::string shown;
  while (true) {
    StlLineInfo info;
    DecodeStlLine(std::string_view(internal).substr(pos), shown, consumed, {}, "\r\n", &info, o);
    if (consumed == 0) break;
    pos += consumed;
    r.display += shown;
    if (!autoAllocList || !list || !declare) continue;
    AllocTexts t;
    AllocField focus = kFieldNone;
    // An unknown symbol is offered first, with the focus on the operand still to be filled in;
    // otherwise an unknown operand is offered in display form, with the focus on its symbol.
    if (!info.symbol.empty() && !list->FindSymbol(info.symbol)) {
      t.symbol = info.symbol;
      focus = kFieldOperand;
    } else if (!info.operand.empty() && !list->FindOperand(info.operand)) {
      t.display = ParseOperandToString(info.operand, list->Notation());
      focus = kFieldSymbol;
    } else {
      continue;
    }
    bool saveFailed = false;
    if (!DeclareAllocEntry(*list, t, focus, declare, saveFailed)) continue;
    r.listChanged = true;
    if (saveFailed) r.saveFailed = true;
  }
  return r;
}

// Asks through declare until the texts pass the check or the user gives up, then adds the entry
// and saves the list. True means the entry was added, even when saving failed; saveFailed reports
// that separately.
bool DeclareAllocEntry(CAllocList& list, AllocTexts& t, AllocField focus, const StlDeclare& declare,
                       bool& saveFailed) {
  saveFailed = false;
  if (!declare) return false;
  bool ok = false;
  AllocCheck check;
  // The first call gets a null check result; later calls get the result of the last failed check,
  // with the texts in t as declare left them.
  for (const AllocCheck* failed = nullptr; declare(t, focus, failed); failed = &check) {
    check = CheckAllocTexts(list, t, list.Notation());
    if ((ok = check.ok())) break;
  }
  if (!ok) return false;
  std::string op;
  // Text that does not convert to an internal operand is stored as it was entered.
  if (!OperandToInternal(t.display, op, list.Notation())) op = t.display;
  list.Add(MakeAllocEntry(op, t.symbol, t.comment, list.Notation()));
  if (list.Save() != 1) saveFailed = true;
  return true;
}

// Empty fields of the entry are left out of the comparison; otherwise an entry without a symbol
// would match every line that has none.
bool StlLineNamesEntry(const StlLineInfo& info, const AllocEntry& e) {
  return (!e.symbol.empty() && EqualsNoCase(info.symbol, e.symbol)) ||
         (!e.operand.empty() && EqualsNoCase(info.operand, e.operand));
}

// Text that reads as an operand is looked up as one, otherwise as a symbol. A listed entry is
// returned in full, so that lines naming either form match; an unlisted one has just the field
// that was typed.
AllocEntry StlFindProbe(std::string_view text, const StlOptions& opt) {
  AllocEntry probe;
  std::string op = OperandToInternalString(text, opt.notation);
  const AllocEntry* e = nullptr;
  if (!op.empty()) {
    e = opt.allocList ? opt.allocList->FindOperand(op) : nullptr;
    if (!e) probe.operand = op;
  } else {
    e = opt.allocList ? opt.allocList->FindSymbol(text) : nullptr;
    if (!e) probe.symbol = std::string(text);
  }
  if (e) probe = *e;
  return probe;
}

std::vector<std::string> FindInStlText(std::string_view fileName, std::string_view internal,
                                       std::string_view text, bool matchCase, bool byOperand,
                                       const StlOptions& opt) {
  AllocEntry probe;
  if (byOperand) probe = StlFindProbe(text, opt);
  std::vector<std::string> hits;
  std::size_t pos = 0, consumed = 0, lineNo = 0;
  std::string shown;
  while (true) {
    StlLineInfo info;
    int ok = DecodeStlLine(internal.substr(pos), shown, consumed, {}, {}, &info, opt);
    // The scan ends at the end of the text or at the first line that does not decode fully.
    if (consumed == 0 || !ok) break;
    const std::string_view chunk = internal.substr(pos, consumed);
    pos += consumed;
    ++lineNo;
    const std::size_t thisLine = lineNo;
    // CR LF LF ends two lines at once.
    if (chunk.size() >= 3 && chunk.substr(chunk.size() - 3) == "\r\n\n") ++lineNo;
    bool hit = byOperand ? StlLineNamesEntry(info, probe) : ContainsText(shown, text, matchCase);
    if (hit) {
      char head[32];
      std::snprintf(head, sizeof head, "(%d) ", static_cast<int>(thisLine));
      hits.push_back(std::string(fileName) + head + shown + "\r\n");
    }
  }
  return hits;
}

std::vector<std::string> PrintStlText(std::string_view internal, bool lineNumbers,
                                      const StlOptions& opt) {
  std::vector<std::string> lines;
  std::size_t pos = 0, consumed = 0;
  std::string shown;
  while (true) {
    int ok = DecodeStlLine(internal.substr(pos), shown, consumed, {}, {}, nullptr, opt);
    if (consumed == 0 || !ok) break;
    pos += consumed;
    if (lineNumbers) {
      char num[16];
      // Numbers follow the lines put out so far, so the first line gets "0001 ".
      std::snprintf(num, sizeof num, "%04u ", static_cast<unsigned>(lines.size() + 1));
      lines.push_back(num + shown);
    } else {
      lines.push_back(shown);
    }
  }
  return lines;
}

// Maps a menu command to text by its offset in a table, so the table order must match the command
// numbers: 32922 - 32916 = 6 picks kKwReset. Commands outside both ranges give no value.
std::optional<std::string> StlShortcutText(int command, int notation, bool elseOthrw) {
  static constexpr int kKeywordOf[] = {
      kKwStep, kKwIf,   kKwThen, kKwOthrw, kKwNop, kKwSet, kKwReset, kKwLoad, kKwTo,
      kKwAnd,  kKwOr,   kKwExor, kKwN,     kKwCmp, kKwCfm, kKwWith,  kKwJmp,  kKwInc,
      kKwDec,  kKwSwap, kKwShl,  kKwShr,   kKwRol, kKwRor, kKwInv,   kKwCpl,  kKwBid,
      kKwDeb,  kKwShift};
  static constexpr const char* kChars[] = {"\"", "\"\"", "*", "/", "+", "-"};
  std::string text;
  if (command >= 32916 && command <= 32944) {
    const int kw = kKeywordOf[command - 32916];
    text = std::string(StlKeywordDisplay(notation, kw, elseOthrw));
    // A jump gets its second word at once, so English notation inserts " JMP TO ".
    if (kw == kKwJmp) text += " " + std::string(StlKeywordDisplay(notation, kKwTo, elseOthrw));
  } else if (command >= 32945 && command <= 32950) {
    text = kChars[command - 32945];
  } else {
    return std::nullopt;
  }
  return StlInsertionText(text);
}

// A selection wins over the word at the caret. Otherwise the word grows both ways up to a blank,
// tab or quote: caret 5 in "SET A1.0" gives "A1.0", and a caret between blanks gives an empty
// word.
std::string StlHelpWord(std::string_view line, std::size_t caret, std::string_view selection) {
  if (!selection.empty()) return std::string(selection);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\'' || c == '"'; };
  caret = std::min(caret, line.size());
  std::size_t start = caret, end = caret;
  while (start > 0 && !blank(line[start - 1])) --start;
  while (end < line.size() && !blank(line[end])) ++end;
  return std::string(line.substr(start, end - start));
}

namespace {

bool IsWordChar(char c) {
  // Where char is signed, bytes from 0xC0 up would be negative and fail the last comparison
  // without this cast.
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0xC0;
}

bool SameText(std::string_view a, std::string_view b, bool matchCase) {
  return matchCase ? a == b : EqualsNoCase(a, b);
}

}  // namespace

bool IsTextHit(std::string_view text, TextSpan span, std::string_view what, const FindFlags& f) {
  // The order matters: the bounds are proved before the subtraction and before substr uses them.
  if (what.empty() || span.start > span.end || span.end > text.size() || span.end - span.start != what.size())
    return false;
  if (!SameText(text.substr(span.start, what.size()), what, f.matchCase)) return false;
  // A word character on either side spoils a whole-word hit, so "IN" is not found in "INC".
  if (!f.wholeWord) return true;
  const bool before = span.start > 0 && IsWordChar(text[span.start - 1]);
  const bool after = span.end < text.size() && IsWordChar(text[span.end]);
  return !before && !after;
}

std::optional<TextSpan> FindTextHit(std::string_view text, TextSpan sel, std::string_view what,
                                    const FindFlags& f) {
  if (what.empty() || what.size() > text.size()) return std::nullopt;
  sel.end = std::min(sel.end, text.size());
  sel.start = std::min(sel.start, sel.end);
  const bool onHit = IsTextHit(text, sel, what, f);
  const std::size_t last = text.size() - what.size();
  if (f.down) {
    // When the selection is itself a hit, the search goes on behind it, so that repeating the
    // command advances.
    for (std::size_t at = onHit ? sel.end : sel.start; at <= last; ++at)
      if (IsTextHit(text, {at, at + what.size()}, what, f)) return TextSpan{at, at + what.size()};
    return std::nullopt;
  }
  // Up: a hit that ends before the selection's end, or before its start when it is a hit.
  const std::size_t limit = onHit ? sel.start : sel.end;
  if (limit < what.size()) return std::nullopt;
  // Counting from one above lets the unsigned index reach 0 without wrapping. With limit 5 and a
  // text of 2, the first place tried is 3, covering 3 to 5.
  for (std::size_t at = std::min(limit - what.size(), last) + 1; at-- > 0;)
    if (IsTextHit(text, {at, at + what.size()}, what, f)) return TextSpan{at, at + what.size()};
  return std::nullopt;
}

// Collects hits from the selection to the end of the text, whatever direction is set, without
// wrapping to the start. The positions refer to the unchanged text, so a caller that replaces in
// place should work from the last span to the first.
std::vector<TextSpan> ReplaceAllSpans(std::string_view text, TextSpan sel, std::string_view what,
                                      const FindFlags& f) {
  FindFlags down = f;
  down.down = true;
  std::vector<TextSpan> spans;
  std::optional<TextSpan> hit;
  // A selection that is already a hit is taken as the first span, since FindTextHit would step
  // over it.
  if (IsTextHit(text, sel, what, down)) hit = sel;
  else hit = FindTextHit(text, sel, what, down);
  while (hit) {
    spans.push_back(*hit);
    // An empty selection is no hit, so the search resumes right at the end of the last one:
    // touching hits are found, overlapping ones are not.
    hit = FindTextHit(text, {hit->end, hit->end}, what, down);
  }
  return spans;
}

// The blanks on both sides keep the inserted word from running into its neighbours.
std::string StlInsertionText(std::string_view word) { return " " + std::string(word) + " "; }

std::string CannotBeReadText(const std::string& path, int err) {
  return "'" + plat::PathText(path) + "' cannot be read: " + plat::SystemErrorText(err);
}

namespace {

// The source's bytes; none for a missing file, and none with the file and why for one that is
// there and cannot be read.
std::optional<std::string> ReadSource(const std::string& path, std::string* unreadable) {
  const std::string resolved = plat::ResolvePathCase(path);
  // file-io: ReadSource
  plat::FileContent c = plat::ReadFileContent(resolved);
  if (!c.data && !c.Missing() && unreadable) *unreadable = CannotBeReadText(resolved, c.err);
  return std::move(c.data);
}

}  // namespace

// An empty result can mean no hits, a missing file or an unreadable one. Just the last sets
// *unreadable, so the caller should pass it in empty.
std::vector<std::string> FindInStlFile(const std::string& path, std::string_view text,
                                       bool matchCase, bool byOperand, const StlOptions& opt,
                                       std::string* unreadable) {
  std::optional<std::string> data = ReadSource(path, unreadable);
  if (!data) return {};
  return FindInStlText(plat::BaseName(path), *data, text, matchCase, byOperand, opt);
}

std::vector<std::string> PrintStlSource(const std::string& path, bool lineNumbers,
                                        const StlOptions& opt, std::string* unreadable) {
  std::optional<std::string> data = ReadSource(path, unreadable);
  if (!data) return {};
  return PrintStlText(*data, lineNumbers, opt);
}

// Accepts both slash kinds and keeps at most 8 characters: "dir/PROGRAM01X" gives "PROGRAM0".
std::string StlModuleBaseName(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return std::string(name.substr(0, 8));
}

}  // namespace editors
