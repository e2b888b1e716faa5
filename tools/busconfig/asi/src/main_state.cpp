/*
 * Drives the configurator's pages as state that a view reads back: each page fills a grid of texts
 * from the project's nominal and detected tables. Commands that need the bus log in through the
 * master first, which brings the detected table up to date, and then redraw from it. Leaving the
 * online display goes through StopOnline, which also resets the page and caption, so a command
 * calls it before setting its own. While online, repeated OnlineIdle calls poll one slave at a
 * time, and its waits can let other commands run in between. Edits change only the nominal table
 * and set the modified flag, which the module and close commands ask about.
 */
#include "asi/main_state.h"

#include "asi/report.h"
#include "busconfig/tpstring.h"
#include "core/print.h"

namespace asi {

using busconfig::HexByteText;

namespace {
std::string HexDigit(unsigned v) { return HexByteText(static_cast<std::uint8_t>(v)).substr(1); }
}  // namespace

int AddressOfCell(int row, int column) {
  if (row < 2 || row >= kGridRows || column < 0 || column >= kGridColumns) return -1;
  // The left block holds addresses 0..15 and the right one 16..31: row 5 gives 3 in column 3 and
  // 19 in column 12.
  return column <= 8 ? row - 2 : row + 14;
}

MainState::MainState(Project& project, Master& master, const busconfig::Messages& messages, MainDialogs& dialogs)
    : project_(project), master_(master), messages_(messages), dialogs_(dialogs) {}

bool MainState::Start(const std::vector<std::string>& parameters) {
  if (parameters.size() != 5) {
    messages_.Error("ParamCnt");
    return false;
  }
  std::string folder = busconfig::UpperCase(parameters[2]);
  folderText_ = busconfig::AddBackslash(folder);
  project_.SetFolderText(folderText_);
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // The trailing separators are gone by now, so the rest after the last separator or drive colon
  // is the name: "C:\PLANT\LINE1\" gives "LINE1".
  projectName_ = folder.substr(folder.find_last_of("\\/:") == std::string::npos ? 0 : folder.find_last_of("\\/:") + 1);
  project_.InitSlaveTables();
  project_.ReadSelectionFile();
  return true;
}

std::array<std::string, 3> MainState::StatusTexts() const {
  const int m = project_.selection.module;
  return {Text("Project") + projectName_, Text("Modul:") + std::to_string(m),
          Text("EA:") + (project_.selection.HasIOWord(m)
                             ? busconfig::PadRightBlanks(std::to_string(project_.selection.IOWord(m)), 3)
                             : std::string("-?-"))};
}

std::string MainState::Caption() const { return Text(captionKey_); }

// Also fit to be called when nothing is online: it then only resets the caption, the page and the
// address button. Callers set their own page, caption and updateAdr_ after it, or they would be
// lost.
void MainState::StopOnline() {
  captionKey_ = "ASI";
  updateAdr_ = false;
  if (online_) StopOnlineDisplay();
  page_ = Page::Nothing;
}

std::array<std::string, 4> SlaveIOCells(int value, bool inputs) {
  const std::string letters = IOLettersOfCode(static_cast<std::uint8_t>(value & 0xFF));
  const char excluded = inputs ? 'O' : 'I';
  const int data = (value >> 8) & 0xFF;
  std::array<std::string, 4> cells;
  // The first cell is bit 4, the highest of the four: data 5 (binary 0101) gives "0", "1", "0",
  // "1" where no letter is excluded. A letter "B" is excluded in neither direction, so it shows
  // data on both sides.
  for (int k = 1; k <= 4; ++k)
    cells[static_cast<std::size_t>(k - 1)] =
        letters[static_cast<std::size_t>(k - 1)] == excluded ? "x" : ((data >> (4 - k)) & 1 ? "1" : "0");
  return cells;
}

// Searches from the address after from, in the direction of step, and wraps between 31 and 1 so
// that address 0 is left out. The 31 steps end on from itself, which is also the result when
// nothing is detected. Starting at 31 upwards therefore finds the lowest slave, and starting at 1
// downwards the highest.
int MainState::NextDetected(int from, int step) const {
  int a = from;
  for (int i = 0; i < 31; ++i) {
    a += step;
    if (a > 31) a = 1;
    if (a < 1) a = 31;
    if (Detected(a)) return a;
  }
  return from;
}

// The order matters: the I/O word is needed before the login, the login before the detected table
// is looked at, and program mode before polling. online_ is set last, so OnlineIdle does nothing
// until all of it has succeeded.
void MainState::StartOnline() {
  StopOnline();
  if (!project_.selection.HasIOWord(project_.selection.module)) {
    messages_.Notice("Modul_eaSelect");
    ModuleCommand();
    return;
  }
  EnsureTableLoaded();
  if (!master_.LoginSequence()) return;
  // Only a slave at address 0 leaves nothing to poll: say so instead of polling forever.
  if (!project_.actual.AnySlave(1)) {
    messages_.Notice("NoSlavePresent");
    return;
  }
  page_ = Page::OnLine;
  const char* headers[2][9] = {{"Slave-", "In", "", "", "", "Out", "", "", ""}, {"Adr.", "4", "3", "2", "1", "4", "3", "2", "1"}};
  for (int base : {0, 9})
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 9; ++c) {
        const bool literal = *headers[r][c] == '\0' || (r == 1 && c >= 1);
        onlineGrid_[static_cast<std::size_t>(r)][static_cast<std::size_t>(base + c)] =
            literal ? headers[r][c] : Text(headers[r][c]);
      }
  onlineSelected_ = NextDetected(31, 1);
  for (int a = 1; a < kSlaveCount; ++a) {
    auto& row = onlineGrid_[static_cast<std::size_t>(SlaveRow(a))];
    const auto base = static_cast<std::size_t>(SlaveColumnBase(a));
    // The "P" marks an address that is configured in the nominal table, whether or not a slave is
    // detected there.
    row[base] = std::to_string(a) + (project_.nominal.Absent(a) ? "" : "  P");
    for (std::size_t c = 1; c < 9; ++c) row[base + c].clear();
  }
  if (!master_.SetProgramMode(true)) {
    page_ = Page::Nothing;
    return;
  }
  master_.ResetExchangeState();
  // Outputs start at 0 in each online session; values set in an earlier one are not carried over.
  outputs_.fill(0);
  online_ = true;
  captionKey_ = "InOnline";
}

