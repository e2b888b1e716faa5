/*
 * Shows the fieldbus state in Qt controls and carries the user's input back to it. The decisions
 * lie in fieldbus::MainState, ParticipantEditor and CompareDialog; a handler here passes the input
 * on and, where the state may have changed other things, calls Refresh() to copy the state back
 * into the controls. The main window is also the state's MainDialogs: the state calls
 * EditParticipant() or Deviations(), which prepare a dialog with Begin() and then block in exec().
 * Both dialogs are built once, with the window, and used again, so Begin() must come before each
 * exec().
 */
#include "valkorn_views.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platui/printer.h"
#include "platui/ansi.h"

namespace valkorn {

namespace {

using bcviews::kAqua;
using bcviews::S;
using bcviews::kFace;
using bcviews::kWindow;
using bcviews::MakeGrid;
using bcviews::Q;
using bcviews::SetCell;
using Field = fieldbus::ParticipantEditor::Field;

// Rows and cells of a grid from the state's texts: row 0 in the face colour, the selected row aqua.
template <class Rows>
void FillGrid(QTableWidget* g, const Rows& rows, int selected) {
  // The grid takes exactly as many rows as there are texts, and each row must hold at least as
  // many texts as the grid has columns, since the cells are indexed without a check.
  g->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < g->rowCount(); ++r)
    for (int c = 0; c < g->columnCount(); ++c) {
      // Items are made only for cells that have none and are reused on later fills. The grid owns
      // them. Row 0 is tested first for the colour, so with selected 0 no row turns aqua.
      if (g->item(r, c) == nullptr) g->setItem(r, c, new QTableWidgetItem());
      SetCell(g, r, c, rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
              r == 0 ? kFace : r == selected ? kAqua : kWindow);
    }
}

// Writes only a text that differs, because setText() moves the cursor to the end and drops the
// selection and undo history, which would disturb someone typing while Refresh() runs.
void SetText(QLineEdit* e, const std::string& text) {
  if (e->text() != Q(text)) e->setText(Q(text));
}

}  // namespace

// ---- participant editor ----

