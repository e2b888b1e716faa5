// ZVK: the workspace program.
#include <QApplication>
#include <string>
#include <vector>

#include "app.h"
#include "platui/app.h"

// Sets up Qt before the workspace object, enters the event loop only if InitInstance succeeds, and
// calls ExitInstance either way; without the loop the exit code is 0.
int main(int argc, char** argv) {
  QApplication& qapp = platui::EnsureApplication(argc, argv);
  platui::InstallMessageBoxHandler();
  platui::InstallBeepHandler();
  std::vector<std::string> args(argv, argv + argc);
  ws::CZVKApp app;
  int rc = 0;
  if (app.InitInstance(args)) rc = qapp.exec();
  app.ExitInstance();
  return rc;
}
