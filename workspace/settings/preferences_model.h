// The pages of the preferences sheet without their windows: General (projects folder, recent
// folders, language), Communication, STL, LDR, Print and Background, and the sheet's OK.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/settings.h"

namespace ws {

class CMDIClientWnd;

// The languages the program can show: entry 0 the built-in one (empty suffix), then every
// language pack beside the program of the program's own version.
struct LanguageChoice {
  std::string name;
  std::string suffix;
  std::string word;  // the language word the other programs read (LANGUAGE)
};
// A language's name from its strings 6004 (a locale identifier "0x%lx") and 6001, else fallback.
std::string LanguageNameOf(const std::string& localeId, const std::string& name, const std::string& fallback);
// programName without extension ("ZVK"); packs are programName + three characters + ".so".
std::vector<LanguageChoice> ListLanguages(const std::string& programFolder, const std::string& programName,
                                          const std::string& programVersion);
// The entry named as the resources in use name themselves; 0 when none is.
int CurrentLanguageIndex(const std::vector<LanguageChoice>& languages, const std::string& programName);

class GeneralPage {
 public:
  std::string folderText;
  bool autoAllocList = true;
  bool autoHwComment = false;
  bool dockProjectTree = false;
  std::vector<LanguageChoice> languages;
  int language = 0;
  // RESOURCE_DLL of the chosen language.
  std::string Suffix() const;

  // Opening: the stored folder as a full path joins the recent folders; the list shows them,
  // the highest number first. The edit keeps the stored text.
  void Open(core::ProgramSettings& settings, const std::string& stored);
  const std::vector<std::string>& Folders() const { return folders_; }
  int SelectedFolder() const { return selected_; }
  // OK: an empty text, a missing folder the user does not want or that cannot be made, keep
  // the page (the message was shown).
  bool Validate();
  // After OK: the folder joins the recent folders.
  void Ok(core::ProgramSettings& settings) const;

 private:
  std::vector<std::string> folders_;
  int selected_ = -1;
};

// "a.b.c.d" with four numbers 0 to 255 that names one host: 0.0.0.0 (and its network), the
// limited broadcast, multicast and the reserved range are refused.
bool IsUnicastAddress(const std::string& text);
// The Communication page's check with TCP/IP chosen: false after the message.
bool CheckControllerAddress(const std::string& text);

struct LinkSettings {
  int method = 0;  // 0 serial, 1 TCP/IP, 2 modem
  std::string port = "COM1";
  int baud = 9600;
  std::string address = "255.255.255.255";
  // Changed when method, port or address differ without regard to case, or the baud rate.
  bool SameAs(const LinkSettings& o) const;
};
LinkSettings ReadLinkSettings(const core::ProgramSettings& settings, bool* fromProject = nullptr);
// Into the open project's PREFERENCES (projectFile), or into the program settings, and then out
// of the open project's file so that the program settings apply to it.
void SetCommunicationSettings(core::ProgramSettings& settings, const LinkSettings& link, bool intoProject,
                              const std::string& projectFile);

class CommunicationPage {
 public:
  LinkSettings link;
  bool saveInProject = false;
  bool projectOpen = false;  // "Save in Project" is offered only then
  std::vector<std::string> ports;
  // The telephony line devices; the one chosen is not stored.
  std::vector<std::string> modems;
  int modem = 0;
  static const std::vector<std::string>& BaudRates();
  void Open(const LinkSettings& l, bool fromProject, bool open, std::vector<std::string> portNames,
            std::vector<std::string> modemNames = {});
  // With TCP/IP, a controller address of one host.
  bool Validate() const;
};

// The font field of the STL, LDR and Print pages: no font (height 0) means the default.
struct FontField {
  core::FontDesc font;
  bool changed = false;
  // "%dpt %s", or "(default)" without a font.
  std::string Text() const;
  void Choose(const core::FontDesc& f);
  void Default();
};

class StlPage {
 public:
  bool elseOtherwise = false;
  bool hideShortcuts = true;
  FontField font;
  // "Use %1 instead of %2" with ELSE and OTHRW of the notation; empty (the box is hidden) when
  // the notation has one word for both.
  static std::string ElseCaption(int notation);
};

class LdrPage {
 public:
  int maxCommentLines = 4;
  bool commentsPerContact = true;
  int variableCommentLines = 3;
  bool rungBreaks = true;
  std::uint32_t flowColor = 0xFF0000;  // blue, as a colour value
  bool hideShortcuts = true;
  FontField font;
  // The edit of the variable comment lines follows the check box.
  bool VariableLinesEnabled() const { return commentsPerContact; }
};

// The ladder editor's options as the LDR page hands them over, in the ladder section of the
// settings file.
void ReadLadderOptions(const core::ProgramSettings& settings, LdrPage& page);
void WriteLadderOptions(core::ProgramSettings& settings, const LdrPage& page);

class PrintPage {
 public:
  int left = 20, right = 8, top = 8, bottom = 8;  // mm
  bool lineNumbers = true;
  FontField font;
  // Each margin 0 to 120; false after the message.
  bool Validate() const;
};

// Acts on the background window at once; Cancel of the sheet does not undo it.
class BackgroundPage {
 public:
  explicit BackgroundPage(CMDIClientWnd& wnd);
  std::string fileName;
  int mode = 0;
  int x = 0, y = 0;
  bool OriginEnabled() const { return mode == 3; }
  // A picture chosen with Browse: below the program folder it is kept relative, and shown.
  void Browse(const std::string& chosen);
  void SetMode(int m);
  void SetOrigin(int nx, int ny);
  void SetColor(std::uint32_t colorRef);
  std::uint32_t Color() const;
  void Reset();
  // X and Y 0 to 2000 (false after the message), then the named picture is loaded.
  bool Ok();

