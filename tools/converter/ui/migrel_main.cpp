// Migrel: "migrel old-projects-folder project-name comment [type]" converts one project; without
// three arguments the wizard runs.
#include <unistd.h>

#include <string>
#include <vector>

#include <plat/messages.h>
#include <plat/resources.h>

#include "converter/start.h"
#include "core/services.h"
#include "core/settings.h"
#include "migrel_views.h"
#include "platui/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string cwd = ".";
  if (char* d = ::getcwd(nullptr, 0)) {
    cwd = d;
    ::free(d);
  }
  core::App().messageBox = [](std::string_view text, unsigned flags) { return plat::MessageBox(text, "Migrel", flags); };
  migrel::StartHooks hooks;
  if (migrel::IsUnattended(args)) {
    // Nobody at the screen: messages go to standard error, no window opens.
    return migrel::RunStart(args, cwd, core::ProgramFolder(), hooks);
  }
  platui::EnsureApplication(argc, argv);
  platui::InstallMessageBoxHandler();
  const unsigned probe = migrel::CreateProgramProbe();
  hooks.selectController = [](int proposal) { return migrel::SelectControllerDialog::Ask(proposal); };
  hooks.runWizard = [&](const std::string& projects) {
    migrel::MigrelWizard w(projects, cwd, migrel::FolderTree::SystemRoots(), hooks.selectController);
    w.exec();
  };
  const int code = migrel::RunStart(args, cwd, core::ProgramFolder(), hooks);
  plat::DestroyWindowTarget(probe);
  return code;
}
