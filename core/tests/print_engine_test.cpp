// The page engine on a printer with fixed character widths: page metrics, line breaking, word
// wrap, header, footer, page breaks, graphic pages and the job's failures.
#include <gtest/gtest.h>

#include "core/print.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/util.h"
#include "plat/ini.h"
#include "project_sandbox.h"
#include "recording_printer.h"

namespace {

using zvktest::RecordingPrinter;

// Runs the print engine against a printer that records what it is given. With these margins the
// header lines lie at y 30 and 50, the body starts at 84 and the footer line is at 2796; the
// expected positions in the tests build on these numbers.
class PrintEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box.Create("zvkprint"));
    core::App().messageBox = [this](std::string_view text, unsigned) {
      messages.emplace_back(text);
      return core::kIdOk;
    };
    ASSERT_TRUE(core::CreateProject("MIXER", "QXW2", "Line 2"));
    ASSERT_TRUE(core::GetProject().Open("MIXER"));
    // A fixed clock makes the date in the footer predictable: the footer test compares it with
    // LongDateText(0).
    core::SetPrintClock([] { return std::time_t(0); });
    core::PrintSetMargins(200, 80, 80, 80);
    // Margins, metrics and headers belong to the engine, not to the fixture, so each test sets
    // them anew instead of taking over what the last one left.
    core::PrintInvalidateMetrics();
    core::PrintClearHeaders();
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT, or that ends without closing its job, leaves the
    // engine busy. The job is ended here so that the next test can start its own.
    if (core::PrintIsBusy()) core::PrintEndJob();
    core::SetPrintClock(nullptr);
    box.Remove();
  }
  // Starts a job on a fresh printer and keeps its record.
  bool Start(std::unique_ptr<RecordingPrinter> p = std::make_unique<RecordingPrinter>()) {
    // The record is shared and must be taken before the move: afterwards p is null and the engine
    // owns the printer. The tests read rec after the job has ended.
    rec = p->rec;
    return core::PrintStartJob(std::move(p));
  }
  // The texts of a page below the header (title line and rule), in order.
  std::vector<zvktest::RecordedText> Body(std::size_t page) const {
    std::vector<zvktest::RecordedText> out;
    // The bounds leave out the two header lines at 30 and 50 and the footer texts, which are
    // printed at 2796 + 28 = 2824.
    for (const auto& t : rec->pages.at(page).texts)
      if (t.y >= 84 && t.y < 2796) out.push_back(t);
    return out;
  }
  zvktest::ProjectSandbox box;
  std::vector<std::string> messages;
  std::shared_ptr<RecordingPrinter::Record> rec;
};

TEST_F(PrintEngine, MetricsFollowMarginsAndRaiseThemToTheUnprintableBorder) {
  ASSERT_TRUE(Start());
  core::PrintStartPage();
  const core::PrintMetrics& m = core::PrintGetMetrics();
  // Positions count from the printable area, which begins 50 units inside the paper edge: the left
  // margin is 200 - 50 = 150 and the top margin 80 - 50 = 30.
  EXPECT_EQ(m.leftMargin, 150);
  EXPECT_EQ(m.topMargin, 30);
  EXPECT_EQ(m.lineHeight, 20);
  EXPECT_EQ(m.lineWidth, 2100 - 280 - 10);
  EXPECT_EQ(m.rightEdge, 150 + 1810);
  // 1810 units of line width at 10 units a character give 181, yet a line of 181 characters is
  // broken, because a part must stay below the full width. 180 is the longest that fits.
  EXPECT_EQ(m.charsPerLine, 181);
  EXPECT_EQ(m.footerLine, 2970 - 50 - 80 - 44);
  EXPECT_EQ(m.linesPerPage, (2796 - 30) / 20);
  core::PrintEndPage();
  core::PrintEndJob();
  EXPECT_EQ(rec->docName, "ZVK: MIXER");
  EXPECT_TRUE(rec->ended);

  // A margin of 0 mm prints at the border.
  core::PrintSetMargins(0, 0, 0, 0);
  ASSERT_TRUE(Start());
  core::PrintStartPage();
  EXPECT_EQ(core::PrintGetMetrics().leftMargin, 0);
  EXPECT_EQ(core::PrintGetMetrics().topMargin, 0);
  // The margins of 0 are raised to the border of 50 on both sides, hence the 100 taken off the
  // paper width.
  EXPECT_EQ(core::PrintGetMetrics().lineWidth, 2100 - 100 - 10);
}

