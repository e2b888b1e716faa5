// The file transfer window's listing of a controller folder as a state machine: drives, current
// folder, change to the requested folder, free space, the entries with their sizes and times,
// and back to the folder the controller had before. It acts only through its port and is
// stepped by the CI replies, so tests drive it without a window; the view shows what it holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "filewindow/replies.h"

namespace filewindow {

// The window's link to the controller (its CInterfaceCI).
class CommandPort {
 public:
  virtual ~CommandPort() = default;
  // 0: sent, a reply follows; anything else: not accepted.
  virtual int Command(int cookie, const std::string& command, unsigned timeoutMs) = 0;
  // After a dead link.
  virtual void StartLogin() = 0;
};

// Reply kinds as the CI reply message gives them.
enum ReplyKind : int { kPlain = 0, kErrorReply = 1, kTimeout = 2, kDeadLink = 4 };

struct Item {
  std::string name;
  bool folder = false;
  FileInfo info;  // files only
};

class Listing {
 public:
  enum class State { Idle = 0, Clear = 1, Drives = 2, ChangeDir = 3, CurrentDir = 4, Free = 5, First = 6,
                     Next = 7, Time = 8, Restore = 9, Abort = 14, Done = 15 };
  // Abort codes: 1 error replies, 2 time-outs, 3 stopped, 4 bad replies, 5 not accepted.
  static constexpr int kCookie = 1;
  static constexpr unsigned kTimeoutMs = 9000;

  explicit Listing(CommandPort& port) : port_(port) {}

  // Lists the requested folder ("" the controller's current one).
  void Start(const std::string& requested);
  void OnReply(int kind, const std::string& text);
  // Stop Transfer during a listing.
  void Stop() { Abort(3); }

  State CurrentState() const { return state_; }
  bool Running() const { return state_ != State::Idle; }
  bool Pending() const { return pending_; }
  int AbortCode() const { return abortCode_; }
  // The message an abort shows ("" for none).
  static std::string AbortText(int code);

  const std::vector<std::string>& Folders() const { return folders_; }  // sorted, capitals
  const std::string& SelectedFolder() const { return selected_; }
  std::uint32_t FreeBytes() const { return free_; }
  const std::vector<Item>& Items() const { return items_; }
  // Names the controller listed that cannot stand in a PC folder, or that repeat another
  // without regard to case; they are left out of the list.
  const std::vector<std::string>& Refused() const { return refused_; }

 private:
  void Enter(State s);
  void Send();
  void Fail(int kind);
  void Abort(int code);
  void AddFolder(const std::string& folder);
  void TakeEntry(const std::string& text, int kind);
  bool Known(const std::string& name) const;

  CommandPort& port_;
  State state_ = State::Idle;
  int tries_ = 0;
  bool pending_ = false;
  int abortCode_ = 0;
  std::string requested_, current_, selected_, entry_, command_;
  std::uint32_t free_ = 0;
  std::vector<std::string> folders_;
  std::vector<Item> items_;
  std::vector<std::string> refused_;
};

// The order of the list: folders before files, names without regard to case, sizes and times
// as numbers; descending is the exact reverse.
enum class Column { Name = 0, Size = 1, Date = 2 };
void Sort(std::vector<Item>& items, Column column, bool ascending);

// Pane texts.
std::string SelectedText(const std::vector<const Item*>& selected);
std::string TotalText(const std::vector<Item>& items, std::uint32_t freeBytes);

// The controller path of an item of the folder the folder list shows.
std::string ControllerPath(const std::string& folder, const std::string& name);
// Parent Dir: the folder cut at its last separator; "" at a drive root (nothing happens).
std::string ParentFolder(const std::string& folder);

}  // namespace filewindow
