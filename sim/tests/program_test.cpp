// The zvksim program as the sample run and end-to-end tests start it. Hosts 50-59 of the test block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "raw_client.h"
#include "sim/commands.h"

namespace simtest {
namespace {

namespace fs = std::filesystem;

// Runs zvksim as a child process with its standard output on a pipe. pid is positive only while
// there is a child to wait for: a test that kills or waits for it directly must set pid back to
// -1, or the destructor would signal and wait for a process that is already gone.
struct Program {
  explicit Program(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    int out[2];
    // On failure pid stays -1 and stdoutFile null, so Startup() gives no lines and Stop() gives
    // -1.
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      // The pipe becomes descriptor 1 and both original ends are closed, so the program's standard
      // output is the only write end the child keeps.
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      // putenv keeps the pointer and makes no copy; the strings in env outlive the execv below. As
      // this runs in the child, the environment of the test process stays as it was.
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      const std::string exe = std::string(ZVK_PROGRAM_DIR) + "/zvksim";
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      // Reached only when execv fails. _exit leaves out the exit handlers and the buffered output
      // copied from the test process.
      _exit(127);
    }
    // The parent must give up its write end, or fgets in Startup() would never see the end of
    // output when the program exits.
    close(out[1]);
    stdoutFile = fdopen(out[0], "r");
  }
  // Lines up to "READY" (or end of output).
  std::vector<std::string> Startup() {
    std::vector<std::string> lines;
    char buf[512];
    while (stdoutFile && std::fgets(buf, sizeof buf, stdoutFile)) {
      std::string l(buf);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      lines.push_back(l);
      // A serving program keeps the pipe open without writing more, so one more fgets after READY
      // would block. A program that exits early ends the loop through end of file instead.
      if (l == "READY") break;
    }
    return lines;
  }
  // Returns the exit code, or -1 when there is no child or when a signal ended it. It blocks until
  // the child is gone.
  int Stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Program() {
    // Stops the program while the pipe still has a reader, so that output written on the way out
    // does not meet a closed pipe.
    if (pid > 0) Stop();
    if (stdoutFile) std::fclose(stdoutFile);
  }
  pid_t pid = -1;
  FILE* stdoutFile = nullptr;
};

// Starts the program until it serves; another block when a run elsewhere has the address.
std::unique_ptr<Program> StartServing(const std::function<std::vector<std::string>()>& args,
                                      const std::vector<std::string>& env, std::vector<std::string>& lines) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto p = std::make_unique<Program>(args(), env);
    lines = p->Startup();
    if (!lines.empty() && lines.back() == "READY") return p;
    p->Stop();
    MoveToAnotherBlock();
  }
  // After ten failed starts the result is null and lines still holds the output of the last one.
  return nullptr;
}

TEST(SimProgram, ServesUdpAndPtyAndStopsOnTerm) {
  const fs::path drives = TempFolder("prog");
  const fs::path pwFile = drives.parent_path() / (drives.filename().string() + ".pw");
  // The file ends in a line feed, yet "LXgeheim" unlocks below: the line feed is not part of the
  // password.
  std::ofstream(pwFile) << "geheim\n";
  std::vector<std::string> lines;
  auto program = StartServing(
      [&] {
        return std::vector<std::string>{"--udp", Loopback(50), "--pty", "--drives", drives.string(),
                                        "--password-file", pwFile.string(), "--platform", "QXWX", "--kernel",
                                        "V2.31", "--build-date", "99", "--no-pace"};
      },
      {}, lines);
  ASSERT_TRUE(program);
  Program& p = *program;
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].rfind("PTY /dev/", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "READY");
  EXPECT_TRUE(fs::is_directory(drives / "D"));

  UdpClient c(Loopback(50));
  EXPECT_EQ(c.Ask("\x14"), "XKJ V2.31");
  // 34 bytes: 2 for the echo, 1 for the NUL and 31 for the reply. After the unlock below $050E
  // turns into $051E, so only the bit 0x10 changes.
  EXPECT_EQ(c.Ask("L?"), std::string("L?\0QXWX,$050E,DEMO,B:\\PROJECT.RUN,", 34));
  EXPECT_EQ(c.Ask("LXgeheim"), std::string("LXgeheim\0", 9));
  EXPECT_EQ(c.Ask("L?"), std::string("L?\0QXWX,$051E,DEMO,B:\\PROJECT.RUN,", 34));

  plat::SerialPort port;
  // substr(4) cuts off "PTY " and leaves the device path.
  ASSERT_TRUE(port.Open(lines[0].substr(4), 9600)) << port.Error();
  port.Write("LB\r");
  EXPECT_EQ(ReadUntil(port, kPrompt), "LB\r\n=99" + kPrompt);
  port.Close();

  // Zero means the program caught SIGTERM and exited by itself; had the signal killed it, Stop()
  // would return -1.
  EXPECT_EQ(p.Stop(), 0);
  std::error_code ec;
  fs::remove_all(drives, ec);
  fs::remove(pwFile, ec);
}

