// Nesklar, the network search library: finds controllers on the local network by UDP broadcast,
// keeps a sorted table of up to 100 of them with an alive flag, and answers the searches of other
// PCs. The caller polls the table; plain C exports, loaded by absolute path.
#pragma once
#include <cstddef>
#include <cstdint>

#define NESKLAR_API extern "C" __attribute__((visibility("default")))

// One device as SearchInfoCopy hands it out; the byte offsets are the interface.
#pragma pack(push, 1)
struct SearchDeviceRecord {
  std::uint8_t flags[2];       // little-endian word: bit 0 valid, bit 1 alive
  char paddedAddress[16];      // "192.168.000.017", the sort key
  char adapterAddress[16];     // 12 hex digits and what the sender put behind; the identity
  char name[64];               // a controller's project name
  char freeText[64];           // a controller's CPU type
  char address[16];            // "192.168.0.17", the form to send to
};
#pragma pack(pop)
static_assert(sizeof(SearchDeviceRecord) == 178);
static_assert(offsetof(SearchDeviceRecord, adapterAddress) == 18);
static_assert(offsetof(SearchDeviceRecord, name) == 34);
static_assert(offsetof(SearchDeviceRecord, freeText) == 98);
static_assert(offsetof(SearchDeviceRecord, address) == 162);

namespace nesklar {
inline constexpr std::uint16_t kFlagValid = 0x1;
inline constexpr std::uint16_t kFlagAlive = 0x2;
inline constexpr std::size_t kTableSize = 100;
}  // namespace nesklar

NESKLAR_API void SearchStart();
NESKLAR_API void SearchStop();
NESKLAR_API void SearchClear();
// Copies the first `max` records (at most 100) into dest, stores the changed flag (0 or 1) into
// *changed and clears it; returns the smaller of max and the number of records in use.
NESKLAR_API std::uint16_t SearchInfoCopy(void* dest, std::uint16_t max, std::uint16_t* changed);
// Why the library cannot listen for searches (port 990 taken or not permitted); "" when it does.
// Optional for callers: look it up by name like any other export.
NESKLAR_API const char* SearchErrorForTesting();
NESKLAR_API const std::uint16_t usNesklarVersion;  // 6
