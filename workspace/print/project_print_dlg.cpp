/*
 * Takes a print command from the user to the finished job. RunProjectPrint sets the page margins,
 * gets the section flags from the Print Project dialog or from a part name, asks for a printer and
 * hands both to PrintProjectJob. The dialog copies values between its check boxes and
 * ProjectPrintModel, which decides whether OK must first wait for a make; the end of that make is
 * posted to a window target and runs accept again. While the job prints, the page engine reaches
 * the abort dialog through three callbacks that share one guarded pointer.
 */
#include "project_print_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app.h"
#include "core/print.h"
#include "core/project.h"
#include "core/services.h"
#include "core/settings.h"
#include "main_frame.h"
#include "make/make.h"
#include "platui/printer.h"

namespace ws {

namespace {

QPushButton* Button(const char* text, int id, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::number(id));
  return b;
}

// The pointer turns null by itself when the dialog is deleted, and Cancel deletes it in the middle
// of a job. Each callback tests it, so a page reported after Cancel finds no dialog and is simply
// not shown.
QPointer<CPrintAbortDlg>& AbortDlg() {
  static QPointer<CPrintAbortDlg> d;
  return d;
}

void InstallAbortDialog() {
  core::PrintAbortUi ui;
  ui.open = [] {
    QWidget* owner = GetApp().Frame();
    auto* d = new CPrintAbortDlg(owner);
    d->setAttribute(Qt::WA_DeleteOnClose);
    AbortDlg() = d;
    d->show();
    // Lets the dialog paint before the job takes over the thread.
    QCoreApplication::processEvents();
  };
  // The thread's messages stay alive while the job prints (the dialog keeps other input out).
  ui.pump = [](unsigned page) {
    if (AbortDlg()) AbortDlg()->SetPage(page);
    QCoreApplication::processEvents();
    plat::PumpPending();
  };
  ui.close = [] {
    if (AbortDlg()) AbortDlg()->close();
    AbortDlg() = nullptr;
  };
  core::SetPrintAbortUi(std::move(ui));
}

// A command line printer that does not open falls through to the printer dialog. A null result
// makes RunProjectPrint stop before anything is printed.
std::unique_ptr<plat::PrintDevice> ChoosePrinter() {
  const std::string& named = Printout().commandLinePrinter;
  if (!named.empty())
    if (auto dc = platui::OpenNamedPrinter(named)) return dc;
  return platui::RunPrintDialog(GetApp().Frame(), true);
}

}  // namespace

CProjectPrintDlg::CProjectPrintDlg(ProjectPrintModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("433");
  setWindowTitle("Print Project");
  auto* grid = new QGridLayout;
  int row = 0;
  for (int s = 0; s < kSecCount; ++s) {
    const PrintCheck& c = PrintCheckOf(s);
    // A section without a check box gets no entry in boxes_, so Show and Take pass over it and its
    // flag stays as the model has it.
    if (c.id == 0) continue;
    auto* box = new QCheckBox(c.text, this);
    box->setObjectName(QString::number(c.id));
    boxes_[s] = box;
    // Fills columns of six from top to bottom: the seventh box has row 6 and lands in grid row 0
    // of column 1.
    grid->addWidget(box, row % 6, row / 6);
    ++row;
  }
  ok_ = Button("OK", 1, this);
  ok_->setDefault(true);
  auto* cancel = Button("Cancel", 2, this);
  auto* all = Button("Select All", kIdPrintSelectAll, this);
  auto* none = Button("Deselect All", kIdPrintDeselectAll, this);
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(all, &QPushButton::clicked, this, [this] {
    model_.SelectAll();
    Show();
  });
  connect(none, &QPushButton::clicked, this, [this] {
    model_.DeselectAll();
    Show();
  });
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {ok_, cancel, all, none}) buttons->addWidget(b);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(buttons);
  // The make's end comes back as OK on the platform queue.
  QPointer<CProjectPrintDlg> self(this);
  target_ = plat::CreateWindowTarget([self](const plat::Message& m) -> plat::LRESULT {
    // A message may arrive when the dialog is already gone, hence the test of self.
    if (self && m.msg == plat::WM_COMMAND && m.wParam == 1) self->accept();
    return 0;
  });
  Show();
}

CProjectPrintDlg::~CProjectPrintDlg() { plat::DestroyWindowTarget(target_); }

void CProjectPrintDlg::Show() {
  for (auto& [s, box] : boxes_) {
    box->setChecked(model_.Value(s) != 0);
    box->setEnabled(!model_.Waiting() && (s != kSecStrings || model_.StringsEnabled()));
  }
  ok_->setEnabled(!model_.Waiting());
}

void CProjectPrintDlg::Take() {
  for (auto& [s, box] : boxes_) model_.SetValue(s, box->isChecked());
}

// Can run twice for one printout: from the OK button, and again from the posted message when the
// make has ended. The boxes are read only while the model is not waiting, so the values taken by
// the first OK hold during the make.
void CProjectPrintDlg::accept() {
  if (!model_.Waiting()) Take();
  // The callback carries the handle by value and no pointer to the dialog.
  const plat::HWND target = target_;
  auto r = model_.OnOK([target] { plat::PostMessage(target, plat::WM_COMMAND, 1, 0); });
  Show();
  if (r == ProjectPrintModel::Ok::kWait) return;
  if (r == ProjectPrintModel::Ok::kAccept) QDialog::accept();
  else QDialog::reject();
}

CPrintAbortDlg::CPrintAbortDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("434");
  setWindowTitle("Abort Printing");
  // Nothing else may change the project while the job prints.
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Printing in progress...", this));
  progress_ = new QLabel(this);
  progress_->setObjectName("progress");
  layout->addWidget(progress_);
  auto* cancel = Button("Cancel", kIdAbortCancel, this);
  layout->addWidget(cancel);
  connect(cancel, &QPushButton::clicked, this, [this] {
    core::PrintCancel();
    // Closing also deletes the dialog, since InstallAbortDialog set WA_DeleteOnClose.
    close();
  });
}

void CPrintAbortDlg::SetPage(unsigned page) { progress_->setText(QString("Page %1").arg(page)); }

void RunProjectPrint(const char* part) {
  if (!core::IsProjectOpen() || core::PrintIsBusy()) return;
  core::CProject& project = core::GetProject();
  core::PrintInvalidateMetrics();
  core::Rect mm;
  core::ProgramSettings(core::App().settingsFile()).GetPrintMargins(mm);
  // The engine gets ten times the stored value: a margin of 20 is passed as 200.
  core::PrintSetMargins(static_cast<int>(mm.left * 10), static_cast<int>(mm.right * 10),
                        static_cast<int>(mm.top * 10), static_cast<int>(mm.bottom * 10));
  PrintFlags flags;
  if (!part || !*part) {
    ProjectPrintModel model(project);
    CProjectPrintDlg dlg(model, GetApp().Frame());
    if (dlg.exec() != QDialog::Accepted) return;
    flags = model.Flags();
    // The dialog chooses sections, so a single module left in the flags must not narrow the job.
    flags.single = false;
  } else {
    auto f = FlagsForPart(part);
    if (!f) return;
    flags = *f;
  }
  auto dc = ChoosePrinter();
  if (!dc) return;
  InstallAbortDialog();
  PrintProjectJob(flags, std::move(dc));
  if (QWidget* frame = GetApp().Frame()) frame->update();
}

}  // namespace ws
