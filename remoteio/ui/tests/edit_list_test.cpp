// The editable tree list offscreen: the editor of each cell type opens on the selected row, a
// refused value keeps its editor and the owner's value, an accepted one reaches the owner.
#include "remoteioui/edit_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <map>

#include "platui/widgets.h"
#include "rioui_fixture.h"

namespace {

using platui::Control;
using rio::EditListNode;

// One value per node, shown in column 1; the cell type and bounds per node.
class Owner : public rioui::CEditListOwner {
 public:
  // The value is wide enough for both a negative number and a full 32-bit unsigned one, so one
  // field serves all the numeric cell types. The text is used by the text, combo and pick cells.
  struct Cell {
    int type = rio::kCellNone;
    long long value = 0;
    // Both 0 means no bounds given: the signed cell then takes any integer, and the percent cell
    // falls back to 0 to 100.
    std::uint32_t min = 0, max = 0;
    std::string text;
  };
  // Looking up an unknown node creates an entry of type kCellNone. That is why a folder, which
  // gets no cell of its own, cannot be edited.
  std::map<EditListNode*, Cell> cells;
  // ends counts every EndEdit call and nulls those among them without a text, that is, cancelled
  // edits. dialogs counts presses of the "..." button.
  int ends = 0, nulls = 0, dialogs = 0, refuseBegin = 0;