ParticipantDialog::ParticipantDialog(fieldbus::Configuration& config, const busconfig::Messages& messages,
                                     QWidget* parent)
    : HelpDialog(2100, parent), editor_(config, messages) {
  setObjectName("Tform_Bearbeiten");
  auto* layout = new QVBoxLayout(this);
  const std::vector<int> widths{40, 220, 40, 40, 280};
  grid_ = MakeGrid(this, "Bearbeiten_StrGr", 2, 5, widths);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setRowHeight(1, 22);
  bcviews::CarryEditors(grid_);
  // The size is fixed to exactly the two rows, 17 and 22 high, so 39 plus the frame on both sides.
  // The width is read from the header after layout instead of adding up the widths above.
  grid_->setFixedSize(grid_->horizontalHeader()->length() + 2 * grid_->frameWidth(), 17 + 22 + 2 * grid_->frameWidth());
  layout->addWidget(grid_);
  const char* headers[5] = {"Tn", "Typ", "EW", "AW", "Komment"};
  for (int c = 0; c < 5; ++c) {
    SetCell(grid_, 0, c, messages.texts.TextOf(headers[c]), kFace);
    SetCell(grid_, 1, c, "", kWindow);
  }
  // The editors over row 1, the number edits each with its up-down buttons.
  auto cell = [&](int column, QWidget* editor, const char* upDown, std::function<void(bool)> step) -> QWidget* {
    // A cell takes a single widget, so the editor and its up-down pair share a box with no
    // margins. setCellWidget() gives the box to the grid, and the editor, made without a parent,
    // goes with it.
    auto* box = new QWidget(grid_);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    editor->setParent(box);
    h->addWidget(editor);
    QWidget* pair = nullptr;
    if (upDown != nullptr) {
      // step is captured by value, since the parameter is gone long before a button is pressed.
      // Refresh() then shows the stepped value, which so far exists only in editor_.
      pair = bcviews::MakeUpDown(box, upDown, [this, step](bool up) {
        step(up);
        Refresh();
      });
      h->addWidget(pair);
    }
    grid_->setCellWidget(1, column, box);
    // Null for a cell without up-down buttons. Only the EW and AW pairs are kept, because
    // Refresh() enables and disables them along with their edits.
    return pair;
  };
  auto lineEdit = [&](const char* name, int maxLength) {
    auto* e = new QLineEdit();
    e->setObjectName(name);
    e->setFrame(false);
    e->setMaxLength(maxLength);
    // The dialog's eventFilter() sees focus and keys before the edit does: focus tells editor_
    // which field is entered, keys are checked for the number edits.
    e->installEventFilter(this);
    return e;
  };
  number_ = lineEdit("TN_Edit", 2);
  ew_ = lineEdit("EW_Edit", 2);
  aw_ = lineEdit("AW_Edit", 2);
  comment_ = lineEdit("Komment_Edit", static_cast<int>(fieldbus::kCommentMax));
  type_ = new QComboBox();
  type_->setObjectName("Typ_ComboBox");
  type_->setEditable(true);
  type_->installEventFilter(this);
  cell(0, number_, "TN_UpDown", [this](bool up) { editor_.StepNumber(up); });
  cell(1, type_, nullptr, {});
  ewUpDown_ = cell(2, ew_, "EW_UpDown", [this](bool up) { editor_.StepEw(up); });
  awUpDown_ = cell(3, aw_, "AW_UpDown", [this](bool up) { editor_.StepAw(up); });
  cell(4, comment_, nullptr, {});

  buttons_ = bcviews::AddEditButtons(*this, *layout);
  for (auto* b : {buttons_.ok, buttons_.cancel}) b->installEventFilter(this);

  // textEdited fires only for the user's typing, not for setText(), so Refresh() can fill the
  // edits without its own texts coming back as input.
  connect(number_, &QLineEdit::textEdited, this, [this](const QString& t) { editor_.number = S(t); });
  // Unlike the number and the comment, a count goes through a method of the editor that may change
  // other values, hence the Refresh().
  connect(ew_, &QLineEdit::textEdited, this, [this](const QString& t) {
    editor_.EwEdited(S(t));
    Refresh();
  });
  connect(aw_, &QLineEdit::textEdited, this, [this](const QString& t) {
    editor_.AwEdited(S(t));
    Refresh();
  });
  connect(comment_, &QLineEdit::textEdited, this, [this](const QString& t) { editor_.comment = S(t); });
  connect(type_, &QComboBox::textActivated, this, [this](const QString& t) {
    // Choices that arise while Begin() or Refresh() fills the box are no choice of the user's and
    // must not reach the editor.
    if (filling_) return;
    editor_.ChooseType(S(t));
    // A type typed in full is taken as the box loses the focus: the focus goes on where it went.
    if (!type_->hasFocus()) editor_.focus = Field::kNone;
    Refresh();
  });
  connect(type_, &QComboBox::editTextChanged, this, [this](const QString& t) {
    // Typed text is stored as it stands, without ChooseType(), which waits until an entry is
    // activated.
    if (!filling_) editor_.type = S(t);
  });
  connect(buttons_.ok, &QPushButton::clicked, this, [this] {
    // The dialog closes only when the editor agrees. Otherwise it stays open, and Refresh() shows
    // the hint and moves to the field the editor names.
    if (editor_.Ok()) {
      accept();
      return;
    }
    Refresh();
  });
  connect(buttons_.cancel, &QPushButton::clicked, this, &QDialog::reject);
  bcviews::TranslateForm(*this, messages.texts);
}

// A dialog still shown when it goes hides in the base class, after the editor is gone; the type
// box's focus loss then must not reach it.
ParticipantDialog::~ParticipantDialog() { type_->disconnect(this); }

bool ParticipantDialog::Begin(int number, std::string_view modeKey) {
  // A refusal returns before a control is touched, so the caller must not go on to exec().
  if (!editor_.Begin(number, modeKey)) return false;
  setWindowTitle(Q(editor_.caption));
  // The first name added to an empty box becomes its current text, which would signal an edit and
  // overwrite editor_.type with the first type of the list. With the flag set the handlers ignore
  // it, and Refresh() then puts the real type in.
  filling_ = true;
  type_->clear();
  for (const auto& n : editor_.typeNames) type_->addItem(Q(n));
  filling_ = false;
  Refresh();
  // Comes after Refresh(), which may set a focus of its own, so the dialog opens on the number.
  number_->setFocus();
  return true;
}

