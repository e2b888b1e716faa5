// The windows' tests: a check run on a modal window once it is up.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace bctest {

// Runs the check on the modal window of that name once it is up (a box has no name: ""), then
// lets the test go on. Never hangs: after about 3 s the window is closed and the test fails.
inline void WhenModal(const char* name, std::function<void(QWidget*)> check) {
  auto* timer = new QTimer();
  timer->setInterval(10);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* w = QApplication::activeModalWidget();
    if (w != nullptr && w->objectName() == name) {
      timer->stop();
      timer->deleteLater();
      check(w);
      return;
    }
    if (++*tries > 300) {
      timer->stop();
      timer->deleteLater();
      if (w != nullptr) w->close();
      ADD_FAILURE() << "no dialog " << name;
    }
  });
  timer->start();
}

}  // namespace bctest
