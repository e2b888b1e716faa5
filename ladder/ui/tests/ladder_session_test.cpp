// A ladder program made from nothing in its window, by the commands, keys and mouse a user
// takes: contacts, a parallel branch, a timer, coils, a label and a comment; copy, paste,
// delete, undo, redo, drag and drop and replace all; then saved. The files equal the golden
// ones byte for byte, and the program reads back as it was.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "wsframe/find_replace.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "ladder/document.h"
#include "ladder/metrics.h"
#include "ladderui/ladder_editor.h"

namespace wstest {
namespace {

using namespace ladder;

std::string Golden(const char* ext) { return std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/ladder-session." + ext; }

class LadderSessionTest : public WorkspaceTest {
 protected:
  ws::CLadderView* Open() {
    MakeProject("Demo");
    if (!Start() || !app_->OpenProject("Demo")) return nullptr;
    dialogs_.language = core::kLangLdr;
    dialogs_.choice = core::ModuleChoice{0, 3, 0, "Session", nullptr};
    module_ = core::NewProgram(0, dialogs_);
    if (!module_) return nullptr;
    path_ = core::GetProject().GetModuleSourcePath(*module_);
    doc_ = app_->OpenDocumentFile(module_->fileName);
    return doc_ ? dynamic_cast<ws::CLadderView*>(doc_->View()) : nullptr;
  }
  Rung& RungAt(int i) { return static_cast<Rung&>(*Doc().Core().Working().GetAt(i)->root); }
  ws::CLadderDoc& Doc() { return *static_cast<ws::CLadderDoc*>(doc_); }
  void Click(ws::CLadderView* view, QPoint p, Qt::KeyboardModifiers mods = {}) {
    view->grab();  // a paint places the elements
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, p);
  }
  static QPoint Inside(const Rect& r) { return {r.left + 2, r.top + 2}; }
  static QPoint Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // The in-place editor opened by the last step takes the text and Return, which closes it and
  // moves to the cell below (an editor of its own when that cell is a text).
  bool Type(ws::CLadderView* view, const char* text) {
    QPointer<QLineEdit> edit = view->InPlaceEditorForTesting();
    if (!edit) return false;
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    return !edit || (!edit->isVisible() && view->InPlaceEditorForTesting() != edit);
  }
  std::string Text() {
    MemoryStream out;
    Doc().Core().Working().ExportText(out, Doc().Core().host());
    return out.Text();
  }
  core::ModuleEntry* module_ = nullptr;
  ws::CDocument* doc_ = nullptr;
  std::string path_;
};

TEST_F(LadderSessionTest, AProgramMadeInTheWindowIsSavedAsTheGoldenFiles) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  doc_->Frame()->resize(1000, 700);
  Pump();
  view->Reload();
  auto& r = app_->Router();
  auto& w = view->Window();
  ASSERT_EQ(w.Count(), 1) << "a new program has one empty network";
  const int u = view->UnitForTesting();