// Polls one detected slave per call, so the caller has to keep calling it for the display to stay
// current.
void MainState::OnlineIdle() {
  if (!online_) return;
  // The stored address may have no slave, after the plain step at the end or after a new login, so
  // it is moved to the next detected one here.
  if (!Detected(polled_)) polled_ = NextDetected(polled_, 1);
  const int address = polled_;
  const std::uint8_t out = outputs_[static_cast<std::size_t>(address)];
  const int r = master_.ExchangeSlaveIO(address, out);
  wait_(std::chrono::milliseconds(0));
  // The wait may have run an event that stopped the display; the reply is then dropped instead of
  // being written to the grid.
  if (!online_) return;
  // After a failed exchange the row keeps its last texts and polling moves on to the next address.
  if (r >= 0) {
    auto& row = onlineGrid_[static_cast<std::size_t>(SlaveRow(address))];
    const auto base = static_cast<std::size_t>(SlaveColumnBase(address));
    // The low byte of the reply is the IO code; joined with the sent outputs it gives a value of
    // the same form. Outputs 8 with code 3 make 8 × 256 + 3 = 2051.
    const auto in = SlaveIOCells(r, true), outCells = SlaveIOCells(out * 256 + (r & 0xFF), false);
    for (std::size_t k = 0; k < 4; ++k) {
      row[base + 1 + k] = in[k];
      row[base + 5 + k] = outCells[k];
    }
  }
  polled_ = polled_ == 31 ? 1 : polled_ + 1;
}

void MainState::StopOnlineDisplay() {
  messages_.prompter.SetBusyCursor(true);
  // Cleared before the first wait, because the event loop may call OnlineIdle during it and no
  // further exchange may start.
  online_ = false;
  wait_(std::chrono::milliseconds(100));
  page_ = Page::Nothing;
  bool set = false;
  // This only decides on the notice; the outputs_ array itself is zeroed by the next StartOnline.
  for (auto o : outputs_) set = set || o != 0;
  if (set) messages_.Notice("OutputsReset");
  master_.SetProgramMode(false);
  wait_(std::chrono::milliseconds(2000));
  messages_.prompter.SetBusyCursor(false);
}

