#include "ladder/network.h"
#include "plat/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ladder {
namespace {

// Zooms outside what the window offers would make the grid unit 0 or huge.
constexpr int32_t kMinZoom = 10, kMaxZoom = 500;

void CommentLines(std::string_view text, TextSink& sink) {
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    sink.Line("\"\"" + std::string(text.substr(i, j - i)));
    if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
}

}  // namespace

Network::Network(const Network& other)
    : label(other.label),
      comment(other.comment),
      root(other.root ? other.root->Clone() : nullptr),
      bodyRows(other.bodyRows),
      list(other.list),
      owner(other.owner) {}

bool Network::Read(ReadContext& ctx) {
  if (ctx.version >= 1) {
    if (!ctx.LongText(comment) || !ctx.ShortText(label)) return false;
  } else {
    uint8_t first = 0;
    int32_t pos = ctx.stream().GetReadPos();
    if (!ctx.U8(first)) return false;
    if (first == 0x7F) {
      if (!ctx.LongText(comment)) return false;
    } else {
      ctx.stream().SeekRead(pos);  // the byte belongs to the label
    }
    if (!ctx.LongText(label)) return false;
  }
  if (!ReadSingleElement(ctx, root)) return false;
  bodyRows = -1;
  Normalize();
  return true;
}

bool Network::Write(WriteContext& ctx) const {
  return ctx.LongText(comment) && ctx.ShortText(label) && WriteSingleElement(ctx, root.get());
}

void Network::ExportText(int index, TextSink& sink) const {
  sink.Line();
  char header[32];
  std::snprintf(header, sizeof header, "\"\"*** %04d ***", index + 1);
  sink.Line(header);
  if (!label.empty()) sink.Line("#" + label.substr(0, 9) + ";");
  CommentLines(comment, sink);
  if (root) root->EmitText(sink);
}

void Network::SetOwner(intptr_t o) {
  owner = o;
  if (root) root->SetOwner(o);
}

void Network::Number(int& counter) {
  firstNumber = counter;
  if (root) root->Number(counter);
  lastNumber = counter - 1;
}

void Network::RegisterMonitor(WatchList* watch, const Host& host) {
  if (!watch) {
    firstWatch = lastWatch = 0;
    return;
  }
  firstWatch = watch->GetSize();
  if (root) root->RegisterMonitor(*watch, host);
  lastWatch = watch->GetSize() - 1;
}

void NetworkList::RegisterMonitor(WatchList* watch, const Host& host) {
  Number();
  for (int i = 0; i < GetSize(); ++i) GetAt(i)->RegisterMonitor(watch, host);
}

bool NetworkList::InsertAt(int index, std::unique_ptr<Network>& network) {
  if (!network || GetSize() >= kMaxNetworks) return false;
  index = std::clamp(index, 0, GetSize());
  network->list = this;
  network->SetOwner(owner_);
  networks_.InsertAt(index, std::move(network));
  return true;
}

void NetworkList::RemoveAt(int i) {
  if (Network* n = GetAt(i)) {
    n->list = nullptr;
    n->SetOwner(-1);
  }
  networks_.RemoveAt(i);
}

void NetworkList::RemoveAll() {
  for (int i = 0; i < GetSize(); ++i) {
    GetAt(i)->list = nullptr;
    GetAt(i)->SetOwner(-1);
  }
  networks_.RemoveAll();
}

std::unique_ptr<NetworkList> NetworkList::Clone(UndoStack* stack) const {
  auto copy = std::make_unique<NetworkList>(stack);
  copy->zoom_ = zoom_;
  copy->owner_ = owner_;
  for (int i = 0; i < GetSize(); ++i) {
    auto c = GetAt(i)->Clone();
    copy->networks_.InsertAtPlain(i, std::move(c));
    copy->GetAt(i)->list = copy.get();
    copy->GetAt(i)->SetOwner(owner_);
  }
  std::copy(lineTable_->begin(), lineTable_->begin() + GetSize(), copy->lineTable_->begin());
  return copy;
}

void NetworkList::Refresh(const Host& host) {
  for (int i = 0; i < GetSize(); ++i) {
    Network* n = GetAt(i);
    if (!n || !n->root) continue;
    n->root->Refresh(host);
    n->Normalize();
    n->bodyRows = -1;
  }
}

void NetworkList::SetOwner(intptr_t owner) {
  owner_ = owner;
  for (int i = 0; i < GetSize(); ++i) GetAt(i)->SetOwner(owner);
}

void NetworkList::Number() {
  int counter = 0;
  for (int i = 0; i < GetSize(); ++i) GetAt(i)->Number(counter);
}

