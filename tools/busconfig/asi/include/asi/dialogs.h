// The logic of the deviation dialog and the master module dialog, without their views.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "asi/project.h"

namespace asi {

// Addresses 1..31, ascending, whose nominal and detected entries do not match.
std::vector<int> DeviationList(const SlaveTable& nominal, const SlaveTable& actual);

// Steps through the deviations; the position survives from one Compare to the next.
class DeviationStepper {
 public:
  void Begin(const Project& project);  // rebuilds the list
  bool Empty() const { return list_.empty(); }
  int Count() const { return static_cast<int>(list_.size()); }
  int Position() const { return position_; }  // 1-based, at most Count()
  void SetPosition(int position);
  int Address() const { return list_[static_cast<std::size_t>(position_ - 1)]; }
  bool StepperEnabled() const { return Count() >= 2; }
  // The nominal entry := the detected one with parameter 15; the address leaves the list.
  void Transfer(Project& project);
  // The whole detected table (address 0 and parameters included) over the nominal one.
  static void TransferAll(Project& project);

 private:
  void Clamp();
  std::vector<int> list_;
  int position_ = 1;
};

// The first ordered pair of modules whose I/O words lie fewer than 8 words apart.
std::optional<std::pair<int, int>> CheckAddressConflicts(const SelectionRecord& record);

// The master module dialog's working copy.
class ModuleChooser {
 public:
  void Begin(const SelectionRecord& record);
  int Listed() const { return working_.module; }
  const SelectionRecord& Working() const { return working_; }
  std::string EditText() const;  // the listed module's I/O word, empty for none
  void Select(int module);
  // The edit's new text; the edit is emptied (and the word cleared) when it is no number 0..248.
  // Returns the text the edit shows afterwards.
  std::string EditChanged(const std::string& text);
  bool AcceptEnabled() const { return acceptEnabled_; }
  // nullopt when accepted (the record and modified flag are set); otherwise the pair in conflict.
  std::optional<std::pair<int, int>> Accept(Project& project) const;

 private:
  SelectionRecord working_;
  bool acceptEnabled_ = false;
};

}  // namespace asi
