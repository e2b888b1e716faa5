/*
 * Carries commands to one controller over a serial line or UDP, one request in flight at a time,
 * and posts each outcome to the requester as a message. Connect must succeed first; a command is
 * then sent at once or waits in a ring. Answers arrive on the serial reader's or the socket
 * receiver's thread and are assembled there, while a timer callback ends requests that stay
 * unanswered. Both ways out start the next waiting command. The channel lock guards the request,
 * ring and reply state these threads share, and the private steps between them expect it to be
 * held.
 */
#include "engine.h"

#include <algorithm>
#include <cstring>
#include <string.h>

#include "login.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "tftp.h"

namespace kobalink {

namespace {
constexpr const char* kLockName = "ZVK_4_00_CI_MUTEX";
constexpr const char* kReplyMessageName = "ZVK4CIWindowMsg";
constexpr std::size_t kMaxConnection = 199;
constexpr std::size_t kMaxPortName = 27;  // "\\.\" plus the name fits 31 characters
constexpr unsigned kAlternation[2] = {9600, 2400};
// On a serial line a text reply counts as complete once one of these two prompts is in the buffer;
// a datagram needs neither.
constexpr std::string_view kPrompt("\r\n>\x11", 4);
constexpr std::string_view kInputPrompt(":\x11", 2);

// The reply timer's callback carries only a value: its top byte names the engine's slot here,
// the rest the request it was armed for.
constexpr unsigned kSlots = 64;
// Needs a 64-bit std::uintptr_t, which leaves 56 bits for the request number.
constexpr int kSlotShift = 56;
std::atomic<Engine*> g_engines[kSlots];

// Reads the digits up to the first other character: "9600,8" gives 9600 and a text without leading
// digits gives 0. Stopping above 100000000 keeps the value from overflowing.
unsigned LeadingDecimal(std::string_view s) {
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 100000000) break;
  }
  return static_cast<unsigned>(v);
}

std::size_t Find(const unsigned char* buf, std::size_t len, std::string_view what, std::size_t from = 0) {
  if (what.size() > len) return std::string_view::npos;
  std::string_view hay(reinterpret_cast<const char*>(buf), len);
  return hay.find(what, from);
}

// explicit_bzero is not optimised away, as a plain memset of a buffer that is never read again may
// be.
void Wipe(void* p, std::size_t n) { explicit_bzero(p, n); }
}  // namespace

Engine::Engine(EngineOptions options)
    : opt_(options), lock_(kLockName), replyMsg_(plat::RegisterWindowMessage(kReplyMessageName)),
      replyTimer_(&timers_) {
  for (unsigned i = 0; i < kSlots; ++i) {
    Engine* expected = nullptr;
    // The atomic exchange claims an empty slot, so two engines built at the same time cannot end
    // up sharing one.
    if (g_engines[i].compare_exchange_strong(expected, this)) {
      slot_ = i;
      break;
    }
  }
  // Without the ticker no reply can time out; a Connect tries again and fails while it cannot.
  timers_.StartTicker();
}

Engine::~Engine() {
  if (tftp_) tftp_->Stop();
  while (users_ > 0) Disconnect();
  // Ticker, timer and receiver are stopped before the slot is cleared, because their callbacks
  // work on this object.
  timers_.StopTicker();
  replyTimer_.Stop();
  commandSocket_.StopReceiver();
  commandSocket_.Close();
  if (slot_ < kSlots) g_engines[slot_] = nullptr;
}

// ---- channel ----

int Engine::Connect(plat::HWND owner, const char* text) {
  // Returns 0 when the channel is open, 1 when another window or a different connection text holds
  // it, 2 for a missing owner or unusable text, 3 when opening fails.
  if (owner == 0 || text == nullptr || *text == '\0') return 2;
  std::string_view conn(text);
  if (owner_ != 0) {
    if (owner != owner_) return 1;
    if (!plat::EqualNoCase(conn, connection_)) return 1;
  }
  // While the channel is open its kind is set, so a repeated Connect by the same owner skips the
  // parsing and just adds a user in Open. Each such Connect needs its own Disconnect.
  if (kind_ == kNone) {
    if (conn.size() > kMaxConnection) return 2;
    // The first space separates port and setting, or the first slash if there is no space: "COM2
    // 19200" and "COM2/19200" both give port COM2 and 19200 baud.
    std::size_t sep = conn.find(' ');
    if (sep == std::string_view::npos) sep = conn.find('/');
    if (sep == std::string_view::npos) return 2;
    std::string_view first = conn.substr(0, sep);
    std::string_view rest = conn.substr(sep + 1);
    if (first.size() >= 4 && plat::EqualNoCase(first.substr(0, 3), "COM") && first[3] >= '1' && first[3] <= '9') {
      if (first.size() > kMaxPortName) return 2;
      unsigned baud = LeadingDecimal(rest);
      if (baud < 1200) return 2;
      portName_ = std::string(first);
      wantedBaud_ = baud;
      kind_ = kSerial;
    } else if (plat::EqualNoCase(first, "TCPIP")) {
      std::uint32_t addr = 0;
      if (rest.size() > 19 || !plat::ParseIPv4(rest, addr) || addr == 0xFFFFFFFFu) return 2;
      if (addr == 0) {
        // On Linux 0.0.0.0 reaches this PC, which would look like a controller that never answers.
        plat::MessageBox(Text(2016), Text(2000), 0x30);
        return 2;
      }
      controllerAddr_ = addr;
      kind_ = kUdp;
    } else {
      return 2;
    }
    connection_ = std::string(conn);
    owner_ = owner;
  }
  if (Open() == 0) return 0;
  // Giving up the ownership after a failed open lets another window, or another connection text,
  // try next.
  if (users_ == 0) {
    owner_ = 0;
    connection_.clear();
  }
  return 3;
}

