// Drostel: the reset tool's small window, a thin view over the reset state machine.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "plat/process.h"
#include "platui/app.h"
#include "reset/reset_machine.h"
#include "reset/serial_line.h"
#include "platui/ansi.h"

namespace {

// The machine's texts are ANSI bytes with CR LF line ends; the labels get Unicode with a plain
// line feed.
QString Shown(const std::string& text) { return platui::AnsiToQString(text).replace("\r\n", "\n"); }

// A label that reports Shift-clicks (the hidden ways to the log and the state display).
class ShiftClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onShiftClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // An empty std::function throws when called, so a label without a handler has to be tested for
    // first.
    if ((e->modifiers() & Qt::ShiftModifier) && onShiftClick) onShiftClick();
    // QLabel ignores a press on plain text, so it travels on to the parent dialog. A Shift-click
    // on the info label therefore opens the log and also reveals the state display.
    QLabel::mousePressEvent(e);
  }
};

// Closing this dialog only hides it, so lines are still collected while it is out of sight and are
// there when it is shown again.
class CommLog : public QDialog {
 public:
  CommLog() {
    setWindowTitle("Comm Log");
    setMinimumSize(400, 200);
    auto* layout = new QVBoxLayout(this);
    auto* clear = new QPushButton("Clear");
    memo_ = new QPlainTextEdit;
    memo_->setReadOnly(true);
    layout->addWidget(clear);
    layout->addWidget(memo_);
    connect(clear, &QPushButton::clicked, memo_, &QPlainTextEdit::clear);
  }
  void Add(const std::string& line) { memo_->appendPlainText(platui::AnsiToQString(line)); }

 private:
  QPlainTextEdit* memo_;
};

class DrostelForm : public QDialog {
 public:
  DrostelForm(reset::ResetMachine& m, const reset::CommandLine& cmd, reset::Language lang)
      : m_(m), texts_(reset::TextsFor(lang)) {
    setWindowTitle("QXW Reset");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    target_ = new QComboBox;
    // The position in the list is the target number that SelectTarget and the command line use, so
    // the order of kTargets must be kept.
    for (const char* t : reset::kTargets) target_->addItem(t);
    port_ = new QComboBox;
    // Editable, so that ports above COM4 can be typed. Each edit reports a change: typing COM12
    // selects port 1 first and then 12, and text that is no port gives 0.
    port_->setEditable(true);
    for (int i = 1; i <= 4; ++i) port_->addItem(QString("COM%1").arg(i));
    info_ = new ShiftClickLabel;
    info_->setAlignment(Qt::AlignCenter);
    top->addWidget(target_);
    top->addWidget(port_);
    layout->addLayout(top);
    layout->addWidget(info_);
    status_ = new QLabel;
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumSize(360, 90);
    layout->addWidget(status_, 1);
    auto* bottom = new QHBoxLayout;
    stateLabel_ = new QLabel("iState iCounter");
    stateLabel_->hide();
    button_ = new QPushButton(platui::AnsiToQString(texts_.cancel));
    bottom->addWidget(stateLabel_);
    bottom->addStretch();
    bottom->addWidget(button_);
    layout->addLayout(bottom);

    info_->onShiftClick = [this] {
      log_.show();
      // Brings the form back to the front after the log window has opened.
      activateWindow();
    };
    connect(button_, &QPushButton::clicked, this, &QDialog::close);
    connect(target_, &QComboBox::currentIndexChanged, this, [this](int i) { m_.SelectTarget(i); });
    connect(port_, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { m_.SelectPort(reset::ParsePortBox(platui::QStringToAnsi(t))); });

    // The command line picks the entries before the lists report changes.
    target_->setCurrentIndex(cmd.target);
    if (cmd.portGiven) {
      // COM1 is already the current text and would report no change, so the port is handed to the
      // machine directly. Blocking the signals keeps other ports from being selected twice.
      port_->blockSignals(true);
      port_->setCurrentText(QString("COM%1").arg(cmd.port));
      port_->blockSignals(false);
      m_.SelectPort(cmd.port);
      m_.SelectTarget(cmd.target);
    }
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
    timer_.start(50);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->modifiers() & Qt::ShiftModifier) stateLabel_->show();
    QDialog::mousePressEvent(e);
  }

 private:
  // One timer step: tick the machine, then show what it reports. The log lines are cleared after
  // copying, or the next step would add them again.
  void Step() {
    m_.Tick();
    for (const std::string& line : m_.CommLog()) log_.Add(line);
    m_.ClearCommLog();
    stateLabel_->setText(QString("%1 %2").arg(m_.State()).arg(m_.Counter()));
    info_->setText(Shown(m_.InfoText()));
    status_->setText(Shown(m_.StatusText()));
    if (m_.Succeeded()) button_->setText(platui::AnsiToQString(texts_.ok));
    // The machine sets the pace, for example 1000 ms while the port cannot be opened and 50 ms
    // during the flood. Setting the interval restarts the running timer, so the wait counts from
    // here.
    timer_.setInterval(static_cast<int>(m_.Interval()));
  }

  reset::ResetMachine& m_;
  const reset::Texts& texts_;
  QComboBox* target_;
  QComboBox* port_;
  ShiftClickLabel* info_;
  QLabel* status_;
  QLabel* stateLabel_;
  QPushButton* button_;
  QTimer timer_;
  CommLog log_;
};

}  // namespace

// The order of the objects matters: the machine works on the line and the form on the machine, so
// each is declared after what it uses and destroyed before it. The application object must exist
// before the first widget.
int main(int argc, char** argv) {
  QApplication& app = platui::EnsureApplication(argc, argv);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const reset::Language lang = reset::LanguageFromSettings(plat::ProgramDir());
  platui::SetToolkitLanguage(lang == reset::Language::German ? plat::Language::German : plat::Language::English);
  const reset::CommandLine cmd = reset::ParseCommandLine(args);
  std::unique_ptr<reset::Line> line = reset::MakeSerialLine();
  reset::ResetMachine machine(*line, lang);
  DrostelForm form(machine, cmd, lang);
  form.show();
  return app.exec();
}
