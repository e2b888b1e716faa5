/*
 * Ties the model, the command table, the servers and the added services into one controller with a
 * start and a stop. The constructor fills the command table and lets extensions add to it; Start
 * prepares the drives, boots, and then opens the transports. Execute runs a command's handler
 * under the interpreter lock, while faults, the log and the line hook sit behind a separate state
 * lock. Stop undoes a full or a partial start.
 */
#include "sim/controller.h"

#include <cstdio>

#include "internal.h"
#include "servers.h"

namespace sim {

std::string Banner(int major, int minor) {
  char buf[32];
  // The minor number is padded to two digits: 2 and 5 give "XKJ V2.05".
  std::snprintf(buf, sizeof buf, "XKJ V%d.%02d", major, minor);
  return buf;
}

Controller::Controller(Options options) : options_(std::move(options)) {
  model_.identity = options_.identity;
  model_.password = options_.password;
  // A configured password means the controller begins locked; without one it begins open.
  model_.locked = !model_.password.empty();
  lineBaud_ = options_.baud;
  RegisterBuiltins();
  // Setups run after the built-ins are registered, so an extension that registers the same prefix
  // replaces the built-in handler.
  for (const Extension* e : Extensions()) e->setup(*this);
}

Controller::~Controller() { Stop(); }

void Controller::RegisterBuiltins() {
  RegisterLoginCommands(commands_);
  RegisterBlockCommands(commands_);
}

bool Controller::Start(std::string* error) {
  // Every failure goes through Stop, so servers and services that did start are taken down again.
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    Stop();
    return false;
  };
  if (running_) return true;
  // Cleared again because an earlier Stop leaves it set, and Pause would then return at once.
  stopping_ = false;
  {
    std::lock_guard<std::recursive_mutex> lock(ciMutex_);
    // Only a run file still at its default is derived from the platform; any other path is kept.
    if (model_.identity.runFile == Identity{}.runFile) model_.identity.runFile = RunFileOf(model_.identity.platform);
  }
  if (!options_.drivesRoot.empty()) {
    std::lock_guard<std::recursive_mutex> lock(ciMutex_);
    if (!model_.drives.SetRoot(options_.drivesRoot)) return fail("cannot make the drive folders in " + options_.drivesRoot.string());
    // No transfer runs yet: whatever lies on its way in was cut off when the program last ended.
    model_.drives.ClearIncoming();
    // A controller comes with its kernel.
    if (std::string why; !model_.drives.AddMissing(DeliveredFiles(model_.identity.platform, model_.KernelVersionText()), &why))
      return fail("cannot write the delivered files in " + options_.drivesRoot.string() + ": " + why);
    // Power-on is a boot: the run file on the drives is loaded (and started when it says so),
    // so that "L?" and "R" agree from the first command on. Not a received command: no log entry.
    std::size_t prefix = 0;
    // The handler is called directly instead of through Execute, and is skipped when none is
    // registered.
    if (const Handler boot = commands_.Find("L_BOOT", &prefix)) {
      const std::string_view command = "L_BOOT";
      Request request{*this, model_, Transport::Udp, command, command.substr(prefix)};
      boot(request);
    }
  }
  std::string why;
  if (!options_.udpAddress.empty()) {
    udp_ = std::make_unique<UdpCiServer>(*this);
    if (!udp_->Start(options_.udpAddress, options_.ciPort, &why)) return fail(why);
    if (options_.tftpPort != 0) {
      tftp_ = std::make_unique<TftpServer>(*this);
      if (!tftp_->Start(options_.udpAddress, options_.tftpPort, options_.tftpFromNewPort, &why)) return fail(why);
    }
  }
  if (options_.pty || !options_.serialDevice.empty()) {
    serial_ = std::make_unique<SerialServer>(*this);
    if (!serial_->Start(&why)) return fail(why);
  }
  // Services start last, in the order they were added; the first to return false ends the whole
  // start.
  for (auto& s : services_) {
    if (!s->Start(*this)) return fail("a service did not start");
  }
  running_ = true;
  return true;
}

