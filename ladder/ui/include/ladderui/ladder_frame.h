// The ladder editor's MDI child frame: the view and, while the program is shown online, the
// info line with the program's state, the controller's error, the breakpoint mode and the
// RUN, STOP and BREAK buttons; the title carries the online mark then.
#pragma once
#include <string>

#include "wsframe/document.h"

class QLabel;
class QToolBar;
class QAction;

namespace ws {

class CLadderDoc;
class CLadderView;

class CLDREditorFrame : public CChildFrame {
 public:
  // The info line's fields by their ids.
  enum Field { kFieldState = 34062, kFieldStep = 59393, kFieldMode = 59396, kFieldError = 59395 };
  CLDREditorFrame(CLadderDoc* doc, QWidget* view);
  QWidget* ActiveView() const override { return view_; }
  // Takes the texts of the view's online mode and shows the info line only while online.
  void SyncOnline();
  QToolBar* InfoLineForTesting() const { return bar_; }
  std::string FieldText(Field f) const;
  // The field's band: the mode and error bands show only while they hold a text.
  bool FieldShownForTesting(Field f) const;

 protected:
  std::string FrameTitle() const override;

 private:
  CLadderView* LadderView() const;
  void Set(Field f, const std::string& text);
  // The program-state field as wide as its widest text in its font.
  void FitStateField();
  QLabel* Label(Field f) const;
  QAction* Band(Field f) const;

  QWidget* view_ = nullptr;
  QToolBar* bar_ = nullptr;
  QLabel* state_ = nullptr;
  QLabel* step_ = nullptr;
  QLabel* mode_ = nullptr;
  QLabel* error_ = nullptr;
  QAction* stepBand_ = nullptr;
  QAction* modeBand_ = nullptr;
  QAction* errorBand_ = nullptr;
  QAction* stateBand_ = nullptr;
  bool online_ = false;  // as last synchronised: the LDR bar follows its changes
};

}  // namespace ws
