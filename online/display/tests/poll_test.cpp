// The display's cycle with a scripted link: what it sends in which order, what each kind of
// reply does to the rows and the cycle, and the modify command's way through it.
#include <gtest/gtest.h>

#include "onlinedisplay/poll.h"
#include "fakes.h"

namespace {

using namespace onlinedisplay;
using displaytest::Dialogs;
using displaytest::Host;
using displaytest::Link;

// Gives -1 when no page has the caption, and Start takes that without complaint, so a misspelt
// caption shows up only in the test's later checks.
int IndexOf(OnlineDisplay& d, const std::string& caption) {
  for (int i = 0; i < d.PageCount(); ++i)
    if (d.PageAt(i).Caption() == caption) return i;
  return -1;
}

// Each test plays the link by hand: the display sends a command, the test answers it through
// OnStep, and the display then sends the next one or goes idle.
class Cycle : public ::testing::Test {
 protected:
  // Start sends the first command at once, so a test begins with a request in flight unless the
  // page has nothing to read. A second call replaces the display but keeps link and host, with
  // whatever they have recorded.
  OnlineDisplay& Open(const std::string& page = "Inputs") {
    display = std::make_unique<OnlineDisplay>(host, link, dialogs, nullptr);
    display->Start(IndexOf(*display, page));
    return *display;
  }
  // Answers the command in flight.
  void Answer(int event, const std::string& text = {}) {
    // A failed assertion here leaves only this helper: the reply is not delivered, but the calling
    // test runs on.
    ASSERT_TRUE(display->RequestOpenForTesting());
    display->OnStep(event, text);
  }
  std::string Last() const { return link.sent.empty() ? std::string() : link.sent.back(); }
  Host host;
  Link link;
  Dialogs dialogs;
  // Declared last so that it is destroyed first, while the host, link and dialogs it was built
  // with still exist.
  std::unique_ptr<OnlineDisplay> display;
};

TEST_F(Cycle, AWordPageCycleIsOneBlockReadThenRest) {
  OnlineDisplay& d = Open();
  ASSERT_EQ(link.sent, std::vector<std::string>{"DEW0-"});
  // One reply fills the whole page: the tenth value, 10, lands in row 9.
  Answer(kReply, "=1=2=3=4=5=6=7=8=9=10");
  EXPECT_EQ(d.GetState(), OnlineDisplay::kIdle);
  EXPECT_FALSE(d.RequestOpenForTesting());
  EXPECT_EQ(d.PageAt(d.ActivePage()).Rows()[9].cells[0].text, "10");
  // The next tick starts the next cycle; a tick while it runs is dropped.
  d.Tick(false);
  d.Tick(false);
  EXPECT_EQ(link.sent, (std::vector<std::string>{"DEW0-", "DEW0-"}));
  Answer(kReply, "=0=0=0=0=0=0=0=0=0=0");
  // Covered: nothing goes out.
  d.Tick(true);
  EXPECT_EQ(link.sent.size(), 2u);
  // The cycle begun by Start and the one begun by the first tick; the dropped tick and the covered
  // one add nothing.
  EXPECT_EQ(d.CyclesDoneForTesting(), 2u);
}

TEST_F(Cycle, EveryFailureShowsInItsRowAndTheCycleGoesOn) {
  OnlineDisplay& d = Open("Counters");
  // Items 0..3: a time-out, an access error, a dead link and a short reply; item 4 the link
  // refuses; the others answer.
  link.refuse.insert("DZ4,ZV4,ZW4");
  const struct {
    int event;
    const char* reply;
    const char* shown;
  } kCases[] = {{kTimeout, "", kTimeoutText}, {kError, "", kAccessError}, {kDeadLink, "", kTimeoutText},
                {kReply, "=1=2", kCorrupted}};
  // The fourth answer also takes the display past item 4: the link refuses that command, so the
  // display moves on unaided and item 5 is the next one in flight.
  for (const auto& c : kCases) Answer(c.event, c.reply);
  for (int item = 5; item <= 9; ++item) {
    ASSERT_EQ(Last(), "DZ" + std::to_string(item) + ",ZV" + std::to_string(item) + ",ZW" + std::to_string(item));
    // The first cell shows the third value of the reply: for item 7, "=0=3=7," gives "7".
    Answer(kReply, "=0=3=" + std::to_string(item) + ",");
  }
  EXPECT_EQ(d.GetState(), OnlineDisplay::kIdle);
  const auto& rows = d.PageAt(d.ActivePage()).Rows();
  for (int r = 0; r < 4; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r)].cells[0].text, kCases[r].shown) << r;
  EXPECT_EQ(rows[4].cells[0].text, kBusy);
  EXPECT_EQ(rows[7].cells[0].text, "7");
  // A time-out and a dead link show the same text in the row, but only the dead link causes a
  // login.
  EXPECT_EQ(link.logins, 1) << "the dead link logs in again";
  EXPECT_TRUE(host.messages.empty()) << "read failures show in the rows only";
}

