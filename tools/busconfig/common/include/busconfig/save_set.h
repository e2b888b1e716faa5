// A save of several files that changes all of them or none: every file is checked and written
// beside its target before the first one is put in place, so a file that cannot be replaced stops
// the save before any write, and a failure while they are put in place puts back what was there.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "busconfig/services.h"

namespace busconfig {

class SaveSet {
 public:
  // The file's new bytes.
  void Write(const std::string& path, std::string data);
  // The file goes; one that is not there is what was wanted.
  void Remove(const std::string& path);
  bool Empty() const { return files_.empty(); }
  // Puts every file in place, in the order given. False with the failure recorded as the last
  // failed write (the file and the reason) and every file as it was before.
  bool Commit();

 private:
  struct File {
    std::string path, data;
    bool remove = false;
  };
  std::vector<File> files_;
};

// The key's text in an error box after a save set that failed: the file and the reason, and that
// none of the save's files changed.
void SaveErrorBox(const Messages& messages, std::string_view textKey);

}  // namespace busconfig
