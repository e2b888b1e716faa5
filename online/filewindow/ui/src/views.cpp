/*
 * Draws the file transfer window and the modal dialog of a folder transfer, and hands what the
 * user does to the models that carry it out. In the window, clicks, keys and drops call the model.
 * The model answers through its host, whose Changed leads to Refresh, and Refresh reads the
 * model's state back into the widgets. The folder transfer reports from a worker thread, so its
 * reports are queued to the dialog's thread. Both windows read one shared context, so SetContext
 * has to come before either is made. Two flags keep the list's own signals from the model while
 * code changes the rows.
 */
#include "filewindowui/views.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>

#include "filewindow/folder_run.h"
#include "filewindow/folder_transfer.h"
#include "filewindow/window.h"
#include "plat/resources.h"
#include "platui/context_menu.h"
#include "platui/icons.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace filewindowui {

namespace {

// Read when a view is built and when a folder transfer starts. A view that is already open keeps
// the title and connection it was built with.
Context g_context;

// The models hold ANSI text, so it is decoded here on its way to a widget. QStringToAnsi is the
// way back.
QString Q(const std::string& s) { return platui::AnsiToQString(s); }

// Bright green when on, dark green when off. The 12 pixel circle starts at 2,2 in the 16 pixel
// square, which leaves a clear margin for its outline.
QPixmap Light(bool on) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(on ? QColor(0, 200, 0) : QColor(0, 90, 0));
  g.setPen(Qt::black);
  g.drawEllipse(2, 2, 12, 12);
  return p;
}

// A closing of the frame after the current event: the MDI child, else the top window.
void CloseHolder(QWidget* w) {
  QPointer<QWidget> top = w;
  while (top && top->parentWidget() && !top->inherits("QMdiSubWindow")) top = top->parentWidget();
  // The request comes from a model that the view inside this frame owns. Closing at once could
  // destroy that model while its own method is still running. If the frame goes before the timer
  // fires, the pointer is null and nothing happens.
  QTimer::singleShot(0, [top] {
    if (top) top->close();
  });
}

}  // namespace

// Replaces the whole context. One without a connection function gives later windows an empty
// connection text.
void SetContext(Context c) { g_context = std::move(c); }

// ---- The folder transfer's dialog ---------------------------------------------------------------

// The worker sets the texts from its own thread: they are handed to the dialog's thread.
class CFileTransferDlg::Run : public filewindow::FolderView {
 public:
  // dlg_ is declared before run_ and so is set first. run_ takes this object as its view, and a
  // report needs dlg_ to post to.
  Run(CFileTransferDlg& d, std::string connection, std::string local, std::string remote, bool recurse, bool mirror)
      : dlg_(d), run_(*this, std::move(connection), std::move(local), std::move(remote), recurse, mirror) {}
  // The text is captured by value, because the caller's string may be gone by the time the
  // dialog's thread runs the lambda.
  void Status(const std::string& t) override { Post([t](CFileTransferDlg& d) { d.status->setText(Q(t)); }); }
  void Counter(int file, int files) override {
    Post([file, files](CFileTransferDlg& d) { d.counter->setText(QString("File %1 / %2").arg(file).arg(files)); });
  }
  void Detail(const std::string& t) override { Post([t](CFileTransferDlg& d) { d.detail->setText(Q(t)); }); }
  void Progress(int p) override { Post([p](CFileTransferDlg& d) { d.progress->setValue(p); }); }
  // Only success closes the dialog. After an error it stays open with its last texts until the
  // user cancels.
  void Ended(int error) override {
    Post([error](CFileTransferDlg& d) {
      if (error == 0) d.accept();
    });
  }
  filewindow::FolderRun& Model() { return run_; }

 private:
  template <class F>
  void Post(F f) {
    // The call is queued even when made on the dialog's own thread, so widgets are touched only
    // from the event loop and reports arrive in the order they were posted. f is copied and run
    // later, so it must own whatever it captures.
    QPointer<CFileTransferDlg> d(&dlg_);
    QMetaObject::invokeMethod(&dlg_, [d, f] {
      if (d) f(*d);
    }, Qt::QueuedConnection);
  }
  CFileTransferDlg& dlg_;
  filewindow::FolderRun run_;
};

