/*
 * Exercises atoms, registered message ids, window and thread queues, sends between threads, timers
 * and the event pump. Many tests create a window whose handler records into local variables, post
 * or send to it, then pump on the owning thread and check the record. Handlers run on the thread
 * that created the window, so plain locals are enough where that thread is also the reader; values
 * that cross threads are atomics or are read after a join. Wait loops carry a deadline, so a lost
 * message ends in a failed check and not in a hang.
 */
#include "plat/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "plat/sync.h"

using namespace std::chrono_literals;
using plat::Message;

namespace {

TEST(Atoms, KeepCaseCountReferencesAndFree) {
  // The table may already hold atoms, so the last check compares with this count and not with
  // zero.
  std::size_t before = plat::AtomCount();
  plat::Atom a = plat::AddAtom("Reply Text");
  plat::Atom b = plat::AddAtom("REPLY TEXT");
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b) << "texts differing in case must not share an atom";
  EXPECT_GE(a, 0xC000);
  EXPECT_EQ(plat::GetAtomName(a), "Reply Text");
  EXPECT_EQ(plat::GetAtomName(b), "REPLY TEXT");

  // The same text twice shares one atom; each delete drops one reference.
  EXPECT_EQ(plat::AddAtom("Reply Text"), a);
  EXPECT_TRUE(plat::DeleteAtom(a));
  EXPECT_EQ(plat::GetAtomName(a), "Reply Text");
  EXPECT_TRUE(plat::DeleteAtom(a));
  // Two adds gave two references and two deletes used them up, so the id is now unknown and a
  // third delete is refused.
  EXPECT_FALSE(plat::GetAtomName(a).has_value());
  EXPECT_FALSE(plat::DeleteAtom(a));
  EXPECT_TRUE(plat::DeleteAtom(b));
  EXPECT_EQ(plat::AtomCount(), before);
}

TEST(Atoms, RefusedTexts) {
  EXPECT_EQ(plat::AddAtom(""), 0);
  // 255 characters is the longest text accepted; one more gives 0.
  EXPECT_EQ(plat::AddAtom(std::string(256, 'x')), 0);
  plat::Atom a = plat::AddAtom(std::string(255, 'x'));
  EXPECT_NE(a, 0);
  EXPECT_EQ(plat::GetAtomName(a)->size(), 255u);
  plat::DeleteAtom(a);
  EXPECT_FALSE(plat::GetAtomName(0).has_value());
  // Ids begin at 0xC000, so 0x1234 can never have been handed out.
  EXPECT_FALSE(plat::GetAtomName(0x1234).has_value());
  EXPECT_FALSE(plat::DeleteAtom(0));
}

TEST(Atoms, FullTableGivesZeroAndRecovers) {
  std::vector<plat::Atom> held;
  for (int i = 0; i < 20000; ++i) {
    plat::Atom a = plat::AddAtom("fill" + std::to_string(i));
    if (a == 0) break;
    held.push_back(a);
  }
  // Ids run from 0xC000 to 0xFFFF, which is 0x4000 or 16384 of them. The 20000 rounds above are
  // more than that, so the loop ends through its break. The count covers atoms that were there
  // before as well, so held may be smaller.
  EXPECT_EQ(plat::AtomCount(), 0x4000u);
  EXPECT_EQ(plat::AddAtom("one more"), 0);
  std::set<plat::Atom> unique(held.begin(), held.end());
  EXPECT_EQ(unique.size(), held.size());
  for (auto a : held) plat::DeleteAtom(a);
  plat::Atom again = plat::AddAtom("one more");
  EXPECT_NE(again, 0);
  plat::DeleteAtom(again);
}

TEST(RegisteredMessages, SameNameSameIdInRange) {
  unsigned a = plat::RegisterWindowMessage("ZVK4CIWindowMsg");
  unsigned b = plat::RegisterWindowMessage("ZVK4MessageWindowMsg");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  unsigned fromThread = 0;
  // The name table is shared by all threads, so a second thread gets the same id. The join makes
  // the plain variable readable afterwards.
  std::thread([&] { fromThread = plat::RegisterWindowMessage("ZVK4CIWindowMsg"); }).join();
  EXPECT_EQ(fromThread, a);
  EXPECT_EQ(plat::RegisterWindowMessage(""), 0u);
}

