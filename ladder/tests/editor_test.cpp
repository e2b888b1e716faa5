// A scripted editing session on the window's state: a program built by the insert commands
// and typed texts, networks copied, pasted and deleted, undone and redone, saved and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ladder/editor.h"
#include "ladder/pou_list.h"
#include "scratch_dir.h"

using namespace ladder;
namespace fs = std::filesystem;

namespace {
class Session {
 public:
  explicit Session(EditorClipboard* shared = nullptr)
      : doc_(host_), window_(&doc_.Working()), editor_(doc_, window_, shared ? *shared : own_) {
    window_.ResetHeights(lc_);
    window_.SetViewportHeight(600);
  }
  // The command on the network's rung, or on the element the last command made.
  void OnRung(int net, int command, int part = 0) {
    editor_.SelectElement(net, Hit{RungAt(net), part, part > 0, {}, {}, -1});
    ASSERT_TRUE(editor_.Execute(command, lc_)) << command;
  }
  void OnElement(int net, const Element* e, int command, int part = 0) {
    editor_.SelectElement(net, Hit{e, part, false, {}, {}, -1});
    ASSERT_TRUE(editor_.Execute(command, lc_)) << command;
  }
  // Types the text into the element the last command made (its text part, or the coil).
  void Type(int net, const std::string& text, int part = 0) {
    const Element* e = editor_.clipboard().select;
    if (editor_.clipboard().selectCoil) e = RungAt(net);
    if (editor_.clipboard().selectCoil)
      part = static_cast<int>(IndexOfCoil(net, editor_.clipboard().selectCoil)) + 1;
    editor_.SelectElement(net, Hit{e, part, true, {}, {}, -1});
    ASSERT_TRUE(editor_.ApplyText(text, lc_)) << text;
  }
  const Element* Made() { return editor_.clipboard().select; }
  Rung* RungAt(int net) { return static_cast<Rung*>(doc_.Working().GetAt(net)->root.get()); }
  size_t IndexOfCoil(int net, const Coil* c) {
    for (size_t i = 0; i < RungAt(net)->coils.Size(); ++i)
      if (RungAt(net)->coils.At(i) == c) return i;
    return 0;
  }
  std::string Text() {
    MemoryStream out;
    EXPECT_TRUE(doc_.Working().ExportText(out, host_));
    return out.Text();
  }
  PouHost host_;
  LadderDocument doc_;
  NetworkListWindow window_;
  EditorClipboard own_;  // each session its own, unless it shares one
  LadderEditor editor_;
  RecordingPainter dc_;
  LayoutContext lc_{dc_, 17, 1, false, 1, 37, 1100};
};

const char* const kMotorRung =
    "\r\n\"\"*** 0001 ***\r\nw(( :START;\r\no :MOTOR;\r\n)\r\nun :STOP;\r\n)\r\nq :MOTOR;\r\n";
const char* const kHornRung =
    "\"\"*** 0002 ***\r\nw( :MOTOR;\r\nusT1\r\n\r\n)\r\nq :HORN;\r\n";

std::string Slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

TEST(Editor, BuildEditUndoSaveAndReopen) {
  Session s;
  // Network 1: START or MOTOR, and not STOP, drive MOTOR.
  s.OnRung(0, kCmdContact);
  s.Type(0, "START");
  const Element* start = s.Made();
  s.OnRung(0, kCmdCoil);
  s.Type(0, "MOTOR");
  s.OnElement(0, start, kCmdParallelContact);
  s.Type(0, "MOTOR");
  s.OnRung(0, kCmdContact);
  s.Type(0, "STOP");
  s.OnElement(0, s.Made(), kCmdNegate);
  EXPECT_EQ(s.Text(), kMotorRung);
  EXPECT_TRUE(s.doc_.IsModified());

  // Network 2 after it: MOTOR in series with the timer T1 drives HORN.
  s.window_.Select(0, false);
  s.editor_.ClearElement();
  ASSERT_TRUE(s.editor_.Execute(kCmdRungAfter, s.lc_));
  ASSERT_EQ(s.window_.Count(), 2);
  EXPECT_EQ(s.window_.Current(), 1);
  s.OnRung(1, kCmdContact);
  s.Type(1, "MOTOR");
  s.editor_.clipboard().SetInsertName("Timer");
  s.OnRung(1, kCmdBox);
  s.Type(1, "T1", -1);
  s.OnRung(1, kCmdCoil);
  s.Type(1, "HORN");
  const std::string two = std::string(kMotorRung) + "\r\n" + kHornRung;
  EXPECT_EQ(s.Text(), two);

  // Copy network 2 and paste it before itself; delete the copy; undo and redo the delete.
  s.editor_.ClearElement();
  s.window_.Select(1, false);
  ASSERT_TRUE(s.editor_.Execute(kCmdCopy, s.lc_));
  ASSERT_TRUE(s.editor_.Execute(kCmdPasteWindow, s.lc_));
  ASSERT_EQ(s.window_.Count(), 3);
  s.window_.Select(2, false);
  ASSERT_TRUE(s.editor_.Execute(kCmdDeleteWindow, s.lc_));
  EXPECT_EQ(s.window_.Count(), 2);
  EXPECT_EQ(s.Text(), two);
  ASSERT_TRUE(s.editor_.Execute(kCmdUndo, s.lc_));
  EXPECT_EQ(s.window_.Count(), 3);
  ASSERT_TRUE(s.editor_.Execute(kCmdRedo, s.lc_));
  EXPECT_EQ(s.window_.Count(), 2);
  EXPECT_EQ(s.Text(), two);

  // Save, read back: the same letter-code text, and the same ladder file when written again.
  fs::path dir = zvktest::ScratchDir("ladder_editor_");
  fs::create_directories(dir);
  const std::string kop = (dir / "MACHINE.KOP").string();
  std::string error;
  ASSERT_TRUE(s.doc_.Save(kop, &error)) << error;
  EXPECT_FALSE(s.doc_.IsModified());
  EXPECT_EQ(Slurp((dir / "MACHINE.OUT").string()), two);
  PouHost host;
  LadderDocument again(host);
  ASSERT_TRUE(again.Open(kop, &error)) << error;
  const std::string first = Slurp(kop);
  ASSERT_TRUE(again.Save((dir / "AGAIN.KOP").string(), &error)) << error;
  EXPECT_EQ(Slurp((dir / "AGAIN.KOP").string()), first);
  fs::remove_all(dir);
}

TEST(Editor, UndoOfAnElementCommandRestoresTheNetwork) {
  Session s;
  s.OnRung(0, kCmdContact);
  s.Type(0, "A");
  const std::string before = s.Text();
  s.OnElement(0, s.Made(), kCmdParallelContact);
  EXPECT_NE(s.Text(), before);
  ASSERT_TRUE(s.editor_.Execute(kCmdUndo, s.lc_));
  EXPECT_EQ(s.Text(), before);
  ASSERT_TRUE(s.editor_.Execute(kCmdRedo, s.lc_));
  EXPECT_NE(s.Text(), before);
  // Nothing to redo now, and a command that does not apply changes nothing.
  EXPECT_FALSE(s.editor_.CanExecute(kCmdRedo));
  const std::string now = s.Text();
  const size_t steps = s.doc_.Undo().UndoCountForTesting();
  s.editor_.SelectElement(0, Hit{s.RungAt(0), 0, false, {}, {}, -1});
  EXPECT_FALSE(s.editor_.Execute(kCmdNegate, s.lc_));  // no coil selected
  EXPECT_EQ(s.Text(), now);
  EXPECT_EQ(s.doc_.Undo().UndoCountForTesting(), steps);
}

TEST(Editor, ReplaceInAField) {
  struct Case {
    const char* field;
    const char* find;
    const char* replace;
    unsigned flags;
    const char* result;
    int count;
  };
  const Case cases[] = {
      {"E1 E1", "E1", "E10", 0, "E10 E10", 2},
      {"e1 E1", "E1", "X", 0, "X X", 2},
      {"e1 E1", "E1", "X", SearchRequest::kMatchCase, "e1 X", 1},
      {"M10", "M1", "M2", SearchRequest::kWholeWord, "M10", 0},
      {"M1", "M1", "M2", SearchRequest::kWholeWord, "M2", 1},
      {"AAA", "A", "", 0, "", 3},
      {"AA", "A", "AA", 0, "AAAA", 2},  // the scan goes on after the replaced text
      {"", "A", "B", 0, "", 0},
  };
  for (const Case& c : cases) {
    SearchRequest r{c.flags, c.find, c.replace};
    int count = 0;
    EXPECT_EQ(ReplaceInField(c.field, r, count), c.result) << c.field << "/" << c.find;
    EXPECT_EQ(count, c.count) << c.field << "/" << c.find;
  }
}

TEST(Editor, ReplaceAllInOneUndoStep) {
  Session s;
  s.OnRung(0, kCmdContact);
  s.Type(0, "SENSOR1");
  s.OnRung(0, kCmdCoil);
  s.Type(0, "LAMP1");
  s.window_.Select(0, false);
  s.editor_.ClearElement();
  ASSERT_TRUE(s.editor_.Execute(kCmdRungAfter, s.lc_));
  s.OnRung(1, kCmdContact);
  s.Type(1, "MOTOR");
  s.doc_.Working().GetAt(1)->comment = "runs when SENSOR1 is on";
  const std::string before = s.Text();
  const size_t steps = s.doc_.Undo().UndoCountForTesting();
  SearchRequest r{SearchRequest::kReplaceAll, "1", "2"};
  EXPECT_EQ(s.editor_.ReplaceAll(r, s.lc_), 3);
  const std::string after = s.Text();
  EXPECT_NE(after.find(":SENSOR2;"), std::string::npos) << after;
  EXPECT_NE(after.find(":LAMP2;"), std::string::npos) << after;
  EXPECT_NE(after.find("runs when SENSOR2 is on"), std::string::npos) << after;
  EXPECT_EQ(s.doc_.Undo().UndoCountForTesting(), steps + 1);
  ASSERT_TRUE(s.editor_.Execute(kCmdUndo, s.lc_));
  EXPECT_EQ(s.Text(), before);
  // Nothing found: no change and no undo step.
  EXPECT_EQ(s.editor_.ReplaceAll(SearchRequest{0, "NOWHERE", "X"}, s.lc_), 0);
  EXPECT_EQ(s.Text(), before);
}

TEST(Editor, FindNextAndReplaceOneField) {
  Session s;
  s.OnRung(0, kCmdContact);
  s.Type(0, "M10");
  s.OnRung(0, kCmdCoil);
  s.Type(0, "M1");
  s.window_.Select(0, false);
  s.editor_.ClearElement();
  ASSERT_TRUE(s.editor_.Execute(kCmdRungAfter, s.lc_));
  s.doc_.Working().GetAt(1)->label = "M1";
  s.OnRung(1, kCmdContact);
  s.Type(1, "M1");

  // Whole words: the field M10 is passed over; the coil, then the label and the contact of
  // network 2 are found, in that order (coils before the input tree).
  SearchRequest r{SearchRequest::kDown | SearchRequest::kWholeWord, "M1", "M2"};
  TextField at;
  struct Expect {
    int network;
    int kind;  // of the element; 0 for a network's own field
    int part;
  };
  const Expect order[] = {{0, kKindRung, 1}, {1, 0, 0}, {1, kKindContact, 0}};
  for (const Expect& e : order) {
    ASSERT_TRUE(s.editor_.FindNext(r, at));
    EXPECT_EQ(at.network, e.network);
    EXPECT_EQ(at.element ? at.element->Kind() : 0, e.kind);
    EXPECT_EQ(at.part, e.part);
    EXPECT_EQ(at.text, "M1");
  }
  EXPECT_FALSE(s.editor_.FindNext(r, at));
  // Upwards from the end: the label comes before the coil of network 1.
  r.flags = SearchRequest::kWholeWord;
  at = TextField{1, 1000, nullptr, 0, {}};
  ASSERT_TRUE(s.editor_.FindNext(r, at));
  EXPECT_EQ(at.element->Kind(), kKindContact);
  ASSERT_TRUE(s.editor_.FindNext(r, at));
  EXPECT_EQ(at.element, nullptr);

  // Replace in the label only.
  ASSERT_TRUE(s.editor_.ReplaceField(r, at, s.lc_));
  EXPECT_EQ(s.doc_.Working().GetAt(1)->label, "M2");
  EXPECT_FALSE(s.editor_.ReplaceField(r, at, s.lc_));  // holds it no more
  EXPECT_NE(s.Text().find(":M1;"), std::string::npos);  // the other fields keep theirs
  ASSERT_TRUE(s.editor_.Execute(kCmdUndo, s.lc_));
  EXPECT_EQ(s.doc_.Working().GetAt(1)->label, "M1");
}

TEST(Editor, TheClipboardServesEveryWindow) {
  EditorClipboard shared;
  Session a(&shared), b(&shared);
  a.OnRung(0, kCmdContact);
  a.Type(0, "FROM_A");
  a.editor_.ClearElement();
  a.window_.Select(0, false);
  ASSERT_TRUE(a.editor_.Execute(kCmdCopy, a.lc_));
  // The other window pastes the network; its own stays below.
  b.editor_.ClearElement();
  ASSERT_TRUE(b.editor_.CanExecute(kCmdPasteWindow));
  ASSERT_TRUE(b.editor_.Execute(kCmdPasteWindow, b.lc_));
  ASSERT_EQ(b.window_.Count(), 2);
  EXPECT_NE(b.Text().find(":FROM_A;"), std::string::npos);
  // An element copied in one is pasted in the other.
  const Element* contact = a.RungAt(0)->input.get();
  a.OnElement(0, contact, kCmdCopy);
  b.OnRung(1, kCmdPaste);
  EXPECT_NE(b.Text().find("\"\"*** 0002 ***\r\nw :FROM_A;"), std::string::npos) << b.Text();
  // A session of its own sees nothing to paste.
  Session c;
  c.editor_.ClearElement();
  EXPECT_FALSE(c.editor_.CanExecute(kCmdPasteWindow));
}

TEST(Editor, AChangeThatMakesTheRungTooWideIsUndone) {
  Session s;
  s.OnRung(0, kCmdContact);
  s.Type(0, "A");
  // Each contact is five units: forty of them are as wide as the window scrolls, with the rails.
  int made = 1;
  bool refused = false;
  for (int i = 0; i < 60 && !refused; ++i) {
    s.editor_.SelectElement(0, Hit{s.RungAt(0), 0, false, {}, {}, -1});
    if (s.editor_.Execute(kCmdContact, s.lc_)) {
      ++made;
      continue;
    }
    refused = true;
    EXPECT_TRUE(s.editor_.TooWide());
  }
  ASSERT_TRUE(refused);
  const int width = RungWidth(*s.RungAt(0), s.lc_);
  EXPECT_LE(width, kMaxRungUnits * s.lc_.unit);
  // The refused contact is not there: one more would cross the limit.
  EXPECT_GT(width + 5 * s.lc_.unit, kMaxRungUnits * s.lc_.unit);
  EXPECT_GT(made, 30);
  // An ordinary command afterwards clears the mark.
  s.OnRung(0, kCmdCoil);
  EXPECT_FALSE(s.editor_.TooWide());
  // On a line wider than the limit a short rung is widened to the line, and is kept.
  Session wide;
  wide.lc_.lineWidth = 300 * wide.lc_.unit;
  wide.OnRung(0, kCmdContact);
  EXPECT_FALSE(wide.editor_.TooWide());
}

// A drop is measured like every other change: onto a rung that is as wide as the window
// scrolls it is undone at once; onto a short rung it is kept.
TEST(Editor, ADropThatMakesTheRungTooWideIsUndone) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full rung" : "short rung");
    Session s;
    s.OnRung(0, kCmdContact);
    s.Type(0, "A");
    for (int i = 0; full && i < 60; ++i) {
      s.editor_.SelectElement(0, Hit{s.RungAt(0), 0, false, {}, {}, -1});
      if (!s.editor_.Execute(kCmdContact, s.lc_)) break;
    }
    s.editor_.ClearElement();
    s.window_.Select(0, false);
    ASSERT_TRUE(s.editor_.Execute(kCmdRungAfter, s.lc_));
    s.OnRung(1, kCmdContact);
    s.Type(1, "X");
    const std::string before = s.Text();
    const Element* x = s.RungAt(1)->input.get();
    const Element* target = s.RungAt(0)->input.get();
    if (target->Kind() == kKindSerial) target = static_cast<const Group&>(*target).children[0].get();
    ASSERT_TRUE(x && x->IsContact() && target && target->IsContact());
    const bool dropped = s.editor_.DragDrop(1, Hit{x, 0, false, {}, {}, -1}, 0,
                                            Hit{target, 0, false, {}, {}, -1}, true, s.lc_);
    EXPECT_EQ(dropped, !full);
    EXPECT_EQ(s.editor_.TooWide(), full);
    if (!full) {
      EXPECT_NE(s.Text(), before);
      continue;
    }
    EXPECT_EQ(s.Text(), before) << "nothing of the drop is left";
    EXPECT_LE(RungWidth(*s.RungAt(0), s.lc_), kMaxRungUnits * s.lc_.unit);
    // The next undo takes back the typing before the drop, not the drop.
    ASSERT_TRUE(s.editor_.Execute(kCmdUndo, s.lc_));
    EXPECT_EQ(s.Text().find(":X;"), std::string::npos) << s.Text();
  }
}

