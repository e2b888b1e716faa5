/*
 * Shows a project's IO and driver configuration in two list windows, with the dialogs that edit
 * their entries. The shared base loads the list after the first show, fits the frame and turns
 * keys and menu choices into posted command ids. A view's OnCommand passes the selected rows to
 * its list object, which calls back into the view when it needs a dialog, and the tree is then
 * filled again from the list. Tree rows and list entries share their index, so the two must stay
 * in the same order. The dialogs leave checking to form objects and stay open when a value is
 * refused.
 */
#include "makeui/config_views.h"

#include <plat/ini.h>
#include <plat/resources.h>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "core/project.h"
#include "core/runtime.h"
#include "core/services.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace buildui {
namespace {

QString Q(const std::string& s) { return platui::AnsiToQString(s); }

// Without an installed message box the text is dropped and the answer counts as OK.
int Box(const std::string& text, unsigned flags) {
  return core::App().messageBox ? core::App().messageBox(text, flags) : plat::IDOK;
}

// Returns the pointer with its own type, so a control can be created, numbered and stored in one
// expression.
template <class W>
W* WithId(W* w, int id) {
  platui::SetControlId(w, id);
  return w;
}

// OK and Cancel in a row at the foot of a dialog; more buttons may follow.
QHBoxLayout* Buttons(QDialog* d, QVBoxLayout* into) {
  auto* row = new QHBoxLayout;
  auto* ok = WithId(new QPushButton("OK", d), kIdOk);
  auto* cancel = WithId(new QPushButton("Cancel", d), kIdCancel);
  ok->setDefault(true);
  // accept is virtual, so the click reaches the override of the dialog at hand and its checks run
  // before anything closes.
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  into->addLayout(row);
  return row;
}

void SetupList(QTreeWidget* t, const std::vector<std::pair<const char*, int>>& columns, bool multi) {
  t->setRootIsDecorated(false);
  t->setAllColumnsShowFocus(true);
  t->setUniformRowHeights(true);
  // The configuration windows allow several rows, for Delete and Copy; the dialogs allow one.
  t->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  QStringList labels;
  for (auto& c : columns) labels << c.first;
  t->setHeaderLabels(labels);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    t->setColumnWidth(i, columns[static_cast<std::size_t>(i)].second);
  t->header()->setStretchLastSection(true);
}

std::vector<int> SelectedRows(const QTreeWidget* t) {
  std::vector<int> rows;
  for (QTreeWidgetItem* i : t->selectedItems()) rows.push_back(t->indexOfTopLevelItem(i));
  // Qt gives the selected items in no promised order. Sorted, front() is the topmost row, which
  // callers use as the place to insert.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void SelectOnly(QTreeWidget* t, int row) {
  t->clearSelection();
  // A row that does not exist, such as row 0 of an empty list, leaves nothing selected.
  if (QTreeWidgetItem* i = t->topLevelItem(row)) {
    i->setSelected(true);
    // The current item is where the arrow keys go on from, so it has to follow the selection.
    t->setCurrentItem(i);
  }
}

// A worker's "post": the command runs once the current event is done.
void Post(platui::CommandTarget* target, QObject* context, unsigned id) {
  // The context object cancels the call when it is destroyed first. Callers pass the target itself
  // as context, so a window closed in the meantime gets no command.
  QTimer::singleShot(0, context, [target, id] { target->OnCommand(id); });
}

// The driver columns as the views draw them.
QStringList DriverRow(const make::DriverListEntry& e) {
  // A driver that is not installed is shown in brackets, as "[ ABC ]" for ABC, and without a
  // number.
  return {Q(e.installed ? e.name : "[ " + e.name + " ]"), e.installed ? QString::number(e.number) : QString(),
          Q(e.uses), Q(e.description)};
}

void AlignDriverRow(QTreeWidgetItem* item) {
  item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  item->setTextAlignment(2, Qt::AlignCenter);
}

}  // namespace

// ---- the configuration windows ----

CConfigListView::CConfigListView(unsigned insertCommand, bool enterInserts, unsigned entriesText,
                                 std::vector<MenuItem> menu, QWidget* parent)
    : QTreeWidget(parent),
      insert_(insertCommand),
      enterInserts_(enterInserts),
      entriesText_(entriesText),
      menu_(std::move(menu)) {}

