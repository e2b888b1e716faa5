// The record of one remote-I/O module in one slot, and its text lines IO_, PARAM_, IDLE_, FAIL_,
// SYS_DATA, TRACE_PARAMS and the clipboard text.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rio {

// Channel ids follow the parameter lines: output o is o, input i is 128 + i.
struct QJVChannel {
  int id = 0;
  int width = 0;
  int format = 0;
  std::uint32_t processValue = 0;
  bool forced = false;
  std::uint32_t forceValue = 0;
  bool idleSet = true;
  std::int32_t idleValue = 0;
  bool failSet = true;
  std::int32_t failValue = 0;
  std::uint8_t diagnosis = 0;
  bool operator==(const QJVChannel&) const = default;
};

// Bounds of a record read from a file, the clipboard or the terminal: outputs are channels 0-63,
// inputs 128-254, widths up to 64 bits.
inline constexpr int kMaxOutputs = 64, kMaxInputs = 127, kMaxWidth = 64;
inline constexpr int kMaxComment = 31;

struct CQJVModule {
  int catIndex = -1;
  int variant = 0;
  int code = -1;
  int terminalId = 0;
  int inputs = 0, outputs = 0;
  int inputWidth = 0, outputWidth = 0;
  int inputFormat = 0, outputFormat = 0;
  std::string terminalType;         // at most 15 characters
  std::string terminalDescription;  // at most 63 characters
  int iwStart = -1, owStart = -1;
  int iwWords = 0, owWords = 0;
  std::string comment;  // at most 31 characters, no double quote
  int paramByteCount = 64;
  std::uint8_t params[64] = {};
  std::uint32_t revision = 0;
  std::uint32_t serial = 0;
  std::uint8_t diagnosis[4] = {};
  std::vector<QJVChannel> channels;  // inputs first, then outputs
  std::vector<std::array<int, 5>> terminalParamLines;

  QJVChannel* Output(int o) { return o >= 0 && o < outputs ? &channels[inputs + o] : nullptr; }
  QJVChannel* Input(int i) { return i >= 0 && i < inputs ? &channels[i] : nullptr; }
  const QJVChannel* Output(int o) const { return o >= 0 && o < outputs ? &channels[inputs + o] : nullptr; }
};
using ModulePtr = std::unique_ptr<CQJVModule>;

ModulePtr NewModule();
ModulePtr NewCatalogModule(int catIndex);
ModulePtr NewModuleByCode(int code, int inputs, int inputWidth, int outputs, int outputWidth);
ModulePtr CloneModule(const CQJVModule& m);
void ComputeIOWords(CQJVModule& m);
void BuildChannelTable(CQJVModule& m);
// Equal channel counts and widths.
bool SameGeometry(const CQJVModule& a, const CQJVModule& b);

// The same module for the pages that write to the terminal: code, channel counts and widths.
bool SameModule(const CQJVModule& a, const CQJVModule& b);

// A comment as a record may hold it: double quotes and control characters dropped, cut to 31.
std::string CleanComment(std::string_view text);

std::string FormatModuleLine(const CQJVModule& m);
std::string FormatParamBytes(const CQJVModule& m);
std::string FormatIdleValues(const CQJVModule& m);
std::string FormatFailValues(const CQJVModule& m);
std::string FormatSysBytes(const std::uint8_t (&bytes)[8]);
// The byte line form: "%02x" joined by blanks, cut behind the last non-zero byte, first byte kept.
std::string FormatHexBytes(const std::uint8_t* bytes, int count);

// nullptr when fewer than seven numbers are read or the geometry is out of bounds.
ModulePtr ParseModuleLine(const std::string& text);
void ParseParamBytes(std::uint8_t (&bytes)[64], const std::string& text);
void ParseSysBytes(std::uint8_t (&bytes)[8], const std::string& text);
void ParseIdleValues(CQJVModule& m, const std::string& text);
void ParseFailValues(CQJVModule& m, const std::string& text);

// "%s (I:%dx%d, O:%dx%d)", "%s (%s)" or "Code:%d, I:%dx%d, O:%dx%d".
std::string ModuleDisplayText(const CQJVModule& m);

std::string ClipboardText(const CQJVModule& m);
ModulePtr ParseClipboardText(const std::string& text);

}  // namespace rio
