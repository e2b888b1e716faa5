// Documents of the workspace and their MDI child frames. The application owns the documents;
// each has one view in one child frame.
#pragma once
#include <QMdiSubWindow>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platui/commands.h"
#include "wsframe/window_host.h"

namespace ws {

class CDocument;

// The document templates, in their order of registration.
enum Tpl : int {
  kTplProject = 1, kTplAlloc, kTplStl, kTplLdr, kTplZwq, kTplStrings, kTplIoCfg, kTplQjv, kTplDrivers,
  kTplOnlineDisplay, kTplTerminal, kTplControlPanel, kTplFileTransfer, kTplBrowser, kTplDummy
};

// The common MDI child frame: the document title, "*" while the document is modified.
class CChildFrame : public QMdiSubWindow {
 public:
  CChildFrame(CDocument* doc, QWidget* view);
  CDocument* Document() const { return doc_; }
  void UpdateTitle();
  void Detach() { doc_ = nullptr; }
  // The view that shows the document now; frames with bars of their own hold it in a slot.
  virtual QWidget* ActiveView() const { return widget(); }

  // A kind of view: how to tell one and how to make one for a document.
  struct ViewClass {
    std::function<bool(QWidget*)> is;
    std::function<QWidget*(CDocument*)> create;
  };
  template <class V>
  // A view class of a widget type; the program's views say how they are made.
  static ViewClass ViewOfForTesting() {
    return {[](QWidget* w) { return dynamic_cast<V*>(w) != nullptr; }, [](CDocument* d) -> QWidget* {
              if constexpr (std::is_constructible_v<V, CDocument*>) return new V(d);
              else return new V();
            }};
  }
  // Puts a new view of that kind in place of the active one, for the same document; the old view
  // stays when the document refuses to let it go or already is of that kind.
  QWidget* ReplaceView(const ViewClass& cls, bool makeVisible = true);
  // The place of the window when it is neither maximised nor minimised (an MDI window has no
  // normal geometry of Qt's own); its geometry until it was placed.
  QRect NormalGeometry() const { return normal_.isValid() ? normal_ : geometry(); }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  virtual void SetActiveView(QWidget* view) { setWidget(view); }
  // The window title before the modified mark.
  virtual std::string FrameTitle() const;

 private:
  void KeepNormal();

  CDocument* doc_;
  int seenModified_ = -1;
  QRect normal_;
};

// "Save changes to <name>?" with Yes, No and Cancel: the button chosen.
int AskSaveChanges(const std::string& name);

class CDocument : public platui::CommandTarget {
 public:
  CDocument(WindowHost& app, int tpl) : app_(app), tpl_(tpl) {}
  ~CDocument() override;
  int Template() const { return tpl_; }
  const std::string& Path() const { return path_; }
  void SetPath(std::string p) { path_ = std::move(p); }
  virtual std::string Title() const;
  void SetTitle(std::string t) { title_ = std::move(t); }
  virtual bool IsModified() const { return false; }
  virtual bool Load(const std::string& path);
  virtual bool Save(const std::string& path);
  // The save question: true when the document may close (saved, not modified, or No).
  virtual bool SaveModified();
  // The view shown in the frame; made once.
  virtual QWidget* CreateView() = 0;
  // The child frame around that view.
  virtual CChildFrame* CreateFrame(QWidget* view);
  // Refresh after another part changed what the view shows.
  virtual void Refresh() {}
  CChildFrame* Frame() const { return frame_; }
  void SetFrame(CChildFrame* f) { frame_ = f; }
  QWidget* View() const;
  // The view as command target, when it is one.
  platui::CommandTarget* ViewTarget() const;

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  // The framework's Send Mail: a new mail with the document's file attached; false when the
  // document has no file or the mail program could not be reached (said in a box).
  bool SendMail();

 protected:
  WindowHost& app_;
  int tpl_;
  std::string path_;
  std::string title_;
  CChildFrame* frame_ = nullptr;
};

// The placeholder document of the windows without a file, and of window kinds whose own views
// live in other parts of the suite. A view that writes its changes as they are made
// (platui::UnsavedChanges) makes the document modified while a change is not in its file.
class CDummyDoc : public CDocument {
 public:
  using CDocument::CDocument;
  bool IsModified() const override;
  bool SaveModified() override;
  QWidget* CreateView() override;
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  void Refresh() override;
};

}  // namespace ws