CFileTransferDlg::CFileTransferDlg(std::string connection, std::string localRoot, std::string remoteRoot,
                                   bool recurse, bool mirror, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Filetransfer");
  status = new QLabel;
  counter = new QLabel;
  detail = new QLabel;
  progress = new QProgressBar;
  // QProgressBar ignores a value outside its range, so a report below 0 or above 100 leaves the
  // bar as it was.
  progress->setRange(0, 100);
  progress->setValue(0);
  cancel = new QPushButton("Cancel");
  platui::SetControlId(status, 1001);
  platui::SetControlId(counter, 1002);
  platui::SetControlId(detail, 1004);
  platui::SetControlId(progress, 1026);
  platui::SetControlId(cancel, 2);
  auto* v = new QVBoxLayout(this);
  // The widgets are made without a parent. Adding them to the layouts of this dialog makes them
  // its children, and it deletes them.
  for (QWidget* w : {static_cast<QWidget*>(status), static_cast<QWidget*>(counter),
                     static_cast<QWidget*>(progress), static_cast<QWidget*>(detail)})
    v->addWidget(w);
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(cancel);
  v->addLayout(h);
  setMinimumWidth(450);
  connect(cancel, &QPushButton::clicked, this, &CFileTransferDlg::reject);
  // Made last, when the labels and the bar that its reports write to exist. The run itself is
  // opened in exec.
  run_ = std::make_unique<Run>(*this, std::move(connection), std::move(localRoot), std::move(remoteRoot), recurse,
                               mirror);
}

// Finish is called on each way out. After Cancel it runs in reject, again in exec and once more
// here, so it has to bear repeated calls.
CFileTransferDlg::~CFileTransferDlg() {
  if (run_) run_->Model().Finish();
}

int CFileTransferDlg::exec() {
  // A code other than 0 means the run did not open. The dialog is shown all the same, with the
  // reason in its status line, and the user leaves it with Cancel.
  const int opened = run_->Model().Open(g_context.owner);
  if (opened != 0) status->setText(Q(filewindow::FolderText(opened)));
  // Reports posted since Open wait in the queue until this event loop runs them. A run that ends
  // at once therefore still closes the dialog, since its accept is delivered inside the loop.
  const int result = QDialog::exec();
  run_->Model().Finish();
  return result;
}

// The Cancel button, Escape and the closing of the window all lead here. The run is finished
// first, while the dialog and its labels still exist.
void CFileTransferDlg::reject() {
  run_->Model().Finish();
  QDialog::reject();
}

// ---- The window ---------------------------------------------------------------------------------