// A window owned by the test thread, fed by many posting threads: every message arrives once and
// the order of each sender is kept.
TEST(MessageRoad, ManyThreadsPostToOneWindow) {
  const unsigned msgId = plat::RegisterWindowMessage("ZVKTestPost");
  constexpr int kSenders = 8, kEach = 500;
  // Needs no lock: the handler fills it inside DispatchMessage on the test thread, while the
  // senders touch only the atomic counter.
  std::map<int, std::vector<int>> got;
  plat::HWND w = plat::CreateWindowTarget([&](const Message& m) -> plat::LRESULT {
    if (m.msg == msgId) got[static_cast<int>(m.wParam)].push_back(static_cast<int>(m.lParam));
    return 0;
  });
  ASSERT_TRUE(plat::IsWindow(w));
  EXPECT_EQ(plat::GetWindowThreadId(w), plat::CurrentThreadId());
  std::vector<std::thread> senders;
  std::atomic<int> failed{0};
  for (int s = 0; s < kSenders; ++s)
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i)
        if (!plat::PostMessage(w, msgId, s, i)) ++failed;
    });
  int total = 0;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  Message m;
  while (total < kSenders * kEach && std::chrono::steady_clock::now() < deadline) {
    // The short timeout brings control back to the loop condition, so the deadline is still
    // checked when nothing arrives.
    if (plat::GetMessage(m, 100ms)) {
      plat::DispatchMessage(m);
      ++total;
    }
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(failed.load(), 0);
  // 8 senders with 500 posts each make 4000 messages. This stops the test before the per-sender
  // checks index into lists that could be too short.
  ASSERT_EQ(total, kSenders * kEach);
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(got[s].size(), std::size_t(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[s][i], i) << "sender " << s;
  }
  plat::DestroyWindowTarget(w);
  EXPECT_FALSE(plat::IsWindow(w));
  EXPECT_FALSE(plat::PostMessage(w, msgId, 0, 0));
}

// The message window road: a worker puts a text into an atom and posts it; the receiver reads
// and deletes the atom, so none is left.
TEST(MessageRoad, AtomsPostedFromWorkersAreFreedByReceiver) {
  const unsigned msgId = plat::RegisterWindowMessage("ZVKTestAtomPost");
  std::size_t before = plat::AtomCount();
  std::vector<std::string> texts;
  plat::HWND w = plat::CreateWindowTarget([&](const Message& m) -> plat::LRESULT {
    // The atom travels in the low 16 bits of wParam.
    auto a = static_cast<plat::Atom>(m.wParam & 0xFFFF);
    texts.push_back(plat::GetAtomName(a).value_or("<none>"));
    plat::DeleteAtom(a);
    return 0;
  });
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      plat::Atom a = plat::AddAtom(i % 2 ? "same text" : "Line " + std::to_string(i));
      ASSERT_NE(a, 0);
      // A posted atom belongs to the receiver. If the post fails nobody will read it, so the
      // sender has to drop the reference itself.
      if (!plat::PostMessage(w, msgId, a, 0)) plat::DeleteAtom(a);
    }
  });
  // Joining before pumping means all 50 messages are queued, so a single PumpPending must handle
  // exactly 50.
  worker.join();
  EXPECT_EQ(plat::PumpPending(), 50u);
  ASSERT_EQ(texts.size(), 50u);
  EXPECT_EQ(texts[0], "Line 0");
  EXPECT_EQ(texts[1], "same text");
  EXPECT_EQ(texts[49], "same text");
  EXPECT_EQ(plat::AtomCount(), before);
  plat::DestroyWindowTarget(w);
}

