// The two programs as started from ZVK: a second copy for the same user ends at once while the
// first holds the guard, and starts when it is free.
#include <gtest/gtest.h>
#include <signal.h>

#include <QMargins>
#include <QRect>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "own_desktop.h"
#include "plat/instance.h"
#include "plat/process.h"
#include "recorder.h"

namespace {

bool EndsWithin(plat::ProcessResult& r, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!plat::PollProcess(r)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(Programs, OneCopyAtATime) {
  bctest::ScratchDir runtime, project;
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const char* program : {"dorvane", "valkorn"}) {
    const std::vector<std::string> argv{std::string(ZVK_PROGRAM_DIR) + "/" + program, "1", "2", project.Path(), "4",
                                        "COM1/9600/9000"};
    {
      plat::SingleInstance first;
      ASSERT_TRUE(first.Claim(program));
      plat::ProcessResult second = plat::RunProcess(argv, false);
      ASSERT_TRUE(second.started) << program;
      ASSERT_TRUE(EndsWithin(second, std::chrono::seconds(10))) << program;
      EXPECT_TRUE(second.exited) << program;
      EXPECT_EQ(second.exitCode, 0) << program;
    }
    // Free again: the program starts and keeps running until it is told to end.
    plat::ProcessResult run = plat::RunProcess(argv, false);
    ASSERT_TRUE(run.started) << program;
    EXPECT_FALSE(EndsWithin(run, std::chrono::milliseconds(1500))) << program << " ended " << run.exitCode;
    if (run.pid > 0) ::kill(run.pid, SIGTERM);
    plat::WaitProcess(run);
  }
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

namespace {

struct Window {
  QRect client;
  QMargins frame;
  QRect Frame() const { return client.marginsAdded(frame); }
};

int Field(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? INT_MIN : std::atoi(text.c_str() + at + label.size());
}

Window Geometry(const housetest::OwnDesktop& desk, const std::string& id) {
  const std::string info = desk.Tool({"xwininfo", "-id", id});
  const std::string extents = desk.Tool({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
  int l = 0, r = 0, t = 0, b = 0;
  const std::size_t eq = extents.find('=');
  if (eq != std::string::npos) std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &l, &r, &t, &b);
  return {QRect(Field(info, "Absolute upper-left X:"), Field(info, "Absolute upper-left Y:"), Field(info, "Width:"),
                Field(info, "Height:")),
          QMargins(l, t, r, b)};
}

std::string IniValue(const std::string& file, const std::string& key) {
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "none";
}

// One start of a configurator on the desktop, closed again with the window manager's Close (what
// the title bar's close button sends). The window is where `expected` says once it has been
// placed: the test waits for that (an empty rect: where it stands after its first exposure).
class Start {
 public:
  Start(const housetest::OwnDesktop& desk, const std::string& program, const std::string& project)
      : desk_(desk) {
    pid_ = housetest::OwnDesktop::Spawn({program, "1", "2", project, "4", "COM1/9600/9000"}, -1, 1,
                                        housetest::OwnDesktop::Environment(desk.Name()));
    id_ = desk.FindWindow({"--pid", std::to_string(pid_), "--class", "."});
  }
  ~Start() {
    if (pid_ > 0 && !housetest::OwnDesktop::WaitEnd(pid_, std::chrono::seconds(0))) {
      ::kill(pid_, SIGKILL);
      housetest::OwnDesktop::WaitEnd(pid_, std::chrono::seconds(10));
    }
  }
  const std::string& Id() const { return id_; }
  // The window once its client stands at the place (the window manager moves it there after the
  // program's request), at most ten seconds.
  Window At(const QPoint& place) const {
    Window w = Geometry(desk_, id_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w.client.topLeft() != place && std::chrono::steady_clock::now() < until) {
      desk_.Tool({"xdotool", "sleep", "0.05"});
      w = Geometry(desk_, id_);
    }
    return w;
  }
  bool Close() {
    int status = 0;
    const bool ended = desk_.PressUntilEnd(id_, "alt+F4", pid_, &status);
    if (ended) pid_ = -1;
    return ended && WIFEXITED(status);
  }

 private:
  const housetest::OwnDesktop& desk_;
  pid_t pid_ = -1;
  std::string id_;
};

// Under a window manager each start opens the window where the last one was closed, however many
// starts; a stored place that would put the title bar off the screen opens it on the screen.
TEST(Programs, ComeBackWhereTheyWereClosedUnderAWindowManager) {
  housetest::OwnDesktop desk;
  if (desk.Name().empty()) GTEST_SKIP() << desk.Why();
  bctest::ScratchDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  const QRect screen(0, 0, 1600, 1000);
  struct Program {
    const char* name;
    const char* key;
  } const programs[] = {{"dorvane", "ASMainForm"}, {"valkorn", "FBMainForm"}};
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    bctest::ScratchDir folder, project;
    namespace fs = std::filesystem;
    // A program folder of its own: the settings file lies beside the program.
    fs::copy_file(std::string(ZVK_PROGRAM_DIR) + "/" + p.name, folder.File(p.name));
    for (const auto& e : fs::directory_iterator(ZVK_PROGRAM_DIR)) {
      const std::string n = e.path().filename().string();
      if (n.ends_with(".so") || n.ends_with(".INP") || n == "FBTYP.ZVK") fs::create_symlink(e.path(), folder.File(n));
    }
    const std::string program = folder.File(p.name), ini = folder.File("ZVK.INI"), key = p.key;
    const auto stored = [&] {
      return QPoint(std::atoi(IniValue(ini, key + "_LEFT").c_str()), std::atoi(IniValue(ini, key + "_TOP").c_str()));
    };

    // First start: the frame in the middle of the screen.
    QRect first;
    {
      Start s(desk, program, project.Path());
      ASSERT_FALSE(s.Id().empty());
      Window w = Geometry(desk, s.Id());
      const QSize framed = w.client.size().grownBy(w.frame);
      w = s.At(QPoint((screen.width() - framed.width()) / 2 + w.frame.left(),
                      (screen.height() - framed.height()) / 2 + w.frame.top()));
      EXPECT_GT(w.frame.top(), 0) << "no frame: the window manager did not manage the window";
      EXPECT_LE(std::abs(w.Frame().center().y() - screen.center().y()), 1) << w.Frame().y();
      EXPECT_LE(std::abs(w.Frame().center().x() - screen.center().x()), 1) << w.Frame().x();
      first = w.client;
      ASSERT_TRUE(s.Close());
      EXPECT_EQ(stored(), first.topLeft());
      EXPECT_EQ(IniValue(ini, key + "_WIDTH"), std::to_string(first.width()));
      EXPECT_EQ(IniValue(ini, key + "_HEIGHT"), std::to_string(first.height()));
    }
    // Three more starts: where it was, every time.
    for (int n = 2; n <= 4; ++n) {
      Start s(desk, program, project.Path());
      ASSERT_FALSE(s.Id().empty());
      const Window w = s.At(first.topLeft());
      EXPECT_EQ(w.client, first) << "start " << n;
      if (n == 4) {
        std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
        const std::string shot = std::string(ZVK_ARTIFACT_DIR) + "/" + (std::string(p.name) == "dorvane" ? "dorvane" : "valkorn") + "-restarted.png";
        int code = -1;
        desk.Tool({"import", "-window", "root", shot}, &code);
        EXPECT_EQ(code, 0) << shot;
      }
      ASSERT_TRUE(s.Close());
      EXPECT_EQ(stored(), first.topLeft()) << "start " << n;
    }

    // Stored places that would leave the title bar off the screen.
    struct Case {
      int top, left;
      QPoint frame;  // the frame's top-left corner as it opens (-1: the stored left, framed)
    } const cases[] = {{5, 5, {4, 0}}, {0, 0, {0, 0}}, {-500, -500, {0, 0}}, {5000, 5000, {-1, -1}}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.top) + "/" + std::to_string(c.left));
      std::ofstream(ini, std::ios::binary) << "[" << (std::string(p.name) == "dorvane" ? "ASi_Config" : "FB_Config")
                                           << "]\r\n" << key << "_TOP=" << c.top << "\r\n" << key << "_LEFT=" << c.left
                                           << "\r\n" << key << "_WIDTH=" << first.width() << "\r\n" << key
                                           << "_HEIGHT=" << first.height() << "\r\n";
      Start s(desk, program, project.Path());
      ASSERT_FALSE(s.Id().empty());
      Window w = Geometry(desk, s.Id());
      const QPoint frameAt = c.frame.x() >= 0 ? c.frame
                                              : QPoint(screen.right() - w.Frame().width() + 1,
                                                       screen.bottom() - w.Frame().height() + 1);
      w = s.At(frameAt + QPoint(w.frame.left(), w.frame.top()));
      EXPECT_EQ(w.Frame().topLeft(), frameAt);
      EXPECT_TRUE(screen.contains(w.Frame())) << w.Frame().x() << "," << w.Frame().y();
      ASSERT_TRUE(s.Close());
    }

    // A stored size larger than the screen opens fitted to it, title bar and all.
    std::ofstream(ini, std::ios::binary) << "[" << (std::string(p.name) == "dorvane" ? "ASi_Config" : "FB_Config")
                                         << "]\r\n" << key << "_TOP=100\r\n" << key << "_LEFT=100\r\n" << key
                                         << "_WIDTH=3000\r\n" << key << "_HEIGHT=2000\r\n";
    {
      Start s(desk, program, project.Path());
      ASSERT_FALSE(s.Id().empty());
      Window w = Geometry(desk, s.Id());
      w = s.At(QPoint(w.frame.left(), w.frame.top()));
      EXPECT_EQ(w.Frame(), screen) << w.Frame().width() << "x" << w.Frame().height();
      ASSERT_TRUE(s.Close());
      EXPECT_EQ(IniValue(ini, key + "_WIDTH"), std::to_string(w.client.width()));
    }

    // Maximised (a double click on the title bar) and closed so: the next start opens where and
    // as large as the window was before.
    std::ofstream(ini, std::ios::binary) << "[" << (std::string(p.name) == "dorvane" ? "ASi_Config" : "FB_Config")
                                         << "]\r\n" << key << "_TOP=" << first.top() << "\r\n" << key
                                         << "_LEFT=" << first.left() << "\r\n" << key << "_WIDTH=" << first.width()
                                         << "\r\n" << key << "_HEIGHT=" << first.height() << "\r\n";
    {
      Start s(desk, program, project.Path());
      ASSERT_FALSE(s.Id().empty());
      const Window before = s.At(first.topLeft());
      ASSERT_EQ(before.client, first);
      const QPoint title = before.client.topLeft() + QPoint(before.client.width() / 2, -before.frame.top() / 2);
      desk.Tool({"xdotool", "mousemove", std::to_string(title.x()), std::to_string(title.y()), "click", "--repeat",
                 "2", "--delay", "80", "1"});
      Window w = Geometry(desk, s.Id());
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (w.client.width() < screen.width() - w.frame.left() - w.frame.right() &&
             std::chrono::steady_clock::now() < until) {
        desk.Tool({"xdotool", "sleep", "0.05"});
        w = Geometry(desk, s.Id());
      }
      ASSERT_NE(desk.Tool({"xprop", "-id", s.Id(), "_NET_WM_STATE"}).find("MAXIMIZED_HORZ"), std::string::npos);
      ASSERT_TRUE(s.Close());
      EXPECT_EQ(stored(), first.topLeft());
      EXPECT_EQ(IniValue(ini, key + "_WIDTH"), std::to_string(first.width()));
      EXPECT_EQ(IniValue(ini, key + "_HEIGHT"), std::to_string(first.height()));
    }
    {
      Start s(desk, program, project.Path());
      ASSERT_FALSE(s.Id().empty());
      EXPECT_EQ(s.At(first.topLeft()).client, first);
      ASSERT_TRUE(s.Close());
    }
  }
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
