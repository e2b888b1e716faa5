// Help > About and Tip of the Day: thin dialogs over the program version and the tips reader.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "core/tips.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ws {

// The version behind the label's text up to its first digit; "UNKNOWN" without a version.
std::string AboutVersionLine(const std::string& label, const std::string& productVersion);

// Dialog 300 "About ZVK". Typing the five letters of the maker's name opens the picture.
class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent, const std::string& productVersion);
  std::string VersionText() const;
  // The typed characters: only the last five count.
  void Typed(char c);
  bool PictureShown() const;
  QWidget* Picture() const { return picture_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLabel* version_;
  std::string typed_;
  QWidget* picture_ = nullptr;
};

// Dialog 440 "ZVK - Tip of the Day".
class CTipDlg : public QDialog {
 public:
  CTipDlg(QWidget* parent, std::unique_ptr<core::CTipOfDay> tips);
  core::CTipOfDay& Tips() { return *tips_; }
  QLabel* TipText() const { return text_; }
  QPushButton* NextButton() const { return next_; }
  QCheckBox* StartUpBox() const { return startUp_; }
  void accept() override;

 protected:
  // Modal: it must be in front, or without a window manager it blocks a frame that covers it.
  void showEvent(QShowEvent* e) override;

 private:
  void Show();
  std::unique_ptr<core::CTipOfDay> tips_;
  QLabel* text_;
  QPushButton* next_;
  QCheckBox* startUp_;
};

// The tips of the program's settings and language, from the current folder.
std::unique_ptr<core::CTipOfDay> OpenProgramTips();

}  // namespace ws
