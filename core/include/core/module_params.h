// The parameter file of a CMP or CFM: a one-line description of the module and of its seven
// inputs and seven outputs (FU32 to FU38), each under a key that ends in a language word, so
// that texts of several languages stand side by side.
#pragma once
#include <array>
#include <string>

namespace core {

inline constexpr int kFirstParam = 32, kParamCount = 7;

struct ModuleParams {
  std::string info;
  std::array<std::string, kParamCount> inputs;   // FU32..FU38
  std::array<std::string, kParamCount> outputs;  // returned in FU32..FU38
  bool Empty() const;
};

// Each key of the word, else of "GB", else empty; a missing or unreadable file reads empty.
// Values are cut to maxLen characters.
ModuleParams ReadModuleParams(const std::string& path, const std::string& word, std::size_t maxLen = 255);
// The one description value under "INFO_<word>", else "INFO_GB"; empty when neither is there.
std::string ReadModuleInfo(const std::string& path, const std::string& word, std::size_t maxLen = 255);
// All fifteen keys of the word, empty ones as empty values; all empty removes the word's keys,
// and the file when no text of another word is left. Keys of other words stay. false when the
// file could not be written or deleted.
bool WriteModuleParams(const std::string& path, const std::string& word, const ModuleParams& params);

}  // namespace core