int Engine::Open() {
  // Only the first user opens the line; later ones are counted and share it.
  if (users_++ > 0) return 0;
  Lock();
  DiscardRequests();
  probeAlternate_ = false;
  probeTries_ = 0;
  // replyState_ is 0 while a probe waits for its answer, 1 or 3 while a command waits for its
  // echo, and 2 or 4 once the echo has matched. A finished command goes back from 2 to 1 or from 4
  // to 3.
  replyState_ = 3;
  timeoutsInRow_ = 0;
  Unlock();
  bool ok = false;
  if (!timers_.StartTicker()) {
    ok = false;
  } else if (kind_ == kSerial) {
    ok = OpenSerial();
  } else if (kind_ == kUdp) {
    noBinaryFileCommands_ = true;
    ok = OpenUdp();
  }
  if (!ok) {
    // The count and the kind are taken back, so that the next Connect parses its text afresh.
    --users_;
    kind_ = kNone;
    return 3;
  }
  return 0;
}

bool Engine::OpenSerial() {
  active_ = false;
  if (port_.IsOpen()) port_.Close();
  if (!port_.Open(portName_, wantedBaud_)) return false;
  currentBaud_ = wantedBaud_;
  port_.Flush();
  // Must be set before the thread starts: SerialReader loops while active_ is true and would
  // otherwise end at once.
  active_ = true;
  if (!plat::StartThread(reader_, [this] { SerialReader(); })) {
    active_ = false;
    port_.Close();
    return false;
  }
  // A pseudo-terminal has no modem lines; that is no reason to fail.
  port_.SetDtr(true);
  port_.SetRts(true);
  return true;
}

bool Engine::OpenUdp() {
  active_ = false;
  // Socket and receiver are set up once and survive Close; the destructor shuts them down.
  // socketReady_ is set after both steps have worked, so a half-finished attempt is repeated by
  // the next Connect.
  if (!socketReady_) {
    if (!commandSocket_.Open(0, 0)) return false;
    if (!commandSocket_.StartReceiver(
            [this](const plat::UdpEndpoint& from, std::string_view data) { OnDatagram(from, data); })) {
      commandSocket_.Close();
      return false;
    }
    socketReady_ = true;
  }
  // The receiver thread compares senders with this address, so it changes under the lock.
  Lock();
  commandPeer_ = {controllerAddr_, opt_.commandPort};
  Unlock();
  active_ = true;
  return true;
}

void Engine::Close() {
  if (--users_ > 0) return;
  if (tftp_) tftp_->Stop();
  if (kind_ == kSerial) {
    WriteSerial("x\r", 2);
    plat::Sleep(std::chrono::milliseconds(60));
    // The reader sees active_ go false, leaves its loop and is joined before the port is closed
    // under it. The lock must not be held here: the reader may be waiting for it in OnSerialBytes,
    // and the join would never return.
    active_ = false;
    port_.Cancel();
    if (reader_.joinable()) reader_.join();
    port_.Close();
  } else {
    // The receiver keeps running; OnDatagram drops what arrives while active_ is false.
    active_ = false;
  }
  Lock();
  DiscardRequests();
  ClearRemoteInfo();
  kind_ = kNone;
  currentBaud_ = 0;
  Unlock();
}

int Engine::Disconnect() {
  if (users_ <= 0) return 0;
  Close();
  // The owner keeps the channel until its last user has gone. An extra Disconnect does nothing and
  // also returns 0.
  if (users_ == 0) {
    owner_ = 0;
    connection_.clear();
    kind_ = kNone;
    // ClearRemoteInfo leaves this flag alone, so it is reset here.
    lockedByPassword_ = false;
    passwordUsed_ = false;
  }
  return 0;
}