  // Asking for the value column also sets the node's cell type, so the list knows which editor to
  // open only after it has asked for this text. The "cb:" prefix marks names that came through
  // this callback; a node inserted with false shows its own text.
  std::string CellText(EditListNode& n, int column) override {
    if (column == 0) return "cb:" + n.text;
    Cell& c = cells[&n];
    n.cellType = c.type;
    if (c.type == rio::kCellText || c.type == rio::kCellCombo) return c.text;
    if (c.type == rio::kCellCheck) return c.value ? "yes" : "no";
    if (c.type == rio::kCellIp) return rio::IpText(static_cast<std::uint32_t>(c.value));
    if (c.type == rio::kCellButton) return rio::CellText(rio::kCellHex, c.value);
    return rio::CellText(c.type, c.value);
  }
  bool BeginEdit(EditListNode& n, rio::CellValues& v) override {
    // The refusal comes before anything is changed, so a refused start leaves the cell and the
    // dialog counter alone.
    if (refuseBegin) return false;
    Cell& c = cells[&n];
    switch (c.type) {
      case rio::kCellSigned: v.signedValue = static_cast<int>(c.value), v.signedMin = int(c.min), v.signedMax = int(c.max); break;
      case rio::kCellUnsigned:
      case rio::kCellHex:
      case rio::kCellPercent:
        v.unsignedValue = static_cast<std::uint32_t>(c.value), v.unsignedMin = c.min, v.unsignedMax = c.max;
        break;
      case rio::kCellCombo:
      case rio::kCellPick:
        v.entries = {{"red", 10}, {"green", 20}, {"blue", 30}};
        // The index is fixed at 1 and does not follow the cell's text. A cell showing "red"
        // therefore opens on "green", which proves that the editor uses the owner's index.
        v.listIndex = 1;
        break;
      case rio::kCellCheck: v.check = static_cast<int>(c.value); break;
      case rio::kCellIp: v.ip = static_cast<std::uint32_t>(c.value); break;
      // This stands in for a dialog opened by the button: each press adds 1 to the value, which
      // the cell then shows in hex.
      case rio::kCellButton: ++dialogs, c.value += 1; break;
      case rio::kCellText: v.maxText = 4; break;
      default: break;
    }
    return true;
  }
  bool EndEdit(EditListNode& n, const std::optional<std::string>& text, const rio::CellValues& v) override {
    ++ends;
    // No text means the edit was cancelled. The values are not looked at, and returning true lets
    // the editor close.
    if (!text) {
      ++nulls;
      return true;
    }
    Cell& c = cells[&n];
    switch (c.type) {
      case rio::kCellSigned: c.value = v.signedValue; break;
      case rio::kCellUnsigned:
      case rio::kCellHex:
      case rio::kCellPercent: c.value = v.unsignedValue; break;
      case rio::kCellCombo:
      // The index must name one of the three entries from BeginEdit; a negative one would turn
      // into a huge unsigned index.
      case rio::kCellPick: c.text = v.entries[static_cast<std::size_t>(v.listIndex)].text; break;
      case rio::kCellCheck: c.value = v.check; break;
      case rio::kCellIp: c.value = v.ip; break;
      case rio::kCellText: c.text = *text; break;
      default: break;
    }
    return true;
  }
  // A node without children has no state picture (0), a collapsed folder has 1 and an open one 2.
  int StateImage(const EditListNode& n) override { return n.firstChild ? (n.collapsed ? 1 : 2) : 0; }
};

class RioEditList : public riouitest::RioDialogs {
 protected:
  void SetUp() override {
    RioDialogs::SetUp();
    list.setColumnCount(2);
    list.setHeaderLabels({"Parameter", "Value"});
    list.SetOwner(&owner);
    list.resize(420, 300);
    list.setColumnWidth(0, 200);
    list.setColumnWidth(1, 200);
    // The list has to be shown, since the tests check visibility and geometry, and those mean
    // little on a hidden widget.
    list.show();
  }
  static Owner::Cell C(int type, long long value, std::uint32_t min = 0, std::uint32_t max = 0, std::string text = {}) {
    return {type, value, min, max, std::move(text)};
  }
  // The order matters. The cell can be stored only once the node exists to serve as its key, and
  // the redraw afterwards makes the list ask again and pick up the right text and cell type.
  EditListNode* Add(const char* name, Owner::Cell cell, EditListNode* parent = nullptr) {
    EditListNode* n = list.InsertNode({name, true, 0, 0}, parent, rio::EditTree::At::Last);
    owner.cells[n] = cell;
    list.RedrawRow(n);
    return n;
  }
  // Types like a user: the old text is selected and the first character replaces it. Unlike
  // setText, key events leave the editor marked as modified and obey its length limit. The widget
  // must be a QLineEdit.
  static void Type(QWidget* w, const QString& text) {
    auto* e = static_cast<QLineEdit*>(w);
    e->selectAll();
    for (QChar ch : text) {
      // The key code is 0 because the line edit inserts the event's text, not its code.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(e, &press);
    }
  }
  // The event goes straight to the given widget and is handled before the call returns, whichever
  // widget has the focus.
  static void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
  // Declared before the list, so it is destroyed after it and the list's pointer to it stays
  // valid.
  Owner owner;
  rioui::CEditListCtrl list;
};

TEST_F(RioEditList, NumberCellsCheckTheirTextAndKeepTheOldValueOnRefusal) {
  EditListNode* hex = Add("hex", C(rio::kCellHex, 0x1a, 0, 255));
  EditListNode* pct = Add("pct", C(rio::kCellPercent, 50));
  // The largest 32-bit value as the upper bound is the case in which no spin button is offered.
  EditListNode* wide = Add("wide", C(rio::kCellUnsigned, 7, 0, 0xFFFFFFFFu));
  EditListNode* sgn = Add("sgn", C(rio::kCellSigned, -3));
  EXPECT_EQ(list.topLevelItem(0)->text(0), "cb:hex");
  EXPECT_EQ(list.topLevelItem(0)->text(1), "$1a");

  // Selecting a row is enough to open the editor of its cell. The editor is looked up again after
  // each selection, because another row may use another widget.
  list.SelectRow(list.FindRow(hex));
  auto* edit = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "$1a");
  EXPECT_NE(Control(&list, rioui::CEditListCtrl::kIdSpin), nullptr);
  EXPECT_EQ(list.EditingRowForTesting(), 0);
  // The three inputs cover a missing "$" sign, a number out of range ($100 is 256, above 255) and
  // a good one ($7f is 127).
  const struct {
    const char* text;
    const char* refusal;  // nullptr: taken
  } hexCases[] = {
      {"1A", "Geben Sie bitte eine Hex-Zahl ein (Format $nnnn)."},
      {"$100", "Please enter an integer between $0 and $ff."},
      {"$7f", nullptr},
  };
  for (const auto& c : hexCases) {
    boxes.clear();
    Type(edit, c.text);
    // The count is taken before the attempt, so a refused value can be shown never to have reached
    // the owner.
    const int ends = owner.ends;
    EXPECT_EQ(list.EndEdit(), c.refusal == nullptr) << c.text;
    if (c.refusal) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], c.refusal);
      EXPECT_EQ(owner.ends, ends);  // not reported
      EXPECT_EQ(owner.cells[hex].value, 0x1a);
      EXPECT_EQ(edit->text(), c.text);  // the editor keeps what was typed
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(owner.cells[hex].value, 0x7f);
      EXPECT_EQ(list.topLevelItem(0)->text(1), "$7f");
      // An accepted value leaves the editor open but clears its modified mark, so the same text is
      // not taken for a new change.
      EXPECT_FALSE(edit->isModified());
    }
  }
  // Escape ends the edit with nothing: the value stays.
  Type(edit, "$1");
  Key(edit, Qt::Key_Escape);
  // Escape does reach the owner, but without a text; the typed "$1" is dropped unchecked.
  EXPECT_EQ(owner.nulls, 1);
  EXPECT_EQ(owner.cells[hex].value, 0x7f);

  // The spin steps from the typed value.
  list.SelectRow(list.FindRow(pct));
  edit = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "50%");
  auto* spin = Control(&list, rioui::CEditListCtrl::kIdSpin);
  ASSERT_NE(spin, nullptr);
  spin->findChild<QAbstractButton*>("up")->click();
  EXPECT_EQ(edit->text(), "51%");
  // The percent sign may be typed or left out. This text is refused for its size, while the plain
  // "50" below is taken.
  Type(edit, "150%");
  boxes.clear();
  EXPECT_FALSE(list.EndEdit());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Please enter an integer between 0 and 100.");
  Type(edit, "50");
  EXPECT_TRUE(list.EndEdit());
  EXPECT_EQ(owner.cells[pct].value, 50);

  // A 32-bit maximum: no spin, the edit takes its place.
  list.SelectRow(list.FindRow(wide));
  edit = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(Control(&list, rioui::CEditListCtrl::kIdSpin), nullptr);
  // QRect::right() is the last pixel inside, hence the -1: a column starting at 200 and 200 wide
  // ends at 399.
  EXPECT_EQ(edit->geometry().right(), list.columnViewportPosition(1) + list.columnWidth(1) - 1);
  EXPECT_NEAR(edit->height(), rioui::CEditListCtrl::kEditorHeight, 1);

  // Signed without bounds takes any integer; the spin stays.
  list.SelectRow(list.FindRow(sgn));
  edit = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_NE(Control(&list, rioui::CEditListCtrl::kIdSpin), nullptr);
  // Bounds 0 and 0 are not read as a range of one value, or this number would be refused.
  Type(edit, "-100000");
  EXPECT_TRUE(list.EndEdit());
  EXPECT_EQ(owner.cells[sgn].value, -100000);
  Shot(list, "rio-edit-list.png");
}

