/*
 * Drives the main window's two pages, the participant grid and the type list. Each command changes
 * the configuration, sets modified_ and rebuilds the affected rows from it, so the rows are never
 * edited directly. Row 0 of both grids holds the headings, which makes a selected index of 1 the
 * first entry. Save clears modified_ on success, and CloseQuery asks about saving while it is set.
 * Start comes first, as it sets the selections and loads the project files.
 */
#include "fieldbus/main_state.h"

#include <algorithm>

#include "busconfig/tpstring.h"
#include "core/print.h"
#include "fieldbus/report.h"

namespace fieldbus {

MainState::MainState(Configuration& config, OnlineReader& reader, const busconfig::Messages& messages,
                     MainDialogs& dialogs)
    : config_(config), reader_(reader), messages_(messages), dialogs_(dialogs) {}

bool MainState::Start(const std::vector<std::string>& parameters) {
  selected_ = typeSelected_ = 1;
  if (parameters.size() != 5) {
    messages_.Error("ParamCnt");
    return false;
  }
  const std::string folder = busconfig::UpperCase(parameters[2]);
  // The part after the last separator becomes the name: c:\p\line1 gives LINE1. A folder without a
  // separator is taken whole.
  const auto cut = folder.find_last_of("\\/:");
  projectName_ = cut == std::string::npos ? folder : folder.substr(cut + 1);
  config_.LoadProjectFiles();
  return true;
}

void MainState::ShowConfiguration() {
  // A type list that could not be read was said at start-up; the project may well have one.
  if (config_.types.empty() && !config_.typeListEdited && !config_.typeReadError) {
    messages_.Notice("NoTypeFile");
    return;
  }
  page_ = Page::kConfiguration;
  FillConfigGrid();
}

void MainState::FillConfigGrid() {
  // Free numbers get no row, so row and participant number differ: with 1 and 7 in use, row 2
  // shows participant 7.
  rows_.clear();
  rows_.push_back({Text("Tn"), Text("Typ"), Text("EW"), Text("AW"), Text("Komment")});
  for (int n = 1; n < kNumbers; ++n) {
    if (config_.Code(n) == 0) continue;
    rows_.push_back({Configuration::NumberText(n), config_.TypeName(n), config_.EwText(n), config_.AwText(n),
                     config_.comments[static_cast<std::size_t>(n)]});
  }
  const int count = static_cast<int>(rows_.size());
  // With only the heading left, selected_ drops from 1 to 0, meaning no selection. Exactly one
  // participant is always selected, which also brings the selection back after the first insert.
  // Otherwise it is cut to the last row: 5 with three rows becomes 2.
  if (selected_ >= count && selected_ > 0) --selected_;
  if (count == 2) selected_ = 1;
  if (selected_ > count - 1) selected_ = count - 1;
  cycleText_ = CycleTimePanelText(messages_.texts, config_.nominal);
}

void MainState::ClickConfig(int row) {
  if (row >= 1 && row < static_cast<int>(rows_.size())) selected_ = row;
}

int MainState::SelectedNumber() const {
  // 0 stands for no selection, so callers can tell it from a real number, which starts at 1.
  if (selected_ < 1 || selected_ >= static_cast<int>(rows_.size())) return 0;
  return std::atoi(rows_[static_cast<std::size_t>(selected_)][0].c_str());
}

void MainState::Edit() {
  if (!EditEnabled()) return;
  const int number = SelectedNumber();
  if (number < 1) return;
  if (dialogs_.EditParticipant(number, "Bearbeiten")) modified_ = true;
  FillConfigGrid();
}

void MainState::Insert() {
  // Finds the lowest free number: with 1, 2 and 4 in use it offers 3. When all are taken nothing
  // opens.
  int number = 1;
  while (number < kNumbers && config_.Code(number) != 0) ++number;
  if (number >= kNumbers) return;
  if (dialogs_.EditParticipant(number, "Einfuegen")) modified_ = true;
  FillConfigGrid();
}

void MainState::Delete() {
  if (!EditEnabled()) return;
  // The number is read from the grid, so this must happen before selected_ moves or the rows are
  // rebuilt.
  config_.ClearParticipant(SelectedNumber());
  if (selected_ > 1) --selected_;
  FillConfigGrid();
  if (config_.CountParticipants() == 0) messages_.Notice("EmptyConfig");
  modified_ = true;
}

void MainState::DeleteAll() {
  if (messages_.Show("DelAll", "SindSieSicher", busconfig::kMbOkCancelQuestion) != busconfig::kIdOk) return;
  config_.ClearNominal();
  config_.ClearComments();
  FillConfigGrid();
  modified_ = true;
}

void MainState::Compare() {
  // Must be read before the comparison, which can fill the configuration. An empty grid may have
  // left selected_ at 0, and FillConfigGrid lifts it again only for a single participant.
  const bool wasEmpty = config_.CountParticipants() == 0;
  const bool changed = CompareCommand(config_, actual_, reader_, messages_, [this](CompareDialog& d) {
    dialogs_.Deviations(d);
  });
  if (!changed) return;
  if (wasEmpty) selected_ = 1;
  modified_ = true;
  FillConfigGrid();
}

void MainState::ShowTypes() {
  if (!config_.ReadPatternFile(patternPath) || config_.pattern.empty()) {
    // The marks were those of the catalogue read before: none of them may rebuild the list now.
    marks_.clear();
    typeRows_.clear();
    if (page_ == Page::kTypes) page_ = Page::kNothing;
    return;
  }
  page_ = Page::kTypes;
  // marks_ runs parallel to the catalogue, one mark for each entry. An entry starts marked when
  // the project's list has a type of the same code.
  marks_.assign(config_.pattern.size(), false);
  for (std::size_t i = 0; i < config_.pattern.size(); ++i) marks_[i] = config_.FindType(config_.pattern[i].code) != nullptr;
  // The catalogue is not empty here, so the upper bound is at least 1, as clamp requires.
  typeSelected_ = std::clamp(typeSelected_, 1, static_cast<int>(marks_.size()));
  // A project without a type list of its own starts with every known type.
  if (config_.types.empty() && !config_.typeListEdited) SelectAll();
  FillTypeRows();
}

void MainState::FillTypeRows() {
  typeRows_.clear();
  typeRows_.push_back({Text("inProject"), Text("Typ")});
  for (std::size_t i = 0; i < config_.pattern.size(); ++i)
    typeRows_.push_back({marks_[i] ? Text("yes") : std::string(), config_.pattern[i].name});
}

void MainState::ClickType(int row) {
  if (row >= 1 && row <= static_cast<int>(marks_.size())) typeSelected_ = row;
}

void MainState::Toggle() {
  if (typeSelected_ < 1 || typeSelected_ > static_cast<int>(marks_.size())) return;
  // Row 1 belongs to mark 0, because the heading takes row 0.
  const auto i = static_cast<std::size_t>(typeSelected_ - 1);
  marks_[i] = !marks_[i];
  RebuildTypeList();
}

void MainState::EnterKey() {
  // Toggles, then moves down, so repeated presses walk through the catalogue; the selection stops
  // at the last entry.
  Toggle();
  if (typeSelected_ < static_cast<int>(marks_.size())) ++typeSelected_;
}

void MainState::SelectAll() {
  if (marks_.empty()) return;  // no catalogue read: no page to mark
  std::fill(marks_.begin(), marks_.end(), true);
  RebuildTypeList();
}

void MainState::ClearAll() {
  if (marks_.empty()) return;  // no catalogue read: no page to mark
  std::fill(marks_.begin(), marks_.end(), false);
  RebuildTypeList();
}

void MainState::RebuildTypeList() {
  // The list is built anew from the catalogue, so it takes the catalogue's order and a type found
  // only in the old list drops out.
  config_.types.clear();
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    // A catalogue record of code 0 names no participant type: the list would end at it when saved.
    if (!marks_[i] || config_.pattern[i].code == 0) continue;
    TypeEntry t = config_.pattern[i];
    // Shortens the copy only; the catalogue entry keeps its full name.
    t.name = t.name.substr(0, kTypeNameMax);
    config_.types.push_back(t);
  }
  // Set even if no type is left. ShowTypes then keeps the empty list instead of marking everything
  // again.
  config_.typeListEdited = true;
  modified_ = true;
  FillTypeRows();
}

void MainState::Save() {
  if (config_.SaveProject()) modified_ = false;
}

bool MainState::CloseQuery() {
  if (!modified_) return true;
  switch (messages_.Show("Frage", "SaveChanges", busconfig::kMbYesNoCancelQuestion)) {
    case busconfig::kIdYes:
      // A failed save keeps the window and its changes: closing then would lose them.
      Save();
      return !modified_;
    case busconfig::kIdNo: return true;
    // Cancel, or any other answer, keeps the window open.
    default: return false;
  }
}

void MainState::Print(const std::function<std::unique_ptr<plat::PrintDevice>()>& choose) {
  if (config_.CountParticipants() == 0) {
    messages_.Notice("NothingToPrint");
    return;
  }
  // The printer is asked for only once there is something to print; a null result ends the command
  // quietly.
  auto printer = choose();
  if (!printer) return;
  PrintParticipantReport(BuildParticipantReport(config_, messages_.texts, projectName_, core::PrintNow()),
                         std::move(printer));
}

}  // namespace fieldbus
