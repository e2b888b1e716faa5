/*
 * Implements a tree list whose selected row carries an editor placed over one of its cells. The
 * node tree is the master: Sync rebuilds flat Qt items from its rows, and the owner supplies cell
 * texts, state pictures and editing limits. A new selection, a resize or a scroll leads to
 * ShowCellEditor, which discards the old editor and builds the one for the node's cell type; the
 * End methods pass the input to the owner and redraw the row. The flags syncing_, dragging_ and
 * ending_ keep the signals and focus changes caused by these steps from starting them again.
 */
#include "remoteioui/edit_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "plat/resources.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace rioui {
namespace {

// The two roles after this one are used as well: Qt::UserRole + 2 holds the depth and + 3 the
// state picture. FillItem writes them; the delegate and StateImageRect read them.
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kIndent = 16;   // pixels per tree level
constexpr int kStateSize = 11;  // the plus and minus boxes

QString Q(const std::string& s) { return platui::AnsiToQString(s); }

// The item holds the node's bare address, so it is good only while the node is in the tree. That
// is why each change of the tree's rows is followed by a rebuild of the items.
rio::EditListNode* NodeOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<rio::EditListNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

// Column 0 is indented by the node's depth, its state picture in front of the label.
class TreeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() != 0) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    QStyleOptionViewItem o = option;
    const int depth = index.data(Qt::UserRole + 2).toInt();
    const int state = index.data(Qt::UserRole + 3).toInt();
    // The items are all top-level for Qt, so the indent is made here: depth 2 moves the content 32
    // pixels to the right.
    o.rect.adjust(depth * kIndent, 0, 0, 0);
    if (state != 0) {
      // One pixel less than kStateSize, since the outline adds a pixel: a rectangle of 10 is drawn
      // 11 wide.
      const QRect box(o.rect.left() + 2, o.rect.center().y() - kStateSize / 2, kStateSize - 1, kStateSize - 1);
      p->save();
      p->setPen(option.palette.color(QPalette::Mid));
      p->setBrush(option.palette.base());
      p->drawRect(box);
      p->setPen(option.palette.color(QPalette::Text));
      const QPoint c = box.center();
      p->drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
      // State 1 gets the second stroke and becomes a plus; other nonzero states stay a minus.
      if (state == 1) p->drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
      p->restore();
      // The label gives way by 11 + 4 = 15 pixels, the same width StateImageRect uses for clicks.
      o.rect.adjust(kStateSize + 4, 0, 0, 0);
    }
    QStyledItemDelegate::paint(p, o, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Adds the room that paint takes away, so a column fitted to its contents does not cut the
    // label. Depth 2 with a picture adds 32 + 15 = 47 pixels.
    if (index.column() == 0)
      s.rwidth() += index.data(Qt::UserRole + 2).toInt() * kIndent +
                    (index.data(Qt::UserRole + 3).toInt() != 0 ? kStateSize + 4 : 0);
    return s;
  }
};

}  // namespace

// The spin button of a number cell: it reads and writes the edit beside it in the cell's format.
class CellSpinButton : public QWidget {
 public:
  CellSpinButton(CEditListCtrl& list, QLineEdit& edit, int cellType) : QWidget(list.viewport()), list_(list), edit_(edit) {
    platui::SetControlId(this, CEditListCtrl::kIdSpin);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    up->setObjectName("up");
    down->setObjectName("down");
    for (QToolButton* b : {up, down}) {
      b->setAutoRepeat(true);
      // A click must not take the focus from the edit, whose FocusOut would end the edit in the
      // middle of spinning.
      b->setFocusPolicy(Qt::NoFocus);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(up);
    l->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this, cellType] { Step(cellType, 1); });
    connect(down, &QToolButton::clicked, this, [this, cellType] { Step(cellType, -1); });
  }
  void Step(int cellType, int delta) {
    // No text from SpinStep means no step is possible, and the edit stays as it is.
    if (auto text = rio::SpinStep(cellType, platui::QStringToAnsi(edit_.text()), list_.values, delta)) {
      edit_.setText(Q(*text));
      // Needed after setText, which clears the flag: EndLineEdit takes the text over only from a
      // modified edit.
      edit_.setModified(true);
    }
  }

 private:
  CEditListCtrl& list_;
  QLineEdit& edit_;
};

