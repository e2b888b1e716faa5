// The conversion of one version-3 project folder into a project of the current format.
// Messages go through core::App().messageBox; the choice of the controller type through a hook.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace migrel {

// The type index of the Select Controller dialog and its target word.
inline constexpr std::array<const char*, 6> kTypeWords = {"QXW", "QXW2", "QXWX", "TQ0Y", "TQ1Y", "TQ2Y"};
inline constexpr std::array<const char*, 6> kTypeLabels = {"QXW Compact", "QXW Standard", "QXW-QJV",
                                                          "TQ0Y",        "TQ1Y",         "TQ2Y"};
// -1 for a word that names no type.
int TypeIndexOfWord(std::string_view word);

// The outcome of a conversion; the values are the exit codes of the unattended command line
// (the README lists them).
enum class Result : int {
  Converted = 0,
  NoProjectsFolder = 1,  // the projects folder of the settings does not exist
  SameFolder = 2,
  ProjectExists = 3,
  CannotCreate = 4,
  BadName = 5,           // a project or module name that is not a plain name
  OldProjectMissing = 6,
  WriteFailed = 7,
  BadArguments = 8,
  NoDisplay = 9,         // the dialogs have no display to show on
  // The project is made, but parts of the old one could not be read (a file that is there and
  // cannot be read, a file cut inside a record, a record that is no record of its file) or
  // written: the message names each file and the reason.
  Incomplete = 10,
};

struct ConvertInput {
  std::string projectsDir;     // the current projects folder of the settings
  std::string oldProjectsDir;  // the folder holding the old project folders
  std::string name;
  std::string comment;
  std::string runtimeBase;     // the folder that holds "Runtime.<type>" (the current directory)
  // Shows the Select Controller dialog with the proposal selected and returns the chosen index.
  std::function<int(int proposal)> selectController;
};

// (module number, IO module definition file name) pairs.
struct IodPair {
  std::string number, file;
};
using IodTable = std::vector<IodPair>;
// unread, when given, gets each definition file that is there but could not be read, with why.
void ScanIODNumbers(const std::string& runtimeDir, IodTable& table,
                    std::vector<std::pair<std::string, std::string>>* unread = nullptr);

// A file of an old project (or of the old software) read whole: its bytes; none when it is
// missing, and then why when it is there but cannot be taken (links and folders are not followed).
struct OldFile {
  std::string path;  // empty when no entry has the name
  std::optional<std::string> data;
  std::string why;
};
OldFile ReadOldFile(const std::string& folder, std::string_view name);

bool WriteEmptyQJVImage(const std::string& path);
// The type the old IO configuration files of a folder propose.
int ProposeControllerType(const std::string& oldFolder);

Result ConvertProject(const ConvertInput& in);

}  // namespace migrel
