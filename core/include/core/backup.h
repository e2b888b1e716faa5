// Project backup archives (zip) and their restore.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Writes every file of the project folder (not the lock file, no folders) into the archive.
bool BackupProject(std::string_view name, const std::string& archive);

// Unpacks an archive that holds a project into the new project folder "name" of the projects
// folder. Entries must be relative paths of plain names, the project file in any folder of them
// (kept below the new folder); links, names equal without regard to case and oversized entries
// are refused. The files go into a fresh folder first and it takes the project's name only when
// everything was unpacked. An existing project of that name is replaced only then. An archive that
// cannot be opened fails without a message; the caller reports it, with why ("archive: reason.")
// when it asks for it. Other failures are said in the message window, the file and why.
bool UnpackProjectArchive(std::string_view name, const std::string& archive, bool replaceExisting,
                          std::string* why = nullptr);

// General-purpose bit 11 of a zip entry: its name is UTF-8 (without it, code page 437).
inline constexpr unsigned long kZipUtf8Name = 1ul << 11;
// Whether the bytes are UTF-8 text.
bool IsUtf8Text(std::string_view s);

// Opens a new entry of an open minizip archive for the file at path: its DOS date and time,
// deflated at zlib's level (-1: the default), no extra field or comment. A name outside ASCII is
// stored in UTF-8 with bit 11 set.
bool OpenArchiveEntry(void* archive, const std::string& entryName, const std::string& path, int level = -1);

// raw: the caller writes deflated data and closes the entry with zipCloseFileInZipRaw.
bool OpenArchiveEntry(void* archive, const std::string& entryName, const std::string& path, int level, bool raw);

// Stores one file of an open minizip archive under its bare name, with its DOS date and time,
// deflated. A file that cannot be opened is stored empty and counts as stored; one that opens but
// cannot be read is a failure (an error box says so).
bool AddFileToArchive(void* archive, const std::string& path, int level = -1);

// The same for a file stored again and again with small changes (the run file after each make):
// it is deflated in pieces cut by its content, and the pieces the last such call deflated are
// used again where they come back.
bool AddChangingFileToArchive(void* archive, const std::string& path, int level);

// The packed project archive of a project file named Project.ZQ4: the transfer files of its download
// list, the allocation list and Project.ini with the settings the controller's copy needs. Its
// comment ("name, version") is written only when every file went in; true then.
bool WritePackedProject(const std::string& projectFile, const std::string& archivePath);

// Makes the project "name" of the current projects folder from an uploaded old-format file with
// the packer and Migrel of the program folder; 1 when Migrel made it.
int ConvertUploadedV3Project(std::string_view name, const std::string& savFile);

// The restore dialog: the user's choice of project name; false for Cancel.
class RestoreDialog {
 public:
  virtual ~RestoreDialog() = default;
  virtual bool AskProjectName(std::string& name) = 0;
};

// Restores an archive under a name the dialog gives and opens the project.
bool RestoreBackup(std::string_view proposedName, const std::string& archive, RestoreDialog& dlg);

}  // namespace core
