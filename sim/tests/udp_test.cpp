// The command interpreter over UDP, spoken with bare datagrams. Hosts 1-19 of the test block.
#include <gtest/gtest.h>

#include "raw_client.h"

namespace simtest {
namespace {

sim::Options UdpOnly(int n) {
  sim::Options o;
  o.udpAddress = Loopback(n);
  o.tftpPort = 0;
  return o;
}

// The NUL is added as a counted string, since appending the literal "\0" would add nothing.
// Echoed("LB", "=0") is five bytes long.
std::string Echoed(const std::string& cmd, const std::string& reply) { return cmd + std::string(1, '\0') + reply; }

TEST(SimUdp, AnswersEachCommandWithEchoNulAndReplyFromPort992) {
  SimFixture f(UdpOnly(1));
  ASSERT_TRUE(f.started) << f.error;
  // The replies below are built from these values: platform, project and run file for L?, the
  // build date for LB. $051A is not set here and comes from the simulator's defaults.
  f.controller->WithModel([](sim::Model& m) {
    m.identity.platform = "TQ1Y";
    m.identity.project = "PUMPS";
    m.identity.runFile = "B:\\PUMPS.RUN";
    m.identity.buildDate = 7351;
  });
  UdpClient c(Loopback(1));
  // An unknown command is echoed as well, with a reply that starts with a BEL character. A
  // trailing CR LF is stripped before the command is run and echoed.
  struct Case {
    std::string command, reply;
  } cases[] = {
      {"L?", Echoed("L?", "TQ1Y,$051A,PUMPS,B:\\PUMPS.RUN,")},
      {"LB", Echoed("LB", "=7351")},
      {"x", Echoed("x", "")},
      {"QQQ", Echoed("QQQ", "\aUnknown command")},
      {"L?\r\n", Echoed("L?", "TQ1Y,$051A,PUMPS,B:\\PUMPS.RUN,")},  // typed by hand
  };
  for (const auto& k : cases) {
    std::string got;
    std::uint16_t port = 0;
    ASSERT_TRUE(c.Send(k.command));
    ASSERT_TRUE(c.Receive(got, 2000ms, &port)) << k.command;
    EXPECT_EQ(got, k.reply) << k.command;
    EXPECT_EQ(port, 992);
  }
}

TEST(SimUdp, ProbeByteGetsTheKernelBanner) {
  sim::Options o = UdpOnly(2);
  o.identity.kernelMajor = 2;
  // A minor version of 7 is printed with two digits, as 2.07.
  o.identity.kernelMinor = 7;
  SimFixture f(o);
  ASSERT_TRUE(f.started) << f.error;
  UdpClient c(Loopback(2));
  // The probe is answered with the bare banner, without the echo and NUL that precede a command's
  // reply.
  EXPECT_EQ(c.Ask("\x14"), "XKJ V2.07");
}

TEST(SimUdp, LongCommandSaysExecutingThenReturnCode) {
  SimFixture f(UdpOnly(3));
  ASSERT_TRUE(f.started) << f.error;
  // Registered by its prefix, the handler also gets the command with its arguments. "0" becomes
  // the return code, and 300 ms is the time until the second answer.
  f.controller->Commands().Register("LEA:", [](sim::Request&) { return sim::Reply::Long("0", 300ms); });
  UdpClient c(Loopback(3));
  const std::string cmd = "LEA:\\CHKFFS.EXE /q /f";
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(c.Ask(cmd), Echoed(cmd, "Executing"));
  std::string second;
  ASSERT_TRUE(c.Receive(second, 3000ms));
  // Measured from before the command was sent; 250 ms leaves some slack below the 300 ms set
  // above.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
  EXPECT_EQ(second, Echoed(cmd, "ReturnCode: 0"));
}

TEST(SimUdp, DatagramsFromSeveralClientsAreAnsweredToTheirSenders) {
  SimFixture f(UdpOnly(4));
  ASSERT_TRUE(f.started) << f.error;
  UdpClient a(Loopback(4)), b(Loopback(4));
  // The two commands differ, so answers sent to the wrong client would fail the comparisons.
  ASSERT_TRUE(a.Send("LB"));
  ASSERT_TRUE(b.Send("x"));
  std::string ra, rb;
  ASSERT_TRUE(a.Receive(ra));
  ASSERT_TRUE(b.Receive(rb));
  EXPECT_EQ(ra, Echoed("LB", "=0"));
  EXPECT_EQ(rb, Echoed("x", ""));
}

TEST(SimUdpFaults, SilentControllerAnswersNothingUntilTheFaultIsLifted) {
  SimFixture f(UdpOnly(5));
  ASSERT_TRUE(f.started) << f.error;
  sim::Faults q;
  q.silent = true;
  f.controller->SetFaults(q);
  UdpClient c(Loopback(5));
  std::string got;
  ASSERT_TRUE(c.Send("\x14"));
  ASSERT_TRUE(c.Send("L?"));
  EXPECT_FALSE(c.Receive(got, 400ms)) << got;
  // A default Faults object replaces the whole set, which lifts the silence.
  f.controller->SetFaults({});
  // LB was not sent during the silence, so a late answer to one of the earlier datagrams would not
  // match.
  EXPECT_EQ(c.Ask("LB"), Echoed("LB", "=0"));
}

TEST(SimUdpFaults, DroppedAnswersAreLostInOrder) {
  SimFixture f(UdpOnly(6));
  ASSERT_TRUE(f.started) << f.error;
  sim::Faults q;
  q.dropNext = 2;
  f.controller->SetFaults(q);
  UdpClient c(Loopback(6));
  std::string got;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(c.Send("LB"));
    EXPECT_FALSE(c.Receive(got, 300ms)) << i;
  }
  EXPECT_EQ(c.Ask("LB"), Echoed("LB", "=0"));
  // The command still ran although its answer was lost.
  EXPECT_EQ(f.controller->CommandLogForTesting().size(), 3u);

