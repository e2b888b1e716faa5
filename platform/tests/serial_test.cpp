/*
 * Exercises serial ports over pseudo-terminals, with one SerialPort on the master end and one on
 * the slave, then the mapping of COM names to devices and the decoding of marks in the input. The
 * fixture opens the pair and the master; each test opens the client itself at the rate it needs.
 * Tests with blocking calls run them in a second thread and wake them from the first. Environment
 * variables and device mappings belong to the process, so the tests that set them clear them
 * again.
 */
#include "plat/serial.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../src/serial_mark.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A pty pair with a SerialPort on the master, as the simulated controller holds it.
class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::OpenPtyPair(pair_));
    ASSERT_TRUE(master_.OpenPtyMaster(pair_.masterFd)) << master_.Error();
  }
  // Some tests have closed a port or the pair by now, so closing a second time must do no harm.
  void TearDown() override {
    client_.Close();
    master_.Close();
    plat::ClosePtyPair(pair_);
  }

  // Waits until the slave's input holds n bytes (as any descriptor of the slave sees it), 10 s at
  // most; woken by each change of the input, not by a clock.
  static bool WaitQueued(int slaveFd, int n) {
    const auto end = Clock::now() + 10s;
    for (;;) {
      int queued = 0;
      if (::ioctl(slaveFd, FIONREAD, &queued) != 0) return false;
      if (queued >= n) return true;
      if (Clock::now() >= end) return false;
      // poll reports a descriptor as readable while even one byte waits. With 3 of 7 bytes queued
      // it would return at once and the loop would spin, so a short sleep takes its place.
      if (queued > 0) {
        // Readable already: the rest follows in its chunks.
        std::this_thread::sleep_for(1ms);
        continue;
      }
      // A poll that runs out after 1 s is no failure: the loop counts again and checks the 10 s
      // limit itself.
      pollfd p{slaveFd, POLLIN, 0};
      if (::poll(&p, 1, 1000) < 0) return false;
    }
  }
  // Reads until n bytes have come or 5 s have passed.
  static std::string ReadN(plat::SerialPort& port, std::size_t n) {
    std::string got;
    const auto end = Clock::now() + 5s;
    char buf[256];
    while (got.size() < n && Clock::now() < end) {
      // A result of 0 is only a time-out, and the loop goes on. A negative one ends it, and the
      // caller then sees the failure as a text that is too short. More than n bytes can come back,
      // since each read may fill the whole buffer.
      const long r = port.Read(buf, sizeof buf, 200ms);
      if (r < 0) break;
      got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
  }

  plat::PtyPair pair_;
  plat::SerialPort master_;
  plat::SerialPort client_;
};

