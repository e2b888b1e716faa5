// The splash window of a plain start: its version line, what closes it (a key, a click, a
// message box, the time) and the Tip of the Day that follows it, with a screenshot.
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "about_tips.h"
#include "core/version.h"
#include "fixture.h"
#include "wsframe/message_box.h"
#include "plat/sound.h"
#include "splash.h"

namespace wstest {
namespace {

// Text before the first digit is dropped and "Version " put in front, so "V 4.2" shows as "Version
// 4.2". A text without a digit, such as "beta", is shown unchanged.
TEST(SplashVersion, NumberFromItsFirstDigitOrTheTextAlone) {
  struct Case {
    const char* version;
    const char* shown;
  } const cases[] = {{"4.0.0", "Version 4.0.0"}, {"V 4.2", "Version 4.2"}, {"beta", "beta"}, {"", "UNKNOWN"}};
  for (const Case& c : cases) EXPECT_EQ(ws::SplashVersionText(c.version), c.shown) << c.version;
}

// Starts the workspace with its splash and puts a recorder in place of the tip dialog, so a test
// can see whether a tip followed, what it said and who owned it, without a modal dialog blocking
// it.
class SplashTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    showSplash_ = true;
    ws::CSplashWnd::SetTipRunner([this](ws::CTipDlg& d) {
      tips_.push_back(d.TipText()->text().toStdString());
      tipOwners_.push_back(d.parentWidget());
    });
  }
  void TearDown() override {
    // The base shuts down while the recorder is still set, so a tip opened on the way is recorded
    // and not run. The runner is static and captures this fixture, so it must be cleared before
    // the fixture goes.
    WorkspaceTest::TearDown();
    ws::CSplashWnd::SetTipRunner({});
  }
  std::vector<std::string> tips_;
  // Kept for comparing addresses; the widgets belong to the program and may be gone later.
  std::vector<QWidget*> tipOwners_;
};

// Counts how often a window is brought to the front.
struct Raises : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::ZOrderChange) ++count;
    // False lets the event go on to the splash, so counting does not alter its behaviour.
    return false;
  }
};

TEST_F(SplashTest, ItStaysInFrontOfWindowsShownAfterIt) {
  ASSERT_TRUE(Start());
  ws::CSplashWnd* s = ws::CSplashWnd::Current();
  ASSERT_NE(s, nullptr);
  Raises raises;
  // Installed after the start, so raises during the splash's own opening are not counted.
  s->installEventFilter(&raises);
  QWidget later;
  later.resize(200, 100);
  later.show();
  Pump();
  EXPECT_GT(raises.count, 0);
  EXPECT_EQ(ws::CSplashWnd::Current(), s) << "a window that shows does not close it";
  s->removeEventFilter(&raises);
}

TEST_F(SplashTest, AKeyClosesItAndIsSwallowedThenTheTipFollows) {
  ASSERT_TRUE(Start());
  ws::CSplashWnd* s = ws::CSplashWnd::Current();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isVisible());
  EXPECT_EQ(s->VersionText(), ws::SplashVersionText(core::ProductVersion()));
  ws::CSplashWnd::ShowSplashScreen(nullptr);
  EXPECT_EQ(ws::CSplashWnd::Current(), s) << "one splash at a time";
  // Saving a pixmap does not create folders, so the target folder must exist first.
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  s->grab().save(QString(ZVK_ARTIFACT_DIR) + "/splash.png");

  QLineEdit edit;
  edit.show();
  // The key goes to an unrelated line edit and still closes the splash: keys sent to the program's
  // other windows count too.
  QTest::keyClick(&edit, Qt::Key_A);
  EXPECT_EQ(ws::CSplashWnd::Current(), nullptr);
  EXPECT_EQ(edit.text(), "") << "the key that closed the splash goes no further";
  ASSERT_EQ(tips_.size(), 1u);
  EXPECT_EQ(tips_[0], "Tips file does not exist in the prescribed directory");
  // The main frame owns the tip, so that the tip stays in front of it.
  EXPECT_EQ(tipOwners_[0], app_->Frame());
  // The swallowing ends with the splash: the next key reaches the edit, and no second tip follows.
  QTest::keyClick(&edit, Qt::Key_B);
  EXPECT_EQ(edit.text(), "b");
  EXPECT_EQ(tips_.size(), 1u);
}

