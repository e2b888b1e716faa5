// Named mutexes and events (one per name per process), ticks and sleeping.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

namespace plat {

// Starts f on a new thread held by t (which holds none); false, and nothing started, when the
// system cannot make a thread: no exception leaves a thread start.
template <class F>
bool StartThread(std::thread& t, F&& f) noexcept {
  try {
    t = std::thread(std::forward<F>(f));
    return true;
  } catch (...) {
    return false;
  }
}
// The same for a thread that nobody waits for.
template <class F>
bool StartDetachedThread(F&& f) noexcept {
  std::thread t;
  if (!StartThread(t, std::forward<F>(f))) return false;
  t.detach();
  return true;
}

// A named, recursive mutex: the same name gives the same mutex in the whole process.
class NamedMutex {
 public:
  explicit NamedMutex(std::string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  // false on time-out.
  bool Lock(std::chrono::milliseconds timeout);
  void Lock();
  void Unlock();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// A named event with manual or automatic reset.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initial = false, std::string_view name = {});
  ~Event();
  void Set();
  void Reset();
  // false on time-out.
  bool Wait(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Milliseconds since an arbitrary start (monotonic), like GetTickCount.
std::uint32_t GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(std::chrono::milliseconds ms);

}  // namespace plat
