// Valkorn, the fieldbus configurator, started from ZVK's tools menu with five parameters.
#include <random>

#include "configurator_main.h"
#include "valkorn_views.h"

namespace {

class Run : public bcviews::ConfiguratorRun {
 public:
  explicit Run(const bcviews::ConfiguratorStart& s)
      : random_(std::random_device()()),
        config_(s.folder, s.messages, [this] { return static_cast<std::uint8_t>(random_() % 256); }),
        reader_(s.link, s.messages),
        window_(config_, reader_, s.services, s.prompter, s.parameters) {
    // The catalogue of the current folder; without one there, the one shipped beside the program.
    if (!plat::StatFile(window_.State().patternPath)) {
      const std::string shipped = plat::ProgramDir() + "/FBTYP.ZVK";
      if (plat::StatFile(shipped)) window_.State().patternPath = shipped;
    }
  }
  bcviews::ConfiguratorWindow& Window() override { return window_; }

 private:
  std::mt19937 random_;
  fieldbus::Configuration config_;
  fieldbus::OnlineReader reader_;
  valkorn::MainWindow window_;
};

}  // namespace

int main(int argc, char** argv) {
  return bcviews::RunConfigurator(argc, argv, "valkorn", busconfig::kValkornFlavour,
                                  [](const bcviews::ConfiguratorStart& s) { return std::make_unique<Run>(s); });
}
