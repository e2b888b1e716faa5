// Every page of the online display reads whatever the controller answers: the first byte picks
// the page and the item, the rest is the reply; the strings and fieldbus pages' own machines
// take it too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fakes.h"
#include "onlinedisplay/poll.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static displaytest::Owner owner;
  static auto pages = onlinedisplay::MakePages(owner);
  const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  onlinedisplay::Page& p = *pages[data[0] % pages.size()];
  p.OnActivate();
  p.OnOwnReply((data[0] / 10) & 1 ? onlinedisplay::kError : onlinedisplay::kReply, reply);
  owner.mode = data[0] % 3;
  for (int item = p.FirstItem(); item <= p.LastItem() + 1; ++item) p.OnAnswer(item, reply);
  for (const onlinedisplay::Row& r : p.Rows())
    for (const onlinedisplay::Cell& c : r.cells)
      if (c.text.size() > 300) __builtin_trap();
  return 0;
}
