// The damages a file of the user's meets, put on a file for a test and taken back: cut short,
// bytes that are no such file, empty, mode 000, mode 444, a read-only folder and a full disk.
// Mode 000 and 444 bite for root too: the test thread drops the capabilities that let root read
// and write any file while the damage lasts. The read-only folder and the full disk need the test
// launcher's own mount namespace (Ok() is false elsewhere, and the test skips).
// Every reader of the program and the rows that hold it: readers.md beside this file.
#pragma once
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <linux/capability.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "read_only_folder.h"

namespace zvktest {

enum class Damage { kTruncated, kGarbage, kEmpty, kMode000, kMode444, kReadOnlyFolder, kFullDisk };
inline constexpr Damage kAllDamages[] = {Damage::kTruncated, Damage::kGarbage,        Damage::kEmpty,
                                         Damage::kMode000,   Damage::kMode444,        Damage::kReadOnlyFolder,
                                         Damage::kFullDisk};

inline const char* DamageName(Damage d) {
  switch (d) {
    case Damage::kTruncated: return "Truncated";
    case Damage::kGarbage: return "Garbage";
    case Damage::kEmpty: return "Empty";
    case Damage::kMode000: return "Mode000";
    case Damage::kMode444: return "Mode444";
    case Damage::kReadOnlyFolder: return "ReadOnlyFolder";
    case Damage::kFullDisk: return "FullDisk";
  }
  return "?";
}
// Names of the table's rows: the damage alone, or the file (without its dots) and the damage.
inline std::string DamageRowName(const ::testing::TestParamInfo<Damage>& info) { return DamageName(info.param); }
inline std::string FileDamageRowName(const ::testing::TestParamInfo<std::tuple<const char*, Damage>>& info) {
  std::string n = std::get<0>(info.param);
  std::erase(n, '.');
  return n + "_" + DamageName(std::get<1>(info.param));
}

// The damages that leave the file's bytes unreadable or not whole (the reader must say so);
// the others leave a good file that cannot be written.
inline bool SpoilsBytes(Damage d) {
  return d == Damage::kTruncated || d == Damage::kGarbage || d == Damage::kEmpty || d == Damage::kMode000;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Bytes that are no text of any kind: control bytes, NULs and high bytes, the same every run.
inline std::string GarbageBytes(std::size_t n, unsigned seed = 1234) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  if (!s.empty()) s[0] = '\x01';
  return s;
}

// Drops (and gives back) the capabilities by which root reads and writes files whatever their
// mode, for the calling thread.
class NoFileOverride {
 public:
  NoFileOverride() {
    hdr_.version = _LINUX_CAPABILITY_VERSION_3;
    hdr_.pid = 0;
    if (::syscall(SYS_capget, &hdr_, saved_) != 0) return;
    __user_cap_data_struct d[2];
    std::memcpy(d, saved_, sizeof d);
    d[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    active_ = ::syscall(SYS_capset, &hdr_, d) == 0;
  }
  ~NoFileOverride() {
    if (active_) ::syscall(SYS_capset, &hdr_, saved_);
  }
  NoFileOverride(const NoFileOverride&) = delete;
  NoFileOverride& operator=(const NoFileOverride&) = delete;

 private:
  __user_cap_header_struct hdr_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// A folder with no room left: a small file system of the test's own laid over it, holding the
// folder's files, then filled. Its files go back into the folder when it ends.
class FullFolder {
 public:
  explicit FullFolder(std::string dir) : dir_(std::move(dir)) {
    if (::getpid() != 1) return;
    const Files files = Snapshot();
    if (::mount("zvkfull", dir_.c_str(), "tmpfs", 0, "size=4m,mode=0777") != 0) return;
    mounted_ = true;
    Lay(files);
    Fill();
  }
  ~FullFolder() {
    if (!mounted_) return;
    MakeRoom();
    const Files files = Snapshot();
    ::umount2(dir_.c_str(), MNT_DETACH);
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.is_regular_file() && !files.count(e.path().filename().string())) ::unlink(e.path().c_str());
    Lay(files);
  }
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;
  bool Ok() const { return mounted_; }
  // Room again, for the save that follows.
  void MakeRoom() {
    ::unlink(Filler().c_str());
    for (int i = 0; i < 64; ++i) ::unlink((Filler() + std::to_string(i)).c_str());
  }

 private:
  // The folder's files by name: bytes and mode.
  using Files = std::map<std::string, std::pair<std::string, mode_t>>;
  Files Snapshot() const {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (!e.is_regular_file()) continue;
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      files[e.path().filename().string()] = {ReadBytes(e.path().string()), st.st_mode & 07777};
    }
    return files;
  }
  void Lay(const Files& files) const {
    for (const auto& [name, f] : files) {
      WriteBytes(dir_ + "/" + name, f.first);
      ::chmod((dir_ + "/" + name).c_str(), f.second);
    }
  }
  std::string Filler() const { return dir_ + "/.zvk-filler"; }
  void Fill() {
    FILE* f = std::fopen(Filler().c_str(), "wb");
    if (!f) return;
    static const std::string block(65536, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    // The last blocks of a nearly full file system.
    for (int i = 0; i < 64; ++i) {
      FILE* g = std::fopen((Filler() + std::to_string(i)).c_str(), "wb");
      if (!g) break;
      const bool more = std::fwrite(block.data(), 1, 512, g) == 512 && std::fflush(g) == 0;
      std::fclose(g);
      if (!more) break;
    }
  }
  std::string dir_;
  bool mounted_ = false;
};

// Where a cut file ends: a little past its middle, and inside a line, never just after a line
// feed. A text file cut at a line end reads as a whole shorter file, which no reader can tell;
// where the middle fell then depended on the length of earlier lines (a date, the user's name).
inline std::size_t CutInside(const std::string& bytes) {
  std::size_t n = bytes.size() / 2 + 1;
  while (n < bytes.size() && bytes[n - 1] == '\n') ++n;
  return n;
}

// One damage on one file for the life of the object. Undo takes it back (the file's bytes as the
// damage left them stay: a cut file stays cut), so that the next good save can be tried.
class FileDamage {
 public:
  FileDamage(Damage d, std::string file) : damage_(d), file_(std::move(file)) {
    dir_ = std::filesystem::path(file_).parent_path().string();
    before_ = ReadBytes(file_);
    switch (d) {
      case Damage::kTruncated: WriteBytes(file_, before_.substr(0, CutInside(before_))); break;
      case Damage::kGarbage: WriteBytes(file_, GarbageBytes(before_.size() < 64 ? 64 : before_.size())); break;
      case Damage::kEmpty: WriteBytes(file_, ""); break;
      case Damage::kMode000:
      case Damage::kMode444: {
        struct stat st {};
        ::stat(file_.c_str(), &st);
        mode_ = st.st_mode & 07777;
        ::chmod(file_.c_str(), d == Damage::kMode000 ? 0000 : 0444);
        noOverride_.emplace();
        break;
      }
      case Damage::kReadOnlyFolder:
        ro_.emplace(dir_);
        if (!ro_->Ok()) why_ = "the folder cannot be made read-only here (no mount namespace of the test's own)";
        break;
      case Damage::kFullDisk:
        full_.emplace(dir_);
        if (!full_->Ok()) why_ = "no file system of the test's own can be laid over the folder here";
        break;
    }
    there_ = d == Damage::kMode000 ? before_ : ReadBytesAsRoot();
  }
  ~FileDamage() { Undo(); }
  FileDamage(const FileDamage&) = delete;
  FileDamage& operator=(const FileDamage&) = delete;

