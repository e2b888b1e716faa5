#include "tftp.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "plat/files.h"
#include "plat/sync.h"
#include "plat/text.h"

namespace kobalink {

namespace {
constexpr std::size_t kBlock = 512;
constexpr int kMaxQuietPasses = 4;
enum : std::uint8_t { kRrq = 1, kWrq = 2, kData = 3, kAck = 4, kError = 5 };

std::size_t Request(std::array<unsigned char, 1024>& p, std::uint8_t op, const std::string& name) {
  p[0] = 0;
  p[1] = op;
  std::size_t n = 2;
  std::memcpy(p.data() + n, name.data(), name.size());
  n += name.size();
  p[n++] = 0;
  std::memcpy(p.data() + n, "octet", 5);
  n += 5;
  p[n++] = 0;
  return n;
}
}  // namespace

bool TftpTransfer::Start(std::uint32_t requester, std::string pcFile, std::string remoteFile, bool toPc,
                         plat::UdpEndpoint server, std::uint32_t resendMs) {
  Stop();
  requester_ = requester;
  pcFile_ = std::move(pcFile);
  remoteFile_ = std::move(remoteFile);
  toPc_ = toPc;
  server_ = server;
  resendMs_ = resendMs;
  running_ = true;
  if (plat::StartThread(thread_, [this] { Run(); })) return true;
  running_ = false;
  return false;
}

void TftpTransfer::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

// Progress, and the final reports; a final report marks the transfer over first, so that the
// requester may start the next one as soon as it sees it.
// Progress goes out at most every 20 ms as the bytes moved since the last report: a message
// per block costs the requester more than the transfer itself. Every final report comes after
// the remaining progress, so the reports always add up to the bytes moved.
void TftpTransfer::Report(std::uintptr_t wParam, std::intptr_t lParam) {
  if (wParam == 0) {
    pendingProgress_ += lParam;
    auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ < std::chrono::milliseconds(20)) return;
    lastProgress_ = now;
    FlushProgress();
    return;
  }
  FlushProgress();
  running_ = false;
  plat::PostThreadMessage(requester_, e_.ReplyMessage(), wParam, lParam);
}

void TftpTransfer::FlushProgress() {
  if (pendingProgress_ == 0) return;
  plat::PostThreadMessage(requester_, e_.ReplyMessage(), 0, pendingProgress_);
  pendingProgress_ = 0;
}

void TftpTransfer::ReportError(const std::string& text) {
  FlushProgress();
  running_ = false;
  e_.PostReply(0, requester_, 0, kReplyError, text);
}

