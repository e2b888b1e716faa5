/*
 * Small decision rules of the frame, free of window code: they take plain values and return a
 * text, a flag or a list of positions. None of them keeps state, so they can be called in any
 * order.
 */
#include "wsframe/rules.h"

#include "core/project.h"

#include <strings.h>

#include "plat/resources.h"

namespace ws {

std::string FormatFrameTitle(std::string_view appTitle, bool projectOpen, std::string_view name,
                             std::string_view comment, std::string_view typeName) {
  std::string t(appTitle);
  if (!projectOpen) return t;
  t += " - ";
  t += name;
  t += " (";
  t += comment;
  t += ") - ";
  t += typeName;
  return t;
}

// A build folder is stepped over: "/opt/zvk/Debug/zvk" gives "/opt/zvk". The match is a prefix
// without regard to case, so "Release64" counts too. A bare file name gives ".".
std::string ProgramFolderOf(std::string_view programPath) {
  std::string p(programPath);
  auto cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  p.resize(cut);
  auto last = p.find_last_of("/\\");
  std::string leaf = last == std::string::npos ? p : p.substr(last + 1);
  if ((leaf.size() >= 5 && strncasecmp(leaf.c_str(), "Debug", 5) == 0) ||
      (leaf.size() >= 7 && strncasecmp(leaf.c_str(), "Release", 7) == 0)) {
    // With "/Debug/zvk" the slash is at 0 and is kept, giving the root.
    if (last != std::string::npos) p.resize(last == 0 ? 1 : last);
  }
  return p;
}

bool IsTcpConnection(std::string_view connection) {
  return connection.size() >= 6 && strncasecmp(std::string(connection.substr(0, 6)).c_str(), "TCPIP ", 6) == 0;
}

bool LooksLikeModuleFile(std::string_view name) {
  // By what the name says, so an unpadded number (CZ0P7V2.awl) opens as the padded one does.
  const std::optional<core::ModuleFileId> id = core::ParseModuleFileName(name);
  return id && id->end < name.size();
}

unsigned MessageBoxShownFlags(unsigned flags) {
  if ((flags & plat::MB_ICONMASK) != 0) return flags;
  switch (flags & plat::MB_TYPEMASK) {
    case plat::MB_OK:
    case plat::MB_OKCANCEL:
    case plat::MB_YESNOCANCEL:
    case plat::MB_YESNO:
      return flags | plat::MB_ICONEXCLAMATION;
    default:
      return flags;
  }
}

// Takes a neighbouring separator along when it would be left doubled or dangling. Positions come
// highest first, so the first removal does not shift the second: item, separator, item, separator,
// item with index 2 gives {2, 1}.
std::vector<std::size_t> MenuItemsToRemove(const std::vector<bool>& separators, std::size_t index) {
  if (index >= separators.size()) return {};
  const bool sepBefore = index > 0 && separators[index - 1];
  const bool sepAfter = index + 1 < separators.size() && separators[index + 1];
  const bool atTop = index == 0;
  const bool atEnd = index + 1 == separators.size();
  if (sepBefore && (sepAfter || atEnd)) return {index, index - 1};
  if (atTop && sepAfter) return {index + 1, index};
  return {index};
}

}  // namespace ws
