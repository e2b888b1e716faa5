/*
 * Talks to the simulated boot monitor through a pseudo-terminal, as a real serial client would,
 * and compares the text received with the mode the monitor reports. Each test starts its own
 * simulator with a shortened boot window, then moves it on with PowerCycle or typed commands. The
 * waits are chosen around the monitor's own delays of 300 and 500 ms.
 */
#include "sim/bootmon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "plat/serial.h"
#include "raw_client.h"
#include "sim/controller.h"

using namespace std::chrono_literals;

namespace {

class BootMonitorTest : public ::testing::Test {
 protected:
  void StartSim(std::map<std::string, std::string> ext) {
    sim::Options o;
    o.pty = true;
    o.extensions = std::move(ext);
    o.extensions["bootmon"] = "";
    o.extensions["bootmon.window"] = "300";
    sim_ = std::make_unique<simtest::SimFixture>(o);
    ASSERT_TRUE(sim_->started) << sim_->error;
    mon_ = sim::BootMonitorOfForTesting(*sim_->controller);
    ASSERT_NE(mon_, nullptr);
    ASSERT_TRUE(line_.Open(sim_->controller->PtySlavePath(), 9600)) << line_.Error();
  }
  // Closes the client's end while the simulator behind it still exists.
  void TearDown() override { line_.Close(); }

  std::string ReadUntil(const std::string& text, std::chrono::milliseconds limit = 3000ms) {
    return simtest::ReadUntil(line_, text, limit);
  }

  std::unique_ptr<simtest::SimFixture> sim_;
  sim::BootMonitor* mon_ = nullptr;
  plat::SerialPort line_;
};

TEST_F(BootMonitorTest, CtrlCInTheBootWindowReachesTheMonitorWhichReorganisesAndReboots) {
  StartSim({});
  EXPECT_EQ(mon_->GetMode(), sim::BootMonitor::Mode::Firmware);
  mon_->PowerCycle();
  // Has to arrive within the 300 ms window opened by PowerCycle; later the firmware would be
  // running and ignore it.
  line_.Write("\x03");
  EXPECT_NE(ReadUntil("A>").find("A>"), std::string::npos);
  EXPECT_EQ(mon_->GetMode(), sim::BootMonitor::Mode::Monitor);
  line_.Write("y\r");
  EXPECT_NE(ReadUntil("A>").find("A>"), std::string::npos);
  line_.Write("chkffs /p\r");
  // The reply comes at its due time, well inside the second the tool gives the reorganisation; a
  // clock read here would measure the machine's load, not the monitor.
  EXPECT_NE(ReadUntil("preparation done", 2000ms).find("preparation done"), std::string::npos);
  EXPECT_EQ(mon_->Reorganisations(), 1u);
  line_.Write("reboot\r");
  // The firmware is back after a moment and answers the probe with its banner.
  std::string got;
  // Bytes sent during the 500 ms reboot are dropped, so the probe is repeated, up to 30 times with
  // 100 ms each. The text accumulates in case the banner arrives in pieces.
  for (int i = 0; i < 30 && got.find("TARVO") == std::string::npos; ++i) {
    line_.Write("\x14\r");
    got += ReadUntil("TARVO", 100ms);
  }
  EXPECT_NE(got.find("TARVO"), std::string::npos);
  EXPECT_EQ(mon_->GetMode(), sim::BootMonitor::Mode::Firmware);
}

TEST_F(BootMonitorTest, FirmwareRestartsIntoTheBootWindowAndRunsOnWhenNobodyStopsIt) {
  StartSim({});
  line_.Write("\x14\r");
  EXPECT_NE(ReadUntil("TARVO").find("TARVO"), std::string::npos);
  line_.Write("l_boot\r");
  // Leaves about 200 of the 300 ms window, so the mode can still be seen before it runs out.
  simtest::ReadFor(line_, 100ms);
  EXPECT_EQ(mon_->GetMode(), sim::BootMonitor::Mode::BootWindow);
  EXPECT_NE(ReadUntil("TARVO").find("TARVO"), std::string::npos);
  // The mode changes before the banner is sent, so having read the banner makes this check free of
  // a race.
  EXPECT_EQ(mon_->GetMode(), sim::BootMonitor::Mode::Firmware);
}

TEST_F(BootMonitorTest, FailureKnobsWithholdTheReorganisationAndTheRestart) {
  StartSim({{"bootmon.chkffs", "fail"}, {"bootmon.restart", "none"}});
  mon_->PowerCycle();
  line_.Write("\x03");
  ReadUntil("A>");
  line_.Write("chkffs /p\r");
  // The failure reply also ends with the prompt, which marks it as complete.
  const std::string got = ReadUntil("A>", 2000ms);
  EXPECT_EQ(got.find("preparation done"), std::string::npos) << got;
  EXPECT_EQ(mon_->Reorganisations(), 0u);
  line_.Write("reboot\r");
  // Outlasts the 500 ms reboot, so silence afterwards means Dead and not a restart still under
  // way.
  simtest::ReadFor(line_, 800ms);
  line_.Write("\x14\r");
  EXPECT_EQ(ReadUntil("TARVO", 500ms).find("TARVO"), std::string::npos);
  EXPECT_EQ(mon_->GetMode(), sim::BootMonitor::Mode::Dead);
}

}  // namespace
