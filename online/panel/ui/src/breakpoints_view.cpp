/*
 * Shows a breakpoint editor and the breakpoint list as Qt dialogs and passes the user's actions on
 * to their models. A click goes to the model, which calls back through the host object; its
 * Changed leads to Refresh, which reads rows and button states from the model again. Two flags
 * break the circle between the list's selection and the model: one while rows are filled in, one
 * while a selection is being reported. The list window opens its model once, after it is first
 * shown, and is deleted when it closes.
 */
#include "panelui/breakpoints_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/settings.h"

#include "panelui/views.h"
#include "plat/resources.h"
#include "platui/icons.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace panelui {

namespace {
// Shared by all breakpoint windows of the process and empty until the application sets it.
std::function<bool(int)> g_opener;
}

void CBreakpointsDlg::SetProgramOpener(std::function<bool(int)> open) { g_opener = std::move(open); }

// ---- One breakpoint -----------------------------------------------------------------------------

CBreakpointDlg::CBreakpointDlg(panel::BreakpointEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
  using B = panel::BreakpointEditor;
  setWindowTitle("Breakpoint");
  program = new QLineEdit(platui::AnsiToQString(editor.programText));
  step = new QLineEdit(platui::AnsiToQString(editor.stepText));
  // The editor decides whether a step can be entered at all; the field is set here once and Show
  // does not touch it.
  step->setEnabled(editor.StepFieldEnabled());
  // The order must match the editor's Box values, because the index serves both as box number and
  // as position here. Some texts occur twice: the group around the box tells the permanent one
  // from the temporary one.
  const char* names[B::kBoxes] = {"Break after Each Cycle", "Break on Enter",        "Break on Leave",
                                  "Break on Enter",         "Break after Next Cycle", "Break on Leave",
                                  "Break all Programs"};
  for (int b = 0; b < B::kBoxes; ++b) {
    boxes[b] = new QCheckBox(names[b]);
    platui::SetControlId(boxes[b], 1000 + b);
    // The clicked signal comes from the user and not from setChecked, so Show can set the boxes
    // without calling the editor again.
    connect(boxes[b], &QCheckBox::clicked, this, [this, b](bool on) {
      editor_.Click(static_cast<B::Box>(b), on);
      // One click may change the state of other boxes, so all of them are read back from the
      // editor.
      Show();
    });
  }
  // textEdited is likewise sent for typing only. The boxes follow each keystroke, since what is
  // allowed can depend on the step.
  connect(step, &QLineEdit::textEdited, this, [this](const QString& t) {
    editor_.StepChanged(platui::QStringToAnsi(t));
    Show();
  });
  auto* form = new QFormLayout;
  form->addRow("Program:", program);
  form->addRow("Step:", step);
  auto* permanent = new QGroupBox("Permanent / Always:");
  auto* pl = new QVBoxLayout(permanent);
  // The boxes are placed by name, as their order on the screen is not that of their numbers.
  for (int b : {B::kBoxEachCycle, B::kBoxEnter, B::kBoxLeave}) pl->addWidget(boxes[b]);
  auto* temporary = new QGroupBox("Temporary / Only once:");
  auto* tl = new QVBoxLayout(temporary);
  for (int b : {B::kBoxTempEnter, B::kBoxNextCycle, B::kBoxTempLeave}) tl->addWidget(boxes[b]);
  auto* clear = new QPushButton("Clear All");
  connect(clear, &QPushButton::clicked, this, [this] {
    editor_.ClearAll();
    Show();
  });
  auto* groups = new QHBoxLayout;
  groups->addWidget(permanent);
  groups->addWidget(temporary);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // accept is virtual, so naming the base class here still runs the check in this class's own
  // accept.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addLayout(groups);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(boxes[B::kBoxAll]);
  bottom->addWidget(clear);
  l->addLayout(bottom);
  l->addWidget(buttons);
  // The boxes were created unchecked and enabled; this brings them to the editor's state before
  // the dialog is seen.
  Show();
}

// Copies the state in one direction, from editor to boxes. The editor stays the only place where
// the rules between the boxes are kept.
void CBreakpointDlg::Show() {
  for (int b = 0; b < panel::BreakpointEditor::kBoxes; ++b) {
    const auto box = static_cast<panel::BreakpointEditor::Box>(b);
    boxes[b]->setChecked(editor_.Checked(box));
    boxes[b]->setEnabled(editor_.Enabled(box));
  }
}