TEST(Editor, CommentCommandGivesAnEmptyNetworkThePlaceholder) {
  Session s;
  const int before = s.window_.Height(0);
  ASSERT_TRUE(s.editor_.CanExecute(kCmdComment));
  ASSERT_TRUE(s.editor_.Execute(kCmdComment, s.lc_));
  EXPECT_EQ(s.doc_.Working().GetAt(0)->comment, "Comment");
  EXPECT_EQ(s.window_.Height(0), before + s.lc_.unit);  // one comment row more
  // A comment that is there stays; the step is undone like any other.
  s.doc_.Working().GetAt(0)->comment = "mine";
  ASSERT_TRUE(s.editor_.Execute(kCmdComment, s.lc_));
  EXPECT_EQ(s.doc_.Working().GetAt(0)->comment, "mine");
  ASSERT_TRUE(s.editor_.Execute(kCmdUndo, s.lc_));
  ASSERT_TRUE(s.editor_.Execute(kCmdUndo, s.lc_));
  EXPECT_EQ(s.doc_.Working().GetAt(0)->comment, "");
}

namespace {
// Counts the texts measured: what a command costs in layout work.
class CountingPainter : public RecordingPainter {
 public:
  int TextWidth(std::string_view text) const override {
    ++measured;
    return RecordingPainter::TextWidth(text);
  }
  mutable long measured = 0;
};
}  // namespace