class FileWindowHostImpl : public filewindow::WindowHost {
 public:
  // Only the reference is kept. The view is still being constructed here, so nothing may be called
  // on it yet.
  explicit FileWindowHostImpl(CFileTransferView& view) : view_(view) {}
  bool Ask(const std::string& text) override {
    // Any answer but Yes counts as a refusal, including a closed box.
    return plat::MessageBox(text, "ZVK", plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
  }
  void Show(const std::string& text) override { plat::MessageBox(text, "ZVK", plat::MB_OK | plat::MB_ICONSTOP); }
  std::optional<std::string> SaveFile(const std::string& name, const std::string& folder) override {
    platui::FileDialogRequest r;
    r.kind = platui::FileDialogRequest::kSave;
    r.filter = "All Files (*.*)|*.*||";
    // With a folder the dialog starts on the joined path: "/tmp" and "A.DAT" give "/tmp/A.DAT".
    // Without one it gets the bare name.
    r.initial = folder.empty() ? name : (std::filesystem::path(folder) / name).string();
    r.flags = platui::kFdOverwritePrompt | platui::kFdPathMustExist | platui::kFdHideReadOnly | platui::kFdNoChangeDir;
    r.owner = &view_;
    std::string path;
    if (!platui::RunFileDialog(r, path)) return std::nullopt;
    return path;
  }
  // Gives one path at most, although the result is a list. A cancelled dialog gives an empty list.
  std::vector<std::string> OpenFiles(const std::string& folder) override {
    platui::FileDialogRequest r;
    r.kind = platui::FileDialogRequest::kOpen;
    r.filter = "All Files (*.*)|*.*||";
    r.initial = folder;
    r.flags = platui::kFdFileMustExist | platui::kFdHideReadOnly | platui::kFdNoChangeDir;
    r.owner = &view_;
    std::string path;
    if (!platui::RunFileDialog(r, path)) return {};
    return {path};
  }
  void TransferFolder(const std::string& pc, const std::string& controller) override {
    // Subfolders are included and mirroring is off. The dialog lives on the stack, which works
    // because exec returns only once it has closed. Its result is not passed on to the model.
    CFileTransferDlg d(g_context.connection ? g_context.connection() : std::string(), pc, controller, true, false,
                       &view_);
    d.exec();
  }
  void Changed() override { view_.Refresh(); }
  void CloseFrame() override { CloseHolder(&view_); }

 private:
  CFileTransferView& view_;
};

CFileTransferView::CFileTransferView(QWidget* parent)
    : QWidget(parent), host_(std::make_unique<FileWindowHostImpl>(*this)) {
  // Asked for once, so the title and the model work with the same connection text.
  const std::string connection = g_context.connection ? g_context.connection() : std::string();
  setWindowTitle(Q("ZVK File Transfer - [ONLINE " + connection + "]"));
  setAcceptDrops(true);

  auto* bar = new QToolBar;
  folders = new QComboBox;
  folders->setFixedWidth(200);
  folders->setToolTip("Change the directory of the controller");
  platui::SetControlId(folders, kIdFolders);
  bar->addWidget(folders);
  bar->setIconSize(QSize(18, 18));
  auto tool = [bar](const char* text, const char* tip, int id, const char* icon) {
    auto* b = new QToolButton;
    b->setText(text);
    // An empty tip falls back to the button's text, so New shows "New".
    b->setToolTip(*tip ? tip : text);
    platui::SetIcon(b, icon);
    b->setIconSize(QSize(18, 18));
    platui::SetControlId(b, id);
    bar->addWidget(b);
    return b;
  };
  parentDir = tool("Parent Dir", "Change to the parent directory of the controller", kIdParent, "go-up");
  newFolder = tool("New", "", kIdNew, "folder-new");
  bar->addSeparator();
  download = tool("Download", "Download a file from the PC to the controller", kIdDownload, "zvk-download");
  upload = tool("Upload", "Upload the selected file from the controller and save it on the PC", kIdUpload,
                "zvk-upload");
  remove = tool("Delete", "Delete the selected file in the controller", kIdDelete, "edit-delete");
  bar->addSeparator();
  stop = tool("Stop", "Stop the current transfer", kIdStop, "process-stop");
  refresh = tool("Refresh", "Refresh the directory listing", kIdRefresh, "view-refresh");
  bar->addSeparator();
  list = tool("List", "Switch to list view", kIdList, "view-list");
  details = tool("Details", "Switch to report view", kIdDetails, "zvk-view-details");
  list->setCheckable(true);
  details->setCheckable(true);
  details->setChecked(true);

  items = new QTreeWidget;
  platui::SetControlId(items, kIdItems);
  items->setColumnCount(3);
  items->setHeaderLabels({"Name", "Size", "Date"});
  items->setRootIsDecorated(false);
  items->setSelectionMode(QAbstractItemView::ExtendedSelection);
  items->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows are not edited by clicks, since a double click uploads. BeginNewFolder opens the triggers
  // for one entry and closeEditor shuts them again.
  items->setEditTriggers(QAbstractItemView::NoEditTriggers);
  items->setColumnWidth(0, 135);
  items->setColumnWidth(1, 135);
  items->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  items->header()->setSectionsClickable(true);

  selectedPane = new QLabel;
  totalPane = new QLabel;
  progress = new QProgressBar;
  light = new QLabel;
  platui::SetControlId(selectedPane, kIdSelectedPane);
  platui::SetControlId(totalPane, kIdTotalPane);
  platui::SetControlId(progress, kIdProgress);
  platui::SetControlId(light, kIdLight);
  progress->setRange(0, 100);
  progress->setTextVisible(false);
  progress->setFixedWidth(87);
  for (QLabel* l : {selectedPane, totalPane}) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Measures a typical text and clears it again. FitPanes uses the width as a lower limit, so the
  // pane does not jump as the digits grow.
  selectedPane->setText("Selected 00 file(s), 000000 byte(s)");
  selectedSample_ = selectedPane->sizeHint().width();
  selectedPane->clear();
  auto* status = new QHBoxLayout;
  statusRow_ = status;
  status->setContentsMargins(2, 0, 2, 2);
  status->addWidget(selectedPane);
  status->addWidget(totalPane, 1);
  status->addWidget(progress);
  status->addWidget(light);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addWidget(bar);
  v->addWidget(items, 1);
  v->addLayout(status);
  resize(560, 360);

  // Built after the widgets and before the connections, whose slots use model_ without a check.
  model_ = std::make_unique<filewindow::FileWindow>(*host_, g_context.owner, connection);

  // activated comes only from a choice by the user. Refilling the box in Refresh therefore does
  // not change the directory.
  connect(folders, &QComboBox::activated, this, [this](int i) { model_->ChangeDir(platui::QStringToAnsi(folders->itemText(i))); });
  connect(parentDir, &QToolButton::clicked, this, [this] { model_->ParentDir(); });
  connect(newFolder, &QToolButton::clicked, this, [this] { BeginNewFolder(); });
  connect(download, &QToolButton::clicked, this, [this] { model_->DownloadFiles(); });
  connect(upload, &QToolButton::clicked, this, [this] { model_->UploadSelection(); });
  connect(remove, &QToolButton::clicked, this, [this] { model_->DeleteSelection(); });
  connect(stop, &QToolButton::clicked, this, [this] { model_->Stop(); });
  connect(refresh, &QToolButton::clicked, this, [this] { model_->Refresh(); });
  // The click has already toggled the checkable button. Refresh sets both buttons from the hidden
  // columns again, so a second click on List leaves it checked.
  connect(list, &QToolButton::clicked, this, [this] {
    items->setColumnHidden(1, true);
    items->setColumnHidden(2, true);
    model_->SortAs(filewindow::Column::Name, true);
    Refresh();
  });
  connect(details, &QToolButton::clicked, this, [this] {
    items->setColumnHidden(1, false);
    items->setColumnHidden(2, false);
    Refresh();
  });
  // The column number is cast as it stands, so the order of filewindow::Column must match the
  // headers Name, Size, Date.
  connect(items->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { model_->SortBy(static_cast<filewindow::Column>(column)); });
  connect(items, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (filling_ || editing_) return;
    std::vector<std::size_t> rows;
    for (QTreeWidgetItem* i : items->selectedItems()) rows.push_back(static_cast<std::size_t>(items->indexOfTopLevelItem(i)));
    // selectedItems promises no order, so the rows are sorted. A row number is also the index into
    // the model's items, because FillItems adds them in that order.
    std::sort(rows.begin(), rows.end());
    model_->Select(rows);
  });
  connect(items, &QTreeWidget::itemDoubleClicked, this, [this] { model_->UploadSelection(); });
  items->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(items, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ListMenu(items->viewport()->mapToGlobal(at));
  });
  connect(items->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            if (!editing_) return;
            // Cleared before the Refresh below, which leaves the list alone while an edit is open.
            editing_ = false;
            QTreeWidgetItem* item = items->topLevelItem(items->topLevelItemCount() - 1);
            // The delegate commits the text before it closes the editor, so the item already holds
            // what was typed. " ABC " becomes "ABC" and makes that folder. Escape arrives as
            // RevertModelCache, gives an empty text and makes none.
            const std::string text = item && hint != QAbstractItemDelegate::RevertModelCache
                                         ? platui::QStringToAnsi(item->text(0).trimmed())
                                         : std::string();
            delete item;
            // Forces the next Refresh to rebuild the list. After a cancelled entry the model's
            // version may not have changed.
            shownVersion_ = ~0u;
            items->setEditTriggers(QAbstractItemView::NoEditTriggers);
            if (!text.empty()) model_->NewFolder(text);
            Refresh();
          });
  Refresh();
}

