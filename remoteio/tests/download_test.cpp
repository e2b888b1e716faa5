/*
 * Runs the download sequence without a terminal and compares the commands it sends. Port records
 * each command, Drive feeds a reply back through OnReply, which can make the sequence send the
 * next one, and Recorder keeps the status texts. The last test calls OnReply itself to make a
 * command fail repeatedly.
 */
#include "remoteio/download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace rio;

struct Port : CommandPort {
  std::vector<std::pair<int, std::string>> sent;
  int Command(int cookie, const std::string& command) override {
    sent.emplace_back(cookie, command);
    return 0;
  }
};
struct Recorder : StepOutput {
  std::vector<std::string> status;
  void Status(const std::string& t) override { status.push_back(t); }
  void Log(const std::string&) override {}
};

// Answers every command with reply until the sequence ends; the commands sent, in order.
std::vector<std::string> Drive(DownloadSequence& seq, Port& port, const std::string& reply = "=0") {
  seq.Start();
  std::size_t answered = 0;
  // The list grows while it is walked, since a reply can add commands. The limit of 1000 stops a
  // sequence that would never end.
  while (!seq.Done() && !seq.Failed() && answered < port.sent.size() && answered < 1000) {
    // The pair is copied because OnReply can append to sent and move its elements.
    auto [cookie, cmd] = port.sent[answered++];
    seq.OnReply(1, cookie, [&](unsigned) { return reply; });
  }
  std::vector<std::string> out;
  for (auto& s : port.sent) out.push_back(s.second);
  return out;
}

// Bits({8, 10}) gives 256 + 1024 = 1280.
std::uint32_t Bits(std::initializer_list<int> bits) {
  std::uint32_t f = 0;
  for (int b : bits) f |= 1u << b;
  return f;
}

TEST(DownloadSequence, ClearsAndModesWithoutModules) {
  Port port;
  Recorder out;
  DownloadSequence d(port, out);
  d.flags = Bits({8, 10, 12, 18, 21});
  d.forceMode = 1;
  EXPECT_EQ(Drive(d, port), (std::vector<std::string>{"FE=1", "FEC", "FIC", "FSC", "TC"}));
  EXPECT_TRUE(d.Done());
  EXPECT_EQ(out.status.back(), "Done!");
}

TEST(DownloadSequence, ModuleSelection) {
  {
    Port port;
    Recorder out;
    DownloadSequence d(port, out);
    d.flags = Bits({10});
    d.slot = 48;
    EXPECT_EQ(Drive(d, port), (std::vector<std::string>{"FEC"}));
    EXPECT_EQ(out.status.back(), "Nothing (else) to do!");
  }
  {
    Port port;
    Recorder out;
    DownloadSequence d(port, out);
    d.slot = 3;  // no record there or behind it
    Drive(d, port);
    EXPECT_TRUE(d.Failed());
    EXPECT_EQ(out.status.back(), "Failed (1/1 modules missing).");
  }
}

TEST(DownloadSequence, ParameterWordsAndTables) {
  ModulePtr m = NewModuleByCode(20, 1, 1, 2, 8);
  for (int i = 0; i < 64; ++i) m->params[i] = static_cast<std::uint8_t>(i + 1);
  m->Output(1)->idleSet = false;
  m->Output(0)->failValue = 4;
  m->channels[0].forced = true;
  m->channels[0].forceValue = 1;
  Port port;
  Recorder out;
  DownloadSequence d(port, out);
  d.flags = Bits({2, 9, 17, 20});
  d.slot = 5;
  // The sequence gets a plain pointer, so m must outlive it; the reported byte count is written
  // back into the record.
  d.modules[5] = m.get();
  // The terminal reports 31 parameter bytes: 28 in the first command, 3 (two words) in the second.
  auto sent = Drive(d, port, "=31");
  ASSERT_TRUE(d.Done()) << out.status.back();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], "DO111");
  // Each word holds two bytes, low byte first: bytes 1 and 2 give 1 + 2 * 256 = 513. Fourteen
  // words make 224 bits.
  EXPECT_EQ(sent[1], "PI5.0.0.224=513,1027,1541,2055,2569,3083,3597,4111,4625,5139,5653,6167,6681,7195");
  EXPECT_EQ(sent[2], "PI5.28.0.24=7709,8223");  // the last word carries byte 31 too
  // A d is sent where no value is set: both outputs are unforced, and output 1 has no idle value.
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 3, sent.end()),
            (std::vector<std::string>{"FA5.0=d", "FA5.1=d", "FE5.0=1", "FI5.0=0", "FI5.1=d", "FS5.0=4", "FS5.1=0"}));
  EXPECT_EQ(m->paramByteCount, 31);
  EXPECT_EQ(out.status.back(), "Success (1 modules updated).");
}

TEST(DownloadSequence, SystemParametersHaveTwentyOneTries) {
  Port port;
  Recorder out;
  DownloadSequence d(port, out);
  d.flags = Bits({4});
  d.Start();
  // Start sends the first try and each failure sends another, until the 21st failure ends the
  // sequence. The bound of 25 leaves room to notice extra tries.
  for (int i = 0; i < 25 && !d.Failed(); ++i) d.OnReply(0x20000, 6013, {});
  EXPECT_TRUE(d.Failed());
  EXPECT_EQ(port.sent.size(), 21u);
  EXPECT_EQ(out.status.back(), "Command 'PS0.0.8=0' failed.");
}

}  // namespace
