// End to end against the simulated controller: the library as the programs load it, and the
// engine over UDP and over the controller's pty.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "access/kobalink.h"
#include "engine.h"
#include "login.h"
#include "peers.h"
#include "sim/controller.h"
#include "support/low_ports.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kobalink::Engine;

namespace {

// Tests the library against a simulated controller, first as a shared library opened with dlopen
// and called by exported name, then as an Engine object inside the test. A test builds a Sim,
// connects to its address or pty and logs in; commands then name a thread and a cookie, and their
// answers come back as messages that Next picks up. Faults, password and baud rate are set on the
// simulator, whose command log shows what it was sent. Connect has to come before StartLogin, and
// both before commands that expect an answer. The names in this list are looked up one by one in
// the loaded library.
const char* kExports[] = {"ZVK4CIWindowMsg", "Connect", "Disconnect", "StartLogin", "Logout", "CICommand",
                          "CICommandThread", "CIBinaryCommand", "CIBinaryCommandThread", "LoginResult",
                          "RemoteKernelVersion", "RemoteKernelProject", "RemoteKernelRunFile",
                          "RemoteKernelPlatform", "PasswordUsed", "IsLockedByPassword", "MayUseBinaryFileCommands",
                          "GetActivityLEDState", "RemoteCIState", "GetBinaryReceiveBuffer", "CanTransferFiles",
                          "CanForceOperands", "CanDoBreakPoints", "IsInIOMode", "FileTransferStart",
                          "FileTransferCancel", "UsedCommPlatform", "IsActive", "RemoteProjectBuildDate"};

// A simulated controller on fresh drives and its own loopback address.
struct Sim {
  // Takes the options by value, as the drives folder and address are filled in here. Only a start
  // error containing "in use" leads to another address block and a new try, 30 in all; any other
  // error is thrown at once. A Sim that exists therefore has a running controller.
  explicit Sim(int host, sim::Options o = {}) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kobalink-sim-XXXXXX";
    drives = mkdtemp(tmpl);
    o.drivesRoot = drives;
    for (int tries = 0; tries < 30; ++tries) {
      o.udpAddress = plat::FormatIPv4(testpeer::Loopback(host));
      controller = std::make_unique<sim::Controller>(o);
      std::string error;
      if (controller->Start(&error)) {
        address = o.udpAddress;
        return;
      }
      controller.reset();
      if (error.find("in use") == std::string::npos) throw std::runtime_error(error);
      testpeer::MoveToAnotherBlock();
    }
    throw std::runtime_error("no free address");
  }
  ~Sim() {
    // The controller goes before its drives, so nothing serves files from the folder while it is
    // deleted.
    controller.reset();
    std::error_code ec;
    fs::remove_all(drives, ec);
  }
  std::string Connection() const { return "TCPIP " + address; }
  fs::path drives;
  std::string address;
  std::unique_ptr<sim::Controller> controller;
};

// A missing reply is recorded as a failure but does not end the test: the caller gets a default
// Reply, so the checks after it still run.
testpeer::Reply Next(unsigned msg, std::chrono::milliseconds t = 10s) {
  auto r = testpeer::WaitReply(msg, t);
  EXPECT_TRUE(r.has_value()) << "no reply";
  return r.value_or(testpeer::Reply{});
}

