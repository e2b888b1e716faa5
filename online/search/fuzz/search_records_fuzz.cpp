// Device records as the search library hands them on from the network: any bytes, either size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ctlsearch/search_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool extended : {false, true}) {
    const ctlsearch::Device d = ctlsearch::DecodeRecord(bytes, extended);
    if (d.name.size() > 64 || d.address.size() > 16 || d.driver.size() > 64) __builtin_trap();
    for (char c : d.name)
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    ctlsearch::AddressValue(d.address);
    ctlsearch::AddressValue(d.paddedAddress);
  }
  return 0;
}
