// The current projects folder and whole project folders: create, copy, rename, delete, and the
// project file of a project given by name.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A copy: build threads read it while the user interface may change it.
std::string GetProjectsDir();
void SetProjectsDir(const std::string& path);

// A project name is one plain folder name: no separator, no "." or "..", no drive prefix, no
// control character. Names come from dialogs, archives and project files.
bool IsValidProjectName(std::string_view name);
// Shows the refusal and returns false for an invalid name.
bool CheckProjectName(std::string_view name);

// The name is the files' text (code page); its folder is named in UTF-8, or in the code page's
// bytes when it was made so before.
std::string GetProjectFolder(std::string_view name);
std::string GetProjectFilePath(std::string_view name);
// The names of the files the make writes into the project folder from its modules (objects,
// listings, run files), and withBackups the editors' backups of the modules: what the clean-up
// deletes.
std::vector<std::string> BuildOutputNames(std::string_view name, bool withBackups = false);
bool ProjectExists(std::string_view name);
// Something stands under the name of the project's file: the file, or something that is no file
// (a folder), which the opening names with the system's reason instead of passing it by.
bool ProjectFileThere(std::string_view name);
// Why the project file at path cannot be read whole as settings text: the system's reason, bytes
// that are no settings text, or a last line cut short; empty when it can. For the readers of its
// sections, which read a file that cannot be read as one of defaults.
std::string ProjectFileFault(const std::string& path);

std::string GetProjectString(std::string_view name, std::string_view section, std::string_view key,
                             std::string_view def = {});
// A write that fails is reported (the file and the system's reason) and gives false.
bool WriteProjectString(std::string_view name, std::string_view section,
                        std::optional<std::string_view> key, std::optional<std::string_view> value);
std::string GetProjectComment(std::string_view name);
bool SetProjectComment(std::string_view name, std::string_view comment);
std::string GetProjectTarget(std::string_view name);
bool SetProjectTarget(std::string_view name, std::string_view target);
std::string GetProjectCreated(std::string_view name);

// The creation text: product version, ": ", long date and time, " by ", user or noUser.
std::string MakeCreationText(std::string_view noUser = "NOBODY");

bool CreateProject(std::string_view name, std::string_view target, std::string_view comment);
bool DeleteProject(std::string_view name);
bool CopyProject(std::string_view source, std::string_view target);
bool RenameProject(std::string_view oldName, std::string_view newName);

}  // namespace core
