// The start of the program and its command line: which road each argument list takes, the exit
// codes of the unattended run, and the language library.
#include "converter/start.h"

#include <gtest/gtest.h>

#include <optional>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/messages.h>
#include <plat/resources.h>
#include <plat/text.h>

#include "file_damage.h"
#include "old_project.h"

namespace {

using zvktest::Quote;
using zvktest::Spit;

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.Create("migrel-start"));
    cwd_ = box_.root + "/cwd";
    Spit(cwd_ + "/ZVK.INI", "[PREFERENCES]\r\nPROJECT_DIR=" + box_.projects + "\r\n");
    old_ = box_.root + "/old";
    migreltest::WriteTq1yProject(old_ + "/DEMO");
    core::App().messageBox = [this](std::string_view text, unsigned) {
      messages_.emplace_back(text);
      return core::kIdOk;
    };
    hooks_.selectController = [this](int p) {
      asked_.push_back(p);
      return p;
    };
    hooks_.runWizard = [this](const std::string& projects) { wizards_.push_back(projects); };
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(box_.root, ec);
    core::ResetAppServices();
  }
  int Run(const std::vector<std::string>& args, const std::string& lib = "/nonexistent") {
    return migrel::RunStart(args, cwd_, lib, hooks_);
  }
  std::string Target(const std::string& name) {
    return plat::GetProfileString(box_.projects + "/" + name + "/Project.ZQ4", "PROJECT", "TARGET", "<none>");
  }

  zvktest::ProjectSandbox box_;
  std::string cwd_, old_;
  migrel::StartHooks hooks_;
  std::vector<std::string> messages_, wizards_;
  std::vector<int> asked_;
};

TEST_F(StartTest, FewerThanThreeArgumentsRunTheWizardAndThreeOrMoreConvertOne) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Run({old_, "DEMO"}), 0);
  EXPECT_EQ(wizards_, (std::vector<std::string>{box_.projects, box_.projects}));
  EXPECT_EQ(Target("DEMO"), "<none>");

  EXPECT_EQ(Run({old_, "DEMO", "three"}), 0);  // the dialog is asked, with the proposal
  EXPECT_EQ(asked_, std::vector<int>{4});
  EXPECT_EQ(Target("DEMO"), "TQ1Y");
  EXPECT_EQ(plat::GetProfileString(box_.projects + "/DEMO/Project.ZQ4", "PROJECT", "COMMENT"), "three");
  EXPECT_EQ(wizards_.size(), 2u);
}

// The project file holds ANSI: a comment typed in a terminal (UTF-8) is converted, one that ZVK
// passes (ANSI already) goes in as it is.
TEST_F(StartTest, TheCommentGoesIntoTheProjectFileInTheAnsiCodePage) {
  const struct {
    const char* what;
    const char* comment;
  } kCases[] = {{"utf8", "F\xc3\xb6rderband \xe2\x82\xac"}, {"ansi", "F\xf6rderband \x80"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("U") + c.what;
    std::filesystem::copy(old_ + "/DEMO", old_ + "/" + name);
    std::filesystem::rename(old_ + "/" + name + "/DEMO.zvk", old_ + "/" + name + "/" + name + ".zvk");
    ASSERT_EQ(Run({old_, name, c.comment, "-"}), 0);
    EXPECT_EQ(plat::GetProfileString(box_.projects + "/" + name + "/Project.ZQ4", "PROJECT", "COMMENT"),
              "F\xf6rderband \x80");
  }
}

// ZVK writes ZVK.INI; a settings file of another case is the same file.
TEST_F(StartTest, TheSettingsFileIsFoundWhateverTheCaseOfItsName) {
  std::filesystem::rename(cwd_ + "/ZVK.INI", cwd_ + "/zvk.ini");
  EXPECT_EQ(Run({old_, "DEMO", "c", "-"}), 0);
  EXPECT_EQ(Target("DEMO"), "TQ1Y");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(StartTest, TheFourthArgumentAnswersTheTypeQuestionWithoutADialog) {
  struct Case {
    const char* type;
    int code;
    const char* target;
  } const cases[] = {{"TQ0Y", 0, "TQ0Y"}, {"qxwx", 0, "QXWX"}, {"-", 0, "TQ1Y"}, {"BOGUS", 8, "<none>"}, {"", 8, "<none>"}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "C" + std::to_string(n++);
    std::filesystem::copy(old_ + "/DEMO", old_ + "/" + name);
    std::filesystem::rename(old_ + "/" + name + "/DEMO.zvk", old_ + "/" + name + "/" + name + ".zvk");
    EXPECT_EQ(Run({old_, name, "c", c.type, "ignored"}), c.code) << c.type;
    EXPECT_EQ(Target(name), c.target) << c.type;
    EXPECT_EQ(std::filesystem::exists(box_.projects + "/" + name), c.code == 0) << c.type;
  }
  EXPECT_TRUE(asked_.empty());
}

TEST_F(StartTest, AMissingProjectsFolderEndsTheRunWithItsTextInTheLibraryLanguageOfTheRightVersion) {
  Spit(cwd_ + "/ZVK.INI", "[PREFERENCES]\r\nPROJECT_DIR=" + box_.root + "/nowhere\r\nRESOURCE_DLL=OLD\r\n");
  EXPECT_EQ(Run({old_, "DEMO", "c", "-"}, MIGREL_LANG_DIR), 1);
  plat::WriteProfileString(cwd_ + "/ZVK.INI", "PREFERENCES", "RESOURCE_DLL", "DEU");
  EXPECT_EQ(Run({}, MIGREL_LANG_DIR), 1);
  // The fixed text, then the folder and why.
  const std::string why = "\n\n'" + box_.root + "/nowhere': No such file or directory.";
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Cannot find the ZVK-XKJ Version 4 Software.\nPlease run from the right Directory." + why,
                           "ZVK-XKJ Version 4 nicht gefunden." + why}));
  EXPECT_TRUE(wizards_.empty());
  EXPECT_FALSE(plat::LanguageLibraryLoaded());  // freed at the end of the run
}

