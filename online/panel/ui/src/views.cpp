/*
 * Builds the control panel, the terminal and their small dialogs, and joins each form to a model
 * that holds the actual state. Buttons call the model; the model calls its host object, which
 * opens a dialog, asks for a close or has the form refresh itself from the model. The forms take
 * their connection and settings from one shared context, read while they are constructed, so it
 * has to be set before a window is created. Each form opens its model once, shortly after it is
 * first shown.
 */
#include "panelui/views.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "core/settings.h"
#include "panel/control_panel.h"
#include "panel/small_dialogs.h"
#include "panel/terminal.h"
#include "plat/resources.h"
#include "plat/sound.h"
#include "platui/icons.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace panelui {

namespace {

// Its functions may be unset, so each use tests them before the call.
OnlineContext g_context;

QString Q(const std::string& s) { return platui::AnsiToQString(s); }

int Box(const std::string& text, unsigned flags) { return plat::MessageBox(text, "ZVK", flags); }

QLineEdit* Masked() {
  auto* e = new QLineEdit;
  e->setEchoMode(QLineEdit::Password);
  return e;
}

QDialogButtonBox* OkCancel(QDialog* d) {
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // The slots are virtual: connecting the base versions still runs the checks in each dialog's own
  // accept.
  QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return b;
}

QPixmap ActivityIcon(bool on) {
  QPixmap p(16, 16);
  // A new pixmap has undefined contents, so it is made transparent before the circle is drawn.
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(on ? QColor(0, 200, 0) : QColor(90, 90, 90));
  g.setPen(Qt::black);
  g.drawEllipse(2, 2, 12, 12);
  return p;
}

// Starts with w itself and climbs the parents. Null means that the widget is not inside an MDI
// child.
QMdiSubWindow* SubWindowOf(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget())
    if (auto* s = qobject_cast<QMdiSubWindow*>(p)) return s;
  return nullptr;
}

}  // namespace

void SetOnlineContext(OnlineContext c) { g_context = std::move(c); }
const OnlineContext& GetOnlineContext() { return g_context; }

// Closing straight away could destroy the widget whose button or model is making this call. The
// timer runs it from the event loop instead, and the guarded pointer skips it if the window has
// gone by then.
void CloseHolder(QWidget* w) {
  QPointer<QWidget> target = SubWindowOf(w);
  if (!target) target = w->window();
  QTimer::singleShot(0, [target] {
    if (target) target->close();
  });
}

// ---- The small dialogs --------------------------------------------------------------------------

CUpdateSpeedDlg::CUpdateSpeedDlg(int interval, core::ProgramSettings* settings, QWidget* parent)
    : QDialog(parent), interval_(interval), settings_(settings) {
  setWindowTitle("Online Update Speed");
  // The field starts with the interval in use; interval_ holds the same value and stays so if the
  // dialog is cancelled.
  edit_ = new QLineEdit(QString::number(interval));
  platui::SetControlId(edit_, 1062);
  save_ = new QCheckBox("Save value as new default");
  platui::SetControlId(save_, 1000);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Update Interval \nfor Online Display:"));
  row->addWidget(edit_);
  row->addWidget(new QLabel("ms"));
  auto* l = new QVBoxLayout(this);
  l->addLayout(row);
  l->addWidget(save_);
  l->addWidget(OkCancel(this));
}

// Spaces round the number are ignored, so " 250 " reads as 250. The panel's check stores the value
// in interval_ and, with the box checked, in the settings.
void CUpdateSpeedDlg::accept() {
  bool ok = false;
  const int ms = edit_->text().trimmed().toInt(&ok);
  // The order matters: text that is no number must not reach the check, where its conversion
  // result 0 would stand for an entry.
  if (!ok || !panel::AcceptUpdateInterval(ms, save_->isChecked(), settings_, interval_)) {
    Box(panel::UpdateIntervalRangeText(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
    // The dialog stays open with the refused text selected, ready to be typed over.
    edit_->setFocus();
    edit_->selectAll();
    return;
  }
  QDialog::accept();
}

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("ZVK Password");
  edit_ = Masked();
  platui::SetControlId(edit_, 1079);
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel("Enter Password"));
  l->addWidget(edit_);
  l->addWidget(OkCancel(this));
}

std::string CPasswordDlg::Password() const { return platui::QStringToAnsi(edit_->text()); }

