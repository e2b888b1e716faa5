// Serial lines over termios, with reads and writes that another thread can cancel.
#include "plat/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "cancellable_fd.h"
#include "serial_mark.h"
#include "plat/text.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Pairs a rate with its termios code, because the B constants need not equal the number they stand
// for. SpeedOf and BaudOf search the same table, one in each direction.
struct Rate {
  unsigned baud;
  speed_t code;
};
constexpr Rate kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Only exact rates match; code is left untouched when there is none.
bool SpeedOf(unsigned baud, speed_t& code) {
  for (const Rate& r : kRates)
    if (r.baud == baud) {
      code = r.code;
      return true;
    }
  return false;
}
unsigned BaudOf(speed_t code) {
  for (const Rate& r : kRates)
    if (r.code == code) return r.baud;
  return 0;
}

// Line breaks on a pty: the kernel accepts TIOCSBRK and tcsendbreak there and drops them, so the
// other end never learns of them. Both ends of a pty share one termios, so a SerialPort sends a
// break on a pty by counting it up in a control character that raw mode never uses, one slot
// per direction, and the other end's SerialPort reads the count back.
constexpr int kSlaveBreakSlot = VSWTC;   // breaks sent from the slave end
constexpr int kMasterBreakSlot = VEOL2;  // breaks sent from the master end
constexpr milliseconds kPtyBreakPoll{10};

// UNIX98 pty slaves (/dev/pts/N) have majors 136..143.
bool IsPtySlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // The device number decides, not the path, so a link to a pty under another name is recognised
  // too.
  const unsigned maj = major(st.st_rdev);
  return maj >= 136 && maj <= 143;
}

std::string ErrnoText(const std::string& what, int err) { return what + ": " + SystemErrorText(err); }

std::mutex g_comMutex;
std::map<std::string, std::string> g_comDevices;  // "COM3" -> path

// "COM3", "com3", "\\.\COM3" -> 3; 0 when the text is no COM port name.
unsigned ComNumber(std::string_view name) {
  if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
  if (name.size() < 4) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
  unsigned n = 0;
  // The limit of 9999 is tested after each digit, so n cannot overflow. COM0 gives 0 and thus
  // counts as no port, and COM03 gives 3, the same port as COM3.
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > 9999) return 0;
  }
  return n;
}

}  // namespace

// Text with a slash is taken as a path. Otherwise the order is the test mapping, the environment,
// then the default: COM3 looks for a mapping under "COM3", then for ZVK_COM3, and ends at
// /dev/ttyS2. An empty result means the name is no COM port.
std::string ComDevicePath(std::string_view portName) {
  if (portName.find('/') != std::string_view::npos) return std::string(portName);
  const unsigned n = ComNumber(portName);
  if (n == 0) return {};
  const std::string key = "COM" + std::to_string(n);
  {
    std::lock_guard<std::mutex> lock(g_comMutex);
    auto it = g_comDevices.find(key);
    if (it != g_comDevices.end()) return it->second;
  }
  if (const char* env = std::getenv(("ZVK_" + key).c_str()); env && *env) return env;
  return "/dev/ttyS" + std::to_string(n - 1);
}

// An empty devicePath removes the mapping, so the environment or the default applies again. The
// key is rebuilt from the number, which makes "com3" and "\\.\COM3" share one entry.
void SetComDeviceForTesting(std::string_view portName, std::string_view devicePath) {
  const unsigned n = ComNumber(portName);
  if (n == 0) return;
  const std::string key = "COM" + std::to_string(n);
  std::lock_guard<std::mutex> lock(g_comMutex);
  if (devicePath.empty())
    g_comDevices.erase(key);
  else
    g_comDevices[key] = std::string(devicePath);
}

// Tests only that the device file exists; the port is not opened, so a listed one may still fail
// to open.
std::vector<std::string> ListComPorts() {
  std::vector<std::string> out;
  for (int n = 1; n <= 15; ++n) {
    const std::string name = "COM" + std::to_string(n);
    const std::string path = ComDevicePath(name);
    if (!path.empty() && access(path.c_str(), F_OK) == 0) out.push_back(name);
  }
  return out;
}

