#include "reset/serial_line.h"

#include <chrono>

#include "plat/serial.h"

namespace reset {

namespace {

class SerialLine : public Line {
 public:
  bool Open(int port, unsigned baud, std::string& error) override {
    port_.Close();
    if (port_.Open("COM" + std::to_string(port), baud)) return true;
    error = port_.Error();
    return false;
  }
  void Close() override { port_.Close(); }
  std::string Read(std::size_t max) override {
    std::string buf(max, '\0');
    const long n = port_.IsOpen() ? port_.Read(buf.data(), max, std::chrono::milliseconds(0)) : -1;
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);  // read failures count as no data
    return buf;
  }
  void Write(std::string_view bytes) override {
    if (port_.IsOpen()) port_.Write(bytes);  // write errors are ignored, as on the real tool
  }

 private:
  plat::SerialPort port_;
};

}  // namespace

std::unique_ptr<Line> MakeSerialLine() { return std::make_unique<SerialLine>(); }

}  // namespace reset
