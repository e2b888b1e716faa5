// The Controller Settings sheet: a thin window over ControllerSettingsSheet. The pages carry the
// ids of their dialog resources, their controls the ids of the resources' controls.
#pragma once
#include <QDialog>

#include "controller_settings_model.h"

class QTabWidget;

namespace ws {

// The sheet's tab control, as the framework numbers it.
inline constexpr int kSheetTabControl = 12320;

class CControllerSettingsDlg : public QDialog {
 public:
  CControllerSettingsDlg(ControllerSettingsSheet& sheet, QWidget* parent);
  // The page of the model's index (the widget named by its dialog resource id).
  QWidget* Page(int page) const;
  void accept() override;

 private:
  void ShowRunMode();
  void ShowDownload();
  ControllerSettingsSheet& sheet_;
  QTabWidget* tabs_ = nullptr;
  QWidget* pages_[ControllerSettingsSheet::kPages] = {};
};

}  // namespace ws