TEST_F(RioEditList, ListCheckButtonAddressAndTextCells) {
  EditListNode* combo = Add("combo", C(rio::kCellCombo, 0, 0, 0, "red"));
  EditListNode* check = Add("check", C(rio::kCellCheck, 1));
  EditListNode* dots = Add("dots", C(rio::kCellButton, 0));
  EditListNode* ip = Add("ip", C(rio::kCellIp, 0xC0A80001));
  EditListNode* text = Add("text", C(rio::kCellText, 0, 0, 0, "ab"));
  EditListNode* pick = Add("pick", C(rio::kCellPick, 0, 0, 0, "red"));

  list.SelectRow(list.FindRow(combo));
  auto* box = Control<QComboBox>(&list, rioui::CEditListCtrl::kIdCombo);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->currentIndex(), 1);  // the owner's list index
  box->setCurrentIndex(2);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it by hand to finish the edit.
  emit box->activated(2);
  EXPECT_EQ(owner.cells[combo].text, "blue");
  EXPECT_EQ(list.topLevelItem(0)->text(1), "blue");

  list.SelectRow(list.FindRow(check));
  auto* tick = Control<QCheckBox>(&list, rioui::CEditListCtrl::kIdCheck);
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(tick->checkState(), Qt::Checked);
  tick->click();  // every click is one finished edit
  EXPECT_EQ(owner.cells[check].value, 0);
  tick->click();
  // The owner counts 0 as off, 1 as on and 2 as undetermined, whereas Qt uses 2 for checked and 1
  // for partially checked. From 1 the two clicks lead to 0 and then 2.
  EXPECT_EQ(owner.cells[check].value, 2);  // undetermined
  // One end came from the combo box and two from the clicks; moving between rows without a change
  // adds none.
  EXPECT_EQ(owner.ends, 3);

  list.SelectRow(list.FindRow(dots));
  auto* button = Control<QPushButton>(&list, rioui::CEditListCtrl::kIdButton);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(owner.dialogs, 0);  // the button alone asks nothing
  EXPECT_EQ(button->text(), "...");
  button->click();
  EXPECT_EQ(owner.dialogs, 1);
  EXPECT_EQ(list.topLevelItem(2)->text(1), "$1");

  list.SelectRow(list.FindRow(ip));
  auto* field = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdIp);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isVisible());
  EXPECT_EQ(field->text(), "192.168.0.1");
  field->setText("10.1.2.3");
  EXPECT_TRUE(list.EndEdit());
  // The first part of the address sits in the highest byte: 10, 1, 2, 3 become 0x0A010203.
  EXPECT_EQ(owner.cells[ip].value, 0x0A010203);
  // Kept for the next address cell, hidden while another row is edited.
  list.SelectRow(list.FindRow(text));
  EXPECT_FALSE(field->isVisible());
  auto* edit = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "ab");
  EXPECT_EQ(edit->maxLength(), 4);  // typing stops at the owner's limit
  // Exactly four characters, the longest text the owner allows, so nothing may be cut off.
  Type(edit, "abcd");
  EXPECT_TRUE(list.EndEdit());
  EXPECT_EQ(owner.cells[text].text, "abcd");

  // The pick list opens on the first press and asks the owner then.
  list.SelectRow(list.FindRow(pick));
  auto* arrow = Control<QAbstractButton>(&list, rioui::CEditListCtrl::kIdButton);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(Control(&list, rioui::CEditListCtrl::kIdListBox), nullptr);
  arrow->click();
  auto* lb = Control<QListWidget>(&list, rioui::CEditListCtrl::kIdListBox);
  ASSERT_NE(lb, nullptr);
  // Row 1 is the owner's list index again, although the cell's text is "red", the entry in row 0.
  EXPECT_EQ(lb->currentRow(), 1);
  lb->setCurrentRow(0);
  EXPECT_EQ(list.topLevelItem(5)->text(1), "red");
  EXPECT_TRUE(list.EndEdit());
  EXPECT_EQ(owner.cells[pick].text, "red");
  EXPECT_FALSE(lb->isVisible());

  // An owner that refuses the beginning leaves the editor hidden.
  owner.refuseBegin = 1;
  list.SelectRow(list.FindRow(text));
  EXPECT_EQ(Control(&list, rioui::CEditListCtrl::kIdEdit), nullptr);
  // -1 means no row is being edited, even though the row itself is selected.
  EXPECT_EQ(list.EditingRowForTesting(), -1);
}

