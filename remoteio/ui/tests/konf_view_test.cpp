// The catalogue bar and the nominal list offscreen: insertion from the bar, drops, moves and
// copies, in-place edits and the clipboard, then the section saved and read back.
#include "remoteioui/konf_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>

#include "platui/widgets.h"
#include "remoteioui/cell_edit.h"
#include "rioui_fixture.h"

namespace {

using platui::Control;
using namespace std::chrono_literals;

// These tests send Qt events straight to the catalogue bar and the nominal list, then check the
// document, the row texts and the callback counters. Pick chooses what an insertion will use, Drop
// plays a whole drag onto a slot's row, and Key sends one key press to a given widget. Edits made
// in the view land in the document it was built on, so results are checked on both sides. Refusals
// are read from the message boxes that the fixture collects.
class RioKonfView : public riouitest::RioDialogs {
 protected:
  // Selects the bar's item of a catalogue index.
  static void Pick(rioui::CQJVCatalogBar& bar, int index) {
    // The iterator also visits nested items, which a loop over the top level would miss. It does
    // not stop at a match, so the last item carrying the index ends up current, and an index
    // nobody carries leaves the selection as it was.
    QTreeWidgetItemIterator it(bar.Tree());
    for (; *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toInt() == index) bar.Tree()->setCurrentItem(*it);
  }
  // The value travels as decimal text: a catalogue index for kCatalogMime, the source slot for
  // kSlotMime. The slot argument is the target row.
  static void Drop(rioui::CQJVKonfView& view, int slot, const char* type, int value, Qt::KeyboardModifiers mods = {}) {
    QMimeData mime;
    mime.setData(type, QByteArray::number(value));
    const QPoint at = view.visualItemRect(view.topLevelItem(slot)).center();
    // Enter, move and drop come in the order Qt delivers them in a real drag. Copy and move are
    // both offered, so the modifiers and the mime type decide what the drop does. The events only
    // point to the mime data, which therefore has to outlive all three.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(view.viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(view.viewport(), &drop);
  }
  static void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
};

TEST_F(RioKonfView, TheBarListsTheCatalogueAndAsksForInsertion) {
  rioui::CQJVCatalogBar bar;
  auto* tree = Control<QTreeWidget>(&bar, 1027);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), "Test terminal");
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->child(0)->text(0), "Electrical");
  EXPECT_EQ(root->child(0)->child(1)->text(0), "DO-16 - Digital outputs");
  EXPECT_TRUE(root->isExpanded());
  int inserts = 0, hides = 0;
  bar.onInsert = [&] { ++inserts; };
  bar.onHide = [&] { ++hides; };
  tree->setCurrentItem(root->child(0));
  // A group is not a module, so it reports -1 and Return on it must not ask for an insertion.
  EXPECT_EQ(bar.SelectedIndex(), -1);
  Key(tree, Qt::Key_Return);  // a group: folds
  EXPECT_FALSE(root->child(0)->isExpanded());
  EXPECT_EQ(inserts, 0);
  Pick(bar, 2);
  EXPECT_EQ(bar.SelectedIndex(), 2);
  Key(tree, Qt::Key_Return);
  EXPECT_EQ(inserts, 1);
  Key(tree, Qt::Key_Escape);
  EXPECT_EQ(hides, 1);
}

TEST_F(RioKonfView, EnterAndADoubleClickAskForAModulesProperties) {
  rio::CQJVKonfDoc doc;
  doc.SetModule(2, rio::NewCatalogModule(1));
  rioui::CQJVKonfView view(doc);
  view.resize(600, 400);
  view.show();
  int asked = 0;
  view.onProperties = [&] { ++asked; };
  view.SelectSlot(3);  // empty
  Key(&view, Qt::Key_Return);
  EXPECT_EQ(asked, 0);
  view.SelectSlot(2);
  Key(&view, Qt::Key_Return);
  EXPECT_EQ(asked, 1);
  const QPoint at = view.visualItemRect(view.topLevelItem(2)).center();
  // Item views take mouse input on their viewport, so the position is in viewport coordinates and
  // the event is sent there, not to the view.
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &twice);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(view.Editor(), nullptr);
  // SetModule does not mark the document either, so a set flag here would come from asking for the
  // properties.
  EXPECT_FALSE(doc.IsModified());
}