// busy counts the Read/Write/SendBreak calls using fd; mu also guards the flags below.
struct SerialPort::Impl : detail::CancellableFd {
  Impl() : CancellableFd("serial port not open") {}

  bool pty = false;
  bool master = false;
  bool exclusive = false;

  std::mutex termiosMu;  // read-modify-write of the line setting

  // Guards the two pty break fields below; they are mutable because BreakCount is const and still
  // has to take up new breaks.
  mutable std::mutex breakMu;
  mutable cc_t seenBreakCc = 0;
  mutable unsigned long ptyBreaks = 0;
  detail::MarkDecoder decoder;  // real ports only; used by the one reader
  // A copy of the decoder's count. It is atomic because BreakCount may read it while another
  // thread is in Read.
  std::atomic<unsigned long> markBreaks{0};

  // Takes a freshly opened descriptor.
  void Adopt(int newFd, bool isPty, bool isMaster, bool isExclusive, cc_t breakCc) {
    ClearCancel();
    {
      // Counting starts from the value the slot holds at opening, so breaks sent before that are
      // not reported.
      std::lock_guard<std::mutex> lock(breakMu);
      seenBreakCc = breakCc;
      ptyBreaks = 0;
    }
    markBreaks = 0;
    std::lock_guard<std::mutex> lock(mu);
    fd = newFd;
    pty = isPty;
    master = isMaster;
    exclusive = isExclusive;
  }

  // The slots are named after the sender, so an end receives on the other end's slot and sends on
  // its own.
  int ReceiveSlot() const { return master ? kSlaveBreakSlot : kMasterBreakSlot; }
  int SendSlot() const { return master ? kMasterBreakSlot : kSlaveBreakSlot; }

  // Takes up breaks the pty peer has counted since the last look; true when there were any.
  bool PollPtyBreak(int f) const {
    termios t{};
    if (tcgetattr(f, &t) != 0) return false;
    std::lock_guard<std::mutex> lock(breakMu);
    const cc_t now = t.c_cc[ReceiveSlot()];
    // The counter is one byte and wraps. The cast keeps the difference right across the wrap: seen
    // 254 and now 1 gives 3.
    const auto delta = static_cast<cc_t>(now - seenBreakCc);
    seenBreakCc = now;
    ptyBreaks += delta;
    return delta != 0;
  }

  // The lock covers reading and writing back, as SetBaud changes the same termios; without it one
  // of the two could undo the other's change.
  bool SignalPtyBreak(int f) {
    std::lock_guard<std::mutex> lock(termiosMu);
    termios t{};
    if (tcgetattr(f, &t) != 0) {
      Fail(ErrnoText("break", errno));
      return false;
    }
    ++t.c_cc[SendSlot()];
    if (tcsetattr(f, TCSANOW, &t) != 0) {
      Fail(ErrnoText("break", errno));
      return false;
    }
    return true;
  }

  // Waits up to d unless cancelled; false when cancelled.
  bool Sleep(milliseconds d) {
    const auto end = Clock::now() + d;
    while (!cancelled) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
      if (left.count() <= 0) return true;
      // Waiting on cancelFd lets a Cancel end the sleep early. One wait lasts at most a second,
      // and the loop then works out what is left.
      pollfd p{cancelFd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
    return false;
  }

  // TIOCMBIS and TIOCMBIC change only the given bit, so the other modem lines keep their state. mu
  // is held throughout, which keeps Close from closing fd under the ioctl.
  bool ModemBit(int bit, bool on, const char* name) {
    std::lock_guard<std::mutex> lock(mu);
    if (FailIfClosed()) return false;
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) {
      Fail(ErrnoText(std::string("cannot set ") + name + (pty ? " on a pseudo-terminal" : ""), errno));
      return false;
    }
    return true;
  }
};

