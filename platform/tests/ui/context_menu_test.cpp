// Context menus whose command closes the window that asked for the menu.
#include "platui/context_menu.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "test_app.h"

namespace {

// Chooses the entry with this text in the menu that is open next.
void ChooseSoon(const QString& text) {
  // The timer is armed before the menu opens, because the right click that follows returns only
  // once the menu is gone. The text is copied into the lambda, which runs after this function has
  // returned.
  QTimer::singleShot(20, [text] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return;
    for (QAction* a : m->actions())
      if (a->text() == text) {
        m->setActiveAction(a);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(m, &enter);
        return;
      }
    // Without a matching entry the menu is closed, so that the waiting caller gets back a menu
    // without a choice. The last test asks for an unknown text to get here.
    m->close();
  });
}

// A view that keeps its menu as a child, the way the online windows do, and whose Close
// entry frees the view.
class View : public QWidget {
 public:
  View() {
    menu_ = new QMenu(this);
    QAction* close = menu_->addAction("Close");
    connect(close, &QAction::triggered, this, [this] {
      ++closed;
      // Counted before the delete, since no member may be touched after it.
      delete this;
    });
    QAction* hex = menu_->addAction("Hexadecimal");
    hex->setCheckable(true);
    connect(hex, &QAction::toggled, this, [this](bool on) { hexToggles.push_back(on); });
  }
  // Static, so the count can still be read when the view is gone.
  static inline int closed = 0;
  std::vector<bool> hexToggles;
  QMenu* menu_;

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override {
    platui::ExecContextMenu(*menu_, e->globalPos());
    // The view is still here: the command waits for the event loop.
    returnedAlive = true;
  }

 public:
  bool returnedAlive = false;
};

void RightClick(QWidget* w) {
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(w, &e);
}

TEST(ContextMenu, ACommandThatFreesTheViewRunsAfterTheMenuHasReturned) {
  EnsureTestApp();
  View::closed = 0;
  QPointer<View> view = new View;
  view->resize(100, 100);
  view->show();
  ChooseSoon("Close");
  RightClick(view);
  // The QPointer turns null when the view dies, so this guards the reads through it below. The
  // command is still pending here and runs in processEvents().
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->returnedAlive);
  EXPECT_EQ(View::closed, 0);
  QApplication::processEvents();
  EXPECT_EQ(View::closed, 1);
  EXPECT_FALSE(view);
}

TEST(ContextMenu, ACheckableEntryTogglesOnceAndAKeptMenuKeepsItsEntries) {
  EnsureTestApp();
  View view;
  view.resize(100, 100);
  view.show();
  for (int round = 0; round < 2; ++round) {
    ChooseSoon("Hexadecimal");
    RightClick(&view);
    QApplication::processEvents();
  }
  // One toggle a round: on, then off. A command delivered twice in a round would leave four
  // entries here.
  EXPECT_EQ(view.hexToggles, (std::vector<bool>{true, false}));
  ASSERT_EQ(view.menu_->actions().size(), 2);
  EXPECT_EQ(view.menu_->actions()[1]->parent(), view.menu_);
  EXPECT_FALSE(view.menu_->actions()[1]->isChecked());
}

TEST(ContextMenu, AMenuFreedAtOnceStillRunsItsCommandAndNothingRunsWithoutAChoice) {
  EnsureTestApp();
  QWidget owner;
  int runs = 0;
  auto run = [&](const QString& choose) {
    auto menu = std::make_unique<QMenu>(&owner);
    QAction* a = menu->addAction("Refresh");
    QObject::connect(a, &QAction::triggered, &owner, [&] { ++runs; });
    ChooseSoon(choose);
    const bool chosen = platui::ExecContextMenu(*menu, QPoint(10, 10));
    // The menu takes its action with it before the events are processed, so the command has to
    // reach the owner without either of them.
    menu.reset();
    QApplication::processEvents();
    return chosen;
  };
  EXPECT_TRUE(run("Refresh"));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(run("nothing of the menu"));
  EXPECT_EQ(runs, 1);
}

}  // namespace