std::string CConfigListView::EntriesText() const {
  // The resource text may replace the format, but it has to keep one unsigned placeholder for the
  // row count.
  return core::Format(core::ResText(entriesText_, "%u Entries").c_str(), static_cast<unsigned>(topLevelItemCount()));
}

void CConfigListView::contextMenuEvent(QContextMenuEvent* e) {
  // The event's global position is mapped because indexAt counts from the viewport's corner, below
  // the headings.
  const QModelIndex at = indexAt(viewport()->mapFromGlobal(e->globalPos()));
  ContextAt(at.isValid() ? at.row() : -1, at.column());
  QMenu menu(this);
  for (const MenuItem& m : menu_) {
    // An entry without text is a separator; its command is not looked at.
    if (!m.text) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(m.text);
    platui::CmdUI ui;
    ui.id = m.command;
    // The call is virtual, so the view's own rules for its clipboard commands apply to the menu
    // too.
    OnUpdateCommand(ui);
    a->setEnabled(ui.enabled);
    const unsigned id = m.command;
    // Posted, because the action fires inside menu.exec: the command, which may open a dialog,
    // runs after the menu has closed.
    connect(a, &QAction::triggered, this, [this, id] { Post(this, this, id); });
  }
  menu.exec(e->globalPos());
}

void CConfigListView::showEvent(QShowEvent* e) {
  QTreeWidget::showEvent(e);
  // Loading waits until the show event is done, since it may open dialogs or end in closing the
  // frame.
  if (!loaded_)
    QTimer::singleShot(0, this, [this] {
      // Asked again, because the window may have been shown twice, or loaded directly, before this
      // timer ran.
      if (loaded_) return;
      // The user cancelled the load, so the window around the list closes and is not fitted.
      if (!LoadList()) {
        if (QWidget* frame = parentWidget()) frame->close();
        return;
      }
      // Comes after the load, because the width needed depends on the texts in the rows.
      FitFrame();
      // A window restored maximised gets its normal size only when the user restores it.
      if (QWidget* frame = parentWidget()) frame->installEventFilter(this);
    });
}

bool CConfigListView::eventFilter(QObject* watched, QEvent* e) {
  // Fitting waits for the event loop, so that the frame has its restored size by then. While it is
  // maximised or minimised, FitFrame does nothing. The event itself is passed on.
  if (watched == parentWidget() && e->type() == QEvent::WindowStateChange)
    QTimer::singleShot(0, this, [this] { FitFrame(); });
  return QTreeWidget::eventFilter(watched, e);
}

void CConfigListView::KeepStartWidths() {
  // Has to run after SetupList has set the widths, as both view constructors do; FitColumns takes
  // them as lower limits.
  startWidths_.clear();
  for (int c = 0; c < columnCount(); ++c) startWidths_.push_back(columnWidth(c));
}

int CConfigListView::FitColumns() { return platui::FitColumnsToTexts(*this, startWidths_); }

void CConfigListView::FitFrame() {
  QWidget* frame = parentWidget();
  // A maximised frame fills the client: shrinking it would leave a frameless box in a corner.
  if (!frame || frame->isMaximized() || frame->isMinimized()) return;
  // Measured for the height the list will have after the fit, which FitListFrame also limits to
  // 200.
  const int need = platui::ListWidthForColumns(*this, FitColumns(), std::min(height(), 200));
  const QWidget* area = frame->parentWidget();
  // Without a workspace the width is passed as 0, which lifts the limit on the right.
  const QRect fitted = FitListFrame(frame->geometry(), size(), need, area ? area->width() : 0);
  if (fitted != frame->geometry()) frame->setGeometry(fitted);
}

