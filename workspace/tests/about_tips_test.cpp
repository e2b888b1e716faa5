// The About box (version line, the hidden picture) and the Tip of the Day dialog over the
// program's tips file, offscreen, with a screenshot of the About box.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "about_tips.h"
#include "fixture.h"

namespace wstest {
namespace {

TEST(AboutBox, VersionLineTakesTheNumberBehindTheLabel) {
  struct Case {
    const char* label;
    const char* version;
    const char* shown;
  } const cases[] = {{"Version 4.00.00", "4.1.2", "Version 4.1.2"},
                     {"Version 4.00.00", "V 4.2", "Version 4.2"},
                     {"Version 4.00.00", "", "Version UNKNOWN"},
                     {"Release", "5.0", "Release5.0"}};
  for (const Case& c : cases) EXPECT_EQ(ws::AboutVersionLine(c.label, c.version), c.shown) << c.version;
}

class AboutTipsTest : public WorkspaceTest {};

TEST_F(AboutTipsTest, TypingTheMakersNameShowsThePictureAgainAndAgain) {
  ASSERT_TRUE(Start());
  ws::CAboutDlg dlg(nullptr, "4.0.0");
  dlg.show();
  Pump();
  EXPECT_EQ(dlg.VersionText(), "Version 4.0.0");
  QTest::keyClicks(&dlg, "xtarv");
  EXPECT_FALSE(dlg.PictureShown());
  QTest::keyClicks(&dlg, "o");
  ASSERT_TRUE(dlg.PictureShown());
  QTest::keyClick(dlg.Picture(), Qt::Key_Space);
  Pump();
  EXPECT_FALSE(dlg.PictureShown());
  QTest::keyClicks(&dlg, "TARVO");
  EXPECT_TRUE(dlg.PictureShown());
  QTest::mouseClick(dlg.Picture(), Qt::LeftButton);
  Pump();
  EXPECT_FALSE(dlg.PictureShown());
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  dlg.grab().save(QString(ZVK_ARTIFACT_DIR) + "/about.png");
}

TEST_F(AboutTipsTest, TipDialogsShowTheTipsInTurnAndKeepTheStartUpChoice) {
  ASSERT_TRUE(Start());
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(root_)));
  std::ofstream(root_ + "/tips.txt", std::ios::binary) << "; ZVK tips\r\nPress F3 to find again.\r\nTip two\r\n";
  {
    ws::CTipDlg dlg(nullptr, ws::OpenProgramTips());
    EXPECT_EQ(dlg.TipText()->text().toStdString(), "Press F3 to find again.");
    EXPECT_TRUE(dlg.StartUpBox()->isChecked());
    dlg.NextButton()->click();
    EXPECT_EQ(dlg.TipText()->text().toStdString(), "Tip two");
    dlg.StartUpBox()->setChecked(false);
    dlg.accept();
  }
  {
    ws::CTipDlg dlg(nullptr, ws::OpenProgramTips());
    EXPECT_EQ(dlg.TipText()->text().toStdString(), "Press F3 to find again.") << "after the last tip, the first";
    EXPECT_FALSE(dlg.StartUpBox()->isChecked());
  }
  // A damaged file (no line ends, bytes outside text) shows what it can, never more than a line.
  std::ofstream(root_ + "/tips.txt", std::ios::binary | std::ios::trunc) << std::string(3000, '\x01');
  {
    ws::CTipDlg dlg(nullptr, ws::OpenProgramTips());
    EXPECT_LE(dlg.TipText()->text().size(), 999);
  }
  std::filesystem::remove(root_ + "/tips.txt");
  {
    ws::CTipDlg dlg(nullptr, ws::OpenProgramTips());
    EXPECT_EQ(dlg.TipText()->text().toStdString(), "Tips file does not exist in the prescribed directory");
    EXPECT_FALSE(dlg.NextButton()->isEnabled());
  }
  QDir::setCurrent(old);
}

// The program folder is the current folder of an ordinary start: the tips shipped there show in
// turn, each a whole line of the file, the comment left out.
TEST_F(AboutTipsTest, TheShippedTipsShowInTurnFromTheProgramFolder) {
  ASSERT_TRUE(Start());
  std::ifstream in(std::string(ZVK_PROGRAM_DIR) + "/tips.txt");
  ASSERT_TRUE(in) << "no tips.txt in " << ZVK_PROGRAM_DIR;
  std::vector<std::string> tips;
  for (std::string line; std::getline(in, line);) {
    EXPECT_LT(line.size(), 998u) << line;
    if (!line.empty() && line[0] != ' ' && line[0] != '\t' && line[0] != ';') tips.push_back(line);
  }
  ASSERT_GE(tips.size(), 5u);
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QStringLiteral(ZVK_PROGRAM_DIR)));
  {
    ws::CTipDlg dlg(nullptr, ws::OpenProgramTips());
    EXPECT_TRUE(dlg.NextButton()->isEnabled());
    for (std::size_t i = 0; i <= tips.size(); ++i) {
      EXPECT_EQ(dlg.TipText()->text().toStdString(), tips[i % tips.size()]) << i;
      dlg.NextButton()->click();
    }
  }
  QDir::setCurrent(old);
}

}  // namespace
}  // namespace wstest
