// Valkorn, the fieldbus configurator, started from ZVK's tools menu with five parameters.
#include <QApplication>
#include <QTimer>
#include <random>

#include "access/kobalink.h"
#include "busconfig/interface_ci.h"
#include "plat/files.h"
#include "plat/instance.h"
#include "plat/process.h"
#include "platui/app.h"
#include "valkorn_views.h"

int main(int argc, char** argv) {
  // One copy at a time: a second start leaves the running one alone.
  plat::SingleInstance guard;
  if (!guard.Claim("valkorn")) return 0;
  QApplication& app = platui::EnsureApplication(argc, argv);
  bcviews::QtPrompter prompter;
  auto services = busconfig::Services::Start(plat::ProgramDir(), busconfig::kValkornFlavour);
  if (!services) {
    busconfig::MsgBox(prompter, "Error", busconfig::kValkornFlavour.missingLanguageText, busconfig::kMbStop);
    return 1;
  }
  std::vector<std::string> parameters(argv + 1, argv + argc);
  const busconfig::Messages messages{prompter, services->Texts()};
  // The project folder as ZVK passes it; a stored form with backslashes is turned into a local path.
  std::string folder = parameters.size() > 2 ? parameters[2] : std::string();
  if (folder.find('\\') != std::string::npos) folder = plat::StoredToLocalPath(folder);
  std::random_device seed;
  std::mt19937 random(seed());
  fieldbus::Configuration config(folder, messages, [&random] { return static_cast<std::uint8_t>(random() % 256); });
  busconfig::KobalinkLink link(plat::ProgramDir() + "/" + kobalink::kLibraryFile,
                               parameters.size() > 4 ? parameters[4] : std::string(), messages,
                               [](std::chrono::milliseconds t) {
                                 QApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(t.count()));
                               });
  fieldbus::OnlineReader reader(link, messages);
  valkorn::MainWindow window(config, reader, *services, prompter, parameters);
  // The catalogue of the current folder; without one there, the one shipped beside the program.
  if (!plat::StatFile(window.State().patternPath)) {
    const std::string shipped = plat::ProgramDir() + "/FBTYP.ZVK";
    if (plat::StatFile(shipped)) window.State().patternPath = shipped;
  }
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
  link.Release();
  return code != 0 ? code : result;
}
