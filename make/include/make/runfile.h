// The run file: Project.RUN, Download.RUN and Update.RUN share one record format. Each record is
// a u16 type word (bit 15: a checksum follows), a u16 length and its data; the last record is
// four zero bytes.
#pragma once
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <plat/files.h>

#include "core/util.h"

namespace make {

enum RunRecordType : std::uint16_t {
  kRecEnd = 0,
  kRecModule = 1,
  kRecInputScan = 2,
  kRecOutputScan = 3,
  kRecVersion = 4,
  kRecText = 6,
  kRecRunMode = 7,
  kRecMarker = 8,
  kRecFieldbus = 9,
  kRecDriverData1 = 10,
  kRecDriverData2 = 11,
  kRecDriverData3 = 12,
  kRecProjectName = 13,
  kRecPassword = 14,
  kRecPatchMove = 20,
  kRecPatchReplace = 21,
};
inline constexpr std::uint16_t kRunChecksumBit = 0x8000;
inline constexpr std::uint16_t kRunFormatVersion = 0x0226;
inline constexpr const char* kRunMarkerText = "RUNFILE MARKER RECORD";
inline constexpr std::size_t kModuleHeaderSize = 128;
inline constexpr std::size_t kMaxLinkedFileSize = 64000;

// The record writer of the make. Each operation returns nonzero on failure; after the first
// failure every later write fails too, and onFirstFailure runs once.
class RunFileWriter {
 public:
  RunFileWriter() = default;
  ~RunFileWriter();
  RunFileWriter(const RunFileWriter&) = delete;
  RunFileWriter& operator=(const RunFileWriter&) = delete;

  // The run file is written beside its target, and put in its place with the make's other files.
  bool Create(const std::string& path);
  // Test hook: writes straight into the file (a device too), for the record tests.
  bool CreateForTesting(const std::string& path);
  // The file written beside the target, after Close; null when there is none.
  std::unique_ptr<plat::ReplacementFile> Release();
  bool IsOpen() const { return file_ != nullptr; }
  // The size of the file when closed.
  long Close();

  int WriteRunWord(std::uint16_t value);
  int BeginRunChecksum();
  int WriteRunBytes(const void* data, std::size_t length);
  int EndRunChecksum();

  // One whole record with checksum: type | 0x8000, length data + 2, checksum, data.
  int WriteRecord(std::uint16_t type, const void* data, std::size_t length);
  int WriteTextRecord(std::uint16_t type, std::string_view text);  // NUL-terminated
  int WriteEndRecord();

  bool Failed() const { return failed_; }
  // The system's reason for the first failure (errno then).
  int FailureReason() const { return err_; }
  std::function<void()> onFirstFailure;

 private:
  int Fail(int err = 0);
  int Put(const void* data, std::size_t length);

  std::FILE* file_ = nullptr;
  std::unique_ptr<plat::ReplacementFile> replacement_;
  // A checksummed record is kept here until its sum is known, so it is written in one go.
  bool pending_ = false;
  std::vector<std::uint8_t> record_;
  std::uint16_t sum_ = 0;
  bool failed_ = false;
  int err_ = 0;
};

// The sum of the bytes, unsigned, modulo 65536.
std::uint16_t RunChecksum(const std::uint8_t* data, std::size_t length);

// One record as it lies in a run file held in memory.
struct RunRecord {
  std::size_t offset = 0;      // position of the type word
  std::uint16_t type = 0;      // bits 0-14
  bool hasChecksum = false;
  std::uint16_t checksum = 0;
  std::size_t dataOffset = 0;  // first data byte (behind the checksum when present)
  std::size_t dataLength = 0;  // data bytes (length field less 2 with checksum)
  std::size_t size = 0;        // whole record: 4 + length, plus the copied record of a type 21
};

// Walks the records to the end record, checking every length against the buffer. nullopt when
// a record runs past the end or the end record is missing.
std::optional<std::vector<RunRecord>> ParseRunFile(const std::vector<std::uint8_t>& data);

// The file's bytes; none when it cannot be read, with why: empty when it is not there, else
// " file: the system's reason" to put after the message that says so.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* why = nullptr);

// Little-endian helpers.
inline std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 24-character English date text of a time value ("Wed Jan  7 09:05:00 2026"), no line end.
using core::DateText;

}  // namespace make
