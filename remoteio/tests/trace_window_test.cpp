/*
 * Covers the texts, order and state images of the diagnostic trace list, and the cells of the
 * online module list. Trace entries are made by hand from ten raw numbers; TraceTexts turns them
 * into cells, and TraceOrder returns the row order as indexes without moving the entries. Codes
 * that the catalogue does not know are passed to a callback, whose answers are kept. The online
 * view takes its rows from the modules in a document and words a diagnosis in the same way.
 */
#include "remoteio/trace_window.h"

#include "remoteio/online_view.h"
#include "rio_fixture.h"

namespace {

using namespace rio;

using TraceWindowTest = riotest::CatalogFixture;

TraceEntry Entry(int index, int sequence, std::array<int, 10> v) {
  TraceEntry e;
  e.index = index;
  e.sequence = sequence;
  e.values = v;
  return e;
}

TEST_F(TraceWindowTest, RowTexts) {
  std::vector<int> asked;
  // The callback notes each code it is asked for, which later proves that repeated cells are
  // served from the kept texts.
  TraceTexts texts([&](int code) {
    asked.push_back(code);
    return code == 77 ? std::string("Pressure low") : std::string();
  });
  struct Case {
    TraceEntry e;
    std::array<std::string, 5> cells;
  };
  // days, h, m, s, hh, x, module, channel, code, further
  Case cases[] = {
      {Entry(0, 0, {1, 2, 3, 4, 145, 0, 2, 3, 5, 2}), {"1 (0)*", "1 Days, 02:03:04", "#2", "O3-5", "5 - Short circuit"}},
      {Entry(1, 1, {0, 0, 0, 9, 12, 0, 3, 130, 5, 0}), {"2 (1)", "0 Days, 00:00:09", "#3", "I2", "5 - Short circuit"}},
      {Entry(2, 1, {0, 0, 0, 0, 0, 0, 63, 7, 5, 4}), {"3 (1)", "0 Days, 00:00:00", "", "", "5 - Short circuit (7, 4)"}},
      {Entry(3, 1, {0, 0, 0, 0, 0, 0, 63, 7, 0, 4}), {"4 (1)", "0 Days, 00:00:00", "", "", "0 - ?"}},
      {Entry(4, 2, {0, 0, 0, 0, 0, 0, 4, 64, 77, 0}), {"5 (2)", "0 Days, 00:00:00", "#4", "", "77 - \"Pressure low\""}},
      {Entry(5, 2, {0, 0, 0, 0, 0, 0, 4, 100, 78, 3}), {"6 (2)", "0 Days, 00:00:00", "#4", "", "78 - ?"}},
      {Entry(6, 2, {0, 0, 0, 0, 0, 0, 4, 129, 5, 3}), {"7 (2)", "0 Days, 00:00:00", "#4", "I1-4", "5 - Short circuit"}},
  };
  for (Case& c : cases)
    for (int col = 0; col < kTraceColumns; ++col)
      EXPECT_EQ(texts.Cell(c.e, col, true), c.cells[static_cast<std::size_t>(col)]) << c.e.index << "/" << col;
  // The mark shows only while sorted by the number.
  EXPECT_EQ(texts.Cell(cases[0].e, kTraceNumber, false), "1 (0)");
  // A text once found is kept: no second question.
  asked.clear();
  EXPECT_EQ(texts.Cell(cases[4].e, kTraceDiagnosis, true), "77 - \"Pressure low\"");
  // The empty answer for code 78 is kept as well, so an unknown code is not asked about again.
  EXPECT_EQ(texts.Cell(cases[5].e, kTraceDiagnosis, true), "78 - ?");
  EXPECT_TRUE(asked.empty());
}

TEST_F(TraceWindowTest, LongTerminalTextIsCut) {
  TraceTexts texts([](int) { return std::string(120, 'x'); });
  const std::string t = texts.CodeText(90);
  // The 79 characters include the opening quotation mark.
  EXPECT_EQ(t.size(), 79u);
  EXPECT_EQ(t.front(), '"');
}

TEST_F(TraceWindowTest, SortingAndShading) {
  const std::vector<TraceEntry> entries = {
      Entry(0, 0, {0, 0, 0, 5, 145, 0, 9, 3, 200, 0}),  // 45 hundredths
      Entry(1, 1, {0, 0, 0, 5, 50, 0, 2, 130, 5, 0}),
      Entry(2, 1, {0, 0, 0, 4, 99, 0, 63, 64, 150, 0}),
  };
  struct Case {
    int column;
    bool ascending;
    std::vector<std::size_t> order;
  };
  // By time, entry 2 leads with 4 seconds; the other two share 5 seconds, and 145 counts as 45
  // hundredths, which is before 50. The channel column sorts by the raw number, so output 3 comes
  // before 64 and input 130 last.
  const Case cases[] = {
      {kTraceNumber, true, {0, 1, 2}},   {kTraceNumber, false, {2, 1, 0}}, {kTraceTime, true, {2, 0, 1}},
      {kTraceTime, false, {1, 0, 2}},    {kTraceModule, true, {1, 0, 2}},  {kTraceChannel, true, {0, 2, 1}},
      {kTraceDiagnosis, true, {1, 2, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceOrder(entries, c.column, c.ascending), c.order) << c.column;
  EXPECT_FALSE(TraceRowShaded(entries[0], kTraceNumber));
  EXPECT_TRUE(TraceRowShaded(entries[1], kTraceNumber));
  // The same entry is shaded while sorted by number but not while sorted by time.
  EXPECT_FALSE(TraceRowShaded(entries[1], kTraceTime));

  TraceSettings s;
  // A click on a new column starts ascending, and a second click on the same column reverses it.
  // Moving to another column goes back to ascending.
  s.ClickColumn(kTraceTime);
  EXPECT_EQ(s.sortColumn, kTraceTime);
  EXPECT_TRUE(s.ascending);
  s.ClickColumn(kTraceTime);
  EXPECT_FALSE(s.ascending);
  s.ClickColumn(kTraceModule);
  EXPECT_TRUE(s.ascending);
}

TEST_F(TraceWindowTest, ImagesBoxesAndClear) {
  // The pairs sit at the ends of the ranges: 0 stands alone, followed by 1 to 127, 128 to 199, and
  // 200 upwards.
  const std::pair<int, int> images[] = {{0, 1}, {1, 3}, {127, 3}, {128, 4}, {199, 4}, {200, 2}, {255, 2}};
  for (auto [code, image] : images) EXPECT_EQ(TraceStateImage(code), image) << code;
  // The status is a set of bits: bit 0 means the memory is full and bit 1 that the trace has
  // stopped, so 3 means both.
  EXPECT_TRUE(TraceMemoryFull(3));
  EXPECT_TRUE(TraceStopped(2));
  EXPECT_FALSE(TraceMemoryFull(2));
  EXPECT_FALSE(TraceStopped(1));
  CQJVKonfDoc doc;
  doc.traceEntries.push_back(Entry(0, 0, {}));
  doc.traceStatus = 3;
  doc.systemTime = {12, 1, 2, 3, 0};
  EXPECT_EQ(TraceNowText(doc), "12 Days, 01:02:03");
  // Clearing resets the status along with the entries, so the full and stopped marks go too.
  TraceCleared(doc);
  EXPECT_TRUE(doc.traceEntries.empty());
  EXPECT_EQ(doc.traceStatus, 0);
}

TEST_F(TraceWindowTest, OnlineViewCells) {
  CQJVKonfDoc doc;
  ModulePtr known = NewModuleByCode(208, 1, 8, 0, 0);
  // Links the module to its catalogue entry. Without a call like this the other two modules show
  // their code or their own texts.
  MatchCatalogModule(*known);
  known->iwStart = 128;
  // The first diagnosis value is the channel and the second the code: 130 is input 2, and code 5
  // gives the short circuit text and image 3.
  known->diagnosis[0] = 130;
  known->diagnosis[1] = 5;
  doc.SetModule(0, std::move(known));
  ModulePtr unknown = NewModuleByCode(99, 2, 8, 1, 16);
  unknown->owStart = 4;
  doc.SetModule(1, std::move(unknown));
  ModulePtr named = NewModuleByCode(98, 0, 0, 4, 1);
  named->terminalType = "XY-4";
  named->terminalDescription = "Valves";
  doc.SetModule(2, std::move(named));
  DiagnosisTexts texts;
  const std::string name = GetModuleName(doc.GetModule(0)->catIndex);
  // Stops early if the catalogue match gave no name, before the cell texts that depend on it are
  // compared.
  ASSERT_FALSE(name.empty());
  struct Case {
    int slot;
    std::array<std::string, 5> cells;
    int image;
  };
  // A word address that was not set shows as "-", while the empty slot 3 shows nothing but its
  // number.
  const Case cases[] = {
      {0, {"0", "BN-208 - Bus node (I:1x8, O:0x0)", "128", "-", "5 - Short circuit (I2)"}, 3},
      {1, {"1", "Code:99, I:2x8, O:1x16", "-", "4", ""}, 0},
      {2, {"2", "XY-4 - Valves (I:0x0, O:4x1)", "-", "-", ""}, 0},
      {3, {"3", "", "", "", ""}, 0},
  };
  for (const Case& c : cases) {
    for (int col = 0; col < kOnlineColumns; ++col)
      EXPECT_EQ(OnlineCellText(doc, texts, c.slot, col), c.cells[static_cast<std::size_t>(col)]) << c.slot << "/" << col;
    EXPECT_EQ(OnlineStateImage(doc, c.slot), c.image);
  }
}

}  // namespace
