// The "!7" commands of the simulated AS-Interface driver, run through the interpreter.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "sim/asi_bus.h"
#include "sim/controller.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class AsiCommandsTest : public ::testing::Test {
 protected:
  // Destroys the controller before removing the folder it uses as its drives root. The error_code
  // overload keeps a failed removal from throwing out of the destructor.
  ~AsiCommandsTest() override {
    controller.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Returns void because ASSERT_TRUE may only be used in functions that do. Each test calls it
  // once before any command, since controller and bus are null until then.
  void Make(std::map<std::string, std::string> ext) {
    sim::Options o;
    o.drivesRoot = root;
    o.tftpPort = 0;
    o.extensions = std::move(ext);
    controller = std::make_unique<sim::Controller>(o);
    std::string error;
    ASSERT_TRUE(controller->Start(&error)) << error;
    bus = sim::AsiBusOfForTesting(*controller);
    ASSERT_TRUE(bus);
  }
  sim::Reply Run(const std::string& command) { return controller->Execute(sim::Transport::Serial, command); }
  std::string Ok(const std::string& command) {
    const auto r = Run(command);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << command << ": " << r.text;
    return r.text;
  }
  // True only for an error reply. A text such as "MASTER UNKNOWN!" does not count as refused.
  bool Refused(const std::string& command) { return Run(command).kind == sim::Reply::Kind::Error; }

  fs::path root = zvktest::ScratchDir("sim-asi-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_");
  std::unique_ptr<sim::Controller> controller;
  std::shared_ptr<sim::AsiBus> bus;
};

TEST_F(AsiCommandsTest, SelectionAndHard) {
  // The digits "13" fit modules 1 and 3, so 02 names an empty place and 05 lies beyond the four
  // modules; both get the same text.
  Make({{"asi.modules", "13"}});
  EXPECT_TRUE(Refused("!7DOUF"));  // no module selected yet
  EXPECT_EQ(Ok("!7MMA=02"), "MASTER UNKNOWN!");
  EXPECT_EQ(Ok("!7MMA=05"), "MASTER UNKNOWN!");
  EXPECT_EQ(Ok("!7MMA=03"), "OK");
  EXPECT_EQ(Ok("!7DHARD"), "1");
  Ok("!7MHARD=0");
  EXPECT_EQ(Ok("!7dhard"), "0");
  EXPECT_TRUE(Refused("!7MHARD=2"));
  EXPECT_TRUE(Refused("!7XYZ"));
  EXPECT_EQ(Ok("!7DOUF"), "00");
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->busyReads = 1;
    bus->flags = 0x40;
  }
  // One busy read is pending, so 0x80 joins the stored 0x40 and gives C0. The next read shows 40
  // because the count has run out.
  EXPECT_EQ(Ok("!7DOUF"), "C0");
  EXPECT_EQ(Ok("!7DOUF"), "40");
}

TEST_F(AsiCommandsTest, NoDriver) {
  Make({{"asi.driver", "0"}});
  EXPECT_TRUE(Refused("!7MMA=01"));
  EXPECT_TRUE(Refused("!7DLES"));
}

TEST_F(AsiCommandsTest, SlaveListAddressChangeAndData) {
  Make({{"asi.slaves1", "0:8:2,1:7:1,1F:E:F,bad,22:1:1"}});
  Ok("!7MMA=01");
  const std::string list = Ok("!7DLES");
  // Two digits for each of the 32 addresses, IO code then ID code, plus two for the check sum: 32
  // * 2 + 2 = 66.
  ASSERT_EQ(list.size(), 66u);
  EXPECT_EQ(list.substr(0, 4), "8271");
  EXPECT_EQ(list.substr(62, 2), "EF");
  EXPECT_EQ(list.substr(4, 2), "FF");
  // Exactly 29 empty places also proves that "bad" and "22:1:1" (0x22 is above 31) added no slave.
  EXPECT_EQ(list.substr(64), "C5");  // 0x82 + 0x71 + 0xEF + 29 * 0xFF, modulo 256

  EXPECT_TRUE(Refused("!7MSA=00,05"));  // not in program mode
  Ok("!7MPM=1");
  EXPECT_TRUE(Refused("!7MSA=00,01"));  // target taken
  EXPECT_TRUE(Refused("!7MSA=04,05"));  // no slave at the source
  Ok("!7MSA=00,05");
  Ok("!7MPM=0");
  EXPECT_EQ(Ok("!7DLES").substr(0, 2), "FF");
  // Address 5 starts at digit 5 * 2 = 10.
  EXPECT_EQ(Ok("!7DLES").substr(10, 2), "82");
  EXPECT_EQ(bus->addressChanges, std::vector<std::string>{"00,05"});

  EXPECT_EQ(Ok("!7DS02"), "FF");
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->modules[0].slaves[1].inputs = 0x9;
  }
  Ok("!7MA=01,0C");
  // IO code 7, ID code 1, outputs 0C, inputs 9.
  EXPECT_EQ(Ok("!7DS01"), "710C9");
  EXPECT_EQ(bus->modules[0].slaves[1].outputs, 0x0C);
  EXPECT_TRUE(Refused("!7MA=01,10"));
  // Addresses are hexadecimal: 0x20 is 32, one past the last.
  EXPECT_TRUE(Refused("!7DS20"));
}

}  // namespace