 private:
  void Read();
  CMDIClientWnd& wnd_;
};

// The preferences sheet "ZVK Preferences".
class PreferencesSheet {
 public:
  enum Page { kGeneral, kCommunication, kStl, kLdr, kPrint, kBackground };
  static const char* PageTitle(int page);

  // background: the background window, offered only when the settings allow the page; modems: the
  // telephony line devices the Communication page lists.
  PreferencesSheet(core::ProgramSettings& settings, const std::string& projectFile, std::vector<std::string> ports,
                   CMDIClientWnd* background = nullptr, std::vector<std::string> modems = {});
  ~PreferencesSheet();
  int PageCount() const { return background_ ? 6 : 5; }
  int Active() const { return active_; }
  // Leaving a page checks it; false keeps the sheet on it.
  bool SetActive(int page);
  // OK: the active page is checked, then the values are written in their order. Cancel writes
  // only the last page.
  bool Ok();
  void Cancel();

  GeneralPage general;
  CommunicationPage communication;
  StlPage stl;
  LdrPage ldr;
  PrintPage print;
  BackgroundPage* Background() const { return background_; }

  // What OK found, for the single follow-up of the application.
  bool restartAsked = false;
  bool exitNow = false;
  bool projectDirChanged = false;
  bool linkChanged = false;
  bool fontChanged = false;        // an editor font: the open project is opened again
  bool elseChanged = false;        // the main frame shows the other ELSE word
  int stlShortcutsHide = -1;       // the new hide flag when it changed, else -1
  int ldrShortcutsHide = -1;
  std::string oldProjectDirFull, newProjectDirFull;

 private:
  bool ValidatePage(int page);
  core::ProgramSettings& settings_;
  std::string projectFile_;
  int active_ = 0;
  // The values as read, to find what changed.
  std::string dir0_;
  bool dock0_ = false;
  LinkSettings link0_;
  std::string dll0_;
  bool else0_ = false, stlHide0_ = true, ldrHide0_ = true;
  BackgroundPage* background_ = nullptr;
};

// The full path of a projects folder text, without a trailing separator.
std::string FullProjectsFolder(const std::string& text);

}  // namespace ws
