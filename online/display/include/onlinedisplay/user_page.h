// The user-defined page: up to 256 operands of any kind that the user picks, stored in the
// project file, each row read and modified by its operand's kind.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "onlinedisplay/page.h"

namespace onlinedisplay {

struct UserOperand {
  int kind = -1;
  int n1 = -1, n2 = -1, n3 = -1;
  std::string internal;  // internal notation
  std::string display;   // display notation
};

// Where the slots live: the project's "ONLINE" section and its allocation list.
struct UserStore {
  std::function<std::string(int slot)> read;
  std::function<void(int slot, const std::string& internal)> write;
  // The operand (internal notation) of a symbol of the allocation list; empty when none.
  std::function<std::string(const std::string& symbol)> symbol;
  // The file the slots are lines of, as messages name it; empty: none.
  std::string file;
};
// The open project's store; it reads and writes nothing without a project.
UserStore ProjectUserStore();

inline constexpr int kUserSlots = 256;
inline constexpr const char* kInvalidOperand = "Invalid Operand.";

class UserPage : public Page {
 public:
  UserPage(PageOwner& owner, UserStore store);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  void OnClick(int control) override;
  int SelectableControl(int control) const override;
  std::string TooltipOperand(int control) const override;

  // The label button's dialog ended with OK and this text: a symbol, an operand in the display
  // notation, or empty to clear the row's slot.
  void OnLabel(int row, const std::string& text);
  const std::optional<UserOperand>& Slot(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }

 private:
  std::string LabelOf(int row) const override;
  std::optional<UserOperand>* SlotOfRow(int row);
  const std::optional<UserOperand>* SlotOfRow(int row) const;
  void ModifyBit(int row, int column);
  void ModifyValue(int row);
  UserStore store_;
  std::array<std::optional<UserOperand>, kUserSlots> slots_;
  // Stored texts that are no operand, by slot: not shown, and written over only with the user's word.
  std::map<int, std::string> unread_;
};

// A stored or typed operand text in internal notation to a user operand; nullopt when invalid.
std::optional<UserOperand> MakeUserOperand(const std::string& internal, int notation);

}  // namespace onlinedisplay
