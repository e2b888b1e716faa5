// The nominal/actual comparison: the Compare command, and the deviation dialog's state that
// steps through the participants whose nominal record and actual entry differ.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "busconfig/services.h"
#include "fieldbus/config.h"
#include "fieldbus/online.h"

namespace fieldbus {

// Numbers 1..99 whose type code, stored EW or stored AW differ, ascending.
std::vector<int> DeviationList(const Configuration& config, const ActualTable& actual);

// One row of the dialog's grid: type name, EW text, AW text ("empty" and two empty cells
// without a participant).
struct SideTexts {
  std::string type, ew, aw;
  bool operator==(const SideTexts&) const = default;
};
SideTexts NominalTexts(const Configuration& config, const busconfig::TextList& texts, int number);
SideTexts ActualTexts(const Configuration& config, const ActualTable& actual, const busconfig::TextList& texts,
                      int number);

class CompareDialog {
 public:
  CompareDialog(Configuration& config, const ActualTable& actual) : config_(config), actual_(actual) {}
  void Begin();  // builds the list, position 1
  int Count() const { return static_cast<int>(list_.size()); }
  bool Empty() const { return list_.empty(); }
  int Position() const { return position_; }
  void SetPosition(int position);  // the up-down button, 1..Count()
  bool StepperEnabled() const { return Count() > 1; }
  int Number() const { return list_[static_cast<std::size_t>(position_ - 1)]; }
  // "Abweichung" position "von" count, joined without separators.
  std::string StatusText(const busconfig::TextList& texts) const;
  // Takes over the current deviation; false when none is left (the dialog closes).
  bool Transfer();
  // Takes over every listed deviation; the list keeps its length.
  void TransferAll();
  bool changed = false;  // the nominal table was changed (grid refill, modified state)

 private:
  void TakeOver(int number);
  Configuration& config_;
  const ActualTable& actual_;
  std::vector<int> list_;
  int position_ = 1;
};

// The Compare command. showDialog runs the dialog modally over the state it is given. True when
// the nominal table changed, so that the caller refills the grid and sets the modified state.
bool CompareCommand(Configuration& config, ActualTable& actual, OnlineReader& reader,
                    const busconfig::Messages& messages, const std::function<void(CompareDialog&)>& showDialog);

}  // namespace fieldbus
