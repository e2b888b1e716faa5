// The library where the system makes no thread: it loads, stays silent and throws nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "access/kobalink.h"
#include "support/no_threads.h"

namespace {

TEST(Threads, LibraryLoadsAndStaysSilentWithoutThreads) {
  const int code = testsupport::InChildWithoutThreads([] {
    const std::string path = std::string(ZVK_PROGRAM_DIR) + "/" + kobalink::kLibraryFile;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return 1;
    auto connect = reinterpret_cast<kobalink::ConnectFn>(dlsym(lib, "Connect"));
    auto login = reinterpret_cast<kobalink::StartLoginFn>(dlsym(lib, "StartLogin"));
    auto transfer = reinterpret_cast<kobalink::FileTransferStartFn>(dlsym(lib, "FileTransferStart"));
    auto state = reinterpret_cast<kobalink::IntFn>(dlsym(lib, "RemoteCIState"));
    if (!connect || !login || !transfer || !state) return 2;
    // No reply could ever time out: the link does not open.
    if (connect(2, "TCPIP 127.8.0.99") != 3) return 3;
    if (login(0, 0, 4) != -1) return 4;
    if (transfer(0, "/tmp/kobalink-none", "B:\\X", 1) != 4) return 5;
    if (state() != 1) return 6;
    dlclose(lib);
    return 0;
  });
  EXPECT_EQ(code, 0) << "1 load, 2 exports, 3 connect, 4 login, 5 transfer, 6 state; above 128 a signal";
}

}  // namespace
