/*
 * Reads and writes blocks and lines over a file descriptor or a byte vector behind a common base.
 * Reading and writing have separate positions, both limited by size_ when seeking, and state_
 * holds the outcome of the last transfer or seek, so it must be checked before the next one.
 * ReadLine and WriteLine are built on the block calls that the two concrete streams supply.
 * Opening existing content puts the write position at its end, so writes append until SeekWrite
 * moves it.
 */
#include "ladder/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ladder {

int32_t Stream::SeekRead(int32_t pos) {
  if (pos > size_) {
    state_ = kStreamSeekRefused;
    return readPos_;
  }
  readPos_ = pos;
  state_ = kStreamGood;
  return readPos_;
}

int32_t Stream::SeekWrite(int32_t pos) {
  if (pos > size_) {
    state_ = kStreamSeekRefused;
    return writePos_;
  }
  writePos_ = pos;
  state_ = kStreamGood;
  return writePos_;
}

int32_t Stream::WriteLine(std::string_view text) {
  int32_t n = Write(text.data(), static_cast<int32_t>(text.size()));
  // After a short write no line end follows, and lines_ counts only lines written in full.
  if (n != static_cast<int32_t>(text.size())) {
    state_ = kStreamIoFault;
    return n;
  }
  int32_t e = Write("\r\n", 2);
  if (e != 2) {
    state_ = kStreamIoFault;
    return n + e;
  }
  state_ = kStreamGood;
  ++lines_;
  return n + 2;
}

// Reads a block, looks for the first CR LF in it and seeks back to just behind that pair; a lone
// CR stays in the text. The result counts the bytes consumed, line end included: "AB\r\n" returns
// 4 and leaves "AB" in the buffer.
int32_t Stream::ReadLine(char* buffer, int32_t size) {
  if (size <= 0) return 0;
  int32_t start = readPos_;
  int32_t got = Read(buffer, size);
  if (got < 0) got = 0;
  // Taken now, because the SeekRead calls below set state_ to good and would hide the fault.
  int fault = state_ == kStreamIoFault;
  for (int32_t i = 0; i < got; ++i) {
    if (buffer[i] != '\r') continue;
    if (i + 1 < got) {
      if (buffer[i + 1] == '\n') {
        buffer[i] = '\0';
        SeekRead(start + i + 2);
        return i + 2;
      }
      continue;
    }
    // The carriage return is the last byte read: one more byte decides.
    char next = 0;
    SeekRead(start + got);
    if (Read(&next, 1) == 1 && next == '\n') {
      buffer[i] = '\0';
      SeekRead(start + i + 2);
      state_ = kStreamGood;
      return i + 2;
    }
    break;
  }
  if (got < size && !fault) {
    // The end of the file came first.
    buffer[got] = '\0';
    SeekRead(start + got);
    state_ = kStreamEnd;
    return got;
  }
  if (fault) {
    buffer[std::min(got, size - 1)] = '\0';
    state_ = kStreamIoFault;
    return got;
  }
  // Too long: cut, then skip the rest of the line byte by byte.
  buffer[size - 1] = '\0';
  // With size 4 and the line "ABCDEFG\r\n" the buffer keeps "ABC" and the result is 9, so start
  // plus the result is still where the next line begins.
  int32_t pos = start + got;
  SeekRead(pos);
  bool prevCr = false;
  char c = 0;
  while (Read(&c, 1) == 1) {
    ++pos;
    if (c == '\n' && prevCr) break;
    prevCr = c == '\r';
  }
  SeekRead(pos);
  state_ = kStreamLineCut;
  return pos - start;
}

// ---------------------------------------------------------------------------------------------

FileStream::FileStream(std::string fileName, int mode) : name_(std::move(fileName)) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case kReadWrite: flags |= O_RDWR; break;
    default: state_ = kStreamIoFault; return;
  }
  // file-io: FileStream::FileStream
  fd_ = ::open(name_.c_str(), flags, 0666);
  if (fd_ < 0) {
    state_ = kStreamIoFault;
    return;
  }
  struct stat st{};
  // Positions are int32_t, so a larger file is refused, as is anything but a regular file, because
  // reads are bounded by the size found here.
  if (::fstat(fd_, &st) != 0 || st.st_size > INT32_MAX || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    state_ = kStreamIoFault;
    return;
  }
  if (mode != kCreate) {
    size_ = static_cast<int32_t>(st.st_size);
    writePos_ = size_;
  }
}

