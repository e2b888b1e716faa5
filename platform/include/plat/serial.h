// Serial lines over termios. COMn names map to device paths through a setting.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// "COM3" (any case, also "\\.\COM3") -> device path: an explicit mapping set by SetComDeviceForTesting,
// else the environment variable ZVK_COM3, else /dev/ttyS2. A name that is already a path (holds
// a "/") is returned as it is. Anything else (COM0, COMX, "") gives an empty text.
std::string ComDevicePath(std::string_view portName);
// Maps a port name to another device (a pseudo-terminal in tests). An empty
// devicePath removes the mapping again.
void SetComDeviceForTesting(std::string_view portName, std::string_view devicePath);
// "COM1".."COM15" whose device exists, ascending.
std::vector<std::string> ListComPorts();

// One end of a serial line. Read, Write, SendBreak and the settings may be called from different
// threads at the same time (one reader at a time); Cancel and Close from any thread.
//
// Pseudo-terminals: a pty has no real line, so
// - DTR and RTS cannot be set (SetDtr/SetRts fail with an error text; nothing else is harmed);
// - the two ends share one line setting: Baud() on either end reads the speed the other end set;
// - the kernel drops line breaks silently, so a break travels out of band between two
//   SerialPorts and the receiving end counts it in BreakCount(). It is not in the byte stream and
//   is noticed within about 10 ms, not at its exact place among the bytes.
class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device of portName exclusively: 8N1, no flow control, raw, input flushed.
  // false with an errno text on failure (unknown name, no such device, in use, bad baud rate).
  bool Open(std::string_view portName, unsigned baud);
  // Takes the master end of a pty pair (the descriptor is duplicated; the caller keeps its own).
  // The line setting is left as the other end has it.
  bool OpenPtyMaster(int masterFd);
  // Waits for Read/Write calls of other threads to give up (they return -1/false), then closes.
  void Close();
  bool IsOpen() const;
  // Any of 50..4000000 that termios knows (300..115200 and 230400 included); false otherwise.
  bool SetBaud(unsigned baud);
  // The line's current speed; 0 when closed or not one of the known rates.
  unsigned Baud() const;
  bool SetDtr(bool on);
  bool SetRts(bool on);
  // Holds a break for duration after the output already written has gone out (cancellable).
  bool SendBreak(std::chrono::milliseconds duration);
  // Line breaks received since Open.
  unsigned long BreakCount() const;

  // Writes everything (blocking); false on error or cancel.
  bool Write(const void* data, std::size_t size);
  bool Write(std::string_view s) { return Write(s.data(), s.size()); }
  // Reads what is there, waiting up to timeout for the first byte. Returns bytes read,
  // 0 on time-out, -1 on error, cancel or when the other end has gone. Returns early (possibly
  // with 0) when a line break arrives, so a caller waiting for one sees it at once.
  long Read(void* buf, std::size_t size, std::chrono::milliseconds timeout);
  // Makes Read and Write in other threads return -1/false at once, and every later call too,
  // until the port is opened again.
  void Cancel();
  // Drops unread input.
  void Flush();
  // The last failure of this port.
  std::string Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A pseudo-terminal pair for tests and the simulated controller: master fd and slave path.
// The slave starts raw at 9600 baud. holdFd keeps the slave open on the creator's side, so the
// master never sees a hang-up while clients open and close the slave path (reconnects work);
// data the master writes while no client is there is dropped by the next client's Open.
struct PtyPair {
  int masterFd = -1;
  std::string slavePath;
  int holdFd = -1;
};
bool OpenPtyPair(PtyPair& out);
void ClosePtyPair(PtyPair& pair);

}  // namespace plat
