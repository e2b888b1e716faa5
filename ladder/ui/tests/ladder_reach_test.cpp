// The fields of the ladder window are reached where they are drawn: after the keys scrolled a
// long program, a click edits the field under the mouse, its editor on it; a timer's name is
// not typed over, its instance is; Replace All starts at the selected network.
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "ladder_window_fixture.h"
#include "ladder/document.h"
#include "ladder/metrics.h"
#include "wsframe/find_replace.h"
#include "wsframe/ids.h"

namespace wstest {
namespace {

using namespace ladder;

// Sixty networks of two commented contacts and a coil, each with a one-line comment.
void WriteLong(const std::string& path) {
  NetworkList list;
  for (int i = 0; i < 60; ++i) {
    auto rung = std::make_unique<Rung>();
    auto serial = std::make_unique<Serial>();
    auto first = std::make_unique<Contact>("I1." + std::to_string(i % 8));
    first->SetComment("Sensor " + std::to_string(i));
    serial->children.push_back(std::move(first));
    serial->children.push_back(std::make_unique<Contact>("M" + std::to_string(i)));
    rung->input = std::move(serial);
    rung->coils.Add("Q1." + std::to_string(i % 8));
    auto net = std::make_unique<Network>(std::move(rung), "Step " + std::to_string(i + 1) + " line1");
    list.Add(net);
  }
  std::string error;
  ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
}

// Networks of one contact and one coil, with the comments given.
struct SimpleNet {
  std::string contact, coil, comment;
};
void WriteSimple(const std::string& path, const std::vector<SimpleNet>& nets) {
  NetworkList list;
  for (const SimpleNet& n : nets) {
    auto rung = std::make_unique<Rung>();
    rung->input = std::make_unique<Contact>(n.contact);
    rung->coils.Add(n.coil);
    auto net = std::make_unique<Network>(std::move(rung), n.comment);
    list.Add(net);
  }
  std::string error;
  ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
}

class LadderReachTest : public LadderWindowFixture {
 protected:
  ws::CLadderView* OpenLong(int width, int height) { return OpenProgramActive(WriteLong, width, height); }
  ws::CLadderDoc* Doc() { return static_cast<ws::CLadderDoc*>(doc_); }
  Contact& FirstContact(int net) { return static_cast<Contact&>(*static_cast<Serial&>(*RungAt(net).input).children[0]); }
  // The box a command put at the rung's end.
  const Box* EndBox(int net) {
    const Rung& rung = RungAt(net);
    if (rung.further.empty()) return nullptr;
    const Element* e = rung.further.back().get();
    if (e && e->IsAssign()) e = static_cast<const Assign&>(*e).inner.get();
    return e && e->IsBox() ? static_cast<const Box*>(e) : nullptr;
  }
  static QPoint Centre(const Rect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
};

// Ctrl+End and Page Up scroll by the keys; the first click on the operand of a contact whose
// network starts above the window edits that operand, the editor on it, nothing scrolling; the
// typed operand reaches the contact and its comment stays. Also when the click comes before a
// paint has placed the elements for the new scroll position.
TEST_F(LadderReachTest, AfterAKeyScrollTheClickedOperandIsEditedWhereItStands) {
  ws::CLadderView* view = OpenLong(900, 400);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  view->grab();
  QTest::keyClick(view, Qt::Key_PageUp);
  view->grab();
  ASSERT_GT(w.ScrollY(), 0);
  // The network cut by the window's top edge, whose first contact's operand is in view.
  int net = w.NetworkAtY(w.ScrollY());
  if (w.Top(net) == w.ScrollY() || FirstContact(net).body.top < 0) ++net;
  ASSERT_LT(net, w.Count());
  const Contact& contact = FirstContact(net);
  const Rect body = contact.body;
  ASSERT_GE(body.top, 0);
  const int scrolled = w.ScrollY();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, Centre(body));
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(w.ScrollY(), scrolled) << "the operand was in view";
  EXPECT_EQ(view->Editor().SelectedElement(), &contact);
  EXPECT_EQ(view->Editor().SelectedHit().part, 0) << "the operand, not the comment";
  EXPECT_EQ(edit->text().toStdString(), contact.Operand());
  const QImage shot = view->grab().toImage();
  EXPECT_EQ(edit->geometry().top(), contact.body.top) << "the editor on the operand as drawn";
  EXPECT_EQ(edit->geometry().left(), contact.body.left);
  ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath("ladder-edit-after-scroll.png"))));
  const std::string comment = contact.Comment();
  edit->selectAll();
  QTest::keyClicks(edit, "I1.5");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(FirstContact(net).Operand(), "I1.5");
  EXPECT_EQ(FirstContact(net).Comment(), comment);
  view->EndEdit(false);

  // Back at the top and painted there; Ctrl and the arrows scroll by lines and the click
  // follows at once, where network 2's contact now stands: its place in its network is the
  // same at any scroll position.
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  view->grab();
  const Contact& second = FirstContact(1);
  const int relative = second.body.top - (w.Top(1) - w.ScrollY());
  for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
  ASSERT_GT(w.ScrollY(), 0);
  const int y = w.Top(1) - w.ScrollY() + relative + (second.body.bottom - second.body.top) / 2;
  ASSERT_GT(y, 0);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint((second.body.left + second.body.right) / 2, y));
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_EQ(view->Editor().SelectedElement(), &second) << "the field under the mouse";
  EXPECT_EQ(view->Editor().SelectedHit().part, 0);
  EXPECT_EQ(view->CommentEditorForTesting(), nullptr) << "not a network's comment";
  view->grab();
  EXPECT_EQ(view->InPlaceEditorForTesting()->geometry().top(), second.body.top);
}