TEST(MessageRoad, SendAcrossThreadsRunsOnOwnerAndReturnsResult) {
  plat::ThreadId owner = plat::CurrentThreadId();
  std::atomic<plat::ThreadId> ranOn{0};
  plat::HWND w = plat::CreateWindowTarget([&](const Message& m) -> plat::LRESULT {
    ranOn = plat::CurrentThreadId();
    return static_cast<plat::LRESULT>(m.wParam * 2 + 1);
  });
  // Same thread: called directly, no pumping needed.
  EXPECT_EQ(plat::SendMessage(w, plat::WM_USER, 20, 0), 41);
  EXPECT_EQ(ranOn.load(), owner);

  // The handler's answer for 5 is 5 * 2 + 1 = 11, so -1 can stand for "not answered yet".
  std::atomic<plat::LRESULT> result{-1};
  std::thread sender([&] { result = plat::SendMessage(w, plat::WM_USER, 5, 0); });
  // The owner keeps pumping until the send is answered.
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // Joining the sender here instead would block: its send is answered only while this thread
  // pumps.
  while (result.load() == -1 && std::chrono::steady_clock::now() < deadline) {
    Message m;
    if (plat::GetMessage(m, 50ms)) plat::DispatchMessage(m);
  }
  sender.join();
  EXPECT_EQ(result.load(), 11);
  EXPECT_EQ(ranOn.load(), owner);
  plat::DestroyWindowTarget(w);
  // A send to a destroyed window returns 0 at once, where the handler would have answered 3.
  EXPECT_EQ(plat::SendMessage(w, plat::WM_USER, 1, 0), 0);
}

TEST(MessageRoad, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  // Answers 107 for the 7 sent below; the other window adds 1, which makes 108. This handler has
  // to run while its own thread is still waiting in SendMessage, so a waiting send must go on
  // serving sends that come in.
  plat::HWND mine = plat::CreateWindowTarget([](const Message& m) -> plat::LRESULT { return 100 + m.wParam; });
  std::atomic<plat::HWND> theirs{0};
  plat::Event ready(true);
  std::thread other([&] {
    theirs = plat::CreateWindowTarget([&](const Message& m) -> plat::LRESULT {
      // Inside our handler we send back to the first thread, which is itself waiting in a send.
      return plat::SendMessage(mine, plat::WM_USER, m.wParam, 0) + 1;
    });
    ready.Set();
    Message m;
    while (plat::GetMessage(m, 5s)) plat::DispatchMessage(m);
  });
  ASSERT_TRUE(ready.Wait(30s));
  EXPECT_EQ(plat::SendMessage(theirs, plat::WM_USER, 7, 0), 108);
  // Quit makes GetMessage return false, which ends the other thread's loop without waiting out its
  // 5 s timeout. That thread's window goes with it, so only the first window is destroyed by hand.
  plat::PostQuitMessage(plat::GetWindowThreadId(theirs));
  other.join();
  plat::DestroyWindowTarget(mine);
}

// A send to a window whose thread ends before it pumps comes back with 0 instead of hanging.
TEST(MessageRoad, SendToDyingThreadReturnsZero) {
  std::atomic<plat::HWND> w{0};
  plat::Event created(true), release(true);
  std::thread owner([&] {
    w = plat::CreateWindowTarget([](const Message&) -> plat::LRESULT { return 5; });
    created.Set();
    release.Wait(30s);  // never pumps
  });
  ASSERT_TRUE(created.Wait(30s));
  // Three values tell the outcomes apart: -1 while the send waits, 5 if the handler ran, 0 if the
  // owner ended first.
  std::atomic<plat::LRESULT> r{-1};
  std::thread sender([&] { r = plat::SendMessage(w, plat::WM_USER, 0, 0); });
  // Gives the sender time to get into its send before the owner is let go.
  plat::Sleep(50ms);
  EXPECT_EQ(r.load(), -1) << "the send should still wait";
  release.Set();
  owner.join();
  sender.join();
  EXPECT_EQ(r.load(), 0);
  EXPECT_FALSE(plat::IsWindow(w)) << "windows go with their thread";
}

TEST(MessageRoad, DestroyDropsQueuedMessages) {
  int calls = 0;
  plat::HWND w = plat::CreateWindowTarget([&](const Message&) -> plat::LRESULT { return ++calls; });
  plat::HWND keep = plat::CreateWindowTarget([&](const Message&) -> plat::LRESULT { return 0; });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::PostMessage(w, plat::WM_USER, i, 0));
  ASSERT_TRUE(plat::PostMessage(keep, plat::WM_USER, 0, 0));
  plat::DestroyWindowTarget(w);
  // Four messages were queued and the three for the destroyed window are dropped, which leaves the
  // one for the other window.
  EXPECT_EQ(plat::PumpPending(), 1u);
  EXPECT_EQ(calls, 0);
  plat::DestroyWindowTarget(keep);
}

