// The preferences sheet "ZVK Preferences": a thin window over PreferencesSheet with its pages
// General 320, Communication 321, STL 322, LDR 516, Print 323 and Background 668.
#pragma once
#include <QDialog>
#include <QFont>
#include <optional>
#include <functional>
#include <memory>

#include "preferences_model.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QGridLayout;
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
  // The font field and its Default and Browse buttons in rows 0-2 of a page; shownIn is the face of
  // "(default)" (none: the dialog's face throughout); ready runs before the font dialog.
  void AddFontField(QWidget* page, QGridLayout* g, int columns, FontField& f, std::optional<QFont> shownIn, bool fixedPitch,
                    std::function<bool()> ready);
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