int Engine::UsedCommPlatform() { return kind_; }

// Gives 0 for a link that is not serial. The rate can differ from the one asked for in Connect,
// since probing changes it.
unsigned Engine::CurrentBaud() {
  Lock();
  unsigned b = kind_ == kSerial ? currentBaud_ : 0;
  Unlock();
  return b;
}

void Engine::ClearRemoteInfo() {
  loginResult_.clear();
  platform_.clear();
  versionText_.clear();
  versionNumber_ = 0;
  project_.clear();
  runFile_.clear();
  buildDate_ = 0;
  canForce_ = canBreakpoints_ = ioMode_ = false;
  passwordUsed_ = false;
  noBinaryFileCommands_ = false;
  loginState_ = 0;
  loginAttempts_ = 0;
}

void Engine::DiscardRequests() {
  // Waiting commands belong to the link that is going; sending them on the next one would be wrong.
  EndRequest();
  binaryKind_ = 0;
  // A timer callback already under way carries the old number and is ignored by ReplyTimeout.
  // Requesters of the discarded commands get no message.
  ++reqSeq_;
  Wipe(ring_.data(), sizeof(ring_));
  ringRead_ = ringWrite_ = ringCount_ = 0;
  WipeRequest();
}

// No request in flight any more, and nobody waits for its reply.
void Engine::EndRequest() {
  replyTimer_.Stop();
  inFlight_ = false;
  reqWindow_ = 0;
  reqThread_ = 0;
  reqCookie_ = 0;
}

// Who waits for the reply of the request in flight; window and thread are cleared, the cookie stays.
Engine::Requester Engine::TakeRequester() {
  Requester r{reqWindow_, reqThread_, reqCookie_};
  reqWindow_ = 0;
  reqThread_ = 0;
  return r;
}

void Engine::WipeRequest() {
  Wipe(echo_.data(), echo_.size());
  echoLength_ = 0;
  Wipe(reply_.data(), reply_.size());
  replyLength_ = 0;
}

// ---- command road ----

int Engine::Command(plat::HWND window, plat::ThreadId thread, std::uint32_t cookie, const char* command,
                    std::uint32_t timeoutMs, const char* echo) {
  // Returns 0 when the command was sent or queued, 1 when the ring is full, 2 without an open
  // channel, 3 when it is malformed or could not be sent.
  if (command == nullptr) return 3;
  std::size_t len = std::strlen(command);
  // A CR would end the command early on a serial line and run the rest as a second command.
  if (len == 0 || len > kMaxCommand || std::memchr(command, '\r', len) != nullptr) return 3;
  // With a null echo the answer must begin with the command itself; an empty echo text turns the
  // comparison off.
  const char* e = echo != nullptr ? echo : command;
  std::size_t elen = std::strlen(e);
  if (elen > kMaxCommand) return 3;
  return QueueCommand(window, thread, cookie, reinterpret_cast<const unsigned char*>(command), len, timeoutMs,
                      reinterpret_cast<const unsigned char*>(e), elen, false);
}

int Engine::BinaryCommand(plat::HWND window, plat::ThreadId thread, std::uint32_t cookie, const unsigned char* data,
                          int length, std::uint32_t timeoutMs, const unsigned char* echo, int echoLength) {
  if (data == nullptr || length < 2 || static_cast<std::size_t>(length) > kMaxCommand || data[0] != '%') return 3;
  if (data[1] != 'L' && data[1] != 'P' && data[1] != 'R' && data[1] != 'W') return 3;
  // Unlike in Command, a missing echo here means that none is expected.
  if (echo == nullptr || echoLength < 0) echoLength = 0;
  if (static_cast<std::size_t>(echoLength) > kMaxCommand) return 3;
  return QueueCommand(window, thread, cookie, data, static_cast<std::size_t>(length), timeoutMs, echo,
                      static_cast<std::size_t>(echoLength), true);
}