void ParticipantDialog::Refresh() {
  // Keeps the type box's handlers quiet while its text is replaced; the line edits would not need
  // it, as they report only typing.
  filling_ = true;
  SetText(number_, editor_.number);
  SetText(ew_, editor_.ew);
  SetText(aw_, editor_.aw);
  SetText(comment_, editor_.comment);
  if (type_->currentText() != Q(editor_.type)) {
    // The list's entry too, or the box takes its old entry's text for an edit when it loses the focus.
    const int entry = type_->findText(Q(editor_.type));
    // A type that is not in the list gives -1: the current entry then stays and only the edit text
    // is set.
    if (entry >= 0) type_->setCurrentIndex(entry);
    type_->setEditText(Q(editor_.type));
  }
  filling_ = false;
  // Done before the focus is set below, where a disabled control is passed over.
  for (QWidget* w : {static_cast<QWidget*>(ew_), static_cast<QWidget*>(aw_), ewUpDown_, awUpDown_})
    w->setEnabled(editor_.countsEnabled);
  buttons_.status->showMessage(Q(editor_.hint));
  QWidget* focus = editor_.focus == Field::kNumber   ? static_cast<QWidget*>(number_)
                   : editor_.focus == Field::kTypeList ? static_cast<QWidget*>(type_)
                   : editor_.focus == Field::kEw     ? static_cast<QWidget*>(ew_)
                   : editor_.focus == Field::kAw     ? static_cast<QWidget*>(aw_)
                                                     : nullptr;
  // Setting the focus can run eventFilter() at once, which calls Enter() on the editor and
  // rewrites the hint. With kNone the focus stays where it is.
  if (focus != nullptr && focus->isEnabled()) focus->setFocus();
  // A request that is served once: the flag is cleared first, so a later Refresh() does not open
  // the list again. Before the dialog is shown, as in Begin(), the request is dropped without a
  // popup.
  if (editor_.dropDown) {
    editor_.dropDown = false;
    if (isVisible()) type_->showPopup();
  }
}

bool ParticipantDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // Focus reached by mouse, by Tab or by setFocus() all comes through here, so the editor knows
    // the current field however it was entered. The event is only observed and goes on to the
    // control.
    if (watched == number_) editor_.Enter(Field::kNumber);
    else if (watched == type_) editor_.Enter(Field::kTypeList);
    else if (watched == ew_) editor_.Enter(Field::kEw);
    else if (watched == aw_) editor_.Enter(Field::kAw);
    else if (watched == comment_) editor_.EnterComment();
    else if (watched == buttons_.ok || watched == buttons_.cancel) editor_.EnterButton();
    buttons_.status->showMessage(Q(editor_.hint));
  }
  if (event->type() == QEvent::KeyPress && (watched == number_ || watched == ew_ || watched == aw_)) {
    // Digits and Backspace only; keys without a character (moving, F1) go on.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Only the first character counts. Backspace and Ctrl combinations give control characters,
    // which are not printable and so pass without being asked about; a printable character that
    // KeyAccepted() refuses is swallowed here. The comment is not among the watched edits and
    // takes any character.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !fieldbus::ParticipantEditor::KeyAccepted(platui::QStringToAnsi(text.left(1)).front()))
      return true;
  }
  return HelpDialog::eventFilter(watched, event);
}

// ---- deviation dialog ----

DeviationDialog::DeviationDialog(fieldbus::Configuration& config, const fieldbus::ActualTable& actual,
                                 const busconfig::TextList& texts, std::function<void()> refill, QWidget* parent)
    : HelpDialog(2200, parent), config_(config), actual_(actual), texts_(texts), refill_(std::move(refill)) {
  setObjectName("Tform_compare");
  setWindowTitle("SollNachIst");
  auto* layout = new QVBoxLayout(this);
  grid_ = MakeGrid(this, "Abweichungen_StrGr", 3, 5, {120, 22, 205, 20, 20});
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Narrow columns are held at the grid's smallest section width, so the sum is taken as laid out.
  grid_->setFixedSize(grid_->horizontalHeader()->length() + 2 * grid_->frameWidth(), 3 * 17 + 2 * grid_->frameWidth());
  layout->addWidget(grid_);
  buttons_ = bcviews::AddDeviationButtons(
      *this, *layout,
      [this](int step) {
        // The position lives in the stepper, not in the dialog, so Show() reads it back from
        // there.
        dialog_->SetPosition(dialog_->Position() + step);
        Show();
      },
      [this] {
        // Valkorn's stepper closes once nothing is left to take.
        const bool more = dialog_->Transfer();
        // The main window's grid is filled again after each transfer, while this dialog is still
        // open, so both show the values just taken.
        refill_();
        if (more) Show();
        else accept();
      },
      [this] {
        // Nothing is left to step through afterwards, so the dialog closes without another Show().
        dialog_->TransferAll();
        refill_();
        accept();
      });
  bcviews::TranslateForm(*this, texts_);
}

