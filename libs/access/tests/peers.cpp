/*
 * Plays the far end of a connection, so that the engine can be tested without a real controller.
 * Both peers turn what arrives into commands, record them under a mutex for the test to read, and
 * call the script outside that lock before they write its answers back. The UDP peer does this in
 * the socket's receive callback, the pty peer on its own thread. WaitReply serves the other end:
 * it takes the engine's posted result from the calling thread's queue.
 */
#include "peers.h"

#include <unistd.h>

#include <stdexcept>

#include "plat/sync.h"

namespace testpeer {

namespace {
// 127.8.R.n: R per test process, so that the same tests run from another checkout at the same
// time do not meet; a test whose address is taken moves on to another R.
std::atomic<unsigned> g_block{static_cast<unsigned>(getpid()) % 250u + 1u};
}  // namespace

// The first octet is the highest byte: block 5 and n 31 give 0x7F08051F. n must stay within 0 to
// 255, or it would spill into the block.
std::uint32_t Loopback(int n) {
  return (127u << 24) | (8u << 16) | (g_block.load() << 8) | static_cast<std::uint32_t>(n);
}

// Stays within 1 to 250: 249 goes to 250, and 250 wraps to 1.
void MoveToAnotherBlock() { g_block = g_block.load() % 250u + 1u; }

UdpController::UdpController(int loopback, std::uint16_t port, Script script) : script_(std::move(script)) {
  for (int tries = 0;; ++tries) {
    addr_ = Loopback(loopback);
    if (sock_.Open(addr_, port)) break;
    // Gives up after 31 failed binds, each tried in a different block.
    if (tries >= 30) throw std::runtime_error("bind: " + sock_.Error());
    MoveToAnotherBlock();
  }
  sock_.StartReceiver([this](const plat::UdpEndpoint& from, std::string_view data) {
    std::vector<std::string> answers;
    {
      std::lock_guard<std::mutex> g(m_);
      // Stored before the script runs, so that Send can reach the client even when the script
      // answers nothing.
      client_ = from;
      commands_.emplace_back(data);
    }
    answers = script_(std::string(data));
    for (const std::string& a : answers) sock_.SendTo(from, a);
  });
}

// sock_ is declared before the script, the mutex and the list, so it would be destroyed after
// them. Closing it here ends reception while they still exist.
UdpController::~UdpController() { sock_.Close(); }

std::vector<std::string> UdpController::Commands() {
  std::lock_guard<std::mutex> g(m_);
  return commands_;
}

void UdpController::Send(const std::string& datagram) {
  plat::UdpEndpoint to;
  {
    std::lock_guard<std::mutex> g(m_);
    to = client_;
  }
  sock_.SendTo(to, datagram);
}

PtyController::PtyController(Script script) : script_(std::move(script)) {
  if (!plat::OpenPtyPair(pair_)) throw std::runtime_error("no pty");
  if (!port_.OpenPtyMaster(pair_.masterFd)) throw std::runtime_error("pty master: " + port_.Error());
  thread_ = std::thread([this] { Run(); });
}

PtyController::~PtyController() {
  // The flag must fall before Cancel, so that Run takes the failed read as the end. The port is
  // closed only after the join because Run uses it until then.
  run_ = false;
  port_.Cancel();
  thread_.join();
  port_.Close();
  plat::ClosePtyPair(pair_);
}

std::vector<std::string> PtyController::Commands() {
  std::lock_guard<std::mutex> g(m_);
  return commands_;
}

std::string PtyController::Pending() {
  std::lock_guard<std::mutex> g(m_);
  return pending_;
}

void PtyController::Run() {
  char buf[512];
  unsigned long breaks = 0;
  while (run_) {
    long n = port_.Read(buf, sizeof buf, 50ms);
    if (n < 0) {
      if (!run_) break;
      // Keeps a read that fails again and again from spinning.
      plat::Sleep(10ms);
      continue;
    }
    std::vector<std::string> done;
    // Several breaks between two reads are reported as one, ahead of the bytes of the same read.
    if (port_.BreakCount() != breaks) {
      breaks = port_.BreakCount();
      done.push_back("<break>");
    }
    {
      std::lock_guard<std::mutex> g(m_);
      pending_.append(buf, static_cast<std::size_t>(n));
      for (;;) {
        // The probe byte comes without a CR, so it is a command by itself, but only at the start
        // of the pending bytes.
        if (!pending_.empty() && pending_[0] == 0x14) {
          done.push_back(std::string(1, '\x14'));
          pending_.erase(0, 1);
          continue;
        }
        // Asked before the search for a CR, because binary data may contain that byte.
        std::size_t len = frameLength ? frameLength(pending_) : 0;
        if (len > 0) {
          if (pending_.size() < len + 1) break;  // the frame and its CR
          done.push_back(pending_.substr(0, len));
          pending_.erase(0, len + 1);
          continue;
        }
        std::size_t cr = pending_.find('\r');
        if (cr == std::string::npos) break;
        done.push_back(pending_.substr(0, cr));
        pending_.erase(0, cr + 1);
      }
      // Recorded before the scripts run, so a test that has seen an answer also finds its command
      // in the list.
      for (auto& d : done) commands_.push_back(d);
    }
    for (const std::string& c : done) {
      std::string answer = script_(c);
      if (answer.empty()) continue;
      unsigned p = pace.load();
      if (p == 0) {
        port_.Write(answer);
      } else {
        // Paced like a real line: about one byte per 10 bit times, written in small pieces.
        const std::size_t chunk = 64;
        auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < answer.size(); i += chunk) {
          std::size_t k = std::min(chunk, answer.size() - i);
          port_.Write(answer.data() + i, k);
          // Due times count from the start, so late wake-ups do not add up. At a pace of 5760 the
          // first 64 bytes are due after 11111 microseconds.
          auto due = start + std::chrono::microseconds((i + k) * 1000000ull / p);
          std::this_thread::sleep_until(due);
        }
      }
    }
  }
}

std::optional<Reply> WaitReply(unsigned message, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  plat::Message m;
  for (;;) {
    // Worked out anew on each turn, so that other messages do not prolong the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (!plat::GetMessage(m, left)) continue;
    if (m.msg != message) {
      if (m.hwnd != 0) plat::DispatchMessage(m);
      continue;
    }
    Reply r;
    r.wParam = m.wParam;
    // wParam carries the flags in its upper 16 bits and the atom in the lower 16.
    r.flags = static_cast<std::uint32_t>(m.wParam & 0xFFFF0000u);
    r.atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
    r.cookie = m.lParam;
    // String atoms start at 0xC000; a 0 means there is no text. The receiver has to delete the
    // atom, or the count checked by the command tests would not balance.
    if (r.atom >= 0xC000) {
      if (auto t = plat::GetAtomName(r.atom)) r.text = *t;
      plat::DeleteAtom(r.atom);
    }
    return r;
  }
}

}  // namespace testpeer
