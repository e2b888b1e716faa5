/*
 * Gives a program its language texts, settings, window placement and help from the files in its
 * folder. Services::Start comes first: the language named in ZVK.INI picks the help file and the
 * language file, whose lines go into a sorted TextList that later captions and messages are looked
 * up in. The object it returns keeps the settings path, which the INI reads and writes and the
 * placement methods share. GuardSettings routes the core library's message boxes to a Prompter
 * before it checks the settings file.
 */
#include "busconfig/services.h"

#include "busconfig/tpstring.h"
#include "core/file_guard.h"
#include "core/services.h"
#include "core/write_failure.h"
#include "plat/shell.h"

#include <algorithm>
#include <cstdlib>

#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace busconfig {

const Flavour kDorvaneFlavour{"Astxt_", "Ashlp_", "Can not found language file (asiTxt_xx.inp)", "ASi_Config"};
const Flavour kValkornFlavour{"FBtxt_", "FBhlp_", "Can not found language file (FBTxt_xx.inp)", "FB_Config"};

namespace {

// Limit in bytes, shared by the texts TextOf returns and the caption and text of MsgBox.
constexpr std::size_t kMaxText = 255;

// The order of the system's case-insensitive compare: letters folded, other bytes as they are.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so that bytes from 0x80 up sort after the ASCII letters even where
    // char is signed.
    const auto x = static_cast<unsigned char>(plat::FoldCase(a[i]));
    const auto y = static_cast<unsigned char>(plat::FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Accepts an optional sign and digits alone, with no blanks; out is written only on success.
bool DecimalInteger(const std::string& s, int& out) {
  if (s.empty()) return false;
  std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Stops before v can overflow. The bound is one above the largest int so that "-2147483648"
    // gets through; "2147483648" without the sign is refused after the loop.
    if (v > 2147483648LL) return false;
  }
  if (s[0] == '-') v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// Replaces the old content. Inserting each line at its lower bound keeps lines_ sorted and free of
// case duplicates, which the next search relies on.
void TextList::Assign(const std::vector<std::string>& lines) {
  lines_.clear();
  for (const auto& line : lines) {
    const auto at = std::lower_bound(lines_.begin(), lines_.end(), line,
                                     [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    if (at != lines_.end() && CompareNoCase(*at, line) == 0) continue;  // a case duplicate of an earlier line
    lines_.insert(at, line);
  }
}

bool TextList::LoadFile(const std::string& path) {
  // file-io: TextList::LoadFile
  const auto text = plat::ReadFile(path);
  if (!text) return false;
  Assign(SplitLines(*text));
  return true;
}

// Takes the first line, in sorted order, that starts with key in exactly this case; "NoHelp"
// therefore also matches a line starting with "NoHelpFile", and the order decides between them.
// The result is what stands between the line's first two quotes, or empty without such a pair. A
// key that no line starts with is returned itself, so the user still sees something.
std::string TextList::TextOf(std::string_view key) const {
  for (const auto& line : lines_) {
    if (line.compare(0, key.size(), key) != 0 || line.size() < key.size()) continue;
    const auto open = line.find('"');
    if (open == std::string::npos) return {};
    const auto close = line.find('"', open + 1);
    if (close == std::string::npos) return {};
    return line.substr(open + 1, std::min(close - open - 1, kMaxText));
  }
  return std::string(key);
}

// Returns nullopt when the language file could not be loaded. why is set only if that file exists
// but is unreadable and is otherwise left alone, so the caller can tell the two cases apart. The
// flavour is kept as a pointer and must outlive the Services object.
std::optional<Services> Services::Start(const std::string& programDir, const Flavour& flavour, std::string* why) {
  Services s;
  s.flavour_ = &flavour;
  s.programDir_ = programDir;
  s.settingsFile_ = plat::InDir(programDir, "ZVK.INI");
  // file-io: Services::Start
  s.language_ = plat::GetProfileString(s.settingsFile_, "PREFERENCES", "Language", "GB");
  // With kValkornFlavour and the language GB the two names are FBhlp_GB.CHM and FBtxt_GB.INP.
  s.helpFile_ = plat::InDir(programDir, std::string(flavour.helpPrefix) + s.language_ + ".CHM");
  s.languageFile_ = plat::InDir(programDir, std::string(flavour.languagePrefix) + s.language_ + ".INP");
  if (!s.texts_.LoadFile(s.languageFile_)) {
    // A language file that is there but cannot be read is not the missing one the box names.
    // file-io: Services::Start
    const plat::FileContent c = plat::ReadFileContent(s.languageFile_);
    if (why && c.Unreadable())
      *why = "'" + plat::PathText(s.languageFile_) + "': it could not be read (" + plat::SystemErrorText(c.err) + ").";
    return std::nullopt;
  }
  return s;
}

// The handler holds copies of the captions but only a reference to prompter, which must live as
// long as the handler stays installed. It is set before the reporter and the check, so that a box
// raised through it there already reaches prompter.
bool Services::GuardSettings(Prompter& prompter) const {
  const std::string question = TextOf("Frage"), error = TextOf("Fehler"), notice = TextOf("Hinweis");
  core::App().messageBox = [&prompter, question, error, notice](std::string_view text, unsigned flags) {
    // Bits 4 to 7 of the flags hold the icon; one that is neither question nor stop gets the
    // notice caption.
    const unsigned icon = flags & 0xF0;
    const std::string& caption = icon == core::kMbIconQuestion ? question : icon == core::kMbIconStop ? error : notice;
    return prompter.ShowBox(caption, std::string(text), static_cast<int>(flags));
  };
  core::InstallWriteFailureReporter();
  return core::CheckSettingsFile(settingsFile_);
}

std::string Services::ReadIni(std::string_view section, std::string_view key, std::string_view def) const {
  // file-io: Services::ReadIni
  return plat::GetProfileString(settingsFile_, section, key, def);
}

void Services::WriteIni(std::string_view section, std::string_view key, std::string_view value) const {
  // The profile writer hands a failure to the reporter; the caller goes on without the value.
  // file-io: Services::WriteIni
  (void)plat::WriteProfileString(settingsFile_, section, key, value);
}

void Services::SaveFormPlacement(const Placement& p, std::string_view key) const {
  // Four writes of one file: a failure is said once.
  core::WriteFailureScope once;
  const std::string k(key);
  const char* section = flavour_->placementSection;
  WriteIni(section, k + "_TOP", std::to_string(p.top));
  WriteIni(section, k + "_LEFT", std::to_string(p.left));
  WriteIni(section, k + "_WIDTH", std::to_string(p.width));
  WriteIni(section, k + "_HEIGHT", std::to_string(p.height));
}

// Each current value serves as the default, so a missing entry leaves its field unchanged. The
// first text that is no integer ends the restore: with a bad _WIDTH, top and left are already
// replaced while width and height stay.
void Services::RestoreFormPlacement(Placement& p, std::string_view key) const {
  const std::string k(key);
  const std::pair<const char*, int*> fields[] = {
      {"_TOP", &p.top}, {"_LEFT", &p.left}, {"_WIDTH", &p.width}, {"_HEIGHT", &p.height}};
  for (const auto& [suffix, field] : fields) {
    int value = 0;
    if (!DecimalInteger(ReadIni(flavour_->placementSection, k + suffix, std::to_string(*field)), value)) return;
    *field = value;
  }
}

// Once the help file has been found, helpConnected_ spares later calls the look at the disk; the
// viewer is still asked about each time.
bool Services::HelpAvailable(Prompter& prompter, bool viewerInstalled) {
  if (!viewerInstalled) {
    MsgBox(prompter, TextOf("Hinweis"), TextOf("NoHelp"), kMbExclamation);
    return false;
  }
  if (helpConnected_) return true;
  if (const auto info = plat::StatFile(helpFile_); info && !info->isDir) {
    helpConnected_ = true;
    return true;
  }
  MsgBox(prompter, TextOf("Fehler"), TextOf("NoHelpFile"), kMbStop);
  return false;
}

// False has two sources: HelpAvailable, which has already shown a box, or a failed viewer call,
// for which no box is shown here.
bool Services::ShowHelp(Prompter& prompter, int context) {
  if (!HelpAvailable(prompter, plat::HelpViewerAvailable())) return false;
  return plat::ShowHelpContext(helpFile_, context).error == plat::ShellError::kNone;
}

int MsgBox(Prompter& prompter, std::string_view caption, std::string_view text, int flags) {
  return prompter.ShowBox(std::string(caption.substr(0, kMaxText)), std::string(text.substr(0, kMaxText)), flags);
}

}  // namespace busconfig
