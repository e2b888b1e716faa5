/*
 * Exercises the allocation list editor's model and its helpers: entry checks, insert, edit,
 * sorting, delete, clipboard lines, find and replace, printout, picker texts and the placing of
 * the find dialog. The fixture fills a list with five entries and replaces the saver by one that
 * counts calls and returns a chosen result, so a test can see when a command saves and can make a
 * save fail. Entries are created with stored operands such as E0.0 but typed and shown in English
 * notation as I0.0, so checks on the model and checks on the list use different texts for one
 * entry. Rows are mostly looked up by their shown text, because sorting decides where they stand.
 */
#include "editors/alloc_editor.h"

#include <gtest/gtest.h>

namespace editors {
namespace {

class AllocEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shown in English notation, the five operands read I0.0, O0.0, F1.2, V5 and OW1.
    list.Add(MakeAllocEntry("E0.0", "Start", "Start button", kEnglish));
    list.Add(MakeAllocEntry("A0.0", "Motor", "Motor on", kEnglish));
    list.Add(MakeAllocEntry("M1.2", "", "Running", kEnglish));
    list.Add(MakeAllocEntry("@5", "", "", kEnglish));
    list.Add(MakeAllocEntry("AW1", "", "", kEnglish));
    sort = AllocSortState{};
    model = std::make_unique<CAllocEditorModel>(list, sort);
    // Captures the fixture, so a test can change saveResult between two commands.
    model->SetSaverForTesting([this](CAllocList&) {
      ++saves;
      return saveResult;
    });
  }
  std::vector<std::string> Column(int c) const {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < model->RowCount(); ++i) r.push_back(model->CellText(i, c));
    return r;
  }
  // Gives -1 when no row shows the text. Callers that cast the result to an index rely on the row
  // being there.
  std::ptrdiff_t Row(const char* display) const {
    for (std::size_t i = 0; i < model->RowCount(); ++i)
      if (model->CellText(i, 0) == display) return static_cast<std::ptrdiff_t>(i);
    return -1;
  }
  // Declared ahead of the model, which works on this list and on sort, so that both are still
  // alive when the model is destroyed.
  CAllocList list{kEnglish};
  AllocSortState sort;
  std::unique_ptr<CAllocEditorModel> model;
  int saves = 0;
  bool saveResult = true;
};

// Each row names the texts typed, the expected code and the field at fault. I0.0 is refused
// because it is the stored E0.0, and START because symbols are compared without case. Too long
// means over 9 characters for operand and symbol and over 36 for the comment. F1000.15xy has 10
// characters and no valid operand either, so it also shows that the length is reported first.
TEST_F(AllocEditor, EntryDialogChecks) {
  struct {
    AllocTexts t;
    AllocCheck::Code code;
    AllocField field;
  } cases[] = {
      {{"I0.1", "Stop", "Stop button"}, AllocCheck::kOk, kFieldNone},
      {{"I0.1", "", ""}, AllocCheck::kOk, kFieldNone},
      {{"i0.1", "stop_2.a", ""}, AllocCheck::kOk, kFieldNone},
      {{"I0.0", "Other", ""}, AllocCheck::kOperandUsed, kFieldOperand},
      {{"I300.0", "", ""}, AllocCheck::kInvalidOperand, kFieldOperand},
      {{"Motor", "", ""}, AllocCheck::kInvalidOperand, kFieldOperand},
      {{"", "", ""}, AllocCheck::kInvalidOperand, kFieldOperand},
      {{"I0.1", "I1.2", ""}, AllocCheck::kInvalidSymbol, kFieldSymbol},  // an operand
      {{"I0.1", "1abc", ""}, AllocCheck::kInvalidSymbol, kFieldSymbol},
      {{"I0.1", "START", ""}, AllocCheck::kSymbolUsed, kFieldSymbol},
      {{"I0.1", "Start12345", ""}, AllocCheck::kTooLong, kFieldSymbol},
      {{"F1000.15xy", "", ""}, AllocCheck::kTooLong, kFieldOperand},
      {{"I0.1", "", std::string(37, 'c')}, AllocCheck::kTooLong, kFieldComment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t.display + "/" + c.t.symbol);
    AllocCheck r = CheckAllocTexts(list, c.t, kEnglish);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.field, c.field);
  }
  EXPECT_EQ(AllocCheck{AllocCheck::kOperandUsed}.Message(), "Absolute operand already used.");
  EXPECT_EQ(AllocCheck{AllocCheck::kInvalidSymbol}.Message(), "Invalid symbolic operand!");
  EXPECT_EQ(AllocCheck{AllocCheck::kInvalidOperand}.Message(), "Invalid absolute operand!");
  EXPECT_EQ(AllocCheck{AllocCheck::kSymbolUsed}.Message(), "Symbolic operand already used.");
  EXPECT_EQ(AllocCheck{AllocCheck::kTooLong}.Message(), "");
}