int NetworkList::FindLine(int32_t line) const {
  int n = std::min(GetSize(), kMaxNetworks);
  for (int i = 0; i < n; ++i) {
    if ((*lineTable_)[i] > line) continue;
    if (i + 1 == n || line < (*lineTable_)[i + 1]) return i;
  }
  return 0;
}

bool NetworkList::Read(Stream& stream, const Host& host, std::string* error) {
  ReadContext ctx(stream, host);
  int16_t first = 0, count = 0;
  auto fail = [&] {
    if (error) {
      *error = ctx.Failed() ? ctx.Error() : "The ladder file cannot be read";
      if (count > 0)
        *error += "; " + std::to_string(GetSize()) + " of " + std::to_string(count) + " networks were read";
    }
    return false;
  };
  if (!ctx.I16(first)) return fail();
  if (first == -1) {
    int16_t version = 0;
    if (!ctx.I16(version) || !ctx.I16(count)) return fail();
    ctx.version = version;
  } else {
    ctx.version = 140;
    count = first;
  }
  for (int i = 0; i < count; ++i) {
    auto net = std::make_unique<Network>();
    if (!net->Read(ctx)) return fail();
    if (i < kMaxNetworks) Add(net);  // refused beyond the capacity; the rest are dropped
  }
  refitted_ = refitted_ || ctx.refitted;
  zoom_ = 100;
  if (ctx.version >= 82) {
    int32_t zoom = 0;
    if (!ctx.I32(zoom)) return fail();
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  }
  if (ctx.version >= 143) {
    int entries = std::min<int>(count, kMaxNetworks);
    for (int i = 0; i < entries; ++i) {
      int32_t v = 0;
      if (!ctx.I32(v)) return fail();
      (*lineTable_)[i] = v;
    }
  }
  return true;
}

bool NetworkList::ExportText(Stream& stream, const Host& host) {
  TextSink sink(stream, host);
  lineTable_->fill(0);
  for (int i = 0; i < GetSize(); ++i) {
    (*lineTable_)[i] = sink.Lines();
    GetAt(i)->ExportText(i, sink);
    if (!sink.ok) return false;
  }
  return sink.ok && stream.GetState() == kStreamGood;
}

bool NetworkList::Write(Stream& kop, Stream& out, const Host& host) {
  WriteContext ctx(kop, host);
  int16_t n = static_cast<int16_t>(GetSize());
  if (!ctx.I16(-1) || !ctx.I16(kWriteVersion) || !ctx.I16(n)) return false;
  for (int i = 0; i < n; ++i)
    if (!GetAt(i)->Write(ctx)) return false;
  if (!ctx.I32(zoom_)) return false;
  // A letter-code text that could not be written would leave a stale one for the compiler.
  if (!ExportText(out, host)) return false;
  for (int i = 0; i < n; ++i)
    if (!ctx.I32((*lineTable_)[i])) return false;
  return ctx.ok;
}

std::string SideFileName(const std::string& path, std::string_view ext) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + "." + std::string(ext);
  return path.substr(0, dot + 1) + std::string(ext);
}

std::string OutNameFor(const std::string& kopPath) { return SideFileName(kopPath, "OUT"); }

// The file streams move bytes with one system call each; the records are put together in
// memory first, so that a program of thousands of networks is not thousands of calls.
static bool Put(FileStream& file, const MemoryStream& bytes) {
  const auto& b = bytes.Bytes();
  return file.Write(b.data(), static_cast<int32_t>(b.size())) == static_cast<int32_t>(b.size());
}

bool NetworkList::Write(FileStream& kop, const Host& host) {
  MemoryStream k, o;
  if (!Write(k, o, host)) return false;
  FileStream out(OutNameFor(kop.GetFileName()), FileStream::kCreate);
  return out.GetState() == kStreamGood && Put(kop, k) && Put(out, o) && out.Close();
}

namespace {

// A temporary file beside the target, so that the rename stays on one file system.
// The mode a new file gets (0666 less the umask), or that of the file it replaces.
mode_t ModeFor(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned m = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &m) == 1) mask = static_cast<mode_t>(m);
    std::fclose(f);
  }
  return 0666 & ~mask;
}

std::string TempBeside(const std::string& path) {
  std::string tmpl = path + ".XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return {};
  ::fchmod(fd, ModeFor(path));
  ::close(fd);
  return tmpl;
}

}  // namespace

