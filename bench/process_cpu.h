// CPU time of the whole process, every thread (the make, the compiler and the download run on
// threads of their own), so that a figure can be told apart from time spent waiting for a busy
// machine.
#pragma once
#include <sys/resource.h>

namespace bench {

inline double ProcessCpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

}  // namespace bench