CEditListCtrl::CEditListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
  header()->setSectionsClickable(false);
  setItemDelegate(new TreeDelegate(this));
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Sync clears and refills the items, which raises this signal; acting on it then would lose
    // selected_.
    if (syncing_) return;
    CloseEditor();
    selected_ = NodeOf(item);
    if (item) scrollToItem(item);
    ShowCellEditor(true);
  });
  // A mouse press makes the row current before it selects it: the editor opens with the selection.
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (syncing_ || dragging_) return;
    rio::EditListNode* node = GetSelectedNode();
    // Skips the rebuild when the editor already stands on the selected row.
    if (node && editingRow_ != tree_.FindRow(node)) ShowCellEditor(true);
  });
  connect(header(), &QHeaderView::sectionResized, this, [this] {
    // The editor is placed by column position and width, so it is made anew; during a divider drag
    // this waits for the release.
    if (!syncing_ && !dragging_) ShowCellEditor(true);
  });
  // The header's mouse events arrive at its viewport, so the filter for divider drags sits there.
  header()->viewport()->installEventFilter(this);
}

CEditListCtrl::~CEditListCtrl() {
  // The rows go with the base class, after the nodes: nothing may ask for them then.
  syncing_ = true;
  CloseEditor();
  disconnect(this, nullptr, this, nullptr);
  disconnect(header(), nullptr, this, nullptr);
}

rio::EditListNode* CEditListCtrl::InsertNode(const rio::EditListItem& item, rio::EditListNode* parent,
                                             rio::EditTree::At at) {
  rio::EditListNode* n = tree_.InsertNode(item, parent, at);
  // Each successful insertion rebuilds the items, so no item pointer may be kept across it; node
  // pointers may.
  if (n) Sync();
  return n;
}

rio::EditListNode* CEditListCtrl::InsertNode(const rio::EditListItem& item, rio::EditListNode* after) {
  rio::EditListNode* n = tree_.InsertNode(item, after);
  if (n) Sync();
  return n;
}

void CEditListCtrl::DeleteNode(rio::EditListNode* node) {
  if (!node) return;
  // The selection goes with a deleted row (or one inside its subtree).
  for (rio::EditListNode* p = selected_; p; p = p->parent)
    if (p == node) selected_ = nullptr;
  // Closed while the node still exists, because the editor's row is looked up in the tree.
  CloseEditor();
  tree_.DeleteNode(node);
  Sync();
}

void CEditListCtrl::DeleteAllNodes() {
  selected_ = nullptr;
  CloseEditor();
  tree_.DeleteAllNodes();
  Sync();
}

int CEditListCtrl::Expand(rio::EditListNode* node, int code) {
  // Code 1, or code 3 on an open node, hides the children. A selection anywhere below the node is
  // dropped then, while a selection of the node itself stays.
  if (node && node->firstChild)
    for (rio::EditListNode* p = selected_; p; p = p->parent)
      if (p->parent == node && (code == 1 || (code == 3 && !node->collapsed))) selected_ = nullptr;
  const int r = tree_.Expand(node, code);
  // Any other result leaves the rows unchanged, so the items and the open editor are kept.
  if (r == 0) Sync();
  return r;
}

void CEditListCtrl::FillItem(QTreeWidgetItem* item, rio::EditListNode& node) {
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
  item->setData(0, Qt::UserRole + 2, node.depth);
  item->setData(0, Qt::UserRole + 3, owner_ ? owner_->StateImage(node) : 0);
  // Column 0 asks the owner just for nodes marked textCallback and otherwise shows the node's
  // text; the further columns come from the owner or stay empty.
  item->setText(0, Q(node.textCallback && owner_ ? owner_->CellText(node, 0) : node.text));
  for (int c = 1; c < columnCount(); ++c) item->setText(c, owner_ ? Q(owner_->CellText(node, c)) : QString());
}

