// The in-place editor's support: the edit-window registry, the edit commands on an edit's text
// (delete at a line end, find up and down, whole words, replace and replace all, the single
// undo level) and IEC text in its token colours.
#include <gtest/gtest.h>

#include <set>

#include "editors/operand.h"
#include "ladder/edit_support.h"
#include "ladder/iec.h"

using namespace ladder;

namespace {

struct Edit {
  explicit Edit(std::string text, size_t s = 0, size_t e = 0) : edit(std::move(text)) { edit.SetSel(s, e); }
  int Run(int command, unsigned flags = 0, std::string find = {}, std::string replace = {}) {
    SearchRequest r;
    r.flags = flags;
    r.find = std::move(find);
    r.replace = std::move(replace);
    EditCommandContext ctx{&clipboard, [this](const std::string& m) { messages.push_back(m); }, this};
    return EditCommand(edit, command, &r, ctx);
  }
  std::pair<size_t, size_t> Sel() const { return {edit.SelStart(), edit.SelEnd()}; }
  EditText edit;
  std::string clipboard;
  std::vector<std::string> messages;
};

constexpr unsigned kDown = SearchRequest::kDown, kWhole = SearchRequest::kWholeWord,
                   kCase = SearchRequest::kMatchCase, kReplace = SearchRequest::kReplace,
                   kAll = SearchRequest::kReplaceAll;

}  // namespace

TEST(EditSupport, RegistryKeepsFlagsPerWindowAndDropsDeadOnes) {
  std::set<const void*> alive;
  EditWindowRegistry reg([&alive](const void* w) { return alive.count(w) > 0; });
  int a, b;
  alive = {&a, &b};
  reg.Register(&a, kEditOperandInsert, -1);
  reg.Register(&b, 0x50C00, 7);
  EXPECT_EQ(reg.Flags(&a), kEditOperandInsert);
  EXPECT_EQ(reg.Value(&b), 7);
  reg.Register(&b, 0x1, 8);  // again: updated, not added
  EXPECT_EQ(reg.Size(), 2u);
  EXPECT_EQ(reg.Flags(&b), 0x1u);
  int never;
  EXPECT_EQ(reg.Flags(&never), 0u);
  EXPECT_EQ(reg.Value(&never), -1);
  // A destroyed window goes with the next registration.
  alive.erase(&a);
  EXPECT_EQ(reg.Flags(&a), kEditOperandInsert);
  reg.Register(&b, 0x1, 8);
  EXPECT_EQ(reg.Flags(&a), 0u);
  reg.Unregister(&b);
  EXPECT_EQ(reg.Size(), 0u);
  // Close takes the edit window out of the library's registry.
  Edit e("x");
  EditWindows().SetAliveForTesting({});
  EditWindows().Register(&e, kEditOperandInsert, -1);
  EXPECT_EQ(e.Run(kEditClose), 1);
  EXPECT_EQ(EditWindows().Flags(&e), 0u);
}

TEST(EditSupport, DeleteTakesTheCharacterAfterTheCaretOrTheWholeLineBreak) {
  struct Case {
    const char* text;
    size_t s, e;
    const char* after;
  } const cases[] = {
      {"ab\r\ncd", 2, 2, "abcd"},   // at the end of the line: CR and LF
      {"ab\r\ncd", 0, 0, "b\r\ncd"},
      {"ab\r\ncd", 1, 3, "a\ncd"},  // a selection goes as it is
      {"ab", 2, 2, "ab"},           // nothing after the caret
  };
  for (const Case& c : cases) {
    Edit e(c.text, c.s, c.e);
    EXPECT_EQ(e.Run(kEditDelete), 1);
    EXPECT_EQ(e.edit.Text(), c.after) << c.text << " " << c.s;
  }
}

TEST(EditSupport, FindDownUpAndByWholeWords) {
  Edit e("xab ab");
  EXPECT_EQ(e.Run(kEditFind, kDown, "ab"), 1);
  EXPECT_EQ(e.Sel(), (std::pair<size_t, size_t>{1, 3}));
  EXPECT_EQ(e.Run(kEditFind, kDown, "ab"), 1);
  EXPECT_EQ(e.Sel(), (std::pair<size_t, size_t>{4, 6}));
  EXPECT_EQ(e.Run(kEditFind, kDown, "ab"), 0);
  EXPECT_EQ(e.messages, std::vector<std::string>{"'ab' not found"});
  // Upwards from the last hit, with case.
  EXPECT_EQ(e.Run(kEditFind, kCase, "ab"), 1);
  EXPECT_EQ(e.Sel(), (std::pair<size_t, size_t>{1, 3}));
  EXPECT_EQ(e.Run(kEditFind, kCase, "AB"), 0);

  struct Case {
    const char* text;
    const char* find;
    unsigned flags;
    int result;
    size_t s;
  } const cases[] = {
      {"xab ab", "ab", kDown | kWhole, 1, 4},
      {"_ab", "ab", kDown | kWhole, 0, 0},   // the underscore is a word character
      {"a+ab", "ab", kDown | kWhole, 1, 2},
      {"AB", "ab", kDown, 1, 0},
      {"AB", "ab", kDown | kCase, 0, 0},
      {"a", "ab", kDown, 0, 0},              // shorter than the find text: no message
  };
  for (const Case& c : cases) {
    Edit f(c.text);
    EXPECT_EQ(f.Run(kEditFind, c.flags, c.find), c.result) << c.text;
    if (c.result) {
      EXPECT_EQ(f.edit.SelStart(), c.s) << c.text;
    }
  }
  Edit shortText("a");
  shortText.Run(kEditFind, kDown, "ab");
  EXPECT_TRUE(shortText.messages.empty());
}