int Engine::QueueCommand(plat::HWND window, plat::ThreadId thread, std::uint32_t cookie, const unsigned char* bytes,
                         std::size_t length, std::uint32_t timeoutMs, const unsigned char* echo,
                         std::size_t echoLength, bool binary) {
  if (owner_ == 0 || !active_) return 2;
  Lock();
  int result = 0;
  // Commands already waiting go out first, so a new one cannot overtake them.
  if (!inFlight_) StartNextWaiting();
  // Copies everything, so the caller's buffers are free again on return. Both lengths were limited
  // to kMaxCommand by the callers, which keeps the copies and the 16-bit casts in range.
  auto fill = [&](Entry& e) {
    e.window = window;
    e.thread = thread;
    e.cookie = cookie;
    e.timeoutMs = timeoutMs;
    e.length = static_cast<std::uint16_t>(length);
    e.echoLength = static_cast<std::uint16_t>(echoLength);
    e.binary = binary;
    std::memcpy(e.bytes.data(), bytes, length);
    if (echoLength > 0) std::memcpy(e.echo.data(), echo, echoLength);
  };
  if (!inFlight_) {
    Entry e;
    fill(e);
    result = SendCommand(e) ? 0 : 3;
    // The entry on the stack held a full copy of the command, so it is cleared like the ring
    // slots.
    Wipe(&e, sizeof(e));
  } else if (ringCount_ == kRingSize) {
    result = 1;
  } else {
    fill(ring_[ringWrite_]);
    ringWrite_ = (ringWrite_ + 1) % kRingSize;
    ++ringCount_;
  }
  Unlock();
  return result;
}

void Engine::StartNextWaiting() {
  // Runs until one command is in flight or the ring is empty; one that cannot be sent is answered
  // with an error and the next is tried.
  while (!inFlight_ && ringCount_ > 0) {
    Entry& e = ring_[ringRead_];
    // The slot is released before it is used, but the lock keeps QueueCommand from refilling it
    // until it has been sent and wiped.
    ringRead_ = (ringRead_ + 1) % kRingSize;
    --ringCount_;
    bool sent = SendCommand(e);
    if (!sent) {
      // Its requester keeps one request open and would wait for ever.
      PostReply(e.window, e.thread, e.cookie, kReplyError, " ");
    }
    Wipe(&e, sizeof(e));
  }
}

bool Engine::WriteSerial(const void* data, std::size_t size) { return port_.Write(data, size); }

void Engine::NextProbeBaud() {
  // Successive calls switch between 9600 and 2400. If the port refuses a rate, currentBaud_ keeps
  // the last one that was set.
  unsigned rate = kAlternation[alternationIndex_++ % 2];
  if (port_.SetBaud(rate)) currentBaud_ = rate;
}

bool Engine::SendCommand(const Entry& e) {
  reqWindow_ = e.window;
  reqThread_ = e.thread;
  reqCookie_ = e.cookie;
  WipeRequest();
  inFlight_ = true;
  // The new number goes into TimerValue before the timer is armed, so a late callback of the
  // previous request no longer matches.
  ++reqSeq_;
  bool ok = false;
  // A text command starting with the probe byte restarts the login state and uses the login
  // time-out instead of its own.
  if (!e.binary && e.length >= 1 && e.bytes[0] == kProbe) {
    loginState_ = 0;
    success_ = 0;
    replyState_ = 0;
    binaryKind_ = 0;
    echoLength_ = 0;
    replyTimer_.StartWithCallback(opt_.loginTimeoutMs, ReplyTimeoutThunk, TimerValue());
    if (kind_ == kSerial) {
      // Serial probes take turns: one sends the probe byte at the present rate, the next switches
      // the rate and sends a 110 ms break. AssembleProbe resets the turn after a good answer.
      if (probeAlternate_) {
        NextProbeBaud();
        ok = port_.SendBreak(std::chrono::milliseconds(110));
      } else {
        ok = WriteSerial(&kProbe, 1);
      }
      probeAlternate_ = !probeAlternate_;
    } else {
      commandSocket_.SendTo(commandPeer_, &kProbe, 1);
      ok = true;
    }
  } else {
    std::memcpy(echo_.data(), e.echo.data(), e.echoLength);
    echoLength_ = e.echoLength;
    // The byte after '%' decides how AssembleReply reads the answer; 0 stands for a text reply.
    binaryKind_ = (e.length >= 2 && e.bytes[0] == '%') ? e.bytes[1] : 0;
    // A time-out of 0 becomes 1 ms, so every command sent this way has a running timer.
    replyTimer_.StartWithCallback(std::max<std::uint32_t>(e.timeoutMs, 1), ReplyTimeoutThunk, TimerValue());
    if (kind_ == kSerial) {
      std::array<unsigned char, kMaxCommand + 1> line;
      std::memcpy(line.data(), e.bytes.data(), e.length);
      // The carriage return ends a command on the serial line; a datagram marks its own end and
      // goes without.
      line[e.length] = '\r';
      ok = WriteSerial(line.data(), e.length + 1u);
      Wipe(line.data(), line.size());
    } else {
      ok = commandSocket_.SendTo(commandPeer_, e.bytes.data(), e.length);
    }
  }
  // Undoes the request without posting anything. The failure reaches the requester through the
  // return value of QueueCommand or the error message from StartNextWaiting.
  if (!ok) {
    EndRequest();
    WipeRequest();
    return false;
  }
  return true;
}

