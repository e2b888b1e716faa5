// The login dialog's Qt view inside the library, on the offscreen platform.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <filesystem>
#include <vector>

#include "access/kobalink.h"
#include "login.h"
#include "login_view.h"
#include "peers.h"
#include "platui/app.h"
#include "sim/controller.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Owns one dlopen handle for the length of a test, so the library is closed on every way out, a
// failed ASSERT included.
struct Library {
  Library() {
    std::string path = std::string(ZVK_PROGRAM_DIR) + "/" + kobalink::kLibraryFile;
    // RTLD_NOW resolves the symbols here, so an unresolved one fails the load instead of a later
    // call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~Library() {
    if (handle != nullptr) dlclose(handle);
  }
  template <class F>
  F Get(const char* name) {
    // F has to be the export's exact function pointer type: dlsym gives only an address, and the
    // cast checks nothing.
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle = nullptr;
};

// Runs the login twice through the plain exports against a simulated controller: once closing by
// itself, once closed by a click. StartLogin blocks in the dialog's own event loop, so the second
// run is observed from timers that fire inside that loop.
TEST(LoginView, DialogShowsTheLoginAndClosesAsTold) {
  int argc = 1;
  char name[] = "login_view_test";
  char* argv[] = {name, nullptr};
  platui::EnsureApplication(argc, argv);
  char tmpl[] = "/tmp/kobalink-ui-XXXXXX";
  fs::path drives = mkdtemp(tmpl);
  std::unique_ptr<sim::Controller> ctl;
  std::string address, error;
  // A failed start drops ctl, which keeps the loop going, and moves to another loopback block. The
  // address is asked for again on each pass, so after the loop it is the one the controller was
  // started with.
  for (int tries = 0; tries < 30 && !ctl; ++tries) {
    sim::Options o;
    o.drivesRoot = drives;
    o.udpAddress = address = plat::FormatIPv4(testpeer::Loopback(71));
    ctl = std::make_unique<sim::Controller>(o);
    if (!ctl->Start(&error)) {
      ctl.reset();
      testpeer::MoveToAnotherBlock();
    }
  }
  ASSERT_TRUE(ctl) << "the simulated controller did not start: " << error;
  Library lib;
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  auto connect = lib.Get<kobalink::ConnectFn>("Connect");
  auto disconnect = lib.Get<kobalink::DisconnectFn>("Disconnect");
  auto login = lib.Get<kobalink::StartLoginFn>("StartLogin");
  ASSERT_EQ(connect(2, ("TCPIP " + address).c_str()), 0);

  // Closes itself after success (flag bit 0).
  EXPECT_EQ(login(0, 0, 1 | 4), 1);

  // Without bit 0 the user closes it; the fields show what the login found.
  QString state, target, version;
  bool retryEnabled = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* dlg = QApplication::activeModalWidget();
    if (dlg == nullptr) return;
    auto edits = dlg->findChildren<QLineEdit*>();
    // Ticks before the state field reads Success do nothing. The fields come in the order the view
    // made them: target, version, project, state.
    if (edits.size() != 4 || edits[3]->text() != "Success") return;
    target = edits[0]->text();
    version = edits[1]->text();
    state = edits[3]->text();
    for (auto* b : dlg->findChildren<QPushButton*>()) {
      if (b->text() == "&Retry") retryEnabled = b->isEnabled();
    }
    // A second pass, so that Retry's state is read before the click on Close ends the login,
    // whichever button comes first.
    for (auto* b : dlg->findChildren<QPushButton*>()) {
      if (b->text() == "&Close") b->click();
    }
  });
  watcher.start(20);
  QTimer guard;  // never hang the suite
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* dlg = QApplication::activeModalWidget()) dlg->close();
  });
  // If Success never shows, the dialog is closed after 20 seconds; the login then returns and the
  // checks below fail on empty strings.
  guard.start(20000);
  EXPECT_EQ(login(0, 0, 4), 1) << "Close after success ends with 1";
  EXPECT_EQ(state, "Success");
  EXPECT_EQ(target, "QXW2");
  EXPECT_EQ(version, "V2.25");
  EXPECT_TRUE(retryEnabled);
  disconnect();
  // The simulator goes before its drive directory is removed; the error_code overload keeps a
  // failed cleanup from throwing.
  ctl.reset();
  std::error_code ec;
  fs::remove_all(drives, ec);
}

// True when the field shows its whole text: the text is no wider than the field's text area.
bool ShowsWhole(const QLineEdit* e) {
  // QLineEdit's own initStyleOption is protected, so the option is filled by hand with what the
  // style needs to work out the text area.
  QStyleOptionFrame opt;
  opt.initFrom(e);
  opt.rect = e->rect();
  opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
  QRect area = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
  // 2 * 2 is the 2 pixels the line edit keeps on either side of its text, like kSideMargin in the
  // view: an area 104 wide holds a text of up to 100.
  return e->fontMetrics().horizontalAdvance(e->text()) <= area.width() - 2 * 2;
}

