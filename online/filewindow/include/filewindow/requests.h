// The file transfer window's delete and new-folder requests: one CI command at a time (cookie 2),
// three tries each, a question before a file goes, and a new listing at the end.
#pragma once
#include <string>
#include <vector>

#include "filewindow/listing.h"

namespace filewindow {

class RequestView {
 public:
  virtual ~RequestView() = default;
  // Yes/No with the question icon; true for Yes.
  virtual bool Ask(const std::string& text) = 0;
  // With the stop icon.
  virtual void Show(const std::string& text) = 0;
  // The folder list's folder is listed again.
  virtual void Relist() = 0;
};

class Requests {
 public:
  static constexpr int kCookie = 2;
  Requests(CommandPort& port, RequestView& view) : port_(port), view_(view) {}

  // Deletes the selected items of the folder one after the other.
  void Delete(const std::string& folder, std::vector<Item> selected);
  // Ends the label edit of a new folder: an empty text makes nothing.
  void NewFolder(const std::string& folder, const std::string& text);
  // Deletes one controller file without a question (what a failed transfer made); its failure
  // is not said again, the transfer's message has said it.
  void Remove(const std::string& path);
  void OnReply(int kind, const std::string& text);
  // Stop Transfer: a command already sent runs to its end, no further item follows.
  void Stop() { items_.clear(), cursor_ = 0; }
  bool Running() const { return pending_; }

 private:
  void NextItem();
  void Send();
  void End();

  CommandPort& port_;
  RequestView& view_;
  std::string folder_, command_;
  std::vector<Item> items_;
  std::size_t cursor_ = 0;
  int tries_ = 0;
  bool pending_ = false;
  bool deleting_ = false;
  bool quiet_ = false;
};

}  // namespace filewindow
