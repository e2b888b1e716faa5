// The configurators' road for project files not read whole: such a file is said once (the file
// and the reason), held against every write of the program, and written over or deleted only
// after the user agreed, its bytes then kept in a file of their own that the question names.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "busconfig/services.h"

namespace busconfig {

// A whole read of a project file. A name that leads to no file is missing; a file that is there
// but cannot be read has no bytes, a reason, and is held.
struct ProjectFile {
  std::string path;
  std::optional<std::string> data;
  bool missing = false;
  std::string why;  // why it was not read whole; empty when it was (or is missing)
  bool Unreadable() const { return !data && !missing; }
};
ProjectFile ReadProjectFile(const std::string& path);

// The line a box adds to name the file and the reason: "'<path>': <why>."
std::string FileLine(const std::string& path, std::string_view why);

// The files of one project that were not read whole, and the question before they are replaced.
class UnreadFiles {
 public:
  UnreadFiles() = default;
  // The files are released with the project that read them.
  ~UnreadFiles() { Clear(); }
  UnreadFiles(const UnreadFiles&) = delete;
  UnreadFiles& operator=(const UnreadFiles&) = delete;
  // The file is held with why; a file already listed adds a reason it does not give yet.
  void Add(const std::string& path, const std::string& why);
  bool Empty() const { return files_.empty(); }
  bool Has(const std::string& path) const;
  // The listed files among paths (all when paths is empty) as lines of a box.
  std::string Lines(const std::vector<std::string>& paths = {}) const;
  // Before a write replaces or deletes any of paths (all when empty): true when it may. A listed
  // file asks first (caption "Frage", the text of textKey, then each file, its reason and where
  // its bytes are kept); Yes keeps each file's bytes and releases it, No gives false.
  bool MayReplace(const Messages& messages, std::string_view textKey, const std::vector<std::string>& paths = {});
  void Clear();

 private:
  struct Entry {
    std::string path, why;
  };
  std::vector<Entry> files_;
};

// The key's text in an error box, followed by the file and the reason of the last failed write
// and, when given, what that failure left as it was.
void WriteErrorBox(const Messages& messages, std::string_view textKey, std::string_view after = {});
// The key's text in a notice box (caption "Hinweis"), followed by the file and why.
void FileNoticeBox(const Messages& messages, std::string_view textKey, const std::string& path, std::string_view why);
// The key's text in an error box, followed by the file and why it was not read whole.
void FileErrorBox(const Messages& messages, std::string_view textKey, const std::string& path, std::string_view why);

}  // namespace busconfig
