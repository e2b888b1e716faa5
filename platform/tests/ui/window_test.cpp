/*
 * Shows a main window around a label, lets Qt handle the pending events and checks that a grab has
 * exactly the size asked for.
 */
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <gtest/gtest.h>

#include "platui/app.h"

TEST(QtWindow, ShowsAndRendersOffscreen) {
  int argc = 1;
  char name[] = "platform_ui_tests";
  char* argv[] = {name, nullptr};
  QApplication& app = platui::EnsureApplication(argc, argv);
  QMainWindow w;
  // The window takes ownership of its central widget.
  auto* label = new QLabel("ZVK");
  w.setCentralWidget(label);
  w.resize(320, 200);
  w.show();
  app.processEvents();
  EXPECT_TRUE(w.isVisible());
  QPixmap shot = w.grab();
  EXPECT_EQ(shot.width(), 320);
  EXPECT_EQ(shot.height(), 200);
}
