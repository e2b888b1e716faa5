// The command vocabulary of the main window as data: the one menu every window shares, the
// accelerator table and the tool bar button sets.
#pragma once
#include <string>
#include <vector>

namespace ws {

struct MenuItem {
  unsigned id = 0;            // 0: a separator, or a popup when items is not empty
  std::string text;           // "&Project", "New...", ...
  std::string shortcut;       // shown after a tab: "Ctrl+N"
  std::vector<MenuItem> items;
  bool IsSeparator() const { return id == 0 && items.empty() && text.empty(); }
  bool IsPopup() const { return !items.empty(); }
};

// Menu 128.
const std::vector<MenuItem>& MainMenu();

struct Accelerator {
  std::string key;  // in Qt's portable key text: "Ctrl+Shift+N", "Ctrl++" (numeric pad)
  unsigned id = 0;
  bool keypad = false;
};
// Accelerator table 128 (51 entries).
const std::vector<Accelerator>& Accelerators();

// Tool bar button sets (0 a separator): 128 main, 161 STL shortcuts, 163 LDR shortcuts.
const std::vector<unsigned>& ToolbarButtons(unsigned resource);

// The button text of a tool bar command that has no menu item (empty for the others).
std::string BarOnlyCaption(unsigned command);
// The picture of a command's bar button (a name for platui::Icon); null for a command whose
// button shows its text, as the statement-list keywords do.
const char* CommandIcon(unsigned command);

// The keyword position of an STL instruction command, -1 when the command keeps its text.
int StlCommandKeyword(unsigned command);
// The text of an Insert > STL Instruction item in the notation (1 English, 2 German).
std::string StlCommandText(unsigned command, int notation, bool elseOthrw);

// What the drop-down of the Online Display button shows of one open display window: the caption
// of its active page and the text of that page's control 1500 (the first operand's label).
struct OnlineDisplayInfo {
  std::string pageCaption;
  std::string firstOperand;
};
inline constexpr std::size_t kMaxOnlineDisplayEntries = 20;
struct OnlineDisplayEntry {
  unsigned command = 0;  // 34064 + k for the k-th window
  std::string text;
};
// One entry per window in their order, at most 20.
std::vector<OnlineDisplayEntry> OnlineDisplayMenu(const std::vector<OnlineDisplayInfo>& windows);

}  // namespace ws
