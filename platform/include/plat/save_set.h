// A save of several files that changes all of them or none: every file is checked and written
// beside its target before the first one is put in place, so a file that cannot be replaced stops
// the save before any write, and a failure while they are put in place puts back what was there.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plat/files.h"

namespace plat {

// One change of a profile file: a whole section replaced by lines, or one key set (a value) or
// deleted (no value).
struct ProfileEdit {
  std::string section;
  std::optional<std::vector<std::pair<std::string, std::string>>> lines;
  std::string key;
  std::optional<std::string> value;
};
// The profile file's text with the edits made in order, as the profile writer would write it;
// nullopt when the writer would refuse (a held file, one not read whole, a line that cannot be
// written), with the refusal recorded as the last write failure.
std::optional<std::string> ProfileTextWithEdits(const std::string& path, const std::vector<ProfileEdit>& edits);

class SaveSet {
 public:
  SaveSet();
  ~SaveSet();
  SaveSet(const SaveSet&) = delete;
  SaveSet& operator=(const SaveSet&) = delete;

  // The file's new bytes.
  void Write(const std::string& path, std::string data);
  // The file goes; one that is not there is what was wanted.
  void Remove(const std::string& path);
  // The profile file with its edits (its other lines as they are). False, and Commit refuses
  // with that failure, when the file may not be written.
  bool WriteProfile(const std::string& path, const std::vector<ProfileEdit>& edits);
  // A file already written beside its target (a long stream), put in place with the others.
  void Adopt(const std::string& path, std::unique_ptr<ReplacementFile> file);
  bool Empty() const { return files_.empty() && !refused_; }
  // Puts every file in place, in the order given. False with the failure recorded as the last
  // failed write (the file and the reason) and every file as it was before.
  bool Commit();

 private:
  bool PutInPlace();
  struct File {
    std::string path, data;
    bool remove = false;
    std::unique_ptr<ReplacementFile> ready;
  };
  std::vector<File> files_;
  std::optional<WriteFailure> refused_;
};

}  // namespace plat
