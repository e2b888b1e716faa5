/*
 * Keeps a sorted, selectable list of devices whose records come from a search library bound at run
 * time. Construction looks up the library's entries and starts the search, and each poll then
 * copies the device table, decodes its fixed-offset fields and rebuilds, sorts and reselects the
 * list. Since every rebuild or sort moves rows, the selected index is carried across by the
 * device's MAC text. Sort column and direction are shared by all models in the process, while
 * items, selection and chosen address belong to one model.
 */
#include "ctlsearch/search_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "plat/text.h"

namespace ctlsearch {

namespace {

// The sort of the list is the same for every dialog of the program.
int g_sortColumn = 0;
bool g_ascending = true;

// An offset at or past the end gives an empty text, and a field cut short by the end of the record
// gives what is there: for a 40-byte record, offset 34 with length 64 yields at most 6 characters.
std::string Field(std::string_view bytes, std::size_t offset, std::size_t length) {
  if (offset >= bytes.size()) return {};
  std::string_view f = bytes.substr(offset, std::min(length, bytes.size() - offset));
  // Without a NUL, find returns npos, which min turns into the whole field.
  f = f.substr(0, std::min(f.find('\0'), f.size()));
  std::string out;
  // Control characters from the network would only garble the list.
  for (char c : f) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  return out;
}

}  // namespace

Device DecodeRecord(std::string_view bytes, bool extended) {
  Device d;
  if (bytes.size() >= 2) {
    // The flags are read low byte first, whatever the host's byte order; bit 1 marks a live
    // device.
    const unsigned flags = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
    d.alive = (flags & 0x2) != 0;
  }
  d.paddedAddress = Field(bytes, 2, 16);
  d.mac = Field(bytes, 18, 16);
  d.name = Field(bytes, 34, 64);
  d.freeText = Field(bytes, 98, 64);
  d.address = Field(bytes, 162, 16);
  if (extended) {
    d.netmask = Field(bytes, 178, 16);
    d.kernel = Field(bytes, 194, 64);
    d.driver = Field(bytes, 258, 64);
  }
  return d;
}

std::optional<std::uint32_t> AddressValue(std::string_view text) {
  std::uint32_t value = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    unsigned n = 0;
    std::size_t digits = 0;
    // Stopping after three digits keeps n below 1000; a fourth digit is left over and fails the
    // dot or end check, as in 1.2.3.0004.
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 3) {
      n = n * 10 + static_cast<unsigned>(text[pos++] - '0');
      ++digits;
    }
    if (digits == 0 || n > 255) return std::nullopt;
    value = value << 8 | n;
  }
  if (pos != text.size()) return std::nullopt;
  return value;
}

SearchDialogModel::SearchDialogModel(const std::string& libraryPath) {
  // After a failed load every entry pointer stays null, which the other methods test before
  // calling.
  if (!lib_.Load(libraryPath)) return;
  start_ = lib_.Get<void (*)()>("SearchStart");
  stop_ = lib_.Get<void (*)()>("SearchStop");
  clear_ = lib_.Get<void (*)()>("SearchClear");
  copy_ = lib_.Get<std::uint16_t (*)(void*, std::uint16_t, std::uint16_t*)>("SearchInfoCopy");
  setIp_ = lib_.Get<int (*)(const char*, const char*, const char*)>("SetIPAddress");
  copyV7_ = lib_.Get<std::uint16_t (*)(void*, std::uint16_t, std::uint16_t*)>("SearchInfoCopyV7");
  if (start_) start_();
}

SearchDialogModel::~SearchDialogModel() {
  // The destructor body runs before lib_ is destroyed, so the library is still loaded for this
  // call.
  if (lib_.Loaded() && stop_) stop_();
}

std::vector<std::string> SearchDialogModel::Columns() const {
  std::vector<std::string> c{"IP Address", "Ethernet", "Project", "CPU"};
  if (Extended()) c.insert(c.end(), {"Kernal", "Driver"});
  return c;
}

void SearchDialogModel::Open() {
  if (start_) start_();
  Refresh();
}

