/*
 * Passes text to an installed sink or, with none set, to the message window; PrintF formats first
 * and then goes through Print.
 */
#include "make/output.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "jobs/jobs.h"

namespace make {
namespace {
std::mutex g_mutex;
OutputSink g_sink;
}  // namespace

void SetOutputSinkForTesting(OutputSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

void Print(std::string_view text, bool bold) {
  if (text.empty()) return;
  OutputSink sink;
  {
    std::lock_guard lock(g_mutex);
    // Copied under the lock and called outside it, so a sink may itself call Print without a
    // deadlock.
    sink = g_sink;
  }
  if (sink)
    sink(text, bold);
  else
    jobs::PostMessageWindowText(text, bold ? 1 : 0);
}

void PrintF(bool bold, const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Print(buf, bold);
}

}  // namespace make