TEST(EditSupport, ReplaceAndReplaceAllWithTheSingleUndo) {
  Edit all("a a");
  EXPECT_EQ(all.Run(kEditFindReplace, kAll, "a", "bb"), 2);
  EXPECT_EQ(all.edit.Text(), "bb bb");
  EXPECT_EQ(all.messages, std::vector<std::string>{"2 occurrences of 'a' replaced"});
  // An empty replacement shrinks the text without skipping an occurrence.
  Edit gone("aa");
  EXPECT_EQ(gone.Run(kEditFindReplace, kAll, "a", ""), 2);
  EXPECT_EQ(gone.edit.Text(), "");

  // Replace: the matching selection is replaced and the next one selected.
  Edit one("ab ab", 0, 2);
  EXPECT_EQ(one.Run(kEditFindReplace, kReplace, "AB", "X"), 1);
  EXPECT_EQ(one.edit.Text(), "X ab");
  EXPECT_EQ(one.Sel(), (std::pair<size_t, size_t>{2, 4}));
  EXPECT_EQ(one.Run(kEditFindReplace, kReplace, "ab", "X"), 1);
  EXPECT_EQ(one.edit.Text(), "X X");
  EXPECT_EQ(one.Sel(), (std::pair<size_t, size_t>{3, 3})) << "no further one: the caret at the end";
  // Undo and undo again toggle the one level.
  one.Run(kEditUndo);
  EXPECT_EQ(one.edit.Text(), "X ab");
  one.Run(kEditRedo);
  EXPECT_EQ(one.edit.Text(), "X X");
  // A selection that does not match makes a replace a plain find (the replace dialog's
  // requests search down).
  Edit plain("xy ab", 0, 2);
  EXPECT_EQ(plain.Run(kEditFindReplace, kDown | kReplace, "ab", "X"), 1);
  EXPECT_EQ(plain.edit.Text(), "xy ab");
  EXPECT_EQ(plain.Sel(), (std::pair<size_t, size_t>{3, 5}));
}

TEST(EditSupport, CutCopyAndPasteThroughTheClipboard) {
  Edit e("start stop", 0, 5);
  e.Run(kEditCopy);
  EXPECT_EQ(e.clipboard, "start");
  e.edit.SetSel(6, 10);
  e.Run(kEditCut);
  EXPECT_EQ(e.edit.Text(), "start ");
  EXPECT_EQ(e.clipboard, "stop");
  e.Run(kEditPaste);
  e.Run(kEditPaste);
  EXPECT_EQ(e.edit.Text(), "start stopstop");
  e.Run(kEditUndo);
  EXPECT_EQ(e.edit.Text(), "start stop");
}

TEST(EditSupport, IecTextInTheColoursOfItsTokens) {
  editors::SetDisplayNotation(editors::kEnglish);
  IECInitKeywords(editors::kEnglish);
  const std::string text = "x := y and z; (*c*)";
  const std::vector<ColouredRun> runs = ColourIecText(text);
  const std::vector<ColouredRun> want = {
      {"x := y", kBlack}, {" AND", kIecBlue}, {" z;", kBlack}, {" (*c", kGreen}, {"*)", kBlack}};
  EXPECT_EQ(runs, want);
  EXPECT_EQ(text, "x := y and z; (*c*)") << "the caller's text is never changed";
  // A boolean literal keeps its case; a time literal and an address are magenta too.
  EXPECT_EQ(ColourIecText("a := true"), (std::vector<ColouredRun>{{"a :=", kBlack}, {" true", kIecMagenta}}));
  EXPECT_EQ(ColourIecText("T#5s")[0].colour, kIecMagenta);
  EXPECT_EQ(ColourIecText("%IX1.2")[0].colour, kIecMagenta);

  // Drawn run after run, each as wide as its text.
  RecordingPainter dc(7);
  const int end = DrawColouredText(dc, 10, {0, 0, 20, 16}, text);
  EXPECT_EQ(end, 10 + 7 * static_cast<int>(text.size()));
  ASSERT_EQ(dc.CallsForTesting().size(), want.size());
  EXPECT_EQ(dc.CallsForTesting()[1], "text 52,0,80,16 L FF0000 \" AND\"");
}

TEST(EditSupport, ACommentOfTheUserInColoursCutIntoItsLines) {
  editors::SetDisplayNotation(editors::kEnglish);
  IECInitKeywords(editors::kEnglish);
  // Prose: an umlaut or an apostrophe is no fault of code and keeps the comment's colour.
  const Colour gray = 0x7F7F7F;
  EXPECT_EQ(ColourIecText("Verz\xF6gerung", gray, true), (std::vector<ColouredRun>{{"Verz\xF6gerung", gray}}));
  EXPECT_EQ(ColourIecText("'Motor", gray, true), (std::vector<ColouredRun>{{"'Motor", gray}}));
  EXPECT_EQ(ColourIecText("'Motor")[0].colour, kIecRed) << "in code it is a fault";
  EXPECT_EQ(ColourIecText("a  ", gray).back().text, "a  ") << "trailing blanks are kept";
  // Coloured as a whole, an IEC comment stays green over the lines it is wrapped into.
  const std::vector<ColouredRun> runs = ColourIecText("on and (* held\r\nlong *)", gray, true);
  const auto lines = RunsOfLines(runs, {"on AND (*", "held", "long *)"});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::vector<ColouredRun>{{"on", gray}, {" AND", kIecBlue}, {" (*", kGreen}}));
  EXPECT_EQ(lines[1], (std::vector<ColouredRun>{{"held", kGreen}}));
  EXPECT_EQ(lines[2], (std::vector<ColouredRun>{{"long ", kGreen}, {"*)", gray}}));
}