void Engine::OnSerialBytes(const unsigned char* data, std::size_t n) {
  Lock();
  if (active_ && inFlight_) {
    // Serial bytes come in pieces and are appended, and assembly is tried again after each piece.
    // What exceeds kReplyMax is dropped; the terminating zero needs one more byte in the buffer.
    std::size_t room = kReplyMax - replyLength_;
    std::size_t take = std::min(room, n);
    std::memcpy(reply_.data() + replyLength_, data, take);
    replyLength_ += take;
    reply_[replyLength_] = 0;
    AssembleReply();
  }
  Unlock();
}

void Engine::OnDatagram(const plat::UdpEndpoint& from, std::string_view data) {
  Lock();
  // Only the controller's command port may answer.
  if (from == commandPeer_ && active_ && inFlight_ && kind_ == kUdp) {
    std::size_t n = std::min(data.size(), kReplyMax);
    std::string_view d = data.substr(0, n);
    // A datagram replaces the buffer instead of adding to it. The echo and the answer are
    // separated by a zero byte, which is taken out: "DX", zero, "=0" becomes "DX=0", and
    // AssembleReply then strips the echo "DX". A second zero ends the answer.
    std::size_t nul = d.find('\0');
    std::size_t len = 0;
    if (nul == std::string_view::npos) {
      std::memcpy(reply_.data(), d.data(), d.size());
      len = d.size();
    } else {
      std::string_view second = d.substr(nul + 1);
      std::size_t end = second.find('\0');
      if (end != std::string_view::npos) second = second.substr(0, end);
      std::memcpy(reply_.data(), d.data(), nul);
      std::memcpy(reply_.data() + nul, second.data(), second.size());
      len = nul + second.size();
    }
    replyLength_ = len;
    reply_[len] = 0;
    AssembleReply();
  }
  Unlock();
}

bool Engine::AssembleProbe() {
  std::size_t at = Find(reply_.data(), replyLength_, "XKJ V2.");
  if (at == std::string_view::npos) return false;
  // Moves the greeting to the front, dropping what came before it, so that the fixed positions
  // below hold.
  if (at > 0) {
    std::memmove(reply_.data(), reply_.data() + at, replyLength_ - at);
    replyLength_ -= at;
    reply_[replyLength_] = 0;
  }
  if (kind_ == kSerial && Find(reply_.data(), replyLength_, kPrompt) == std::string_view::npos) return false;
  if (replyLength_ < 9) return false;
  // The two characters after "V2." must run from 20 to 99: "XKJ V2.35" is accepted, "XKJ V2.10" is
  // not and the probe keeps waiting.
  if (reply_[7] < '2' || reply_[7] > '9' || reply_[8] < '0' || reply_[8] > '9') return false;
  std::string text(reinterpret_cast<const char*>(reply_.data()), 9);
  probeTries_ = 0;
  replyTimer_.Stop();
  ++replies_;
  probeAlternate_ = false;
  // Must be false before StartNextWaiting, which sends nothing while a request is in flight.
  inFlight_ = false;
  replyState_ = 1;
  auto [w, t, c] = TakeRequester();
  WipeRequest();
  PostReply(w, t, c, 0, text);
  StartNextWaiting();
  return true;
}

