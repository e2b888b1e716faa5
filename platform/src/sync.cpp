/*
 * Provides mutexes and events that can be shared by name within the process, plus tick counters
 * and a sleep. Objects built with the same non-empty name while one is still alive share a single
 * Impl; an empty name always gives a private one.
 */
#include "plat/sync.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

namespace {
// Named objects live as long as someone holds them; the registry only keeps weak references.
template <class T>
std::shared_ptr<T> Named(std::string_view name, std::map<std::string, std::weak_ptr<T>>& reg, std::mutex& m) {
  if (name.empty()) return std::make_shared<T>();
  std::lock_guard<std::mutex> g(m);
  auto& slot = reg[std::string(name)];
  // An expired slot stays in the map and is refilled below, so a name starts afresh once its last
  // holder is gone.
  if (auto p = slot.lock()) return p;
  auto p = std::make_shared<T>();
  slot = p;
  return p;
}
}  // namespace

struct NamedMutex::Impl {
  // Recursive: the owning thread may lock again, and must unlock as many times.
  std::recursive_timed_mutex m;
};

NamedMutex::NamedMutex(std::string_view name) {
  static std::mutex regLock;
  static std::map<std::string, std::weak_ptr<Impl>> reg;
  impl_ = Named<Impl>(name, reg, regLock);
}
NamedMutex::~NamedMutex() = default;
bool NamedMutex::Lock(std::chrono::milliseconds timeout) { return impl_->m.try_lock_for(timeout); }
void NamedMutex::Lock() { impl_->m.lock(); }
void NamedMutex::Unlock() { impl_->m.unlock(); }

struct Event::Impl {
  std::mutex m;
  std::condition_variable cv;
  bool manual = false;
  bool set = false;
};

Event::Event(bool manualReset, bool initial, std::string_view name) {
  static std::mutex regLock;
  static std::map<std::string, std::weak_ptr<Impl>> reg;
  bool fresh = false;
  if (name.empty()) {
    impl_ = std::make_shared<Impl>();
    fresh = true;
  } else {
    std::lock_guard<std::mutex> g(regLock);
    auto& slot = reg[std::string(name)];
    impl_ = slot.lock();
    if (!impl_) {
      impl_ = std::make_shared<Impl>();
      slot = impl_;
      fresh = true;
    }
  }
  // Opening an existing event ignores manualReset and initial; the first creator's settings stay.
  if (fresh) {
    impl_->manual = manualReset;
    impl_->set = initial;
  }
}
Event::~Event() = default;

void Event::Set() {
  {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->set = true;
  }
  // A manual event stays set, so all waiters can pass; otherwise the first one through clears the
  // flag and waking more would be useless. Sets made before anyone waits merge into one.
  if (impl_->manual)
    impl_->cv.notify_all();
  else
    impl_->cv.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->set = false;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> l(impl_->m);
  // The predicate handles spurious wake-ups and returns at once if the event is already set.
  if (!impl_->cv.wait_for(l, timeout, [&] { return impl_->set; })) return false;
  if (!impl_->manual) impl_->set = false;
  return true;
}

std::uint64_t GetTickCount64() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days; compare times by unsigned
// subtraction.
std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(GetTickCount64()); }
void Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

}  // namespace plat