FileStream::~FileStream() { Close(); }

bool FileStream::Close() {
  if (fd_ < 0) return true;
  int r = ::close(fd_);
  fd_ = -1;
  return r == 0;
}

bool FileStream::Sync() {
  if (fd_ < 0 || ::fsync(fd_) != 0) {
    state_ = kStreamIoFault;
    return false;
  }
  return true;
}

int32_t FileStream::SeekRead(int32_t pos) {
  if (fd_ < 0) {
    state_ = kStreamIoFault;
    return readPos_;
  }
  return Stream::SeekRead(pos);
}

int32_t FileStream::SeekWrite(int32_t pos) {
  if (fd_ < 0) {
    state_ = kStreamIoFault;
    return writePos_;
  }
  return Stream::SeekWrite(pos);
}

int32_t FileStream::Write(const void* buffer, int32_t count) {
  if (fd_ < 0 || count < 0 || writePos_ < 0) {
    state_ = kStreamIoFault;
    return 0;
  }
  int32_t done = 0;
  const char* p = static_cast<const char*>(buffer);
  while (done < count) {
    // The offset is passed in, so the descriptor's own position plays no part. pwrite may store
    // less than asked, hence the loop, and an interrupting signal only means another try.
    ssize_t n = ::pwrite(fd_, p + done, static_cast<size_t>(count - done), writePos_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  // Bytes that reached the file count even after a fault, so position and size match what is
  // stored.
  writePos_ += done;
  size_ = std::max(size_, writePos_);
  state_ = done == count ? kStreamGood : kStreamIoFault;
  return done;
}

int32_t FileStream::Read(void* buffer, int32_t count) {
  if (fd_ < 0 || count < 0 || readPos_ < 0) {
    state_ = kStreamIoFault;
    return 0;
  }
  // With size_ 10, readPos_ 8 and count 4, want is 2: the call returns 2 and reports the end.
  // Getting fewer than want bytes is a fault instead.
  int32_t want = std::min(count, std::max(0, size_ - readPos_));
  int32_t done = 0;
  char* p = static_cast<char*>(buffer);
  while (done < want) {
    ssize_t n = ::pread(fd_, p + done, static_cast<size_t>(want - done), readPos_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  readPos_ += done;
  if (done < want) state_ = kStreamIoFault;
  else state_ = want < count ? kStreamEnd : kStreamGood;
  return done;
}

// ---------------------------------------------------------------------------------------------

MemoryStream::MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  size_ = static_cast<int32_t>(std::min<size_t>(bytes_.size(), INT32_MAX));
  writePos_ = size_;
}

MemoryStream::MemoryStream(const void* data, size_t count)
    : MemoryStream(std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                        static_cast<const uint8_t*>(data) + count)) {}

int32_t MemoryStream::Write(const void* buffer, int32_t count) {
  if (failWrites_ || count < 0 || writePos_ < 0) {
    state_ = kStreamIoFault;
    return 0;
  }
  // Added as size_t, since an int32_t sum could overflow before the check. A refused write stores
  // nothing, whereas FileStream::Write may store a part.
  size_t end = static_cast<size_t>(writePos_) + static_cast<size_t>(count);
  if (end > INT32_MAX) {
    state_ = kStreamIoFault;
    return 0;
  }
  if (end > bytes_.size()) bytes_.resize(end);
  if (count > 0) std::memcpy(bytes_.data() + writePos_, buffer, static_cast<size_t>(count));
  writePos_ += count;
  size_ = std::max(size_, writePos_);
  state_ = kStreamGood;
  return count;
}

int32_t MemoryStream::Read(void* buffer, int32_t count) {
  if (count < 0 || readPos_ < 0) {
    state_ = kStreamIoFault;
    return 0;
  }
  int32_t want = std::min(count, std::max(0, size_ - readPos_));
  if (want > 0) std::memcpy(buffer, bytes_.data() + readPos_, static_cast<size_t>(want));
  readPos_ += want;
  state_ = want < count ? kStreamEnd : kStreamGood;
  return want;
}

}  // namespace ladder