// A click on a timer's or counter's name selects the box and opens no editor: keys typed then
// leave the box as it is. Its instance, drawn above the box, opens where it is drawn, also
// right after the insert, in a visible frame.
TEST_F(LadderReachTest, ATimersNameStaysAndItsInstanceIsReachedWhereItIsDrawn) {
  struct Case {
    unsigned command;
    const char* name;
  } cases[] = {{34022, "Timer"}, {34021, "Counter"}};
  ws::CLadderView* view = OpenLong(900, 500);
  ASSERT_NE(view, nullptr);
  int net = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickRungEnd(view, net);
    ASSERT_TRUE(app_->Router().Execute(c.command));
    QLineEdit* edit = view->InPlaceEditorForTesting();
    ASSERT_NE(edit, nullptr) << "the instance is typed at once";
    const Box* box = EndBox(net);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Name(), c.name);
    // The empty editor shows where it is: a dark frame along its top edge.
    QImage shot = view->viewport()->grab().toImage();
    const QRect g = edit->geometry();
    int dark = 0;
    for (int x = g.left(); x <= g.right(); ++x) dark += qGray(shot.pixel(x, g.top() - 1)) < 128;
    EXPECT_GT(dark, g.width() / 2) << "framed";
    QTest::keyClick(edit, Qt::Key_Escape);
    view->grab();
    const size_t pins = box->Pins().size(), outputs = box->Outputs().Size();
    const int u = view->UnitForTesting();

    // The name: the box is selected, nothing is edited, typing changes nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, Centre({box->body.left, box->body.top, box->body.right, box->body.top + u}));
    EXPECT_EQ(view->InPlaceEditorForTesting(), nullptr);
    EXPECT_EQ(view->Editor().SelectedElement(), box);
    QTest::keyClicks(view, "T1");
    QTest::keyClick(view, Qt::Key_Return);
    box = EndBox(net);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Name(), c.name);
    EXPECT_EQ(box->Pins().size(), pins);
    EXPECT_EQ(box->Outputs().Size(), outputs);

    // The red "???" above the box: anywhere on it opens the instance.
    view->grab();
    const Rect instance{box->body.left, box->body.top - u, box->body.right, box->body.top};
    for (QPoint at : {Centre(instance), QPoint(instance.right - 3, instance.top + 2)}) {
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
      edit = view->InPlaceEditorForTesting();
      ASSERT_NE(edit, nullptr) << at.x() << "," << at.y();
      EXPECT_EQ(view->Editor().SelectedHit().part, -1);
      EXPECT_TRUE(edit->geometry().contains(at));
      QTest::keyClick(edit, Qt::Key_Escape);
      view->grab();
    }
    net += 2;
  }
}

