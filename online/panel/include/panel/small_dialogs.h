// What the small online dialogs check before they end with OK: the update interval, the goto
// number and the passwords. The Qt dialogs call these and stay open when they refuse.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace core {
class ProgramSettings;
}

namespace panel {

inline constexpr int kMinUpdateInterval = 10;
inline constexpr int kMaxUpdateInterval = 10000;
inline constexpr std::size_t kMaxPasswordLength = 40;

// The update-speed dialog's OK: false (the dialog stays open) when the interval lies outside
// 10..10000 ms; otherwise the interval is taken and, when asked, written as the default.
bool AcceptUpdateInterval(int ms, bool saveAsDefault, core::ProgramSettings* settings, int& interval);
std::string UpdateIntervalRangeText();

// The goto dialog: the number when it lies in lo..hi, else nullopt (the range message).
std::optional<int> AcceptGotoNumber(int number, int lo, int hi);
std::string GotoRangeText(int lo, int hi);

// A password travels inside "LX<pw>" and "LC<old>,<new>": a "," would split it, a control
// character would break the line.
bool PasswordCharactersAllowed(std::string_view pw);
inline constexpr const char* kPasswordCharactersText =
    "A password must not contain \",\" or control characters.";

// The password dialog's OK: at most 40 characters of allowed characters.
enum class PasswordCheck { Ok, TooLong, BadCharacters };
PasswordCheck CheckPassword(std::string_view pw);
std::string PasswordTooLongText();

// The change-password dialog's OK. The repeat must equal the new password exactly: a case typo
// must not become the password.
enum class PasswordChangeCheck { Ok, Differ, BadCharacters };
PasswordChangeCheck CheckPasswordChange(std::string_view oldPw, std::string_view newPw, std::string_view again);
inline constexpr const char* kPasswordsDifferText =
    "The two inputs for the new password differ!\nPlease enter the same password two times";

}  // namespace panel
