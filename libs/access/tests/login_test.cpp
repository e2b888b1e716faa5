// The login state machine against scripted controllers over UDP and over a pty pair.
#include <gtest/gtest.h>

#include <map>

#include "login.h"
#include "peers.h"

using namespace std::chrono_literals;
using kobalink::Engine;
using kobalink::LoginDialog;
using kobalink::LoginView;
using testpeer::WaitReply;

namespace {

std::string Answer(const std::string& echo, const std::string& reply) { return echo + std::string(1, '\0') + reply; }

// Plays the user: answers password prompts from a list and closes once the login settled.
struct ScriptedUser {
  // One entry is used per prompt. A nullopt entry means Cancel, and so does running out of
  // entries.
  std::vector<std::optional<std::string>> passwords;
  std::size_t asked = 0;
  std::vector<std::string> problems;
  // Keeps each text the state field was given, in order, while fields holds only the latest one
  // per id.
  std::vector<std::string> states;
  std::map<int, std::string> fields;
  int warnings = 0;
  bool closeVisible = true;
  std::function<void()> beforeRetry;  // set: press Retry once after a failed login
};

// The engine owns the view, but the view only refers to the fixture's ScriptedUser, so the test
// can check what was recorded after the dialog is gone.
class ScriptedView : public LoginView {
 public:
  explicit ScriptedView(ScriptedUser& u) : u_(u) {}
  void SetField(int id, const std::string& text) override {
    u_.fields[id] = text;
    if (id == kobalink::kFieldState) u_.states.push_back(text);
  }
  void EnableRetry(bool) override {}
  void ShowClose(bool on) override { u_.closeVisible = on; }
  std::optional<std::string> AskPassword(const std::string& problem) override {
    if (!problem.empty()) u_.problems.push_back(problem);
    if (u_.asked >= u_.passwords.size()) return std::nullopt;
    return u_.passwords[u_.asked++];
  }
  void Warn(const std::string&, const std::string&) override { ++u_.warnings; }
  void Beep() override {}
  // Stands in for the modal loop: starts the login, pumps messages until it settles, retries once
  // if asked, and then closes the dialog as the user would.
  int RunModal(LoginDialog& dialog) override {
    dialog.Init();
    kobalink::RunDialogLoop(dialog, [&] { return dialog.Settled(); });
    if (u_.beforeRetry) {
      u_.beforeRetry();
      // Cleared so that a later login with the same user does not press Retry again.
      u_.beforeRetry = nullptr;
      dialog.Retry();
      kobalink::RunDialogLoop(dialog, [&] { return dialog.Settled(); });
    }
    // Let a posted close after success arrive before the user would press Close.
    auto until = std::chrono::steady_clock::now() + 200ms;
    kobalink::RunDialogLoop(dialog, [&] { return std::chrono::steady_clock::now() > until; });
    // A dialog that has already ended by itself must keep its end code, so Close is pressed only
    // on one that is still open.
    if (!dialog.Ended()) dialog.Close();
    return dialog.EndCode();
  }

