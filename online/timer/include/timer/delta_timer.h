// The software timer service: any number of one-shot timers in one delta list per module,
// ticked every 55 ms. An expired timer posts ZVKXKJDTimerWindowMsg to its thread or window,
// or calls its callback.
#pragma once
#include <cstdint>
#include <memory>
#include <thread>
#include <atomic>

#include "plat/messages.h"
#include "plat/sync.h"

class CDeltaTimer;

// One delta list with its tick base. Each module has its own (DeltaTimerService::Instance());
// tests make private ones and tick them with their own clock.
class DeltaTimerService {
 public:
  DeltaTimerService();
  ~DeltaTimerService();
  DeltaTimerService(const DeltaTimerService&) = delete;
  DeltaTimerService& operator=(const DeltaTimerService&) = delete;

  // The module's own service, created on first use.
  static DeltaTimerService& Instance();

  unsigned TimerMessage() const { return message_; }
  // Sets the tick base without ticking (the service counts time from here).
  void ResetBase(std::uint32_t tickCount);
  // Advances the list to tickCount; expired timers fire after the list mutex is released, so a
  // callback may take other locks whose holders start or stop timers.
  void Tick(std::uint32_t tickCount);

  // The 55 ms ticker. Linux has no thread timers, so a thread of the service ticks; false when
  // that thread cannot be made (started again later, it may be).
  bool StartTicker();
  void StopTicker();

  // Timers queued now (for tests and leak checks).
  std::size_t QueuedCount();

 private:
  friend class CDeltaTimer;
  void Insert(CDeltaTimer* t);
  bool Unlink(CDeltaTimer* t);

  plat::NamedMutex mutex_;
  CDeltaTimer* head_ = nullptr;
  std::uint32_t base_ = 0;
  unsigned message_ = 0;
  std::atomic<bool> tickerRun_{false};
  std::thread ticker_;
  plat::Event tickerStop_;
};

class CDeltaTimer {
 public:
  using Callback = void (*)(std::uintptr_t value);

  explicit CDeltaTimer(DeltaTimerService* service = nullptr);
  ~CDeltaTimer();
  CDeltaTimer(const CDeltaTimer&) = delete;
  CDeltaTimer& operator=(const CDeltaTimer&) = delete;

  static unsigned TimerMessage();

  // 0 when already queued; otherwise 1 when queued, 0 when an interval of 0 fired it at once.
  int Start();
  // 0 when not queued; otherwise 1 after unlinking it.
  int Stop();
  void StartForWindow(std::uint32_t intervalMs, plat::HWND window, std::uintptr_t value);
  // The ticks go to a thread's queue, without a window.
  void StartForThreadForTesting(std::uint32_t intervalMs, plat::ThreadId thread, std::uintptr_t value);
  void StartWithCallback(std::uint32_t intervalMs, Callback callback, std::uintptr_t value);

  bool IsQueuedForTesting() const { return (flags_ & kQueued) != 0; }
  bool HasFiredForTesting() const { return (flags_ & kFired) != 0; }

 private:
  friend class DeltaTimerService;
  static constexpr unsigned kQueued = 1;
  static constexpr unsigned kFired = 2;

  CDeltaTimer* next_ = nullptr;
  std::uint32_t delta_ = 0;
  unsigned flags_ = 0;
  std::uint32_t interval_ = 0;
  plat::HWND window_ = 0;
  plat::ThreadId thread_ = 0;
  std::uintptr_t value_ = 0;
  Callback callback_ = nullptr;
  DeltaTimerService* service_;
};

// The module's service, as ZVK's start-up and worker threads call it.
bool DeltaTimerStart();
void DeltaTimerStop();
void DeltaTimerTickNow();
