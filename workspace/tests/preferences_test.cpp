// The preference pages' models built so far: the General page's projects folder and the
// controller address of the Communication page.
#include "fixture.h"
#include "preferences_model.h"

namespace {

using namespace wstest;

TEST(ControllerAddress, OnlyOneHostsAddressIsTaken) {
  struct Case {
    const char* text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"127.0.0.5", true},    {"10.1.1.5", true},        {"192.168.7.255", true},  // a host of a wider net
      {"0.0.0.0", false},     {"255.255.255.255", false}, {"224.0.0.1", false},
      {"240.1.2.3", false},   {"1.2.3", false},          {"1.2.3.256", false},
      {"1.2.3.4x", false},    {"", false},               {"a.b.c.d", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ws::IsUnicastAddress(c.text), c.ok) << c.text;
}

class PreferencesTest : public WorkspaceTest {};

TEST_F(PreferencesTest, ControllerAddressMessages) {
  EXPECT_FALSE(ws::CheckControllerAddress("10.1..5"));
  EXPECT_EQ(boxes_.texts.back(), "Please enter a number for each field of the IP address");
  EXPECT_FALSE(ws::CheckControllerAddress("0.0.0.0"));
  EXPECT_EQ(boxes_.texts.back(), "'0.0.0.0'\n\nThe controller IP address must be the address of one host.");
  EXPECT_TRUE(ws::CheckControllerAddress("10.1.1.5"));
  EXPECT_EQ(boxes_.texts.size(), 2u);
}

TEST_F(PreferencesTest, GeneralPageFolderListAndValidation) {
  core::ProgramSettings settings(ini_);
  plat::WriteProfileString(ini_, "PREFERENCES", "MRU_PROJECT_DIR_0", root_ + "/older");
  ws::GeneralPage page;
  page.Open(settings, projects_ + "/");
  EXPECT_EQ(page.folderText, projects_ + "/");
  ASSERT_EQ(page.Folders().size(), 2u);
  EXPECT_EQ(page.Folders()[0], projects_);  // the highest number first
  EXPECT_EQ(page.Folders()[1], root_ + "/older");
  EXPECT_EQ(page.SelectedFolder(), 0);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "MRU_PROJECT_DIR_1", projects_));

  page.folderText = "";
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "Please enter a project path.");

  // A missing folder: No keeps the page and makes nothing; Yes makes it with its parents.
  const std::string missing = root_ + "/new/deep";
  page.folderText = missing;
  boxes_.answers = {plat::IDNO};
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "The directory '" + missing + "' does not exist. \nCreate?");
  EXPECT_FALSE(std::filesystem::exists(missing));
  boxes_.answers = {plat::IDYES};
  EXPECT_TRUE(page.Validate());
  EXPECT_TRUE(std::filesystem::is_directory(missing));

  // A folder that cannot be made.
  const std::string blocked = root_ + "/file/sub";
  { std::ofstream(root_ + "/file") << "x"; }
  page.folderText = blocked;
  boxes_.answers = {plat::IDYES};
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(boxes_.texts.back(), "Cannot create project directory.");

  page.folderText = missing;
  page.Ok(settings);
  EXPECT_TRUE(ConfigParserReads(ini_, "PREFERENCES", "MRU_PROJECT_DIR_2", missing));
}

}  // namespace
