/*
 * Shows the slots of the online terminal with their diagnosis and a coloured state dot, and builds
 * the context menus for the editor and online views. Refill makes the rows anew and drops the
 * selection, while UpdateTexts rewrites texts and icons in the rows that exist. The user data of a
 * row holds its slot number, and SelectedSlot reads it back. The view carries out Properties
 * itself through onProperties; the other menu commands go to the owner through commands.
 */
#include "remoteioui/online_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "platui/context_menu.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace rioui {
namespace {

struct MenuEntry {
  unsigned id;
  const char* text;
};
constexpr MenuEntry kEditorMenu[] = {{40010, "System Settings"},
                                     {34032, "Default Settings..."},
                                     {40012, "Check Configuration"},
                                     {40011, "Actual-Nominal-Comparison"},
                                     {32864, "Editor"},
                                     {32865, "Online"},
                                     {40001, "Catalog"},
                                     {CQJVOnlineView::kProperties, "Properties"}};
// The entries appear in the order of the table. Qt shows the part of a text after a tab in the
// shortcut column, but that does not bind the key.
constexpr MenuEntry kOnlineMenu[] = {{32870, "Refresh"},        {57603, "Save\tCtrl+S"}, {40010, "System Settings"},
                                     {40009, "Diagnosis-Trace"}, {32864, "Editor"},       {32865, "Online"},
                                     {CQJVOnlineView::kProperties, "Properties"}};

}  // namespace

// The state function has precedence over the enabled function, and with neither an entry is
// enabled. The states are asked once, while the menu is built, so a menu should be made fresh for
// each showing. The caller gets the menu and may delete it before its parent does.
QMenu* NewContextMenu(bool online, const ContextCommands& commands, QWidget* parent) {
  auto* menu = new QMenu(online ? "QJV Online" : "QJV Editor", parent);
  auto add = [&](const MenuEntry& m) {
    QAction* a = menu->addAction(QString::fromUtf8(m.text));  // not text: a literal of the source, only for the window
    a->setData(m.id);
    platui::CmdUI ui;
    ui.id = m.id;
    if (commands.state) ui = commands.state(m.id);
    else ui.enabled = commands.enabled ? commands.enabled(m.id) : true;
    a->setEnabled(ui.enabled);
    if (ui.checkable) {
      a->setCheckable(true);
      if (ui.radio) platui::ShowAsRadio(a);
      a->setChecked(ui.checked);
    }
    const unsigned id = m.id;
    // Copied into the action, because commands belongs to the caller and need not live as long as
    // the menu.
    const std::function<void(unsigned)> run = commands.run;
    QObject::connect(a, &QAction::triggered, a, [run, id] {
      if (run) run(id);
    });
  };
  if (online)
    for (const MenuEntry& m : kOnlineMenu) add(m);
  else
    for (const MenuEntry& m : kEditorMenu) add(m);
  return menu;
}

// Draws a 12 pixel dot in a transparent 16 pixel square, which leaves a margin of 2. Numbers other
// than 1 to 4 give a null icon, which UpdateTexts replaces by an empty one of the same size.
QIcon StateIcon(int image) {
  QColor c;
  switch (image) {
    case 1: c = QColor(0x20, 0xC0, 0x20); break;  // no fault
    case 2: c = QColor(0xE0, 0x20, 0x20); break;  // 200-255
    case 3: c = QColor(0xF0, 0xA0, 0x00); break;  // 1-127
    case 4: c = QColor(0xF0, 0xE0, 0x00); break;  // 128-199
    default: return {};
  }
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::black);
  p.setBrush(c);
  p.drawEllipse(2, 2, 12, 12);
  return QIcon(pm);
}

CQJVOnlineView::CQJVOnlineView(rio::CQJVKonfDoc& doc, QWidget* parent) : QTreeWidget(parent), doc_(doc) {
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setColumnCount(rio::kOnlineColumns);
  setHeaderLabels({"Module", "Type", "IW", "OW", "Diagnosis"});
  // The columns start at these widths and widen to their texts.
  const int w = fontMetrics().averageCharWidth() + 1;
  // With an average character width of 6, w is 7 and the least widths are 63, 210, 56, 56 and 210
  // pixels. The list must be filled before Refill, whose fitting of the columns uses it.
  for (int chars : {9, 30, 8, 8, 30}) least_.push_back(chars * w);
  for (int c = 0; c < rio::kOnlineColumns; ++c) setColumnWidth(c, least_[static_cast<std::size_t>(c)]);
  headerItem()->setTextAlignment(rio::kOnlineIW, Qt::AlignRight);
  headerItem()->setTextAlignment(rio::kOnlineOW, Qt::AlignRight);
  // A double click takes the same way as the menu and the Return key, so the test for an empty
  // slot stands in one place.
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { OnCommand(kProperties); });
  Refill();
}