// Defined here, where the types behind both pointers are complete. Members are destroyed in
// reverse order, so the model goes while the host it refers to still exists.
CFileTransferView::~CFileTransferView() = default;

bool CFileTransferView::IsTransferRunning() const { return model_->IsTransferRunning(); }

void CFileTransferView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Opens the model on the first show only, not when a hidden window comes back. The timer lets
  // the show event finish before Open runs.
  if (initialised_) return;
  initialised_ = true;
  QPointer<CFileTransferView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->InitialUpdate();
  });
}

bool CFileTransferView::InitialUpdate() { return model_->Open(); }

void CFileTransferView::BeginNewFolder() {
  if (!model_->Idle() || editing_) return;
  // Set before the row is added and made current. The selection handler would otherwise report a
  // row to the model that the model does not have.
  editing_ = true;
  auto* item = new QTreeWidgetItem(items, QStringList{"New"});
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  items->setEditTriggers(QAbstractItemView::AllEditTriggers);
  items->setCurrentItem(item);
  items->editItem(item, 0);
}

void CFileTransferView::FillItems() {
  // Without the flag, clear would send the model an empty selection, and the selection restored
  // below would be lost.
  filling_ = true;
  items->clear();
  const auto& model = model_->Items();
  for (std::size_t r = 0; r < model.size(); ++r) {
    const auto& i = model[r];
    auto* row = new QTreeWidgetItem(items);
    row->setText(0, Q(i.name));
    row->setIcon(0, style()->standardIcon(i.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    if (!i.folder) {
      row->setText(1, QString::number(i.info.size));
      row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
      std::tm tm = i.info.Tm();
      char text[64];
      // mktime works out the weekday, which "%c" may print, and brings fields that are out of
      // range into range.
      std::mktime(&tm);
      std::strftime(text, sizeof text, "%c", &tm);
      row->setText(2, text);
    }
  }
  // The selection is restored by row number. A row past the end yields null and is skipped.
  for (std::size_t r : model_->Selection())
    if (QTreeWidgetItem* i = items->topLevelItem(static_cast<int>(r))) i->setSelected(true);
  items->resizeColumnToContents(2);
  filling_ = false;
}

void CFileTransferView::Refresh() {
  const bool idle = model_->Idle();
  // The list is rebuilt only when its entries changed: a selection change comes from the list itself.
  if (!editing_ && shownVersion_ != model_->ItemsVersion()) {
    shownVersion_ = model_->ItemsVersion();
    FillItems();
    filling_ = true;
    folders->clear();
    for (const auto& f : model_->Folders()) folders->addItem(Q(f));
    // findText gives -1 for a folder that is not in the list, and the box then shows no choice.
    folders->setCurrentIndex(folders->findText(Q(model_->FolderText())));
    filling_ = false;
  }
  const bool selected = !model_->Selection().empty();
  folders->setEnabled(idle);
  parentDir->setEnabled(model_->CanParentDir());
  download->setEnabled(idle);
  // Upload and Delete act on selected rows and need some. Download takes a file of the PC, so
  // being idle is enough.
  upload->setEnabled(idle && selected);
  remove->setEnabled(idle && selected);
  stop->setEnabled(model_->CanStop());
  refresh->setEnabled(idle);
  list->setChecked(items->isColumnHidden(1));
  details->setChecked(!items->isColumnHidden(1));
  selectedPane->setText(Q(model_->SelectedPane()));
  totalPane->setText(Q(model_->TotalPane()));
  progress->setVisible(model_->ProgressShown());
  progress->setValue(model_->ProgressPercent());
  light->setPixmap(Light(!idle));
  FitPanes();
}

void CFileTransferView::FitPanes() {
  selectedPane->setMinimumWidth(std::max(selectedSample_, selectedPane->sizeHint().width()));
  // The new texts count at once, not only once the layout's own request comes round.
  statusRow_->invalidate();
  // The width that is lacking: a layout that needs 600 in a view of 560 gives 40. At 0 or less
  // nothing changes, so the frame is widened here but not narrowed.
  const int need = layout()->totalMinimumSize().width() - width();
  if (need <= 0) return;
  // A window of its own grows by itself; a document window is widened within its area.
  QMdiSubWindow* frame = nullptr;
  for (QWidget* up = parentWidget(); up && !frame; up = up->parentWidget()) frame = qobject_cast<QMdiSubWindow*>(up);
  if (!frame || frame->isMaximized() || frame->isMinimized()) return;
  const QMdiArea* area = frame->mdiArea();
  const int room = area ? area->viewport()->width() : frame->width() + need;
  // Limited to the area's width: a frame of 570 lacking 40 wants 610, but in an area of 590 it
  // gets 590.
  const int wide = std::min(frame->width() + need, room);
  if (wide <= frame->width()) return;
  frame->resize(wide, frame->height());
  // A frame that now reaches past the right edge is moved left until it ends there. At 590 in an
  // area of 590 it moves to 0.
  if (area && frame->geometry().right() >= room) frame->move(std::max(0, room - wide), frame->y());
}

bool CFileTransferView::OnCommand(unsigned id) {
  if (id != kCmdSelectAll) return false;
  // This fires the list's selection signal, and that hands the rows to the model.
  items->selectAll();
  return true;
}

bool CFileTransferView::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id != kCmdSelectAll) return false;
  ui.Enable(items->selectionMode() == QAbstractItemView::ExtendedSelection);
  return true;
}

