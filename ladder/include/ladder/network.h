// Networks, the network list, the ladder file and its letter-code text.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ladder/element.h"
#include "ladder/undo.h"

namespace ladder {

inline constexpr int kMaxNetworks = 10000;

class NetworkList;

class Network : public ListItem {
 public:
  explicit Network(ElementPtr root = nullptr, std::string comment = {})
      : comment(std::move(comment)), root(std::move(root)) {}
  Network(const Network& other);
  Network& operator=(const Network&) = delete;
  ~Network() override = default;
  virtual std::unique_ptr<Network> Clone() const { return std::make_unique<Network>(*this); }
  std::unique_ptr<ListItem> CloneItem() const override { return Clone(); }

  bool Read(ReadContext& ctx);
  bool Write(WriteContext& ctx) const;
  // The network's letter-code text; index is 0-based.
  void ExportText(int index, TextSink& sink) const;
  void SetOwner(intptr_t owner);
  void Normalize() {
    if (root) root->Normalize();
  }
  void Number(int& counter);
  // Records the range of the network's items in the window's monitor list.
  void RegisterMonitor(WatchList* list, const Host& host);

  std::string label;
  std::string comment;
  ElementPtr root;
  int bodyRows = -1;
  int width = 0;  // measured with the rows: from the window's left edge to the right rail
  int firstNumber = -1, lastNumber = -1;
  int firstWatch = 0, lastWatch = 0;
  NetworkList* list = nullptr;
  intptr_t owner = -1;
};

class NetworkList {
 public:
  // Changes of the list are recorded into the stack while it has an open group.
  explicit NetworkList(UndoStack* stack = nullptr)
      : networks_(stack), lineTable_(std::make_unique<std::array<int32_t, kMaxNetworks>>()) {
    lineTable_->fill(0);
  }
  NetworkList(const NetworkList&) = delete;
  NetworkList& operator=(const NetworkList&) = delete;

  int GetSize() const { return networks_.GetSize(); }
  Network* GetAt(int i) const { return static_cast<Network*>(networks_.GetAt(i)); }
  // The network at i after a copy of it went into the open undo group, for a change in place.
  Network* GetForChange(int i) { return static_cast<Network*>(networks_.ModifyAt(i)); }
  // Removes the network; with an open undo group the group keeps it for an undo.
  void RemoveAt(int i);
  // Refused (false, the network stays the caller's) at 10000 networks.
  bool Add(std::unique_ptr<Network>& network) { return InsertAt(GetSize(), network); }
  bool InsertAt(int index, std::unique_ptr<Network>& network);
  void RemoveAll();
  std::unique_ptr<NetworkList> Clone(UndoStack* stack = nullptr) const;
  int32_t GetZoom() const { return zoom_; }
  void SetZoom(int32_t percent) { zoom_ = percent; }
  void SetOwner(intptr_t owner);
  intptr_t Owner() const { return owner_; }
  // Fits every box again to the host's POU descriptions (after the project's modules changed),
  // without an undo step; heights are measured again by the caller.
  void Refresh(const Host& host);
  void Number();
  // Numbers the networks, then registers every network's monitor items.
  void RegisterMonitor(WatchList* list, const Host& host);

  int32_t LineAt(int i) const { return i >= 0 && i < kMaxNetworks ? (*lineTable_)[i] : 0; }
  // The network whose letter-code lines hold the 0-based line.
  int FindLine(int32_t line) const;

  // Appends the networks of a ladder file of any version; false and a message on a fault,
  // the networks read before it kept.
  bool Read(Stream& stream, const Host& host, std::string* error = nullptr);
  // A read fitted module calls to descriptions that changed since the file was saved.
  bool Refitted() const { return refitted_; }
  // Version 143 to kop and the letter-code text to out, which fills the line table; false
  // when either stream fails.
  bool Write(Stream& kop, Stream& out, const Host& host);
  // Writes to a file stream and the letter-code text beside it (OutNameFor).
  bool Write(FileStream& kop, const Host& host);
  bool ExportText(Stream& sink, const Host& host);

 private:
  UndoableList networks_;
  int32_t zoom_ = 100;
  intptr_t owner_ = -1;
  bool refitted_ = false;
  std::unique_ptr<std::array<int32_t, kMaxNetworks>> lineTable_;
};

// The letter-code file beside a ladder file: the extension of the last path component
// replaced by "OUT", or ".OUT" appended when it has none.
std::string OutNameFor(const std::string& kopPath);
// The same rule for any side file of a module: "BAK", "XREF", "LOG", "MFU", "BMP".
std::string SideFileName(const std::string& path, std::string_view ext);

// Saves the list to path and the letter-code text beside it, with the files along (path, bytes),
// as one save: all of them or none, so a failed save leaves the previous files whole.
bool SaveLadderFile(NetworkList& list, const std::string& path, const Host& host, std::string* error = nullptr,
                    const std::vector<std::pair<std::string, std::string>>& along = {});
// Reads a whole ladder file's bytes into the list: false, with the reason in error, when they end
// early or are not a ladder file (an unknown version, a negative count, bytes behind the
// program). The networks read before the fault stay.
bool ReadLadderImage(NetworkList& list, std::vector<uint8_t> bytes, const Host& host, std::string* error = nullptr);
// Reads the file into the list; false, with the file named in error, when it could not be read
// whole: it cannot be opened, it ends early, or it is not a ladder file (an unknown version, a
// negative count, bytes behind the program). The networks read before the fault stay.
bool LoadLadderFile(NetworkList& list, const std::string& path, const Host& host,
                    std::string* error = nullptr);

}  // namespace ladder
