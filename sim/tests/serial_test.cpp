// The command interpreter on a pty: echo, CR LF, prompts, BEL, probe, break, baud rate and
// pacing. The client end is a plain serial port on the slave path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "raw_client.h"

namespace simtest {
namespace {

// A controller on a pty with the PC end already open. The port is opened only after a successful
// start, so opened stands for both. As a member of the derived struct the port is closed before
// the base class takes the controller down.
struct PtySim : SimFixture {
  static sim::Options Make(bool pace, bool crlf) {
    sim::Options o;
    o.pty = true;
    o.pace = pace;
    o.crlfBeforeReply = crlf;
    return o;
  }
  explicit PtySim(bool pace = false, bool crlf = true) : SimFixture(Make(pace, crlf)) {
    if (started) opened = port.Open(controller->PtySlavePath(), 9600);
  }
  // Returns everything read, the echo included, so the tests can compare the exact bytes on the
  // line.
  std::string Ask(const std::string& bytes, const std::string& until = kPrompt) {
    port.Write(bytes);
    return ReadUntil(port, until);
  }
  plat::SerialPort port;
  bool opened = false;
};

TEST(SimSerial, EchoThenCrLfThenReplyThenPrompt) {
  PtySim s;
  ASSERT_TRUE(s.started) << s.error;
  ASSERT_TRUE(s.opened) << s.port.Error();
  // Registered on the running controller, so only this test's controller has the command.
  s.controller->Commands().Register("DMW", [](sim::Request&) { return sim::Reply::Ok("=5"); });
  struct Case {
    std::string sent, expected;
  } cases[] = {
      {"DMW5\r", "DMW5\r\n=5" + kPrompt},
      {"x\r", "x" + kPrompt},                               // empty reply: the prompt at once
      {"\r", kPrompt},                                      // empty line
      {"QQ\r", "QQ\r\n\aUnknown command" + kPrompt},        // error: BEL and the text
      {"LB\r\n", "LB\r\n=0" + kPrompt},                     // a LF after the CR is no command
  };
  for (const auto& k : cases) {
    EXPECT_EQ(s.Ask(k.sent), k.expected) << k.sent;
  }
  // Nothing left over after the prompts.
  EXPECT_EQ(ReadFor(s.port, 200ms), "");
}

TEST(SimSerial, WithoutLeadingCrLfTheReplyFollowsTheEcho) {
  PtySim s(false, false);
  ASSERT_TRUE(s.opened);
  // The setting only touches the break between echo and reply; the prompt still begins with its
  // own CR LF.
  EXPECT_EQ(s.Ask("LB\r"), "LB=0" + kPrompt);
  EXPECT_EQ(s.Ask("QQ\r"), "QQ\aUnknown command" + kPrompt);
}

TEST(SimSerial, InputPromptEndsInColonXon) {
  PtySim s;
  ASSERT_TRUE(s.opened);
  s.controller->Commands().Register("ASK", [](sim::Request&) { return sim::Reply::Prompt("Name"); });
  // An input prompt ends in ":" and XON and not in kPrompt, so waiting for the default would use
  // up the whole time-out.
  EXPECT_EQ(s.Ask("ASK\r", ":\x11"), "ASK\r\nName:\x11");
}

TEST(SimSerial, ProbeAndBreakBothBringTheBanner) {
  PtySim s;
  ASSERT_TRUE(s.opened);
  // The probe byte works without a CR and is not echoed.
  EXPECT_EQ(s.Ask("\x14"), "\r\nXKJ V2.25" + kPrompt);
  // A probe in the middle of a line throws the line away.
  EXPECT_EQ(s.Ask("L?\x14"), "L?\r\nXKJ V2.25" + kPrompt);
  // Shows that the "L?" above is really gone: left in the line, it would stand in front of this
  // command.
  EXPECT_EQ(s.Ask("LB\r"), "LB\r\n=0" + kPrompt);

  ASSERT_TRUE(s.port.SendBreak(110ms)) << s.port.Error();
  EXPECT_EQ(ReadUntil(s.port, kPrompt), "\r\nXKJ V2.25" + kPrompt);
  EXPECT_EQ(s.controller->BreaksSeenForTesting(), 1u);
}

TEST(SimSerial, BaudChangeEchoesAtTheOldRateAndAnswersAtTheNew) {
  PtySim s;
  ASSERT_TRUE(s.opened);
  s.port.Write("MV=56000\r");
  // Takes the echo first and then whatever else comes, so a prompt sent at the old rate would be
  // caught.
  const std::string got = ReadUntil(s.port, "MV=56000") + ReadFor(s.port, 300ms);
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(got.substr(0, 8), "MV=56000");
  EXPECT_EQ(got.find(kPrompt), std::string::npos) << "the prompt went out at the new rate";
  // The command says 56000 but the line then runs at 57600, the rate the PC end has to set below.
  EXPECT_EQ(s.controller->LineBaud(), 57600u);

  // At the old rate nothing gets through any more.
  s.port.Write("\x14");
  EXPECT_EQ(ReadFor(s.port, 300ms), "") << "answered at a rate the PC does not use";
  ASSERT_TRUE(s.port.SetBaud(57600));
  EXPECT_EQ(s.Ask("LB\r"), "LB\r\n=0" + kPrompt);

  // A break brings the controller back to its power-on rate.
  ASSERT_TRUE(s.port.SetBaud(9600));
  ASSERT_TRUE(s.port.SendBreak(110ms));
  EXPECT_EQ(ReadUntil(s.port, kPrompt), "\r\nXKJ V2.25" + kPrompt);
  EXPECT_EQ(s.controller->LineBaud(), 9600u);
}

TEST(SimSerial, UnsupportedBaudRateIsIgnored) {
  PtySim s;
  ASSERT_TRUE(s.opened);
  // The reply is empty and the prompt arrives at the old rate, so the PC end need not follow.
  EXPECT_EQ(s.Ask("MV=1234\r"), "MV=1234" + kPrompt);
  EXPECT_EQ(s.controller->LineBaud(), 9600u);
}

TEST(SimSerial, PcAtAnotherRateGetsNoAnswer) {
  PtySim s;
  ASSERT_TRUE(s.opened);
  ASSERT_TRUE(s.port.SetBaud(2400));
  s.port.Write("\x14");
  const std::string got = ReadFor(s.port, 400ms);
  // Only the banner is ruled out; what else may be read at the wrong rate does not matter here.
  EXPECT_EQ(got.find("XKJ"), std::string::npos) << got;
  ASSERT_TRUE(s.port.SetBaud(9600));
  EXPECT_EQ(s.Ask("\x14"), "\r\nXKJ V2.25" + kPrompt);
}

TEST(SimSerial, OutputIsPacedAtTheLineRate) {
  PtySim s(true);
  ASSERT_TRUE(s.opened);
  const std::string text(200, 'a');
  s.controller->Commands().Register("BIG", [text](sim::Request&) { return sim::Reply::Ok(text); });
  ASSERT_TRUE(s.port.SetBaud(2400));
  // Both ends are set directly, without an MV command, so the timing below covers the BIG exchange
  // alone.
  s.controller->SetLineBaud(2400);
  const auto t0 = std::chrono::steady_clock::now();
  const std::string got = s.Ask("BIG\r");
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(got, "BIG\r\n" + text + kPrompt);
  // 214 bytes of ten bits at 2400 baud take 0.89 s; a loaded machine may only be slower.
  EXPECT_GE(took, 800ms);
}

TEST(SimSerialFaults, SilentDroppedGarbledAndDelayedAnswers) {
  PtySim s;
  ASSERT_TRUE(s.opened);
  sim::Faults q;
  // Silent takes away the echo too, for the probe as well as for the command.
  q.silent = true;
  s.controller->SetFaults(q);
  s.port.Write("\x14L?\r");
  EXPECT_EQ(ReadFor(s.port, 300ms), "");

  // Each step starts from empty faults, so that no earlier one stays in force.
  q = {};
  q.dropNext = 1;
  s.controller->SetFaults(q);
  s.port.Write("LB\r");
  EXPECT_EQ(ReadUntil(s.port, "LB") + ReadFor(s.port, 300ms), "LB") << "the echo comes, the answer is lost";
  // The count of one is used up, so the same command is answered again.
  EXPECT_EQ(s.Ask("LB\r"), "LB\r\n=0" + kPrompt);

  q = {};
  q.garbage = true;
  s.controller->SetFaults(q);
  const std::string noisy = s.Ask("LB\r");
  EXPECT_EQ(noisy.substr(0, 2), "LB");
  // The garbage comes between the echo and the reply: bytes 2 and 3 are not the CR LF, while the
  // last 8 bytes, 4 of reply and 4 of prompt, are intact.
  EXPECT_NE(noisy.substr(2, 2), "\r\n");
  EXPECT_EQ(noisy.substr(noisy.size() - 8), "\r\n=0" + kPrompt);

  q = {};
  q.wrongEcho = true;
  s.controller->SetFaults(q);
  // Only the echo is altered; the command itself is still carried out as LB.
  EXPECT_EQ(s.Ask("LB\r"), "lB\r\n=0" + kPrompt);

  q = {};
  q.delay = 300ms;
  s.controller->SetFaults(q);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(s.Ask("LB\r"), "LB\r\n=0" + kPrompt);
  // Slightly under the 300 ms delay, to leave room for timer tolerance.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 280ms);
}

TEST(SimSerial, ClientMayCloseAndOpenTheLineAgain) {
  PtySim s;
  ASSERT_TRUE(s.opened);
  EXPECT_EQ(s.Ask("LB\r"), "LB\r\n=0" + kPrompt);
  s.port.Close();
  plat::SerialPort again;
  // The slave path stays valid over the close, and the controller serves whoever opens it next.
  ASSERT_TRUE(again.Open(s.controller->PtySlavePath(), 9600)) << again.Error();
  again.Write("LB\r");
  EXPECT_EQ(ReadUntil(again, kPrompt), "LB\r\n=0" + kPrompt);
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

TEST(SimSerial, LineHookTakesTheLineFromTheInterpreter) {
  PtySim s;
  ASSERT_TRUE(s.opened);
  sim::Controller* c = s.controller.get();
  // The hook sees the bytes before the interpreter does. True means it has dealt with them, so
  // they are neither echoed nor collected into a line; false passes them on.
  s.controller->SetLineHook([c](std::string_view bytes) {
    if (bytes.find('\x03') == std::string_view::npos) return false;
    c->SendOnLine("\r\nmonitor> ");
    return true;
  });
  EXPECT_EQ(s.Ask("\x03", "> "), "\r\nmonitor> ");
  EXPECT_EQ(s.Ask("LB\r"), "LB\r\n=0" + kPrompt);  // not taken: the interpreter answers
  s.controller->SetLineHook(nullptr);
  s.port.Write("\x03");
  // The byte is echoed and nothing follows, as no CR has ended the line.
  EXPECT_EQ(ReadUntil(s.port, "\x03") + ReadFor(s.port, 100ms), "\x03");  // typed into the interpreter's line again
}

// A serial device: one end of a socat pty pair stands for the cable.
TEST(SimSerial, ServesASerialDevice) {
  if (!std::filesystem::exists("/usr/bin/socat")) GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh)";
  const std::filesystem::path dir = TempFolder("socat");
  const std::string a = (dir / "ctl").string(), b = (dir / "pc").string();
  const pid_t pid = fork();
  if (pid == 0) {
    // socat makes the two ptys and puts links with fixed names to them into the folder, so the
    // test needs no device numbers.
    execl("/usr/bin/socat", "socat", ("pty,raw,echo=0,link=" + a).c_str(), ("pty,raw,echo=0,link=" + b).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits up to 200 times 10 ms, two seconds, for both links; opening them sooner would fail.
  for (int i = 0; i < 200 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i)
    std::this_thread::sleep_for(10ms);
  {
    // The inner block closes the PC port and stops the controller before socat is ended, so
    // neither loses its line while in use.
    sim::Options o;
    o.serialDevice = a;
    o.pace = false;
    SimFixture f(o);
    ASSERT_TRUE(f.started) << f.error;
    plat::SerialPort pc;
    ASSERT_TRUE(pc.Open(b, 9600)) << pc.Error();
    pc.Write("\x14");
    EXPECT_EQ(ReadUntil(pc, kPrompt), "\r\nXKJ V2.25" + kPrompt);
    pc.Write("LB\r");
    EXPECT_EQ(ReadUntil(pc, kPrompt), "LB\r\n=0" + kPrompt);
  }
  kill(pid, SIGTERM);
  // Reaps socat so that no zombie is left behind, and makes sure it has ended before its folder is
  // removed.
  waitpid(pid, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace simtest
