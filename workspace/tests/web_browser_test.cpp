// Online > Web Browser: the window's logic over a fake web view (home from the connection,
// title, Back and Forward, status text), the logo's place, and once for real with the system's
// web engine against a loopback HTTP server of the test.
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "logo_button.h"
#include "main_frame.h"
#include "web_browser.h"

namespace wstest {
namespace {

struct FakeWeb : ws::WebViewWidget {
  explicit FakeWeb(QWidget* parent) : widget(new QWidget(parent)) {}
  QWidget* Widget() override { return widget; }
  void SetEvents(Events e) override { ev = std::move(e); }
  void Navigate(const std::string& a) override { log.push_back("go " + a); }
  void GoBack() override { log.push_back("back"); }
  void GoForward() override { log.push_back("forward"); }
  void Stop() override { log.push_back("stop"); }
  void Reload() override { log.push_back("reload"); }
  QWidget* widget;
  Events ev;
  std::vector<std::string> log;
};

class WebBrowserTest : public WorkspaceTest {
 protected:
  void TearDown() override {
    ws::SetWebViewFactory({});
    WorkspaceTest::TearDown();
  }
  void UseFake() {
    ws::SetWebViewFactory([this](QWidget* parent) {
      auto f = std::make_unique<FakeWeb>(parent);
      fake_ = f.get();
      return f;
    });
  }
  void Connection(const char* method, const char* address, const char* port = "COM1", const char* baud = "9600") {
    plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", method);
    plat::WriteProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", address);
    plat::WriteProfileString(ini_, "PREFERENCES", "COM_CI_PORT", port);
    plat::WriteProfileString(ini_, "PREFERENCES", "COM_CI_BAUDRATE", baud);
  }
  ws::CMfcieView* Open() {
    ws::CDocument* d = app_->OpenDocumentFile("OnlineBrowser");
    Pump();
    doc_ = d;
    return d ? dynamic_cast<ws::CMfcieView*>(d->View()) : nullptr;
  }
  std::string Title() const { return doc_->Frame()->windowTitle().toStdString(); }
  static bool ButtonEnabled(ws::CMfcieView* v, unsigned id) {
    for (QAction* a : v->ToolBar()->actions())
      if (a->objectName() == QString::number(id)) return a->isEnabled();
    ADD_FAILURE() << "no button " << id;
    return false;
  }
  FakeWeb* fake_ = nullptr;
  ws::CDocument* doc_ = nullptr;
};

TEST_F(WebBrowserTest, HomeIsTheControllerOfATcpConnectionAndTheTitleCarriesTheLink) {
  struct Case {
    const char* method;
    const char* address;
    bool enabled;
    std::vector<std::string> navigated;
    const char* titleEnd;
  } const cases[] = {
      {"1", "192.168.0.10", true, {"go 192.168.0.10"}, " - [ONLINE TCPIP 192.168.0.10]"},
      {"0", "192.168.0.10", false, {}, " - [ONLINE COM1 9600]"},
  };
  for (const Case& c : cases) {
    Connection(c.method, c.address);
    UseFake();
    ASSERT_TRUE(Start());
    EXPECT_EQ(app_->Router().Query(ws::cmd::kWebBrowser).enabled, c.enabled) << c.method;
    ws::CMfcieView* v = Open();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(fake_, nullptr);
    EXPECT_EQ(fake_->log, c.navigated) << c.method;
    const std::string t = Title();
    ASSERT_GE(t.size(), std::strlen(c.titleEnd));
    EXPECT_EQ(t.substr(t.size() - std::strlen(c.titleEnd)), c.titleEnd) << t;
    // Home goes there again (or, for a serial link, nowhere).
    fake_->log.clear();
    EXPECT_TRUE(v->OnCommand(ws::browsercmd::kHome));
    EXPECT_EQ(fake_->log, c.navigated);
    Stop();
    fake_ = nullptr;
  }
}

TEST_F(WebBrowserTest, TitleStatusAndBackForwardFollowTheView) {
  Connection("1", "10.0.0.2");
  UseFake();
  ASSERT_TRUE(Start());
  ws::CMfcieView* v = Open();
  ASSERT_NE(v, nullptr);
  fake_->ev.title("Controller");
  EXPECT_EQ(Title(), "Controller - [ONLINE TCPIP 10.0.0.2]");
  // A title that already carries the mark gets no second one.
  fake_->ev.title("Station [ONLINE here]");
  EXPECT_EQ(Title(), "Station [ONLINE here]");
  fake_->ev.status("http://10.0.0.2/io.html");
  EXPECT_EQ(v->StatusPane()->text(), "http://10.0.0.2/io.html");

  // The window opens where a page can be read; its buttons are pictures with tips.
  QWidget* frame = doc_->Frame();
  EXPECT_GE(frame->width(), 500);
  EXPECT_GE(frame->height(), 300);
  EXPECT_GE(v->height() - v->ToolBar()->height() - v->StatusPane()->height(), 200) << "the page area";
  for (QAction* a : v->ToolBar()->actions()) {
    if (a->isSeparator()) continue;
    EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_EQ(a->toolTip(), a->text());
  }

  fake_->ev.commandState(false, false);
  EXPECT_FALSE(ButtonEnabled(v, ws::browsercmd::kBack));
  EXPECT_FALSE(ButtonEnabled(v, ws::browsercmd::kForward));
  EXPECT_TRUE(ButtonEnabled(v, ws::browsercmd::kHome));
  fake_->log.clear();
  v->OnCommand(ws::browsercmd::kBack);
  EXPECT_TRUE(fake_->log.empty()) << "Back while the view has no history";
  fake_->ev.commandState(true, false);
  EXPECT_TRUE(ButtonEnabled(v, ws::browsercmd::kBack));
  // The toolbar's buttons and the commands of the main window reach the view.
  for (QAction* a : v->ToolBar()->actions())
    if (a->objectName() == QString::number(ws::browsercmd::kBack)) a->trigger();
  v->OnCommand(ws::browsercmd::kStop);
  // Refresh is also the main window's Ctrl+Q, routed to the active window.
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kRefresh));
  EXPECT_EQ(fake_->log, (std::vector<std::string>{"back", "stop", "reload"}));
}

