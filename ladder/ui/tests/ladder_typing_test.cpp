// What is typed and clicked in the ladder window as a user does it: tall boxes inside their
// network with every pin reachable, comments typed and kept, open edits saved, the editor
// after an insert, help on a box and the marks while an element is dragged.
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fixture.h"
#include "ladder_window_fixture.h"
#include "wsframe/find_replace.h"
#include "wsframe/ids.h"
#include "main_frame.h"
#include "ladder/document.h"
#include "ladder/metrics.h"
#include "ladderui/ladder_editor.h"

namespace wstest {
namespace {

using namespace ladder;

ElementPtr Serial_(const char* a, const char* b) {
  auto s = std::make_unique<Serial>();
  s->children.push_back(std::make_unique<Contact>(a));
  s->children.push_back(std::make_unique<Contact>(b));
  return s;
}

// Three rungs of two contacts and a coil each.
void WriteProgram(const std::string& path) {
  NetworkList list;
  const char* names[3][3] = {{"START", "STOP", "MOTOR"}, {"MOTOR", "GUARD", "LAMP"}, {"SENSOR", "MOTOR", "HORN"}};
  for (auto& n : names) {
    auto rung = std::make_unique<Rung>();
    rung->input = Serial_(n[0], n[1]);
    rung->coils.Add(n[2]);
    auto net = std::make_unique<Network>(std::move(rung));
    list.Add(net);
  }
  std::string error;
  ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
}

class LadderTypingTest : public LadderWindowFixture {
 protected:
  ws::CLadderView* OpenActive(int width, int height) { return OpenProgramActive(WriteProgram, width, height); }
  ws::CLadderDoc* Doc() { return static_cast<ws::CLadderDoc*>(doc_); }
  Contact& ContactAt(int net, int i) {
    return static_cast<Contact&>(*static_cast<Serial&>(*RungAt(net).input).children[static_cast<size_t>(i)]);
  }
  // The operands of a network's contacts from left to right.
  std::vector<std::string> Operands(int net) {
    std::vector<std::string> out;
    std::function<void(const Element*)> walk = [&](const Element* e) {
      if (!e) return;
      if (e->IsContact()) out.push_back(static_cast<const Contact&>(*e).Operand());
      else if (e->Kind() == kKindSerial || e->Kind() == kKindParallel)
        for (const ElementPtr& c : static_cast<const Group&>(*e).children) walk(c.get());
    };
    walk(RungAt(net).input.get());
    return out;
  }
  static QPoint Centre(const Rect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  void Click(ws::CLadderView* view, QPoint p, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, p);
    app_->Frame()->Actions().Update();
  }
  // A module of the project, CMP5, with four inputs and three outputs.
  core::ModuleEntry* AddMixer() {
    auto entry = core::CreateModuleEntry(core::kLangLdr, core::kKindCmp, 5, 1, "Mixer");
    core::ModuleEntry* mixer = entry.get();
    core::GetProject().AddModule(std::move(entry));
    std::ofstream mfu(core::GetProject().GetModuleMfuPath(*mixer));
    mfu << "[MODULE]\r\nINFO_GB=Mixer\r\nFU32_GB=Speed\r\nFU33_GB=Time\r\nFU34_GB=Start\r\nFU35_GB=Stop\r\n"
           "FO32_GB=Run\r\nFO33_GB=Fault\r\nFO34_GB=Count\r\n";
    mfu.close();
    app_->UpdateProjectViews(2, mixer);
    return mixer;
  }
};

const Box& BoxOf(const Element* e) {
  if (e->IsAssign()) e = static_cast<const Assign&>(*e).inner.get();
  return static_cast<const Box&>(*e);
}


// Every part of a box, from its comment area to its last pin, within its network's rows.
void ExpectInside(const Box& b, int top, int bottom, const char* what) {
  auto inside = [&](const Rect& r, const std::string& part) {
    EXPECT_GE(r.top, top) << what << " " << part;
    EXPECT_LE(r.bottom, bottom) << what << " " << part;
  };
  inside(b.body, "frame");
  if (b.commentRect.bottom > b.commentRect.top) inside(b.commentRect, "comment area");
  for (size_t i = 0; i < b.Pins().size(); ++i)
    if (const auto* op = dynamic_cast<const Operand*>(b.Pins()[i].get())) inside(op->rect, "pin " + std::to_string(i));
}

// A module call of four inputs and a "+" box after rungs without coils, the "+" in the last
// network: at every zoom each box lies inside its network, its last pin can be scrolled to and
// clicked, and what is typed there reaches the letter code.
TEST_F(LadderTypingTest, TallBoxesStayInsideTheirNetworkAndEveryPinIsReached) {
  ws::CLadderView* view = OpenActive(1000, 600);
  ASSERT_NE(view, nullptr);
  AddMixer();
  ClickRungEnd(view, 0);
  ASSERT_TRUE(app_->Router().Execute(46631));  // an empty rung 1
  ClickRungEnd(view, 1);
  view->Editor().clipboard().SetInsertName("CMP5");
  ASSERT_TRUE(view->Run(kCmdOutputBox));
  view->EndEdit(false);
  ClickRungEnd(view, 3);
  ASSERT_TRUE(app_->Router().Execute(46631));  // an empty last rung 4
  ClickRungEnd(view, 4);
  ASSERT_TRUE(app_->Router().Execute(32949));  // Insert > LDR Element > Multi-Bit Operation: "+"
  view->EndEdit(false);
  auto& w = view->Window();
  const Box& mixer = BoxOf(RungAt(1).further.back().get());
  const Box& plus = BoxOf(RungAt(4).further.back().get());
  ASSERT_EQ(mixer.Pins().size(), 4u);
  ASSERT_EQ(plus.Pins().size(), 2u);
  for (int zoom : {50, 100, 200}) {
    view->SetZoom(zoom);
    for (auto [net, box] : {std::pair{1, &mixer}, std::pair{4, &plus}}) {
      // Scrolled as far as the bar goes towards the network, then drawn.
      view->Window().ScrollTo(std::min(w.Top(net), w.MaxScroll()));
      view->grab();
      const int top = w.Top(net) - w.ScrollY(), bottom = w.Top(net + 1) - w.ScrollY();
      ExpectInside(*box, top, bottom, (box->Name() + " at " + std::to_string(zoom)).c_str());
      // The scroll range reaches the last pin.
      const auto& last = static_cast<const Operand&>(*box->Pins().back());
      EXPECT_LE(last.rect.bottom + w.ScrollY(), w.MaxScroll() + view->viewport()->height())
          << box->Name() << " at " << zoom << ": within the scroll range";
    }
  }
  view->SetZoom(100);
  EXPECT_GT(mixer.commentRect.bottom - mixer.commentRect.top, 0) << "a module call shows its comment area";
  // The last pins take a click and a text.
  struct Typed {
    int net;
    const Box* box;
    const char* text;
  } typed[] = {{1, &mixer, "MW4"}, {4, &plus, "MW2"}};
  for (const Typed& t : typed) {
    view->Window().ScrollTo(std::min(w.Top(t.net), w.MaxScroll()));
    view->grab();
    const auto& last = static_cast<const Operand&>(*t.box->Pins().back());
    Click(view, Centre(last.rect));
    EXPECT_EQ(view->Editor().SelectedElement(), &last) << t.box->Name();
    QLineEdit* edit = view->InPlaceEditorForTesting();
    ASSERT_NE(edit, nullptr) << t.box->Name();
    QTest::keyClicks(edit, t.text);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(static_cast<const Operand&>(*t.box->Pins().back()).Text(), t.text);
  }
  view->EndEdit(false);
  // The picture: the module call's network above, the end of the list with the "+" below.
  view->Window().ScrollTo(std::min(w.Top(1), w.MaxScroll()));
  const QImage upper = view->viewport()->grab().toImage();
  view->Window().ScrollTo(w.MaxScroll());
  const QImage lower = view->viewport()->grab().toImage();
  QImage both(upper.width(), upper.height() + lower.height() + 4, QImage::Format_RGB32);
  both.fill(Qt::darkGray);
  QPainter qp(&both);
  qp.drawImage(0, 0, upper);
  qp.drawImage(0, upper.height() + 4, lower);
  qp.end();
  ASSERT_TRUE(both.save(QString::fromStdString(LadderArtifactPath("ladder-tall-boxes.png"))));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  const std::string out = OutText();
  EXPECT_NE(out.find("MW4"), std::string::npos) << out;
  EXPECT_NE(out.find("MW2"), std::string::npos) << out;
}

// Comments typed in the light-yellow fields of a contact, a coil and a module call: kept with
// the change mark, saved by Ctrl+S into the ladder file (an unbalanced comment mark does not
// take the operand with it) and the letter code, and found.
TEST_F(LadderTypingTest, CommentsTypedForAContactACoilAndABoxAreKept) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  AddMixer();
  ClickRungEnd(view, 0);
  view->Editor().clipboard().SetInsertName("CMP5");
  ASSERT_TRUE(view->Run(kCmdOutputBox));
  view->EndEdit(false);
  view->Window().ScrollTo(0);
  view->grab();
  Contact& start = ContactAt(0, 0);
  Coil& motor = *RungAt(0).coils.At(0);
  const Box& mixer = BoxOf(RungAt(0).further.back().get());
  struct Field {
    const char* what;
    std::function<Rect()> rect;
    std::function<std::string()> comment;
    const char* text;
  } fields[] = {
      {"contact", [&] { return start.commentRect; }, [&] { return start.Comment(); }, "Lamp test (* open"},
      {"coil", [&] { return motor.commentRect; }, [&] { return motor.GetComment(); }, "Main drive *)"},
      {"box", [&] { return mixer.commentRect; }, [&] { return mixer.Comment(); }, "Mixer; line 2"},
  };
  for (const Field& f : fields) {
    view->grab();
    const Rect r = f.rect();
    ASSERT_GT(r.bottom - r.top, 0) << f.what;
    Click(view, QPoint((r.left + r.right) / 2, r.top + 3));
    QLineEdit* edit = view->InPlaceEditorForTesting();
    ASSERT_NE(edit, nullptr) << f.what;
    QTest::keyClicks(edit, f.text);
    EXPECT_TRUE(doc_->IsModified()) << f.what << ": typed, not yet taken";
    // A click elsewhere takes the text.
    Click(view, QPoint(view->viewport()->width() / 2, view->Window().Top(1) - view->Window().ScrollY() + 3));
    EXPECT_EQ(view->InPlaceEditorForTesting(), nullptr);
    EXPECT_EQ(f.comment(), f.text) << f.what;
  }
  EXPECT_NE(doc_->Frame()->windowTitle().indexOf('*'), -1);
  view->grab();
  ASSERT_TRUE(view->viewport()->grab().save(QString::fromStdString(LadderArtifactPath("ladder-comments.png"))));
  QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(doc_->IsModified());
  NetworkList read;
  std::string error;
  ASSERT_TRUE(LoadLadderFile(read, path_, Doc()->Core().host(), &error)) << error;
  const Rung& rung = static_cast<const Rung&>(*read.GetAt(0)->root);
  const auto& readStart = static_cast<const Contact&>(*static_cast<const Serial&>(*rung.input).children[0]);
  EXPECT_EQ(readStart.Operand(), "START");
  EXPECT_NE(readStart.Comment().find("Lamp test"), std::string::npos) << readStart.Comment();
  EXPECT_EQ(rung.coils.At(0)->Operand(), "MOTOR");
  EXPECT_NE(rung.coils.At(0)->GetComment().find("Main drive"), std::string::npos);
  EXPECT_EQ(BoxOf(rung.further.back().get()).Comment(), "Mixer; line 2");
  const std::string out = OutText();
  EXPECT_NE(out.find("\"Lamp test"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Main drive"), std::string::npos) << out;

  // Find (upwards from the network clicked last) goes to a comment and opens it with the
  // occurrence selected.
  ws::FindReplaceRequest find;
  find.findWhat = "drive";
  find.flags.down = false;
  view->OnFindReplace(find);
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_EQ(view->InPlaceEditorForTesting()->selectedText().toStdString(), "drive");
  EXPECT_TRUE(ladder::IsCommentField(view->Editor().SelectedHit()));
}

// An operand typed and not yet taken is saved by Ctrl+S and asked about on closing.
TEST_F(LadderTypingTest, SaveAndCloseTakeTheOpenEdit) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  Click(view, Centre(ContactAt(0, 0).body));
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "READY");
  QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ContactAt(0, 0).Operand(), "READY");
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_NE(OutText().find("READY"), std::string::npos);