QRect FitListFrame(const QRect& frame, const QSize& listSize, int need, int areaWidth) {
  // What the frame adds around its list: title and borders. It is kept unchanged, so only the
  // list's share is resized.
  const QSize border = frame.size() - listSize;
  // The columns' need wins over the limit of 600: a list 700 wide that needs 650 becomes 650, and
  // one narrower than its need grows. The height is cut to 200 but not raised.
  const QSize list(std::max(std::min(listSize.width(), 600), need), std::min(listSize.height(), 200));
  QRect out(frame.topLeft(), list + border);
  if (areaWidth > 0) {
    // A window placed near the right edge (where the workspace puts one beside an open editor, or
    // a stored place) moves left instead of cutting its columns.
    out.setWidth(std::min(out.width(), areaWidth));
    // right() is the last column inside the rectangle, so a frame ending exactly at the edge
    // stays. For example, one 610 wide at x 300 in a workspace of 800 ends at 909 and moves to 800
    // - 610 = 190.
    if (out.right() >= areaWidth) out.moveLeft(std::max(0, areaWidth - out.width()));
  }
  return out;
}

std::vector<int> CConfigListView::Selected() const { return SelectedRows(this); }

bool CConfigListView::SelectAllCommand(unsigned id) {
  if (id != kCmdSelectAll) return false;
  selectAll();
  return true;
}

bool CConfigListView::PrintCommand(unsigned id) {
  if (id != kCmdPrint && id != kCmdPrintDirect) return false;
  // An empty list or a missing print hook prints nothing, yet the command counts as answered.
  if (topLevelItemCount() > 0 && core::App().printProject) core::App().printProject(PrintPart());
  return true;
}

// Returns false for an id it does not know and leaves ui untouched. Derived views answer their
// clipboard commands first and hand the rest on to here.
bool CConfigListView::OnUpdateCommand(platui::CmdUI& ui) {
  const std::size_t n = Selected().size();
  if (ui.id == insert_)
    ui.Enable(true);
  else if (ui.id == kCmdProperties)
    ui.Enable(n == 1);
  else if (ui.id == kCmdDelete)
    ui.Enable(n > 0);
  else if (ui.id == kCmdSelectAll || ui.id == kCmdPrint || ui.id == kCmdPrintDirect)
    ui.Enable(topLevelItemCount() > 0);
  else
    return false;
  return true;
}

void CConfigListView::keyPressEvent(QKeyEvent* e) {
  // Keys post their commands without asking OnUpdateCommand, so the selection is checked here.
  // Enter edits a single selected row; otherwise it inserts, if the window was built that way: the
  // IO window is, the driver window is not.
  const std::size_t n = Selected().size();
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (n == 1)
      Post(this, this, kCmdProperties);
    else if (enterInserts_)
      Post(this, this, insert_);
  } else if (e->key() == Qt::Key_Insert) {
    Post(this, this, insert_);
  } else if (e->key() == Qt::Key_Delete) {
    // With nothing selected the key is swallowed and does not reach the tree.
    if (n) Post(this, this, kCmdDelete);
  } else {
    QTreeWidget::keyPressEvent(e);
  }
}

// ---- IO entry dialog ----

CIOEntryDlg::CIOEntryDlg(make::IOConfigEntry& entry, make::IOFocusField focus, QWidget* parent)
    : QDialog(parent), entry_(entry), form_(make::OpenIOEntryForm(&entry)), choices_(make::IOEntryModuleChoices()) {
  setWindowTitle("IO Module Entry");
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel("Select the Module Type:", this));
  module_ = WithId(new QComboBox(this), kIdModule);
  // The items are added in the order of choices_, so the combo box index is also the index into
  // it.
  for (const core::IOModuleDef* d : choices_) module_->addItem(Q(d->description));
  v->addWidget(module_);
  auto field = [&](const char* label, int id) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label, this));
    auto* e = WithId(new QLineEdit(this), id);
    row->addWidget(e);
    v->addLayout(row);
    return e;
  };
  switch_ = field("Switch:", kIdSwitch);
  iw_ = field("IW:", kIdIW);
  ow_ = field("OW:", kIdOW);
  Buttons(this, v);
  for (std::size_t i = 0; i < choices_.size(); ++i)
    if (choices_[i] == form_.module) module_->setCurrentIndex(static_cast<int>(i));
  Show();
  // Connected after the stored module is selected. Earlier, that selection would run ModuleChanged
  // and apply the module rule while the dialog is still being built.
  connect(module_, &QComboBox::currentIndexChanged, this, [this] { ModuleChanged(); });
  QWidget* focused = focus == make::kFocusModule   ? static_cast<QWidget*>(module_)
                     : focus == make::kFocusSwitch ? switch_
                     : focus == make::kFocusIW     ? iw_
                     : focus == make::kFocusOW     ? ow_
                                                    : nullptr;
  if (focused) focused->setFocus();
}

