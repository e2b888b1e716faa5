/*
 * Checks the fieldbus reply parsers on bare strings, then runs OnlineReader against a scripted
 * link that hands out prepared answers and records what was sent. A reading connects, asks $FC for
 * the count, then sends $FN once per participant and stores each reply in the table. Messages
 * turns a failure into one recorded box, so the tests compare the box text, the state of the link
 * and the table contents. The parsers set the limits that the reading tests rely on: counts and
 * participant numbers run from 0 to 99.
 */
#include <gtest/gtest.h>

#include "fieldbus/online.h"
#include "recorder.h"

namespace {

using namespace fieldbus;
using busconfig::kStatusDead;
using busconfig::kStatusErrorReply;
using busconfig::kStatusTimeout;

TEST(FieldbusReplies, CountAndParticipantReplies) {
  struct CountCase {
    const char* reply;
    std::optional<int> count;
  } counts[] = {{"F3", 3}, {"F99", 99}, {"F0", 0}, {"F100", std::nullopt}, {"F", std::nullopt},
                {"", std::nullopt}, {"Fx", std::nullopt}, {"F-1", std::nullopt}, {"F 1", std::nullopt}};
  for (const auto& c : counts) EXPECT_EQ(ParseCountReply(c.reply), c.count) << c.reply;

  // Rejected rows leave the numbers at their defaults, as the loop skips them before comparing. In
  // the row with 300, the code expected is 300 - 256 = 44.
  struct ParticipantCase {
    const char* reply;
    bool ok;
    int number = 0, code = 0, ew = 0, aw = 0;
  } parts[] = {
      {"N 5 33 8 2", true, 5, 33, 8, 2},
      {"N 0 1 1 1", true, 0, 1, 1, 1},
      {"N 99 300 0 0", true, 99, 44, 0, 0},  // the low byte of each value
      {"N 5 33 8 2 extra", true, 5, 33, 8, 2},
      {" 5 33 8 2", true, 5, 33, 8, 2},      // an empty first word is still the first
      {"N 5 33 8", false},                   // four words
      {"N 100 1 1 1", false},
      {"N 5  8 2", false},                   // two blanks make an empty word
      {"N 5 x 8 2", false},
      {"", false},
  };
  for (const auto& c : parts) {
    const auto p = ParseParticipantReply(c.reply);
    ASSERT_EQ(p.has_value(), c.ok) << c.reply;
    if (!p) continue;
    EXPECT_EQ(p->number, c.number);
    EXPECT_EQ(p->code, c.code);
    EXPECT_EQ(p->ew, c.ew);
    EXPECT_EQ(p->aw, c.aw);
  }
}

class FieldbusOnline : public ::testing::Test {
 protected:
  FieldbusOnline() {
    texts.Assign({"Fehler \"Error\"", "CommError \"Comm\"", "TimeOut \"Time\"", "NoDriver \"Driver\"",
                  "SlaveAnz0 \"None\""});
    // A filler that no scripted reply contains tells an untouched table (0xEE) from one that was
    // cleared (0).
    actual.fill(0xEE);
  }
  bctest::Recorder rec;
  bctest::ScriptedLink link;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, texts};
  // Members are built in declaration order, so rec, texts and link must stay above the objects
  // that take them.
  OnlineReader reader{link, messages};
  ActualTable actual;

  // The one box's text, or "" with none; the link must be freed after a box.
  std::string Box() {
    if (rec.boxes.empty()) return "";
    EXPECT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].caption, "Error");
    EXPECT_FALSE(link.Exists());
    EXPECT_FALSE(rec.Busy());
    return rec.boxes[0].text;
  }
};

