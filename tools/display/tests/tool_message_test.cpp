// Where the message of a failed Morvel or Tessik run goes, and the box itself on the offscreen
// platform, driven like a user would.
#include "tool_message.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <map>
#include <optional>

#include "own_desktop.h"
#include "plat/process.h"
#include "platui/app.h"
#include "tempdir.h"

namespace {

// Sets environment variables for the test's time and puts the old values back.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ToolMessage, TheBoxNeedsADisplayAndTheLineATerminalOrNoBox) {
  struct Case {
    bool terminal, display, box, line;
  } const cases[] = {
      {false, true, true, false},  // started from ZVK's Extras: the box only
      {true, true, true, true},    // from a terminal on the desktop: both
      {true, false, false, true},  // a terminal without a display
      {false, false, false, true}, // neither: the line still reaches a log or a file
  };
  for (const Case& c : cases) {
    const display::MessageRoute r = display::RouteMessage(c.terminal, c.display);
    EXPECT_EQ(r.box, c.box) << c.terminal << c.display;
    EXPECT_EQ(r.errorLine, c.line) << c.terminal << c.display;
  }
}

TEST(ToolMessage, ADisplayIsOneThatShowsWindows) {
  struct Case {
    const char* qpa;
    const char* display;
    const char* wayland;
    bool shown;
  } const cases[] = {
      {nullptr, ":0", nullptr, true},        {nullptr, nullptr, "wayland-0", true},
      {nullptr, nullptr, nullptr, false},    {nullptr, "", "", false},
      {"offscreen", ":0", nullptr, false},   {"minimal", ":0", nullptr, false},
      {"xcb", nullptr, "wayland-0", false},  {"xcb", ":1", nullptr, true},
      {"wayland", ":0", nullptr, false},     {"linuxfb", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    EnvGuard env;
    env.Set("QT_QPA_PLATFORM", c.qpa);
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(display::DisplayShown(), c.shown)
        << (c.qpa ? c.qpa : "-") << " " << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
  }
}

TEST(ToolMessage, TheBoxShowsCaptionIconTextAndOk) {
  int argc = 1;
  char name[] = "tool_message_test";
  char* argv[] = {name, nullptr};
  platui::EnsureApplication(argc, argv);
  QString title, text;
  QStringList buttons;
  bool hasIcon = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    driver.stop();
    title = box->windowTitle();
    text = box->text();
    hasIcon = !box->iconPixmap().isNull() && !box->windowIcon().isNull();
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    QDir().mkpath(ZVK_ARTIFACT_DIR);
    box->grab().save(QString(ZVK_ARTIFACT_DIR) + "/tessik_message.png");
    box->button(QMessageBox::Ok)->click();
  });
  driver.start(20);
  QTimer guard;  // never hang the suite
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(10000);
  display::ShowToolMessage("Tessik", "File:\nB:/NOFOLDER/NAME.TXT\nnot found.");
  EXPECT_EQ(title, "Tessik");
  EXPECT_EQ(text, "File:\nB:/NOFOLDER/NAME.TXT\nnot found.");
  EXPECT_TRUE(hasIcon);
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0].remove('&'), "OK");
}

// Under the offscreen platform nobody could press OK: the programs end with the line instead.
TEST(ToolMessage, WithoutADisplayTheProgramsEndWithTheLine) {
  TempDir d;
  EnvGuard env;
  env.Set("QT_QPA_PLATFORM", "offscreen");
  for (const char* tool : {"tessik", "morvel"}) {
    const std::string out = d.file(std::string(tool) + ".err");
    const plat::ProcessResult r = plat::RunProcess(
        {"/bin/sh", "-c", "\"$0\" 2>\"$1\" </dev/null", std::string(ZVK_PROGRAM_DIR) + "/" + tool, out}, true,
        d.path());
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.exited) << tool;
    EXPECT_NE(r.exitCode, 0) << tool;
    const std::string line = d.read(std::string(tool) + ".err");
    if (std::string(tool) == "tessik") EXPECT_EQ(line, "Tessik: File:\n\nnot found.\n");
    else EXPECT_EQ(line, "Morvel: Parameter error.\n");
  }
}