TEST(SimProgram, FaultFlagsAndPasswordFromTheEnvironment) {
  const fs::path drives = TempFolder("prog2");
  std::vector<std::string> lines;
  auto program = StartServing(
      [&] {
        return std::vector<std::string>{"--udp", Loopback(51), "--tftp-port", "0", "--drives", drives.string(),
                                        "--drop-next", "1"};
      },
      {"ZVKSIM_PASSWORD=pw"}, lines);
  ASSERT_TRUE(program);
  Program& p = *program;
  UdpClient c(Loopback(51));
  // The one answer to drop is used up here, so the next command is answered. The short time-out
  // keeps the expected silence from costing the full two seconds.
  EXPECT_EQ(c.Ask("LB", 400ms), "<no answer>");
  EXPECT_EQ(c.Ask("LXpw"), std::string("LXpw\0", 5));
  EXPECT_EQ(p.Stop(), 0);
  std::error_code ec;
  fs::remove_all(drives, ec);
}

// A program killed in the middle of a file coming in leaves the unfinished copy; its next start
// on the same drives clears it, and the file it was to replace is as it was.
TEST(SimProgram, ANextStartClearsWhatAKilledTransferLeft) {
  const fs::path drives = TempFolder("prog3");
  std::vector<std::string> lines;
  // Both starts use the same drives folder; only the address may differ between them.
  const auto args = [&] { return std::vector<std::string>{"--udp", Loopback(52), "--drives", drives.string()}; };
  auto program = StartServing(args, {}, lines);
  ASSERT_TRUE(program);
  { std::ofstream(drives / "B" / "KEEP.BIN", std::ios::binary) << "old contents"; }
  const auto parts = [&] {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(drives, ec))
      if (e.path().extension() == ".part") ++n;
    return n;
  };
  {
    UdpClient c(Loopback(52));
    // A TFTP write request: the two-byte opcode 2, then the file name and the mode, each ended by
    // a NUL.
    const std::string wrq = std::string{'\0', 2} + "B:\\KEEP.BIN" + '\0' + "octet" + '\0';
    ASSERT_TRUE(c.Send(wrq, 69));
    std::string ack;
    std::uint16_t from = 0;
    // The transfer goes on from the port this ACK comes from, so the data block below is sent to
    // that port and not to 69.
    ASSERT_TRUE(c.Receive(ack, 2000ms, &from));
    ASSERT_EQ(ack, std::string({'\0', 4, '\0', '\0'}));
    // Block 1 carries exactly 512 bytes. A shorter block would be the last one and complete the
    // file; a full one leaves the transfer waiting for more.
    ASSERT_TRUE(c.Send(std::string({'\0', 3, '\0', 1}) + std::string(512, 'n'), from));
    ASSERT_TRUE(c.Receive(ack, 2000ms, &from));
    ASSERT_EQ(ack, std::string({'\0', 4, '\0', 1}));
  }
  ASSERT_EQ(parts(), 1u) << "the first block waits in its unfinished copy";
  // SIGKILL cannot be caught, so the program gets no chance to tidy up.
  kill(program->pid, SIGKILL);
  waitpid(program->pid, nullptr, 0);
  program->pid = -1;
  // The unfinished copy outlives the kill, so its absence after the next start is the work of that
  // start.
  ASSERT_EQ(parts(), 1u);

  program = StartServing(args, {}, lines);
  ASSERT_TRUE(program);
  EXPECT_EQ(parts(), 0u);
  std::ifstream in(drives / "B" / "KEEP.BIN", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old contents");
  EXPECT_EQ(program->Stop(), 0);
  std::error_code ec;
  fs::remove_all(drives, ec);
}

