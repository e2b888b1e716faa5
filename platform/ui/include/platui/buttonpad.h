// A tool bar whose buttons wrap into rows at the bar's width, as a floating tool bar of the
// framework does at its floating length. It lives in a dock widget, which floats it at a place
// or docks it at a side of the main window.
#pragma once
#include <QWidget>
#include <vector>

class QToolButton;

namespace platui {

class ButtonPad : public QWidget {
 public:
  explicit ButtonPad(QWidget* parent = nullptr);
  // Removes every action and its button.
  void Clear();
  QToolButton* ButtonFor(QAction* action) const;
  // The width the bar asks for: its floating length, which follows the floating bar's width.
  void SetPreferredWidth(int width);
  int PreferredWidth() const { return preferredWidth_; }
  // The rows' height at a width.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Makes the floating dock bar around the pad as high as the pad's rows.
  void FitFloatingBar();

 protected:
  void actionEvent(QActionEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Item {
    QAction* action;
    QWidget* widget;  // a button, or the gap of a separator
  };
  // Places the items at a width; returns the height used.
  int Place(int width, bool move) const;
  // After a button's command on a floating bar: the window the bar belongs to is active again.
  void GiveBackKeys();
  std::vector<Item> items_;
  int preferredWidth_ = 240;
};

}  // namespace platui