  // A network's label the same.
  view->grab();
  const int u = view->UnitForTesting();
  Click(view, QPoint(LibraryMetrics().numberColumn + 3 * u, view->Window().Top(1) - view->Window().ScrollY() + u / 2));
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  QTest::keyClicks(view->InPlaceEditorForTesting(), "LOOP");
  EXPECT_TRUE(doc_->IsModified());
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_NE(OutText().find("#LOOP;"), std::string::npos) << OutText();

  view->grab();
  Click(view, Centre(ContactAt(0, 1).body));
  edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "HALT");
  boxes_.texts.clear();
  boxes_.answers.push_back(plat::IDYES);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kWindowClose));
  ASSERT_FALSE(boxes_.texts.empty()) << "Save changes?";
  EXPECT_NE(boxes_.texts.back().find("Save changes"), std::string::npos) << boxes_.texts.back();
  NetworkList read;
  std::string error;
  ASSERT_TRUE(LoadLadderFile(read, path_, DefaultHost(), &error)) << error;
  const auto& serial = static_cast<const Serial&>(*static_cast<const Rung&>(*read.GetAt(0)->root).input);
  EXPECT_EQ(static_cast<const Contact&>(*serial.children[1]).Operand(), "HALT");
}

// Ctrl+J opens the editor on the new jump's label, all of it selected: what is typed at once
// is the label. A click on a label opens it the same way.
TEST_F(LadderTypingTest, TheLabelIsTypedRightAfterCtrlJ) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  ClickRungEnd(view, 1);
  QTest::keyClick(view, Qt::Key_J, Qt::ControlModifier);
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr) << "the label is edited in place";
  EXPECT_EQ(edit->selectedText().toStdString(), "<Label>");
  QTest::keyClicks(edit, "END");
  QTest::keyClick(edit, Qt::Key_Return);
  const Coil* jump = RungAt(1).coils.At(RungAt(1).coils.Size() - 1);
  ASSERT_TRUE(jump && jump->HasFlags(Coil::kJump));
  EXPECT_EQ(jump->Operand(), "END");

  // The network's label field.
  view->EndEdit(false);
  view->grab();
  const int u = view->UnitForTesting();
  Click(view, QPoint(LibraryMetrics().numberColumn + 3 * u, view->Window().Top(2) - view->Window().ScrollY() + u / 2));
  edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->selectedText(), edit->text());
}