void TftpTransfer::Run() {
  // A fetch goes to a temporary file beside the target, renamed only when the whole file arrived,
  // so a failed fetch leaves the old file as it was.
  // file-io: TftpTransfer::Run
  plat::ReplacementFile fetched;
  // file-io: TftpTransfer::Run
  plat::ReadingFile sent;
  std::FILE* file = nullptr;
  if (toPc_) {
    // file-io: TftpTransfer::Run
    if (fetched.Open(pcFile_)) file = fetched.Stream();
  } else {
    // file-io: TftpTransfer::Run
    if (sent.Open(pcFile_)) file = sent.Stream();
    errno = sent.Error();
  }
  // The file and the system's reason follow the text: a file that is there is not a missing one.
  const auto cannotOpen = [this](int err) {
    return Text(2017) + " '" + plat::PathText(pcFile_) + "': " + plat::SystemErrorText(err ? err : EIO);
  };
  if (file == nullptr) {
    ReportError(cannotOpen(errno));
    return;
  }
  bool done = false;
  auto finish = [&](bool ok) {
    if (file == nullptr) return ok;
    file = nullptr;
    if (!toPc_) {
      sent.Close();
      return ok;
    }
    if (ok) return fetched.Commit();
    fetched.Discard();
    return false;
  };

  plat::UdpSocket sock;
  if (!sock.Open(0, 0)) {
    finish(false);
    Report(kReplyTimeout, 0);
    return;
  }
  std::array<unsigned char, 1024> out{};
  std::array<unsigned char, 1024> in{};
  std::size_t outLen = Request(out, toPc_ ? kRrq : kWrq, remoteFile_);
  plat::UdpEndpoint peer = server_;  // requests go to the well-known port
  bool learned = false;              // the server's transfer port comes with its first answer
  std::uint16_t block = toPc_ ? 1 : 0;
  std::size_t lastData = 0;
  bool waitingAck = !toPc_;
  int quietPasses = 0;
  sock.SendTo(peer, out.data(), outLen);
  auto lastSend = std::chrono::steady_clock::now();

  while (running_ && !done) {
    auto elapsed = std::chrono::steady_clock::now() - lastSend;
    auto left = std::chrono::milliseconds(resendMs_) - std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
    if (left.count() <= 0) {
      if (quietPasses >= kMaxQuietPasses + 1) {
        finish(false);
        Report(kReplyTimeout, 0);
        break;
      }
      ++quietPasses;
      sock.SendTo(peer, out.data(), outLen);  // only the timer resends
      lastSend = std::chrono::steady_clock::now();
      continue;
    }
    plat::UdpEndpoint from;
    long n = sock.RecvFrom(in.data(), in.size(), from, std::min(left, std::chrono::milliseconds(100)));
    if (n <= 0) continue;
    if (from.addr != server_.addr) continue;
    if (learned && !(from == peer)) continue;  // another sender: not part of this transfer
    if (n < 4 || in[0] != 0) continue;
    if (!learned) {
      learned = true;
      peer = from;
    }
    std::uint8_t op = in[1];
    std::uint16_t number = static_cast<std::uint16_t>((in[2] << 8) | in[3]);
    if (op == kError) {
      std::size_t len = static_cast<std::size_t>(n) - 4;
      const char* msg = reinterpret_cast<const char*>(in.data() + 4);
      std::string text(msg, strnlen(msg, len));
      finish(false);
      ReportError(text.empty() ? std::string("TFTP error ") + std::to_string(number) : text);
      break;
    }
    if (toPc_ && op == kData && number == block) {
      std::size_t len = static_cast<std::size_t>(n) - 4;
      // The acknowledgement goes out first, so the server sends the next block while we write.
      out[0] = 0;
      out[1] = kAck;
      out[2] = static_cast<unsigned char>(block >> 8);
      out[3] = static_cast<unsigned char>(block);
      outLen = 4;
      sock.SendTo(peer, out.data(), outLen);
      lastSend = std::chrono::steady_clock::now();
      quietPasses = 0;
      ++block;
      if (len > 0 && std::fwrite(in.data() + 4, 1, len, file) != len) {
        finish(false);
        ReportError(Text(2018));
        break;
      }
      Report(0, static_cast<std::intptr_t>(len));
      if (len < kBlock) {
        if (finish(true)) Report(1, 0);
        else ReportError(Text(2018));
        done = true;
      }
      continue;
    }
    if (!toPc_ && op == kAck && waitingAck && number == block) {
      std::size_t acked = block == 0 ? 0 : lastData;
      if (block != 0 && lastData < kBlock) {
        Report(0, static_cast<std::intptr_t>(acked));
        finish(true);
        Report(1, 0);
        done = true;
        continue;
      }
      ++block;
      std::size_t len = std::fread(out.data() + 4, 1, kBlock, file);
      if (len < kBlock && std::ferror(file)) {
        const int err = errno;
        finish(false);
        ReportError(cannotOpen(err));
        break;
      }
      out[0] = 0;
      out[1] = kData;
      out[2] = static_cast<unsigned char>(block >> 8);
      out[3] = static_cast<unsigned char>(block);
      outLen = 4 + len;
      lastData = len;
      sock.SendTo(peer, out.data(), outLen);
      lastSend = std::chrono::steady_clock::now();
      quietPasses = 0;
      Report(0, static_cast<std::intptr_t>(acked));
      continue;
    }
    // A duplicate or stray packet: resending on it would double every later block.
  }
  if (file != nullptr) finish(false);
  running_ = false;
}

}  // namespace kobalink
