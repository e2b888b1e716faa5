/*
 * Gives the threads of a process message queues, window targets, timers, atoms and registered
 * message names. A thread gets its queue on first use. Posted messages wait there until the thread
 * pumps, while a message sent to another thread's window is run by the owner, which hands the
 * result back to the blocked sender. One detached thread turns due timers into WM_TIMER posts.
 * Window procedures, timer procedures and hooks run with the locks of this code released, so they
 * may call back into it.
 */
#include "plat/messages.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plat/sync.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

struct Queue;

// A SendMessage from another thread: the owner runs it and wakes the sender's queue.
struct SentItem {
  Message msg;
  // The result and done below are guarded by this queue's lock, not the owner's, because the
  // sender waits on its own queue.
  std::shared_ptr<Queue> sender;
  LRESULT result = 0;
  bool done = false;
};

struct Queue {
  ThreadId id = 0;
  // Guards the fields below; id is set before the queue is published and stays fixed.
  std::mutex m;
  std::condition_variable cv;
  std::deque<Message> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  // A flag and not a queued message, so several quit requests before the next take merge into one.
  bool quit = false;
  // Set once by ThreadEnded. Whoever still holds a pointer to the queue sees it under the lock and
  // adds nothing more.
  bool dead = false;
  std::function<void()> wake;
  std::function<void()> pump;
};

struct Window {
  ThreadId owner = 0;
  // Shared, so a copy taken by FindWindow keeps the procedure alive even when the window is
  // destroyed while it runs.
  std::shared_ptr<WindowProc> proc;
};

// Timers are keyed by their window, or for thread timers by their thread (high bit set).
using TimerKey = std::pair<std::uint64_t, unsigned>;
TimerKey KeyOf(HWND hwnd, ThreadId thread, unsigned id) {
  // Thread 5 becomes 0x10000000005, apart from the window handles counted up from 0x10000. For a
  // window timer the thread plays no part in the key.
  return {hwnd ? std::uint64_t(hwnd) : (std::uint64_t(1) << 40) | thread, id};
}

struct Timer {
  HWND hwnd = 0;
  // Zero for window timers; their target queue is looked up through the window at each firing.
  ThreadId thread = 0;
  unsigned id = 0;
  std::chrono::milliseconds interval{0};
  Clock::time_point due;
  std::shared_ptr<TimerProc> proc;
  bool pending = false;  // a WM_TIMER of this timer waits in a queue
};

struct AtomEntry {
  std::string text;
  // Zero marks a free slot.
  unsigned refs = 0;
};

constexpr Atom kAtomBase = 0xC000;
// 0x10000 - 0xC000 gives 0x4000 slots, so slot i holds atom 0xC000 + i.
constexpr std::size_t kAtomSlots = 0x10000 - kAtomBase;
constexpr std::size_t kAtomMaxText = 255;

struct State {
  std::mutex m;  // queues and windows
  std::map<ThreadId, std::shared_ptr<Queue>> queues;
  std::unordered_map<HWND, Window> windows;
  ThreadId nextThread = 1;
  HWND nextHwnd = 0x10000;

  std::mutex atomLock;
  std::vector<AtomEntry> atoms = std::vector<AtomEntry>(kAtomSlots);
  std::unordered_map<std::string, Atom> atomByText;
  std::size_t atomNext = 0;

  std::mutex regLock;
  std::map<std::string, unsigned> registered;
  unsigned nextRegistered = 0xC000;

  std::mutex timerLock;
  std::condition_variable timerCv;
  std::map<TimerKey, Timer> timers;
  unsigned nextThreadTimerId = 1;
  bool timerThreadStarted = false;
};

// Never destroyed: threads may still post while the process exits.
State& S() {
  static State* s = new State;
  return *s;
}

void ThreadEnded(const std::shared_ptr<Queue>& q);