// The language library named by the settings: a missing one, or one of another version, is
// passed over without a word; one that is there but cannot be read is said with the file and the
// reason. Either way the run goes on in English and the settings stay as they are.
TEST_F(StartTest, ALanguageLibraryThereButUnreadableIsSaidWithTheFileAndTheReason) {
  const std::string folder = box_.root + "/lib";
  std::filesystem::create_directories(folder);
  struct Case {
    const char* what;
    const char* dll;
    const char* copy;  // the pack laid down under the name migrel<dll>.so; null: none
    bool unreadable;
  } const cases[] = {
      {"no library", "DEU", nullptr, false},
      {"another version", "OLD", "migrelOLD.so", false},
      {"there, mode 000", "DEU", "migrelDEU.so", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string library = folder + "/migrel" + c.dll + ".so";
    std::filesystem::remove(library);
    if (c.copy) std::filesystem::copy_file(std::string(MIGREL_LANG_DIR) + "/" + c.copy, library);
    Spit(cwd_ + "/ZVK.INI", "[PREFERENCES]\r\nPROJECT_DIR=" + box_.root + "/nowhere\r\nRESOURCE_DLL=" + c.dll +
                                "\r\nLANGUAGE=D\r\n");
    const std::string settings = zvktest::Slurp(cwd_ + "/ZVK.INI");
    std::optional<zvktest::FileDamage> damage;
    if (c.unreadable) {
      damage.emplace(zvktest::Damage::kMode000, library);
      if (!damage->Why().empty()) GTEST_SKIP() << damage->Why();
    }
    messages_.clear();
    EXPECT_EQ(Run({}, folder), 1);
    ASSERT_EQ(messages_.size(), c.unreadable ? 2u : 1u) << ::testing::PrintToString(messages_);
    if (c.unreadable) {
      EXPECT_NE(messages_[0].find("'" + library + "'"), std::string::npos) << messages_[0];
      EXPECT_NE(messages_[0].find(plat::SystemErrorText(EACCES)), std::string::npos) << messages_[0];
    }
    EXPECT_EQ(messages_.back().rfind("Cannot find the ZVK-XKJ Version 4 Software.", 0), 0u) << messages_.back();
    EXPECT_EQ(zvktest::Slurp(cwd_ + "/ZVK.INI"), settings);
  }
}

TEST_F(StartTest, TheProgramProbeIsAnsweredAndOtherMessagesAreNot) {
  const unsigned hwnd = migrel::CreateProgramProbe();
  ASSERT_NE(hwnd, 0u);
  plat::SendMessage(hwnd, plat::WM_USER + 1, 0, 0);
  EXPECT_TRUE(messages_.empty());
  plat::SendMessage(hwnd, plat::RegisterWindowMessage("I_AM_A_ZVK_PROGRAM"), 0, 0);
  EXPECT_EQ(messages_, std::vector<std::string>{"Hello from outer space!"});
  plat::DestroyWindowTarget(hwnd);
}

// The program itself, unattended, as ZVK's upload would start it plus the type answer.
TEST_F(StartTest, TheProgramConvertsUnattendedAndAnOutsideReaderAcceptsTheProject) {
  const std::string env = "cd " + Quote(cwd_) + " && XDG_CONFIG_HOME=" + Quote(box_.config) + " ";
  migreltest::WriteRuntime(cwd_, "TQ1Y", {{"dig16.iod", ";$NR 17\r\n"}});
  std::string out;
  ASSERT_EQ(zvktest::Shell(env + Quote(MIGREL_PROGRAM) + " " + Quote(old_) + " DEMO 'Uploaded from ZVK3' -", &out), 0)
      << out;
  const std::string checker = std::string(ZVK_TEST_SOURCE_DIR) + "/tests/check_project.py";
  EXPECT_EQ(zvktest::Shell("python3 " + Quote(checker) + " " + Quote(box_.projects + "/DEMO") + " TQ1Y", &out), 0) << out;
  EXPECT_EQ(plat::GetProfileString(box_.projects + "/DEMO/Project.ZQ4", "TQ1Y_IO", "IO_0"), "DIG16.IOD,2,0,4");

  std::filesystem::copy(old_ + "/DEMO", old_ + "/RIO");
  ASSERT_EQ(zvktest::Shell(env + Quote(MIGREL_PROGRAM) + " " + Quote(old_) + " RIO x QXWX", &out), 0) << out;
  EXPECT_EQ(zvktest::Shell("python3 " + Quote(checker) + " " + Quote(box_.projects + "/RIO") + " QXWX", &out), 0) << out;

  // The exit codes of runs that make nothing; the message goes to standard error.
  struct Case {
    std::string args;
    int code;
  } const cases[] = {
      {Quote(old_) + " DEMO c -", 3},        {Quote(old_) + " '../up' c -", 5}, {Quote(old_) + " GONE c -", 6},
      {Quote(old_) + " NEW c TQ9Y", 8},      {Quote(box_.projects) + " DEMO c -", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zvktest::Shell(env + Quote(MIGREL_PROGRAM) + " " + c.args, &out), c.code) << c.args << "\n" << out;
    EXPECT_FALSE(out.empty()) << c.args;
  }
  Spit(cwd_ + "/ZVK.INI", "[PREFERENCES]\r\n");
  EXPECT_EQ(zvktest::Shell(env + Quote(MIGREL_PROGRAM) + " " + Quote(old_) + " NEW c -", &out), 1) << out;
  EXPECT_NE(out.find("Cannot find the ZVK-XKJ Version 4 Software."), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(box_.projects + "/NEW"));
  EXPECT_FALSE(std::filesystem::exists(box_.projects + "/up"));
}

// Without a display the dialog of a three-argument run cannot be answered: the run stops with
// its message. A conversion stopped half-way leaves nothing that blocks the next one.
TEST_F(StartTest, NoDisplayStopsTheRunAndAStoppedConversionBlocksNothing) {
  const std::string env = "cd " + Quote(cwd_) + " && XDG_CONFIG_HOME=" + Quote(box_.config) + " ";
  migreltest::WriteRuntime(cwd_, "TQ1Y", {{"dig16.iod", ";$NR 17\r\n"}});
  std::string out;
  for (const char* display : {"QT_QPA_PLATFORM=offscreen", "QT_QPA_PLATFORM= DISPLAY= WAYLAND_DISPLAY="}) {
    EXPECT_EQ(zvktest::Shell(env + display + " timeout 60 " + Quote(MIGREL_PROGRAM) + " " + Quote(old_) + " DEMO c", &out), 9)
        << display << "\n" << out;
    EXPECT_NE(out.find("fourth argument"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(box_.projects + "/DEMO"));
  }

  // What a killed run leaves: the folder with the project file under its working name.
  std::filesystem::create_directories(box_.projects + "/DEMO");
  Spit(box_.projects + "/DEMO/Project.ZQ4.migrel", "[PROJECT]\r\n");
  Spit(box_.projects + "/DEMO/CZ0P01V1.AWL", "half\r\n");
  ASSERT_EQ(zvktest::Shell(env + Quote(MIGREL_PROGRAM) + " " + Quote(old_) + " DEMO c -", &out), 0) << out;
  EXPECT_TRUE(std::filesystem::exists(box_.projects + "/DEMO/Project.ZQ4"));
  EXPECT_FALSE(std::filesystem::exists(box_.projects + "/DEMO/Project.ZQ4.migrel"));
  // A finished project is never taken for a stopped one.
  EXPECT_EQ(zvktest::Shell(env + Quote(MIGREL_PROGRAM) + " " + Quote(old_) + " DEMO c -", &out), 3) << out;
  EXPECT_TRUE(std::filesystem::exists(box_.projects + "/DEMO/Project.ZQ4"));
}

}  // namespace
