// Each page as a table of read command, reply and what the row then shows; the modify commands
// its dialogs and clicks build; the scroll rules of the page base.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "core/settings.h"
#include "onlinedisplay/page.h"
#include "onlinedisplay/poll.h"
#include "fakes.h"
#include "onlinedisplay/user_page.h"

namespace {

using namespace onlinedisplay;
using displaytest::Owner;

// Drives the pages without a window or a controller. A test places the first item, hands a reply
// to OnAnswer or OnOwnReply and reads the rows, or calls OnModify, OnClick or OnLabel and reads
// the commands that the owner recorded. A control number is a base such as kValue plus the row,
// and for the bits of a word kBitBox plus sixteen times the row plus the box. The Strings and
// fieldbus pages must first list what the controller has before they read items, while the user
// page takes its operands from a Store. One test runs a whole OnlineDisplay on a settings file.
class Pages : public ::testing::Test {
 protected:
  void SetUp() override { pages = MakePages(owner); }
  // Finds a page by its caption and scrolls it back to item 0, so that row and item numbers agree
  // until a test calls SetFirst. An unknown caption fails the test but still returns the first
  // page, so the caller has a valid reference.
  Page& Named(const std::string& caption) {
    for (auto& p : pages)
      if (p->Caption() == caption) {
        p->SetFirst(0);
        return *p;
      }
    ADD_FAILURE() << "no page " << caption;
    return *pages.front();
  }
  // Declared before the pages and so destroyed after them. The pages keep asking it, which is why
  // a test can change mode or canForce after SetUp and see the effect.
  Owner owner;
  std::vector<std::unique_ptr<Page>> pages;
};

// Box 0 is bit 15 and box 15 is bit 0, so the text reads as a binary number: 3 gives
// 0000000000000011.
std::string Bits(const Row& r) {
  std::string s;
  for (const Box& b : r.bits) s += b.checked ? '1' : '0';
  return s;
}

TEST_F(Pages, TheTabOrderOfThePagesThatAreBuilt) {
  std::vector<std::string> captions;
  for (auto& p : pages) captions.push_back(p->Caption());
  // The place in this list is the page's number: StoredRows below starts page 3 and finds the flag
  // words.
  EXPECT_EQ(captions, (std::vector<std::string>{"Inputs", "Outputs", "Tarvo Fieldbus", "Flag Words", "Timers", "Counters", "Registers",
                                                "Programs", "Strings", "User defined"}));
}

TEST_F(Pages, ReadCommandsAndLabels) {
  const struct {
    const char* page;
    int first;
    int item;
    const char* query;
    const char* label;
    // The last item with a read command of its own on this screen. A word page reads the whole
    // screen with its first item, the registers need two items, and counters, timers and programs
    // need one for each of their ten rows.
    int lastItem;
  } kCases[] = {{"Inputs", 12, 12, "DEW12-", "IW12", 12},       {"Outputs", 0, 0, "DAW0-", "OW0", 0},
                {"Flag Words", 9990, 9990, "DMW9990-", "FW9990", 9990},
                {"Registers", 4, 4, "DR4-", "R4", 5},         {"Registers", 4, 5, "DR19-", "R4", 5},
                {"Counters", 3, 5, "DZ5,ZV5,ZW5", "C3", 12},  {"Timers", 0, 9, "DTS9", "T0", 9},
                {"Programs", 54, 60, "DP60", "P54", 63}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.query);
    Page& p = Named(c.page);
    p.SetFirst(c.first);
    // With the registers at 4, item 4 reads from R4 and item 5 from 4 + 15 = 19, the lower half of
    // the screen.
    EXPECT_EQ(p.GetQuery(c.item), c.query);
    EXPECT_EQ(p.Rows()[0].label, c.label);
    EXPECT_EQ(p.LastItem(), c.lastItem);
  }
}

TEST_F(Pages, GermanLabels) {
  owner.notation = 2;
  // The pages are made again so that whatever they set up from the notation when built is German
  // too.
  pages = MakePages(owner);
  EXPECT_EQ(Named("Inputs").Rows()[1].label, "EW1");
  EXPECT_EQ(Named("Counters").Rows()[0].label, "Z0");
}

TEST_F(Pages, WordRepliesFillTheScreen) {
  Page& p = Named("Inputs");
  // The marker tells a row that a reply wrote from one that it left alone.
  for (auto& r : p.Rows()) r.cells[0].text = "old";
  // Three fields of ten: rows 1 and 2 take theirs, row 0 shows the fault, the rest stay.
  p.OnAnswer(0, "=1=2=3");
  EXPECT_EQ(p.Rows()[0].cells[0].text, kCorrupted);
  // The fault also clears the boxes, so row 0 shows no bits beside a text that is no value.
  EXPECT_EQ(Bits(p.Rows()[0]), std::string(16, '0'));
  EXPECT_EQ(p.Rows()[1].cells[0].text, "2");
  EXPECT_EQ(p.Rows()[2].cells[0].text, "3");
  EXPECT_EQ(Bits(p.Rows()[2]), "0000000000000011");
  EXPECT_EQ(p.Rows()[3].cells[0].text, "old");
  // More than ten: ten rows, the rest ignored; a serial line's CR LF first is taken.
  p.OnAnswer(0, "\r\n=0=1=2=3=4=5=6=7=8=9=10=11");
  for (int r = 0; r < 10; ++r) EXPECT_EQ(p.Rows()[static_cast<std::size_t>(r)].cells[0].text, std::to_string(r));
  // A field that does not begin with "=" ends the parse there.
  p.OnAnswer(0, "=5=6x=7=8=9=10=11=12=13=14");
  // The parse takes 5 and 6 and stops at the x. That is fewer than ten fields, so row 0 shows the
  // fault, row 1 gets its 6, and row 2 keeps the 2 of the reply before.
  EXPECT_EQ(p.Rows()[0].cells[0].text, kCorrupted);
  EXPECT_EQ(p.Rows()[1].cells[0].text, "6");
  EXPECT_EQ(p.Rows()[2].cells[0].text, "2");
  // Items of another screen are ignored.
  p.OnAnswer(1, "=9=9=9=9=9=9=9=9=9=9");
  // The screen starts at item 0 and reads all its rows with that one item, so a reply to item 1
  // changes nothing and the 3 stays.
  EXPECT_EQ(p.Rows()[3].cells[0].text, "3");
}

