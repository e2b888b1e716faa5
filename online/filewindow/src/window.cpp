/*
 * Runs the file window as a state machine around op_, with one listing, request or transfer at a
 * time; deletes, new folders and transfers start only when it is idle. OnMessage hands controller
 * replies to listing_ or requests_ and transfer messages to OnComplete or OnProgress, which start
 * the next step or bring op_ back to Idle. Download here means from the PC to the controller,
 * Upload the other way. Finished downloads and requests lead to StartListing, which refills
 * items_; selection_ holds row numbers into that list.
 */
#include "filewindow/window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "core/util.h"
#include "plat/text.h"
#include "onlineaccess/interface_ci.h"
#include "panel/reply.h"
#include "transfer/ftp.h"

namespace filewindow {

namespace {

namespace fs = std::filesystem;

// The folders last used in the open-file and the save-file dialogs, for the whole program.
std::string g_openFolder, g_saveFolder;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int Kind(panel::ReplyKind k) {
  switch (k) {
    case panel::ReplyKind::Reply: return kPlain;
    case panel::ReplyKind::Error: return kErrorReply;
    case panel::ReplyKind::Timeout: return kTimeout;
    case panel::ReplyKind::DeadLink: return kDeadLink;
  }
  return kPlain;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A size that cannot be read counts as 0: it only feeds the progress text and must not stop a
// transfer.
std::uint64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

}  // namespace

// Trailing slashes go first because filename() of "/tmp/Data/" is empty, while that of "/tmp/Data"
// is "Data". A bare "/" keeps its slash, yields an empty name and so gives no target.
std::optional<std::string> DownloadTarget(const std::string& folder, const std::string& pcFile) {
  std::string path = pcFile;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The file system names files in UTF-8, the controller in the code page; a letter the code page
  // lacks comes back as "?", a wildcard there.
  const std::string name = plat::Utf8ToAnsi(fs::path(path).filename().string());
  if (name.empty()) return std::nullopt;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == ';' || c == '?') return std::nullopt;
  // In capitals, as the controller's file system keeps its names: the messages of the transfer
  // name the file as the list then shows it.
  return Upper(ControllerPath(folder, name));
}

FileWindow::FileWindow(WindowHost& host, plat::HWND owner, const std::string& connection)
    : host_(host), listing_(*this), requests_(*this, *this) {
  window_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  link_ = std::make_unique<CInterfaceCI>(owner, connection);
  replyMsg_ = link_->CIWindowMsg();
}

FileWindow::~FileWindow() {
  // A transfer must end before the link it uses goes.
  if (op_ == Op::Upload || op_ == Op::Download) {
    FtpStopTransfer();
    FtpWaitIdle(4000);
  }
  plat::DestroyWindowTarget(window_);
  link_.reset();
}

bool FileWindow::Open() {
  if (link_->StartLogin(window_, 0, 1) != 1 || link_->IsLockedByPassword()) {
    host_.CloseFrame();
    return false;
  }
  StartListing("");
  return true;
}

int FileWindow::Command(int cookie, const std::string& command, unsigned timeoutMs) {
  return link_->CICommand(window_, static_cast<std::uint32_t>(cookie), command.c_str(), timeoutMs, command.c_str());
}

void FileWindow::StartLogin() { link_->StartLogin(window_, 0, 1); }

plat::LRESULT FileWindow::OnMessage(const plat::Message& m) {
  if (m.msg == replyMsg_) {
    const panel::ReplyMessage r = panel::TakeReply(m);
    if (r.cookie == Listing::kCookie) {
      listing_.OnReply(Kind(r.kind), r.text);
      ListingStep();
    } else if (r.cookie == Requests::kCookie) {
      requests_.OnReply(Kind(r.kind), r.text);
      // When a request ends through Relist, op_ is already Listing, or Idle if that listing
      // finished at once. The test for Op::Request keeps this line from overwriting a listing in
      // progress.
      if (op_ == Op::Request && !requests_.Running()) op_ = Op::Idle;
    }
    host_.Changed();
  } else if (m.msg == FtpCompleteMessage()) {
    OnComplete(static_cast<int>(m.wParam));
  } else if (m.msg == FtpProgressMessage()) {
    OnProgress(static_cast<int>(m.wParam));
  }
  return 0;
}

// The argument is often folder_ itself, by reference, so folder_ must stay untouched until Start
// has used it. op_ is set first because ListingStep does nothing in another state, and ListingStep
// is called directly for a listing that is over before any reply comes.
void FileWindow::StartListing(const std::string& requested) {
  op_ = Op::Listing;
  ++itemsVersion_;
  items_.clear();
  selection_.clear();
  selectedPane_.clear();
  totalPane_.clear();
  listing_.Start(requested);
  ListingStep();
}

// Called after each listing reply and after a start or stop; it acts once, when the listing no
// longer runs. An aborted listing shows its text, and its folder and items are still taken over.
void FileWindow::ListingStep() {
  if (op_ != Op::Listing) return;
  if (listing_.Running()) return;
  const std::string text = Listing::AbortText(listing_.AbortCode());
  if (!text.empty()) host_.Show(text);
  folder_ = listing_.SelectedFolder();
  items_ = listing_.Items();
  ++itemsVersion_;
  Sort(items_, sortColumn_, ascending_);
  op_ = Op::Idle;
  SetPanes();
  host_.Changed();
}

void FileWindow::SetPanes() {
  std::vector<const Item*> selected;
  for (std::size_t row : selection_)
    if (row < items_.size()) selected.push_back(&items_[row]);
  // These two panes also carry the progress texts of a transfer, so Select and SortAs call this
  // only when idle.
  selectedPane_ = SelectedText(selected);
  totalPane_ = TotalText(items_, listing_.FreeBytes());
}

void FileWindow::Relist() { StartListing(folder_); }

void FileWindow::ChangeDir(const std::string& folder) {
  if (Idle()) StartListing(folder);
}

void FileWindow::ParentDir() {
  if (!CanParentDir()) return;
  const std::string parent = ParentFolder(folder_);
  if (!parent.empty()) StartListing(parent);
}

void FileWindow::Refresh() {
  if (Idle()) StartListing(folder_);
}

void FileWindow::Select(std::vector<std::size_t> rows) {
  selection_.clear();
  // Rows beyond the list are dropped here, which lets DeleteSelection and UploadSelection index
  // items_ without a check. While a listing runs items_ is empty, so nothing can be selected.
  for (std::size_t r : rows)
    if (r < items_.size()) selection_.push_back(r);
  if (Idle()) SetPanes();
  host_.Changed();
}

// The current column flips its direction; another column starts ascending.
void FileWindow::SortBy(Column column) { SortAs(column, column == sortColumn_ ? !ascending_ : true); }

void FileWindow::SortAs(Column column, bool ascending) {
  ascending_ = ascending;
  sortColumn_ = column;
  // The selection is row numbers, which would point at other items after the sort.
  selection_.clear();
  ++itemsVersion_;
  Sort(items_, sortColumn_, ascending_);
  if (Idle()) SetPanes();
  host_.Changed();
}

void FileWindow::DeleteSelection() {
  if (!Idle()) return;
  if (selection_.empty()) return host_.Show("Please select a file first.");
  std::vector<Item> selected;
  for (std::size_t row : selection_) selected.push_back(items_[row]);
  // Set before the call, since Delete can end inside it, for instance when the user answers no,
  // and its Relist then sets op_ to Listing. Setting it afterwards would lose that state.
  op_ = Op::Request;
  requests_.Delete(folder_, std::move(selected));
  if (op_ == Op::Request && !requests_.Running()) op_ = Op::Idle;
  host_.Changed();
}

void FileWindow::NewFolder(const std::string& text) {
  if (!Idle() || text.empty()) return;
  op_ = Op::Request;
  requests_.NewFolder(folder_, text);
  if (op_ == Op::Request && !requests_.Running()) op_ = Op::Idle;
  host_.Changed();
}

void FileWindow::Stop() {
  if (!CanStop()) return;
  // With both cursors at the end, a completion that still arrives finds no next file to start. op_
  // stays at Upload or Download until that completion comes.
  pcCursor_ = pcFiles_.size();
  uploadCursor_ = uploads_.size();
  switch (op_) {
    case Op::Upload:
    case Op::Download: FtpStopTransfer(); break;
    case Op::Listing:
      listing_.Stop();
      ListingStep();
      break;
    case Op::Request: requests_.Stop(); break;
    case Op::Idle: break;
  }
  host_.Changed();
}

void FileWindow::DownloadFiles() {
  if (!Idle()) return;
  std::vector<std::string> files = host_.OpenFiles(g_openFolder);
  if (files.empty()) return;
  g_openFolder = fs::path(files.front()).parent_path().string();
  Drop(files);
}

void FileWindow::Drop(const std::vector<std::string>& paths) {
  if (!Idle() || paths.empty()) return;
  pcFiles_ = paths;
  pcCursor_ = 0;
  op_ = Op::Download;
  NextDownload();
}

// Called by Drop for the first path and by OnComplete after each finished file. Folders are handed
// to the host on the way to the next plain file. A name without a target drops the remaining
// paths, and the relist shows what has already arrived.
void FileWindow::NextDownload() {
  // A folder becomes a folder of its own name in the shown one, never mixed into it.
  while (pcCursor_ < pcFiles_.size() && IsFolder(pcFiles_[pcCursor_])) {
    const std::string folder = pcFiles_[pcCursor_++];
    const auto target = DownloadTarget(folder_, folder);
    if (!target) {
      host_.Show("'" + plat::PathText(folder) + "'\n\nThis name cannot be used on the controller.");
      pcFiles_.clear();
      return StartListing(folder_);
    }
    host_.TransferFolder(folder, *target);
  }
  if (pcCursor_ >= pcFiles_.size()) {
    pcFiles_.clear();
    progressShown_ = false;
    return StartListing(folder_);
  }
  pcFile_ = pcFiles_[pcCursor_++];
  const auto target = DownloadTarget(folder_, pcFile_);
  if (!target) {
    host_.Show("'" + plat::PathText(pcFile_) + "'\n\nThis name cannot be used on the controller.");
    pcFiles_.clear();
    return StartListing(folder_);
  }
  controllerFile_ = *target;
  const std::string name = fs::path(pcFile_).filename().string();
  // Taken from the shown list before the transfer starts: if the transfer fails later, OnComplete
  // removes the controller's file only when this is false. A folder of the same name does not
  // count.
  replacing_ = false;
  for (const Item& i : items_) replacing_ = replacing_ || (!i.folder && SameName(i.name, name));
  // The target comes first and the source second; NextUpload passes the two files the other way
  // round.
  const int started =
      FtpStartTransfer(link_.get(), controllerFile_, pcFile_, window_, kDownloadCookie, 0, 0);
  if (started != kFtpComplete) {
    // Nothing reached the controller: its file stays as it was.
    ShowTransferError(started);
    pcFiles_.clear();
    return StartListing(folder_);
  }
  StartProgress("Downloading  '%s'", plat::PathText(name), SizeOf(pcFile_));
}

void FileWindow::UploadSelection() {
  if (!Idle()) return;
  if (selection_.empty()) return host_.Show("Please select a file first.");
  uploads_.clear();
  for (std::size_t row : selection_) uploads_.push_back(items_[row]);
  uploadCursor_ = 0;
  op_ = Op::Upload;
  NextUpload();
}

void FileWindow::NextUpload() {
  if (uploadCursor_ >= uploads_.size()) {
    uploads_.clear();
    op_ = Op::Idle;
    SetPanes();
    host_.Changed();
    return;
  }
  // A copy, because the folder branch clears uploads_ and then still uses item.name.
  const Item item = uploads_[uploadCursor_++];
  // A folder is not transferred: the window opens it and forgets the rest of the selection.
  if (item.folder) {
    uploads_.clear();
    return StartListing(Upper(ControllerPath(folder_, item.name)));
  }
  // The dialog proposes the controller's name as the file system spells it.
  const auto chosen = host_.SaveFile(plat::AnsiToUtf8(item.name), g_saveFolder);
  if (!chosen) {
    uploads_.clear();
    op_ = Op::Idle;
    SetPanes();
    host_.Changed();
    return;
  }
  g_saveFolder = fs::path(*chosen).parent_path().string();
  pcFile_ = *chosen;
  controllerFile_ = ControllerPath(folder_, item.name);
  // The engine writes beside the chosen file and puts the new one in its place only when whole.
  const int started = FtpStartTransfer(link_.get(), pcFile_, controllerFile_, window_, kUploadCookie, 1, 0);
  // A failed start can share OnComplete's path, which for an upload only reports and goes idle.
  // NextDownload handles its own, since OnComplete could delete a file on the controller.
  if (started != kFtpComplete) return OnComplete(started);
  StartProgress("Uploading  '%s'", item.name, item.info.size);
}

void FileWindow::StartProgress(const char* format, const std::string& name, std::uint64_t size) {
  char text[512];
  std::snprintf(text, sizeof text, format, name.c_str());
  selectedPane_ = text;
  // Formatted in two passes: for 1234 bytes this leaves "%d%% of 1234 bytes complete", and
  // OnProgress(40) turns it into "40% of 1234 bytes complete".
  std::snprintf(text, sizeof text, "%%d%%%% of %lu bytes complete", static_cast<unsigned long>(size));
  progressFormat_ = text;
  progressShown_ = true;
  OnProgress(0);
}

void FileWindow::OnProgress(int percent) {
  // Progress that arrives after the completion is ignored, so it cannot overwrite the restored
  // panes.
  if (!progressShown_) return;
  percent_ = percent;
  char text[128];
  std::snprintf(text, sizeof text, progressFormat_.c_str(), percent);
  totalPane_ = text;
  host_.Changed();
}

void FileWindow::OnComplete(int result) {
  progressShown_ = false;
  percent_ = 0;
  if (result != kFtpComplete && (op_ == Op::Upload || op_ == Op::Download)) {
    // The progress ends with the failure: the window no longer shows it under the message.
    SetPanes();
    host_.Changed();
  }
  if (op_ == Op::Upload) {
    if (result == kFtpComplete) return NextUpload();
    // The chosen file, when one stood there, keeps its old content: nothing is deleted.
    ShowTransferError(result);
    uploads_.clear();
    op_ = Op::Idle;
    SetPanes();
    host_.Changed();
  } else if (op_ == Op::Download) {
    if (result == kFtpComplete) return NextDownload();
    ShowTransferError(result);
    pcFiles_.clear();
    // Only a file that this transfer began is deleted; a copy that stood there is kept.
    if (replacing_) return StartListing(folder_);
    op_ = Op::Request;
    // Remove works quietly, so the user sees the transfer error alone, and its end relists the
    // folder.
    requests_.Remove(controllerFile_);
    if (op_ == Op::Request && !requests_.Running()) op_ = Op::Idle;
    host_.Changed();
  }
}

void FileWindow::ShowTransferError(int result) {
  std::string text;
  // The texts are looked up at 50 plus the result, so result 3 asks for 53; a missing or empty
  // text gives way to a plain one with the same number.
  if (!core::LookupErrorText("ErrorDld", static_cast<std::uint32_t>(50 + result), text) || text.empty())
    text = "The file transfer failed with error " + std::to_string(50 + result) + ".";
  host_.Show(text);
}

}  // namespace filewindow
