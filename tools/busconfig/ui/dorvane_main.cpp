// Dorvane, the AS-Interface configurator, started from ZVK's tools menu with five parameters.
#include <QApplication>
#include <QTimer>

#include "access/kobalink.h"
#include "busconfig/interface_ci.h"
#include "dorvane_views.h"
#include "plat/files.h"
#include "plat/instance.h"
#include "plat/process.h"
#include "platui/app.h"

int main(int argc, char** argv) {
  // One copy at a time: a second start leaves the running one alone.
  plat::SingleInstance guard;
  if (!guard.Claim("dorvane")) return 0;
  QApplication& app = platui::EnsureApplication(argc, argv);
  dorvane::QtPrompter prompter;
  auto services = busconfig::Services::Start(plat::ProgramDir(), busconfig::kDorvaneFlavour);
  if (!services) {
    busconfig::MsgBox(prompter, "Error", busconfig::kDorvaneFlavour.missingLanguageText, busconfig::kMbStop);
    return 1;
  }
  std::vector<std::string> parameters(argv + 1, argv + argc);
  const busconfig::Messages messages{prompter, services->Texts()};
  // The project folder as ZVK passes it; a stored form with backslashes is turned into a local path.
  std::string folder = parameters.size() > 2 ? parameters[2] : std::string();
  if (folder.find('\\') != std::string::npos) folder = plat::StoredToLocalPath(folder);
  asi::Project project(folder, "", messages);
  busconfig::KobalinkLink link(plat::ProgramDir() + "/" + kobalink::kLibraryFile,
                               parameters.size() > 4 ? parameters[4] : std::string(), messages,
                               [](std::chrono::milliseconds t) {
                                 QApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(t.count()));
                               });
  asi::Master master(link, project, messages);
  dorvane::MainWindow window(project, master, *services, prompter, parameters);
  window.show();
  int code = 0;
  QTimer::singleShot(0, &window, [&] {
    if (!window.StartUp()) {
      code = 1;
      window.close();
      app.quit();
    }
  });
  const int result = app.exec();
  master.Shutdown();
  return code != 0 ? code : result;
}
