// The remote-I/O configuration document: the section of the project file (or of a .qjv file)
// in the configuration model, and the commands of its window.
#pragma once
#include <QDockWidget>

#include "core/file_guard.h"
#include "wsframe/document.h"
#include "remoteio/document.h"

namespace rioui {
class CQJVFrameView;
}

namespace ws {

class CQJVDoc : public CDocument {
 public:
  explicit CQJVDoc(WindowHost& app);
  rio::CQJVKonfDoc& Model() { return model_; }

  bool IsModified() const override { return model_.IsModified(); }
  bool Load(const std::string& path) override;
  bool Save(const std::string& path) override;
  bool SaveModified() override;
  QWidget* CreateView() override;
  CChildFrame* CreateFrame(QWidget* view) override;
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  void Refresh() override;

  // Command ids of the configuration's menus.
  static constexpr unsigned kDefaultSettings = 34032, kCompare = 40011, kCheck = 40012, kTrace = 40009,
                            kUpdateSpeed = 32860;

 private:
  // The window's splitter, when the document has its own window.
  rioui::CQJVFrameView* FrameView() const;
  // The selected slot of the list or the online view; -1 for none.
  int SelectedSlot() const;
  // The configuration window, else the main window.
  QWidget* DialogParent() const;
  // The property sheet of a slot's module; nothing for an empty slot.
  void Properties(int slot);
  // After a change: the modified mark and the views.
  void Changed();
  QDockWidget* CatalogBar() const;
  rio::CQJVKonfDoc model_;
  // How the file was read: a file not read whole is written only after asking.
  core::FileGuard guard_;
};

}  // namespace ws