void MainState::OnlineKey(GridKey key) {
  const bool one = master_.DetectedCount() == 1;
  switch (key) {
    case GridKey::Home: onlineSelected_ = NextDetected(31, 1); break;
    case GridKey::End: onlineSelected_ = NextDetected(1, -1); break;
    case GridKey::Down:
      if (!one) onlineSelected_ = NextDetected(onlineSelected_, 1);
      break;
    case GridKey::Up:
      if (!one) onlineSelected_ = NextDetected(onlineSelected_, -1);
      break;
    case GridKey::Right:
      // Right goes to the first slave from 16 up, not to the same row. If that block is empty the
      // search wraps: with only 3 and 5 detected, Right from 5 lands on 3.
      if (!one && onlineSelected_ <= 15) onlineSelected_ = NextDetected(15, 1);
      break;
    case GridKey::Left:
      // Mirrors Right: the search runs down from 15 and wraps to 31 when the left block has no
      // slave.
      if (!one && onlineSelected_ >= 16) onlineSelected_ = NextDetected(16, -1);
      break;
    case GridKey::Delete: break;
  }
}

void MainState::OnlineClick(int row, int column) {
  const int a = AddressOfCell(row, column);
  if (a < 0 || !Detected(a == 0 ? 1 : a)) return;  // the "no" cursor: nothing to select
  onlineSelected_ = a == 0 ? 1 : a;
}

void MainState::OutputCellDoubleClicked(int row, int column) {
  const int inBlock = column % 9;
  if (row < 2 || row >= kGridRows || inBlock < 5) return;
  const std::string& cell = onlineGrid_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  // Columns 5..8 of a block are outputs 4..1, and output n is bit n - 1: column 5 is output 4 with
  // mask 8.
  const int n = 9 - inBlock;
  auto& o = outputs_[static_cast<std::size_t>(onlineSelected_)];
  // The choice rests on the text drawn by the last poll, so "x" and blank cells change nothing.
  // The new value goes out when OnlineIdle next reaches this address.
  if (cell == "0") o = static_cast<std::uint8_t>(o | (1u << (n - 1)));
  else if (cell == "1") o = static_cast<std::uint8_t>(o & ~(1u << (n - 1)));
}

void MainState::ToggleOutput(int n) {
  const int a = onlineSelected_;
  // Turns the output number back into its cell, so a button and a double-click share one rule:
  // output 4 is the block's column 5, output 1 its column 8.
  OutputCellDoubleClicked(SlaveRow(a), SlaveColumnBase(a) + 9 - n);
}

bool MainState::ToggleEnabled(int n) const {
  if (!Detected(onlineSelected_)) return false;
  return IOLettersOfSlave(project_.actual, onlineSelected_)[static_cast<std::size_t>(4 - n)] == 'O';
}

void MainState::Print(const std::function<std::unique_ptr<plat::PrintDevice>()>& choose) {
  StopOnline();
  EnsureTableLoaded();
  auto printer = choose();
  // A cancelled printer choice ends here, but the online display has already been stopped.
  if (!printer) return;
  PrintConfigurationReport(BuildConfigurationReport(project_, messages_.texts, projectName_, core::PrintNow()),
                           std::move(printer));
}

void MainState::EnsureTableLoaded() {
  // Keyed on a loaded flag rather than on an empty grid, so that a table the user emptied is
  // not read back from its file behind the user's back.
  if (tableLoaded_) return;
  project_.LoadModuleTable();
  tableLoaded_ = true;
}

void MainState::ShowConfigurationPage() {
  StopOnline();
  // Without an I/O word the slave addresses cannot be worked out, so the module dialog opens
  // instead and the page stays at Nothing.
  if (!project_.selection.HasIOWord(project_.selection.module)) {
    messages_.Notice("Modul_eaSelect");
    ModuleCommand();
    return;
  }
  page_ = Page::Configuration;
  EnsureTableLoaded();
  captionKey_ = "Konfiguration";
  SetGridHeaders();
  FillConfigGrid();
}

