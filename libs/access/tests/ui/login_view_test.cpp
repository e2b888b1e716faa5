// The login dialog's Qt view inside the library, on the offscreen platform.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "access/kobalink.h"
#include "peers.h"
#include "platui/app.h"
#include "sim/controller.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Library {
  Library() {
    std::string path = std::string(ZVK_PROGRAM_DIR) + "/" + kobalink::kLibraryFile;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~Library() {
    if (handle != nullptr) dlclose(handle);
  }
  template <class F>
  F Get(const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle = nullptr;
};

TEST(LoginView, DialogShowsTheLoginAndClosesAsTold) {
  int argc = 1;
  char name[] = "login_view_test";
  char* argv[] = {name, nullptr};
  platui::EnsureApplication(argc, argv);
  char tmpl[] = "/tmp/kobalink-ui-XXXXXX";
  fs::path drives = mkdtemp(tmpl);
  std::unique_ptr<sim::Controller> ctl;
  std::string address;
  for (int tries = 0; tries < 30 && !ctl; ++tries) {
    sim::Options o;
    o.drivesRoot = drives;
    o.udpAddress = address = plat::FormatIPv4(testpeer::Loopback(71));
    ctl = std::make_unique<sim::Controller>(o);
    if (!ctl->Start()) {
      ctl.reset();
      testpeer::MoveToAnotherBlock();
    }
  }
  ASSERT_TRUE(ctl);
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
    if (edits.size() != 4 || edits[3]->text() != "Success") return;
    target = edits[0]->text();
    version = edits[1]->text();
    state = edits[3]->text();
    for (auto* b : dlg->findChildren<QPushButton*>()) {
      if (b->text() == "&Retry") retryEnabled = b->isEnabled();
    }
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
  guard.start(20000);
  EXPECT_EQ(login(0, 0, 4), 1) << "Close after success ends with 1";
  EXPECT_EQ(state, "Success");
  EXPECT_EQ(target, "QXW2");
  EXPECT_EQ(version, "V2.25");
  EXPECT_TRUE(retryEnabled);
  disconnect();
  ctl.reset();
  std::error_code ec;
  fs::remove_all(drives, ec);
}

}  // namespace