// Replace All with network 2 selected replaces from there on: network 1's comment keeps its
// "line1"; network 2's and the later ones' are replaced.
TEST_F(LadderReachTest, ReplaceAllStartsAtTheSelectedNetwork) {
  ws::CLadderView* view = OpenLong(900, 500);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  view->grab();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, w.Top(1) - w.ScrollY() + 5));
  ASSERT_EQ(w.Current(), 1);
  ws::FindReplaceRequest r;
  r.action = ws::FindAction::kReplaceAll;
  r.findWhat = "E1";
  r.replaceWith = "E10";
  r.flags.down = true;
  boxes_.texts.clear();
  view->OnFindReplace(r);
  const NetworkList& list = Doc()->Core().Working();
  EXPECT_EQ(list.GetAt(0)->comment, "Step 1 line1");
  EXPECT_EQ(list.GetAt(1)->comment, "Step 2 linE10");
  EXPECT_EQ(list.GetAt(59)->comment, "Step 60 linE10");
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "59 occurrences of 'E1' replaced");
}

// A network comment longer than the rung runs on past the right rail to the window's edge: each
// line is written from its start, whole, and clipped only by the window.
TEST_F(LadderReachTest, ALongNetworkCommentRunsOnPastTheRail) {
  std::string comment;
  for (int i = 0; i < 30; ++i) comment += "Verz\xF6gerung ";
  comment += "Ende";
  ws::CLadderView* view = OpenProgramActive(
      [&](const std::string& path) { WriteSimple(path, {{"I1.0", "Q1.0", comment}}); },
      700, 400);
  ASSERT_NE(view, nullptr);
  const QImage shot = view->viewport()->grab().toImage();
  const int u = view->UnitForTesting();
  const Rung& rung = RungAt(0);
  // The right rail: the black bar at the coils' right.
  int rail = -1;
  for (int x = shot.width() - 1; x > rung.body.right && rail < 0; --x)
    if (qGray(shot.pixel(x, rung.body.top)) < 60) rail = x;
  ASSERT_GT(rail, 0);
  // The rail stands at the window's right edge: the comment's text reaches it and goes on under
  // the edge, where it had stopped half a unit before it, at a word's end.
  int grayBeyond = 0, grayBefore = 0;
  for (int y = u; y < 2 * u; ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      const bool gray = c.red() < 0xE0 && std::abs(c.red() - c.blue()) < 8 && std::abs(c.red() - c.green()) < 8;
      (x >= rail - u / 2 ? grayBeyond : grayBefore) += gray;
    }
  EXPECT_GT(grayBefore, 50) << "the comment is drawn";
  EXPECT_GT(grayBeyond, 5) << "up to the rail and past it";
  ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath("ladder-long-comment.png"))));
  // The window's own drawing, recorded: the line whole, to its last word, and no mark.
  RecordingPainter dc;
  view->Window().Paint(view->Context(dc), "<Label>");
  std::string drawn;
  bool marked = false;
  for (const std::string& call : dc.CallsForTesting()) {
    if (call.rfind("polygon", 0) == 0) marked = true;
    const size_t q = call.find(" 7F7F7F \"");
    if (call.rfind("text ", 0) == 0 && q != std::string::npos) drawn += call.substr(q + 9, call.size() - q - 10);
  }
  EXPECT_EQ(drawn, comment);
  EXPECT_FALSE(marked) << "no line is left unshown";
}

