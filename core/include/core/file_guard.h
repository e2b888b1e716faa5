// The one rule for every file of the user's work and settings that the program reads and writes
// again: a file that is there but could not be read whole is not a missing file. It is said once
// (the file and why), held so that no write of the program reaches it, and replaced only after
// the user agreed, its bytes then kept in a file of their own that the question names.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace core {

class FileGuard {
 public:
  // Reads the file whole. A missing file gives nullopt and Missing(); one that is there but cannot
  // be read gives nullopt, is said (the file and the system's reason) and held.
  std::optional<std::string> Read(const std::string& path);
  // The reader's word that it did not take the bytes whole (bytes that are no such file, a cut
  // end, more than it holds): said once with why (the file named before it), and the file held.
  void NotWhole(const std::string& why);
  // As NotWhole, without a box: for a reader that says it in a message of its own.
  void NotWholeQuietly(const std::string& why);
  // The reader's word that lines of one section of the file were not taken (lines that are no
  // records): said once with why (the lines), unless the reader said it in a message of its own.
  // Only the section is held, by this guard: the rest of the file stays open to the program's
  // other writes, and MayReplace asks before the section is replaced.
  void SectionNotWhole(std::string_view section, const std::string& why, bool say = true);
  // As SectionNotWhole without a box of its own: why (the lines) is said in the question of
  // MayReplace, for a reader that would write the section back at once.
  void SectionNotWholeAsked(std::string_view section, const std::string& why);

  const std::string& Path() const { return path_; }
  bool Missing() const { return state_ == State::kMissing; }
  // Read whole, or missing: a write may replace it without asking.
  bool Whole() const { return state_ == State::kWhole || state_ == State::kMissing; }
  // Why the file was not read whole; empty when it was.
  const std::string& Why() const { return why_; }

  // Before a write replaces the file at path (the file read, or another): true when it may. A
  // file not read whole asks first, naming what will replace it; Yes keeps its bytes in a file of
  // their own (KeptAs) and releases it. No, or a copy that cannot be made (said), gives false.
  bool MayReplace(const std::string& path, std::string_view with = "what is shown");
  // Where the file's bytes were kept; empty until they were.
  const std::string& KeptAs() const { return kept_; }
  // The file as written now is the file: later writes replace it without asking.
  void Written();

 private:
  enum class State { kNone, kMissing, kWhole, kUnreadable, kNotWhole, kSectionNotWhole };
  std::string path_, why_, kept_, section_;
  State state_ = State::kNone;
  bool whyInQuestion_ = false;
};

// The check of a settings file at its first use: when it is there and cannot be read, holds no
// settings text or ends inside a line (cut short), the user is asked once whether to replace it;
// Yes keeps the file's bytes (named) and starts the file anew (empty, or a cut file's whole
// lines); No leaves it held, and changes of the settings are not saved this session. A file held by an earlier No that is good now is
// released. True when the file may be written.
bool CheckSettingsFile(const std::string& path, std::string_view what = "settings file");

// Why bytes read as a settings file (a project file, a driver script) are not whole settings text:
// bytes that are none, or a last line without its end (cut short); empty when they are whole.
std::string SettingsTextFault(std::string_view text);

}  // namespace core
