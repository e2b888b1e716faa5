/*
 * Puts text on a printer page by page: it wraps text to the line width, moves a running y position
 * down the paper and draws a header and a footer on the pages it fills. The functions share one
 * static Engine, so one job runs at a time. PrintStartJob takes over the device and opens the
 * document, the caller then begins a page with PrintStartPage, and PrintEndJob lets the device go.
 * PrintLine and PrintText break pages through PageCheck. A y of 0 means that the page is still
 * blank, and both header and footer hang on it. After a device error or PrintCancel the drawing
 * calls do nothing until the next job.
 */
#include "core/print.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>

#include "core/project.h"
#include "core/records.h"
#include "core/runtime.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/util.h"
#include "core/write_failure.h"
#include "plat/files.h"
#include "plat/text.h"

namespace core {

namespace {

struct Engine {
  std::unique_ptr<plat::PrintDevice> dc;
  bool jobStarted = false;
  bool haveFont = false;
  plat::PrintFont font;
  std::string fontText = "default";
  PrintMetrics m;
  // In tenths of a millimetre, 254 to the inch: 200 at 600 pixels per inch is 200 * 600 / 254 =
  // 472 device units. ComputeMetrics raises a margin the printer cannot reach, and the raised
  // value stays until PrintSetMargins sets another.
  int marginLeft = 200, marginRight = 80, marginTop = 80, marginBottom = 80;
  int x = 0, y = 0;
  unsigned page = 1;
  std::string title, header1, header2;
  // Stays set after PrintEndJob, so that PrintIsCancelled still answers for the last job; the next
  // PrintStartJob clears it.
  bool cancelled = false;
  // Tells a device error from a cancel by the user: both end in PrintCancel, but with this set
  // PrintEndJob shows a message.
  bool failed = false;
  PrintAbortUi abortUi;
  std::function<std::time_t()> clock;
};

Engine& E() {
  static Engine e;
  return e;
}

bool Active() { return E().dc && !E().cancelled; }

void Box(unsigned id, const char* english) {
  App().messageBox(ResText(id, english), kMbOk | kMbIconStop);
}

// The callers clear the last write failure before the device call, so the reason added here
// belongs to that call and not to an older write.
void BoxWithWriteFailure(unsigned id, const char* english) {
  App().messageBox(WithLastWriteFailure(ResText(id, english)), kMbOk | kMbIconStop);
}

// Derives the page box in device units, counted from the corner of the printable area, which is
// why the physical offset is taken off the left and top margins. Without a device it leaves the
// metrics invalid, so a later call tries again.
void ComputeMetrics() {
  Engine& e = E();
  if (!e.dc) return;
  PrintMetrics& m = e.m;
  e.dc->TextMetrics(m.tm);
  m.caps = e.dc->Caps();
  const plat::PrintCaps& c = m.caps;
  const int px = std::max(1, c.logPixelsX), py = std::max(1, c.logPixelsY);
  m.lineHeight = std::max(1, m.tm.height + m.tm.internalLeading + m.tm.externalLeading);
  const int lh = m.lineHeight;
  // A margin cannot be smaller than the strip the printer leaves blank. At 600 pixels per inch an
  // offset of 600 is 254 tenths of a millimetre, so a margin of 200 becomes 254 and leftMargin
  // comes out as 0.
  e.marginLeft = std::max(e.marginLeft, c.physOffsetX * 254 / px);
  m.leftMargin = e.marginLeft * px / 254 - c.physOffsetX;
  e.marginRight = std::max(e.marginRight, (c.physWidth - c.physOffsetX - c.horzRes) * 254 / px);
  const int maxChar = std::max(1, m.tm.maxCharWidth);
  m.lineWidth = c.physWidth - (e.marginLeft + e.marginRight) * px / 254 - maxChar;
  m.rightEdge = m.leftMargin + m.lineWidth;
  m.charsPerLine = m.lineWidth / maxChar;
  e.marginTop = std::max(e.marginTop, c.physOffsetY * 254 / py);
  m.topMargin = e.marginTop * py / 254 - c.physOffsetY;
  e.marginBottom = std::max(e.marginBottom, (c.physHeight - c.physOffsetY - c.vertRes) * 254 / py);
  // Keeps 2.2 line heights above the bottom margin for PageFooter, which draws its rule 1 line
  // below footerLine and its text 0.4 lines below the rule.
  m.footerLine = c.physHeight - c.physOffsetY - e.marginBottom * py / 254 - (22 * lh) / 10;
  m.linesPerPage = (m.footerLine - m.topMargin) / lh;
  m.valid = true;
}

int Width(std::string_view text) {
  Engine& e = E();
  int w = 0;
  if (e.dc && e.dc->TextWidth(text, w)) return w;
  // An estimate for when the device cannot measure: the widest character for each one. The count
  // is capped at INT_MAX / 4096 so that the product stays within int for widths up to 4096.
  return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX / 4096)) * e.m.tm.maxCharWidth;
}