// The program text reaches the editor only here, while the step was passed on during typing and is
// now given once more without outer spaces. If the editor refuses the values, the dialog stays
// open with the input intact.
void CBreakpointDlg::accept() {
  editor_.programText = platui::QStringToAnsi(program->text().trimmed());
  editor_.StepChanged(platui::QStringToAnsi(step->text().trimmed()));
  if (!editor_.Ok()) {
    plat::MessageBox(editor_.RangeText(), "ZVK", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return;
  }
  QDialog::accept();
}

// ---- The list -----------------------------------------------------------------------------------

class BreakpointsHostImpl : public panel::BreakpointsHost {
 public:
  explicit BreakpointsHostImpl(CBreakpointsDlg& view) : view_(view) {}
  int Message(const std::string& text, unsigned flags) override { return plat::MessageBox(text, "ZVK", flags); }
  bool EditBreakpoint(panel::BreakpointEditor& editor) override {
    // The dialog works directly on the model's editor, so its result is in the editor by the time
    // exec returns; the return value only tells OK from Cancel.
    CBreakpointDlg d(editor, &view_);
    return d.exec() == QDialog::Accepted;
  }
  std::optional<int> UpdateSpeed(int interval) override {
    const OnlineContext& c = GetOnlineContext();
    // Without a settings function, or when it returns null, the speed dialog gets null and has
    // nowhere to save a default.
    CUpdateSpeedDlg d(interval, c.settings ? c.settings() : nullptr, &view_);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.Interval();
  }
  // With no opener set the answer is false, and the empty function is never called, which would
  // throw.
  bool OpenProgram(int program) override { return g_opener && g_opener(program); }
  void Changed() override { view_.Refresh(); }
  void CloseWindow() override {
    // The close waits for the event loop because this call comes from inside the model, and
    // closing deletes the window together with that model. The guarded pointer turns null if the
    // window has gone before the timer fires.
    QPointer<CBreakpointsDlg> v(&view_);
    QTimer::singleShot(0, [v] {
      if (v) v->close();
    });
  }

 private:
  CBreakpointsDlg& view_;
};

CBreakpointsDlg::CBreakpointsDlg(QWidget* parent) : QDialog(parent), host_(std::make_unique<BreakpointsHostImpl>(*this)) {
  // The window deletes itself when closed, so it has to be created with new and callers must not
  // keep a plain pointer past that.
  setAttribute(Qt::WA_DeleteOnClose);
  const OnlineContext& c = GetOnlineContext();
  // An unset connection function gives an empty connection text instead of a call that throws.
  const std::string connection = c.connection ? c.connection() : std::string();
  setWindowTitle(platui::AnsiToQString(panel::BreakpointsWindow::Title("Breakpoints", connection)));
  list = new QTreeWidget;
  list->setColumnCount(4);
  list->setHeaderLabels({"Program", "Step", "Type", "Break All"});
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setColumnWidth(0, 60);
  list->setColumnWidth(1, 50);
  list->setColumnWidth(3, 80);
  // The Type column takes the spare width. Stretching of the last section is switched off so that
  // Break All keeps its 80 pixels.
  list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  list->header()->setStretchLastSection(false);
  platui::SetControlId(list, 1055);
  auto button = [](const char* text, int id) {
    auto* b = new QPushButton(text);
    b->setToolTip(text);
    platui::SetControlId(b, id);
    return b;
  };
  newButton = button("New...", 1028);
  openProgram = button("Open Program", 1138);
  settings = button("Settings", 1128);
  remove = button("Delete", 1136);
  clearAll = button("Clear All", 1015);
  speed = button("Update Speed", 32860);
  // The list commands and the update speed show pictures; their tips keep the words.
  const std::pair<QPushButton*, const char*> pictures[] = {{newButton, "list-add"},
                                                            {openProgram, "document-open"},
                                                            {settings, "document-properties"},
                                                            {remove, "list-remove"},
                                                            {speed, "zvk-update-speed"}};
  // The text is removed only after button() has copied it into the tooltip, so the words remain
  // available.
  for (auto [b, icon] : pictures) {
    platui::SetIcon(b, icon);
    b->setIconSize(QSize(16, 16));
    b->setText(QString());
  }
  hideTemporary = new QCheckBox("Hide temporary breakpoints");
  platui::SetControlId(hideTemporary, 1000);
  auto* row = new QHBoxLayout;
  for (QPushButton* b : {newButton, openProgram, settings, remove, clearAll}) row->addWidget(b);
  row->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(hideTemporary);
  bottom->addStretch();
  bottom->addWidget(speed);
  auto* l = new QVBoxLayout(this);
  l->addLayout(row);
  l->addWidget(list, 1);
  l->addLayout(bottom);

  int interval = 0;
  // Both the function and the pointer it returns may be empty; the interval then stays 0 and the
  // model is given that.
  if (c.settings && c.settings()) c.settings()->GetOnlineRefreshInterval(interval);
  // The model keeps working through the host, so the host must exist first. The class declares
  // host_ before model_, which also destroys them in the right order, model first.
  model_ = std::make_unique<panel::BreakpointsWindow>(*host_, c.owner, connection, interval);
  connect(newButton, &QPushButton::clicked, this, [this] { model_->New(); });
  connect(settings, &QPushButton::clicked, this, [this] { model_->Settings(); });
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { model_->Settings(); });
  connect(remove, &QPushButton::clicked, this, [this] { model_->Delete(); });
  connect(clearAll, &QPushButton::clicked, this, [this] { model_->ClearAll(); });
  connect(openProgram, &QPushButton::clicked, this, [this] { model_->OpenProgram(); });
  connect(speed, &QPushButton::clicked, this, [this] { model_->UpdateSpeed(); });
  connect(hideTemporary, &QCheckBox::toggled, this, [this](bool on) { model_->SetHideTemporary(on); });
  connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
    // Clearing and refilling the list changes the selection as well; those changes are not the
    // user's and must not reach the model.
    if (filling_) return;
    std::vector<int> selected;
    // The model's own index is stored with each row and used here, because the row position need
    // not equal it when temporary breakpoints are hidden.
    for (QTreeWidgetItem* it : list->selectedItems()) selected.push_back(it->data(0, Qt::UserRole).toInt());
    // The rows stay as they are: the refresh the model asks for only sets the buttons (a new
    // fill here would delete the item whose selection is changing).
    selecting_ = true;
    model_->Select(std::move(selected));
    selecting_ = false;
  });
  // The filter sits on the list itself, so it sees the keys before the tree widget handles them.
  list->installEventFilter(this);
  resize(560, 300);
}

