/*
 * Writes run files record by record and parses them back. A checksummed record is held in memory
 * between BeginRunChecksum and EndRunChecksum, because its sum stands in front of the data it
 * covers. The write methods go through Put, and after a first failure the writer stays failed
 * until it is created anew, so a caller may check late. ParseRunFile walks the same layout: type
 * word, length word, optional checksum, data.
 */
#include "make/runfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <plat/files.h>
#include <plat/text.h>

namespace make {

RunFileWriter::~RunFileWriter() { Close(); }

bool RunFileWriter::Create(const std::string& path) {
  // Close comes first: it may still fail on the old stream, and the resets below keep that failure
  // out of the new file's state.
  Close();
  replacement_.reset();
  failed_ = false;
  err_ = 0;
  pending_ = false;
  // file-io: RunFileWriter::Create
  auto r = std::make_unique<plat::ReplacementFile>();
  // file-io: RunFileWriter::Create
  if (!r->Open(path)) return false;
  file_ = r->Stream();
  replacement_ = std::move(r);
  // The records of a whole project go out in a few large writes.
  std::setvbuf(file_, nullptr, _IOFBF, 256 * 1024);
  return true;
}

bool RunFileWriter::CreateForTesting(const std::string& path) {
  Close();
  replacement_.reset();
  failed_ = false;
  err_ = 0;
  pending_ = false;
  // file-io: RunFileWriter::CreateForTesting
  file_ = std::fopen(path.c_str(), "w+b");
  return file_ != nullptr;
}

// Close flushes the stream but leaves it open inside the replacement, whose ownership passes to
// the caller. After CreateForTesting the result is null.
std::unique_ptr<plat::ReplacementFile> RunFileWriter::Release() {
  Close();
  return std::move(replacement_);
}

// Returns the file's size, or 0 when no stream is open, as on a second call. A record still
// pending is written as it stands, with its checksum word still zero.
long RunFileWriter::Close() {
  if (!file_) return 0;
  if (pending_) {
    pending_ = false;
    if (std::fwrite(record_.data(), 1, record_.size(), file_) != record_.size()) Fail();
  }
  std::fseek(file_, 0, SEEK_END);
  long size = std::ftell(file_);
  // A stream beside its target stays open for the put in place.
  if (replacement_ ? std::fflush(file_) != 0 : std::fclose(file_) != 0) Fail();
  file_ = nullptr;
  return size;
}

// Only the first failure keeps its code and runs the callback. Without a code errno is taken, or
// EIO if that is 0 too. failed_ is set before the callback, so a Put from inside it returns at
// once.
int RunFileWriter::Fail(int err) {
  if (!failed_) {
    err_ = err ? err : (errno ? errno : EIO);
    failed_ = true;
    if (onFirstFailure) onFirstFailure();
  }
  return 1;
}

int RunFileWriter::Put(const void* data, std::size_t length) {
  if (failed_ || !file_) return Fail(file_ ? 0 : EBADF);
  if (pending_) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    record_.insert(record_.end(), p, p + length);
    return 0;
  }
  if (length && std::fwrite(data, 1, length, file_) != length) return Fail();
  return 0;
}

int RunFileWriter::WriteRunWord(std::uint16_t value) {
  std::uint8_t b[2];
  PutU16(b, value);
  return WriteRunBytes(b, 2);
}

int RunFileWriter::BeginRunChecksum() {
  if (failed_ || !file_) return Fail(file_ ? 0 : EBADF);
  // Two zero bytes hold the place of the checksum until EndRunChecksum fills it in. Resetting the
  // sum here keeps the type and length words out of it.
  record_.assign(2, 0);
  pending_ = true;
  sum_ = 0;
  return 0;
}

int RunFileWriter::WriteRunBytes(const void* data, std::size_t length) {
  if (Put(data, length)) return 1;
  // The sum wraps at 65536, so a record written in several pieces gets the same checksum as one
  // written whole.
  sum_ = static_cast<std::uint16_t>(sum_ + RunChecksum(static_cast<const std::uint8_t*>(data), length));
  return 0;
}

int RunFileWriter::EndRunChecksum() {
  if (failed_ || !file_ || !pending_) return Fail(file_ ? 0 : EBADF);
  PutU16(record_.data(), sum_);
  pending_ = false;
  return Put(record_.data(), record_.size());
}

