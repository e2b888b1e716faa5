#include "core/version.h"

#include <optional>
#include <string>

#include "core/util.h"
#include "plat/files.h"

namespace core {

namespace {

// The version mark every program and library of ours carries, in place of a version resource.
constexpr char kMarkPrefix[] = "\001ZVK-ProductVersion:";
const char kVersionMark[] = "\001ZVK-ProductVersion:" ZVK_PRODUCT_VERSION;

}  // namespace

const char* ProductVersion() { return kVersionMark + sizeof kMarkPrefix - 1; }

std::string GetFileProductVersion(const std::string& path) {
  // file-io: GetFileProductVersion
  const std::optional<std::string> read = plat::ReadFile(path);
  if (!read) return "UNKNOWN";
  const std::string& data = *read;
  // Built at run time, so that the needle itself is not a second mark in the binary.
  std::string needle = std::string("\001ZVK-Product") + "Version:";
  for (std::size_t at = data.find(needle); at != std::string::npos; at = data.find(needle, at + 1)) {
    std::size_t begin = at + needle.size();
    std::size_t end = data.find('\0', begin);
    if (end == std::string::npos || end == begin || end - begin > 32) continue;
    std::string version = data.substr(begin, end - begin);
    bool printable = true;
    for (char c : version) printable &= (c > ' ' && c < 127);
    if (printable) return version;
  }
  return "UNKNOWN";
}

}  // namespace core
