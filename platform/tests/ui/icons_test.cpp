// Button pictures: every drawing of our own renders, the theme serves where it has the name,
// and without any theme the program still draws its own.
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>


#include "platui/commands.h"
#include "platui/icons.h"
#include "support/picture_check.h"
#include "test_app.h"

namespace {

// The share of pixels a picture covers at tool bar size; 0 for an empty or unreadable one.
double Covered(const QIcon& icon) {
  const QImage img = icon.pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32);
  if (img.isNull()) return 0;
  int opaque = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) opaque += qAlpha(img.pixel(x, y)) > 64;
  return static_cast<double>(opaque) / (img.width() * img.height());
}

TEST(Icons, EveryOwnDrawingRendersAPicture) {
  EnsureTestApp();
  const QStringList files = QDir(":/platui/icons").entryList({"*.svg"});
  ASSERT_GT(files.size(), 40) << "the drawings are not in the resources";
  for (const QString& f : files) {
    const QByteArray name = f.chopped(4).toLatin1();
    SCOPED_TRACE(name.constData());
    const double covered = Covered(platui::OwnIcon(name.constData()));
    // Not empty (a missing SVG reader draws nothing) and not a filled square.
    EXPECT_GT(covered, 0.04);
    EXPECT_LT(covered, 0.95);
  }
  EXPECT_TRUE(platui::OwnIcon("no-such-picture").isNull());
  EXPECT_TRUE(platui::Icon("zvk-no-such-picture").isNull());
}

TEST(Icons, TheThemeServesItsNamesOurOwnNamesStayOurs) {
  EnsureTestApp();
  if (!QDir("/usr/share/icons/Adwaita").exists()) GTEST_SKIP() << "no icon theme installed";
  const QStringList saved = QIcon::themeSearchPaths();
  const QIcon cut = platui::Icon("edit-cut");
  EXPECT_FALSE(cut.name().isEmpty()) << "not taken from the theme";
  EXPECT_GT(Covered(cut), 0.04);
  // A name of our own is never looked up in the theme.
  EXPECT_TRUE(platui::Icon("zvk-compile").name().isEmpty());
  EXPECT_GT(Covered(platui::Icon("zvk-compile")), 0.04);
  QIcon::setThemeSearchPaths(saved);
}

// An enabled button must not look disabled: every picture we also draw ourselves has, from
// wherever it comes, a dark or a strongly coloured stroke.
TEST(Icons, NoPictureReadsAsDisabled) {
  EnsureTestApp();
  for (const QString& f : QDir(":/platui/icons").entryList({"*.svg"})) {
    const QByteArray name = f.chopped(4).toLatin1();
    const testpics::Stroke pic = testpics::Measure(platui::Icon(name.constData()), QSize(18, 18));
    EXPECT_TRUE(pic.LooksEnabled()) << name.constData() << ": " << pic.Text();
  }
}

TEST(Icons, WithoutAThemeOurOwnDrawingShows) {
  EnsureTestApp();
  const QStringList savedPaths = QIcon::themeSearchPaths();
  const QString savedTheme = QIcon::themeName();
  QIcon::setThemeSearchPaths({QStringLiteral("/nonexistent")});
  QIcon::setThemeName(QStringLiteral("nothing-here"));
  for (const char* name : {"document-new", "edit-copy", "go-previous", "media-playback-start", "view-refresh"}) {
    SCOPED_TRACE(name);
    const QIcon icon = platui::Icon(name);
    EXPECT_TRUE(icon.name().isEmpty());
    EXPECT_GT(Covered(icon), 0.04);
  }
  QIcon::setThemeSearchPaths(savedPaths);
  QIcon::setThemeName(savedTheme);
}

TEST(Icons, AButtonKeepsItsCaptionAsItsTip) {
  EnsureTestApp();
  QPushButton list("&List"), report("Rep");
  platui::SetListStyleIcons(&list, &report);
  EXPECT_EQ(list.toolTip(), "List");
  EXPECT_EQ(report.toolTip(), "Rep");
  EXPECT_TRUE(list.text().isEmpty());
  EXPECT_FALSE(list.icon().isNull());
  EXPECT_FALSE(report.icon().isNull());
}

// A radio choice shows a dot: the item sits in an exclusive group; a check item does not.
TEST(Commands, RadioItemsShowAsAChoice) {
  EnsureTestApp();
  platui::CommandRouter router;
  platui::CommandMap map;
  bool online = false;
  map.On(1, [](unsigned) {}, [&](platui::CmdUI& ui) {
    ui.Enable(true);
    ui.SetRadio(!online);
  });
  map.On(2, [](unsigned) {}, [&](platui::CmdUI& ui) {
    ui.Enable(true);
    ui.SetRadio(online);
  });
  map.On(3, [](unsigned) {}, [&](platui::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(true);
  });
  router.SetChain([&] { return std::vector<platui::CommandTarget*>{&map}; });
  QMenu owner;
  platui::CommandActions actions(router, &owner);
  QAction* editor = actions.Action(1, "Editor");
  QAction* view = actions.Action(2, "Online");
  QAction* check = actions.Action(3, "Signed");
  actions.Update();
  ASSERT_NE(editor->actionGroup(), nullptr);
  ASSERT_NE(view->actionGroup(), nullptr);
  EXPECT_TRUE(editor->actionGroup()->isExclusive());
  EXPECT_EQ(check->actionGroup(), nullptr);
  EXPECT_TRUE(editor->isChecked());
  EXPECT_FALSE(view->isChecked());
  online = true;
  actions.Update();
  EXPECT_FALSE(editor->isChecked());
  EXPECT_TRUE(view->isChecked());
}

}  // namespace
