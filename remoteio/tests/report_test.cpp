/*
 * Compares a nominal configuration, held in a CQJVKonfDoc, with an ActualConfiguration filled by
 * hand, and checks the text that comes out. BuildCompareReport gives lines for one slot, or for
 * the system when the slot is -1; CompareCellText gives single cells of the comparison list. Cols
 * turns a fixed-width line into label, nominal text, actual text and the bold flag, so
 * expectations can be written as rows. Bold marks a row whose two sides differ, and the heading.
 */
#include "remoteio/report.h"

#include <cstring>
#include <stdexcept>
#include <tuple>

#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using ReportTest = CatalogFixture;

// A report line cut at its columns 30 and 60, trailing blanks dropped.
std::tuple<std::string, std::string, std::string, bool> Cols(const ReportLine& l) {
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  // A short line has no third column. The length check yields an empty part there, since substr
  // throws when its start lies beyond the end of the string.
  auto part = [&](std::size_t from, std::size_t n) { return from < l.text.size() ? trim(l.text.substr(from, n)) : ""; };
  return {part(0, 30), part(30, 30), part(60, std::string::npos), l.bold};
}
using Row = std::tuple<std::string, std::string, std::string, bool>;

// Builds a catalogue module in a chosen variant. The variant's channel counts and widths are
// copied in first; the I/O words and the channel table are worked out afterwards from the finished
// module.
ModulePtr Catalog(int index, int variant) {
  ModulePtr m = NewCatalogModule(index);
  m->variant = variant;
  Variant v = GetVariant(index, variant);
  m->inputs = v.inputs, m->inputWidth = v.inputWidth, m->outputs = v.outputs, m->outputWidth = v.outputWidth;
  ComputeIOWords(*m);
  BuildChannelTable(*m);
  return m;
}

TEST_F(ReportTest, SystemReportListsSystemAndTraceLines) {
  CQJVKonfDoc doc;
  ActualConfiguration actual;
  // Both parameter blocks start out equal to the document's, so the single byte changed below is
  // the one difference the report can find.
  std::memcpy(actual.sysParams, doc.sysParams, 8);
  std::memcpy(actual.traceParams, doc.traceParams, 8);
  actual.sysParams[1] = 0x21;
  // Each line gives the parameter number first and the byte, first bit and bit count last.
  // Parameter 7 is therefore the whole of byte 1, which holds $20 in the document and $21 here,
  // and its row turns bold.
  actual.sysParamLines = {{1, 64, 0, 0, 8}, {7, 64, 1, 0, 8}};
  auto r = BuildCompareReport(doc, actual, -1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->caption, "System");
  ASSERT_EQ(r->lines.size(), 6u);
  EXPECT_EQ(Cols(r->lines[0]), (Row{"", "Nominal", "Actual", true}));
  EXPECT_EQ(r->lines[0].text.find("Nominal"), 30u);
  EXPECT_EQ(r->lines[0].text.find("Actual"), 60u);
  EXPECT_EQ(r->lines[1], ReportLine{});
  EXPECT_EQ(Cols(r->lines[2]), (Row{"Baud:", "16", "16", false}));
  EXPECT_EQ(Cols(r->lines[3]), (Row{"S-7:", "$20", "$21", true}));
  EXPECT_EQ(r->lines[4], ReportLine{});
  EXPECT_EQ(Cols(r->lines[5]), (Row{"ParamT1:", "$ff", "$ff", false}));

  // Without line descriptions there is nothing to lay out, so one sentence takes the place of the
  // parameter rows. It still follows the heading and the blank line, at index 2.
  actual.sysParamLines.clear();
  r = BuildCompareReport(doc, actual, -1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->lines[2].text, "No system parameters available.");
}