// Undo and redo of a change inside one network measure that network again, as the change
// did, not the whole list; the heights still match a list measured from scratch, also when
// the change made the network taller.
TEST(Editor, UndoOfAnInPlaceChangeMeasuresOnlyItsNetwork) {
  Session s;
  for (int i = 1; i < 200; ++i) ASSERT_TRUE(s.editor_.Execute(kCmdRungAfter, s.lc_));
  for (int net : {0, 100}) {
    s.OnRung(net, kCmdContact);
    s.Type(net, "A" + std::to_string(net));
  }
  CountingPainter dc;
  LayoutContext lc{dc, 17, 1, false, 1, 37, 1100};
  s.window_.ResetHeights(lc);
  auto cost = [&](int command) {
    dc.measured = 0;
    EXPECT_TRUE(s.editor_.Execute(command, lc)) << command;
    return dc.measured;
  };
  auto heightsAreFresh = [&] {
    std::vector<int> tops;
    for (int i = 0; i <= s.window_.Count(); ++i) tops.push_back(s.window_.Top(i));
    s.window_.ResetHeights(lc);
    for (int i = 0; i <= s.window_.Count(); ++i)
      if (tops[static_cast<size_t>(i)] != s.window_.Top(i)) return false;
    return true;
  };
  const Element* contact = s.RungAt(100)->input.get();
  ASSERT_TRUE(contact && contact->IsContact());
  s.editor_.SelectElement(100, Hit{contact, 0, false, {}, {}, -1});
  const long edit = cost(kCmdParallelContact);  // a taller network
  ASSERT_GT(edit, 0);
  const int taller = s.window_.Height(100);
  const long undo = cost(kCmdUndo);
  EXPECT_LT(s.window_.Height(100), taller);
  EXPECT_TRUE(heightsAreFresh());
  const long redo = cost(kCmdRedo);
  EXPECT_EQ(s.window_.Height(100), taller);
  EXPECT_TRUE(heightsAreFresh());
  EXPECT_LE(undo, edit * 2) << "an undo measured " << undo << " texts, the edit " << edit;
  EXPECT_LE(redo, edit * 2) << "a redo measured " << redo << " texts, the edit " << edit;
  // A step that inserted a network changes the places of all after it: measured in full.
  ASSERT_TRUE(s.editor_.Execute(kCmdRungAfter, s.lc_));
  ASSERT_EQ(s.window_.Count(), 201);
  ASSERT_TRUE(s.editor_.Execute(kCmdUndo, lc));
  EXPECT_EQ(s.window_.Count(), 200);
  EXPECT_TRUE(heightsAreFresh());
}