TEST(LibraryFile, ExportsThePlainFunctionsAndNothingOfItsInsides) {
  std::string path = std::string(ZVK_PROGRAM_DIR) + "/" + kobalink::kLibraryFile;
  // RTLD_NOW resolves the library's functions at load, so an unresolved one fails here and not at
  // its first call. RTLD_LOCAL keeps its symbols out of the global scope, leaving the handle as
  // the way to reach them.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : kExports) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Its own timer service must not be visible, or it would merge with the program's one.
  EXPECT_EQ(dlsym(lib, "_ZN11CDeltaTimer5StartEv"), nullptr);
  // dlsym needs the mangled name for a C++ function, while the exports above are found under their
  // plain names.
  EXPECT_EQ(dlsym(lib, "_Z17DeltaTimerTickNowv"), nullptr);

  Sim s(61);
  // dlsym returns a bare void*, so nothing checks these casts: each type must match the real
  // signature of the exported function.
  auto msgFn = reinterpret_cast<kobalink::ZVK4CIWindowMsgFn>(dlsym(lib, "ZVK4CIWindowMsg"));
  auto connect = reinterpret_cast<kobalink::ConnectFn>(dlsym(lib, "Connect"));
  auto disconnect = reinterpret_cast<kobalink::DisconnectFn>(dlsym(lib, "Disconnect"));
  auto login = reinterpret_cast<kobalink::StartLoginFn>(dlsym(lib, "StartLogin"));
  auto result = reinterpret_cast<kobalink::LoginResultFn>(dlsym(lib, "LoginResult"));
  auto command = reinterpret_cast<kobalink::CICommandThreadFn>(dlsym(lib, "CICommandThread"));
  auto state = reinterpret_cast<kobalink::IntFn>(dlsym(lib, "RemoteCIState"));
  auto version = reinterpret_cast<kobalink::RemoteKernelVersionFn>(dlsym(lib, "RemoteKernelVersion"));
  auto platform = reinterpret_cast<kobalink::TextFn>(dlsym(lib, "RemoteKernelPlatform"));
  auto runFile = reinterpret_cast<kobalink::TextFn>(dlsym(lib, "RemoteKernelRunFile"));
  unsigned msg = msgFn();
  // Registering the same name on the test's side must give the same number, or a program could not
  // recognise the replies by name.
  EXPECT_EQ(msg, plat::RegisterWindowMessage("ZVK4CIWindowMsg"));
  auto self = plat::CurrentThreadId();
  EXPECT_EQ(command(self, 1, "L?", 1000, nullptr), 2) << "not connected";
  // The state goes 1 without a link, 2 once connected, 0 after the login and back to 1 after
  // Disconnect. The password test below also sees 3, for a controller that stays locked.
  EXPECT_EQ(state(), 1);
  ASSERT_EQ(connect(3, s.Connection().c_str()), 0);
  EXPECT_EQ(state(), 2);
  EXPECT_EQ(login(0, self, 1), 1);  // no screen: the headless dialog
  // The login reports to the given thread with the same message number as commands do, so this
  // reply must be taken before the one for "LB".
  auto r = Next(msg);
  EXPECT_EQ(r.text, "TARVO XKJ V2.25, QXW2, DEMO");
  char buf[300];
  // The return value is the length of the text put into buf, here 27.
  EXPECT_EQ(result(buf), static_cast<int>(std::strlen("TARVO XKJ V2.25, QXW2, DEMO")));
  int number = 0;
  // The number comes back twice, as result and through the pointer. 537 is 2 * 256 + 25, in line
  // with the text V2.25.
  EXPECT_EQ(version(buf, &number), 537);
  EXPECT_EQ(number, 537);
  EXPECT_STREQ(buf, "V2.25");
  // buf is reused for each text; 4 is the length of the platform name QXW2.
  EXPECT_EQ(platform(buf), 4);
  EXPECT_EQ(runFile(buf), static_cast<int>(std::strlen("B:\\PROJECT.RUN")));
  EXPECT_EQ(state(), 0);
  ASSERT_EQ(command(self, 7, "LB", 3000, nullptr), 0);
  r = Next(msg);
  EXPECT_EQ(r.cookie, 7);
  EXPECT_EQ(r.flags, 0u);
  EXPECT_EQ(r.text.substr(0, 1), "=");
  EXPECT_EQ(disconnect(), 0);
  EXPECT_EQ(state(), 1);
  // The function pointers taken from the library are invalid from here on, so the link is closed
  // first.
  dlclose(lib);
}

class SimUdpTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT cut the test short. A Sim local to the test body is already destroyed
  // by then.
  void TearDown() override { engine.Disconnect(); }
  Engine engine;
};

