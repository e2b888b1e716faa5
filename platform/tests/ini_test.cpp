/*
 * Checks the profile functions, which read and write INI settings files, mostly by comparing the
 * exact bytes of T.INI before and after a call. Tables of small files fix the rules for reading,
 * integer parsing and writing, and further tests cover the buffer form and the combined writes.
 * The rest deals with trouble: full disks and killed writers are played out in forked children, so
 * that limits and signals do not hit the test process itself. A refused write leaves the file held
 * and calls a process-wide reporter, so the tests that use this release the file and take the
 * reporter off again.
 */
#include "plat/ini.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plat/files.h"
#include "plat/process.h"
#include "tempdir.h"

using plat::GetProfileInt;
using plat::GetProfileString;
using plat::WriteProfileString;

namespace {

struct ReadCase {
  const char* what;
  const char* file;  // nullptr: no file at all
  const char* section;
  const char* key;
  const char* def;
  const char* expect;
  std::size_t fileLen = 0;  // for files holding a NUL
};

// Lookups fold case and stop at the first match, for sections as well: in the row with [A] and
// [a], x stands in the second one and is not found. Quotes come off only as a matching pair around
// the whole value, which is why a lone quote and a quoted part inside a value stay.
const ReadCase kReads[] = {
    {"plain value", "[A]\r\nk=v\r\n", "A", "k", "d", "v"},
    {"section and key fold case", "[Prefs]\r\nLanguage=ENG\r\n", "PREFS", "LANGUAGE", "", "ENG"},
    {"first key wins", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "", "1"},
    {"first section wins", "[A]\r\nk=1\r\n[a]\r\nk=2\r\nx=3\r\n", "A", "x", "none", "none"},
    {"blanks trimmed", "  [ A ]  \r\n  key  =   some value  \r\n", "A", "key", "", "some value"},
    {"LF-only file", "[A]\nk=v\n", "A", "k", "", "v"},
    {"no final line end", "[A]\r\nk=v", "A", "k", "", "v"},
    {"double quotes stripped", "[A]\r\nk=\"  x  \"\r\n", "A", "k", "", "  x  "},
    {"single quotes stripped", "[A]\r\nk='x'\r\n", "A", "k", "", "x"},
    {"mismatched quotes kept", "[A]\r\nk=\"x'\r\n", "A", "k", "", "\"x'"},
    {"inner quotes kept", "[A]\r\nIO_1=208,1,8,1,8,0,0,\"comment\"\r\n", "A", "IO_1", "", "208,1,8,1,8,0,0,\"comment\""},
    {"lone quote kept", "[A]\r\nk=\"\r\n", "A", "k", "", "\""},
    {"empty value is empty, not default", "[A]\r\nk=\r\n", "A", "k", "d", ""},
    {"missing key gives default", "[A]\r\nk=v\r\n", "A", "other", "d", "d"},
    {"missing section gives default", "[A]\r\nk=v\r\n", "B", "k", "d", "d"},
    {"missing file gives default", nullptr, "A", "k", "d", "d"},
    {"key of next section not seen", "[A]\r\n[B]\r\nk=v\r\n", "A", "k", "d", "d"},
    {"comment line skipped", "[A]\r\n;k=v\r\nk=w\r\n", "A", "k", "", "w"},
    {"keys before any section ignored", "k=v\r\n[A]\r\n", "A", "k", "d", "d"},
    {"value with equals sign", "[A]\r\nk=a=b\r\n", "A", "k", "", "a=b"},
    {"bytes pass unchanged", "[A]\r\nk=M\xfc"
                             "ller \xe4\r\n",
     "A", "k", "", "M\xfc"
                   "ller \xe4"},
    {"truncated header still a section", "[A\r\nk=v\r\n", "A", "k", "", "v"},
    {"binary junk does not crash", "\x01\x02[\x00\xff\r\n==\r\n[A]\r\nk=v", "A", "k", "", "v", 19},
};

// A fresh temporary folder is made for each test, so no settings or leftover files carry over. dir
// must stay declared before path, because path is initialised from it.
class Ini : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("T.INI");
};

