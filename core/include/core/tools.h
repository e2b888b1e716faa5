// Macros in triple angle brackets and the external tools of the program settings.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Expanded texts longer than this count as failed (a cut path would name another file).
inline constexpr std::size_t kMaxExpandedText = 259;

// Replaces the macros in text. restricted: only the basic set (folders, type, language, project).
// type empty: the open project's type. False and text unchanged when "<<<" or ">>>" remain.
bool ExpandMacros(std::string& text, bool restricted, std::string_view type = {});

struct ToolEntry {
  int number = -1;
  std::uint32_t flags = 0;  // 1 wait, 2 close online windows, 4 close and reopen the project
  std::string caption;
  std::string program;
  std::string parameters;
  std::string language;
};
enum : std::uint32_t { kToolWait = 1, kToolCloseOnline = 2, kToolReopenProject = 4 };

std::unique_ptr<ToolEntry> LoadTool(int number);
void SaveTool(ToolEntry& tool);
void DeleteTool(int number);
bool InstallToolFromScript(int n, const std::string& scriptPath);
void NormalizeTools();
// Tool numbers of the order list TOOLS.
std::vector<int> GetToolOrder();
// Writes the order list: the numbers comma-separated, without blanks.
void SetToolOrder(const std::vector<int>& numbers);

// The argument vector of a tool: the program, then the parameter words, each expanded on its
// own, so values can neither add nor split arguments. A text whose macros cannot all be replaced
// stays as written; the first such text goes to *failedText.
std::vector<std::string> BuildToolCommand(const ToolEntry& tool, std::string* failedText = nullptr);
// Runs the tool; returns its exit code, 259 when not waited for, 170 when the online windows
// could not be closed, EINVAL (not started, with a box naming the macro) when a macro cannot be
// replaced, else the start error.
int RunTool(const ToolEntry& tool);

// Items of the Extras menu.
struct ToolMenuItem {
  unsigned id;
  std::string caption;
  bool shown;
};
inline constexpr unsigned kFirstToolCommand = 33037;
inline constexpr unsigned kLastToolCommand = 33061;
std::vector<ToolMenuItem> BuildToolMenu();
// Runs the tool behind a command id of the Extras menu; false when the id names none.
bool RunToolCommand(unsigned id);

}  // namespace core
