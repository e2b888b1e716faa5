/*
 * Supplies the workspace's texts by id. The first call to Str registers the English and German
 * tables with the resource layer, which is then asked for the text; the English table here is also
 * the last resort when that gives nothing. StrFirstLine builds on Str for texts that pack several
 * fields into one string. Callers therefore need no setup of their own, though code that goes to
 * plat::LoadString directly depends on RegisterWorkspaceStrings having run.
 */
#include "wsframe/ws_strings.h"

#include <map>
#include <mutex>

#include "wsframe/ids.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace ws {

namespace {

// Built on first use and kept for the life of the program. Texts are UTF-8. Template texts with
// several fields separate them by newlines, and an empty field keeps its newline: the strings
// template has nothing in its second and third fields, yet its filter is still the fourth and
// ".txt" the fifth. Dropping a newline would shift every later field. Placeholders belong to the
// code that fills them in, so %s, %d, %u and %1 cannot be swapped freely.
const std::map<unsigned, std::string>& English() {
  static const std::map<unsigned, std::string> t = {
      {str::kAppTitle, "ZVK"},
      {str::kTplProject, "ZVK Project\nZVK\nZVK Project\nZVK Project Files (*.zq4)\n.zq4\nZQ4.Document\nZVK Project"},
      {str::kTplAlloc,
       "Allocation List\nBEL\nAllocation List\nZVK Allocation List Files (*.bel)\n.bel\nBEL.Document\nZVK Allocation List"},
      {str::kTplStl,
       "Statement List\nSTL\nStatement List\nZVK Statement List Files (*.awl)\n.awl\nAWL.Document\nZVK Statement List"},
      {str::kTplLdr,
       "Ladder Diagram\nLDR\nLadder Diagram\nZVK Ladder Diagram Files (*.kop)\n.kop\nKOP.Document\nZVK Ladder Diagram"},
      {str::kTplZwq,
       "ZVKOnline\nZVKZWQ\nZVK Packed Project\nZVK Packed Project Files (*.zwq)\n.zwq\nZWQ.Document\nZVK Packed Project"},
      {str::kTplStrings, "Strings\n\n\nStrings (*.txt)\n.txt\n\n"},
      {str::kTplIoCfg, "IO Configuration"},
      {str::kTplQjv, "QJV Configuration\n\nQJV\nQJV Configuration Files (*.qjv)\n.qjv\nQJVKonf.Document\nQJV Configuration"},
      {str::kTplDrivers, "Driver Configuration"},
      {str::kTplOnlineDisplay, "Online Display"},
      {str::kTplTerminal, "CI Terminal"},
      {str::kTplControlPanel, "Online Control Panel"},
      {str::kTplFileTransfer, "ZVK File Transfer"},
      {str::kTplBrowser, "Web Browser"},
      {str::kTplDummy, "Dummy"},
      {str::kProjectWindow, "Project Window"},
      {str::kCatalog, "Catalog"},
      {str::kNoComment, "No comment"},
      {str::kToolbar, "ZVK Toolbar"},
      {str::kDocModified, "The document has been modified.\nDo you really want to lose all changes made?"},
      {str::kNoStringDriver,
       "Sorry, no string driver configured for the current controller type in this project."},
      {str::kGreeting, "ZVK ready.\r\n"},
      {str::kLocale, "ENG"},
      {str::kLanguageName, "English (UK)"},
      {str::kLanguageWord, "GB"},
      {str::kLanguageLetter, "E"},
      {str::kLanguageId, "0x0809"},
      {str::kStlMarker, "STL-GB"},
      {str::kNoValidProjectPath, "No (valid) Project Path"},
      {str::kEnterProjectPath, "Please enter a project path."},
      {str::kTreeSettings, "Project Settings"},
      {str::kTreeDoc, "Project Documentation"},
      {str::kTreePrograms, "Programs"},
      {str::kTreeCmps, "CMPs"},
      {str::kTreeCfms, "CFMs"},
      {str::kTreeControllerSettings, "Controller Settings"},
      {str::kFilterAll, "(all)"},
      {str::kFilterAllLanguages, "(all languages)"},
      {str::kFilterAllTypes, "(all types)"},
      {str::kOpenProject, "Open Project"},
      {str::kNewProject, "New Project"},
      {str::kZipFilter, "Zip Files (*.zip)|*.zip||"},
      {str::kZipExtension, "'%s'\nInvalid file name.\nThe file must have the extension \".zip\"."},
      {str::kRestoreProject, "Restore Project"},
      {str::kEnterProjectName, "Please enter a project name."},
      {str::kColumnName, "Name"},
      {str::kColumnComment, "Comment"},
      {str::kColumnType, "Type"},
      {str::kProjectExists, "A project with the same name already exists."},
      {str::kRenameProject, "Rename Project"},
      {str::kProjectNotFound, "Project not found in the current project directory."},
      {str::kDeleteProject, "'%s'\n\nDo you really want to delete this project?"},
      {str::kCopyProject, "Copy Project"},
      {str::kCopyOf, "Copy of %s"},
      {str::kProjectNameSpaces, "The  project name must not contain spaces."},
      {str::kProjectReplace, "A project with the same name already exists.\nReplace existing project?"},
      {str::kDocFileNotFound, "'%s'\n\nThe specified file was not found."},
      {str::kDocNoAssociation, "'%s'\n\nThere is no application associated with \nthe given file name extension."},
      {str::kDocOutOfMemory, "There was not enough memory \nto complete the operation."},
      {str::kDocPathNotFound, "'%s'\n\nThe specified path was not found."},
      {str::kDocSharingViolation, "'%s'\n\nA sharing violation occurred."},
      {str::kDocAccessDenied, "'%s'\n\nThe operating system denied access \nto the specified file."},
      {str::kDocAssociationIncomplete, "'%s'\n\nThe file name association \nis incomplete or invalid."},
      {str::kDocLibraryNotFound, "'%s'\n\nThe specified dynamic-link library \nwas not found."},
      {str::kDocBadProgram, "'%s'\n\nThe .exe file is invalid \n(non-Win32® .exe or error in .exe image)."},
      {str::kDeleteQuestion, "'%s'\nDo you really want to delete the program?"},
      {str::kOpenProgram, "Open Program"},
      {str::kDeleteProgram, "Delete Program"},
      {str::kSaveProgramAs, "Save Program As"},
      {str::kExportModule, "Export Module"},
      {str::kUnknownInstruction, "'%s'\n\nUnknown instruction"},
      {str::kOnlineTitle, "[ONLINE %s]"},
      {str::kIdleMessage, "Ready"},
      {str::kSettingsAtNextStart,
       "The settings you have changed will become active when the application will be started the next "
       "time.\n\nDo you want to exit the application now?"},
      {str::kInternetLink1, "http://www.tarvo.example/"},
      {str::kInternetLink2, "http://www.tarvo.example/qxw/"},
      {str::kInternetLink3, "http://www.tarvo.example/download/"},
      {str::kInvalidFileFormat, "Invalid file format (Line %d)."},
      {str::kLineOf, "Line %u of %u"},
      {str::kStlShortcuts, "STL Shortcuts"},
      {str::kLdrShortcuts, "LDR Shortcuts"},
      {str::kAppName, "ZVK"},
      {str::kFailedToOpenDocument, "Failed to open document."},
      {str::kFailedToSaveDocument, "Failed to save document."},
      {str::kSaveChanges, "Save changes to %1?"},
      {str::kUntitled, "Untitled"},
      {str::kModuleColumnName, "Name"},
      {str::kModuleColumnComment, "Comment"},
      {str::kFailedToLaunchHelp, "Failed to launch help."},
  };
  return t;
}

}  // namespace