// The check runs on the converted password, the same bytes that Password returns to the caller. An
// empty one passes.
void CPasswordDlg::accept() {
  switch (panel::CheckPassword(Password())) {
    case panel::PasswordCheck::TooLong:
      Box(panel::PasswordTooLongText(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
      // The entry is kept but the field is not selected, so the user can correct it at the cursor.
      edit_->setFocus();
      return;
    case panel::PasswordCheck::BadCharacters:
      Box(panel::kPasswordCharactersText, plat::MB_OK | plat::MB_ICONEXCLAMATION);
      edit_->setFocus();
      return;
    case panel::PasswordCheck::Ok:
      break;
  }
  QDialog::accept();
}

CChangePasswordDlg::CChangePasswordDlg(bool hasOld, QWidget* parent) : QDialog(parent) {
  setWindowTitle(hasOld ? "Change ZVK Password" : "Set Password");
  old_ = Masked();
  new_ = Masked();
  again_ = Masked();
  platui::SetControlId(old_, 1083);
  platui::SetControlId(new_, 1028);
  platui::SetControlId(again_, 1029);
  auto* form = new QFormLayout;
  form->addRow("Old Password:", old_);
  form->addRow("New Password:", new_);
  form->addRow("Again:", again_);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(OkCancel(this));
  // Without an old password the field is disabled and stays empty, so OldPassword returns an empty
  // text and the focus starts on the new one.
  old_->setEnabled(hasOld);
  (hasOld ? old_ : new_)->setFocus();
}

std::string CChangePasswordDlg::OldPassword() const { return platui::QStringToAnsi(old_->text()); }
std::string CChangePasswordDlg::NewPassword() const { return platui::QStringToAnsi(new_->text()); }

void CChangePasswordDlg::accept() {
  // All three fields are checked together, as the repeat has to equal the new password exactly.
  // The repeat itself is never handed to the caller.
  switch (panel::CheckPasswordChange(OldPassword(), NewPassword(), platui::QStringToAnsi(again_->text()))) {
    case panel::PasswordChangeCheck::Differ:
      Box(panel::kPasswordsDifferText, plat::MB_OK | plat::MB_ICONEXCLAMATION);
      new_->setFocus();
      return;
    case panel::PasswordChangeCheck::BadCharacters:
      Box(panel::kPasswordCharactersText, plat::MB_OK | plat::MB_ICONEXCLAMATION);
      new_->setFocus();
      return;
    case panel::PasswordChangeCheck::Ok:
      break;
  }
  QDialog::accept();
}

// ---- The control panel --------------------------------------------------------------------------

class ControlPanelHostImpl : public panel::ControlPanelHost {
 public:
  explicit ControlPanelHostImpl(CControlPanel& view) : view_(view) {}
  int Message(const std::string& text, unsigned flags) override { return Box(text, flags); }
  std::optional<std::string> EnterPassword() override {
    CPasswordDlg d(&view_);
    // An empty optional means cancelled, which is different from an empty password confirmed with
    // OK.
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.Password();
  }
  std::optional<std::pair<std::string, std::string>> ChangePassword(bool hasOld) override {
    CChangePasswordDlg d(hasOld, &view_);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    // The old password comes first in the pair; both are strings, so a swap would not be noticed
    // by the compiler.
    return std::make_pair(d.OldPassword(), d.NewPassword());
  }
  std::optional<int> UpdateSpeed(int interval) override {
    // The settings are fetched anew for each dialog. If there are none the dialog receives null.
    CUpdateSpeedDlg d(interval, g_context.settings ? g_context.settings() : nullptr, &view_);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.Interval();
  }
  // Tells the model whether the panel cannot be seen. Outside an MDI area only a minimised top
  // window counts.
  bool Covered() override {
    QMdiSubWindow* sub = SubWindowOf(&view_);
    if (!sub) return view_.window()->isMinimized();
    if (sub->isMinimized()) return true;
    // A maximised sibling fills the area and hides this panel, even though the panel itself is
    // neither minimised nor hidden.
    if (QMdiArea* area = sub->mdiArea())
      for (QMdiSubWindow* other : area->subWindowList())
        if (other != sub && other->isMaximized() && other->isVisible()) return true;
    return false;
  }
  void Changed() override { view_.Refresh(); }
  void CloseFrame() override { CloseHolder(&view_); }

 private:
  CControlPanel& view_;
};

// The host is created before the body runs because the model made further down takes a reference
// to it.
CControlPanel::CControlPanel(QWidget* parent) : QWidget(parent), host_(std::make_unique<ControlPanelHostImpl>(*this)) {
  setWindowTitle("Online Control Panel");
  auto button = [this](const char* text, int id) {
    auto* b = new QPushButton(text);
    b->setToolTip(text);
    platui::SetControlId(b, id);
    return b;
  };
  project = new QLabel;
  error = new QLabel;
  memory = new QLabel;
  activity = new QLabel;
  for (QLabel* f : {project, error, memory}) {
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    f->setMinimumWidth(180);
    // The three fields keep their height when the form grows; only their width may change.
    f->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  platui::SetControlId(project, 1080);
  platui::SetControlId(error, 1066);
  platui::SetControlId(memory, 2014);
  platui::SetControlId(activity, 1129);
  run = button("RUN", 1016);
  stop = button("STOP", 1008);
  brk = button("BREAK", 1018);
  unload = button("UNLOAD", 1011);
  boot = button("BOOT", 1012);
  // The state buttons and the access choice show pictures; their tips keep the words.
  const std::pair<QAbstractButton*, const char*> pictures[] = {
      {run, "media-playback-start"}, {stop, "media-playback-stop"}, {brk, "media-playback-pause"},
      {unload, "media-eject"},       {boot, "system-reboot"}};
  // Clearing the text leaves the picture alone on the button. The tooltip set by button() still
  // holds the word.
  for (auto [b, icon] : pictures) {
    platui::SetIcon(b, icon);
    b->setIconSize(QSize(18, 18));
    b->setText(QString());
  }
  reset = button("Reset", 1043);
  change = button("Change Password", 1084);
  close = button("Close", 2);
  unlock = new QRadioButton("Unlock");
  lock = new QRadioButton("Lock");
  unlock->setToolTip("Unlock");
  lock->setToolTip("Lock");
  platui::SetIcon(unlock, "changes-allow");
  platui::SetIcon(lock, "changes-prevent");
  platui::SetControlId(unlock, 1086);
  platui::SetControlId(lock, 1085);
  // The group makes the two choices exclude each other, so Refresh needs to check only the one
  // that applies.
  auto* radios = new QButtonGroup(this);
  radios->addButton(unlock);
  radios->addButton(lock);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Project:"), 0, 0);
  grid->addWidget(project, 0, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {run, stop, brk, unload, boot}) buttons->addWidget(b);
  grid->addLayout(buttons, 1, 0, 1, 4);
  grid->addWidget(new QLabel("Error:"), 2, 0);
  grid->addWidget(error, 2, 1, 1, 2);
  grid->addWidget(reset, 2, 3);
  grid->addWidget(new QLabel("Memory:"), 3, 0);
  grid->addWidget(memory, 3, 1, 1, 2);
  grid->addWidget(new QLabel("Bytes free"), 3, 3);
  auto* access = new QHBoxLayout;
  access->addWidget(new QLabel("Access:"));
  access->addWidget(unlock);
  access->addWidget(lock);
  access->addWidget(change);
  grid->addLayout(access, 4, 0, 1, 4);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel("COMM active: "));
  bottom->addWidget(activity);
  bottom->addStretch();
  bottom->addWidget(close);
  grid->addLayout(bottom, 5, 0, 1, 4);

  const OnlineContext& c = g_context;
  int interval = 0;
  // If the settings function is unset or returns null, the interval stays 0.
  if (c.settings && c.settings()) c.settings()->GetOnlineRefreshInterval(interval);
  model_ = std::make_unique<panel::ControlPanel>(*host_, c.owner, c.connection ? c.connection() : std::string(),
                                                 interval);
  connect(run, &QPushButton::clicked, this, [this] { model_->Run(); });
  connect(stop, &QPushButton::clicked, this, [this] { model_->Stop(); });
  connect(brk, &QPushButton::clicked, this, [this] { model_->Break(); });
  connect(reset, &QPushButton::clicked, this, [this] { model_->ResetError(); });
  connect(boot, &QPushButton::clicked, this, [this] { model_->Boot(); });
  connect(unload, &QPushButton::clicked, this, [this] { model_->Unload(); });
  // Qt marks the radio button as soon as it is clicked, whatever the model then decides. The
  // refresh sets both buttons back to the model's state, for example after a cancelled password
  // entry.
  connect(lock, &QRadioButton::clicked, this, [this] {
    model_->Lock();
    Refresh();
  });
  connect(unlock, &QRadioButton::clicked, this, [this] {
    model_->Unlock();
    Refresh();
  });
  connect(change, &QPushButton::clicked, this, [this] { model_->ChangePassword(); });
  connect(close, &QPushButton::clicked, this, [this] { CloseHolder(this); });
  // Fills the fields for the first display. It reads the model, so it cannot come before the model
  // is created.
  Refresh();
}

// Defined here, where the host and model types are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
CControlPanel::~CControlPanel() = default;

void CControlPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Later show events, such as after restoring the window, must not open the model again.
  if (initialised_) return;
  initialised_ = true;
  QPointer<CControlPanel> self(this);
  // Opening waits until the show event is over and the event loop runs. The timer and the guarded
  // pointer both drop the call if the panel is destroyed before that.
  QTimer::singleShot(0, this, [self] {
    if (self) self->InitialUpdate();
  });
}

bool CControlPanel::InitialUpdate() { return model_->Open(); }

// Copies all fields from the model to the widgets and sends nothing back: the buttons are
// connected to clicked, which setChecked does not trigger.
void CControlPanel::Refresh() {
  const panel::PanelFields& f = model_->Fields();
  project->setText(Q(f.project));
  error->setText(Q(f.error));
  memory->setText(Q(f.memory));
  // The lamp is drawn anew each time, green when the model reports activity and grey otherwise.
  activity->setPixmap(ActivityIcon(f.activity));
  // Reset gives its focus to the next control when it is disabled.
  if (!f.resetEnabled && reset->hasFocus()) focusNextChild();
  reset->setEnabled(f.resetEnabled);
  lock->setEnabled(f.lockEnabled);
  unlock->setEnabled(f.unlockEnabled);
  change->setEnabled(f.changeEnabled);
  // The model supplies the text, so the button's wording follows its state while the tooltip stays
  // as first set.
  change->setText(Q(f.changeLabel));
  (f.unlockChecked ? unlock : lock)->setChecked(true);
}

bool CControlPanel::OnCommand(unsigned id) {
  // Returning false tells the caller that the command is not taken here, so it can be offered
  // elsewhere.
  if (id != kCmdUpdateSpeed) return false;
  model_->UpdateSpeed();
  return true;
}

bool CControlPanel::OnUpdateCommand(platui::CmdUI& ui) {
  if (ui.id != kCmdUpdateSpeed) return false;
  // The speed can be changed at any time, whatever state the model is in.
  ui.Enable(true);
  return true;
}

// ---- The terminal -------------------------------------------------------------------------------

class TerminalHostImpl : public panel::TerminalHost {
 public:
  explicit TerminalHostImpl(CTerminal& view) : view_(view) {}
  void Beep() override { plat::MessageBeep(plat::Beep::kDefault); }
  void Changed() override { view_.Refresh(); }
  // The focus goes to the editable field so that the user can type the next line at once.
  void FocusCommand() override { view_.command->setFocus(); }
  void CloseFrame() override { CloseHolder(&view_); }

 private:
  CTerminal& view_;
};

CTerminal::CTerminal(QWidget* parent) : QWidget(parent), host_(std::make_unique<TerminalHostImpl>(*this)) {
  setWindowTitle("CI Terminal");
  command = new QComboBox;
  command->setEditable(true);
  // Qt would otherwise add each entered line by itself. The list is filled from the model's
  // history alone.
  command->setInsertPolicy(QComboBox::NoInsert);
  // What was typed is sent: no completion from the history, and only an exact match selects.
  command->setCompleter(nullptr);
  command->setMinimumWidth(260);
  send = new QPushButton("Send");
  send->setDefault(true);
  login = new QPushButton("Login");
  clear = new QPushButton("Clear");
  output = new QPlainTextEdit;
  output->setReadOnly(true);
  output->setFont(platui::GetFixedFont());
  output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  platui::SetControlId(command, 1009);
  platui::SetControlId(send, 1070);
  platui::SetControlId(login, 1014);
  platui::SetControlId(clear, 1015);
  platui::SetControlId(output, 1013);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Command:"));
  row->addWidget(command, 1);
  row->addWidget(send);
  row->addWidget(login);
  row->addWidget(clear);
  auto* l = new QVBoxLayout(this);
  l->addLayout(row);
  l->addWidget(output, 1);

  const OnlineContext& c = g_context;
  // The model is created before the signals and the event filter are connected, since their
  // handlers use it without a test.
  model_ = std::make_unique<panel::Terminal>(*host_, c.owner, c.connection ? c.connection() : std::string());
  connect(send, &QPushButton::clicked, this, [this] { SendLine(); });
  // Enter in the field and the Send button take the same path, so both leave the field in the same
  // state.
  connect(command->lineEdit(), &QLineEdit::returnPressed, this, [this] { SendLine(); });
  connect(login, &QPushButton::clicked, this, [this] { model_->Login(); });
  connect(clear, &QPushButton::clicked, this, [this] { model_->Clear(); });
  // Every change of the field is passed to the model at once. The model's text thus equals the
  // field's, and Refresh can recognise a text the model changed by comparing the two.
  connect(command, &QComboBox::editTextChanged, this, [this](const QString& t) {
    model_->SetCommandText(platui::QStringToAnsi(t));
  });
  // In an editable combo box the inner line edit receives the keys, so the filter has to sit there
  // and not on the box.
  command->lineEdit()->installEventFilter(this);
}

CTerminal::~CTerminal() = default;

void CTerminal::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The login belongs to the first display only; showing the window again keeps the running
  // session.
  if (initialised_) return;
  initialised_ = true;
  QPointer<CTerminal> self(this);
  // Runs from the event loop after the show event, and not at all if the terminal has been
  // destroyed by then.
  QTimer::singleShot(0, this, [self] {
    if (self) self->InitialUpdate();
  });
}

