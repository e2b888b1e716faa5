// The start both configurators share: one copy at a time, the language file beside the program,
// the project folder and the link from ZVK's five parameters. The program's part makes its
// window over them and returns what lives while the window runs.
#pragma once
#include <QApplication>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "access/kobalink.h"
#include "busconfig/interface_ci.h"
#include "configurator_window.h"
#include "core/services.h"
#include "plat/files.h"
#include "plat/instance.h"
#include "plat/process.h"
#include "platui/app.h"

namespace bcviews {

struct ConfiguratorStart {
  busconfig::Services& services;
  busconfig::Prompter& prompter;
  const busconfig::Messages& messages;
  busconfig::KobalinkLink& link;
  std::string folder;
  std::vector<std::string> parameters;
};

// What the program keeps while its window runs; freed when the window has closed.
class ConfiguratorRun {
 public:
  virtual ~ConfiguratorRun() = default;
  virtual ConfiguratorWindow& Window() = 0;
};

template <class Open>
int RunConfigurator(int argc, char** argv, const char* instance, const busconfig::Flavour& flavour, Open open) {
  // One copy at a time: a second start leaves the running one alone.
  plat::SingleInstance guard;
  if (!guard.Claim(instance)) return 0;
  QApplication& app = platui::EnsureApplication(argc, argv);
  QtPrompter prompter;
  std::string why;
  auto services = busconfig::Services::Start(plat::ProgramDir(), flavour, &why);
  if (!services) {
    busconfig::MsgBox(prompter, "Error", flavour.missingLanguageText + (why.empty() ? "" : "\n\n" + why),
                      busconfig::kMbStop);
    return 1;
  }
  UseLanguage(*services);
  // A damaged settings file is asked about before the window comes.
  services->GuardSettings(prompter);
  std::vector<std::string> parameters(argv + 1, argv + argc);
  const busconfig::Messages messages{prompter, services->Texts()};
  // The project folder as ZVK passes it; a stored form with backslashes is turned into a local path.
  std::string folder = parameters.size() > 2 ? parameters[2] : std::string();
  if (folder.find('\\') != std::string::npos) folder = plat::StoredToLocalPath(folder);
  busconfig::KobalinkLink link(plat::ProgramDir() + "/" + kobalink::kLibraryFile,
                               parameters.size() > 4 ? parameters[4] : std::string(), messages,
                               [](std::chrono::milliseconds t) {
                                 QApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(t.count()));
                               });
  std::unique_ptr<ConfiguratorRun> run = open(ConfiguratorStart{*services, prompter, messages, link, folder, parameters});
  ConfiguratorWindow& window = run->Window();
  window.ShowPlaced();
  int code = 0;
  QTimer::singleShot(0, &window, [&] {
    if (!window.StartUp()) {
      code = 1;
      window.close();
      app.quit();
    }
  });
  const int result = app.exec();
  run.reset();
  link.Release();
  // The prompter the settings' boxes went to ends here.
  core::ResetAppServices();
  return code != 0 ? code : result;
}

}  // namespace bcviews
