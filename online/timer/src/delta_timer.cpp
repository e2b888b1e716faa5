/*
 * Keeps pending timers in a linked list ordered by expiry, where each delta_ is the wait in
 * milliseconds after the entry before it, so a tick changes only the front of the list. Starting a
 * timer inserts it; Tick, called by the ticker thread or directly, takes off what is due and
 * delivers it. The service's mutex guards the list, base_ and the timers' fields. Delivery works
 * from copies after the mutex is released, so an expiry can still arrive after its timer was
 * stopped or destroyed.
 */
#include "timer/delta_timer.h"

#include <chrono>
#include <vector>

namespace {
constexpr const char* kMutexName = "ZVKXKJDTimerMutex";
constexpr const char* kMessageName = "ZVKXKJDTimerWindowMsg";
constexpr std::uint32_t kTickMs = 55;
// A longer gap means the clock jumped or the process stalled; firing the whole backlog at once
// would flood the windows, so such a gap counts as 1 ms.
constexpr std::uint32_t kMaxGapMs = 500;

struct Expiry {
  plat::ThreadId thread;
  plat::HWND window;
  std::uintptr_t value;
  CDeltaTimer::Callback callback;
};

// The first target set wins: thread, then window, then callback. A message for a window that no
// longer exists is dropped.
void Deliver(const Expiry& e, unsigned message) {
  if (e.thread != 0) {
    plat::PostThreadMessage(e.thread, message, e.value, 0);
  } else if (e.window != 0) {
    if (plat::IsWindow(e.window)) plat::PostMessage(e.window, message, e.value, 0);
  } else if (e.callback != nullptr) {
    e.callback(e.value);
  }
}
}  // namespace

DeltaTimerService::DeltaTimerService()
    : mutex_(kMutexName), base_(plat::GetTickCount()), message_(plat::RegisterWindowMessage(kMessageName)),
      tickerStop_(true, false) {}

// The ticker thread uses this object, and destroying a std::thread that is still joinable would
// end the process.
DeltaTimerService::~DeltaTimerService() { StopTicker(); }

DeltaTimerService& DeltaTimerService::Instance() {
  static DeltaTimerService service;
  return service;
}

void DeltaTimerService::ResetBase(std::uint32_t tickCount) {
  mutex_.Lock();
  base_ = tickCount;
  mutex_.Unlock();
}

// The caller holds the mutex. The interval counts from base_, the last tick, and the entry behind
// the new one gives up what the new one takes. With deltas 100 and 50, inserting 120 leaves 20
// after the first entry, so the list becomes 100, 20, 30.
void DeltaTimerService::Insert(CDeltaTimer* t) {
  std::uint32_t r = t->interval_;
  CDeltaTimer** link = &head_;
  if (head_ != nullptr && head_->delta_ >= r) {
    head_->delta_ -= r;
  } else {
    while (*link != nullptr && (*link)->delta_ <= r) {
      r -= (*link)->delta_;
      link = &(*link)->next_;
    }
    if (*link != nullptr) (*link)->delta_ -= r;
  }
  t->next_ = *link;
  *link = t;
  t->delta_ = r;
  t->flags_ |= CDeltaTimer::kQueued;
}

bool DeltaTimerService::Unlink(CDeltaTimer* t) {
  for (CDeltaTimer** link = &head_; *link != nullptr; link = &(*link)->next_) {
    if (*link == t) {
      *link = t->next_;
      // The successor takes over the removed wait, so its expiry does not move: taking 20 out of
      // 100, 20, 30 leaves 100, 50.
      if (t->next_ != nullptr) t->next_->delta_ += t->delta_;
      t->next_ = nullptr;
      t->delta_ = 0;
      t->flags_ &= ~CDeltaTimer::kQueued;
      return true;
    }
  }
  return false;
}

void DeltaTimerService::Tick(std::uint32_t tickCount) {
  std::vector<Expiry> fired;
  mutex_.Lock();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32.
  std::uint32_t elapsed = tickCount - base_;
  if (elapsed == 0) {
    mutex_.Unlock();
    return;
  }
  if (elapsed > kMaxGapMs) elapsed = 1;
  base_ = tickCount;
  // With deltas 20, 30, 40 and 55 ms elapsed, the first two fire, 5 ms remain, and the third drops
  // to 35.
  while (head_ != nullptr) {
    CDeltaTimer* t = head_;
    if (t->delta_ > elapsed) {
      t->delta_ -= elapsed;
      break;
    }
    elapsed -= t->delta_;
    head_ = t->next_;
    t->next_ = nullptr;
    t->delta_ = 0;
    t->flags_ = (t->flags_ & ~CDeltaTimer::kQueued) | CDeltaTimer::kFired;
    // Copies: the owner may destroy or restart the timer as soon as the mutex is free.
    fired.push_back({t->thread_, t->window_, t->value_, t->callback_});
  }
  mutex_.Unlock();
  for (const Expiry& e : fired) Deliver(e, message_);
}

