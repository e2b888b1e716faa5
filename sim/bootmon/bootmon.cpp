/*
 * Plays a device on the serial line as a small state machine driven from two sides. Incoming bytes
 * reach OnBytes through the controller's line hook and may change the mode or set a deadline,
 * while the Timers thread carries out whatever falls due later. Both sides share the mode, the
 * line buffer, the pending reply and the single deadline under one mutex, and both release it
 * before sending. A global registry maps each controller to its running monitor so that tests can
 * find it.
 */
#include "sim/bootmon.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "sim/controller.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_registryMutex;
std::map<Controller*, BootMonitor*> g_registry;

class Monitor : public BootMonitor {
 public:
  bool Start(Controller& c) override {
    c_ = &c;
    const auto& ext = c.GetOptions().extensions;
    auto option = [&ext](const char* key) {
      auto it = ext.find(key);
      return it == ext.end() ? std::string() : it->second;
    };
    failChkffs_ = option("bootmon.chkffs") == "fail";
    noRestart_ = option("bootmon.restart") == "none";
    if (const std::string w = option("bootmon.window"); !w.empty()) window_ = std::chrono::milliseconds(std::stoi(w));
    {
      std::lock_guard<std::mutex> g(g_registryMutex);
      g_registry[&c] = this;
    }
    c.SetLineHook([this](std::string_view bytes) {
      OnBytes(bytes);
      return true;
    });
    stop_ = false;
    thread_ = std::thread([this] { Timers(); });
    return true;
  }

  // The order matters: m_ must be free before the join, because Timers needs it to see stop_, and
  // the hook and registry entry go only once the thread has ended.
  void Stop() override {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (c_) {
      c_->SetLineHook({});
      std::lock_guard<std::mutex> g(g_registryMutex);
      g_registry.erase(c_);
    }
  }

  void PowerCycle() override {
    std::lock_guard<std::mutex> g(m_);
    line_.clear();
    mode_ = Mode::BootWindow;
    due_ = Clock::now() + window_;
    pendingReply_.clear();
    // Wakes Timers so that it waits for the new due_ instead of the one it was sleeping on.
    cv_.notify_all();
  }

  Mode GetMode() const override {
    std::lock_guard<std::mutex> g(m_);
    return mode_;
  }

  unsigned Reorganisations() const override { return reorganisations_; }

 private:
  static constexpr const char* kBanner = "\r\nTARVO XKJ V2.25\r\n>";
  static constexpr const char* kPrompt = "\r\nA>";

  // Replies are gathered under m_ and sent after it is released, so m_ is not held during
  // SendOnLine.
  void OnBytes(std::string_view bytes) {
    std::string out;
    {
      std::lock_guard<std::mutex> g(m_);
      for (char ch : bytes) out += OnByte(ch);
    }
    if (!out.empty()) c_->SendOnLine(out);
  }

  // Returns what to send at once; delayed answers go through the timer thread.
  std::string OnByte(char ch) {
    switch (mode_) {
      case Mode::BootWindow:
        if (ch == '\x03') {
          mode_ = Mode::Monitor;
          line_.clear();
          return std::string("\r\nboot monitor") + kPrompt;
        }
        return {};
      case Mode::Monitor:
        if (ch == '\x03' || ch == '\x14' || ch == '\n') return {};
        if (ch != '\r') {
          // Characters beyond 128 are dropped, and the line still ends at the carriage return.
          if (line_.size() < 128) line_ += ch;
          return {};
        }
        return MonitorLine();
      case Mode::Firmware:
        // The probe is only remembered here; the banner goes out at the next carriage return. The
        // byte itself stays out of line_ because it is below the space character.
        if (ch == '\x14') probe_ = true;
        if (ch != '\r') {
          if (ch >= ' ' && line_.size() < 128) line_ += ch;
          return {};
        }
        if (line_ == "l_boot") {
          // The firmware restarts into the boot window.
          line_.clear();
          probe_ = false;
          mode_ = Mode::BootWindow;
          due_ = Clock::now() + window_;
          cv_.notify_all();
          return {};
        }
        line_.clear();
        if (probe_) {
          probe_ = false;
          return kBanner;
        }
        return {};
      case Mode::Rebooting:
      case Mode::Dead:
        return {};
    }
    return {};
  }

