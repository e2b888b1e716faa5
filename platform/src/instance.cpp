/*
 * Claims a lock on a file named after the program, so a second process can tell that one already
 * runs.
 */
#include "plat/instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace plat {

std::string SingleInstance::LockPath(const std::string& program) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime != nullptr && *runtime != '\0' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
    return std::string(runtime) + "/" + program + ".lock";
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // /tmp is shared between users, so the user id keeps their lock files apart.
  return dir + "/" + program + "-" + std::to_string(::getuid()) + ".lock";
}

bool SingleInstance::Claim(const std::string& program) {
  if (lock_.Held()) return true;
  return lock_.TryLock(LockPath(program));
}

}  // namespace plat