void Out(int x, int y, std::string_view text) {
  if (Active() && !text.empty()) E().dc->TextOut(x, y, text);
}

void Rule(int y) {
  if (Active()) E().dc->Line(E().m.leftMargin, y, E().m.rightEdge, y);
}

// Must move y away from 0 before it calls PrintLine for the headers: PageCheck in there would
// otherwise see a blank page and call this again.
void PageHeader() {
  Engine& e = E();
  const PrintMetrics& m = e.m;
  const int lh = m.lineHeight;
  e.x = m.leftMargin;
  e.y = m.topMargin;
  CProject& p = GetProject();
  std::string head = ResText(128, "ZVK") + " - ";
  head += Format("%s (%s) - ", p.GetName().c_str(), p.IsOpen() ? p.GetComment().c_str() : "");
  head += GetControllerTypeName(p.IsOpen() ? p.GetTarget() : std::string());
  Out(e.x, e.y, head);
  e.y += lh;
  Out(e.x, e.y, e.title);
  e.y += (11 * lh) / 10;
  Rule(e.y);
  e.y += (6 * lh) / 10;
  if (!e.header1.empty() || !e.header2.empty()) {
    PrintLine(e.header1);
    if (!e.header2.empty()) {
      // A second header of "-" asks for a line across the page: the rule goes half a line down,
      // and the empty PrintLine moves y past it.
      if (e.header2 == "-") {
        Rule(e.y + (5 * lh) / 10);
        PrintLine("");
      } else {
        PrintLine(e.header2);
      }
    }
  }
}

void PageFooter() {
  Engine& e = E();
  const PrintMetrics& m = e.m;
  const int lh = m.lineHeight;
  e.x = m.leftMargin;
  e.y = m.footerLine + (10 * lh) / 10;
  Rule(e.y);
  e.y += (4 * lh) / 10;
  Out(e.x, e.y, LongDateText(PrintNow()));
  std::string text = ResText(kStrPageNumber, "Page %3u");
  char buf[64];
  std::snprintf(buf, sizeof buf, text.find('%') == std::string::npos ? "Page %3u" : text.c_str(), e.page);
  int w = 0;
  if (e.dc && e.dc->TextWidth(buf, w)) Out(m.rightEdge - w, e.y, buf);
  else Out(m.leftMargin, e.y, buf);
  e.y += 3 * lh;
}

// Makes sure that a line can be put at y. With a line height of 100 and footerLine at 6000, a line
// may start at 5969, while 5970 begins a new page. The page calls can cancel the job, so callers
// ask Active() again afterwards.
void PageCheck() {
  Engine& e = E();
  if (e.y + (3 * e.m.lineHeight) / 10 >= e.m.footerLine) {
    PrintEndPage();
    PrintStartPage();
  }
  if (e.y == 0) PageHeader();
}

// The largest prefix narrower than the line, at least one character.
std::size_t FitCount(std::string_view text, int lineWidth) {
  // Binary search on the prefix length. Rounding mid up keeps it moving: lo 4 and hi 5 give 5,
  // where rounding down would give 4 again and not end. The result is at least 1, without which
  // the loop in PrintLine would stand still on a very narrow line.
  std::size_t lo = 1, hi = text.size();
  if (Width(text.substr(0, hi)) < lineWidth) return hi;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo + 1) / 2;
    if (Width(text.substr(0, mid)) < lineWidth) lo = mid;
    else hi = mid - 1;
  }
  return std::max<std::size_t>(lo, 1);
}

}  // namespace

void PrintSetTitle(std::string_view text) { E().title = text; }
void PrintSetHeader1(std::string_view text) { E().header1 = text; }
void PrintSetHeader2(std::string_view text) { E().header2 = text; }
void PrintClearHeaders() {
  E().title.clear();
  E().header1.clear();
  E().header2.clear();
}

// Text too wide for the line is cut by width alone, not at blanks; PrintText does the word wrap
// before it comes here. Empty text still moves y by one line.
void PrintLine(std::string_view text) {
  Engine& e = E();
  if (!Active()) return;
  if (!e.m.valid) ComputeMetrics();
  const int lh = e.m.lineHeight;
  const int lw = e.m.lineWidth;
  bool broken = false;
  std::string_view rest = text;
  while (!rest.empty() && Width(rest) >= lw) {
    broken = true;
    PageCheck();
    if (!Active()) return;
    std::size_t n = FitCount(rest, lw);
    Out(e.m.leftMargin, e.y, rest.substr(0, n));
    e.y += lh;
    rest.remove_prefix(n);
  }
  PageCheck();
  if (!Active()) return;
  // The last piece of a cut line is set flush right to show that it continues the one above: with
  // a left margin of 100, a line width of 4000 and a piece 600 wide it starts at 3500.
  if (!rest.empty()) Out(broken ? e.m.leftMargin + lw - Width(rest) : e.m.leftMargin, e.y, rest);
  e.x = e.m.leftMargin;
  e.y += lh;
}

