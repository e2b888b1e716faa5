#include "core/tools.h"


#include <algorithm>
#include <cctype>
#include <cerrno>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/process.h>
#include <plat/text.h>

#include "core/file_guard.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/runtime.h"
#include "core/services.h"
#include "core/util.h"

namespace core {

namespace {

// A value that holds a macro word itself would loop for ever; a few passes cover every real nesting.
constexpr int kMaxPasses = 8;

bool ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  bool any = false;
  std::size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
    any = true;
  }
  return any;
}

std::string ToolSection(int n) { return Format("TOOL%d", n); }

// How the section TOOLS was read at the start: its lines that give no tool stay until the user
// agrees to replace the section.
FileGuard& ToolsGuard() {
  static FileGuard guard;
  return guard;
}

bool IsToolNumber(std::string_view tok) {
  return !tok.empty() && tok.size() < 6 &&
         std::all_of(tok.begin(), tok.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The section TOOLS may be written: read whole, or the user agreed (the file then kept).
bool MayWriteTools(const std::string& ini) {
  FileGuard& g = ToolsGuard();
  return g.Path() != ini || g.MayReplace(ini, "the tools read");
}

int FirstFreeToolNumber() {
  for (int m = 0; m < 1000; ++m)
    if (!LoadTool(m)) return m;
  return -1;
}

}  // namespace

bool ExpandMacros(std::string& text, bool restricted, std::string_view type) {
  const std::string progDir = App().programDir();
  std::string target(type);
  if (target.empty() && IsProjectOpen()) target = GetProject().GetTarget();
  const std::string projects = GetProjectsDir();
  const std::string cur = IsProjectOpen() ? GetProject().GetName() : std::string();
  const std::string current = IsProjectOpen() ? GetProject().GetFolder() : projects + "/";
  std::vector<std::pair<std::string, std::string>> macros = {
      {"<<<ZVKDIR>>>", progDir},
      {"<<<RUNTIMEDIR>>>", GetRuntimeDir(target)},
      {"<<<TARGET>>>", target},
      {"<<<LANGUAGE>>>", App().language()},
      {"<<<CURRENTPROJECT>>>", current},
      {"<<<ALLPROJECTS>>>", projects},
      {"<<<PROJECT_CUR>>>", cur},
  };
  if (!restricted) {
    const LinkSettings link = App().linkSettings();
    const bool tcp = link.method == 1;
    macros.emplace_back("<<<COM_PORT>>>", tcp ? std::string("TCPIP") : link.port);
    macros.emplace_back("<<<COM_BAUDRATE>>>", tcp ? link.address : Format("%lu", link.baud));
    macros.emplace_back("<<<#1>>>", "VFNM");
    macros.emplace_back("<<<#2>>>", "x");
    macros.emplace_back("<<<#3>>>", current);
    macros.emplace_back("<<<#4>>>", "XKJ");
    macros.emplace_back("<<<#5>>>", tcp ? Format("TCPIP/%s/%d", link.address.c_str(), 9000)
                                        : Format("%s/%lu/%d", link.port.c_str(), link.baud, 9000));
  }
  std::string out = text;
  bool settled = false;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool any = false;
    for (const auto& [m, v] : macros) any = ReplaceAll(out, m, v) || any;
    if (!any) {
      settled = true;
      break;
    }
    if (out.size() > 4 * 4096) break;
  }
  if (!settled || out.find("<<<") != std::string::npos || out.find(">>>") != std::string::npos) return false;
  if (out.size() > kMaxExpandedText) return false;
  text = std::move(out);
  return true;
}

std::unique_ptr<ToolEntry> LoadTool(int number) {
  const std::string ini = App().settingsFile();
  const std::string sec = ToolSection(number);
  // file-io: LoadTool
  std::string call = plat::GetProfileString(ini, sec, "CALL", "");
  if (call.empty()) return nullptr;
  auto t = std::make_unique<ToolEntry>();
  t->number = number;
  t->program = Cut(call, 259);
  // file-io: LoadTool
  std::string caption = plat::GetProfileString(ini, sec, "CAPTION_" + App().language(), "");
  // file-io: LoadTool
  if (caption.empty()) caption = plat::GetProfileString(ini, sec, "CAPTION_GB", "");
  // file-io: LoadTool
  if (caption.empty()) caption = plat::GetProfileString(ini, sec, "CAPTION", "");
  if (caption.empty()) caption = Format(ResText(5708, "Tool %d").c_str(), number);
  t->caption = Cut(caption, 255);
  // file-io: LoadTool
  t->parameters = Cut(plat::GetProfileString(ini, sec, "PARAM", ""), 255);
  // file-io: LoadTool
  t->language = Cut(plat::GetProfileString(ini, sec, "LANGUAGE", ""), 15);
  // file-io: LoadTool
  t->flags = static_cast<std::uint32_t>(plat::GetProfileInt(ini, sec, "FLAGS", 0));
  return t;
}

