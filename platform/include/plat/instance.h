// The guard that keeps a second copy of a program from running for the same user: a lock file
// per program name in the user's runtime folder, which the kernel releases when the holder ends.
#pragma once
#include <string>

#include "plat/files.h"

namespace plat {

class SingleInstance {
 public:
  // True when this process now holds the program's lock; false while another copy runs.
  bool Claim(const std::string& program);
  bool Held() const { return lock_.Held(); }
  // $XDG_RUNTIME_DIR/<program>.lock, or the temporary folder with the user id in the name.
  static std::string LockPath(const std::string& program);

 private:
  FileLock lock_;
};

}  // namespace plat
