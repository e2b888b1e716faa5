// The memory report: the loaded run file's size taken from the configured total.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/controller.h"

namespace fs = std::filesystem;

namespace {

struct Memory : ::testing::Test {
  void SetUp() override {
    char tmpl[] = "/tmp/zvk-simpanel-XXXXXX";
    // mkdtemp overwrites the X characters in place, so the template must be a writable array.
    root = mkdtemp(tmpl);
  }
  void TearDown() override {
    // The controller goes first, so it is gone before its drive directory is deleted.
    controller.reset();
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing.
    fs::remove_all(root, ec);
  }
  // Replaces the controller of the previous case. A failed ASSERT leaves only this method, not the
  // test that called it.
  void Make(std::map<std::string, std::string> ext, const std::string& runFile) {
    sim::Options o;
    o.drivesRoot = root;
    o.tftpPort = 0;
    o.identity.runFile = runFile;
    o.extensions = std::move(ext);
    controller = std::make_unique<sim::Controller>(o);
    std::string error;
    ASSERT_TRUE(controller->Start(&error)) << error;
  }
  sim::Reply Run(const std::string& c) { return controller->Execute(sim::Transport::Udp, c); }
  fs::path root;
  std::unique_ptr<sim::Controller> controller;
};

TEST_F(Memory, TheRunFileTakesItsSizeOfTheTotal) {
  fs::create_directories(root / "B");
  // The temporary stream closes at the end of this statement, so all 1000 bytes are in the file
  // before a controller asks for its size.
  std::ofstream(root / "B" / "PROJECT.RUN", std::ios::binary) << std::string(1000, 'x');
  struct Case {
    std::map<std::string, std::string> ext;
    const char* runFile;
    const char* reply;
  } cases[] = {
      {{}, "B:\\PROJECT.RUN", "=65536,1000,64536,"},
      {{{"panel.memory", "4096"}}, "B:\\PROJECT.RUN", "=4096,1000,3096,"},
      {{{"panel.memory", "600"}}, "B:\\PROJECT.RUN", "=600,600,0,"},  // never below nothing free
      {{}, "", "=65536,0,65536,"},                                     // no project
      {{}, "B:\\MISSING.RUN", "=65536,0,65536,"},
  };
  for (auto& c : cases) {
    Make(c.ext, c.runFile);
    auto r = Run("LM");
    EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << c.runFile;
    EXPECT_EQ(r.text, c.reply) << c.runFile;
  }
  // Runs against the controller left over from the last case.
  EXPECT_EQ(Run("LMX").kind, sim::Reply::Kind::Error);
}

}  // namespace