// Called for each new piece of an answer. An early return means not complete yet: the request
// stays in flight until more arrives or the timer ends it.
void Engine::AssembleReply() {
  if (replyState_ == 0) {
    AssembleProbe();
    return;
  }
  if (replyState_ == 1 || replyState_ == 3) {
    if (echoLength_ > 0) {
      if (replyLength_ < echoLength_) return;
      // An answer to something else does not end the request. Over UDP a later datagram can still
      // match, because it replaces the buffer.
      if (std::memcmp(reply_.data(), echo_.data(), echoLength_) != 0) return;
      std::memmove(reply_.data(), reply_.data() + echoLength_, replyLength_ - echoLength_);
      replyLength_ -= echoLength_;
      reply_[replyLength_] = 0;
    }
    // Records that the echo has been removed, so that later serial pieces are not compared with it
    // again.
    ++replyState_;
  }
  if (kind_ == kSerial && replyLength_ < 2) return;
  if (kind_ == kUdp) {
    if (replyLength_ >= 9 && std::memcmp(reply_.data(), "Executing", 9) == 0) {
      // The controller is still working: keep waiting, and the next answer repeats the echo.
      replyState_ = 3;
      // The timer is not armed again, so the time-out given with the command covers the whole
      // wait.
      replyLength_ = 0;
      reply_[0] = 0;
      return;
    }
    if (replyLength_ >= 12 && std::memcmp(reply_.data(), "ReturnCode: ", 12) == 0) {
      // Rewrites the answer to the short form: "ReturnCode: 5" has 13 characters and becomes "=5",
      // 13 - 11 = 2.
      std::memmove(reply_.data() + 1, reply_.data() + 12, replyLength_ - 12);
      reply_[0] = '=';
      replyLength_ -= 11;
      reply_[replyLength_] = 0;
    }
  }
  std::uint32_t flags = 0;
  std::string text;
  bool binaryBlock = false;
  if (binaryKind_ == 0) {
    // A BEL byte marks an error. What precedes it and the control characters right after it are
    // dropped: "ab", BEL, CR, LF, "Bad" becomes BEL, "Bad".
    const void* bel = std::memchr(reply_.data(), 7, replyLength_);
    if (bel != nullptr) {
      std::size_t at = static_cast<const unsigned char*>(bel) - reply_.data();
      std::size_t skip = at + 1;
      while (skip < replyLength_ && reply_[skip] < 32) ++skip;
      reply_[0] = 7;
      std::memmove(reply_.data() + 1, reply_.data() + skip, replyLength_ - skip);
      replyLength_ = 1 + (replyLength_ - skip);
      reply_[replyLength_] = 0;
    }
    if (kind_ == kSerial && Find(reply_.data(), replyLength_, kPrompt) == std::string_view::npos &&
        Find(reply_.data(), replyLength_, kInputPrompt) == std::string_view::npos) {
      return;
    }
    if (replyLength_ > 0 && reply_[0] == 7) {
      flags = kReplyError;
      text.assign(reinterpret_cast<const char*>(reply_.data()) + 1, replyLength_ - 1);
    } else {
      // The text is cut at the earlier prompt. "=5" followed by the command prompt gives "=5",
      // while the input prompt keeps its colon, so "Name:" stays whole.
      std::size_t end = replyLength_;
      std::size_t p = Find(reply_.data(), replyLength_, kPrompt);
      if (p != std::string_view::npos) end = std::min(end, p);
      std::size_t q = Find(reply_.data(), replyLength_, kInputPrompt);
      if (q != std::string_view::npos) end = std::min(end, q + 1);
      text.assign(reinterpret_cast<const char*>(reply_.data()), end);
    }
  } else if (binaryKind_ == 'R') {
    if (replyLength_ < 5) return;
    std::size_t dataAt, n, checkAt;
    std::uint16_t value;
    // A block with 'W' as its second byte has a fixed size: value in bytes 2 and 3, 256 data bytes
    // from 4, checksum at 260. Otherwise byte 2 gives the data length, the value is in 3 and 4 and
    // data starts at 5; a length of 10 puts the checksum at 15 and needs 17 bytes.
    if (reply_[1] == 'W') {
      if (replyLength_ < 262) return;
      dataAt = 4;
      n = 256;
      checkAt = 260;
      value = static_cast<std::uint16_t>(reply_[2] | (reply_[3] << 8));
    } else {
      n = reply_[2];
      if (replyLength_ < n + 7) return;
      dataAt = 5;
      checkAt = 5 + n;
      value = static_cast<std::uint16_t>(reply_[3] | (reply_[4] << 8));
    }
    unsigned sum = 0;
    // The checksum is the low byte of the sum of everything before it, header included.
    for (std::size_t i = 0; i < checkAt; ++i) sum += reply_[i];
    if ((sum & 0xFF) == reply_[checkAt]) {
      std::memcpy(binaryData_.data(), reply_.data() + dataAt, n);
      binaryLength_ = static_cast<int>(n);
      binaryValue_ = value;
      binaryBlock = true;
    } else {
      // Marks the block as absent, so GetBinaryReceiveBuffer returns 0 instead of handing out
      // older data.
      binaryLength_ = -1;
      flags = kReplyError;
    }
  } else if (binaryKind_ == 'L' || binaryKind_ == 'P' || binaryKind_ == 'W') {
    if (replyLength_ > 0) text.assign(1, static_cast<char>(reply_[0]));
  } else {
    flags = kReplyError;
  }
  replyTimer_.Stop();
  auto [w, t, c] = TakeRequester();
  binaryKind_ = 0;
  // Clears the reply buffer, which is possible because text and binaryData_ already hold their
  // copies.
  WipeRequest();
  inFlight_ = false;
  ++replies_;
  timeoutsInRow_ = 0;
  replyState_ = replyState_ == 4 ? 3 : 1;
  // A binary block is announced with wParam 1 and no atom; the requester fetches it with
  // GetBinaryReceiveBuffer before another block overwrites it.
  if (binaryBlock) {
    bool posted = t != 0 ? plat::PostThreadMessage(t, replyMsg_, 1, static_cast<plat::LPARAM>(c))
                         : (plat::IsWindow(w) && plat::PostMessage(w, replyMsg_, 1, static_cast<plat::LPARAM>(c)));
    (void)posted;
  } else {
    PostReply(w, t, c, flags, text);
  }
  StartNextWaiting();
}

