/*
 * Checks a slot layout in one pass from slot 0 and returns 0 or the number of the first broken
 * rule it meets, which RuleText turns into a message.
 */
#include "remoteio/document.h"
#include "strings.h"

namespace rio {
namespace {

bool IsInterface(int code) { return code >= 64 && code <= 79; }
bool IsPneumatic(int code) { return code >= 64 && code <= 127; }
bool IsMaster(int code) { return code >= 202 && code <= 245; }

}  // namespace

int CheckConfiguration(const SlotCodes& codes) {
  int firstEmpty = -1;
  bool iface = false, master = false, pneumatic = false;
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::optional<int>& entry = codes[static_cast<std::size_t>(slot)];
    if (!entry) {
      if (firstEmpty < 0) firstEmpty = slot;
      continue;
    }
    int code = *entry;
    // Only a module behind an empty slot makes a gap; empty slots at the end pass.
    if (firstEmpty >= 0) return 4077;
    if (IsInterface(code)) {
      if (iface) return 4078;
      iface = true;
    } else if (iface) {
      return 4079;
    }
    if (IsMaster(code)) {
      if (master) return 4080;
      master = true;
    }
    if (IsPneumatic(code)) {
      pneumatic = true;
    } else {
      if (pneumatic) return 4081;
      if (slot > 9) return 4082;
    }
  }
  // A module behind an empty slot 0 has already returned 4077, so here all slots are empty.
  if (!codes[0]) return 4084;
  if (!master) return 4083;
  return 0;
}

std::string RuleText(int id) { return id >= 4077 && id <= 4085 ? Text(static_cast<unsigned>(id)) : std::string(); }

}  // namespace rio