TEST_F(Pages, DisplayModesOfAWord) {
  // One word in three notations: $8001 is 32769 unsigned and 32769 - 65536 = -32767 signed. The
  // boxes come from the value and are the same in each mode.
  const struct {
    int mode;
    const char* text;
  } kCases[] = {{kHexadecimal, "$8001"}, {kSigned, "-32767"}, {kUnsigned, "32769"}};
  for (const auto& c : kCases) {
    owner.mode = c.mode;
    Page& p = Named("Outputs");
    // A reply may carry hexadecimal or negative fields. -1 is taken as 65535, which sets all
    // sixteen boxes of row 1.
    p.OnAnswer(0, "=$8001=-1=0=0=0=0=0=0=0=0");
    EXPECT_EQ(p.Rows()[0].cells[0].text, c.text);
    EXPECT_EQ(Bits(p.Rows()[0]), "1000000000000001");
    EXPECT_EQ(Bits(p.Rows()[1]), std::string(16, '1'));
  }
  // The last argument leaves out the dollar, while the padding to four digits stays.
  EXPECT_EQ(FormatWord(0x1f, kHexadecimal, false), "001F");
}

TEST_F(Pages, RegistersReadHalfAScreenAndShowFaultsInTheItemsRow) {
  Page& p = Named("Registers");
  p.SetFirst(10);
  std::string fifteen;
  // Fifteen values, 100 to 114, are one half screen. Sent for item 11 they fill rows 15 to 29.
  for (int i = 0; i < 15; ++i) fifteen += "=" + std::to_string(100 + i);
  p.OnAnswer(11, fifteen);
  EXPECT_EQ(p.Rows()[15].cells[0].text, "100");
  EXPECT_EQ(p.Rows()[29].cells[0].text, "114");
  // A fault goes to the row with the item's own distance from the first one, 11 - 10 = 1, and not
  // to row 15 where the values of item 11 begin. The values in the lower half stay.
  p.ShowText(11, kTimeoutText);
  EXPECT_EQ(p.Rows()[1].cells[0].text, kTimeoutText);
  EXPECT_EQ(p.Rows()[15].cells[0].text, "100");
  // The registers page has thirty rows, so a screen that starts at 226 ends at 255.
  EXPECT_EQ(p.ScrollBar().Limit(), 226);
}