int RunFileWriter::WriteRecord(std::uint16_t type, const void* data, std::size_t length) {
  // The length word also counts the two checksum bytes, which leaves at most 65533 bytes of data.
  if (length + 2 > 0xFFFF) return Fail(EFBIG);
  if (WriteRunWord(static_cast<std::uint16_t>(type | kRunChecksumBit))) return 1;
  if (WriteRunWord(static_cast<std::uint16_t>(length + 2))) return 1;
  if (BeginRunChecksum()) return 1;
  if (WriteRunBytes(data, length)) return 1;
  return EndRunChecksum();
}

int RunFileWriter::WriteTextRecord(std::uint16_t type, std::string_view text) {
  std::string s(text);
  // The terminating zero is part of the record. The copy supplies it, since a string_view need not
  // end in one.
  return WriteRecord(type, s.c_str(), s.size() + 1);
}

int RunFileWriter::WriteEndRecord() {
  std::uint8_t zero[4] = {0, 0, 0, 0};
  return Put(zero, 4);
}

std::uint16_t RunChecksum(const std::uint8_t* data, std::size_t length) {
  // Eight bytes at a time into four 16-bit lanes; a lane gains at most 2 x 255 per step, so
  // 128 steps fit before the lanes are folded into the sum.
  constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
  std::uint64_t s = 0;
  std::size_t i = 0;
  while (length - i >= 8) {
    const std::size_t steps = std::min<std::size_t>((length - i) / 8, 128);
    std::uint64_t lanes = 0;
    for (std::size_t k = 0; k < steps; ++k, i += 8) {
      std::uint64_t w;
      // The copy allows unaligned data, and byte order does not matter because the bytes are only
      // added up.
      std::memcpy(&w, data + i, 8);
      lanes += (w & kLow) + ((w >> 8) & kLow);
    }
    for (int l = 0; l < 4; ++l) s += (lanes >> (16 * l)) & 0xFFFF;
  }
  for (; i < length; ++i) s += data[i];
  return static_cast<std::uint16_t>(s);
}

std::optional<std::vector<RunRecord>> ParseRunFile(const std::vector<std::uint8_t>& data) {
  std::vector<RunRecord> out;
  std::size_t pos = 0;
  while (true) {
    // pos never passes the end, so the subtractions cannot wrap. Data that stops before an end
    // record is rejected; bytes after that record are ignored.
    if (data.size() - pos < 4) return std::nullopt;
    RunRecord r;
    r.offset = pos;
    std::uint16_t word = GetU16(&data[pos]);
    std::size_t length = GetU16(&data[pos + 2]);
    r.type = word & 0x7FFF;
    r.hasChecksum = (word & kRunChecksumBit) != 0;
    if (data.size() - pos - 4 < length) return std::nullopt;
    r.dataOffset = pos + 4;
    r.dataLength = length;
    if (r.hasChecksum) {
      if (length < 2) return std::nullopt;
      r.checksum = GetU16(&data[pos + 4]);
      // With a length word of 10, the data is the 8 bytes from pos + 6, and the record's size is
      // 14.
      r.dataOffset += 2;
      r.dataLength -= 2;
    }
    r.size = 4 + length;
    if (r.type == kRecPatchReplace) {
      if (r.dataLength < 8) return std::nullopt;
      // The 32-bit count at data offset 4 says how many bytes follow beyond the 16-bit length.
      // They belong to this record, so the next one starts after them.
      std::size_t extra = GetU32(&data[r.dataOffset + 4]);
      if (data.size() - pos - r.size < extra) return std::nullopt;
      r.size += extra;
      r.dataLength += extra;
    }
    out.push_back(r);
    pos += r.size;
    if (r.type == kRecEnd) return out;
  }
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* why) {
  // file-io: ReadWholeFile
  plat::FileContent c = plat::ReadFileContent(path);
  if (!c.data) {
    // The reason stays empty for a missing file, which lets the caller tell it from one that
    // cannot be read.
    if (why) *why = c.Missing() ? std::string() : " " + plat::PathText(path) + ": " + plat::SystemErrorText(c.err);
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(c.data->begin(), c.data->end());
}

}  // namespace make