TEST(SimProgram, RefusesBadArguments) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                              std::vector<std::string>{"--udp"},
                                              std::vector<std::string>{"--udp", "127.7.0.52", "--bogus"},
                                              std::vector<std::string>{"--udp", "not-an-address", "--drives", (fs::temp_directory_path() / "zvksim-never").string()}}) {
    Program p(args);
    p.Startup();
    // Waits without sending a signal, so that the status is the one the program chose itself.
    int status = 0;
    waitpid(p.pid, &status, 0);
    p.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
  }
  std::error_code ec;
  fs::remove_all(fs::temp_directory_path() / "zvksim-never", ec);
}

// A mistyped --ext key would run without the service it meant: the program refuses it as it
// refuses a bad value, and names the keys it knows. The keys the README names are those.
TEST(SimProgram, RefusesAnUnknownExtensionKeyAndNamesTheKnownOnes) {
  // binary_search below relies on this list being sorted.
  const std::vector<std::string> known = sim::KnownExtensionKeys();
  for (const char* key : {"search", "search.bind", "scan.cycle", "asi.slaves2", "rio.modules", "bootmon.window"})
    EXPECT_TRUE(std::binary_search(known.begin(), known.end(), key)) << key;
  std::ifstream readme(ZVK_SIM_README);
  const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  int named = 0;
  // at + 6 skips "--ext " and the key runs over letters, digits and dots, so "--ext search.bind=x"
  // gives "search.bind". The placeholder KEY and places with no key are passed over.
  for (std::size_t at = text.find("--ext "); at != std::string::npos; at = text.find("--ext ", at + 1)) {
    std::size_t end = at + 6;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    const std::string key = text.substr(at + 6, end - at - 6);
    if (key.empty() || key == "KEY") continue;
    ++named;
    EXPECT_TRUE(std::binary_search(known.begin(), known.end(), key)) << "README names --ext " << key;
  }
  // Without a minimum, a README in which the search finds nothing would pass unchecked.
  EXPECT_GT(named, 10);

  const std::string drives = (fs::temp_directory_path() / "zvksim-never").string();
  // A misspelt word, a misspelt part after the dot, a number that is not known and a wrong
  // capital. A good --ext stands before each, so the refusal must come from the second one.
  for (const char* bad : {"serch", "search.bnid=0.0.0.0", "asi.slaves5=1:7:1", "Search"}) {
    // Error output is joined to standard output because popen reads only the latter.
    const std::string command = std::string(ZVK_PROGRAM_DIR) + "/zvksim --udp 127.7.0.53 --drives " + drives +
                                " --ext search --ext '" + bad + "' 2>&1 </dev/null";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) said += buf;
    const int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << bad;
    EXPECT_EQ(WEXITSTATUS(status), 2) << bad;
    const std::string key = std::string(bad).substr(0, std::string(bad).find('='));
    EXPECT_NE(said.find("--ext " + key + ": unknown key"), std::string::npos) << said;
    EXPECT_NE(said.find("search.bind, search.broadcast"), std::string::npos) << said;
    EXPECT_EQ(said.find("READY"), std::string::npos) << said;
  }
  std::error_code ec;
  fs::remove_all(drives, ec);
}

}  // namespace
}  // namespace simtest
