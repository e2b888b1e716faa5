/*
 * Builds the progress, default settings, comparison and report dialogs over their models. The
 * progress dialog starts its sequence when first shown; replies from the link arrive at a message
 * target, go to the sequence, and Sync then copies the model's state to the widgets and closes the
 * window once there is a result. The comparison dialog keeps its check marks in step with the rows
 * and changes the document on Apply, while its report opens as a further modal dialog above it.
 */
#include "remoteioui/dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "plat/messages.h"
#include "platui/widgets.h"
#include "remoteio/link.h"
#include "platui/ansi.h"

namespace rioui {
namespace {

QString Q(const std::string& s) { return platui::AnsiToQString(s); }

QCheckBox* Check(const char* text, int id) {
  auto* c = new QCheckBox(text);
  // Boxes start checked, so accepting a dialog untouched chooses everything it offers.
  c->setChecked(true);
  platui::SetControlId(c, id);
  return c;
}

QPushButton* Button(const QString& text, int id) {
  auto* b = new QPushButton(text);
  platui::SetControlId(b, id);
  return b;
}

}  // namespace

// ---- progress ----

CQJVProgressDlg::CQJVProgressDlg(rio::ProgressModel::Kind kind, bool closeWhenDone, rio::CQJVLink& link,
                                 const Factory& make, QWidget* parent)
    : QDialog(parent), model_(kind, closeWhenDone), link_(link) {
  setWindowTitle(Q(model_.Title()));
  status_ = new QLabel;
  progress_ = new QProgressBar;
  progress_->setRange(0, 100);
  log_ = new QListWidget;
  copy_ = Button("Copy", kIdCopy);
  ok_ = Button("OK", kIdOk);
  cancel_ = Button(Q(model_.CancelText()), kIdCancel);
  platui::SetControlId(status_, kIdStatus);
  platui::SetControlId(progress_, kIdProgress);
  platui::SetControlId(log_, kIdLog);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  layout->addWidget(log_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  resize(420, 260);
  // Copies the model's log text, not the lines of the list widget.
  connect(copy_, &QPushButton::clicked, this, [this] { platui::SetClipboardText(model_.LogText()); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    model_.OnOK();
    Sync();
  });
  // Goes through the overridden reject, the same way Escape and the window's close button take.
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

  hwnd_ = plat::CreateWindowTarget([this](const plat::Message& m) -> plat::LRESULT {
    // Messages other than the link's reply are ignored, and so are replies that come while the
    // factory below has not yet delivered the sequence.
    if (static_cast<int>(m.msg) != link_.ReplyMessage() || !sequence_) return 0;
    // The sequence gets a function that turns an atom into its text, with an empty string for an
    // unknown atom. It returns the atom to be released, or 0 for none.
    unsigned atom = sequence_->OnReply(m.wParam, static_cast<long>(m.lParam), [](unsigned a) {
      return plat::GetAtomName(static_cast<plat::Atom>(a)).value_or("");
    });
    // Released after OnReply, because the name could not be read from a deleted atom.
    if (atom) plat::DeleteAtom(static_cast<plat::Atom>(atom));
    Sync();
    return 0;
  });
  // The order is fixed: the port needs the message target, and the sequence needs the port.
  port_ = std::make_unique<rio::LinkPort>(link_, hwnd_);
  sequence_ = make(*port_, model_);
  if (sequence_) {
    // Held just when there is a sequence to run; holding_ records it so that Release gives the
    // hold back once.
    link_.HoldForUser();
    holding_ = true;
  }
  Sync();
}

CQJVProgressDlg::~CQJVProgressDlg() {
  // Does nothing if Sync already released the link at the end of the sequence; otherwise the hold
  // would outlive the dialog.
  Release();
  // The target's handler captures this, so it has to go before the members it uses.
  plat::DestroyWindowTarget(hwnd_);
}

void CQJVProgressDlg::Release() {
  if (!holding_) return;
  holding_ = false;
  link_.ReleaseForUser();
}

void CQJVProgressDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A dialog can be shown more than once; started_ keeps the sequence from being started a second
  // time.
  if (started_ || !sequence_) return;
  started_ = true;
  sequence_->Start();
  Sync();
}

void CQJVProgressDlg::reject() {
  // Does not call QDialog::reject. The model decides what a cancel means at this point, and the
  // window closes in Sync once the model has a result.
  if (sequence_) model_.OnCancel(*sequence_);
  Sync();
}

void CQJVProgressDlg::Sync() {
  // Comes first, since the texts, the percentage and the button states below are read from the
  // updated model.
  if (sequence_) model_.Update(*sequence_);
  // Ended (the window may stay open with its log): the background reads go on.
  if (sequence_ && (sequence_->Done() || sequence_->Failed())) Release();
  status_->setText(Q(model_.StatusText()));
  progress_->setValue(model_.Percent());
  progress_->setVisible(model_.ProgressVisible());
  const auto& lines = model_.LogLines();
  for (int i = log_->count(); i < static_cast<int>(lines.size()); ++i) log_->addItem(Q(lines[static_cast<std::size_t>(i)]));
  if (model_.CopyVisible() && log_->count() > 0) log_->setCurrentRow(log_->count() - 1);
  copy_->setVisible(model_.CopyVisible());
  ok_->setVisible(model_.OkVisible());
  ok_->setEnabled(model_.OkEnabled());
  cancel_->setText(Q(model_.CancelText()));
  // The result() test keeps done from being called again by a later Sync, and the visibility test
  // holds it back during construction.
  if (model_.Result() != 0 && result() == 0 && isVisible()) done(model_.Result());
}

// ---- Default Settings ----

CDefaultSettingsDlg::CDefaultSettingsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Default Settings");
  params_ = Check("Parameters", kIdParameters);
  mapping_ = Check("Mapping", kIdMapping);
  idleFail_ = Check("Idle mode /Fail safe", kIdIdleFail);
  system_ = Check("System settings", kIdSystem);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Reset configuration to \ndefault settings for..."));
  for (QCheckBox* c : {params_, mapping_, idleFail_, system_}) layout->addWidget(c);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = Button("OK", 1);
  QPushButton* cancel = Button("Cancel", 2);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  platui::KeepCaptionWhole(*this);
}

