#include "ladder/network.h"

#include <climits>
#include <atomic>

#include "core/write_failure.h"
#include "plat/files.h"
#include "plat/save_set.h"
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

bool SaveLadderFile(NetworkList& list, const std::string& path, const Host& host, std::string* error,
                    const std::vector<std::pair<std::string, std::string>>& along) {
  plat::ClearLastWriteFailure();
  auto fail = [&] {
    if (error) *error = core::SaveSetFailureText(plat::LastWriteFailure());
    return false;
  };
  MemoryStream k, o;
  if (!list.Write(k, o, host)) {
    plat::RefuseWrite(path, EFBIG);
    return fail();
  }
  // The ladder file, its letter-code text and the files taken along are one save: each written
  // whole beside its target before any replaces anything, a file that is read-only or held (not
  // read whole) refused with its reason, and a failure while they go in puts back what was there.
  plat::SaveSet save;
  save.Write(path, std::string(k.Bytes().begin(), k.Bytes().end()));
  save.Write(OutNameFor(path), std::string(o.Bytes().begin(), o.Bytes().end()));
  for (const auto& [file, bytes] : along) save.Write(file, bytes);
  // file-io: SaveLadderFile
  return save.Commit() || fail();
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
