#include <optional>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "core/util.h"
#include "corestrings.h"
#include "plat/files.h"
#include "plat/ini.h"

namespace core {

namespace {

constexpr std::size_t kLineLimit = 999;

// The full path of a file inside dir, found without regard to case; empty when missing.
std::string Candidate(const std::string& dir, const std::string& fileName) {
  return plat::ResolveInDir(dir, fileName).value_or(std::string());
}

bool Search(std::istream& in, std::uint32_t number, std::string& text) {
  std::string line;
  while (std::getline(in, line)) {
    // A long line is cut, never split: its rest must not be read as a line of its own.
    if (line.size() > kLineLimit) line.resize(kLineLimit);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    std::int32_t value = 0;
    ParseNumber(value, std::string_view(line));
    if (static_cast<std::uint32_t>(value) != number) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    text = line.substr(colon + 1);
    return true;
  }
  return false;
}

}  // namespace

bool LookupErrorText(std::string_view name, std::uint32_t number, std::string& text) {
  std::string fileName = std::string(name) + ".txt";
  if (!plat::IsPlainName(fileName)) return false;
  std::string folder = ProgramFolder();
  // The language folder only when a suffix is set, and only as a plain folder of the program
  // folder: the file must never come from the root or from a path the setting makes up.
  std::string path;
  // file-io: LookupErrorText
  std::string language = plat::GetProfileString(ProgramSettingsPath(), kPreferences, pref::kResourceDll);
  if (!language.empty() && plat::IsPlainName(language)) {
    if (auto dir = plat::ResolveInDir(folder, language)) path = Candidate(*dir, fileName);
  }
  // file-io: LookupErrorText
  std::optional<std::string> read = path.empty() ? std::nullopt : plat::ReadFile(path);
  if (!read) {
    path = Candidate(folder, fileName);
    if (path.empty()) return false;
    // file-io: LookupErrorText
    read = plat::ReadFile(path);
    if (!read) return false;
  }
  std::istringstream in(std::move(*read));
  return Search(in, number, text);
}

bool LookupLinkerOrKernelError(int source, std::uint32_t number, std::string& text) {
  switch (source) {
    case 0:
      return LookupErrorText("ErrorXKJ", number, text);
    case 1:
      return LookupErrorText("ErrorLnk", number, text);
    default:
      text = detail::FormatText(detail::CoreString(detail::kStrNoErrorDescriptions),
                                {std::to_string(static_cast<std::int32_t>(number)), std::to_string(source)});
      return false;
  }
}

}  // namespace core