void CIOEntryDlg::Show() {
  switch_->setText(Q(form_.sw));
  iw_->setText(Q(form_.iw));
  ow_->setText(Q(form_.ow));
  switch_->setEnabled(form_.swEnabled);
  iw_->setEnabled(form_.iwEnabled);
  ow_->setEnabled(form_.owEnabled);
}

// The typed texts go into the form first, because the rule works on the form and Show then writes
// its three fields back over the controls. Without this step a change of module would lose what
// the user had typed.
void CIOEntryDlg::ModuleChanged() {
  const int i = module_->currentIndex();
  // An empty combo box has index -1, which becomes a null module.
  form_.module = i >= 0 && i < static_cast<int>(choices_.size()) ? choices_[static_cast<std::size_t>(i)] : nullptr;
  form_.sw = platui::QStringToAnsi(switch_->text());
  form_.iw = platui::QStringToAnsi(iw_->text());
  form_.ow = platui::QStringToAnsi(ow_->text());
  make::ApplyIOModuleRule(form_);
  Show();
}

void CIOEntryDlg::accept() {
  const int i = module_->currentIndex();
  form_.module = i >= 0 && i < static_cast<int>(choices_.size()) ? choices_[static_cast<std::size_t>(i)] : nullptr;
  form_.sw = platui::QStringToAnsi(switch_->text());
  form_.iw = platui::QStringToAnsi(iw_->text());
  form_.ow = platui::QStringToAnsi(ow_->text());
  // The dialog has no other way to hand out its values, so the caller's entry goes along with the
  // form. A refusal names a message and a field; returning without the base accept keeps the
  // dialog open on that field.
  if (auto refusal = make::CheckIOEntryForm(form_, entry_)) {
    Box(refusal->message, plat::MB_ICONEXCLAMATION);
    QWidget* f = refusal->focus == make::kFocusIW       ? iw_
                 : refusal->focus == make::kFocusOW     ? ow_
                 : refusal->focus == make::kFocusSwitch ? switch_
                                                         : static_cast<QWidget*>(module_);
    f->setFocus();
    return;
  }
  QDialog::accept();
}

// ---- IO configuration window ----

CIOCfgView::CIOCfgView(core::CProject& project, QWidget* parent)
    : CConfigListView(kCmdInsertIOModule, true, 8322,
                      {{"Insert IO Module...", kCmdInsertIOModule},
                       {nullptr, 0},
                       {"Cut", kCmdCut},
                       {"Copy", kCmdCopy},
                       {"Paste", kCmdPaste},
                       {"Delete", kCmdDelete},
                       {nullptr, 0},
                       {"Properties", kCmdProperties}},
                      parent),
      list_(project) {
  SetupList(this, {{"IO Module", 220}, {"Switch", 70}, {"IW", 50}, {"OW", 50}}, true);
  KeepStartWidths();
  // The entries have an order of their own here, so a heading's click does not sort.
  header()->setSectionsClickable(false);
  // The right-aligned OW numbers stay beside their heading in a wide window.
  header()->setStretchLastSection(false);
}

bool CIOCfgView::Load() {
  // Set before the load, which is handed this view as its editor: a dialog's event loop could
  // otherwise let a second show timer start another load.
  loaded_ = true;
  if (!list_.Load(*this)) return false;
  Fill(0);
  return true;
}