void SaveTool(ToolEntry& tool) {
  if (tool.number == -1) {
    int m = FirstFreeToolNumber();
    tool.number = m < 0 ? 1000 : m;
  }
  const std::string ini = App().settingsFile();
  const std::string sec = ToolSection(tool.number);
  // file-io: SaveTool
  plat::WriteProfileString(ini, sec, "CAPTION", tool.caption);
  // file-io: SaveTool
  plat::WriteProfileString(ini, sec, "CAPTION_" + App().language(), tool.caption);
  // file-io: SaveTool
  plat::WriteProfileString(ini, sec, "CALL", tool.program);
  // file-io: SaveTool
  plat::WriteProfileString(ini, sec, "PARAM", tool.parameters);
  // file-io: SaveTool
  plat::WriteProfileString(ini, sec, "FLAGS", Format("%u", tool.flags));
  // file-io: SaveTool
  plat::WriteProfileString(ini, sec, "LANGUAGE", tool.language);
}

void DeleteTool(int number) {
  // file-io: DeleteTool
  plat::WriteProfileString(App().settingsFile(), ToolSection(number), std::nullopt, std::nullopt);
}

void SetToolOrder(const std::vector<int>& numbers) {
  std::string list;
  for (int n : numbers) {
    if (!list.empty()) list += ',';
    list += std::to_string(n);
  }
  const std::string ini = App().settingsFile();
  // file-io: SetToolOrder
  if (MayWriteTools(ini)) plat::WriteProfileString(ini, "TOOLS", "TOOLS", list);
}

