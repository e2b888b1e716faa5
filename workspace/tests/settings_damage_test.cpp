// The damage table's rows of the program's settings file and a module's parameter descriptions,
// on the program's own roads: a start, a change, the end that writes the settings back, and the
// next start; the module's Parameters page opened, changed, applied and opened again.
#include <sys/stat.h>

#include <filesystem>

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "about_tips.h"
#include "core/project.h"
#include "file_damage.h"
#include "fixture.h"
#include "module_call_model.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "platui/ansi.h"
#include "platui/widgets.h"
#include "splash.h"
#include "wsframe/ids.h"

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
  // A file cut inside a line is asked about too: its last line's value is not whole.
  const bool cut = damage == Damage::kTruncated;
  const bool unwritable = damage == Damage::kMode444 || damage == Damage::kReadOnlyFolder || damage == Damage::kFullDisk;
  // Settings that could not be read hold no projects folder: the start asks for one (Cancel) and
  // says there is none (OK). The folder is then set as the Preferences' OK sets it.
  const bool noFolder = unusable || damage == Damage::kEmpty ||
                        (cut && !plat::DirExists(plat::GetProfileString(ini_, "PREFERENCES", "PROJECT_DIR")));
  // No to the question: the file stays as it is.
  boxes_.answers.clear();
  if (unusable || cut) boxes_.answers.push_back(plat::IDNO);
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
  EXPECT_EQ(Asked().size(), unusable || cut ? 1u : 0u) << All();
  const std::vector<std::string> naming = zvktest::BoxesNaming(boxes_.texts, ini_);
  EXPECT_EQ(naming.size(), unusable || cut || unwritable ? 1u : 0u) << All();
  if ((unusable || cut) && !Asked().empty()) {
    EXPECT_NE(Asked()[0].find("ZVK.INI.kept"), std::string::npos) << All();
  }
  if (unwritable && !naming.empty()) {
    EXPECT_NE(naming[0].find("The file could not be written: "), std::string::npos) << All();
  }
  d.Undo();
  if (unusable || cut || unwritable) {
    EXPECT_EQ(zvktest::ReadBytes(ini_), d.There()) << "the settings file was written over";
  }
  EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, Said(), Asked()));
  // The next start: Yes keeps the unusable file's bytes (a garbage or cut one: a file of mode 000
  // is readable again), and the settings are written again.
  Forget();
  boxes_.answers.clear();
  const bool asksAgain = damage == Damage::kGarbage || cut;
  if (asksAgain) boxes_.answers.push_back(plat::IDYES);
  if (asksAgain && (!cut || noFolder)) boxes_.answers.insert(boxes_.answers.end(), {plat::IDCANCEL, plat::IDOK});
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

// A line of the module list that gives no module, on the program's roads: the open says it (the
// file, the line, why), Program > New asks before the section is written anew, No leaves the
// project file as it is, and Yes keeps it as it was beside it.
class ModuleListLines : public DamageRowsWs {};

