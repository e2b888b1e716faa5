// The ladder editor's document and view in the workspace: the document reads and writes the
// program through the ladder library; the view paints the network list window's state and
// forwards keys, clicks and scrolling to it.
#pragma once
#include <QAbstractScrollArea>
#include <QFont>
#include <memory>

#include "document.h"
#include "ladder/document.h"
#include "ladder/list_window.h"

namespace core {
struct ModuleEntry;
}

namespace ws {

class CLadderView;

class CLadderDoc : public CDocument {
 public:
  explicit CLadderDoc(CZVKApp& app);
  ladder::LadderDocument& Core() { return core_; }
  std::string Title() const override;
  bool IsModified() const override { return core_.IsModified(); }
  // A program without a file yet is a new one: one empty network.
  bool Load(const std::string& path) override;
  bool Save(const std::string& path) override;
  bool SaveModified() override;
  QWidget* CreateView() override;
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 private:
  core::ModuleEntry* Module() const;
  bool SaveToPath();
  ladder::LadderDocument core_;
  CLadderView* view_ = nullptr;
};

class CLadderView : public QAbstractScrollArea {
 public:
  CLadderView(CLadderDoc& doc, QWidget* parent = nullptr);
  ladder::NetworkListWindow& Window() { return window_; }
  // Measures the networks again, after the document changed.
  void Reload();
  int Unit() const { return unit_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int LineWidth() const;
  void SyncScrollBar();
  CLadderDoc& doc_;
  QFont font_;
  int unit_ = 0;
  int numberColumn_ = 0;
  ladder::NetworkListWindow window_;
};

}  // namespace ws
