// The view of the windows that have no file: bitmap 534 stretched over the client area.
#pragma once
#include <QWidget>

#include "platui/dib.h"

namespace ws {

inline constexpr unsigned kDummyBitmap = 534;
inline constexpr int kDummyWidth = 105, kDummyHeight = 130;

class CDummyView : public QWidget {
 public:
  explicit CDummyView(QWidget* parent = nullptr);
  const platui::CDib& Picture() const { return dib_; }
  // The picture's size, so a new frame starts no smaller than it.
  QSize sizeHint() const override { return {kDummyWidth, kDummyHeight}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // The first update sizes and places the frame.
  void InitialUpdate();
  platui::CDib dib_;
  bool placed_ = false;
};

}  // namespace ws