void CIOCfgView::Fill(int select) {
  clear();
  for (const make::IOConfigEntry& e : list_.Entries()) {
    auto* item = new QTreeWidgetItem(this, {Q(make::IOEntryModuleText(e)), Q(make::IOEntrySwitchText(e)),
                                            Q(make::IOEntryIWText(e)), Q(make::IOEntryOWText(e))});
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
  // Filling drops the old selection together with the rows, so the caller has to name the row to
  // select.
  SelectOnly(this, select);
  FitColumns();
}

bool CIOCfgView::Edit(make::IOConfigEntry& entry, make::IOFocusField focus) {
  CIOEntryDlg dlg(entry, focus, this);
  return dlg.exec() == QDialog::Accepted;
}

bool CIOCfgView::OnCommand(unsigned id) {
  const std::vector<int> sel = Selected();
  switch (id) {
    case kCmdInsertIOModule: {
      // -1 says that no row is selected; otherwise the topmost selected row gives the place. A
      // negative result means nothing was added, and the list stays as drawn.
      const int at = list_.Add(*this, sel.empty() ? -1 : sel.front());
      if (at >= 0) Fill(at);
      return true;
    }
    case kCmdProperties:
      if (sel.size() == 1 && list_.Edit(sel.front(), *this)) Fill(sel.front());
      return true;
    case kCmdDelete:
      // Delete returns the row to select afterwards.
      if (!sel.empty()) Fill(list_.Delete(sel));
      return true;
    case kCmdCopy:
    case kCmdCut:
      if (sel.empty()) return true;
      // The text is copied before Cut deletes the entries, as the row numbers in sel would not fit
      // the list afterwards.
      platui::SetClipboardText(list_.Copy(sel));
      if (id == kCmdCut) Fill(list_.Delete(sel));
      return true;
    case kCmdPaste: {
      std::string clip;
      platui::GetClipboardText(clip);
      // The clipboard may have changed since the menu was drawn, so the text is checked again at
      // the time of pasting.
      if (!list_.CanPaste(clip)) return true;
      list_.Paste(*this, sel.empty() ? -1 : sel.front());
      Fill(sel.empty() ? 0 : sel.front());
      return true;
    }
  }
  return PrintCommand(id) || SelectAllCommand(id);
}

bool CIOCfgView::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id == kCmdCopy || ui.id == kCmdCut) {
    ui.Enable(!Selected().empty());
  } else if (ui.id == kCmdPaste) {
    std::string clip;
    platui::GetClipboardText(clip);
    ui.Enable(list_.CanPaste(clip));
  } else {
    return CConfigListView::OnUpdateCommand(ui);
  }
  return true;
}

void CIOCfgView::ContextAt(int row, int column) {
  // The clicked column is the field the next entry dialog focuses.
  if (row < 0) return;
  static const make::IOFocusField byColumn[] = {make::kFocusModule, make::kFocusSwitch, make::kFocusIW,
                                                 make::kFocusOW};
  // The list keeps the field until the posted command opens the dialog. The clamp maps a column of
  // -1 to the first one.
  list_.focus = byColumn[std::clamp(column, 0, 3)];
}

void CIOCfgView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex at = indexAt(e->position().toPoint());
  if (!at.isValid()) {
    // A double click below the last row inserts a new entry.
    Post(this, this, kCmdInsertIOModule);
    return;
  }
  // The field is set before Properties is posted, so a double click in the IW column opens the
  // dialog on IW.
  ContextAt(at.row(), at.column());
  SelectOnly(this, at.row());
  Post(this, this, kCmdProperties);
}

// ---- driver dialogs ----

namespace {
// Kept outside the dialog, so that the next one opens with the sort order last chosen in this
// session.
int g_selectColumn = make::kDrvName;
bool g_selectAscending = true;
}  // namespace