void DeviationDialog::Begin(fieldbus::CompareDialog& dialog) {
  // Keeps the address only: the caller's stepper must live until exec() returns. The button
  // handlers use the pointer unchecked, so this has to run before the dialog is shown.
  dialog_ = &dialog;
  const char* headers[5] = {"", "Tn", "Typ", "EW", "AW"};
  for (int c = 0; c < 5; ++c) SetCell(grid_, 0, c, *headers[c] ? texts_.TextOf(headers[c]) : "", kFace);
  SetCell(grid_, 1, 0, texts_.TextOf("Nominal"), kFace);
  SetCell(grid_, 2, 0, texts_.TextOf("Actual"), kFace);
  Show();
}

void DeviationDialog::Show() {
  // With nothing to compare, the cells and buttons keep what they had.
  if (dialog_ == nullptr || dialog_->Empty()) return;
  const int n = dialog_->Number();
  // Both sides are looked up for the same participant number; index 0 is the nominal side and
  // index 1 the actual one, matching the labels set in Begin().
  const fieldbus::SideTexts sides[2] = {fieldbus::NominalTexts(config_, texts_, n),
                                        fieldbus::ActualTexts(config_, actual_, texts_, n)};
  for (int r = 0; r < 2; ++r) {
    const auto& s = sides[r];
    const std::string cells[4] = {fieldbus::Configuration::NumberText(n), s.type, s.ew, s.aw};
    // Shifted by one both ways past the header row and the label column: r = 1, c = 3 puts the
    // actual AW in row 2, column 4.
    for (int c = 0; c < 4; ++c) SetCell(grid_, 1 + r, 1 + c, cells[c], kWindow);
  }
  buttons_.up->setEnabled(dialog_->StepperEnabled());
  buttons_.down->setEnabled(dialog_->StepperEnabled());
  buttons_.status->showMessage(Q(dialog_->StatusText(texts_)));
}

// ---- main window ----

