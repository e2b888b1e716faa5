/*
 * Switches the frame between offline and online, runs the periodic diagnosis refresh and decides
 * when the catalog bar shows. GoOnline arms a timer; its ticks start an upload if the windows and
 * the link allow it, and refreshRunning_ keeps two uploads from overlapping. The bar remembers
 * whether HideBar or ToggleCatalog hid it, and ShowBarIfHidden undoes just the former.
 */
#include "remoteio/frame_state.h"

#include "remoteio/catalog.h"

namespace rio {
namespace {

// One interval shared by all frames. The set flag lets InitRefreshInterval supply a starting value
// without overriding one already chosen.
struct SharedInterval {
  unsigned ms = 1000;
  bool set = false;
};
SharedInterval& Interval() {
  static SharedInterval i;
  return i;
}

}  // namespace

unsigned FrameState::RefreshInterval() { return Interval().ms; }
void FrameState::SetRefreshInterval(unsigned ms) { Interval() = {ms, true}; }
void FrameState::InitRefreshInterval(unsigned ms) {
  if (!Interval().set) SetRefreshInterval(ms);
}

// Connect reports success with 0, but Login with 1. When either fails the link is closed again
// before the document or the view has been touched.
bool FrameState::GoOnline() {
  if (online_ || doc_.IsOnline()) return false;
  if (!host_.CanCloseFrame()) return false;
  if (host_.Connect() != 0) {
    host_.Disconnect();
    return false;
  }
  if (host_.Login() != 1) {
    host_.Disconnect();
    return false;
  }
  doc_.Reset();
  host_.ShowOnlineView(true);
  online_ = true;
  doc_.SetOnline(true);
  HideBar();
  host_.SendRefresh();
  host_.ArmTimer(RefreshInterval());
  return true;
}

void FrameState::GoOffline(bool activeChild) {
  host_.CloseTrace();
  if (!online_) return;
  host_.Disconnect();
  host_.StopTimer();
  doc_.SetModified(false);
  doc_.SetOnline(false);
  online_ = false;
  host_.ShowOnlineView(false);
  host_.ReloadDocument();
  if (activeChild) ShowBarIfHidden();
  DeleteLearnedTexts();
}

void FrameState::OnTimer(std::uintptr_t value, const WindowState& w) {
  if (value != 0) return;
  // A closed link stops the timer; a late message finds the frame offline.
  if (!online_) return;
  if (doc_.IsOnline() && !w.minimised && (w.active || !w.childrenMaximised) && !refreshRunning_ &&
      !host_.LinkHeldForUser())
    refreshRunning_ = host_.StartRefreshUpload();
  // Armed even if this tick started nothing, so refreshing resumes once the window or the link is
  // free.
  host_.ArmTimer(RefreshInterval());
}

bool FrameState::RefreshMayGoOn() {
  if (!refreshRunning_) return false;
  if (!host_.LinkHeldForUser()) return true;
  // Cleared here so that a later tick can start a new upload after this one is given up.
  refreshRunning_ = false;
  return false;
}

void FrameState::OnRefreshComplete(bool success, std::array<ModulePtr, kSlots>& uploaded) {
  refreshRunning_ = false;
  if (success && doc_.IsOnline()) doc_.TakeUploadedDiagnosis(uploaded);
}

void FrameState::OnActivate(bool active) {
  if (doc_.IsOnline()) return;
  if (active) ShowBarIfHidden();
  else HideBar();
}

void FrameState::ToggleCatalog() {
  bar_.visible = !bar_.visible;
  bar_.hiddenByConfig = false;
  host_.ShowCatalogBar(bar_.visible);
}

void FrameState::HideBar() {
  if (!bar_.visible) return;
  bar_.visible = false;
  bar_.hiddenByConfig = true;
  host_.ShowCatalogBar(false);
}

void FrameState::ShowBarIfHidden() {
  if (bar_.visible || !bar_.hiddenByConfig) return;
  bar_.visible = true;
  bar_.hiddenByConfig = false;
  host_.ShowCatalogBar(true);
}

}  // namespace rio
