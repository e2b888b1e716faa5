// The preferences sheet "ZVK Preferences": a thin window over PreferencesSheet with its pages
// General 320, Communication 321, STL 322, LDR 516, Print 323 and Background 668.
#pragma once
#include <QDialog>

#include "preferences_model.h"

class QTabWidget;

namespace ws {

class CPreferencesDlg : public QDialog {
 public:
  // notation: the statement-list notation in use (1 English, 2 German).
  CPreferencesDlg(PreferencesSheet& sheet, QWidget* parent, int notation = 1);
  void accept() override;
  void reject() override;

 private:
  void AddStlPage(int notation);
  void AddLdrPage();
  void AddPrintPage();
  void AddBackgroundPage();
  PreferencesSheet& sheet_;
  QTabWidget* tabs_ = nullptr;
};

}  // namespace ws
