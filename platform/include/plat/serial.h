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

// "COM3" -> device path: an explicit mapping set by SetComDevice, else the environment variable
// ZVK_COM3, else /dev/ttyS2. A name that is already a path is returned as it is.
std::string ComDevicePath(std::string_view portName);
void SetComDevice(std::string_view portName, std::string_view devicePath);
// COM1..COM15 whose device exists.
std::vector<std::string> ListComPorts();

class SerialPort {
 public:
  SerialPort();
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 8N1, no flow control, raw. false with an errno text on failure.
  bool Open(std::string_view portName, unsigned baud);
  void Close();
  bool IsOpen() const;
  bool SetBaud(unsigned baud);
  unsigned Baud() const;
  bool SetDtr(bool on);
  bool SetRts(bool on);
  bool SendBreak(std::chrono::milliseconds duration);
  bool SetBreak(bool on);

  // Writes everything (blocking); false on error or cancel.
  bool Write(const void* data, std::size_t size);
  bool Write(std::string_view s) { return Write(s.data(), s.size()); }
  // Reads what is there, waiting up to timeout for the first byte. Returns bytes read,
  // 0 on time-out, -1 on error or cancel.
  long Read(void* buf, std::size_t size, std::chrono::milliseconds timeout);
  // Wakes a Read or Write blocked in another thread; it returns -1/false.
  void Cancel();
  // Drops unread input.
  void Flush();
  const std::string& Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A pseudo-terminal pair for tests and the simulated controller: master fd and slave path.
struct PtyPair {
  int masterFd = -1;
  std::string slavePath;
};
bool OpenPtyPair(PtyPair& out);

}  // namespace plat
