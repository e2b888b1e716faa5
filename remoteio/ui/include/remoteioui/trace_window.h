// The trace memory window: the terminal's trace entries for a configuration that is online,
// read again in the background at its own speed; Clear empties the terminal's memory.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "plat/messages.h"
#include "remoteio/document.h"
#include "remoteio/trace_window.h"
#include "remoteio/upload.h"
#include "timer/delta_timer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace rio {
class CQJVLink;
class HiddenUpload;
}  // namespace rio

namespace rioui {

// What the online windows of a configuration get from the application.
struct OnlineEnvironment {
  rio::CQJVLink* link = nullptr;
  // A caption with the online mark and the connection, added once.
  std::function<std::string(const std::string&)> onlineTitle;
};

class CQJVTraceDlg : public QDialog {
 public:
  static constexpr int kIdList = 2018, kIdFull = 1000, kIdStopped = 1001, kIdNowLabel = 2025, kIdNow = 1018,
                       kIdRefresh = 1013, kIdClear = 1012, kIdSettings = 1004, kIdClose = 1, kIdCancel = 2,
                       kIdUpdateSpeed = 32860;

  // The one window: made for the document when there is none (an open one keeps its document),
  // shown and brought to the top.
  static CQJVTraceDlg* Open(rio::CQJVKonfDoc& doc, const OnlineEnvironment& env, QWidget* parent);
  static CQJVTraceDlg* Instance();
  // The frame closes it when it goes offline or closes.
  static void CloseInstance();

  // Refresh: the modal read; Clear: asks, then the terminal's memory goes.
  void RefreshFromTerminal();
  void ClearMemory();
  // The list from the document's entries, in the shared order.
  void FillList();
  bool BackgroundRunningForTesting() const { return background_ != nullptr; }
  QTreeWidget* List() const { return list_; }
  // Settings...: the sheet with the Trace Parameters page, online.
  void OpenSettings();

 protected:
  void reject() override;

 private:
  CQJVTraceDlg(rio::CQJVKonfDoc& doc, const OnlineEnvironment& env, QWidget* parent);
  ~CQJVTraceDlg() override;
  plat::LRESULT OnMessage(const plat::Message& m);
  void OnTimer();
  void TakeResult(rio::UploadResult& r);
  void ShowBoxes();

  rio::CQJVKonfDoc& doc_;
  OnlineEnvironment env_;
  rio::TraceTexts texts_;
  plat::HWND hwnd_ = 0;
  CDeltaTimer timer_;
  std::unique_ptr<rio::HiddenUpload> background_;
  QTreeWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QCheckBox *full_ = nullptr, *stopped_ = nullptr;
  QLineEdit* now_ = nullptr;
};

}  // namespace rioui