void CEditListCtrl::Sync() {
  CloseEditor();
  // Covers clear and setCurrentItem below, whose signals would otherwise overwrite selected_ and
  // open editors on half-built rows.
  syncing_ = true;
  clear();
  QTreeWidgetItem* current = nullptr;
  for (int r = 0; r < tree_.RowCount(); ++r) {
    rio::EditListNode* n = tree_.NodeOfRow(r);
    auto* item = new QTreeWidgetItem(this);
    FillItem(item, *n);
    if (n == selected_) current = item;
  }
  if (current) {
    setCurrentItem(current);
    current->setSelected(true);
  } else {
    // The selected node has no row any more, so the selection is given up rather than kept for
    // later.
    selected_ = nullptr;
    setCurrentItem(nullptr);
  }
  syncing_ = false;
  viewport()->update();
  // Comes after syncing_ is reset and the items are complete, as the editor is placed by the new
  // item's rectangle.
  ShowCellEditor(true);
}

void CEditListCtrl::RedrawRow(rio::EditListNode* node) {
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    // Null stands for a redraw of all rows. The owner is asked again for the texts, so this also
    // takes back text that was put in a cell for preview.
    if (!node || NodeOf(item) == node) FillItem(item, *NodeOf(item));
  }
}

rio::EditListNode* CEditListCtrl::GetSelectedNode() const {
  QTreeWidgetItem* item = currentItem();
  // The current item can be unselected, as after SelectRow(-1), and does not count then.
  return item && item->isSelected() ? NodeOf(item) : nullptr;
}

rio::EditListNode* CEditListCtrl::HitTestNode(const QPoint& pos, bool* onStateImage) const {
  QTreeWidgetItem* item = itemAt(pos);
  rio::EditListNode* n = NodeOf(item);
  // The flag is optional, and false when no row was hit.
  if (onStateImage) *onStateImage = n && StateImageRect(indexOfTopLevelItem(item)).contains(pos);
  return n;
}

QRect CEditListCtrl::StateImageRect(int row) const {
  QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
  rio::EditListNode* n = NodeOf(item);
  // An empty rectangle contains no point, so rows without a picture cannot report a hit on it.
  if (!n || item->data(0, Qt::UserRole + 3).toInt() == 0) return {};
  const QRect r = visualItemRect(item);
  return {columnViewportPosition(0) + n->depth * kIndent, r.top(), kStateSize + 4, r.height()};
}

void CEditListCtrl::SelectRow(int row) {
  // Both -1 and a row past the end give no item, and that clears the selection.
  QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
  if (!item) {
    CloseEditor();
    selected_ = nullptr;
    clearSelection();
    return;
  }
  setFocus();
  // Making the same item current again raises no signal, so the editor would not open by itself.
  if (currentItem() == item && item->isSelected()) {
    // Selected while its cell could not be seen: the editor comes now.
    if (editingRow_ < 0) ShowCellEditor(true);
    return;
  }
  setCurrentItem(item);
  item->setSelected(true);
}

void CEditListCtrl::SetEmptyText(const QString& text) {
  emptyText_ = text;
  viewport()->update();
}

int CEditListCtrl::CellType() const {
  rio::EditListNode* n = tree_.NodeOfRow(editingRow_);
  return n ? n->cellType : rio::kCellNone;
}

void CEditListCtrl::CloseEditor() {
  for (QWidget* w : std::initializer_list<QWidget*>{spin_, edit_, button_, listBox_, combo_, check_}) {
    if (!w) continue;
    // The filter goes before hide: hiding a focused editor sends FocusOut, which would otherwise
    // run EndEdit on an editor being closed.
    w->removeEventFilter(this);
    w->hide();
    // Gone for good: no longer found by its control id while it waits for deletion.
    w->setObjectName(QString());
    // Deferred, because CloseEditor can run inside a signal or an event of this very widget.
    w->deleteLater();
  }
  spin_ = nullptr;
  edit_ = nullptr;
  button_ = nullptr;
  listBox_ = nullptr;
  combo_ = nullptr;
  check_ = nullptr;
  if (ip_ && ip_->isVisible()) {
    // The address edit is kept and reused, with its filter in place. The focus moves while
    // editingRow_ is still set, since the FocusOut this causes looks the row up to end the edit.
    if (ip_->hasFocus()) setFocus();
    ip_->hide();
  }
  editingRow_ = -1;
}

