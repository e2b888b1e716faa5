// The string driver's commands: count, read, write, and a controller without the driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "sim/controller.h"

namespace {

// Each test gets its own controller on a fresh temporary directory. Commands go straight to
// Execute, so no datagram is sent and the reply carries no echo.
struct StringDriver : ::testing::Test {
  void TearDown() override {
    // The controller goes first, so it no longer exists when its drives directory is deleted.
    controller.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void Make(std::map<std::string, std::string> ext) {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/zvk-simstrings-XXXXXX";
    root = mkdtemp(tmpl);
    sim::Options o;
    o.drivesRoot = root;
    o.tftpPort = 0;
    o.extensions = std::move(ext);
    controller = std::make_unique<sim::Controller>(o);
    std::string error;
    ASSERT_TRUE(controller->Start(&error)) << error;
  }
  sim::Reply Run(const std::string& c) { return controller->Execute(sim::Transport::Udp, c); }
  std::filesystem::path root;
  std::unique_ptr<sim::Controller> controller;
};

TEST_F(StringDriver, CountReadAndWrite) {
  Make({{"strings.count", "3"}});
  // The cases share one controller and run in order: "!3D2" reads back what "!3M2" wrote, with the
  // semicolon and CR intact. With three strings the valid indexes are 0 to 2, so 3 is the first
  // one refused.
  const struct {
    const char* command;
    const char* reply;  // nullptr: an error reply
  } kCases[] = {{"!3S", "=STRINGS3,"},       {"!3D0", "=''"},        {"!3M2=a;b\r", " "},  {"!3D2", "='a;b\r'"},
                {"!3D3", nullptr},           {"!3M3=x", nullptr},    {"!3Dx", nullptr},    {"!3M1", nullptr},
                {"!3D1x", nullptr},          {"!3Q1", nullptr},      {"!3M0=", " "},       {"!3D0", "=''"}};
  for (const auto& c : kCases) {
    const sim::Reply r = Run(c.command);
    if (c.reply) {
      EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << c.command;
      EXPECT_EQ(r.text, c.reply) << c.command;
    } else {
      EXPECT_EQ(r.kind, sim::Reply::Kind::Error) << c.command;
    }
  }
}

// These commands are all well formed and in range for the default 16 strings, so only the absent
// driver can make them fail.
TEST_F(StringDriver, WithoutTheDriverEveryCommandFails) {
  Make({{"strings.driver", "0"}});
  for (const char* c : {"!3S", "!3D0", "!3M0=x"}) EXPECT_EQ(Run(c).kind, sim::Reply::Kind::Error) << c;
}

}  // namespace