std::vector<int> GetToolOrder() {
  // file-io: GetToolOrder
  std::string list = plat::GetProfileString(App().settingsFile(), "TOOLS", "TOOLS", "");
  std::vector<int> out;
  std::size_t pos = 0;
  while (pos <= list.size() && out.size() < 1001) {
    std::size_t comma = list.find(',', pos);
    std::string tok = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (IsToolNumber(tok)) out.push_back(std::stoi(tok));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return out;
}

static void AppendToOrder(std::string& list, int m) {
  if (!list.empty()) list += ",";
  list += std::to_string(m);
}

bool InstallToolFromScript(int n, const std::string& scriptPath) {
  int m = FirstFreeToolNumber();
  if (m < 0) return false;
  // file-io: InstallToolFromScript
  auto lines = plat::GetProfileSection(scriptPath, ToolSection(n));
  if (lines.empty()) return false;
  const std::string ini = App().settingsFile();
  if (!MayWriteTools(ini)) return false;
  // file-io: InstallToolFromScript
  for (const auto& [k, v] : lines) plat::WriteProfileString(ini, ToolSection(m), k, v);
  // file-io: InstallToolFromScript
  std::string list = plat::GetProfileString(ini, "TOOLS", "TOOLS", "");
  AppendToOrder(list, m);
  // file-io: InstallToolFromScript
  plat::WriteProfileString(ini, "TOOLS", "TOOLS", list);
  return true;
}

namespace {

// The lines of the section TOOLS that the clean-up would drop unread: words of the order list
// that are no tool numbers, and keys that are neither the order list nor the old keys of the
// language converted (old keys of another language, or after the first missing number).
std::vector<std::string> UnreadToolLines(const std::string& ini, const std::string& lang) {
  std::vector<std::string> unread;
  // file-io: UnreadToolLines
  const std::string order = plat::GetProfileString(ini, "TOOLS", "TOOLS", "");
  for (std::size_t pos = 0; pos <= order.size();) {
    const std::size_t comma = std::min(order.find(',', pos), order.size());
    const std::string tok = order.substr(pos, comma - pos);
    if (!tok.empty() && !IsToolNumber(tok)) {
      unread.push_back(Format("TOOLS=%s: '%s' is no tool number", order.c_str(), tok.c_str()));
      break;
    }
    pos = comma + 1;
  }
  int old = 0;
  // file-io: UnreadToolLines
  while (!plat::GetProfileString(ini, "TOOLS", Format("CALL_%d_%s", old, lang.c_str()), "").empty()) ++old;
  const auto converted = [&](const std::string& key) {
    for (const char* word : {"CALL", "TOOL", "PARAM", "FLAGS"})
      for (int i = 0; i < old; ++i)
        if (plat::EqualNoCase(key, Format("%s_%d_%s", word, i, lang.c_str()))) return true;
    return false;
  };
  bool orderSeen = false;
  // file-io: UnreadToolLines
  for (const auto& [key, value] : plat::GetProfileSection(ini, "TOOLS")) {
    if (value.empty()) continue;
    if (plat::EqualNoCase(key, "TOOLS") && !orderSeen) {
      orderSeen = true;
      continue;
    }
    if (converted(key)) continue;
    unread.push_back(Format("%s=%s: it is no tool of the language %s read here", key.c_str(), value.c_str(), lang.c_str()));
  }
  return unread;
}

}  // namespace

void NormalizeTools() {
  const std::string ini = App().settingsFile();
  const std::string lang = App().language();
  ToolsGuard() = FileGuard();
  if (const std::vector<std::string> unread = UnreadToolLines(ini, lang); !unread.empty()) {
    std::string why = "These lines of the external tools are not read:\n";
    for (std::size_t i = 0; i < unread.size() && i < 8; ++i) why += "\n" + unread[i];
    if (unread.size() > 8) why += Format("\n... and %zu more lines", unread.size() - 8);
    if (!ToolsGuard().Read(ini)) return;
    ToolsGuard().SectionNotWholeAsked("TOOLS", why);
    if (!MayWriteTools(ini)) return;
  }
  // file-io: NormalizeTools
  std::string copy = plat::GetProfileString(ini, "TOOLS", "TOOLS", "");
  for (int i = 0; i <= 1000; ++i) {
    int m = FirstFreeToolNumber();
    if (m < 0) return;
    // file-io: NormalizeTools
    std::string call = plat::GetProfileString(ini, "TOOLS", Format("CALL_%d_%s", i, lang.c_str()), "");
    if (call.empty()) break;
    ToolEntry t;
    t.number = m;
    t.program = call;
    // file-io: NormalizeTools
    t.caption = plat::GetProfileString(ini, "TOOLS", Format("TOOL_%d_%s", i, lang.c_str()), "");
    if (t.caption.empty()) t.caption = Format(ResText(5708, "Tool %d").c_str(), m);
    // file-io: NormalizeTools
    t.parameters = plat::GetProfileString(ini, "TOOLS", Format("PARAM_%d_%s", i, lang.c_str()), "");
    // file-io: NormalizeTools
    t.flags = static_cast<std::uint32_t>(plat::GetProfileInt(ini, "TOOLS", Format("FLAGS_%d_%s", i, lang.c_str()), 0));
    SaveTool(t);
    AppendToOrder(copy, m);
  }
  // file-io: NormalizeTools
  plat::WriteProfileString(ini, "TOOLS", std::nullopt, std::nullopt);
  // file-io: NormalizeTools
  plat::WriteProfileString(ini, "TOOLS", "TOOLS", copy);  // read back through the common parser
  std::vector<int> order = GetToolOrder();
  std::vector<int> kept;
  for (int n : order)
    if (std::find(kept.begin(), kept.end(), n) == kept.end() && LoadTool(n)) kept.push_back(n);
  std::string list;
  for (int n : kept) AppendToOrder(list, n);
  // file-io: NormalizeTools
  plat::WriteProfileString(ini, "TOOLS", "TOOLS", list);
}

std::vector<std::string> BuildToolCommand(const ToolEntry& tool, std::string* failedText) {
  std::vector<std::string> argv;
  std::string program = tool.program;
  if (!ExpandMacros(program, true) && failedText) *failedText = tool.program;
  // A Windows drive path has no local form; it stays as written and fails to start.
  std::string local = plat::StoredToLocalPath(program);
  argv.push_back(local.empty() ? program : local);
  // Split first, expand each word afterwards: a value can neither add nor split arguments.
  for (std::string word : plat::SplitCommandLine(tool.parameters)) {
    if (!ExpandMacros(word, false) && failedText && failedText->empty()) *failedText = word;
    argv.push_back(word);
  }
  return argv;
}

namespace {

// Quotes a word so that the command-line split gives it back unchanged.
std::string QuoteWord(const std::string& w) {
  if (!w.empty() && w.find_first_of(" \t\"") == std::string::npos) return w;
  std::string q = "\"";
  std::size_t slashes = 0;
  for (char c : w) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      q.append(2 * slashes + 1, '\\');
    } else {
      q.append(slashes, '\\');
    }
    slashes = 0;
    q += c;
  }
  q.append(2 * slashes, '\\');
  return q + "\"";
}