TEST_F(PrintEngine, HeaderNamesProductProjectCommentAndControllerType) {
  ASSERT_TRUE(Start());
  core::PrintStartPage();
  core::PrintSetTitle("Drivers");
  core::PrintLine("body");
  core::PrintEndPage();
  core::PrintEndJob();
  const auto& t = rec->pages.at(0).texts;
  ASSERT_GE(t.size(), 3u);
  // The type is printed by its display name: the project was created with QXW2 and the header says
  // QXW Standard.
  EXPECT_EQ(t[0].text, "ZVK - MIXER (Line 2) - QXW Standard");
  EXPECT_EQ(t[0].y, 30);
  EXPECT_EQ(t[1].text, "Drivers");
  EXPECT_EQ(t[1].y, 50);
  EXPECT_EQ(t[2].text, "body");
  EXPECT_EQ(t[2].y, 84);
  ASSERT_FALSE(rec->pages[0].lines.empty());
  // The rule lies 2 units under the title line, which ends at 50 + 20 = 70, and the body follows
  // 12 units below the rule, at 84.
  EXPECT_EQ(rec->pages[0].lines[0].y1, 72);
}

// The last part of a broken line ends at the right edge of 1960. For 400 characters two parts of
// 180 leave 40, which are 400 units wide and so start at 1960 - 400 = 1560.
TEST_F(PrintEngine, LinesAreBrokenAtTheRightMarginTheLastPartRightAligned) {
  struct Case {
    std::size_t length;
    std::vector<std::pair<int, std::size_t>> parts;  // x and length of each printed part
  } cases[] = {
      {180, {{150, 180}}},
      {181, {{150, 180}, {1950, 1}}},  // exactly the line width: broken
      {400, {{150, 180}, {150, 180}, {1560, 40}}},
      {0, {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Start());
    core::PrintStartPage();
    core::PrintLine(std::string(c.length, 'x'));
    const int y = core::PrintGetYForTesting();
    core::PrintEndPage();
    core::PrintEndJob();
    auto body = Body(0);
    ASSERT_EQ(body.size(), c.parts.size()) << c.length;
    for (std::size_t i = 0; i < body.size(); ++i) {
      EXPECT_EQ(body[i].x, c.parts[i].first) << c.length << " part " << i;
      EXPECT_EQ(body[i].text.size(), c.parts[i].second) << c.length << " part " << i;
      EXPECT_EQ(body[i].y, 84 + 20 * static_cast<int>(i));
    }
    // An empty line prints no text but still moves down by one line, so at least one line height
    // is expected.
    EXPECT_EQ(y, 84 + 20 * static_cast<int>(std::max<std::size_t>(c.parts.size(), 1))) << c.length;
  }
}

TEST_F(PrintEngine, ACharacterWiderThanTheLineStillMovesOn) {
  auto p = std::make_unique<RecordingPrinter>();
  // One character is wider than the whole line of 1810 units. Each part must still take at least
  // one character, or the line breaking would make no progress.
  p->charWidth = 3000;
  ASSERT_TRUE(Start(std::move(p)));
  core::PrintStartPage();
  core::PrintLine("WWW");
  core::PrintEndPage();
  core::PrintEndJob();
  int parts = 0;
  for (const auto& t : rec->pages.at(0).texts) parts += t.text == "W";
  EXPECT_EQ(parts, 3);
}

// A tab fills up to the next multiple of 8 columns: after "ab" it gives 6 blanks. CR LF and LF CR
// each count as one line end, a line end at the very end of the text opens no further line, and
// trailing blanks are dropped.
TEST_F(PrintEngine, WordWrapTabsAndLineEnds) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"ab\tc", {"ab      c"}},
      {"a b\n", {"a b"}},
      {"one\r\n\r\ntwo\n\rthree", {"one", "", "two", "three"}},
      {"  indented", {"  indented"}},
      {"trailing   ", {"trailing"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Start());
    core::PrintStartPage();
    core::PrintText(c.text);
    const int y = core::PrintGetYForTesting();
    core::PrintEndPage();
    core::PrintEndJob();
    std::vector<std::string> got;
    for (const auto& t : Body(0)) got.push_back(t.text);
    std::vector<std::string> want;
    // Blank lines leave no text in the record, so they are left out of the comparison here; the
    // check of y below counts them. The third case has four lines and ends at 84 + 80 = 164.
    for (const auto& l : c.lines)
      if (!l.empty()) want.push_back(l);
    EXPECT_EQ(got, want) << c.text;
    EXPECT_EQ(y, 84 + 20 * static_cast<int>(c.lines.size())) << c.text;
  }
}

TEST_F(PrintEngine, AThousandPlacedCharactersEndTheOutputLine) {
  auto p = std::make_unique<RecordingPrinter>();
  // At one unit a character all 1200 characters would fit in the 1810 units, so only the limit on
  // the count can end the line.
  p->charWidth = 1;
  ASSERT_TRUE(Start(std::move(p)));
  core::PrintStartPage();
  std::string text;
  for (int i = 0; i < 600; ++i) text += "a ";
  core::PrintText(text);
  core::PrintEndPage();
  core::PrintEndJob();
  std::vector<std::size_t> lengths;
  for (const auto& t : Body(0)) lengths.push_back(t.text.size());
  // The first line takes 1000 characters and loses its trailing blank, which leaves 999; the other
  // 200 leave 199 in the same way.
  EXPECT_EQ(lengths, (std::vector<std::size_t>{999, 199}));
}