  // Contact START on the empty rung (Ctrl+K), typed at once.
  Click(view, Inside(RungAt(0).body));
  ASSERT_EQ(view->Editor().SelectedElement(), &RungAt(0));
  ASSERT_TRUE(r.Execute(46560));
  ASSERT_TRUE(Type(view, "START"));
  // A parallel contact to it (Ctrl+R): the latch.
  view->grab();
  const Contact& start = static_cast<const Contact&>(*RungAt(0).input);
  Click(view, Centre(SymbolRect(start.body, u, false)));
  ASSERT_EQ(view->Editor().SelectedElement(), &start);
  ASSERT_TRUE(r.Execute(46561));
  ASSERT_TRUE(Type(view, "MOTOR"));
  // In series after the branch: STOP, negated.
  Click(view, Inside(RungAt(0).body));
  ASSERT_TRUE(r.Execute(46560));
  ASSERT_TRUE(Type(view, "STOP"));
  view->grab();
  {
    const auto& serial = static_cast<const Group&>(*RungAt(0).input);
    ASSERT_EQ(serial.Kind(), kKindSerial);
    ASSERT_EQ(serial.children.size(), 2u);
    const auto& stop = static_cast<const Contact&>(*serial.children[1]);
    Click(view, Centre(SymbolRect(stop.body, u, false)));
    ASSERT_TRUE(r.Execute(46645));  // Negate
  }
  // The coil (Ctrl+L).
  Click(view, Inside(RungAt(0).body));
  ASSERT_TRUE(r.Execute(46562));
  ASSERT_TRUE(Type(view, "MOTOR"));
  // A timer after the coils (Ctrl+T), its instance typed into its place above the box.
  Click(view, Inside(RungAt(0).body));
  ASSERT_TRUE(r.Query(34022).enabled);
  ASSERT_TRUE(r.Execute(34022));
  view->grab();
  ASSERT_EQ(RungAt(0).further.size(), 1u);
  const Element* further = RungAt(0).further[0].get();
  const Element* inner = further->Kind() == kKindAssign ? static_cast<const Assign&>(*further).inner.get() : further;
  ASSERT_TRUE(inner && inner->IsBox());
  const auto& timer = static_cast<const Box&>(*inner);
  EXPECT_TRUE(timer.IsModuleCall()) << "a call at once, not only after reading the file again";
  // Its instance row stands below the coil above it.
  EXPECT_GE(timer.body.top - u, SymbolRect(RungAt(0).coils.At(0)->rect, u, false).bottom);
  Click(view, {timer.body.left + 2, timer.body.top - 2});
  ASSERT_TRUE(Type(view, "T1"));
  // Its first input, typed as a time: the number takes the time form.
  view->grab();
  ASSERT_GE(timer.Pins().size(), 1u);
  ASSERT_TRUE(timer.Pins()[0] && timer.Pins()[0]->IsOperand());
  Click(view, Inside(static_cast<const Operand&>(*timer.Pins()[0]).rect));
  ASSERT_TRUE(Type(view, "2.5"));
  EXPECT_EQ(static_cast<const Operand&>(*timer.Pins()[0]).Text(), "2.50s");
  ASSERT_NE(Text().find("sT1\r\nm"), std::string::npos) << Text();
  ASSERT_NE(Text().find("2.50"), std::string::npos) << Text();

  // Return went on to the cell below, which may be a text open in place: Escape leaves it, so
  // that the edit commands are the window's again.
  if (QLineEdit* below = view->InPlaceEditorForTesting()) QTest::keyClick(below, Qt::Key_Escape);
  ASSERT_EQ(view->InPlaceEditorForTesting(), nullptr);
  // Undo of the typed preset, then redo; no editor opens on an element an earlier command
  // inserted.
  const std::string built = Text();
  ASSERT_TRUE(r.Execute(ws::cmd::kUndo));
  EXPECT_EQ(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_EQ(Text().find("2.50s"), std::string::npos);
  ASSERT_TRUE(r.Execute(ws::cmd::kRedo));
  EXPECT_EQ(Text(), built);

  // The label and the comment, typed into the network's own fields.
  Click(view, {LibraryMetrics().numberColumn + u + 10, w.Top(0) + u / 2});
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr) << "the label field";
  ASSERT_TRUE(Type(view, "LATCH"));
  ASSERT_TRUE(r.Execute(46643));  // Comment: the placeholder, typed over at once
  QPlainTextEdit* comment = view->CommentEditorForTesting();
  ASSERT_NE(comment, nullptr);
  QTest::keyClicks(comment, "Motor latch");
  QTest::keyClick(comment, Qt::Key_Return);
  QTest::keyClicks(comment, "until STOP");
  QTest::keyClick(comment, Qt::Key_Escape);
  EXPECT_EQ(view->CommentEditorForTesting(), nullptr);
  EXPECT_EQ(Doc().Core().Working().GetAt(0)->comment, "Motor latch\r\nuntil STOP");
  EXPECT_EQ(Doc().Core().Working().GetAt(0)->label, "LATCH");

  // Copy the network from its number cell and paste it; delete the copy, undo, redo, undo.
  Click(view, {5, w.Top(0) + 5});
  EXPECT_EQ(view->Editor().SelectedElement(), nullptr);
  ASSERT_TRUE(r.Execute(ws::cmd::kCopy));
  ASSERT_TRUE(r.Execute(ws::cmd::kPaste));
  ASSERT_EQ(w.Count(), 2);
  Click(view, {5, w.Top(1) + 5});
  ASSERT_EQ(w.Current(), 1);
  ASSERT_TRUE(r.Execute(ws::cmd::kDelete));
  ASSERT_EQ(w.Count(), 1);
  ASSERT_TRUE(r.Execute(ws::cmd::kUndo));
  ASSERT_EQ(w.Count(), 2);
  ASSERT_TRUE(r.Execute(ws::cmd::kRedo));
  ASSERT_EQ(w.Count(), 1);
  ASSERT_TRUE(r.Execute(ws::cmd::kUndo));
  ASSERT_EQ(w.Count(), 2);