TEST_F(FieldbusOnline, ReadsTheParticipantsAndKeepsTheLink) {
  link.On("$FC", {{0, "F3"}});
  link.On("$FN", {{0, "N 5 33 8 2"}, {0, "N 12 65 1 1"}, {0, "N 5 1 2 3"}});
  ASSERT_TRUE(reader.ReadActualSlaves(actual));
  EXPECT_EQ(Box(), "");
  EXPECT_TRUE(link.Exists());
  EXPECT_FALSE(rec.Busy());
  EXPECT_EQ(link.connects, std::vector<int>{1});
  EXPECT_EQ(link.sent, (std::vector<std::string>{"$FC", "$FN", "$FN", "$FN"}));
  // Participant n owns three bytes from n * 3: code, ew, aw. Number 12 therefore starts at 36, and
  // all other bytes must have gone from 0xEE to 0.
  ActualTable expected{};
  expected[15] = 1;  // a later reply of the same number overwrites
  expected[16] = 2;
  expected[17] = 3;
  expected[36] = 65;
  expected[37] = 1;
  expected[38] = 1;
  EXPECT_EQ(actual, expected);
}

TEST_F(FieldbusOnline, FailuresShowTheirKeyAndFreeTheLink) {
  // The same status can give different texts: an error reply shows "Driver" after $FC but "Comm"
  // after $FN. The key field holds the text shown, not the name it is looked up by.
  struct Case {
    std::uint32_t fcStatus;
    const char* fc;
    std::uint32_t fnStatus;
    const char* fn;
    const char* key;
  } cases[] = {
      {kStatusErrorReply, "", 0, "", "Driver"},
      {kStatusTimeout, "", 0, "", "Time"},
      {kStatusDead, "", 0, "", "Comm"},
      {0, "F0", 0, "", "None"},
      {0, "F100", 0, "", "Comm"},
      {0, "F2", kStatusTimeout, "", "Time"},
      {0, "F2", kStatusErrorReply, "", "Comm"},
      {0, "F2", 0, "N 5 33 8", "Comm"},
      {0, "F2", 0, "N 100 1 1 1", "Comm"},
  };
  for (const Case& c : cases) {
    // Each case gets its own recorder and link, so boxes and connects do not add up across cases.
    bctest::Recorder r;
    bctest::ScriptedLink l;
    busconfig::Messages m{r, texts};
    OnlineReader o{l, m};
    l.On("$FC", {{c.fcStatus, c.fc}});
    l.On("$FN", {{c.fnStatus, c.fn}});
    EXPECT_FALSE(o.ReadActualSlaves(actual)) << c.key;
    ASSERT_EQ(r.boxes.size(), 1u) << c.key;
    EXPECT_EQ(r.boxes[0].text, c.key);
    EXPECT_EQ(r.boxes[0].caption, "Error");
    EXPECT_FALSE(l.Exists()) << c.key;
    EXPECT_FALSE(r.Busy());
  }
}

TEST_F(FieldbusOnline, WhatCameBeforeAnErrorStaysAndTheNextReadingLogsInAgain) {
  link.On("$FC", {{0, "F2"}});
  // The first reading uses up the first two answers and stops at "bad"; the second one starts at
  // number 8.
  link.On("$FN", {{0, "N 7 1 2 3"}, {0, "bad"}, {0, "N 8 1 1 1"}});
  EXPECT_FALSE(reader.ReadActualSlaves(actual));
  EXPECT_EQ(Box(), "Comm");
  EXPECT_EQ(actual[21], 1);
  EXPECT_EQ(actual[0], 0);  // cleared before the first participant
  rec.boxes.clear();
  EXPECT_TRUE(reader.ReadActualSlaves(actual));
  // The error freed the link, so the second reading had to connect again.
  EXPECT_EQ(link.connects, (std::vector<int>{1, 1}));
}

TEST_F(FieldbusOnline, ALinkThatDoesNotComeEndsTheReadingQuietly) {
  link.connectSucceeds = false;
  EXPECT_FALSE(reader.ReadActualSlaves(actual));
  EXPECT_TRUE(link.sent.empty());
  EXPECT_TRUE(rec.boxes.empty());  // the link reports its own failure
  EXPECT_FALSE(rec.Busy());
  // The table is cleared only after a successful connect, so the old contents survive here.
  EXPECT_EQ(actual[0], 0xEE);
}

TEST_F(FieldbusOnline, LoginStartsAFreshLink) {
  link.Connect(1);
  reader.Login();
  EXPECT_TRUE(link.Exists());
  // Login connects with 0 although a link already exists; a reading connects with 1.
  EXPECT_EQ(link.connects, (std::vector<int>{1, 0}));
}

}  // namespace