TEST_F(SimUdpTest, QueueBehindADelayedCommandAndFaults) {
  Sim s(62);
  ASSERT_EQ(engine.Connect(5, s.Connection().c_str()), 0);
  ASSERT_EQ(engine.StartLogin(0, 0, 1 | 4), 1);
  auto self = plat::CurrentThreadId();
  auto msg = engine.ReplyMessage();
  sim::Faults f;
  // Holds back the first answer so that the commands sent meanwhile have to queue.
  f.delay = 400ms;
  s.controller->SetFaults(f);
  ASSERT_EQ(engine.Command(0, self, 0, "L?", 5000, nullptr), 0);
  // One command is under way and 50 wait behind it, cookies 0 to 50. The next call finds the queue
  // full and returns 1.
  for (int i = 1; i <= 50; ++i)
    ASSERT_EQ(engine.Command(0, self, static_cast<std::uint32_t>(i), "LB", 5000, nullptr), 0);
  EXPECT_EQ(engine.Command(0, self, 51, "LB", 5000, nullptr), 1);
  // Lifts the delay for the rest; at 400 ms each, 51 answers would take about 20 s.
  s.controller->SetFaults(sim::Faults{});
  for (int i = 0; i <= 50; ++i) {
    auto r = Next(msg);
    // Replies come in the order of sending, so the cookie equals the loop index; a lost or doubled
    // command would shift it.
    EXPECT_EQ(r.cookie, i);
    EXPECT_EQ(r.flags, 0u);
  }
  // A dropped answer ends by time-out; the next command goes through again.
  f = {};
  // Covers a single answer, which is why command 61 succeeds with the same faults still set.
  f.dropNext = 1;
  s.controller->SetFaults(f);
  ASSERT_EQ(engine.Command(0, self, 60, "LB", 500, nullptr), 0);
  EXPECT_EQ(Next(msg).flags, kobalink::kReplyTimeout);
  ASSERT_EQ(engine.Command(0, self, 61, "LB", 3000, nullptr), 0);
  EXPECT_EQ(Next(msg).flags, 0u);
  // A junk datagram in front of the answer is passed over.
  f = {};
  f.garbage = true;
  s.controller->SetFaults(f);
  ASSERT_EQ(engine.Command(0, self, 62, "LB", 3000, nullptr), 0);
  auto g = Next(msg);
  EXPECT_EQ(g.cookie, 62);
  EXPECT_EQ(g.flags, 0u);
  f = {};
  // The command has to end by time-out here, not with an answer that belongs to something else.
  f.wrongEcho = true;
  s.controller->SetFaults(f);
  ASSERT_EQ(engine.Command(0, self, 63, "LB", 500, nullptr), 0);
  EXPECT_EQ(Next(msg).flags, kobalink::kReplyTimeout);
  s.controller->SetFaults(sim::Faults{});
  ASSERT_EQ(engine.Command(0, self, 64, "LB", 3000, nullptr), 0);
  auto last = Next(msg);
  // The cookie shows that nothing left over from command 63 was taken for this answer.
  EXPECT_EQ(last.cookie, 64);
  EXPECT_EQ(last.flags, 0u);
}

// Plays the user at the login dialog by handing out the entries of pw in order; the display calls
// do nothing.
struct ListUser : kobalink::LoginView {
  std::vector<std::string> pw;
  std::size_t at = 0;
  void SetField(int, const std::string&) override {}
  void EnableRetry(bool) override {}
  void ShowClose(bool) override {}
  std::optional<std::string> AskPassword(const std::string&) override {
    // With {"lion", "tiger"} the first call gives lion and the second tiger; a third gives
    // nullopt, which stands for no entry.
    if (at < pw.size()) return pw[at++];
    return std::nullopt;
  }
  void Warn(const std::string&, const std::string&) override {}
  void Beep() override {}
  // Init comes first, then the loop runs until the dialog has settled. A dialog that has not ended
  // by itself is closed, so EndCode is read from an ended one.
  int RunModal(kobalink::LoginDialog& d) override {
    d.Init();
    kobalink::RunDialogLoop(d, [&] { return d.Settled(); });
    if (!d.Ended()) d.Close();
    return d.EndCode();
  }
};

TEST_F(SimUdpTest, PasswordUnlocksAndWrongOnesStayLocked) {
  sim::Options o;
  o.password = "tiger";
  Sim s(63, o);
  ASSERT_EQ(engine.Connect(5, s.Connection().c_str()), 0);
  std::vector<std::string> entries = {"lion", "tiger"};
  // entries is captured by reference, so a list assigned later is used by the next login. Each
  // call makes a new ListUser, which starts again at its first entry.
  engine.SetLoginViewFactory([&] {
    auto u = std::make_unique<ListUser>();
    u->pw = entries;
    return u;
  });
  EXPECT_EQ(engine.StartLogin(0, 0, 1 | 4), 1);
  EXPECT_EQ(engine.IsLockedByPassword(), 0);
  EXPECT_EQ(engine.PasswordUsed(), 1);
  int lx = 0;
  // The password follows LX in the same command, hence the test for the prefix. One refused and
  // one accepted entry make two.
  for (const auto& c : s.controller->CommandLogForTesting())
    if (c.rfind("LX", 0) == 0) ++lx;
  EXPECT_EQ(lx, 2);
  // Lock again; then three wrong entries leave it locked.
  ASSERT_EQ(engine.Command(0, plat::CurrentThreadId(), 1, "LX,", 3000, nullptr), 0);
  ASSERT_EQ(Next(engine.ReplyMessage()).flags, 0u);
  entries = {"lion", "puma", "cat"};
  // StartLogin returns 1 here as well, although the controller stays locked; only the lock query
  // and state 3 tell the two cases apart.
  EXPECT_EQ(engine.StartLogin(0, 0, 1 | 4), 1);
  EXPECT_EQ(engine.IsLockedByPassword(), 1);
  EXPECT_EQ(engine.RemoteCIState(), 3);
}