bool CTerminal::InitialUpdate() { return model_->Open(); }

// Ctrl+T in the command field logs in again.
bool CTerminal::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The mask tests for Ctrl alone, so Ctrl+Shift+T works too. The key is swallowed and never
    // reaches the field.
    if (k->key() == Qt::Key_T && (k->modifiers() & Qt::ControlModifier)) {
      model_->Login();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

// The model sends the text it received while the user was typing, so nothing is read from the
// field here.
void CTerminal::SendLine() {
  model_->Send();
  // The sent line's history entry, its text selected: the next key starts the next line.
  const int selected = model_->SelectedHistory();
  // The entry is selected only if its text is still the one in the field; otherwise choosing it
  // would overwrite what stands there. The index is also checked against the list, which may not
  // hold the entry.
  if (selected >= 0 && selected < command->count() && command->itemText(selected) == command->currentText()) {
    // The signals are blocked so that selecting the entry does not report a text change to the
    // model.
    QSignalBlocker block(command);
    command->setCurrentIndex(selected);
  }
  command->lineEdit()->selectAll();
}

// Replies arrive between keys: the field keeps what is being typed, with its cursor and
// selection, and changes only where the model changed it (emptied for a prompt's answer).
void CTerminal::Refresh() {
  const auto& history = model_->History();
  QLineEdit* edit = command->lineEdit();
  // The list is rebuilt only when the number of entries differs. Sending a line that is already in
  // the history leaves the number, and so the list, unchanged.
  if (command->count() != static_cast<int>(history.size())) {
    // Text, cursor and selection are saved first, because clearing the box empties its field as
    // well.
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selStart = edit->selectionStart();
    const int selLength = edit->selectedText().size();
    // Without the block, clear and addItem would report their passing texts to the model, which
    // would lose the line being typed.
    QSignalBlocker block(command);
    command->clear();
    for (const std::string& h : history) command->addItem(Q(h));
    // Adding the first item to an empty box makes it the current one and puts it into the field.
    // This undoes that before the typed text is restored.
    command->setCurrentIndex(-1);
    edit->setText(text);
    // A start of -1 means no selection. The cursor can be at either end, and setSelection leaves
    // it at the end of the range. For characters 2 to 5 with the cursor at 2, the call is (5, -3),
    // which runs backwards and ends at 2; with the cursor at 5 it is (2, 3).
    if (selStart >= 0)
      edit->setSelection(selStart == cursor ? selStart + selLength : selStart,
                         selStart == cursor ? -selLength : selLength);
    else
      edit->setCursorPosition(cursor);
  }
  // After the restore the two texts differ only if the model changed its own. For a prompt the
  // model's text is empty, so "ASK" vanishes to make room for the answer.
  if (edit->text() != Q(model_->CommandText())) command->setEditText(Q(model_->CommandText()));
  const QString text = Q(model_->Output());
  if (output->toPlainText() != text) {
    output->setPlainText(text);
    // Replacing the text moves the view, so it is scrolled to the end, where the newest reply
    // stands.
    output->verticalScrollBar()->setValue(output->verticalScrollBar()->maximum());
  }
}

bool CTerminal::OnCommand(unsigned id) {
  switch (id) {
    // Copies the selection in the output and not one in the command field.
    case kCmdEditCopy: output->copy(); return true;
    // The output is read-only: a cut there takes nothing away.
    case kCmdEditCut: output->cut(); return true;
    // Clears the whole output through the model, with or without a selection. Emptying the widget
    // alone would not last, as the next refresh would bring the model's text back.
    case kCmdEditDelete: model_->Clear(); return true;
    default: return false;
  }
}

bool CTerminal::OnUpdateCommand(platui::CmdUI& ui) {
  switch (ui.id) {
    case kCmdEditCopy:
    // Copy and Cut act on the output's selection, so they are offered only while there is one.
    case kCmdEditCut: ui.Enable(output->textCursor().hasSelection()); return true;
    // Delete needs no selection, as it clears everything.
    case kCmdEditDelete: ui.Enable(true); return true;
    default: return false;
  }
}

}  // namespace panelui