// Returns false when no row is selected or the cell does not lie wholly in view. A cell without an
// editor, or one the owner refuses to edit, still counts as true.
bool CEditListCtrl::ShowCellEditor(bool open) {
  CloseEditor();
  if (!open) return true;
  rio::EditListNode* node = GetSelectedNode();
  if (!node) return false;
  const int row = tree_.FindRow(node);
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return false;
  if (owner_) FillItem(item, *node);  // the owner may set the cell type while it answers
  if (node->cellType == rio::kCellNone) return true;
  QRect cell = visualItemRect(item);
  cell.setLeft(columnViewportPosition(editColumn));
  cell.setWidth(columnWidth(editColumn));
  const QRect client = viewport()->rect();
  // A partly hidden cell gets no editor; editingRow_ stays -1, and scrolling or selecting the row
  // again makes another attempt.
  if (cell.isEmpty() || !client.contains(cell.topLeft()) || cell.bottom() > client.bottom() ||
      cell.left() < client.left() || cell.right() > client.right())
    return false;
  cell_ = cell;
  QRect tall = cell;
  // Spreads the difference over top and bottom: a cell 4 pixels lower than kEditorHeight grows by
  // 2 each way.
  const int grow = (kEditorHeight - cell.height()) / 2;
  tall.adjust(0, -grow, 0, grow);
  const int type = node->cellType;
  // Cleared before the owner fills them, so limits or entries of the previous cell do not carry
  // over.
  values.ClearForType(type);
  // False without an owner too, so the cell types that call it get no editor then.
  auto begin = [&] { return owner_ && owner_->BeginEdit(*node, values); };
  editingRow_ = row;
  switch (type) {
    case rio::kCellText: {
      // The shown text is the default; the owner may put another in its place in BeginEdit.
      values.text = platui::QStringToAnsi(item->text(editColumn));
      edit_ = new QLineEdit(viewport());
      edit_->setGeometry(cell);
      if (!begin()) {
        CloseEditor();
        return true;
      }
      break;
    }
    case rio::kCellSigned:
    case rio::kCellUnsigned:
    case rio::kCellHex:
    case rio::kCellPercent: {
      edit_ = new QLineEdit(viewport());
      edit_->setFrame(true);
      if (!begin()) {
        CloseEditor();
        return true;
      }
      // Depends on the limits the owner has just set, so the edit can be sized only after begin.
      const bool spin = rio::CellHasSpin(type, values.Limits(type));
      const int spinWidth = spin ? 16 : 0;
      edit_->setGeometry(tall.adjusted(0, 0, -spinWidth, 0));
      if (spin) {
        spin_ = new CellSpinButton(*this, *edit_, type);
        // right() is the last pixel inside the rectangle. With left 100 and width 60 it is 159, so
        // the spin button covers 144 to 159 and the edit 100 to 143.
        spin_->setGeometry(tall.right() - spinWidth + 1, tall.top(), spinWidth, tall.height());
      }
      break;
    }
    case rio::kCellCombo: {
      combo_ = new QComboBox(viewport());
      combo_->setGeometry(tall);
      if (!begin()) {
        CloseEditor();
        return true;
      }
      for (const rio::CellEntry& e : values.entries) combo_->addItem(Q(e.text));
      // The activated signal comes from the user's choice and not from setCurrentIndex, so loading
      // the box does not end the edit.
      connect(combo_, &QComboBox::activated, this, [this](int) { EndCombo(true); });
      break;
    }
    case rio::kCellPick:
    case rio::kCellButton: {
      // A square as high as the cell, flush with its right edge. The owner is not asked yet:
      // BeginEdit runs when the button is pressed.
      const QRect square(cell.right() - cell.height() + 1, cell.top(), cell.height(), cell.height());
      if (type == rio::kCellPick) {
        auto* b = new QToolButton(viewport());
        b->setArrowType(Qt::DownArrow);
        button_ = b;
      } else {
        button_ = new QPushButton("...", viewport());
      }
      button_->setGeometry(square);
      connect(button_, &QAbstractButton::clicked, this, [this] { PressButton(); });
      break;
    }
    case rio::kCellCheck: {
      check_ = new QCheckBox(viewport());
      check_->setTristate(true);
      check_->setGeometry(cell);
      if (!begin()) {
        CloseEditor();
        return true;
      }
      // The clicked signal is not raised by setCheckState, so LoadEditor does not store anything.
      connect(check_, &QCheckBox::clicked, this, [this] { EndCheck(); });
      break;
    }
    case rio::kCellIp: {
      // Built once and kept for later cells, so its id and filter are set here and not in the
      // common loop below.
      if (!ip_) {
        ip_ = new QLineEdit(viewport());
        ip_->setInputMask("000.000.000.000;_");
        platui::SetControlId(ip_, kIdIp);
        ip_->installEventFilter(this);
      }
      ip_->setGeometry(tall);
      if (!begin()) {
        // The edit was not shown yet, so resetting the row is enough.
        editingRow_ = -1;
        return true;
      }
      break;
    }
    default: editingRow_ = -1; return true;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{edit_, combo_, button_, check_}) {
    if (!w) continue;
    w->setFont(font());
    w->installEventFilter(this);
  }
  if (edit_) platui::SetControlId(edit_, kIdEdit);
  if (combo_) platui::SetControlId(combo_, kIdCombo);
  if (button_) platui::SetControlId(button_, kIdButton);
  if (check_) platui::SetControlId(check_, kIdCheck);
  // Runs after begin has filled the values and editingRow_ is set, and before the widgets become
  // visible.
  LoadEditor();
  for (QWidget* w : std::initializer_list<QWidget*>{edit_, spin_, combo_, button_, check_})
    if (w) w->show();
  if (type == rio::kCellIp) ip_->show();
  return true;
}

