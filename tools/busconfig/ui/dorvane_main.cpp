// Dorvane, the AS-Interface configurator, started from ZVK's tools menu with five parameters.
#include "configurator_main.h"
#include "dorvane_views.h"

namespace {

class Run : public bcviews::ConfiguratorRun {
 public:
  explicit Run(const bcviews::ConfiguratorStart& s)
      : project_(s.folder, "", s.messages),
        master_(s.link, project_, s.messages),
        window_(project_, master_, s.services, s.prompter, s.parameters) {}
  // The masters get their mode back before the link goes.
  ~Run() override { master_.Shutdown(); }
  bcviews::ConfiguratorWindow& Window() override { return window_; }

 private:
  asi::Project project_;
  asi::Master master_;
  dorvane::MainWindow window_;
};

}  // namespace

int main(int argc, char** argv) {
  return bcviews::RunConfigurator(argc, argv, "dorvane", busconfig::kDorvaneFlavour,
                                  [](const bcviews::ConfiguratorStart& s) { return std::make_unique<Run>(s); });
}