TEST_F(PtyLine, BytesBothWaysAtEachBaudRateAndTheSpeedReadsBackOnBothEnds) {
  // NUL, 0xFF, CR, XON and Ctrl-C must pass unchanged: the line is raw.
  const std::string toController("L?\r\x14\x03\xff\xff\x00\x11" "end", 13);
  // Both strings hold a NUL, so their lengths are given; built from the bare literal they would
  // end there. The literal above is split because a hex escape takes in each hex digit that
  // follows and would swallow the e of "end".
  const std::string toClient("\r\n>\x11\xff\x00\x13 $", 9);
  for (unsigned baud : {300u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
    SCOPED_TRACE(baud);
    ASSERT_TRUE(client_.Open(pair_.slavePath, baud)) << client_.Error();
    EXPECT_EQ(client_.Baud(), baud);
    EXPECT_EQ(master_.Baud(), baud);  // the simulated controller paces its output by this
    ASSERT_TRUE(client_.Write(toController));
    EXPECT_EQ(ReadN(master_, toController.size()), toController);
    ASSERT_TRUE(master_.Write(toClient));
    EXPECT_EQ(ReadN(client_, toClient.size()), toClient);
    client_.Close();
  }
}

TEST_F(PtyLine, BaudChangeWhileOpenIsSeenByThePeerAndBadRatesAreRefused) {
  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  ASSERT_TRUE(client_.SetBaud(2400));
  EXPECT_EQ(master_.Baud(), 2400u);
  ASSERT_TRUE(client_.SetBaud(57600));
  EXPECT_EQ(master_.Baud(), 57600u);
  EXPECT_FALSE(client_.SetBaud(56000));  // what "MV=" sends for 57600, not a line speed
  EXPECT_FALSE(client_.Error().empty());
  // A refused rate leaves the old one in force. The failed Open further down is different: the
  // port stays closed and its rate reads 0.
  EXPECT_EQ(client_.Baud(), 57600u);
  client_.Close();
  EXPECT_FALSE(client_.Open(pair_.slavePath, 12345));
  EXPECT_NE(client_.Error().find("12345"), std::string::npos);
  EXPECT_FALSE(client_.IsOpen());
  EXPECT_EQ(client_.Baud(), 0u);
}

TEST_F(PtyLine, TimedBreakFromTheClientWakesAndIsCountedAtTheMaster) {
  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  EXPECT_EQ(master_.BreakCount(), 0u);
  // Read gives 0, -1 or a byte count, so -2 means that the reader has not returned yet. The other
  // threaded tests use the same marker.
  std::atomic<long> got{-2};
  std::atomic<Clock::rep> waited{0};
  std::thread reader([&] {
    char buf[16];
    const auto t0 = Clock::now();
    got = master_.Read(buf, sizeof buf, 20s);
    waited = (Clock::now() - t0).count();
  });
  // Gives the reader time to block, so that the break has to wake it.
  std::this_thread::sleep_for(50ms);
  const auto t0 = Clock::now();
  ASSERT_TRUE(client_.SendBreak(110ms)) << client_.Error();
  EXPECT_GE(Clock::now() - t0, 100ms);  // the break is held, as on a real line
  reader.join();
  // A break ends Read with 0, just as a time-out does. Only the elapsed time, below 10 s of the
  // allowed 20 s, and the break count tell the two apart.
  EXPECT_EQ(got.load(), 0);
  EXPECT_LT(Clock::duration(waited.load()), 10s);  // woken by the break, not by the time-out
  EXPECT_EQ(master_.BreakCount(), 1u);
  EXPECT_EQ(client_.BreakCount(), 0u);  // a port never hears its own break
}

TEST_F(PtyLine, HeldBreaksAndBreaksFromTheMasterGoTheirOwnWay) {
  ASSERT_TRUE(client_.Open(pair_.slavePath, 2400));
  ASSERT_TRUE(client_.SendBreak(1ms));
  ASSERT_TRUE(client_.SendBreak(1ms));
  // No Read is made on the master before this, so breaks must be counted without anyone reading.
  // Two were sent, and the master's own break below leaves the count at 2.
  EXPECT_EQ(master_.BreakCount(), 2u);
  ASSERT_TRUE(master_.SendBreak(1ms));
  EXPECT_EQ(client_.BreakCount(), 1u);
  EXPECT_EQ(master_.BreakCount(), 2u);
  EXPECT_EQ(client_.Baud(), 2400u);  // signalling a break leaves the line setting alone
  // Data still flows after breaks.
  ASSERT_TRUE(client_.Write("x\r"));
  EXPECT_EQ(ReadN(master_, 2), "x\r");
}

TEST_F(PtyLine, BlockedReadIsCancelledFromAnotherThreadAndStaysCancelledUntilReopened) {
  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  std::atomic<long> got{-2};
  std::thread reader([&] {
    char buf[16];
    got = client_.Read(buf, sizeof buf, 60s);
  });
  std::this_thread::sleep_for(100ms);
  const auto t0 = Clock::now();
  // Cancel does more than wake the pending read. Until the next Open, reads fail with -1 at once
  // and writes fail as well.
  client_.Cancel();
  reader.join();
  EXPECT_LT(Clock::now() - t0, 5s);
  EXPECT_EQ(got.load(), -1);
  char buf[4];
  EXPECT_EQ(client_.Read(buf, sizeof buf, 10s), -1);
  EXPECT_FALSE(client_.Write("x"));
  // Open is called without a Close before it, although the port is exclusive. It must therefore
  // give up the cancelled connection and clear the cancelled state by itself.
  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  ASSERT_TRUE(master_.Write("ok"));
  EXPECT_EQ(ReadN(client_, 2), "ok");
}

TEST_F(PtyLine, BlockedWriteIsCancelledAndCloseWaitsForABlockedRead) {
  ASSERT_TRUE(client_.Open(pair_.slavePath, 115200));
  // Nobody reads the master, so the pty fills up and the write blocks.
  std::atomic<int> wrote{-1};
  std::thread writer([&] {
    // 4 << 20 is 4,194,304 bytes, far more than a pty buffers, so Write cannot finish without a
    // reader.
    const std::string big(4 << 20, 'a');
    wrote = client_.Write(big) ? 1 : 0;
  });
  std::this_thread::sleep_for(200ms);
  // Still -1 after 200 ms: the write is blocked. A write that had failed early would show 0 here
  // and leave Cancel untested.
  EXPECT_EQ(wrote.load(), -1);
  client_.Cancel();
  writer.join();
  EXPECT_EQ(wrote.load(), 0);

  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  std::atomic<long> got{-2};
  std::thread reader([&] {
    char buf[16];
    got = client_.Read(buf, sizeof buf, 60s);
  });
  std::this_thread::sleep_for(100ms);
  // Close has to end the other thread's 60 s read before the descriptor goes, because the system
  // may give its number to the next file opened and the read would then be on the wrong file.
  client_.Close();
  reader.join();
  EXPECT_EQ(got.load(), -1);
  EXPECT_FALSE(client_.IsOpen());
}

TEST_F(PtyLine, WriteAndReadAfterThePeerClosedFailCleanly) {
  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  master_.Close();
  plat::ClosePtyPair(pair_);
  EXPECT_FALSE(client_.Write("L?\r"));
  EXPECT_FALSE(client_.Error().empty());
  char buf[8];
  // A lost peer gives -1, unlike a quiet line, which gives 0 when the time is up.
  EXPECT_EQ(client_.Read(buf, sizeof buf, 2s), -1);
}

TEST_F(PtyLine, ReadTimesOutWithZeroAndOpenDropsStaleInput) {
  ASSERT_TRUE(master_.Write("stale"));  // nobody listens yet
  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  char buf[16];
  const auto t0 = Clock::now();
  // The 0 shows that Open discarded "stale": the read found nothing and waited out its 150 ms. The
  // lower bound of 140 ms leaves room for timer rounding.
  EXPECT_EQ(client_.Read(buf, sizeof buf, 150ms), 0);
  EXPECT_GE(Clock::now() - t0, 140ms);
  ASSERT_TRUE(master_.Write("new"));
  // Lets the bytes arrive, so that the read with an empty buffer meets waiting data. It must
  // return 0 and leave all three bytes for the read after it.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(client_.Read(buf, 0, 100ms), 0);  // an empty buffer is no hang-up
  EXPECT_EQ(ReadN(client_, 3), "new");
  ASSERT_TRUE(master_.Write("dropped"));
  // The pty hands the bytes to the slave's input later: Flush must find them there.
  EXPECT_TRUE(WaitQueued(pair_.holdFd, 7));
  client_.Flush();
  EXPECT_EQ(client_.Read(buf, sizeof buf, 0ms), 0);
}

TEST_F(PtyLine, PortIsExclusiveAndCanBeOpenedAgainAfterClose) {
  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  plat::SerialPort second;
  EXPECT_FALSE(second.Open(pair_.slavePath, 9600));
  EXPECT_FALSE(second.Error().empty());
  client_.Close();
  // The same object is used again, so a failed Open must leave the port fit for another try.
  ASSERT_TRUE(second.Open(pair_.slavePath, 9600)) << second.Error();
  ASSERT_TRUE(second.Write("x"));
  EXPECT_EQ(ReadN(master_, 1), "x");  // the master saw no hang-up in between
}

TEST_F(PtyLine, DtrAndRtsOnAPtyAreReportedAndHarmNothing) {
  ASSERT_TRUE(client_.Open(pair_.slavePath, 9600));
  // A pty has no modem control lines. Both calls fail and name the line in the error, but the port
  // stays open and data still passes, so a caller may carry on after such a failure.
  EXPECT_FALSE(client_.SetDtr(true));
  EXPECT_NE(client_.Error().find("DTR"), std::string::npos);
  EXPECT_FALSE(client_.SetRts(false));
  EXPECT_NE(client_.Error().find("RTS"), std::string::npos);
  ASSERT_TRUE(client_.Write("ok"));
  EXPECT_EQ(ReadN(master_, 2), "ok");
}

TEST(SerialPort, OpenFailuresAreReported) {
  struct Case {
    const char* name;
    const char* errorPart;
  };
  // The first two names fail before a device is touched, as no path belongs to them. The third
  // path does not exist, and the last one opens but is no terminal.
  const Case cases[] = {
      {"COMX", "unknown"},
      {"COM0", "unknown"},
      {"/nonexistent/tty", "No such file"},
      {"/dev/null", "not a serial device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SerialPort port;
    EXPECT_FALSE(port.Open(c.name, 9600));
    EXPECT_NE(port.Error().find(c.errorPart), std::string::npos) << port.Error();
    EXPECT_FALSE(port.IsOpen());
    char buf[4];
    // A port that never opened answers -1 even with a zero time-out, so it cannot be mistaken for
    // a quiet line.
    EXPECT_EQ(port.Read(buf, sizeof buf, 0ms), -1);
    EXPECT_FALSE(port.Write("x"));
  }
}

TEST(ComDevicePath, MappingEnvironmentAndDefault) {
  ::setenv("ZVK_COM4", "/dev/from-env4", 1);
  ::setenv("ZVK_COM6", "/dev/from-env6", 1);
  plat::SetComDeviceForTesting("COM6", "/dev/explicit6");
  // Names are matched without regard to case: set as "com3", the mapping is found as "COM3" and
  // removed under that name below.
  plat::SetComDeviceForTesting("com3", "/dev/explicit3");
  struct Case {
    const char* name;
    const char* path;
  };
  // A name is looked up in the mapping, then in the environment variable ZVK_ plus the name, and
  // last becomes /dev/ttyS with the number less one, so COM10 gives /dev/ttyS9. A device path
  // passes through unchanged, and malformed names give an empty path.
  const Case cases[] = {
      {"COM3", "/dev/explicit3"},     {"com3", "/dev/explicit3"}, {"\\\\.\\COM3", "/dev/explicit3"},
      {"COM4", "/dev/from-env4"},     {"COM6", "/dev/explicit6"},  // the mapping wins over the environment
      {"COM1", "/dev/ttyS0"},         {"COM10", "/dev/ttyS9"},    {"/dev/pts/7", "/dev/pts/7"},
      {"COM0", ""},                   {"COMX", ""},               {"COM", ""},
      {"COM1 9600", ""},              {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ComDevicePath(c.name), c.path) << c.name;
  // An empty path removes the mapping, and the next source shows through: the variable for COM6,
  // the default device for COM3.
  plat::SetComDeviceForTesting("COM6", "");
  EXPECT_EQ(plat::ComDevicePath("COM6"), "/dev/from-env6");
  plat::SetComDeviceForTesting("COM3", "");
  EXPECT_EQ(plat::ComDevicePath("COM3"), "/dev/ttyS2");
  ::unsetenv("ZVK_COM4");
  ::unsetenv("ZVK_COM6");
}

TEST_F(PtyLine, ComNamesOpenThroughTheMappingAndListOnlyExistingPortsUpToFifteen) {
  ::setenv("ZVK_COM8", pair_.slavePath.c_str(), 1);
  ASSERT_TRUE(client_.Open("com8", 19200)) << client_.Error();
  ASSERT_TRUE(client_.Write("e"));
  EXPECT_EQ(ReadN(master_, 1), "e");
  // COM12 below leads to the same slave, which is exclusive, so the client has to let go of it
  // first.
  client_.Close();
  ::unsetenv("ZVK_COM8");

  plat::SetComDeviceForTesting("COM12", pair_.slavePath);
  plat::SetComDeviceForTesting("COM13", "/nonexistent/tty13");
  plat::SetComDeviceForTesting("COM16", pair_.slavePath);
  ASSERT_TRUE(client_.Open("COM12", 9600)) << client_.Error();
  // COM12 is in use by the client at this point and must be listed all the same. COM16 leads to an
  // existing device too but lies beyond the last number listed.
  const std::vector<std::string> ports = plat::ListComPorts();
  auto has = [&](const char* n) { return std::find(ports.begin(), ports.end(), n) != ports.end(); };
  EXPECT_TRUE(has("COM12"));
  EXPECT_FALSE(has("COM13"));
  EXPECT_FALSE(has("COM16"));
  // Compares the whole range with what exists on the machine running the test, so real ports there
  // do not upset the result.
  for (int n = 1; n <= 15; ++n) {
    struct stat st {};
    const std::string name = "COM" + std::to_string(n);
    EXPECT_EQ(has(name.c_str()), ::stat(plat::ComDevicePath(name).c_str(), &st) == 0) << name;
  }
  plat::SetComDeviceForTesting("COM12", "");
  plat::SetComDeviceForTesting("COM13", "");
  plat::SetComDeviceForTesting("COM16", "");
}

// The marks a real port puts into the input with PARMRK.
TEST(MarkDecoder, TakesBreaksOutOfTheInputAndUndoublesFF) {
  // With PARMRK set, the terminal driver reports a break as FF 00 00, a damaged byte as FF 00 and
  // the byte, and a genuine FF as FF FF. So a FF 00 00 b decodes to "ab" with one break counted.
  struct Case {
    std::vector<std::string> chunks;
    std::string data;
    unsigned long breaks;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {{"abc"s}, "abc"s, 0},
      {{"a\xff\xff"s "b"s}, "a\xff"s "b"s, 0},
      {{"a\xff\0\0b"s}, "ab"s, 1},
      {{"\xff\0\0\xff\0\0"s}, ""s, 2},
      {{"a\xff"s, "\0"s, "\0b"s}, "ab"s, 1},              // a break split over three reads
      {{"\xff"s, "\xff"s}, "\xff"s, 0},                   // a doubled 0xFF split over two
      {{"x\xff\0"s "A"s}, "xA"s, 0},                      // a byte with a framing error
      {{"\0\0"s}, "\0\0"s, 0},                            // plain NULs are data
  };
  for (const Case& c : cases) {
    // One decoder serves all chunks of a case, because it has to remember a mark begun in an
    // earlier chunk. A fresh one for each case starts the break count at 0.
    plat::detail::MarkDecoder dec;
    std::string out;
    // The chunk is a copy because Decode works in place: it rewrites the buffer and returns how
    // many bytes are left. That can be 0 when the chunk holds only part of a mark.
    for (std::string chunk : c.chunks) {
      const std::size_t n = dec.Decode(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
      out.append(chunk.data(), n);
    }
    EXPECT_EQ(out, c.data);
    EXPECT_EQ(dec.Breaks(), c.breaks);
  }
}

}  // namespace
