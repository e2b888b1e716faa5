// The module parameter file: the language word with its "GB" fallback, and the write that
// keeps other words and deletes an all-empty file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/module_params.h"
#include "plat/ini.h"
#include "util_tempdir.h"

namespace {

using coretest::TempDir;

TEST(ModuleParams, ReadsTheWordThenGb) {
  TempDir t;
  const std::string f = t.write("M.MFU",
                                "[MODULE]\r\nINFO_GB=Mixer\r\nINFO_D=Mischer\r\nFU32_GB=Start\r\nFU32_D=\r\n"
                                "fo33_gb=Level\r\nFU38_D=Letzter\r\n");
  struct Case {
    const char* word;
    const char* info;
    const char* in0;
    const char* out1;
    const char* in6;
  } cases[] = {
      {"GB", "Mixer", "Start", "Level", ""},
      // An empty value of the word counts as missing.
      {"D", "Mischer", "Start", "Level", "Letzter"},
      {"F", "Mixer", "Start", "Level", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const core::ModuleParams p = core::ReadModuleParams(f, c.word);
    EXPECT_EQ(p.info, c.info);
    EXPECT_EQ(p.inputs[0], c.in0);
    EXPECT_EQ(p.outputs[1], c.out1);
    EXPECT_EQ(p.inputs[6], c.in6);
    EXPECT_EQ(p.outputs[0], "");
    EXPECT_EQ(core::ReadModuleInfo(f, c.word), c.info);
  }
  const core::ModuleParams none = core::ReadModuleParams(t.file("missing.MFU"), "GB");
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(core::ReadModuleParams(f, "GB", 3).info, "Mix");
}

TEST(ModuleParams, WriteKeepsOtherWordsAndAnEmptyOneDeletes) {
  TempDir t;
  const std::string f = t.write("M.MFU", "[MODULE]\r\nINFO_GB=Mixer\r\nFU32_GB=Start\r\n[OTHER]\r\nA=1\r\n");
  core::ModuleParams p;
  p.info = "Mischer";
  p.outputs[6] = "Ende";
  ASSERT_TRUE(core::WriteModuleParams(f, "D", p));
  EXPECT_EQ(plat::GetProfileString(f, "MODULE", "INFO_GB"), "Mixer");
  EXPECT_EQ(plat::GetProfileString(f, "MODULE", "FU32_GB"), "Start");
  EXPECT_EQ(plat::GetProfileString(f, "MODULE", "INFO_D"), "Mischer");
  EXPECT_EQ(plat::GetProfileString(f, "MODULE", "FO38_D"), "Ende");
  EXPECT_EQ(plat::GetProfileString(f, "OTHER", "A"), "1");
  // All fifteen keys of the word are there, the empty ones empty.
  const auto keys = plat::GetProfileKeys(f, "MODULE");
  EXPECT_EQ(keys.size(), 2u + 15u);
  EXPECT_EQ(plat::GetProfileString(f, "MODULE", "FU35_D", "missing"), "");
  // The second write replaces the word's values in place.
  p.info = "Neu";
  ASSERT_TRUE(core::WriteModuleParams(f, "D", p));
  EXPECT_EQ(plat::GetProfileKeys(f, "MODULE").size(), keys.size());
  EXPECT_EQ(core::ReadModuleParams(f, "D").info, "Neu");
  // Reading the word back: its own texts, "GB" for the empty ones.
  EXPECT_EQ(core::ReadModuleParams(f, "D").inputs[0], "Start");

  // An empty word removes only its own keys; the file goes with the last text.
  ASSERT_TRUE(core::WriteModuleParams(f, "D", core::ModuleParams{}));
  ASSERT_TRUE(std::filesystem::exists(f)) << "the other word's texts went with it";
  EXPECT_EQ(plat::GetProfileKeys(f, "MODULE"), (std::vector<std::string>{"INFO_GB", "FU32_GB"}));
  EXPECT_EQ(plat::GetProfileString(f, "MODULE", "INFO_GB"), "Mixer");
  ASSERT_TRUE(core::WriteModuleParams(f, "GB", core::ModuleParams{}));
  EXPECT_EQ(plat::GetProfileSections(f), (std::vector<std::string>{"OTHER"}));
  EXPECT_EQ(plat::GetProfileString(f, "OTHER", "A"), "1");
  const std::string only = t.write("N.MFU", "[MODULE]\r\nINFO_D=Mischer\r\nINFO_GB=\r\n");
  ASSERT_TRUE(core::WriteModuleParams(only, "D", core::ModuleParams{}));
  EXPECT_FALSE(std::filesystem::exists(only));
  // Nothing to delete is no failure.
  EXPECT_TRUE(core::WriteModuleParams(only, "D", core::ModuleParams{}));
}

}  // namespace
