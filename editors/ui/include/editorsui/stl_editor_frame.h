// The statement-list editor frame: the source editor and the program's online view of the same
// document, one of them active, and the online bar with its four fields.
#pragma once
#include <QPointer>
#include <functional>
#include <string>

#include "wsframe/document.h"
#include "editorsui/stl_frame_model.h"

class QLabel;
class QToolBar;
class QVBoxLayout;

namespace ws {

class CSTLDoc;
class CSTLEditorFrame;

// A view that scrolls by a position within a range; a switch keeps the relative place.
class StlScrollable {
 public:
  virtual ~StlScrollable() = default;
  virtual int ScrollPos() const = 0;
  virtual int ScrollRange() const = 0;
  virtual void ScrollTo(int pos) = 0;
};

// The online view of a program comes from the online part of the program; without one the
// Online command stays disabled.
using StlOnlineViewFactory = std::function<QWidget*(CSTLDoc& doc, CSTLEditorFrame& frame)>;
void SetStlOnlineViewFactory(StlOnlineViewFactory factory);
bool HasStlOnlineView();

class CSTLEditorFrame : public CChildFrame {
 public:
  CSTLEditorFrame(CSTLDoc* doc, QWidget* editor);
  QWidget* ActiveView() const override { return view_; }
  bool EditorActive() const;
  // Editor and Online; false when the switch did not happen (already there, refused save, no
  // online view).
  bool ShowEditor();
  bool ShowOnline();

  // The online view fills the bar's fields.
  void SetStatusText(const std::string& text) { SetField(StlOnlineFields::kStatus, text); }
  void SetErrorText(const std::string& text) { SetField(StlOnlineFields::kError, text); }
  void SetStepText(const std::string& text) { SetField(StlOnlineFields::kStep, text); }
  void SetModeText(const std::string& text) { SetField(StlOnlineFields::kMode, text); }
  QToolBar* OnlineBarForTesting() const { return bar_; }
  const StlOnlineFields& Fields() const { return fields_; }

 protected:
  void SetActiveView(QWidget* view) override;
  std::string FrameTitle() const override;

 private:
  bool Switch(bool online);
  void SetField(StlOnlineFields::Field f, const std::string& text);

  QWidget* view_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QToolBar* bar_ = nullptr;
  QLabel* labels_[4] = {};
  QAction* bands_[4] = {};
  StlOnlineFields fields_;
};

}  // namespace ws