 private:
  ScriptedUser& u_;
};

// A controller with a password and its unlocked state.
struct Controller {
  std::string banner = "XKJ V2.25";
  std::string platform = "QXW1";
  unsigned flags = 0x0518;  // bit 3 binary ok, bit 4 unlocked, 8 force, 10 breakpoints
  std::string project = "PROJ";
  std::string runFile = "B:\\PROJ.RUN";
  std::string password;  // non-empty: locked until LX with it
  bool unlocked = false;
  bool silent = false;
  // Builds the reply to L?. The defaults give "QXW1,$518,PROJ,B:\PROJ.RUN,"; while locked, bit 4
  // is cleared and the flags read $508.
  std::string Info() const {
    unsigned f = flags;
    if (!password.empty() && !unlocked) f &= ~0x10u;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", f);
    return platform + ",$" + hex + "," + project + "," + runFile + ",";
  }
  std::string Reply(const std::string& c) {
    // This one byte is a marker for "send nothing", which Start turns into an empty list of
    // datagrams. An empty string cannot serve, since it is a real reply, as to LX below.
    if (silent) return "\x01";
    if (c == "\x14") return banner;
    if (c == "L?") return Info();
    if (c.rfind("LX", 0) == 0) {
      // A wrong password gets the same empty reply as the right one. The difference shows only in
      // bit 4 of the next L? reply.
      if (c.substr(2) == password) unlocked = true;
      return "";
    }
    if (c == "LB") return "=20261218";
    return "\a unknown";
  }
};

class UdpLoginTest : public ::testing::Test {
 protected:
  UdpLoginTest() : engine(Options()) {
    // Each call of the factory makes a new view, but all of them write to the same user.
    engine.SetLoginViewFactory([this] { return std::make_unique<ScriptedView>(user); });
  }
  static kobalink::EngineOptions Options() {
    kobalink::EngineOptions o;
    // Kept short because the silent controller has to run through every probe before the login
    // gives up.
    o.loginTimeoutMs = 150;
    return o;
  }
  void Start(int loopback) {
    peer = std::make_unique<testpeer::UdpController>(loopback, 992, [this](const std::string& c) {
      // The tests change ctl while the peer is running, so both sides take m.
      std::lock_guard<std::mutex> g(m);
      std::string r = ctl.Reply(c);
      if (r == "\x01") return std::vector<std::string>{};
      // The probe is answered with the bare banner; the other replies carry the echo and the NUL.
      return std::vector<std::string>{c == "\x14" ? r : Answer(c, r)};
    });
    ASSERT_EQ(engine.Connect(9, peer->Connection().c_str()), 0);
  }
  void TearDown() override {
    engine.Disconnect();
    peer.reset();
  }
  std::vector<std::string> Commands() { return peer->Commands(); }
  std::mutex m;
  Controller ctl;
  ScriptedUser user;
  Engine engine;
  std::unique_ptr<testpeer::UdpController> peer;
};

TEST_F(UdpLoginTest, ProbeInfoAndBuildDate) {
  Start(41);
  auto self = plat::CurrentThreadId();
  EXPECT_EQ(engine.StartLogin(0, self, 1), 1);
  // The login is complete when StartLogin returns, so the full list can be compared without
  // waiting.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"\x14", "L?", "LB"}));
  auto r = WaitReply(engine.ReplyMessage(), 2s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->flags, 0u);
  EXPECT_EQ(r->cookie, 0);
  // The controller reports QXW1, but the trailing 1 is dropped from the name. Other endings stay,
  // as TQ1Y and QXW2 show in the tests below.
  EXPECT_EQ(r->text, "TARVO XKJ V2.25, QXW, PROJ");
  int number = 0;
  EXPECT_EQ(engine.KernelVersionText(&number), "V2.25");
  // The number is major times 256 plus minor: V2.25 gives 2 * 256 + 25 = 537.
  EXPECT_EQ(number, 537);
  EXPECT_EQ(engine.Platform(), "QXW");
  EXPECT_EQ(engine.Project(), "PROJ");
  EXPECT_EQ(engine.RunFile(), "B:\\PROJ.RUN");
  EXPECT_EQ(engine.BuildDate(), 20261218);
  EXPECT_EQ(engine.RemoteCIState(), 0);
  EXPECT_EQ(engine.PasswordUsed(), 0);
  EXPECT_EQ(engine.CanForceOperands(), 1);
  EXPECT_EQ(engine.CanDoBreakPoints(), 1);
  EXPECT_EQ(engine.IsInIOMode(), 0);
  // Bit 3 of $518 does allow binary blocks, yet the answer is 0 on this link. The serial test has
  // the same bit set and gets 1.
  EXPECT_EQ(engine.MayUseBinaryFileCommands(), 0) << "UDP";
  EXPECT_EQ(user.fields[kobalink::kFieldTarget], "QXW");
  EXPECT_EQ(user.fields[kobalink::kFieldVersion], "V2.25");
  EXPECT_EQ(user.states.back(), "Success");
  EXPECT_EQ(engine.IsActive(), 0);
}

TEST_F(UdpLoginTest, EmptyRunFileClearsTheShownProjectOnly) {
  ctl.runFile = "";
  // The line break before the banner must be skipped when the version is read.
  ctl.banner = "\r\nXKJ V2.24";
  ctl.platform = "TQ1Y";
  Start(42);
  EXPECT_EQ(engine.StartLogin(0, plat::CurrentThreadId(), 1 | 2), 1);
  // The 2 in the flags hides the Close button.
  EXPECT_FALSE(user.closeVisible);
  auto r = WaitReply(engine.ReplyMessage(), 2s);
  ASSERT_TRUE(r);
  // The posted text still names the project the controller sent, while the field and Project() are
  // blank for lack of a run file.
  EXPECT_EQ(r->text, "TARVO XKJ V2.24, TQ1Y, PROJ");
  EXPECT_EQ(user.fields[kobalink::kFieldProject], "");
  EXPECT_EQ(engine.Project(), "");
  EXPECT_EQ(engine.CanForceOperands(), 1) << "older kernels: by platform";
}

struct PasswordCase {
  const char* name;
  std::vector<std::optional<std::string>> entries;
  std::vector<std::string> lx;  // LX commands that went out
  bool locked;
  int warnings;
};

TEST_F(UdpLoginTest, PasswordPaths) {
  const std::optional<std::string> none;
  // A user gets three tries. An entry refused for its length is not sent, so the last row shows
  // only LXsecret. In these rows the warning comes when the login ends locked after a wrong
  // password went out, not after a plain cancel.
  const PasswordCase cases[] = {
      {"cancel at once", {none}, {}, true, 0},
      {"two wrong then right", {"a", "b", "secret"}, {"LXa", "LXb", "LXsecret"}, false, 0},
      {"three wrong", {"a", "b", "c"}, {"LXa", "LXb", "LXc"}, true, 1},
      {"wrong then cancel", {"a", none}, {"LXa"}, true, 1},
      {"too long is refused, not cut", {std::string(30, 's'), "secret"}, {"LXsecret"}, false, 0},
  };
  Start(43);
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> g(m);
      ctl.password = "secret";
      // The row before may have unlocked the controller, so each row locks it again.
      ctl.unlocked = false;
    }
    // Assigned in place, which resets the prompt counter and keeps the object the views refer to.
    user = ScriptedUser{};
    user.passwords = c.entries;
    // The peer's list grows over the whole connection; only entries from this index on belong to
    // the row.
    std::size_t before = Commands().size();
    // A login that stays locked still counts as done and returns 1. The lock shows in
    // RemoteCIState, which is then 3.
    EXPECT_EQ(engine.StartLogin(0, plat::CurrentThreadId(), 1 | 4), 1) << c.name;
    std::vector<std::string> lx;
    auto cmds = Commands();
    for (std::size_t i = before; i < cmds.size(); ++i)
      if (cmds[i].rfind("LX", 0) == 0) lx.push_back(cmds[i]);
    EXPECT_EQ(lx, c.lx) << c.name;
    EXPECT_EQ(engine.IsLockedByPassword(), c.locked ? 1 : 0) << c.name;
    EXPECT_EQ(engine.RemoteCIState(), c.locked ? 3 : 0) << c.name;
    EXPECT_EQ(user.warnings, c.warnings) << c.name;
    EXPECT_EQ(cmds.back(), "LB") << c.name;
    // This is 1 even in the row where no password was typed: it tells that the controller has one,
    // not that one was accepted.
    EXPECT_EQ(engine.PasswordUsed(), 1) << c.name;
  }
  EXPECT_FALSE(WaitReply(engine.ReplyMessage(), 100ms)) << "flag bit 2: no result posted";
}

