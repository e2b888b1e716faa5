// The online side of a ladder view without its screen: the monitor items of the editor window
// read through the poll cycle of the online statement-list view, their values and texts stored
// back into the items the rung drawing reads, and the online commands of the view.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "editors/alloclist.h"
#include "ladder/host.h"
#include "ladder/pou.h"
#include "stlview/stl_online.h"

namespace ldonline {

using Host = stlview::StlOnlineHost;
using OpenProject = stlview::OpenProject;

// A monitor item as the controller reads it: kind, internal operand and read command. A symbol
// is looked up in the allocation list (when there is one) unless the host resolves it; one found
// in neither, or a text that is no operand, has no command.
stlview::OnlineLine ItemLine(const ladder::WatchItem& item, const ladder::Host& host, const stlview::ModuleId& module,
                             const editors::CAllocList* allocList = nullptr);

inline constexpr const char* kUnknownOperand = " Unknown operand ";

// The value a constant item shows, in the display format: a time ("2.50s") as a timer's word, a
// number (V, K or @ and digits) as a register; empty for a text that is neither.
std::string ConstantValueText(const std::string& constant, int format);

class LadderOnline {
 public:
  // items is the editor window's monitor list, registered before; it outlives the view.
  LadderOnline(Host& host, plat::HWND owner, const std::string& connection, const std::string& fileName,
               ladder::WatchList& items, int settingsInterval, const ladder::Host& ladderHost = ladder::DefaultHost(),
               const editors::CAllocList* allocList = nullptr, DeltaTimerService* timers = nullptr);
  ~LadderOnline();
  LadderOnline(const LadderOnline&) = delete;
  LadderOnline& operator=(const LadderOnline&) = delete;

  // Logs in, checks the project and starts polling; false when the view goes back to editing.
  bool Open(const OpenProject& project);

  // The items now on screen, [first, end) of the monitor list; only they are read.
  void SetVisible(int first, int end);
  // The monitor item of the selected element, or none.
  void Select(const ladder::WatchItem* item);
  const ladder::WatchItem* Selected() const { return selected_; }

  // Modify... and Toggle for the selected item.
  bool ModifyEnabled() const { return selected_ != nullptr; }
  void Modify(onlinedisplay::ModifyDialogs& dialogs);
  bool ToggleEnabled() const;
  void Toggle();

  void SetFormat(int format);
  int Format() const { return poll_->Format(); }

  // Program, force-table and breakpoint commands as the statement-list view has them.
  stlview::StlOnlineView& Poll() { return *poll_; }
  const stlview::StlOnlineView& Poll() const { return *poll_; }
  const std::string& StatusText() const { return poll_->StatusText(); }
  bool IsProgram() const { return poll_->Module().IsProgram(); }
  bool RunChecked() const { return StatusText() == "Active"; }
  bool StopChecked() const { return StatusText() == stlview::StlOnlineView::kInactive; }
  bool BreakChecked() const { return StatusText() == "Stopped" || StatusText() == "Breakpoint"; }

  // The refresh interval of all ladder views, apart from the statement-list views'.
  static int RefreshInterval();
  static void SetRefreshInterval(int ms);

 private:
  class Relay;
  int IndexOf(const ladder::WatchItem* item) const;
  // Values and texts of the lines into the items; the items redrawn.
  void Store();
  bool Busy();

  Host& host_;
  ladder::WatchList& items_;
  std::vector<bool> unknown_;  // a symbol the allocation list does not know
  std::unique_ptr<Relay> relay_;
  std::unique_ptr<stlview::StlOnlineView> poll_;
  const ladder::WatchItem* selected_ = nullptr;
};

}  // namespace ldonline