TEST_F(SimUdpTest, TftpFromPort69AndFromANewPort) {
  const std::string refused = testsupport::LowPortRefused(69);
  if (!refused.empty()) GTEST_SKIP() << refused;
  for (bool newPort : {false, true}) {
    sim::Options o;
    o.tftpFromNewPort = newPort;
    Sim s(newPort ? 65 : 64, o);
    ASSERT_EQ(engine.Connect(5, s.Connection().c_str()), 0);
    // 1300 bytes make TFTP blocks of 512, 512 and 276, and the short one ends the transfer. All
    // byte values occur, so a conversion of line ends or a stop at a zero byte would show.
    std::string data(1300, '\0');
    std::iota(data.begin(), data.end(), 0);
    char tmpl[] = "/tmp/kobalink-e2e-XXXXXX";
    fs::path pc = mkdtemp(tmpl);
    { std::ofstream(pc / "up.bin", std::ios::binary) << data; }
    auto self = plat::CurrentThreadId();
    // The last argument gives the direction: 0 sends the PC file, 1 fetches into it.
    ASSERT_EQ(engine.FileTransferStart(self, (pc / "up.bin").c_str(), "B:\\UP.BIN", 0), 0);
    std::uint64_t progress = 0;
    plat::WPARAM end = 0;
    for (int i = 0; i < 100 && end == 0; ++i) {
      auto r = testpeer::WaitReply(engine.ReplyMessage(), 10s);
      ASSERT_TRUE(r);
      // wParam 0 marks a progress message whose cookie is the number of bytes in that step; 1
      // means complete, and other values end the transfer as failed.
      if (r->wParam == 0) progress += static_cast<std::uint64_t>(r->cookie);
      else end = r->wParam;
    }
    EXPECT_EQ(end, 1u) << (newPort ? "new port" : "port 69");
    EXPECT_EQ(progress, data.size());
    ASSERT_EQ(engine.FileTransferStart(self, (pc / "down.bin").c_str(), "B:\\UP.BIN", 1), 0);
    end = 0;
    for (int i = 0; i < 100 && end == 0; ++i) {
      auto r = testpeer::WaitReply(engine.ReplyMessage(), 10s);
      ASSERT_TRUE(r);
      if (r->wParam != 0) end = r->wParam;
    }
    EXPECT_EQ(end, 1u);
    std::ifstream in(pc / "down.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data);
    // Disconnects while this round's Sim still exists; the same engine connects to a new one in
    // the next round.
    engine.Disconnect();
    std::error_code ec;
    fs::remove_all(pc, ec);
  }
}

TEST(SimSerial, LoginAndBinaryBlocksOverThePty) {
  sim::Options o;
  o.pty = true;
  o.baud = 115200;
  Sim s(66, o);
  // Has to be set before Connect, which opens COM7 by name.
  plat::SetComDeviceForTesting("COM7", s.controller->PtySlavePath());
  Engine engine;
  ASSERT_EQ(engine.Connect(5, "COM7 115200"), 0);
  ASSERT_EQ(engine.StartLogin(0, 0, 1 | 4), 1);
  EXPECT_EQ(engine.MayUseBinaryFileCommands(), 1);
  auto self = plat::CurrentThreadId();
  auto msg = engine.ReplyMessage();
  ASSERT_EQ(engine.Command(0, self, 1, "FOB:\\DATA.BIN", 3000, nullptr), 0);
  ASSERT_EQ(Next(msg).flags, 0u);
  // One full block of 256 bytes and a rest of 40, so that both kinds of write frame are used.
  std::string data(256 + 40, '\0');
  // As 7 is odd, the first 256 bytes are all different and cover every value, '%' and zero
  // included.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  // Layout: '%', kind, a length byte for 'L' only, block number low byte first, data, and the low
  // 8 bits of the sum of everything before. The 40-byte 'L' frame is thus 2 + 1 + 2 + 40 + 1 = 46
  // bytes long. A full block of 256 would not fit the length byte and goes as 'W'.
  auto frame = [](char kind, std::uint16_t block, const std::string& bytes) {
    std::string f = "%";
    f += kind;
    if (kind == 'L') f += static_cast<char>(bytes.size());
    f += static_cast<char>(block & 0xFF);
    f += static_cast<char>(block >> 8);
    f += bytes;
    unsigned sum = 0;
    for (unsigned char c : f) sum += c;
    f += static_cast<char>(sum & 0xFF);
    return f;
  };
  std::string w = frame('W', 0, data.substr(0, 256));
  std::string l = frame('L', 1, data.substr(256));
  for (const std::string* f : {&w, &l}) {
    // The frames contain zero bytes, so their length is passed along instead of ending them like a
    // C string.
    ASSERT_EQ(engine.BinaryCommand(0, self, 2, reinterpret_cast<const unsigned char*>(f->data()),
                                   static_cast<int>(f->size()), 3000, nullptr, 0),
              0);
    auto r = Next(msg);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.text, "!");
  }
  ASSERT_EQ(engine.Command(0, self, 3, "FC", 3000, nullptr), 0);
  // Takes the reply off the queue, or the next wait would get this one.
  Next(msg);
  ASSERT_EQ(engine.Command(0, self, 4, "FOB:\\DATA.BIN", 3000, nullptr), 0);
  ASSERT_EQ(Next(msg).flags, 0u);
  std::string back;
  // The read request names no block; each one gets the block after the last, starting at 0 once
  // the file is opened again.
  const unsigned char rd[] = {'%', 'R'};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(engine.BinaryCommand(0, self, 5, rd, 2, 3000, nullptr, 0), 0);
    auto r = Next(msg);
    // wParam 1 announces a data block, which is then fetched with GetBinaryReceiveBuffer. The
    // second one has a length of 40.
    ASSERT_EQ(r.wParam, 1u) << "block " << i;
    unsigned char buf[256];
    int len = 0;
    std::uint16_t value = 0;
    ASSERT_EQ(engine.GetBinaryReceiveBuffer(buf, &len, &value), 1);
    EXPECT_EQ(value, i);
    back.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(len));
  }
  EXPECT_EQ(back, data);
  sim::Faults f;
  f.badChecksum = true;
  s.controller->SetFaults(f);
  ASSERT_EQ(engine.Command(0, self, 6, "FC", 3000, nullptr), 0);
  Next(msg);
  ASSERT_EQ(engine.Command(0, self, 7, "FOB:\\DATA.BIN", 3000, nullptr), 0);
  Next(msg);
  ASSERT_EQ(engine.BinaryCommand(0, self, 8, rd, 2, 3000, nullptr, 0), 0);
  // A damaged block is reported as an error at once, not left to run into the time-out.
  EXPECT_EQ(Next(msg).flags, kobalink::kReplyError);
  // The link is closed before the device behind COM7 changes.
  engine.Disconnect();
  plat::SetComDeviceForTesting("COM7", "");
}

}  // namespace