// The comment rows show up to the most rows a network gives its comment (4 here); each line from
// its start; the small triangle marks only a comment with lines left unshown.
TEST_F(LadderReachTest, TheTriangleMarksOnlyACommentWithLinesLeftUnshown) {
  struct Case {
    const char* what;
    int lines;
    bool marked;
  } cases[] = {{"one line", 1, false}, {"as many lines as rows", 4, false}, {"a line more", 5, true},
               {"many more", 9, true}};
  ws::CLadderView* view = OpenProgramActive(
      [&](const std::string& path) {
        std::vector<SimpleNet> nets;
        for (const Case& c : cases) {
          std::string comment;
          for (int i = 0; i < c.lines; ++i) comment += (i ? "\r\n" : "") + std::string("Zeile ") + std::to_string(i + 1);
          nets.push_back({"I1.0", "Q1.0", comment});
        }
        WriteSimple(path, nets);
      },
      700, 2000);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  ASSERT_EQ(w.Count(), 4);
  RecordingPainter dc;
  view->Window().Paint(view->Context(dc), "<Label>");
  for (int net = 0; net < 4; ++net) {
    const Case& c = cases[net];
    SCOPED_TRACE(c.what);
    const int top = w.Top(net) - w.ScrollY(), bottom = w.Top(net + 1) - w.ScrollY();
    std::vector<std::string> lines;
    int marks = 0;
    for (const std::string& call : dc.CallsForTesting()) {
      int l = 0, t = 0, r = 0, b = 0;
      if (call.rfind("polygon ", 0) == 0 && std::sscanf(call.c_str(), "polygon %d,%d", &l, &t) == 2 && t >= top &&
          t < bottom)
        ++marks;
      const size_t q = call.find(" 7F7F7F \"");
      if (call.rfind("text ", 0) == 0 && q != std::string::npos &&
          std::sscanf(call.c_str(), "text %d,%d,%d,%d", &l, &t, &r, &b) == 4 && t >= top && t < bottom)
        lines.push_back(call.substr(q + 9, call.size() - q - 10));
    }
    const int shown = std::min(c.lines, 4);
    ASSERT_EQ(static_cast<int>(lines.size()), shown);
    for (int i = 0; i < shown; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], "Zeile " + std::to_string(i + 1));
    EXPECT_EQ(marks, c.marked ? 1 : 0);
  }
}

// Replace All while a network comment is edited in place replaces in the edit's own text and
// nowhere else: the coil's operand keeps its "A", the box counts the edit's occurrences.
TEST_F(LadderReachTest, ReplaceAllWhileACommentIsEditedReplacesInItsTextAlone) {
  ws::CLadderView* view = OpenProgramActive(
      [](const std::string& path) { WriteSimple(path, {{"I1.0", "A1.0", "Start"}}); },
      900, 400);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  const int u = view->UnitForTesting();
  view->grab();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(LibraryMetrics().numberColumn + 3 * u, w.Top(0) + u + u / 2));
  QPlainTextEdit* comment = view->CommentEditorForTesting();
  ASSERT_NE(comment, nullptr);
  comment->selectAll();
  QTest::keyClicks(comment, "a a");
  // Edit > Replace..., and Replace All in the dialog.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kReplace));
  ws::CFindReplaceDialog* dlg = app_->Frame()->FindDialog();
  ASSERT_NE(dlg, nullptr);
  dlg->findChild<QLineEdit*>("1152")->setText("a");
  dlg->findChild<QLineEdit*>("1153")->setText("bb");
  boxes_.texts.clear();
  // What the edit shows when the box comes.
  std::string shownWith;
  plat::SetMessageBoxHandler([&](std::string_view text, std::string_view, unsigned shown) {
    boxes_.texts.emplace_back(text);
    shownWith = comment->toPlainText().toStdString();
    return plat::MessageBoxDefault(shown);
  });
  auto* all = dlg->findChild<QPushButton*>("1025");
  ASSERT_NE(all, nullptr);
  QTest::mouseClick(all, Qt::LeftButton);
  boxes_.Install();
  EXPECT_EQ(shownWith, "bb bb") << "said once the edit shows the replaced text";
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "2 occurrences of 'a' replaced");
  ASSERT_EQ(view->CommentEditorForTesting(), comment) << "the edit stays open";
  EXPECT_EQ(comment->toPlainText().toStdString(), "bb bb");
  EXPECT_EQ(RungAt(0).coils.At(0)->Operand(), "A1.0") << "the program outside the edit is untouched";
  EXPECT_EQ(Doc()->Core().Working().GetAt(0)->comment, "Start") << "not taken before the edit ends";
  view->EndEdit(true);
  EXPECT_EQ(Doc()->Core().Working().GetAt(0)->comment, "bb bb");
  EXPECT_EQ(RungAt(0).coils.At(0)->Operand(), "A1.0");
}