// F1 on a selected module call opens the module, as the context menu's Help does.
TEST_F(LadderTypingTest, F1OnABoxOpensItsModule) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  core::ModuleEntry* mixer = AddMixer();
  WriteProgram(core::GetProject().GetModuleSourcePath(*mixer));
  ClickRungEnd(view, 0);
  view->Editor().clipboard().SetInsertName("CMP5");
  ASSERT_TRUE(view->Run(kCmdOutputBox));
  view->EndEdit(false);
  view->grab();
  const Box& box = BoxOf(RungAt(0).further.back().get());
  Click(view, QPoint(box.body.left + 3, box.body.bottom - 3));
  ASSERT_EQ(view->Editor().SelectedElement(), &box);
  const int before = static_cast<int>(app_->Documents().size());
  QTest::keyClick(view, Qt::Key_F1);
  Pump();
  EXPECT_EQ(static_cast<int>(app_->Documents().size()), before + 1) << "the module's program opened";
}

// While a contact is dragged, the contacts of the network under the mouse show their insert
// marks, the one under the mouse green; a release there puts the contact on that side.
TEST_F(LadderTypingTest, InsertMarksShowWhileDraggingAndTakeTheDrop) {
  ws::CLadderView* view = OpenActive(1000, 700);
  ASSERT_NE(view, nullptr);
  const int u = view->UnitForTesting();
  const Contact& sensor = ContactAt(2, 0);
  const Contact& guard = ContactAt(1, 1);
  const Rect symbol = SymbolRect(sensor.body, u, false);
  const QPoint from = Centre(symbol);
  // A contact's marks sit on its connection row: one unit in from its left edge, and one unit
  // left of its right edge (its body keeps 3 pixels off both edges with comments shown).
  const int row = guard.body.bottom - u / 4 + u;
  const QPoint left(guard.body.left - 3 + u, row), right(guard.body.right + 3 - u, row);
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view->viewport(), from + QPoint(6 * u, 0));
  QTest::mouseMove(view->viewport(), right + QPoint(1, 2));
  const QImage shot = view->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(right), QColor(0, 0xFF, 0)) << "the hovered mark";
  EXPECT_NE(shot.pixelColor(left), QColor(0, 0xFF, 0)) << "the other mark is shown but not hovered";
  EXPECT_NE(shot.pixelColor(left), QColor(Qt::white));
  ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath("ladder-insert-marks.png"))));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, right + QPoint(1, 2));
  using Names = std::vector<std::string>;
  EXPECT_EQ(Operands(1), (Names{"MOTOR", "GUARD", "SENSOR"})) << "after GUARD";
  EXPECT_EQ(Operands(2), (Names{"MOTOR"})) << "SENSOR left its network";
  EXPECT_TRUE(doc_->IsModified());

  // The left mark puts it before.
  view->grab();
  const Contact& motor = ContactAt(1, 0);
  const Contact& moved = ContactAt(1, 2);
  ASSERT_EQ(moved.Operand(), "SENSOR");
  const QPoint from2 = Centre(SymbolRect(moved.body, u, false));
  const QPoint before(motor.body.left - 3 + u, motor.body.bottom - u / 4 + u);
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from2);
  QTest::mouseMove(view->viewport(), from2 - QPoint(6 * u, 0));
  QTest::mouseMove(view->viewport(), before);
  view->viewport()->repaint();  // as the window is drawn while the mouse rests there
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, before);
  EXPECT_EQ(Operands(1), (Names{"SENSOR", "MOTOR", "GUARD"})) << "before MOTOR";
}

