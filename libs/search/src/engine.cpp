/*
 * Collects the devices that answer a UDP search in a sorted table and marks by echo probes which
 * of them still reply. The search thread in Run sends a query and then calls ProbeRound once per
 * round; answers arrive in OnSearchDatagram, which checks, stores and sorts them, and echo replies
 * in OnEchoDatagram, which sets the alive bit. Receivers, search thread and callers meet in the
 * table, so lock_ guards it together with its count, changed flag and probe state. Start opens
 * both sockets before any receiver or thread runs, and Stop joins the thread before it closes
 * them.
 */
#include "engine.h"

#include "plat/sync.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/util.h"

namespace nesklar {

namespace {

// Text carries no length: the caller must have checked that at least prefix.size() bytes are
// readable.
bool StartsNoCase(const char* text, std::string_view prefix) {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Cuts trailing characters back to the second one: the first always stays.
template <class Pred>
void CutTrailing(char* field, std::size_t length, Pred cut) {
  // With length 4, "AB" and two blanks becomes "AB", while four blanks keep one. A length of 0 or
  // 1 changes nothing.
  for (std::size_t i = length; i > 1 && cut(static_cast<unsigned char>(field[i - 1])); --i) field[i - 1] = '\0';
}

// The four octets of the padded address text, read as the shared number parser reads them.
// Anything but 1 to 3 digits per octet, 0 to 255, with dots between, is not an address.
bool ReadPaddedAddress(const char* text, std::uint32_t& out) {
  const std::string_view t(text, strnlen(text, 15));
  std::size_t pos = 0;
  std::uint32_t addr = 0;
  for (int k = 0; k < 4; ++k) {
    // Asking for a digit first keeps signs and blanks away from the number parser.
    if (pos >= t.size() || !std::isdigit(static_cast<unsigned char>(t[pos]))) return false;
    std::int32_t v = 0;
    const std::size_t used = core::ParseNumber(v, t.substr(pos));
    if (used > 3 || v < 0 || v > 255) return false;
    pos += used;
    // The first octet ends up highest: 192, 168, 0, 17 gives 0xC0A80011. out is written only once
    // all four are read.
    addr = (addr << 8) | static_cast<std::uint32_t>(v);
    if (k < 3) {
      if (pos >= t.size() || t[pos] != '.') return false;
      ++pos;
    }
  }
  out = addr;
  return true;
}

std::uint16_t Flags(const SearchDeviceRecord& r) { return static_cast<std::uint16_t>(r.flags[0] | (r.flags[1] << 8)); }
void SetFlags(SearchDeviceRecord& r, std::uint16_t f) {
  r.flags[0] = static_cast<std::uint8_t>(f & 0xFF);
  r.flags[1] = static_cast<std::uint8_t>(f >> 8);
}

}  // namespace

// Applied twice: to an answer before it is stored, and to the stored address before it is probed.
bool IsDeviceAddress(std::uint32_t addr, const std::vector<std::uint32_t>& broadcasts) {
  if ((addr >> 24) == 0) return false;     // "this network"
  if ((addr >> 28) >= 0xE) return false;   // multicast, reserved, limited broadcast
  return std::find(broadcasts.begin(), broadcasts.end(), addr) == broadcasts.end();
}

// ownAnswer_ is built from the member identity_, as the parameter has been moved from; this relies
// on identity_ being declared before ownAnswer_.
Engine::Engine(Config config, OwnIdentity identity)
    : config_(config), identity_(std::move(identity)), ownAnswer_(BuildOwnAnswer(identity_)) {}

Engine::~Engine() { Stop(); }

bool Engine::Start(std::string* error) {
  // Shared way out for each failed step: keeps the reason for Error() and closes both sockets, so
  // a failed Start leaves neither open.
  auto fail = [&](std::string text) {
    {
      std::lock_guard<std::mutex> g(errorMutex_);
      error_ = text;
    }
    if (error) *error = text;
    search_.Close();
    echo_.Close();
    return false;
  };
  if (!search_.Open(config_.bindAddress, config_.searchPort, true, true))
    return fail("cannot listen for network searches on UDP port " + std::to_string(config_.searchPort) + ": " +
                search_.Error());
  // The echo socket never gets the broadcast option: the system refuses probes to a broadcast.
  if (!echo_.Open(config_.bindAddress, 0)) return fail("cannot open the echo socket: " + echo_.Error());
  if (!search_.StartReceiver([this](const plat::UdpEndpoint&, std::string_view data) { OnSearchDatagram(data); }))
    return fail("cannot receive network searches: " + search_.Error());
  // The count goes up after the handler, so a test that sees it rise knows the reply has been
  // dealt with.
  if (!echo_.StartReceiver([this](const plat::UdpEndpoint& from, std::string_view) {
        OnEchoDatagram(from.addr);
        ++echoes_;
      }))
    return fail("cannot receive echo replies: " + echo_.Error());
  {
    std::lock_guard<std::mutex> g(waitMutex_);
    // Reset before the thread starts; left true by an earlier Stop, it would make Run return at
    // once.
    stop_ = false;
  }
  // Without its thread the library stays loaded and silent: the table works, empty.
  if (config_.runThread && !plat::StartThread(thread_, [this] { Run(); }))
    return fail("cannot start the search thread");
  return true;
}

void Engine::Stop() {
  {
    std::lock_guard<std::mutex> g(waitMutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Joined without holding waitMutex_, which the thread needs to see stop_, and before the sockets
  // close, as the thread sends on both.
  if (thread_.joinable()) thread_.join();
  search_.Close();
  echo_.Close();
}

std::string Engine::Error() const {
  std::lock_guard<std::mutex> g(errorMutex_);
  return error_;
}

void Engine::SendQuery() { search_.SendTo({config_.queryAddress, config_.searchPort}, kQuery); }

void Engine::SearchStart() {
  // Only the call that turns searching on sends a query; repeated calls do nothing.
  if (!searching_.exchange(true)) SendQuery();
}

void Engine::SearchStop() { searching_ = false; }

void Engine::SearchClear() {
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& r : table_) SetFlags(r, 0);
    count_ = 0;
    // With no probe pending, a late echo reply cannot mark a record of the emptied table as alive.
    probe_ = -1;
    changed_ = true;
  }
  if (searching_) SendQuery();
}

// dest needs room for min(max, 100) records, not just for those in use: with max 10 and 3 devices,
// 10 records are copied and 3 is returned. The changed flag is cleared even when changed is null.
std::uint16_t Engine::InfoCopy(void* dest, std::uint16_t max, std::uint16_t* changed) {
  std::lock_guard<std::mutex> g(lock_);
  const std::size_t n = std::min<std::size_t>(max, kTableSize);
  if (dest != nullptr && n > 0) std::memcpy(dest, table_.data(), n * sizeof(SearchDeviceRecord));
  if (changed != nullptr) *changed = changed_ ? 1 : 0;
  changed_ = false;
  return static_cast<std::uint16_t>(std::min<std::size_t>(max, count_));
}

int Engine::ProbeIndex() const {
  std::lock_guard<std::mutex> g(lock_);
  return probe_;
}

void Engine::OnSearchDatagram(std::string_view data) {
  if (data.empty()) return;
  if (data.size() > kMaxDatagram) data = data.substr(0, kMaxDatagram);
  if (data.size() < 14 || !StartsNoCase(data.data(), "WhereAreYou.")) return;
  const std::string_view code = data.substr(12, 2);
  if (code == "01") {
    // The first query after load (and one after each foreign answer under our own adapter
    // address) goes unanswered.
    unsigned s = skip_.load();
    // Counts down without passing zero; a failed exchange reloads s. With skip_ at 1, the first
    // query leaves s at 1 and gets no answer, the next finds 0 and is answered.
    while (s != 0 && !skip_.compare_exchange_weak(s, s - 1)) {
    }
    if (s == 0) search_.SendTo({config_.queryAddress, config_.searchPort}, ownAnswer_.data(), ownAnswer_.size());
    return;
  }
  // The minimum size covers the fixed fields, so the reads at fixed offsets below stay inside the
  // datagram.
  if (code != "02" || data.size() < kMinAnswerSize) return;
  const char* d = data.data();
  if (std::memcmp(d + answer::kAdapter, identity_.adapter.data(), std::min<std::size_t>(identity_.adapter.size(), 12)) ==
      0) {
    if (std::memcmp(d + answer::kVersionText, "Nesklar DLL", 11) != 0) ++skip_;
    return;
  }
  if (StartsNoCase(d + answer::kType, "Windows")) return;  // PCs are not listed
  if (std::memcmp(d + answer::kAdapter, "0030D8", 6) == 0) return;

  // Zeroed first, and each copy below stops one byte short of its field, so every text ends in a
  // NUL.
  SearchDeviceRecord rec{};
  SetFlags(rec, kFlagValid);
  std::memcpy(rec.paddedAddress, d + answer::kAddress, 15);
  std::memcpy(rec.adapterAddress, d + answer::kAdapter, 15);
  std::memcpy(rec.name, d + answer::kName, 63);
  CutTrailing(rec.name, 63, [](unsigned char c) { return c == ' '; });
  // Whoever answers names the address the caller will connect to and probe: it must be one.
  std::uint32_t addr = 0;
  if (!ReadPaddedAddress(rec.paddedAddress, addr) || !IsDeviceAddress(addr, identity_.broadcasts)) return;
  // A datagram of 254 bytes has no free text; one of 318 would have 64 bytes, of which 63 are
  // taken.
  const std::size_t freeLength = std::min<std::size_t>(data.size() - kMinAnswerSize, 63);
  std::memcpy(rec.freeText, d + answer::kFreeText, freeLength);
  CutTrailing(rec.freeText, freeLength, [](unsigned char c) { return c == '\0' || std::isspace(c); });
  std::snprintf(rec.address, sizeof rec.address, "%u.%u.%u.%u", addr >> 24, (addr >> 16) & 0xFF, (addr >> 8) & 0xFF,
                addr & 0xFF);

  // Lookup, comparison and store under one hold of the lock: a clear in between would otherwise
  // let the store raise the count over cleared records.
  std::lock_guard<std::mutex> g(lock_);
  std::size_t slot = 0;
  while (slot < count_ && std::memcmp(table_[slot].adapterAddress, rec.adapterAddress, 15) != 0) ++slot;
  // A full table drops new devices, but a known one has a slot below 100 and is still updated.
  if (slot == kTableSize) return;
  SearchDeviceRecord& old = table_[slot];
  // The 96 bytes after the flags are padded address, adapter address and name (16 + 16 + 64).
  // Leaving out the flags keeps the alive bit from counting as a difference.
  if (slot < count_ && (Flags(old) & kFlagValid) &&
      std::memcmp(reinterpret_cast<const char*>(&old) + 2, reinterpret_cast<const char*>(&rec) + 2, 96) == 0)
    return;  // nothing new; the free text takes no part
  changed_ = true;
  // The new record carries only the valid flag, so a changed device counts as not alive until it
  // answers a probe.
  old = rec;
  if (slot >= count_) count_ = slot + 1;
  SortLocked();
}

void Engine::SortLocked() {
  for (std::size_t end = count_; end > 1; --end) {
    for (std::size_t j = 0; j + 1 < end; ++j) {
      if (std::memcmp(table_[j].paddedAddress, table_[j + 1].paddedAddress, 16) > 0) {
        std::swap(table_[j], table_[j + 1]);
        // probe_ follows its record through the swap, so a pending reply is credited to the right
        // device.
        if (probe_ == static_cast<int>(j))
          probe_ = static_cast<int>(j + 1);
        else if (probe_ == static_cast<int>(j + 1))
          probe_ = static_cast<int>(j);
      }
    }
  }
}

void Engine::OnEchoDatagram(std::uint32_t from) {
  std::lock_guard<std::mutex> g(lock_);
  if (probe_ < 0 || from != target_) return;
  SearchDeviceRecord& r = table_[static_cast<std::size_t>(probe_)];
  if (!(Flags(r) & kFlagAlive)) {
    SetFlags(r, Flags(r) | kFlagAlive);
    changed_ = true;
  }
  answered_ = true;
}

// Each round first judges the previous probe, then sends the next. Three devices take four rounds,
// with probe_ going 0, 1, 2, -1; the last sends nothing.
void Engine::ProbeRound() {
  std::lock_guard<std::mutex> g(lock_);
  if (probe_ >= 0 && !answered_) {
    SearchDeviceRecord& r = table_[static_cast<std::size_t>(probe_)];
    if (Flags(r) & kFlagAlive) {
      SetFlags(r, Flags(r) & ~kFlagAlive);
      changed_ = true;
    }
  }
  ++probe_;
  if (probe_ >= static_cast<int>(count_)) {
    probe_ = -1;
    return;
  }
  answered_ = false;
  const SearchDeviceRecord& r = table_[static_cast<std::size_t>(probe_)];
  std::uint32_t addr = 0;
  if (!plat::ParseIPv4(std::string_view(r.address, strnlen(r.address, sizeof r.address)), addr) ||
      !IsDeviceAddress(addr, identity_.broadcasts)) {
    // No listed device has address 0, so no reply matches and the next round clears the alive bit.
    target_ = 0;
    return;
  }
  // Set before sending and under the lock, so even an immediate reply finds its target.
  target_ = addr;
  echo_.SendTo({addr, config_.echoPort}, kProbe);
}

bool Engine::WaitRound() {
  std::unique_lock<std::mutex> g(waitMutex_);
  // True means stop_ was set, which ends the wait early; a full wait gives false and counts as a
  // round.
  if (wake_.wait_for(g, config_.round, [this] { return stop_; })) return false;
  ++rounds_;
  return true;
}

void Engine::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> g(waitMutex_);
      if (stop_) return;
    }
    if (!searching_) {
      if (!WaitRound()) return;
      continue;
    }
    // With the defaults, 25 rounds of 100 ms, a query goes out about every 2.5 seconds.
    SendQuery();
    for (int round = 0; round < config_.roundsPerQuery; ++round) {
      if (!WaitRound()) return;
      // Checked after the wait, so once searching is off no further probe round starts.
      if (!searching_) break;
      ProbeRound();
    }
  }
}

}  // namespace nesklar