CBreakpointsDlg::~CBreakpointsDlg() = default;

// Insert and Delete in the list act as New and Delete.
bool CBreakpointsDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list && event->type() == QEvent::KeyPress && model_) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Insert and Delete on the numeric keypad carry the keypad modifier, so both forms are let
    // through; with Ctrl, Shift or Alt the key goes on to the list.
    if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
      if (k->key() == Qt::Key_Insert) {
        model_->New();
        return true;
      }
      if (k->key() == Qt::Key_Delete) {
        // The key does not go through the button, so the enabled state is asked for here. It
        // counts as handled even when nothing can be deleted.
        if (model_->DeleteEnabled()) model_->Delete();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CBreakpointsDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window can be shown again after being hidden or minimised; the model must be opened just
  // once.
  if (initialised_) return;
  initialised_ = true;
  QPointer<CBreakpointsDlg> self(this);
  // The opening is put off until the show event has finished and the event loop runs again. Should
  // the window be destroyed first, nothing is called.
  QTimer::singleShot(0, this, [self] {
    if (self) self->InitialUpdate();
  });
}

bool CBreakpointsDlg::InitialUpdate() { return model_->Open(); }

void CBreakpointsDlg::Refresh() {
  // The model may report a change while it is still being constructed, when model_ is not yet set.
  if (!model_) return;
  // While a selection is being reported the rows are left alone, but the buttons below must still
  // follow it.
  if (!selecting_) Fill();
  openProgram->setEnabled(model_->OpenProgramEnabled());
  settings->setEnabled(model_->SettingsEnabled());
  remove->setEnabled(model_->DeleteEnabled());
}

// Rebuilds every row and selects again those whose model index was selected before. With index 2
// selected, the new row for index 2 is selected wherever it now stands.
void CBreakpointsDlg::Fill() {
  filling_ = true;
  std::vector<int> selected;
  // The indexes are copied first, because clear deletes the items they are read from.
  for (QTreeWidgetItem* it : list->selectedItems()) selected.push_back(it->data(0, Qt::UserRole).toInt());
  list->clear();
  for (int index : model_->Items()) {
    auto* it = new QTreeWidgetItem(list);
    for (int c = 0; c < 4; ++c) it->setText(c, platui::AnsiToQString(model_->ItemText(index, c)));
    // The index stored here is what the selection handler and the next fill read back.
    it->setData(0, Qt::UserRole, index);
    if (std::find(selected.begin(), selected.end(), index) != selected.end()) it->setSelected(true);
  }
  filling_ = false;
}

}  // namespace panelui