void CEditListCtrl::LoadEditor() {
  const int type = CellType();
  if (edit_) {
    // The limit goes in before the text, which is cut to it; 0 or less stands for no limit of the
    // cell's own.
    if (type == rio::kCellText) edit_->setMaxLength(values.maxText > 0 ? values.maxText : 32767);
    edit_->setText(Q(rio::LoadCellText(type, values)));
    // Marks the loaded text as untouched, so leaving the edit without typing passes no text to the
    // owner.
    edit_->setModified(false);
  } else if (combo_) {
    combo_->setCurrentIndex(values.listIndex);
  } else if (listBox_) {
    listBox_->setCurrentRow(values.listIndex);
  } else if (check_) {
    // 2 is the partial state, 1 checked and other values unchecked; EndCheck maps the same way
    // back.
    check_->setCheckState(values.check == 2 ? Qt::PartiallyChecked : values.check == 1 ? Qt::Checked : Qt::Unchecked);
  } else if (ip_ && type == rio::kCellIp) {
    ip_->setText(Q(rio::IpText(values.ip)));
  }
}

void CEditListCtrl::Refused(const std::string& message, QWidget* editor) {
  plat::MessageBox(message, "ZVK", plat::MB_OK | plat::MB_ICONEXCLAMATION);
  // Back into the editor, its window active again (a window manager may hand the focus to
  // another window when the box closes), with what was typed selected.
  editor->window()->activateWindow();
  editor->setFocus(Qt::OtherFocusReason);
  if (auto* e = qobject_cast<QLineEdit*>(editor)) e->selectAll();
}

bool CEditListCtrl::EndLineEdit() {
  rio::EditListNode* node = tree_.NodeOfRow(editingRow_);
  if (!edit_ || !node) return true;
  // An absent text tells the owner that the edit ended without a change; it is notified in both
  // cases.
  std::optional<std::string> text;
  if (edit_->isModified()) {
    text = platui::QStringToAnsi(edit_->text());
    // A message means the text does not fit the cell. False then keeps the editor open, and the
    // callers hold the focus or the scroll.
    if (auto refused = rio::SaveCellText(node->cellType, *text, values)) {
      Refused(*refused, edit_);
      return false;
    }
  }
  if (owner_ && !owner_->EndEdit(*node, text, values)) return false;
  RedrawRow(node);
  // Loads the values again after the owner has seen them, so the edit shows them in the cell's
  // format.
  LoadEditor();
  return true;
}