// Rungs added in a window that is not maximised show the vertical bar at once, with its range
// of 0 to 1024, as soon as the list is taller than the window; deleted again, the bar goes.
TEST_F(LadderReachTest, RungsAddedShowTheVerticalBarAtOnce) {
  ws::CLadderView* view = OpenProgramActive(
      [](const std::string& path) { WriteSimple(path, {{"I1.0", "Q1.0", "First"}}); },
      700, 400);
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(doc_->Frame()->isMaximized());
  auto& w = view->Window();
  QScrollBar* bar = view->verticalScrollBar();
  ASSERT_EQ(w.MaxScroll(), 0) << "one network fits";
  EXPECT_FALSE(bar->isVisible());
  const QSize frame = doc_->Frame()->size();
  // Ctrl+W, Rung (after), as a user adds rungs, until the list is taller than the window.
  for (int i = 0; i < 40 && w.MaxScroll() == 0; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    view->grab();
  }
  ASSERT_GT(w.MaxScroll(), 0) << w.Count() << " networks";
  // The scroll area shows its bar when it hears of the new range, from its event loop.
  EXPECT_TRUE(PumpUntil([&] { return bar->isVisible(); }));
  EXPECT_EQ(doc_->Frame()->size(), frame) << "nothing resized";
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 1024);
  // Deleted down to one again: the bar goes.
  while (w.Count() > 1) {
    const int before = w.Count();
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kDelete));
    ASSERT_LT(w.Count(), before);
  }
  view->grab();
  EXPECT_EQ(w.MaxScroll(), 0);
  EXPECT_TRUE(PumpUntil([&] { return !bar->isVisible(); }));
}

// A box wider than a narrow window: the horizontal bar shows and Ctrl+Page Down and Up page
// right and left; the coil beyond the window's edge is then reached and edited where it
// stands. Where everything fits the bar stays hidden and Ctrl and the page keys page down.
TEST_F(LadderReachTest, AWideBoxScrollsAcrossANarrowWindow) {
  ws::CLadderView* view = OpenProgramActive(
      [](const std::string& path) {
        NetworkList list;
        for (int i = 0; i < 3; ++i) {
          auto rung = std::make_unique<Rung>();
          auto box = std::make_unique<Box>(std::string(60, 'W') + "_BLOCK");
          box->Pins().push_back(std::make_unique<Operand>("I1.0"));
          auto serial = std::make_unique<Serial>();
          serial->children.push_back(std::make_unique<Contact>("I1.1"));
          serial->children.push_back(std::move(box));
          rung->input = std::move(serial);
          rung->coils.Add("Q1." + std::to_string(i));
          auto net = std::make_unique<Network>(std::move(rung), "Wide");
          list.Add(net);
        }
        std::string error;
        ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
      },
      450, 500);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  view->grab();
  ASSERT_GT(w.Width(), view->viewport()->width()) << "the box is wider than the window";
  QScrollBar* across = view->horizontalScrollBar();
  EXPECT_TRUE(across->isVisible());
  EXPECT_EQ(across->maximum(), w.MaxScrollX());
  const Coil& coil = *RungAt(0).coils.At(0);
  ASSERT_GT(coil.rect.right, view->viewport()->width()) << "the coil beyond the edge";
  const int scrollY = w.ScrollY();
  QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_GT(w.ScrollX(), 0);
  EXPECT_EQ(w.ScrollY(), scrollY) << "across, not down";
  EXPECT_EQ(across->value(), w.ScrollX());
  QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(w.ScrollX(), w.MaxScrollX());
  const QImage shot = view->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath("ladder-wide-box-scrolled.png"))));
  ASSERT_LE(coil.rect.right, view->viewport()->width()) << "the coil in view";
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, Centre(coil.rect));
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text().toStdString(), "Q1.0");
  EXPECT_EQ(edit->geometry().left(), coil.rect.left);
  QTest::keyClick(edit, Qt::Key_Escape);
  QTest::keyClick(view, Qt::Key_PageUp, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(w.ScrollX(), 0);
  // The bar's own arrow moves it too.
  across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_GT(w.ScrollX(), 0);
  across->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(w.ScrollX(), 0);
}

