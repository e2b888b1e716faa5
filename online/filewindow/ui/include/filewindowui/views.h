// The file transfer window and the folder transfer's progress dialog as Qt views over their
// models.
#pragma once
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "plat/messages.h"
#include "platui/commands.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace filewindow {
class FileWindow;
}

namespace filewindowui {

// What the window takes from the application.
struct Context {
  plat::HWND owner = 0;  // the main window's handle
  std::function<std::string()> connection;
};
void SetContext(Context c);

// Control ids of the window, for the tests and the key handling.
enum : int {
  kIdFolders = 1300, kIdParent = 1301, kIdNew = 1302, kIdDownload = 1303, kIdUpload = 1304, kIdDelete = 1305,
  kIdStop = 1306, kIdRefresh = 1307, kIdList = 1308, kIdDetails = 1309, kIdItems = 1310, kIdSelectedPane = 1311,
  kIdTotalPane = 1312, kIdProgress = 1313, kIdLight = 1314,
};

// "Filetransfer": a PC folder into a controller folder; runs modally until the run ends.
class CFileTransferDlg : public QDialog {
 public:
  CFileTransferDlg(std::string connection, std::string localRoot, std::string remoteRoot, bool recurse, bool mirror,
                   QWidget* parent = nullptr);
  ~CFileTransferDlg() override;
  // Opens the run and shows the dialog until it ends: QDialog::Accepted after success.
  int exec() override;
  void reject() override;

  QLabel *status = nullptr, *counter = nullptr, *detail = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* cancel = nullptr;

 private:
  class Run;
  std::unique_ptr<Run> run_;
};

class FileWindowHostImpl;

inline constexpr unsigned kCmdSelectAll = 57642;

// The controller's file browser.
class CFileTransferView : public QWidget, public platui::CommandTarget {
 public:
  explicit CFileTransferView(QWidget* parent = nullptr);
  ~CFileTransferView() override;
  filewindow::FileWindow& Model() { return *model_; }
  bool InitialUpdate();
  void Refresh();
  bool IsTransferRunning() const;
  // Starts the label edit of a new folder item.
  void BeginNewFolder();
  // Edit > Select All.
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

  QComboBox* folders = nullptr;
  QToolButton *parentDir = nullptr, *newFolder = nullptr, *download = nullptr, *upload = nullptr,
              *remove = nullptr, *stop = nullptr, *refresh = nullptr, *list = nullptr, *details = nullptr;
  QTreeWidget* items = nullptr;
  QLabel *selectedPane = nullptr, *totalPane = nullptr, *light = nullptr;
  QProgressBar* progress = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void FillItems();
  // Each status pane as wide as its text; the window widens to show them whole.
  void FitPanes();
  // The list's menu: the buttons' commands, enabled as they are.
  void ListMenu(const QPoint& globalPos);
  std::unique_ptr<FileWindowHostImpl> host_;
  std::unique_ptr<filewindow::FileWindow> model_;
  bool initialised_ = false, filling_ = false, editing_ = false;
  unsigned shownVersion_ = ~0u;
  int selectedSample_ = 0;
  QHBoxLayout* statusRow_ = nullptr;
};

}  // namespace filewindowui