TEST_F(Ini, ReadCases) {
  for (const auto& c : kReads) {
    ::unlink(path.c_str());
    // A given length wins over strlen, which would stop at the NUL in the row with binary junk:
    // its 19 bytes would shrink to 3 and the section behind them would be lost.
    if (c.file) dir.write("T.INI", std::string(c.file, c.fileLen ? c.fileLen : std::strlen(c.file)));
    EXPECT_EQ(GetProfileString(path, c.section, c.key, c.def), c.expect) << c.what;
  }
}

struct IntCase {
  const char* value;  // nullptr: key missing
  long def;
  long expect;
};

TEST_F(Ini, IntegerReads) {
  // An optional minus sign and the digits up to the first other character make the number, so
  // 1000000l gives 1000000 and 0x10 gives 0. The default is used for a missing key and an empty
  // value, but text without leading digits, such as abc or +3, gives 0 and not the default 5.
  const IntCase cases[] = {
      {"12", 5, 12},        {"-1", 5, -1},  {"1000000l", 5, 1000000}, {"  42  ", 5, 42}, {"abc", 5, 0},
      {"", 12, 12},         {nullptr, -1, -1}, {"0x10", 5, 0},        {"-", 5, 0},       {"+3", 5, 0},
      {"\"7\"", 5, 7},      {"-0", 5, 0},   {"007", 5, 7},
  };
  for (const auto& c : cases) {
    std::string file = "[S]\r\n";
    // A null value leaves the key out of the file, which is a different case from the empty value
    // that still writes K= and an end of line.
    if (c.value) file += std::string("K=") + c.value + "\r\n";
    dir.write("T.INI", file);
    EXPECT_EQ(GetProfileInt(path, "s", "k", c.def), c.expect) << (c.value ? c.value : "(missing)");
  }
}

struct WriteCase {
  const char* what;
  const char* before;  // nullptr: no file
  const char* section;
  // No key at all deletes the section, and a key without a value deletes that key. An empty string
  // as value is neither: it keeps the line as KEY=.
  std::optional<const char*> key;
  std::optional<const char*> value;
  const char* after;  // nullptr: file must not exist
};

