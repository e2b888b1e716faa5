// The online display's fieldbus commands: the slave walk, rescan and assign, the slaves' data
// words, and the operand commands of the same letters left as they were.
#include <gtest/gtest.h>

#include "raw_client.h"
#include "sim/fieldbus_bus.h"

namespace {

TEST(TarvobusCommands, WalkDataAndTheOperandCommandsBeside) {
  sim::Options o;
  o.udpAddress = simtest::Loopback(163);
  o.extensions["fb.participants"] = "3:32:4:4,7:1:1:2";
  simtest::SimFixture s(o);
  ASSERT_TRUE(s.started) << s.error;
  auto bus = sim::FieldbusBusOf(*s.controller);
  ASSERT_NE(bus, nullptr);
  bus->inputData[{3, 1}] = 0x1234;
  const struct {
    const char* command;
    const char* reply;  // nullptr: an error reply
  } kCases[] = {{"!0FC", "=2"},          {"!0FN", "= 3 32 4 4"},   {"!0FN", "= 7 1 1 2"},  {"!0FI", "=1"},
                {"!0FA", "=1"},          {"!0FX", nullptr},        {"DEW3.1", "=4660"},    {"DEW3.2", nullptr},
                {"MAW3.1=$FFFF", " "},   {"DAW3.1", "=65535"},     {"MA3.1.15=0", " "},    {"DAW3.1", "=32767"},
                {"MAW7.1=$1FF", " "},    {"DAW7.1", "=255"},       {"MA7.0.8=1", nullptr}, {"MA7.0.7=1", " "},
                {"DAW7.0", "=128"},      {"MAW9.0=1", nullptr},    {"MA3.0.1=2", nullptr},
                // the operand commands of the scan
                {"MAW3=5", " "},         {"DAW3", "=5"},           {"MA3.0=0", " "},       {"DAW3", "=4"},
                {"DEW0-", "=0=0=0=0=0=0=0=0=0=0=0=0=0=0=0=0"}};
  for (const auto& c : kCases) {
    const sim::Reply r = s.controller->Execute(sim::Transport::Udp, c.command);
    if (c.reply) {
      EXPECT_EQ(r.kind, sim::Reply::Kind::Text) << c.command;
      EXPECT_EQ(r.text, c.reply) << c.command;
    } else {
      EXPECT_EQ(r.kind, sim::Reply::Kind::Error) << c.command;
    }
  }
  bus->participants.clear();
  EXPECT_EQ(s.controller->Execute(sim::Transport::Udp, "!0FI").text, "=0");
}

}  // namespace