bool CEditListCtrl::EndIp() {
  rio::EditListNode* node = tree_.NodeOfRow(editingRow_);
  if (!ip_ || !node) return true;
  const std::string text = platui::QStringToAnsi(ip_->text());
  // Unlike EndLineEdit this takes the text over whether or not it was typed in.
  rio::SaveCellText(rio::kCellIp, text, values);
  if (owner_ && !owner_->EndEdit(*node, text, values)) return false;
  RedrawRow(node);
  LoadEditor();
  return true;
}

void CEditListCtrl::EndCheck() {
  rio::EditListNode* node = tree_.NodeOfRow(editingRow_);
  if (!check_ || !node) return;
  const Qt::CheckState s = check_->checkState();
  values.check = s == Qt::PartiallyChecked ? 2 : s == Qt::Checked ? 1 : 0;
  // The empty string is a present text and so marks a change, unlike the absent one the other
  // editors pass when nothing was taken.
  if (owner_ && owner_->EndEdit(*node, std::string(), values)) {
    RedrawRow(node);
    LoadEditor();
  }
}

void CEditListCtrl::EndCombo(bool confirmed) {
  rio::EditListNode* node = tree_.NodeOfRow(editingRow_);
  if (!combo_ || !node) return;
  std::optional<std::string> text;
  // Unconfirmed, the owner hears of the end of the edit but gets no text.
  if (confirmed) {
    values.listIndex = combo_->currentIndex();
    text = platui::QStringToAnsi(combo_->currentText());
  }
  // Read before the owner is called, since its answer may close the box.
  const bool focused = combo_->hasFocus();
  if (owner_ && owner_->EndEdit(*node, text, values)) RedrawRow(node);
  if (focused) setFocus();
}

void CEditListCtrl::PressButton() {
  rio::EditListNode* node = tree_.NodeOfRow(editingRow_);
  if (!button_ || !node) return;
  if (node->cellType == rio::kCellButton) {
    // The owner runs its dialog inside the notification and stores the result itself.
    if (owner_) owner_->BeginEdit(*node, values);
    RedrawRow(node);
    setFocus();
    return;
  }
  // The list is built on the first press; EndPick just hides it, and a further press on the same
  // row shows it again with the stored choice.
  if (!listBox_) {
    values.ClearForType(rio::kCellPick);
    if (!owner_ || !owner_->BeginEdit(*node, values)) return;
    listBox_ = new QListWidget(viewport());
    platui::SetControlId(listBox_, kIdListBox);
    listBox_->setFont(font());
    listBox_->installEventFilter(this);
    for (const rio::CellEntry& e : values.entries) listBox_->addItem(Q(e.text));
    const int h = cell_.height();
    int height = 5 * h;
    // Three entries of 18 pixels give 3 * 18 + 2 = 56, capped at the height of the view. An empty
    // list keeps five cell heights.
    if (listBox_->count() > 0)
      height = std::min(listBox_->count() * listBox_->sizeHintForRow(0) + 2, viewport()->height());
    QRect r(cell_.left(), cell_.bottom() + 1, cell_.width(), height);
    // Opens above the cell when there is no room below, and is moved to the top edge if it would
    // begin above the view.
    if (r.bottom() > viewport()->rect().bottom()) r.moveBottom(cell_.top() - 1);
    if (r.top() < 0) r.moveTop(0);
    listBox_->setGeometry(r);
    // Previews the entry in the cell while the user moves through the list. The node is not
    // touched; RedrawRow brings the real text back if nothing is taken. Row -1 is passed over.
    connect(listBox_, &QListWidget::currentRowChanged, this, [this](int i) {
      if (QTreeWidgetItem* item = topLevelItem(editingRow_); item && i >= 0)
        item->setText(editColumn, listBox_->item(i)->text());
    });
    // Moving the focus is enough: the list's FocusOut ends the edit through EndPick.
    connect(listBox_, &QListWidget::itemDoubleClicked, this, [this] { setFocus(); });
  }
  LoadEditor();
  listBox_->show();
  listBox_->setFocus();
}

