#include "ladder/network.h"

#include <climits>
#include <atomic>

#include "core/write_failure.h"
#include "plat/files.h"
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

// How many networks a read took: "1 of 10 networks was read", "3 of 10 networks were read";
// without a count from the file, "1 network was read".
std::string NetworksRead(int read, int count = -1) {
  std::string text = std::to_string(read);
  if (count >= 0) text += " of " + std::to_string(count);
  const bool one = read == 1;
  text += count >= 0 || !one ? " networks" : " network";
  return text + (one ? " was read" : " were read");
}

}  // namespace

Network::Network(const Network& other)
    : label(other.label),
      comment(other.comment),
      root(other.root ? other.root->Clone() : nullptr),
      bodyRows(other.bodyRows),
      width(other.width),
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
  const int before = GetSize();  // a read appends
  auto fail = [&] {
    if (error) {
      *error = ctx.Failed() ? ctx.Error() : "The ladder file cannot be read";
      if (count > 0) *error += "; " + NetworksRead(GetSize() - before, count);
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
    // The entries of networks beyond the capacity are read over, as those networks were.
    for (int i = 0; i < count; ++i) {
      int32_t v = 0;
      if (!ctx.I32(v)) return fail();
      if (i < kMaxNetworks) (*lineTable_)[i] = v;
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

// The old ladder file's second name while the pair is replaced: a temporary name of the form
// that every listing of the project leaves out, so that a save killed halfway leaves nothing
// that looks like a file of the project.
std::string LinkAside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  for (int tries = 0; tries < 100; ++tries) {
    const std::string aside = plat::JoinPath(plat::DirName(path), "." + plat::BaseName(path) + ".tmp" +
                                                                      std::to_string(::getpid()) + "_" +
                                                                      std::to_string(900000 + counter.fetch_add(1)));
    // file-io: LinkAside
    if (::link(path.c_str(), aside.c_str()) == 0) return aside;
    if (errno != EEXIST) break;
  }
  plat::RefuseWrite(path, errno);
  return {};
}

// The bytes into the replacement, written out and on the disk; the failure recorded for path.
bool PutSynced(plat::ReplacementFile& file, const MemoryStream& bytes, const std::string& path) {
  const auto& b = bytes.Bytes();
  errno = 0;
  if (!b.empty() && std::fwrite(b.data(), 1, b.size(), file.Stream()) != b.size())
    return plat::RefuseWrite(path, errno ? errno : EIO);
  if (std::fflush(file.Stream()) != 0 || ::fsync(::fileno(file.Stream())) != 0)
    return plat::RefuseWrite(path, errno ? errno : EIO);
  return true;
}

// The file a path names, through a symbolic link: the one the replacement writes.
std::string RealTarget(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

}  // namespace

bool SaveLadderFile(NetworkList& list, const std::string& path, const Host& host,
                    std::string* error) {
  plat::ClearLastWriteFailure();
  auto fail = [&] {
    if (error) *error = core::LastWriteFailureText();
    return false;
  };
  MemoryStream k, o;
  if (!list.Write(k, o, host)) {
    plat::RefuseWrite(path, EFBIG);
    return fail();
  }
  // Both written whole beside their targets before either replaces anything; a file that is
  // read-only or held (not read whole) is refused here, with its reason.
  const std::string outPath = OutNameFor(path);
  // file-io: SaveLadderFile
  plat::ReplacementFile kop, out;
  if (!kop.Open(path) || !out.Open(outPath) || !PutSynced(kop, k, path) || !PutSynced(out, o, outPath))
    return fail();
  // The pair is replaced as one: the old ladder file stays reachable under a second name until
  // the letter-code text is in place too, so that a failure leaves both old.
  const std::string target = RealTarget(path);
  std::string aside;
  if (::access(target.c_str(), F_OK) == 0) {
    aside = LinkAside(target);
    if (aside.empty()) return fail();
  }
  if (!kop.Commit()) {
    // file-io: SaveLadderFile
    if (!aside.empty()) ::unlink(aside.c_str());
    return fail();
  }
  if (!out.Commit()) {
    const plat::WriteFailure failed = plat::LastWriteFailure();
    // file-io: SaveLadderFile
    if (aside.empty()) ::unlink(target.c_str());
    // file-io: SaveLadderFile
    else ::rename(aside.c_str(), target.c_str());
    plat::RefuseWrite(failed.path, failed.err, failed.reason);
    return fail();
  }
  // file-io: SaveLadderFile
  if (!aside.empty()) ::unlink(aside.c_str());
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
  // More networks than a program holds: they are read, the ones beyond the limit left out.
  const int count = bytes.size() >= 6 && i16(0) == -1 ? i16(4) : bytes.size() >= 2 ? i16(0) : 0;
  MemoryStream mem(std::move(bytes));
  const int before = list.GetSize();
  const bool read = list.Read(mem, host, error);
  const bool beyond = read && notLadder.empty() && mem.GetReadPos() == mem.GetSize() && count > kMaxNetworks;
  if (beyond) {
    if (error) {
      const std::string first = std::to_string(kMaxNetworks + 1);
      *error = "The program has " + std::to_string(count) + " networks, a ladder program holds at most " +
               std::to_string(kMaxNetworks) + ": " +
               (count == kMaxNetworks + 1 ? "network " + first + " is left out"
                                          : "networks " + first + " to " + std::to_string(count) + " are left out");
    }
    return false;
  }
  if (read && notLadder.empty() && mem.GetReadPos() == mem.GetSize()) return true;
  // A zoom taken from bytes that are no ladder file means nothing.
  if (!notLadder.empty()) list.SetZoom(100);
  if (error) {
    if (read && notLadder.empty())
      notLadder = std::to_string(mem.GetSize() - mem.GetReadPos()) + " bytes follow the program's end";
    if (!notLadder.empty())
      *error = "The file is not a ladder file: " + notLadder + "; " + NetworksRead(list.GetSize() - before);
  }
  return false;
}

bool LoadLadderFile(NetworkList& list, const std::string& path, const Host& host,
                    std::string* error) {
  // file-io: LoadLadderFile
  plat::FileContent c = plat::ReadFileContent(path);
  if (!c.data) {
    if (error)
      *error = "The ladder file cannot be opened: " + plat::PathText(path) + " (" + plat::SystemErrorText(c.err) + ")";
    return false;
  }
  // A new program's file is empty: nothing is missing from it.
  if (c.data->empty()) return true;
  if (ReadLadderImage(list, std::vector<uint8_t>(c.data->begin(), c.data->end()), host, error)) return true;
  if (error) *error = plat::PathText(path) + ": " + *error;
  return false;
}

}  // namespace ladder
