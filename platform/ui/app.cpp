#include "platui/app.h"

#include <QApplication>

namespace platui {

QApplication& EnsureApplication(int& argc, char** argv) {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  // Lives until the process ends: Qt wants one application object for the whole run.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace platui
