// The desktop's programs: opening a document with the program for its kind (xdg-open) and handing
// a file to the mail program (xdg-email), both started by argument vector.
#pragma once
#include <string>

namespace plat {

// Why a document could not be opened, in the classic shell's terms.
enum class ShellError {
  kNone,
  kFileNotFound,
  kPathNotFound,
  kNoAssociation,         // no opener program, or none for this kind of file
  kOutOfMemory,
  kSharingViolation,
  kAccessDenied,
  kAssociationIncomplete, // the program for the kind failed to start
  kLibraryNotFound,
  kBadProgramFile,
  kOther,                 // code holds the errno or the helper's exit status
};

struct ShellResult {
  ShellError error = ShellError::kNone;
  int code = 0;
};

// Opens a document with the desktop's program for it; workDir empty keeps the current folder.
// Only documents open: a file with an execute bit or a desktop entry (".desktop") is never
// handed on (kAccessDenied), since opening it would start a program.
ShellResult ShellOpen(const std::string& path, const std::string& workDir = {});

// Opens a web address (http or https only) in the desktop's browser; anything else, or an
// address with blanks or control characters, is refused (kAccessDenied) and not handed on.
ShellResult ShellOpenUrl(const std::string& url);

// Whether the desktop's mail helper is there (xdg-email on PATH).
bool MailAvailable();
// Opens a new mail with the file attached. The helper may read the file after this returns.
ShellResult SendMailWithAttachment(const std::string& path);

// Context help: the help viewer (xchm on PATH) shows a compiled help file at the topic mapped to
// a context number.
bool HelpViewerAvailable();
ShellResult ShowHelpContext(const std::string& helpFile, int context);

// How long the calls above wait for their helper before they leave it running; a helper that
// is still running then counts as success (it went on to run the program itself).
inline constexpr int kShellHelperWaitMs = 3000;

}  // namespace plat