TEST_F(AllocEditor, InsertAndEditSkipTheEntryItself) {
  EXPECT_EQ(model->Insert({"I0.0", "", ""}).code, AllocCheck::kOperandUsed);
  // A refused insert must not reach the saver.
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(model->Insert({"I0.1", "Stop", "Stop button"}).ok());
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(model->RowCount(), 6u);
  // The new row stands where the sort order puts it, not at the end, so its index is looked up.
  const std::ptrdiff_t stop = Row("I0.1");
  ASSERT_GE(stop, 0);
  EXPECT_TRUE(model->Selection().IsSelectedForTesting(static_cast<std::size_t>(stop)));
  EXPECT_EQ(list.FindSymbol("stop")->operand, "E0.1");

  // Unchanged operand and symbol: accepted, the entry does not count as its own duplicate.
  const std::ptrdiff_t start = Row("I0.0");
  EXPECT_TRUE(model->Edit(static_cast<std::size_t>(start), {"I0.0", "Start", "new"}).ok());
  EXPECT_EQ(list.FindOperand("E0.0")->comment, "new");
  // The mark that kept the entry out of its own duplicate check must be gone after the edit;
  // otherwise later lookups would go on skipping it.
  EXPECT_EQ(list.EntryUnderEditForTesting(), nullptr);
  EXPECT_EQ(model->Edit(static_cast<std::size_t>(start), {"I0.1", "", ""}).code,
            AllocCheck::kOperandUsed);
  EXPECT_EQ(model->StatusText(), "6 Entries");
}

TEST_F(AllocEditor, SortsByColumnAndFlipsOnSecondClick) {
  // This is the order of the stored operands @5, A0.0, AW1, E0.0, M1.2, not of the texts shown.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"V5", "O0.0", "OW1", "I0.0", "F1.2"}));
  model->HeaderClick(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"F1.2", "I0.0", "OW1", "O0.0", "V5"}));
  model->HeaderClick(1);
  // The click before left column 0 descending; a click on another column starts ascending again.
  EXPECT_TRUE(sort.ascending);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"", "", "", "Motor", "Start"}));
  model->HeaderClick(2);
  EXPECT_EQ(Column(2).back(), "Start button");
}

TEST_F(AllocEditor, DeleteSelectsTheNextOrTheNewLastRow) {
  // Row 4 is the last of five, so after the delete the new last row, 3, is selected. Deleting row
  // 1 further down leaves index 1 selected, which is then the row that followed.
  model->Selection().SelectOnly(4);
  model->Delete();
  EXPECT_EQ(model->RowCount(), 4u);
  EXPECT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(model->Selection().Rows(), (std::vector<std::size_t>{3}));
  model->Selection().SelectOnly(1);
  model->Delete();
  EXPECT_EQ(model->Selection().Rows(), (std::vector<std::size_t>{1}));
  model->Selection().SelectAll();
  model->Delete();
  EXPECT_EQ(model->RowCount(), 0u);
  EXPECT_EQ(model->Selection().Count(), 0u);
  // One save for each Delete, though the last one removed three rows at once.
  EXPECT_EQ(saves, 3);
}

TEST_F(AllocEditor, FailedSaveIsKeptForTheView) {
  saveResult = false;
  // The insert itself counts as done even though saving failed; the failure is kept apart in the
  // model until the next save replaces it.
  EXPECT_TRUE(model->Insert({"I0.1", "", ""}).ok());
  EXPECT_FALSE(model->LastSaveOkForTesting());
  saveResult = true;
  model->Selection().SelectOnly(0);
  model->Delete();
  EXPECT_TRUE(model->LastSaveOkForTesting());
}