rio::CQJVKonfDoc::DefaultChoice CDefaultSettingsDlg::Choice() const {
  // The initialiser is positional, so this order must match the fields of DefaultChoice.
  return {params_->isChecked(), mapping_->isChecked(), idleFail_->isChecked(), system_->isChecked()};
}

// ---- report ----

CQJVCompareReportDlg::CQJVCompareReportDlg(const rio::CompareReport& report, const QFont& font, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(Q(report.caption));
  auto* text = new QTextEdit;
  platui::SetControlId(text, kIdText);
  text->setReadOnly(true);
  text->setFont(font);
  // Long lines scroll sideways instead of wrapping, which keeps text laid out in columns aligned.
  text->setLineWrapMode(QTextEdit::NoWrap);
  QTextCursor c = text->textCursor();
  bool first = true;
  for (const rio::ReportLine& l : report.lines) {
    QTextCharFormat f;
    f.setFont(font);
    f.setFontWeight(l.bold ? QFont::Bold : QFont::Normal);
    // A block is opened before each line but the first, so the text has no empty line at its start
    // or end.
    if (!first) c.insertBlock();
    first = false;
    c.insertText(Q(l.text), f);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = Button("OK", 1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  resize(760, 420);
}

// ---- comparison ----

CQJVCompareDlg::CQJVCompareDlg(rio::CQJVKonfDoc& doc, rio::ActualConfiguration& actual, QWidget* parent)
    : QDialog(parent), doc_(doc), actual_(actual), rows_(rio::BuildCompareRows(doc, actual)) {
  setWindowTitle("Actual-Nominal-Comparison");
  reportFont = platui::GetFixedFont();
  list_ = new QTreeWidget;
  platui::SetControlId(list_, kIdList);
  list_->setRootIsDecorated(false);
  list_->setColumnCount(4);
  list_->setHeaderLabels({"", "Nominal", "Actual", "Note"});
  list_->setAllColumnsShowFocus(true);
  empty_ = new QLabel("No differences found.");
  empty_->setAlignment(Qt::AlignCenter);
  auto* use = new QLabel("Use actual settings for...");
  platui::SetControlId(use, kIdUseStatic);
  params_ = Check("Parameters", kIdParameters);
  mapping_ = Check("Mapping", kIdMapping);
  idleFail_ = Check("Idle mode /Fail safe", kIdIdleFail);
  QPushButton* apply = Button("Apply", kIdApply);
  QPushButton* cancel = Button("Cancel", kIdCancel);

  // Item i stands for rows_[i]. The mark handler, ShowMark and OpenReport rely on this, so the
  // list must not be sorted or filtered without a mapping.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* item = new QTreeWidgetItem(list_);
    for (int col = 0; col < 4; ++col) item->setText(col, Q(rio::CompareCellText(doc_, actual_, rows_[i], col)));
    const int row = static_cast<int>(i);
    if (rows_[i].hasReport) {
      // The "..." cell sits at the right of the first column; the slot text stays visible.
      auto* cell = new QWidget;
      auto* h = new QHBoxLayout(cell);
      h->setContentsMargins(0, 0, 0, 0);
      h->addStretch();
      auto* more = new QToolButton;
      more->setText("...");
      h->addWidget(more);
      connect(more, &QToolButton::clicked, this, [this, row] { OpenReport(row); });
      list_->setItemWidget(item, 0, cell);
    }
    ShowMark(row);
  }
  // Connected after the loop has set the initial marks, so filling the list does not run through
  // the handler.
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int col) {
    if (col != 0) return;
    int row = list_->indexOfTopLevelItem(item);
    if (row < 0) return;
    bool marked = item->checkState(0) == Qt::Checked;
    if (rows_[static_cast<std::size_t>(row)].marked != marked) rows_[static_cast<std::size_t>(row)].marked = marked;
  });
  for (int col = 0; col < 4; ++col) list_->resizeColumnToContents(col);
  // Column 0 holds the check mark, the slot text and the "..." button, so it gets at least 110
  // pixels.
  if (list_->columnWidth(0) < 110) list_->setColumnWidth(0, 110);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addWidget(empty_, 1);
  auto* bottom = new QHBoxLayout;
  auto* checks = new QVBoxLayout;
  checks->addWidget(use);
  for (QCheckBox* c : {params_, mapping_, idleFail_}) checks->addWidget(c);
  bottom->addLayout(checks);
  bottom->addStretch();
  bottom->addWidget(apply, 0, Qt::AlignBottom);
  bottom->addWidget(cancel, 0, Qt::AlignBottom);
  layout->addLayout(bottom);
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Without differences the label takes the list's place, the choices and Apply are disabled, and
  // Cancel becomes the default button.
  const bool none = rows_.empty();
  list_->setVisible(!none);
  empty_->setVisible(none);
  for (QWidget* w : std::initializer_list<QWidget*>{use, params_, mapping_, idleFail_, apply}) w->setEnabled(!none);
  cancel->setDefault(none);
  apply->setDefault(!none);
  if (none) cancel->setFocus();
  else list_->setCurrentItem(list_->topLevelItem(0));
  resize(640, 360);
}

void CQJVCompareDlg::ShowMark(int row) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return;
  item->setCheckState(0, rows_[static_cast<std::size_t>(row)].marked ? Qt::Checked : Qt::Unchecked);
}

void CQJVCompareDlg::OpenReport(int row) {
  // Rows without a report are turned away here too, not just by having no button.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !rows_[static_cast<std::size_t>(row)].hasReport) return;
  // askParamText is passed along so that the report can ask for a missing parameter name; no
  // report means no dialog.
  auto report = rio::BuildCompareReport(doc_, actual_, rows_[static_cast<std::size_t>(row)].slot, askParamText);
  if (!report) return;
  CQJVCompareReportDlg dlg(*report, reportFont, this);
  if (beforeReport) beforeReport(dlg);
  dlg.exec();
}

void CQJVCompareDlg::OnApply() {
  // Positional as well: parameters, mapping, idle and fail-safe.
  rio::UseActual use{params_->isChecked(), mapping_->isChecked(), idleFail_->isChecked()};
  rio::ApplyCompareRows(doc_, actual_, rows_, use);
  // The result 1 is what the caller tests to tell Apply from Cancel, which ends with 0.
  done(1);
}

}  // namespace rioui
