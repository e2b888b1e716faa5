// Reading the actual fieldbus participants over the access library from the simulated
// controller on a pty.
#include <gtest/gtest.h>

#include "busconfig/interface_ci.h"
#include "fieldbus/main_state.h"
#include "fieldbus/online.h"
#include "plat/serial.h"
#include "raw_client.h"
#include "recorder.h"
#include "sim/fieldbus_bus.h"

namespace {

using namespace busconfig;

// Runs the real link and reader against a simulated controller. Make has to come first in a test,
// since it creates the pty and points COM1 at it, and the link opens COM1 only when a reading
// needs it.
class FieldbusSimTest : public ::testing::Test {
 protected:
  FieldbusSimTest() {
    texts.Assign({"Fehler \"Error\"", "CommError \"Comm\"", "TimeOut \"Time\"", "NoDriver \"Driver\"",
                  "SlaveAnz0 \"None\"", "SollGleichIst \"Equal\""});
  }
  // The COM1 override outlives the fixture object, so it is cleared here; a later test would
  // otherwise open a pty that is gone.
  ~FieldbusSimTest() override { plat::SetComDeviceForTesting("COM1", ""); }
  // The ASSERTs leave only this function, not the calling test, because gtest's fatal failures are
  // a plain return.
  void Make(std::map<std::string, std::string> ext) {
    sim::Options o;
    o.pty = true;
    // Has to equal the rate in the link's connection text, "COM1/38400/9000".
    o.baud = 38400;
    o.tftpPort = 0;
    o.extensions = std::move(ext);
    fixture = std::make_unique<simtest::SimFixture>(o);
    ASSERT_TRUE(fixture->started) << fixture->error;
    plat::SetComDeviceForTesting("COM1", fixture->controller->PtySlavePath());
    bus = sim::FieldbusBusOf(*fixture->controller);
    ASSERT_TRUE(bus);
  }
  // Joins the box texts with a semicolon after each, so one comparison checks their number, order
  // and wording: a single box gives "Comm;" and none gives an empty string.
  std::string Boxes() {
    std::string s;
    for (const auto& b : rec.boxes) s += b.text + ";";
    return s;
  }

  // The order of the members matters: messages refers to rec and texts, link to messages, and
  // reader to link. Destruction runs backwards, so reader and link go before the simulated
  // controller.
  bctest::Recorder rec;
  TextList texts;
  Messages messages{rec, texts};
  std::unique_ptr<simtest::SimFixture> fixture;
  std::shared_ptr<sim::FieldbusBus> bus;
  KobalinkLink link{std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", "COM1/38400/9000", messages};
  fieldbus::OnlineReader reader{link, messages};
  fieldbus::ActualTable actual{};
};

TEST_F(FieldbusSimTest, ReadsTheParticipantsOnTheBus) {
  Make({{"fb.participants", "5:33:8:2,12:65:1:1,99:200:16:16"}});
  ASSERT_TRUE(reader.ReadActualSlaves(actual)) << Boxes();
  EXPECT_TRUE(link.Exists());
  fieldbus::ActualTable expected{};
  const int rows[][4] = {{5, 33, 8, 2}, {12, 65, 1, 1}, {99, 200, 16, 16}};
  // A participant fills three bytes starting at its number times 3. Number 5 puts 33, 8 and 2 at
  // 15, 16 and 17, and 99 ends at 299.
  for (const auto& r : rows)
    for (int i = 0; i < 3; ++i) expected[static_cast<std::size_t>(r[0] * 3 + i)] = static_cast<std::uint8_t>(r[i + 1]);
  EXPECT_EQ(actual, expected);

  // A reply without its last word fails the reading and frees the link; the next one logs in again.
  {
    // The bus is shared with the running controller, so its fields are changed only under its
    // mutex. The inner block releases the lock before the next reading, which needs the controller
    // to answer.
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->shortNext = 1;
  }
  EXPECT_FALSE(reader.ReadActualSlaves(actual));
  EXPECT_EQ(Boxes(), "Comm;");
  EXPECT_FALSE(link.Exists());
  rec.boxes.clear();
  EXPECT_TRUE(reader.ReadActualSlaves(actual)) << Boxes();
}

TEST_F(FieldbusSimTest, FaultsOfTheDriver) {
  Make({{"fb.driver", "0"}});
  EXPECT_FALSE(reader.ReadActualSlaves(actual));
  EXPECT_EQ(Boxes(), "Driver;");
  // The first controller is taken down before Make builds another, and its box is cleared so the
  // next check sees only new ones.
  fixture.reset();
  rec.boxes.clear();

  Make({{"fb.participants", ""}});
  EXPECT_FALSE(reader.ReadActualSlaves(actual));
  EXPECT_EQ(Boxes(), "None;");
  rec.boxes.clear();
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    // A count of 100 is refused as a communication error, unlike the count of 0 above, which has
    // its own text.
    bus->countOverride = 100;
  }
  EXPECT_FALSE(reader.ReadActualSlaves(actual));
  EXPECT_EQ(Boxes(), "Comm;");
  rec.boxes.clear();
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->countOverride = 1;
    // With a reply held back the reading ends in the time-out text and gives the link up.
    bus->silentNext = 1;
  }
  EXPECT_FALSE(reader.ReadActualSlaves(actual));
  EXPECT_EQ(Boxes(), "Time;");
  EXPECT_FALSE(link.Exists());
}

