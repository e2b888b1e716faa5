// The participant editor's state without widgets: the five field texts, the type box's list,
// the enabled state of the count edits, the hint and the checks of OK.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "busconfig/services.h"
#include "fieldbus/config.h"

namespace fieldbus {

class ParticipantEditor {
 public:
  enum class Field { kNone, kNumber, kTypeList, kEw, kAw };

  ParticipantEditor(Configuration& config, const busconfig::Messages& messages)
      : config_(config), messages_(messages) {}

  // Fills the fields for the participant (for Insert the free number proposed); false after the
  // "NoTypesAvailable" box, when the dialog is not shown.
  bool Begin(int number, std::string_view modeKey);

  std::string caption;
  std::string number, type, ew, aw, comment;  // the texts of the five fields
  std::vector<std::string> typeNames;
  bool countsEnabled = false;  // EW and AW edits with their up-down buttons
  std::string hint;            // status bar
  Field focus = Field::kNumber;
  bool dropDown = false;       // the type box's list was dropped down
  bool changed = false;

  void ChooseType(const std::string& name);
  void StepNumber(bool up) { Step(number, 1, 1, 99, up, Field::kNumber); }
  void StepEw(bool up) { Step(ew, 0, 0, kCountMax, up, Field::kEw); }
  void StepAw(bool up) { Step(aw, 0, 0, kCountMax, up, Field::kAw); }
  // The number edits' key filter: digits and Backspace.
  static bool KeyAccepted(char key) { return (key >= '0' && key <= '9') || key == '\b'; }
  // An EW or AW text that is no number or above 16 is emptied at once.
  void EwEdited(const std::string& text) { ew = CountOrEmpty(text); }
  void AwEdited(const std::string& text) { aw = CountOrEmpty(text); }
  void Enter(Field field);
  void EnterComment() { hint = messages_.texts.TextOf("AComment"); }
  void EnterButton() { hint.clear(); }
  // The checks of OK; true when the participant was written and the dialog closes.
  bool Ok();

 private:
  void Step(std::string& text, int otherwise, int low, int high, bool up, Field field);
  std::string CountOrEmpty(const std::string& text) const;
  const TypeEntry* TypeByName(const std::string& name) const;
  bool Problem(std::string_view key, Field field);

  Configuration& config_;
  busconfig::Messages messages_;
  int start_ = 0;
  std::string initNumber_, initType_, initEw_, initAw_, initComment_;
};

}  // namespace fieldbus
