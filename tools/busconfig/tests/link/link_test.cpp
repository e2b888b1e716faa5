// The configurators' link over the access library, and the AS-Interface sequences through it
// against the simulated controller on a pty.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "asi/dialogs.h"
#include "asi/master.h"
#include "busconfig/interface_ci.h"
#include "plat/serial.h"
#include "raw_client.h"
#include "recorder.h"
#include "sim/asi_bus.h"

namespace {

using namespace busconfig;
using namespace std::chrono_literals;

const std::string kLibrary = std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so";

TEST(ConnectionText, FromParameterFive) {
  const std::pair<const char*, const char*> cases[] = {
      {"COM1/9600/9000", "COM1 9600"},    {"com1/9600/9000", "COM1 9600"}, {"COM2/57600/9000", "COM2 "},
      {"TCPIP/10.0.0.5/9000", " "},       {"COM2/38400/9000", "COM2 38400"}, {"COM10/9600/9000", " 9600"},
      {"COM1/19200", "COM1 19200"},       {"", " "},                        {"COM3/4800/9000", " 4800"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ConnectionText(in), out) << in;
}

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    texts.Assign({"Fehler \"Error\"", "Hinweis \"Note\"", "NoDll \"No library\"", "FormatDll \"Bad library\"",
                  "ComOpenError \"Port\"", "LoginError \"Login\""});
  }
  bctest::Recorder rec;
  TextList texts;
  Messages messages{rec, texts};
};

TEST_F(LinkTest, CreateFailuresAreShownAndLeaveNoLink) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string(ZVK_PROGRAM_DIR) + "/NoSuchKobalink.so", "No library"},
      {std::string(ZVK_PROGRAM_DIR) + "/libplat.so", "Bad library"},  // a library without the exports
      {kLibrary, "Port"},                                              // TCPIP gives " "
  };
  for (const auto& [path, text] : cases) {
    rec.boxes.clear();
    KobalinkLink link(path, "TCPIP/127.0.0.1/9000", messages);
    EXPECT_FALSE(link.Connect(1)) << path;
    EXPECT_FALSE(link.Exists());
    ASSERT_EQ(rec.boxes.size(), 1u) << path;
    EXPECT_EQ(rec.boxes[0].caption, "Error");
    // A library that cannot be loaded is named with the reason.
    if (text == "No library") {
      EXPECT_EQ(rec.boxes[0].text, "No library\n\n'" + path + "': it could not be loaded (cannot open shared object file: "
                                   "No such file or directory).");
    } else {
      EXPECT_EQ(rec.boxes[0].text, text);
    }
    std::string reply;
    EXPECT_EQ(link.Command("S", reply), kStatusDead);
  }
}

// A controller with its AS-Interface bus on a pty that COM1 names.
class SimLinkTest : public LinkTest {
 protected:
  void Make(std::map<std::string, std::string> ext) {
    sim::Options o;
    o.pty = true;
    o.baud = 38400;
    o.tftpPort = 0;
    o.extensions = std::move(ext);
    fixture = std::make_unique<simtest::SimFixture>(o);
    ASSERT_TRUE(fixture->started) << fixture->error;
    plat::SetComDeviceForTesting("COM1", fixture->controller->PtySlavePath());
    bus = sim::AsiBusOfForTesting(*fixture->controller);
    ASSERT_TRUE(bus);
  }
  ~SimLinkTest() override { plat::SetComDeviceForTesting("COM1", ""); }

  std::unique_ptr<simtest::SimFixture> fixture;
  std::shared_ptr<sim::AsiBus> bus;
  bctest::ScratchDir dir;
  asi::Project project{dir.Path(), "P\\", messages};
  KobalinkLink link{kLibrary, "com1/38400/9000", messages};
  asi::Master master{link, project, messages};
};

TEST_F(SimLinkTest, ReadTheBusCompareAndMoveASlave) {
  Make({{"asi.modules", "12"}, {"asi.slaves2", "0:7:1,3:8:2,9:0:A"}, {"asi.hard", "1"}});
  project.selection.module = 2;
  ASSERT_TRUE(master.LoginSequence()) << (rec.boxes.empty() ? "" : rec.boxes[0].text);
  EXPECT_TRUE(rec.boxes.empty());
  EXPECT_NE(link.LoginResultText().find("TARVO XKJ"), std::string::npos);
  EXPECT_EQ(master.DetectedCount(), 3);
  EXPECT_EQ(master.HardFlagForTesting(), "1");
  EXPECT_EQ(bus->hard, '0');
  EXPECT_EQ(project.actual.io[3], 8);
  EXPECT_EQ(project.actual.id[9], 0xA);

  // Nominal: slave 3 as on the bus, slave 5 missing there, slave 9 not configured.
  project.nominal.Set(3, 8, 2, 15);
  project.nominal.Set(5, 1, 1, 15);
  asi::DeviationStepper deviations;
  deviations.Begin(project);
  EXPECT_EQ(deviations.Count(), 2);
  EXPECT_EQ(deviations.Address(), 5);
  asi::DeviationStepper::TransferAll(project);
  EXPECT_EQ(project.nominal, project.actual);

  // The new slave at address 0 moves to 5.
  master.SyncMasterStatus();
  ASSERT_TRUE(master.SetProgramMode(true));
  ASSERT_TRUE(master.SetSlaveAddress(0, 5));
  ASSERT_TRUE(master.SetProgramMode(false));
  ASSERT_TRUE(master.LoginSequence());
  EXPECT_TRUE(project.actual.Absent(0));
  EXPECT_EQ(project.actual.io[5], 7);
  EXPECT_EQ(bus->addressChanges, std::vector<std::string>{"00,05"});

  // Outputs reach the slave, inputs come back.
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->modules[1].slaves[5].inputs = 0x6;
  }
  EXPECT_EQ(master.ExchangeSlaveIO(5, 0x08), 0x6 * 256 + 7);
  EXPECT_EQ(bus->modules[1].slaves[5].outputs, 0x08);
  EXPECT_EQ(master.ExchangeSlaveIO(4, 0), -2);
  master.Shutdown();
  EXPECT_EQ(bus->hard, '1');
  EXPECT_FALSE(link.Exists());
  EXPECT_TRUE(rec.boxes.empty());
}

TEST_F(SimLinkTest, MasterUnknownAndNoDriver) {
  Make({{"asi.modules", "1"}});
  project.selection.module = 3;
  EXPECT_FALSE(master.LoginSequence());
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, "Modul_eaSelect");
  EXPECT_TRUE(link.Exists());
}

TEST_F(SimLinkTest, ALateReplyDoesNotAnswerTheNextCommand) {
  Make({});
  project.selection.module = 1;
  ASSERT_TRUE(master.LoginSequence());
  sim::Faults slow;
  slow.delay = 2600ms;
  fixture->controller->SetFaults(slow);
  std::string reply;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.Command("!7DHARD", reply), kStatusTimeout);
  EXPECT_EQ(reply, "  ");
  // It waited its time-out, and gave up before the late reply came (that one would have answered
  // it with kStatusOk); how much later it returned depends on the machine's load.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2000ms);
  fixture->controller->SetFaults({});
  // The late "!7DHARD" reply arrives while this command waits; it must not be taken for it.
  EXPECT_EQ(link.Command("!7DOUF", reply), kStatusOk);
  EXPECT_EQ(reply, "\n00");
  EXPECT_EQ(link.Command("!7DLES", reply), kStatusOk);
  EXPECT_EQ(reply.size(), 67u);
}

}  // namespace