SerialPort::SerialPort() : impl_(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() { Close(); }

// The old port is closed first, so a failed Open leaves no port open. The new descriptor stays
// local until Adopt at the end; before that, other threads cannot see a half-configured line.
bool SerialPort::Open(std::string_view portName, unsigned baud) {
  Close();
  Impl& d = *impl_;
  const std::string path = ComDevicePath(portName);
  if (path.empty()) {
    d.Fail("unknown serial port name \"" + std::string(portName) + "\"");
    return false;
  }
  speed_t code{};
  if (!SpeedOf(baud, code)) {
    d.Fail("unsupported baud rate " + std::to_string(baud));
    return false;
  }
  if (d.cancelFd < 0) {
    d.Fail("no event descriptor for cancelling");
    return false;
  }
  // O_NONBLOCK keeps open from waiting for a carrier, and Read and Write count on it to do their
  // waiting in poll. O_NOCTTY keeps the line from becoming the controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    d.Fail(ErrnoText(path, errno));
    return false;
  }
  // Callers build the text, errno included, before close runs here and could change errno.
  auto fail = [&](std::string text) {
    close(fd);
    d.Fail(std::move(text));
    return false;
  };
  if (!isatty(fd)) return fail(path + ": not a serial device");
  // TIOCEXCL keeps other users out but not root; the lock covers that.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    return fail(errno == EWOULDBLOCK ? path + ": in use by another program" : ErrnoText(path, errno));
  // A refusal is not an error, since the lock is already held; the result is kept so that Close
  // undoes the flag only where it was set.
  const bool exclusive = ioctl(fd, TIOCEXCL) == 0;
  const bool pty = IsPtySlave(fd);

  termios t{};
  if (tcgetattr(fd, &t) != 0) return fail(ErrnoText(path, errno));
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // With IGNBRK and BRKINT off, PARMRK decides how a break arrives: with it as the bytes FF 00 00,
  // without it as a plain zero byte that looks like data. It is cleared here first and set again
  // only for a real port.
  t.c_iflag &= ~(IXON | IXOFF | IXANY | IGNBRK | BRKINT | IGNPAR | INPCK | ISTRIP | PARMRK);
  // A real port marks a received break in the input; Read takes the marks out and counts them.
  if (!pty) t.c_iflag |= PARMRK;
  // A read returns at once with what is there; the waiting is done by poll, which Cancel can
  // interrupt.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(ErrnoText(path, errno));
  // tcsetattr reports success when it could make even one of the changes, so the rate is read back
  // and compared.
  termios check{};
  if (tcgetattr(fd, &check) != 0 || cfgetospeed(&check) != code)
    return fail(path + ": cannot set " + std::to_string(baud) + " baud");
  // Drops bytes that were queued before the line had these settings.
  tcflush(fd, TCIOFLUSH);

  d.decoder.Reset();
  d.Adopt(fd, pty, false, exclusive, check.c_cc[pty ? kMasterBreakSlot : kSlaveBreakSlot]);
  return true;
}

// Works on a duplicate, so the caller keeps its descriptor and must close it itself; Close here
// closes only the duplicate.
bool SerialPort::OpenPtyMaster(int masterFd) {
  Close();
  Impl& d = *impl_;
  if (d.cancelFd < 0) {
    d.Fail("no event descriptor for cancelling");
    return false;
  }
  const int fd = fcntl(masterFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    d.Fail(ErrnoText("pty master", errno));
    return false;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    d.Fail(ErrnoText("pty master", errno));
    close(fd);
    return false;
  }
  // Shared with the caller's descriptor: Write must not block past a Cancel.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The master receives on the slave's slot, so that slot gives the starting count.
  d.Adopt(fd, true, true, false, t.c_cc[kSlaveBreakSlot]);
  return true;
}

// The descriptor is closed only after the calls using it have been cancelled and have left.
// Otherwise the number could be reused by another open while a Read or Write still works with it.
void SerialPort::Close() {
  Impl& d = *impl_;
  std::unique_lock<std::mutex> lock(d.mu);
  if (!d.CancelAndWaitIdle(lock)) return;
  // The pty slave stays open elsewhere (PtyPair::holdFd), so the exclusive flag would outlive us.
  if (d.exclusive) ioctl(d.fd, TIOCNXCL);
  close(d.fd);
  d.fd = -1;
}

