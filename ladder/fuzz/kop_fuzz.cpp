// Ladder files come from users, old projects, archives and uploads. Whatever reads must write
// again, and what it writes must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ladder/network.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ladder::MemoryStream in(data, size);
  ladder::NetworkList list;
  std::string error;
  bool ok = list.Read(in, ladder::DefaultHost(), &error);
  if (!ok && error.empty()) std::abort();  // a refusal always says why
  ladder::MemoryStream kop, out;
  if (!list.Write(kop, out, ladder::DefaultHost())) std::abort();
  kop.SeekRead(0);
  ladder::NetworkList again;
  if (!again.Read(kop, ladder::DefaultHost(), &error)) std::abort();
  if (again.GetSize() != list.GetSize()) std::abort();
  // The whole-file check says why it refuses, and what the writer makes passes it.
  ladder::NetworkList whole;
  error.clear();
  if (!ladder::ReadLadderImage(whole, std::vector<std::uint8_t>(data, data + size), ladder::DefaultHost(), &error) &&
      error.empty())
    std::abort();
  if (!ladder::ReadLadderImage(whole, kop.Bytes(), ladder::DefaultHost(), &error)) std::abort();
  return 0;
}