// A new key goes before the blank line that separates its section from the next, so the layout
// survives. A write turns LF line ends into CR LF throughout the file, while a deletion that finds
// nothing leaves even the LF file untouched.
const WriteCase kWrites[] = {
    {"creates the file", nullptr, "A", "k", "v", "[A]\r\nk=v\r\n"},
    {"replaces in place keeping the file's spelling", "[A]\r\nKey=1\r\nz=2\r\n", "A", "KEY", "9",
     "[A]\r\nKey=9\r\nz=2\r\n"},
    {"replaces only the first match", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "3", "[A]\r\nk=3\r\nk=2\r\n"},
    {"appends at the end of its section", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "a", "new", "v",
     "[A]\r\nx=1\r\nnew=v\r\n\r\n[B]\r\ny=2\r\n"},
    {"appends to the last section", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
    {"appends a new section at the end", "[A]\r\nx=1\r\n", "B", "y", "2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
    {"empty value keeps KEY=", "[A]\r\nk=v\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
    {"nullopt value deletes the key", "[A]\r\nk=v\r\nz=1\r\n", "A", "K", std::nullopt, "[A]\r\nz=1\r\n"},
    {"nullopt key deletes the section", "[A]\r\nk=v\r\n;c\r\n[B]\r\nz=1\r\n", "a", std::nullopt, std::nullopt,
     "[B]\r\nz=1\r\n"},
    {"deleting a missing key changes nothing", "[A]\n", "A", "k", std::nullopt, "[A]\n"},
    {"deleting in a missing file creates none", nullptr, "A", std::nullopt, std::nullopt, nullptr},
    {"comment and odd lines kept, CRLF written", "; head\n[A]\njunk line\nk=1\n", "A", "k", "2",
     "; head\r\n[A]\r\njunk line\r\nk=2\r\n"},
    {"values written verbatim", "[A]\r\n", "A", "k", "  \"q\" ;x  ", "[A]\r\nk=  \"q\" ;x  \r\n"},
    {"bytes unchanged", "[A]\r\nalt=\xe4\xf6\r\n", "A", "neu", "\xfc", "[A]\r\nalt=\xe4\xf6\r\nneu=\xfc\r\n"},
};

TEST_F(Ini, WriteCases) {
  for (const auto& c : kWrites) {
    ::unlink(path.c_str());
    if (c.before) dir.write("T.INI", c.before);
    // Both start out empty and are filled only when the row has a value, so a deletion reaches the
    // call as nullopt and not as an empty string.
    std::optional<std::string_view> key, value;
    if (c.key) key = *c.key;
    if (c.value) value = *c.value;
    EXPECT_TRUE(WriteProfileString(path, c.section, key, value)) << c.what;
    if (c.after)
      EXPECT_EQ(dir.read("T.INI"), c.after) << c.what;
    else
      EXPECT_FALSE(plat::StatFile(path).has_value()) << c.what;
  }
}

TEST_F(Ini, WriteThenReadRoundTrips) {
  ASSERT_TRUE(WriteProfileString(path, "PREFERENCES", "LANGUAGE", "DEU"));
  ASSERT_TRUE(WriteProfileString(path, "PREFERENCES", "SOLL", ""));
  ASSERT_TRUE(WriteProfileString(path, "TOOLS", "COUNT", "-3"));
  EXPECT_EQ(GetProfileString(path, "preferences", "language"), "DEU");
  EXPECT_EQ(GetProfileString(path, "PREFERENCES", "SOLL", "x"), "");
  // The same empty value reads as an empty string above but as the default here, since an integer
  // read has no digits to work with.
  EXPECT_EQ(GetProfileInt(path, "PREFERENCES", "SOLL", 12), 12);
  EXPECT_EQ(GetProfileInt(path, "TOOLS", "COUNT", 0), -3);
  EXPECT_EQ(plat::GetProfileSections(path), (std::vector<std::string>{"PREFERENCES", "TOOLS"}));
}

TEST_F(Ini, RefusesLinesThatCouldNotBeReadBack) {
  dir.write("T.INI", "[A]\r\nk=v\r\n");
  // Written as it is, this value would end its line and add a section of its own to the file. The
  // call has to refuse it whole, not cut it at the line end.
  EXPECT_FALSE(WriteProfileString(path, "A", "k", "x\r\n[EVIL]\r\ny=1"));
  // The header would become [A]x] and be read back as section A. Likewise a key a=b would come
  // back as key a with the value b=v, so the line written would not be the one found later.
  EXPECT_FALSE(WriteProfileString(path, "A]x", "k", "v"));
  EXPECT_FALSE(WriteProfileString(path, "A", "a=b", "v"));
  EXPECT_FALSE(WriteProfileString(path, "A", "", "v"));
  EXPECT_EQ(dir.read("T.INI"), "[A]\r\nk=v\r\n");
}

TEST_F(Ini, EnumeratesKeysAndSections) {
  dir.write("T.INI", "[A]\r\nk1=1\r\n;c=1\r\nK1=dup\r\nk2=\r\n[B]\r\n[a]\r\nk3=3\r\n");
  // K1 folds to the same key as k1 and is listed once in its first spelling. k3 is missing because
  // the second section [a] is not merged into the first.
  EXPECT_EQ(plat::GetProfileKeys(path, "a"), (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(plat::GetProfileSections(path), (std::vector<std::string>{"A", "B"}));
  auto lines = plat::GetProfileSection(path, "A");
  // Unlike the key list, the section's lines keep duplicates: k1, K1 and k2, with the comment line
  // left out. The size is asserted first because the next line indexes into the result.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"K1", "dup"}));
  EXPECT_TRUE(plat::GetProfileKeys(dir.file("missing.ini"), "A").empty());
}

// The classic buffer form: "a\0b\0\0", cut lists return size-2, cut values size-1.
TEST_F(Ini, BufferListsAndTheirTruncation) {
  dir.write("T.INI", "[S]\r\nalpha=1\r\nbe=2\r\n[T]\r\nx=long value\r\n");
  char buf[64];
  std::memset(buf, '#', sizeof buf);
  // A null key asks for the list of keys. The result counts the NUL after each name but not the
  // closing one: 6 for alpha and 3 for be make 9, and the buffer holds 10 bytes.
  EXPECT_EQ(plat::GetProfileStringBuf(path, "S", nullptr, "", buf, sizeof buf), 9u);
  EXPECT_EQ(std::string(buf, 10), std::string("alpha\0be\0\0", 10));

  struct Cut {
    std::size_t size;
    std::size_t ret;
    std::string content;  // the first size bytes
  };
  // A cut list still ends in two NULs, so size 9 leaves room for 7 characters and be is cut to b.
  // Size 2 has room for the terminators alone and returns 0, like an empty list.
  const Cut cuts[] = {
      {10, 9, std::string("alpha\0be\0\0", 10)},  // fits exactly
      {9, 7, std::string("alpha\0b\0\0", 9)},
      {4, 2, std::string("al\0\0", 4)},
      {2, 0, std::string("\0\0", 2)},
  };
  for (const auto& c : cuts) {
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(plat::GetProfileStringBuf(path, "S", nullptr, "", buf, c.size), c.ret) << c.size;
    EXPECT_EQ(std::string(buf, c.size), c.content) << c.size;
    // The byte just behind the given size must still hold the fill character; sizes are well below
    // the 64 bytes of buf, so the look itself stays inside the array.
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer at size " << c.size;
  }
  // A caller that grows while the result is >= size-2 ends with the whole list.
  std::size_t size = 4;
  std::vector<char> grow;
  for (;;) {
    grow.assign(size, '#');
    std::size_t n = plat::GetProfileStringBuf(path, nullptr, nullptr, "", grow.data(), size);
    // With both names null the sections are listed, S and T with their NULs making 4. Size 4
    // returns 2, which is not below 2, so the buffer doubles; size 8 returns 4, which is below 6,
    // and the list is complete.
    if (n < size - 2) {
      EXPECT_EQ(std::string(grow.data(), n + 1), std::string("S\0T\0\0", 5));
      break;
    }
    size *= 2;
  }
  std::memset(buf, '#', sizeof buf);
  // A single value needs one terminator and not two, so 5 bytes hold the 4 characters of long.
  EXPECT_EQ(plat::GetProfileStringBuf(path, "T", "x", "", buf, 5), 4u);
  EXPECT_STREQ(buf, "long");
  // A null default counts as an empty one: the buffer is still terminated and can be used as a
  // string.
  EXPECT_EQ(plat::GetProfileStringBuf(path, "T", "none", nullptr, buf, 5), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(plat::GetProfileSection(path, "S"),
            (std::vector<std::pair<std::string, std::string>>{{"alpha", "1"}, {"be", "2"}}));
  // A list that finds nothing still writes both NULs, so a caller walking the names stops at once.
  EXPECT_EQ(plat::GetProfileStringBuf(path, "NONE", nullptr, "", buf, sizeof buf), 0u);
  EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
}

TEST_F(Ini, WriteProfileSectionReplacesTheSection) {
  dir.write("T.INI", "[A]\r\nold=1\r\nold2=2\r\n\r\n[B]\r\nb=1\r\n");
  // The old keys go, but the header keeps the spelling of the file, [A] although a was asked for,
  // and the blank line before the next section stays in place.
  ASSERT_TRUE(plat::WriteProfileSection(path, "a", {{"n1", "x"}, {"n2", ""}}));
  EXPECT_EQ(dir.read("T.INI"), "[A]\r\nn1=x\r\nn2=\r\n\r\n[B]\r\nb=1\r\n");
  ASSERT_TRUE(plat::WriteProfileSection(path, "C", {{"c", "1"}}));
  EXPECT_EQ(GetProfileString(path, "C", "c"), "1");
}

TEST_F(Ini, NoCachingAcrossWriters) {
  dir.write("T.INI", "[A]\r\nk=1\r\n");
  EXPECT_EQ(GetProfileString(path, "A", "k"), "1");
  dir.write("T.INI", "[A]\r\nk=2\r\n");  // another program rewrote it
  EXPECT_EQ(GetProfileString(path, "A", "k"), "2");
  // Every reader, and a rewrite in place of the same size at once after a read.
  const auto values = plat::GetProfileSectionValues(path, "A");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].second, "2");
  // This text has the same 10 bytes in length as the one before and follows a read at once. A
  // cache that compared size and a coarse time stamp would miss the change and still answer from
  // section A.
  dir.write("T.INI", "[B]\r\nj=3\r\n");
  EXPECT_EQ(plat::GetProfileSections(path), std::vector<std::string>{"B"});
  EXPECT_EQ(plat::GetProfileKeys(path, "B"), std::vector<std::string>{"j"});
  EXPECT_EQ(GetProfileInt(path, "B", "j", 0), 3);
  EXPECT_EQ(GetProfileString(path, "A", "k", "gone"), "gone");
}

// Runs a write in a child process that may not write one byte to any file (a limit that binds
// root as well); the child's answer: 1 success, 0 failure.
int WriteWithoutSpace(const std::function<bool()>& write) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  // The limit is set in a child because a lowered hard limit cannot be raised again without
  // privileges. Ignoring SIGXFSZ makes the write fail with an error; by default the signal would
  // end the process before the writer could report anything.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {0, 0};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::_exit(write() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that crashed gives -1 and not 0, so it does not pass for a write that failed in an
  // orderly way.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Ini, FailedWriteReportsAndKeepsTheOldFile) {
  const std::string old = "[A]\r\nk=1\r\nj=2\r\n";
  dir.write("T.INI", old);
  // Setting a key, deleting one and replacing a section are tried in turn, as each has to pass the
  // failure on to its caller.
  EXPECT_EQ(WriteWithoutSpace([&] { return WriteProfileString(path, "A", "k", "2"); }), 0);
  EXPECT_EQ(WriteWithoutSpace([&] { return WriteProfileString(path, "A", "j", std::nullopt); }), 0);
  EXPECT_EQ(WriteWithoutSpace([&] { return plat::WriteProfileSection(path, "A", {{"k", "3"}}); }), 0);
  EXPECT_EQ(dir.read("T.INI"), old);
  EXPECT_EQ(plat::ListDir(dir.path(), "*", false), (std::vector<std::string>{"T.INI"})) << "temp file left behind";
  // A write creates a missing file but not the folders above it.
  EXPECT_FALSE(WriteProfileString(dir.file("no/such/dir.ini"), "A", "k", "v"));
  // File modes bind only other users than root.
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(WriteProfileString(path, "A", "k", "2"));
    ::chmod(path.c_str(), 0644);
    ::chmod(dir.path().c_str(), 0555);  // folder not writable: no temp file possible
    // The file itself is writable again at this point, so the refusal comes from the folder, where
    // the replacement would have to be created beside the old file.
    EXPECT_FALSE(WriteProfileString(path, "A", "k", "3"));
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(dir.read("T.INI"), old);
    EXPECT_EQ(plat::ListDir(dir.path(), "*", false), (std::vector<std::string>{"T.INI"}));
  }
}

// A write that breaks off midway (here: the file size limit) is reported and changes nothing.
TEST_F(Ini, WriteFailingMidwayKeepsTheOldFile) {
  dir.write("T.INI", "[A]\r\nk=1\r\n");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The new text is over 500 bytes long, so the first 100 can be written before the limit
    // strikes. This differs from the tests with limit 0, where not even the first byte gets
    // through.
    struct rlimit lim {100, 100};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = WriteProfileString(path, "A", "k", std::string(500, 'v'));
    ::_exit(ok ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
  EXPECT_EQ(dir.read("T.INI"), "[A]\r\nk=1\r\n");
  EXPECT_EQ(plat::ListDir(dir.path(), "*", false), (std::vector<std::string>{"T.INI"})) << "temp file left behind";
}

TEST_F(Ini, CombinedWritesEqualTheSingleOnes) {
  const std::string start = "[P]\r\nTIMESTAMP=1l\r\nA=1\r\n\r\n[D]\r\nOLD=x\r\n\r\n[Z]\r\nq=\"quoted\"\r\n";
  const std::vector<std::pair<std::string, std::string>> lines = {{"K1", "v1"}, {"K2", "v 2"}};
  dir.write("T.INI", start);
  // The section is replaced first and the single key set second; the combined call further down
  // has to produce the same bytes in one write.
  ASSERT_TRUE(plat::WriteProfileSection(path, "D", lines));
  ASSERT_TRUE(WriteProfileString(path, "P", "TIMESTAMP", "7l"));
  const std::string twoWrites = dir.read("T.INI");
  dir.write("T.INI", start);
  // The blank line between sections D and Z must survive the replacement, so the last new line may
  // not be followed directly by the next header.
  EXPECT_EQ(plat::ProfileTextWithSection(path, "D", lines).value_or("?").find("K2=v 2\r\n[Z]"), std::string::npos);
  ASSERT_TRUE(plat::WriteProfileSectionAndString(path, "D", lines, "P", "TIMESTAMP", "7l"));
  EXPECT_EQ(dir.read("T.INI"), twoWrites);
  // The text that would be written, without writing it.
  dir.write("T.INI", start);
  auto text = plat::ProfileTextWithSection(path, "D", lines);
  ASSERT_TRUE(text);
  EXPECT_EQ(dir.read("T.INI"), start);
  ASSERT_TRUE(plat::WriteProfileSection(path, "D", lines));
  EXPECT_EQ(*text, dir.read("T.INI"));
  // Refused lines write nothing.
  EXPECT_FALSE(plat::WriteProfileSectionAndString(path, "D", {{"K", "a\nb"}}, "P", "TIMESTAMP", "8l"));
  // The section part of this call is valid and the key is not. Both parts have to be checked
  // before anything is written, or half of the change would end up in the file.
  EXPECT_FALSE(plat::WriteProfileSectionAndString(path, "D", lines, "P", "BAD=KEY", "8l"));
  EXPECT_FALSE(plat::ProfileTextWithSection(path, "D]", lines));
  EXPECT_EQ(dir.read("T.INI"), *text);
  // Values of a section as single reads give them.
  const auto values = plat::GetProfileSectionValues(path, "Z");
  ASSERT_EQ(values.size(), 1u);
  // The single read strips the quotes around the value, and the bulk read has to do the same, so
  // both give quoted without them.
  EXPECT_EQ(values[0].second, GetProfileString(path, "Z", "q"));
}

TEST_F(Ini, UnreadableFileReadsAsDefaults) {
  ::mkdir(path.c_str(), 0755);  // a folder where the file should be
  // A read does not report the trouble and falls back to its default, while the write below must
  // fail instead of building a new file from what looked empty.
  EXPECT_EQ(GetProfileString(path, "A", "k", "d"), "d");
  EXPECT_EQ(GetProfileInt(path, "A", "k", 7), 7);
  EXPECT_FALSE(WriteProfileString(path, "A", "k", "v"));
}

TEST_F(Ini, ParallelWritersLoseNoKey) {
  constexpr int kThreads = 8, kKeys = 25;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      // Eight threads share two sections, and the thread number in the key keeps the names apart.
      // Each write reads the file, changes it and replaces it, so without a lock around the whole
      // of it one thread would overwrite another's key and the total would fall below 200.
      for (int k = 0; k < kKeys; ++k)
        WriteProfileString(path, "S" + std::to_string(t % 2), "K" + std::to_string(t) + "_" + std::to_string(k),
                           std::to_string(k));
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(plat::GetProfileKeys(path, "S0").size() + plat::GetProfileKeys(path, "S1").size(),
            std::size_t(kThreads * kKeys));
}

// A writer killed at any moment leaves either the old or the new file, never a torn one.
TEST_F(Ini, KilledWriterLeavesOldOrNewWhole) {
  std::string big(4000, 'x');
  // The expected file can be rebuilt from the generation number alone, so any mixture of two
  // generations or a cut in the long padding shows up as a difference.
  auto content = [&](int gen) { return "[A]\r\ngen=" + std::to_string(gen) + "\r\npad=" + big + "\r\n"; };
  dir.write("T.INI", content(0));
  for (int round = 0; round < 5; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child starts again at 1 while the file still holds a number from the round before. That
    // does not matter, as the check takes the number from the file. The kill comes after 20 to 48
    // milliseconds, at another point in each round.
    if (pid == 0) {
      // Each write replaces gen in place, so the file is always content(gen) of some gen.
      for (int gen = 1; gen < 100000; ++gen) WriteProfileString(path, "A", "gen", std::to_string(gen));
      ::_exit(0);
    }
    ::usleep(20000 + round * 7000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto data = dir.read("T.INI");
    long gen = GetProfileInt(path, "A", "gen", -1);
    // The default of -1 stands for a file that is gone or has lost its key; this is checked before
    // the number is used to rebuild the content.
    ASSERT_GE(gen, 0) << "round " << round;
    EXPECT_EQ(data, content(static_cast<int>(gen))) << "round " << round;
  }
  // No temp file of a killed writer disturbs the next write.
  EXPECT_TRUE(WriteProfileString(path, "A", "gen", "7"));
  // The killed writers may also have held the lock, so this write shows that it was freed with
  // them and does not block later ones.
  EXPECT_EQ(GetProfileInt(path, "A", "gen", -1), 7);
}

// A second reader: Python's configparser must read what we wrote.
TEST_F(Ini, PythonConfigParserReadsOurFile) {
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 missing";
  ASSERT_TRUE(WriteProfileString(path, "PROJECT", "NAME", "Demo"));
  ASSERT_TRUE(WriteProfileString(path, "PROJECT", "TYPE", "QXW2"));
  ASSERT_TRUE(WriteProfileString(path, "MODULES", "COUNT", "2"));
  ASSERT_TRUE(WriteProfileString(path, "MODULES", "EMPTY", ""));
  // TYPE is written a second time and has to replace the first line: configparser is strict by
  // default and raises an error on a repeated key.
  ASSERT_TRUE(WriteProfileString(path, "PROJECT", "TYPE", "QXWX"));
  // Interpolation is off so that a percent sign would be plain text, and optionxform keeps the
  // case of the keys, which the parser would otherwise lower. A wrong value exits with 3, apart
  // from the 1 that Python gives for an exception.
  std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1])\n"
      "ok = c['PROJECT']['NAME']=='Demo' and c['PROJECT']['TYPE']=='QXWX' and "
      "c['MODULES']['COUNT']=='2' and c['MODULES']['EMPTY']=='' and c.sections()==['PROJECT','MODULES']\n"
      "sys.exit(0 if ok else 3)\n";
  auto r = plat::RunProcess({"/usr/bin/python3", "-c", script, path}, true);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace

// A settings file that is there but cannot be read, or holds bytes that are no settings text, is
// no file of defaults: a write is refused with the file and why, the file is held and its bytes
// stay; the reporter hears of each refusal.
TEST_F(Ini, WriteOverAFileNotReadWholeIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The lengths are needed because both texts hold a NUL. The second is a proper settings file but
  // for that one byte, which is enough to refuse it: rewriting it from parsed lines could lose
  // what stands behind the NUL.
  const Case cases[] = {
      {"bytes that are no text", std::string("\x01\x00\xff\x02garbage", 11), "it holds bytes that are not settings text"},
      {"a NUL in a settings line", std::string("[A]\r\nk=\0\r\n", 10), "it holds bytes that are not settings text"},
  };
  std::vector<plat::WriteFailure> reported;
  // The reporter keeps a reference to the local vector, so it has to be taken off again before the
  // test returns.
  plat::SetWriteFailureReporter([&](const plat::WriteFailure& f) { reported.push_back(f); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reported.clear();
    dir.write("T.INI", c.bytes);
    EXPECT_FALSE(WriteProfileString(path, "A", "k", "v"));
    EXPECT_FALSE(plat::WriteProfileSection(path, "A", {{"k", "v"}}));
    EXPECT_EQ(dir.read("T.INI"), c.bytes);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].path, path);
    EXPECT_EQ(reported[0].reason, c.reason);
    // The test never holds the file itself; the refused write did so, with the same reason that it
    // reported.
    EXPECT_EQ(plat::HeldReason(path).value_or(""), c.reason);
    // Released (the user agreed, its bytes kept) and emptied, it takes writes again.
    plat::ReleaseFile(path);
    // Releasing alone would not help, since the next settings write would read the same bytes and
    // refuse again. WriteFileAtomic does not parse what it replaces, so it can empty the file.
    ASSERT_TRUE(plat::WriteFileAtomic(path, ""));
    EXPECT_TRUE(WriteProfileString(path, "A", "k", "v"));
    EXPECT_EQ(dir.read("T.INI"), "[A]\r\nk=v\r\n");
  }
  // A folder in the file's place.
  reported.clear();
  ::unlink(path.c_str());
  ::mkdir(path.c_str(), 0755);
  EXPECT_FALSE(WriteProfileString(path, "A", "k", "v"));
  ASSERT_EQ(reported.size(), 1u);
  // Only a part of the reason is compared, unlike the exact texts in the table above.
  EXPECT_NE(reported[0].reason.find("could not be read"), std::string::npos);
  plat::ReleaseFile(path);
  ::rmdir(path.c_str());
  plat::SetWriteFailureReporter(nullptr);
}

// The reporter shows a box, whose event loop may write settings again: it is called once the
// writer has let its lock go.
TEST_F(Ini, TheReporterMayWriteSettingsItself) {
  dir.write("T.INI", std::string("\x01\x02garbage", 9));
  const std::string other = dir.file("OTHER.INI");
  int reports = 0;
  // The write inside the reporter succeeds and so does not report in turn, which keeps the count
  // at one for each refused call.
  plat::SetWriteFailureReporter([&](const plat::WriteFailure&) {
    ++reports;
    EXPECT_TRUE(WriteProfileString(other, "Tip", "StartUp", "1"));
  });
  EXPECT_FALSE(WriteProfileString(path, "A", "k", "v"));
  EXPECT_FALSE(plat::WriteProfileSection(path, "A", {{"k", "v"}}));
  plat::SetWriteFailureReporter(nullptr);
  plat::ReleaseFile(path);
  // One report for the refused string and one for the refused section. Had the lock still been
  // held during the call, the inner write could not have finished.
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(GetProfileString(other, "Tip", "StartUp"), "1");
}

// Where a profile text ends: after a line end (end-of-file marks aside), or cut inside a line,
// also between the CR and the LF of a file of CR LF lines.
TEST(IniText, EndsWithLineEnd) {
  // A single CR at the end is judged by the other lines: after CR lines it closes the text, after
  // CR LF lines it means that the LF was cut off. An empty text counts as whole, having no line
  // that could be cut.
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"[A]\r\nK=1\r\n", true},
      {"[A]\nK=1\n", true},
      {"[A]\rK=1\r", true},  // a file of CR lines
      {"[A]\r\nK=1\r\n\x1A", true},
      {"[A]\r\nIP_CI_ADDRESS=127", false},
      {"[A]\r\nK=1\r", false},
      {"K", false},
  };
  for (const auto& [text, whole] : cases) EXPECT_EQ(plat::EndsWithLineEnd(text), whole) << text;
}
