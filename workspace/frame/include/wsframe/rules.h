// Rules of the workspace that need no window: the frame title, the program folder of start-up,
// the enable rules of the application commands.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ws {

// "ZVK" without a project, else "ZVK - <name> (<comment>) - <type name>".
std::string FormatFrameTitle(std::string_view appTitle, bool projectOpen, std::string_view name,
                             std::string_view comment, std::string_view typeName);

// The program file's folder; a last folder whose name begins with "Debug" or "Release"
// (without regard to case) is dropped.
std::string ProgramFolderOf(std::string_view programPath);

// The state the enable rules look at.
struct RuleState {
  bool projectOpen = false;
  bool makeRunning = false;
  bool stlCompilerRunning = false;
  bool ldrCompilerRunning = false;
};
inline bool RuleProjectOpen(const RuleState& s) { return s.projectOpen; }
inline bool RuleBuildIdle(const RuleState& s) {
  return s.projectOpen && !s.makeRunning && !s.stlCompilerRunning && !s.ldrCompilerRunning;
}
// Close, New, Open and the module commands wait while a make runs: it reads the live module list.
inline bool RuleNoMake(const RuleState& s) { return !s.makeRunning; }

// The Web Browser item: the connection text begins with "TCPIP " (without regard to case).
bool IsTcpConnection(std::string_view connection);

// A module file name as the workspace opens it: "CZ0", kind letter, number, "V", version and an
// extension; the number padded or not.
bool LooksLikeModuleFile(std::string_view name);

// The flags a message box is shown with: a box of the OK, OK/Cancel, Yes/No/Cancel or Yes/No set
// asked for without an icon gets the exclamation icon; other sets keep what they were asked with.
unsigned MessageBoxShownFlags(unsigned flags);

// The items a menu loses with the item at index (separators flagged true): the item, and the
// separator before it when it stood between two separators or between a separator and the end,
// or the one after it when it stood at the top before a separator. Indices in descending order.
std::vector<std::size_t> MenuItemsToRemove(const std::vector<bool>& separators, std::size_t index);

}  // namespace ws