CDriverSelectDlg::CDriverSelectDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Select Driver");
  auto* v = new QVBoxLayout(this);
  list_ = WithId(new QTreeWidget(this), kIdList);
  SetupList(list_, {{"Name", 120}, {"Number", 60}, {"Uses", 50}, {"Description", 170}}, false);
  list_->header()->setSectionsClickable(true);  // a heading's click sorts by its column
  v->addWidget(list_);
  // "List" shows the names alone, "Rep" (the start) every column.
  QHBoxLayout* row = Buttons(this, v);
  auto style = [this](bool report) {
    list_->setHeaderHidden(!report);
    // Column 0, the name, stays visible in both styles.
    for (int c = 1; c < list_->columnCount(); ++c) list_->setColumnHidden(c, !report);
  };
  auto* listStyle = WithId(new QPushButton("List", this), kIdListStyle);
  auto* reportStyle = WithId(new QPushButton("Rep", this), kIdReportStyle);
  connect(listStyle, &QPushButton::clicked, this, [style] { style(false); });
  connect(reportStyle, &QPushButton::clicked, this, [style] { style(true); });
  row->addWidget(listStyle);
  row->addWidget(reportStyle);
  for (int i = 0; i < core::GetDriverScriptCount(); ++i)
    if (const core::DriverScript* d = core::GetDriverScript(i))
      scripts_.push_back({d->name, d->driverNo, d->usedDriver, d->description, true});
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    // A second click on the same heading turns the order round; another column starts ascending.
    if (c == g_selectColumn)
      g_selectAscending = !g_selectAscending;
    else
      g_selectColumn = c, g_selectAscending = true;
    Fill();
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  Fill();
}

void CDriverSelectDlg::Fill() {
  // Sorts the entries themselves and not just the rows, because accept uses the selected row as an
  // index into scripts_.
  make::SortDrivers(scripts_, g_selectColumn, g_selectAscending);
  list_->clear();
  for (const make::DriverListEntry& e : scripts_) AlignDriverRow(new QTreeWidgetItem(list_, DriverRow(e)));
  SelectOnly(list_, 0);
}

void CDriverSelectDlg::accept() {
  const std::vector<int> sel = SelectedRows(list_);
  if (sel.empty()) {
    Box(core::ResText(8406, "Nothing selected!"), plat::MB_ICONEXCLAMATION);
    return;
  }
  // Looked up again by name, since the entries hold copied fields and no pointer to the script.
  // After a cancel chosen_ stays null.
  chosen_ = core::FindDriverScript(scripts_[static_cast<std::size_t>(sel.front())].name);
  QDialog::accept();
}

CDriverOptionsDlg::CDriverOptionsDlg(core::CProject& project, const std::string& driver, QWidget* parent)
    : QDialog(parent), form_(project, driver) {
  const core::DriverScript* script = core::FindDriverScript(driver);
  setWindowTitle(Q("Driver Options - " + (script ? script->description : driver)));
  auto* v = new QVBoxLayout(this);
  // Numbers go to options that have a control: for a check box, a static text and an edit field,
  // the ids are 101, none and 102.
  int id = kIdFirstOption;
  for (core::DriverOption& o : form_.Options()) {
    QWidget* control = nullptr;
    if (o.type == core::kOptYesNo) {
      control = new QCheckBox(Q(o.label), this);
    } else if (o.type == core::kOptStatic) {
      v->addWidget(new QLabel(Q(o.label), this));
    } else if (o.type >= core::kOptTextLength && o.type <= core::kOptList) {
      v->addWidget(new QLabel(Q(o.label), this));
      if (o.type == core::kOptText || o.type == core::kOptList) {
        auto* c = new QComboBox(this);
        // A list option accepts typed text besides its items; a text option is limited to the
        // items.
        if (o.type == core::kOptList) {
          c->setEditable(true);
          c->setInsertPolicy(QComboBox::InsertAlphabetically);
        }
        control = c;
      } else {
        auto* e = new QLineEdit(this);
        int lo = 0, hi = 0;
        // Limits such as "1..8" give a maximum length of 8; the lower number is not used here.
        // Limits in another form leave the length alone.
        if (o.type == core::kOptTextLength && std::sscanf(o.limits.c_str(), "%d..%d", &lo, &hi) == 2 && hi > 0)
          e->setMaxLength(hi);
        if (o.type == core::kOptHex)
          connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            // setText puts the cursor at the end, so its place is saved and restored. The signal
            // comes from the user's typing and not from setText, so this does not call itself.
            const int at = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(at);
          });
        control = e;
      }
    }
    if (control) {
      o.controlId = static_cast<std::uint16_t>(id);
      v->addWidget(WithId(control, id++));
    }
    // A null is stored for an option without a control, so that controls_[i] belongs to option i
    // in FillControls and accept.
    controls_.push_back(control);
  }
  QHBoxLayout* row = Buttons(this, v);
  auto* help = WithId(new QPushButton("Help", this), kIdHelp);
  help->setEnabled(false);  // the program has no help file
  auto* defaults = WithId(new QPushButton("Defaults", this), kIdDefaults);
  connect(defaults, &QPushButton::clicked, this, [this] {
    form_.Defaults();
    FillControls();
  });
  row->addWidget(help);
  row->addWidget(defaults);
  FillControls();
  for (QWidget* c : controls_) {
    if (c) c->setFocus();
    break;
  }
}

