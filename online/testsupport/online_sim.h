// What the online tests share: a simulated controller on a loopback address of its own reached
// through Kobalink, a window on the test's thread that collects what a worker posts, and the
// sample project Demo made by the make.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plat/messages.h"
#include "raw_client.h"
#include "sim/controller.h"

namespace onlinetest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const fs::path& p);
// Makes the folder when missing.
void Write(const fs::path& p, const std::string& bytes);

// The two links a window reaches the controller by: the network, and a serial line (a pty
// whose replies come behind the CR LF of the echo, as a controller's COM port gives them).
enum class Link { Udp, Pty };
inline const auto kBothLinks = ::testing::Values(Link::Udp, Link::Pty);
std::string LinkName(const ::testing::TestParamInfo<Link>& info);

// A controller with fresh drives on 127.7.R.host; moves to another block when the address is
// taken. Over a pty it serves the line at full speed on the port "COM<host>". Tests check
// `started` (with `error`) before they use it.
struct Sim : simtest::SimFixture {
  explicit Sim(int host, sim::Options o = {}, Link link = Link::Udp);
  ~Sim();
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;
  // RUN and STOP answered without a program, for tests whose run file is only bytes that fill
  // the controller's memory (the scan would refuse to run it).
  void RunWithoutProgram();
  // The connection text of the link, as the settings give it to the windows.
  std::string Connection() const;
  fs::path Drive(const std::string& rel) const { return drives / rel; }
  std::string comPort;  // empty over UDP
};

// A window target on the test's thread: notes the end (WM_COMMAND IDCANCEL), the progress and
// the status posts, and pumps the queue Kobalink needs on the thread that loaded it.
struct Window {
  explicit Window(const char* statusMessage = "ZVK4DownloadMsgWhatName");
  ~Window();
  bool PumpUntilEnded(std::chrono::seconds limit = 60s);
  plat::HWND hwnd = 0;
  unsigned statusMsg = 0;
  bool ended = false;
  int oks = 0;  // WM_COMMAND IDOK (the make reporting back)
  std::vector<int> progress;
  int statusPosts = 0;
};

// A program folder, a projects folder and the project Demo (QXW, three statement-list programs)
// open in the project model; the build's lines are collected.
class MadeProject : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A statement-list module: kind 0 program, 1 CMP, 2 CFM (core's module kinds).
  void AddModule(int number, const std::string& source, int kind = 0);
  // Runs the make, waits for it and checks that it made the run file.
  void Make();
  // Downloads the open project as the download window does; checks that it completes.
  void Download(const std::string& connection);
  std::string Transcript();
  // The controller the project downloads to: a QXW without a project that serves CI on port 0.
  static sim::Options Controller();

  fs::path root, prog;
  std::string folder;
  std::map<int, std::string> sources;
  std::mutex mutex;
  std::string transcript;
};

// The texts of a run, joined for a failure message.
std::string Joined(const std::vector<std::string>& lines);

}  // namespace onlinetest