TEST_F(LadderReachTest, WhereAllFitsCtrlAndThePageKeysPageDown) {
  ws::CLadderView* view = OpenLong(900, 400);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  EXPECT_EQ(w.MaxScrollX(), 0);
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_GT(w.ScrollY(), 0);
  EXPECT_EQ(w.ScrollX(), 0);
}

// "50 %" chosen in the tool bar's zoom box is the zoom the box shows, and the keys go back to
// the ladder window: Ctrl+Home then scrolls the program to its top.
TEST_F(LadderReachTest, AZoomChosenInTheBoxShowsAsChosenAndGivesTheKeysBack) {
  ws::CLadderView* view = OpenLong(900, 400);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  ASSERT_GT(w.ScrollY(), 0);
  QComboBox* box = app_->Frame()->ZoomBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isEnabled());
  // "50" typed into the box and Return.
  box->setFocus();
  Pump();
  ASSERT_TRUE(box->hasFocus());
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), "50");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  Pump();
  EXPECT_EQ(view->Zoom(), 50);
  EXPECT_EQ(box->currentText().toStdString(), "50 %");
  EXPECT_EQ(QApplication::focusWidget(), view) << "the keys back in the program";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(w.ScrollY(), 0);
  EXPECT_EQ(box->currentText().toStdString(), "50 %");
  // Chosen from the list ("75 %" above "100 %"): the same.
  box->setCurrentIndex(3);
  box->setFocus();
  Pump();
  QTest::keyClick(box, Qt::Key_Up);
  Pump();
  EXPECT_EQ(view->Zoom(), 75);
  EXPECT_EQ(box->currentText().toStdString(), "75 %");
  EXPECT_EQ(QApplication::focusWidget(), view);
}

// Ctrl+F4 closes the active document window, of every kind: the ladder and statement-list
// editors, the allocation list, the strings, the IO and driver configurations, the project
// window and a plain document window.
TEST_F(LadderReachTest, CtrlF4ClosesEveryKindOfDocumentWindow) {
  ws::CLadderView* view = OpenLong(900, 400);
  ASSERT_NE(view, nullptr);
  core::ModuleEntry* stl = NewStl(core::kKindProgram, 1, 0, "Pumps");
  ASSERT_NE(stl, nullptr);
  std::vector<std::pair<std::string, ws::CDocument*>> windows = {{"ladder", doc_}};
  for (const std::string& name : {stl->fileName, std::string("AllocList"), std::string("StringsEditor"),
                                 std::string("IOConfig"), std::string("Drivers"), std::string("ProjectTree"),
                                 std::string("DummyDoc")})
    windows.emplace_back(name, app_->OpenDocumentFile(name));
  for (auto& [name, doc] : windows) {
    SCOPED_TRACE(name);
    ASSERT_NE(doc, nullptr);
    QPointer<QMdiSubWindow> frame = doc->Frame();
    ASSERT_FALSE(frame.isNull());
    app_->Frame()->Mdi()->setActiveSubWindow(frame);
    Pump();
    // The shortcut bar that follows a ladder window floats: the main window is the active one.
    QApplication::setActiveWindow(app_->Frame());
    if (QWidget* v = doc->View() ? doc->View() : frame->widget()) v->setFocus();
    Pump();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(frame->isAncestorOf(focus) || focus == frame) << focus->metaObject()->className() << " " << (focus->window() ? focus->window()->metaObject()->className() : "");
    QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
    Pump();
    const auto open = app_->Documents(0);
    EXPECT_EQ(std::find(open.begin(), open.end(), doc), open.end()) << "closed";
    EXPECT_EQ(app_->Frame()->Mdi()->subWindowList().indexOf(frame), -1);
  }
}

}  // namespace
}  // namespace wstest
