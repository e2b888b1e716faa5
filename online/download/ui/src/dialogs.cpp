/*
 * Builds the window's controls and message target, then the interface, engine, services and model
 * that the work needs. The first show asks the model whether to start and posts IDOK; OnOK then
 * ends the window, posts IDCANCEL or leaves it open for later messages. Status and progress come
 * in through OnMessage. Once ending_ is set, further OK and Cancel requests are dropped. A worker
 * that outlasts the wait takes the interface, engine and services with it into a Leftover.
 */
#include "download/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "make/output.h"
#include "core/project.h"
#include "core/services.h"
#include "download/ftp_engine.h"
#include "download/project_services.h"
#include "download/window_model.h"
#include "download/windows.h"
#include "onlineaccess/interface_ci.h"
#include "plat/resources.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace download {

CDownloadDlg::CDownloadDlg(bool update, QWidget* parent) : QDialog(parent), update_(update) {
  setWindowTitle(update ? "Update" : "Download");
  progress_ = new QProgressBar;
  progress_->setRange(0, 100);
  progress_->setValue(0);
  status_ = new QLabel("object");
  percent_ = new QLabel;
  cancel_ = new QPushButton("Cancel");
  platui::SetControlId(progress_, kIdProgress);
  platui::SetControlId(status_, kIdStatus);
  platui::SetControlId(percent_, kIdPercent);
  platui::SetControlId(cancel_, kIdCancel);
  auto* row = new QHBoxLayout;
  row->addWidget(status_, 1);
  row->addWidget(percent_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(progress_);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });

  hwnd_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  const WindowContext& c = GetWindowContext();
  // Without an owner in the context the window's own handle serves, so the message target has to
  // exist by now.
  ci_ = std::make_unique<CInterfaceCI>(c.owner != 0 ? c.owner : hwnd_, c.connection ? c.connection() : std::string());
  // The file transfer engine of the program, unless the application hands the window another.
  if (c.engine) engine_ = c.engine();
  // The services take the interface and engine by reference, so both are made first and must
  // outlive them.
  services_ = std::make_unique<ProjectServices>(
      update, *ci_, engine_ ? *engine_ : FileTransferEngine(), hwnd_, [](const std::string& text, bool bold) { make::Print(text, bold); },
      [](const std::string& text, unsigned flags) { return core::App().messageBox(text, flags); });
  statusMessage_ = services_->StatusMessage();
  const core::CProject& p = core::GetProject();
  model_ = std::make_unique<WindowModel>(update, p.GetName(), p.GetTarget(), *services_);
  model_->SetWorkerWaitLimit(c.workerWaitMs);
}

// No message reaches this object once it goes; the services end the worker before the engine and
// the interface it uses are freed, unless it outlived the end report's wait.
CDownloadDlg::~CDownloadDlg() {
  plat::DestroyWindowTarget(hwnd_);
  // After an end report that handed the worker over, services_ is null, and both this wait and the
  // handover below do nothing.
  if (services_ && services_->WorkerRunning()) {
    services_->CancelWorker();
    services_->WaitForWorker(GetWindowContext().workerWaitMs);
  }
  LeaveRunningWorker();
}

namespace {
// What a worker that outlived its window still uses, freed on this thread once it has ended.
struct Leftover {
  std::unique_ptr<CInterfaceCI> ci;
  std::unique_ptr<TransferEngine> engine;
  std::unique_ptr<ProjectServices> services;
};
}  // namespace

void CDownloadDlg::LeaveRunningWorker() {
  if (!services_ || !services_->WorkerRunning()) return;
  auto left = std::make_shared<Leftover>();
  // Moving the pointers leaves the objects where they are, so references to them stay valid;
  // engine_ is null when the program's own engine is in use.
  left->ci = std::move(ci_);
  left->engine = std::move(engine_);
  left->services = std::move(services_);
  // The timer has no parent, so it survives the window; its lambda keeps the Leftover alive and
  // looks every 100 ms whether the worker has ended.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, left] {
    if (left->services->WorkerRunning()) return;
    timer->stop();
    // The services join the ended worker before the engine and the interface go.
    left->services.reset();
    left->engine.reset();
    left->ci.reset();
    // Deletion is deferred because this lambda, which the timer's connection owns, is still
    // running.
    timer->deleteLater();
  });
  timer->start(100);
}

bool CDownloadDlg::WorkerRunning() const { return services_ && services_->WorkerRunning(); }

void CDownloadDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window hidden and shown again gets another show event; the work must not start twice.
  if (initialised_) return;
  initialised_ = true;
  const bool start = model_->OnInit();
  progress_->setValue(0);
  status_->setText(platui::AnsiToQString(model_->Status()));
  if (start) {
    plat::PostMessage(hwnd_, plat::WM_COMMAND, plat::IDOK, 0);
  } else {
    ending_ = true;
    // Queued, so the show completes and exec() enters its loop before the window ends with -1;
    // ending_ keeps a Cancel in between from reporting.
    QMetaObject::invokeMethod(this, [this] { done(-1); }, Qt::QueuedConnection);
  }
}

// The base version would close the window without the end report.
void CDownloadDlg::reject() { OnCancel(); }

plat::LRESULT CDownloadDlg::OnMessage(const plat::Message& m) {
  if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDOK)) {
    OnOK();
  } else if (m.msg == plat::WM_COMMAND && m.wParam == static_cast<plat::WPARAM>(plat::IDCANCEL)) {
    OnCancel();
  } else if (m.msg == statusMessage_ && services_) {
    // The text is fetched on arrival, so one replaced before this runs is never shown.
    status_->setText(platui::AnsiToQString(services_->StatusText()));
  } else if (m.msg == FtpProgressMessage()) {
    // The percentage travels in wParam: 42 sets the bar to 42 and the label to "42 %".
    const int percent = static_cast<int>(m.wParam);
    progress_->setValue(percent);
    percent_->setText(QString::number(percent) + " %");
  }
  return 0;
}

void CDownloadDlg::OnOK() {
  // An IDOK still queued when the window begins to end must not start work.
  if (ending_) return;
  switch (model_->OnOK()) {
    case WindowModel::Outcome::Closed:
      ending_ = true;
      done(plat::IDOK);
      break;
    case WindowModel::Outcome::Cancelled:
      // ending_ stays false here, or OnCancel would return without reporting.
      plat::PostMessage(hwnd_, plat::WM_COMMAND, plat::IDCANCEL, 0);
      break;
    case WindowModel::Outcome::WaitingForMake:
    case WindowModel::Outcome::Running:
      break;
  }
}

// The end report runs once, whether Cancel, the worker's last post or a failed check asks first.
void CDownloadDlg::OnCancel() {
  if (ending_) return;
  ending_ = true;
  cancel_->setEnabled(false);
  reported_ = model_->OnCancel();
  // Must follow the report, which waits for the worker up to the limit given to the model; a
  // worker still running then is handed over.
  LeaveRunningWorker();
  done(plat::IDCANCEL);
}

}  // namespace download
