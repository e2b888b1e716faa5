// "Upload Source": the progress of one fetch of the project upload.
#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace upload {
class SourceFetch;
}

namespace uploadui {

class CUploadSourceDlg : public QDialog {
 public:
  explicit CUploadSourceDlg(upload::SourceFetch& fetch, QWidget* parent = nullptr);
  // Starts the fetch as the dialog shows and ends with it; Cancel stops it first.
  int exec() override;
  void reject() override;

  QLabel *file = nullptr, *percent = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* cancel = nullptr;

 private:
  void Poll();
  upload::SourceFetch& fetch_;
};

}  // namespace uploadui