// The comment cell as a user types into it: Enter stays with the edit and ends it, Escape
// forgets, and Tab or a click on another row takes what was typed.
TEST_F(RioKonfView, TheCellEditKeepsEnterAndEndsWhenTheFocusGoes) {
  rio::CQJVKonfDoc doc;
  doc.SetModule(1, rio::NewCatalogModule(1));
  QMainWindow window;
  auto* view = new rioui::CQJVKonfView(doc);
  window.setCentralWidget(view);
  window.resize(700, 400);
  window.show();
  window.activateWindow();
  // Activation arrives asynchronously from the window system, and without an active window
  // QApplication::focusWidget() is null. The typing helpers below depend on it.
  ASSERT_TRUE(Until([&] { return window.isActiveWindow(); }, 5s));
  int asked = 0;
  view->onProperties = [&] { ++asked; };
  auto click = [&](int slot, int column, Qt::MouseButton button = Qt::LeftButton) {
    const QRect row = view->visualItemRect(view->topLevelItem(slot));
    // The x comes from the column and the y from the row; five pixels in lands inside the cell
    // instead of on its border.
    const QPoint at(view->columnViewportPosition(column) + 5, row.center().y());
    const QPoint global = view->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
  };
  auto type = [&](const QString& text) {
    // Typing goes to whatever has the focus, so this also proves that the editor took it. A failed
    // ASSERT leaves only the lambda, and the test carries on.
    QWidget* to = QApplication::focusWidget();
    ASSERT_EQ(to, static_cast<QWidget*>(view->Editor()));
    for (QChar c : text) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(to, &key);
    }
  };
  auto keyToFocus = [&](int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QApplication::processEvents();
  };
  // Read from the document each time, so the checks see what was stored and not just what the cell
  // shows.
  auto comment = [&] { return doc.GetModule(1)->comment; };

  view->SelectSlot(1);
  view->setFocus();
  click(1, rio::kColComment);
  ASSERT_NE(view->Editor(), nullptr);
  type("Inputs A");
  keyToFocus(Qt::Key_Return);
  EXPECT_EQ(asked, 0);  // the sheet does not open
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(view));
  EXPECT_EQ(comment(), "Inputs A");

  click(1, rio::kColComment);
  type("zzz");
  keyToFocus(Qt::Key_Escape);
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(comment(), "Inputs A");

  // The comment already holds "Inputs A" and exactly "Inputs B" is expected, so typing has to
  // replace the old text, not append to it.
  click(1, rio::kColComment);
  type("Inputs B");
  keyToFocus(Qt::Key_Tab);
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(comment(), "Inputs B");

  // Nothing above establishes where Tab left the focus, so the row and the focus are set again
  // before the click.
  view->SelectSlot(1);
  view->setFocus();
  click(1, rio::kColComment);
  type("Inputs C");
  // Slot 5 is empty and the type column is not editable, so this click ends the open edit without
  // starting another.
  click(5, rio::kColType, Qt::RightButton);
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(comment(), "Inputs C");
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(RioKonfView, InsertDropMoveCopyEditAndSave) {
  rio::CQJVKonfDoc doc;
  QMainWindow window;
  auto* bar = new rioui::CQJVCatalogBar(&window);
  window.addDockWidget(Qt::LeftDockWidgetArea, bar);
  auto* view = new rioui::CQJVKonfView(doc);
  window.setCentralWidget(view);
  // Insert Module takes the module from the bar's selection, so the view has to know the bar.
  view->SetCatalogBar(bar);
  window.resize(900, 420);
  window.show();
  int changes = 0;
  view->onChanged = [&] { ++changes; };
  // Empty slots have rows too, so a row's index is its slot number.
  ASSERT_EQ(view->topLevelItemCount(), 48);
  EXPECT_EQ(view->SelectedSlot(), 0);

  // Insert Module from the bar fills consecutive slots.
  Pick(*bar, 0);
  ASSERT_TRUE(view->OnCommand(rioui::CQJVKonfView::kInsertModule));
  EXPECT_EQ(view->SelectedSlot(), 1);
  Pick(*bar, 1);
  view->OnCommand(rioui::CQJVKonfView::kInsertModule);
  EXPECT_EQ(view->topLevelItem(0)->text(1), "BN-208 - Bus node (I:1x8, O:1x8)");
  EXPECT_EQ(view->topLevelItem(1)->text(2), "0");
  EXPECT_EQ(view->topLevelItem(1)->text(3), "-");

  // A drop from the bar, a Ctrl copy and a move.
  Drop(*view, 2, rioui::kCatalogMime, 2);
  ASSERT_NE(doc.GetModule(2), nullptr);
  EXPECT_EQ(doc.GetModule(2)->code, 20);
  Drop(*view, 3, rioui::kSlotMime, 1, Qt::ControlModifier);
  ASSERT_TRUE(doc.GetModule(1) && doc.GetModule(3));
  // The source in slot 1 keeps IW 0, so the copy gets the next start, 1, instead of a colliding
  // duplicate.
  EXPECT_EQ(view->topLevelItem(3)->text(2), "1");
  // Without Ctrl the same payload moves the module: slot 3 empties and the start 1 goes along to
  // slot 4.
  Drop(*view, 4, rioui::kSlotMime, 3);
  EXPECT_EQ(doc.GetModule(3), nullptr);
  EXPECT_EQ(view->topLevelItem(4)->text(2), "1");
  // Two insertions and three drops: the move counts once, although it touches two slots.
  EXPECT_EQ(changes, 5);

  // In place: a click on the selected row's comment opens the editor; a colliding IW is
  // refused and the editor stays.
  view->SelectSlot(4);
  const QRect row = view->visualItemRect(view->topLevelItem(4));
  QPoint at(view->columnViewportPosition(4) + 5, row.center().y());
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &release);
  auto* edit = Control<QLineEdit>(view, rioui::CQJVKonfView::kIdEdit);
  ASSERT_NE(edit, nullptr);
  edit->setText("right side");
  // This window is not activated, so the edit is ended by a direct call and not by a key or a
  // change of focus.
  view->CommitEdit();
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(view->topLevelItem(4)->text(4), "right side");
  EXPECT_FALSE(view->OpenEdit(4, 1));  // the type is not edited
  ASSERT_TRUE(view->OpenEdit(4, 2));
  // 0 is the start of the module in slot 1, hence the collision with #1.
  view->Editor()->setText("0");
  view->CommitEdit();
  ASSERT_NE(view->Editor(), nullptr);
  EXPECT_EQ(boxes.back(), "Collision with module #1 in the IW range.");
  view->Editor()->setText("7");
  view->CommitEdit();
  EXPECT_EQ(view->Editor(), nullptr);
  EXPECT_EQ(view->topLevelItem(4)->text(2), "7");
  Shot(window, "rio-nominal-list.png");

  // Copy and paste by the commands.
  view->SelectSlot(4);
  view->OnCommand(rioui::CQJVKonfView::kCopy);
  view->SelectSlot(9);
  platui::CmdUI ui;
  ui.id = rioui::CQJVKonfView::kPaste;
  ASSERT_TRUE(view->OnUpdateCommand(ui));
  EXPECT_TRUE(ui.enabled);
  view->OnCommand(rioui::CQJVKonfView::kPaste);
  ASSERT_NE(doc.GetModule(9), nullptr);
  EXPECT_EQ(doc.GetModule(9)->comment, "right side");
  // The starts 1 to 6 are free by now, since slot 4 went from 1 to 7, yet the paste gets 8: the
  // lowest gap is not what is used.
  EXPECT_EQ(doc.GetModule(9)->iwStart, 8);  // 7 is taken
  view->SelectSlot(2);
  Key(view, Qt::Key_Delete);
  EXPECT_EQ(doc.GetModule(2), nullptr);

  // The section read back.
  const std::string file = root + "/conf.qjv";
  ASSERT_TRUE(doc.WriteSection(file));
  rio::CQJVKonfDoc again;
  ASSERT_TRUE(again.Open(file));
  // Comparing the cell texts of every slot covers the empty ones as well, so a module read back
  // into the wrong slot shows up.
  rio::KonfListModel a(doc), b(again);
  for (int s = 0; s < rio::kSlots; ++s)
    for (int col = 0; col < rio::kKonfColumns; ++col) EXPECT_EQ(b.CellText(s, col), a.CellText(s, col)) << s << col;
}

}  // namespace
