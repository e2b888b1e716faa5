// One whole reset against the simulated boot monitor on a pseudo-terminal: about 12 s, because
// the tool floods Ctrl-C for 10 s as the real one does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "plat/serial.h"
#include "reset/reset_machine.h"
#include "reset/serial_line.h"
#include "sim/bootmon.h"
#include "sim/controller.h"
#include "tempdir.h"

TEST(ResetEndToEnd, PowerCycledControllerIsReorganisedAndRestarted) {
  TempDir drives;
  sim::Options o;
  o.pty = true;
  o.drivesRoot = drives.path();
  o.extensions["bootmon"] = "";
  sim::Controller controller(o);
  std::string error;
  ASSERT_TRUE(controller.Start(&error)) << error;
  sim::BootMonitor* monitor = sim::BootMonitorOfForTesting(controller);
  ASSERT_NE(monitor, nullptr);
  plat::SetComDeviceForTesting("COM9", controller.PtySlavePath());

  std::unique_ptr<reset::Line> line = reset::MakeSerialLine();
  reset::ResetMachine m(*line, reset::Language::English);
  m.SelectPort(9);
  const auto start = std::chrono::steady_clock::now();
  bool cycled = false;
  while (m.State() < 71 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    m.Tick();
    // The user switches the controller off and on once the tool floods the line.
    if (!cycled && m.State() == 11) {
      monitor->PowerCycle();
      cycled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m.Interval()));
  }
  EXPECT_EQ(m.State(), 71) << m.StatusText();
  EXPECT_TRUE(m.Succeeded());
  EXPECT_EQ(m.StatusText(), "QXW reset O.K.");
  EXPECT_EQ(monitor->Reorganisations(), 1u);
  EXPECT_EQ(monitor->GetMode(), sim::BootMonitor::Mode::Firmware);
  plat::SetComDeviceForTesting("COM9", "");
  line.reset();
  controller.Stop();
}