  // Called with m_ held. Commands must match exactly apart from trailing spaces; an unknown one
  // gets "?" and a new prompt.
  std::string MonitorLine() {
    std::string cmd = line_;
    line_.clear();
    while (!cmd.empty() && cmd.back() == ' ') cmd.pop_back();
    if (cmd.empty() || cmd == "y" || cmd == "txon") return kPrompt;
    if (cmd == "chkffs /p") {
      pendingReply_ = failChkffs_ ? std::string("\r\nchkffs: flash error") + kPrompt
                                  : std::string("\r\nchkffs: preparation done") + kPrompt;
      // Counts when the command arrives, 300 ms before the reply is sent, so a count read after
      // the reply includes it.
      if (!failChkffs_) ++reorganisations_;
      due_ = Clock::now() + std::chrono::milliseconds(300);
      cv_.notify_all();
      return {};
    }
    if (cmd == "reboot") {
      mode_ = Mode::Rebooting;
      due_ = Clock::now() + std::chrono::milliseconds(500);
      cv_.notify_all();
      return {};
    }
    return std::string("\r\n?") + kPrompt;
  }

  // Boot window, reorganisation and restart run out here.
  void Timers() {
    // The lock is held throughout except inside the waits and around SendOnLine, so the state must
    // be read afresh on each round.
    std::unique_lock<std::mutex> l(m_);
    while (!stop_) {
      const bool waiting = mode_ == Mode::BootWindow || mode_ == Mode::Rebooting || !pendingReply_.empty();
      if (!waiting) {
        cv_.wait_for(l, std::chrono::milliseconds(200));
        continue;
      }
      if (Clock::now() < due_) {
        // May wake early on a notify or when due_ has moved, so the loop tests the clock again
        // before acting.
        cv_.wait_until(l, due_);
        continue;
      }
      std::string out;
      if (!pendingReply_.empty()) {
        out.swap(pendingReply_);
      } else if (mode_ == Mode::BootWindow) {
        // Nobody stopped the start: the firmware runs.
        mode_ = Mode::Firmware;
        out = kBanner;
      } else if (mode_ == Mode::Rebooting) {
        // Sends no banner, so the other side has to probe to learn that the firmware is back. From
        // Dead only PowerCycle leads out, as OnByte ignores input there.
        mode_ = noRestart_ ? Mode::Dead : Mode::Firmware;
      }
      if (!out.empty()) {
        l.unlock();
        c_->SendOnLine(out);
        l.lock();
      }
    }
  }

  Controller* c_ = nullptr;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
  bool stop_ = false;
  Mode mode_ = Mode::Firmware;
  // One deadline serves the boot window, the reboot and the pending reply; setting it for one
  // replaces the others. Whoever changes it must hold m_ and notify cv_.
  Clock::time_point due_{};
  std::string line_;
  std::string pendingReply_;
  bool probe_ = false;
  bool failChkffs_ = false;
  bool noRestart_ = false;
  std::chrono::milliseconds window_{1500};
  // Atomic because Reorganisations reads it without taking m_.
  std::atomic<unsigned> reorganisations_{0};
};

const Extension bootmonExtension("bootmon", {"bootmon", "bootmon.chkffs", "bootmon.restart", "bootmon.window"},
                                 [](Controller& c) {
  // Only the presence of the key counts, not its value.
  if (c.GetOptions().extensions.count("bootmon")) c.AddService(std::make_unique<Monitor>());
});

}  // namespace

// The pointer is borrowed: Stop removes the entry, so it must not be used after the service has
// stopped.
BootMonitor* BootMonitorOfForTesting(Controller& c) {
  std::lock_guard<std::mutex> g(g_registryMutex);
  auto it = g_registry.find(&c);
  return it == g_registry.end() ? nullptr : it->second;
}

}  // namespace sim
