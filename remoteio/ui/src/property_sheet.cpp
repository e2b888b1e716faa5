/*
 * Shows a modal dialog of tabbed pages that share OK, Cancel, Apply and Refresh buttons.
 * BuildSheet turns a plan into pages through the page registry and hands them to AddPage, and the
 * Open functions run the finished sheet. current_ is the page the sheet has activated, switching_
 * mutes tab signals the sheet causes itself, and ended_ stops further work once EndSheet has run.
 * Pages are initialised as they are added, but the start page is activated only at the first show.
 */
#include "remoteioui/property_sheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platui/widgets.h"
#include "remoteioui/commands.h"
#include "platui/ansi.h"

namespace rioui {

void CQJVSheetPage::SetModified(bool changed) {
  modified_ = changed;
  // sheet_ is set by AddPage, so a page may change its flag before it belongs to a sheet.
  if (sheet_) sheet_->UpdateButtons();
}

CQJVPropertySheet::CQJVPropertySheet(const QString& caption, QWidget* parent, int selectPage)
    : QDialog(parent), selectPage_(selectPage) {
  setWindowTitle(caption);
  setModal(true);
  tabs_ = new QTabWidget;
  platui::SetControlId(tabs_, kIdTabs);
  auto button = [](const QString& text, int id) {
    auto* b = new QPushButton(text);
    platui::SetControlId(b, id);
    b->setAutoDefault(false);
    return b;
  };
  ok_ = button("OK", kIdOk);
  cancel_ = button("Cancel", kIdCancel);
  apply_ = button("&Apply", kIdApply);
  refresh_ = button("Refresh", kIdRefresh);
  ok_->setDefault(true);
  // As wide as OK, at the tab control's left edge.
  refresh_->setFixedWidth(ok_->sizeHint().width());
  refresh_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(refresh_);
  row->addStretch();
  row->addWidget(ok_);
  row->addWidget(cancel_);
  row->addWidget(apply_);
  layout->addLayout(row);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  connect(refresh_, &QPushButton::clicked, this, [this] {
    if (CQJVSheetPage* p = ActivePage(); p && p->CanRefresh()) p->OnRefresh();
    UpdateButtons();
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { OnCurrentChanged(i); });
  // The pages decide at idle moments whether Refresh can be used.
  resize(540, 440);
  idle_ = new QTimer(this);
  idle_->setInterval(250);
  // Runs four times a second while the sheet is open, so CanRefresh and IsModified must stay cheap
  // and free of side effects.
  connect(idle_, &QTimer::timeout, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

void CQJVPropertySheet::AddPage(CQJVSheetPage* page) {
  if (!page) return;
  // Set before OnInitDialog, because a page may end the sheet from there.
  page->sheet_ = this;
  pages_.push_back(page);
  // Adding the first tab makes it current and emits currentChanged; the guard keeps that from
  // activating a page before the sheet is shown.
  switching_ = true;
  tabs_->addTab(page, page->Title());
  switching_ = false;
  page->OnInitDialog();
  UpdateButtons();
}

CQJVSheetPage* CQJVPropertySheet::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

// Until a page has been activated, the tab control's own index stands in.
int CQJVPropertySheet::ActiveIndex() const { return current_ >= 0 ? current_ : tabs_->currentIndex(); }

bool CQJVPropertySheet::SetActivePage(int index) {
  CQJVSheetPage* next = Page(index);
  if (!next) return false;
  if (index == current_) return true;
  // The page being left can veto the change, and nothing has been altered at that point.
  if (CQJVSheetPage* now = Page(current_); now && !now->OnKillActive()) return false;
  switching_ = true;
  tabs_->setCurrentIndex(index);
  switching_ = false;
  current_ = index;
  next->OnSetActive();
  UpdateButtons();
  return true;
}

void CQJVPropertySheet::OnCurrentChanged(int index) {
  if (switching_ || ended_) return;
  // A tab click: the shown page may refuse to be left.
  const int wanted = index;
  // The tab control has already switched when the signal arrives, so it is put back first.
  // SetActivePage then moves it again only if the old page agrees to be left.
  switching_ = true;
  tabs_->setCurrentIndex(current_);
  switching_ = false;
  SetActivePage(wanted);
}

void CQJVPropertySheet::SetShowRefresh(bool show) { refresh_->setVisible(show); }

void CQJVPropertySheet::UpdateButtons() {
  CQJVSheetPage* p = ActivePage();
  refresh_->setEnabled(p && p->CanRefresh());
  bool changed = false;
  for (CQJVSheetPage* page : pages_) changed = changed || page->IsModified();
  apply_->setEnabled(changed);
}

// Returns false as soon as a page refuses. Pages are applied in tab order, so those before the
// refusing one have already been applied; the refusing page is brought to the front.
bool CQJVPropertySheet::Apply() {
  if (CQJVSheetPage* p = ActivePage(); p && !p->OnKillActive()) return false;
  for (int i = 0; i < PageCount(); ++i) {
    if (!pages_[static_cast<std::size_t>(i)]->OnApply()) {
      SetActivePage(i);
      return false;
    }
  }
  UpdateButtons();
  return true;
}

void CQJVPropertySheet::RebuildPages() {
  for (CQJVSheetPage* p : pages_) p->OnInitDialog();
  UpdateButtons();
}

void CQJVPropertySheet::EndSheet(int result) {
  // Set before done(), so that later tab signals and a second reject() are ignored. The result is
  // a button id or a page's own code, not QDialog::Accepted.
  ended_ = true;
  idle_->stop();
  done(result);
}

void CQJVPropertySheet::OnOk() {
  if (Apply()) EndSheet(kIdOk);
}

// Escape and the window's close button also arrive here through QDialog, so pages get OnCancel on
// those ways out too.
void CQJVPropertySheet::reject() {
  if (ended_) return;
  for (CQJVSheetPage* p : pages_) p->OnCancel();
  EndSheet(kIdCancel);
}

void CQJVPropertySheet::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shownOnce_) return;
  shownOnce_ = true;
  idle_->start();
  // A start index outside the pages falls back to the first one.
  const int start = selectPage_ >= 0 && selectPage_ < PageCount() ? selectPage_ : 0;
  if (PageCount() > 0) SetActivePage(start);
}

int CQJVPropertySheet::exec() {
  // A page that found nothing to show ended the sheet while it was built.
  if (ended_) return result();
  return QDialog::exec();
}

std::unique_ptr<CQJVPropertySheet> BuildSheet(const rio::SheetPlan& plan, const SheetContext& context,
                                              QWidget* parent) {
  RegisterSheetPages();
  std::vector<CQJVSheetPage*> pages;
  // Each page that cannot be created before the start page moves the start down by one. With
  // startPage 2 and page 0 missing, the wanted page ends up at index 1.
  int start = plan.startPage;
  for (int i = 0; i < static_cast<int>(plan.pages.size()); ++i) {
    if (CQJVSheetPage* page = CreateSheetPage(plan.pages[static_cast<std::size_t>(i)], context, nullptr))
      pages.push_back(page);
    else if (i < plan.startPage)
      --start;
  }
  auto sheet = std::make_unique<CQJVPropertySheet>(platui::AnsiToQString(plan.caption), parent, start);
  for (CQJVSheetPage* page : pages) sheet->AddPage(page);
  return sheet;
}

namespace {

int RunSheet(const rio::SheetPlan& plan, SheetContext context, QWidget* parent) {
  std::unique_ptr<CQJVPropertySheet> sheet = BuildSheet(plan, context, parent);
  sheet->SetShowRefresh(plan.showRefresh);
  return RunDialog(*sheet);
}

}  // namespace

int OpenModuleProperties(QWidget* parent, rio::CQJVKonfDoc& doc, int slot, rio::CQJVLink* link) {
  auto plan = rio::ModuleSheet(doc, slot);
  // No plan for the slot means no sheet is opened, reported as -1.
  if (!plan) return -1;
  return RunSheet(*plan, {&doc, slot, doc.IsOnline(), link, -1}, parent);
}

int OpenSystemSettings(QWidget* parent, rio::CQJVKonfDoc& doc, rio::CQJVLink* link) {
  const rio::SheetPlan plan = rio::SystemSheet(doc);
  return RunSheet(plan, {&doc, -1, doc.IsOnline(), link, plan.masterIndex}, parent);
}

}  // namespace rioui