bool SerialPort::IsOpen() const { return impl_->IsOpen(); }

// The rate is checked against the table before the line is touched. The other settings are read
// first and written back unchanged, and the last tcgetattr confirms that the driver took the rate.
bool SerialPort::SetBaud(unsigned baud) {
  Impl& d = *impl_;
  speed_t code{};
  if (!SpeedOf(baud, code)) {
    d.Fail("unsupported baud rate " + std::to_string(baud));
    return false;
  }
  std::lock_guard<std::mutex> lock(d.mu);
  if (d.FailIfClosed()) return false;
  std::lock_guard<std::mutex> tl(d.termiosMu);
  termios t{};
  if (tcgetattr(d.fd, &t) != 0) {
    d.Fail(ErrnoText("baud rate", errno));
    return false;
  }
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  if (tcsetattr(d.fd, TCSANOW, &t) != 0 || tcgetattr(d.fd, &t) != 0 || cfgetospeed(&t) != code) {
    d.Fail("cannot set " + std::to_string(baud) + " baud");
    return false;
  }
  return true;
}

// Asks the driver instead of remembering the last request. 0 means closed, unreadable, or a rate
// outside the table.
unsigned SerialPort::Baud() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->fd < 0) return 0;
  termios t{};
  if (tcgetattr(impl_->fd, &t) != 0) return 0;
  return BaudOf(cfgetospeed(&t));
}

bool SerialPort::SetDtr(bool on) { return impl_->ModemBit(TIOCM_DTR, on, "DTR"); }
bool SerialPort::SetRts(bool on) { return impl_->ModemBit(TIOCM_RTS, on, "RTS"); }

// On a real port the line is held in break for the duration. On a pty the break is one step of the
// counter, and the duration is only waited out.
bool SerialPort::SendBreak(std::chrono::milliseconds duration) {
  Impl& d = *impl_;
  const int fd = d.Acquire();
  if (fd < 0) return false;
  bool ok = true;
  bool pty;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    pty = d.pty;
  }
  // Like tcsendbreak: the bytes already written go out first.
  for (int queued = 1; ok && !pty;) {
    // TIOCOUTQ gives the bytes still waiting in the driver. The loop looks again every 2 ms and
    // stays cancellable, which tcdrain would not be; if the driver cannot tell, the break goes out
    // without waiting.
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) break;
    ok = d.Sleep(milliseconds(2));
  }
  if (ok) {
    if (pty) {
      ok = d.SignalPtyBreak(fd);
    } else if (ioctl(fd, TIOCSBRK) != 0) {
      d.Fail(ErrnoText("break", errno));
      ok = false;
    }
  }
  if (ok) {
    const bool slept = d.Sleep(duration);
    // The break is ended before the cancellation is looked at; returning first would leave the
    // line stuck in break.
    if (!pty) ioctl(fd, TIOCCBRK);
    if (!slept) {
      d.Fail("cancelled");
      ok = false;
    }
  } else {
    d.FailIfCancelled();
  }
  // Reached on success and failure alike, because Close waits until the calls using fd have
  // released it.
  d.Release();
  return ok;
}

// A pty is polled here, so breaks are counted even when nobody reads. Breaks on a real port show
// up only once Read has decoded the bytes that mark them.
unsigned long SerialPort::BreakCount() const {
  const Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    if (d.fd >= 0 && d.pty) d.PollPtyBreak(d.fd);
  }
  std::lock_guard<std::mutex> lock(d.breakMu);
  return d.ptyBreaks + d.markBreaks.load();
}