TEST_F(UdpLoginTest, PasswordChecks) {
  // 29 characters is the longest password accepted, 30 the first length refused.
  EXPECT_EQ(LoginDialog::PasswordProblem(std::string(29, 'p')), "");
  EXPECT_NE(LoginDialog::PasswordProblem(std::string(30, 'p')), "");
  EXPECT_NE(LoginDialog::PasswordProblem("pass\rY!"), "");
  // The explicit length keeps the NUL and what follows; without it the string would end at "pa"
  // and pass.
  EXPECT_NE(LoginDialog::PasswordProblem(std::string("pa\0ss", 5)), "");
}

TEST_F(UdpLoginTest, SilentControllerFailsAfterFiveAttempts) {
  ctl.silent = true;
  Start(44);
  EXPECT_EQ(engine.StartLogin(0, plat::CurrentThreadId(), 1), 0);
  auto cmds = Commands();
  EXPECT_EQ(cmds.size(), 15u) << "5 attempts of 3 probes";
  // Without a banner the login never gets as far as L?.
  for (const auto& c : cmds) EXPECT_EQ(c, "\x14");
  auto r = WaitReply(engine.ReplyMessage(), 2s);
  ASSERT_TRUE(r);
  // The failure is told by the text alone; the flags stay 0 as after a success.
  EXPECT_EQ(r->flags, 0u);
  EXPECT_EQ(r->text, "login failed\r\n");
  EXPECT_EQ(engine.LoginResult(), "login failed\r\n");
  EXPECT_EQ(engine.RemoteCIState(), 2);
  EXPECT_EQ(user.states.back(), "No XKJ Controller found");
}

