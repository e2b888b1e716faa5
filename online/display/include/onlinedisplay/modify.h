// The six modify dialogs as models: the texts the caller fills in, what the user chose, and the
// rules that enable their buttons; and the checks a typed value passes before it becomes part of
// a modify command. The Qt dialogs show these; tests answer them directly.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace onlinedisplay {

struct BitDialog {
  std::string operand, oldValue;
  int choice = -1;  // 0 OFF, 1 ON, 2 N (release), -1 none
  bool force = false;
  bool forceAllowed = false;
  bool ForceEnabled() const { return forceAllowed; }
  bool ReleaseEnabled() const { return forceAllowed; }
  // "N" goes out only through Force.
  bool ModifyEnabled() const { return choice != 2; }
};

struct OperandDialog {
  std::string operand, oldValue, newValue;
  bool force = false;
  bool forceAllowed = false;
  bool ForceEnabled() const { return forceAllowed; }
  bool HintEnabled() const { return forceAllowed; }
};

struct ProgramDialog {
  std::string program, status;
  int action = -1;  // 0 STOP, 1 BREAK, 2 RUN
};

inline constexpr std::size_t kMaxStringValue = 118;
struct StringDialog {
  std::string operand, oldValue, newValue;
  // After each exchange with the controls.
  void Exchanged() {
    if (newValue.size() > kMaxStringValue) newValue.resize(kMaxStringValue);
  }
};

struct TimerDialog {
  std::string operand, oldValue;
  int mode = 0;  // 0 T, 1 TON, 2 TOFF; -1 none chosen
  bool stop = false;
  bool StartEnabled() const { return mode >= 0 && mode <= 2; }
};

struct TimerWordDialog {
  std::string operand, oldValue, newValue;
  int hundredths = 0;
  // OK: the text as seconds from 0 to 655.35; false keeps the dialog open with RangeText().
  bool Accept();
  static std::string RangeText();
};

// The dialogs as the view runs them: true on OK (or Force, Stop), false on Cancel.
class ModifyDialogs {
 public:
  virtual ~ModifyDialogs() = default;
  virtual bool Bit(BitDialog& d) = 0;
  virtual bool Operand(OperandDialog& d) = 0;
  virtual bool Program(ProgramDialog& d) = 0;
  virtual bool String(StringDialog& d) = 0;
  virtual bool Timer(TimerDialog& d) = 0;
  virtual bool TimerWord(TimerWordDialog& d) = 0;
};

// Seconds in decimal ("2.5", "655.35", " 0 ") to hundredths, digits beyond the second decimal
// cut off; nullopt for other text or beyond 655.35. The text is read as written, so 0.29 is 29.
std::optional<int> HundredthsOf(std::string_view seconds);

// A word value as typed, trimmed: decimal (-32768 to 65535) or "$" and up to four hexadecimal
// digits; "N" (release) only when release is allowed. Anything else, a ";" that would chain a
// second command included, gives nullopt.
std::optional<std::string> WordValue(std::string_view typed, bool releaseAllowed);
inline constexpr const char* kInvalidValue =
    "Invalid value.\nEnter a number: decimal from -32768 to 65535, or hexadecimal after \"$\".";
inline constexpr const char* kInvalidForceValue =
    "Invalid value.\nEnter a number: decimal from -32768 to 65535, or hexadecimal after \"$\"; or N to release "
    "the forced operand.";

// Modify commands longer than the view's slot are refused.
inline constexpr std::size_t kMaxModifyCommand = 255;
inline constexpr const char* kCommandTooLong = "The modify command is too long.";

std::string Trimmed(std::string_view s);

// A controller string as the cell shows it: control characters and the backslash as escapes.
std::string PrintableString(std::string_view raw);
// The typed text back to the bytes: "\41" (a backslash, a decimal digit, hexadecimal digits) is
// one byte, "\a" "\b" "\f" "\n" "\r" "\t" their characters, "\\" one backslash.
std::string StringFromEscapes(std::string_view text);
// Bytes that would end or cut the command: NUL and CR always (the link refuses a CR inside a
// command); on a serial line also LF, the probe byte 0x14 and BEL.
bool StringSendable(std::string_view bytes, bool serial);
inline constexpr const char* kUnsendableString =
    "The string contains a character that cannot be sent to the controller.";

}  // namespace onlinedisplay