TEST(MessageRoad, ThreadMessagesAndQuit) {
  std::atomic<plat::ThreadId> tid{0};
  plat::Event up(true);
  std::vector<plat::WPARAM> got;
  bool quitSeen = false;
  std::thread worker([&] {
    tid = plat::CurrentThreadId();
    up.Set();
    Message m;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!plat::GetMessage(m, 100ms)) {
        // GetMessage returns false both on a timeout and on quit; only m.msg tells them apart. A
        // timeout just goes round again until the deadline.
        if (m.msg == plat::WM_QUIT) {
          quitSeen = true;
          break;
        }
        continue;
      }
      // Messages posted to a thread carry no window, so hwnd is 0.
      EXPECT_EQ(m.hwnd, 0u);
      got.push_back(m.wParam);
    }
  });
  ASSERT_TRUE(up.Wait(30s));
  for (plat::WPARAM i = 1; i <= 3; ++i) EXPECT_TRUE(plat::PostThreadMessage(tid, plat::WM_USER, i, 0));
  plat::PostQuitMessage(tid);
  worker.join();
  EXPECT_TRUE(quitSeen);
  EXPECT_EQ(got, (std::vector<plat::WPARAM>{1, 2, 3})) << "quit comes after what was queued";
  EXPECT_FALSE(plat::PostThreadMessage(tid, plat::WM_USER, 0, 0)) << "the thread is gone";
  EXPECT_FALSE(plat::PostThreadMessage(0, plat::WM_USER, 0, 0));
}

TEST(MessageRoad, GetMessageTimesOut) {
  Message m;
  // A value that must be overwritten: a timed-out GetMessage sets msg to 0, so a caller cannot
  // mistake old contents for a quit.
  m.msg = 77;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(plat::GetMessage(m, 30ms));
  // The bound is a little under the 30 ms asked for, to allow for timing slack.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);
  EXPECT_EQ(m.msg, 0u);
  EXPECT_FALSE(plat::PeekMessage(m));
}

TEST(MessageRoad, RunMessageLoopEndsOnQuit) {
  int n = 0;
  plat::HWND w = plat::CreateWindowTarget([&](const Message& m) -> plat::LRESULT {
    if (++n == 3) plat::PostQuitMessage(plat::CurrentThreadId());
    // Each first message posts a follow-up; the quit waits until the queue is empty.
    if (m.wParam == 0) plat::PostMessage(m.hwnd, plat::WM_USER, 1, 0);
    return 0;
  });
  plat::PostMessage(w, plat::WM_USER, 0, 0);
  plat::PostMessage(w, plat::WM_USER, 0, 0);
  // The two first messages bring n to 2 and queue two follow-ups. The first follow-up makes n 3
  // and posts the quit, yet the second one is still handled before the loop ends, hence 4.
  EXPECT_EQ(plat::RunMessageLoop(), 4u);
  plat::PumpPending();
  plat::DestroyWindowTarget(w);
}

TEST(MessageRoad, PumpPendingHandlesOnlyWhatIsQueued) {
  int n = 0;
  plat::HWND w = plat::CreateWindowTarget([&](const Message& m) -> plat::LRESULT {
    ++n;
    plat::PostMessage(m.hwnd, plat::WM_USER, 0, 0);  // re-posts itself forever
    return 0;
  });
  plat::PostMessage(w, plat::WM_USER, 0, 0);
  // One call handles what was queued when it began. The message posted by the handler waits for
  // the next call; otherwise this would never return.
  EXPECT_EQ(plat::PumpPending(), 1u);
  EXPECT_EQ(plat::PumpPending(), 1u);
  EXPECT_EQ(n, 2);
  plat::DestroyWindowTarget(w);
  // The second pump left one more re-posted message, and destroying the window dropped it.
  EXPECT_EQ(plat::PumpPending(), 0u);
}

TEST(MessageRoad, WakeHookRunsOnEveryPost) {
  std::atomic<int> wakes{0};
  plat::ThreadId me = plat::CurrentThreadId();
  plat::SetQueueWakeHook(me, [&] { ++wakes; });
  plat::HWND w = plat::CreateWindowTarget([](const Message&) -> plat::LRESULT { return 0; });
  std::thread([&] {
    plat::PostMessage(w, plat::WM_USER, 0, 0);
    plat::PostThreadMessage(me, plat::WM_USER, 0, 0);
  }).join();
  EXPECT_EQ(wakes.load(), 2);
  // The hook holds a reference to the local counter, so it must be removed before the test
  // returns.
  plat::SetQueueWakeHook(me, nullptr);
  // The hook only signals. Both the window message and the thread message are still in the queue.
  EXPECT_EQ(plat::PumpPending(), 2u);
  plat::DestroyWindowTarget(w);
}

