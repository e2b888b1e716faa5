// Atoms, registered messages and message targets (windows and threads), usable from any thread.
// One table of each per process: the platform library is shared, so ZVK and the libraries it
// loads see the same atoms, message ids and targets.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// ---- atoms ----
// A 16-bit handle to a text; texts keep their case exactly. Each add of a text increments its
// count; DeleteAtom decrements and frees at zero. 0 is never a valid atom. String atoms lie in
// 0xC000..0xFFFF, so the table holds 16384 texts; an empty text, one longer than 255 characters
// or a full table gives 0.
using Atom = std::uint16_t;
Atom AddAtom(std::string_view text);
std::optional<std::string> GetAtomName(Atom atom);
bool DeleteAtom(Atom atom);
std::size_t AtomCount();  // live atoms (for leak checks in tests)

// ---- registered messages ----
// The same name (without regard to case) gives the same id in the whole process; ids lie in
// 0xC000..0xFFFF; an empty name gives 0.
unsigned RegisterWindowMessage(std::string_view name);

// ---- message targets ----
// Message numbers the programs and libraries share.
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HWND = std::uint32_t;   // 0 is none
using ThreadId = std::uint32_t;  // 0 is none

struct Message {
  HWND hwnd = 0;  // 0 for thread messages
  unsigned msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

using WindowProc = std::function<LRESULT(const Message&)>;

// Every thread that owns windows or receives thread messages has a queue; it is made on first use
// (any call below on that thread). When the thread ends, its windows, timers and queue go with it,
// and a SendMessage waiting for it returns 0.
ThreadId CurrentThreadId();

// Creates a window target owned by the calling thread; its procedure runs on that thread when the
// thread pumps its queue (or directly for SendMessage from the owning thread).
HWND CreateWindowTarget(WindowProc proc);
// Destroys the target; posted messages still queued for it are dropped.
void DestroyWindowTarget(HWND hwnd);
bool IsWindow(HWND hwnd);
ThreadId GetWindowThreadId(HWND hwnd);

// Post: queue and return at once; false when the target does not exist.
bool PostMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);
bool PostThreadMessage(ThreadId thread, unsigned msg, WPARAM wParam, LPARAM lParam);
// Send: runs the procedure and returns its result; from another thread it waits until the owning
// thread has run it (the owner keeps pumping). 0 when the target does not exist.
LRESULT SendMessage(HWND hwnd, unsigned msg, WPARAM wParam, LPARAM lParam);

// Pumping the calling thread's queue. Messages sent from other threads are handled inside these
// calls. GetMessage waits up to timeout (nullopt: forever) and returns false on time-out or when it
// takes the quit message (out.msg is then WM_QUIT). PeekMessage takes one message without waiting;
// a pending quit comes back as WM_QUIT. DispatchMessage calls the window procedure
// (thread messages have no window and are left to the caller).
bool GetMessage(Message& out, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
bool PeekMessage(Message& out);
LRESULT DispatchMessage(const Message& msg);
void PostQuitMessage(ThreadId thread);
// Runs GetMessage/DispatchMessage until a quit message; returns how many were dispatched.
std::size_t RunMessageLoop();
// Dispatches everything queued now; returns how many. A pending quit stays pending.
std::size_t PumpPending();

// Timers. With a window, WM_TIMER (wParam = id) goes to that window every interval; the same
// window and id replace an existing timer and return id. Without a window (0) it is a thread
// timer of the calling thread: a fresh id is chosen and WM_TIMER (hwnd 0, wParam = id) lands in
// that thread's queue. A proc, when given, is called by DispatchMessage in place of the window
// procedure. Like the classic timers, at most one WM_TIMER per timer waits in a queue, intervals
// below 10 ms count as 10 ms, and a WM_TIMER already queued is still delivered after KillTimer.
// Returns 0 when the window does not exist.
using TimerProc = std::function<void(unsigned id)>;
unsigned SetTimer(HWND hwnd, unsigned id, std::chrono::milliseconds interval, TimerProc proc = {});
bool KillTimer(HWND hwnd, unsigned id);

// A hook called (from the posting thread) whenever a message lands in the given thread's queue:
// the UI layer uses it to wake the Qt event loop, which then calls PumpPending.
void SetQueueWakeHook(ThreadId thread, std::function<void()> hook);

// A thread whose events come from elsewhere too (the UI thread: Qt's events) installs a pump that
// handles all of them, the platform queue included. PumpEvents runs the calling thread's pump, or
// PumpPending where none is installed: wait loops that must keep the thread responsive (a program
// start that waits for the program to end) call it between their checks.
void SetEventPump(ThreadId thread, std::function<void()> pump);
void PumpEvents();

}  // namespace plat