void MainState::SetGridHeaders() {
  for (int base : {0, 9})
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 9; ++c) {
        const bool literal = kColumnHeaderKeys[r][c][0] == '\0' || LiteralHeader(r, c);
        configGrid_[static_cast<std::size_t>(r)][static_cast<std::size_t>(base + c)] =
            literal ? kColumnHeaderKeys[r][c] : Text(kColumnHeaderKeys[r][c]);
      }
}

// Redraws all rows from the nominal table and recounts shown_, on which Compare and
// DeleteAllEnabled depend; it has to run after a change to that table.
void MainState::FillConfigGrid() {
  shown_ = 0;
  const int m = project_.selection.module;
  const int word = project_.selection.HasIOWord(m) ? project_.selection.IOWord(m) : 0;
  for (int a = 0; a < kSlaveCount; ++a) {
    auto& row = configGrid_[static_cast<std::size_t>(SlaveRow(a))];
    const auto base = static_cast<std::size_t>(SlaveColumnBase(a));
    for (std::size_t c = 0; c < 9; ++c) row[base + c].clear();
    // Address 0 has a row in the grid but is left blank, as it cannot be selected or configured
    // here.
    if (a == 0) continue;
    row[base] = std::to_string(a);
    row[base + 1] = IOAddressText(a, word);
    // A slave of IO code F (no I/O letters) is shown too: it is in the table, the file and the
    // driver's record.
    if (project_.nominal.Absent(a)) continue;
    const auto cells = SlaveCodeCells(project_.nominal, a);
    for (std::size_t k = 0; k < cells.size(); ++k) row[base + 2 + k] = cells[k];
    ++shown_;
  }
}

void MainState::Key(GridKey key) {
  switch (key) {
    case GridKey::Home: selected_ = 1; break;
    case GridKey::End: selected_ = 31; break;
    case GridKey::Up: selected_ = selected_ == 1 ? 31 : selected_ - 1; break;
    case GridKey::Down: selected_ = selected_ == 31 ? 1 : selected_ + 1; break;
    case GridKey::Left:
      // Same row in the other block, except that 16 faces address 0, which cannot be selected, and
      // goes to 1: 20 gives 4, 16 gives 1.
      if (selected_ >= 16) selected_ = selected_ == 16 ? 1 : selected_ - 16;
      break;
    case GridKey::Right:
      if (selected_ <= 15) selected_ += 16;
      break;
    case GridKey::Delete: DeleteSlave(); break;
  }
}

void MainState::Click(int row, int column) {
  const int a = AddressOfCell(row, column);
  if (a < 0) return;
  selected_ = a == 0 ? 1 : a;
}

void MainState::EditSelected() {
  dialogs_.EditSlave(selected_);
  FillConfigGrid();
}

void MainState::Compare() {
  if (!master_.LoginSequence()) return;
  // With slaves on the page the deviations are gone through one by one; with an empty page there
  // is nothing to compare, so the whole detected table is offered instead.
  if (shown_ != 0) {
    dialogs_.Deviations();
    FillConfigGrid();
    return;
  }
  if (messages_.Show("SollNachIst", "IstUebernehmen", busconfig::kMbOkCancelQuestion) != busconfig::kIdOk) return;
  // Copies everything, address 0 and the detected parameters included, unlike a single transfer,
  // which sets the parameter to 15.
  project_.nominal = project_.actual;
  project_.modified = true;
  FillConfigGrid();
}

void MainState::DeleteSlave() {
  project_.nominal.ClearEntry(selected_);
  project_.modified = true;
  FillConfigGrid();
}

void MainState::DeleteAll() {
  if (messages_.Show("DelAll", "SindSieSicher", busconfig::kMbOkCancelQuestion) != busconfig::kIdOk) return;
  project_.InitSlaveTables();
  project_.modified = true;
  FillConfigGrid();
}