// A display that is named but does not answer (no server behind it), standard error a file: the
// toolkit gives up on it, and the tool still says its message there and ends with its status.
TEST(ToolMessage, ADisplayThatDoesNotAnswerGetsTheLineAndTheToolsStatus) {
  TempDir d;
  EnvGuard env;
  env.Set("QT_QPA_PLATFORM", nullptr);
  env.Set("WAYLAND_DISPLAY", nullptr);
  env.Set("DISPLAY", ":4711");
  const std::string runtime = d.path() + "/run";  // Qt's runtime folder, its own (mode 0700)
  ::mkdir(runtime.c_str(), 0700);
  env.Set("XDG_RUNTIME_DIR", runtime.c_str());
  struct Case {
    const char* tool;
    int status;
    const char* line;
  } const cases[] = {{"tessik", 1, "Tessik: File:\n\nnot found.\n"}, {"morvel", 2, "Morvel: Parameter error.\n"}};
  for (const Case& c : cases) {
    const std::string out = d.file(std::string(c.tool) + ".err");
    const plat::ProcessResult r = plat::RunProcess(
        {"/bin/sh", "-c", "\"$0\" 2>\"$1\" </dev/null", std::string(ZVK_PROGRAM_DIR) + "/" + c.tool, out}, true,
        d.path());
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.exited) << c.tool;
    EXPECT_EQ(r.exitCode, c.status) << c.tool;
    const std::string text = d.read(std::string(c.tool) + ".err");
    EXPECT_TRUE(text.ends_with(c.line)) << text;
    EXPECT_NE(text.find(":4711"), std::string::npos) << "Qt's reason is kept: " << text;
  }
}

// Started from a terminal on a desktop (Xvfb with openbox), each tool shows its box as well as the
// line on the terminal: with no name, Morvel says "Parameter error." and Tessik its "not found"
// text with an empty name, in English and in German. OK closes the box and ends the program.
TEST(ToolMessage, OnADesktopTheBoxComesAlsoWhenATerminalIsAttached) {
  housetest::OwnDesktop desk;
  if (desk.Name().empty()) GTEST_SKIP() << desk.Why();
  struct Case {
    const char* tool;
    const char* caption;
    const char* language;
    const char* line;
  } const cases[] = {
      {"tessik", "Tessik", "GB", "Tessik: File:\n\nnot found.\n"},
      {"tessik", "Tessik", "D", "Tessik: Datei:\n\nnicht gefunden.\n"},
      {"morvel", "Morvel", "GB", "Morvel: Parameter error.\n"},
      {"morvel", "Morvel", "D", "Morvel: Parameter fehler.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.language);
    TempDir d;
    d.write("ZVK.INI", std::string("[PREFERENCES]\r\nLANGUAGE=") + c.language + "\r\n");
    // The terminal: a pseudo-terminal whose other side the test reads.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    std::vector<std::string> env = housetest::OwnDesktop::Environment(desk.Name());
    const std::string runtime = d.path() + "/run";  // Qt's runtime folder, its own (mode 0700)
    ::mkdir(runtime.c_str(), 0700);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    const pid_t pid = housetest::OwnDesktop::Spawn(
        {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", d.path(), std::string(ZVK_PROGRAM_DIR) + "/" + c.tool},
        terminal, 2, env);
    ::close(terminal);
    ASSERT_GT(pid, 0);
    const std::string id = desk.FindWindow({"--name", std::string("^") + c.caption + "$"});
    EXPECT_FALSE(id.empty()) << "no box";
    EXPECT_FALSE(housetest::OwnDesktop::WaitEnd(pid, std::chrono::seconds(0))) << "ended without waiting for OK";
    if (std::string(c.tool) == "tessik" && std::string(c.language) == "GB") {
      QDir().mkpath(ZVK_ARTIFACT_DIR);
      desk.Tool({"import", "-window", "root", std::string(ZVK_ARTIFACT_DIR) + "/tessik-desktop.png"});
    }
    int status = 0;
    const bool ended = !id.empty() && desk.PressUntilEnd(id, "Return", pid, &status);
    if (!ended && !housetest::OwnDesktop::WaitEnd(pid, std::chrono::seconds(5), &status)) {
      ::kill(pid, SIGKILL);
      housetest::OwnDesktop::WaitEnd(pid, std::chrono::seconds(10));
      ADD_FAILURE() << "OK did not end the program";
    }
    // What the terminal shows, without the carriage returns the terminal adds.
    std::string line;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[256];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) line.append(buf, static_cast<std::size_t>(n));
    ::close(master);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    EXPECT_EQ(line, c.line);
  }
}

}  // namespace
