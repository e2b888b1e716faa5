// The driver and IO configuration windows and their dialogs: thin Qt views over the lists and
// forms of make/config_lists.h. Controls carry their ids, so tests drive them by id.
#pragma once
#include <QDialog>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "make/config_lists.h"
#include "platui/commands.h"
#include "platui/unsaved_changes.h"

class QComboBox;
class QLineEdit;

namespace buildui {

// Command ids the views answer.
enum : unsigned {
  kCmdInsertDriver = 32823,
  kCmdInsertIOModule = 32824,
  kCmdProperties = 32842,
  kCmdDelete = 57632,
  kCmdCopy = 57634,
  kCmdCut = 57635,
  kCmdPaste = 57637,
  kCmdSelectAll = 57642,
  kCmdPrint = 57607,
  kCmdPrintDirect = 57608,
};

// Control ids of the dialogs (1 and 2 are OK and Cancel everywhere).
enum : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdList = 1001,  // the list of the select and settings dialogs
  kIdListStyle = 1002,
  kIdReportStyle = 1003,
  kIdModule = 1010,
  kIdSwitch = 1011,
  kIdIW = 1012,
  kIdOW = 1013,
  kIdDefaults = 1039,
  kIdHelp = 1040,
  kIdFirstOption = 101,
};

// "IO Module Entry" (dialog 350).
class CIOEntryDlg : public QDialog {
 public:
  CIOEntryDlg(make::IOConfigEntry& entry, make::IOFocusField focus, QWidget* parent = nullptr);
  void accept() override;

 private:
  void ModuleChanged();
  void Show();
  make::IOConfigEntry& entry_;
  make::IOEntryForm form_;
  std::vector<const core::IOModuleDef*> choices_;
  QComboBox* module_;
  QLineEdit *switch_, *iw_, *ow_;
};

// The place of a configuration window's frame in its workspace (0: none): its list, now
// listSize inside frame, shows at most 600 by 200 but never less than the width its columns
// need. The frame moves left as far as the workspace's right edge needs, and is narrower than
// that only when the workspace itself is.
QRect FitListFrame(const QRect& frame, const QSize& listSize, int need, int areaWidth);

// What the two configuration windows share: a report list loaded on first display, its
// selection, and the keys and update rules of Insert, Properties, Delete and Select All.
class CConfigListView : public QTreeWidget, public platui::CommandTarget {
 public:
  struct MenuItem {
    const char* text;
    unsigned command;
  };
  CConfigListView(unsigned insertCommand, bool enterInserts, unsigned entriesText, std::vector<MenuItem> menu,
                  QWidget* parent);
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  // The status bar's line indicator: "%u Entries".
  std::string EntriesText() const;

 protected:
  // Reads the list; false when the window is to close.
  virtual bool LoadList() = 0;
  // A right click, before the context menu opens, at the row it hit (-1: none) and its column.
  virtual void ContextAt(int row, int column) {}
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  std::vector<int> Selected() const;
  // The widths the columns start with: the least they keep when they are fitted to their texts.
  void KeepStartWidths();
  // Widens the columns to their headings and texts (never below the start widths, nor below a
  // width the user gave them); the width all of them need.
  int FitColumns();
  // The frame, without moving, shows every column (as far as the workspace allows) and at most
  // 600 by 200 of the list.
  void FitFrame();
  // Select All; true when it was that command.
  bool SelectAllCommand(unsigned id);
  // Print and the direct print: the project printout of the window's part alone.
  bool PrintCommand(unsigned id);
  virtual const char* PrintPart() const = 0;
  bool loaded_ = false;

 private:
  unsigned insert_;
  bool enterInserts_;
  unsigned entriesText_;
  std::vector<MenuItem> menu_;
  std::vector<int> startWidths_;
};

// The "IOConfig" window. A change the project file did not take stays unsaved.
class CIOCfgView : public CConfigListView, public make::IOEntryEditor, public platui::UnsavedChanges {
 public:
  explicit CIOCfgView(core::CProject& project, QWidget* parent = nullptr);
  bool HasUnsavedChanges() const override { return list_.HasUnsavedChanges(); }
  bool SaveChanges() override { return list_.SaveChanges(); }
  // Reads the section; false when the user cancelled and the window closes.
  bool Load();
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  bool Edit(make::IOConfigEntry& entry, make::IOFocusField focus) override;

 protected:
  bool LoadList() override { return Load(); }
  void ContextAt(int row, int column) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  const char* PrintPart() const override { return "IOConfig"; }

 private:
  void Fill(int select);
  make::IOConfigList list_;
};

// "Select Driver" (dialog 340).
class CDriverSelectDlg : public QDialog {
 public:
  explicit CDriverSelectDlg(QWidget* parent = nullptr);
  const core::DriverScript* Chosen() const { return chosen_; }
  void accept() override;

 private:
  void Fill();
  QTreeWidget* list_;
  std::vector<make::DriverListEntry> scripts_;
  const core::DriverScript* chosen_ = nullptr;
};

// "Driver Options" (dialog 341), its controls built from the driver's options.
class CDriverOptionsDlg : public QDialog {
 public:
  CDriverOptionsDlg(core::CProject& project, const std::string& driver, QWidget* parent = nullptr);
  // Runs the dialog; a driver without options is reported and counts as OK.
  static bool Run(core::CProject& project, const std::string& driver, QWidget* parent);
  void accept() override;

 private:
  void FillControls();
  make::DriverOptionsForm form_;
  std::vector<QWidget*> controls_;  // one per option, null where it has none
};

// "Driver Settings" (dialog 342): the stored options of a driver that is not installed.
class CDriverSettingsDlg : public QDialog {
 public:
  CDriverSettingsDlg(core::CProject& project, const make::DriverListEntry& entry, QWidget* parent = nullptr);
  static void Run(core::CProject& project, const make::DriverListEntry& entry, QWidget* parent);
  int keys = 0;
};

// The "Drivers" window. A change of the list the project file did not take stays unsaved.
class CDrvCfgView : public CConfigListView, public make::DriverDialogs, public platui::UnsavedChanges {
 public:
  explicit CDrvCfgView(core::CProject& project, QWidget* parent = nullptr);
  bool HasUnsavedChanges() const override { return list_.HasUnsavedChanges(); }
  bool SaveChanges() override { return list_.SaveChanges(); }
  void Load();
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  const core::DriverScript* Select() override;
  bool Options(const std::string& driver) override;
  void Settings(const make::DriverListEntry& entry) override;

 protected:
  bool LoadList() override {
    Load();
    return true;
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  const char* PrintPart() const override { return "Drivers"; }

 private:
  void Fill(int select);
  core::CProject& project_;
  make::DriverConfigList list_;
};

}  // namespace buildui
