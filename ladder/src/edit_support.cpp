/*
 * Holds the working parts behind the text fields: a shared registry of edit windows, a text with
 * selection and undo, its commands and search, and the colouring of IEC text. EditCommand
 * dispatches the commands; searching and replacing change the text only through SetSel and
 * ReplaceSel, so undo sees each change. ColourIecText cuts text into coloured runs, RunsOfLines
 * fits those runs to text already broken into lines, and DrawColouredText paints them from left to
 * right.
 */
#include "ladder/edit_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ladder/iec.h"

namespace ladder {

// --- registry --------------------------------------------------------------------------------

void EditWindowRegistry::DropDead() {
  // Without an alive_ callback no entry can be judged dead, so entries stay until they are
  // unregistered.
  if (!alive_) return;
  std::erase_if(entries_, [this](const Entry& e) { return !alive_(e.window); });
}

// A window has at most one entry: registering it again overwrites its flags and value.
void EditWindowRegistry::Register(const void* window, uint32_t flags, int32_t value) {
  DropDead();
  for (Entry& e : entries_)
    if (e.window == window) {
      e.flags = flags;
      e.value = value;
      return;
    }
  entries_.push_back({window, flags, value});
}

void EditWindowRegistry::Unregister(const void* window) {
  DropDead();
  std::erase_if(entries_, [window](const Entry& e) { return e.window == window; });
}

uint32_t EditWindowRegistry::Flags(const void* window) const {
  for (const Entry& e : entries_)
    if (e.window == window) return e.flags;
  return 0;
}

// An unknown window gives -1, which a caller cannot tell from a registered value of -1.
int32_t EditWindowRegistry::Value(const void* window) const {
  for (const Entry& e : entries_)
    if (e.window == window) return e.value;
  return -1;
}

EditWindowRegistry& EditWindows() {
  static EditWindowRegistry registry;
  return registry;
}

// --- edit text -------------------------------------------------------------------------------

void EditText::SetSel(size_t start, size_t end) {
  // Both ends are clamped to the text and a reversed range collapses to its start: in a text of 5
  // characters, SetSel(4, 2) gives 4..4 and SetSel(3, 99) gives 3..5. ReplaceSel relies on this
  // order when it subtracts the ends.
  start_ = std::min(start, text_.size());
  end_ = std::min(std::max(end, start_), text_.size());
}

void EditText::ReplaceSel(std::string_view with) {
  // The whole text and selection are saved before the change, overwriting the previous snapshot,
  // so there is one level of undo.
  undoText_ = text_;
  undoStart_ = start_;
  undoEnd_ = end_;
  canUndo_ = true;
  text_.replace(start_, end_ - start_, with);
  start_ = end_ = start_ + with.size();
}

void EditText::Undo() {
  if (!canUndo_) return;
  // Current and saved state change places, so a second call brings the change back. This is why
  // redo can run the same method.
  std::swap(text_, undoText_);
  const size_t s = start_, e = end_;
  start_ = undoStart_;
  end_ = undoEnd_;
  undoStart_ = s;
  undoEnd_ = e;
}

// --- find and replace ------------------------------------------------------------------------

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string Upper(std::string_view s) {
  std::string u(s);
  // Works byte by byte and keeps the length, so a position found in the upper-cased copy also
  // holds in the original.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Each edge must be the end of the text or a change between word and non-word characters. Since
// '_' counts as a word character, MOTOR is not a whole word in MOTOR_1. The length must be at
// least 1, as text[end - 1] is read.
bool WordAt(const std::string& text, size_t pos, size_t len) {
  const bool startOk = pos == 0 || IsWordChar(text[pos - 1]) != IsWordChar(text[pos]);
  const size_t end = pos + len;
  const bool endOk = end >= text.size() || IsWordChar(text[end - 1]) != IsWordChar(text[end]);
  return startOk && endOk;
}

// With a count of 0 or more the pattern must take the number first and then the text; otherwise it
// takes the text alone. Results longer than 511 characters are cut.
std::string Format(const char* pattern, const std::string& find, int count = -1) {
  char buf[512];
  if (count >= 0) std::snprintf(buf, sizeof buf, pattern, count, find.c_str());
  else std::snprintf(buf, sizeof buf, pattern, find.c_str());
  return buf;
}

int Search(EditText& edit, SearchRequest r, const EditCommandContext& ctx) {
  const bool matches = SelectionMatches(edit, r);
  // Replace acts only on a selection that already matches; otherwise the request becomes a plain
  // find. The request is passed by value, so the caller's flags stay as they were.
  if ((r.flags & SearchRequest::kReplace) && !matches) r.flags &= ~SearchRequest::kReplace;
  const bool replacing = r.flags & (SearchRequest::kReplace | SearchRequest::kReplaceAll);
  const bool down = replacing || (r.flags & SearchRequest::kDown);
  const std::string& text = edit.Text();
  const size_t len = r.find.size();
  if (len == 0 || text.size() < len) return 0;
  long start;
  // A matching selection is itself the first to be replaced, so the search starts on it. A
  // downward find starts after the selection, which keeps it from finding the same match again.
  // The search does not wrap round.
  if (replacing && matches) start = static_cast<long>(edit.SelStart());
  else if (down) start = static_cast<long>(edit.SelEnd());
  else start = edit.SelStart() == 0 ? static_cast<long>(edit.SelEnd()) : static_cast<long>(edit.SelStart()) - 1;
  // The copy searched stays as it was; delta keeps its positions in step with the edit.
  const bool matchCase = r.flags & SearchRequest::kMatchCase;
  const std::string copy = matchCase ? text : Upper(text);
  const std::string find = matchCase ? r.find : Upper(r.find);
  // Positions are signed so that an upward search can step to -1 and end the loop.
  const long last = static_cast<long>(copy.size() - len);
  long delta = 0;
  int count = 0;
  bool replaced = false, found = false;
  for (long p = start; p >= 0 && p <= last; p += down ? 1 : -1) {
    const size_t at = static_cast<size_t>(p);
    if (copy.compare(at, len, find) != 0) continue;
    if ((r.flags & SearchRequest::kWholeWord) && !WordAt(copy, at, len)) continue;
    // Replacing AB by XYZ in "AB AB" makes delta 1 after the first match; the second, at 3 in the
    // copy, is then selected at 4 in the edit. Replacement text is never searched, so it cannot
    // match again.
    edit.SetSel(at + static_cast<size_t>(delta), at + static_cast<size_t>(delta) + len);
    if (r.flags & (SearchRequest::kReplace | SearchRequest::kReplaceAll)) {
      edit.ReplaceSel(r.replace);
      delta += static_cast<long>(r.replace.size()) - static_cast<long>(len);
      ++count;
      replaced = true;
      // With the flag cleared, a single replace goes on as a find and leaves the next occurrence
      // selected. Replace all has its own flag and keeps replacing.
      r.flags &= ~SearchRequest::kReplace;
      p += static_cast<long>(len) - 1;  // no overlap with the replaced text
      continue;
    }
    found = true;
    break;
  }
  if (r.flags & SearchRequest::kReplaceAll) {
    if (ctx.info) ctx.info(Format("%d occurrences of '%s' replaced", r.find, count));
    return count;
  }
  if (found) return 1;
  if (replaced) {
    // No further occurrence: the caret goes to the end.
    edit.SetSel(edit.Text().size(), edit.Text().size());
    return 1;
  }
  if (ctx.info) ctx.info(Format("'%s' not found", r.find));
  return 0;
}

}  // namespace

bool SelectionMatches(const EditText& edit, const SearchRequest& request) {
  const std::string sel = edit.Selected();
  if (sel.size() != request.find.size() || sel.empty()) return false;
  // Case is folded on both sides unless kMatchCase is set; the & binds before the ?:.
  if (request.flags & SearchRequest::kMatchCase ? sel != request.find : Upper(sel) != Upper(request.find))
    return false;
  if (request.flags & SearchRequest::kWholeWord) {
    const std::string& t = edit.Text();
    const size_t s = edit.SelStart(), e = edit.SelEnd();
    if (s > 0 && IsLetterOrDigit(t[s - 1]) && IsLetterOrDigit(t[s])) return false;
    if (e < t.size() && IsLetterOrDigit(t[e - 1]) && IsLetterOrDigit(t[e])) return false;
  }
  return true;
}

int EditCommand(EditText& edit, int command, const SearchRequest* request, const EditCommandContext& ctx) {
  switch (command) {
    case kEditUndo:
    case kEditRedo: edit.Undo(); return 1;
    case kEditCut:
      if (ctx.clipboard) *ctx.clipboard = edit.Selected();
      edit.ReplaceSel("");
      return 1;
    case kEditCopy:
      if (ctx.clipboard) *ctx.clipboard = edit.Selected();
      return 1;
    case kEditPaste:
      if (ctx.clipboard) edit.ReplaceSel(*ctx.clipboard);
      return 1;
    case kEditDelete:
      // With nothing selected, the character after the caret is deleted, and "\r\n" goes as one so
      // that no half line end remains. At the end of the text nothing is done, which also leaves
      // the undo snapshot alone.
      if (edit.SelStart() == edit.SelEnd()) {
        const std::string& t = edit.Text();
        const size_t at = edit.SelStart();
        if (at >= t.size()) return 1;
        const bool lineEnd = t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n';
        edit.SetSel(at, at + (lineEnd ? 2 : 1));
      }
      edit.ReplaceSel("");
      return 1;
    case kEditFind:
    // A find without a request returns 0; the other commands return 1 even when they had nothing
    // to do.
    case kEditFindReplace: return request ? Search(edit, *request, ctx) : 0;
    case kEditClose:
      EditWindows().Unregister(ctx.window);
      return 1;
    default: return 1;
  }
}

// --- coloured text ---------------------------------------------------------------------------

std::vector<ColouredRun> ColourIecText(std::string_view text, Colour plain, bool prose) {
  std::vector<ColouredRun> runs;
  // Neighbouring pieces of one colour are joined, and empty pieces are dropped.
  auto add = [&runs](std::string s, Colour c) {
    if (s.empty()) return;
    if (!runs.empty() && runs.back().colour == c) runs.back().text += s;
    else runs.push_back({std::move(s), c});
  };
  const std::string copy(text);
  IecScanner scan(copy, true, true);
  size_t prev = 0;
  for (int cls = scan.NextToken(); cls != kTokEnd; cls = scan.NextToken()) {
    const size_t end = std::min(scan.GetCursor(), copy.size());
    // A token that does not move the cursor forward ends the loop, which could otherwise run
    // forever; the rest is added in the plain colour below.
    if (end <= prev) break;
    // The chunk starts where the last token ended, so blanks before a token travel with it and no
    // text is lost.
    std::string chunk = copy.substr(prev, end - prev);
    Colour c = plain;
    switch (cls) {
      case kTokBool: case kTokDuration: case kTokDate: case kTokTimeOfDay: case kTokDateTime:
      case kTokAddress:
        c = kIecMagenta;
        break;
      case kTokKeyword:
        if (scan.GetCode() > 23) {
          c = kIecBlue;
          // Drawn upper-cased from its first lower-case letter on; the text itself stays.
          const size_t from = scan.GetTokenStart() >= prev ? scan.GetTokenStart() - prev : 0;
          const size_t lower = chunk.find_first_of("abcdefghijklmnopqrstuvwxyz", from);
          if (lower != std::string::npos)
            for (size_t i = lower; i < chunk.size(); ++i)
              chunk[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(chunk[i])));
        }
        break;
      case kTokFault: c = prose ? plain : kIecRed; break;
      case kTokPragma: c = kIecRed; break;
      case kTokComment:
        if (chunk.size() >= 2 && chunk.compare(chunk.size() - 2, 2, "*)") == 0) {
          // The closing "*)" is split off and drawn plain: "(* a *)" as one chunk gives "(* a " in
          // green and "*)" in the plain colour. A chunk without it is green throughout.
          add(chunk.substr(0, chunk.size() - 2), kGreen);
          chunk = "*)";
          c = plain;
        } else {
          c = kGreen;
        }
        break;
      default: break;
    }
    add(std::move(chunk), c);
    prev = end;
  }
  // Blanks after the last token, or what the scanner stopped at, are shown too.
  if (prev < copy.size()) add(copy.substr(prev), plain);
  return runs;
}

