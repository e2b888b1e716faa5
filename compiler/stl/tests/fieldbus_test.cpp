// The fieldbus configuration reader over CR.CFG images written by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "file_damage.h"
#include "stl/fieldbus.h"
#include "stl/pass1.h"

namespace fs = std::filesystem;

namespace {

class FieldbusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zvk-fieldbus-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One participant record: type, input size, output size.
  void Record(int n, int type, int in, int out) {
    bytes_[static_cast<std::size_t>(7 * n)] = static_cast<std::uint8_t>(type);
    bytes_[static_cast<std::size_t>(7 * n + 3)] = static_cast<std::uint8_t>(in);
    bytes_[static_cast<std::size_t>(7 * n + 6)] = static_cast<std::uint8_t>(out);
  }
  void Write(std::size_t size = 700, const char* name = "CR.CFG") {
    std::ofstream f(fs::path(dir_) / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(size));
  }

  std::string dir_;
  std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(700, 0);
};

TEST_F(FieldbusTest, ParticipantRules) {
  bytes_[2] = 0x5A;  // save counter
  Record(1, 0x01, 8, 4);
  Record(2, 0x21, 8, 6);
  Record(3, 0x40, 8, 8);   // bit 6 set: not a valid type
  Record(4, 0x81, 2, 2);   // bit 7 alone keeps the type valid
  Record(5, 0x01, 0x80, 0);  // a size byte of 0x80 or more admits every number
  Write();
  ASSERT_TRUE(stl::FieldbusConfigExists(dir_));
  ASSERT_TRUE(stl::LoadFieldbusConfig(dir_));
  EXPECT_FALSE(stl::FieldbusConfigOpenFailed());
  EXPECT_EQ(stl::FieldbusSaveCounterForTesting(), 0x5A);

  struct Case {
    const char* kind;
    int participant, second, third;
    bool configured;
  } cases[] = {
      {"EW", 1, 7, -1, true},   {"EW", 1, 8, -1, false},  {"ew", 1, 0, -1, true},
      {"AW", 1, 3, -1, true},   {"AW", 1, 4, -1, false},  {"EW", 2, 3, -1, true},
      {"EW", 2, 4, -1, false},  {"AW", 2, 2, -1, true},   {"AW", 2, 3, -1, false},
      {"E", 1, 7, 7, true},     {"E", 1, 7, 8, false},    {"A", 1, 3, 0, true},
      {"A", 1, 0, -1, true},    {"E", 2, 3, 15, true},    {"E", 2, 4, 0, false},
      {"EW", 3, 0, -1, false},  {"EW", 4, 1, -1, true},   {"EW", 0, 0, -1, false},
      {"EW", 6, 0, -1, false},  {"EW", 5, 200, -1, true}, {"AW", 5, 0, -1, false},
      {"MW", 1, 0, -1, false},  {"EX", 1, 0, -1, false},  {"EW", 100, 0, -1, false},
      {"EW", -1, 0, -1, false}, {"EW", 1, -1, -1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stl::FieldbusModuleConfigured(c.kind, c.participant, c.second, c.third), c.configured)
        << c.kind << c.participant << "." << c.second << "." << c.third;
  }
}

TEST_F(FieldbusTest, NameIsFoundWithoutRegardToCase) {
  Record(1, 0x01, 8, 8);
  Write(700, "cr.cfg");
  EXPECT_TRUE(stl::FieldbusConfigExists(dir_));
  EXPECT_TRUE(stl::LoadFieldbusConfig(dir_));
  EXPECT_TRUE(stl::FieldbusModuleConfigured("EW", 1, 7, -1));
}

TEST_F(FieldbusTest, ShortFileFailsButKeepsWhatItRead) {
  Record(1, 0x01, 8, 8);
  Write();
  ASSERT_TRUE(stl::LoadFieldbusConfig(dir_));
  // 699 bytes: participant 1 becomes 4 inputs; record 99's last byte stays from the last load.
  Record(1, 0x01, 4, 4);
  bytes_[699] = 0;
  Write(699);
  EXPECT_FALSE(stl::LoadFieldbusConfig(dir_));
  EXPECT_FALSE(stl::FieldbusConfigOpenFailed());
  EXPECT_TRUE(stl::FieldbusConfigShortReadForTesting());
  EXPECT_TRUE(stl::FieldbusModuleConfigured("EW", 1, 3, -1));
  EXPECT_FALSE(stl::FieldbusModuleConfigured("EW", 1, 4, -1));
}

