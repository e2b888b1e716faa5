// The remote-I/O window tests' fixture: the Qt application, a scratch program folder with the
// test catalogue, message boxes recorded and answered, screenshots into the build's artifacts.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plat/messages.h"
#include "plat/resources.h"
#include "platui/app.h"
#include "remoteio/catalog.h"
#include "remoteio/upload.h"
#include "remoteioui/dialogs.h"

namespace riouitest {

using namespace std::chrono_literals;

// Gives each test its own program folder and catalogue. A derived fixture that overrides SetUp or
// TearDown has to call these versions: its SetUp first, its TearDown last.
class RioDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "remoteio_ui_tests";
    static char* argv[] = {name, nullptr};
    platui::EnsureApplication(argc, argv);
  }
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the string must be writable and holds
    // the real folder name afterwards.
    std::string tmpl = "/tmp/rioui-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    // Works on a copy, so a test may rewrite catalogue files under root without touching the
    // source data.
    std::filesystem::copy(std::string(ZVK_RIO_DATA) + "/QJV", root + "/QJV", std::filesystem::copy_options::recursive);
    ASSERT_TRUE(rio::InitQJVCatalog(root, "QJV", "GB"));
    plat::SetMessageBoxHandler([this](std::string_view text, std::string_view, unsigned) {
      boxes.emplace_back(text);
      return answer;
    });
  }
  void TearDown() override {
    // The handler captures this fixture and must not outlive it.
    plat::SetMessageBoxHandler({});
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Runs Qt events and pending platform messages until done holds. The last call after the
  // deadline catches a condition met during the final round.
  static bool Until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      plat::PumpPending();
    }
    return done();
  }
  static void Shot(QWidget& w, const char* name) {
    QApplication::processEvents();
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
  }
  // Flags and slot are copied into the factory, which may run after this call has returned.
  static rioui::CQJVProgressDlg::Factory Upload(std::uint32_t flags, int slot) {
    return [flags, slot](rio::CommandPort& port, rio::StepOutput& out) {
      auto up = std::make_unique<rio::UploadSequence>(port, out);
      up->flags = flags;
      up->slot = slot;
      return up;
    };
  }
  std::string root;
  std::vector<std::string> boxes;
  // Read at each message box, so a test can change the reply midway.
  int answer = plat::IDOK;
};

}  // namespace riouitest