bool SaveLadderFile(NetworkList& list, const std::string& path, const Host& host,
                    std::string* error) {
  // The system's reason is taken before the clean-up calls can change errno.
  auto fail = [&](const char* what, const std::string& file, int err) {
    if (error) {
      *error = std::string(what) + ": " + plat::PathText(file);
      if (err) *error += " (" + plat::SystemErrorText(err) + ")";
    }
    return false;
  };
  std::string outPath = OutNameFor(path);
  std::string kopTmp = TempBeside(path);
  int err = kopTmp.empty() ? errno : 0;
  std::string outTmp = TempBeside(outPath);
  if (!err && outTmp.empty()) err = errno;
  if (kopTmp.empty() || outTmp.empty()) {
    if (!kopTmp.empty()) ::unlink(kopTmp.c_str());
    if (!outTmp.empty()) ::unlink(outTmp.c_str());
    return fail("The ladder file cannot be created", kopTmp.empty() ? path : outPath, err);
  }
  bool ok;
  {
    MemoryStream k, o;
    FileStream kop(kopTmp, FileStream::kCreate);
    FileStream out(outTmp, FileStream::kCreate);
    errno = 0;
    ok = kop.GetState() == kStreamGood && out.GetState() == kStreamGood &&
         list.Write(k, o, host) && Put(kop, k) && Put(out, o) && kop.Sync() && out.Sync() &&
         kop.Close() && out.Close();
    err = errno;
  }
  if (!ok) {
    ::unlink(kopTmp.c_str());
    ::unlink(outTmp.c_str());
    return fail("The ladder file cannot be written", path, err);
  }
  // The pair is replaced as one: the old ladder file stays reachable under a second name until
  // the letter-code text is in place too, so that a failure leaves both old.
  std::string kopOld;
  if (::access(path.c_str(), F_OK) == 0) {
    kopOld = path + ".old";
    ::unlink(kopOld.c_str());
    if (::link(path.c_str(), kopOld.c_str()) != 0) {
      err = errno;
      ::unlink(kopTmp.c_str());
      ::unlink(outTmp.c_str());
      return fail("The ladder file cannot be replaced", path, err);
    }
  }
  if (::rename(kopTmp.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(kopTmp.c_str());
    ::unlink(outTmp.c_str());
    if (!kopOld.empty()) ::unlink(kopOld.c_str());
    return fail("The ladder file cannot be replaced", path, err);
  }
  if (::rename(outTmp.c_str(), outPath.c_str()) != 0) {
    err = errno;
    ::unlink(outTmp.c_str());
    if (kopOld.empty()) ::unlink(path.c_str());
    else ::rename(kopOld.c_str(), path.c_str());
    return fail("The letter-code text cannot be replaced", outPath, err);
  }
  if (!kopOld.empty()) ::unlink(kopOld.c_str());
  return true;
}

bool ReadLadderImage(NetworkList& list, std::vector<uint8_t> bytes, const Host& host, std::string* error) {
  // What no writer makes: a version beyond ours, a negative count, bytes behind the program.
  auto i16 = [&](size_t at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
  std::string notLadder;
  if (bytes.size() >= 6 && i16(0) == -1 && (i16(2) > kWriteVersion || i16(2) < 0))
    notLadder = "its format version " + std::to_string(i16(2)) + " is unknown";
  else if (bytes.size() >= 6 && i16(0) == -1 && i16(4) < 0)
    notLadder = "its network count " + std::to_string(i16(4)) + " is negative";
  else if (bytes.size() >= 2 && i16(0) < -1)
    notLadder = "its network count " + std::to_string(i16(0)) + " is negative";
  MemoryStream mem(std::move(bytes));
  const bool read = list.Read(mem, host, error);
  if (read && notLadder.empty() && mem.GetReadPos() == mem.GetSize()) return true;
  // A zoom taken from bytes that are no ladder file means nothing.
  if (!notLadder.empty()) list.SetZoom(100);
  if (error) {
    if (read && notLadder.empty())
      notLadder = std::to_string(mem.GetSize() - mem.GetReadPos()) + " bytes follow the program's end";
    if (!notLadder.empty())
      *error = "The file is not a ladder file: " + notLadder + "; " + std::to_string(list.GetSize()) +
               " networks were read";
  }
  return false;
}

bool LoadLadderFile(NetworkList& list, const std::string& path, const Host& host,
                    std::string* error) {
  FileStream in(path, FileStream::kRead);
  if (in.GetState() != kStreamGood) {
    if (error) *error = "The ladder file cannot be opened: " + plat::PathText(path);
    return false;
  }
  // A new program's file is empty: nothing is missing from it.
  if (in.GetSize() == 0) return true;
  std::vector<uint8_t> bytes(static_cast<size_t>(in.GetSize()));
  if (in.Read(bytes.data(), in.GetSize()) != in.GetSize()) {
    if (error) *error = "The ladder file cannot be read: " + plat::PathText(path);
    return false;
  }
  if (ReadLadderImage(list, std::move(bytes), host, error)) return true;
  if (error) *error = plat::PathText(path) + ": " + *error;
  return false;
}

}  // namespace ladder
