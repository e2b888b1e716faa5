// What the configuration's commands take from an upload: Refresh fills the document with the
// actual configuration, the save of the actual configuration inserts it as nominal, and the
// comparison reads it beside the nominal one.
#pragma once
#include <cstdint>

#include "remoteio/compare.h"
#include "remoteio/upload.h"

namespace rio {

constexpr std::uint32_t UploadBits(std::initializer_list<int> bits) {
  std::uint32_t f = 0;
  for (int b : bits) f |= 1u << b;
  return f;
}
// Rev/serial, diagnosis, system info and diagnosis, idle and fail modes, config lines, menu.
inline constexpr std::uint32_t kRefreshFlags = UploadBits({0, 1, 3, 5, 16, 18, 22, 23});
// Rev/serial, parameters, system parameters, trace settings, idle and fail tables, parameter
// lines, menu.
inline constexpr std::uint32_t kActualFlags = UploadBits({0, 2, 4, 13, 17, 19, 20, 21, 23});

// Reset, then every uploaded module into its slot as it is and the system, trace and online
// fields from the upload; the upload's records and lists change owner.
void TakeRefresh(CQJVKonfDoc& doc, UploadResult& r);
// Reset, then every uploaded module inserted with its allocation (one that finds no room is
// dropped), and the fields as for Refresh.
void TakeActualAsNominal(CQJVKonfDoc& doc, UploadResult& r);
// The comparison's view of an upload; the records change owner.
ActualConfiguration TakeActual(UploadResult& r);

}  // namespace rio
