#include "core/module_params.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace core {

namespace {

constexpr const char* kSection = "MODULE";

std::string Key(const char* stem, int n, const std::string& word) {
  return std::string(stem) + (n >= 0 ? std::to_string(n) : std::string()) + "_" + word;
}

}  // namespace

bool ModuleParams::Empty() const {
  if (!info.empty()) return false;
  for (const auto& s : inputs)
    if (!s.empty()) return false;
  for (const auto& s : outputs)
    if (!s.empty()) return false;
  return true;
}

ModuleParams ReadModuleParams(const std::string& path, const std::string& word, std::size_t maxLen) {
  ModuleParams p;
  // One read of the file; the keys are looked up without regard to case as the profile reader does.
  // file-io: ReadModuleParams
  const auto values = plat::GetProfileSectionValues(path, kSection);
  auto find = [&](const std::string& key) -> std::string {
    for (const auto& [k, v] : values)
      if (plat::EqualNoCase(k, key)) return v;
    return {};
  };
  auto read = [&](const char* stem, int n) {
    std::string v = find(Key(stem, n, word));
    if (v.empty()) v = find(Key(stem, n, "GB"));
    if (v.size() > maxLen) v.resize(maxLen);
    return v;
  };
  p.info = read("INFO", -1);
  for (int r = 0; r < kParamCount; ++r) {
    p.inputs[r] = read("FU", kFirstParam + r);
    p.outputs[r] = read("FO", kFirstParam + r);
  }
  return p;
}

std::string ReadModuleInfo(const std::string& path, const std::string& word, std::size_t maxLen) {
  // file-io: ReadModuleInfo
  std::string v = plat::GetProfileString(path, kSection, "INFO_" + word);
  // file-io: ReadModuleInfo
  if (v.empty()) v = plat::GetProfileString(path, kSection, "INFO_GB");
  if (v.size() > maxLen) v.resize(maxLen);
  return v;
}

bool WriteModuleParams(const std::string& path, const std::string& word, const ModuleParams& params) {
  // file-io: WriteModuleParams
  auto lines = plat::GetProfileSection(path, kSection);
  if (params.Empty()) {
    // Only this word's texts go: the other languages' stay, and the file goes with the last text.
    std::erase_if(lines, [&](const auto& line) {
      if (plat::EqualNoCase(line.first, Key("INFO", -1, word))) return true;
      for (int r = 0; r < kParamCount; ++r)
        for (const char* stem : {"FU", "FO"})
          if (plat::EqualNoCase(line.first, Key(stem, kFirstParam + r, word))) return true;
      return false;
    });
    const bool textLeft = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return !l.second.empty(); });
    bool otherSections = false;
    // file-io: WriteModuleParams
    for (const std::string& s : plat::GetProfileSections(path))
      if (!plat::EqualNoCase(s, kSection)) otherSections = true;
    // file-io: WriteModuleParams
    if (textLeft) return plat::WriteProfileSection(path, kSection, lines);
    // file-io: WriteModuleParams
    if (otherSections) return plat::WriteProfileString(path, kSection, std::nullopt, std::nullopt);
    // Deleted as a write would replace it: a held or read-only file stays.
    if (std::optional<std::string> held = plat::HeldReason(path)) return plat::RefuseWrite(path, EPERM, *held);
    if (auto info = plat::StatFile(path); info && info->readOnly) return plat::RefuseWrite(path, EACCES);
    // file-io: WriteModuleParams
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
    return plat::RefuseWrite(path, errno);
  }
  // The section is rewritten in one go: the keys of the word replaced or appended, the rest kept.
  auto put = [&](const std::string& key, const std::string& value) {
    for (auto& [k, v] : lines)
      if (plat::EqualNoCase(k, key)) {
        v = value;
        return;
      }
    lines.emplace_back(key, value);
  };
  put(Key("INFO", -1, word), params.info);
  for (int r = 0; r < kParamCount; ++r) put(Key("FU", kFirstParam + r, word), params.inputs[r]);
  for (int r = 0; r < kParamCount; ++r) put(Key("FO", kFirstParam + r, word), params.outputs[r]);
  // file-io: WriteModuleParams
  return plat::WriteProfileSection(path, kSection, lines);
}

}  // namespace core