void CDriverOptionsDlg::FillControls() {
  const auto& options = form_.Options();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const core::DriverOption& o = options[i];
    QWidget* c = controls_[i];
    // qobject_cast gives null for a null control, so options without one fall through all three
    // branches.
    if (auto* box = qobject_cast<QCheckBox*>(c)) {
      box->setChecked(make::YesNoChecked(o.value));
    } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
      edit->setText(Q(o.value));
    } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
      // This also runs after Defaults, when the items of the first fill are still there.
      combo->clear();
      if (o.type == core::kOptText) {
        // The items are the texts between pairs of double quotes.
        for (std::size_t p = o.limits.find('"'); p != std::string::npos;) {
          const std::size_t q = o.limits.find('"', p + 1);
          // A quote without a partner ends the search: "Slow" "Fast" gives two items, and an open
          // third would give none.
          if (q == std::string::npos) break;
          combo->addItem(Q(o.limits.substr(p + 1, q - p - 1)));
          p = o.limits.find('"', q + 1);
        }
        // A value that is not among the items gives index -1, which shows the box empty.
        combo->setCurrentIndex(combo->findText(Q(o.value)));
      } else {
        if (o.limits.empty()) combo->addItems({"A", "B", "C", "D"});
        combo->setEditText(Q(o.value));
      }
    }
  }
}

void CDriverOptionsDlg::accept() {
  // One text per option in the form's order. Check boxes give J or N, and an option without a
  // control hands back its own value.
  std::vector<std::string> texts;
  const auto& options = form_.Options();
  for (std::size_t i = 0; i < options.size(); ++i) {
    QWidget* c = controls_[i];
    if (auto* box = qobject_cast<QCheckBox*>(c))
      texts.push_back(box->isChecked() ? "J" : "N");
    else if (auto* edit = qobject_cast<QLineEdit*>(c))
      texts.push_back(platui::QStringToAnsi(edit->text()));
    else if (auto* combo = qobject_cast<QComboBox*>(c))
      texts.push_back(platui::QStringToAnsi(combo->currentText()));
    else
      texts.push_back(options[i].value);
  }
  const int refused = form_.Ok(texts);
  // kKeepOpen is compared before the sign is looked at. Any other negative result means accepted;
  // the rest is the index of the refused option.
  if (refused == make::DriverOptionsForm::kKeepOpen) return;
  if (refused < 0) {
    QDialog::accept();
    return;
  }
  QWidget* c = controls_[static_cast<std::size_t>(refused)];
  // A refused edit field is emptied for a new entry; a combo box keeps its text and just gets the
  // focus.
  if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->clear();
  if (c) c->setFocus();
}

bool CDriverOptionsDlg::Run(core::CProject& project, const std::string& driver, QWidget* parent) {
  CDriverOptionsDlg dlg(project, driver, parent);
  // The options are known once the dialog has built its form, so the check follows the
  // construction and not the other way round.
  if (dlg.form_.Options().empty()) {
    Box(core::Format(core::ResText(8407, "There are no options for driver '%s'.").c_str(), driver.c_str()),
        plat::MB_ICONINFORMATION);
    return true;
  }
  return dlg.exec() == QDialog::Accepted;
}