TEST_F(UdpLoginTest, RetryAfterAFailedLoginStartsAfresh) {
  ctl.silent = true;
  Start(46);
  // Runs between the failed login and the Retry, so the second run meets a controller that
  // answers.
  user.beforeRetry = [this] {
    std::lock_guard<std::mutex> g(m);
    ctl.silent = false;
  };
  EXPECT_EQ(engine.StartLogin(0, 0, 1 | 4), 1);
  EXPECT_EQ(engine.RemoteCIState(), 0) << "the attempts were counted from 0 again";
  EXPECT_EQ(user.states.back(), "Success");
}

TEST_F(UdpLoginTest, NotConnected) {
  Engine e;
  // Without a connection the result is -1 instead of 0, and the failure is still posted unless the
  // flags contain 4.
  EXPECT_EQ(e.StartLogin(0, plat::CurrentThreadId(), 0), -1);
  auto r = WaitReply(e.ReplyMessage(), 2s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "login failed\r\n");
  EXPECT_EQ(e.StartLogin(0, plat::CurrentThreadId(), 4), -1);
  EXPECT_FALSE(WaitReply(e.ReplyMessage(), 100ms));
}

TEST_F(UdpLoginTest, DeadLinkAfterElevenTimeOutsInARow) {
  Start(45);
  ASSERT_EQ(engine.StartLogin(0, 0, 1 | 4), 1);
  {
    std::lock_guard<std::mutex> g(m);
    ctl.silent = true;
  }
  auto self = plat::CurrentThreadId();
  std::vector<std::uint32_t> flags;
  for (int i = 1; i <= 12; ++i) {
    // Each command is awaited before the next is sent, so the time-outs follow one another with no
    // answer between them.
    ASSERT_EQ(engine.Command(0, self, static_cast<std::uint32_t>(i), "DMW1", 50, nullptr), 0);
    auto r = WaitReply(engine.ReplyMessage(), 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cookie, i);
    flags.push_back(r->flags);
    // Ten time-outs in a row must not yet change the state.
    if (i == 10) {
      EXPECT_EQ(engine.RemoteCIState(), 0);
    }
  }
  std::vector<std::uint32_t> want(12, kobalink::kReplyTimeout);
  // Index 10 is the eleventh command. Only that one reports the dead link; the twelfth is an
  // ordinary time-out again.
  want[10] = kobalink::kReplyDeadLink;
  EXPECT_EQ(flags, want);
}

