// The login and password dialogs: thin Qt views over the login state machine.
#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "login.h"

namespace kobalink {

namespace {
class QtLoginView : public LoginView {
 public:
  QtLoginView() {
    dialog_.setWindowTitle("ZVK Login to XKJ");
    auto* form = new QFormLayout;
    for (int id : {kFieldTarget, kFieldVersion, kFieldProject, kFieldState}) {
      auto* edit = new QLineEdit;
      edit->setReadOnly(true);
      fields_[id - kFieldTarget] = edit;
    }
    form->addRow("&Target Controller:", fields_[0]);
    form->addRow("Kernel &Version:", fields_[1]);
    form->addRow("Loaded &Project:", fields_[2]);
    form->addRow("&State:", fields_[3]);
    retry_ = new QPushButton("&Retry");
    retry_->setDefault(true);
    close_ = new QPushButton("&Close");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(&dialog_);
    layout->addLayout(form);
    layout->addLayout(buttons);
  }
  void SetField(int id, const std::string& text) override {
    if (id >= kFieldTarget && id <= kFieldState) fields_[id - kFieldTarget]->setText(QString::fromStdString(text));
  }
  void EnableRetry(bool on) override { retry_->setEnabled(on); }
  void ShowClose(bool on) override { close_->setVisible(on); }
  std::optional<std::string> AskPassword(const std::string& problem) override {
    if (!problem.empty()) QMessageBox::warning(&dialog_, " ZVK Password", QString::fromStdString(problem));
    bool ok = false;
    QString pw = QInputDialog::getText(&dialog_, " ZVK Password", "Enter ZVK Password", QLineEdit::Password,
                                       QString(), &ok);
    if (!ok) return std::nullopt;
    std::string s = pw.toStdString();
    pw.fill(QChar(' '));
    return s;
  }
  void Warn(const std::string& caption, const std::string& text) override {
    QMessageBox::warning(&dialog_, QString::fromStdString(caption), QString::fromStdString(text));
  }
  void Beep() override { QApplication::beep(); }
  int RunModal(LoginDialog& dialog) override {
    QObject::connect(retry_, &QPushButton::clicked, [&dialog] { dialog.Retry(); });
    QObject::connect(close_, &QPushButton::clicked, [&dialog] { dialog.Close(); });
    QObject::connect(&dialog_, &QDialog::rejected, [&dialog] {
      if (!dialog.Ended()) dialog.Close();
    });
    // The machine ends itself (Close, or the posted close after success); the view follows.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (dialog.Ended()) dialog_.done(dialog.EndCode());
    });
    poll.start(20);
    dialog.Init();
    dialog_.exec();
    if (!dialog.Ended()) dialog.Close();
    return dialog.EndCode();
  }

 private:
  QDialog dialog_;
  QLineEdit* fields_[4] = {};
  QPushButton* retry_ = nullptr;
  QPushButton* close_ = nullptr;
};
}  // namespace

std::unique_ptr<LoginView> MakeLibraryLoginView() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) return std::make_unique<QtLoginView>();
  return MakeHeadlessLoginView();
}

}  // namespace kobalink
