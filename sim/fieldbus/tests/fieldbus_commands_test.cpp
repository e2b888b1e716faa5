// The "$FC" and "$FN" commands of the simulated fieldbus driver, run through the interpreter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "sim/controller.h"
#include "sim/fieldbus_bus.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the fieldbus count and walk commands through a started controller and checks the replies,
// with participants and driver set by options. Make has to come first in a test, since it starts
// the controller and fetches the bus object that the command handlers share, through which a test
// can set faults while the controller runs.
class FieldbusCommandsTest : public ::testing::Test {
 protected:
  ~FieldbusCommandsTest() override {
    controller.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Make(std::map<std::string, std::string> ext) {
    sim::Options o;
    o.drivesRoot = root;
    o.tftpPort = 0;
    o.extensions = std::move(ext);
    controller = std::make_unique<sim::Controller>(o);
    std::string error;
    ASSERT_TRUE(controller->Start(&error)) << error;
    bus = sim::FieldbusBusOf(*controller);
    ASSERT_TRUE(bus);
  }
  sim::Reply Run(const std::string& command) { return controller->Execute(sim::Transport::Serial, command); }
  std::string Ok(const std::string& command) {
    const auto r = Run(command);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << command << ": " << r.text;
    return r.text;
  }

  fs::path root = zvktest::ScratchDir("sim-fb-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_");
  std::unique_ptr<sim::Controller> controller;
  std::shared_ptr<sim::FieldbusBus> bus;
};

TEST_F(FieldbusCommandsTest, CountAndWalk) {
  // The last two entries are not four decimal numbers, so they are dropped and the count is 2.
  Make({{"fb.participants", "5:33:8:2,12:65:1:1,bad,7:x:1:1"}});
  EXPECT_EQ(Ok("$FC"), "2");
  EXPECT_EQ(Ok("$FN"), "FN 5 33 8 2");
  EXPECT_EQ(Ok("$FN"), "FN 12 65 1 1");
  EXPECT_EQ(Ok("$FN"), "FN 5 33 8 2");  // round again
  EXPECT_EQ(Ok("$FC"), "2");
  EXPECT_EQ(Ok("$fn"), "FN 5 33 8 2");  // the count starts the walk again
}

TEST_F(FieldbusCommandsTest, DefaultsAndFaults) {
  Make({});
  EXPECT_EQ(Ok("$FC"), "1");
  EXPECT_EQ(Ok("$FN"), "FN 1 1 1 1");
  {
    // The handlers lock this same mutex, so the block must end before the next command or that
    // command would wait forever.
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->countOverride = 100;
    bus->silentNext = 1;
    bus->shortNext = 1;
  }
  EXPECT_EQ(Ok("$FC"), "100");
  // The silent fault is checked first and uses up neither the short reply nor a step of the walk,
  // so the shortened reply comes on the second call.
  EXPECT_EQ(Run("$FN").kind, sim::Reply::Kind::Silent);
  EXPECT_EQ(Ok("$FN"), "FN 1 1 1");
  EXPECT_EQ(Ok("$FN"), "FN 1 1 1 1");
}

TEST_F(FieldbusCommandsTest, WithoutDriverOrParticipants) {
  Make({{"fb.driver", "0"}});
  EXPECT_EQ(Run("$FC").kind, sim::Reply::Kind::Error);
  EXPECT_EQ(Run("$FN").kind, sim::Reply::Kind::Error);
  // Make builds the new controller before the assignment frees the old one; resetting here keeps
  // the two from existing together.
  controller.reset();
  Make({{"fb.participants", ""}});
  EXPECT_EQ(Ok("$FC"), "0");
  EXPECT_EQ(Run("$FN").kind, sim::Reply::Kind::Error);
}

}  // namespace
