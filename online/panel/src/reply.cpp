#include "panel/reply.h"

#include "access/kobalink.h"
#include "core/util.h"

namespace panel {

ReplyMessage TakeReply(const plat::Message& m) {
  ReplyMessage r;
  const auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
  const auto flags = static_cast<std::uint32_t>(m.wParam & 0xFFFF0000u);
  if (atom != 0) {
    r.text = core::ReplyValue(plat::GetAtomName(atom).value_or(""));
    plat::DeleteAtom(atom);
  }
  if (flags & kobalink::kReplyDeadLink)
    r.kind = ReplyKind::DeadLink;
  else if (flags & kobalink::kReplyTimeout)
    r.kind = ReplyKind::Timeout;
  else if (flags != 0)
    r.kind = ReplyKind::Error;
  r.cookie = static_cast<std::uint32_t>(m.lParam);
  return r;
}

}  // namespace panel
