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

}  // namespace ws