TEST(LogoButton, PlacedAtTheRightEndAndHiddenUnderABar) {
  const ws::LogoRect dock{0, 0, 800, 30};
  const ws::LogoRect at = ws::LogoPlace(dock, 60, 20, 2);
  EXPECT_EQ(at.left, 800 - 60 - 20 - 2);
  EXPECT_EQ(at.top, 15);
  EXPECT_EQ(at.right - at.left, 60);
  EXPECT_EQ(at.bottom - at.top, 20);
  struct Case {
    std::vector<ws::LogoRect> bars;
    bool visible;
  } const cases[] = {
      {{}, true},
      {{{0, 0, 500, 28}}, true},
      {{{0, 0, 500, 28}, {500, 0, 720, 28}}, false},  // the union reaches the logo
      {{{0, 0, 300, 28}, {0, 0, 0, 0}}, true},        // an empty entry adds nothing
  };
  for (const Case& c : cases) EXPECT_EQ(ws::LogoVisible(at, c.bars), c.visible) << c.bars.size();
}

// The logo on the main window: placed at the right end of the top toolbars, hidden while a
// toolbar reaches it, its link in the status bar under the mouse and handed to the browser.
TEST_F(WebBrowserTest, TheLogoHidesUnderAWideToolbarAndOpensItsLink) {
  std::filesystem::create_directories(root_ + "/bin");
  const std::string opener = root_ + "/bin/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > \"" << root_ << "/opened\"\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  ASSERT_TRUE(Start());
  ws::CMainFrame* f = app_->Frame();
  ws::CLogoButton* logo = f->Logo();
  ASSERT_NE(logo, nullptr);
  f->resize(1600, 600);
  Pump();
  EXPECT_TRUE(logo->isVisible());
  EXPECT_EQ(logo->geometry().left(), 1600 - logo->width() - logo->height() -
                                         logo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  f->grab().save(QString(ZVK_ARTIFACT_DIR) + "/logo.png");
  // Narrowed until the toolbar's buttons reach it, it hides; widened again, it shows.
  QToolBar* bar = f->MainToolBar();
  int used = 0;
  for (QAction* a : bar->actions())
    if (QWidget* w = bar->widgetForAction(a); w && w->isVisible()) used = std::max(used, bar->mapTo(f, w->geometry().topRight()).x());
  ASSERT_LT(used + logo->width(), 1600) << used;
  f->resize(used + logo->width(), 600);
  Pump();
  EXPECT_FALSE(logo->isVisible());
  f->resize(1600, 600);
  Pump();
  EXPECT_TRUE(logo->isVisible());

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), logo->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(logo, &enter);
  EXPECT_EQ(f->MessageText(), logo->text().toStdString());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(logo, &leave);
  EXPECT_EQ(f->MessageText(), "Ready");
  EXPECT_EQ(logo->cursor().shape(), Qt::PointingHandCursor);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  ::setenv("PATH", (root_ + "/bin").c_str(), 1);
  QTest::mouseClick(logo, Qt::LeftButton);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(root_ + "/opened"); }, 30000));
  EXPECT_EQ(ReadFile(root_ + "/opened"), logo->text().toStdString() + "\n");

  // Help > Internet: each item its own address.
  std::set<std::string> opened;
  for (unsigned id : {ws::cmd::kInternet1, ws::cmd::kInternet2, ws::cmd::kInternet3}) {
    std::filesystem::remove(root_ + "/opened");
    ::setenv("PATH", (root_ + "/bin").c_str(), 1);
    EXPECT_TRUE(app_->Router().Execute(id));
    ::setenv("PATH", saved.c_str(), 1);
    const std::string got = ReadFile(root_ + "/opened");
    EXPECT_EQ(got.rfind("http://", 0), 0u) << id << ": " << got;
    opened.insert(got);
  }
  EXPECT_EQ(opened.size(), 3u);
}