TEST_F(ModuleListLines, ALineThatIsNoModuleIsSaidAtOpenAndAskedAboutAtProgramNew) {
  MakeProject("Pumps");
  const std::string zq4 = ProjectFile("Pumps");
  ASSERT_TRUE(plat::WriteProfileSection(zq4, "MODULES", {{"SRC_0", "CZ0P00V0.awl,1,Main"}, {"SRC_1", "CZ0P01V0.awl;1;Pumps"}}));
  const std::string before = zvktest::ReadBytes(zq4);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Pumps")) << All();
  ASSERT_EQ(core::GetProject().GetModuleCount(), 1);
  ASSERT_EQ(zvktest::BoxesNaming(Said(), zq4).size(), 1u) << All();
  EXPECT_NE(Said()[0].find("SRC_1=CZ0P01V0.awl;1;Pumps: it is no module record"), std::string::npos) << All();
  Forget();
  dialogs_.language = core::kLangStl;
  dialogs_.choice = core::ModuleChoice{core::kKindProgram, 2, 1, "Valves", nullptr};
  boxes_.answers = {plat::IDNO};
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kNewProgram));
  ASSERT_EQ(Asked().size(), 1u) << All();
  EXPECT_NE(Asked()[0].find("[MODULES]"), std::string::npos) << All();
  EXPECT_EQ(zvktest::ReadBytes(zq4), before) << "the module list was written without the user's word";
  Forget();
  dialogs_.choice = core::ModuleChoice{core::kKindProgram, 3, 1, "Mixer", nullptr};
  boxes_.answers = {plat::IDYES};
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kNewProgram));
  ASSERT_EQ(Asked().size(), 1u) << All();
  EXPECT_NE(Asked()[0].find("Project.ZQ4.kept"), std::string::npos) << All();
  EXPECT_EQ(zvktest::ReadBytes(zq4 + ".kept"), before);
  EXPECT_EQ(plat::GetProfileString(zq4, "MODULES", "SRC_2"), "CZ0P03V1.awl,1,Mixer");
  Stop();
}

// The settings file as a user met it: cut inside its last line, the address "127" of
// "127.0.0.1". One question at the start; Yes keeps the cut file and goes on with its whole
// lines, so the cut value is never stored as the address.
TEST_F(DamageRowsWs, ASettingsFileCutInsideALineIsAskedAboutOnceAndKept) {
  MakeProject("Mixer");
  const std::string cut = "[PREFERENCES]\r\nPROJECT_DIR=" + projects_ + "\r\nCI_METHOD=1\r\nIP_CI_ADDRESS=127";
  zvktest::WriteBytes(ini_, cut);
  boxes_.answers = {plat::IDYES};
  ASSERT_TRUE(Start()) << All();
  ASSERT_TRUE(app_->OpenProject("Mixer")) << All();
  Stop();
  ASSERT_EQ(Asked().size(), 1u) << All();
  EXPECT_NE(Asked()[0].find("IP_CI_ADDRESS=127"), std::string::npos) << All();
  EXPECT_NE(Asked()[0].find(ini_ + ".kept"), std::string::npos) << All();
  EXPECT_TRUE(Said().empty()) << All();
  EXPECT_EQ(zvktest::ReadBytes(ini_ + ".kept"), cut);
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", "none"), "none");
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "CI_METHOD"), "1");
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "PROJECT_CUR"), "Mixer");
  // No: the file stays as it is for the whole run, with one question.
  Forget();
  zvktest::WriteBytes(ini_, cut);
  boxes_.answers = {plat::IDNO};
  ASSERT_TRUE(Start()) << All();
  ASSERT_TRUE(app_->OpenProject("Mixer")) << All();
  Stop();
  EXPECT_EQ(Asked().size(), 1u) << All();
  EXPECT_TRUE(Said().empty()) << All();
  EXPECT_EQ(zvktest::ReadBytes(ini_), cut);
}

// A settings file nobody may read (mode 000): Yes to the one question keeps it and starts a file
// of the program's own; no box after it names the file (its writes are not refused).
TEST_F(DamageRowsWs, AnUnreadableSettingsFileIsOneQuestionThenAFileOfItsOwn) {
  zvktest::FileDamage d(Damage::kMode000, ini_);
  // Yes; then the start asks for a projects folder (Cancel) and says there is none (OK).
  boxes_.answers = {plat::IDYES, plat::IDCANCEL, plat::IDOK};
  Start();
  Stop();
  ASSERT_EQ(Asked().size(), 1u) << All();
  EXPECT_NE(Asked()[0].find(ini_ + ".kept'"), std::string::npos) << All();
  EXPECT_TRUE(zvktest::BoxesNaming(Said(), ini_).empty()) << All();
  d.Undo();
  // The copy keeps the file as it was, its mode too: made readable to compare.
  ::chmod((ini_ + ".kept").c_str(), 0600);
  EXPECT_EQ(zvktest::ReadBytes(ini_ + ".kept"), d.There());
  EXPECT_TRUE(plat::ReadFileContent(ini_).data.has_value());
}

