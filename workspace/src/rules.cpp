/*
 * Small text rules without shared state: composing the main title, finding the program folder, and
 * recognising connection strings and module file names.
 */
#include "rules.h"

#include "core/project.h"

#include <strings.h>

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

std::string ProgramFolderOf(std::string_view programPath) {
  std::string p(programPath);
  auto cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  p.resize(cut);
  auto last = p.find_last_of("/\\");
  std::string leaf = last == std::string::npos ? p : p.substr(last + 1);
  // A build folder is skipped by prefix, ignoring case: "/opt/zvk/Debug/zvk" gives "/opt/zvk", and
  // "Release64" counts as well. For "/Debug/zvk" the root "/" is kept.
  if ((leaf.size() >= 5 && strncasecmp(leaf.c_str(), "Debug", 5) == 0) ||
      (leaf.size() >= 7 && strncasecmp(leaf.c_str(), "Release", 7) == 0)) {
    if (last != std::string::npos) p.resize(last == 0 ? 1 : last);
  }
  return p;
}

bool IsTcpConnection(std::string_view connection) {
  // The space belongs to the prefix, so "TCPIP" alone is refused.
  return connection.size() >= 6 && strncasecmp(std::string(connection.substr(0, 6)).c_str(), "TCPIP ", 6) == 0;
}

bool LooksLikeModuleFile(std::string_view name) {
  // By what the name says, so an unpadded number (CZ0P7V2.awl) opens as the padded one does.
  const std::optional<core::ModuleFileId> id = core::ParseModuleFileName(name);
  // Something must follow the parsed part, such as the extension.
  return id && id->end < name.size();
}

}  // namespace ws