bool CEditListCtrl::EndPick() {
  rio::EditListNode* node = tree_.NodeOfRow(editingRow_);
  // A hidden list has nothing to end, so a second call does no harm.
  if (!listBox_ || !node || !listBox_->isVisible()) return true;
  std::optional<std::string> text;
  // Escape clears both the selection and the current row, which leaves the text absent and the
  // value as it was.
  if (listBox_->currentRow() >= 0 && listBox_->currentItem()->isSelected()) {
    values.listIndex = listBox_->currentRow();
    text = platui::QStringToAnsi(listBox_->currentItem()->text());
  }
  if (owner_ && !owner_->EndEdit(*node, text, values)) return false;
  RedrawRow(node);
  listBox_->hide();
  return true;
}

bool CEditListCtrl::EndEdit() {
  // The message box for a refused value takes the focus from the editor, and that FocusOut leads
  // back here; without the flag the value would be checked and reported twice.
  if (ending_) return true;
  ending_ = true;
  bool ok = true;
  // Combo and check boxes have no branch, as their own signals hand the value over at once.
  if (edit_) ok = EndLineEdit();
  else if (listBox_) ok = EndPick();
  else if (ip_ && ip_->isVisible()) ok = EndIp();
  ending_ = false;
  return ok;
}

void CEditListCtrl::BackToList() {
  // The edit ends here, once: a refused value keeps its editor, with one message; an accepted
  // one gives the focus back to the list without ending the edit a second time.
  if (!EndEdit()) return;
  const bool wasEnding = ending_;
  ending_ = true;
  setFocus(Qt::OtherFocusReason);
  ending_ = wasEnding;
}

void CEditListCtrl::ActivateEditor() {
  if (edit_) {
    edit_->selectAll();
    edit_->setFocus();
  } else if (combo_) {
    combo_->setFocus();
    combo_->showPopup();
  } else if (button_) {
    button_->click();
  } else if (check_) {
    check_->setFocus();
  } else if (ip_ && ip_->isVisible()) {
    ip_->setFocus();
  }
}

bool CEditListCtrl::eventFilter(QObject* o, QEvent* e) {
  QWidget* w = qobject_cast<QWidget*>(o);
  if (!w) return QTreeWidget::eventFilter(o, e);
  if (w == header()->viewport()) {
    // A drag of a column divider ends the open edit first; a refused value refuses the drag.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
      // Swallowing the press keeps the header from starting the drag.
      if (editingRow_ >= 0 && !EndEdit()) return true;
      dragging_ = true;
      CloseEditor();
    } else if (e->type() == QEvent::MouseButtonRelease && dragging_) {
      dragging_ = false;
      // Delayed until the header has handled the release, so that the editor is placed by the
      // final column widths.
      QTimer::singleShot(0, this, [this] { ShowCellEditor(true); });
    }
    return false;
  }
  if (e->type() == QEvent::FocusOut) {
    if (w == edit_ || w == ip_ || w == listBox_) {
      // A refused value takes the focus back after the change of focus is done.
      if (!EndEdit()) QTimer::singleShot(0, w, [w] { w->setFocus(); });
    } else if (w == combo_ && !combo_->view()->isVisible()) {
      RedrawRow(tree_.NodeOfRow(editingRow_));
      LoadEditor();
    }
    return false;
  }
  // A wheel event the editor does not use would go on to the list and scroll it, ending the edit.
  if (e->type() == QEvent::Wheel && (w == edit_ || w == listBox_)) return true;
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (w == edit_ && k->key() == Qt::Key_Escape) {
      // With the flag cleared, EndLineEdit skips the check and passes no text, so Escape works on
      // an invalid entry too.
      edit_->setModified(false);
      BackToList();
      return true;
    }
    if (w == listBox_ && k->key() == Qt::Key_Escape) {
      listBox_->clearSelection();
      listBox_->setCurrentRow(-1);
      BackToList();
      return true;
    }
    // Escape in the other editors ends their edit with nothing taken; it never reaches the
    // dialog, which would close as Cancel and drop every edit not applied yet.
    if (w == combo_ && k->key() == Qt::Key_Escape) {
      LoadEditor();
      EndCombo(false);
      setFocus(Qt::OtherFocusReason);
      return true;
    }
    if ((w == check_ || w == ip_) && k->key() == Qt::Key_Escape) {
      // Puts the stored value back first, because ending the address edit takes over whatever text
      // stands in it.
      LoadEditor();
      BackToList();
      return true;
    }
    // The combo box is left out and handles Enter itself.
    if ((w == edit_ || w == listBox_ || w == check_ || w == ip_) && enter) {
      BackToList();
      return true;
    }
  }
  return QTreeWidget::eventFilter(o, e);
}

