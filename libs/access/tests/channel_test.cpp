// Opening and closing the channel: the connection text, references, owners.
#include <gtest/gtest.h>

#include "engine.h"
#include "peers.h"
#include "plat/resources.h"

using namespace std::chrono_literals;
using kobalink::Engine;

namespace {

// A connection text and the code Connect must return for it.
struct ConnectCase {
  const char* text;
  int result;
};

TEST(Connect, TextFormsThatAreRefusedBeforeAnythingOpens) {
  const ConnectCase cases[] = {
      {"", 2},
      {"COM1", 2},                 // no separator and no rate
      {"COM0 9600", 2},            // digit must be 1..9
      {"COMX 9600", 2},
      {"COM1 600", 2},             // below 1200
      {"COM1 fast", 2},            // not a number counts as 0
      {"TCPIP 255.255.255.255", 2},
      {"TCPIP controller.local", 2},
      {"TCPIP 0.0.0.0", 2},        // would reach this PC
      {"TCPIP 127.0.0", 2},
      {"UDP 127.0.0.1", 2},
      {"COM1 96000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
       2},  // longer than the record holds
  };
  // One engine serves all the cases, so each refusal must also leave it fit for the next attempt.
  Engine e;
  for (const auto& c : cases) {
    EXPECT_EQ(e.Connect(1, c.text), c.result) << c.text;
    EXPECT_EQ(e.UsedCommPlatform(), 0) << c.text;
  }
  // The address is one that the UDP test connects with in form, so the 2 here comes from the owner
  // 0 and not from the text.
  EXPECT_EQ(e.Connect(0, "TCPIP 127.0.0.1"), 2) << "no window";
  EXPECT_EQ(e.Connect(1, nullptr), 2);
}

// A well-formed text whose port cannot be opened gives 3, which callers can tell from the 2 of a
// refused text.
TEST(Connect, SerialPortThatCannotOpenGives3AndLeavesNoOwner) {
  Engine e;
  plat::SetComDeviceForTesting("COM9", "/nonexistent/tty-kobalink");
  EXPECT_EQ(e.Connect(1, "COM9 9600"), 3);
  EXPECT_EQ(e.UsedCommPlatform(), 0);
  // Another owner may now connect: the failed attempt left nothing behind.
  testpeer::PtyController pty([](const std::string&) { return std::string(); });
  plat::SetComDeviceForTesting("COM3", pty.SlavePath());
  // Owner 2 gets in after owner 1 failed, which also shows that lower case and a slash as
  // separator are accepted.
  EXPECT_EQ(e.Connect(2, "com3/19200"), 0);
  EXPECT_EQ(e.UsedCommPlatform(), 1);
  EXPECT_EQ(e.CurrentBaud(), 19200u);
  EXPECT_EQ(e.Disconnect(), 0);
  plat::SetComDeviceForTesting("COM9", "");
  plat::SetComDeviceForTesting("COM3", "");
}

// Connect counts references for one owner and one text. The successful calls here are the first,
// the second and the last of the five, so three Disconnects are needed; the two attempts refused
// with 1 must not add to the count.
TEST(Connect, ReferencesOwnersAndTheClosingText) {
  testpeer::PtyController pty([](const std::string&) { return std::string(); });
  plat::SetComDeviceForTesting("COM10", pty.SlavePath());
  Engine e;
  EXPECT_EQ(e.Connect(7, "COM10 9600"), 0);  // the fourth character decides: COM10 is fine
  EXPECT_EQ(e.Connect(7, "com10 9600"), 0) << "same owner, same text in other case";
  EXPECT_EQ(e.Connect(8, "COM10 9600"), 1) << "another owner";
  EXPECT_EQ(e.Connect(7, "COM10 19200"), 1) << "same owner, other text";
  EXPECT_EQ(e.Connect(7, "COM10 9600"), 0);
  EXPECT_EQ(e.UsedCommPlatform(), 1);
  e.Disconnect();
  e.Disconnect();
  // Gives a closing text sent too early time to reach the pty; without the pause the check below
  // could pass before it arrived.
  plat::Sleep(200ms);
  EXPECT_EQ(pty.Commands(), std::vector<std::string>{}) << "the line stays open until the last reference";
  EXPECT_EQ(e.UsedCommPlatform(), 1);
  e.Disconnect();
  EXPECT_EQ(e.UsedCommPlatform(), 0);
  // The closing text arrives some time after Disconnect has returned, so this polls for up to 2
  // seconds (100 times 20 ms) and stops at the first command seen.
  for (int i = 0; i < 100 && pty.Commands().empty(); ++i) plat::Sleep(20ms);
  EXPECT_EQ(pty.Commands(), std::vector<std::string>{"x"});
  EXPECT_EQ(e.Disconnect(), 0) << "an extra Disconnect is harmless";
  // Owner 8 was refused above while owner 7 held the channel, so success here shows that the owner
  // was cleared with the last reference.
  EXPECT_EQ(e.Connect(8, "COM10 9600"), 0) << "after the last Disconnect anyone may connect";
  e.Disconnect();
  plat::SetComDeviceForTesting("COM10", "");
}

// Follows the state queries through a connect and a disconnect: the platform is 2 for UDP where
// the serial tests see 1, and RemoteCIState goes from 2 back to 1. Binary commands are ruled out
// only while the UDP channel is open, so the answer returns to 1 afterwards.
TEST(Connect, UdpChannel) {
  Engine e;
  EXPECT_EQ(e.Connect(3, "TCPIP 127.0.0.21"), 0);
  EXPECT_EQ(e.UsedCommPlatform(), 2);
  EXPECT_EQ(e.MayUseBinaryFileCommands(), 0) << "never binary blocks over UDP";
  EXPECT_EQ(e.CanTransferFiles(), 1);
  EXPECT_EQ(e.RemoteCIState(), 2) << "connected, not logged in";
  e.Disconnect();
  EXPECT_EQ(e.RemoteCIState(), 1);
  EXPECT_EQ(e.MayUseBinaryFileCommands(), 1);
  EXPECT_EQ(e.CanTransferFiles(), 0);
}

}  // namespace

namespace {

TEST(Connect, AnyAddressIsRefusedWithAMessage) {
  std::vector<std::string> shown;
  // Takes the place of the real message box, so that the test does not stop for a user, and keeps
  // the text for the checks below.
  plat::SetMessageBoxHandler([&](std::string_view text, std::string_view, unsigned) {
    shown.emplace_back(text);
    return 1;
  });
  Engine e;
  EXPECT_EQ(e.Connect(1, "TCPIP 0.0.0.0"), 2);
  // The handler refers to the local 'shown', so it is removed before the ASSERT, which would leave
  // the test early on a failure.
  plat::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("0.0.0.0"), std::string::npos);
}

// A login on an engine that was never connected fails at once with -1, which makes it a quick way
// to a translated text. The text is looked up at each failure, so the same engine follows the
// switch.
TEST(Texts, GermanWhenAsked) {
  kobalink::SetGermanTexts(true);
  Engine e;
  EXPECT_EQ(e.StartLogin(0, 0, 4), -1);
  EXPECT_EQ(e.LoginResult(), "Login Fehler\r\n");
  // Also restores the flag for later tests, as it is shared by the whole process. The English text
  // below is then expected only where the platform's language is not German.
  kobalink::SetGermanTexts(false);
  EXPECT_EQ(e.StartLogin(0, 0, 4), -1);
  EXPECT_EQ(e.LoginResult(), "login failed\r\n");
}

}  // namespace