  q = {};
  q.dropEvery = 2;
  f.controller->SetFaults(q);
  // All six are sent before any answer is read; with every second answer dropped, three remain.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(c.Send("LB"));
  // Counting stops after a second of silence, or at ten so that surplus answers cannot keep the
  // loop going.
  int answered = 0;
  while (answered < 10 && c.Receive(got, 1000ms)) ++answered;
  EXPECT_EQ(answered, 3);
}

TEST(SimUdpFaults, DelayedAnswerComesLate) {
  SimFixture f(UdpOnly(7));
  ASSERT_TRUE(f.started) << f.error;
  sim::Faults q;
  q.delay = 400ms;
  f.controller->SetFaults(q);
  UdpClient c(Loopback(7));
  std::string got;
  ASSERT_TRUE(c.Send("LB"));
  // 150 ms is well within the delay of 400 ms; the second Receive then picks up the same answer.
  EXPECT_FALSE(c.Receive(got, 150ms));
  ASSERT_TRUE(c.Receive(got, 3000ms));
  EXPECT_EQ(got, Echoed("LB", "=0"));
}

TEST(SimUdpFaults, GarbageDatagramPrecedesTheAnswerAndWrongEchoSpoilsIt) {
  SimFixture f(UdpOnly(8));
  ASSERT_TRUE(f.started) << f.error;
  sim::Faults q;
  q.garbage = true;
  f.controller->SetFaults(q);
  UdpClient c(Loopback(8));
  std::string junk, real;
  ASSERT_TRUE(c.Send("LB"));
  ASSERT_TRUE(c.Receive(junk));
  ASSERT_TRUE(c.Receive(real));
  // rfind with position 0 matches only at the start, so this says that the junk does not begin
  // with the echo.
  EXPECT_NE(junk.rfind("LB", 0), 0u);
  EXPECT_EQ(real, Echoed("LB", "=0"));

  q = {};
  q.wrongEcho = true;
  f.controller->SetFaults(q);
  const std::string spoiled = c.Ask("LB");
  EXPECT_NE(spoiled.rfind("LB", 0), 0u) << spoiled;
  // Only the echo is spoiled and the reply text is still there, so a client has to compare the
  // echo to notice.
  EXPECT_NE(spoiled.find("=0"), std::string::npos);
}

TEST(SimUdp, StartFailsOnAnAddressInUse) {
  SimFixture first(UdpOnly(9));
  ASSERT_TRUE(first.started) << first.error;
  // With false the fixture stays on the taken address and reports the failure; by default it would
  // move to another block.
  SimFixture second(UdpOnly(9), false);
  EXPECT_FALSE(second.started);
  EXPECT_NE(second.error.find("992"), std::string::npos) << second.error;
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

// The tests' own guard against runs of the same tests in other checkouts.
TEST(SimUdp, FixtureMovesToAnotherBlockWhenItsAddressIsTaken) {
  SimFixture first(UdpOnly(10), false);
  ASSERT_TRUE(first.started) << first.error;
  // Kept as a string, because Loopback(10) gives a different address once the second fixture has
  // moved.
  const std::string taken = Loopback(10);
  SimFixture second(UdpOnly(10));
  ASSERT_TRUE(second.started) << second.error;
  EXPECT_NE(Loopback(10), taken);
  // The options were built with the old address, so the fixture must have changed them when it
  // moved. Clients have to call Loopback after the fixture is up.
  EXPECT_EQ(second.controller->GetOptions().udpAddress, Loopback(10));
}

}  // namespace
}  // namespace simtest
