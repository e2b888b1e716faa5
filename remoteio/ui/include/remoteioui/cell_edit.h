// The in-place edit of a list cell. Enter, Escape, Delete and every Ctrl key belong to the edit,
// not to the dialog or the program's shortcuts; Enter and Escape give the focus back to the
// list, and Escape first forgets what was typed. The edit ends whenever it loses the focus.
#pragma once
#include <QLineEdit>
#include <functional>

namespace rioui {

class CCellEdit : public QLineEdit {
 public:
  CCellEdit(QWidget* list, QWidget* parent);
  // The cell's text, all selected; what Escape goes back to.
  void Begin(const QString& text);
  // Whether the text is no longer the cell's.
  bool Changed() const { return isModified() || text() != start_; }
  // The focus went elsewhere: the owner takes or refuses the text.
  std::function<void()> onFocusLost;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  QWidget* list_;
  QString start_;
  bool ownMenu_ = false;
};

}  // namespace rioui