TEST_F(PrintEngine, AWordLongerThanTheLineIsBrokenAndTheNextWordGoesOn) {
  const std::string file = box.root + "/long.txt";
  zvktest::Spit(file, "start " + std::string(200, 'w') + " next");
  ASSERT_TRUE(Start());
  core::PrintStartPage();
  core::PrintTextFile(file);
  // A file that does not exist adds nothing to the page: the expected texts below come from the
  // first file alone.
  core::PrintTextFile(box.root + "/missing.txt");
  core::PrintEndPage();
  core::PrintEndJob();
  std::vector<std::string> got;
  for (const auto& t : Body(0)) got.push_back(t.text);
  // The long word starts on a line of its own and is cut at 180 characters. The word after it also
  // gets a new line, although it would fit behind the last 20 characters.
  EXPECT_EQ(got, (std::vector<std::string>{"start", std::string(180, 'w'), std::string(20, 'w'), "next"}));
}

TEST_F(PrintEngine, HeaderLinesAndTheRuleOfHeaderTwo) {
  ASSERT_TRUE(Start());
  core::PrintStartPage();
  core::PrintSetHeader1("Operand");
  // The "-" stands for a rule instead of a text. Header 1 takes y 84 to 104, the rule is drawn at
  // 114 and the body starts at 124.
  core::PrintSetHeader2("-");
  core::PrintLine("F1.2");
  core::PrintEndPage();
  // An empty header line 1 still takes its line.
  core::PrintStartPage();
  core::PrintSetHeader1("");
  core::PrintLine("F1.3");
  core::PrintEndPage();
  core::PrintEndJob();
  auto b = Body(0);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].text, "Operand");
  EXPECT_EQ(b[1].text, "F1.2");
  EXPECT_EQ(b[1].y, 124);
  bool rule = false;
  for (const auto& l : rec->pages[0].lines) rule |= l.y1 == 114 && l.x1 == 150 && l.x2 == 1960;
  EXPECT_TRUE(rule);
  auto b2 = Body(1);
  ASSERT_EQ(b2.size(), 1u);
  EXPECT_EQ(b2[0].y, 124);
}

TEST_F(PrintEngine, FooterPageNumbersAndPagesWithoutOutput) {
  ASSERT_TRUE(Start());
  core::PrintSetPageNumber(12);
  core::PrintStartPage();
  core::PrintLine("x");
  core::PrintEndPage();
  core::PrintStartPage();  // no output: no header, no footer
  core::PrintEndPage();
  // The page without output still counts: 12 and 13 are used up, so the next number is 14.
  EXPECT_EQ(core::PrintGetPageNumberForTesting(), 14u);
  core::PrintEndJob();
  ASSERT_EQ(rec->pages.size(), 2u);
  const auto& t = rec->pages[0].texts;
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t.back().text, "Page  12");
  // The page text is right-aligned: 8 characters of 10 units end at 1960. The number is padded to
  // four places, so its start does not move from page to page.
  EXPECT_EQ(t.back().x, 1960 - 80);
  EXPECT_EQ(t.back().y, 2796 + 20 + 8);
  EXPECT_EQ(t[t.size() - 2].text, core::LongDateText(0));
  EXPECT_TRUE(rec->pages[1].texts.empty());
  EXPECT_TRUE(rec->pages[1].lines.empty());
}

TEST_F(PrintEngine, PagesBreakBeforeTheFooterAndRepeatTheHeader) {
  ASSERT_TRUE(Start());
  core::PrintStartPage();
  core::PrintSetTitle("Long");
  for (int i = 0; i < 200; ++i) core::PrintLine("line " + std::to_string(i));
  core::PrintEndPage();
  core::PrintEndJob();
  ASSERT_EQ(rec->pages.size(), 2u);
  // Lines at 84 + 20k while 84 + 20k + 6 stays above the footer line 2796.
  EXPECT_EQ(Body(0).size(), 136u);
  // The last line of the first page is number 135 at 84 + 2700 = 2784; the next would lie at 2804,
  // beyond the footer line. 200 - 136 = 64 lines remain.
  EXPECT_EQ(Body(1).size(), 64u);
  EXPECT_EQ(Body(1).front().text, "line 136");
  EXPECT_EQ(rec->pages[1].texts.at(1).text, "Long");
}