// The main window's Compare against the bus: an empty table takes the bus over, a later
// deviation goes through the dialog, whose Transfer takes the actual entry.
TEST_F(FieldbusSimTest, CompareAndTakeOver) {
  Make({{"fb.participants", "5:33:8:2,12:65:1:1"}});
  struct Dialogs : fieldbus::MainDialogs {
    std::vector<int> shown;
    bool EditParticipant(int, std::string_view) override { return false; }
    void Deviations(fieldbus::CompareDialog& d) override {
      for (int k = 1; k <= d.Count(); ++k) {
        d.SetPosition(k);
        shown.push_back(d.Number());
      }
      // The loop above left the dialog on the last deviation, so it goes back to the first before
      // transferring.
      d.SetPosition(1);
      while (d.Transfer()) {
      }
    }
  } dialogs;
  bctest::ScratchDir dir;
  fieldbus::Configuration cfg(dir.Path(), messages, [] { return std::uint8_t{4}; });
  fieldbus::MainState state(cfg, reader, messages, dialogs);
  ASSERT_TRUE(state.Start({"1", "2", dir.Path(), "4", "COM1/38400/9000"}));
  cfg.types = {{33, 255, 255, "Compact"}, {65, 1, 1, "Drive"}, {2, 255, 255, "Plain"}};  // loading emptied it
  state.ShowConfiguration();
  // One answer is enough for the first Compare. The table is empty, so it asks to take the bus
  // over and does not open the dialog.
  rec.answers = {kIdYes};
  state.Compare();
  EXPECT_EQ(rec.boxes.size(), 1u) << Boxes();  // the take-over question only
  EXPECT_EQ(cfg.Code(5), 33);
  EXPECT_EQ(cfg.StoredEw(5), 8);
  EXPECT_EQ(cfg.Code(12), 65);
  EXPECT_TRUE(state.Modified());
  EXPECT_TRUE(dialogs.shown.empty());

  // Participant 12 leaves the bus and 40 comes; 5 is configured with other counts.
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->participants = {{5, 33, 8, 2}, {40, 2, 1, 1}};
  }
  // Counts 2 and 1 against 8 and 2 on the bus make participant 5 a deviation although its code is
  // the same.
  ASSERT_TRUE(cfg.WriteParticipant(5, 33, 2, 1, "feed"));
  rec.boxes.clear();
  state.Compare();
  // Each kind of deviation appears once, by rising number: 5 differs in its counts, 12 is only
  // configured and 40 is only on the bus.
  EXPECT_EQ(dialogs.shown, (std::vector<int>{5, 12, 40}));
  EXPECT_EQ(Boxes(), texts.TextOf("SollGleichIst") + ";");
  EXPECT_EQ(cfg.StoredEw(5), 8);
  // Transferring a participant that is missing on the bus removes it from the table, which reads
  // as code 0.
  EXPECT_EQ(cfg.Code(12), 0);
  EXPECT_EQ(cfg.Code(40), 2);
  // Participants 5 and 40 remain, so there is one row more than there are participants.
  EXPECT_EQ(state.ConfigRows().size(), 3u);
}

}  // namespace