// With no controller the login ends on "No XKJ Controller found": the state field shows all of
// it, and the dialogs speak the program's language.
TEST(LoginView, StateShowsWholeAndTheDialogsFollowTheLanguage) {
  int argc = 1;
  char name[] = "login_view_test";
  char* argv[] = {name, nullptr};
  platui::EnsureApplication(argc, argv);
  struct Case {
    bool german;
    QString caption, retry, close, passwordCaption, prompt, ok, cancel;
    std::vector<std::string> labels;
  } cases[] = {
      {false, "ZVK Login to XKJ", "&Retry", "&Close", " ZVK Password", "Enter ZVK Password", "&OK", "&Cancel",
       {"&Target Controller:", "Kernel &Version:", "Loaded &Project:", "&State:"}},
      {true, "ZVK Login", "&Wiederholen", QString::fromUtf8("&Schließen"), " ZVK Passwort", "ZVK Passwort eintragen",
       "&OK", "&Abbrechen", {"S&teuerung:", "Kernel &Version:", "Aktives &Projekt:", "St&atus:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.german ? "German" : "English");
    // Goes first in each pass: the expected text below and the dialog's captions are read in the
    // language set at that moment.
    kobalink::SetGermanTexts(c.german);
    const QString notFound = QString::fromStdString(kobalink::Text(2005));
    kobalink::EngineOptions o;
    o.loginTimeoutMs = 40;
    kobalink::Engine engine(o);
    engine.SetLoginViewFactory([] { return kobalink::MakeLibraryLoginView(); });
    // Nobody answers at this address.
    ASSERT_EQ(engine.Connect(9, ("TCPIP " + plat::FormatIPv4(testpeer::Loopback(72))).c_str()), 0);

    QString title, state;
    std::vector<std::string> buttons, labels;
    // seen stops further collecting: after the click the view closes only on its next 20 ms poll,
    // and the watcher may fire again before that.
    bool whole = false, seen = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      QWidget* dlg = QApplication::activeModalWidget();
      if (dlg == nullptr || seen) return;
      auto edits = dlg->findChildren<QLineEdit*>();
      if (edits.size() != 4 || edits[3]->text() != notFound) return;
      QPushButton* close = nullptr;
      bool retryEnabled = false;
      for (auto* b : dlg->findChildren<QPushButton*>()) {
        buttons.push_back(b->text().toStdString());
        if (b->text() == c.close) close = b;
        if (b->text() == c.retry) retryEnabled = b->isEnabled();
      }
      // Without the clear, the next tick would add the same names again and the list would hold
      // four buttons, not two.
      if (!retryEnabled) {  // not the last attempt yet
        buttons.clear();
        return;
      }
      seen = true;
      title = dlg->windowTitle();
      state = edits[3]->text();
      whole = ShowsWhole(edits[3]);
      for (auto* l : dlg->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
      std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
      dlg->grab().toImage().save(QString(ZVK_ARTIFACT_DIR) + (c.german ? "/kobalink-login-de.png" : "/kobalink-login.png"));
      if (close) close->click();
    });
    watcher.start(20);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      if (QWidget* dlg = QApplication::activeModalWidget()) dlg->close();
    });
    guard.start(20000);
    EXPECT_EQ(engine.StartLogin(0, 0, 4), 0) << "closed without a login";
    // Stops here when nothing was collected, as the comparisons below would only report empty
    // values.
    ASSERT_TRUE(seen) << "the login never settled on its last state";
    EXPECT_EQ(state.toStdString(), notFound.toStdString());
    EXPECT_TRUE(whole) << "the state field cuts its text";
    EXPECT_EQ(title.toStdString(), c.caption.toStdString());
    EXPECT_EQ(buttons, (std::vector<std::string>{c.retry.toStdString(), c.close.toStdString()}));
    EXPECT_EQ(labels, c.labels);
    engine.Disconnect();

    // The password dialog.
    auto view = kobalink::MakeLibraryLoginView();
    QString askTitle, askPrompt, askOk, askCancel;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      // The cast gives null both when no dialog is open and when it is another kind. After
      // reject() the view's exec returns without Accepted, so AskPassword yields no value.
      if (auto* in = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        askTitle = in->windowTitle();
        askPrompt = in->labelText();
        askOk = in->okButtonText();
        askCancel = in->cancelButtonText();
        in->reject();
      }
    });
    answer.start(20);
    // The empty problem text skips the warning box, which the timer above would not close, since
    // it answers only a QInputDialog.
    EXPECT_FALSE(view->AskPassword("").has_value()) << "Cancel";
    EXPECT_EQ(askTitle.toStdString(), c.passwordCaption.toStdString());
    EXPECT_EQ(askPrompt.toStdString(), c.prompt.toStdString());
    EXPECT_EQ(askOk.toStdString(), c.ok.toStdString());
    EXPECT_EQ(askCancel.toStdString(), c.cancel.toStdString());
  }
  // The language outlives the engines made here, so English is put back for tests that follow.
  kobalink::SetGermanTexts(false);
}

}  // namespace