// Its destructor runs when the thread exits, which is what retires the queue; a thread that never
// asked for one has nothing to clean up.
struct ThreadSlot {
  std::shared_ptr<Queue> q;
  ~ThreadSlot() {
    if (q) ThreadEnded(q);
  }
};
thread_local ThreadSlot tls;

// Takes the state lock on a thread's first call, so it must not be called with that lock held.
std::shared_ptr<Queue> MyQueue() {
  if (!tls.q) {
    auto q = std::make_shared<Queue>();
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    q->id = s.nextThread++;
    s.queues[q->id] = q;
    tls.q = q;
  }
  return tls.q;
}

std::shared_ptr<Queue> FindQueue(ThreadId id) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.m);
  auto it = s.queues.find(id);
  return it == s.queues.end() ? nullptr : it->second;
}

bool FindWindow(HWND hwnd, Window& out) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.m);
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end()) return false;
  out = it->second;
  return true;
}

std::shared_ptr<Queue> OwnerQueue(HWND hwnd) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.m);
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end()) return nullptr;
  auto q = s.queues.find(it->second.owner);
  return q == s.queues.end() ? nullptr : q->second;
}

// Changes a live queue under its lock, then wakes its thread; false when the thread has ended.
template <typename Change>
bool ChangeAndWake(const std::shared_ptr<Queue>& q, Change change) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> g(q->m);
    if (q->dead) return false;
    change(*q);
    wake = q->wake;
  }
  q->cv.notify_all();
  // The hook is a copy called after unlocking, on the thread that made the change, so it may
  // itself use the queue.
  if (wake) wake();
  return true;
}

bool PostToQueue(const std::shared_ptr<Queue>& q, const Message& msg) {
  return ChangeAndWake(q, [&](Queue& x) { x.posted.push_back(msg); });
}

void Complete(const std::shared_ptr<SentItem>& item, LRESULT result) {
  {
    std::lock_guard<std::mutex> g(item->sender->m);
    item->result = result;
    item->done = true;
  }
  item->sender->cv.notify_all();
}

void HandleSent(const std::shared_ptr<SentItem>& item) {
  Window w;
  LRESULT r = 0;
  // A window destroyed since the send leaves the result at 0; the item is completed regardless, or
  // its sender would stay blocked.
  if (FindWindow(item->msg.hwnd, w) && w.proc && *w.proc) r = (*w.proc)(item->msg);
  Complete(item, r);
}

// Runs the first sent message of a queue whose lock `l` holds; the procedure runs unlocked.
void HandleFirstSent(Queue& q, std::unique_lock<std::mutex>& l) {
  auto item = q.sent.front();
  q.sent.pop_front();
  // The lock is dropped during the procedure, so the queue may have changed on return and callers
  // must look at it afresh.
  l.unlock();
  HandleSent(item);
  l.lock();
}

void KillTimersWhere(bool (*match)(const Timer&, std::uint64_t), std::uint64_t v) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.timerLock);
  for (auto it = s.timers.begin(); it != s.timers.end();) {
    if (match(it->second, v))
      it = s.timers.erase(it);
    else
      ++it;
  }
}

void ThreadEnded(const std::shared_ptr<Queue>& q) {
  State& s = S();
  {
    // Leaving the tables comes first, so new lookups fail before the queue is marked dead. The
    // state lock is released before the timer and queue locks are taken.
    std::lock_guard<std::mutex> g(s.m);
    s.queues.erase(q->id);
    for (auto it = s.windows.begin(); it != s.windows.end();) {
      if (it->second.owner == q->id)
        it = s.windows.erase(it);
      else
        ++it;
    }
  }
  // Matches thread timers only, since window timers store thread 0.
  KillTimersWhere([](const Timer& t, std::uint64_t id) { return t.thread == id; }, q->id);
  std::deque<std::shared_ptr<SentItem>> waiting;
  {
    std::lock_guard<std::mutex> g(q->m);
    q->dead = true;
    q->posted.clear();
    q->wake = nullptr;
    q->pump = nullptr;
    waiting.swap(q->sent);
  }
  // Senders waiting for this thread would otherwise wait forever.
  for (auto& item : waiting) Complete(item, 0);
}

