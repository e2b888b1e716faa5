/*
 * Checks string lookup by id through registered tables, a caller's own tables and a language
 * library, then message box answers and the binding of shared library functions by name. The
 * current language, the loaded library and the message box handler are shared by the whole
 * process, so the fixture resets them after each test. Registered strings are not taken back, so a
 * test that needs an id nobody has registered uses numbers of its own.
 */
#include "plat/resources.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plat/process.h"

namespace {

const std::string kLangLib = std::string(ZVK_PROGRAM_DIR) + "/libplat_testlang.so";

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::RegisterStrings(plat::Language::English, {{100, "File"}, {101, "Edit"}, {5950, "Error %d"}});
    plat::RegisterStrings(plat::Language::German, {{100, "Datei (de)"}});
  }
  void TearDown() override {
    plat::SetLanguage(plat::Language::English);
    plat::FreeLanguageLibrary();
    plat::SetMessageBoxHandler(nullptr);
  }
};

TEST_F(Resources, CurrentLanguageThenEnglish) {
  EXPECT_EQ(plat::LoadString(100), "File");
  plat::SetLanguage(plat::Language::German);
  EXPECT_EQ(plat::CurrentLanguage(), plat::Language::German);
  EXPECT_EQ(plat::LoadString(100), "Datei (de)");
  EXPECT_EQ(plat::LoadString(101), "Edit") << "missing German text falls back to English";
  EXPECT_EQ(plat::LoadString(99999), "");
}

TEST_F(Resources, OwnTablesRegisterOnFirstUseAndFollowTheLanguage) {
  // Each LoadOwnString call below gets this same flag. The first call, made while English is
  // current, registers the tables; after the switch to German the same arguments find the German
  // text without a second registration.
  static std::once_flag once;
  const std::map<unsigned, std::string> english = {{7700, "Open"}, {7701, "Close"}};
  const std::map<unsigned, std::string> german = {{7700, "Offnen (de)"}};
  EXPECT_EQ(plat::LoadString(7700), "") << "nothing registered before the first use";
  EXPECT_EQ(plat::LoadOwnString(once, english, 7700, &german), "Open");
  plat::SetLanguage(plat::Language::German);
  EXPECT_EQ(plat::LoadOwnString(once, english, 7700, &german), "Offnen (de)");
  EXPECT_EQ(plat::LoadOwnString(once, english, 7701, &german), "Close");
  EXPECT_EQ(plat::LoadString(7700), "Offnen (de)") << "the tables are the process's now";
  EXPECT_EQ(plat::LoadOwnString(once, english, 7799, &german), "");
}

TEST_F(Resources, LanguageLibraryOnlyWithTheSameVersion) {
  // A refused version leaves nothing loaded, so id 5950 still comes from the English table. The
  // same path is accepted below with "4.0.0".
  EXPECT_FALSE(plat::LoadLanguageLibrary(kLangLib, "4.0.1"));
  EXPECT_FALSE(plat::LanguageLibraryLoaded());
  EXPECT_EQ(plat::LoadString(5950), "Error %d");
  EXPECT_FALSE(plat::LoadLanguageLibrary("libplat_testlang.so", "4.0.0")) << "relative paths are refused";
  EXPECT_FALSE(plat::LoadLanguageLibrary(std::string(ZVK_PROGRAM_DIR) + "/libplat.so", "4.0.0"))
      << "a library without the exports is no language library";

  ASSERT_TRUE(plat::LoadLanguageLibrary(kLangLib, "4.0.0"));
  EXPECT_TRUE(plat::LanguageLibraryLoaded());
  EXPECT_EQ(plat::LoadString(5950), "Fehler %d (Bibliothek)");
  // Three texts compete for id 100: "File" and "Datei (de)" in the tables and "Datei" in the
  // library. Getting "Datei" while the language is English shows that the library is asked before
  // the tables.
  EXPECT_EQ(plat::LoadString(100), "Datei");
  EXPECT_EQ(plat::LoadString(101), "Edit") << "ids the library lacks come from the tables";
  plat::FreeLanguageLibrary();
  EXPECT_EQ(plat::LoadString(5950), "Error %d");
}

TEST_F(Resources, MessageBoxDefaultsAndHandler) {
  struct Case {
    unsigned flags;
    int answer;
  };
  const Case cases[] = {
      {plat::MB_OK | plat::MB_ICONSTOP, plat::IDOK},
      {plat::MB_OKCANCEL, plat::IDOK},
      {plat::MB_YESNO | plat::MB_ICONQUESTION, plat::IDYES},
      {plat::MB_YESNO | plat::MB_DEFBUTTON2, plat::IDNO},
      {plat::MB_YESNOCANCEL | plat::MB_DEFBUTTON3, plat::IDCANCEL},
      {plat::MB_RETRYCANCEL, plat::IDRETRY},
      {plat::MB_ABORTRETRYIGNORE | plat::MB_DEFBUTTON2, plat::IDRETRY},
      {plat::MB_OK | plat::MB_DEFBUTTON3, plat::IDOK},  // no third button: the first
  };
  // With no handler set, the answer is the default button's: MB_YESNO with MB_DEFBUTTON2 picks the
  // second of Yes and No, hence IDNO.
  for (const auto& c : cases) EXPECT_EQ(plat::MessageBox("text", "caption", c.flags), c.answer) << std::hex << c.flags;

  std::vector<std::string> seen;
  // The handler holds a reference to seen, which dies with this test, so it must not stay
  // installed; TearDown takes it out.
  plat::SetMessageBoxHandler([&](std::string_view text, std::string_view caption, unsigned flags) {
    seen.push_back(std::string(caption) + "|" + std::string(text) + "|" + std::to_string(flags));
    return plat::IDNO;
  });
  EXPECT_EQ(plat::MessageBox("Save changes?", "ZVK", plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION), plat::IDNO);
  // The handler gets the flags unchanged: 3 for MB_YESNOCANCEL plus 32 for MB_ICONQUESTION makes
  // 35.
  EXPECT_EQ(seen, (std::vector<std::string>{"ZVK|Save changes?|35"}));
}

TEST(DynamicLibraryExports, BindByName) {
  plat::DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(kLangLib)) << lib.Error();
  auto add = lib.Get<int (*)(int, int)>("ZvkTestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 40), 42);
  EXPECT_EQ(lib.Get<int (*)(int, int)>("ZvkTestMissing"), nullptr);
}

}  // namespace