// A range is made of the children of the innermost group that holds both ends, either way
// round; an element is the range of itself. Outside every group, or inside a box, is no range.
TEST(Editor, ARangeIsTakenFromTheInnermostGroupHoldingBothEnds) {
  Rung rung;
  auto parallel = std::make_unique<Parallel>();
  parallel->children.push_back(std::make_unique<Contact>("A"));
  parallel->children.push_back(std::make_unique<Contact>("B"));
  auto box = std::make_unique<Box>("Timer", true);
  box->Pins().push_back(std::make_unique<Contact>("D"));
  const Element* a = parallel->children[0].get();
  const Element* b = parallel->children[1].get();
  const Element* d = box->Pins()[0].get();
  const Element* p = parallel.get();
  const Element* t = box.get();
  auto serial = std::make_unique<Serial>();
  serial->children.push_back(std::move(parallel));
  serial->children.push_back(std::make_unique<Contact>("C"));
  serial->children.push_back(std::move(box));
  const Element* c = serial->children[1].get();
  const Element* s = serial.get();
  rung.input = std::move(serial);
  struct Case {
    const Element *from, *to, *group;
    int first, last;
  };
  const Case cases[] = {
      {a, a, p, 0, 0}, {b, b, p, 1, 1}, {a, b, p, 0, 1}, {b, a, p, 0, 1}, {a, c, s, 0, 1},
      {c, b, s, 0, 1}, {c, c, s, 1, 1}, {t, t, s, 2, 2}, {a, t, s, 0, 2},
      {d, d, nullptr, 0, 0}, {a, d, nullptr, 0, 0}, {&rung, &rung, nullptr, 0, 0},
  };
  for (const Case& k : cases) {
    Hit range;
    const bool found = SelectRange(&rung, k.from, k.to, range);
    ASSERT_EQ(found, k.group != nullptr) << (k.from == d ? "inside the box" : "");
    if (!found) continue;
    EXPECT_EQ(range.element, k.group);
    EXPECT_EQ(range.part, RangePart(k.first, k.last));
  }
  // A lone contact as the whole tree belongs to no group.
  Rung lone;
  lone.input = std::make_unique<Contact>("X");
  Hit none;
  EXPECT_FALSE(SelectRange(&lone, lone.input.get(), lone.input.get(), none));
}