TEST_F(RioEditList, TheEditorFollowsItsCellWhenTheListScrolls) {
  std::vector<EditListNode*> nodes;
  // Forty rows are more than the 300-pixel list can show, so the edited row can be scrolled out of
  // sight.
  for (int i = 0; i < 40; ++i) nodes.push_back(Add("n", C(rio::kCellUnsigned, i)));
  list.SelectRow(1);
  auto* edit = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  const int before = edit->geometry().center().y();
  // A typed value ends with the scroll; a refused one keeps the list where it is.
  Type(edit, "7");
  // The scroll first ends the open edit, and the good value 7 lets it go on. The editor then comes
  // back on the same row, one step higher.
  list.verticalScrollBar()->setValue(1);
  EXPECT_EQ(owner.cells[nodes[1]].value, 7);
  edit = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_LT(edit->geometry().center().y(), before);  // moved up with its row
  // Scrolled out of sight: no editor until the row can be seen again.
  list.scrollToItem(list.topLevelItem(39));
  EXPECT_EQ(Control(&list, rioui::CEditListCtrl::kIdEdit), nullptr);
  // The row was never deselected, so bringing it back into view is enough to open its editor
  // again.
  list.scrollToItem(list.topLevelItem(0));
  EXPECT_NE(Control(&list, rioui::CEditListCtrl::kIdEdit), nullptr);
}

