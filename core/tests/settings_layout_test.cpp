/*
 * Checks that the layout of windows and shortcut bars survives a save to the settings file and a
 * later restore. Records are first parsed and formatted on their own; the fixture then supplies a
 * temporary settings file and a simulated screen. Data goes from a WindowState through
 * SaveWindowState into [PREFERENCES] text and back through the restore calls, which use the stored
 * numbers only when SCREEN_SIZE matches the current screen. The table of bar cases skips the save
 * and writes the file text itself, so that it can also feed in incomplete or out-of-range records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records.h"
#include "core/settings.h"
#include "util_tempdir.h"

namespace {

using coretest::ReadWhole;
using coretest::TempDir;

TEST(Records, PlacementAndBarForms) {
  auto p = core::ParsePlacement("2,3,-1,-1,-8,-8,10,20,800,600");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->flags, 2u);
  EXPECT_EQ(p->showCmd, 3u);
  EXPECT_EQ(p->maxX, -8);
  EXPECT_EQ(p->bottom, 600);
  EXPECT_EQ(core::FormatPlacement(*p), "2,3,-1,-1,-8,-8,10,20,800,600");
  EXPECT_FALSE(core::ParsePlacement("2,3,-1,-1,-8,-8,10,20,800"));  // nine numbers are not applied
  EXPECT_FALSE(core::ParsePlacement(""));

  auto b = core::ParseBarRecord("1,0,230,-1,-1,59421");
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (core::BarRecord{1, 0, 230, -1, -1, 59421}));
  EXPECT_EQ(core::FormatBarRecord(*b), "1,0,230,-1,-1,59421");
  // Three of the six numbers give no record at all, rather than one whose remaining fields are
  // zero.
  EXPECT_FALSE(core::ParseBarRecord("1,1,200"));
}

class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() : settings(dir.file("ZVK.INI")) {}
  // The expected positions below derive from these numbers: the client area ends at x 1100 and
  // starts at y 150, and a bar's left edge may be at most 1280 - 16 = 1264.
  core::BarScreen Screen(int w = 1280, int h = 1024) const {
    core::BarScreen s;
    s.screenWidth = w;
    s.screenHeight = h;
    s.mainClient = {100, 150, 1100, 900};
    s.arrowWidth = 16;
    s.arrowHeight = 16;
    s.rightDockBar = 59421;
    return s;
  }
  // Must stay declared before settings: members are initialised in declaration order, and the
  // constructor builds the settings path from this folder.
  TempDir dir;
  core::ProgramSettings settings;
};

TEST_F(LayoutTest, SaveWritesTheRecordsInOrder) {
  core::WindowState st;
  st.stlBar = {1, 1, 230, 870, 170, 0};
  st.ldrBar = core::BarRecord{0, 0, 800, -1, -1, 59421};
  st.mainWindow = {0, 1, -1, -1, -8, -8, 10, 20, 810, 620};
  st.screenWidth = 1280;
  st.screenHeight = 1024;
  st.openProject = "DEMO";
  ASSERT_TRUE(settings.SaveWindowState(st));
  EXPECT_EQ(ReadWhole(settings.Path()),
            "[PREFERENCES]\r\nSTL_BAR=1,1,230,870,170,0\r\nLDR_BAR=0,0,800,-1,-1,59421\r\n"
            "MAIN_WINDOW=0,1,-1,-1,-8,-8,10,20,810,620\r\nSCREEN_SIZE=1280,1024\r\nPROJECT_CUR=DEMO\r\n");
  EXPECT_EQ(settings.RestoreMainWindow(1280, 1024), st.mainWindow);

  // Closing without a project removes PROJECT_CUR; without a ladder bar LDR_BAR stays as it was.
  st.ldrBar.reset();
  st.openProject.reset();
  ASSERT_TRUE(settings.SaveWindowState(st));
  // Getting the fallback text back shows that the key is gone from the file, not left with the old
  // project name.
  EXPECT_EQ(settings.GetProfileString("PREFERENCES", "PROJECT_CUR", "none"), "none");
  EXPECT_EQ(settings.GetProfileString("PREFERENCES", "LDR_BAR"), "0,0,800,-1,-1,59421");
}

TEST_F(LayoutTest, ChangedScreenGivesDefaults) {
  core::WindowState st;
  st.stlBar = {0, 0, 150, -1, -1, 59420};
  st.ldrBar = core::BarRecord{0, 0, 500, -1, -1, 59420};
  st.mainWindow = {0, 1, -1, -1, -8, -8, 10, 20, 810, 620};
  st.screenWidth = 1280;
  st.screenHeight = 1024;
  ASSERT_TRUE(settings.SaveWindowState(st));

  EXPECT_FALSE(settings.RestoreMainWindow(1920, 1080));
  core::BarRestore stl = settings.RestoreShortcutBar(core::ShortcutBar::Stl, Screen(1920, 1080));
  EXPECT_TRUE(stl.floating);
  // The stored length of 150 is dropped along with the position. The default bar is 230 long and
  // ends flush with the client area: 1100 - 230 = 870.
  EXPECT_EQ(stl.length, 230u);
  EXPECT_EQ(stl.left, 1100 - 230);
  EXPECT_EQ(stl.top, 150 + 20);
  EXPECT_TRUE(stl.tempHidden);
  core::BarRestore ldr = settings.RestoreShortcutBar(core::ShortcutBar::Ldr, Screen(1920, 1080));
  EXPECT_EQ(ldr.length, 800u);
  // For this bar the default left edge lies 360 from the right edge, independent of its default
  // length of 800.
  EXPECT_EQ(ldr.left, 1100 - 360);
  // This is the rightDockBar given by Screen(); the saved record held 59420.
  EXPECT_EQ(ldr.dockBar, 59421u);
  // Document windows with a higher title bar: the default place lies below it.
  core::BarScreen tall = Screen(1920, 1080);
  tall.titleBarHeight = 26;
  EXPECT_EQ(settings.RestoreShortcutBar(core::ShortcutBar::Ldr, tall).top, 150 + 26);

  // At the saved size the stored records apply.
  core::BarRestore same = settings.RestoreShortcutBar(core::ShortcutBar::Stl, Screen());
  EXPECT_FALSE(same.floating);
  EXPECT_EQ(same.length, 150u);
  EXPECT_EQ(same.dockBar, 59420u);
  // The hide preference is at its default of 1, yet the mark is not set: it applies only to a bar
  // whose record says it was shown.
  EXPECT_FALSE(same.tempHidden);
  EXPECT_FALSE(same.visible);
}

TEST_F(LayoutTest, ShortcutBarRestoreRules) {
  struct Case {
    const char* what;
    const char* record;  // STL_BAR; nullptr: none stored
    const char* hide;    // STL_HIDE_SHORTCUTBAR; nullptr: default 1
    bool tempHidden, visible, floating;
    unsigned length;
    long left, top;
  };
  // One coordinate out of range discards both, so left 1265 with top 500 gives 870,170, while the
  // stored length of 300 is kept. The lowest top is 1024 - 16 = 1008, which makes 1009 too large.
  // A truncated record loses its length as well and gives 230.
  const Case cases[] = {
      {"defaults, hidden preference", nullptr, nullptr, true, false, true, 230, 870, 170},
      {"defaults, shown preference", nullptr, "0", false, true, true, 230, 870, 170},
      {"stored floating bar", "1,1,300,400,500,0", "0", false, true, true, 300, 400, 500},
      {"stored shown bar stays hidden with the mark", "1,1,300,400,500,0", "1", true, false, true, 300, 400, 500},
      {"stored hidden bar", "0,1,300,400,500,0", "0", false, false, true, 300, 400, 500},
      {"left beyond the screen", "1,1,300,1265,500,0", "0", false, true, true, 300, 870, 170},
      {"left at the limit", "1,1,300,1264,500,0", "0", false, true, true, 300, 1264, 500},
      {"negative left", "1,1,300,-5,500,0", "0", false, true, true, 300, 870, 170},
      {"top beyond the screen", "1,1,300,400,1009,0", "0", false, true, true, 300, 870, 170},
      {"negative top", "1,1,300,400,-1,0", "0", false, true, true, 300, 870, 170},
      {"truncated record", "1,0,300", "0", false, true, true, 230, 870, 170},
  };
  for (const Case& c : cases) {
    TempDir d;
    // SCREEN_SIZE has to equal the size from Screen(); otherwise the stored bar would be ignored
    // and the cases would all see defaults.
    std::string ini = "[PREFERENCES]\r\nSCREEN_SIZE=1280,1024\r\n";
    if (c.record) ini += std::string("STL_BAR=") + c.record + "\r\n";
    if (c.hide) ini += std::string("STL_HIDE_SHORTCUTBAR=") + c.hide + "\r\n";
    core::ProgramSettings s(d.write("ZVK.INI", ini));
    core::BarRestore r = s.RestoreShortcutBar(core::ShortcutBar::Stl, Screen());
    EXPECT_EQ(r.tempHidden, c.tempHidden) << c.what;
    EXPECT_EQ(r.visible, c.visible) << c.what;
    EXPECT_EQ(r.floating, c.floating) << c.what;
    EXPECT_EQ(r.length, c.length) << c.what;
    EXPECT_EQ(r.left, c.left) << c.what;
    EXPECT_EQ(r.top, c.top) << c.what;
  }
}

}  // namespace
