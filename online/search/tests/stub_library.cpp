// A search library for the tests: the table is what the test puts into it, and the optional
// entries are there (the full build) or not (the plain one); the last configuration handed to
// it can be read back.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define STUB_API extern "C" __attribute__((visibility("default")))

namespace {
std::mutex g_m;
std::vector<unsigned char> g_table;
std::size_t g_recordSize = 178;
std::uint16_t g_changed = 0;
int g_starts = 0, g_stops = 0, g_clears = 0;
std::string g_lastSet;

std::uint16_t Copy(void* dest, std::uint16_t max, std::uint16_t* changed) {
  std::lock_guard<std::mutex> l(g_m);
  const std::size_t n = std::min<std::size_t>(max, g_table.size() / g_recordSize);
  if (n) std::memcpy(dest, g_table.data(), n * g_recordSize);
  *changed = g_changed;
  g_changed = 0;
  return static_cast<std::uint16_t>(n);
}
}  // namespace

STUB_API void SearchStart() { ++g_starts; }
STUB_API void SearchStop() { ++g_stops; }
STUB_API void SearchClear() {
  std::lock_guard<std::mutex> l(g_m);
  ++g_clears;
  g_table.clear();
  g_changed = 1;
}
STUB_API std::uint16_t SearchInfoCopy(void* dest, std::uint16_t max, std::uint16_t* changed) {
  return Copy(dest, max, changed);
}
#ifdef STUB_FULL
STUB_API std::uint16_t SearchInfoCopyV7(void* dest, std::uint16_t max, std::uint16_t* changed) {
  return Copy(dest, max, changed);
}
STUB_API int SetIPAddress(const char* mac, const char* ip, const char* mask) {
  std::lock_guard<std::mutex> l(g_m);
  g_lastSet = std::string(mac) + "|" + ip + "|" + mask;
  return 1;
}
#endif

// The test's side.
STUB_API void StubSetTable(const void* records, std::size_t count, std::size_t recordSize) {
  std::lock_guard<std::mutex> l(g_m);
  g_recordSize = recordSize;
  g_table.assign(static_cast<const unsigned char*>(records), static_cast<const unsigned char*>(records) + count * recordSize);
  g_changed = 1;
}
STUB_API const char* StubLastSet() { return g_lastSet.c_str(); }
STUB_API int StubCount(int which) { return which == 0 ? g_starts : which == 1 ? g_stops : g_clears; }
