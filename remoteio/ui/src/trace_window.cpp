/*
 * Shows the terminal's trace memory in one modeless window and keeps it up to date. A timer starts
 * a background read, whose replies come back as messages to hwnd_; Refresh runs an upload in the
 * foreground instead. Both ways end in TakeResult, which stores the data in the document, and
 * FillList, which rebuilds the view from it. Sort order and update speed live in shared settings,
 * so they outlast the window.
 */
#include "remoteioui/trace_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "panelui/views.h"
#include "plat/resources.h"
#include "platui/widgets.h"
#include "remoteio/download.h"
#include "remoteio/hidden_upload.h"
#include "remoteio/link.h"
#include "remoteioui/commands.h"
#include "remoteioui/dialogs.h"
#include "remoteioui/online_view.h"
#include "remoteioui/property_sheet.h"
#include "remoteioui/sheet_page.h"
#include "platui/ansi.h"

namespace rioui {
namespace {

// The one open window, or null. It is returned by reference so that opening, closing and
// destruction can all change it.
CQJVTraceDlg*& Current() {
  static CQJVTraceDlg* dlg = nullptr;
  return dlg;
}

rio::SheetPlan SettingsPlan() {
  rio::SheetPlan plan;
  plan.caption = "QJV System Settings";
  plan.pages = {rio::SheetPage::TraceParameters};
  plan.showRefresh = true;
  return plan;
}

QPushButton* Button(const char* text, int id) {
  auto* b = new QPushButton(text);
  b->setAutoDefault(false);
  platui::SetControlId(b, id);
  return b;
}

constexpr std::uint32_t kTraceBits = 1u << rio::kTraceUploadBit;

}  // namespace

CQJVTraceDlg* CQJVTraceDlg::Instance() { return Current(); }

// The document and environment count only when the window is created. If one is already open, it
// is brought to the front and the arguments are ignored.
CQJVTraceDlg* CQJVTraceDlg::Open(rio::CQJVKonfDoc& doc, const OnlineEnvironment& env, QWidget* parent) {
  if (!Current()) Current() = new CQJVTraceDlg(doc, env, parent);
  CQJVTraceDlg* d = Current();
  d->show();
  d->raise();
  d->activateWindow();
  return d;
}

void CQJVTraceDlg::CloseInstance() {
  // Deletes at once, unlike reject(); the destructor clears the pointer.
  if (CQJVTraceDlg* d = Current()) delete d;
}

CQJVTraceDlg::CQJVTraceDlg(rio::CQJVKonfDoc& doc, const OnlineEnvironment& env, QWidget* parent)
    : QDialog(parent, Qt::Window), doc_(doc), env_(env) {
  setModal(false);
  const std::string caption = "Trace-Memory";
  setWindowTitle(platui::AnsiToQString(env_.onlineTitle ? env_.onlineTitle(caption) : caption));
  // Fetches the text for a diagnosis code from the terminal. Without a link, or when the upload
  // fails, the text is empty.
  texts_ = rio::TraceTexts([this](int code) {
    auto r = env_.link ? RunUpload(this, *env_.link, 1u << 15, -1, 0, code) : std::nullopt;
    return r ? r->errorText : std::string();
  });

  list_ = new QTreeWidget;
  platui::SetControlId(list_, kIdList);
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->setColumnCount(rio::kTraceColumns);
  list_->setHeaderLabels({"", "Time", "Module", "Channel", "Diagnosis"});
  list_->header()->setSectionsClickable(true);
  // Widths are given in characters: at an average width of 7 pixels, the 12 characters of the time
  // column come to 96.
  const int w = list_->fontMetrics().averageCharWidth() + 1;
  const int widths[] = {3, 12, 7, 7, 12};
  for (int c = 0; c < rio::kTraceColumns; ++c) list_->setColumnWidth(c, widths[c] * w);
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int c) {
    rio::TraceSettings::Shared().ClickColumn(c);
    FillList();
  });
  empty_ = new QLabel("No trace entries available.");
  empty_->setAlignment(Qt::AlignCenter);
  stack_ = new QStackedWidget;
  stack_->addWidget(list_);
  stack_->addWidget(empty_);

  full_ = new QCheckBox("Memory full/Overflow");
  stopped_ = new QCheckBox("Trace stopped");
  platui::SetControlId(full_, kIdFull);
  platui::SetControlId(stopped_, kIdStopped);
  // The boxes only show the status: a click gives the focus back to the list.
  for (QCheckBox* b : {full_, stopped_})
    connect(b, &QCheckBox::clicked, this, [this] {
      // Qt has already toggled the box by now, so its state is set again from the document.
      ShowBoxes();
      list_->setFocus();
    });
  auto* nowLabel = new QLabel("Now:");
  platui::SetControlId(nowLabel, kIdNowLabel);
  now_ = new QLineEdit;
  now_->setReadOnly(true);
  platui::SetControlId(now_, kIdNow);
  QPushButton* speed = Button("Update Speed", kIdUpdateSpeed);
  speed->setToolTip("Update Speed");
  QPushButton* refresh = Button("Refresh", kIdRefresh);
  QPushButton* clear = Button("Clear", kIdClear);
  QPushButton* settings = Button("Settings...", kIdSettings);
  QPushButton* close = Button("Close", kIdClose);
  // The button waits for a Trace Parameters page to be there.
  RegisterSheetPages();
  {
    // Creates a page only to see whether a factory exists, then discards it. It never joins a
    // sheet, so its OnInitDialog does not run.
    std::unique_ptr<CQJVSheetPage> probe(
        CreateSheetPage(rio::SheetPage::TraceParameters, {&doc_, -1, true, env_.link, -1}, nullptr));
    settings->setEnabled(probe != nullptr);
  }

  auto* top = new QHBoxLayout;
  top->addWidget(full_);
  top->addWidget(stopped_);
  top->addStretch();
  top->addWidget(nowLabel);
  top->addWidget(now_);
  top->addWidget(speed);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(refresh);
  bottom->addWidget(clear);
  bottom->addWidget(settings);
  bottom->addStretch();
  bottom->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(stack_, 1);
  layout->addLayout(bottom);
  resize(640, 360);

  connect(refresh, &QPushButton::clicked, this, [this] { RefreshFromTerminal(); });
  connect(clear, &QPushButton::clicked, this, [this] { ClearMemory(); });
  connect(settings, &QPushButton::clicked, this, [this] { OpenSettings(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  connect(speed, &QPushButton::clicked, this, [this] {
    rio::TraceSettings& s = rio::TraceSettings::Shared();
    panelui::CUpdateSpeedDlg d(static_cast<int>(s.speedMs), nullptr, this);
    // A new speed is used when the timer is next started, at the end of OnTimer; the wait already
    // running is not shortened.
    if (d.exec() == QDialog::Accepted && d.Interval() > 0) s.speedMs = static_cast<unsigned>(d.Interval());
  });

  // The target must exist before the timer starts, since timer messages and background replies are
  // delivered to it.
  hwnd_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  // Shows what the document already holds, which remains on view if the following upload fails.
  FillList();
  RefreshFromTerminal();
  timer_.StartForWindow(rio::TraceSettings::Shared().speedMs, hwnd_, 0);
}

// The timer and the background read both use hwnd_, so they are ended before the target is
// destroyed.
CQJVTraceDlg::~CQJVTraceDlg() {
  timer_.Stop();
  background_.reset();
  plat::DestroyWindowTarget(hwnd_);
  if (Current() == this) Current() = nullptr;
}

void CQJVTraceDlg::reject() {
  timer_.Stop();
  background_.reset();
  hide();
  // The window goes after its own close has run.
  Current() = nullptr;
  deleteLater();
}

plat::LRESULT CQJVTraceDlg::OnMessage(const plat::Message& m) {
  if (m.msg == CDeltaTimer::TimerMessage()) {
    if (m.wParam == 0) OnTimer();
    return 0;
  }
  if (env_.link && static_cast<int>(m.msg) == env_.link->ReplyMessage()) {
    // The user's sequence has the link: the background read ends without sending again.
    if (background_ && env_.link->HeldForUser()) background_.reset();
    if (!background_) {
      // A reply that no read is waiting for still has to be disposed of.
      rio::DropReply(m.wParam, static_cast<long>(m.lParam));
    } else if (background_->OnReply(m.wParam, static_cast<long>(m.lParam))) {
      if (background_->Succeeded()) {
        TakeResult(background_->Result());
        FillList();
      }
      background_.reset();
    }
  }
  return 0;
}

// Starts a read only if the window is not minimized, no earlier read is pending and the user's own
// sequence does not hold the link. A skipped read is not made up for; the next tick tries again.
void CQJVTraceDlg::OnTimer() {
  if (!isMinimized() && !background_ && env_.link && !env_.link->HeldForUser()) {
    background_ = std::make_unique<rio::HiddenUpload>(*env_.link, hwnd_, kTraceBits, -1);
    if (!background_->Start()) background_.reset();
  }
  // Started anew on each tick, even when no read was begun, or updating would stop.
  timer_.StartForWindow(rio::TraceSettings::Shared().speedMs, hwnd_, 0);
}

void CQJVTraceDlg::TakeResult(rio::UploadResult& r) {
  doc_.traceStatus = r.traceStatus;
  doc_.systemTime = r.time;
  // Moves the entries out of the result, so r.trace must not be used afterwards. Callers follow
  // with FillList, because the rows shown still belong to the old entries.
  doc_.traceEntries = std::move(r.trace);
}

void CQJVTraceDlg::RefreshFromTerminal() {
  if (!env_.link) return;
  // A failed or cancelled upload gives no result, and the document and list stay as they are.
  if (auto r = RunUpload(this, *env_.link, kTraceBits, -1)) {
    TakeResult(*r);
    FillList();
    list_->setFocus();
  }
}

void CQJVTraceDlg::ClearMemory() {
  if (plat::MessageBox("Do you want to delete all trace entries?", "ZVK", plat::MB_YESNO | plat::MB_ICONQUESTION) !=
      plat::IDYES)
    return;
  // The document is cleared only after the download to the terminal has succeeded, so the list
  // does not go empty while entries remain there.
  if (!env_.link || !RunDownload(this, *env_.link, [](rio::DownloadSequence& d) {
        d.flags = kTraceBits;
        d.slot = -1;
      }))
    return;
  rio::TraceCleared(doc_);
  FillList();
  list_->setFocus();
}

void CQJVTraceDlg::OpenSettings() {
  std::unique_ptr<CQJVPropertySheet> sheet = BuildSheet(SettingsPlan(), {&doc_, -1, true, env_.link, -1}, this);
  // No page could be created, so there is nothing to show.
  if (sheet->PageCount() == 0) return;
  // BuildSheet does not act on the plan's showRefresh, so it is set here.
  sheet->SetShowRefresh(true);
  RunDialog(*sheet);
}

// A box is enabled only while its condition holds, so an inactive one appears greyed and
// unchecked.
void CQJVTraceDlg::ShowBoxes() {
  const bool full = rio::TraceMemoryFull(doc_.traceStatus), stopped = rio::TraceStopped(doc_.traceStatus);
  full_->setChecked(full);
  full_->setEnabled(full);
  stopped_->setChecked(stopped);
  stopped_->setEnabled(stopped);
}

void CQJVTraceDlg::FillList() {
  now_->setText(platui::AnsiToQString(rio::TraceNowText(doc_)));
  ShowBoxes();
  const rio::TraceSettings& s = rio::TraceSettings::Shared();
  list_->clear();
  const QPalette pal = palette();
  // TraceOrder returns positions in traceEntries, so sorting leaves the document's own order
  // alone.
  for (std::size_t i : rio::TraceOrder(doc_.traceEntries, s.sortColumn, s.ascending)) {
    const rio::TraceEntry& e = doc_.traceEntries[i];
    auto* item = new QTreeWidgetItem(list_);
    item->setData(0, Qt::UserRole, e.index);
    for (int c = 0; c < rio::kTraceColumns; ++c)
      item->setText(c, platui::AnsiToQString(texts_.Cell(e, c, s.sortColumn == rio::kTraceNumber)));
    item->setIcon(0, StateIcon(rio::TraceStateImage(e.values[8])));
    if (rio::TraceRowShaded(e, s.sortColumn)) {
      for (int c = 0; c < rio::kTraceColumns; ++c) {
        item->setForeground(c, pal.color(QPalette::ToolTipBase));
        item->setBackground(c, pal.color(QPalette::ToolTipText));
      }
    }
  }
  // Only draws the arrow: the tree's own sorting is not switched on, and the rows were inserted in
  // order.
  list_->header()->setSortIndicatorShown(true);
  list_->header()->setSortIndicator(s.sortColumn, s.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  // With no rows the columns keep their present widths instead of shrinking to nothing.
  if (list_->topLevelItemCount() > 0)
    for (int c = 0; c < rio::kTraceColumns; ++c) list_->resizeColumnToContents(c);
  list_->clearSelection();
  // An empty list is replaced by the notice. The cast gives both branches a common type, which a
  // tree and a label pointer do not have by themselves.
  stack_->setCurrentWidget(list_->topLevelItemCount() > 0 ? static_cast<QWidget*>(list_) : empty_);
}

}  // namespace rioui