// Serial: probe bytes and line breaks alternate, the baud rate follows the controller.
class SerialLoginTest : public ::testing::Test {
 protected:
  SerialLoginTest() : engine(Options()) {
    engine.SetLoginViewFactory([this] { return std::make_unique<ScriptedView>(user); });
  }
  static kobalink::EngineOptions Options() {
    kobalink::EngineOptions o;
    o.loginTimeoutMs = 300;
    return o;
  }
  void TearDown() override {
    engine.Disconnect();
    pty.reset();
    plat::SetComDeviceForTesting("COM6", "");
  }
  std::mutex m;
  bool answerMv = true;
  // Written on the peer's thread when the break arrives and read by the test, hence atomic.
  std::atomic<unsigned> foundAt{0};
  ScriptedUser user;
  Engine engine;
  std::unique_ptr<testpeer::PtyController> pty;
};

TEST_F(SerialLoginTest, BreakFindsTheKernelThenTheRateChanges) {
  // Ends each answer the script gives: CR, LF, '>' and the byte 0x11.
  const std::string prompt("\r\n>\x11", 4);
  // The first round answers the rate change, the second leaves it unanswered; the login must
  // succeed in both.
  for (bool answerBaudChange : {true, false}) {
    pty = std::make_unique<testpeer::PtyController>([&](const std::string& c) -> std::string {
      std::lock_guard<std::mutex> g(m);
      if (c == "<break>") {  // only the break wakes this kernel
        foundAt = pty->Baud();
        return "\r\nXKJ V2.26" + prompt;
      }
      if (c.rfind("MV=", 0) == 0) return answerMv ? c + "\r\n" + prompt : std::string();
      if (c == "L?") return c + "\r\nQXW2,$418,P1,B:\\P1.RUN," + prompt;
      if (c == "LB") return c + "\r\n=77" + prompt;
      // The probe byte ends up here and gets no answer, so only the break can find the kernel.
      return {};
    });
    plat::SetComDeviceForTesting("COM6", pty->SlavePath());
    {
      std::lock_guard<std::mutex> g(m);
      answerMv = answerBaudChange;
    }
    ASSERT_EQ(engine.Connect(9, "COM6 57600"), 0);
    EXPECT_EQ(engine.StartLogin(0, 0, 1 | 4), 1);
    std::vector<std::string> cmds;
    // Probe bytes are left out because their number depends on when the break gets through.
    for (const auto& c : pty->Commands())
      if (c != "\x14") cmds.push_back(c);
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ(cmds[0], "<break>");
    EXPECT_EQ(cmds[1], "MV=56000") << "57600 goes as 56000";
    EXPECT_EQ(cmds[2], "L?");
    EXPECT_EQ(cmds[3], "LB");
    // The kernel was found at a rate other than the wanted one, so the two outcomes below can be
    // told apart.
    EXPECT_NE(foundAt, 57600u);
    EXPECT_EQ(engine.CurrentBaud(), answerBaudChange ? foundAt.load() : 57600u)
        << "answered: the port keeps the rate it found the kernel at; silent: it takes the wanted one";
    EXPECT_EQ(engine.BuildDate(), 77);
    EXPECT_EQ(engine.MayUseBinaryFileCommands(), 1) << "flags allow binary blocks on serial";
    EXPECT_EQ(engine.Platform(), "QXW2");
    // Both rounds use COM6, so the port must be free before the next pty takes its place.
    engine.Disconnect();
    pty.reset();
  }
}

}  // namespace

namespace {

TEST_F(SerialLoginTest, ALineThatCannotSendFailsTheLoginInsteadOfHanging) {
  pty = std::make_unique<testpeer::PtyController>([](const std::string&) { return std::string(); });
  plat::SetComDeviceForTesting("COM6", pty->SlavePath());
  ASSERT_EQ(engine.Connect(9, "COM6 9600"), 0);
  // Connect has to come first, as it needs a port that can still be opened.
  pty.reset();  // the line is gone: nothing can be sent
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.StartLogin(0, plat::CurrentThreadId(), 1), 0);
  // A generous bound: it only tells a login that gives up from one that waits forever.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  auto r = WaitReply(engine.ReplyMessage(), 2s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "login failed\r\n");
}

}  // namespace
