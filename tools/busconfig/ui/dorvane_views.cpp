/*
 * Shows a slave table for editing, addressing and online watching, and passes what the user does
 * there to state objects that do the work. Input goes to the main window's state, or in a dialog
 * to its editor, stepper or chooser; afterwards Refresh, Show or FillList copies the result back
 * into the widgets, which therefore serve as display and not as storage. The main window builds
 * its three dialogs once and reuses them, so Begin has to load a dialog before exec shows it.
 * Window and dialogs work on the same project. Timers drive the online exchange and the step that
 * follows an address drop.
 */
#include "dorvane_views.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include "busconfig/tpstring.h"
#include "platui/printer.h"
#include "platui/ansi.h"

namespace dorvane {

namespace {

using bcviews::Q;
using bcviews::MakeGrid;
using bcviews::SetCell;
using bcviews::kWindow;
using bcviews::kFace;
using bcviews::kAqua;

}  // namespace

// ---- slave edit dialog ----

SlaveEditDialog::SlaveEditDialog(asi::Project& project, const busconfig::TextList& texts, QWidget* parent)
    : HelpDialog(2100, parent), project_(project), texts_(texts) {
  setObjectName("Tform_Bearbeiten");
  setWindowTitle("Bearbeiten");
  auto* layout = new QVBoxLayout(this);
  grid_ = MakeGrid(this, "Bearbeiten_StrGr", 3, 9, {35, 54, 50, 50, 40, 40, 40, 40, 50});
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  bcviews::CarryEditors(grid_);
  // The sum repeats the column widths given to MakeGrid, 399 in all, and counts two header rows of
  // 17 plus the edit row of 22. With both scroll bars off, a column widened above but not here
  // would be cut off.
  grid_->setFixedSize(35 + 54 + 50 + 50 + 4 * 40 + 50 + 2 * grid_->frameWidth(), 2 * 17 + 22 + 2 * grid_->frameWidth());
  layout->addWidget(grid_);
  // The edits lie over row 2 of the grid, each with its up-down buttons where it has them.
  grid_->setRowHeight(2, 22);
  // Each call of edit takes the next column, so the order of the calls below is the column order:
  // address in 0, EA address in 1, ID in 2, hex in 3, the four letters in 4 to 7, the parameter in
  // 8.
  int column = 0;
  auto edit = [&](const char* name, const char* upDown, std::function<void(bool)> step) {
    auto* cell = new QWidget(grid_);
    auto* box = new QHBoxLayout(cell);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* e = new QLineEdit(cell);
    e->setObjectName(name);
    e->setFrame(false);
    // Sends the keys of the edit to eventFilter first, which keeps typed text from entering the
    // edit directly.
    e->installEventFilter(this);
    box->addWidget(e);
    if (upDown != nullptr)
      box->addWidget(bcviews::MakeUpDown(cell, upDown, [this, e, step](bool up) {
        // The editor changes first, then Refresh shows its value. The focus goes back to the edit
        // so that the keyboard carries on where the mouse left off.
        step(up);
        Refresh();
        e->setFocus();
      }));
    grid_->setCellWidget(2, column++, cell);
    return e;
  };
  adr_ = edit("AsiAdr_Edit", nullptr, {});
  ea_ = edit("eaAdr_Edit", nullptr, {});
  // Both address fields are for display: Begin fills them, and the editor has no part in them.
  adr_->setEnabled(false);
  ea_->setEnabled(false);
  id_ = edit("Id_Edit", "Id_UpDown", [this](bool up) { editor_.StepId(up); });
  hex_ = edit("Hex_Edit", "Hex_UpDown", [this](bool up) { editor_.StepHex(up); });
  const char* letterEdits[4] = {"IO4_Edit", "IO3_Edit", "IO2_Edit", "IO1_Edit"};
  const char* letterUpDowns[4] = {"IO4_UpDown", "IO3_UpDown", "IO2_UpDown", "IO1_UpDown"};
  // The letters are numbered from the left downwards: k = 0 is IO4_Edit and letter 4, k = 3 is
  // IO1_Edit and letter 1. Refresh and eventFilter use the same 4 - k.
  for (int k = 0; k < 4; ++k)
    io_[k] = edit(letterEdits[k], letterUpDowns[k], [this, k](bool up) { editor_.StepLetter(4 - k, up); });
  para_ = edit("Para_Edit", "Para_UpDown", [this](bool up) { editor_.StepParameter(up); });
  buttons_ = bcviews::AddEditButtons(*this, *layout);
  resize(408, 140);
  // The editor is handed the project before the dialog closes. Cancel goes straight to reject, so
  // the working values stay in the editor and are replaced by the next Begin.
  connect(buttons_.ok, &QPushButton::clicked, this, [this] {
    editor_.Ok(project_);
    accept();
  });
  connect(buttons_.cancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(*this, texts_);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 9; ++c) {
      // An empty key and a header marked literal are shown as they stand; the others are looked up
      // in the text list.
      const char* key = asi::kColumnHeaderKeys[r][c];
      SetCell(grid_, r, c, *key == '\0' || asi::LiteralHeader(r, c) ? key : texts_.TextOf(key), kFace);
    }
}

// Loads the editor for one address and must run before each exec, because the dialog object is
// reused. The editor has to be loaded before Refresh reads it. A module without an IO word counts
// as word 0 in the EA address.
void SlaveEditDialog::Begin(int address) {
  editor_.Begin(project_, address);
  adr_->setText(QString::number(address));
  const int m = project_.selection.module;
  ea_->setText(Q(asi::IOAddressText(address, project_.selection.HasIOWord(m) ? project_.selection.IOWord(m) : 0)));
  Refresh();
  id_->setFocus();
}

// Overwrites the edits with the editor's values, so a key the editor did not take leaves no trace.
// The substr(1) drops the leading character: 0A is shown as A. OK follows the editor's verdict
// after each change.
void SlaveEditDialog::Refresh() {
  id_->setText(Q(busconfig::HexByteText(editor_.IDCode()).substr(1)));
  para_->setText(Q(busconfig::HexByteText(editor_.Parameter()).substr(1)));
  hex_->setText(Q(editor_.HexText()));
  for (int k = 0; k < 4; ++k) io_[k]->setText(Q(editor_.Letter(4 - k)));
  buttons_.ok->setEnabled(editor_.OkEnabled());
}

// Does two jobs for the edits: on focus it puts the permitted range into the status bar and lets
// the event go on, and on a key press it turns the key into a call on the editor.
bool SlaveEditDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const char* hint = watched == hex_ ? "Range0_E" : (watched == id_ || watched == para_) ? "Range0_F" : "RangeIOB";
    buttons_.status->showMessage(Q(texts_.TextOf(hint)));
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // These keys keep their usual effect: help, moving between the fields, and closing the dialog
  // through its buttons. Swallowing them would trap the user in the field.
  if (key->key() == Qt::Key_F1 || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape ||
      key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
    return QDialog::eventFilter(watched, event);
  const bool up = key->key() == Qt::Key_Up, down = key->key() == Qt::Key_Down;
  const QString text = key->text();
  // Arrow keys carry no text and give the null character; the test for empty text is needed
  // because front() on an empty string is undefined.
  const char c = text.isEmpty() ? '\0' : platui::QStringToAnsi(text.left(1)).front();
  if (watched == id_) {
    if (up || down) editor_.StepId(up);
    else editor_.TypeId(c);
  } else if (watched == hex_) {
    if (up || down) editor_.StepHex(up);
    else editor_.TypeHex(c);
  } else if (watched == para_) {
    if (up || down) editor_.StepParameter(up);
  } else {
    for (int k = 0; k < 4; ++k)
      if (watched == io_[k]) {
        if (up || down) editor_.StepLetter(4 - k, up);
        else editor_.TypeLetter(4 - k, c);
      }
  }
  Refresh();
  return true;  // every key is swallowed: the edits show only the working values
}

// ---- deviation dialog ----

DeviationDialog::DeviationDialog(asi::Project& project, const busconfig::TextList& texts,
                                 std::function<void()> refill, QWidget* parent)
    : HelpDialog(2200, parent), project_(project), texts_(texts), refill_(std::move(refill)) {
  setObjectName("Tform_sollIst");
  setWindowTitle("Abweichungen");
  auto* layout = new QVBoxLayout(this);
  grid_ = MakeGrid(this, "Abweichungen_StrGr", 4, 9, {54, 35, 54, 50, 50, 40, 40, 40, 40});
  grid_->setFixedHeight(4 * 17 + 12);
  layout->addWidget(grid_);
  buttons_ = bcviews::AddDeviationButtons(
      *this, *layout,
      [this](int step) {
        // Nothing here limits the new position, so the range is up to the stepper.
        stepper_.SetPosition(stepper_.Position() + step);
        Show();
      },
      [this] {
        // Dorvane's stepper stays open on what is left.
        stepper_.Transfer(project_);
        // The main window's table is brought up to date before Show goes on to the next deviation,
        // since Show closes the dialog when the transfer has used up the last one.
        refill_();
        Show();
      },
      [this] {
        // This is a static call that works on the project alone. stepper_ keeps its own list, so
        // its Empty() still answers as it did before the transfer.
        asi::DeviationStepper::TransferAll(project_);
        refill_();
        accept();
      });
  TranslateForm(*this, texts_);
}

// Returns false when there is nothing to step through, and the caller must then not run exec. The
// test comes before Show, which would otherwise call accept on a dialog that is not yet open.
bool DeviationDialog::Begin() {
  stepper_.Begin(project_);
  if (stepper_.Empty()) return false;
  const char* top[9] = {"", "Slave-", "EA-", "ID-", "IO-Code", "", "", "", ""};
  const char* second[9] = {"", "Adr.", "Adr.", "Code", "HEX/", "4", "3", "2", "1"};
  for (int c = 0; c < 9; ++c) {
    SetCell(grid_, 0, c, *top[c] ? texts_.TextOf(top[c]) : "", kFace);
    // The bit numbers 4 to 1 from column 5 onwards are written as they are; the captions before
    // them go through the text list, except for empty ones.
    SetCell(grid_, 1, c, c >= 5 ? second[c] : (*second[c] ? texts_.TextOf(second[c]) : ""), kFace);
  }
  SetCell(grid_, 2, 0, texts_.TextOf("Nominal"), kFace);
  SetCell(grid_, 3, 0, texts_.TextOf("Actual"), kFace);
  Show();
  return true;
}

// Fills the two value rows for the stepper's current address. With nothing left it ends the dialog
// instead, which is how transferring the last deviation closes it.
void DeviationDialog::Show() {
  if (stepper_.Empty()) {
    accept();
    return;
  }
  const int a = stepper_.Address();
  const int m = project_.selection.module;
  const int word = project_.selection.HasIOWord(m) ? project_.selection.IOWord(m) : 0;
  const asi::SlaveTable* tables[2] = {&project_.nominal, &project_.actual};
  // Row 2 takes the nominal table and row 3 the actual one, matching the row captions set in
  // Begin. The address stands in both, even where the slave is missing from one.
  for (int r = 0; r < 2; ++r) {
    const auto& t = *tables[r];
    SetCell(grid_, 2 + r, 1, std::to_string(a), kWindow);
    const auto i = static_cast<std::size_t>(a);
    if (!t.Absent(a)) {
      SetCell(grid_, 2 + r, 2, asi::IOAddressText(a, word), kWindow);
      SetCell(grid_, 2 + r, 3, busconfig::HexByteText(t.id[i]).substr(1), kWindow);
      SetCell(grid_, 2 + r, 4, busconfig::HexByteText(t.io[i]).substr(1), kWindow);
      const std::string letters = asi::IOLettersOfCode(t.io[i]);
      // The first letter goes under header 4 in column 5, the last under header 1 in column 8. The
      // letter string must have at least four characters.
      for (int k = 0; k < 4; ++k) SetCell(grid_, 2 + r, 5 + k, std::string(1, letters[static_cast<std::size_t>(k)]), kWindow);
    } else {
      SetCell(grid_, 2 + r, 2, texts_.TextOf("empty"), kWindow);
      // The cells still hold the values of the deviation shown before, so they have to be blanked
      // for an absent slave.
      for (int c = 3; c < 9; ++c) SetCell(grid_, 2 + r, c, "", kWindow);
    }
  }
  buttons_.up->setEnabled(stepper_.StepperEnabled());
  buttons_.down->setEnabled(stepper_.StepperEnabled());
  buttons_.status->showMessage(Q(texts_.TextOf("Abweichung") + std::to_string(stepper_.Position()) + texts_.TextOf("von") +
                         std::to_string(stepper_.Count())));
}

// ---- module dialog ----

ModuleDialog::ModuleDialog(asi::Project& project, const busconfig::Messages& messages, QWidget* parent)
    : HelpDialog(2300, parent), project_(project), messages_(messages) {
  setObjectName("Tform_Modul");
  setWindowTitle("ModulSelect");
  auto* layout = new QHBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("Modul_ListBox");
  layout->addWidget(list_);
  auto* side = new QVBoxLayout();
  auto* label = new QLabel(Q(messages_.texts.TextOf("SelectEA")), this);
  label->setObjectName("status");
  side->addWidget(label);
  word_ = new QLineEdit(this);
  word_->setObjectName("EA_Wort_Edit");
  side->addWidget(word_);
  accept_ = new QPushButton("Accept", this);
  accept_->setObjectName("accept_button");
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("cancel_button");
  side->addWidget(accept_);
  side->addWidget(cancel_);
  layout->addLayout(side);
  // clear() and setCurrentRow() in FillList also raise this signal, and filling_ keeps those apart
  // from a choice by the user. Rows count from 0 and modules from 1, so row 2 selects module 3.
  // The flag is set around setText so that the new text is not taken for typing.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_ || row < 0) return;
    chooser_.Select(row + 1);
    filling_ = true;
    word_->setText(Q(chooser_.EditText()));
    filling_ = false;
  });
  connect(word_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (filling_) return;
    // The chooser answers with the text that should stand in the field. It is written back only
    // where it differs, under filling_, because setText would otherwise raise this same signal
    // again. The list is rebuilt afterwards as its lines are made from the chooser's working
    // selection.
    const std::string shown = chooser_.EditChanged(platui::QStringToAnsi(text));
    if (Q(shown) != text) {
      filling_ = true;
      word_->setText(Q(shown));
      filling_ = false;
    }
    FillList();
    accept_->setEnabled(chooser_.AcceptEnabled());
  });
  connect(accept_, &QPushButton::clicked, this, [this] {
    // A returned pair holds the two numbers in conflict: the message names both and the dialog
    // stays open for another try. Without a pair the dialog closes as accepted.
    if (const auto conflict = chooser_.Accept(project_)) {
      MsgBox(messages_.prompter, messages_.texts.TextOf("Fehler"),
             messages_.texts.TextOf("AdrConflict") + std::to_string(conflict->first) + ", " +
                 std::to_string(conflict->second),
             busconfig::kMbStop);
      return;
    }
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(*this, messages_.texts);
}

// Copies the project's selection into the chooser before the list and the field are filled from
// it. Accept starts disabled and is next decided when the user changes the text.
void ModuleDialog::Begin() {
  chooser_.Begin(project_.selection);
  FillList();
  filling_ = true;
  word_->setText(Q(chooser_.EditText()));
  filling_ = false;
  accept_->setEnabled(false);
}

// Rebuilds the four module lines under filling_, so that the list's own signals do not reach the
// chooser. The flag is cleared at the end whatever it was before, so a caller that needs it must
// set it after this call, as Begin does. Listed() counts from 1; a 0 would give row -1, which
// means no current row.
void ModuleDialog::FillList() {
  filling_ = true;
  list_->clear();
  for (int m = 1; m <= 4; ++m)
    list_->addItem(Q(asi::ModuleLine(messages_.texts.TextOf("RM42ModulAdresse"), chooser_.Working(), m)));
  list_->setCurrentRow(chooser_.Listed() - 1);
  filling_ = false;
}

// ---- main window ----

MainWindow::MainWindow(asi::Project& project, asi::Master& master, busconfig::Services& services,
                       busconfig::Prompter& prompter, std::vector<std::string> parameters)
    : StateWindow(services, prompter, std::move(parameters), {"ASI", 600, 393, {300, 120, 120}, "ASMainForm", true, "\nV 1.0B"}),
      project_(project),
      state_(project, master, messages_, *this) {
  updateAdr_ = BarButton("UpdateAdr_btn", "UpdateAdr", "UpdateAdr");
  updateAdr_->setEnabled(false);
  grid_ = MakeGrid(notebook_, "Config_StrGr", asi::kGridRows, asi::kGridColumns, {35, 44, 33, 44, 21, 21, 21, 21, 44});
  grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  grid_->installEventFilter(this);
  // The order in which the pages are added fixes their notebook index: the empty page is 0, this
  // one 1, the address page 2 and the online page 3. Refresh relies on these numbers.
  notebook_->addWidget(grid_);
  address_ = MakeGrid(notebook_, "SetAdr_StrGr", asi::kGridRows, asi::kGridColumns, {35, 44, 33, 44, 21, 21, 21, 21, 44});
  address_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // A table receives its mouse events on the viewport and its keys on the table itself. Dragging
  // needs the mouse, so the filter sits on the viewport here; the online table has a filter on
  // both.
  address_->viewport()->installEventFilter(this);
  address_->setMouseTracking(true);
  notebook_->addWidget(address_);
  // As a child of the viewport the panel shares its coordinates, so mouse positions can be used to
  // move it without conversion.
  dragPanel_ = new QLabel(address_->viewport());
  dragPanel_->setObjectName("Schlepp_Panel");
  dragPanel_->setFrameStyle(QFrame::Box);
  dragPanel_->setAutoFillBackground(true);
  dragPanel_->hide();
  adrTimer_ = new QTimer(this);
  adrTimer_->setObjectName("Adr_Timer");
  // Runs once, two seconds after a successful drop. Another drop within that time starts the two
  // seconds afresh, so AddressTimer then runs once for both.
  adrTimer_->setSingleShot(true);
  adrTimer_->setInterval(2000);
  connect(adrTimer_, &QTimer::timeout, this, [this] {
    state_.AddressTimer();
    Refresh();
  });
  online_ = MakeGrid(notebook_, "Online_StrGr", asi::kGridRows, asi::kGridColumns, {35, 31, 31, 31, 31, 31, 31, 31, 31});
  online_->setContextMenuPolicy(Qt::ActionsContextMenu);
  online_->installEventFilter(this);
  online_->viewport()->installEventFilter(this);
  // Without tracking, moves would arrive only while a button is held, and the cursor could not
  // react to plain hovering.
  online_->setMouseTracking(true);
  notebook_->addWidget(online_);
  auto* edit = menuBar()->addMenu("~Edit");
  AddAction(edit, "Configuration1", "~Configuration", [this] { state_.ShowConfigurationPage(); });
  AddAction(edit, "SetAddress1", "~SetAddress", [this] { state_.SetAddressCommand(); });
  AddAction(edit, "Modul_IO1", "~Modul_IO", [this] { state_.ModuleCommand(); });
  auto* onlineMenu = menuBar()->addMenu("~Online");
  AddAction(onlineMenu, "Login1", "~Login", [this] { state_.Login(); });
  AddAction(onlineMenu, "OnlineDisplay1", "~OnlineDisplay", [this] {
    state_.StartOnline();
    // idle_ is created further down; the command reads the member when it runs, not here. The
    // timer is started only if the state did go online.
    if (state_.Online()) idle_->start();
  });
  stopAction_ = AddAction(onlineMenu, "StopOnline1", "~StopOnline", [this] { state_.StopOnline(); });
  AddHelpMenu();

  Popup(grid_, "Bearbeiten1", "~Bearbeiten", [this] { state_.EditSelected(); });
  Popup(grid_, "Compare1", "~Compare", [this] { state_.Compare(); });
  deleteAction_ = Popup(grid_, "Delete1", "~Delete", [this] { state_.DeleteSlave(); });
  deleteAllAction_ = Popup(grid_, "DeleteAll1", "~DeleteAll", [this] { state_.DeleteAll(); });
  connect(updateAdr_, &QPushButton::clicked, this, [this] {
    state_.ShowAddressPage();
    Refresh();
  });
  actualize_ = new QAction("~Actualize", address_);
  actualize_->setObjectName("Actualize1");
  // Goes through the button's click, which does nothing while the button is disabled. Refresh
  // therefore gives both the same enabled state.
  connect(actualize_, &QAction::triggered, updateAdr_, &QPushButton::click);
  address_->addAction(actualize_);
  Popup(online_, "StopOnline2", "~StopOnline", [this] { state_.StopOnline(); });
  Popup(online_, "ResetOutputs1", "~ResetOutputs", [this] { state_.ResetOutputs(); });
  const int keys[4] = {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8};
  const char* names[4] = {"Toggle41", "Toggle31", "Toggle21", "Toggle11"};
  const char* captions[4] = {"~Toggle 4", "~Toggle 3", "~Toggle 2", "~Toggle 1"};
  for (int i = 0; i < 4; ++i) {
    // The keys run opposite to the output numbers: F5 toggles output 4 and F8 output 1. The number
    // is captured by value because i changes with the loop.
    const int n = 4 - i;
    toggles_[i] = Popup(online_, names[i], captions[i], [this, n] { state_.ToggleOutput(n); });
    toggles_[i]->setShortcut(keys[i]);
  }
  connect(online_, &QTableWidget::cellClicked, this, [this](int r, int c) {
    state_.OnlineClick(r, c);
    Refresh();
  });
  connect(online_, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
    state_.OutputCellDoubleClicked(r, c);
    Refresh();
  });
  // One slave exchange per idle turn of the event loop.
  idle_ = new QTimer(this);
  idle_->setInterval(0);
  connect(idle_, &QTimer::timeout, this, [this] {
    // The commands that end the online display do not touch the timer; it notices at its next turn
    // and stops itself.
    if (!state_.Online()) {
      idle_->stop();
      return;
    }
    state_.OnlineIdle();
    Refresh();
  });
  // Gives the state a way to wait while the window stays alive. A wait of 0 ms handles events in
  // 100 rounds; a longer one keeps handling them until the time is up. Timers and user commands
  // can run inside a wait, so whatever calls it must expect the state to have changed when it
  // returns.
  state_.SetWait([](std::chrono::milliseconds t) {
    if (t.count() == 0) {
      for (int i = 0; i < 100; ++i) QApplication::processEvents();
      return;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < t.count()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  });
  connect(grid_, &QTableWidget::cellClicked, this, [this](int r, int c) {
    state_.Click(r, c);
    Refresh();
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
    // The click is passed on first so that EditSelected works from the cell that was
    // double-clicked.
    state_.Click(r, c);
    state_.EditSelected();
    Refresh();
  });

  TranslateForm(*this, services_.Texts());
  edit_ = new SlaveEditDialog(project_, services_.Texts(), this);
  // The state has to refill its grid before Refresh copies that grid into the table; the other way
  // round the old values would stay on the screen.
  deviations_ = new DeviationDialog(project_, services_.Texts(), [this] { state_.FillConfigGrid(); Refresh(); }, this);
  modules_ = new ModuleDialog(project_, messages_, this);
  const auto showHelp = [this](int context) { services_.ShowHelp(messages_.prompter, context); };
  for (bcviews::HelpDialog* d : {static_cast<bcviews::HelpDialog*>(edit_), static_cast<bcviews::HelpDialog*>(deviations_),
                                 static_cast<bcviews::HelpDialog*>(modules_)})
    d->onHelp = showHelp;
  const std::pair<QWidget*, int> contexts[] = {{notebook_, 1000}, {nothing_, 1000}, {grid_, 2000}, {address_, 3000}, {online_, 4000}};
  for (const auto& [w, c] : contexts) bcviews::SetHelpContext(w, c);
}

// Brings captions, page, tables and enabled states in line with the state object. It runs after
// each command and each online exchange, so it must stay free of side effects on the state.
void MainWindow::Refresh() {
  setWindowTitle(Q(state_.Caption()));
  const auto texts = state_.StatusTexts();
  for (int i = 0; i < 3; ++i) status_[i]->setText(Q(texts[static_cast<std::size_t>(i)]));
  // The numbers follow the order in which the constructor added the pages; a state without one of
  // these pages shows the empty one.
  notebook_->setCurrentIndex(state_.CurrentPage() == asi::Page::Configuration ? 1
                             : state_.CurrentPage() == asi::Page::SetAddress  ? 2
                             : state_.CurrentPage() == asi::Page::OnLine      ? 3
                                                                              : 0);
  updateAdr_->setEnabled(state_.UpdateAdrEnabled());
  actualize_->setEnabled(state_.UpdateAdrEnabled());
  const auto& ag = state_.AddressGrid();
  for (int r = 0; r < asi::kGridRows; ++r)
    for (int c = 0; c < asi::kGridColumns; ++c)
      SetCell(address_, r, c, ag[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], r < 2 ? kFace : kWindow);
  stopAction_->setEnabled(state_.Online());
  for (int i = 0; i < 4; ++i) toggles_[i]->setEnabled(state_.ToggleEnabled(4 - i));
  const int onlineSel = state_.OnlineSelected();
  const auto& og = state_.OnlineGrid();
  for (int r = 0; r < asi::kGridRows; ++r)
    for (int c = 0; c < asi::kGridColumns; ++c) {
      // The table sets blocks of nine columns side by side, each row of a block being one slave.
      // Columns 0 to 8 give block 0 and column 12 gives block 1, so the highlight covers the
      // selected slave's nine cells and not the whole table row.
      const bool selectedRow = r == asi::SlaveRow(onlineSel) && c / 9 == asi::SlaveColumnBase(onlineSel) / 9;
      SetCell(online_, r, c, og[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
              r < 2 ? kFace : selectedRow ? kAqua : kWindow);
    }
  EnableSave(state_.SaveEnabled());
  deleteAction_->setEnabled(state_.DeleteEnabled());
  deleteAllAction_->setEnabled(state_.DeleteAllEnabled());
  const int sel = state_.Selected();
  const auto& g = state_.ConfigGrid();
  for (int r = 0; r < asi::kGridRows; ++r)
    for (int c = 0; c < asi::kGridColumns; ++c) {
      const bool selectedRow = r == asi::SlaveRow(sel) && c / 9 == asi::SlaveColumnBase(sel) / 9;
      SetCell(grid_, r, c, g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
              r < 2 ? kFace : selectedRow ? kAqua : kWindow);
    }
}

void MainWindow::Print() {
  // The print dialog is passed as a callback, so it appears only when the state asks for it.
  state_.Print([this] { return platui::RunPrintDialog(this, true); });
}

void MainWindow::EditSlave(int address) {
  edit_->Begin(address);
  edit_->exec();
}

void MainWindow::Deviations() {
  // With no deviations Begin returns false, no dialog opens, and the message appears at once. It
  // also appears after single transfers have emptied the stepper, but not when the dialog is
  // closed with deviations left in it.
  if (deviations_->Begin()) deviations_->exec();
  if (deviations_->Stepper().Empty()) messages_.Show("Hinweis", "SollGleichIst", busconfig::kMbInformation);
}

void MainWindow::Modules() {
  modules_->Begin();
  modules_->exec();
}

// Handles hovering over the online table, dragging in the address table and the keys of the
// configuration and online tables. The null tests matter because the first filter is installed
// before the other two tables exist.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (online_ != nullptr && watched == online_->viewport() && event->type() == QEvent::MouseMove) {
    // Over an address without a detected slave the cursor says that nothing can be picked there.
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    // A negative address means the pointer is over no slave and leaves the normal cursor. Address
    // 0 is looked up as address 1. The event is passed on in either case.
    const int a = asi::AddressOfCell(online_->rowAt(p.y()), online_->columnAt(p.x()));
    const bool none = a >= 0 && project_.actual.Absent(a == 0 ? 1 : a);
    if (none) online_->viewport()->setCursor(Qt::ForbiddenCursor);
    else online_->viewport()->unsetCursor();
    return false;
  }
  if (address_ != nullptr && watched == address_->viewport()) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
      return QMainWindow::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const auto cell = [&] {
      const QPoint p = mouse->position().toPoint();
      return std::pair{address_->rowAt(p.y()), address_->columnAt(p.x())};
    };
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      const auto [r, c] = cell();
      // The panel takes the text of the slave's first cell, whichever of its cells was pressed,
      // and stays hidden until the mouse moves. A left press is swallowed even when no drag
      // starts, so the table does not select anything itself.
      if (state_.StartDrag(r, c)) {
        dragPanel_->setText(address_->item(asi::SlaveRow(asi::AddressOfCell(r, c)), asi::SlaveColumnBase(asi::AddressOfCell(r, c)))->text());
        dragPanel_->adjustSize();
      }
      return true;
    }
    if (event->type() == QEvent::MouseMove && state_.Dragging()) {
      const auto [r, c] = cell();
      const bool ok = state_.AcceptDrop(r, c);
      address_->viewport()->setCursor(ok ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
      // Rows 0 and 1 are headers and rowAt gives -1 outside the rows, so the panel is hidden
      // there. The offset keeps it beside the pointer.
      if (r >= 2) {
        dragPanel_->move(mouse->position().toPoint() + QPoint(14, 12));
        dragPanel_->show();
      } else {
        dragPanel_->hide();
      }
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && state_.Dragging()) {
      const auto [r, c] = cell();
      dragPanel_->hide();
      address_->viewport()->unsetCursor();
      // The target is tested again for the cell under the release. Drop takes no cell and relies
      // on what the state already holds, so EndDrag must come after it. EndDrag runs for a refused
      // drop too, or the drag would go on without a button held.
      if (state_.AcceptDrop(r, c) && state_.Drop()) adrTimer_->start();
      state_.EndDrag();
      Refresh();
      return true;
    }
    return QMainWindow::eventFilter(watched, event);
  }
  if ((watched != grid_ && watched != online_) || event->type() != QEvent::KeyPress)
    return QMainWindow::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_F1) return false;  // to the window's help
  if (watched == online_) {
    if (key >= Qt::Key_F5 && key <= Qt::Key_F8) return false;  // to the toggle items
    const std::pair<int, asi::GridKey> onlineKeys[] = {
        {Qt::Key_Home, asi::GridKey::Home}, {Qt::Key_End, asi::GridKey::End},   {Qt::Key_Up, asi::GridKey::Up},
        {Qt::Key_Down, asi::GridKey::Down}, {Qt::Key_Left, asi::GridKey::Left}, {Qt::Key_Right, asi::GridKey::Right}};
    // A key missing from the table changes nothing but is still swallowed, which keeps the table
    // from moving its own current cell away from the state's selection.
    for (const auto& [k, g] : onlineKeys)
      if (k == key) state_.OnlineKey(g);
    Refresh();
    return true;
  }
  // Unlike the online table, this one also passes on Delete.
  const std::pair<int, asi::GridKey> keys[] = {{Qt::Key_Home, asi::GridKey::Home},   {Qt::Key_End, asi::GridKey::End},
                                               {Qt::Key_Up, asi::GridKey::Up},       {Qt::Key_Down, asi::GridKey::Down},
                                               {Qt::Key_Left, asi::GridKey::Left},   {Qt::Key_Right, asi::GridKey::Right},
                                               {Qt::Key_Delete, asi::GridKey::Delete}};
  for (const auto& [k, g] : keys)
    if (k == key) state_.Key(g);
  Refresh();
  return true;  // every key is swallowed
}

}  // namespace dorvane