namespace {

TEST(SimSerial, KernelFoundAtItsPowerOnRateThenTheLineMovesToTheWantedRate) {
  sim::Options o;
  o.pty = true;
  o.baud = 9600;  // power-on rate; the PC wants 57600
  Sim s(67, o);
  plat::SetComDeviceForTesting("COM11", s.controller->PtySlavePath());
  kobalink::EngineOptions eo;
  eo.loginTimeoutMs = 700;
  Engine engine(eo);
  ASSERT_EQ(engine.Connect(5, "COM11 57600"), 0);
  ASSERT_EQ(engine.StartLogin(0, 0, 1 | 4), 1);
  EXPECT_EQ(engine.CurrentBaud(), 57600u);
  // Checks the other end too: the engine's own idea of the rate would not show that the controller
  // followed.
  EXPECT_EQ(s.controller->LineBaud(), 57600u) << "the controller took the rate from MV=";
  bool sawBaudChange = false;
  // The command carries 56000 although both ends then run at 57600, so the log is searched for
  // that value.
  for (const auto& c : s.controller->CommandLogForTesting()) sawBaudChange |= c == "MV=56000";
  EXPECT_TRUE(sawBaudChange);
  EXPECT_EQ(engine.Platform(), "QXW2");
  // And the line works at the new rate.
  ASSERT_EQ(engine.Command(0, plat::CurrentThreadId(), 1, "LB", 3000, nullptr), 0);
  auto r = Next(engine.ReplyMessage());
  EXPECT_EQ(r.flags, 0u);
  engine.Disconnect();
  plat::SetComDeviceForTesting("COM11", "");
}

}  // namespace