TEST_F(AllocEditor, CopyAndPasteLines) {
  model->Selection().Select(static_cast<std::size_t>(Row("I0.0")));
  model->Selection().Select(static_cast<std::size_t>(Row("O0.0")));
  // The rows were selected with I0.0 first, but the text follows the row order.
  EXPECT_EQ(model->Copy(), "O0.0\tMotor\tMotor on\r\nI0.0\tStart\tStart button\r\n");

  // Leading blanks are dropped, empty lines are skipped, and both "\r\n" and "\n" end a line. The
  // first two tabs split the fields, so a third one stays inside the comment.
  auto lines = CAllocEditorModel::PasteLines("  I1.0\tA\tc1\tmore\r\n\r\n\nI1.1\r\nI1.2\tB");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].display, "I1.0");
  EXPECT_EQ(lines[0].symbol, "A");
  EXPECT_EQ(lines[0].comment, "c1\tmore");
  EXPECT_EQ(lines[1].symbol, "");
  EXPECT_EQ(lines[2].symbol, "B");
  EXPECT_EQ(CAllocEditorModel::PasteLines(std::string(300, 'x'))[0].display.size(), 255u);

  int asked = 0;
  std::vector<AllocCheck::Code> shown;
  // The callback is asked before each line is added and may change the texts. Returning false ends
  // the whole paste: A is added, B is refused, and C is never asked for, which makes two calls and
  // one entry.
  std::size_t added = model->Paste("I1.0\tA\r\nI1.1\tB\r\nI1.2\tC\r\n",
                                   [&](AllocTexts& t, const AllocCheck* failed) {
                                     ++asked;
                                     if (t.symbol == "B") return false;  // cancelled
                                     t.comment = "confirmed";
                                     return true;
                                   });
  EXPECT_EQ(added, 1u);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(list.GetCount(), 6u);
  EXPECT_EQ(list.FindSymbol("A")->comment, "confirmed");

  // An invalid line comes back with its message until the user mends it.
  added = model->Paste("I999.0\tD\r\nI0.0\tE\r\n", [&](AllocTexts& t, const AllocCheck* failed) {
    // A null pointer means the line is shown for the first time; it is noted as kOk. I999.0 is
    // asked for twice, the second time with its error, and then added as I9.0. I0.0 also comes
    // twice and is given up, so four codes are expected.
    shown.push_back(failed ? failed->code : AllocCheck::kOk);
    if (failed && failed->code == AllocCheck::kInvalidOperand) t.display = "I9.0";
    if (failed && failed->code == AllocCheck::kOperandUsed) return false;
    return true;
  });
  EXPECT_EQ(added, 1u);
  EXPECT_EQ(shown, (std::vector<AllocCheck::Code>{AllocCheck::kOk, AllocCheck::kInvalidOperand,
                                                   AllocCheck::kOk, AllocCheck::kOperandUsed}));
  EXPECT_EQ(list.FindSymbol("D")->operand, "E9.0");
  EXPECT_EQ(list.FindSymbol("E"), nullptr);
  EXPECT_EQ(list.FindSymbol("C"), nullptr);
}

TEST_F(AllocEditor, FindMatchesEveryColumnAndRestartsAfterNotFound) {
  EXPECT_EQ(model->Find("motor", true, false), Row("O0.0"));
  EXPECT_EQ(model->Find("motor", true, true), -1);  // match case: "Motor" only
  EXPECT_EQ(model->Find("Motor", true, true), Row("O0.0"));
  // The failed search also clears the selection, and that is why the next identical search starts
  // from the top and finds the row again.
  EXPECT_EQ(model->Find("Motor", true, true), -1);  // Find Next after the last match
  EXPECT_EQ(model->Selection().Count(), 0u);
  EXPECT_EQ(model->Find("Motor", true, true), Row("O0.0"));
  EXPECT_EQ(model->Find("F1", true, false), Row("F1.2"));  // display text
  // Searches upwards from F1.2, the row selected by the search before.
  EXPECT_EQ(model->Find("I0", false, false), Row("I0.0"));
}