void Engine::PostReply(plat::HWND window, plat::ThreadId thread, std::uint32_t cookie, std::uint32_t flags,
                       std::string_view text) {
  if (text.empty()) text = " ";
  // The text travels as an atom, in the low 16 bits of wParam below the flags. A text over 255
  // bytes gets none, and a reply that would have been a success is then posted as an error.
  plat::Atom atom = text.size() <= 255 ? plat::AddAtom(text) : 0;
  if (atom == 0 && flags == 0) flags = kReplyError;
  plat::WPARAM wp = flags + atom;
  bool posted = false;
  if (thread != 0) {
    posted = plat::PostThreadMessage(thread, replyMsg_, wp, static_cast<plat::LPARAM>(cookie));
  } else if (window != 0 && plat::IsWindow(window)) {
    posted = plat::PostMessage(window, replyMsg_, wp, static_cast<plat::LPARAM>(cookie));
  }
  // Once posted, the atom is left for the receiver to delete; if nobody got the message it must be
  // deleted here or it would leak.
  if (!posted && atom != 0) plat::DeleteAtom(atom);
}

std::uintptr_t Engine::TimerValue() const {
  // Slot 3 and request 5 give 0x0300000000000005.
  return (static_cast<std::uintptr_t>(slot_) << kSlotShift) | (reqSeq_ & ((std::uintptr_t{1} << kSlotShift) - 1));
}

void Engine::ReplyTimeoutThunk(std::uintptr_t value) {
  unsigned slot = static_cast<unsigned>(value >> kSlotShift);
  if (slot >= kSlots) return;
  // An empty slot means that the engine has gone, and the callback is dropped.
  if (Engine* e = g_engines[slot].load()) e->ReplyTimeout(value);
}

void Engine::ReplyTimeout(std::uintptr_t seq) {
  Lock();
  // A timer that expired while its request was being answered belongs to an older request.
  if (seq != TimerValue() || !inFlight_) {
    Unlock();
    return;
  }
  // For a probe from the login dialog the request stays in flight: the dialog is told of the
  // time-out, but a late answer is still accepted and no waiting command is started.
  if (replyState_ == 0 && reqWindow_ != 0 && reqWindow_ == dialogWindow_ && plat::IsWindow(reqWindow_)) {
    PostReply(reqWindow_, 0, reqCookie_, kReplyTimeout, " ");
    Unlock();
    return;
  }
  WipeRequest();
  binaryKind_ = 0;
  inFlight_ = false;
  replyState_ = (replyState_ == 3 || replyState_ == 4) ? 3 : 1;
  ++timeoutsInRow_;
  auto [w, t, c] = TakeRequester();
  // With no requester left, the owner window is told, with cookie 0.
  if (w == 0 && t == 0) {
    w = owner_;
    c = 0;
  }
  // The eleventh time-out in a row while loginState_ is 6 is reported as a dead link, and counting
  // starts again. An answered command also resets the count.
  if (timeoutsInRow_ > 10 && loginState_ == 6 && owner_ != 0) {
    timeoutsInRow_ = 0;
    PostReply(w, t, c, kReplyDeadLink, " ");
  } else {
    PostReply(w, t, c, kReplyTimeout, " ");
  }
  StartNextWaiting();
  Unlock();
}

void Engine::SerialReader() {
  unsigned char buf[80];
  while (active_) {
    // The 100 ms limit makes the loop look at active_ regularly even when the line is silent.
    long n = port_.Read(buf, sizeof buf, std::chrono::milliseconds(100));
    if (n > 0) {
      OnSerialBytes(buf, static_cast<std::size_t>(n));
    } else if (n < 0) {
      if (!active_) break;
      // Keeps a port that fails at once from spinning the thread.
      plat::Sleep(std::chrono::milliseconds(20));
    }
  }
}