// Clears the pending mark of the timer whose WM_TIMER was just taken, so the next one may come.
void TimerTaken(const Message& m, ThreadId self) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.timerLock);
  auto it = s.timers.find(KeyOf(m.hwnd, self, static_cast<unsigned>(m.wParam)));
  if (it != s.timers.end()) it->second.pending = false;
}

// Takes the next posted message, handling sent ones first. Drops messages of destroyed windows.
enum class Take { Message, Quit, Empty };
// Expects the queue lock held and returns with it held, but releases it in between. Quit is
// reported only when nothing is sent or posted, so messages posted ahead of it are still
// delivered. The popped count includes dropped messages.
Take TakeNext(const std::shared_ptr<Queue>& q, std::unique_lock<std::mutex>& l, Message& out, bool takeQuit,
              std::size_t* popped = nullptr) {
  for (;;) {
    if (!q->sent.empty()) {
      HandleFirstSent(*q, l);
      continue;
    }
    if (!q->posted.empty()) {
      out = q->posted.front();
      q->posted.pop_front();
      if (popped) ++*popped;
      // TimerTaken and IsWindow take the timer and state locks, which are not to be nested inside
      // a queue lock.
      l.unlock();
      if (out.msg == WM_TIMER) TimerTaken(out, q->id);
      bool live = out.hwnd == 0 || IsWindow(out.hwnd);
      l.lock();
      if (!live) continue;
      return Take::Message;
    }
    if (takeQuit && q->quit) {
      q->quit = false;
      out = Message{0, WM_QUIT, 0, 0};
      return Take::Quit;
    }
    return Take::Empty;
  }
}

void TimerThread() {
  State& s = S();
  std::unique_lock<std::mutex> l(s.timerLock);
  for (;;) {
    auto now = Clock::now();
    std::vector<std::pair<TimerKey, Timer>> fire;
    Clock::time_point next = now + std::chrono::hours(1);
    for (auto& [key, t] : s.timers) {
      if (t.due <= now) {
        // With a WM_TIMER still queued no second one is posted, so a slow thread finds one tick
        // per timer and not a pile of them.
        if (!t.pending) {
          t.pending = true;
          fire.emplace_back(key, t);
        }
        t.due += t.interval;
        // With an interval of 10 ms, due at 100 and now 125, adding once gives 110, still past, so
        // due becomes 135 and the missed ticks are skipped.
        if (t.due <= now) t.due = now + t.interval;  // no backlog after a stall
      }
      next = std::min(next, t.due);
    }
    if (!fire.empty()) {
      // Posting takes other locks and may call a wake hook that sets timers, so it works on the
      // copies in fire without the timer lock.
      l.unlock();
      std::vector<TimerKey> gone;
      for (auto& [key, t] : fire) {
        Message m{t.hwnd, WM_TIMER, t.id, 0};
        auto q = t.hwnd ? OwnerQueue(t.hwnd) : FindQueue(t.thread);
        if (!q || !PostToQueue(q, m)) gone.push_back(key);
      }
      l.lock();
      for (auto& key : gone) s.timers.erase(key);
      // Time has passed and timers may have changed while unlocked, so the due times are computed
      // again before any wait.
      continue;
    }
    s.timerCv.wait_until(l, next);
  }
}