// Blanks are counted in pending and written once a word follows, so those at the end of a line are
// dropped. The text ends at the first NUL or at its size, whichever comes first.
void PrintText(std::string_view text) {
  if (!Active()) return;
  if (!E().m.valid) ComputeMetrics();
  const int lw = E().m.lineWidth;
  std::string line;
  std::size_t pending = 0;
  // Blanks at the start of a text line are its indentation; after a wrap they only separated words.
  bool lineStart = true;
  auto flush = [&] {
    PrintLine(line);
    line.clear();
    pending = 0;
  };
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    const char c = text[i];
    if (c == ' ') {
      ++pending;
      ++i;
    } else if (c == '\t') {
      // With "abc" in the line and nothing pending, a tab adds 8 - 3 = 5 blanks, and the next word
      // starts at column 8.
      pending += 8 - line.size() % 8;
      ++i;
    } else if (c == '\r' || c == '\n') {
      ++i;
      // CR LF and LF CR count as one line end. Two equal characters are two ends, so blank lines
      // are kept.
      if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != c) ++i;
      flush();
      lineStart = true;
    } else {
      std::size_t j = i;
      while (j < text.size() && text[j] != '\0' && text[j] != ' ' && text[j] != '\t' && text[j] != '\r' &&
             text[j] != '\n')
        ++j;
      std::string_view word = text.substr(i, j - i);
      i = j;
      if (line.empty() && !lineStart) pending = 0;
      lineStart = false;
      std::string candidate = line + std::string(pending, ' ') + std::string(word);
      if (Width(candidate) < lw) {
        line = std::move(candidate);
        pending = 0;
      } else {
        if (!line.empty()) flush();
        pending = 0;
        if (Width(word) >= lw) PrintLine(word);
        else line = std::string(word);
      }
    }
    // Bounds a line at 1000 characters with its blanks, however little width they take.
    if (pending + line.size() >= 1000) flush();
  }
  if (!line.empty()) PrintLine(line);
}

void PrintTextFile(const std::string& path) {
  // file-io: PrintTextFile
  const plat::FileContent c = plat::ReadFileContent(path);
  // A file that is there and cannot be read is named in its place, with why.
  if (!c.data) {
    if (!c.Missing()) PrintLine("'" + plat::PathText(path) + "' cannot be read: " + plat::SystemErrorText(c.err));
    return;
  }
  PrintText(*c.data);
}

int PrintGetCharsPerLine() {
  if (!E().m.valid) ComputeMetrics();
  return E().m.charsPerLine;
}

void PrintAdvance(int deviceUnits) { E().y += deviceUnits; }

// For callers that draw on the device themselves. A page that is still blank is used as it is; the
// header is drawn here because no PrintLine may follow. The bottom edge is the limit PageCheck
// uses, 0.3 lines above footerLine.
PrintRect PrintNewGraphicPage() {
  Engine& e = E();
  if (!e.m.valid) ComputeMetrics();
  if (e.y != 0) {
    PrintEndPage();
    PrintStartPage();
  }
  PageHeader();
  return {e.m.leftMargin, e.y, e.m.rightEdge, e.m.footerLine - (3 * e.m.lineHeight) / 10};
}

// The engine keeps ownership; the pointer is good until the job ends.
plat::PrintDevice* PrintGetDC() { return Active() ? E().dc.get() : nullptr; }

const plat::PrintFont* PrintGetFont(plat::PrintFont* out) {
  if (!E().haveFont) return nullptr;
  if (out) *out = E().font;
  return &E().font;
}

void PrintStartPage() {
  Engine& e = E();
  e.x = e.y = 0;
  if (!Active()) return;
  if (!e.dc->StartPage()) {
    e.failed = true;
    PrintCancel();
    return;
  }
  if (e.haveFont) e.dc->SelectFont(e.font);
  if (!e.m.valid) ComputeMetrics();
}

// A blank page gets no footer. The page number rises even in a cancelled job, and pump is given
// the number of the page to come.
void PrintEndPage() {
  Engine& e = E();
  if (Active()) {
    if (e.y != 0) PageFooter();
    if (!e.dc->EndPage()) {
      e.failed = true;
      PrintCancel();
    }
  }
  ++e.page;
  e.x = e.y = 0;
  if (Active() && e.abortUi.pump) e.abortUi.pump(e.page);
}

