// The damage table's rows of the settings file ZVK.INI as the two configurators meet it, through
// their windows: a start (the file is checked, the window placed), File > Exit (the placement is
// stored), and the next start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "core/services.h"
#include "dorvane_views.h"
#include "file_damage.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "platui/app.h"
#include "recorder.h"
#include "valkorn_views.h"

namespace {

using zvktest::Damage;

QApplication& App() {
  static int argc = 1;
  static char name[] = "busconfig_settings_tests";
  static char* argv[] = {name, nullptr};
  return platui::EnsureApplication(argc, argv);
}

// One start of a configurator: its window over the project folder.
struct Program {
  virtual ~Program() = default;
  virtual bcviews::ConfiguratorWindow& Window() = 0;
};

std::vector<std::string> Parameters(const std::string& project) { return {"1", "2", project, "4", "COM1/9600/9000"}; }

struct DorvaneProgram : Program {
  DorvaneProgram(busconfig::Services& s, busconfig::Prompter& p, const std::string& project)
      : messages{p, s.Texts()}, window(this->project, master, s, p, Parameters(project)) {}
  busconfig::Messages messages;
  asi::Project project{"", "", messages};
  bctest::ScriptedLink link;
  asi::Master master{link, project, messages};
  dorvane::MainWindow window;
  bcviews::ConfiguratorWindow& Window() override { return window; }
};

struct ValkornProgram : Program {
  ValkornProgram(busconfig::Services& s, busconfig::Prompter& p, const std::string& project)
      : messages{p, s.Texts()}, config{project, messages}, window(config, reader, s, p, Parameters(project)) {}
  busconfig::Messages messages;
  fieldbus::Configuration config;
  bctest::ScriptedLink link;
  fieldbus::OnlineReader reader{link, messages};
  valkorn::MainWindow window;
  bcviews::ConfiguratorWindow& Window() override { return window; }
};

struct Configurator {
  const char* name;
  const busconfig::Flavour* flavour;
  const char* languageFile;
  const char* section;
  const char* key;
  std::function<std::unique_ptr<Program>(busconfig::Services&, busconfig::Prompter&, const std::string&)> open;
};

const Configurator kConfigurators[] = {
    {"Dorvane", &busconfig::kDorvaneFlavour, "Astxt_GB.INP", "ASi_Config", "ASMainForm",
     [](busconfig::Services& s, busconfig::Prompter& p, const std::string& d) -> std::unique_ptr<Program> {
       return std::make_unique<DorvaneProgram>(s, p, d);
     }},
    {"Valkorn", &busconfig::kValkornFlavour, "FBtxt_GB.INP", "FB_Config", "FBMainForm",
     [](busconfig::Services& s, busconfig::Prompter& p, const std::string& d) -> std::unique_ptr<Program> {
       return std::make_unique<ValkornProgram>(s, p, d);
     }},
};

using Row = std::tuple<int, Damage>;

class ConfiguratorSettingsDamage : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override { App(); }
  void TearDown() override {
    core::ResetAppServices();
    plat::SetWriteFailureReporter({});
  }
  // Starts the program, and ends it by File > Exit.
  void Run(const Configurator& c, bctest::SaidAndAsked& boxes) {
    auto services = busconfig::Services::Start(programDir.Path(), *c.flavour);
    ASSERT_TRUE(services);
    services->GuardSettings(boxes);
    auto program = c.open(*services, boxes, projectDir.Path());
    bcviews::ConfiguratorWindow& w = program->Window();
    w.ShowPlaced();
    ASSERT_TRUE(w.StartUp());
    w.findChild<QAction*>("Exit1")->trigger();
    EXPECT_FALSE(w.isVisible());
    core::ResetAppServices();
  }
  bctest::ScratchDir programDir, projectDir;
};

// A settings file that cannot be used is asked about once, before anything is written; one that
// cannot be written says so once. Afterwards the placement is written again and read back.
TEST_P(ConfiguratorSettingsDamage, NothingLostWithoutAWord) {
  const Configurator& c = kConfigurators[std::get<0>(GetParam())];
  const Damage damage = std::get<1>(GetParam());
  programDir.Write(c.languageFile, bctest::ReadFile(std::string(ZVK_TEST_SOURCE_DIR) + "/data/" + c.languageFile));
  const std::string ini = programDir.File("ZVK.INI");
  const std::string k(c.key);
  programDir.Write("ZVK.INI", "[PREFERENCES]\r\nLanguage=GB\r\nPROJECT_CUR=Mixer\r\n[" + std::string(c.section) + "]\r\n" + k +
                                  "_TOP=40\r\n" + k + "_LEFT=30\r\n" + k + "_WIDTH=640\r\n" + k + "_HEIGHT=420\r\n");
  const bool unusable = damage == Damage::kGarbage || damage == Damage::kMode000;
  // A file cut inside a line is asked about as ZVK asks: its last value is not whole.
  const bool cut = damage == Damage::kTruncated;
  const bool unwritable = damage == Damage::kMode444 || damage == Damage::kReadOnlyFolder || damage == Damage::kFullDisk;
  bctest::SaidAndAsked boxes;
  {
    zvktest::FileDamage d(damage, ini);
    if (!d.Why().empty()) GTEST_SKIP() << d.Why();
    boxes.answer = busconfig::kIdNo;
    Run(c, boxes);
    EXPECT_EQ(boxes.asked.size(), unusable || cut ? 1u : 0u) << testing::PrintToString(boxes.asked);
    if ((unusable || cut) && !boxes.asked.empty()) {
      EXPECT_NE(boxes.asked[0].find("ZVK.INI.kept'"), std::string::npos) << boxes.asked[0];
    }
    const std::vector<std::string> said = zvktest::BoxesNaming(boxes.said, ini);
    EXPECT_EQ(said.size(), unwritable ? 1u : 0u) << testing::PrintToString(boxes.said);
    if (unwritable && !said.empty()) {
      EXPECT_NE(said[0].find("The file could not be written: "), std::string::npos) << said[0];
    }
    d.Undo();
    if (unusable || cut || unwritable) {
      EXPECT_EQ(zvktest::ReadBytes(ini), d.There()) << "the settings file was written over";
    }
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, boxes.said, boxes.asked));
    // The next start: Yes keeps an unusable file's bytes (a file of mode 000 is readable again).
    boxes.said.clear();
    boxes.asked.clear();
    boxes.answer = busconfig::kIdYes;
    Run(c, boxes);
    const bool asksAgain = damage == Damage::kGarbage || cut;
    EXPECT_EQ(boxes.asked.size(), asksAgain ? 1u : 0u) << testing::PrintToString(boxes.asked);
    if (asksAgain) {
      EXPECT_EQ(zvktest::ReadBytes(ini + ".kept"), d.There());
    }
    EXPECT_TRUE(zvktest::BoxesNaming(boxes.said, ini).empty()) << testing::PrintToString(boxes.said);
    EXPECT_FALSE(plat::GetProfileString(ini, c.section, k + "_WIDTH").empty()) << zvktest::ReadBytes(ini);
    // What the file held beside the placement stays, where it could be read.
    if (!zvktest::SpoilsBytes(damage)) {
      EXPECT_EQ(plat::GetProfileString(ini, "PREFERENCES", "PROJECT_CUR"), "Mixer");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DamageTable, ConfiguratorSettingsDamage,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::ValuesIn(zvktest::kAllDamages)),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(kConfigurators[std::get<0>(info.param)].name) + "_" +
                                  zvktest::DamageName(std::get<1>(info.param));
                         });

}  // namespace
