// The record writer and the bounded record walk.
#include "make_fixture.h"

namespace maketest {
namespace {

TEST_F(MakeTest, WriterRecordsCarryLengthAndByteSum) {
  make::RunFileWriter w;
  ASSERT_TRUE(w.CreateForTesting(Path("t.RUN")));
  const std::string big(70000, '\xff');
  struct Case {
    std::uint16_t type;
    std::string data;
  };
  // Explicit lengths keep the zero byte that ends the text record.
  const Case cases[] = {{make::kRecVersion, std::string("\x26\x02", 2)},
                        {make::kRecText, std::string("USER=x\0", 7)},
                        {make::kRecDriverData1, std::string(64002, '\xff')},  // the sum wraps
                        {make::kRecInputScan, std::string(16, '\x01')}};
  for (const Case& c : cases) EXPECT_EQ(w.WriteRecord(c.type, c.data.data(), c.data.size()), 0);
  EXPECT_EQ(w.WriteEndRecord(), 0);
  // Each record adds 6 bytes to its data, a 4-byte header and a 2-byte sum; the end record is a
  // bare 4-byte header.
  EXPECT_EQ(w.Close(), static_cast<long>(4 * 6 + 2 + 7 + 64002 + 16 + 4));
  const std::string r = CheckRunFile(Path("t.RUN"));
  // The second column is the length word, which counts the sum as well: 2 data bytes give 4.
  EXPECT_EQ(r, "4 4 ok\n6 9 ok USER=x\n10 64004 ok\n2 18 ok\n0 0 none\n");
  auto data = make::ReadWholeFile(Path("t.RUN"));
  // The first two records take 8 and 13 bytes, and the sum follows the third one's 4-byte header,
  // ahead of the data. 64002 * 255 is 16320510, which wraps to 2046.
  EXPECT_EQ(make::GetU16(data->data() + 8 + 13 + 4), (64002u * 255u) & 0xFFFF);
}

TEST_F(MakeTest, WriterReportsTheFirstFailureOnce) {
  make::RunFileWriter w;
  int reported = 0;
  w.onFirstFailure = [&] { ++reported; };
  // On Linux this device opens normally but fails writes for lack of space, so the error comes
  // after a successful create.
  ASSERT_TRUE(w.CreateForTesting("/dev/full"));
  std::string block(70000, 'x');
  for (int i = 0; i < 5; ++i) w.WriteRecord(make::kRecDriverData1, block.data(), 60000);
  w.Close();
  EXPECT_TRUE(w.Failed());
  EXPECT_EQ(reported, 1);
  make::RunFileWriter v;
  ASSERT_TRUE(v.CreateForTesting(Path("x.RUN")));
  // With the 2-byte sum the length would be 65536, one above what 16 bits hold.
  EXPECT_NE(v.WriteRecord(make::kRecModule, block.data(), 65534), 0) << "more than a length word holds";
}

TEST(RunFileChecksum, SumOfTheBytesModulo65536) {
  // Lengths around the word and block steps, bytes of all values, sums that wrap.
  std::vector<std::uint8_t> data(5000);
  // The shifted term keeps the bytes from repeating every 256, so neighbouring blocks differ.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
  const std::vector<std::uint8_t> full(2000, 0xFF);
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 1023u, 1024u, 1025u, 1031u, 4999u, 5000u}) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    EXPECT_EQ(make::RunChecksum(data.data(), n), static_cast<std::uint16_t>(sum)) << n;
  }
  // 510000 wraps to 51248.
  EXPECT_EQ(make::RunChecksum(full.data(), full.size()), static_cast<std::uint16_t>(2000u * 255u));
}

TEST(RunFileParse, RefusesRecordsPastTheEnd) {
  // One record with sum 0x26 + 0x02 = 0x28, then the end record at byte 8.
  std::vector<std::uint8_t> ok = {4, 0x80, 4, 0, 0x28, 0, 0x26, 0x02, 0, 0, 0, 0};
  auto recs = make::ParseRunFile(ok);
  ASSERT_TRUE(recs);
  ASSERT_EQ(recs->size(), 2u);
  EXPECT_EQ((*recs)[0].dataLength, 2u);
  EXPECT_EQ((*recs)[1].offset, 8u);
  // Every shorter prefix must fail, including the empty one and the cut at 8, which holds a whole
  // record but no end record.
  for (std::size_t cut = 0; cut < ok.size(); ++cut)
    EXPECT_FALSE(make::ParseRunFile(std::vector<std::uint8_t>(ok.begin(), ok.begin() + cut))) << cut;
  // The length word claims 65535 bytes where 2 follow.
  std::vector<std::uint8_t> huge = {1, 0x80, 0xFF, 0xFF, 0, 0};
  EXPECT_FALSE(make::ParseRunFile(huge));
  // A patch record whose copied record runs past the end.
  std::vector<std::uint8_t> patch = {21, 0x80, 10, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 1, 2, 0, 0, 0, 0};
  EXPECT_FALSE(make::ParseRunFile(patch));
}

TEST(RunFileDate, EnglishFormOfTwentyFourCharacters) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards old only tells
  // whether TZ was set.
  const std::string saved = old ? old : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // A one-digit day is padded with a space, which keeps the width at 24.
  EXPECT_EQ(make::DateText(1767776700), "Wed Jan  7 09:05:00 2026");
  EXPECT_EQ(make::DateText(1000000000), "Sun Sep  9 01:46:40 2001");
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace maketest