// A settings file nobody may read, No to the question: the start asks for a projects folder and
// the sheet's OK with a folder that is there cannot store it. The box says the settings file is
// held and why, not that the folder is no valid one.
TEST_F(DamageRowsWs, AProjectPathTheHeldSettingsFileDidNotTakeIsSaidWithTheFile) {
  zvktest::FileDamage d(Damage::kMode000, ini_);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  boxes_.answers = {plat::IDNO, plat::IDOK};
  bool sheet = false;
  WhenModal<QDialog>([&](QDialog* dlg) {
    sheet = dlg->objectName() == "8500";
    auto* folder = platui::Control<QComboBox>(dlg, 1019);
    ASSERT_NE(folder, nullptr);
    folder->setEditText(platui::PathToQString(projects_));
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  EXPECT_FALSE(Start());
  Stop();
  EXPECT_TRUE(sheet) << All();
  ASSERT_EQ(Asked().size(), 1u) << All();
  ASSERT_FALSE(Said().empty()) << All();
  const std::string last = Said().back();
  EXPECT_EQ(last.find("No (valid) Project Path"), std::string::npos) << All();
  EXPECT_NE(last.find("'" + ini_ + "'"), std::string::npos) << All();
  EXPECT_NE(last.find("The project path could not be stored: it could not be read ("), std::string::npos) << All();
  d.Undo();
  EXPECT_EQ(zvktest::ReadBytes(ini_), d.There()) << "the settings file was written over";
}

// The recent projects list is written back by its own keys: lines of its section that the list
// does not read stay as they are.
TEST_F(DamageRowsWs, TheRecentListKeepsTheLinesItDoesNotRead) {
  MakeProject("Mixer");
  plat::WriteProfileString(ini_, "Recent File List", "File9", "/elsewhere/Old");
  plat::WriteProfileString(ini_, "Recent File List", "Pinned", "/elsewhere/Kept");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Mixer"));
  Stop();
  EXPECT_EQ(plat::GetProfileString(ini_, "Recent File List", "File1"), projects_ + "/Mixer");
  EXPECT_EQ(plat::GetProfileString(ini_, "Recent File List", "File9"), "/elsewhere/Old");
  EXPECT_EQ(plat::GetProfileString(ini_, "Recent File List", "Pinned"), "/elsewhere/Kept");
  EXPECT_TRUE(boxes_.texts.empty()) << All();
}

// A folder where the settings file belongs: one question naming the folder's true reason, and
// after Yes the folder kept under the name the question gave; no other box.
TEST_F(DamageRowsWs, AFolderInPlaceOfTheSettingsFileIsOneQuestionWithTrueNames) {
  MakeProject("Mixer");
  std::filesystem::remove(ini_);
  std::filesystem::create_directories(ini_);
  zvktest::WriteBytes(ini_ + "/inside.txt", "mine");
  // Earlier copies: the question names the next free one.
  zvktest::WriteBytes(ini_ + ".kept", "old");
  boxes_.answers = {plat::IDYES, plat::IDCANCEL, plat::IDOK};
  Start();
  Stop();
  ASSERT_EQ(Asked().size(), 1u) << All();
  EXPECT_NE(Asked()[0].find(ini_ + ".kept2'"), std::string::npos) << All();
  EXPECT_TRUE(zvktest::BoxesNaming(Said(), ini_).empty()) << All();
  EXPECT_EQ(zvktest::ReadBytes(ini_ + ".kept2/inside.txt"), "mine");
  EXPECT_EQ(zvktest::ReadBytes(ini_ + ".kept"), "old");
  EXPECT_TRUE(std::filesystem::is_regular_file(ini_));
}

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
