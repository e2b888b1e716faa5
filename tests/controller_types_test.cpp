// Every controller type out of the box: a new project of each type the New Project dialog offers,
// on the runtime folders the build puts into the program folder, makes with the defaults it was
// created with, downloads to a simulated controller of that platform and runs there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/project.h"
#include "core/runtime.h"
#include "fixture.h"
#include "make_download.h"
#include "wsframe/ids.h"
#include "online_sim.h"
#include "plat/ini.h"

namespace wstest {
namespace {

namespace fs = std::filesystem;

struct TypeCase {
  const char* type;
  const char* runFile;            // where the platform keeps the project's run file
  const char* driverFile;         // a driver program its defaults load, as the drive holds it ("" none)
  bool ioDefaults;                // new projects of the type name IO modules
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.type; }

class ControllerTypes : public WorkspaceTest, public ::testing::WithParamInterface<TypeCase> {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    for (const auto& e : fs::directory_iterator(ZVK_PROGRAM_DIR))
      if (e.is_directory() && e.path().filename().string().rfind("RUNTIME.", 0) == 0)
        fs::copy(e.path(), prog_ + "/" + e.path().filename().string(), fs::copy_options::recursive);
    for (const char* f : {"Kobalink.so", "ErrorDld.txt", "ErrorLnk.txt"})
      if (fs::exists(std::string(ZVK_PROGRAM_DIR) + "/" + f)) fs::copy_file(std::string(ZVK_PROGRAM_DIR) + "/" + f, prog_ + "/" + f);
  }
};

TEST_P(ControllerTypes, ANewProjectMakesDownloadsAndRuns) {
  const TypeCase& c = GetParam();
  sim::Options o;
  o.identity.platform = c.type;
  o.identity.project = "";
  onlinetest::Sim s(90, o);
  ASSERT_TRUE(s.started) << s.error;
  plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", "1");
  plat::WriteProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", s.controller->GetOptions().udpAddress);
  ASSERT_TRUE(Start());

  // Project > New, the type chosen in the project settings as a user picks it from the list.
  app_->askProjectName = [](std::string& name) {
    name = "LINE";
    return true;
  };
  app_->runProjectSettingsDialog = [&](ws::ProjectSettingsModel& m) {
    const std::string shown = core::GetControllerTypeName(c.type);
    for (int i = 0; i < static_cast<int>(m.TypeEntries().size()); ++i)
      if (m.TypeEntries()[static_cast<std::size_t>(i)] == shown) m.SetTypeIndex(i);
    return m.Accept();
  };
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectNew));
  ASSERT_TRUE(core::IsProjectOpen());
  ASSERT_EQ(core::GetProject().GetTarget(), c.type);
  core::ModuleEntry* main = NewStl(core::kKindProgram, 0, 1, "Main");
  ASSERT_NE(main, nullptr);
  {
    std::ofstream src(core::GetProject().GetModuleSourcePath(*main), std::ios::binary | std::ios::trunc);
    src << "wE0.0\r\ndsA0.0\r\n";
  }

  ASSERT_TRUE(MakeFromMenu(*app_));
  // Only a type whose new projects name no IO module has no IO scan table to warn of.
  EXPECT_EQ(MessageText().find("WARNING: No IO scan table") == std::string::npos, c.ioDefaults) << MessageText();
  EXPECT_EQ(MessageText().find("ERROR"), std::string::npos) << MessageText();
  ASSERT_TRUE(DownloadFromMenu(*app_));

  const auto [runFile, project] = s.controller->WithModel(
      [](sim::Model& m) { return std::make_pair(m.identity.runFile, m.identity.project); });
  EXPECT_EQ(runFile, c.runFile);
  EXPECT_EQ(project, "LINE");
  std::string hostRun = std::string(c.runFile).substr(0, 1) + "/PROJECT.RUN";
  EXPECT_EQ(onlinetest::Read(s.Drive(hostRun)), onlinetest::Read(core::GetProject().GetFolder() + "/Project.RUN"));
  if (*c.driverFile) {
    EXPECT_TRUE(fs::exists(s.Drive(c.driverFile))) << c.driverFile;
  }
  EXPECT_EQ(s.controller->Execute(sim::Transport::Udp, "R").text, " ") << "the loaded project runs";

  // Switched off and on, the controller boots the run file of its platform's drive; an update
  // of a changed program reaches the project it runs.
  const sim::Options options = s.controller->GetOptions();
  s.controller.reset();
  s.controller = std::make_unique<sim::Controller>(options);
  ASSERT_TRUE(s.controller->Start(&s.error)) << s.error;
  EXPECT_EQ(s.controller->WithModel([](sim::Model& m) { return m.identity.runFile; }), c.runFile);
  const std::string source = core::GetProject().GetModuleSourcePath(*core::GetProject().GetModule(0));
  {
    std::ofstream src(source, std::ios::binary | std::ios::app);
    src << "wE0.1\r\ndsA0.1\r\n";
  }
  fs::last_write_time(source, fs::file_time_type::clock::now() + std::chrono::seconds(2));  // newer than its object
  ASSERT_TRUE(MakeFromMenu(*app_));
  ASSERT_TRUE(DownloadFromMenu(*app_, true));
  EXPECT_EQ(onlinetest::Read(s.Drive(hostRun)), onlinetest::Read(core::GetProject().GetFolder() + "/Project.RUN"));
}

// The strings driver ships for every type: in the driver list of a project of the type, with the
// options the strings editor reads.
TEST_P(ControllerTypes, TheStringsDriverIsOffered) {
  const TypeCase& c = GetParam();
  ASSERT_TRUE(Start());
  core::LoadDriverScripts(c.type);
  const core::DriverScript* strings = core::FindDriverScript("STRINGS");
  ASSERT_NE(strings, nullptr);
  std::vector<std::string> keys;
  for (int n = 0;; ++n) {
    auto option = core::LoadDriverOption("STRINGS", c.type, n);
    if (!option) break;
    keys.push_back(option->key);
  }
  core::FreeDriverScripts();
  EXPECT_EQ(keys, (std::vector<std::string>{"FILE", "COUNT", "MEM", "OEM"}));
}

const TypeCase kTypes[] = {
    {"QXW2", "B:\\PROJECT.RUN", "", false},
    {"QXW", "B:\\PROJECT.RUN", "", true},
    {"QXWX", "B:\\PROJECT.RUN", "A/QXWQJV.EXE", true},
    {"TQ0Y", "B:\\PROJECT.RUN", "", true},
    {"TQ1Y", "C:\\PROJECT.RUN", "", false},
    {"TQ2Y", "C:\\PROJECT.RUN", "", false},
};

INSTANTIATE_TEST_SUITE_P(Types, ControllerTypes, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase>& i) { return std::string(i.param.type); });

}  // namespace
}  // namespace wstest