MainWindow::MainWindow(fieldbus::Configuration& config, fieldbus::OnlineReader& reader,
                       busconfig::Services& services, busconfig::Prompter& prompter,
                       std::vector<std::string> parameters)
    : StateWindow(services, prompter, std::move(parameters), {"TarvoFB", 640, 420, {250, 120}, "FBMainForm", false, ""}),
      state_(config, reader, messages_, *this) {
  grid_ = MakeGrid(notebook_, "Config_StrGr", 1, 5, {22, 205, 20, 20, 316});
  grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The order of the addWidget() calls counts, because Refresh() picks pages by index: 1 for this
  // grid, 2 for the types, 0 for the page already in the notebook.
  notebook_->addWidget(grid_);
  types_ = MakeGrid(notebook_, "Typ_StrGr", 1, 2, {70, 498});
  types_->setContextMenuPolicy(Qt::ActionsContextMenu);
  types_->installEventFilter(this);
  notebook_->addWidget(types_);
  const std::pair<QWidget*, int> contexts[] = {{notebook_, 1000}, {nothing_, 1000}, {grid_, 2000}, {types_, 3000}};
  for (const auto& [w, c] : contexts) bcviews::SetHelpContext(w, c);

  auto* edit = menuBar()->addMenu("~Edit");
  AddAction(edit, "Configuration2", "~Configuration", [this] { state_.ShowConfiguration(); });
  AddAction(edit, "TypActual1", "~TypActual", [this] { state_.ShowTypes(); });
  auto* online = menuBar()->addMenu("~Online");
  AddAction(online, "Login1", "~Login", [this] { state_.Login(); });
  AddHelpMenu();

  editAction_ = Popup(grid_, "Edit1", "~Bearbeiten", [this] { state_.Edit(); });
  insertAction_ = Popup(grid_, "Insert1", "~Insert", [this] { state_.Insert(); });
  Popup(grid_, "Compare1", "~Compare", [this] { state_.Compare(); });
  // The context menu lists the grid's actions in the order they were added, so the separator has
  // to be added here to stand between Compare and Delete.
  auto* separator = new QAction(grid_);
  separator->setSeparator(true);
  grid_->addAction(separator);
  deleteAction_ = Popup(grid_, "Delete1", "~Delete", [this] { state_.Delete(); });
  deleteAllAction_ = Popup(grid_, "DeleteAll1", "~DeleteAll", [this] { state_.DeleteAll(); });
  Popup(types_, "Toggle1", "~Toggle", [this] { state_.Toggle(); });
  Popup(types_, "SelectAll1", "~SelectAll", [this] { state_.SelectAll(); });
  Popup(types_, "ClearAll1", "~ClearAll", [this] { state_.ClearAll(); });
  // The header is an ordinary row of the grid, so a click on it arrives here too, as row 0, and is
  // passed to the state like the others.
  connect(grid_, &QTableWidget::cellClicked, this, [this](int r, int) {
    state_.ClickConfig(r);
    Refresh();
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
    // Selects the row first, since Edit() takes no row and works on the state's selection.
    state_.ClickConfig(r);
    state_.Edit();
    Refresh();
  });
  connect(types_, &QTableWidget::cellClicked, this, [this](int r, int) {
    state_.ClickType(r);
    Refresh();
  });
  connect(types_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
    state_.ClickType(r);
    state_.Toggle();
    Refresh();
  });

  bcviews::TranslateForm(*this, services_.Texts());
  editor_ = new ParticipantDialog(config, messages_, this);
  // Run by the dialog after a transfer: FillConfigGrid() renews the state's rows, and only then
  // can Refresh() show them.
  deviations_ = new DeviationDialog(config, state_.Actual(), services_.Texts(), [this] {
    state_.FillConfigGrid();
    Refresh();
  }, this);
  const auto showHelp = [this](int context) { services_.ShowHelp(messages_.prompter, context); };
  editor_->onHelp = showHelp;
  deviations_->onHelp = showHelp;
}

void MainWindow::Refresh() {
  setWindowTitle(Q(state_.Caption()));
  status_[0]->setText(Q(state_.ProjectPanel()));
  status_[1]->setText(Q(state_.CyclePanel()));
  notebook_->setCurrentIndex(state_.CurrentPage() == fieldbus::Page::kConfiguration ? 1
                             : state_.CurrentPage() == fieldbus::Page::kTypes       ? 2
                                                                                    : 0);
  // An empty table leaves the grid as it was; FillGrid() would otherwise cut it to no rows, the
  // header included.
  if (!state_.ConfigRows().empty()) FillGrid(grid_, state_.ConfigRows(), state_.SelectedRow());
  if (!state_.TypeRows().empty()) FillGrid(types_, state_.TypeRows(), state_.SelectedTypeRow());
  EnableSave(state_.Modified());
  insertAction_->setEnabled(state_.InsertEnabled());
  for (QAction* a : {editAction_, deleteAction_, deleteAllAction_}) a->setEnabled(state_.EditEnabled());
}

void MainWindow::Print() {
  // The print dialog is handed over as a callback, so the state decides whether and when it opens.
  state_.Print([this] { return platui::RunPrintDialog(this, true); });
}

bool MainWindow::EditParticipant(int number, std::string_view modeKey) {
  if (!editor_->Begin(number, modeKey)) return false;
  editor_->exec();
  // The answer comes from the editor's changed flag, not from the result of exec().
  return editor_->Editor().changed;
}

void MainWindow::Deviations(fieldbus::CompareDialog& dialog) {
  deviations_->Begin(dialog);
  deviations_->exec();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == types_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return and the keypad's Enter are separate keys in Qt. Both are consumed here, so the table
    // does not handle them as well.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      state_.EnterKey();
      Refresh();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace valkorn
