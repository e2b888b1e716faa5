// Migrel: "migrel old-projects-folder project-name comment [type]" converts one project; without
// three arguments the wizard runs.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <plat/messages.h>
#include <plat/resources.h>

#include "converter/convert.h"
#include "converter/start.h"
#include "core/services.h"
#include "core/settings.h"
#include "migrel_views.h"
#include "platui/app.h"
#include "platui/display.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string cwd = ".";
  // getcwd with a null buffer allocates the result itself, so it must be freed here. When it
  // fails, cwd stays ".".
  if (char* d = ::getcwd(nullptr, 0)) {
    cwd = d;
    ::free(d);
  }
  // Set before the branches below, so the unattended run reports through the same handler as the
  // windows.
  core::App().messageBox = [](std::string_view text, unsigned flags) { return plat::MessageBox(text, "Migrel", flags); };
  migrel::StartHooks hooks;
  if (migrel::IsUnattended(args)) {
    // Nobody at the screen: messages go to standard error, no window opens.
    return migrel::RunStart(args, cwd, core::ProgramFolder(), hooks);
  }
  if (!platui::DisplayShown()) {
    // A dialog nobody can see would wait for ever.
    std::fprintf(stderr, "%s\n",
                 args.size() >= 3 ? "Migrel: no display for the Select Controller dialog; give the controller type "
                                    "(QXW, QXW2, QXWX, TQ0Y, TQ1Y, TQ2Y or -) as a fourth argument."
                                  : "Migrel: no display for the wizard.");
    return static_cast<int>(migrel::Result::NoDisplay);
  }
  // Comes after the display check because Qt ends the program when it cannot connect to a display.
  platui::EnsureApplication(argc, argv);
  platui::InstallMessageBoxHandler();
  // The probe exists for the whole of RunStart, the wizard included, and is destroyed after it on
  // the way out.
  const unsigned probe = migrel::CreateProgramProbe();
  hooks.useLanguage = [](plat::Language lang) { platui::SetToolkitLanguage(lang); };
  hooks.selectController = [](int proposal) { return migrel::SelectControllerDialog::Ask(proposal); };
  // exec returns when the wizard is closed, so RunStart waits here. The working folder serves as
  // the wizard's runtime base.
  hooks.runWizard = [&](const std::string& projects) {
    migrel::MigrelWizard w(projects, cwd, migrel::FolderTree::SystemRoots(), hooks.selectController);
    w.exec();
  };
  const int code = migrel::RunStart(args, cwd, core::ProgramFolder(), hooks);
  plat::DestroyWindowTarget(probe);
  return code;
}