TEST_F(RioEditList, AColumnDragEndsTheEditOrIsRefusedWithIt) {
  EditListNode* hex = Add("hex", C(rio::kCellHex, 1, 0, 255));
  list.SelectRow(0);
  auto* edit = Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  auto press = [&](QEvent::Type type) {
    // One pixel left of the border between the two columns, where a press takes hold of the
    // divider instead of the header section.
    const QPoint at(list.columnWidth(0) - 1, list.header()->height() / 2);
    // A release reports the left button as the one that changed but no button as still held, as a
    // real mouse would.
    QMouseEvent e(type, at, list.header()->viewport()->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.header()->viewport(), &e);
  };
  // Without a "$" this is no hex number, so the press brings up the message and must not start the
  // drag.
  Type(edit, "bad");
  press(QEvent::MouseButtonPress);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Control<QLineEdit>(&list, rioui::CEditListCtrl::kIdEdit), edit);  // refused: the editor stays
  Type(edit, "$2");
  press(QEvent::MouseButtonPress);
  EXPECT_EQ(owner.cells[hex].value, 2);
  EXPECT_EQ(Control(&list, rioui::CEditListCtrl::kIdEdit), nullptr);  // closed while the divider moves
  press(QEvent::MouseButtonRelease);
  // Pending events are run before the editor is looked for, so that a reopening queued by the
  // release is seen too.
  QApplication::processEvents();
  EXPECT_NE(Control(&list, rioui::CEditListCtrl::kIdEdit), nullptr);
}

