// The ladder editor's tool tips on Qt: the relay of the ladder library fed with a ladder view's
// mouse moves and a 200 ms timer, and the small yellow tip window it shows.
#pragma once
#include <QWidget>
#include <string>

namespace ladder {
class PouHost;
}

namespace ws {

class CLadderView;

// The tip window: a pop-up with a thin border that never takes the focus; its text's lines
// (tabs at four average character widths) in an 11-pixel sans face on light yellow.
class CLadderTipWindow : public QWidget {
 public:
  explicit CLadderTipWindow(const std::string& text);
  const std::string& Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::string text_;
  QFont font_;
};

// Shows the view's tips from now on, with the operands and boxes of the document's host.
void InstallLadderTips(CLadderView* view, const ladder::PouHost& host);
// The tip window on show, or null.
// The tip window shown now.
CLadderTipWindow* LadderTipWindowForTesting();

}  // namespace ws
