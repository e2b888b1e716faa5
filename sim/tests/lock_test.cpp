// A controller locked by its password keeps its files and its loaded project: what would change
// them is refused over CI and TFTP, what only reads still works, and "LX" with the password lifts
// the refusal. Hosts 60-69 of the test block.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "raw_client.h"

namespace simtest {
namespace {

namespace fs = std::filesystem;

std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteHost(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// A run file the kernel loads: one checked record and the end record.
std::string RunFile(const std::string& project) {
  const std::string data = project + '\0';
  unsigned sum = 0;
  for (unsigned char c : data) sum += c;
  return U16(13 | 0x8000) + U16(static_cast<unsigned>(data.size()) + 2) + U16(sum & 0xFFFF) + data +
         std::string(4, '\0');
}
std::string Block(std::string frame) {
  unsigned sum = 0;
  for (unsigned char c : frame) sum += c;
  return frame + static_cast<char>(sum & 0xFF);
}

struct LockedSim : SimFixture {
  static sim::Options Make(int n) {
    sim::Options o;
    o.udpAddress = Loopback(n);
    o.password = "secret";
    return o;
  }
  explicit LockedSim(int n) : SimFixture(Make(n)) {
    WriteHost(drives / "B" / "PROJECT.RUN", RunFile("OLD"));
    WriteHost(drives / "B" / "UPDATE.RUN", std::string(4, '\0'));
    WriteHost(drives / "B" / "STARTUP.BAT", "keep");
  }
  sim::Reply Run(const std::string& command) { return controller->Execute(sim::Transport::Udp, command); }
  bool Locked() {
    return controller->WithModel([](sim::Model& m) { return m.locked; });
  }
  // The drives and the loaded project as a test compares them.
  std::string State() {
    std::string s = controller->WithModel([](sim::Model& m) { return m.identity.project + "|" + m.identity.runFile; });
    for (const char* name : {"PROJECT.RUN", "UPDATE.RUN", "STARTUP.BAT", "NEW.BIN"}) {
      std::error_code ec;
      const fs::path p = drives / "B" / name;
      s += std::string("|") + name + "=" + (fs::exists(p, ec) ? ReadHost(p) : "<none>");
      if (fs::exists(p, ec)) s += "@" + std::to_string(fs::last_write_time(p, ec).time_since_epoch().count());
    }
    return s;
  }
};

struct Changing {
  const char* command;
  const char* what;
};
// Every command of the download road that changes a file or the loaded project.
const Changing kChanging[] = {
    {"FDB:\\STARTUP.BAT", "delete"},
    {"FTB:\\STARTUP.BAT,01.02.2020,10:00:00", "stamp"},
    {"LPB:\\PROJECT.RUN", "load"},
    {"LUB:\\UPDATE.RUN", "update"},
    {"Y!", "unload"},
    {"FOB:\\NEW.BIN", "create for blocks"},
};

TEST(SimLock, LockedControllerRefusesWhatWouldChangeItsFilesOrProject) {
  LockedSim s(60);
  ASSERT_TRUE(s.started) << s.error;
  ASSERT_TRUE(s.Locked());
  const std::string before = s.State();
  for (const Changing& c : kChanging) {
    const sim::Reply r = s.Run(c.command);
    EXPECT_EQ(r.kind, sim::Reply::Kind::Error) << c.what;
    EXPECT_EQ(r.text, sim::kLockedText) << c.what;
  }
  // Blocks on a file that exists: it opens, but no block is written.
  EXPECT_EQ(s.Run("FOB:\\STARTUP.BAT").kind, sim::Reply::Kind::Text);
  const sim::Reply full = s.Run(Block("%W" + U16(0) + std::string(256, 'x')));
  const sim::Reply last = s.Run(Block("%L" + std::string(1, '\x03') + U16(0) + "new"));
  for (const sim::Reply* r : {&full, &last}) {
    ASSERT_EQ(r->kind, sim::Reply::Kind::Raw);
    EXPECT_EQ(r->text[0], '\x07') << "a refused block";
  }
  EXPECT_EQ(s.Run("FC").kind, sim::Reply::Kind::Text);
  EXPECT_EQ(s.State(), before) << "nothing changed on the locked controller";

  // Reading goes on.
  EXPECT_EQ(s.Run("FTB:\\STARTUP.BAT").kind, sim::Reply::Kind::Text);
  EXPECT_EQ(s.Run("FP").kind, sim::Reply::Kind::Text);
  EXPECT_EQ(s.Run("FEB:\\STARTUP.BAT").text, "=1");
}

TEST(SimLock, UnlockedWithThePasswordTheSameCommandsWork) {
  LockedSim s(61);
  ASSERT_TRUE(s.started) << s.error;
  s.Run("LXwrong");
  EXPECT_TRUE(s.Locked());
  EXPECT_EQ(s.Run("FDB:\\STARTUP.BAT").kind, sim::Reply::Kind::Error);
  s.Run("LXsecret");
  ASSERT_FALSE(s.Locked());
  EXPECT_EQ(s.Run("LPB:\\PROJECT.RUN").kind, sim::Reply::Kind::Text);
  EXPECT_EQ(s.controller->WithModel([](sim::Model& m) { return m.identity.project; }), "OLD");
  EXPECT_EQ(s.Run("FDB:\\STARTUP.BAT").kind, sim::Reply::Kind::Text);
  EXPECT_FALSE(fs::exists(s.drives / "B" / "STARTUP.BAT"));
  // Locked again with "LX,": refused again.
  s.Run("LX,");
  EXPECT_EQ(s.Run("Y!").text, sim::kLockedText);
}

std::string Request(unsigned op, const std::string& name) {
  return std::string{'\0', static_cast<char>(op)} + name + '\0' + "octet" + '\0';
}

TEST(SimLock, LockedTftpServerRefusesWritesAndStillServesReads) {
  LockedSim s(62);
  ASSERT_TRUE(s.started) << s.error;
  const std::string before = s.State();
  UdpClient client(Loopback(62));
  ASSERT_TRUE(client.Send(Request(2, "B:\\STARTUP.BAT"), 69));
  std::string p;
  ASSERT_TRUE(client.Receive(p, 3000ms));
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[1], '\x05') << "an ERROR packet";
  EXPECT_EQ(p[3], '\x02') << "access violation";
  ASSERT_TRUE(client.Send(Request(2, "B:\\NEW.BIN"), 69));
  ASSERT_TRUE(client.Receive(p, 3000ms));
  EXPECT_EQ(p[1], '\x05');
  EXPECT_EQ(s.State(), before);

  ASSERT_TRUE(client.Send(Request(1, "B:\\STARTUP.BAT"), 69));
  std::uint16_t from = 0;
  ASSERT_TRUE(client.Receive(p, 3000ms, &from));
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[1], '\x03') << "DATA";
  EXPECT_EQ(p.substr(4), "keep");
  client.Send(std::string{'\0', '\x04', '\0', '\x01'}, from);
}

}  // namespace
}  // namespace simtest
