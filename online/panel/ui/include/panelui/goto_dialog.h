// "Goto ...": the number of an operand or network to go to, within the caller's range.
#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

namespace panelui {

class CGotoDlg : public QDialog {
 public:
  CGotoDlg(const std::string& label, int number, int lowest, int highest, QWidget* parent = nullptr);
  int Number() const { return number_; }
  void accept() override;

  QLabel* label = nullptr;
  QLineEdit* edit = nullptr;

 private:
  int number_, lowest_, highest_;
};

}  // namespace panelui
