// The preferences sheet "ZVK Preferences": a thin window over PreferencesSheet with the pages
// built so far (General 320, Communication 321).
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
  CPreferencesDlg(PreferencesSheet& sheet, QWidget* parent);
  ~CPreferencesDlg() override;
  void accept() override;
  void reject() override;
  // The controller search of the Communication page, searching while the sheet lives.
  ctlsearchui::CSearchControllerDlg& Search() { return *search_; }
  // Whether the status icon shows the address as a controller that answers.
  bool AddressAnswers() const { return answers_; }

 private:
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