// A plain selection of an element of a group is a range of one child: the element keeps its
// own commands as they were, and takes the range's where it has none of its own (a contact
// inserted before a timer box); a lone element is no range.
TEST(Editor, APlainSelectionIsARangeOfOneChild) {
  Session s;
  s.OnRung(0, kCmdContact);
  s.Type(0, "MOTOR");
  const Element* motor = s.Made();
  s.editor_.SelectElement(0, Hit{motor, 0, false, {}, {}, -1});
  EXPECT_EQ(s.editor_.SelectedRangeForTesting().element, nullptr) << "the whole tree, in no group";
  s.editor_.clipboard().SetInsertName("Timer");
  s.OnRung(0, kCmdBox);
  const Element* timer = s.Made();
  s.Type(0, "T1", -1);
  s.OnRung(0, kCmdCoil);
  s.Type(0, "HORN");
  ASSERT_NE(s.Text().find("w( :MOTOR;\r\nusT1\r\n"), std::string::npos) << s.Text();

  const auto* serial = static_cast<const Serial*>(s.RungAt(0)->input.get());
  s.editor_.SelectElement(0, Hit{timer, 0, false, {}, {}, -1});
  EXPECT_EQ(s.editor_.SelectedElement(), timer);
  EXPECT_EQ(s.editor_.SelectedRangeForTesting().element, serial);
  EXPECT_EQ(s.editor_.SelectedRangeForTesting().part, RangePart(1, 1));
  // The timer takes no contact itself; its range puts one before it. It stays unnegated.
  EXPECT_FALSE(s.editor_.CanExecute(kCmdNegate));
  ASSERT_TRUE(s.editor_.CanExecute(kCmdContact));
  ASSERT_TRUE(s.editor_.Execute(kCmdContact, s.lc_));
  ASSERT_NE(s.Made(), nullptr);
  EXPECT_TRUE(s.editor_.clipboard().editSelected) << "its operand is typed next";
  s.Type(0, "READY");
  const std::string text = s.Text();
  ASSERT_NE(text.find(":READY;"), std::string::npos) << text;
  EXPECT_LT(text.find(":MOTOR;"), text.find(":READY;"));
  EXPECT_LT(text.find(":READY;"), text.find("sT1"));
  EXPECT_EQ(s.doc_.Undo().LastUndo()->Description(), "Ändern");

  // MOTOR's own commands, on its range of one: Negate negates it, Delete takes it alone.
  serial = static_cast<const Serial*>(s.RungAt(0)->input.get());
  motor = serial->children[0].get();
  s.editor_.SelectElement(0, Hit{motor, 0, false, {}, {}, -1});
  EXPECT_EQ(s.editor_.SelectedRangeForTesting().part, RangePart(0, 0));
  ASSERT_TRUE(s.editor_.Execute(kCmdNegate, s.lc_));
  EXPECT_NE(s.Text().find("w(n :MOTOR;"), std::string::npos) << s.Text();
  serial = static_cast<const Serial*>(s.RungAt(0)->input.get());
  s.editor_.SelectElement(0, Hit{serial->children[0].get(), 0, false, {}, {}, -1});
  ASSERT_TRUE(s.editor_.Execute(kCmdDeleteWindow, s.lc_));
  EXPECT_EQ(s.Text().find("MOTOR"), std::string::npos);
  EXPECT_NE(s.Text().find(":READY;"), std::string::npos);
  EXPECT_EQ(s.editor_.SelectedRangeForTesting().element, nullptr) << "the command ends the selection";
}

