// The damage table's rows of the program's settings file and a module's parameter descriptions,
// on the program's own roads: a start, a change, the end that writes the settings back, and the
// next start; the module's Parameters page opened, changed, applied and opened again.
#include <filesystem>

#include "about_tips.h"
#include "core/project.h"
#include "file_damage.h"
#include "fixture.h"
#include "module_call_model.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "splash.h"

namespace wstest {
namespace {

using zvktest::Damage;

class DamageRowsWs : public WorkspaceTest, public ::testing::WithParamInterface<Damage> {
 protected:
  std::vector<std::string> Said() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < boxes_.texts.size(); ++i)
      if ((boxes_.flags[i] & 0xF) != plat::MB_YESNO) out.push_back(boxes_.texts[i]);
    return out;
  }
  std::vector<std::string> Asked() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < boxes_.texts.size(); ++i)
      if ((boxes_.flags[i] & 0xF) == plat::MB_YESNO) out.push_back(boxes_.texts[i]);
    return out;
  }
  std::string All() const {
    std::string s;
    for (const auto& t : boxes_.texts) s += "[" + t + "] ";
    return s;
  }
  void Forget() {
    boxes_.texts.clear();
    boxes_.flags.clear();
    boxes_.captions.clear();
  }
};

// Bytes the program cannot use as settings are asked about once, before anything is written; a
// file that cannot be written says so once for the whole session. Afterwards the settings are
// written again and read back.
class SettingsFileDamage : public DamageRowsWs {};

TEST_P(SettingsFileDamage, NothingLostWithoutAWord) {
  const Damage damage = GetParam();
  MakeProject("Mixer");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Mixer"));
  Stop();
  ASSERT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "PROJECT_CUR"), "Mixer");
  Forget();
  zvktest::FileDamage d(damage, ini_);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  const bool unusable = damage == Damage::kGarbage || damage == Damage::kMode000;
  const bool unwritable = damage == Damage::kMode444 || damage == Damage::kReadOnlyFolder || damage == Damage::kFullDisk;
  // Settings that could not be read hold no projects folder: the start asks for one (Cancel) and
  // says there is none (OK). The folder is then set as the Preferences' OK sets it.
  const bool noFolder = unusable || damage == Damage::kEmpty;
  // No to the question: the file stays as it is.
  boxes_.answers.clear();
  if (unusable) boxes_.answers.push_back(plat::IDNO);
  if (noFolder) boxes_.answers.insert(boxes_.answers.end(), {plat::IDCANCEL, plat::IDOK});
  // With the splash, whose close opens the tip of the day, which writes the settings: the
  // question comes before either.
  showSplash_ = true;
  ws::CSplashWnd::SetTipRunner([](ws::CTipDlg&) {});
  const bool started = Start();
  showSplash_ = false;
  ws::CSplashWnd::SetTipRunner({});
  EXPECT_TRUE(started || noFolder) << All();
  MakeProject("Other");
  app_->Settings().WriteProfileString("PREFERENCES", "PROJECT_DIR", projects_);
  core::SetProjectsDir(projects_);
  ASSERT_TRUE(app_->OpenProject("Other")) << All();
  Stop();
  EXPECT_EQ(Asked().size(), unusable ? 1u : 0u) << All();
  const std::vector<std::string> naming = zvktest::BoxesNaming(boxes_.texts, ini_);
  EXPECT_EQ(naming.size(), unusable || unwritable ? 1u : 0u) << All();
  if (unusable && !Asked().empty()) {
    EXPECT_NE(Asked()[0].find("ZVK.INI.kept"), std::string::npos) << All();
  }
  if (unwritable && !naming.empty()) {
    EXPECT_NE(naming[0].find("The file could not be written: "), std::string::npos) << All();
  }
  d.Undo();
  if (unusable || unwritable) {
    EXPECT_EQ(zvktest::ReadBytes(ini_), d.There()) << "the settings file was written over";
  }
  // A cut settings text is still text: it is read, and written back with the change.
  if (damage != Damage::kTruncated) {
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, Said(), Asked()));
  }
  // The next start: Yes keeps the unusable file's bytes (a garbage one: a file of mode 000 is
  // readable again), and the settings are written again.
  Forget();
  boxes_.answers.clear();
  const bool asksAgain = damage == Damage::kGarbage;
  if (asksAgain) boxes_.answers.insert(boxes_.answers.end(), {plat::IDYES, plat::IDCANCEL, plat::IDOK});
  Start();
  app_->Settings().WriteProfileString("PREFERENCES", "PROJECT_DIR", projects_);
  core::SetProjectsDir(projects_);
  ASSERT_TRUE(app_->OpenProject("Other")) << All();
  Stop();
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "PROJECT_CUR"), "Other") << All();
  EXPECT_EQ(Asked().size(), asksAgain ? 1u : 0u) << All();
  if (asksAgain) {
    EXPECT_EQ(zvktest::ReadBytes(ini_ + ".kept"), d.There());
  }
  EXPECT_TRUE(zvktest::BoxesNaming(Said(), ini_).empty()) << All();
}