std::string Lower(std::string_view text) {
  std::string r(text);
  // Going through unsigned char matters: tolower is undefined for negative values other than EOF.
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

// ---- atoms ----

Atom AddAtom(std::string_view text) {
  if (text.empty() || text.size() > kAtomMaxText) return 0;
  State& s = S();
  std::lock_guard<std::mutex> g(s.atomLock);
  std::string key(text);
  if (auto it = s.atomByText.find(key); it != s.atomByText.end()) {
    ++s.atoms[it->second - kAtomBase].refs;
    return it->second;
  }
  // Next fit: a freed value is not handed out again at once, so a stale atom rarely names a new text.
  for (std::size_t n = 0; n < kAtomSlots; ++n) {
    std::size_t i = (s.atomNext + n) % kAtomSlots;
    if (s.atoms[i].refs == 0) {
      s.atoms[i].text = key;
      s.atoms[i].refs = 1;
      // After 0xC000 and 0xC001 are given out and 0xC000 is freed, the next new text gets 0xC002.
      s.atomNext = (i + 1) % kAtomSlots;
      Atom a = static_cast<Atom>(kAtomBase + i);
      s.atomByText.emplace(std::move(key), a);
      return a;
    }
  }
  return 0;
}

std::optional<std::string> GetAtomName(Atom atom) {
  if (atom < kAtomBase) return std::nullopt;
  State& s = S();
  std::lock_guard<std::mutex> g(s.atomLock);
  const AtomEntry& e = s.atoms[atom - kAtomBase];
  if (e.refs == 0) return std::nullopt;
  return e.text;
}

bool DeleteAtom(Atom atom) {
  if (atom < kAtomBase) return false;
  State& s = S();
  std::lock_guard<std::mutex> g(s.atomLock);
  AtomEntry& e = s.atoms[atom - kAtomBase];
  if (e.refs == 0) return false;
  if (--e.refs == 0) {
    // The map is keyed by this text, so the entry must go before the text is cleared.
    s.atomByText.erase(e.text);
    e.text.clear();
  }
  return true;
}

std::size_t AtomCount() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.atomLock);
  return s.atomByText.size();
}

// ---- registered messages ----

unsigned RegisterWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  State& s = S();
  std::lock_guard<std::mutex> g(s.regLock);
  // Names match without regard to case, as the classic registry of message names does.
  auto [it, fresh] = s.registered.emplace(Lower(name), 0);
  if (fresh) {
    if (s.nextRegistered > 0xFFFF) {
      s.registered.erase(it);
      return 0;
    }
    it->second = s.nextRegistered++;
  }
  return it->second;
}

// ---- targets ----

ThreadId CurrentThreadId() { return MyQueue()->id; }

// The calling thread becomes the owner, so it has to pump for posted messages, and for messages
// sent by other threads, to reach the procedure.
HWND CreateWindowTarget(WindowProc proc) {
  auto q = MyQueue();
  State& s = S();
  std::lock_guard<std::mutex> g(s.m);
  HWND h = s.nextHwnd++;
  // Handle 0 means no window, so it is skipped if the counter wraps.
  if (h == 0) h = s.nextHwnd++;
  s.windows[h] = Window{q->id, std::make_shared<WindowProc>(std::move(proc))};
  return h;
}

void DestroyWindowTarget(HWND hwnd) {
  std::shared_ptr<Queue> q;
  {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return;
    if (auto qi = s.queues.find(it->second.owner); qi != s.queues.end()) q = qi->second;
    // The window goes first, so later posts find no owner. A post that had already looked up the
    // queue can still land after the cleanup below; TakeNext drops it.
    s.windows.erase(it);
  }
  KillTimersWhere([](const Timer& t, std::uint64_t h) { return t.hwnd == h; }, hwnd);
  if (q) {
    std::lock_guard<std::mutex> g(q->m);
    std::erase_if(q->posted, [&](const Message& m) { return m.hwnd == hwnd; });
  }
}

bool IsWindow(HWND hwnd) {
  if (hwnd == 0) return false;
  State& s = S();
  std::lock_guard<std::mutex> g(s.m);
  return s.windows.count(hwnd) != 0;
}

ThreadId GetWindowThreadId(HWND hwnd) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.m);
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? 0 : it->second.owner;
}

bool PostMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) return false;
  auto q = OwnerQueue(hwnd);
  return q && PostToQueue(q, Message{hwnd, msg, wParam, lParam});
}