// The first macro word of text that the expansion cannot replace ("<<<NOPE>>>", or a link macro
// where only the basic set is allowed); a stray "<<<" or ">>>" when no whole word is to blame.
std::string UnreplacedMacro(const std::string& text, bool restricted) {
  for (std::size_t at = text.find("<<<"); at != std::string::npos; at = text.find("<<<", at + 1)) {
    const std::size_t end = text.find(">>>", at + 3);
    if (end == std::string::npos) break;
    std::string word = text.substr(at, end + 3 - at);
    const std::size_t inner = word.rfind("<<<");  // "<<<<<<X>>>": the innermost opening
    word.erase(0, inner);
    std::string probe = word;
    if (!ExpandMacros(probe, restricted)) return word;
  }
  // Every whole word is known: look for a marker outside them.
  std::string rest = text;
  for (std::size_t end; (end = rest.find(">>>")) != std::string::npos;) {
    const std::size_t at = rest.rfind("<<<", end);
    if (at == std::string::npos) return ">>>";
    rest.erase(at, end + 3 - at);
  }
  if (rest.find("<<<") != std::string::npos) return "<<<";
  return {};
}

}  // namespace

int RunTool(const ToolEntry& tool) {
  if (tool.flags & kToolCloseOnline) {
    if (!App().closeOnlineWindows()) {
      App().messageBox(ResText(8003, "Failed closing all Online Windows"), kMbOk | kMbIconStop);
      return 170;
    }
  }
  std::string failed;
  std::vector<std::string> argv = BuildToolCommand(tool, &failed);
  if (!failed.empty()) {
    // A program would get the macro word as text, or a path cut short: it is not started.
    std::string program = tool.program;
    const bool inProgram = !ExpandMacros(program, true);
    const std::string macro = UnreplacedMacro(inProgram ? tool.program : failed, inProgram);
    std::string text = CannotExecuteText(tool.program, tool.parameters, EINVAL);
    text += macro.empty() ? "\n\nA replaced macro makes the text longer than " + std::to_string(kMaxExpandedText) +
                                " characters."
                          : "\n\nThe macro " + macro + " cannot be replaced.";
    App().messageBox(text, kMbOk | kMbIconStop);
    return EINVAL;
  }
  // Each expanded word travels quoted, so the program sees exactly these arguments.
  std::string params;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (i > 1) params += ' ';
    params += QuoteWord(argv[i]);
  }
  const bool wait = tool.flags & kToolWait;
  const bool reopen = wait && (tool.flags & kToolReopenProject);
  int exitCode = 0;
  std::string error;
  if (!RunProgram(exitCode, error, argv[0].c_str(), params.c_str(), wait, reopen, 1, true))
    App().messageBox(error, kMbOk | kMbIconStop);
  return exitCode;
}

namespace {

// The tools of the order list that exist, each with its command id (at most 25).
std::vector<std::pair<unsigned, std::unique_ptr<ToolEntry>>> MenuTools() {
  std::vector<std::pair<unsigned, std::unique_ptr<ToolEntry>>> out;
  std::vector<int> order = GetToolOrder();
  unsigned id = kFirstToolCommand;
  for (std::size_t i = 0; i < order.size() && i < 25; ++i)
    if (auto t = LoadTool(order[i])) out.emplace_back(id++, std::move(t));
  return out;
}

}  // namespace

bool RunToolCommand(unsigned id) {
  // The id is looked up the way the menu gave it out, so a missing tool earlier in the order
  // list cannot shift a command onto another tool.
  for (auto& [itemId, tool] : MenuTools()) {
    if (itemId == id) {
      RunTool(*tool);
      return true;
    }
  }
  return false;
}

std::vector<ToolMenuItem> BuildToolMenu() {
  std::vector<ToolMenuItem> items;
  if (GetToolOrder().empty()) {
    items.push_back({kFirstToolCommand, "(External Tools)", false});
    return items;
  }
  const std::string lang = App().language();
  for (auto& [id, t] : MenuTools()) {
    bool shown = t->language.empty() || plat::EqualNoCase(t->language, lang);
    items.push_back({id, t->caption, shown});
  }
  return items;
}

}  // namespace core