// A loopback HTTP server inside the test process, so it ends with the test however the test
// ends; the kernel picks its port, so no other run or server can hold it. It serves the files of
// a table, one request per connection.
class HttpServer {
 public:
  static constexpr const char* kAddress = "127.0.0.87";
  explicit HttpServer(std::map<std::string, std::string> files) : files_(std::move(files)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress, &a.sin_addr);
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpServer() {
    if (thread_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {listen_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  // Empty when it serves.
  const std::string& Error() const { return error_; }
  std::string HostAndPort() const { return std::string(kAddress) + ":" + std::to_string(port_); }

 private:
  // One loop over every open connection: the engine opens connections ahead that may send
  // nothing for a long time, and they must not hold up the others.
  void Serve() {
    std::map<int, std::string> heads;  // connection, request head so far
    for (;;) {
      std::vector<pollfd> p{{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      for (const auto& h : heads) p.push_back({h.first, POLLIN, 0});
      if (::poll(p.data(), p.size(), -1) < 0 && errno != EINTR) break;
      if (p[0].revents) break;
      if (p[1].revents & POLLIN) {
        const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) heads[c];
      }
      for (std::size_t i = 2; i < p.size(); ++i) {
        if (!p[i].revents) continue;
        std::string& head = heads[p[i].fd];
        char buf[2048];
        const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
        if (n > 0) head.append(buf, static_cast<std::size_t>(n));
        const bool complete = head.find("\r\n\r\n") != std::string::npos;
        if (complete) Answer(p[i].fd, head);
        if (complete || n <= 0 || head.size() > 16384) {
          ::close(p[i].fd);
          heads.erase(p[i].fd);
        }
      }
    }
    for (const auto& h : heads) ::close(h.first);
  }
  void Answer(int c, const std::string& head) {
    std::string path;
    if (head.rfind("GET /", 0) == 0) path = head.substr(5, head.find(' ', 5) - 5);
    if (path.empty()) path = "index.html";
    const auto f = files_.find(path);
    const std::string body = f == files_.end() ? "not here" : f->second;
    const std::string reply = std::string(f == files_.end() ? "HTTP/1.0 404 Not Found" : "HTTP/1.0 200 OK") +
                              "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
    // The pages are small: a loopback socket takes them whole.
    for (std::size_t at = 0; at < reply.size();) {
      const ssize_t n = ::send(c, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  std::map<std::string, std::string> files_;
  int listen_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::string error_;
  std::thread thread_;
};

// A display server of the test's own (Xvfb picks a free display and names it); none when the
// program is missing or does not come up within ten seconds.
class OwnDisplay {
 public:
  OwnDisplay() {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
    proc_.start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    QElapsedTimer t;
    t.start();
    while (!proc_.canReadLine() && t.elapsed() < 10000 && proc_.state() != QProcess::NotRunning)
      proc_.waitForReadyRead(200);
    if (proc_.canReadLine()) name_ = ":" + proc_.readLine().trimmed().toStdString();
  }
  ~OwnDisplay() {
    proc_.terminate();
    if (!proc_.waitForFinished(5000)) proc_.kill();
    proc_.waitForFinished(2000);
  }
  const std::string& Name() const { return name_; }

 private:
  QProcess proc_;
  std::string name_;
};

TEST_F(WebBrowserTest, TheWebEngineShowsTheControllersPagesAndGoesBackAfterALink) {
#if defined(__SANITIZE_ADDRESS__)
  // The system's web engine library is not built for AddressSanitizer and trips its sized-delete
  // check inside itself; the plain build runs this test.
  GTEST_SKIP() << "the system's web engine under AddressSanitizer";
#endif
  HttpServer server({
      {"index.html",
       "<html><head><title>Controller home</title></head><body><a id='io' href='io.html' "
       "style='display:block;height:300px'>IO</a></body></html>"},
      {"io.html", "<html><head><title>Inputs</title></head><body>I0.0 = 1</body></html>"},
  });
  ASSERT_EQ(server.Error(), "");
  const std::string home = server.HostAndPort();
  // The engine's start and each page wait for the page's own events; this only bounds a hang.
  constexpr int kLoad = 120000;
  Connection("1", home.c_str());
  ASSERT_TRUE(Start());
  ws::CMfcieView* v = Open();
  ASSERT_NE(v, nullptr);
  doc_->Frame()->resize(640, 420);
  EXPECT_TRUE(PumpUntil([&] { return Title().rfind("Controller home - [ONLINE TCPIP " + home + "]", 0) == 0; },
                        kLoad))
      << Title();
  EXPECT_TRUE(PumpUntil([&] { return !ButtonEnabled(v, ws::browsercmd::kBack); }, kLoad)) << "first page";
  auto* web = qobject_cast<QWebEngineView*>(v->WebView().Widget());
  ASSERT_NE(web, nullptr);
  // The user's own key on the link: a link followed without a gesture of the user would be
  // passed over by Back.
  QWidget* input = web->focusProxy();
  ASSERT_NE(input, nullptr);
  bool focused = false;
  web->page()->runJavaScript("document.getElementById('io').focus(); document.activeElement.id",
                             [&](const QVariant& id) { focused = id.toString() == "io"; });
  ASSERT_TRUE(PumpUntil([&] { return focused; }, kLoad));
  // Under load the engine may drop a key that comes before its input is ready: the key is
  // given again, a few times at most, until the page starts to load the link.
  bool loading = false, loaded = false;
  QObject::connect(web->page(), &QWebEnginePage::loadStarted, web, [&] { loading = true; });
  QObject::connect(web->page(), &QWebEnginePage::loadFinished, web, [&](bool ok) { loaded = loading && ok; });
  for (int i = 0; i < 5 && !loading; ++i) {
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Return);
    PumpUntil([&] { return loading; }, 5000);
  }
  const bool followed = PumpUntil([&] { return Title().rfind("Inputs", 0) == 0; }, kLoad);
  EXPECT_TRUE(followed) << Title();
  EXPECT_TRUE(PumpUntil([&] { return ButtonEnabled(v, ws::browsercmd::kBack); }, kLoad));
  EXPECT_FALSE(ButtonEnabled(v, ws::browsercmd::kForward));
  // The page followed to loads whole (a missing page ends its load as failed).
  EXPECT_TRUE(PumpUntil([&] { return loaded; }, kLoad));
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  Pump();
  doc_->Frame()->grab().save(QString(ZVK_ARTIFACT_DIR) + "/browser.png");
  EXPECT_TRUE(v->Model().CanBack());
  v->OnCommand(ws::browsercmd::kBack);
  EXPECT_TRUE(PumpUntil([&] { return Title().rfind("Controller home", 0) == 0; }, kLoad))
      << Title() << " at " << web->url().toString().toStdString();
  EXPECT_TRUE(PumpUntil([&] { return ButtonEnabled(v, ws::browsercmd::kForward); }, kLoad));
}

// The main window keeps its native window when the web view comes into it: a new one jumps on
// the screen. Only a real display server shows it, so the test runs itself again on one of its own.
TEST_F(WebBrowserTest, OpeningTheWebViewKeepsTheMainWindowsNativeWindow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the system's web engine under AddressSanitizer";
#endif
  if (!std::getenv("ZVK_WEB_OWN_DISPLAY")) {
    OwnDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no Xvfb (scripts/install-deps.sh installs it)";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZVK_WEB_OWN_DISPLAY", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromStdString(display.Name()));
    env.remove("WAYLAND_DISPLAY");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QString::fromStdString(root_));
    child.start("/proc/self/exe",
                {"--gtest_filter=" + QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                 "." + ::testing::UnitTest::GetInstance()->current_test_info()->name()});
    ASSERT_TRUE(child.waitForFinished(150000)) << "the run on " << display.Name() << " did not end";
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return;
  }
  HttpServer server(
      std::map<std::string, std::string>{{"index.html", "<html><head><title>Station</title></head><body>I0.0 = 1</body></html>"}});
  ASSERT_EQ(server.Error(), "");
  Connection("1", server.HostAndPort().c_str());
  ASSERT_TRUE(Start());
  QWidget* frame = app_->Frame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  const WId before = frame->winId();
  const QWindow* handle = frame->windowHandle();
  ws::CMfcieView* v = Open();
  ASSERT_NE(v, nullptr);
  auto* web = qobject_cast<QWebEngineView*>(v->WebView().Widget());
  ASSERT_NE(web, nullptr);
  bool shown = false;
  QObject guard;  // ends the connection with this test's locals
  QObject::connect(web, &QWebEngineView::loadFinished, &guard, [&](bool ok) { shown = ok; });
  ASSERT_TRUE(PumpUntil([&] { return shown; }, 60000)) << Title();
  // The page drawn into the window.
  ASSERT_TRUE(PumpUntil([&] { return Title().rfind("Station", 0) == 0; }, 30000)) << Title();
  // The page's text drawn into the window: dark pixels on the white page.
  auto drawn = [&] {
    const QImage img = web->grab().toImage();
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2)
        if (qGray(img.pixel(x, y)) < 100) return true;
    return false;
  };
  EXPECT_TRUE(PumpUntil(drawn, 30000)) << "the page stays blank";
  EXPECT_EQ(frame->winId(), before);
  EXPECT_EQ(frame->windowHandle(), handle);
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  frame->grab().save(QString(ZVK_ARTIFACT_DIR) + "/browser-in-main-window.png");
}

}  // namespace
}  // namespace wstest
