/*
 * Compares the nominal table with the participants read from the bus and copies actual entries
 * over nominal ones. CompareCommand drives it: it checks the types, reads the actual table, then
 * either takes over everything into an empty configuration or hands a CompareDialog to the
 * caller's callback. The dialog works directly on the caller's configuration, so each transfer
 * takes effect at once.
 */
#include "fieldbus/compare.h"

#include <algorithm>

namespace fieldbus {

// The actual table has 3 bytes per number, the nominal one 7 with the counts at offsets 3 and 6.
// Counts are compared as stored, without undoing the doubling.
std::vector<int> DeviationList(const Configuration& config, const ActualTable& actual) {
  std::vector<int> list;
  for (int n = 1; n < kNumbers; ++n) {
    const std::uint8_t* a = &actual[static_cast<std::size_t>(n) * 3];
    if (config.Code(n) != a[0] || config.StoredEw(n) != a[1] || config.StoredAw(n) != a[2]) list.push_back(n);
  }
  return list;
}

SideTexts NominalTexts(const Configuration& config, const busconfig::TextList& texts, int number) {
  if (config.Code(number) == 0) return {texts.TextOf("empty"), "", ""};
  return {config.TypeName(number), config.EwText(number), config.AwText(number)};
}

// Names and counts go through the project's type list. A count whose type default is not 255 shows
// as empty, so both sides can look alike although their stored bytes differ.
SideTexts ActualTexts(const Configuration& config, const ActualTable& actual, const busconfig::TextList& texts,
                      int number) {
  const std::uint8_t* a = &actual[static_cast<std::size_t>(number) * 3];
  if (a[0] == 0) return {texts.TextOf("empty"), "", ""};
  return {config.TypeNameOf(a[0]), config.CountTextOf(a[0], a[1], true), config.CountTextOf(a[0], a[2], false)};
}

void CompareDialog::Begin() {
  list_ = DeviationList(config_, actual_);
  position_ = 1;
}

void CompareDialog::SetPosition(int position) {
  // With an empty list the clamp would have an upper bound of 0 below its lower bound of 1, which
  // std::clamp does not allow.
  if (list_.empty()) return;
  position_ = std::clamp(position, 1, Count());
}

std::string CompareDialog::StatusText(const busconfig::TextList& texts) const {
  return texts.TextOf("Abweichung") + std::to_string(position_) + texts.TextOf("von") + std::to_string(Count());
}

// The other four bytes of the record stay as they are. The comment is kept unless the participant
// is gone from the bus.
void CompareDialog::TakeOver(int number) {
  const std::uint8_t* a = &actual_[static_cast<std::size_t>(number) * 3];
  std::uint8_t* r = &config_.nominal[static_cast<std::size_t>(number) * kRecordSize];
  r[0] = a[0];
  r[3] = a[1];
  r[6] = a[2];
  if (a[0] == 0) config_.comments[static_cast<std::size_t>(number)].clear();
  changed = true;
}

bool CompareDialog::Transfer() {
  if (list_.empty()) return false;
  TakeOver(Number());
  list_.erase(list_.begin() + (position_ - 1));
  if (list_.empty()) return false;
  // After the erase the same position names the next deviation, except at the end: taking 9 from
  // 3, 7, 9 at position 3 leaves 3, 7 and position 2.
  position_ = std::min(position_, Count());
  return true;
}

void CompareDialog::TransferAll() {
  // Since the list is not shortened, Empty() stays false and CompareCommand does not report
  // equality afterwards.
  for (int n : list_) TakeOver(n);
}

bool CompareCommand(Configuration& config, ActualTable& actual, OnlineReader& reader,
                    const busconfig::Messages& messages, const std::function<void(CompareDialog&)>& showDialog) {
  // A nominal type missing from the project's list ends the command before the bus is read.
  for (int n = 1; n < kNumbers; ++n) {
    if (config.Code(n) != 0 && config.FindType(config.Code(n)) == nullptr) {
      messages.Error("NoCompareUnknown");
      return false;
    }
  }
  if (!reader.ReadActualSlaves(actual)) return false;

  if (config.CountParticipants() == 0) {
    if (messages.Show("Frage", "IstUebernehmen", busconfig::kMbYesNoQuestion) != busconfig::kIdYes) return false;
    config.ClearNominal();
    config.ClearComments();
    for (int n = 1; n < kNumbers; ++n) {
      const std::uint8_t* a = &actual[static_cast<std::size_t>(n) * 3];
      std::uint8_t* r = &config.nominal[static_cast<std::size_t>(n) * kRecordSize];
      r[0] = a[0];
      r[3] = a[1];
      r[6] = a[2];
    }
    return true;
  }

  CompareDialog dialog(config, actual);
  dialog.Begin();
  if (!dialog.Empty()) showDialog(dialog);
  // Reached with an empty list when nothing differed at the start or when Transfer has taken over
  // the last deviation.
  if (dialog.Empty()) messages.Show("Hinweis", "SollGleichIst", busconfig::kMbInformation);
  return dialog.changed;
}

}  // namespace fieldbus
