/*
 * Sends delete and new-folder commands to the controller one at a time and follows each to its
 * end. Delete, NewFolder and Remove set up command_ and tries_, and Send puts the command on the
 * port. OnReply then goes on to the next item, sends again or stops. A run closes in End, which
 * empties the list and has the view relist.
 */
#include "filewindow/requests.h"

#include <cctype>

namespace filewindow {

void Requests::Delete(const std::string& folder, std::vector<Item> selected) {
  folder_ = folder;
  items_ = std::move(selected);
  cursor_ = 0;
  deleting_ = true;
  quiet_ = false;
  NextItem();
}

void Requests::NextItem() {
  if (cursor_ >= items_.size()) return End();
  const Item& item = items_[cursor_++];
  const std::string path = ControllerPath(folder_, item.name);
  // A no here gives up the remaining items too, not just this file.
  if (!item.folder && !view_.Ask("'" + path + "'\n\nDo you really want to delete the file?")) return End();
  command_ = (item.folder ? "FVR" : "FD") + path;
  tries_ = 3;
  Send();
}

void Requests::NewFolder(const std::string& folder, const std::string& text) {
  if (text.empty()) return;
  deleting_ = false;
  quiet_ = false;
  items_.clear();
  std::string path = ControllerPath(folder, text);
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  command_ = "FVM" + path;
  tries_ = 3;
  Send();
}

void Requests::Remove(const std::string& path) {
  deleting_ = false;
  quiet_ = true;
  items_.clear();
  command_ = "FD" + path;
  tries_ = 3;
  Send();
}

void Requests::Send() {
  if (port_.Command(kCookie, command_, Listing::kTimeoutMs) != 0) {
    pending_ = false;
    if (!quiet_) view_.Show("CI - Interface not ready.");
    return End();
  }
  pending_ = true;
}

void Requests::End() {
  items_.clear();
  cursor_ = 0;
  view_.Relist();
}

void Requests::OnReply(int kind, const std::string& text) {
  if (!pending_) return;
  pending_ = false;
  if (kind == kPlain && IsAck(text)) {
    if (deleting_ && cursor_ < items_.size()) return NextItem();
    return End();
  }
  // With tries_ at 3, two failed replies send the same command_ again and the third falls through
  // to the messages.
  if (--tries_ > 0) return Send();
  if (kind == kDeadLink) port_.StartLogin();
  if (quiet_) return End();
  if (kind == kErrorReply) {
    view_.Show("Your request has returned \"ACCESS ERROR\".");
  } else if (kind == kTimeout || kind == kDeadLink) {
    view_.Show("Your request has timed out.");
  }
  End();
}

}  // namespace filewindow