void CEditListCtrl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter goes into the editor of the selected row if there is one; otherwise it opens or closes
    // the node. Accepting the event keeps it from the dialog's default button.
    if (editingRow_ >= 0) ActivateEditor();
    else if (rio::EditListNode* n = GetSelectedNode()) Expand(n, 3);
    e->accept();
    return;
  }
  // An editor shown on the selected row (a click on a row's box opens it too) is what Escape
  // ends first; only an Escape without one goes on to the dialog.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && editingRow_ >= 0) {
    // Looked up before CloseEditor, which resets editingRow_ to -1.
    rio::EditListNode* node = tree_.NodeOfRow(editingRow_);
    CloseEditor();
    RedrawRow(node);
    e->accept();
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

void CEditListCtrl::mousePressEvent(QMouseEvent* e) {
  bool onState = false;
  // Tested before the base class handles the press, as that may make the row current and scroll it
  // away from under the mouse.
  rio::EditListNode* n = HitTestNode(e->position().toPoint(), &onState);
  QTreeWidget::mousePressEvent(e);
  // The selected row's editor, closed by Escape, comes back with a click on that row.
  if (n && editingRow_ < 0 && n == GetSelectedNode()) ShowCellEditor(true);
  // Clicks on empty space are reported too, with a null node.
  if (owner_) owner_->Clicked(n, onState);
}

void CEditListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  bool onState = false;
  rio::EditListNode* n = HitTestNode(e->position().toPoint(), &onState);
  // On the row being edited a double click enters the editor; elsewhere it toggles the node,
  // except on the state picture, whose presses the owner gets through Clicked.
  if (n && n == GetSelectedNode() && editingRow_ >= 0) ActivateEditor();
  else if (n && !onState) Expand(n, 3);
  e->accept();
}

void CEditListCtrl::paintEvent(QPaintEvent* e) {
  QTreeWidget::paintEvent(e);
  if (topLevelItemCount() > 0 || emptyText_.isEmpty()) return;
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().base());
  const QFontMetrics fm(font());
  // Margins of twice the character size plus one: a width of 6 and a height of 14 give 14 and 30
  // pixels.
  const int dx = 2 * (fm.averageCharWidth() + 1), dy = 2 * (fm.height() + 1);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(viewport()->rect().adjusted(dx, dy, -dx, -dy), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             emptyText_);
}

void CEditListCtrl::resizeEvent(QResizeEvent* e) {
  QTreeWidget::resizeEvent(e);
  // Placed anew, since the cell may have come into view or left it.
  if (!syncing_ && GetSelectedNode()) ShowCellEditor(true);
}

void CEditListCtrl::scrollContentsBy(int dx, int dy) {
  // An open edit ends first; a refused value keeps its editor where it is.
  if (editingRow_ >= 0 && !EndEdit()) return;
  QTreeWidget::scrollContentsBy(dx, dy);
  // Runs after the base class has moved the rows, so the editor lands on the cell's new place or
  // stays away if it is out of view.
  if (!syncing_) ShowCellEditor(true);
}

}  // namespace rioui
