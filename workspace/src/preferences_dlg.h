// The preferences sheet "ZVK Preferences": a thin window over PreferencesSheet with the pages
// built so far (General 320, Communication 321).
#pragma once
#include <QDialog>

#include "preferences_model.h"

class QTabWidget;

namespace ws {

class CPreferencesDlg : public QDialog {
 public:
  CPreferencesDlg(PreferencesSheet& sheet, QWidget* parent);
  void accept() override;
  void reject() override;

 private:
  PreferencesSheet& sheet_;
  QTabWidget* tabs_ = nullptr;
};

}  // namespace ws