TEST_F(AllocEditor, ReplaceChangesCommentsOnlyAndEnds) {
  model->Selection().SelectOnly(static_cast<std::size_t>(Row("O0.0")));
  // The row matches by its symbol; only the comment changes.
  model->Replace("o", "0", true, true);
  // All three o's of "Motor on" go in a single call, while the symbol and the operand keep theirs.
  EXPECT_EQ(list.FindSymbol("Motor")->comment, "M0t0r 0n");
  EXPECT_EQ(list.FindSymbol("Motor")->operand, "A0.0");

  // A replacement holding the find text is not scanned again; the comment is cut to 36.
  std::size_t n = model->ReplaceAll("n", "nn", false);
  // Counts entries, not occurrences: "Running" alone holds three n's.
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(list.FindSymbol("Start")->comment, "Start buttonn");
  EXPECT_EQ(list.FindOperand("M1.2")->comment, "Runnnninng");
  EXPECT_EQ(list.FindSymbol("Motor")->comment, "M0t0r 0nn");
  EXPECT_EQ(model->Selection().Count(), 0u);

  list.Update(list.FindOperand("M1.2"), "M1.2", "", std::string(30, 'a'));
  // The list was changed behind the model's back, so the rows have to be built again first.
  model->Refill();
  EXPECT_EQ(model->ReplaceAll("a", "ba", true), 2u);
  EXPECT_EQ(list.FindSymbol("Start")->comment, "Stbart buttonn");
  std::string grown;
  // Thirty a's would become 60 characters; the limit of 36 leaves 18 times "ba".
  for (int i = 0; i < 18; ++i) grown += "ba";
  EXPECT_EQ(list.FindOperand("M1.2")->comment, grown);  // cut at 36 characters
  EXPECT_EQ(model->ReplaceAll("zzz", "y", true), 0u);
}

TEST_F(AllocEditor, PrintoutSortedByOperandInTheViewDirection) {
  PrintText p = PrintAllocList(list, sort);
  EXPECT_EQ(p.title, "Allocation List");
  EXPECT_EQ(p.header1, "Operand        Symbol         Comment");
  EXPECT_EQ(p.header2, "-");
  ASSERT_EQ(p.lines.size(), 5u);
  EXPECT_EQ(p.lines[0], "V5                            ");
  EXPECT_EQ(p.lines[1], "O0.0           Motor          Motor on");
  // Column 1 is the symbol, yet the lines still go by operand. Just the direction is taken from
  // the view, so M1.2, the highest stored operand, comes first.
  AllocSortState down{1, false};
  EXPECT_EQ(PrintAllocList(list, down).lines[0], "F1.2                          Running");
}

TEST(AllocPicker, TextAndImages) {
  AllocEntry a = MakeAllocEntry("E0.0", "Start", "", kEnglish);
  AllocEntry b = MakeAllocEntry("A0.0", "", "", kEnglish);
  AllocEntry c = MakeAllocEntry("AW1", "", "", kEnglish);
  AllocEntry d = MakeAllocEntry("M0.0", "", "", kEnglish);
  // The symbol is preferred; an entry without one is shown by its operand in display notation.
  EXPECT_EQ(AllocPickerText(a), "Start");
  EXPECT_EQ(AllocPickerText(b), "O0.0");
  EXPECT_EQ(CAllocEditorModel::ImageIndex(a), 1);
  // Output bit and output word share an image.
  EXPECT_EQ(CAllocEditorModel::ImageIndex(b), 2);
  EXPECT_EQ(CAllocEditorModel::ImageIndex(c), 2);
  EXPECT_EQ(CAllocEditorModel::ImageIndex(d), 0);
}

}  // namespace
}  // namespace editors

namespace editors {
namespace {

TEST(FindDialog, MovesAsideFromTheHit) {
  const Rect screen{0, 0, 1000, 800};
  const Rect dlg{100, 300, 400, 450};  // 150 high
  EXPECT_EQ(PlaceFindDialog(dlg, 50, 350, screen), std::nullopt);  // does not cover the point
  // Moved up, the bottom edge stops 20 above the point: 400 - 20 = 380, and 150 less gives the top
  // at 230.
  EXPECT_EQ(PlaceFindDialog(dlg, 200, 400, screen), (Rect{100, 230, 400, 380}));  // up
  // Above the point the top would be 100 - 20 - 150 = -70, off the screen. Moved down, the top
  // goes 40 below the point, to 140.
  EXPECT_EQ(PlaceFindDialog(Rect{100, 50, 400, 200}, 200, 100, screen),
            (Rect{100, 140, 400, 290}));  // no room above: down
  // At 790 high the dialog fits neither above nor below the point, so it stays where it is.
  EXPECT_EQ(PlaceFindDialog(Rect{0, 0, 400, 790}, 200, 100, screen), std::nullopt);
}

}  // namespace
}  // namespace editors