// A comment longer than the ladder file holds beside its operand is refused as it is typed: the
// characters beyond go, the reason is said once, and what fits is taken with Enter.
TEST_F(LadderTypingTest, ACommentTooLongForTheFileIsRefusedAsItIsTyped) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  Contact& start = ContactAt(0, 0);
  Coil& motor = *RungAt(0).coils.At(0);
  // The stored form "(*" comment "*)" and the operand (":MOTOR;", ":START;") share 255 bytes.
  struct Field {
    const char* what;
    std::function<Rect()> rect;
    std::function<std::string()> comment;
    int typed, fits;
  } fields[] = {
      {"coil", [&] { return motor.commentRect; }, [&] { return motor.GetComment(); }, 250, 244},
      {"contact", [&] { return start.commentRect; }, [&] { return start.Comment(); }, 248, 244},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.what);
    view->grab();
    const Rect r = f.rect();
    ASSERT_GT(r.bottom - r.top, 0);
    Click(view, QPoint((r.left + r.right) / 2, r.top + 3));
    QLineEdit* edit = view->InPlaceEditorForTesting();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(ladder::IsCommentField(view->Editor().SelectedHit()));
    boxes_.texts.clear();
    QTest::keyClicks(edit, QString(f.typed, 'c'));
    ASSERT_EQ(boxes_.texts.size(), 1u) << "said, once";
    EXPECT_EQ(boxes_.texts[0], "The text is too long: at most " + std::to_string(f.fits) + " characters fit here.");
    EXPECT_EQ(edit->text().size(), f.fits);
    // Typed at the start, the text stays as it was: nothing after the caret is pushed out.
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, "X");
    EXPECT_EQ(edit->text(), QString(f.fits, 'c'));
    EXPECT_EQ(boxes_.texts.size(), 1u);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(boxes_.texts.size(), 1u) << "what fits is taken without a word";
    EXPECT_EQ(f.comment(), std::string(static_cast<size_t>(f.fits), 'c'));
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_NE(doc_->Frame()->windowTitle().indexOf('*'), -1);
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  }
  // Saved and read back whole, each beside its operand.
  NetworkList read;
  std::string error;
  ASSERT_TRUE(LoadLadderFile(read, path_, Doc()->Core().host(), &error)) << error;
  const Rung& rung = static_cast<const Rung&>(*read.GetAt(0)->root);
  EXPECT_EQ(rung.coils.At(0)->Operand(), "MOTOR");
  EXPECT_EQ(rung.coils.At(0)->GetComment(), std::string(244, 'c'));
  const auto& readStart = static_cast<const Contact&>(*static_cast<const Serial&>(*rung.input).children[0]);
  EXPECT_EQ(readStart.Operand(), "START");
  EXPECT_EQ(readStart.Comment(), std::string(244, 'c'));
}

}  // namespace
}  // namespace wstest
