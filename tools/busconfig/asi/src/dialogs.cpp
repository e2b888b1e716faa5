/*
 * Works out what the deviation and master module dialogs show and change. A stepper walks the list
 * of addresses whose nominal and detected entries differ, and Begin must run again when the tables
 * change elsewhere. A chooser edits its own copy of the selection record, which reaches the
 * project only through a successful Accept.
 */
#include "asi/dialogs.h"

#include <cstdlib>

namespace asi {

std::vector<int> DeviationList(const SlaveTable& nominal, const SlaveTable& actual) {
  std::vector<int> list;
  for (int a = 1; a < kSlaveCount; ++a)
    if (!SlaveMatches(nominal, actual, a)) list.push_back(a);
  return list;
}

void DeviationStepper::Begin(const Project& project) {
  list_ = DeviationList(project.nominal, project.actual);
  Clamp();
}

void DeviationStepper::Clamp() {
  if (position_ > Count()) position_ = Count();
  if (position_ < 1) position_ = 1;
}

void DeviationStepper::SetPosition(int position) {
  // With an empty list a position above 1 is kept as it is; the next Begin clamps it to the
  // rebuilt list.
  position_ = position < 1 ? 1 : position;
  if (!list_.empty()) Clamp();
}

void DeviationStepper::Transfer(Project& project) {
  const int a = Address();
  const auto i = static_cast<std::size_t>(a);
  project.nominal.Set(a, project.actual.io[i], project.actual.id[i], kEmptyParameter);
  project.modified = true;
  // The position stays, so it now names the following deviation; after the last one Clamp steps
  // back, from 3 of 3 to 2 of 2.
  list_.erase(list_.begin() + (position_ - 1));
  Clamp();
}

void DeviationStepper::TransferAll(Project& project) {
  project.nominal = project.actual;
  project.modified = true;
}

std::optional<std::pair<int, int>> CheckAddressConflicts(const SelectionRecord& record) {
  for (int p = 1; p <= 4; ++p)
    for (int q = 1; q <= 4; ++q) {
      if (p == q || !record.HasIOWord(p) || !record.HasIOWord(q)) continue;
      // Words 10 and 17 differ by 7 and conflict; 10 and 18 do not.
      if (std::abs(int{record.IOWord(p)} - int{record.IOWord(q)}) < 8) return std::pair{p, q};
    }
  return std::nullopt;
}

void ModuleChooser::Begin(const SelectionRecord& record) {
  working_ = record;
  acceptEnabled_ = false;
}

std::string ModuleChooser::EditText() const {
  return working_.HasIOWord(working_.module) ? std::to_string(working_.IOWord(working_.module)) : std::string();
}

void ModuleChooser::Select(int module) { working_.module = static_cast<std::uint8_t>(module); }

std::string ModuleChooser::EditChanged(const std::string& text) {
  auto& word = working_.ioWord[static_cast<std::size_t>(working_.module - 1)];
  // At most three digits, so atoi cannot overflow; "248" passes, "249" clears the word.
  bool number = !text.empty() && text.size() <= 3;
  for (char c : text) number = number && c >= '0' && c <= '9';
  if (number && std::atoi(text.c_str()) <= kMaxIOWord) {
    word = static_cast<std::uint16_t>(std::atoi(text.c_str()));
    acceptEnabled_ = true;
    return text;
  }
  word = kNoIOWord;
  acceptEnabled_ = false;
  return {};
}

std::optional<std::pair<int, int>> ModuleChooser::Accept(Project& project) const {
  if (auto conflict = CheckAddressConflicts(working_)) return conflict;
  project.selection = working_;
  project.modified = true;
  return std::nullopt;
}

}  // namespace asi
