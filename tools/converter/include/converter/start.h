// The start of the program: settings of the current directory, the language library, the
// projects folder, and then one unattended conversion or the wizard.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "converter/convert.h"
#include "plat/resources.h"

namespace migrel {

struct StartHooks {
  // The Select Controller dialog (proposal in, index out).
  std::function<int(int proposal)> selectController;
  // Runs the wizard modally with the projects folder.
  std::function<void(const std::string& projectsDir)> runWizard;
  // Told the language of the settings (LANGUAGE "D": German) before the first box or window.
  std::function<void(plat::Language)> useLanguage;
};

// With a fourth argument the run needs no one at the screen: a type word, or "-" for the type
// the old files propose, answers the Select Controller dialog.
inline bool IsUnattended(const std::vector<std::string>& args) { return args.size() >= 4; }

// The whole run; returns the exit code (0 when the conversion was made or the wizard ran).
// programFolder holds the language libraries, cwd the settings file and the runtime folders.
// The window that answers the probe other ZVK programs send ("I_am_a_ZVK_program"); 0 when it
// cannot be made. The caller destroys it.
unsigned CreateProgramProbe();

int RunStart(const std::vector<std::string>& args, const std::string& cwd, const std::string& programFolder,
             const StartHooks& hooks);

}  // namespace migrel