void CFileTransferView::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    // The keys call the model directly and bypass the buttons' enabled state, so refusing them
    // while busy or with nothing selected is left to the model.
    case Qt::Key_Insert: model_->DownloadFiles(); return;
    case Qt::Key_Delete: model_->DeleteSelection(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: model_->UploadSelection(); return;
    case Qt::Key_F10:
      // Shift+F10 asks for the list's menu; the window system makes no menu request of it here.
      if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier && focusWidget() == items) {
        // Without a current item, or with one that is not laid out, the rectangle is invalid and
        // the menu opens at the list's corner.
        const QRect r = items->visualItemRect(items->currentItem());
        ListMenu(items->viewport()->mapToGlobal(r.isValid() ? r.center() : QPoint(0, 0)));
        return;
      }
      QWidget::keyPressEvent(e);
      return;
    default: QWidget::keyPressEvent(e);
  }
}

void CFileTransferView::ListMenu(const QPoint& globalPos) {
  QMenu menu(this);
  const std::pair<QToolButton*, const char*> entries[] = {
      {download, "Download File"}, {upload, "Upload File"}, {remove, "Delete File"}, {refresh, "Refresh"},
      {stop, "Stop Transfer"}};
  for (const auto& [button, text] : entries) {
    QAction* a = menu.addAction(text);
    a->setEnabled(button->isEnabled());
    connect(a, &QAction::triggered, button, [b = QPointer<QToolButton>(button)] {
      // The state can change while the menu is open, so it is checked again. Going through click
      // keeps the menu and the toolbar on one path.
      if (b && b->isEnabled()) b->click();
    });
  }
  platui::ExecContextMenu(menu, globalPos);
}

void CFileTransferView::dragEnterEvent(QDragEnterEvent* e) {
  // Any kind of URL is let in here. dropEvent then keeps only the local files, so a drop of web
  // links hands the model an empty list.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CFileTransferView::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());  // not text: a path for the file system
  // A drop while another operation runs is ignored.
  if (model_->Idle()) model_->Drop(paths);
  // Accepted even when the drop was ignored because an operation is running.
  e->acceptProposedAction();
}

}  // namespace filewindowui
