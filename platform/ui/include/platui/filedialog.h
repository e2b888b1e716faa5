// The common file dialogs (open, save, folder) in their classic form:
// a filter of "text|pattern|...||", a default extension, a start file and option flags. Tests
// install a handler that answers instead of a window.
#pragma once
#include <functional>
#include <string>

class QWidget;

namespace platui {

// Options of a file dialog.
inline constexpr unsigned kFdOverwritePrompt = 0x1, kFdHideReadOnly = 0x2, kFdNoChangeDir = 0x4,
                          kFdPathMustExist = 0x8, kFdFileMustExist = 0x10;

struct FileDialogRequest {
  enum Kind { kOpen, kSave, kFolder } kind = kOpen;
  std::string title;       // empty: the dialog's own title
  std::string filter;      // "All Files (*.*)|*.*||"; unused for folders
  std::string defaultExt;  // without the point: "txt"
  std::string initial;     // start file (open, save) or folder
  unsigned flags = 0;
  QWidget* owner = nullptr;
};

// Shows the dialog; false for Cancel, else path holds the chosen file or folder. The default
// extension is appended to a chosen name without one.
bool RunFileDialog(const FileDialogRequest& request, std::string& path);

using FileDialogHandler = std::function<bool(const FileDialogRequest& request, std::string& path)>;
// Replaces the dialog (an empty handler brings it back).
void SetFileDialogHandlerForTesting(FileDialogHandler handler);

// The classic filter as Qt's name filters: "All Files (*.*)|*.*||" gives "All Files (*.*) (*)"
// ("*.*" stands for every file, with or without a point).
std::string QtNameFilters(const std::string& classicFilter);

}  // namespace platui
