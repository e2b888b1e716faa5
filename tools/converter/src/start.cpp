/*
 * Starts the converter: reads the settings in the working folder, sets language and texts, checks
 * the projects folder, then converts one project or opens the wizard. The language comes first, so
 * that the messages after it can use the chosen texts. Three or more arguments lead to
 * ConvertProject, whose result becomes the exit code; fewer lead to the wizard hook and exit code
 * 0. A missing projects folder ends the run before either.
 */
#include "converter/start.h"

#include <sys/stat.h>

#include <cerrno>

#include <plat/files.h>
#include <plat/messages.h>
#include <plat/resources.h>
#include <plat/text.h>

#include "core/language_library.h"
#include "core/services.h"
#include "core/settings.h"

namespace migrel {

unsigned CreateProgramProbe() {
  const unsigned probe = plat::RegisterWindowMessage("I_am_a_ZVK_program");
  // The handler keeps its own copy of the message number because it goes on running after this
  // function has returned. The caller gets the window target, not the message number.
  return plat::CreateWindowTarget([probe](const plat::Message& m) -> plat::LRESULT {
    if (m.msg == probe) core::App().messageBox("Hello from outer space!", core::kMbOk | core::kMbIconStop);
    return 0;
  });
}

int RunStart(const std::vector<std::string>& args, const std::string& cwd, const std::string& programFolder,
             const StartHooks& hooks) {
  const core::ProgramSettings settings(plat::InDir(cwd, core::kSettingsFileName));
  if (hooks.useLanguage)
    hooks.useLanguage(plat::EqualNoCase(settings.GetLanguage(), "D") ? plat::Language::German
                                                                     : plat::Language::English);
  // Only a library of the program's own version replaces its texts.
  const std::string dll = settings.GetResourceDll();
  if (!dll.empty() && plat::IsPlainName("migrel" + dll))
    core::OpenLanguageLibrary(plat::JoinPath(programFolder, "migrel" + dll + ".so"));
  // Its destructor runs on each return below, so the library stays loaded for the message boxes
  // and the conversion and is released afterwards.
  struct FreeLibrary {
    ~FreeLibrary() { plat::FreeLanguageLibrary(); }
  } freeAtEnd;

  const std::string stored = settings.GetProjectDir();
  // The local path can be empty although something was stored; the message below tells an empty
  // setting from a stored path that names no folder here.
  const std::string projects = stored.empty() ? std::string() : plat::StoredToLocalPath(stored);
  if (projects.empty() || !plat::DirExists(projects)) {
    // The fixed text, then what the settings name and why it is no folder.
    std::string text = core::ResText(103, "Cannot find the ZVK-XKJ Version 4 Software.\nPlease run from the right Directory.");
    if (projects.empty()) {
      text += "\n\n'" + plat::PathText(plat::InDir(cwd, core::kSettingsFileName)) + "': it names no projects folder (" +
              (stored.empty() ? std::string("PROJECT_DIR of [PREFERENCES] is empty") : "'" + stored + "' is no folder here") + ").";
    } else {
      errno = 0;
      struct stat st;
      // A stat that succeeds means that something else than a folder has this name; otherwise
      // errno holds the reason shown to the user.
      const bool there = ::stat(projects.c_str(), &st) == 0;
      text += "\n\n'" + plat::PathText(projects) + "': " + (there ? std::string("it is no folder") : plat::SystemErrorText(errno)) + ".";
    }
    core::App().messageBox(text, core::kMbOk | core::kMbIconStop);
    return static_cast<int>(Result::NoProjectsFolder);
  }

  if (args.size() >= 3) {
    ConvertInput in;
    in.projectsDir = projects;
    in.oldProjectsDir = args[0];
    // A name or comment typed in a terminal is UTF-8; the project file holds ANSI (ZVK's own call
    // is ANSI already).
    in.name = plat::Utf8ToAnsi(args[1]);
    in.comment = plat::Utf8ToAnsi(args[2]);
    in.runtimeBase = cwd;
    in.selectController = hooks.selectController;
    if (IsUnattended(args)) {
      // A type of -1 stands for "take the proposal". An unknown word is negative too, so the next
      // line must compare the argument with "-" again to tell the two apart.
      const int type = args[3] == "-" ? -1 : TypeIndexOfWord(args[3]);
      if (type < 0 && args[3] != "-") {
        core::App().messageBox(core::Format("'%s'\n\nNo such controller type (QXW, QXW2, QXWX, TQ0Y, TQ1Y, TQ2Y or -).",
                                            args[3].c_str()),
                               core::kMbOk | core::kMbIconStop);
        return static_cast<int>(Result::BadArguments);
      }
      // Replaces the selector of the hooks, so an unattended run asks nobody for the type: "-"
      // returns the proposal, a known word its own index.
      in.selectController = [type](int proposal) { return type < 0 ? proposal : type; };
    }
    return static_cast<int>(ConvertProject(in));
  }
  if (hooks.runWizard) hooks.runWizard(projects);
  return 0;
}

}  // namespace migrel