TEST_F(ReportTest, ModuleReportTypeOptionStartsParameters) {
  CQJVKonfDoc doc;
  ActualConfiguration actual;
  ModulePtr n = Catalog(1, 1);
  n->iwStart = 0;
  n->params[0] = 1;
  // 5 << 2 is 0x14. Read back as three bits from bit 2 it gives 5 again, whose set bits 0 and 2
  // are shown as "A, C".
  n->params[1] = 0x05 << 2;  // bits 0 and 2 of the field at bit 2
  doc.SetModule(4, std::move(n));
  ModulePtr a = Catalog(1, 2);
  a->iwStart = 3;
  a->params[0] = 0;
  a->params[1] = 0x05 << 2;
  // The third parameter covers 16 bits from byte 2. Neither module sets those bytes here, so both
  // sides show $0.
  a->terminalParamLines = {{1, 64, 0, 0, 8}, {2, 128, 1, 2, 3}, {3, 5, 2, 0, 16}};
  actual.modules[4] = std::move(a);
  std::vector<int> asked;
  // The callback supplies names for parameters and records which ones were asked for. Its empty
  // answer leaves parameter 3 with the label made from its numbers, "O5-P-3:".
  auto r = BuildCompareReport(doc, actual, 4, [&](int p) {
    asked.push_back(p);
    return std::string();
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->caption, "Module #4");
  std::vector<Row> got;
  // Rows 0 and 1 are the heading and a blank line, as in the system report, so the comparison
  // begins at row 2.
  for (std::size_t i = 2; i < r->lines.size(); ++i) got.push_back(Cols(r->lines[i]));
  const std::vector<Row> want = {
      {"Type:", "DI-8 - Digital inputs", "DI-8 - Digital inputs", false},
      {"Option:", "(8 inputs)", "(16 inputs)", true},
      {"IW:", "0", "3", true},
      {"OW:", "-", "-", false},
      {"", "", "", false},
      {"Filter:", "3 ms", "off", true},
      {"I0-Bits:", "A, C", "A, C", false},
      {"O5-P-3:", "$0", "$0", false},
  };
  EXPECT_EQ(got, want);
  // The option texts begin with a blank, one column before the others.
  EXPECT_EQ(r->lines[3].text.substr(29, 2), " (");
  // Parameters 1 and 2 got their names without the callback; a question for either would show up
  // in this list.
  EXPECT_EQ(asked, std::vector<int>{3});
}

// The idle and fail safe blocks are appended only if the actual configuration offers them. The
// same two slots are reported under different offers, and the rows behind the parameter section
// are compared.
TEST_F(ReportTest, IdleAndFailBlocksByOfferAndChannelFormat) {
  CQJVKonfDoc doc;
  ActualConfiguration actual;
  doc.SetModule(1, NewModuleByCode(20, 0, 0, 2, 1));
  ModulePtr a = NewModuleByCode(20, 0, 0, 2, 1);
  a->Output(0)->idleValue = 1;
  // An output whose idle value is not set shows "-", which differs from the nominal OFF and makes
  // the row bold.
  a->Output(1)->idleSet = false;
  actual.modules[1] = std::move(a);
  doc.SetModule(2, NewModuleByCode(130, 0, 0, 1, 16));
  ModulePtr w = NewModuleByCode(130, 0, 0, 1, 16);
  // Format 1 reads the channel as signed, so the 16-bit value 0xFFFF appears as -1 against the
  // nominal 0.
  w->Output(0)->format = 1;
  w->Output(0)->idleValue = 0xFFFF;
  actual.modules[2] = std::move(w);

  struct Case {
    bool idle, fail;
    int slot;
    std::vector<Row> tail;
  };
  const Case cases[] = {
      {false, false, 1, {}},
      {true, false, 1,
       {{"", "", "", false},
        {"O0-Idlemode:", "OFF", "ON", true},
        {"O1-Idlemode:", "OFF", "-", true}}},
      {false, true, 1,
       {{"", "", "", false},
        {"O0-Failsafe:", "OFF", "OFF", false},
        {"O1-Failsafe:", "OFF", "OFF", false}}},
      {true, false, 2,
       {{"", "", "", false},
        {"O0-Idlemode:", "0", "-1", true}}},
  };
  for (const Case& c : cases) {
    actual.idleOffered = c.idle;
    actual.failOffered = c.fail;
    auto r = BuildCompareReport(doc, actual, c.slot);
    ASSERT_TRUE(r);
    std::vector<Row> got;
    // Index 7 is read next, so a shorter report has to end the test here. The lines before it are
    // the heading, a blank, type, option, IW, OW and another blank.
    ASSERT_GT(r->lines.size(), 7u);
    EXPECT_EQ(r->lines[7].text, "This modules does not have parameters.");
    for (std::size_t i = 8; i < r->lines.size(); ++i) got.push_back(Cols(r->lines[i]));
    EXPECT_EQ(got, c.tail) << c.idle << c.fail << c.slot;
  }
}

// A report needs a module on both sides. Slot 0 has just the nominal one, slot 3 just the actual
// one, and slot 48 neither.
TEST_F(ReportTest, MissingRecordHasNoReport) {
  CQJVKonfDoc doc;
  ActualConfiguration actual;
  doc.SetModule(0, NewModuleByCode(208, 1, 8, 1, 8));
  EXPECT_FALSE(BuildCompareReport(doc, actual, 0));
  actual.modules[3] = NewModuleByCode(208, 1, 8, 1, 8);
  EXPECT_FALSE(BuildCompareReport(doc, actual, 3));
  EXPECT_FALSE(BuildCompareReport(doc, actual, 48));
}

TEST_F(ReportTest, CellTexts) {
  CQJVKonfDoc doc;
  ActualConfiguration actual;
  doc.SetModule(2, Catalog(5, 1));  // variant 1 named "-": the name alone
  ModulePtr unknown = NewModuleByCode(99, 1, 8, 0, 0);
  // Code 99 gets its name from the type and description stored in the module itself, followed by
  // the channel layout. Code 98 below has neither text, so its cell falls back to the bare code.
  unknown->terminalType = "XY";
  unknown->terminalDescription = "Thing";
  actual.modules[2] = std::move(unknown);
  ModulePtr bare = NewModuleByCode(98, 2, 1, 0, 0);
  actual.modules[3] = std::move(bare);
  doc.SetModule(3, NewModuleByCode(10, 8, 1, 0, 0));
  CompareRow sys{-1, "Parameters differ", true, true};
  CompareRow two{2, "Module codes differ", true, true};
  CompareRow three{3, "Module codes differ", true, true};
  struct Case {
    const CompareRow* row;
    int column;
    std::string text;
  };
  // Column 0 names the slot, 1 is the nominal module, 2 the actual one and 3 the difference. The
  // system row, slot -1, has no module and leaves column 1 empty.
  const Case cases[] = {
      {&sys, 0, "System"},
      {&sys, 1, ""},
      {&sys, 3, "Parameters differ"},
      {&two, 0, "#2:"},
      {&two, 1, "AIO-2 - Analog"},
      {&two, 2, "XY - Thing (I:1x8, O:0x0)"},
      {&three, 1, "DI-8 - Digital inputs (8 inputs)"},
      {&three, 2, "Code:98, I:2x1, O:0x0"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareCellText(doc, actual, *c.row, c.column), c.text) << c.row->slot << c.column;
}

}  // namespace
