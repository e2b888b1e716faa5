// The online display without its screen: the ten pages and the one state machine that keeps at
// most one command of its own in flight: a waiting modify command first, then (QXWX only) the
// force table query, then one read per item of the page on display; then it rests until the next
// tick. Replies, ticks and user commands all come on one thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "onlinedisplay/modify.h"
#include "onlinedisplay/page.h"

namespace core {
class ProgramSettings;
}

namespace onlinedisplay {

enum Event { kReply = 0, kError = 1, kTimeout = 2, kDeadLink = 4, kTick = 99, kStart = 100, kSendAgain = 101 };

// The link as the state machine uses it.
class DisplayLink {
 public:
  virtual ~DisplayLink() = default;
  // false when the link refuses the command (nothing is then in flight).
  virtual bool Send(const std::string& command) = 0;
  virtual std::string Platform() = 0;
  virtual bool CanForceOperands() = 0;
  virtual void Login() = 0;
  // A page's own command, answered to the page (the link keeps one window per page).
  virtual bool SendForPage(Page& page, const std::string& command) = 0;
  virtual bool SerialLink() = 0;
};

// What the window does for the display.
class DisplayHost {
 public:
  virtual ~DisplayHost() = default;
  virtual int Message(const std::string& text, unsigned flags) = 0;
  // A row, a title or a command state changed.
  virtual void Changed() = 0;
};

inline constexpr int kPageCount = 10;

// Message texts of the view.
inline constexpr const char* kModifyBusy =
    "The interface is still busy with the previous modify command.\nOnly one modify request can be processed "
    "at the same time.";
inline constexpr const char* kNotReady = "CI - Interface not ready.";
inline constexpr const char* kAccessErrorBox = "Your request has returned \"ACCESS ERROR\".";
inline constexpr const char* kTimedOutBox = "Your request has timed out.";
inline constexpr const char* kClearForceAsk =
    "Do you really want to clear the force table and use real values instead?";

class OnlineDisplay : public PageOwner {
 public:
  enum State { kIdle = 0, kStarting = 1, kForceTable = 2, kPolling = 3, kModify = 4 };

  // settings: where the pages keep their first rows (section "OnlineDisplay"); may be null.
  OnlineDisplay(DisplayHost& host, DisplayLink& link, ModifyDialogs& dialogs, core::ProgramSettings* settings,
                int notation = 1);
  ~OnlineDisplay() override;

  // After the login: the stored tab, display mode Unsigned, the first cycle.
  void Start(int tab = 0);
  void OnStep(int event, const std::string& reply = {});
  // The refresh timer; covered: minimised or behind a maximised child (nothing is sent).
  void Tick(bool covered);
  // The reply to a page's own command.
  void OnPageReply(Page& page, int event, const std::string& reply);

  // The sheet's active page changed: the page restores its stored first row.
  void ActivatePage(int index);
  int ActivePage() const { return active_; }
  Page& PageAt(int index) { return *pages_[static_cast<std::size_t>(index)]; }
  const Page& PageAt(int index) const { return *pages_[static_cast<std::size_t>(index)]; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // A scroll-bar action on the active page; the new first row is stored.
  void Scrolled(ScrollCode code, int thumb = 0);
  // Goto: the thumb position clamped to the limit.
  void Goto(int number);
  // The goto dialog's label: the first row's label up to its first digit (the operand prefix).
  std::string GotoLabel() const;

  // Commands of the view.
  void SetDisplayMode(int mode);
  bool DisplayModeEnabled() const;
  void ModifySelected();
  bool ModifyEnabled() const;
  void SetSelectedControl(int control) { selected_ = control; }
  int SelectedControlForTesting() const { return selected_; }
  void ClearForceTable();
  void ToggleForceTable();
  bool ForceCommandsEnabled() { return link_.CanForceOperands(); }
  int ForceTableState() const { return forceTable_; }
  bool GotoEnabled() const;
  bool RefreshEnabled() const;
  void Refresh();
  bool ScanEnabled() const;
  void Scan(bool assign);

  State GetState() const { return state_; }
  bool RequestOpenForTesting() const { return requestOpen_; }
  // The page polled, the modify waiting and the cycles done.
  int PollPageForTesting() const { return pageIndex_; }
  const std::string& PendingModifyForTesting() const { return pending_; }
  unsigned CyclesDoneForTesting() const { return cycles_; }

  // PageOwner
  int DisplayMode() const override { return mode_; }
  int QueueModify(const std::string& command) override;
  bool CanForceOperands() override { return link_.CanForceOperands(); }
  ModifyDialogs& Dialogs() override { return dialogs_; }
  int Message(const std::string& text, unsigned flags) override { return host_.Message(text, flags); }
  int Notation() const override { return notation_; }
  bool SendForPage(Page& page, const std::string& command) override { return link_.SendForPage(page, command); }
  void Login() override { link_.Login(); }
  bool SerialLink() override { return link_.SerialLink(); }

 private:
  void Go(State s);
  void PollStep();
  void NextItem();
  void StoreFirst();

  DisplayHost& host_;
  DisplayLink& link_;
  ModifyDialogs& dialogs_;
  core::ProgramSettings* settings_;
  int notation_;
  std::vector<std::unique_ptr<Page>> pages_;
  int active_ = 0;
  int mode_ = kUnsigned;
  int forceTable_ = -1;
  State state_ = kIdle;
  bool requestOpen_ = false;
  int pageIndex_ = -1;
  int item_ = -1;
  int selected_ = -1;
  std::string pending_;
  unsigned cycles_ = 0;
};

// The pages in tab order.
std::vector<std::unique_ptr<Page>> MakePages(PageOwner& owner);

// The frame title: the base title with " - [ONLINE <connection>]" unless it has it already.
std::string OnlineFrameTitle(const std::string& base, const std::string& connection);

}  // namespace onlinedisplay
