// The configuration frame's two modes without a window: going online and offline, the periodic
// diagnosis refresh driven by the software timer, and whether the catalogue bar shows.
#pragma once
#include <array>
#include <cstdint>

#include "remoteio/document.h"

namespace rio {

// What the frame's window does for the state machine.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  // The save question of the document's last frame; false refuses.
  virtual bool CanCloseFrame() = 0;
  // The link: 0 connected; login 1 logged in.
  virtual int Connect() = 0;
  virtual int Login() = 0;
  virtual void Disconnect() = 0;
  // The lower pane: the online view or the nominal list.
  virtual void ShowOnlineView(bool online) = 0;
  // Reads the document's file again (or starts a new one without a path).
  virtual void ReloadDocument() = 0;
  // The document's Refresh command: the first full upload.
  virtual void SendRefresh() = 0;
  virtual void ArmTimer(unsigned intervalMs) = 0;
  virtual void StopTimer() = 0;
  // The hidden diagnosis upload of every slot; false when it could not start.
  virtual bool StartRefreshUpload() = 0;
  // A sequence the user started runs on the link.
  virtual bool LinkHeldForUser() = 0;
  virtual void CloseTrace() = 0;
  virtual void ShowCatalogBar(bool show) = 0;
};

// The catalogue bar as the configurations share it: hidden by a configuration (shown again by
// one) or by the user (then it stays hidden).
struct CatalogBarState {
  bool visible = true;
  bool hiddenByConfig = false;
};

class FrameState {
 public:
  FrameState(CQJVKonfDoc& doc, FrameHost& host, CatalogBarState& bar) : doc_(doc), host_(host), bar_(bar) {}

  // The refresh interval of all configuration frames, in ms.
  static unsigned RefreshInterval();
  static void SetRefreshInterval(unsigned ms);
  // The first frame takes the application's interval; later ones keep the shared one.
  static void InitRefreshInterval(unsigned ms);

  // Online: true when the frame went online.
  bool GoOnline();
  // Editor, and close while online; activeChild: this frame is the active one.
  void GoOffline(bool activeChild);
  bool Online() const { return online_; }

  struct WindowState {
    bool minimised = false, active = true, childrenMaximised = false;
  };
  // The timer's message; a value other than 0 is not this frame's.
  void OnTimer(std::uintptr_t value, const WindowState& w);
  bool RefreshRunning() const { return refreshRunning_; }
  // A reply to the running refresh upload: false when the refresh is to end without taking it,
  // because a sequence of the user's has the link now (the refresh then counts as failed).
  bool RefreshMayGoOn();
  // The refresh upload's end; the records are taken only after success while online.
  void OnRefreshComplete(bool success, std::array<ModulePtr, kSlots>& uploaded);

  // MDI activation while offline.
  void OnActivate(bool active);
  // Catalog: shows or hides the bar; the user's choice.
  void ToggleCatalog();

 private:
  void HideBar();
  void ShowBarIfHidden();

  CQJVKonfDoc& doc_;
  FrameHost& host_;
  CatalogBarState& bar_;
  bool online_ = false;
  bool refreshRunning_ = false;
};

}  // namespace rio
