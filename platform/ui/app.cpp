#include "platui/app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QTranslator>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "plat/messages.h"
#include "plat/resources.h"
#include "platui/ansi.h"
#include "platui/type_ahead.h"
#include "plat/sound.h"

namespace platui {

namespace {

// One queued pump at a time: a burst of posts costs one call, not one per message.
std::atomic<bool> g_pumpQueued{false};

void WireQueue(QApplication* app) {
  plat::SetQueueWakeHook(plat::CurrentThreadId(), [app] {
    if (g_pumpQueued.exchange(true)) return;
    QMetaObject::invokeMethod(
        app,
        [] {
          g_pumpQueued = false;  // before pumping, so a post during the pump queues the next call
          plat::PumpPending();
        },
        Qt::QueuedConnection);
  });
  // Wait loops on the UI thread keep both Qt and the platform queue going.
  plat::SetEventPump(plat::CurrentThreadId(), [] {
    QCoreApplication::processEvents();
    plat::PumpPending();
  });
  // Whatever was posted before the hook existed.
  QMetaObject::invokeMethod(app, [] { plat::PumpPending(); }, Qt::QueuedConnection);
}

QMessageBox::StandardButton ButtonOf(int id) {
  switch (id) {
    case plat::IDOK:
      return QMessageBox::Ok;
    case plat::IDCANCEL:
      return QMessageBox::Cancel;
    case plat::IDABORT:
      return QMessageBox::Abort;
    case plat::IDRETRY:
      return QMessageBox::Retry;
    case plat::IDIGNORE:
      return QMessageBox::Ignore;
    case plat::IDYES:
      return QMessageBox::Yes;
    case plat::IDNO:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & plat::MB_ICONMASK) {
    case plat::MB_ICONSTOP:
      return QMessageBox::Critical;
    case plat::MB_ICONQUESTION:
      return QMessageBox::Question;
    case plat::MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case plat::MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The offscreen and minimal platforms have no window manager: every raise() or size hint of a
// window says so once more ("This plugin does not support raise()"), which buries what matters
// in a test's or an offscreen run's output. Those notices go; every other message passes on.
QtMessageHandler s_nextHandler = nullptr;

bool IsWindowManagerNotice(const QString& text) {
  static const char* const kNotices[] = {"raise()", "lower()", "propagateSizeHints()", "setParent!",
                                         "setting window opacity", "setting window masks",
                                         "grabbing the keyboard", "grabbing the mouse", "QCursor::setPos()"};
  static const QLatin1String kPrefix("This plugin does not support ");
  if (!text.startsWith(kPrefix)) return false;
  for (const char* notice : kNotices)
    if (QStringView(text).mid(kPrefix.size()).startsWith(QLatin1String(notice))) return true;
  return false;
}

void QuietPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && IsWindowManagerNotice(text)) return;
  if (s_nextHandler)
    s_nextHandler(type, context, text);
  else
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

void QuietWindowManagerNotices() {
  QtMessageHandler before = qInstallMessageHandler(QuietPlatformNotices);
  if (before != QuietPlatformNotices) s_nextHandler = before;
}

QApplication& EnsureApplication(int& argc, char** argv) {
  static bool wired = false;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    // Qt keeps references to argc and argv for the whole run: give it copies that live as long.
    static int s_argc = argc;
    static std::vector<std::string> s_args(argv, argv + argc);
    static std::vector<char*> s_argv;
    for (auto& a : s_args) s_argv.push_back(a.data());
    s_argv.push_back(nullptr);
    // Lives until the process ends: Qt wants one application object for the whole run.
    app = new QApplication(s_argc, s_argv.data());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) QuietWindowManagerNotices();
  }
  if (!wired) {
    wired = true;
    WireQueue(app);
  }
  return *app;
}

bool SetToolkitLanguage(plat::Language lang) {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  // One catalogue for the process; owned here, never by a window.
  static QTranslator* s_installed = nullptr;
  if (lang != plat::Language::German) {
    if (s_installed) {
      QCoreApplication::removeTranslator(s_installed);
      delete s_installed;
      s_installed = nullptr;
    }
    return true;
  }
  if (s_installed) return true;
  auto* catalogue = new QTranslator(app);
  if (!catalogue->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete catalogue;
    return false;
  }
  QCoreApplication::installTranslator(catalogue);
  s_installed = catalogue;
  return true;
}

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  auto* app = QCoreApplication::instance();
  if (!app) return plat::MessageBoxDefault(flags);
  if (QThread::currentThread() != app->thread()) {
    int answer = plat::MessageBoxDefault(flags);
    std::string t(text), c(caption);
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowMessageBox(t, c, flags); }, Qt::BlockingQueuedConnection);
    return answer;
  }
  QMessageBox box;
  box.setWindowTitle(AnsiToQString(caption));
  box.setText(AnsiToQString(text));
  box.setIcon(IconOf(flags));
  auto answers = plat::MessageBoxButtons(flags);
  QMessageBox::StandardButtons buttons;
  for (int id : answers) buttons |= ButtonOf(id);
  box.setStandardButtons(buttons);
  box.setDefaultButton(ButtonOf(plat::MessageBoxDefault(flags)));
  // Escape answers Cancel where there is one and OK for a lone OK; Yes/No boxes need a choice.
  bool hasCancel = false;
  for (int id : answers) hasCancel = hasCancel || id == plat::IDCANCEL;
  if (hasCancel)
    box.setEscapeButton(QMessageBox::Cancel);
  else if (answers.size() == 1)
    box.setEscapeButton(ButtonOf(answers.front()));
  ExecBox(box);
  QAbstractButton* clicked = box.clickedButton();
  for (int id : answers)
    if (clicked && clicked == box.button(ButtonOf(id))) return id;
  return hasCancel ? plat::IDCANCEL : plat::MessageBoxDefault(flags);
}

void InstallMessageBoxHandler() {
  plat::SetMessageBoxHandler(
      [](std::string_view text, std::string_view caption, unsigned flags) { return ShowMessageBox(text, caption, flags); });
}

void InstallBeepHandler() {
  plat::SoundSink sink = plat::SetSoundSink({});
  sink.beep = [](plat::Beep) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
  };
  plat::SetSoundSink(std::move(sink));
}

}  // namespace platui