TEST_F(Pages, CountersTimersAndProgramsReplies) {
  const struct {
    const char* page;
    // A counter replies with status, preset and value, a timer with flags, preset and value in
    // hundredths. In the timer's flags bit 0 is the status, bit 1 adds the star and the high byte
    // picks the mode text: $103 is on, TON and starred, while $300 has no mode text.
    const char* reply;
    bool status;
    const char* value;
    const char* preset;
    // A damaged reply puts the fault text into cell 0 for a counter but into cell 2 for a timer.
    // The other cells are emptied and the status goes off.
    const char* third;
  } kCases[] = {
      {"Counters", "=1=10=7,", true, "7", "10", ""},
      {"Counters", "=$1=$A=$7,", true, "7", "10", ""},
      {"Counters", "=2=65535=3,", false, "3", "65535", ""},
      {"Counters", "=1=10", false, kCorrupted, "", ""},
      {"Timers", "=$103,500,250,0", true, "2.50", "5.00", "TON*"},
      {"Timers", "=$300,1,65535,0", false, "655.35", "0.01", ""},
      {"Timers", "=$302,0,0,0", false, "0.00", "0.00", "*"},
      {"Timers", "=$200,0,0,0", false, "0.00", "0.00", "TOFF"},
      {"Timers", "=$1,0,0", false, "", "", kCorrupted},
      {"Programs", "=5,0,3,12,4,2", false, "12", "4", "2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.reply);
    // The cases of one page all write to row 0, so each must also overwrite what the case before
    // left. The short counter reply comes after a row that showed 3 and 65535, which proves that
    // the preset is emptied.
    Page& p = Named(c.page);
    p.OnAnswer(0, c.reply);
    const Row& r = p.Rows()[0];
    EXPECT_EQ(r.status.checked, c.status);
    EXPECT_EQ(r.cells[0].text, c.value);
    EXPECT_EQ(r.cells[1].text, c.preset);
    EXPECT_EQ(r.cells[2].text, c.third);
  }
  owner.mode = kHexadecimal;
  Page& counters = Named("Counters");
  counters.OnAnswer(0, "=0=255=16,");
  EXPECT_EQ(counters.Rows()[0].cells[0].text, "0010") << "counters show no dollar";
}

TEST_F(Pages, ProgramStatusList) {
  const struct {
    const char* reply;
    // The third field picks the entry: 0 gives entry 0, 2 and 7 give entry 1, 3 gives entry 2. A
    // state of 5, a 1 in the second field or a reply one field short leaves nothing selected and
    // disables the list.
    int list;
    bool enabled;
  } kCases[] = {{"=1,0,0,0,0,0", 0, true},  {"=1,0,2,0,0,0", 1, true}, {"=1,0,7,4,0,0", 1, true},
                {"=1,0,3,0,0,0", 2, true},  {"=1,0,5,0,0,0", -1, false}, {"=1,1,3,0,0,0", -1, false},
                {"=1,0,3,0,0", -1, false}};
  Page& p = Named("Programs");
  for (const auto& c : kCases) {
    p.OnAnswer(0, "=1,0,3,1,1,1");  // a good reply first: the next one must change it
    p.OnAnswer(0, c.reply);
    EXPECT_EQ(p.Rows()[0].list, c.list) << c.reply;
    EXPECT_EQ(p.Rows()[0].listEnabled, c.enabled) << c.reply;
  }
  // Dropped down: the texts change, the selection stays.
  p.OnAnswer(1, "=1,0,0,0,0,0");
  // An open list is in the user's hands. The reply with state 3 would otherwise move the selection
  // to entry 2 while the user is choosing.
  p.Rows()[1].listDropped = true;
  p.OnAnswer(1, "=1,0,3,9,0,0");
  EXPECT_EQ(p.Rows()[1].list, 0);
  EXPECT_EQ(p.Rows()[1].cells[0].text, "9");
  p.SetFirst(5);
  // Entry 2 in row 0 queues RP5 at once, without a dialog. The modify on row 3 below goes through
  // the program dialog, whose action 1 queues BP for program 5 + 3 = 8.
  p.OnListSelect(kBitBox, 2);
  owner.dialogs.program = [](ProgramDialog& d) {
    d.action = 1;
    return true;
  };
  p.OnModify(kBitBox + 3);
  EXPECT_EQ(owner.queued, (std::vector<std::string>{"RP5", "BP8"}));
  EXPECT_EQ(owner.dialogs.programs.at(0).program, "P8");
}

TEST_F(Pages, WordModifyCommands) {
  const struct {
    const char* page;
    // On the counters page kValue is the current value, sent as ZW, and kValue2 the preset, sent
    // as ZV.
    int control;
    // The text goes out trimmed but otherwise as typed, so $1F stays hexadecimal in the command.
    const char* typed;
    // Force adds an F after the operand's letters, as in MEWF0, and lets N through as the release.
    // It does not loosen the check of the value: 5;Y! is refused with force as well, since the
    // semicolon would start a second command.
    bool force;
    const char* command;  // nullptr: refused with a message
  } kCases[] = {
      {"Inputs", kValue + 2, " 17 ", false, "MEW2=17"},    {"Inputs", kValue, "$1F", true, "MEWF0=$1F"},
      {"Inputs", kValue + 1, "N", true, "MEWF1=N"},        {"Outputs", kValue + 9, "-32768", false, "MAW9=-32768"},
      {"Outputs", kValue, "N", false, nullptr},            {"Outputs", kValue, "5;Y!", false, nullptr},
      {"Outputs", kValue, "5;Y!", true, nullptr},          {"Flag Words", kValue + 3, "65535", false, "MMW3=65535"},
      {"Flag Words", kValue, "65536", false, nullptr},     {"Registers", kValue + 29, "$ffff", false, "MR29=$ffff"},
      {"Registers", kValue, "1\r", false, nullptr},        {"Counters", kValue + 1, "12", false, "MZW1=12"},
      {"Counters", kValue2 + 1, "x", false, nullptr},      {"Counters", kValue2 + 4, "9", false, "MZV4=9"},
      {"Registers", kValue, "", false, nullptr},           {"Inputs", kValue, "$12345", false, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.typed);
    // Both records start empty, as a case must end in exactly one of the two: a queued command or
    // a message.
    owner.queued.clear();
    owner.messages.clear();
    owner.dialogs.operand = [&c](OperandDialog& d) {
      d.newValue = c.typed;
      d.force = c.force;
      return true;
    };
    Named(c.page).OnModify(c.control);
    if (c.command) {
      EXPECT_EQ(owner.queued, std::vector<std::string>{c.command});
      EXPECT_TRUE(owner.messages.empty());
    } else {
      EXPECT_TRUE(owner.queued.empty());
      EXPECT_EQ(owner.messages.size(), 1u);
    }
  }
}

TEST_F(Pages, ForceIsOfferedOnInputsAndOutputsWhenTheControllerCanForce) {
  const struct {
    const char* page;
    bool canForce;
    // Both the page and the controller have to agree. Flag words, registers and counters offer no
    // force though canForce is true, and the outputs lose it when canForce is false.
    bool allowed;
  } kCases[] = {{"Inputs", true, true}, {"Outputs", false, false}, {"Flag Words", true, false},
                {"Registers", true, false}, {"Counters", true, false}};
  for (const auto& c : kCases) {
    owner.canForce = c.canForce;
    owner.dialogs.operands.clear();
    // Without a script the dialog is cancelled, but the fake records it before that, and the
    // record is what the test needs.
    owner.dialogs.operand = {};
    Named(c.page).OnModify(kValue);
    // The next line reads element 0, so the test has to stop here if no dialog was opened.
    ASSERT_EQ(owner.dialogs.operands.size(), 1u) << c.page;
    EXPECT_EQ(owner.dialogs.operands[0].forceAllowed, c.allowed) << c.page;
  }
}

TEST_F(Pages, BitDialogsAndClicks) {
  Page& p = Named("Inputs");
  p.SetFirst(4);
  p.OnAnswer(4, "=8=0=0=0=0=0=0=0=0=0");  // IW4 bit 3 on
  const struct {
    int choice;
    bool force;
    // Forced commands carry an F after the area letter. Choice 2 with force releases the operand
    // and sends N, and -1, no choice, sends nothing.
    const char* command;
    // A release names no new state, so the box stays on as it was.
    bool shown;  // the box after the dialog: a plain modify shows its state at once
  } kCases[] = {{0, false, "ME4.3=0", false}, {2, true, "MEF4.3=N", true}, {1, true, "MEF4.3=1", true},
                {-1, false, nullptr, true}};
  // Box 12 is bit 15 - 12 = 3, and row 0 is item 4 after SetFirst, which gives the 4.3 of the
  // commands.
  const int box = kBitBox + 12;  // row 0, bit 3
  for (const auto& c : kCases) {
    owner.queued.clear();
    owner.dialogs.bit = [&c](BitDialog& d) {
      d.choice = c.choice;
      d.force = c.force;
      return true;
    };
    // Set again for each case, because the plain modify of the first case switches the box off.
    // The page also takes the dialog's old value and preset from it.
    p.Rows()[0].bits[12].checked = true;
    p.OnModify(box);
    EXPECT_EQ(owner.dialogs.bits.back().operand, "I4.3");
    EXPECT_EQ(owner.dialogs.bits.back().oldValue, "ON");
    EXPECT_EQ(owner.dialogs.bits.back().choice, 0) << "preset to the opposite";
    if (c.command) {
      EXPECT_EQ(owner.queued, std::vector<std::string>{c.command});
    } else {
      EXPECT_TRUE(owner.queued.empty());
    }
    EXPECT_EQ(p.Rows()[0].bits[12].checked, c.shown) << c.choice;
  }
  // A click sends the box's new state.
  owner.queued.clear();
  Page& flags = Named("Flag Words");
  flags.SetFirst(5);
  // The page reads the box as the click has left it, so the test changes the box before it calls
  // OnClick.
  flags.Rows()[0].bits[12].checked = true;
  flags.OnClick(box);
  EXPECT_EQ(owner.queued, std::vector<std::string>{"MM5.3=1"});
  EXPECT_EQ(flags.TooltipOperand(box), "M5.3");
  EXPECT_EQ(flags.TooltipOperand(kValue + 1), "MW6");
  // -1 says that the control cannot be selected, here a label.
  EXPECT_EQ(flags.SelectableControl(kLabel), -1);
}

TEST_F(Pages, TimerModifies) {
  Page& p = Named("Timers");
  p.SetFirst(2);
  // The screen starts at 2, so T3 is row 1, the row that all the cases below modify. $101 sets the
  // status and the mode TON.
  p.OnAnswer(3, "=$101,500,250,0");  // T3: running, TON
  const struct {
    int control;
    const char* seconds;
    // Mode 0 sends MT, 1 sends MTE and 2 sends MTA.
    int mode;
    // A stop wins over the chosen mode: with mode 2 the command is still MT3=0.
    bool stop;
    const char* command;
    // What the status box shows right after the modify, before any reply. Starting an on-delay
    // timer (mode 1) clears it, since its output comes only when the time has run; the other two
    // starts set it and a stop clears it. Setting a time leaves it alone.
    bool status;
  } kCases[] = {{kValue + 1, "1.005", 0, false, "MTW3=100", true},
                {kValue2 + 1, "0.29", 0, false, "MTV3=29", true},
                {kValue3 + 1, "", 0, false, "MT3=1", true},
                {kBitBox + 1, "", 1, false, "MTE3=1", false},
                {kBitBox + 1, "", 2, false, "MTA3=1", true},
                {kValue3 + 1, "", 2, true, "MT3=0", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    owner.queued.clear();
    owner.dialogs.timerWord = [&c](TimerWordDialog& d) {
      d.newValue = c.seconds;
      return true;
    };
    owner.dialogs.timer = [&c](TimerDialog& d) {
      d.mode = c.mode;
      d.stop = c.stop;
      return true;
    };
    // The column picks the dialog: kValue is the current time, sent as TW, kValue2 the preset,
    // sent as TV, and kValue3 or the status box opens the start and stop dialog.
    p.OnModify(c.control);
    EXPECT_EQ(owner.queued, std::vector<std::string>{c.command});
    EXPECT_EQ(p.Rows()[1].status.checked, c.status);
  }
  EXPECT_EQ(owner.dialogs.timerWords.at(0).operand, "TW3 [s]");
  // 250 hundredths from the reply, shown in seconds as the first dialog got them.
  EXPECT_EQ(owner.dialogs.timerWords.at(0).oldValue, "2.50");
  EXPECT_EQ(owner.dialogs.timers.at(0).oldValue, "ON ( TON )");
  // 655.36 keeps the dialog open: nothing is sent.
  owner.queued.clear();
  // The script says OK, but the fake's Accept turns the text down, so the page gets the same
  // answer as for a cancel.
  owner.dialogs.timerWord = [](TimerWordDialog& d) {
    d.newValue = "655.36";
    return true;
  };
  p.OnModify(kValue);
  EXPECT_TRUE(owner.queued.empty());
}

TEST_F(Pages, CounterStatus) {
  Page& p = Named("Counters");
  // The page presets the choice to the opposite of the box. The status is off here, so this says
  // OK only if the preset is 1.
  owner.dialogs.bit = [](BitDialog& d) { return d.choice == 1; };
  p.OnModify(kBitBox + 2);
  EXPECT_EQ(owner.queued, std::vector<std::string>{"MZ2=1"});
  EXPECT_TRUE(p.Rows()[2].status.checked);
  EXPECT_EQ(owner.dialogs.bits.back().forceAllowed, false);
  p.Rows()[2].status.checked = false;
  p.OnClick(kBitBox + 2);
  EXPECT_EQ(owner.queued.back(), "MZ2=0");
  EXPECT_EQ(p.TooltipOperand(kValue2 + 2), "ZV2");
}

TEST(Scroll, Deltas) {
  // The limit is 255 - 10 + 1 = 246, the last position that still shows a full page.
  const Scroll s{0, 255, 10, 240};  // limit 246
  const struct {
    ScrollCode code;
    int pos;
    // The distance is cut so that the position stays between 0 and the limit: a page down from 240
    // moves 6, a page up from 4 moves -4, and Bottom from 7 moves 246 - 7 = 239.
    int delta;
  } kCases[] = {{ScrollCode::LineUp, 0, 0},     {ScrollCode::LineUp, 5, -1},     {ScrollCode::LineDown, 246, 0},
                {ScrollCode::LineDown, 245, 1}, {ScrollCode::LineDown, 3, 1},    {ScrollCode::PageUp, 4, -4},
                {ScrollCode::PageUp, 40, -10},  {ScrollCode::PageDown, 240, 6},  {ScrollCode::PageDown, 0, 10},
                {ScrollCode::Top, 77, -77},     {ScrollCode::Bottom, 7, 239},    {ScrollCode::EndScroll, 7, 0}};
  for (const auto& c : kCases) {
    Scroll t = s;
    t.pos = c.pos;
    EXPECT_EQ(ScrollDelta(t, c.code), c.delta) << static_cast<int>(c.code) << " at " << c.pos;
  }
  // The thumb gives a position and not a distance: from 240 to 100 is -140.
  EXPECT_EQ(ScrollDelta(s, ScrollCode::Thumb, 100), -140);
}

TEST(StoredRows, ClampedRestoredAndWrittenByTheScrollBarOnly) {
  // mkdtemp writes the directory's name over the X characters, so this has to be an array that can
  // be changed.
  char dir[] = "/tmp/zvk-display-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string ini = std::string(dir) + "/ZVK.INI";
  core::ProgramSettings settings(ini);
  ASSERT_TRUE(settings.WriteProfileInt("OnlineDisplay", "FlagWordPg", 20000));
  ASSERT_TRUE(settings.WriteProfileInt("OnlineDisplay", "InputsPg", 30));
  displaytest::Host host;
  displaytest::Link link;
  displaytest::Dialogs dialogs;
  OnlineDisplay d(host, link, dialogs, &settings);
  d.Start(3);
  EXPECT_EQ(d.PageAt(3).Caption(), "Flag Words");
  EXPECT_EQ(d.PageAt(3).FirstItem(), 9990) << "clamped to the last full screen";
  EXPECT_EQ(d.PageAt(3).Title(), "Flag Words FW9990");
  d.PageAt(3).Wheel(-3);
  // The wheel moves by items: 9990 - 3 = 9987.
  EXPECT_EQ(d.PageAt(3).FirstItem(), 9987);
  EXPECT_EQ(settings.GetProfileInt("OnlineDisplay", "FlagWordPg", -1), 20000) << "the wheel stores nothing";
  d.Scrolled(ScrollCode::LineUp);
  // A line up from 9987 gives 9986, and this move through the scroll bar is the first to replace
  // the stored 20000.
  EXPECT_EQ(settings.GetProfileInt("OnlineDisplay", "FlagWordPg", -1), 9986);
  d.Goto(20000);
  // Goto clamps in the same way as the stored row: ten rows from 9990 end at 9999.
  EXPECT_EQ(d.PageAt(3).FirstItem(), 9990);
  d.ActivatePage(0);
  // Each page has a stored row of its own, so the inputs come up at their 30 whatever was done on
  // the flag words.
  EXPECT_EQ(d.PageAt(0).FirstItem(), 30);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

using namespace onlinedisplay;

// The project's slots and allocation list as maps.
struct Store {
  std::map<int, std::string> slots;
  std::map<std::string, std::string> symbols;
  // The callbacks hold a pointer to this Store, so it must stay in place and outlive the page that
  // gets them. The tests declare it first for that reason.
  UserStore Make() {
    UserStore s;
    // A slot that was never written reads as an empty text, the same as one that was emptied.
    s.read = [this](int n) { return slots.count(n) ? slots[n] : std::string(); };
    s.write = [this](int n, const std::string& t) { slots[n] = t; };
    s.symbol = [this](const std::string& n) { return symbols.count(n) ? symbols[n] : std::string(); };
    return s;
  }
};

TEST(UserPageTest, QueriesAndCellsByKind) {
  Store store;
  const struct {
    const char* stored;
    const char* query;
    // PS and P both read with DP but judge the state differently: 2 is OFF for PS4 and PS5, where
    // 3 is ON, while for P6 2 is ON and for P7 0 is OFF. A timer word of -1 is taken as 65535
    // hundredths and shows 655.35s.
    const char* reply;
    const char* cell;
    // Of these operands only the words MW5 and EW2.1 use the boxes. The register shows its value
    // without them.
    const char* bits;  // nullptr: boxes off and disabled
  } kCases[] = {
      {"MW5", "DMW5", "=32769", "32769", "1000000000000001"},
      {"EW2.1", "DEW2.1", "=3", "3", "0000000000000011"},
      {"R7", "DR7", "=$10", "16", nullptr},
      {"TW3", "DTW3", "=250", "2.50s", nullptr},
      {"TV3", "DTV3", "=-1", "655.35s", nullptr},
      {"PS4", "DP4", "=0,0,3,5,0,0", "ON", nullptr},
      {"PS5", "DP5", "=0,0,2,5,0,0", "OFF", nullptr},
      {"P6", "DP6", "=6,0,2,0,0,0", "ON", nullptr},
      {"P7", "DP7", "=7,0,0,0,0,0", "OFF", nullptr},
      {"FW", "DF", "=34,1,2,", "34", nullptr},
      {"M7.0", "DM7.0", "=0", "OFF", nullptr},
      {"E3.2", "DE3.2", "=1", "ON", nullptr},
      {"Z2", "DZ2", "=1=3=3,", "ON", nullptr},
      {"@5", "D@5", "=5", "=5", nullptr},
      {"A1.1", "DA1.1", "x", kCorrupted, nullptr},
  };
  int slot = 0;
  for (const auto& c : kCases) store.slots[slot++] = c.stored;
  // The fifteen cases fill slots 0 to 14, so this lands in slot 15 and the message names USER_15.
  store.slots[slot] = "NONSENSE";  // not shown, said at load
  Owner owner;
  UserPage p(owner, store.Make());
  EXPECT_FALSE(p.Slot(slot)) << "an invalid stored operand is not shown";
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_NE(owner.messages[0].find("USER_15=NONSENSE: it is no operand"), std::string::npos) << owner.messages[0];
  owner.messages.clear();
  for (int i = 0; i < slot; ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.stored);
    // Brings the slot under test to row 0, which every case then reads.
    p.SetFirst(i);
    EXPECT_EQ(p.GetQuery(i), c.query);
    p.OnAnswer(i, c.reply);
    const Row& r = p.Rows()[0];
    EXPECT_EQ(r.cells[0].text, c.cell);
    if (c.bits) {
      EXPECT_EQ(Bits(r), c.bits);
      EXPECT_TRUE(r.bits[0].enabled);
    } else {
      // Row 0 showed the bits of EW2.1 just before R7 takes it, so zeros here mean that the old
      // bits were cleared.
      EXPECT_EQ(Bits(r), std::string(16, '0'));
      EXPECT_FALSE(r.bits[0].enabled);
    }
  }
  p.SetFirst(slot);
  EXPECT_EQ(p.Rows()[0].label, "...");
  // An empty query means that there is nothing to read for this slot, whether it is empty or was
  // refused at load.
  EXPECT_EQ(p.GetQuery(slot), "");
}

TEST(UserPageTest, ModifiesByKind) {
  Store store;
  store.slots = {{0, "MW5"}, {1, "EW2.1"}, {2, "EW4"}, {3, "PS4"}, {4, "P6"}, {5, "E3.2"}, {6, "FW"}, {7, "TW3"},
                 {8, "M7.0"}};
  Owner owner;
  UserPage p(owner, store.Make());
  // Slot and row numbers are the same from here on, so kValue + 3 is slot 3, PS4.
  p.SetFirst(0);
  const struct {
    int control;
    // For a bit this is off, on or release. For PS4 it picks the command: 1 queues RP4 and 0
    // queues BP4. For P6 a 0 queues SP6.
    int choice;       // bit dialogs
    const char* typed;  // operand dialogs, timer words
    bool force;
    // Row 1, box 12 is bit 3 of EW2.1 and gives ME2.1.3. N needs force, a chained command is
    // refused even with force, and the empty slot 9 gives nothing.
    const char* command;  // nullptr: nothing
  } kCases[] = {
      {kBitBox + 12, 1, "", false, "MM5.3=1"},           {kBitBox + 16 + 12, 1, "", false, "ME2.1.3=1"},
      {kBitBox + 32 + 15, 2, "", true, "MEF4.0=N"},      {kBitBox + 32 + 15, 1, "", true, "MEF4.0=1"},
      {kValue + 0, 0, "7", false, "MMW5=7"},             {kValue + 2, 0, "N", true, "MEWF4=N"},
      {kValue + 2, 0, "N", false, nullptr},              {kValue + 2, 0, "1;Y!", true, nullptr},
      {kValue + 3, 1, "", false, "RP4"},                 {kValue + 3, 0, "", false, "BP4"},
      {kValue + 4, 0, "", false, "SP6"},                 {kValue + 5, 2, "", true, "MEF3.2=N"},
      {kValue + 5, 0, "", false, "ME3.2=0"},             {kValue + 6, 0, " 0 ", false, "MF=0"},
      {kValue + 7, 0, "1.5", false, "MTW3=150"},         {kValue + 8, 1, "", false, "MM7.0=1"},
      {kValue + 9, 1, "", false, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.control);
    owner.queued.clear();
    // All three scripts are set for each case, as the kind of the operand decides which dialog the
    // page opens.
    owner.dialogs.bit = [&c](BitDialog& d) {
      d.choice = c.choice;
      d.force = c.force;
      return true;
    };
    owner.dialogs.operand = [&c](OperandDialog& d) {
      d.newValue = c.typed;
      d.force = c.force;
      return true;
    };
    owner.dialogs.timerWord = [&c](TimerWordDialog& d) {
      d.newValue = c.typed;
      return true;
    };
    p.OnModify(c.control);
    if (c.command) {
      EXPECT_EQ(owner.queued, std::vector<std::string>{c.command});
    } else {
      EXPECT_TRUE(owner.queued.empty());
    }
  }
  // Forcing a bit of a fieldbus word (two numbers) is not offered; of an input word it is.
  owner.dialogs.bits.clear();
  // Box 0 of rows 1 and 2, that is bit 15 of EW2.1 and of EW4.
  p.OnModify(kBitBox + 16);
  p.OnModify(kBitBox + 32);
  ASSERT_EQ(owner.dialogs.bits.size(), 2u);
  EXPECT_FALSE(owner.dialogs.bits[0].forceAllowed);
  EXPECT_TRUE(owner.dialogs.bits[1].forceAllowed);
  EXPECT_EQ(owner.dialogs.bits[1].operand, "I4.15");
  // A click sends the box's state at once.
  owner.queued.clear();
  // As on the word pages, the box is changed first and the click then sends the state that it
  // finds.
  p.Rows()[1].bits[15].checked = true;
  p.OnClick(kBitBox + 16 + 15);
  EXPECT_EQ(owner.queued, std::vector<std::string>{"ME2.1.0=1"});
  EXPECT_EQ(p.TooltipOperand(kBitBox + 16 + 15), "E2.0");
  EXPECT_EQ(p.TooltipOperand(kValue + 1), "EW2.1");
}

// A stored text that is no operand is written over only after the user agreed.
TEST(UserPageTest, AStoredLineThatIsNoOperandIsReplacedOnlyWithTheUsersWord) {
  Store store;
  store.slots[3] = "NONSENSE";
  Owner owner;
  UserPage p(owner, store.Make());
  // The message from loading the slot; the count below goes on from this one.
  ASSERT_EQ(owner.messages.size(), 1u);
  // OnLabel takes a row and not a slot, so slot 3 has to be in row 0.
  p.SetFirst(3);
  p.OnLabel(0, "fw12");
  // The second message is the question. yes is still false, so the page does not get IDYES, and
  // the stored text and the label must both stay.
  ASSERT_EQ(owner.messages.size(), 2u);
  EXPECT_NE(owner.messages[1].find("USER_3=NONSENSE"), std::string::npos) << owner.messages[1];
  EXPECT_EQ(store.slots[3], "NONSENSE");
  EXPECT_EQ(p.Rows()[0].label, "...");
  owner.yes = true;
  p.OnLabel(0, "fw12");
  // What is stored is the operand in the controller's letters, MW12, and not the fw12 that was
  // typed.
  EXPECT_EQ(store.slots[3], "MW12");
  EXPECT_EQ(owner.messages.size(), 3u);
  // Agreed once, the slot is the user's.
  p.OnLabel(0, "");
  EXPECT_EQ(store.slots[3], "");
  EXPECT_EQ(owner.messages.size(), 3u);
}

TEST(UserPageTest, LabelsTakeSymbolsOperandsOrNothing) {
  Store store;
  store.symbols["MotorOn"] = "A1.3";
  Owner owner;
  UserPage p(owner, store.Make());
  // Row 0 is slot 20 from here on, row 1 slot 21 and row 2 slot 22.
  p.SetFirst(20);
  p.OnLabel(0, "MotorOn");
  EXPECT_EQ(store.slots[20], "A1.3");
  // The symbol is looked up once for the slot, which stores A1.3, while the label shows the same
  // operand in the display's own notation as O1.3.
  EXPECT_EQ(p.Rows()[0].label, "O1.3");
  p.OnLabel(1, "fw12");
  EXPECT_EQ(store.slots[21], "MW12");
  EXPECT_EQ(p.GetQuery(21), "DMW12");
  p.OnLabel(2, "no such thing");
  EXPECT_EQ(owner.messages, std::vector<std::string>{kInvalidOperand});
  // The index operator adds an empty entry if there is none, so this proves only that no text was
  // written.
  EXPECT_EQ(store.slots[22], "");
  EXPECT_EQ(p.Rows()[2].label, "...");
  p.OnLabel(0, "");
  EXPECT_EQ(store.slots[20], "") << "an emptied slot is written empty";
  EXPECT_EQ(p.GetQuery(20), "");
}

}  // namespace

namespace {

using namespace onlinedisplay;

TEST(StringsCodec, ShownAndSentBack) {
  const struct {
    // The backslash is doubled when shown. Without that the \b in c:\dir\b would come back as a
    // backspace.
    std::string raw;
    const char* shown;
  } kCases[] = {{"plain", "plain"},         {"a\r\nb", "a\\r\\nb"},     {"\a\b\t\f", "\\a\\b\\t\\f"},
                {"x\x01\x1f\x7f", "x\\01\\1F\\7F"}, {"c:\\dir\\b", "c:\\\\dir\\\\b"}, {"\xe4", "\xe4"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(PrintableString(c.raw), c.shown) << c.shown;
    // The way back must give the same bytes, as the modify dialog offers the shown text for
    // editing.
    EXPECT_EQ(StringFromEscapes(c.shown), c.raw) << c.shown;
  }
  EXPECT_EQ(StringFromEscapes("\\41"), "A");
  // The escape takes all the hexadecimal digits that follow and keeps the low byte: 41BC becomes
  // BC. A text with a hexadecimal digit right after such an escape is therefore read differently
  // from what one might expect.
  EXPECT_EQ(StringFromEscapes("\\41BC"), "\xbc");
  // An unknown escape and a single backslash at the end stay as they are.
  EXPECT_EQ(StringFromEscapes("\\q\\"), "\\q\\");
  EXPECT_TRUE(StringSendable("a\n\a", false));
  // The second argument says whether the link is serial. A line feed would end the command there,
  // while a carriage return is refused on either link.
  EXPECT_FALSE(StringSendable("a\n", true));
  EXPECT_FALSE(StringSendable("a\r", false));
  // The length is given because a plain literal would end at the zero byte and the test would see
  // just the a.
  EXPECT_FALSE(StringSendable(std::string("a\0b", 3), false));
  EXPECT_FALSE(StringSendable("\x14", true));
}

class StringsTest : public ::testing::Test {
 protected:
  // Some tests call this again to get a page that has not counted yet. The owner stays the same,
  // so they clear its records themselves.
  void SetUp() override {
    pages = MakePages(owner);
    for (auto& p : pages)
      if (p->Caption() == "Strings") page = p.get();
    ASSERT_NE(page, nullptr);
  }
  Owner owner;
  std::vector<std::unique_ptr<Page>> pages;
  Page* page = nullptr;
};

TEST_F(StringsTest, TheCountComesFirstAndLimitsTheReads) {
  page->OnActivate();
  ASSERT_EQ(owner.pageSent, std::vector<std::string>{"!3S"});
  EXPECT_EQ(page->GetQuery(0), "") << "nothing is read before the count";
  // Twelve strings are items 0 to 11, so item 11 has a read command and item 12 has none.
  page->OnOwnReply(kReply, "=STRINGS12,");
  EXPECT_EQ(page->ScrollBar().max, 11);
  EXPECT_EQ(page->GetQuery(11), "!3D11");
  EXPECT_EQ(page->GetQuery(12), "");
  page->OnActivate();  // made once
  EXPECT_EQ(owner.pageSent.size(), 1u);
  // A refresh asks for the count again even though the page already has one.
  page->OnRefresh();
  EXPECT_EQ(owner.pageSent.size(), 2u);
  EXPECT_TRUE(owner.messages.empty());
}

TEST_F(StringsTest, CountFailuresAreRetriedThenReported) {
  const struct {
    int event;
    // The first reply ends in a semicolon where the good one has a comma, so it counts as damaged.
    const char* reply;
    const char* box;
    int logins;
  } kCases[] = {{kReply, "=STRINGS12;", "Frequent communication errors while listing the available strings.", 0},
                {kError, "", "No String driver available on the controller.", 0},
                {kTimeout, "", "Communication timed out while listing the available strings", 0},
                {kDeadLink, "", "Communication timed out while listing the available strings", 1}};
  for (const auto& c : kCases) {
    SetUp();
    owner.messages.clear();
    owner.pageSent.clear();
    owner.logins = 0;
    page->OnActivate();
    // The command goes out once from OnActivate and again after the first and second failure,
    // three times in all. The third failure shows the box instead of sending.
    for (int i = 0; i < 3; ++i) page->OnOwnReply(c.event, c.reply);
    EXPECT_EQ(owner.pageSent.size(), 3u) << c.box;
    EXPECT_EQ(owner.messages, std::vector<std::string>{c.box});
    // Only the dead link asks for a login, and once, not for each failure.
    EXPECT_EQ(owner.logins, c.logins);
    EXPECT_EQ(page->ScrollBar().max, 0);
    EXPECT_EQ(page->GetQuery(0), "");
  }
  SetUp();
  owner.messages.clear();
  page->OnActivate();
  // A count of zero is a good reply, so the box comes at once without a repeat.
  page->OnOwnReply(kReply, "=STRINGS0,");
  EXPECT_EQ(owner.messages, std::vector<std::string>{"There are no strings in the controller."});
  SetUp();
  owner.messages.clear();
  // Here the send itself is refused, so no reply will come and the page reports it straight away.
  owner.refuse = true;
  page->OnActivate();
  EXPECT_EQ(owner.messages, std::vector<std::string>{"CI - Interface not ready."});
}

TEST_F(StringsTest, CellsAndModifies) {
  page->OnActivate();
  page->OnOwnReply(kReply, "=STRINGS20,");
  page->OnAnswer(0, "='Tom & Jerry\r\n'");
  // The & is doubled because a single one marks a shortcut key in a window's text. The modify
  // dialog below gets it back as one.
  EXPECT_EQ(page->Rows()[0].cells[0].text, "Tom && Jerry\\r\\n");
  page->OnAnswer(1, "=no quote");
  EXPECT_EQ(page->Rows()[1].cells[0].text, kCorrupted);
  // A row whose reply lacks the quotes is disabled as well as marked.
  EXPECT_FALSE(page->Rows()[1].cells[0].enabled);
  page->OnAnswer(2, "='" + std::string(200, 'x') + "'");
  // The cell takes no more than 127 characters of the 200.
  EXPECT_EQ(page->Rows()[2].cells[0].text.size(), 127u);
  std::string typed;
  // The script holds typed by reference, so each assignment below changes what the next dialog
  // answers.
  owner.dialogs.string = [&typed](StringDialog& d) {
    EXPECT_EQ(d.operand, "#0");
    EXPECT_EQ(d.oldValue, "Tom & Jerry\\r\\n") << "one & again";
    d.newValue = typed;
    return true;
  };
  typed = "Tom & Jerry\\n\\41";
  page->OnModify(kValue);
  // The escapes are turned back into bytes before sending: \n becomes the line feed and \41 the A.
  EXPECT_EQ(owner.queued, std::vector<std::string>{"!3M0=Tom & Jerry\nA"});
  owner.serial = true;
  page->OnModify(kValue);
  EXPECT_EQ(owner.queued.size(), 1u) << "LF would end the command on a serial line";
  owner.serial = false;
  typed = "a\\rb";
  page->OnModify(kValue);
  EXPECT_EQ(owner.queued.size(), 1u) << "the link takes no CR inside a command";
  // Each of the two refusals shows its own message, and neither queued a command.
  EXPECT_EQ(owner.messages, (std::vector<std::string>{kUnsendableString, kUnsendableString}));
}

}  // namespace

namespace {

using namespace onlinedisplay;

class Fieldbus : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new owner comes with each call, so a test that calls SetUp in a loop starts every case
    // with empty records.
    owner = std::make_unique<Owner>();
    pages = MakePages(*owner);
    for (auto& p : pages)
      if (p->Caption() == "Tarvo Fieldbus") page = p.get();
    ASSERT_NE(page, nullptr);
  }
  // Answers each command of the page's machine in turn.
  void Answer(const std::vector<std::pair<int, std::string>>& replies) {
    // The page sends its next command from within this call, so the replies must stand in the
    // order in which the commands go out.
    for (const auto& [event, text] : replies) page->OnOwnReply(event, text);
  }
  std::unique_ptr<Owner> owner;
  std::vector<std::unique_ptr<Page>> pages;
  Page* page = nullptr;
};

TEST_F(Fieldbus, TheSlaveListMakesTheEntries) {
  const struct {
    // The entry size depends on the type: four bytes make two entries with 0x20, a word each, and
    // four with 0x01, a byte each. Outputs come before inputs.
    int type;
    const char* labels;
  } kCases[] = {{0x20, "OW3.0 OW3.1 IW3.0 IW3.1 "},
                {0x01, "OW3.0 OW3.1 OW3.2 OW3.3 IW3.0 IW3.1 IW3.2 IW3.3 "}};
  for (const auto& c : kCases) {
    SetUp();
    page->OnActivate();
    ASSERT_EQ(owner->pageSent, std::vector<std::string>{"!0FC"});
    Answer({{kReply, "=1"}, {kReply, "= 3 " + std::to_string(c.type) + " 4 4"}});
    // The count comes first, then one !0FN for each slave that was counted.
    EXPECT_EQ(owner->pageSent, (std::vector<std::string>{"!0FC", "!0FN"}));
    std::string labels;
    for (const Row& r : page->Rows())
      if (!r.label.empty()) labels += r.label + " ";
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(page->GetQuery(0), "DAW3.0");
    EXPECT_EQ(page->GetQuery(9), "");
    EXPECT_TRUE(owner->messages.empty());
  }
}

TEST_F(Fieldbus, ScanFailuresEndInTheirMessages) {
  const struct {
    std::vector<std::pair<int, std::string>> replies;
    const char* box;
    // Each step is tried three times. A good count followed by three errors makes 1 + 3 = 4
    // commands, while a count of zero is a valid reply and is not repeated.
    std::size_t sent;
  } kCases[] = {
      {{{kError, ""}, {kError, ""}, {kError, ""}}, "No Tarvo Fieldbus running on the controller.", 3},
      {{{kReply, "=0"}}, "There are no slaves on the bus.", 1},
      {{{kReply, "=2x"}, {kReply, "=2x"}, {kReply, "=2x"}}, "Frequent communication errors while listing the available slaves.", 3},
      {{{kTimeout, ""}, {kTimeout, ""}, {kTimeout, ""}}, "Communication timed out while listing the available slaves.", 3},
      {{{kReply, "=1"}, {kError, ""}, {kError, ""}, {kError, ""}}, "Access error while listing the available slaves.", 4},
      {{{kReply, "=1"}, {kReply, "= 1 2"}, {kReply, "= 1 2"}, {kReply, "= 1 2"}},
       "Frequent communication errors while listing the available slaves.", 4},
  };
  for (const auto& c : kCases) {
    SetUp();
    page->OnActivate();
    Answer(c.replies);
    EXPECT_EQ(owner->messages, std::vector<std::string>{c.box});
    EXPECT_EQ(owner->pageSent.size(), c.sent) << c.box;
    // A failed scan leaves no entries behind, not even those of a slave that was already counted.
    EXPECT_TRUE(page->Rows()[0].label.empty());
    EXPECT_EQ(page->ScrollBar().max, 0);
  }
}

TEST_F(Fieldbus, RescanAndAssignAskFirstAndListAgain) {
  page->OnActivate();
  Answer({{kReply, "=1"}, {kReply, "= 2 32 2 2"}});
  owner->pageSent.clear();
  page->OnScan(true);
  EXPECT_EQ(owner->messages, std::vector<std::string>{kFieldbusReset});
  // The reset goes out alone. The count follows only when its reply has come.
  EXPECT_EQ(owner->pageSent, std::vector<std::string>{"!0FA"});
  // The first reply answers the reset, the second the count, the third the slave. Its last two
  // fields are the input and output bytes: 0 and 2 leave a single output word, so row 0 is OW5.0.
  Answer({{kReply, "=1"}, {kReply, "=1"}, {kReply, "= 5 32 0 2"}});
  EXPECT_EQ(owner->pageSent, (std::vector<std::string>{"!0FA", "!0FC", "!0FN"}));
  EXPECT_EQ(page->Rows()[0].label, "OW5.0");
  owner->pageSent.clear();
  page->OnScan(false);
  EXPECT_EQ(owner->pageSent, std::vector<std::string>{"!0FI"});
  page->OnRefresh();  // the scan runs: nothing more
  EXPECT_EQ(owner->pageSent.size(), 1u);
  // The scan that was still open ends here, and a zero is reported as a failure.
  Answer({{kReply, "=0"}});
  EXPECT_EQ(owner->messages.back(), "The initialisation of the fieldbus slave list has failed \nor no slaves found.");
}

TEST_F(Fieldbus, RowsAndModifies) {
  page->OnActivate();
  // Slave 3 has byte entries and takes rows 0 and 1; slave 4 has word entries and takes rows 2 and
  // 3.
  Answer({{kReply, "=2"}, {kReply, "= 3 1 1 1"}, {kReply, "= 4 32 2 2"}});
  // OW3.0 (byte), IW3.0 (byte), OW4.0, IW4.0
  ASSERT_EQ(page->Rows()[3].label, "IW4.0");
  owner->mode = kHexadecimal;
  page->OnAnswer(0, "=$1FF");
  EXPECT_EQ(page->Rows()[0].cells[0].text, "01FF");
  // The cell shows the word as it came, 01FF, but a byte entry has boxes for bits 7 to 0 only. Bit
  // 8, box 7, stays off and disabled although it is set in the reply.
  EXPECT_EQ(Bits(page->Rows()[0]), "0000000011111111");
  EXPECT_FALSE(page->Rows()[0].bits[7].enabled);
  EXPECT_TRUE(page->Rows()[0].bits[8].enabled);
  page->OnAnswer(2, "=$8001");
  EXPECT_EQ(Bits(page->Rows()[2]), "1000000000000001");
  page->OnAnswer(3, "nonsense");
  EXPECT_EQ(page->Rows()[3].cells[0].text, kCorrupted);
  // Inputs cannot be modified; outputs by dialog and click.
  page->OnModify(kValue + 1);
  page->Rows()[1].bits[15].checked = true;
  page->OnClick(kBitBox + 16 + 15);
  // The page takes the click back, since the box would otherwise show a state that was never sent.
  EXPECT_FALSE(page->Rows()[1].bits[15].checked);
  EXPECT_EQ(owner->messages, (std::vector<std::string>{kFieldbusInputs, kFieldbusInputs}));
  EXPECT_EQ(page->SelectableControl(kValue + 1), -1);
  EXPECT_EQ(page->SelectableControl(kValue + 2), kValue + 2);
  EXPECT_EQ(page->SelectableControl(kValue + 7), -1) << "a row without an entry";
  owner->dialogs.operand = [](OperandDialog& d) {
    d.newValue = "$12";
    return true;
  };
  page->OnModify(kValue + 2);
  page->Rows()[2].bits[12].checked = true;
  page->OnClick(kBitBox + 32 + 12);
  // Says OK only if the preset is off, the opposite of the box that is switched on in the next
  // line.
  owner->dialogs.bit = [](BitDialog& d) { return d.choice == 0; };
  page->Rows()[0].bits[15].checked = true;
  page->OnModify(kBitBox + 15);
  // A bit command names the slave, the entry and the bit: box 12 of row 2 is bit 3 of OW4.0, hence
  // MA4.0.3.
  EXPECT_EQ(owner->queued, (std::vector<std::string>{"MAW4.0=$12", "MA4.0.3=1", "MA3.0.0=0"}));
  EXPECT_EQ(owner->dialogs.bits.back().operand, "O3.0.0");
  EXPECT_EQ(page->TooltipOperand(kBitBox + 16), "E3.0.15");
}

TEST_F(Fieldbus, NoMoreThan1024Entries) {
  page->OnActivate();
  std::vector<std::pair<int, std::string>> replies = {{kReply, "=3"}};
  // With type 0 each byte is an entry, so a slave has 200 outputs and 200 inputs. Three slaves
  // would make 1200 entries, more than the table takes.
  for (int s = 0; s < 3; ++s) replies.push_back({kReply, "= " + std::to_string(s) + " 0 200 200"});
  Answer(replies);
  EXPECT_EQ(page->ScrollBar().max, 1023);
  page->SetFirst(1020);
  EXPECT_EQ(page->FirstItem(), 1014) << "the last full screen";
  // Slave 2 begins at entry 800 and its inputs at 1000, so row 9, item 1014 + 9 = 1023, is input
  // 23.
  EXPECT_EQ(page->Rows()[9].label, "IW2.23") << "entry 1024, the last one kept";
  // A slave that claims two thousand million bytes fills the table and no more.
  SetUp();
  page->OnActivate();
  // 2147483647 is the largest 32-bit int, so adding the two lengths in an int would overflow. The
  // limit has to hold while the entries are made, not after.
  Answer({{kReply, "=1"}, {kReply, "= 1 0 2147483647 2147483647"}});
  EXPECT_EQ(page->ScrollBar().max, 1023);
}

}  // namespace
