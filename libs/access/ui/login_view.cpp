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
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include "login.h"
#include "login_view.h"
#include "platui/ansi.h"

namespace kobalink {

namespace {
QString Q(unsigned id) { return platui::AnsiToQString(Text(id)); }

// A read-only field that grows to show its whole text, never a part cut from the left.
class FieldEdit : public QLineEdit {
 public:
  FieldEdit() { setReadOnly(true); }
  // The field's width that shows text whole: frame, margins and the cursor included.
  int WidthFor(const QString& text) const {
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QMargins tm = textMargins(), cm = contentsMargins();
    // One character's room beyond the text, so it never touches the frame.
    const int inner = fontMetrics().horizontalAdvance(text) + fontMetrics().averageCharWidth() + 2 * kSideMargin +
                      tm.left() + tm.right() + cm.left() + cm.right();
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, fontMetrics().height()), this).width();
  }
  void Fit(const QString& text) {
    const int w = WidthFor(text);
    if (w > minimumWidth()) setMinimumWidth(w);
  }

 private:
  static constexpr int kSideMargin = 2;  // the line edit's own space beside its text
};

class QtLoginView : public LoginView {
 public:
  QtLoginView() {
    dialog_.setWindowTitle(Q(kTextLoginCaption));
    auto* form = new QFormLayout;
    for (int id : {kFieldTarget, kFieldVersion, kFieldProject, kFieldState}) fields_[id - kFieldTarget] = new FieldEdit;
    form->addRow(Q(kTextTargetLabel), fields_[0]);
    form->addRow(Q(kTextVersionLabel), fields_[1]);
    form->addRow(Q(kTextProjectLabel), fields_[2]);
    form->addRow(Q(kTextStateLabel), fields_[3]);
    // Wide enough from the start for every state the login shows, so the window does not jump.
    for (unsigned id : {2004u, 2005u, 2007u, 2008u, 2010u, 2011u, 2013u})
      fields_[3]->Fit(platui::AnsiToQString(Text(id)).trimmed());
    fields_[3]->Fit(Q(2012) + "(4)");
    fields_[3]->Fit("should not happen");
    retry_ = new QPushButton(Q(kTextRetry));
    retry_->setDefault(true);
    close_ = new QPushButton(Q(kTextClose));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(&dialog_);
    layout->addLayout(form);
    layout->addLayout(buttons);
  }
  void SetField(int id, const std::string& text) override {
    if (id < kFieldTarget || id > kFieldState) return;
    FieldEdit* f = fields_[id - kFieldTarget];
    const QString t = platui::AnsiToQString(text);
    f->setText(t);
    f->setCursorPosition(0);
    if (f->WidthFor(t) > f->width()) {
      f->Fit(t);
      dialog_.adjustSize();
    }
  }
  void EnableRetry(bool on) override { retry_->setEnabled(on); }
  void ShowClose(bool on) override { close_->setVisible(on); }
  std::optional<std::string> AskPassword(const std::string& problem) override {
    if (!problem.empty()) QMessageBox::warning(&dialog_, Q(kTextPasswordCaption), platui::AnsiToQString(problem));
    QInputDialog ask(&dialog_);
    ask.setWindowTitle(Q(kTextPasswordCaption));
    ask.setLabelText(Q(kTextPasswordPrompt));
    ask.setTextEchoMode(QLineEdit::Password);
    ask.setOkButtonText(Q(kTextOk));
    ask.setCancelButtonText(Q(kTextCancel));
    const bool ok = ask.exec() == QDialog::Accepted;
    QString pw = ask.textValue();
    ask.setTextValue(QString());
    if (!ok) return std::nullopt;
    std::string s = platui::QStringToAnsi(pw);
    pw.fill(QChar(' '));
    return s;
  }
  void Warn(const std::string& caption, const std::string& text) override {
    QMessageBox::warning(&dialog_, platui::AnsiToQString(caption), platui::AnsiToQString(text));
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
  FieldEdit* fields_[4] = {};
  QPushButton* retry_ = nullptr;
  QPushButton* close_ = nullptr;
};
}  // namespace

std::unique_ptr<LoginView> MakeLibraryLoginView() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) return std::make_unique<QtLoginView>();
  return MakeHeadlessLoginView();
}

}  // namespace kobalink
