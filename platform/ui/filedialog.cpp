/*
 * Runs the open, save and folder dialogs, or a test handler in their place. RunFileDialog asks the
 * handler first; otherwise it translates the request into QFileDialog settings and writes the path
 * only when the user accepts. Filters come in the classic form with bars and are rewritten by
 * QtNameFilters.
 */
#include "platui/filedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <mutex>
#include "platui/ansi.h"

namespace platui {

namespace {

std::mutex g_mutex;
FileDialogHandler g_handler;

}  // namespace

void SetFileDialogHandlerForTesting(FileDialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

// Reads pairs of text and patterns: "Text|*.txt;*.log|All|*.*||" becomes "Text (*.txt *.log);;All
// (*)". An empty text, as at the closing double bar, or a text without a bar ends the list.
std::string QtNameFilters(const std::string& classic) {
  std::string out;
  std::size_t pos = 0;
  while (pos < classic.size()) {
    const std::size_t bar1 = classic.find('|', pos);
    if (bar1 == std::string::npos || bar1 == pos) break;
    std::size_t bar2 = classic.find('|', bar1 + 1);
    if (bar2 == std::string::npos) bar2 = classic.size();
    const std::string text = classic.substr(pos, bar1 - pos);
    std::string patterns = classic.substr(bar1 + 1, bar2 - bar1 - 1);
    std::string qtPatterns;
    std::size_t p = 0;
    while (p <= patterns.size()) {
      std::size_t semi = patterns.find(';', p);
      if (semi == std::string::npos) semi = patterns.size();
      std::string one = patterns.substr(p, semi - p);
      // For Qt "*.*" would demand a dot in the name, while the classic pattern means every file.
      if (one == "*.*") one = "*";
      if (!one.empty()) qtPatterns += (qtPatterns.empty() ? "" : " ") + one;
      p = semi + 1;
    }
    if (!out.empty()) out += ";;";
    out += text + " (" + qtPatterns + ")";
    pos = bar2 + 1;
  }
  return out;
}

bool RunFileDialog(const FileDialogRequest& r, std::string& path) {
  FileDialogHandler handler;
  {
    // The handler is copied under the lock and called after its release, so it may itself set
    // another handler without a deadlock.
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  if (handler) return handler(r, path);

  QFileDialog dlg(r.owner, platui::AnsiToQString(r.title));
  if (r.kind == FileDialogRequest::kFolder) {
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    dlg.setDirectory(platui::PathToQString(r.initial));
  } else {
    dlg.setAcceptMode(r.kind == FileDialogRequest::kSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.kind == FileDialogRequest::kOpen && (r.flags & kFdFileMustExist) ? QFileDialog::ExistingFile
                                                                                       : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the option is the reverse of the flag.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(r.flags & kFdOverwritePrompt));
    dlg.setNameFilters(platui::AnsiToQString(QtNameFilters(r.filter)).split(";;", Qt::SkipEmptyParts));
    if (!r.defaultExt.empty()) dlg.setDefaultSuffix(platui::AnsiToQString(r.defaultExt));
    if (!r.initial.empty()) {
      // The initial path is split: its folder is opened and its last part is preselected as the
      // file name.
      QFileInfo fi(platui::PathToQString(r.initial));
      dlg.setDirectory(fi.absolutePath());
      dlg.selectFile(fi.fileName());
    }
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  path = platui::QStringToPath(dlg.selectedFiles().front());
  return true;
}

}  // namespace platui