// The platform name is compared without regard to case, and only "=0" and "=1" give a known state,
// even after a leading line break. Anything else leaves -1, and the reads follow all the same.
TEST_F(Cycle, TheForceTableIsAskedOfAQxwxOnly) {
  const struct {
    const char* platform;
    int event;
    const char* reply;
    int state;
  } kCases[] = {{"QXW", kReply, "", -1},       {"qxwx", kReply, "=1", 1}, {"QXWX", kReply, "=0", 0},
                {"QXWX", kReply, "=2", -1},   {"QXWX", kReply, "=", -1}, {"QXWX", kReply, "garbage", -1},
                {"QXWX", kError, "", -1},     {"QXWX", kTimeout, "", -1}, {"QXWX", kReply, "\r\n=1", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.reply);
    // Clears the commands of the previous case, since the checks below compare the whole list.
    link = {};
    link.platform = c.platform;
    OnlineDisplay& d = Open();
    if (std::string(c.platform) == "QXW") {
      EXPECT_EQ(link.sent, std::vector<std::string>{"DEW0-"});
    } else {
      ASSERT_EQ(link.sent, std::vector<std::string>{"!49FE"});
      Answer(c.event, c.reply);
      EXPECT_EQ(Last(), "DEW0-");
    }
    EXPECT_EQ(d.ForceTableState(), c.state);
  }
}

TEST_F(Cycle, EnableForceTableTogglesTheKnownStateOnly) {
  link.platform = "QXWX";
  OnlineDisplay& d = Open();
  d.ToggleForceTable();  // state still -1: nothing
  EXPECT_TRUE(d.PendingModifyForTesting().empty());
  Answer(kReply, "=0");
  Answer(kReply, "=0=0=0=0=0=0=0=0=0=0");
  d.ToggleForceTable();
  EXPECT_EQ(link.sent.back(), "!49FE=1") << "queued while idle: sent at once";
  Answer(kReply, " ");
  // The write is followed by a fresh query, and the new state comes from that answer, not from the
  // reply to the write.
  EXPECT_EQ(Last(), "!49FE");
  Answer(kReply, "=1");
  EXPECT_EQ(d.ForceTableState(), 1);
  // Ends the read cycle, so that the confirmed clear below is sent at once instead of waiting for
  // a tick.
  Answer(kReply, "=0=0=0=0=0=0=0=0=0=0");
  host.yes = false;
  d.ClearForceTable();
  EXPECT_TRUE(d.PendingModifyForTesting().empty());
  host.yes = true;
  d.ClearForceTable();
  EXPECT_EQ(Last(), "YF");
  EXPECT_EQ(host.messages.back(), kClearForceAsk);
}

TEST_F(Cycle, AModifyGoesFirstAndOneAtATime) {
  OnlineDisplay& d = Open("Counters");
  // During a cycle the command waits for the next one; a second one is refused.
  EXPECT_EQ(d.QueueModify("MZW0=5"), 1);
  EXPECT_EQ(d.QueueModify("MZW1=5"), 0);
  EXPECT_EQ(host.messages, std::vector<std::string>{kModifyBusy});
  EXPECT_EQ(Last(), "DZ0,ZV0,ZW0");
  for (int i = 0; i < 10; ++i) Answer(kReply, "=0=0=0,");
  // Ten reads and nothing else: the waiting command does not cut into a running cycle.
  EXPECT_EQ(link.sent.size(), 10u);
  d.Tick(false);
  EXPECT_EQ(Last(), "MZW0=5");
  // The text of the reply does not matter; any normal reply completes the command.
  Answer(kReply, "anything");
  EXPECT_TRUE(d.PendingModifyForTesting().empty());
  EXPECT_EQ(Last(), "DZ0,ZV0,ZW0") << "then the reads";
}

TEST_F(Cycle, ModifyFailuresAreReportedAndDropped) {
  const struct {
    int event;  // -1: the link refuses the command
    const char* box;
    int logins;
  } kCases[] = {{kError, kAccessErrorBox, 0}, {kTimeout, kTimedOutBox, 0}, {kDeadLink, kTimedOutBox, 1},
                {-1, kNotReady, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.box);
    // Messages and logins are compared per case, so both fakes start afresh before the display is
    // opened.
    link = {};
    host = {};
    OnlineDisplay& d = Open();
    Answer(kReply, "=0=0=0=0=0=0=0=0=0=0");
    if (c.event < 0) link.refuse.insert("MEW1=2");
    // Returns 1 even when the link then refuses the command; that failure is reported only by the
    // message box.
    ASSERT_EQ(d.QueueModify("MEW1=2"), 1);
    // After a refusal the read is already in flight, so an answer here would go to the read
    // instead.
    if (c.event >= 0) {
      ASSERT_EQ(Last(), "MEW1=2");
      Answer(c.event);
    }
    EXPECT_EQ(host.messages, std::vector<std::string>{c.box});
    EXPECT_TRUE(d.PendingModifyForTesting().empty());
    EXPECT_EQ(Last(), "DEW0-") << "the read cycle goes on";
    EXPECT_EQ(link.logins, c.logins);
  }
}