TEST_F(FieldbusTest, MissingFileMakesEveryTestFalseUntilAGoodLoad) {
  Record(1, 0x01, 8, 8);
  Write();
  ASSERT_TRUE(stl::LoadFieldbusConfig(dir_));
  fs::remove(fs::path(dir_) / "CR.CFG");
  EXPECT_FALSE(stl::FieldbusConfigExists(dir_));
  EXPECT_FALSE(stl::LoadFieldbusConfig(dir_));
  EXPECT_TRUE(stl::FieldbusConfigOpenFailed());
  EXPECT_FALSE(stl::FieldbusModuleConfigured("EW", 1, 0, -1));
  Write();
  EXPECT_TRUE(stl::LoadFieldbusConfig(dir_));
  EXPECT_TRUE(stl::FieldbusModuleConfigured("EW", 1, 0, -1));
}

// A configuration that is there but cannot be read (or not whole) is no missing one: the compile
// says it could not read it, with the file and why, and never that the operands are not configured.
TEST_F(FieldbusTest, AConfigurationThereButUnreadableIsNoMissingOne) {
  struct Row {
    const char* name;
    std::string problem;
  } const rows[] = {
      {"Mode000", "'CR.CFG' cannot be read: Permission denied"},
      {"Folder", "'CR.CFG' cannot be read: Is a directory"},
      {"Truncated", "'CR.CFG' ends after 351 of 700 bytes"},
      {"Empty", "'CR.CFG' ends after 0 of 700 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = (fs::path(dir_) / "CR.CFG").string();
    fs::remove_all(file);
    Record(1, 0x01, 8, 8);
    std::optional<zvktest::FileDamage> damage;
    if (std::string(row.name) == "Folder") {
      fs::create_directory(file);
    } else {
      Write();
      damage.emplace(std::string(row.name) == "Mode000"  ? zvktest::Damage::kMode000
                     : std::string(row.name) == "Empty" ? zvktest::Damage::kEmpty
                                                         : zvktest::Damage::kTruncated,
                     file);
    }
    EXPECT_TRUE(stl::FieldbusConfigExists(dir_));
    EXPECT_FALSE(stl::LoadFieldbusConfig(dir_));
    EXPECT_EQ(stl::FieldbusConfigProblem(), row.problem);

    struct Sink : stl::Pass1Sink {
      std::string messages;
      void Log(std::string_view) override {}
      void Message(std::string_view t, bool) override { messages += t; }
    } sink;
    stl::Pass1Options opt;
    opt.moduleName = "CZ0P01V1";
    opt.projectFolder = dir_;
    stl::Pass1 pass(stl::NormalizeLineEnds("wEW1.0\n"), opt, &sink);
    int errors = pass.RunA();
    if (errors == 0) errors = pass.RunB();
    EXPECT_GT(errors, 0);
    EXPECT_NE(sink.messages.find(" ERROR while reading the field-bus configuration. " + row.problem), std::string::npos)
        << sink.messages;
    EXPECT_EQ(sink.messages.find("not configured"), std::string::npos) << sink.messages;
  }
  // Whole again: read, and nothing to say.
  fs::remove_all(fs::path(dir_) / "CR.CFG");
  Write();
  EXPECT_TRUE(stl::LoadFieldbusConfig(dir_));
  EXPECT_EQ(stl::FieldbusConfigProblem(), "");
}

}  // namespace

namespace {

// The configuration file of the fieldbus fixture programs, as the bus configurator leaves it.
TEST(FieldbusFixture, CommittedFileHoldsItsParticipantsAndSaveCounter) {
  const std::string dir = (fs::path(ZVK_TEST_SOURCE_DIR) / "tests" / "fixtures" / "c12_fieldbus").string();
  ASSERT_EQ(fs::file_size(fs::path(dir) / "CR.CFG"), 700u);
  ASSERT_TRUE(stl::LoadFieldbusConfig(dir));
  EXPECT_EQ(stl::FieldbusSaveCounterForTesting(), 0x5A);
  auto table = stl::FieldbusConfigTable();
  EXPECT_EQ(table[7], 0x01);   // participant 1: type, 8 input words, 4 output words
  EXPECT_EQ(table[10], 8);
  EXPECT_EQ(table[13], 4);
  EXPECT_EQ(table[14], 0x21);  // participant 2: counts stored doubled
  EXPECT_TRUE(stl::FieldbusModuleConfigured("EW", 1, 7, -1));
  EXPECT_TRUE(stl::FieldbusModuleConfigured("AW", 2, 3, -1));
  EXPECT_FALSE(stl::FieldbusModuleConfigured("AW", 2, 4, -1));
  EXPECT_FALSE(stl::FieldbusModuleConfigured("EW", 3, 0, -1));  // type 0x40
  // Record 0 holds the save counter, never a participant.
  EXPECT_FALSE(stl::FieldbusModuleConfigured("EW", 0, 0, -1));
}

}  // namespace