// Enter on a refused value inside a property sheet, with the focus where a user has it: one
// message, the editor keeps the focus with its text selected, and Escape then cancels the edit
// instead of closing the sheet.
TEST_F(RioEditList, ARefusedValueGivesOneMessageAndKeepsItsEditorInTheSheet) {
  // A real dialog is needed because QDialog itself reacts to Enter and Escape whenever a child
  // passes them on.
  QDialog sheet;
  // The sheet is the parent and deletes the list. The fixture's own list is not used here, though
  // both share the same owner.
  auto* l = new rioui::CEditListCtrl(&sheet);
  l->setColumnCount(2);
  l->SetOwner(&owner);
  l->setGeometry(0, 0, 300, 200);
  l->setColumnWidth(0, 100);
  l->setColumnWidth(1, 150);
  sheet.resize(300, 200);
  sheet.show();
  sheet.activateWindow();
  // hasFocus() is true only inside the active window, so the test waits for activation before it
  // checks any focus.
  ASSERT_TRUE(Until([&] { return sheet.isActiveWindow(); }, std::chrono::seconds(10)));
  EditListNode* n = l->InsertNode({"I1", false, 0, 0}, nullptr, rio::EditTree::At::Last);
  owner.cells[n] = C(rio::kCellUnsigned, 0, 0, 65535);
  l->RedrawRow(n);
  l->SelectRow(0);
  auto* edit = Control<QLineEdit>(l, rioui::CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  Key(l, Qt::Key_Return);  // Enter on the row gives the editor the focus
  ASSERT_TRUE(edit->hasFocus());

  // Return is the main key and Enter the one on the keypad. Qt gives them different codes, so both
  // are tried.
  for (const char* key : {"Return", "Enter"}) {
    SCOPED_TRACE(key);
    Type(edit, "99999");
    boxes.clear();
    Key(edit, std::string(key) == "Return" ? Qt::Key_Return : Qt::Key_Enter);
    QApplication::processEvents();
    // The boxes were cleared in this pass, so a second attempt to end the edit, for example when
    // the message takes the focus, would show up as a second box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please enter an integer between 0 and 65535.");
    EXPECT_EQ(Control<QLineEdit>(l, rioui::CEditListCtrl::kIdEdit), edit);
    EXPECT_TRUE(edit->hasFocus());
    // The refused text stays and is selected, so the next key replaces it.
    EXPECT_EQ(edit->selectedText(), "99999");
    EXPECT_EQ(owner.ends, 0);
  }
  Key(edit, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(owner.nulls, 1);
  EXPECT_EQ(owner.cells[n].value, 0);
  EXPECT_TRUE(l->hasFocus());
  EXPECT_EQ(l->topLevelItem(0)->text(1), "0");
  // Still the one box from the last pass of the loop: cancelling does not check the refused text
  // again.
  EXPECT_EQ(boxes.size(), 1u);

  // A good value on Enter: one end, the focus back on the list.
  Key(l, Qt::Key_Return);
  edit = Control<QLineEdit>(l, rioui::CEditListCtrl::kIdEdit);
  ASSERT_TRUE(edit && edit->hasFocus());
  Type(edit, "12");
  // The cancelled edit has already counted as an end, so the comparison is against this count and
  // not against 0.
  const int ends = owner.ends;
  Key(edit, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(owner.ends, ends + 1);
  EXPECT_EQ(owner.cells[n].value, 12);
  EXPECT_TRUE(l->hasFocus());
  // The list must use up the Enter key; passed on, it could reach the sheet and close it.
  EXPECT_TRUE(sheet.isVisible());
}

TEST_F(RioEditList, TreeRowsFoldersAndTheEmptyText) {
  list.SetEmptyText("Nothing here.");
  Shot(list, "rio-edit-list-empty.png");
  // The folder gets no cell from the test, so the owner answers with type kCellNone and no editor
  // opens on it.
  EditListNode* folder = list.InsertNode({"Inputs", false, 0, 0}, nullptr, rio::EditTree::At::Last);
  EditListNode* child = Add("c", C(rio::kCellHex, 1), folder);
  // Only rows that can be seen are counted: 1 while the folder is collapsed, 2 once Enter has
  // opened it.
  EXPECT_EQ(list.RowCount(), 1);  // the folder starts collapsed
  list.SelectRow(0);
  EXPECT_EQ(list.EditingRowForTesting(), -1);  // a folder is not editable
  Key(&list, Qt::Key_Return);  // Enter without an editor: toggles
  EXPECT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.GetNodeOfRowForTesting(1), child);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "Inputs");
  // A click on the folder's plus box reaches the owner with the state-picture flag.
  bool onState = false;
  const QRect r = list.visualItemRect(list.topLevelItem(0));
  // Four pixels from the left edge lies on the state picture and 120 is well past it. Both points
  // find the folder, and the flag alone tells them apart; the second call also sets it back to
  // false.
  EXPECT_EQ(list.HitTestNode(QPoint(r.left() + 4, r.center().y()), &onState), folder);
  EXPECT_TRUE(onState);
  EXPECT_EQ(list.HitTestNode(QPoint(r.left() + 120, r.center().y()), &onState), folder);
  EXPECT_FALSE(onState);

  // Deleting the node with the open editor closes it; the folder stays selectable.
  list.SelectRow(1);
  ASSERT_NE(Control(&list, rioui::CEditListCtrl::kIdEdit), nullptr);
  // The editor belongs to the node being deleted, so it has to close with it; a later end would
  // otherwise report to a node that is gone. The child pointer must not be used after this.
  list.DeleteNode(child);
  QApplication::processEvents();
  EXPECT_EQ(list.EditingRowForTesting(), -1);
  // The selection is empty afterwards and does not move on to the folder by itself.
  EXPECT_EQ(list.GetSelectedNode(), nullptr);
  EXPECT_EQ(list.RowCount(), 1);
  list.DeleteAllNodes();
  EXPECT_EQ(list.RowCount(), 0);
}

}  // namespace
