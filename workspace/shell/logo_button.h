// The maker's logo at the right end of the main window's top toolbars: its link shows in the
// status bar under the mouse and opens in the desktop's browser on a click; it hides while the
// toolbars reach it.
#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <string>

namespace ws {

class CLogoButton : public QAbstractButton {
 public:
  static constexpr int kId = 256;
  // The window text is the link.
  CLogoButton(const QString& link, QWidget* mainWindow);
  // Replaces the logo; false when there is none of that name.
  bool LoadBitmap(const std::string& name);
  void SizeToBitmap();
  // Places the button on the top toolbars and shows or hides it; after every size change.
  void Reposition();
  bool Tracking() const { return tracking_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void ShowLink();
  bool tracking_ = false;
  bool placePending_ = false;
  QPixmap logo_;
};

}  // namespace ws