// Returns true only when every byte has been handed to the driver. After false, part of the data
// may already be out, and the caller is not told how much.
bool SerialPort::Write(const void* data, std::size_t size) {
  Impl& d = *impl_;
  const int fd = d.Acquire();
  if (fd < 0) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  bool ok = true;
  while (size > 0) {
    if (d.FailIfCancelled()) {
      ok = false;
      break;
    }
    const ssize_t n = write(fd, p, size);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    // An interrupted write is simply repeated; a full output queue (EAGAIN) goes on to the poll
    // below.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      d.Fail(errno == EIO ? "the other end has closed the line" : ErrnoText("write", errno));
      ok = false;
      break;
    }
    // Cancel makes cancelFd readable and so ends the wait; the check at the top of the loop then
    // reports it.
    pollfd p2[2] = {{fd, POLLOUT, 0}, {d.cancelFd, POLLIN, 0}};
    if (poll(p2, 2, 1000) < 0 && errno != EINTR) {
      d.Fail(ErrnoText("write", errno));
      ok = false;
      break;
    }
    // revents start at 0, so after an interrupted poll this is false and the write is tried again.
    if ((p2[0].revents & (POLLERR | POLLHUP)) && !(p2[0].revents & POLLOUT)) {
      d.Fail("the other end has closed the line");
      ok = false;
      break;
    }
  }
  d.Release();
  return ok;
}

// Gives the number of bytes read, 0 when the time ran out or a break came without data, and -1 on
// a closed port, a cancel or an error. A timeout of 0 or less still makes one pass and picks up
// bytes already waiting.
long SerialPort::Read(void* buf, std::size_t size, std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  const int fd = d.Acquire();
  if (fd < 0) return -1;
  if (size == 0) {  // read() would give 0, which means the other end has gone
    d.Release();
    return 0;
  }
  bool pty;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    pty = d.pty;
  }
  const auto deadline = Clock::now() + std::max(timeout, milliseconds(0));
  long result = 0;
  for (;;) {
    if (d.FailIfCancelled()) {
      result = -1;
      break;
    }
    if (pty && d.PollPtyBreak(fd)) break;  // a break: let the caller look at once
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // A pty break changes only the termios and wakes no poll, so a pty is looked at every 10 ms:
    // with 500 ms left the slice is 10. A real port with 5000 ms left waits 1000 at a time.
    milliseconds slice = std::max(left, milliseconds(0));
    if (pty) slice = std::min(slice, kPtyBreakPoll);
    slice = std::min(slice, milliseconds(1000));
    pollfd p[2] = {{fd, POLLIN, 0}, {d.cancelFd, POLLIN, 0}};
    const int r = poll(p, 2, static_cast<int>(slice.count()));
    if (r < 0 && errno != EINTR) {
      d.Fail(ErrnoText("read", errno));
      result = -1;
      break;
    }
    if (r > 0 && (p[1].revents & POLLIN)) continue;  // reported as cancelled above
    // Data is tested before a hang-up, so bytes that arrived before the other end closed are still
    // delivered.
    if (r > 0 && (p[0].revents & POLLIN)) {
      const ssize_t n = read(fd, buf, size);
      if (n > 0) {
        if (pty) {
          result = n;
          break;
        }
        // The decoder works in place and may leave fewer bytes than were read, even none. A break
        // returns to the caller at once, also with 0 bytes; with neither data nor a break the loop
        // goes on under the same deadline.
        const auto before = d.decoder.Breaks();
        result = static_cast<long>(d.decoder.Decode(static_cast<std::uint8_t*>(buf), static_cast<std::size_t>(n)));
        if (d.decoder.Breaks() != before) d.markBreaks = d.decoder.Breaks();
        if (result > 0 || d.decoder.Breaks() != before) break;
        continue;
      }
      if (n == 0 || errno == EIO) {
        d.Fail("the other end has closed the line");
        result = -1;
        break;
      }
      // EAGAIN and EINTR are no failure; they lead to the deadline check and, if time is left,
      // another wait.
      if (errno != EAGAIN && errno != EINTR) {
        d.Fail(ErrnoText("read", errno));
        result = -1;
        break;
      }
    } else if (r > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      d.Fail("the other end has closed the line");
      result = -1;
      break;
    }
    if (Clock::now() >= deadline) break;
  }
  d.Release();
  return result;
}

void SerialPort::Cancel() { impl_->Cancel(); }

// Discards received bytes that nobody has read yet; output still queued is sent as usual.
void SerialPort::Flush() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->fd < 0) return;
  tcflush(impl_->fd, TCIFLUSH);
}

std::string SerialPort::Error() const { return impl_->Error(); }

}  // namespace plat
