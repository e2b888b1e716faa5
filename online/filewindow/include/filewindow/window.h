// The file transfer window without its screen: the view's own link, the listing, delete and
// new-folder requests, and the transfers to and from the shown folder through the file transfer
// engine, one operation at a time. Replies and the engine's messages come to a window target of
// the model on the thread that made it; the Qt view shows what the model holds.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filewindow/listing.h"
#include "filewindow/requests.h"
#include "plat/messages.h"

class CInterfaceCI;

namespace filewindow {

// What the view does for the model; the Qt view implements it, tests script it.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Yes/No with the question icon; true for Yes.
  virtual bool Ask(const std::string& text) = 0;
  // With the stop icon.
  virtual void Show(const std::string& text) = 0;
  // The save-file dialog with the proposed name in the folder; nullopt on Cancel.
  virtual std::optional<std::string> SaveFile(const std::string& name, const std::string& folder) = 0;
  // The open-file dialog in the folder: full paths, none on Cancel.
  virtual std::vector<std::string> OpenFiles(const std::string& folder) = 0;
  // A dropped PC folder into the controller folder; returns when the folder transfer has ended.
  virtual void TransferFolder(const std::string& pcFolder, const std::string& controllerFolder) = 0;
  // Anything shown changed.
  virtual void Changed() = 0;
  virtual void CloseFrame() = 0;
};

class FileWindow : private CommandPort, private RequestView {
 public:
  enum class Op { Idle = 0, Listing = 1, Upload = 11, Download = 12, Request = 16 };
  static constexpr std::uint32_t kUploadCookie = 3;
  static constexpr std::uint32_t kDownloadCookie = 4;

  FileWindow(WindowHost& host, plat::HWND owner, const std::string& connection);
  ~FileWindow();
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  // The initial update: logs in and lists the controller's current folder; false (the frame is
  // closed) when the login fails or the controller is locked by a password.
  bool Open();

  // The commands; all but Stop act only when idle.
  void ChangeDir(const std::string& folder);
  void ParentDir();
  void Refresh();
  void DownloadFiles();
  void Drop(const std::vector<std::string>& paths);
  void UploadSelection();
  void DeleteSelection();
  void Stop();
  // The label edit of a new folder has ended ("" when cancelled).
  void NewFolder(const std::string& text);
  // A click on a column header: the same column again reverses the order.
  void SortBy(Column column);
  void SortAs(Column column, bool ascending);
  void Select(std::vector<std::size_t> rows);

  bool CanParentDir() const { return Idle() && folder_.size() > 3; }
  bool CanStop() const { return op_ != Op::Idle && listing_.CurrentState() != Listing::State::Abort; }
  bool Idle() const { return op_ == Op::Idle; }
  bool IsTransferRunning() const { return !Idle(); }
  Op Operation() const { return op_; }

  // The folder list and its text, the entries in their order, the selection.
  const std::vector<std::string>& Folders() const { return listing_.Folders(); }
  const std::string& FolderText() const { return folder_; }
  const std::vector<Item>& Items() const { return items_; }
  const std::vector<std::size_t>& Selection() const { return selection_; }
  // Counts the changes of the entries or their order (not of the selection).
  unsigned ItemsVersion() const { return itemsVersion_; }
  // The status bar.
  const std::string& SelectedPane() const { return selectedPane_; }
  const std::string& TotalPane() const { return totalPane_; }
  bool ProgressShown() const { return progressShown_; }
  int ProgressPercent() const { return percent_; }
  // Names of the last listing that were left out.
  const std::vector<std::string>& Refused() const { return listing_.Refused(); }
  plat::HWND Window() const { return window_; }

 private:
  int Command(int cookie, const std::string& command, unsigned timeoutMs) override;
  void StartLogin() override;
  bool Ask(const std::string& text) override { return host_.Ask(text); }
  void Show(const std::string& text) override { host_.Show(text); }
  void Relist() override;

  plat::LRESULT OnMessage(const plat::Message& m);
  void StartListing(const std::string& requested);
  void ListingStep();
  void SetPanes();
  void NextDownload();
  void NextUpload();
  void OnComplete(int result);
  void OnProgress(int percent);
  void StartProgress(const char* format, const std::string& name, std::uint64_t size);
  void ShowTransferError(int result);

  WindowHost& host_;
  std::unique_ptr<CInterfaceCI> link_;
  plat::HWND window_ = 0;
  unsigned replyMsg_ = 0;
  Listing listing_;
  Requests requests_;
  Op op_ = Op::Idle;
  std::string folder_;
  std::vector<Item> items_;
  std::vector<std::size_t> selection_;
  unsigned itemsVersion_ = 0;
  Column sortColumn_ = Column::Name;
  bool ascending_ = true;
  std::string selectedPane_, totalPane_, progressFormat_;
  bool progressShown_ = false;
  int percent_ = 0;
  // Transfers.
  std::vector<std::string> pcFiles_;
  std::size_t pcCursor_ = 0;
  std::vector<Item> uploads_;
  std::size_t uploadCursor_ = 0;
  std::string pcFile_, controllerFile_;
  bool replacing_ = false;
};

// The controller file a PC file goes to in the folder: its name in capitals; nullopt for a
// name that cannot stand in a CI command (control characters, ";").
std::optional<std::string> DownloadTarget(const std::string& folder, const std::string& pcFile);

}  // namespace filewindow