void MainState::ModuleCommand() {
  if (project_.modified) {
    const int answer = messages_.Show("Frage", "SaveFirst", busconfig::kMbYesNoCancelQuestion);
    // Cancel leaves before anything is stopped or reloaded, so the online display and the changes
    // stay as they were.
    if (answer == busconfig::kIdCancel) return;
    if (answer == busconfig::kIdYes) Save();
    // A table that could not be saved is not dropped by loading another module.
    if (answer == busconfig::kIdYes && project_.modified) return;
  }
  StopOnline();
  dialogs_.Modules();
  project_.LoadModuleTable();
  // Marks the table just read as current, so EnsureTableLoaded does not read the file a second
  // time.
  tableLoaded_ = true;
  // Changes of the old module that were not saved are gone with the reload.
  shown_ = 0;
}

bool MainState::CloseQuery() {
  // Runs before the question, so the online display stays off even when the user then cancels the
  // closing.
  StopOnline();
  if (!project_.modified) return true;
  const int answer = messages_.Show("Frage", "SaveChanges", busconfig::kMbYesNoCancelQuestion);
  if (answer == busconfig::kIdCancel) return false;
  if (answer == busconfig::kIdYes) Save();
  // A failed save keeps the window and its changes: closing then would lose them.
  return answer == busconfig::kIdNo || !project_.modified;
}

// An empty address is offered the values of the last Ok, which speeds up entering equal slaves but
// needs the same editor object to be kept. Before the first Ok they are codes 0 and 0 with
// parameter 15.
void SlaveEditor::Begin(const Project& project, int address) {
  address_ = address;
  const auto a = static_cast<std::size_t>(address);
  if (project.nominal.Absent(address)) {
    io_ = lastIo_;
    id_ = lastId_;
    param_ = lastParam_;
  } else {
    io_ = project.nominal.io[a];
    id_ = project.nominal.id[a];
    param_ = project.nominal.param[a];
  }
  LettersFromCode();
}

void SlaveEditor::LettersFromCode() {
  // Code 15 has no letters of its own, so the previous ones stay and can still be edited one at a
  // time.
  if (io_ < 15) letters_ = IOLettersOfCode(io_);
}

std::string SlaveEditor::HexText() const { return io_ == 15 ? "?" : HexDigit(io_); }
std::string SlaveEditor::Letter(int bit) const { return std::string(1, letters_[static_cast<std::size_t>(4 - bit)]); }

void SlaveEditor::TypeId(char c) {
  const auto v = busconfig::HexDigitIndex(c);
  if (v != 255) id_ = v;
}

void SlaveEditor::TypeHex(char c) {
  const auto v = busconfig::HexDigitIndex(c);
  // Refuses "F" as well as characters that are no hex digit (255), since 15 stands for "no code"
  // here.
  if (v < 15) {
    io_ = v;
    LettersFromCode();
  }
}

void SlaveEditor::TypeLetter(int bit, char c) {
  const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (u != 'I' && u != 'O' && u != 'B') return;
  letters_[static_cast<std::size_t>(4 - bit)] = u;
  // Four letters that match no code give 15: HexText shows "?" and Ok is disabled until another
  // letter completes a valid set.
  io_ = IOCodeOfLetters(letters_);
}

void SlaveEditor::StepId(bool up) {
  if (up && id_ < 15) ++id_;
  if (!up && id_ > 0) --id_;
}

void SlaveEditor::StepHex(bool up) {
  if (io_ == 15) io_ = 14;  // from "?" either way lands on the last code
  else if (up && io_ < 14) ++io_;
  else if (!up && io_ > 0) --io_;
  LettersFromCode();
}

void SlaveEditor::StepLetter(int bit, bool up) {
  const char now = letters_[static_cast<std::size_t>(4 - bit)];
  // Up runs I, B, O and back to I; down runs the other way. TypeLetter then works out the code
  // anew, which may be "?" for a step in between.
  const char next = up ? (now == 'I' ? 'B' : now == 'B' ? 'O' : 'I') : (now == 'I' ? 'O' : now == 'O' ? 'B' : 'I');
  TypeLetter(bit, next);
}

void SlaveEditor::StepParameter(bool up) {
  if (up && param_ < 15) ++param_;
  if (!up && param_ > 0) --param_;
}

void SlaveEditor::Ok(Project& project) {
  project.nominal.Set(address_, io_, id_, param_);
  // Remembered as the proposal for the next empty address that Begin opens.
  lastIo_ = io_;
  lastId_ = id_;
  lastParam_ = param_;
  project.modified = true;
}

}  // namespace asi

