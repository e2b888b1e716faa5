// Identity and access: "L?" flags, "LX" unlock and lock, "LC" change, "LB". Hosts 20-29
// of the test block.
#include <gtest/gtest.h>

#include "raw_client.h"

namespace simtest {
namespace {

// The base class starts the controller before client is built, so Loopback(n) in the initialiser
// is read after any move to another address block and the client always binds to the address the
// controller got.
struct LoginSim : SimFixture {
  // Static, because its result is needed before the base class exists; the identity test also
  // takes it as a starting point.
  static sim::Options Make(int n, const std::string& password) {
    sim::Options o;
    o.udpAddress = Loopback(n);
    o.tftpPort = 0;
    o.password = password;
    return o;
  }
  LoginSim(int n, const std::string& password) : SimFixture(Make(n, password)), client(Loopback(n)) {}
  // Reply text after the echo and NUL.
  std::string Reply(const std::string& cmd) {
    const std::string d = client.Ask(cmd);
    const auto nul = d.find('\0');
    // The lock commands answer with nothing after the NUL, so success is "". A reply without a
    // NUL, which includes Ask's "<no answer>" on a time-out, is wrapped so that it can never pass
    // for that empty reply.
    return nul == std::string::npos ? "<no echo: " + d + ">" : d.substr(nul + 1);
  }
  unsigned Flags() {
    const std::string r = Reply("L?");
    const auto dollar = r.find(",$");
    // From "QXW1,$0890,,," the text after ",$" is "0890,,,"; stoul stops at the comma and gives
    // 0x890. Without ",$" every bit comes back set.
    return dollar == std::string::npos ? 0xFFFFFFFFu : static_cast<unsigned>(std::stoul(r.substr(dollar + 2), nullptr, 16));
  }
  UdpClient client;
};

constexpr unsigned kSet = sim::flag::kPasswordSet;
constexpr unsigned kUnlocked = sim::flag::kUnlocked;

TEST(SimLogin, ControllerWithoutPasswordIsUnlockedAndCanBeLockedAndUnlocked) {
  LoginSim s(20, "");
  ASSERT_TRUE(s.started) << s.error;
  // Masking with both bits and comparing with one checks two things: unlocked is set and
  // password-set is clear.
  EXPECT_EQ(s.Flags() & (kSet | kUnlocked), kUnlocked);
  EXPECT_EQ(s.Reply("LX,"), "");
  EXPECT_EQ(s.Flags() & (kSet | kUnlocked), 0u);
  EXPECT_EQ(s.Reply("LX"), "");  // no password needed
  EXPECT_EQ(s.Flags() & kUnlocked, kUnlocked);
}

TEST(SimLogin, WrongPasswordGetsANormalReplyAndStaysLocked) {
  LoginSim s(21, "secret");
  ASSERT_TRUE(s.started) << s.error;
  EXPECT_EQ(s.Flags() & (kSet | kUnlocked), kSet);
  struct Step {
    std::string command;
    bool unlockedAfter;
  } steps[] = {
      {"LXwrong", false}, {"LX", false},      {"LXSECRET", false},  // the password keeps its case
      {"LXsecret", true}, {"LX,", false},     {"LXsecret", true},
  };
  for (const auto& st : steps) {
    // Right and wrong passwords get the same empty reply, so only the flags read afterwards tell
    // them apart.
    EXPECT_EQ(s.Reply(st.command), "") << st.command;
    EXPECT_EQ((s.Flags() & kUnlocked) != 0, st.unlockedAfter) << st.command;
  }
  // The password never reaches the command log.
  for (const auto& entry : s.controller->CommandLogForTesting()) EXPECT_EQ(entry.find("secret"), std::string::npos) << entry;
}

TEST(SimLogin, RejectPasswordFaultKeepsEvenTheRightPasswordOut) {
  LoginSim s(22, "pw");
  ASSERT_TRUE(s.started) << s.error;
  sim::Faults q;
  q.rejectPassword = true;
  s.controller->SetFaults(q);
  EXPECT_EQ(s.Reply("LXpw"), "");
  EXPECT_EQ(s.Flags() & kUnlocked, 0u);
  // With the faults cleared the same command unlocks, so the refusal above came from the fault and
  // not from the password.
  s.controller->SetFaults({});
  EXPECT_EQ(s.Reply("LXpw"), "");
  EXPECT_EQ(s.Flags() & kUnlocked, kUnlocked);
}

TEST(SimLogin, ChangePasswordNeedsTheOldOne) {
  LoginSim s(23, "old");
  ASSERT_TRUE(s.started) << s.error;
  // Error replies start with BEL; a missing comma is a syntax error, not a wrong password.
  EXPECT_EQ(s.Reply("LCbad,new"), "\aWrong password");
  EXPECT_EQ(s.Reply("LCnew"), "\aSyntax error");
  EXPECT_EQ(s.Reply("LCold,new"), "");
  EXPECT_EQ(s.controller->WithModel([](sim::Model& m) { return m.password; }), "new");
  // Locks first, so that an unlocked bit further down can only come from the LX command before it.
  EXPECT_EQ(s.Reply("LX,"), "");
  EXPECT_EQ(s.Reply("LXold"), "");
  EXPECT_EQ(s.Flags() & kUnlocked, 0u);
  EXPECT_EQ(s.Reply("LXnew"), "");
  EXPECT_EQ(s.Flags() & kUnlocked, kUnlocked);
  // An empty new password removes it.
  EXPECT_EQ(s.Reply("LCnew,"), "");
  EXPECT_EQ(s.Flags() & (kSet | kUnlocked), kUnlocked);
  for (const auto& entry : s.controller->CommandLogForTesting()) EXPECT_EQ(entry.find("new"), std::string::npos) << entry;
}

TEST(SimLogin, IdentityFieldsAndFlagBitsAsConfigured) {
  sim::Options o = LoginSim::Make(24, "");
  o.identity.platform = "QXW1";
  o.identity.flags = sim::flag::kNoBinaryBlocks | sim::flag::kIoMode;
  o.identity.project = "";
  o.identity.runFile = "";
  o.identity.buildDate = -3;
  SimFixture f(o);
  ASSERT_TRUE(f.started) << f.error;
  UdpClient c(Loopback(24));
  // The length is given because the text holds a NUL: 2 for the echo, 1 for the NUL, 13 for the
  // reply. The unlocked bit is in $0890 beside the configured flags, as no password is set.
  EXPECT_EQ(c.Ask("L?"), std::string("L?\0QXW1,$0890,,,", 16));
  EXPECT_EQ(c.Ask("LB"), std::string("LB\0=-3", 6));
}

}  // namespace
}  // namespace simtest