TEST_F(SplashTest, WithoutTipsAtStartUpAClickClosesItAndNothingFollows) {
  // The value 1 turns the tip off. It has to be in the settings file before the start that reads
  // it.
  plat::WriteProfileString(ini_, "Tip", "StartUp", "1");
  ASSERT_TRUE(Start());
  ASSERT_NE(ws::CSplashWnd::Current(), nullptr);
  QTest::mouseClick(app_->Frame(), Qt::RightButton);
  EXPECT_EQ(ws::CSplashWnd::Current(), nullptr);
  EXPECT_TRUE(tips_.empty());
}

TEST_F(SplashTest, AMessageBoxClosesItFirst) {
  ASSERT_TRUE(Start());
  ASSERT_NE(ws::CSplashWnd::Current(), nullptr);
  bool upAtBox = true;
  // Both starting values would fail the checks below, so the test cannot pass if the handler is
  // never called.
  std::size_t tipsAtBox = 99;
  plat::SetMessageBoxHandler([&](std::string_view, std::string_view, unsigned) {
    upAtBox = ws::CSplashWnd::Current() != nullptr;
    tipsAtBox = tips_.size();
    return plat::IDOK;
  });
  ws::DoMessageBox("x", plat::MB_OK);
  EXPECT_FALSE(upAtBox);
  EXPECT_EQ(tipsAtBox, 1u) << "the tip comes before the box";
}

TEST_F(SplashTest, ItGoesAfterFiveSeconds) {
  // The clock starts before the splash's timer, so on a slow machine it can only read more.
  QElapsedTimer sinceStart;
  sinceStart.start();
  ASSERT_TRUE(Start());
  ASSERT_NE(ws::CSplashWnd::Current(), nullptr);
  // The 30 seconds on top are slack for a slow machine; the elapsed time checked below is what
  // proves that the splash stayed its full time.
  EXPECT_TRUE(PumpUntil([] { return ws::CSplashWnd::Current() == nullptr; }, ws::CSplashWnd::kShowMs + 30000));
  EXPECT_GE(sinceStart.elapsed(), ws::CSplashWnd::kShowMs) << "it went before its time";
  EXPECT_EQ(tips_.size(), 1u);
}

TEST_F(SplashTest, ItsSoundPlaysWhenTheFileIsThere) {
  std::vector<std::string> played;
  // The sink writes into a local vector, so the old one must be put back before the test returns.
  plat::SoundSink old = plat::SetSoundSink({[&](const std::string& p) { played.push_back(p); }, {}});
  const QString cwd = QDir::currentPath();
  // The sound is looked up by its bare name in the current folder, so that folder decides whether
  // it is found.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(root_)));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(played.empty()) << "no file, no sound";
  Stop();
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next start.
  std::ofstream(root_ + "/Alive And Kicking.wav") << "RIFF";
  // Set again so that the second start does not depend on the folder the first run left behind.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(root_)));
  ASSERT_TRUE(Start());
  EXPECT_EQ(played, std::vector<std::string>{"Alive And Kicking.wav"});
  // The current folder belongs to the whole process, so later tests would inherit it.
  QDir::setCurrent(cwd);
  plat::SetSoundSink(old);
}

TEST_F(SplashTest, AStartWithAFileShowsNone) {
  MakeProject("Demo");
  ASSERT_TRUE(Start({ProjectFile("Demo")}));
  EXPECT_EQ(ws::CSplashWnd::Current(), nullptr);
  EXPECT_TRUE(tips_.empty());
}

}  // namespace
}  // namespace wstest
