/*
 * Tests that Qt's event loop and the platform's message queue work together on the UI thread:
 * posts and sends from workers are handled, message boxes appear as QMessageBox, and a filter
 * drops some of Qt's log notices. A message box blocks its caller, so a QTimer started beforehand
 * fires inside the box's own loop, reads it and clicks. The message box handler, toolkit language
 * and Qt log handler are process-wide, so the tests that change them set them again at their end.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include <thread>

#include "plat/messages.h"
#include "plat/resources.h"
#include "plat/sync.h"
#include "platui/app.h"

namespace {

// Qt allows one application object per process, so the tests go through this call first and do not
// build their own.
QApplication& App() {
  int argc = 1;
  char name[] = "platform_ui_tests";
  char* argv[] = {name, nullptr};
  return platui::EnsureApplication(argc, argv);
}

// Runs a Qt loop until done() or about ten seconds, whichever comes first.
template <class Done>
void RunLoopUntil(Done done) {
  QEventLoop loop;
  QTimer poll;
  int rounds = 0;
  // done() runs on the looping thread between events, every 10 ms for at most 1000 rounds. Nothing
  // tells the caller why the loop ended, so the tests check their result afterwards.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || ++rounds > 1000) loop.quit();
  });
  poll.start(10);
  loop.exec();
}

TEST(QtBridge, PostFromWorkerArrivesInRunningEventLoop) {
  App();
  const unsigned msgId = plat::RegisterWindowMessage("ZVKTestBridgePost");
  std::vector<int> got;
  // The handler runs on this thread, inside the loop, so got needs no lock although the posts come
  // from a worker.
  plat::HWND w = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    if (m.msg == msgId) got.push_back(static_cast<int>(m.lParam));
    return 0;
  });
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) plat::PostMessage(w, msgId, 0, i);
  });
  RunLoopUntil([&] { return got.size() == 100; });
  worker.join();
  ASSERT_EQ(got.size(), 100u) << "posts must be pumped by Qt's loop without any manual pumping";
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
  plat::DestroyWindowTarget(w);
}

TEST(QtBridge, SendFromWorkerIsAnsweredByTheEventLoop) {
  App();
  plat::ThreadId ui = plat::CurrentThreadId();
  std::atomic<plat::ThreadId> ranOn{0};
  plat::HWND w = plat::CreateWindowTarget([&](const plat::Message& m) -> plat::LRESULT {
    ranOn = plat::CurrentThreadId();
    return static_cast<plat::LRESULT>(m.wParam) + 1;
  });
  std::atomic<plat::LRESULT> r{-1};
  std::thread worker([&] { r = plat::SendMessage(w, plat::WM_USER, 41, 0); });
  // The loop must run before the join: the worker is blocked in SendMessage until this thread has
  // answered, so joining first would leave both waiting. The answer is 41 + 1, and -1 means none
  // yet.
  RunLoopUntil([&] { return r.load() != -1; });
  worker.join();
  EXPECT_EQ(r.load(), 42);
  EXPECT_EQ(ranOn.load(), ui);
  plat::DestroyWindowTarget(w);
}

// A wait loop on the UI thread that only calls plat::PumpEvents keeps Qt and the platform queue going.
TEST(QtBridge, PumpEventsRunsQtAndPlatformQueue) {
  App();
  bool qtRan = false;
  int posted = 0;
  QTimer::singleShot(0, [&] { qtRan = true; });
  plat::HWND w = plat::CreateWindowTarget([&](const plat::Message&) -> plat::LRESULT { return ++posted; });
  // Joining at once is fine for a post, which does not wait for its handler; nothing is pumped
  // until the loop below.
  std::thread([&] { plat::PostMessage(w, plat::WM_USER, 0, 0); }).join();
  // At most 500 rounds with 2 ms of sleep, about a second, and it ends early once both sides have
  // run.
  for (int i = 0; i < 500 && !(qtRan && posted == 1); ++i) {
    plat::PumpEvents();
    plat::Sleep(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(qtRan);
  EXPECT_EQ(posted, 1);
  plat::DestroyWindowTarget(w);
}

// Clicks the given button of the message box once it shows; records what it showed.
struct BoxClicker {
  QMessageBox::StandardButton press;
  QString title, text;
  int buttons = 0;
  bool defaultIsNo = false;
  QTimer timer;
  explicit BoxClicker(QMessageBox::StandardButton b) : press(b) {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The box is not up yet; the timer keeps running and looks again 10 ms later.
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      buttons = static_cast<int>(box->buttons().size());
      defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
      // Everything is read and the timer stopped before the click, which closes the box.
      timer.stop();
      box->button(press)->click();
    });
    timer.start(10);
  }
};

TEST(QtBridge, MessageBoxHandlerShowsAndAnswers) {
  App();
  platui::InstallMessageBoxHandler();
  // Has to exist before the call below, which returns only when the box has been answered.
  BoxClicker clicker(QMessageBox::Cancel);
  int answer = plat::MessageBox("Save changes to P001V1.AWL?", "ZVK",
                                plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2);
  EXPECT_EQ(answer, plat::IDCANCEL);
  EXPECT_EQ(clicker.title, "ZVK");
  EXPECT_EQ(clicker.text, "Save changes to P001V1.AWL?");
  EXPECT_EQ(clicker.buttons, 3);
  // MB_DEFBUTTON2 means the second of Yes, No and Cancel, which is No.
  EXPECT_TRUE(clicker.defaultIsNo);
  plat::SetMessageBoxHandler(nullptr);
}

// Qt's own button texts follow the language the program chose: German from Qt's German catalogue,
// English again once it is taken out.
TEST(QtBridge, TheStandardButtonsSpeakTheToolkitLanguage) {
  App();
  platui::InstallMessageBoxHandler();
  const struct {
    plat::Language lang;
    unsigned flags;
    QStringList texts;  // in the order of the box's answers
  } kCases[] = {
      {plat::Language::German, plat::MB_YESNOCANCEL, {"&Ja", "&Nein", "Abbrechen"}},
      {plat::Language::German, plat::MB_YESNO, {"&Ja", "&Nein"}},
      {plat::Language::German, plat::MB_OKCANCEL, {"OK", "Abbrechen"}},
      {plat::Language::German, plat::MB_RETRYCANCEL, {"Wiederholen", "Abbrechen"}},
      {plat::Language::English, plat::MB_YESNOCANCEL, {"&Yes", "&No", "Cancel"}},
      {plat::Language::English, plat::MB_OKCANCEL, {"OK", "Cancel"}},
  };
  // Turns an answer id into Qt's button, so that the box can be asked for the button behind each
  // id.
  auto standard = [](int id) {
    switch (id) {
      case plat::IDOK: return QMessageBox::Ok;
      case plat::IDCANCEL: return QMessageBox::Cancel;
      case plat::IDRETRY: return QMessageBox::Retry;
      case plat::IDYES: return QMessageBox::Yes;
      case plat::IDNO: return QMessageBox::No;
      default: return QMessageBox::NoButton;
    }
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.texts.join('/').toStdString());
    ASSERT_TRUE(platui::SetToolkitLanguage(c.lang)) << "Qt's German catalogue qtbase_de.qm is missing "
                                                       "(Debian's qt6-translations-l10n)";
    QStringList shown;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      timer.stop();
      for (int id : plat::MessageBoxButtons(c.flags))
        shown << (box->button(standard(id)) ? box->button(standard(id))->text() : QString("<none>"));
      // The last answer is No or Cancel in these cases; the click lets the MessageBox call below
      // return.
      box->button(standard(plat::MessageBoxButtons(c.flags).back()))->click();
    });
    timer.start(10);
    plat::MessageBox("Weiter?", "ZVK", c.flags);
    EXPECT_EQ(shown, c.texts);
  }
  platui::SetToolkitLanguage(plat::Language::English);
  plat::SetMessageBoxHandler(nullptr);
}

TEST(QtBridge, MessageBoxFromWorkerRunsOnUiThread) {
  App();
  platui::InstallMessageBoxHandler();
  BoxClicker clicker(QMessageBox::Yes);
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = plat::MessageBox("Continue?", "Download", plat::MB_YESNO); });
  // The worker waits for its answer while this loop shows the box and fires the clicker's timer,
  // so it has to run before the join.
  RunLoopUntil([&] { return answer.load() != -1; });
  worker.join();
  EXPECT_EQ(answer.load(), plat::IDYES);
  EXPECT_EQ(clicker.title, "Download");
  plat::SetMessageBoxHandler(nullptr);
}

}  // namespace

namespace {
// Qt takes a plain function as its message handler, which cannot capture, so the list is reached
// through this pointer. While it is null, messages are dropped.
std::vector<std::string>* g_seen = nullptr;
void Capture(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (g_seen) g_seen->push_back(text.toStdString());
}
}  // namespace

// Offscreen, every raise() of a window said the platform cannot: those notices go, the rest
// (a real warning, the platform's other refusals such as opening a URL) still reach the log.
TEST(QtBridge, OffscreenWindowManagerNoticesAreQuietAndTheRestPasses) {
  App();
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  std::vector<std::string> seen;
  g_seen = &seen;
  // Capture goes in first, so that the filter set up next has it as the handler to pass messages
  // on to.
  qInstallMessageHandler(Capture);
  platui::QuietWindowManagerNotices();
  qWarning("This plugin does not support raise()");
  qWarning("This plugin does not support grabbing the mouse");
  // Begins like the two notices above but must get through, so the common first words are not
  // enough to drop a message.
  qWarning("This plugin does not support QPlatformServices::openUrl() for 'x'.");
  qWarning("A real warning");
  // Cleared before seen goes out of scope.
  g_seen = nullptr;
  // Null brings back Qt's default handler, which takes out the filter together with Capture; the
  // next call sets the filter up again over the default.
  qInstallMessageHandler(nullptr);
  platui::QuietWindowManagerNotices();
  EXPECT_EQ(seen, (std::vector<std::string>{"This plugin does not support QPlatformServices::openUrl() for 'x'.",
                                            "A real warning"}));
}