// Can be called from several threads and as often as wanted: call_once lets one caller register
// both tables while others wait, and later calls do nothing. If registration throws, the flag
// stays unset and the next call tries again.
void RegisterWorkspaceStrings() {
  static std::once_flag once;
  std::call_once(once, [] {
    plat::RegisterStrings(plat::Language::English, English());
    plat::RegisterStrings(plat::Language::German, GermanStrings());
  });
}

// Registers first, so even the earliest request finds the tables in place. The result is a copy
// the caller may change. An id that neither the resource layer nor the English table knows yields
// an empty string, not an error.
std::string Str(unsigned id) {
  RegisterWorkspaceStrings();
  std::string s = plat::LoadString(id);
  // An empty text counts as not found, so an entry left blank in a translation shows the English
  // words instead.
  if (s.empty()) {
    auto it = English().find(id);
    // The table is UTF-8, so its text is converted before it is returned.
    if (it != English().end()) s = plat::Utf8ToAnsi(it->second);
  }
  return s;
}

// Gives the title field of a template text: the English allocation list entry yields "Allocation
// List". Without a newline find returns npos and the whole text comes back; an empty text stays
// empty.
std::string StrFirstLine(unsigned id) {
  std::string s = Str(id);
  return s.substr(0, s.find('\n'));
}

}  // namespace ws