std::vector<std::vector<ColouredRun>> RunsOfLines(const std::vector<ColouredRun>& runs,
                                                  const std::vector<std::string>& lines) {
  std::string text;
  std::vector<Colour> colours;
  for (const ColouredRun& run : runs) {
    text += run.text;
    // One colour per byte, so that colours and text share the same index.
    colours.insert(colours.end(), run.text.size(), run.colour);
  }
  std::vector<std::vector<ColouredRun>> out;
  size_t at = 0;
  for (const std::string& line : lines) {
    std::vector<ColouredRun>& cut = out.emplace_back();
    for (const char ch : line) {
      // Lines are the text less the blanks they were broken at and the tails of words cut at
      // their field's edge: those are passed over to the character.
      if (ch != ' ')
        while (at < text.size() && text[at] != ch) ++at;
      // Once the run text is used up, further characters take the last colour, or black if there
      // were no runs.
      const Colour c = at < colours.size() ? colours[at] : (colours.empty() ? kBlack : colours.back());
      // A blank that is not in the run text does not advance the position, so the characters after
      // it still find their place.
      if (at < text.size() && text[at] == ch) ++at;
      if (!cut.empty() && cut.back().colour == c) cut.back().text += ch;
      else cut.push_back({std::string(1, ch), c});
    }
  }
  return out;
}

int DrawColouredText(Painter& dc, int x, const Rect& clip, const std::vector<ColouredRun>& runs) {
  for (const ColouredRun& run : runs) {
    const int w = dc.TextWidth(run.text);
    // The rectangle is widened to the run's measured width where that passes clip.right. The x
    // returned at the end lies just after the last run, so a caller can continue drawing there.
    dc.Text({x, clip.top, std::max(x + w, clip.right), clip.bottom}, run.text, Align::kLeft, run.colour);
    x += w;
  }
  return x;
}

int DrawColouredText(Painter& dc, int x, const Rect& clip, std::string_view text) {
  return DrawColouredText(dc, x, clip, ColourIecText(text));
}

}  // namespace ladder
