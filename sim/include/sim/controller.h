// The simulated controller: a command interpreter over UDP port 992 and a serial line (a pty
// it makes, or a serial device), a TFTP server on port 69 and drives A: to D: as folders.
// Embeddable: tests make one, start it on their own loopback address, talk to it with their
// own client and look at its state; the zvksim program wraps the same class.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/commands.h"
#include "sim/model.h"

namespace sim {

struct Options {
  std::string udpAddress;          // dotted IPv4; empty: no UDP service
  std::uint16_t ciPort = 992;      // command interpreter
  std::uint16_t tftpPort = 69;     // 0: no TFTP server
  bool tftpFromNewPort = false;    // answer each transfer from a port of its own (else from 69)
  bool pty = false;                // make a pseudo-terminal and serve its master end
  std::string serialDevice;        // or serve this serial device
  std::filesystem::path drivesRoot;  // holds the folders A, B, C and D (made when missing)
  unsigned baud = 9600;            // line rate after power-on and after a line break
  bool pace = true;                // serial: bytes take their time at the set rate
  bool emulateBaud = true;         // pty: bytes sent at another rate than ours are noise
  bool crlfBeforeReply = true;     // serial: the reply text follows the echoed CR as CR LF
  Identity identity;
  std::string password;            // empty: none
  // Options of the services in the sub-folders, by key ("search", "search.mac"); each
  // sub-folder reads its own.
  std::map<std::string, std::string> extensions;
};

// Faults for tests; changed at any time with SetFaults.
struct Faults {
  bool silent = false;          // answers nothing on any transport (TFTP included)
  int dropNext = 0;             // drops the next n answers
  int dropEvery = 0;            // drops every n-th answer (0: none)
  std::chrono::milliseconds delay{0};  // answers this much later
  bool garbage = false;         // noise on the line before every answer (UDP: a junk datagram)
  bool rejectPassword = false;  // "LX" never unlocks
  bool wrongEcho = false;       // the echo differs from the command
  bool badChecksum = false;     // read blocks carry a wrong check byte
  int badChecksumNext = 0;      // the next n read blocks (binary or text lines) carry one
  int spoilNextWrites = 0;      // the next n written blocks or lines arrive with a bad check byte
  // TFTP only.
  bool tftpDuplicate = false;   // every packet goes out twice
  bool tftpStray = false;       // after each packet but the first, a wrong one from a foreign port
  int tftpErrorAfter = 0;       // a transfer ends in ERROR after this many blocks (0: never)
  std::chrono::milliseconds tftpDelay{0};  // every packet goes out this much later
};

class UdpCiServer;
class SerialServer;
class TftpServer;

class Controller {
 public:
  explicit Controller(Options options);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Opens the sockets, the line and the drives. false with a text in *error.
  bool Start(std::string* error = nullptr);
  void Stop();
  bool Running() const { return running_; }

  const Options& GetOptions() const { return options_; }
  std::string PtySlavePath() const;  // empty unless a pty is served

  Faults GetFaults() const;
  void SetFaults(const Faults& faults);

  template <class F>
  auto WithModel(F&& f) {
    std::lock_guard<std::recursive_mutex> lock(ciMutex_);
    return f(model_);
  }

  CommandTable& Commands() { return commands_; }
  void AddService(std::unique_ptr<Service> service);

  // Runs one command through the table as the transports do.
  Reply Execute(Transport transport, std::string_view command);

  // Commands received, oldest first (the last few thousand); the text after "LX" and "LC" is
  // masked.
  // The commands received, in order.
  std::vector<std::string> CommandLogForTesting() const;
  void ClearCommandLogForTesting();

  // Serial line for modes that take the line from the interpreter (a boot monitor): the hook
  // sees received bytes first and returns true when it took them; SendOnLine writes to the line
  // from any thread (false when no line is served).
  using LineHook = std::function<bool(std::string_view bytes)>;
  void SetLineHook(LineHook hook);
  LineHook GetLineHook() const;
  bool SendOnLine(std::string_view bytes);

  // Serial line state.
  unsigned LineBaud() const { return lineBaud_; }
  void SetLineBaud(unsigned baud) { lineBaud_ = baud; }
  unsigned long BreaksSeenForTesting() const { return breaks_; }
  void NoteBreak() { ++breaks_; }

  // Fault helpers for the transports: whether this answer is lost; the noise to send.
  bool DropThisAnswer();
  // Counts one down of a fault counter; true when it was above 0.
  bool TakeFault(int Faults::*counter);
  // Sleeps up to d; false when the controller is stopping.
  bool Pause(std::chrono::nanoseconds d);
  bool Stopping() const { return stopping_; }

 private:
  void RegisterBuiltins();

  Options options_;
  std::recursive_mutex ciMutex_;  // the one command interpreter
  Model model_;
  CommandTable commands_;
  std::vector<std::unique_ptr<Service>> services_;

  mutable std::mutex stateMutex_;
  Faults faults_;
  unsigned long answers_ = 0;
  static constexpr std::size_t kLogLimit = 8192;
  std::vector<std::string> log_;
  LineHook lineHook_;

  std::atomic<unsigned> lineBaud_{9600};
  std::atomic<unsigned long> breaks_{0};

  std::mutex pauseMutex_;
  std::condition_variable pauseCv_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};

  std::unique_ptr<UdpCiServer> udp_;
  std::unique_ptr<SerialServer> serial_;
  std::unique_ptr<TftpServer> tftp_;
};

// Built-in command sets (each in its own source file).
void RegisterLoginCommands(CommandTable& table);
void RegisterBlockCommands(CommandTable& table);

}  // namespace sim