void CQJVOnlineView::Refill() {
  // The old items are deleted here, so a pointer to a row must not be kept across a Refill.
  clear();
  for (int s = 0; s < rio::kSlots; ++s) {
    auto* item = new QTreeWidgetItem(this);
    item->setData(0, Qt::UserRole, s);
    item->setTextAlignment(rio::kOnlineIW, Qt::AlignRight);
    item->setTextAlignment(rio::kOnlineOW, Qt::AlignRight);
  }
  // Current item and selection are two things in Qt; both are dropped, so SelectedSlot() gives -1
  // after a refill.
  setCurrentItem(nullptr);
  clearSelection();
  UpdateTexts();
}

void CQJVOnlineView::UpdateTexts() {
  for (int s = 0; s < topLevelItemCount() && s < rio::kSlots; ++s) {
    QTreeWidgetItem* item = topLevelItem(s);
    for (int c = 0; c < rio::kOnlineColumns; ++c) {
      const QString t = platui::AnsiToQString(rio::OnlineCellText(doc_, texts_, s, c));
      // Only texts that differ are written, so a repeated update with the same diagnosis does not
      // touch the cells. Rows and selection stay as they are.
      if (item->text(c) != t) item->setText(c, t);
    }
    // Rows without a state keep the icon's room, so the numbers line up.
    QIcon icon = StateIcon(rio::OnlineStateImage(doc_, s));
    if (icon.isNull()) {
      QPixmap none(16, 16);
      none.fill(Qt::transparent);
      icon = QIcon(none);
    }
    item->setIcon(0, icon);
  }
  FitColumns();
}

void CQJVOnlineView::FitColumns() { platui::FitColumnsToTexts(*this, least_); }

int CQJVOnlineView::WidthForTexts() const {
  return platui::ListWidthForColumns(*this, platui::ColumnsWidthForTexts(*this, least_), 0);
}

// Fitted again when shown, so the widths go by the font the view has at that time.
void CQJVOnlineView::showEvent(QShowEvent* e) {
  QTreeWidget::showEvent(e);
  FitColumns();
}

int CQJVOnlineView::SelectedSlot() const {
  const QList<QTreeWidgetItem*> sel = selectedItems();
  return sel.isEmpty() ? -1 : sel.front()->data(0, Qt::UserRole).toInt();
}

// True means that the command is the view's own, even when the slot is empty and nothing opens.
// Other ids return false for the caller to pass on.
bool CQJVOnlineView::OnCommand(unsigned id) {
  if (id != kProperties) return false;
  const int slot = SelectedSlot();
  if (doc_.GetModule(slot) && onProperties) onProperties(slot);
  return true;
}

bool CQJVOnlineView::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id != kProperties) return false;
  // An empty slot has no sheet.
  ui.Enable(doc_.GetModule(SelectedSlot()) != nullptr && static_cast<bool>(onProperties));
  return true;
}

void CQJVOnlineView::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    OnCommand(kProperties);
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

void CQJVOnlineView::contextMenuEvent(QContextMenuEvent* e) {
  QPoint at = e->globalPos();
  if (e->reason() == QContextMenuEvent::Keyboard) {
    // From the keyboard: at the focused row when it shows, else at the top row.
    QTreeWidgetItem* item = currentItem();
    QRect r = item ? visualItemRect(item) : QRect();
    // The current row may be scrolled out of sight. The top visible row then becomes the current
    // one, so the menu opens at a row the user can see; an empty list falls back to the corner.
    if (!item || !viewport()->rect().intersects(r)) {
      item = itemAt(0, 0);
      if (item) setCurrentItem(item);
      r = item ? visualItemRect(item) : QRect();
    }
    at = viewport()->mapToGlobal(r.isValid() ? r.center() : QPoint(0, 0));
  }
  // Properties is the view's own; the rest go to the frame.
  ContextCommands c = commands;
  // Wrapped only when the owner gave a state function. NewContextMenu prefers state whenever it is
  // set, so a wrapper around an empty one would be called and fail; without it the enabled
  // function below decides.
  if (commands.state)
    c.state = [this](unsigned id) {
      platui::CmdUI ui;
      ui.id = id;
      if (id != kProperties) return commands.state(id);
      OnUpdateCommand(ui);
      return ui;
    };
  c.enabled = [this](unsigned id) {
    // With no function from the owner its commands count as enabled, the same default as in
    // NewContextMenu.
    if (id != kProperties) return !commands.enabled || commands.enabled(id);
    platui::CmdUI ui;
    ui.id = id;
    OnUpdateCommand(ui);
    return ui.enabled;
  };
  // A copy: the frame's command may free this view while it runs.
  c.run = [this, run = commands.run](unsigned id) {
    if (id == kProperties) OnCommand(id);
    else if (run) run(id);
  };
  std::unique_ptr<QMenu> menu(NewContextMenu(true, c, this));
  platui::ExecContextMenu(*menu, at);
}

}  // namespace rioui
