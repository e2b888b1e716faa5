#include "tool_message.h"

#include <unistd.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platui/app.h"
#include "platui/display.h"
#include "platui/ansi.h"

namespace display {

namespace {

// A small text display with the program's initial: the tools have no icon file of their own.
QPixmap ProgramIcon(QChar initial) {
  QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0x30, 0x30, 0x30));
  p.setBrush(QColor(0xC8, 0xC8, 0xC8));
  p.drawRect(1, 2, 29, 23);
  p.fillRect(QRect(4, 5, 24, 17), QColor(0x10, 0x40, 0x20));
  p.fillRect(QRect(11, 26, 10, 3), QColor(0x60, 0x60, 0x60));
  QFont f(QStringLiteral("DejaVu Sans Mono"));
  f.setPixelSize(14);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x60, 0xF0, 0x80));
  p.drawText(QRect(4, 5, 24, 17), Qt::AlignCenter, QString(initial));
  p.end();
  return QPixmap::fromImage(img);
}

}  // namespace

MessageRoute RouteMessage(bool errorIsTerminal, bool displayShown) {
  MessageRoute r;
  r.box = displayShown;
  r.errorLine = errorIsTerminal || !displayShown;
  return r;
}

bool DisplayShown() { return platui::DisplayShown(); }

void ShowToolMessage(const std::string& caption, const std::string& text) {
  static int argc = 1;
  static char name[] = "tool";
  static char* argv[] = {name, nullptr};
  platui::EnsureApplication(argc, argv);
  const QString title = platui::AnsiToQString(caption);
  const QPixmap icon = ProgramIcon(title.isEmpty() ? QChar('?') : title.front());
  QMessageBox box;
  box.setWindowTitle(title);
  box.setWindowIcon(QIcon(icon));
  box.setIconPixmap(icon);
  box.setText(platui::AnsiToQString(text));
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  // Wide enough for the window manager to show the caption beside its buttons: the box sizes
  // itself to its text alone, and a short text left "T… k" in the title bar.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont bold = box.font();
    bold.setBold(true);
    const int width = QFontMetrics(bold).horizontalAdvance(title) + 160;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  box.exec();
}

namespace {

// What is still to be said when the toolkit gives up on the display: Qt ends the process from
// inside its start, so the line and the status have to go out from its message handler.
struct Unsaid {
  std::string line;
  int status = 1;
  QtMessageHandler next = nullptr;
};
Unsaid& PendingLine() {
  static Unsaid u;
  return u;
}

void SayBeforeQtEnds(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const Unsaid& u = PendingLine();
  if (u.next) u.next(type, context, message);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  if (type != QtFatalMsg) return;
  if (!u.line.empty()) std::fputs(u.line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(u.status);
}

}  // namespace

void ReportToolFailure(const std::string& caption, const std::string& text, int status) {
  const MessageRoute route = RouteMessage(::isatty(STDERR_FILENO) == 1, DisplayShown());
  const std::string line = caption + ": " + text + "\n";
  if (route.errorLine) std::fputs(line.c_str(), stderr);
  if (!route.box) return;
  // A display that is named but does not answer: the line that the box would have shown.
  Unsaid& u = PendingLine();
  u.line = route.errorLine ? std::string() : line;
  u.status = status;
  u.next = qInstallMessageHandler(SayBeforeQtEnds);
  ShowToolMessage(caption, text);
  qInstallMessageHandler(u.next);
}

}  // namespace display