bool PostThreadMessage(ThreadId thread, unsigned msg, WPARAM wParam, LPARAM lParam) {
  if (thread == 0) return false;
  auto q = FindQueue(thread);
  return q && PostToQueue(q, Message{0, msg, wParam, lParam});
}

// On the owner's own thread the procedure is called directly, ahead of anything queued. Otherwise
// this blocks with no time limit until the owner pumps or ends. A result of 0 may also mean that
// the window or its thread is gone.
LRESULT SendMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam) {
  Window w;
  if (!FindWindow(hwnd, w)) return 0;
  Message m{hwnd, msg, wParam, lParam};
  auto me = MyQueue();
  if (w.owner == me->id) return (w.proc && *w.proc) ? (*w.proc)(m) : 0;

  auto owner = FindQueue(w.owner);
  if (!owner) return 0;
  auto item = std::make_shared<SentItem>();
  item->msg = m;
  item->sender = me;
  if (!ChangeAndWake(owner, [&](Queue& x) { x.sent.push_back(item); })) return 0;

  // While waiting, run what other threads send to us, so two threads sending to each other
  // do not lock each other out.
  std::unique_lock<std::mutex> l(me->m);
  for (;;) {
    if (item->done) return item->result;
    if (!me->sent.empty()) {
      HandleFirstSent(*me, l);
      continue;
    }
    me->cv.wait(l);
  }
}

// ---- pumping ----

bool GetMessage(Message& out, std::optional<std::chrono::milliseconds> timeout) {
  auto q = MyQueue();
  // A fixed point in time, so wakeups that bring no message do not extend the wait.
  auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  std::unique_lock<std::mutex> l(q->m);
  for (;;) {
    switch (TakeNext(q, l, out, true)) {
      case Take::Message:
        return true;
      case Take::Quit:
        return false;
      case Take::Empty:
        break;
    }
    if (!timeout) {
      q->cv.wait(l);
    } else if (q->cv.wait_until(l, deadline) == std::cv_status::timeout) {
      // Something may have arrived just as the wait ran out; the loop then goes round once more to
      // take it.
      if (q->posted.empty() && q->sent.empty() && !q->quit) {
        out = Message{};
        return false;
      }
    }
  }
}

// Removes the message it returns. A quit also gives true, with WM_QUIT in out, and uses up the
// flag, so the caller has to check for it.
bool PeekMessage(Message& out) {
  auto q = MyQueue();
  std::unique_lock<std::mutex> l(q->m);
  return TakeNext(q, l, out, true) != Take::Empty;
}

// A timer's own procedure takes the place of the window procedure. A WM_TIMER without one goes to
// the window, or is ignored if it has none. Thread timers must be dispatched on their own thread,
// as the key is built from the current one.
LRESULT DispatchMessage(const Message& msg) {
  if (msg.msg == WM_TIMER) {
    std::shared_ptr<TimerProc> proc;
    {
      State& s = S();
      std::lock_guard<std::mutex> g(s.timerLock);
      // CurrentThreadId may take the state lock while the timer lock is held, so no code may take
      // these two in the opposite order.
      auto it = s.timers.find(KeyOf(msg.hwnd, CurrentThreadId(), static_cast<unsigned>(msg.wParam)));
      if (it != s.timers.end()) proc = it->second.proc;
    }
    if (proc && *proc) {
      (*proc)(static_cast<unsigned>(msg.wParam));
      return 0;
    }
  }
  if (msg.hwnd == 0) return 0;
  Window w;
  if (!FindWindow(msg.hwnd, w) || !w.proc || !*w.proc) return 0;
  return (*w.proc)(msg);
}

void PostQuitMessage(ThreadId thread) {
  auto q = FindQueue(thread);
  if (q) ChangeAndWake(q, [](Queue& x) { x.quit = true; });
}

std::size_t RunMessageLoop() {
  std::size_t n = 0;
  Message m;
  // Without a timeout GetMessage returns false only for quit.
  while (GetMessage(m)) {
    DispatchMessage(m);
    ++n;
  }
  return n;
}

