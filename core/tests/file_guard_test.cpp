#include "core/file_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services.h"
#include "core/write_failure.h"
#include "file_damage.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "project_sandbox.h"

namespace {

struct GuardFixture : ::testing::Test {
  zvktest::ProjectSandbox sb;
  std::vector<std::string> boxes, asked;
  int answer = core::kIdNo;
  void SetUp() override {
    ASSERT_TRUE(sb.Create("zvk-guard"));
    core::App().messageBox = [this](std::string_view text, unsigned flags) {
      ((flags & 0xF) == core::kMbYesNo ? asked : boxes).emplace_back(text);
      return answer;
    };
  }
  void TearDown() override {
    plat::SetWriteFailureReporter(nullptr);
    core::ResetAppServices();
  }
};

// A document's file under each damage: what the guard says on reading, and whether the save that
// follows may replace it (after a question, with the bytes kept under a name the question gives).
TEST_F(GuardFixture, ADamagedFileIsSaidOnceAndReplacedOnlyAfterAsking) {
  for (zvktest::Damage damage : {zvktest::Damage::kGarbage, zvktest::Damage::kMode000, zvktest::Damage::kEmpty}) {
    SCOPED_TRACE(zvktest::DamageName(damage));
    const std::string file = sb.projects + "/P0001V1.awl";
    zvktest::WriteBytes(file, "LOAD I1.0\r\nTO O1.0\r\n");
    boxes.clear();
    asked.clear();
    core::FileGuard guard;
    std::optional<std::string> bytes;
    {
      zvktest::FileDamage d(damage, file);
      bytes = guard.Read(file);
      // The reader finds the bytes no program (an empty file is a new program).
      if (bytes && damage == zvktest::Damage::kGarbage) guard.NotWhole("Line 1 is not a statement");
      const bool whole = damage == zvktest::Damage::kEmpty;
      EXPECT_EQ(guard.Whole(), whole);
      EXPECT_EQ(boxes.size(), whole ? 0u : 1u);
      answer = core::kIdNo;
      EXPECT_EQ(guard.MayReplace(file), whole);
      if (!whole) {
        EXPECT_FALSE(plat::WriteFileAtomic(file, "x"));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked.back().find("Replace it with what is shown?"), std::string::npos) << asked.back();
        EXPECT_NE(asked.back().find("P0001V1.awl.kept"), std::string::npos) << asked.back();
      }
      d.Undo();
      EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, boxes, asked));
      answer = core::kIdYes;
      ASSERT_TRUE(guard.MayReplace(file));
      ASSERT_TRUE(plat::WriteFileAtomic(file, "LOAD I1.1\r\n"));
      guard.Written();
      if (!whole) {
        EXPECT_EQ(zvktest::ReadBytes(guard.KeptAs()), d.There());
      }
      EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, boxes, asked));
    }
    EXPECT_EQ(zvktest::ReadBytes(file), "LOAD I1.1\r\n");
    for (const auto& e : std::filesystem::directory_iterator(sb.projects)) std::filesystem::remove(e.path());
  }
}

// A settings file that cannot be used asks once at its first use; No leaves it as it is and says
// no write failure for each later change; Yes keeps its bytes and starts afresh.
TEST_F(GuardFixture, ASettingsFileThatCannotBeUsedIsAskedForOnce) {
  core::InstallWriteFailureReporter();
  const std::string ini = sb.prog + "/ZVK.INI";
  const std::string garbage = zvktest::GarbageBytes(200);
  zvktest::WriteBytes(ini, garbage);
  answer = core::kIdNo;
  EXPECT_FALSE(core::CheckSettingsFile(ini));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("ZVK.INI.kept"), std::string::npos) << asked[0];
  EXPECT_FALSE(plat::WriteProfileString(ini, "PREFERENCES", "LANGUAGE", "D"));
  EXPECT_FALSE(plat::WriteProfileString(ini, "PREFERENCES", "LANGUAGE", "GB"));
  EXPECT_TRUE(boxes.empty()) << "the question said it: the refusals that follow are not said again";
  EXPECT_EQ(zvktest::ReadBytes(ini), garbage);
  plat::ReleaseFile(ini);
  boxes.clear();
  asked.clear();
  answer = core::kIdYes;
  EXPECT_TRUE(core::CheckSettingsFile(ini));
  EXPECT_EQ(zvktest::ReadBytes(ini + ".kept"), garbage);
  EXPECT_TRUE(plat::WriteProfileString(ini, "PREFERENCES", "LANGUAGE", "D"));
  EXPECT_EQ(zvktest::ReadBytes(ini), "[PREFERENCES]\r\nLANGUAGE=D\r\n");
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