const PrintMetrics& PrintGetMetrics() { return E().m; }
const std::string& PrintGetFontText() { return E().fontText; }

void PrintSetMargins(int left, int right, int top, int bottom) {
  Engine& e = E();
  e.marginLeft = left;
  e.marginRight = right;
  e.marginTop = top;
  e.marginBottom = bottom;
}

void PrintInvalidateMetrics() { E().m.valid = false; }

// Paper and font are checked on the local device before the engine takes it over, so a refusal
// there leaves no job behind and drops the device.
bool PrintStartJob(std::unique_ptr<plat::PrintDevice> dc) {
  Engine& e = E();
  if (e.jobStarted) return false;
  e.x = e.y = 0;
  e.haveFont = false;
  if (!dc) {
    Box(kStrCouldNotPrint, "Could not start printing.");
    return false;
  }
  const plat::PrintCaps caps = dc->Caps();
  if (caps.horzSizeMm < 170 || caps.vertSizeMm < 170) {
    Box(kStrPaperTooSmall, "Paper too small for ZVK print-out.\nChoose a larger paper format.");
    return false;
  }
  const std::string docName = "ZVK: " + GetProject().GetName();
  e.font = plat::PrintFont{};
  e.fontText = "default";
  // file-io: PrintStartJob
  std::string text = ProgramSettings(App().settingsFile()).GetProfileString(kPreferences, pref::kPrintFont);
  if (text.empty()) text = kDefaultPrintFont;
  auto parsed = ParseFontRecord(text, caps.logPixelsY, true);
  plat::PrintTextMetrics tm;
  bool ok = parsed.has_value();
  if (ok) {
    e.font.face = parsed->faceName;
    e.font.height = parsed->height;
    e.font.weight = parsed->weight;
    e.font.italic = parsed->italic;
    ok = dc->SelectFont(e.font) && dc->TextMetrics(tm);
  }
  if (!ok) {
    Box(kStrCouldNotPrint, "Could not start printing.");
    return false;
  }
  e.haveFont = true;
  e.fontText = text;
  e.page = 1;
  e.cancelled = false;
  e.failed = false;
  e.dc = std::move(dc);
  // Set before the abort window opens, because PrintCancel does nothing while no job is started.
  e.jobStarted = true;
  if (e.abortUi.open) e.abortUi.open();
  // A printer driver may change the current folder.
  char cwd[4096];
  const bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
  plat::ClearLastWriteFailure();
  const bool started = e.dc->StartDoc(docName);
  if (haveCwd) (void)!::chdir(cwd);
  if (!started) {
    if (e.abortUi.close) e.abortUi.close();
    e.dc.reset();
    e.haveFont = false;
    e.jobStarted = false;
    e.m.valid = false;
    // A file printed into that may not be replaced is named with the reason.
    BoxWithWriteFailure(kStrCouldNotPrint, "Could not start printing.");
    return false;
  }
  return true;
}

// True if the job was not cancelled and the document was closed without error. The device and the
// abort window go before the message is shown, and a plain cancel shows none.
bool PrintEndJob() {
  Engine& e = E();
  if (!e.jobStarted) return false;
  bool ok = !e.cancelled;
  plat::ClearLastWriteFailure();
  if (ok && e.dc) ok = e.dc->EndDoc();
  const bool failed = e.failed || (!e.cancelled && !ok);
  e.dc.reset();
  e.haveFont = false;
  e.jobStarted = false;
  e.m.valid = false;
  if (e.abortUi.close) e.abortUi.close();
  if (failed) BoxWithWriteFailure(kStrCouldNotPrint, "Could not start printing.");
  return ok;
}

bool PrintIsBusy() { return E().jobStarted; }
bool PrintIsCancelled() { return E().cancelled; }

// Stops the output but keeps the device; PrintEndJob must still be called to release it and to
// allow another job.
void PrintCancel() {
  Engine& e = E();
  if (!e.jobStarted || e.cancelled) return;
  e.cancelled = true;
  if (e.dc) e.dc->AbortDoc();
}

unsigned PrintGetPageNumberForTesting() { return E().page; }
void PrintSetPageNumber(unsigned n) { E().page = n; }
int PrintGetYForTesting() { return E().y; }
void PrintSetPosition(int x, int y) {
  E().x = x;
  E().y = y;
}
void PrintTextAt(int x, int y, std::string_view text) { Out(x, y, text); }

void SetPrintAbortUi(PrintAbortUi ui) { E().abortUi = std::move(ui); }
void SetPrintClock(std::function<std::time_t()> clock) { E().clock = std::move(clock); }
std::time_t PrintNow() { return E().clock ? E().clock() : std::time(nullptr); }

}  // namespace core
