// The configuration window's client: the terminal picture above and, below, the nominal list
// offline or the online view online; the online mode with its periodic diagnosis refresh.
#pragma once
#include <QSplitter>
#include <functional>
#include <memory>

#include "plat/messages.h"
#include "remoteio/frame_state.h"
#include "remoteioui/online_view.h"
#include "remoteioui/trace_window.h"
#include "timer/delta_timer.h"

namespace rio {
class HiddenUpload;
}

namespace rioui {

class CQJVCatalogBar;
class CQJVGraphView;
class CQJVKonfView;
class CQJVOnlineView;

// What the frame needs of the application and of its MDI window.
struct FrameEnvironment : OnlineEnvironment {
  plat::HWND mainWindow = 0;
  std::function<std::string()> connection;
  // The save question of the document's last frame; false refuses.
  std::function<bool()> canClose;
  // Reads the file again, or starts a new document without one.
  std::function<void()> reload;
  // The document's Refresh command.
  std::function<void()> refresh;
  std::function<rio::FrameState::WindowState()> windowState;
  // After a mode change: the title and the views of the document.
  std::function<void()> modeChanged;
  // A slot's property sheet, from the online view.
  std::function<void(int slot)> properties;
  // The context menus' commands, through the application's command routing.
  ContextCommands commands;
};

class CQJVFrameView : public QSplitter, public rio::FrameHost {
 public:
  static constexpr unsigned kCmdEditor = 32864, kCmdOnline = 32865, kCmdUpdateSpeed = 32860, kCmdTrace = 40009,
                            kCmdSystemSettings = 40010, kCmdCompare = 40011;

  CQJVFrameView(rio::CQJVKonfDoc& doc, CQJVCatalogBar* bar, FrameEnvironment env, QWidget* parent = nullptr);
  ~CQJVFrameView() override;

  CQJVGraphView* GraphForTesting() const { return graph_; }
  CQJVKonfView* KonfViewForTesting() const { return konf_; }
  CQJVOnlineView* OnlineViewForTesting() const { return online_; }
  // The pane the window's commands go to: the picture when it had the focus last, else the view below.
  QWidget* ActivePane() const;
  rio::FrameState& State() { return state_; }
  bool RefreshRunning() const { return refresh_ != nullptr; }

  // The commands Online and Editor, MDI activation and Catalog, with the bar as it shows now.
  bool GoOnline();
  void GoOffline(bool activeChild);
  void Activate(bool active);
  void ToggleCatalog();
  // The document's views after it changed.
  void UpdateViews();
  // The picture's pane at least 400 by 180 and the list's 100 high with ten rows, wide enough
  // for every column of the list shown.
  QSize sizeHint() const override;
  // Told when the list's texts need more width than they had when last told; the window grows
  // then (the width a user gave it stays while the texts fit it).
  std::function<void()> onWider;
  // Diagnosis-Trace, online only.
  void OpenTrace();
  // The context menu of the picture and the list, for the mode the document is in.
  QMenu* NewContextMenu(QWidget* parent);

  // FrameHost
  bool CanCloseFrame() override;
  int Connect() override;
  int Login() override;
  void Disconnect() override;
  void ShowOnlineView(bool online) override;
  void ReloadDocument() override;
  void SendRefresh() override;
  void ArmTimer(unsigned intervalMs) override;
  void StopTimer() override;
  bool StartRefreshUpload() override;
  bool LinkHeldForUser() override;
  void CloseTrace() override;
  void ShowCatalogBar(bool show) override;

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  // Error texts the catalogue lacks, asked of the terminal (the online view's and the picture's).
  rio::DiagnosisTexts::Query ErrorQuery();
  // The bar's state from the bar before a step, and its mark back into it after.
  void SyncBar();
  void KeepBar();
  // After the list's texts changed: onWider when they need more than before.
  void FitToTexts();

  rio::CQJVKonfDoc& doc_;
  CQJVCatalogBar* bar_;
  FrameEnvironment env_;
  rio::CatalogBarState barState_;
  rio::FrameState state_;
  CQJVGraphView* graph_ = nullptr;
  CQJVKonfView* konf_ = nullptr;
  CQJVOnlineView* online_ = nullptr;
  plat::HWND hwnd_ = 0;
  CDeltaTimer timer_;
  std::unique_ptr<rio::HiddenUpload> refresh_;
  int fitted_ = 0;
};

}  // namespace rioui