bool SearchDialogModel::Refresh() {
  if (!copy_ && !copyV7_) return false;
  // The MAC is copied out before items_ is cleared, because the index means nothing in the new
  // list.
  const std::optional<std::string> mac = selection_ ? std::optional(items_[*selection_].mac) : std::nullopt;
  const bool extended = Extended();
  const std::size_t size = extended ? kExtendedSize : kRecordSize;
  std::string buffer(size * kMaxRecords, '\0');
  std::uint16_t changed = 0;
  const std::uint16_t result =
      (extended ? copyV7_ : copy_)(buffer.data(), static_cast<std::uint16_t>(kMaxRecords), &changed);
  // With no change reported, the old list and its selection stay untouched.
  if (!changed) return false;
  // The clamp keeps the substr offsets below inside the buffer, whatever count the library
  // returns.
  const std::size_t count = std::min<std::size_t>(result & 0xFFFF, kMaxRecords);
  items_.clear();
  selection_.reset();
  for (std::size_t i = 0; i < count; ++i)
    items_.push_back(DecodeRecord(std::string_view(buffer).substr(i * size, size), extended));
  Sort();
  // A device no longer in the table leaves the selection empty; if several rows share the MAC, the
  // last one wins.
  if (mac)
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].mac == *mac) selection_ = i;
  return true;
}

void SearchDialogModel::Clear() {
  if (clear_) clear_();
  items_.clear();
  selection_.reset();
}

void SearchDialogModel::SortBy(int column) {
  if (column == g_sortColumn) {
    g_ascending = !g_ascending;
  } else {
    g_sortColumn = column;
    g_ascending = true;
  }
  const std::optional<std::string> mac = selection_ ? std::optional(items_[*selection_].mac) : std::nullopt;
  Sort();
  selection_.reset();
  if (mac)
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].mac == *mac) selection_ = i;
}

// Reorders items_ only, so callers must find the selection again afterwards.
void SearchDialogModel::Sort() {
  const int column = g_sortColumn;
  auto key = [column](const Device& d) -> const std::string& {
    switch (column) {
      case 1: return d.mac;
      case 2: return d.name;
      default: return d.freeText;
    }
  };
  auto less = [&](const Device& a, const Device& b) {
    if (column == 0) {
      // By the address's value: the padded text sorts as text, the plain one would not.
      const auto x = AddressValue(a.address), y = AddressValue(b.address);
      if (x && y) return *x < *y;
      // Rows with a readable address come before those without one, which keeps the ordering
      // consistent when both kinds are mixed.
      if (x || y) return x.has_value();
      return plat::FoldedName(a.paddedAddress) < plat::FoldedName(b.paddedAddress);
    }
    return plat::FoldedName(key(a)) < plat::FoldedName(key(b));
  };
  std::stable_sort(items_.begin(), items_.end(), less);
  // Reversing also flips rows that compare equal, and puts unreadable addresses first.
  if (!g_ascending) std::reverse(items_.begin(), items_.end());
}

void SearchDialogModel::Select(std::optional<std::size_t> row) {
  // An out-of-range row clears the selection, so a set selection_ can index items_ unchecked.
  selection_ = row && *row < items_.size() ? row : std::nullopt;
}

std::string SearchDialogModel::Text(std::size_t row, int column) const {
  if (row >= items_.size()) return {};
  const Device& d = items_[row];
  switch (column) {
    case 0: return d.paddedAddress;
    case 1: return d.mac;
    case 2: return d.name;
    case 3: return d.freeText;
    case 4: return d.kernel;
    case 5: return d.driver;
    default: return {};
  }
}

bool SearchDialogModel::Ok() {
  if (!selection_) return false;
  chosen_ = items_[*selection_].address;
  return true;
}

std::optional<AddressConfig> SearchDialogModel::AddressPreset() const {
  if (!SetAddressEnabled()) return std::nullopt;
  const Device& d = items_[*selection_];
  // The netmask is empty unless the records are extended.
  return AddressConfig{d.mac, d.address, d.netmask, false};
}

bool SearchDialogModel::SetAddress(const AddressConfig& c) {
  if (!setIp_) return false;
  // Dynamic addressing is passed on as zero address and netmask, ignoring the texts in the
  // configuration.
  if (c.dynamic)
    setIp_(c.mac.c_str(), "0.0.0.0", "0.0.0.0");
  else
    setIp_(c.mac.c_str(), c.address.c_str(), c.netmask.c_str());
  return true;
}

int SearchDialogModel::SortColumn() { return g_sortColumn; }
bool SearchDialogModel::SortAscending() { return g_ascending; }

}  // namespace ctlsearch