// Texts up to and past the 255 bytes of the ladder file's short texts, typed into a contact's
// operand and comment and a coil's operand: a text that fits is stored whole and reads back the
// same, written again as the same bytes; one that does not is refused at typing, saying how
// many characters fit, and the old text stays.
TEST(Editor, LongTextsAreStoredWholeOrRefusedAtTyping) {
  const std::string comment(20, 'c');
  const struct {
    const char* what;
    int part;  // 0 the contact's operand, 1 its comment, 2 the coil's operand
    std::string text;
    std::string other;  // the contact's comment (for its operand) or operand (for its comment)
    int fits;           // characters that fit; -1 when the whole text does
  } kCases[] = {
      {"a symbol that just fits", 0, std::string(253, 'Q'), "", -1},
      {"a symbol one too long", 0, std::string(254, 'Q'), "", 253},
      {"a 300-character symbol", 0, std::string(300, 'Q'), "", 253},
      {"an @ symbol that just fits", 0, "@" + std::string(252, 'Q'), "", -1},
      {"an @ symbol one too long", 0, "@" + std::string(253, 'Q'), "", 253},
      {"a symbol beside a comment", 0, std::string(229, 'Q'), comment, -1},
      {"a symbol too long beside a comment", 0, std::string(230, 'Q'), comment, 229},
      {"a comment beside a symbol", 1, std::string(244, 'c'), "START", -1},
      {"a comment too long beside a symbol", 1, std::string(245, 'c'), "START", 244},
      {"a coil's 300-character symbol", 2, std::string(300, 'Q'), "", 253},
      {"a coil's symbol that just fits", 2, std::string(253, 'Q'), "", -1},
  };
  fs::path dir = zvktest::ScratchDir("ladder_long_");
  fs::create_directories(dir);
  const std::string kop = (dir / "LONG.KOP").string();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.OnRung(0, kCmdContact);
    s.Type(0, c.part == 1 ? c.other : "START");
    const Element* contact = s.Made();
    if (c.part == 0 && !c.other.empty()) {
      s.editor_.SelectElement(0, Hit{contact, 1, true, {}, {}, -1});
      ASSERT_TRUE(s.editor_.ApplyText(c.other, s.lc_));
    }
    s.OnRung(0, kCmdCoil);
    s.Type(0, "LAMP");
    const Element* target = c.part == 2 ? s.RungAt(0) : contact;
    const int part = c.part == 2 ? 1 : c.part;
    s.editor_.SelectElement(0, Hit{target, part, true, {}, {}, -1});
    const bool taken = s.editor_.ApplyText(c.text, s.lc_);
    auto& rung = *s.RungAt(0);
    const auto& typedContact = static_cast<const Contact&>(*rung.input);
    const std::string& now = c.part == 0 ? typedContact.Operand()
                             : c.part == 1 ? typedContact.Comment()
                                           : rung.coils.At(0)->Operand();
    if (c.fits >= 0) {
      EXPECT_FALSE(taken);
      EXPECT_EQ(s.editor_.Refusal(), "The text is too long: at most " + std::to_string(c.fits) + " characters fit here.");
      EXPECT_EQ(now, c.part == 0 ? "START" : c.part == 1 ? "" : "LAMP") << "the old text stays";
      continue;
    }
    ASSERT_TRUE(taken) << s.editor_.Refusal();
    EXPECT_EQ(now, c.text);
    std::string error;
    ASSERT_TRUE(s.doc_.Save(kop, &error)) << error;
    const std::string bytes = Slurp(kop);
    LadderDocument again(s.host_);
    ASSERT_TRUE(again.Open(kop, &error)) << error;
    const auto& back = static_cast<const Rung&>(*again.Working().GetAt(0)->root);
    const auto& backContact = static_cast<const Contact&>(*back.input);
    EXPECT_EQ(c.part == 0 ? backContact.Operand() : c.part == 1 ? backContact.Comment() : back.coils.At(0)->Operand(),
              c.text);
    if (c.part == 0) {
      EXPECT_EQ(backContact.Comment(), c.other);
    }
    again.SetModified(true);
    ASSERT_TRUE(again.Save(kop, &error)) << error;
    EXPECT_TRUE(Slurp(kop) == bytes) << "read back, written again: the same bytes";
  }
  fs::remove_all(dir);
}

