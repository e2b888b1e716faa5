// The library where the system makes no thread at load: it stays loaded and silent, its table
// works (empty), and nothing escapes the load.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "search/nesklar.h"
#include "support/low_ports.h"
#include "support/no_threads.h"

namespace {

TEST(Threads, LoadWithoutThreadsStaysLoadedAndSilent) {
  const std::string refused = testsupport::LowPortRefused(990);
  if (!refused.empty()) GTEST_SKIP() << refused << "; without it no thread is tried";
  // The checks run in a child process, and each failing step returns its own number, which becomes
  // code here.
  const int code = testsupport::InChildWithoutThreads([] {
    const std::string path = std::string(ZVK_PROGRAM_DIR) + "/Nesklar.so";
    // RTLD_NOW resolves the library's functions at load, so an unresolved one shows up here as
    // code 1 and not as a crash in a later call.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return 1;
    using CopyFn = std::uint16_t (*)(void*, std::uint16_t, std::uint16_t*);
    using VoidFn = void (*)();
    using ErrorFn = const char* (*)();
    auto copy = reinterpret_cast<CopyFn>(dlsym(lib, "SearchInfoCopy"));
    auto start = reinterpret_cast<VoidFn>(dlsym(lib, "SearchStart"));
    auto stop = reinterpret_cast<VoidFn>(dlsym(lib, "SearchStop"));
    auto clear = reinterpret_cast<VoidFn>(dlsym(lib, "SearchClear"));
    auto error = reinterpret_cast<ErrorFn>(dlsym(lib, "SearchErrorForTesting"));
    if (!copy || !start || !stop || !clear || !error) return 2;
    if (std::strstr(error(), "receive") == nullptr) return 3;  // the receive thread was what failed
    std::vector<char> table(100 * 178);
    std::uint16_t changed = 0;
    // The first copy after the load reports a change even though the table is empty.
    if (copy(table.data(), 100, &changed) != 0 || changed != 1) return 4;
    // These calls return nothing to check. They only have to come back without a receive thread; a
    // crash in one would show as a code above 128.
    start();
    clear();
    stop();
    if (copy(table.data(), 100, &changed) != 0) return 5;
    dlclose(lib);
    return 0;
  });
  EXPECT_EQ(code, 0) << "1 load, 2 exports, 3 error text, 4 and 5 table; above 128 a signal";
}

}  // namespace