void Controller::Stop() {
  {
    // The flag changes under the mutex that Pause waits with. Otherwise a thread that had just
    // tested the flag could miss the wake-up and sleep out its full time.
    std::lock_guard<std::mutex> lock(pauseMutex_);
    stopping_ = true;
  }
  pauseCv_.notify_all();
  // Reaches services that were never started, and runs again from the destructor, so a service's
  // Stop must allow both.
  for (auto& s : services_) s->Stop();
  if (serial_) serial_->Stop();
  if (tftp_) tftp_->Stop();
  if (udp_) udp_->Stop();
  serial_.reset();
  tftp_.reset();
  udp_.reset();
  running_ = false;
}

std::string Controller::PtySlavePath() const { return serial_ ? serial_->SlavePath() : std::string(); }

Faults Controller::GetFaults() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return faults_;
}

void Controller::SetFaults(const Faults& faults) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  faults_ = faults;
}

// Add services before Start: on a running controller Start returns early and would not start a
// late one.
void Controller::AddService(std::unique_ptr<Service> service) { services_.push_back(std::move(service)); }

void Controller::SetLineHook(LineHook hook) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  lineHook_ = std::move(hook);
}

// Returned by value, so the caller can run the hook without holding the state lock.
Controller::LineHook Controller::GetLineHook() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return lineHook_;
}

bool Controller::SendOnLine(std::string_view bytes) {
  if (!serial_) return false;
  serial_->Write(bytes);
  return true;
}

Reply Controller::Execute(Transport transport, std::string_view command) {
  {
    // Binary frames are logged by their first two bytes, such as "%W", which keeps block data out
    // of the log.
    std::string entry(IsBinaryFrameStart(command) ? command.substr(0, 2) : command);
    // Passwords never reach the log.
    if (entry.size() > 2 && (entry.compare(0, 2, "LX") == 0 || entry.compare(0, 2, "LC") == 0) && entry != "LX,")
      entry = entry.substr(0, 2) + "***";
    std::lock_guard<std::mutex> lock(stateMutex_);
    // A long run (a benchmark, the sample run) must not grow without end.
    if (log_.size() >= kLogLimit) log_.erase(log_.begin(), log_.begin() + kLogLimit / 2);
    log_.push_back(std::move(entry));
  }
  // Held until the handler returns, so commands arriving over different transports change the
  // model one at a time.
  std::lock_guard<std::recursive_mutex> lock(ciMutex_);
  std::size_t prefix = 0;
  const Handler h = commands_.Find(command, &prefix);
  if (!h) return Reply::Fail("Unknown command");
  Request request{*this, model_, transport, command, command.substr(prefix)};
  return h(request);
}

std::vector<std::string> Controller::CommandLogForTesting() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return log_;
}

void Controller::ClearCommandLogForTesting() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  log_.clear();
}

// Uses up one count of the named fault: a counter of 2 gives true, true, then false.
bool Controller::TakeFault(int Faults::*counter) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (faults_.*counter <= 0) return false;
  --(faults_.*counter);
  return true;
}

bool Controller::DropThisAnswer() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Every answer is counted, even one that dropNext takes. With dropNext 1 and dropEvery 3,
  // answers 1, 3 and 6 are dropped.
  ++answers_;
  if (faults_.dropNext > 0) {
    --faults_.dropNext;
    return true;
  }
  return faults_.dropEvery > 0 && answers_ % static_cast<unsigned long>(faults_.dropEvery) == 0;
}

// True when the whole time has passed, false as soon as the controller is stopping.
bool Controller::Pause(std::chrono::nanoseconds d) {
  std::unique_lock<std::mutex> lock(pauseMutex_);
  return !pauseCv_.wait_for(lock, d, [this] { return stopping_.load(); });
}

}  // namespace sim
