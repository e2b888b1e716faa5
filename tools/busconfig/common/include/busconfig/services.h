// What every form of both configurators shares: language texts looked up by key, message
// boxes, the settings file ZVK.INI with the main window's placement, and the help file.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace busconfig {

// The literals in which the two programs differ.
struct Flavour {
  const char* languagePrefix;
  const char* helpPrefix;
  const char* missingLanguageText;
  const char* placementSection;
};
extern const Flavour kDorvaneFlavour;
extern const Flavour kValkornFlavour;

// Message box flags and results as the system's message box uses them.
enum MsgFlags : int {
  kMbStop = 16,            // OK, stop icon
  kMbOkCancelQuestion = 33,
  kMbYesNoCancelQuestion = 35,
  kMbYesNoQuestion = 36,
  kMbExclamation = 48,
  kMbInformation = 64,
};
enum MsgResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Where boxes go and the cursor is set: the Qt views in the program, a recorder in the tests.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // Caption and text arrive cut to 255 characters each.
  virtual int ShowBox(const std::string& caption, const std::string& text, int flags) = 0;
  virtual void SetBusyCursor(bool busy) { (void)busy; }
};

// The lines of a language file, sorted without regard to case, case duplicates dropped.
class TextList {
 public:
  void Assign(const std::vector<std::string>& lines);
  // False when the file cannot be read.
  bool LoadFile(const std::string& path);
  // The text of the first line that begins with the key (case-sensitive), between its first
  // and second double quote, at most 255 characters; the key itself when no line begins so.
  std::string TextOf(std::string_view key) const;
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The main window's placement as it is saved in the settings file.
struct Placement {
  int top = 0, left = 0, width = 0, height = 0;
};

class Services {
 public:
  // Start-up before the first form: settings file, language code, help file and the texts.
  // nullopt when the language file cannot be read; the caller shows
  // MsgBox("Error", flavour.missingLanguageText, 16) and ends the program. why, when given, is
  // then the file and the reason when the file is there.
  static std::optional<Services> Start(const std::string& programDir, const Flavour& flavour, std::string* why = nullptr);

  const std::string& ProgramDir() const { return programDir_; }
  const std::string& LanguageCode() const { return language_; }
  const std::string& HelpFile() const { return helpFile_; }
  const std::string& LanguageFileForTesting() const { return languageFile_; }
  const TextList& Texts() const { return texts_; }
  std::string TextOf(std::string_view key) const { return texts_.TextOf(key); }

  // The settings file as the main program checks its own, its boxes going to the prompter (which
  // must live as long as the program): one that is there but cannot be used as settings is asked
  // about once (Yes keeps its bytes, named, and starts an empty one; No leaves it, and nothing is
  // stored in it this run); a write that fails later is said once, with the file and the reason.
  // False when the file may not be written.
  bool GuardSettings(Prompter& prompter) const;

  std::string ReadIni(std::string_view section, std::string_view key, std::string_view def) const;
  // A failure is said as GuardSettings arranged (on standard error without it).
  void WriteIni(std::string_view section, std::string_view key, std::string_view value) const;
  void SaveFormPlacement(const Placement& placement, std::string_view key) const;
  // Reads TOP, LEFT, WIDTH, HEIGHT in turn, each with the current value as default; the first
  // value that is no decimal integer ends the restoring, the values before it stay set.
  void RestoreFormPlacement(Placement& placement, std::string_view key) const;

  // help viewer present / help file present decide; the boxes go to the prompter.
  bool HelpAvailable(Prompter& prompter, bool viewerInstalled);
  // A help request by context number: the topic in the help file when help is available.
  bool ShowHelp(Prompter& prompter, int context);
  bool HelpConnectedForTesting() const { return helpConnected_; }
  void FreeHelp() { helpConnected_ = false; }

 private:
  const Flavour* flavour_ = nullptr;
  std::string programDir_, settingsFile_, language_, helpFile_, languageFile_;
  TextList texts_;
  bool helpConnected_ = false;
};

// The application's modal message box: caption and text cut to 255 characters.
int MsgBox(Prompter& prompter, std::string_view caption, std::string_view text, int flags);

}  // namespace busconfig

namespace busconfig {

// A box whose caption and text are language keys.
struct Messages {
  Prompter& prompter;
  const TextList& texts;
  int Show(std::string_view captionKey, std::string_view textKey, int flags) const {
    return MsgBox(prompter, texts.TextOf(captionKey), texts.TextOf(textKey), flags);
  }
  void Error(std::string_view textKey) const { Show("Fehler", textKey, kMbStop); }
  void Notice(std::string_view textKey) const { Show("Hinweis", textKey, kMbExclamation); }
};

}  // namespace busconfig
