/*
 * Shows a fetch's progress in a modal dialog by polling it. exec() queues the start of the fetch,
 * then a timer copies its percentage to the bar and label until it is done. Result 0 closes the
 * dialog as accepted, another result or Cancel as rejected. The fetch is held by reference and
 * must outlive the dialog.
 */
#include "uploadui/upload_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platui/widgets.h"
#include "upload/upload.h"
#include "platui/ansi.h"

namespace uploadui {

CUploadSourceDlg::CUploadSourceDlg(upload::SourceFetch& fetch, QWidget* parent) : QDialog(parent), fetch_(fetch) {
  setWindowTitle("Upload Source");
  file = new QLabel(platui::AnsiToQString(fetch.ControllerFile()));
  percent = new QLabel("0 %");
  progress = new QProgressBar;
  progress->setRange(0, 100);
  progress->setValue(0);
  progress->setTextVisible(false);
  cancel = new QPushButton("Cancel");
  platui::SetControlId(file, 1107);
  platui::SetControlId(percent, 1106);
  platui::SetControlId(progress, 1105);
  platui::SetControlId(cancel, 2);
  auto* v = new QVBoxLayout(this);
  v->addWidget(file);
  auto* h = new QHBoxLayout;
  h->addWidget(progress, 1);
  h->addWidget(percent);
  v->addLayout(h);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(cancel);
  v->addLayout(b);
  setMinimumWidth(320);
  connect(cancel, &QPushButton::clicked, this, &CUploadSourceDlg::reject);
}

int CUploadSourceDlg::exec() {
  QTimer poll;
  connect(&poll, &QTimer::timeout, this, [this] { Poll(); });
  poll.start(20);
  // The zero delay holds the start back until QDialog::exec() runs its event loop, so a fetch done
  // at once can still end that loop.
  QTimer::singleShot(0, this, [this] {
    fetch_.Start();
    Poll();
  });
  return QDialog::exec();
}

void CUploadSourceDlg::Poll() {
  progress->setValue(fetch_.Percent());
  percent->setText(QString("%1 %").arg(fetch_.Percent()));
  // The base reject() is called because the override would cancel a fetch that has already ended.
  if (fetch_.Done()) fetch_.Result() == 0 ? accept() : QDialog::reject();
}

void CUploadSourceDlg::reject() {
  fetch_.Cancel();
  QDialog::reject();
}

}  // namespace uploadui
