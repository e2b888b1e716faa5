// The controller search dialog without its window: the network search library bound by name, its
// device table polled into a sortable list whose selection follows the device's hardware address,
// the chosen address, and the new IP configuration through the library's optional entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/process.h"

namespace ctlsearch {

inline constexpr std::size_t kRecordSize = 178;
// The extended record: the device record, then the netmask (16), kernel (64) and driver (64) texts.
inline constexpr std::size_t kExtendedSize = 322;
inline constexpr std::size_t kMaxRecords = 100;

struct Device {
  bool alive = false;
  std::string paddedAddress, mac, name, freeText, address;
  std::string netmask, kernel, driver;  // extended records only
};

// One record as the library hands it out; texts end at their first NUL or at their field's end.
Device DecodeRecord(std::string_view bytes, bool extended);

// The dotted address as a number for the sort; nullopt when the text is not four numbers 0-255
// (leading zeros as in the padded form allowed).
std::optional<std::uint32_t> AddressValue(std::string_view text);

struct AddressConfig {
  std::string mac, address, netmask;
  bool dynamic = false;
  // The address controls are enabled only without dynamic addressing.
  bool AddressesEnabled() const { return !dynamic; }
};

class SearchDialogModel {
 public:
  // Loads the library and starts the search; the search runs as long as the object lives.
  explicit SearchDialogModel(const std::string& libraryPath);
  ~SearchDialogModel();
  SearchDialogModel(const SearchDialogModel&) = delete;
  SearchDialogModel& operator=(const SearchDialogModel&) = delete;

  // The window cannot open without the library or its start.
  bool CanOpen() const { return start_ != nullptr; }
  bool Extended() const { return copyV7_ != nullptr; }
  bool CanSetAddress() const { return setIp_ != nullptr; }
  // The column headers: four, or six with the extended records.
  std::vector<std::string> Columns() const;

  // Initialisation of the window: the search again and the first refresh.
  void Open();
  // The 500 ms timer: true when the table had changed and the list was rebuilt.
  bool Refresh();
  void Clear();
  // A header click: the same column again reverses the order.
  void SortBy(int column);
  void Select(std::optional<std::size_t> row);

  const std::vector<Device>& Items() const { return items_; }
  std::optional<std::size_t> Selection() const { return selection_; }
  std::string Text(std::size_t row, int column) const;
  bool OkEnabled() const { return selection_.has_value(); }
  bool SetAddressEnabled() const { return selection_.has_value() && CanSetAddress(); }
  // OK: false (the dialog stays) without a selection.
  bool Ok();
  const std::string& ChosenAddress() const { return chosen_; }

  // The Set IP Configuration dialog's preset for the selected device.
  std::optional<AddressConfig> AddressPreset() const;
  // Its OK: hands the configuration to the library; false when there is none to call.
  bool SetAddress(const AddressConfig& config);

  static int SortColumn();
  static bool SortAscending();

 private:
  void Sort();

  plat::DynamicLibrary lib_;
  void (*start_)() = nullptr;
  void (*stop_)() = nullptr;
  void (*clear_)() = nullptr;
  std::uint16_t (*copy_)(void*, std::uint16_t, std::uint16_t*) = nullptr;
  std::uint16_t (*copyV7_)(void*, std::uint16_t, std::uint16_t*) = nullptr;
  int (*setIp_)(const char*, const char*, const char*) = nullptr;
  std::vector<Device> items_;
  std::optional<std::size_t> selection_;
  std::string chosen_;
};

}  // namespace ctlsearch
