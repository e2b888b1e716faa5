// The command interpreter on a serial line. Typed characters are echoed at once; CR runs the
// line and is echoed as CR LF; the answer ends in CR LF ">" XON, or ":" XON when input is
// awaited; an error answer starts with BEL. The probe byte 0x14 or a line break brings the
// kernel banner. Binary frames ("%W", "%L", "%P", "%R") are taken by their length, not echoed,
// and their CR is swallowed.
//
// A pty has no real line, so on a pty the line's timing and rate are ours to make: bytes take
// the time they would take at the controller's rate, and bytes sent by a PC set to another rate
// are noise both ways. Each byte read gets the time it would have arrived at; an answer is handed
// over when its last byte would reach the PC, counted from the arrival of the byte it answers, and
// nothing waits before that: the reader is back at the line as soon as the answer is out.
#include <sys/prctl.h>

#include <algorithm>

#include "internal.h"
#include "plat/serial.h"
#include "servers.h"

namespace sim {

using Clock = std::chrono::steady_clock;

namespace {

const std::string kPrompt = std::string("\r\n>") + kXon;
const std::string kNoise = "\xfe\x7f#~";

// Output: a late wake-up is made good on the next bytes of the same answer as long as the line
// has not been idle longer than this; a schedule started anew each time would lose every
// oversleep.
constexpr auto kLineSlack = std::chrono::milliseconds(5);

// When bytes can start on a line last free at `free`.
Clock::time_point LineStart(Clock::time_point free) {
  const auto now = Clock::now();
  return free + kLineSlack < now ? now : free;
}

Clock::duration ByteTime(unsigned baud) {
  // 8N1: ten bit times a byte.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / std::max(baud, 50u)));
}

}  // namespace

struct SerialServer::Line {
  plat::SerialPort port;
  plat::PtyPair pair;
  bool pty = false;
  unsigned long breaksSeen = 0;
  Clock::time_point outputFree{};
};

SerialServer::SerialServer(Controller& c) : c_(c), line_(std::make_unique<Line>()) {}

SerialServer::~SerialServer() { Stop(); }

bool SerialServer::Start(std::string* error) {
  const Options& o = c_.GetOptions();
  if (o.pty) {
    if (!plat::OpenPtyPair(line_->pair)) {
      *error = "cannot make a pseudo-terminal";
      return false;
    }
    line_->pty = true;
    if (!line_->port.OpenPtyMaster(line_->pair.masterFd)) {
      *error = "pty: " + line_->port.Error();
      return false;
    }
    slavePath_ = line_->pair.slavePath;
  } else if (!line_->port.Open(o.serialDevice, o.baud)) {
    *error = o.serialDevice + ": " + line_->port.Error();
    return false;
  }
  line_->breaksSeen = line_->port.BreakCount();
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void SerialServer::Stop() {
  line_->port.Cancel();
  if (thread_.joinable()) thread_.join();
  line_->port.Close();
  if (line_->pty) plat::ClosePtyPair(line_->pair);
  line_->pty = false;
}

void SerialServer::Loop() {
  // A byte takes tens of microseconds; the kernel's default timer slack would add 50 to every wait.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Larger than any frame, so a frame written at once is taken at once.
  unsigned char buf[1024];
  while (!c_.Stopping()) {
    const long n = line_->port.Read(buf, sizeof buf, std::chrono::milliseconds(50));
    const unsigned long breaks = line_->port.BreakCount();
    if (breaks != line_->breaksSeen) {
      line_->breaksSeen = breaks;
      byteDue_ = Clock::now();
      OnBreak();
    }
    if (n < 0) {
      if (!c_.Pause(std::chrono::milliseconds(50))) break;
      continue;
    }
    if (n == 0) continue;
    const Options& o = c_.GetOptions();
    const auto readAt = Clock::now();
    Clock::duration byteTime{};
    Clock::time_point first = readAt;
    if (o.pace) {
      // The bytes follow those still on the line; the last one is here when the line has carried all.
      byteTime = ByteTime(c_.LineBaud());
      first = std::max(inputFree_, readAt);
      inputFree_ = first + byteTime * n;
    }
    if (line_->pty && o.emulateBaud && line_->port.Baud() != c_.LineBaud()) {
      // Sent at another rate: framing errors, nothing we understand.
      text_.clear();
      frame_.clear();
      inFrame_ = percentHeld_ = false;
      continue;
    }
    if (c_.GetFaults().silent) continue;
    if (auto hook = c_.GetLineHook(); hook && hook(std::string_view(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n))))
      continue;
    for (long i = 0; i < n; ++i) {
      byteDue_ = first + byteTime * (i + 1);
      OnByte(buf[i]);
    }
  }
}

bool SerialServer::PauseUntil(Clock::time_point t) {
  // A wake-up from sleep comes late by about a byte time here; the last stretch is spun, so
  // the line keeps its rate.
  constexpr auto kSpin = std::chrono::microseconds(150);
  const auto wait = t - Clock::now();
  if (wait > kSpin && !c_.Pause(wait - kSpin)) return false;
  while (Clock::now() < t)
    if (c_.Stopping()) return false;
  return !c_.Stopping();
}

bool SerialServer::AnswerDelay(std::chrono::nanoseconds d) {
  return d > std::chrono::nanoseconds::zero() ? PauseUntil(byteDue_ + d) : !c_.Stopping();
}

void SerialServer::Send(std::string_view bytes, Clock::time_point notBefore) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  const Options& o = c_.GetOptions();
  std::string out(bytes);
  if (line_->pty && o.emulateBaud && line_->port.Baud() != c_.LineBaud()) {
    for (char& ch : out) ch = static_cast<char>(~static_cast<unsigned char>(ch));
  }
  if (!o.pace) {
    line_->port.Write(out.data(), out.size());
    return;
  }
  // Each piece is handed over when its last byte would reach the far end; a late wake-up is
  // made good on the next piece.
  const auto byteTime = ByteTime(c_.LineBaud());
  constexpr std::size_t kChunk = 16;
  auto at = std::max(LineStart(line_->outputFree), notBefore);
  for (std::size_t from = 0; from < out.size(); from += kChunk) {
    const std::size_t k = std::min(kChunk, out.size() - from);
    at += byteTime * k;
    line_->outputFree = at;
    if (!PauseUntil(at) || !line_->port.Write(out.data() + from, k)) return;
  }
}

