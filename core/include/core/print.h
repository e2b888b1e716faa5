// The page engine of every printout: one job at a time on one printer, the print font, page
// geometry, header and footer, page numbers and page breaks. Printouts set the page title and
// header lines and hand over text lines; graphic printouts ask for a fresh page and draw into
// the rectangle it returns with the job's device.
#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plat/print_device.h"

namespace core {

// Texts of the engine.
inline constexpr unsigned kStrCouldNotPrint = 5041;
inline constexpr unsigned kStrPaperTooSmall = 5042;
inline constexpr unsigned kStrPageNumber = 5704;

void PrintSetTitle(std::string_view text);
void PrintSetHeader1(std::string_view text);
// "-" prints a horizontal rule.
void PrintSetHeader2(std::string_view text);
void PrintClearHeaders();
// One line at the left margin, broken at the right margin; pages start as needed.
void PrintLine(std::string_view text);
// A whole text with word wrap and tab stops of 8.
void PrintText(std::string_view text);
// Nothing for a missing file; a line with the file and why for one that cannot be read.
void PrintTextFile(const std::string& path);
int PrintGetCharsPerLine();
void PrintAdvance(int deviceUnits);
struct PrintRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Closes the current page when it has output, prints the header and returns the free area.
PrintRect PrintNewGraphicPage();
// The printer of the running job; null outside a job and after a cancel.
plat::PrintDevice* PrintGetDC();
// Copies the print font when out is given; null outside a job.
const plat::PrintFont* PrintGetFont(plat::PrintFont* out);
void PrintStartPage();
void PrintEndPage();

// What the page metrics of the running job are (valid after the first page start).
struct PrintMetrics {
  plat::PrintCaps caps;
  plat::PrintTextMetrics tm;
  int leftMargin = 0, topMargin = 0, footerLine = 0, lineWidth = 0, rightEdge = 0, lineHeight = 0;
  int charsPerLine = 0, linesPerPage = 0;
  bool valid = false;
};
const PrintMetrics& PrintGetMetrics();
// The PRINT_FONT text of the job's font ("default" until one was created).
const std::string& PrintGetFontText();

// The job, as the project printout runs it.
// Margins in tenths of a millimetre: left, right, top, bottom.
void PrintSetMargins(int left, int right, int top, int bottom);
void PrintInvalidateMetrics();
// Job start on the given printer; false (after the message) when no job starts.
bool PrintStartJob(std::unique_ptr<plat::PrintDevice> dc);
// Job end; false when the printer failed (the message was shown) or the job was cancelled.
bool PrintEndJob();
bool PrintIsBusy();
bool PrintIsCancelled();
// What the abort dialog's Cancel does: the document is dropped, later output goes nowhere.
void PrintCancel();
unsigned PrintGetPageNumberForTesting();
void PrintSetPageNumber(unsigned n);
int PrintGetYForTesting();
void PrintSetPosition(int x, int y);
// Text at a position of the current page (the title page's own layout).
void PrintTextAt(int x, int y, std::string_view text);

// The abort dialog: opened at job start, pumped at every page end (false once the user
// cancelled), closed at job end. The default shows nothing.
struct PrintAbortUi {
  std::function<void()> open;
  std::function<void(unsigned page)> pump;
  std::function<void()> close;
};
void SetPrintAbortUi(PrintAbortUi ui);
// The clock of the footer and the title page (tests fix it).
void SetPrintClock(std::function<std::time_t()> clock);
std::time_t PrintNow();

}  // namespace core
