// Pages of the preferences sheet without their windows, as far as they are built: the General
// page's projects folder (with the recent folders) and the controller address check of the
// Communication page.
#pragma once
#include <string>
#include <vector>

#include "core/settings.h"

namespace ws {

class GeneralPage {
 public:
  std::string folderText;
  bool autoAllocList = true;
  bool autoHwComment = false;
  bool dockProjectTree = false;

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
  int method = 0;  // 0 serial, 1 TCP/IP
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
  static const std::vector<std::string>& BaudRates();
  void Open(const LinkSettings& l, bool fromProject, bool open, std::vector<std::string> portNames);
  // With TCP/IP, a controller address of one host.
  bool Validate() const;
};

// The preferences sheet with the pages built so far: General and Communication.
class PreferencesSheet {
 public:
  enum Page { kGeneral, kCommunication, kPages };
  static const char* PageTitle(int page);

  PreferencesSheet(core::ProgramSettings& settings, const std::string& projectFile, std::vector<std::string> ports);
  int Active() const { return active_; }
  // Leaving a page checks it; false keeps the sheet on it.
  bool SetActive(int page);
  // OK: the active page is checked, then the values are written in their order. Cancel writes
  // only the last page.
  bool Ok();
  void Cancel();

  GeneralPage general;
  CommunicationPage communication;

  // What OK found, for the single follow-up of the application.
  bool restartAsked = false;
  bool exitNow = false;
  bool projectDirChanged = false;
  bool linkChanged = false;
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
};

// The full path of a projects folder text, without a trailing separator.
std::string FullProjectsFolder(const std::string& text);

}  // namespace ws