INSTANTIATE_TEST_SUITE_P(DamageTable, SettingsFileDamage, ::testing::ValuesIn(zvktest::kAllDamages), zvktest::DamageRowName);

class ParameterFileDamage : public DamageRowsWs {};

TEST_P(ParameterFileDamage, NothingLostWithoutAWord) {
  const Damage damage = GetParam();
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::CProject& p = core::GetProject();
  p.AddModule(core::CreateModuleEntry(core::kLangStl, core::kKindCmp, 4, 1, "cmp"));
  core::ModuleEntry* e = p.GetModule(p.GetModuleCount() - 1);
  const std::string mfu = p.GetModuleMfuPath(*e);
  zvktest::WriteBytes(mfu, "[MODULE]\r\nINFO_GB=Scale\r\nFU32_GB=Raw\r\nFU32_D=Roh\r\nFO32_GB=Scaled\r\n");
  Forget();
  zvktest::FileDamage d(damage, mfu);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  const bool unusable = damage == Damage::kGarbage || damage == Damage::kMode000;
  const bool unwritable = damage == Damage::kMode444 || damage == Damage::kReadOnlyFolder || damage == Damage::kFullDisk;
  {
    ws::ModuleParamsPage page(p, e, "GB");
    EXPECT_EQ(zvktest::BoxesNaming(Said(), mfu).size(), unusable ? 1u : 0u) << All();
    page.SetCell(0, 1, "Gain");
    boxes_.answers = {plat::IDNO};
    EXPECT_EQ(page.Apply(), !unusable && !unwritable) << All();
    EXPECT_EQ(Asked().size(), unusable ? 1u : 0u) << All();
    EXPECT_EQ(zvktest::BoxesNaming(Said(), mfu).size(), unusable || unwritable ? 1u : 0u) << All();
    d.Undo();
    // A cut file is still settings text: its keys are written back with the change.
    if (damage != Damage::kTruncated) {
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, Said(), Asked()));
  }
    // The next good save: Yes keeps what could not be read.
    boxes_.answers = {plat::IDYES};
    EXPECT_TRUE(page.Apply()) << All();
    if (unusable) {
      EXPECT_NE(Asked().back().find(".kept"), std::string::npos) << All();
    }
  }
  ws::ModuleParamsPage again(p, e, "GB");
  EXPECT_EQ(again.Cell(0, 1), "Gain");
  // What the page could read of the other languages stays (an unreadable file's is in its kept copy).
  if (!zvktest::SpoilsBytes(damage)) {
    EXPECT_EQ(plat::GetProfileString(mfu, "MODULE", "FU32_D"), "Roh") << "another language's text was lost";
  }
}

INSTANTIATE_TEST_SUITE_P(DamageTable, ParameterFileDamage, ::testing::ValuesIn(zvktest::kAllDamages), zvktest::DamageRowName);

}  // namespace
}  // namespace wstest