void SerialServer::SendBanner() {
  const std::string banner = c_.WithModel([](Model& m) { return Banner(m.identity.kernelMajor, m.identity.kernelMinor); });
  const Faults f = c_.GetFaults();
  if (c_.DropThisAnswer() || !AnswerDelay(f.delay)) return;
  if (f.garbage) Answer(kNoise);
  Answer("\r\n" + banner + kPrompt);
}

// A break wakes the kernel at its power-on rate.
void SerialServer::OnBreak() {
  c_.NoteBreak();
  text_.clear();
  frame_.clear();
  inFrame_ = percentHeld_ = swallowCr_ = false;
  c_.SetLineBaud(c_.GetOptions().baud);
  if (!line_->pty) line_->port.SetBaud(c_.LineBaud());
  if (!c_.GetFaults().silent) SendBanner();
}

void SerialServer::OnByte(unsigned char ch) {
  if (swallowCr_) {
    swallowCr_ = false;
    if (ch == '\r') return;
  }
  if (inFrame_) {
    frame_ += static_cast<char>(ch);
    const std::size_t need = BinaryFrameLength(frame_);
    if (need != 0 && frame_.size() >= need) {
      inFrame_ = false;
      RunFrame();
      swallowCr_ = true;
    }
    return;
  }
  if (percentHeld_) {
    percentHeld_ = false;
    const std::string head = std::string("%") + static_cast<char>(ch);
    if (IsBinaryFrameStart(head)) {
      frame_ = head;
      if (BinaryFrameLength(frame_) == frame_.size()) {
        RunFrame();
        swallowCr_ = true;
      } else {
        inFrame_ = true;
      }
      return;
    }
    text_ = "%";
    Answer("%");
  }
  if (ch == kProbe) {
    text_.clear();
    SendBanner();
    return;
  }
  if (ch == '\r') {
    RunLine();
    return;
  }
  if (ch == '\n') return;
  if (ch == '%' && text_.empty()) {
    percentHeld_ = true;
    return;
  }
  if (text_.size() >= 1024) return;  // longer than any command: the rest is lost
  std::string echo(1, static_cast<char>(ch));
  if (text_.empty() && c_.GetFaults().wrongEcho) echo[0] = static_cast<char>(ch ^ 0x20);
  text_ += static_cast<char>(ch);
  Answer(echo);
}

void SerialServer::RunFrame() {
  std::string frame;
  frame.swap(frame_);
  const Reply r = c_.Execute(Transport::Serial, frame);
  const Faults f = c_.GetFaults();
  if (r.kind == Reply::Kind::Silent || c_.DropThisAnswer() || !AnswerDelay(f.delay)) return;
  if (f.garbage) Answer(kNoise);
  Answer(r.text);
}

void SerialServer::RunLine() {
  std::string command;
  command.swap(text_);
  if (command.empty()) {
    Answer(kPrompt);
    return;
  }
  const Reply r = c_.Execute(Transport::Serial, command);
  if (r.afterEcho) {
    r.afterEcho();
    if (!line_->pty) line_->port.SetBaud(c_.LineBaud());
  }
  const Faults f = c_.GetFaults();
  if (r.kind == Reply::Kind::Silent || c_.DropThisAnswer() || !AnswerDelay(f.delay)) return;
  if (f.garbage) Answer(kNoise);
  const bool crlf = c_.GetOptions().crlfBeforeReply;
  const std::string lead = crlf ? "\r\n" : "";
  switch (r.kind) {
    case Reply::Kind::Raw:
      Answer(r.text);
      break;
    case Reply::Kind::Error:
      Answer(lead + kBel + r.text + kPrompt);
      break;
    case Reply::Kind::Input:
      Answer(lead + r.text + ":" + kXon);
      break;
    case Reply::Kind::Executing:
      if (!AnswerDelay(f.delay + r.work)) return;
      Answer(lead + "=" + r.text + kPrompt);
      break;
    default:
      if (r.text.empty())
        Answer(kPrompt);
      else
        Answer(lead + r.text + kPrompt);
      break;
  }
}

}  // namespace sim
