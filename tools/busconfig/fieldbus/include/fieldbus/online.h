// Reading the participants actually on the fieldbus through the controller's fieldbus driver:
// "$FC" gives their count, each "$FN" the next participant.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "busconfig/link.h"
#include "busconfig/services.h"
#include "fieldbus/config.h"

namespace fieldbus {

// Three bytes (type code, EW, AW) per participant number 0..99.
using ActualTable = std::array<std::uint8_t, kNumbers * 3>;

// One participant as a "$FN" reply gives it.
struct ActualParticipant {
  int number;
  std::uint8_t code, ew, aw;
};
// The participant count of a "$FC" reply; nullopt when the reply is malformed.
std::optional<int> ParseCountReply(std::string_view reply);
// The participant of a "$FN" reply; nullopt when a word is missing or no number, or the
// participant number lies outside 0..99.
std::optional<ActualParticipant> ParseParticipantReply(std::string_view reply);

class OnlineReader {
 public:
  OnlineReader(busconfig::Link& link, const busconfig::Messages& messages) : link_(link), messages_(messages) {}

  // True when the actual table was filled; false after the failure has been shown (the link is
  // then freed, so the next reading logs in again). What came before an error stays stored.
  bool ReadActualSlaves(ActualTable& actual);
  // Online > Login: a fresh login with login mode 0.
  void Login();
  // With a non-zero status: the key's error box, the link freed, the default cursor; false.
  bool CheckCommError(std::uint32_t status, std::string_view key);

 private:
  busconfig::Link& link_;
  busconfig::Messages messages_;
};

}  // namespace fieldbus
