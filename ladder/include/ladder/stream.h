// Byte streams of the ladder editor: raw bytes in and out, faults in a state code, never thrown.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ladder {

enum StreamState : int {
  kStreamGood = 0,
  kStreamIoFault = 1,    // input/output fault, or the file is not open
  kStreamSeekRefused = 2,
  kStreamEnd = 4,        // a read reached the end
  kStreamLineCut = 5,    // a line longer than the caller's buffer was cut
};

class Stream {
 public:
  virtual ~Stream() = default;
  virtual int GetId() const { return -1; }
  int32_t GetSize() const { return size_; }
  int32_t GetReadPos() const { return readPos_; }
  int32_t GetWritePosForTesting() const { return writePos_; }
  int GetState() const { return state_; }
  int32_t GetLineCount() const { return lines_; }
  virtual std::string GetFileName() const { return {}; }

  // A position beyond the size is refused (state 2, position kept); negative ones are taken.
  virtual int32_t SeekRead(int32_t pos);
  virtual int32_t SeekWrite(int32_t pos);
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  int32_t WriteLine(std::string_view text);
  int32_t ReadLine(char* buffer, int32_t size);

 protected:
  int32_t size_ = 0;
  int32_t readPos_ = 0;
  int32_t writePos_ = 0;
  int32_t lines_ = 0;
  int state_ = kStreamGood;
};

// A file through the operating system's handle, with no buffering of its own.
class FileStream : public Stream {
 public:
  enum Mode : int { kRead = 0, kCreate = 1, kReadWrite = 2 };
  FileStream(std::string fileName, int mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  std::string GetFileName() const override { return name_; }
  bool IsOpen() const { return fd_ >= 0; }
  int32_t SeekRead(int32_t pos) override;
  int32_t SeekWrite(int32_t pos) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  // Flushes to the disk; false (state 1) when that fails.
  bool Sync();
  bool Close();

 private:
  int fd_ = -1;
  std::string name_;
};

// Bytes in memory: the same contract as a file, for tests, fuzzing and the clipboard.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes);
  MemoryStream(const void* data, size_t count);
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }
  // From here on every write fails (state 1), as on a full disk.
  void FailWritesForTesting() { failWrites_ = true; }

 private:
  std::vector<uint8_t> bytes_;
  bool failWrites_ = false;
};

}  // namespace ladder
