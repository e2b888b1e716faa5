// C.BEL and the strings file arrive with uploaded and restored projects.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editors/alloclist.h"
#include "editors/strings_file.h"

// libFuzzer calls this for each input. LoadRead runs on the list ReadRecords has already filled,
// so it also meets existing entries. The parity of size sets the strings flag, which lets inputs
// reach both of its values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  editors::CAllocList list;
  list.ReadRecords(bytes);
  list.LoadRead("C.BEL", std::string(bytes), false);
  for (std::size_t i = 0; i < list.GetCount(); ++i) list.GetAt(static_cast<std::ptrdiff_t>(i));
  editors::CStringsModel strings;
  strings.Init(16, 1024);
  strings.ReadText(bytes, size % 2 == 0);
  strings.WriteText(size % 2 == 0);
  editors::StringsNotWholeReason(bytes);
  return 0;
}