namespace asi {

void MainState::SetAddressCommand() {
  StopOnline();
  // Has to follow StopOnline, which clears the flag.
  updateAdr_ = true;
  ShowAddressPage();
}

void MainState::ShowAddressPage() {
  if (!project_.selection.HasIOWord(project_.selection.module)) {
    messages_.Notice("Modul_eaSelect");
    ModuleCommand();
    return;
  }
  EnsureTableLoaded();
  // A failed login also takes back the address button, so no drag starts from an outdated list
  // through this page.
  if (!master_.LoginSequence()) {
    page_ = Page::Nothing;
    updateAdr_ = false;
    return;
  }
  page_ = Page::SetAddress;
  const char* headers[2][9] = {{"Slave-", "Soll-", "ID-", "IO-Code", "", "", "", "", ""},
                               {"Adr.", "CFG", "Code", "HEX/", "4", "3", "2", "1", ""}};
  for (int base : {0, 9})
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 9; ++c) {
        const bool literal = *headers[r][c] == '\0' || (r == 1 && c >= 4);
        addressGrid_[static_cast<std::size_t>(r)][static_cast<std::size_t>(base + c)] =
            literal ? headers[r][c] : Text(headers[r][c]);
      }
  FillAddressGrid();
  captionKey_ = "SetAddress";
}

// Shows the detected codes beside the nominal mark. Address 0 gets a full row here, unlike on the
// configuration page, because a slave there can be dragged to a free address.
void MainState::FillAddressGrid() {
  for (int a = 0; a < kSlaveCount; ++a) {
    auto& row = addressGrid_[static_cast<std::size_t>(SlaveRow(a))];
    const auto base = static_cast<std::size_t>(SlaveColumnBase(a));
    for (std::size_t c = 0; c < 9; ++c) row[base + c].clear();
    row[base] = std::to_string(a);
    // "P ?" only where a detected slave differs; a configured slave missing on the bus shows "P".
    if (!project_.nominal.Absent(a))
      row[base + 1] = Detected(a) && !SlaveMatches(project_.nominal, project_.actual, a) ? "P ?" : "P";
    if (!Detected(a)) continue;
    const auto i = static_cast<std::size_t>(a);
    row[base + 2] = HexDigit(project_.actual.id[i]);
    row[base + 3] = HexDigit(project_.actual.io[i]);
    const std::string letters = IOLettersOfSlave(project_.actual, a);
    for (std::size_t k = 0; k < 4; ++k) row[base + 4 + k] = std::string(1, letters[k]);
  }
}

bool MainState::StartDrag(int row, int column) {
  const int a = AddressOfCell(row, column);
  if (a < 0 || !Detected(a)) return false;
  dragSource_ = a;
  // Forgets the target of an earlier drag, so a drop before any accepted cell changes nothing.
  dragTarget_ = -1;
  dragging_ = true;
  return true;
}

bool MainState::AcceptDrop(int row, int column) {
  const int a = AddressOfCell(row, column);
  // Address 0 is a valid target when no slave is detected there; only cells outside the address
  // rows give -1.
  if (!dragging_ || a < 0 || Detected(a)) return false;
  dragTarget_ = a;
  return true;
}

// The address change runs between switching program mode on and off, with the master status
// synchronised before and after. On true the busy cursor stays on, and the caller must run
// AddressTimer later to read the bus and release it.
bool MainState::Drop() {
  dragging_ = false;
  if (dragSource_ < 0 || dragTarget_ < 0) return false;
  messages_.prompter.SetBusyCursor(true);
  master_.SyncMasterStatus();
  if (!master_.SetProgramMode(true)) return false;
  master_.SetSlaveAddress(dragSource_, dragTarget_);  // a failure is shown; the mode goes off all the same
  if (!master_.SetProgramMode(false)) return false;
  master_.SyncMasterStatus();
  messages_.prompter.SetBusyCursor(true);  // until the bus has been read again
  return true;
}

void MainState::AddressTimer() {
  // The login reads the slaves at their new addresses; if it fails the grid keeps its old texts,
  // but the cursor is released either way.
  if (master_.LoginSequence()) FillAddressGrid();
  messages_.prompter.SetBusyCursor(false);
}

}  // namespace asi