// A symbol that an earlier writer cut at 255 bytes lost its closing ";": it reads as it is stored
// and is written back the same, at every save, instead of gaining a ":" and losing a letter.
TEST(Editor, ASymbolCutByAnEarlierWriterStaysAsItIs) {
  fs::path dir = zvktest::ScratchDir("ladder_cut_");
  fs::create_directories(dir);
  const std::string kop = (dir / "CUT.KOP").string();
  std::string bytes;
  {
    Session s;
    s.OnRung(0, kCmdContact);
    s.Type(0, std::string(253, 'Q'));
    std::string error;
    ASSERT_TRUE(s.doc_.Save(kop, &error)) << error;
    bytes = Slurp(kop);
  }
  const std::string whole = ":" + std::string(253, 'Q') + ";";
  const size_t at = bytes.find(whole);
  ASSERT_NE(at, std::string::npos);
  bytes[at + whole.size() - 1] = 'Q';  // ":" and 254 letters, as the cut left it
  std::ofstream(kop, std::ios::binary | std::ios::trunc) << bytes;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    PouHost host;
    LadderDocument doc(host);
    std::string error;
    ASSERT_TRUE(doc.Open(kop, &error)) << error;
    EXPECT_TRUE(doc.ReadWhole());
    const auto& rung = static_cast<const Rung&>(*doc.Working().GetAt(0)->root);
    EXPECT_EQ(static_cast<const Contact&>(*rung.input).Operand(), ":" + std::string(254, 'Q'));
    doc.SetModified(true);
    ASSERT_TRUE(doc.Save(kop, &error)) << error;
    EXPECT_TRUE(Slurp(kop) == bytes);
  }
  fs::remove_all(dir);
}