TEST(Timers, WindowTimerPostsAndKillStops) {
  int ticks = 0;
  plat::HWND w = plat::CreateWindowTarget([&](const Message& m) -> plat::LRESULT {
    if (m.msg == plat::WM_TIMER && m.wParam == 7) ++ticks;
    return 0;
  });
  // A window timer keeps the id it was given, and that id arrives as wParam of WM_TIMER.
  EXPECT_EQ(plat::SetTimer(w, 7, 20ms), 7u);
  auto deadline = std::chrono::steady_clock::now() + 30s;
  Message m;
  while (ticks < 3 && std::chrono::steady_clock::now() < deadline)
    if (plat::GetMessage(m, 100ms)) plat::DispatchMessage(m);
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(plat::KillTimer(w, 7));
  EXPECT_FALSE(plat::KillTimer(w, 7));
  // A WM_TIMER already on its way is still delivered, as with the classic timers.
  plat::Sleep(50ms);
  plat::PumpPending();
  // Taken after a late tick has been drained. The 80 ms that follow would hold about four 20 ms
  // intervals, so a timer still running would show up as a higher count.
  int after = ticks;
  plat::Sleep(80ms);
  plat::PumpPending();
  EXPECT_EQ(ticks, after);
  EXPECT_EQ(plat::SetTimer(0x7FFFFFFF, 1, 20ms), 0u) << "no such window";
  plat::DestroyWindowTarget(w);
}

// A thread timer with a procedure, as the tick of the timer service uses it; a busy thread gets
// one WM_TIMER waiting at most, not a backlog.
TEST(Timers, ThreadTimerCallsProcAndDoesNotPileUp) {
  std::atomic<int> calls{0};
  std::thread worker([&] {
    // With no window the id to use later is the returned one, so KillTimer gets id and not 2242.
    unsigned id = plat::SetTimer(0, 2242, 15ms, [&](unsigned) { ++calls; });
    EXPECT_NE(id, 0u);
    plat::Sleep(200ms);  // busy: timers must not queue up meanwhile
    Message m;
    int timers = 0;
    while (plat::PeekMessage(m))
      if (m.msg == plat::WM_TIMER) {
        ++timers;
        plat::DispatchMessage(m);
      }
    // One waiting tick is the rule; the bound of 2 leaves room for another falling due while the
    // loop drains the queue.
    EXPECT_LE(timers, 2) << "about 13 intervals passed; they must not pile up";
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (calls < 3 && std::chrono::steady_clock::now() < deadline)
      if (plat::GetMessage(m, 100ms)) plat::DispatchMessage(m);
    EXPECT_TRUE(plat::KillTimer(0, id));
  });
  worker.join();
  EXPECT_GE(calls.load(), 3);
}

}  // namespace

namespace {

TEST(MessageRoad, PumpEventsUsesTheInstalledPump) {
  int handled = 0;
  plat::HWND w = plat::CreateWindowTarget([&](const Message&) -> plat::LRESULT { return ++handled; });
  plat::PostMessage(w, plat::WM_USER, 0, 0);
  plat::PumpEvents();  // no pump installed: the platform queue
  EXPECT_EQ(handled, 1);
  int pumped = 0;
  // An installed pump takes the place of the platform queue, so it has to call PumpPending itself
  // or the posted message would stay unhandled.
  plat::SetEventPump(plat::CurrentThreadId(), [&] {
    ++pumped;
    plat::PumpPending();
  });
  plat::PostMessage(w, plat::WM_USER, 0, 0);
  plat::PumpEvents();
  EXPECT_EQ(pumped, 1);
  EXPECT_EQ(handled, 2);
  // The pump refers to locals of this test, so it is taken out before they go.
  plat::SetEventPump(plat::CurrentThreadId(), nullptr);
  plat::DestroyWindowTarget(w);
}

}  // namespace
