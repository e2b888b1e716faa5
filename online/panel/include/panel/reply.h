// How the online windows read the library's reply message: the kind from the flags in the high
// word, the text through the atom in the low word (freed in every case).
#pragma once
#include <cstdint>
#include <string>

#include "plat/messages.h"

namespace panel {

enum class ReplyKind { Reply, Error, Timeout, DeadLink };

struct ReplyMessage {
  ReplyKind kind = ReplyKind::Reply;
  std::string text;
  std::uint32_t cookie = 0;
};

// The messages of the windows that send one user command at a time.
inline constexpr const char* kBusyText =
    "The interface is still busy with the previous modify command.\nOnly one modify request can be processed "
    "at the same time.";
inline constexpr const char* kNotReady = "CI - Interface not ready.";
inline constexpr const char* kAccessError = "Your request has returned \"ACCESS ERROR\".";
inline constexpr const char* kTimedOut = "Your request has timed out.";

// Takes the text (its value: without the CR LF a serial reply starts with) and frees the atom.
ReplyMessage TakeReply(const plat::Message& m);

}  // namespace panel
