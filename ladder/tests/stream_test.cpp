// Byte streams over files: modes, independent positions, seeks and the line reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ladder/stream.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;
using namespace ladder;

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zvktest::ScratchDir("ladder_stream_");
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Make(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is handed back. Binary mode keeps CR LF as given, and an existing file of
    // that name is replaced.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

}  // namespace

TEST_F(Files, ModesAndPositions) {
  // A failed open shows in the state, and neither of these two modes creates the file.
  EXPECT_EQ(FileStream((dir_ / "missing").string(), FileStream::kRead).GetState(), kStreamIoFault);
  EXPECT_EQ(FileStream((dir_ / "missing").string(), FileStream::kReadWrite).GetState(),
            kStreamIoFault);
  {
    FileStream created((dir_ / "new").string(), FileStream::kCreate);
    EXPECT_EQ(created.GetState(), kStreamGood);
    EXPECT_EQ(created.GetSize(), 0);
  }
  EXPECT_TRUE(fs::exists(dir_ / "new"));

  std::string path = Make("rw", "ABCD");
  FileStream rw(path, FileStream::kReadWrite);
  EXPECT_EQ(rw.GetReadPos(), 0);
  EXPECT_EQ(rw.GetWritePosForTesting(), 4);
  EXPECT_EQ(rw.Write("EF", 2), 2);  // appends at the end
  char buf[8] = {};
  EXPECT_EQ(rw.Read(buf, 2), 2);    // while reading starts at 0
  EXPECT_EQ(std::string(buf, 2), "AB");
  EXPECT_EQ(rw.GetSize(), 6);

  EXPECT_EQ(rw.SeekRead(6), 6);
  EXPECT_EQ(rw.GetState(), kStreamGood);
  // The size itself is a legal read position, but one past it is refused and leaves the position
  // at 6. The next read replaces the refused state with the end state.
  EXPECT_EQ(rw.SeekRead(7), 6);
  EXPECT_EQ(rw.GetState(), kStreamSeekRefused);
  EXPECT_EQ(rw.Read(buf, 1), 0);
  EXPECT_EQ(rw.GetState(), kStreamEnd);

  // Reading more than remains gives the rest and the end state.
  rw.SeekRead(4);
  EXPECT_EQ(rw.Read(buf, 8), 2);
  EXPECT_EQ(rw.GetState(), kStreamEnd);
}

TEST_F(Files, ReadLineCases) {
  struct Step {
    const char* line;
    // Counts the bytes consumed, with the line end and any cut-off characters: 12 letters plus CR
    // LF give 14 although only 4 are stored.
    int result;
    int state;
  };
  struct Case {
    const char* name;
    std::string bytes;
    // The buffer size includes the closing zero, so 5 holds four characters.
    int size;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"plain", "AB\r\nC", 10, {{"AB", 4, kStreamGood}, {"C", 1, kStreamEnd}, {"", 0, kStreamEnd}}},
      {"too long", "ABCDEFGHIJKL\r\nX\r\n", 5,
       {{"ABCD", 14, kStreamLineCut}, {"X", 3, kStreamGood}}},
      {"exactly size-1", "ABCD\r\nE", 5, {{"ABCD", 6, kStreamGood}, {"E", 1, kStreamEnd}}},
      {"lone line feeds", "A\nB\r\n", 10, {{"A\nB", 5, kStreamGood}}},
      {"carriage returns before the line feed", "ABCDEFG\r\r\nZ", 4,
       {{"ABC", 10, kStreamLineCut}, {"Z", 1, kStreamEnd}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileStream f(Make("lines", c.bytes), FileStream::kRead);
    // The steps share one stream, so each goes on where the last stopped. A final line without a
    // line end comes back with the end state already set, so a caller must go by the count or lose
    // that line.
    for (const auto& s : c.steps) {
      char buf[16];
      EXPECT_EQ(f.ReadLine(buf, c.size), s.result);
      EXPECT_EQ(f.GetState(), s.state);
      EXPECT_STREQ(buf, s.line);
    }
  }
}

TEST(MemoryStreams, WriteLineCountsLinesAndFailuresAreStates) {
  MemoryStream m;
  EXPECT_EQ(m.WriteLine("abc"), 5);
  EXPECT_EQ(m.WriteLine(""), 2);
  EXPECT_EQ(m.GetLineCount(), 2);
  EXPECT_EQ(m.Text(), "abc\r\n\r\n");
  m.FailWritesForTesting();
  // A failed write returns 0 and is not counted as a line.
  EXPECT_EQ(m.WriteLine("x"), 0);
  EXPECT_EQ(m.GetState(), kStreamIoFault);
  EXPECT_EQ(m.GetLineCount(), 2);
}
