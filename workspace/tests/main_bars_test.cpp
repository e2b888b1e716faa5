// The main window's bars at the default size: picture buttons with tips that all fit, shortcut
// bars that lie over no other bar, the logo beside the buttons from the start, and a statement-
// list editor that opens at a size to work in.
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "logo_button.h"
#include "wsframe/menu_data.h"
#include "platui/buttonpad.h"
#include "platui/icons.h"

namespace wstest {
namespace {

// A picture that draws at tool bar size (how much it covers, the platform's tests check).
bool Drawn(const QIcon& icon) { return !icon.isNull() && !icon.pixmap(18, 18).isNull(); }

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The frame and the floating bars over it, as the screen shows them.
QImage Screen(QMainWindow* frame) {
  QImage shot = frame->grab().toImage();
  QPainter p(&shot);
  for (QDockWidget* d : frame->findChildren<QDockWidget*>())
    if (d->isVisible() && d->isFloating()) p.drawPixmap(d->frameGeometry().topLeft() - frame->geometry().topLeft(), d->grab());
  return shot;
}

void Save(const QImage& shot, const char* name) {
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  ASSERT_TRUE(shot.save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
}

class MainBarsTest : public WorkspaceTest {};

TEST_F(MainBarsTest, TheLogoLiesBesideTheButtonsFromTheStart) {
  ASSERT_TRUE(Start());
  ws::CMainFrame* f = app_->Frame();
  ASSERT_EQ(f->size(), QSize(1024, 720));
  ASSERT_TRUE(PumpUntil([&] { return f->MainToolBar()->isVisible(); }));
  Pump();
  ws::CLogoButton* logo = f->Logo();
  QRect buttons;
  for (QAction* a : f->MainToolBar()->actions())
    if (QWidget* w = f->MainToolBar()->widgetForAction(a); w && w->isVisible()) buttons |= GlobalRect(w);
  ASSERT_FALSE(buttons.isEmpty());
  // Shown where it is free, hidden where a button is: never over one.
  EXPECT_FALSE(logo->isVisible() && GlobalRect(logo).intersects(buttons))
      << "logo at x " << GlobalRect(logo).left() << ", buttons up to x " << buttons.right();
  EXPECT_TRUE(logo->isVisible()) << "the bar fits beside the logo at 1024 pixels";
  Save(Screen(f), "main-window-start.png");
}

TEST_F(MainBarsTest, EveryBarButtonIsAPictureWithATipAndNoneIsHidden) {
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::CDocument* doc = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(doc, nullptr);
  ws::CMainFrame* f = app_->Frame();
  Pump();
  ASSERT_EQ(f->width(), 1024);

  // The main bar: a picture and a tip on every button, all inside the bar, no overflow.
  QToolBar* bar = f->MainToolBar();
  int buttons = 0;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    QWidget* w = bar->widgetForAction(a);
    ASSERT_NE(w, nullptr);
    auto* b = qobject_cast<QToolButton*>(w);
    if (!b) continue;  // the zoom box
    ++buttons;
    SCOPED_TRACE(a->toolTip().toStdString());
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(Drawn(a->icon()));
    EXPECT_FALSE(a->toolTip().isEmpty());
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(bar->rect().contains(b->geometry())) << "behind the chevron";
  }
  EXPECT_EQ(buttons, 24);
  for (QToolButton* ext : bar->findChildren<QToolButton*>("qt_toolbar_ext_button")) {
    EXPECT_FALSE(ext->isVisible());
  }

  // The shortcut bars: LDR all pictures; STL the keywords as words, the others as pictures.
  for (unsigned id : ws::ToolbarButtons(163)) {
    if (id == 0) continue;
    EXPECT_NE(ws::CommandIcon(id), nullptr) << id;
  }
  for (unsigned id : ws::ToolbarButtons(161)) {
    if (!id) continue;
    SCOPED_TRACE(id);
    EXPECT_EQ(ws::CommandIcon(id) == nullptr, ws::StlCommandKeyword(id) >= 0 || id == 32945 || id == 32946);
    if (const char* name = ws::CommandIcon(id)) {
      EXPECT_TRUE(Drawn(platui::Icon(name)));
    }
  }

  // The editor opens at a size to work in, and the STL bar lies over no other bar.
  QMdiArea* mdi = f->Mdi();
  EXPECT_GE(doc->Frame()->width(), mdi->viewport()->width() / 2);
  EXPECT_GE(doc->Frame()->height(), mdi->viewport()->height() / 2);
  auto* stl = f->findChild<QDockWidget*>(QString::number(ws::bar::kStlShortcuts));
  ASSERT_NE(stl, nullptr);
  EXPECT_TRUE(stl->isVisible());
  if (stl->isVisible()) {
    EXPECT_FALSE(stl->frameGeometry().intersects(GlobalRect(bar))) << "over the main tool bar";
    EXPECT_FALSE(stl->frameGeometry().intersects(GlobalRect(f->menuBar()))) << "over the menu";
    EXPECT_TRUE(GlobalRect(mdi).contains(stl->frameGeometry().topLeft()));
  }
  Save(Screen(f), "main-window-bars.png");
}

}  // namespace
}  // namespace wstest
