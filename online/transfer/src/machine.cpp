/*
 * Carries one file transfer through by sending a command per step and choosing the next step from
 * the reply. Enter sets a step's command, time limit and tries and sends; OnReply judges the
 * answer and enters the next step, repeats or ends. A download checks the link, folder and free
 * space, makes room, opens, writes blocks, closes and stamps the time; an upload asks for the
 * size, opens and reads blocks, while a UDP link replaces opening and blocks by step T. bytesDone_
 * is the shared position: it moves only past good blocks, and both sides return to it after a
 * failure.
 */
#include "transfer/machine.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "plat/text.h"
#include "core/util.h"

namespace transfer {

namespace {

// A text line carries 32 bytes as 64 digits. The binary size is also the unit of the block
// numbers, so changing it changes the positions both sides compute.
constexpr std::size_t kBinaryBlock = 256;
constexpr std::size_t kTextBlock = 32;
constexpr unsigned kShort = 1500, kNormal = 9000, kFlashCheck = 120000;
constexpr int kBlockTries = 5;

std::uint8_t Sum(const std::string& s) {
  unsigned v = 0;
  for (unsigned char c : s) v += c;
  return static_cast<std::uint8_t>(v);
}

// Low byte first: 0x0102 travels as 02 01.
std::string Le(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

const char kHex[] = "0123456789ABCDEF";

std::string Hex(const std::string& data) {
  std::string out;
  // Taken as unsigned, since a negative char would index in front of kHex.
  for (unsigned char c : data) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not the controller's
}

// A time-out raised by a refused send also carries a blank text and would pass, so callers must
// test for kReply first.
bool EmptyAck(const std::string& text) {
  const std::string v(core::ReplyValue(text));
  return v == " " || v.empty();
}

// "=" followed by a digit; the number after "=".
bool EqualsNumber(const std::string& v, std::uint64_t& n) {
  // The digit is required because strtoull would skip blanks and signs and give 0 for plain text.
  // What follows the number is ignored: "=1024,x" gives 1024.
  if (v.size() < 2 || v[0] != '=' || !std::isdigit(static_cast<unsigned char>(v[1]))) return false;
  n = std::strtoull(v.c_str() + 1, nullptr, 10);
  return true;
}

}  // namespace

// A short frame has a length byte ahead of the block number: "abc" as block 2 is %L 03 02 00 abc
// and the check. That byte cannot hold 256, so a whole block must go as %W. The check sums
// everything before it.
std::string BinaryWriteFrame(std::uint16_t block, const std::string& data, bool full) {
  std::string f = full ? "%W" + Le(block) + data
                       : "%L" + std::string(1, static_cast<char>(data.size())) + Le(block) + data;
  f += static_cast<char>(Sum(f));
  return f;
}

std::string BinaryPositionFrame(std::uint16_t block) {
  std::string f = "%P" + Le(block);
  f += static_cast<char>(Sum(f));
  return f;
}

// The check sums the hex digits, not the bytes: "A" is 41, 0x34 + 0x31 is 0x65, so the line is
// FXW4165. Empty data gives FXW00, which marks the end of the file.
std::string HexWriteLine(const std::string& data) {
  const std::string hex = Hex(data);
  const std::uint8_t ck = Sum(hex);
  return "FXW" + hex + kHex[ck >> 4] + kHex[ck & 15];
}

Machine::Machine(Job job, Port& port) : job_(std::move(job)), port_(port) {}

// A machine destroyed halfway discards what it has fetched, so the old PC file stays.
Machine::~Machine() { ClosePcFile(false); }

// Because a deferred code wins over the step's result, Defer(7) followed by End(0) comes out as 7.
// The initial -1 stands for none.
int Machine::Result() const {
  if (cancelled_) return 5;
  if (deferred_ >= 0) return deferred_;
  return result_;
}

void Machine::Start() {
  driveRoot_ = job_.controllerFile.empty() ? std::string() : job_.controllerFile.substr(0, 1) + ":\\";
  bytesDone_ = 0;
  lastPercent_ = 0;
  Enter(Step::A);
}

// The result must be set before the close, which keeps a fetched file only when the final code is
// 0 and may itself turn that 0 into 2.
void Machine::End(int result) {
  result_ = result;
  ClosePcFile(Result() == 0);
  step_ = Step::End;
}

// The first send counts as a try: 3 tries mean two repeats, and 1 means none.
bool Machine::Retry() {
  if (--tries_ <= 0) return false;
  Resend();
  return true;
}

// A refused send is handled as a time-out inside this call, which may repeat it, enter another
// step or end the machine. Callers must therefore do nothing more with the step afterwards; the
// falling count of tries bounds the nesting.
void Machine::Send() {
  binary_ = false;
  if (port_.SendText(command_, timeout_) != 0) OnReply(kTimeout, 0, " ");
}

void Machine::Resend() {
  if (step_ == Step::W || step_ == Step::R || step_ == Step::P) {
    SendBlock();
    return;
  }
  Send();
}

void Machine::Enter(Step s) {
  // Set before anything is sent, since a refused send runs OnReply for the new step straight away.
  step_ = s;
  timeout_ = kNormal;
  tries_ = 3;
  const std::string& cf = job_.controllerFile;
  switch (s) {
    case Step::A: command_ = "L?", timeout_ = kShort; break;
    case Step::B: command_ = "FT" + cf; break;
    case Step::C: command_ = "FVG"; break;
    case Step::D: command_ = "FVC" + driveRoot_; break;
    case Step::E: command_ = "L_FLASH"; break;
    case Step::F:
    case Step::L: command_ = "FS"; break;
    case Step::G: command_ = "FE" + cf, tries_ = 2; break;
    case Step::HT: command_ = "FT" + cf, tries_ = 2; break;
    case Step::H: command_ = "FD" + cf, tries_ = 2; break;
    case Step::K: command_ = "LEA:\\CHKFFS.EXE /q /f", timeout_ = kFlashCheck, tries_ = 1; break;
    case Step::I: command_ = "FVC" + savedFolder_; break;
    case Step::J:
      // The inner Enter has already started step T; going on from here would send a leftover
      // command as well.
      if (port_.UdpLink()) {
        Enter(Step::T);
        return;
      }
      command_ = "FO" + cf, tries_ = 2;
      break;
    case Step::J2: command_ = "FC", tries_ = 2; break;
    case Step::J3: command_ = "FO" + cf, tries_ = 2; break;
    case Step::X: command_ = "FC", tries_ = 4; break;
    case Step::Y: {
      // tm_mon counts from 0 and tm_year from 1900. Local time is sent without leading zeros: 5
      // March 2024, 14:07:09 becomes ",5.3.2024,14:7:9".
      std::tm tm{};
      localtime_r(&job_.fileTime, &tm);
      char text[400];
      std::snprintf(text, sizeof text, "FT%s,%u.%u.%u,%u:%u:%u", cf.c_str(), static_cast<unsigned>(tm.tm_mday),
                    static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_year + 1900),
                    static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                    static_cast<unsigned>(tm.tm_sec));
      command_ = text, tries_ = 4;
      break;
    }
    case Step::T:
      // The access library moves the data; a fetch keeps the old PC file until all arrived.
      if (port_.FileTransferStart(job_.pcFile, cf, job_.direction != 0 ? 1 : 0) != 0) {
        Defer(7);
        End(0);
      }
      return;
    case Step::W:
    case Step::R:
      // Each confirmed block enters its step anew, so the five tries hold per block and not for
      // the whole file.
      tries_ = kBlockTries;
      SendBlock();
      return;
    case Step::P:
    case Step::Idle:
    case Step::End: return;
  }
  Send();
}

bool Machine::OpenPcFile() {
  if (job_.direction == 0) {
    // file-io: Machine::OpenPcFile
    if (!sent_.Open(job_.pcFile)) {
      errno = sent_.Error();
      return false;
    }
    pc_ = sent_.Stream();
    return true;
  }
  // The fetched file takes the PC file's place only when it arrived whole, so a failed upload
  // leaves the old file as it was.
  // file-io: Machine::OpenPcFile
  if (!fetched_.Open(job_.pcFile)) return false;
  pc_ = fetched_.Stream();
  return true;
}

void Machine::ClosePcFile(bool keep) {
  if (pc_ == nullptr) return;
  // pc_ only borrows the stream of sent_ or fetched_; the comparison tells which of them has to
  // close it.
  if (pc_ != fetched_.Stream()) {
    sent_.Close();
  } else if (keep) {
    // The data arrived, but the PC file could not be put in place, so the success becomes code 2.
    if (!fetched_.Commit()) result_ = 2;
  } else {
    fetched_.Discard();
  }
  pc_ = nullptr;
}

void Machine::Progress() {
  int percent = 100;
  // An empty file, or the empty block that ends one, counts as 100 and avoids a division by zero.
  // Otherwise 1000 of 3000 bytes give 33. Repeated values are not posted, and neither is a
  // starting 0.
  if (job_.fileSize != 0 && !(blockLength_ == 0 && (step_ == Step::W || step_ == Step::R)))
    percent = static_cast<int>(bytesDone_ * 100 / job_.fileSize);
  if (percent > 100) percent = 100;
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  port_.Progress(percent);
}

// The next data block (W, R) or the position frame (P), at bytes done.
void Machine::SendBlock() {
  // Asked anew for each frame and remembered, because the reply has to be judged by the form in
  // which this frame went out.
  const bool bin = port_.MayUseBinaryFileCommands();
  binary_ = bin;
  const auto block = static_cast<std::uint16_t>(bytesDone_ / kBinaryBlock);
  int sent = 0;
  if (step_ == Step::P) {
    if (bin) {
      sent = port_.SendBinary(BinaryPositionFrame(block), kNormal);
    } else {
      sent = port_.SendText("FXS" + std::to_string(bytesDone_), kNormal);
    }
  } else if (step_ == Step::R) {
    sent = bin ? port_.SendBinary("%R", kNormal) : port_.SendText("FXR", kNormal);
  } else {
    std::string data(bin ? kBinaryBlock : kTextBlock, '\0');
    // Reading from the confirmed position makes a repeated block carry the same bytes again.
    std::fseek(pc_, static_cast<long>(bytesDone_), SEEK_SET);
    const std::size_t n = std::fread(data.data(), 1, data.size(), pc_);
    data.resize(n);
    // Kept until the reply: only then is it added to bytesDone_, and it tells whether the file has
    // ended.
    blockLength_ = n;
    sent = bin ? port_.SendBinary(BinaryWriteFrame(block, data, n == kBinaryBlock), kNormal)
               : port_.SendText(HexWriteLine(data), kNormal);
  }
  if (sent != 0) OnReply(kTimeout, 0, " ");
}

// With no tries left, a download still goes through X, so that the controller's file is closed,
// while the deferred 7 stays the final code. An upload ends at once.
void Machine::BlockFailed() {
  if (--tries_ <= 0) {
    Defer(7);
    if (job_.direction == 0)
      Enter(Step::X);
    else
      End(0);
    return;
  }
  // Both sides go back to the last confirmed block.
  if (job_.direction != 0 && pc_ != nullptr) {
    // Flushed before the cut, or buffered bytes could be written behind the new end later.
    std::fflush(pc_);
    if (::ftruncate(fileno(pc_), static_cast<off_t>(bytesDone_)) != 0) {
      Defer(7);
      End(0);
      return;
    }
    std::fseek(pc_, static_cast<long>(bytesDone_), SEEK_SET);
  }
  // Set directly and not through Enter, which would reset the tries; a block that keeps failing
  // would then be repeated without end.
  step_ = Step::P;
  SendBlock();
}

void Machine::OnCancel() {
  if (step_ == Step::End || step_ == Step::Idle) return;
  cancelled_ = true;
  if (step_ == Step::T) port_.FileTransferCancel();
  End(5);
}

void Machine::OnReply(int kind, unsigned low, const std::string& text, long value) {
  if (step_ == Step::End || step_ == Step::Idle) return;
  if (kind == kCancel) {
    OnCancel();
    return;
  }
  // A dead link answers nothing any more: the transfer ends as a failed communication.
  if (kind == kDeadLink || kind > kDeadLink) {
    if (step_ == Step::T) port_.FileTransferCancel();
    Defer(7);
    End(0);
    return;
  }
  const bool reply = kind == kReply;
  const std::string v(core::ReplyValue(text));
  std::uint64_t n = 0;
  switch (step_) {
    case Step::A: {
      // An unknown platform answers to nothing.
      const std::string platform = reply ? port_.Platform() : std::string();
      if (reply && !platform.empty() && plat::StartsWithNoCase(v, platform)) {
        // The answer only has to begin with the platform's name, in either case. Once the tries
        // are used up, a wrong answer ends with 4, an error or silence with 7.
        Enter(job_.direction != 0 ? Step::B : Step::C);
      } else if (!Retry()) {
        End(reply ? 4 : 7);
      }
      return;
    }
    case Step::B: {
      // Takes "=1234," as 1234 bytes. The first digit must be 1 to 9, so a size of 0 is not
      // accepted. After the last try an unfit reply gives 7, while an error or time-out gives 1,
      // no source.
      const bool good = reply && v.size() >= 2 && v[0] == '=' && v[1] >= '1' && v[1] <= '9' &&
                        v.find(',') != std::string::npos;
      if (good) {
        job_.fileSize = std::strtoull(v.c_str() + 1, nullptr, 10);
        Enter(Step::J);
      } else if (!Retry()) {
        if (reply) {
          End(7);
        } else {
          Defer(1);
          End(0);
        }
      }
      return;
    }
    case Step::C:
      if (reply && v.size() >= 4 && v[0] == '=' && v[2] == ':' && v[3] == '\\') {
        savedFolder_ = v.substr(1);
        Enter(Step::D);
      } else if (!Retry()) {
        End(7);
      }
      return;
    case Step::D:
      if (reply && EmptyAck(text))
        Enter(Step::E);
      else if (!Retry())
        End(7);
      return;
    case Step::E:
      if (reply && (v.rfind("=0", 0) == 0 || v.rfind("=1", 0) == 0)) {
        // Decides later whether making room goes through the check in step K or straight to L.
        flash_ = v[1] == '1';
        Enter(Step::F);
      } else if (!Retry()) {
        End(7);
      }
      return;
    case Step::F:
      if (reply && EqualsNumber(v, n)) {
        freeBytes_ = n;
        // A UDP link first asks in G whether the file exists. Otherwise the question matters only
        // when space is short, and HT asks for the old file's size.
        if (port_.UdpLink())
          Enter(Step::G);
        else if (!Enough())
          Enter(Step::HT);
        else
          Enter(Step::I);
      } else if (!Retry()) {
        End(7);
      }
      return;
    case Step::G:
      // An existing file is kept while the new one fits beside it: the controller replaces it
      // only when the new one has arrived whole.
      if (reply && v.rfind("=1", 0) == 0)
        Enough() ? Enter(Step::I) : Enter(Step::HT);
      else if (reply && v.rfind("=0", 0) == 0)
        AfterRoom();
      else if (!Retry())
        End(7);
      return;
    case Step::HT:
      // The old file is deleted only when that makes room for the new one.
      if (reply && v.size() >= 2 && v[0] == '=' && std::isdigit(static_cast<unsigned char>(v[1]))) {
        const std::uint64_t old = std::strtoull(v.c_str() + 1, nullptr, 10);
        // For a new file of 5000 bytes with 1000 free, 5768 are needed: an old file of 5000 makes
        // 6000 and is deleted, one of 4000 makes only 5000 and stays.
        if (freeBytes_ + old >= job_.fileSize + 768)
          Enter(Step::H);
        else
          AfterRoom();
      } else if (kind == kError) {
        AfterRoom();
      } else if (!Retry()) {
        End(7);
      }
      return;
    case Step::H:
      if (reply && EmptyAck(text)) {
        // freeBytes_ still holds the figure from before the deletion, so this leads on to K or L,
        // and L reads the new one.
        AfterRoom();
      } else if (kind == kError) {
        flash_ ? Enter(Step::K) : Enter(Step::L);
      } else if (!Retry()) {
        End(7);
      }
      return;
    case Step::K:
      if (reply && v.rfind("=0", 0) == 0)
        Enter(Step::L);
      else
        End(8);
      return;
    case Step::L:
      if (reply && EqualsNumber(v, n)) {
        freeBytes_ = n;
        Enter(Step::I);
      } else if (!Retry()) {
        End(7);
      }
      return;
    case Step::I:
      if (reply && EmptyAck(text)) {
        // Judged only after the folder has been restored, so a transfer that ends for lack of room
        // leaves the controller in the folder it was in.
        if (!Enough())
          End(8);
        else
          Enter(Step::J);
      } else if (!Retry()) {
        End(7);
      }
      return;
    case Step::J:
    case Step::J3:
      if (reply && EmptyAck(text)) {
        if (OpenPcFile()) {
          Enter(job_.direction != 0 ? Step::R : Step::W);
        } else {
          // The controller's file is already open by now, so the way out leads through X, which
          // sends the close.
          Defer(job_.direction != 0 ? 2 : 1);
          Enter(Step::X);
        }
      } else if (step_ == Step::J && kind == kError) {
        // An error on the first open is answered once by a close and a second open in J3. From J3
        // a further error is only repeated, so the detour cannot loop.
        Enter(Step::J2);
      } else if (!Retry()) {
        if (step_ == Step::J || reply) {
          End(7);
        } else {
          Defer(job_.direction != 0 ? 1 : 2);
          End(0);
        }
      }
      return;
    case Step::J2:
      // Goes on to J3 even when the close fails each time; the second open decides.
      if ((reply && EmptyAck(text)) || !Retry()) Enter(Step::J3);
      return;
    case Step::T:
      if (!reply) {
        Defer(7);
        End(0);
      } else if (low == 0) {
        // Each report gives the bytes moved since the last one, so they are added up. A low word
        // of 1 means finished, and other values change nothing.
        if (value > 0) bytesDone_ += static_cast<std::uint64_t>(value);
        Progress();
      } else if (low == 1) {
        bytesDone_ = job_.fileSize;
        Progress();
        if (job_.direction != 0)
          End(0);
        else
          Enter(Step::Y);
      }
      return;
    case Step::W:
    case Step::P:
      OnBlockReply(kind, low, text);
      return;
    case Step::R:
      OnReadReply(kind, low, text);
      return;
    case Step::X:
      if (reply && EmptyAck(text)) {
        job_.direction != 0 ? End(0) : Enter(Step::Y);
      } else if (!Retry()) {
        // A download whose close gets an error or no reply still goes on to the time stamp, and
        // Y's answer settles it. A code deferred earlier survives that step.
        if (reply || job_.direction != 0) {
          Defer(7);
          End(0);
        } else {
          Enter(Step::Y);
        }
      }
      return;
    case Step::Y:
      if (reply && !v.empty() && v[0] == '=' && v.find(',') != std::string::npos) {
        End(0);
      } else if (!Retry()) {
        Defer(7);
        End(0);
      }
      return;
    case Step::Idle:
    case Step::End: return;
  }
}

// Room is made: enough now, else the flash check (flash drives) or the free space once more.
void Machine::AfterRoom() {
  if (Enough())
    Enter(Step::I);
  else if (flash_)
    Enter(Step::K);
  else
    Enter(Step::L);
}

// Replies to a written block (W) and to the position frame (P).
void Machine::OnBlockReply(int kind, unsigned, const std::string& text) {
  const std::string v(core::ReplyValue(text));
  bool ok = false;
  if (kind == kReply) {
    if (binary_) {
      ok = !text.empty() && text[0] == '!';
    } else if (step_ == Step::P) {
      // The text form answers with the position itself, which must be exactly ours: "=64" after
      // two confirmed lines of 32 bytes.
      ok = v == "=" + std::to_string(bytesDone_);
    } else {
      ok = EmptyAck(text);
    }
  }
  if (!ok) {
    BlockFailed();
    return;
  }
  if (step_ == Step::P) {
    // Positioned: the block goes again, with the tries that are left.
    step_ = job_.direction != 0 ? Step::R : Step::W;
    SendBlock();
    return;
  }
  bytesDone_ += blockLength_;
  Progress();
  // In binary a block under 256 bytes is the last: 600 bytes go as 256, 256 and 88, but 512 need
  // an empty third block. In text the end is always an empty line: 40 bytes go as 32, 8 and 0.
  const bool more = binary_ ? blockLength_ == kBinaryBlock : blockLength_ != 0;
  if (more)
    Enter(Step::W);
  else
    Enter(Step::X);
}

bool Machine::GoodReadBlock(unsigned low, const std::string& text, std::string& data, bool& last) {
  if (low >= 100) {
    std::string v(core::ReplyValue(text));
    if (v.size() < 2 || v.size() % 2 != 0) return false;
    // The last two digits are the check: "4165" has n = 1, its digits sum to 0x65, and the byte is
    // 0x41. "00" has n = 0 and ends the file.
    const std::size_t n = v.size() / 2 - 1;
    unsigned sum = 0;
    data.clear();
    for (std::size_t i = 0; i < v.size(); ++i)
      if (HexDigit(v[i]) < 0) return false;
    for (std::size_t i = 0; i < n; ++i) {
      sum += static_cast<unsigned char>(v[2 * i]) + static_cast<unsigned char>(v[2 * i + 1]);
      data += static_cast<char>(HexDigit(v[2 * i]) * 16 + HexDigit(v[2 * i + 1]));
    }
    const unsigned ck = static_cast<unsigned>(HexDigit(v[2 * n]) * 16 + HexDigit(v[2 * n + 1]));
    if ((sum & 0xFF) != ck) return false;
    last = n == 0;
    return true;
  }
  std::uint16_t number = 0;
  if (!port_.BinaryBlock(data, number)) return false;
  // Block 2 is taken only at position 512, so a late or repeated block is not appended a second
  // time.
  if (static_cast<std::uint64_t>(number) * kBinaryBlock != bytesDone_) return false;
  last = data.size() < kBinaryBlock;
  return true;
}

void Machine::OnReadReply(int kind, unsigned low, const std::string& text) {
  std::string data;
  bool last = false;
  if (kind != kReply || !GoodReadBlock(low, text, data, last)) {
    BlockFailed();
    return;
  }
  // A failed write on the PC is not repeated, as fetching the block again would not help; the
  // fetched file is discarded.
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), pc_) != data.size()) {
    Defer(7);
    End(0);
    return;
  }
  blockLength_ = data.size();
  bytesDone_ += data.size();
  Progress();
  if (!last) {
    // Entering R anew gives the next block its full tries.
    Enter(Step::R);
  } else if (low >= 100) {
    Enter(Step::X);  // the text road closes the file
  } else {
    std::fflush(pc_);
    // The binary road ends without a close command. With code 0, End then puts the fetched file in
    // the PC file's place.
    End(0);
  }
}

}  // namespace transfer