  // In the copy: the coil's symbol dragged with Ctrl onto the coil copies it; then STOP's
  // contact dragged (without Ctrl) before START moves it.
  view->grab();
  {
    const Coil& coil = *RungAt(1).coils.At(0);
    const Rect sym = SymbolRect(coil.rect, u, false);
    const QPoint from = Centre(sym);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), from + QPoint(2, 1));  // within 4 units: no drag yet
    QTest::mouseMove(view->viewport(), from + QPoint(20, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ControlModifier, from);
    ASSERT_EQ(RungAt(1).coils.Size(), 2u) << Text();
    EXPECT_EQ(RungAt(0).coils.Size(), 1u) << "the first network is left alone";
  }
  view->grab();
  {
    const auto& serial = static_cast<const Group&>(*RungAt(1).input);
    const auto& stop = static_cast<const Contact&>(*serial.children[1]);
    const auto& branch = static_cast<const Group&>(*serial.children[0]);
    const auto& first = static_cast<const Contact&>(*branch.children[0]);
    const QPoint from = Centre(SymbolRect(stop.body, u, false));
    const QPoint to = Centre(SymbolRect(first.body, u, false));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
  }
  const std::string dropped = Text();
  // One step undoes the whole drag and drop.
  ASSERT_TRUE(r.Execute(ws::cmd::kUndo));
  EXPECT_NE(Text(), dropped);
  ASSERT_TRUE(r.Execute(ws::cmd::kRedo));
  EXPECT_EQ(Text(), dropped);

  // Replace all from the first network: MOTOR becomes DRIVE everywhere, counted in the box.
  view->ShowNetwork(0);
  boxes_.texts.clear();
  ws::FindReplaceRequest rq;
  rq.action = ws::FindAction::kReplaceAll;
  rq.findWhat = "MOTOR";
  rq.replaceWith = "DRIVE";
  rq.flags.down = true;
  view->OnFindReplace(rq);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0].substr(boxes_.texts[0].find(' ')), " occurrences of 'MOTOR' replaced");
  EXPECT_EQ(Text().find("MOTOR"), std::string::npos);

  // Save: the ladder file and its letter-code text.
  ASSERT_TRUE(Doc().IsModified());
  ASSERT_TRUE(r.Execute(ws::cmd::kSave));
  EXPECT_FALSE(Doc().IsModified());
  const std::string kop = ReadFile(path_), out = ReadFile(OutNameFor(path_));
  if (std::getenv("ZVK_UPDATE_GOLDEN")) {
    std::ofstream(Golden("KOP"), std::ios::binary) << kop;
    std::ofstream(Golden("OUT"), std::ios::binary) << out;
  }
  EXPECT_EQ(kop, ReadFile(Golden("KOP"))) << "the ladder file";
  EXPECT_EQ(out, ReadFile(Golden("OUT"))) << "the letter-code text";

  // Reopened, the program is the one saved: its text, and its file written again.
  LadderDocument again(Doc().Core().host());
  ASSERT_TRUE(again.Open(path_));
  MemoryStream text;
  again.Working().ExportText(text, Doc().Core().host());
  EXPECT_EQ(text.Text(), Text());
  ASSERT_EQ(again.Working().GetSize(), 2);
  EXPECT_EQ(again.Working().GetAt(0)->label, "LATCH");
  const std::string copy = testing::TempDir() + "ladder-session-again.KOP";
  std::string error;
  ASSERT_TRUE(again.Save(copy, &error)) << error;
  EXPECT_EQ(ReadFile(copy), kop);
  app_->CloseDocument(doc_);
  ws::CDocument* reopened = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(static_cast<ws::CLadderView*>(reopened->View())->Window().Count(), 2);
}

}  // namespace
}  // namespace wstest
