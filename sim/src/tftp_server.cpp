// TFTP in octet mode on the drives: lock-step blocks of 512 bytes, a resend after a second of
// silence, given up after five. A duplicate ACK is not answered (resending on it would send
// every later block twice); a duplicate DATA is acknowledged again. Written files go to a
// temporary file first and take their name only when the last block has arrived; a block that
// would not fit on the drive beside the old file ends the transfer with "Disk full".
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "servers.h"

namespace sim {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBlock = 512;
constexpr int kMaxResends = 5;
constexpr auto kResendAfter = std::chrono::milliseconds(1000);
constexpr auto kDally = std::chrono::milliseconds(3000);

enum Op : unsigned { kRrq = 1, kWrq = 2, kData = 3, kAck = 4, kError = 5 };

std::string Packet(unsigned op, unsigned number) {
  std::string p(4, '\0');
  p[0] = static_cast<char>(op >> 8);
  p[1] = static_cast<char>(op & 0xFF);
  p[2] = static_cast<char>((number >> 8) & 0xFF);
  p[3] = static_cast<char>(number & 0xFF);
  return p;
}

unsigned Word(const std::string& p, std::size_t at) {
  return (static_cast<unsigned>(static_cast<unsigned char>(p[at])) << 8) | static_cast<unsigned char>(p[at + 1]);
}

std::uint64_t Key(const sockaddr_in& a) {
  return (static_cast<std::uint64_t>(a.sin_addr.s_addr) << 16) | a.sin_port;
}

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

struct TftpServer::Transfer {
  int fd = -1;        // socket the transfer speaks on (the server's, or its own)
  bool ownFd = false;
  sockaddr_in peer{};
  bool sending = false;  // read request: we send DATA
  int file = -1;
  fs::path finalPath, tempPath;
  std::uint16_t block = 0;  // sending: block in flight; receiving: last block acknowledged
  std::size_t lastLength = 0;
  std::string last;  // last packet sent
  Clock::time_point lastSent{};
  int resends = 0;
  bool done = false;  // kept a while to acknowledge a repeated last block
  bool sentAny = false;
  unsigned blocks = 0;  // blocks moved
  std::uint64_t received = 0;  // bytes written to the temporary file
  ~Transfer() {
    if (file >= 0) ::close(file);
    if (ownFd && fd >= 0) ::close(fd);
  }
};

TftpServer::TftpServer(Controller& c) : c_(c) {}
TftpServer::~TftpServer() { Stop(); }

bool TftpServer::Start(const std::string& address, std::uint16_t port, bool newPortPerTransfer, std::string* error) {
  if (!ParseAddress(address, addr_)) {
    *error = "not an IPv4 address: " + address;
    return false;
  }
  newPort_ = newPortPerTransfer;
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = addr_;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    *error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }
  strayFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sa.sin_port = 0;
  if (strayFd_ >= 0) ::bind(strayFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void TftpServer::Stop() {
  if (thread_.joinable()) thread_.join();
  for (auto& [key, t] : transfers_) Finish(*t, false);
  transfers_.clear();
  if (fd_ >= 0) ::close(fd_);
  if (strayFd_ >= 0) ::close(strayFd_);
  fd_ = strayFd_ = -1;
}

void TftpServer::SendLast(Transfer& t) {
  t.lastSent = Clock::now();
  if (c_.DropThisAnswer()) return;
  const Faults f = c_.GetFaults();
  for (int copies = f.tftpDuplicate ? 2 : 1; copies > 0; --copies) SendPacket(t.fd, t.peer, t.last);
  if (f.tftpStray && t.sentAny && strayFd_ >= 0) {
    // What the next packet would look like, from a port the peer has never seen.
    std::string stray = t.last;
    const unsigned next = Word(stray, 2) + 1;
    stray[2] = static_cast<char>((next >> 8) & 0xFF);
    stray[3] = static_cast<char>(next & 0xFF);
    SendPacket(strayFd_, t.peer, stray);
  }
  t.sentAny = true;
}

void TftpServer::SendPacket(int fd, const sockaddr_in& to, const std::string& packet) {
  const auto delay = c_.GetFaults().tftpDelay;
  if (delay > std::chrono::milliseconds(0)) {
    later_.push_back({Clock::now() + delay, fd, to, packet});
    return;
  }
  ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void TftpServer::SendError(int fd, const sockaddr_in& to, int code, const std::string& text) {
  std::string p = Packet(kError, static_cast<unsigned>(code)) + text + '\0';
  ::sendto(fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void TftpServer::Finish(Transfer& t, bool ok) {
  if (t.file >= 0) {
    ::close(t.file);
    t.file = -1;
  }
  std::error_code ec;
  if (!t.sending && !t.tempPath.empty()) {
    // file-io: TftpServer::Finish
    if (ok) fs::rename(t.tempPath, t.finalPath, ec);
    // file-io: TftpServer::Finish
    if (!ok || ec) fs::remove(t.tempPath, ec);
    t.tempPath.clear();
  }
  t.done = true;
  t.lastSent = Clock::now();
}

void TftpServer::Loop() {
  char buf[1024 + 4];
  while (!c_.Stopping()) {
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
    for (auto& [key, t] : transfers_)
      if (t->ownFd) fds.push_back({t->fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), later_.empty() ? 50 : 5);
    for (auto it = later_.begin(); it != later_.end();) {
      if (Clock::now() < it->due) {
        ++it;
        continue;
      }
      // A transfer that ended meanwhile has closed its own socket: its packet is lost with it.
      bool open = it->fd == fd_ || it->fd == strayFd_;
      for (const auto& [key, t] : transfers_) open = open || t->fd == it->fd;
      if (open)
        ::sendto(it->fd, it->packet.data(), it->packet.size(), 0, reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
      it = later_.erase(it);
    }
    const bool silent = c_.GetFaults().silent;
    for (const pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = ::recvfrom(p.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 4 || silent) continue;
      const std::string pkt(buf, static_cast<std::size_t>(n));
      auto it = transfers_.find(Key(from));
      if (it != transfers_.end() && it->second->fd == p.fd && Word(pkt, 0) != kRrq && Word(pkt, 0) != kWrq) {
        OnPacket(*it->second, from, pkt);
      } else if (p.fd == fd_ && (Word(pkt, 0) == kRrq || Word(pkt, 0) == kWrq)) {
        OnRequest(p.fd, from, pkt);
      } else if (Word(pkt, 0) != kError) {
        SendError(p.fd, from, 5, "Unknown transfer ID");
      }
    }
    // Resends, give-ups and the end of dallying.
    const auto now = Clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      Transfer& t = *it->second;
      if (t.done) {
        it = now - t.lastSent > kDally ? transfers_.erase(it) : std::next(it);
        continue;
      }
      if (now - t.lastSent >= kResendAfter && !silent) {
        if (++t.resends > kMaxResends) {
          Finish(t, false);
          it = transfers_.erase(it);
          continue;
        }
        SendLast(t);
      }
      ++it;
    }
  }
}

void TftpServer::OnRequest(int fd, const sockaddr_in& from, const std::string& pkt) {
  const unsigned op = Word(pkt, 0);
  const std::size_t nameEnd = pkt.find('\0', 2);
  const std::size_t modeEnd = nameEnd == std::string::npos ? std::string::npos : pkt.find('\0', nameEnd + 1);
  if (modeEnd == std::string::npos) {
    SendError(fd, from, 4, "Illegal TFTP operation");
    return;
  }
  const std::string name = pkt.substr(2, nameEnd - 2);
  const std::string mode = Lower(pkt.substr(nameEnd + 1, modeEnd - nameEnd - 1));
  // A new request from the same peer ends what it had running.
  if (auto old = transfers_.find(Key(from)); old != transfers_.end()) {
    Finish(*old->second, false);
    transfers_.erase(old);
  }

  auto t = std::make_unique<Transfer>();
  t->peer = from;
  t->fd = fd;
  if (newPort_) {
    int own = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr_;
    if (own < 0 || ::bind(own, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      if (own >= 0) ::close(own);
      SendError(fd, from, 0, "No transfer port");
      return;
    }
    t->fd = own;
    t->ownFd = true;
  }
  if (mode != "octet") {
    SendError(t->fd, from, 0, "Only octet mode");
    return;
  }
  const bool sending = op == kRrq;
  bool locked = false;
  auto path = c_.WithModel([&](Model& m) {
    locked = m.locked;
    return m.drives.Resolve(name, !sending);
  });
  std::error_code ec;
  if (!sending && locked) {
    // A controller locked by its password takes no files.
    SendError(t->fd, from, 2, "Access violation");
    return;
  }
  if (sending) {
    if (!path || !fs::is_regular_file(*path, ec)) {
      SendError(t->fd, from, 1, "File not found");
      return;
    }
    // file-io: TftpServer::OnRequest
    t->file = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    if (!path || fs::is_directory(*path, ec)) {
      SendError(t->fd, from, 2, "Access violation");
      return;
    }
    const fs::path incoming = c_.GetOptions().drivesRoot / ".incoming";
    fs::create_directories(incoming, ec);
    t->finalPath = *path;
    t->tempPath = incoming / (std::to_string(Key(from)) + ".part");
    // file-io: TftpServer::OnRequest
    t->file = ::open(t->tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (t->file < 0) t->tempPath.clear();
    else TakeModeOf(t->finalPath, t->file);
  }
  if (t->file < 0) {
    SendError(t->fd, from, 2, "Access violation");
    return;
  }
  t->sending = sending;
  if (sending) {
    t->block = 0;
    OnPacket(*t, from, Packet(kAck, 0));  // as if block 0 was acknowledged: send block 1
  } else {
    t->block = 0;
    t->last = Packet(kAck, 0);
    SendLast(*t);
  }
  transfers_[Key(from)] = std::move(t);
}

void TftpServer::OnPacket(Transfer& t, const sockaddr_in& from, const std::string& pkt) {
  if (!SameEndpoint(from, t.peer)) return;
  const unsigned op = Word(pkt, 0);
  const std::uint16_t number = static_cast<std::uint16_t>(Word(pkt, 2));
  if (op == kError) {
    Finish(t, false);
    return;
  }
  if (t.done) {
    // The peer missed our last ACK: say it again.
    if (!t.sending && op == kData && number == t.block) SendLast(t);
    return;
  }
  if (t.sending) {
    if (op != kAck || number != t.block) return;  // old or odd: the timer resends
    if (t.block != 0 && t.lastLength < kBlock) {
      Finish(t, true);
      return;
    }
    if (const int limit = c_.GetFaults().tftpErrorAfter; limit > 0 && t.blocks >= static_cast<unsigned>(limit)) {
      SendError(t.fd, t.peer, 0, "Read error");
      Finish(t, false);
      return;
    }
    ++t.blocks;
    char data[kBlock];
    // Read on from where the last block ended: the block number wraps, the file does not.
    ssize_t n = ::read(t.file, data, kBlock);
    if (n < 0) {
      SendError(t.fd, t.peer, 0, "Read error");
      Finish(t, false);
      return;
    }
    ++t.block;
    t.lastLength = static_cast<std::size_t>(n);
    t.last = Packet(kData, t.block) + std::string(data, static_cast<std::size_t>(n));
    t.resends = 0;
    SendLast(t);
    return;
  }
  if (op != kData) return;
  const std::uint16_t expected = static_cast<std::uint16_t>(t.block + 1);
  if (number == t.block) {
    SendLast(t);  // a repeated block: our ACK was lost
    return;
  }
  if (number != expected) return;
  const std::size_t n = pkt.size() - 4;
  if (n > kBlock) {
    SendError(t.fd, t.peer, 4, "Illegal TFTP operation");
    Finish(t, false);
    return;
  }
  const int limit = c_.GetFaults().tftpErrorAfter;
  // The old file stays until the new one is whole, so both must fit on the drive.
  const bool room = c_.WithModel([&](Model& m) {
    const char drive = m.drives.DriveOfHost(t.finalPath);
    return drive == 0 || m.drives.Fits(drive, t.received + n);
  });
  if ((limit > 0 && ++t.blocks > static_cast<unsigned>(limit)) || !room ||
      (n > 0 && ::write(t.file, pkt.data() + 4, n) != static_cast<ssize_t>(n))) {
    SendError(t.fd, t.peer, 3, "Disk full or allocation exceeded");
    Finish(t, false);
    return;
  }
  t.received += n;
  t.block = expected;
  t.last = Packet(kAck, t.block);
  t.resends = 0;
  // The file has its name before the last ACK goes out: the peer may use it at once.
  if (n < kBlock) Finish(t, true);
  SendLast(t);
}

}  // namespace sim
