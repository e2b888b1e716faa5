// The preferences sheet "ZVK Preferences": a thin window over PreferencesSheet with its pages
// General 320, Communication 321, STL 322, LDR 516, Print 323 and Background 668.
#pragma once
#include <QDialog>
#include <memory>

#include "preferences_model.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace ctlsearchui {
class CSearchControllerDlg;
}

namespace ws {

class CPreferencesDlg : public QDialog {
 public:
  // notation: the statement-list notation in use (1 English, 2 German).
  CPreferencesDlg(PreferencesSheet& sheet, QWidget* parent, int notation = 1);
  ~CPreferencesDlg() override;
  void accept() override;
  void reject() override;
  // The controller search of the Communication page, searching while the sheet lives.
  ctlsearchui::CSearchControllerDlg& Search() { return *search_; }
  // Whether the status icon shows the address as a controller that answers.
  bool AddressAnswers() const { return answers_; }

 private:
  void AddStlPage(int notation);
  void AddLdrPage();
  void AddPrintPage();
  void AddBackgroundPage();
  void SearchClicked();
  void UpdateStatusIcon();
  std::unique_ptr<ctlsearchui::CSearchControllerDlg> search_;
  QLineEdit* address_ = nullptr;
  QRadioButton* tcp_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  bool answers_ = false;
  PreferencesSheet& sheet_;
  QTabWidget* tabs_ = nullptr;
};

}  // namespace ws