CDriverSettingsDlg::CDriverSettingsDlg(core::CProject& project, const make::DriverListEntry& entry, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(Q("Driver Settings - " + entry.name + " " + entry.description));
  auto* v = new QVBoxLayout(this);
  auto* list = WithId(new QTreeWidget(this), kIdList);
  SetupList(list, {{"Key", 100}, {"", 20}, {"Value", 150}}, false);
  v->addWidget(list);
  for (const auto& [key, value] :
       // file-io: CDriverSettingsDlg::CDriverSettingsDlg
       plat::GetProfileSection(project.GetFileName(), project.GetTarget() + "_DRV_" + entry.name)) {
    new QTreeWidgetItem(list, {Q(key), "=", Q(value)});
    // Counted so that Run can tell a driver without stored settings and show a message in place of
    // an empty list.
    ++keys;
  }
  list->resizeColumnToContents(0);
  list->resizeColumnToContents(1);
  auto* ok = WithId(new QPushButton("OK", this), kIdOk);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  v->addWidget(ok);
}

void CDriverSettingsDlg::Run(core::CProject& project, const make::DriverListEntry& entry, QWidget* parent) {
  CDriverSettingsDlg dlg(project, entry, parent);
  if (dlg.keys == 0) {
    Box(core::Format(core::ResText(8407, "There are no options for driver '%s'.").c_str(), entry.name.c_str()),
        plat::MB_ICONINFORMATION);
    return;
  }
  dlg.exec();
}

// ---- driver configuration window ----

CDrvCfgView::CDrvCfgView(core::CProject& project, QWidget* parent)
    : CConfigListView(kCmdInsertDriver, false, 8413,
                      {{"Insert Driver...", kCmdInsertDriver},
                       {nullptr, 0},
                       {"Delete", kCmdDelete},
                       {nullptr, 0},
                       {"Properties", kCmdProperties}},
                      parent),
      project_(project),
      list_(project) {
  SetupList(this, {{"Name", 120}, {"Number", 60}, {"Uses", 80}, {"Description", 170}}, true);
  KeepStartWidths();
  header()->setSectionsClickable(true);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // The list object is sorted, so rows and entries keep the same index. The -1 leaves nothing
    // selected, as the old row now holds another driver.
    list_.SortBy(column);
    Fill(-1);
  });
}

void CDrvCfgView::Load() {
  loaded_ = true;
  list_.Load();
  Fill(0);
}

void CDrvCfgView::Fill(int select) {
  clear();
  for (const make::DriverListEntry& e : list_.Entries()) AlignDriverRow(new QTreeWidgetItem(this, DriverRow(e)));
  if (select >= 0) SelectOnly(this, select);
  FitColumns();
}

const core::DriverScript* CDrvCfgView::Select() {
  CDriverSelectDlg dlg(this);
  // The pointer comes from core::FindDriverScript and not from the dialog's rows, so it can be
  // returned although dlg ends here.
  return dlg.exec() == QDialog::Accepted ? dlg.Chosen() : nullptr;
}

bool CDrvCfgView::Options(const std::string& driver) { return CDriverOptionsDlg::Run(project_, driver, this); }

void CDrvCfgView::Settings(const make::DriverListEntry& entry) { CDriverSettingsDlg::Run(project_, entry, this); }

bool CDrvCfgView::OnCommand(unsigned id) {
  const std::vector<int> sel = Selected();
  switch (id) {
    case kCmdInsertDriver: {
      // No place is passed, unlike in the IO window; the returned index says where the new driver
      // stands. During Add the list can call Select and Options of this view.
      const int at = list_.Add(*this);
      if (at >= 0) Fill(at);
      return true;
    }
    case kCmdProperties:
      if (sel.size() == 1) list_.Properties(sel.front(), *this);
      return true;
    case kCmdDelete:
      if (!sel.empty()) Fill(list_.Delete(sel));
      return true;
  }
  return PrintCommand(id) || SelectAllCommand(id);
}

bool CDrvCfgView::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id == kCmdCut || ui.id == kCmdCopy || ui.id == kCmdPaste) {
    // This window has no clipboard commands. They are answered as disabled rather than left
    // unanswered.
    ui.Enable(false);
    return true;
  }
  return CConfigListView::OnUpdateCommand(ui);
}

void CDrvCfgView::mouseDoubleClickEvent(QMouseEvent*) {
  // Goes by the selection and not by the place clicked: the first press of the double click has
  // already selected the row under it.
  Post(this, this, Selected().size() == 1 ? kCmdProperties : kCmdInsertDriver);
}

}  // namespace buildui