TEST_F(Cycle, AnOverLongModifyIsRefused) {
  OnlineDisplay& d = Open();
  // 5 characters of prefix and 251 digits make a command of 256.
  EXPECT_EQ(d.QueueModify("MEW1=" + std::string(251, '1')), 0);
  EXPECT_EQ(host.messages, std::vector<std::string>{kCommandTooLong});
  EXPECT_TRUE(d.PendingModifyForTesting().empty());
}

TEST_F(Cycle, ATabSwitchPollsTheNewPageFromItsFirstItem) {
  OnlineDisplay& d = Open("Timers");
  Answer(kReply, "=$0,0,0,0");
  Answer(kReply, "=$0,0,0,0");
  ASSERT_EQ(Last(), "DTS2");
  d.ActivatePage(IndexOf(d, "Programs"));
  // The request for DTS2 was still open at the switch, so its reply must come in first; the next
  // command is then DP0, not DTS3.
  Answer(kReply, "=$0,0,0,0");
  EXPECT_EQ(Last(), "DP0");
  EXPECT_EQ(d.PollPageForTesting(), IndexOf(d, "Programs"));
}

TEST_F(Cycle, APageWithNothingToReadEndsTheCycleAtOnce) {
  OnlineDisplay& d = Open("User defined");  // no project: every slot empty
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(d.GetState(), OnlineDisplay::kIdle);
  EXPECT_EQ(d.PageAt(d.ActivePage()).Rows()[9].label, "...");
  EXPECT_FALSE(d.GotoEnabled()) << "never on the user page";
  d.Tick(false);
  EXPECT_TRUE(link.sent.empty());
  // Start and the tick each complete a cycle without sending anything.
  EXPECT_EQ(d.CyclesDoneForTesting(), 2u);
}

TEST_F(Cycle, LateRepliesInIdleOnlyClearTheFlag) {
  OnlineDisplay& d = Open();
  Answer(kReply, "=0=0=0=0=0=0=0=0=0=0");
  const std::size_t sent = link.sent.size();
  // Calls OnStep directly because Answer insists on an open request. A dead link still logs in
  // when idle, but neither event sends a command.
  d.OnStep(kDeadLink);
  d.OnStep(kReply, "=5");
  EXPECT_EQ(link.sent.size(), sent);
  EXPECT_EQ(link.logins, 1);
  EXPECT_EQ(d.GetState(), OnlineDisplay::kIdle);
}

TEST_F(Cycle, TheStoredTabOutOfRangeKeepsTheFirst) {
  for (int tab : {-1, kPageCount, 99}) {
    OnlineDisplay& d = Open();
    // kPageCount is one past the last valid index, the nearest value that must be rejected.
    display->Start(tab);
    EXPECT_EQ(d.ActivePage(), 0) << tab;
  }
}

TEST_F(Cycle, CommandStatesFollowThePageAndTheSelection) {
  OnlineDisplay& d = Open();
  EXPECT_FALSE(d.ModifyEnabled());
  // Both ends of the two ranges that allow modifying, 1550 to 1579 and 1300 to 1459; three of the
  // values in the next loop lie just outside them.
  for (int control : {1550, 1579, 1300, 1459}) {
    d.SetSelectedControl(control);
    EXPECT_TRUE(d.ModifyEnabled()) << control;
  }
  for (int control : {1500, 1580, 1299, 1460}) {
    d.SetSelectedControl(control);
    EXPECT_FALSE(d.ModifyEnabled()) << control;
  }
  EXPECT_TRUE(d.GotoEnabled());
  EXPECT_FALSE(d.RefreshEnabled());
  EXPECT_TRUE(d.DisplayModeEnabled());
  d.ActivatePage(IndexOf(d, "Programs"));
  // The loop above left 1460 selected, so the -1 can only come from the page change.
  EXPECT_EQ(d.SelectedControlForTesting(), -1) << "activation clears the selection";
}

TEST(FrameTitle, TheConnectionIsAddedOnce) {
  EXPECT_EQ(OnlineFrameTitle("Inputs IW0", "COM1 9600"), "Inputs IW0 - [ONLINE COM1 9600]");
  // A title that already carries a connection comes back unchanged, even when the connection
  // passed in is a different one.
  EXPECT_EQ(OnlineFrameTitle("Inputs IW0 - [ONLINE COM1 9600]", "TCPIP 1.2.3.4"), "Inputs IW0 - [ONLINE COM1 9600]");
}

}  // namespace