  // Empty when the damage is in place; else why it could not be made.
  const std::string& Why() const { return why_; }
  Damage Kind() const { return damage_; }
  const std::string& File() const { return file_; }
  // The bytes the file held before the damage, and those it holds with it: the latter must survive.
  const std::string& Before() const { return before_; }
  const std::string& There() const { return there_; }

  void Undo() {
    noOverride_.reset();
    if (mode_) ::chmod(file_.c_str(), *mode_);
    mode_.reset();
    if (full_) full_->MakeRoom();
    full_.reset();
    ro_.reset();
  }

 private:
  std::string ReadBytesAsRoot() const { return ReadBytes(file_); }
  Damage damage_;
  std::string file_, dir_, before_, there_, why_;
  std::optional<mode_t> mode_;
  std::optional<NoFileOverride> noOverride_;
  std::optional<ReadOnlyFolder> ro_;
  std::optional<FullFolder> full_;
};

// The file of the folder (the file itself, or a copy beside it) that holds exactly bytes.
inline std::optional<std::string> FileHolding(const std::string& dir, const std::string& bytes) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    if (ReadBytes(e.path().string()) == bytes) return e.path().string();
  }
  return std::nullopt;
}

}  // namespace zvktest

namespace zvktest {

// The boxes of a case that name the file (by its path as messages show it, or its name).
inline std::vector<std::string> BoxesNaming(const std::vector<std::string>& boxes, const std::string& file) {
  const std::string name = std::filesystem::path(file).filename().string();
  std::vector<std::string> out;
  for (const std::string& b : boxes)
    if (b.find(name) != std::string::npos) out.push_back(b);
  return out;
}

// The checks every row of the damage table makes once its case has run: no statement (said) box
// twice; the bytes the damaged file held survive, in the file or in a file of the folder that a
// box (said or asked) names. An empty file holds nothing to lose.
inline ::testing::AssertionResult NothingLostWithoutAWord(const FileDamage& d, const std::vector<std::string>& said,
                                                          const std::vector<std::string>& asked = {}) {
  for (std::size_t i = 0; i < said.size(); ++i)
    for (std::size_t j = i + 1; j < said.size(); ++j)
      if (said[i] == said[j]) return ::testing::AssertionFailure() << "said twice: " << said[i];
  if (d.There().empty()) return ::testing::AssertionSuccess();
  const std::string dir = std::filesystem::path(d.File()).parent_path().string();
  const std::optional<std::string> holder = FileHolding(dir, d.There());
  if (!holder) return ::testing::AssertionFailure() << "the bytes the file held are in no file of " << dir;
  if (*holder != d.File()) {
    const std::string name = std::filesystem::path(*holder).filename().string();
    bool named = false;
    for (const auto* list : {&said, &asked})
      for (const std::string& b : *list) named = named || b.find(name) != std::string::npos;
    if (!named) return ::testing::AssertionFailure() << "the bytes are kept in " << *holder << ", which no box names";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zvktest