bool DeltaTimerService::StartTicker() {
  if (tickerRun_.exchange(true)) return true;
  // Time that passed while no ticker ran must not count against queued timers, and an earlier
  // StopTicker may have left the stop event set, which would end the new thread at once.
  ResetBase(plat::GetTickCount());
  tickerStop_.Reset();
  if (plat::StartThread(ticker_, [this] {
        while (!tickerStop_.Wait(std::chrono::milliseconds(kTickMs))) Tick(plat::GetTickCount());
      }))
    return true;
  tickerRun_ = false;
  return false;
}

void DeltaTimerService::StopTicker() {
  if (!tickerRun_.exchange(false)) return;
  tickerStop_.Set();
  // Waits for a tick in progress, callbacks included, so a callback on the ticker thread must not
  // call this.
  if (ticker_.joinable()) ticker_.join();
}

std::size_t DeltaTimerService::QueuedCount() {
  mutex_.Lock();
  std::size_t n = 0;
  for (CDeltaTimer* t = head_; t != nullptr; t = t->next_) ++n;
  mutex_.Unlock();
  return n;
}

CDeltaTimer::CDeltaTimer(DeltaTimerService* service)
    : service_(service != nullptr ? service : &DeltaTimerService::Instance()) {}

// Unlinks the timer so the list keeps no pointer to it; the service must therefore outlive its
// timers.
CDeltaTimer::~CDeltaTimer() { Stop(); }

unsigned CDeltaTimer::TimerMessage() { return DeltaTimerService::Instance().TimerMessage(); }

int CDeltaTimer::Start() {
  service_->mutex_.Lock();
  if (flags_ & kQueued) {
    service_->mutex_.Unlock();
    return 0;
  }
  flags_ &= ~kFired;
  if (interval_ > 0) {
    service_->Insert(this);
    service_->mutex_.Unlock();
    return 1;
  }
  // An interval of 0 never enters the list: it is delivered here, on the caller's thread, once the
  // mutex is free.
  flags_ |= kFired;
  Expiry e{thread_, window_, value_, callback_};
  service_->mutex_.Unlock();
  Deliver(e, service_->message_);
  return 0;
}

int CDeltaTimer::Stop() {
  service_->mutex_.Lock();
  int r = (flags_ & kQueued) && service_->Unlink(this) ? 1 : 0;
  service_->mutex_.Unlock();
  return r;
}

void CDeltaTimer::StartForWindow(std::uint32_t intervalMs, plat::HWND window, std::uintptr_t value) {
  Stop();
  // The timer is off the list by now, so its interval can change without upsetting other deltas.
  // Clearing thread_ matters because Deliver would prefer one left from an earlier start.
  service_->mutex_.Lock();
  flags_ &= ~kFired;
  interval_ = intervalMs;
  window_ = window;
  thread_ = 0;
  value_ = value;
  callback_ = nullptr;
  service_->mutex_.Unlock();
  Start();
}

void CDeltaTimer::StartForThreadForTesting(std::uint32_t intervalMs, plat::ThreadId thread, std::uintptr_t value) {
  Stop();
  service_->mutex_.Lock();
  flags_ &= ~kFired;
  interval_ = intervalMs;
  window_ = 0;
  thread_ = thread;
  value_ = value;
  callback_ = nullptr;
  service_->mutex_.Unlock();
  Start();
}

// The callback runs on the thread that ticks, or on the caller's before this returns when
// intervalMs is 0.
void CDeltaTimer::StartWithCallback(std::uint32_t intervalMs, Callback callback, std::uintptr_t value) {
  Stop();
  service_->mutex_.Lock();
  flags_ &= ~kFired;
  interval_ = intervalMs;
  window_ = 0;
  thread_ = 0;
  value_ = value;
  callback_ = callback;
  service_->mutex_.Unlock();
  Start();
}

bool DeltaTimerStart() { return DeltaTimerService::Instance().StartTicker(); }
void DeltaTimerStop() { DeltaTimerService::Instance().StopTicker(); }
void DeltaTimerTickNow() { DeltaTimerService::Instance().Tick(plat::GetTickCount()); }
