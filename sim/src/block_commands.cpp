// Binary data blocks on the open file: "%W" (full block), "%L" (last, shorter block; ends the
// file), "%P" (position), "%R" (read the next block), and "FO"/"FC" to open and close the file.
// The blocks of a file land in a copy that replaces the file at the last block, and a block that
// would not fit on the drive is refused.
// Blocks are numbered in units of 256 bytes; every frame ends in the low 8 bits of the sum of
// its bytes. "!" acknowledges, BEL refuses; both are followed by XON so that the PC, which looks
// at two bytes, finds nothing left over.
#include <algorithm>
#include <filesystem>
#include <string>

#include "internal.h"
#include "sim/controller.h"

namespace sim {

namespace {

constexpr std::size_t kBlock = 256;

const std::string kAck = std::string("!") + kXon;
const std::string kRefuse = std::string(1, kBel) + kXon;

unsigned Word(std::string_view f, std::size_t at) {
  return static_cast<unsigned char>(f[at]) | (static_cast<unsigned>(static_cast<unsigned char>(f[at + 1])) << 8);
}

bool SumOk(std::string_view frame) {
  return !frame.empty() && ByteSum(frame.substr(0, frame.size() - 1)) == static_cast<unsigned char>(frame.back());
}

// A written frame as it arrived: its check byte, or line noise that spoilt it.
bool Arrived(Request& r) { return SumOk(r.command) && !r.controller.TakeFault(&Faults::spoilNextWrites); }

Reply WriteFull(Request& r) {
  const std::string_view f = r.command;
  if (f.size() != BinaryFrameLength(f) || !r.model.openFile.IsOpen() || RefusedWhileLocked(r) || !Arrived(r))
    return Reply::Bytes(kRefuse);
  const std::uint64_t pos = static_cast<std::uint64_t>(Word(f, 2)) * kBlock;
  if (!r.model.RoomForOpenFile(std::max(r.model.openFile.WrittenSize(), pos + kBlock)) ||
      !r.model.openFile.WriteAt(pos, f.data() + 4, kBlock))
    return Reply::Bytes(kRefuse);
  r.model.openFile.position = pos + kBlock;
  return Reply::Bytes(kAck);
}

Reply WriteLast(Request& r) {
  const std::string_view f = r.command;
  if (f.size() < 3 || f.size() != BinaryFrameLength(f) || !r.model.openFile.IsOpen() || RefusedWhileLocked(r) ||
      !Arrived(r))
    return Reply::Bytes(kRefuse);
  const std::size_t count = static_cast<unsigned char>(f[2]);
  const std::uint64_t pos = static_cast<std::uint64_t>(Word(f, 3)) * kBlock;
  if (!r.model.RoomForOpenFile(pos + count) || !r.model.openFile.WriteAt(pos, f.data() + 5, count) ||
      !r.model.openFile.Truncate(pos + count))
    return Reply::Bytes(kRefuse);
  r.model.openFile.position = pos + count;
  return Reply::Bytes(kAck);
}

Reply Position(Request& r) {
  const std::string_view f = r.command;
  if (f.size() != BinaryFrameLength(f) || !SumOk(f) || !r.model.openFile.IsOpen()) return Reply::Bytes(kRefuse);
  r.model.openFile.position = static_cast<std::uint64_t>(Word(f, 2)) * kBlock;
  return Reply::Bytes(kAck);
}

// Answers with a full block ("%W", number, 256 bytes, sum) or a short one ("%L", count,
// number, data, sum), each followed by one XON.
Reply Read(Request& r) {
  OpenFile& file = r.model.openFile;
  if (!file.IsOpen()) return Reply::Bytes(kRefuse);
  char data[kBlock];
  const long n = file.ReadAt(file.position, data, kBlock);
  if (n < 0) return Reply::Bytes(kRefuse);
  const unsigned block = static_cast<unsigned>(file.position / kBlock);
  std::string out = "%";
  if (n == static_cast<long>(kBlock)) {
    out += 'W';
  } else {
    out += 'L';
    out += static_cast<char>(n);
  }
  out += static_cast<char>(block & 0xFF);
  out += static_cast<char>((block >> 8) & 0xFF);
  out.append(data, static_cast<std::size_t>(n));
  std::uint8_t sum = ByteSum(out);
  if (r.controller.GetFaults().badChecksum || r.controller.TakeFault(&Faults::badChecksumNext))
    sum = static_cast<std::uint8_t>(sum + 1);
  out += static_cast<char>(sum);
  out += kXon;
  file.position += static_cast<std::uint64_t>(n);
  return Reply::Bytes(out);
}

// Locked, only an existing file opens (for reading: its blocks cannot be written).
Reply OpenForBlocks(Request& r) {
  auto path = r.model.drives.Resolve(r.args, true);
  std::error_code ec;
  if (path && RefusedWhileLocked(r) && !std::filesystem::is_regular_file(*path, ec))
    return Reply::Fail(std::string(kLockedText));
  if (!path || !r.model.openFile.Open(*path, r.model.drives.IncomingFolder())) return Reply::Fail("File not found");
  return Reply::Ok();
}

Reply CloseBlocks(Request& r) {
  if (!r.args.empty()) return Reply::Fail("Syntax error");
  r.model.openFile.Close();
  return Reply::Ok();
}

}  // namespace

std::size_t BinaryFrameLength(std::string_view head) {
  if (!IsBinaryFrameStart(head)) return std::string_view::npos;
  switch (head[1]) {
    case 'W': return 4 + kBlock + 1;
    case 'P': return 5;
    case 'R': return 2;
    default: return head.size() < 3 ? 0 : static_cast<std::size_t>(static_cast<unsigned char>(head[2])) + 6;
  }
}

bool IsBinaryFrameStart(std::string_view head) {
  return head.size() >= 2 && head[0] == '%' &&
         (head[1] == 'W' || head[1] == 'L' || head[1] == 'P' || head[1] == 'R');
}

std::uint8_t ByteSum(std::string_view bytes) {
  unsigned sum = 0;
  for (unsigned char c : bytes) sum += c;
  return static_cast<std::uint8_t>(sum);
}

void RegisterBlockCommands(CommandTable& table) {
  table.Register("%W", WriteFull);
  table.Register("%L", WriteLast);
  table.Register("%P", Position);
  table.Register("%R", Read);
  table.Register("FO", OpenForBlocks);
  table.Register("FC", CloseBlocks);
}

}  // namespace sim