TEST_F(PrintEngine, GraphicPageClosesAPageWithOutputAndReturnsTheFreeArea) {
  ASSERT_TRUE(Start());
  core::PrintStartPage();
  core::PrintSetTitle("Terminal");
  core::PrintLine("text first");
  // The page already holds text, so it is closed and a second one begun. The returned rectangle
  // runs from the body start at 84 to 6 units above the footer line, the same gap that text lines
  // keep.
  core::PrintRect r = core::PrintNewGraphicPage();
  ASSERT_NE(core::PrintGetDC(), nullptr);
  core::PrintGetDC()->Line(r.left, r.top, r.right, r.bottom);
  core::PrintAdvance(100);
  core::PrintEndPage();
  core::PrintEndJob();
  EXPECT_EQ(rec->pages.size(), 2u);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 84);
  EXPECT_EQ(r.right, 1960);
  EXPECT_EQ(r.bottom, 2796 - 6);
  // The graphic page has its header and, with output, its footer.
  EXPECT_EQ(rec->pages[1].texts.back().text, "Page   2");
}

TEST_F(PrintEngine, JobStartFailuresShowTheirMessages) {
  EXPECT_FALSE(core::PrintStartJob(nullptr));
  auto narrow = std::make_unique<RecordingPrinter>();
  narrow->caps.horzSizeMm = 160;
  EXPECT_FALSE(Start(std::move(narrow)));
  auto noDoc = std::make_unique<RecordingPrinter>();
  noDoc->failStartDoc = true;
  EXPECT_FALSE(Start(std::move(noDoc)));
  // This font text has three fields where the engine's own form, checked at the end of this test,
  // has four; the job does not start.
  plat::WriteProfileString(box.prog + "/ZVK.INI", "PREFERENCES", "PRINT_FONT", "Arial,9,400");
  EXPECT_FALSE(Start());
  EXPECT_EQ(messages, (std::vector<std::string>{"Could not start printing.",
                                                "Paper too small for ZVK print-out.\nChoose a larger paper format.",
                                                "Could not start printing.", "Could not start printing."}));
  EXPECT_FALSE(core::PrintIsBusy());
  // A face name longer than the reader's bound fails the job instead of overrunning; a long one
  // within it is cut to the 31 characters of a font name.
  plat::WriteProfileString(box.prog + "/ZVK.INI", "PREFERENCES", "PRINT_FONT", std::string(300, 'A') + ",10,700,1");
  EXPECT_FALSE(Start());
  EXPECT_EQ(messages.size(), 5u);
  plat::WriteProfileString(box.prog + "/ZVK.INI", "PREFERENCES", "PRINT_FONT", std::string(40, 'A') + ",10,700,1");
  ASSERT_TRUE(Start());
  EXPECT_EQ(rec->font.face.size(), 31u);
  // The heights fit 254 units to the inch: 10 points give 10 * 254 / 72 = 35.3 and the 9 points of
  // the default font 31.75, both rounded.
  EXPECT_EQ(rec->font.height, -35);
  EXPECT_EQ(rec->font.weight, 700);
  EXPECT_TRUE(rec->font.italic);
  core::PrintEndJob();
  // An empty entry is no error, unlike a malformed one: the default font is used.
  plat::WriteProfileString(box.prog + "/ZVK.INI", "PREFERENCES", "PRINT_FONT", "");
  ASSERT_TRUE(Start());
  EXPECT_EQ(rec->font.face, "Courier New");
  EXPECT_EQ(rec->font.height, -32);
  EXPECT_EQ(core::PrintGetFontText(), "Courier New,9,400,0");
}

TEST_F(PrintEngine, CancelAndPrinterFailureDropTheDocument) {
  ASSERT_TRUE(Start());
  core::PrintStartPage();
  core::PrintLine("one");
  core::PrintEndPage();
  core::PrintCancel();
  core::PrintStartPage();
  core::PrintLine("two");
  core::PrintEndPage();
  EXPECT_FALSE(core::PrintEndJob());
  EXPECT_TRUE(rec->aborted);
  EXPECT_FALSE(rec->ended);
  // Only the page finished before the cancel is recorded; the calls for the second page have no
  // effect. The caller learns of it from the result of PrintEndJob, and no message is shown, as
  // the cancel was asked for.
  EXPECT_EQ(rec->pages.size(), 1u);
  EXPECT_TRUE(messages.empty());

  auto failing = std::make_unique<RecordingPrinter>();
  failing->failAtPage = 2;
  ASSERT_TRUE(Start(std::move(failing)));
  // The loop goes on past the failing second page on purpose: callers may keep printing after a
  // failure, and the job still shows just one message.
  for (int page = 0; page < 3; ++page) {
    core::PrintStartPage();
    core::PrintLine("page");
    core::PrintEndPage();
  }
  EXPECT_FALSE(core::PrintEndJob());
  EXPECT_TRUE(rec->aborted);
  EXPECT_FALSE(rec->ended);
  EXPECT_EQ(messages, std::vector<std::string>{"Could not start printing."});
}

}  // namespace
