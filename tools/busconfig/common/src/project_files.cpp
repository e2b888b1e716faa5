/*
 * Reads project files whole and guards those that could not be read. The guard has two parts: the
 * platform's hold on a path, and the list in UnreadFiles that supplies the reasons for the boxes.
 * ReadProjectFile sets only the hold, Add sets both, and MayReplace or Clear ends them. A writer
 * calls MayReplace first and goes on only when it returns true.
 */
#include "busconfig/project_files.h"

#include <algorithm>

#include "core/write_failure.h"
#include "plat/files.h"
#include "plat/text.h"

namespace busconfig {

namespace {

// A box that names a file is not cut: the name and the reason are what it is for.
int FileBox(const Messages& messages, std::string_view captionKey, const std::string& text, int flags) {
  return messages.prompter.ShowBox(messages.texts.TextOf(captionKey), text, flags);
}

}  // namespace

ProjectFile ReadProjectFile(const std::string& path) {
  ProjectFile f;
  f.path = path;
  // file-io: ReadProjectFile
  plat::FileContent c = plat::ReadFileContent(path);
  if (c.data) {
    f.data = std::move(c.data);
  } else if (c.Missing()) {
    f.missing = true;
  } else {
    f.why = "it could not be read (" + plat::SystemErrorText(c.err) + ")";
    // The hold does not end with the returned struct; it lasts until ReleaseFile is called for
    // this path, which UnreadFiles does for the files it lists.
    plat::HoldFile(path, f.why);
  }
  return f;
}

std::string FileLine(const std::string& path, std::string_view why) {
  return "'" + plat::PathText(path) + "': " + std::string(why) + ".";
}

void UnreadFiles::Add(const std::string& path, const std::string& why) {
  // Paths are compared as plain text, so two spellings of one file make two entries.
  auto it = std::find_if(files_.begin(), files_.end(), [&](const Entry& e) { return e.path == path; });
  if (it == files_.end()) files_.push_back({path, why});
  else if (it->why.find(why) == std::string::npos) it->why += "; " + why;
  plat::HoldFile(path, why);
}

bool UnreadFiles::Has(const std::string& path) const {
  return std::any_of(files_.begin(), files_.end(), [&](const Entry& e) { return e.path == path; });
}

std::string UnreadFiles::Lines(const std::vector<std::string>& paths) const {
  std::string out;
  for (const Entry& e : files_) {
    if (!paths.empty() && std::find(paths.begin(), paths.end(), e.path) == paths.end()) continue;
    if (!out.empty()) out += "\n";
    out += FileLine(e.path, e.why);
  }
  return out;
}

bool UnreadFiles::MayReplace(const Messages& messages, std::string_view textKey, const std::vector<std::string>& paths) {
  // These pointers lead into files_, which must not change until the paths have been copied out
  // below.
  std::vector<Entry*> asked;
  for (Entry& e : files_)
    if (paths.empty() || std::find(paths.begin(), paths.end(), e.path) != paths.end()) asked.push_back(&e);
  // A file that is gone by now holds nothing to keep.
  asked.erase(std::remove_if(asked.begin(), asked.end(),
                             [](const Entry* e) { return !plat::HeldReason(e->path); }),
              asked.end());
  if (asked.empty()) return true;
  std::string text = messages.texts.TextOf(textKey) + "\n";
  for (const Entry* e : asked)
    text += "\n" + FileLine(e->path, e->why) + "\nThe file as it is now is kept as '" +
            plat::PathText(plat::KeptName(e->path)) + "'.";
  // Anything but Yes counts as a refusal and leaves holds and list as they were.
  if (FileBox(messages, "Frage", text, kMbYesNoQuestion) != kIdYes) return false;
  // The files are handled one by one. When one cannot be kept, those before it are already
  // released but stay listed, and the caller must not write.
  for (const Entry* e : asked) {
    // Cleared so that the box below shows the failure of this KeepOriginal and not an older one.
    plat::ClearLastWriteFailure();
    // file-io: UnreadFiles::MayReplace
    if (plat::KeepOriginal(e->path).empty()) {
      FileBox(messages, "Fehler", core::LastWriteFailureText(), kMbStop);
      return false;
    }
    // Released only once its bytes are kept, so a failure above leaves this file held.
    plat::ReleaseFile(e->path);
  }
  // The paths are copied because remove_if moves entries within files_, after which the pointers
  // in asked could lead to other entries.
  const std::vector<std::string> done = [&] {
    std::vector<std::string> p;
    for (const Entry* e : asked) p.push_back(e->path);
    return p;
  }();
  files_.erase(std::remove_if(files_.begin(), files_.end(),
                              [&](const Entry& e) { return std::find(done.begin(), done.end(), e.path) != done.end(); }),
               files_.end());
  return true;
}

void UnreadFiles::Clear() {
  for (const Entry& e : files_) plat::ReleaseFile(e.path);
  files_.clear();
}

void WriteErrorBox(const Messages& messages, std::string_view textKey, std::string_view after) {
  std::string text = messages.texts.TextOf(textKey);
  // The failure's text is fetched before the failure is marked as reported; without one, the box
  // shows just the key's text and after.
  const std::string failure = core::LastWriteFailureText();
  if (!failure.empty()) text += "\n\n" + failure;
  if (!after.empty()) text += "\n" + std::string(after);
  plat::MarkWriteFailureReported();
  FileBox(messages, "Fehler", text, kMbStop);
}

void FileNoticeBox(const Messages& messages, std::string_view textKey, const std::string& path, std::string_view why) {
  FileBox(messages, "Hinweis", messages.texts.TextOf(textKey) + "\n\n" + FileLine(path, why), kMbExclamation);
}

void FileErrorBox(const Messages& messages, std::string_view textKey, const std::string& path, std::string_view why) {
  FileBox(messages, "Fehler", messages.texts.TextOf(textKey) + "\n\n" + FileLine(path, why), kMbStop);
}

}  // namespace busconfig
