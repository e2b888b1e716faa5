// Morvel's input and its output under every damage: the message names the file and the reason
// at most once, the last good screen file stays unless a definition that was read is faulty, the
// input is never touched, and the next run with the damage mended writes the output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "display/morvel.h"
#include "file_damage.h"
#include "plat/files.h"
#include "tempdir.h"

namespace {

using zvktest::Damage;

std::string Fixture(const std::string& name) {
  return zvktest::ReadBytes(std::string(ZVK_TEST_SOURCE_DIR) + "/tests/fixtures/" + name);
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MorvelDamage : public ::testing::TestWithParam<std::tuple<const char*, Damage>> {};

TEST_P(MorvelDamage, TheLastGoodOutputStaysUnlessTheDefinitionIsFaulty) {
  const auto [name, damage] = GetParam();
  TempDir dir;
  dir.write("DEMO.TXT", Fixture("demo.txt"));
  const std::string good = Fixture("demo.bin");
  dir.write("DEMO.BIN", good);
  const std::string file = dir.file(name);
  const bool input = std::string(name) == "DEMO.TXT";
  std::string err;
  int rc = 0;
  {
    zvktest::FileDamage d(damage, file);
    if (!d.Why().empty()) GTEST_SKIP() << d.Why();
    rc = display::RunMorvel({dir.file("demo")}, dir.path(), err);
    d.Undo();  // so that the test reads what is there
    const std::string out = zvktest::ReadBytes(dir.file("DEMO.BIN"));
    EXPECT_LE(Count(err, name), 1u) << err;
    if (input && damage == Damage::kMode000) {
      // An input that cannot be read: said with the reason, the old output kept.
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(Count(err, "DEMO.TXT"), 1u) << err;
      EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
      EXPECT_EQ(out, good);
    } else if (damage == Damage::kMode444 && !input) {
      EXPECT_EQ(rc, 1);
      EXPECT_NE(err.find("DEMO.BIN"), std::string::npos) << err;
      EXPECT_EQ(out, good);
    } else if (damage == Damage::kReadOnlyFolder || damage == Damage::kFullDisk ||
               (damage == Damage::kMode000 && !input)) {
      // The new output cannot be written: said with the reason, the old one whole.
      EXPECT_EQ(rc, 1);
      EXPECT_NE(err.find("DEMO.BIN\n"), std::string::npos) << err;
      EXPECT_GT(err.size(), err.find("DEMO.BIN\n") + 9) << "no reason: " << err;
      EXPECT_EQ(out, d.Kind() == Damage::kMode000 ? d.Before() : good);
    } else if (input && !d.There().empty() && d.There().back() != '\n') {
      // An input that ends inside a line was not read whole: said with the line, the old output kept.
      EXPECT_EQ(rc, 1);
      EXPECT_NE(err.find("DEMO.TXT\n"), std::string::npos) << err;
      EXPECT_NE(err.find("ends inside this line"), std::string::npos) << err;
      EXPECT_EQ(out, good);
    } else if (input && damage != Damage::kMode444) {
      // What is there is compiled: a faulty definition leaves no screen file, a good one its own.
      if (rc == 0) {
        EXPECT_EQ(out, display::CompileScreens(d.There(), display::Language::English).binary);
      } else {
        EXPECT_FALSE(plat::StatFile(dir.file("DEMO.BIN")));
        EXPECT_NE(err.find("DEMO.TXT"), std::string::npos) << err;
      }
    } else {
      // A damaged output is made again from the input.
      EXPECT_EQ(rc, 0) << err;
      EXPECT_EQ(out, good);
    }
    // The input is Morvel's to read only.
    if (input) {
      EXPECT_EQ(zvktest::ReadBytes(file), d.There());
    }
  }
  // Mended (the input as the damage left it put right again): the next run writes the output.
  dir.write("DEMO.TXT", Fixture("demo.txt"));
  err.clear();
  EXPECT_EQ(display::RunMorvel({dir.file("demo")}, dir.path(), err), 0) << err;
  EXPECT_EQ(zvktest::ReadBytes(dir.file("DEMO.BIN")), good);
}

// An input that is there but is no file Morvel can read (a folder under its name, or a name in a
// folder it may not search) is not called missing without the reason, and the last good screen
// file stays.
TEST(MorvelInput, ThereButNoFileKeepsTheLastGoodOutputAndSaysWhy) {
  struct Case {
    const char* what;
    bool folder;  // SCR.TXT is a folder; else the folder of the files may not be searched
    const char* why;
  } const cases[] = {
      {"a folder named SCR.TXT", true, "SCR.TXT\nnot found.\nIt is a folder, not a file."},
      {"a folder it may not search", false, "SCR.TXT\nnot found.\nIt could not be looked up: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string good = Fixture("demo.bin");
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/SCR.BIN", good);
    if (c.folder) std::filesystem::create_directory(dir.file("sub/SCR.TXT"));
    else dir.write("sub/SCR.TXT", Fixture("demo.txt"));
    std::string err;
    int rc;
    {
      if (!c.folder) ::chmod(dir.file("sub").c_str(), 0600);
      zvktest::NoFileOverride asUser;
      rc = display::RunMorvel({dir.file("sub/scr")}, dir.path(), err);
    }
    ::chmod(dir.file("sub").c_str(), 0755);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_EQ(err.find("deleted"), std::string::npos) << err;
    EXPECT_EQ(zvktest::ReadBytes(dir.file("sub/SCR.BIN")), good);
  }
}

// A text cut inside its last line (a hexadecimal value cut short would compile as another value)
// was not read whole: the message names the file, the line and why, the exit code is not 0, and
// the last good screen file stays. The whole text compiles.
TEST(MorvelInput, ATextCutInsideItsLastLineKeepsTheLastGoodOutputAndSaysTheLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* language;
    const char* said;  // empty: compiled
  } const cases[] = {
      {"cut inside a value", "screen 'Main'\ntext_hexword 0 1 5 $12", "GB", "DEMO.TXT\nline 2: the file ends inside this line"},
      {"cut between CR and LF", "screen 'Main'\r\ntext_hexword 0 1 5 $1234\r", "GB",
       "DEMO.TXT\nline 2: the file ends inside this line"},
      {"cut, in German", "screen 'Main'\ntext_hexword 0 1 5 $12", "D", "DEMO.TXT\r\nnicht lesen.\nZeile 2: die Datei endet"},
      {"a blank last line cut", "screen 'Main'\n   ", "GB", "line 2: the file ends inside this line"},
      {"whole, CR LF", "screen 'Main'\r\ntext_hexword 0 1 5 $1234\r\n", "GB", ""},
      {"whole, LF", "screen 'Main'\ntext_hexword 0 1 5 $1234\n", "GB", ""},
  };
  const std::string good = Fixture("demo.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("ZVK.INI", std::string("[PREFERENCES]\r\nLANGUAGE=") + c.language + "\r\n");
    dir.write("DEMO.TXT", c.text);
    dir.write("DEMO.BIN", good);
    std::string err;
    const int rc = display::RunMorvel({dir.file("demo")}, dir.path(), err);
    if (*c.said) {
      EXPECT_EQ(rc, 1);
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
      EXPECT_EQ(zvktest::ReadBytes(dir.file("DEMO.BIN")), good);
    } else {
      EXPECT_EQ(rc, 0) << err;
      const display::ScreenResult r = display::CompileScreens(c.text, display::Language::English);
      ASSERT_TRUE(r.faults.empty());
      EXPECT_EQ(zvktest::ReadBytes(dir.file("DEMO.BIN")), r.binary);
    }
    EXPECT_EQ(zvktest::ReadBytes(dir.file("DEMO.TXT")), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(DamageTable, MorvelDamage,
                         ::testing::Combine(::testing::Values("DEMO.TXT", "DEMO.BIN"),
                                            ::testing::ValuesIn(zvktest::kAllDamages)),
                         zvktest::FileDamageRowName);

}  // namespace
