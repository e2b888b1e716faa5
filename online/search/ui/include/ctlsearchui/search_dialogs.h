// "Search Controller" and "Set IP Configuration" as Qt views over the search dialog's model.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "ctlsearch/search_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace ctlsearchui {

// The search library beside the program.
std::string DefaultLibraryPath();

class CAddressConfigDlg : public QDialog {
 public:
  CAddressConfigDlg(const ctlsearch::AddressConfig& preset, QWidget* parent = nullptr);
  const ctlsearch::AddressConfig& Config() const { return config_; }
  void accept() override;

  QLineEdit *address = nullptr, *netmask = nullptr, *mac = nullptr;
  QCheckBox* dynamic = nullptr;

 private:
  ctlsearch::AddressConfig config_;
};

// The search runs from construction to destruction; exec shows the list.
class CSearchControllerDlg : public QDialog {
 public:
  explicit CSearchControllerDlg(const std::string& libraryPath = DefaultLibraryPath(), QWidget* parent = nullptr);
  ~CSearchControllerDlg() override;
  ctlsearch::SearchDialogModel& Model() { return *model_; }
  // QDialog::Rejected at once when the library cannot be used.
  int exec() override;
  void accept() override;
  void Refresh();
  std::string ChosenAddress() const { return model_->ChosenAddress(); }
  // The IP configuration dialog; tests answer it instead of a window.
  std::function<bool(ctlsearch::AddressConfig&)> runAddressDialog;

  QTreeWidget* list = nullptr;
  QPushButton *ok = nullptr, *cancel = nullptr, *clear = nullptr, *setAddress = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void Fill();
  void SetAddress();
  std::unique_ptr<ctlsearch::SearchDialogModel> model_;
  QTimer* timer_ = nullptr;
  bool filling_ = false;
};

}  // namespace ctlsearchui