std::size_t PumpPending() {
  auto q = MyQueue();
  std::size_t n = 0;
  std::unique_lock<std::mutex> l(q->m);
  // Only what is queued now: a procedure that posts to its own window must not spin this loop.
  std::size_t budget = q->posted.size();
  Message m;
  while (budget > 0 || !q->sent.empty()) {
    if (budget == 0) {
      // Only sent messages are left to handle.
      HandleFirstSent(*q, l);
      continue;
    }
    std::size_t used = 0;  // dropped messages count against the budget too
    // Quit is left in place for the outer loop. With a dead window's message, a and b queued, the
    // budget is 3: the first take uses 2 and returns a, the next returns b, and anything a posted
    // meanwhile stays queued.
    Take t = TakeNext(q, l, m, false, &used);
    budget = used >= budget ? 0 : budget - used;
    if (t != Take::Message) break;
    l.unlock();
    DispatchMessage(m);
    ++n;
    l.lock();
  }
  return n;
}

void SetQueueWakeHook(ThreadId thread, std::function<void()> hook) {
  auto q = FindQueue(thread);
  // A thread without a queue is skipped silently, so it must have called something like
  // CurrentThreadId first.
  if (!q) return;
  std::lock_guard<std::mutex> g(q->m);
  q->wake = std::move(hook);
}

void SetEventPump(ThreadId thread, std::function<void()> pump) {
  auto q = FindQueue(thread);
  if (!q) return;
  std::lock_guard<std::mutex> g(q->m);
  q->pump = std::move(pump);
}

// Runs the pump set for this thread, or PumpPending when there is none. The copy lets the pump
// replace itself while it runs.
void PumpEvents() {
  auto q = MyQueue();
  std::function<void()> pump;
  {
    std::lock_guard<std::mutex> g(q->m);
    pump = q->pump;
  }
  if (pump)
    pump();
  else
    PumpPending();
}

// ---- timers ----

unsigned SetTimer(HWND hwnd, unsigned id, std::chrono::milliseconds interval, TimerProc proc) {
  ThreadId thread = 0;
  if (hwnd) {
    thread = GetWindowThreadId(hwnd);
    if (thread == 0) return 0;
  } else {
    thread = CurrentThreadId();
  }
  // The classic minimum: shorter intervals would only flood the queue.
  interval = std::max(interval, std::chrono::milliseconds(10));
  State& s = S();
  {
    std::lock_guard<std::mutex> g(s.timerLock);
    if (!hwnd) {
      do {
        id = s.nextThreadTimerId++;
        if (id == 0) id = s.nextThreadTimerId++;
      } while (s.timers.count(KeyOf(0, thread, id)));
    }
    Timer& t = s.timers[KeyOf(hwnd, thread, id)];
    // Carried over because a WM_TIMER of the replaced timer may still be queued; forgetting it
    // would allow a second one beside it.
    bool pending = t.pending;
    t = Timer{hwnd, hwnd ? 0 : thread, id, interval, Clock::now() + interval,
              proc ? std::make_shared<TimerProc>(std::move(proc)) : nullptr, pending};
    if (!s.timerThreadStarted) {
      // Without the thread no timer could fire: none is set.
      if (!StartDetachedThread(TimerThread)) {
        s.timers.erase(KeyOf(hwnd, thread, id));
        return 0;
      }
      s.timerThreadStarted = true;
    }
  }
  // The timer thread may be sleeping towards a later due time and has to work out its wait again.
  s.timerCv.notify_all();
  return id;
}

// A WM_TIMER already queued is not removed and can still arrive; with the timer gone,
// DispatchMessage hands it to the window procedure.
bool KillTimer(HWND hwnd, unsigned id) {
  ThreadId thread = hwnd ? 0 : CurrentThreadId();
  State& s = S();
  std::lock_guard<std::mutex> g(s.timerLock);
  return s.timers.erase(KeyOf(hwnd, thread, id)) != 0;
}

}  // namespace plat