int Engine::GetBinaryReceiveBuffer(unsigned char* dst, int* length, std::uint16_t* value) {
  Lock();
  // A block can be fetched once: the length becomes -1 afterwards, and the next call returns 0.
  // The destination needs room for up to 256 bytes, and a null one still uses the block up.
  if (binaryLength_ < 0) {
    Unlock();
    return 0;
  }
  if (dst != nullptr) std::memcpy(dst, binaryData_.data(), static_cast<std::size_t>(binaryLength_));
  if (length != nullptr) *length = binaryLength_;
  if (value != nullptr) *value = binaryValue_;
  binaryLength_ = -1;
  Unlock();
  return 1;
}

int Engine::GetActivityLEDState() {
  Lock();
  // Flips once per poll if replies came in since the last one, whether one or seven.
  if (replies_ != lastRepliesSeen_) {
    ledState_ ^= 1;
    lastRepliesSeen_ = replies_;
  }
  int s = ledState_;
  Unlock();
  return s;
}

// ---- information ----

int Engine::RemoteCIState() {
  if (owner_ == 0 || users_ <= 0) return 1;
  Lock();
  // Gives 2 while the login is not complete or the link keeps failing, 3 when logged in but locked
  // by password, 0 when ready; 1 above means no connection.
  int s = (loginAttempts_ > 4 || timeoutsInRow_ > 10 || loginState_ != 6) ? 2 : lockedByPassword_ ? 3 : 0;
  Unlock();
  return s;
}

// Copies the value under the lock and returns the copy, so a caller never reads a string while
// another thread changes it.
#define KOBALINK_GET(type, expr) \
  Lock();                        \
  type v = (expr);               \
  Unlock();                      \
  return v

std::string Engine::LoginResult() { KOBALINK_GET(std::string, loginResult_); }
std::string Engine::KernelVersionText(int* number) {
  // Text and number are read under one lock, so they belong to the same controller state.
  Lock();
  std::string v = versionText_;
  if (number != nullptr) *number = versionNumber_;
  Unlock();
  return v;
}
std::string Engine::Project() { KOBALINK_GET(std::string, project_); }
std::string Engine::RunFile() { KOBALINK_GET(std::string, runFile_); }
std::string Engine::Platform() { KOBALINK_GET(std::string, platform_); }
long Engine::BuildDate() { KOBALINK_GET(long, buildDate_); }
int Engine::PasswordUsed() { KOBALINK_GET(int, passwordUsed_ ? 1 : 0); }
int Engine::IsLockedByPassword() { KOBALINK_GET(int, lockedByPassword_ ? 1 : 0); }
int Engine::MayUseBinaryFileCommands() { KOBALINK_GET(int, noBinaryFileCommands_ ? 0 : 1); }
int Engine::CanTransferFiles() { KOBALINK_GET(int, kind_ == kUdp ? 1 : 0); }
int Engine::CanForceOperands() { KOBALINK_GET(int, canForce_ ? 1 : 0); }
int Engine::CanDoBreakPoints() { KOBALINK_GET(int, canBreakpoints_ ? 1 : 0); }
int Engine::IsInIOMode() { KOBALINK_GET(int, ioMode_ ? 1 : 0); }
#undef KOBALINK_GET

// ---- file transfer ----

int Engine::FileTransferStart(plat::ThreadId requester, const char* pcFile, const char* remoteFile, int toPc) {
  std::string_view pc = pcFile != nullptr ? pcFile : "";
  std::string_view remote = remoteFile != nullptr ? remoteFile : "";
  std::string_view source = toPc ? remote : pc;
  std::string_view dest = toPc ? pc : remote;
  // Returns 0 when started, 1 for a bad source name, 2 for a bad destination, 3 while a transfer
  // is running, 4 without an active channel, 255 when the link is not UDP, 6 when the start fails.
  // Which name is the source depends on toPc.
  if (source.empty() || source.size() > 255) return 1;
  if (dest.empty() || dest.size() > 255) return 2;
  // The transfer thread never takes the channel lock, so waiting for it here is safe.
  Lock();
  int result;
  if (tftp_ && tftp_->Running()) {
    result = 3;
  } else if (!active_) {
    result = 4;
  } else if (kind_ != kUdp) {
    result = 255;
  } else {
    // The earlier transfer has finished by now, but it is stopped before its object is replaced.
    if (tftp_) tftp_->Stop();
    tftp_ = std::make_unique<TftpTransfer>(*this);
    result = tftp_->Start(requester, std::string(pc), std::string(remote), toPc != 0,
                          {controllerAddr_, opt_.filePort}, opt_.tftpResendMs)
                 ? 0
                 : 6;
  }
  Unlock();
  return result;
}

int Engine::FileTransferCancel() {
  Lock();
  // The lock keeps FileTransferStart from replacing the transfer during the call.
  if (kind_ == kUdp && tftp_) tftp_->Cancel();
  int r = kind_ - 2;
  Unlock();
  return r;
}

}  // namespace kobalink
