// The splash window of a plain start: the picture with the program version, closed after five
// seconds or at the first key or click, and before every message box; Tip of the Day follows
// when the user wants tips at start-up.
#pragma once
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace ws {

class CTipDlg;

// "Version " and the version from its first digit; a version without digits unchanged, and
// "UNKNOWN" (without the word) when there is none.
std::string SplashVersionText(const std::string& productVersion);

class CSplashWnd : public QWidget {
 public:
  static constexpr int kShowMs = 5000;

  static void EnableSplashScreen(bool enable);
  // Once, when enabled and not already shown. owner null: centred on the screen.
  static void ShowSplashScreen(QWidget* owner);
  // Closes the splash (if any), then runs Tip of the Day when its start-up option is on.
  static void HideSplashScreen();
  // The application's filter: a key or mouse button press while the splash is up hides it and
  // is swallowed (true).
  static bool PreTranslateAppMessage(QEvent* e);
  // At the program's end: the splash goes without a tip.
  static void DiscardSplashScreen();
  static CSplashWnd* Current();

  // How the Tip of the Day after the splash runs (modally by default); tests record it.
  static void SetTipRunner(std::function<void(CTipDlg&)> run);

  std::string VersionText() const { return version_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  CSplashWnd(QWidget* owner, const QPixmap& picture);
  ~CSplashWnd() override;
  QPixmap picture_;
  std::string version_;
  QTimer timer_;
};

}  // namespace ws
