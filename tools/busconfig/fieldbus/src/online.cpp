/*
 * Reads the participants present on the bus over the link. ReadActualSlaves connects, asks once
 * for the count with $FC, then sends $FN once per participant and stores each parsed reply in the
 * table. The two parsers give nullopt for replies they cannot read, and failures after connecting
 * go through CheckCommError, which reports them and releases the link.
 */
#include "fieldbus/online.h"

#include <vector>

namespace fieldbus {

using busconfig::kStatusErrorReply;
using busconfig::kStatusOk;
using busconfig::kStatusTimeout;

namespace {

// A decimal number of digits only, at most nine of them.
std::optional<int> Decimal(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::optional<int> ParseCountReply(std::string_view reply) {
  if (reply.empty()) return std::nullopt;
  // The first character is dropped unchecked, and one or two digits must follow: "x12" gives 12,
  // while "x" and "x123" are refused.
  reply.remove_prefix(1);
  if (reply.size() > 2) return std::nullopt;
  const auto v = Decimal(reply);
  if (!v) return std::nullopt;
  return *v & 0xFF;
}

std::optional<ActualParticipant> ParseParticipantReply(std::string_view reply) {
  std::string text(reply);
  // The added blank ends the last word, which the search below would otherwise miss.
  text.push_back(' ');
  std::vector<std::string_view> words;
  std::string_view rest(text);
  while (words.size() < 5) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) break;
    words.push_back(rest.substr(0, blank));
    rest.remove_prefix(blank + 1);
  }
  if (words.size() < 5) return std::nullopt;
  // The first word is skipped: "a 5 17 2 3" gives number 5, code 17 and counts 2 and 3. Two blanks
  // in a row make an empty word, which Decimal refuses.
  std::optional<int> v[4];
  for (int i = 0; i < 4; ++i)
    if (!(v[i] = Decimal(words[static_cast<std::size_t>(i) + 1]))) return std::nullopt;
  // Keeps the number within the table that ReadActualSlaves indexes with it.
  if (*v[0] >= kNumbers) return std::nullopt;
  return ActualParticipant{*v[0], static_cast<std::uint8_t>(*v[1] & 0xFF), static_cast<std::uint8_t>(*v[2] & 0xFF),
                           static_cast<std::uint8_t>(*v[3] & 0xFF)};
}

bool OnlineReader::CheckCommError(std::uint32_t status, std::string_view key) {
  // On failure this also clears the busy cursor, so callers need only return the result.
  if (status == kStatusOk) return true;
  messages_.Error(key);
  link_.Release();
  messages_.prompter.SetBusyCursor(false);
  return false;
}

void OnlineReader::Login() {
  if (link_.Exists()) link_.Release();
  link_.Connect(0);
  messages_.prompter.SetBusyCursor(false);
}

bool OnlineReader::ReadActualSlaves(ActualTable& actual) {
  messages_.prompter.SetBusyCursor(true);
  if (!link_.Connect(1)) {
    messages_.prompter.SetBusyCursor(false);
    return false;
  }
  std::string reply;
  std::uint32_t status = link_.Command("$FC", reply);
  // The statuses with their own message are tested before the general check, which would report
  // them as CommError.
  if (status == kStatusErrorReply) return CheckCommError(status, "NoDriver");
  if (status == kStatusTimeout) return CheckCommError(status, "TimeOut");
  if (!CheckCommError(status, "CommError")) return false;
  const auto count = ParseCountReply(reply);
  if (!count) return CheckCommError(1, "CommError");
  if (*count == 0) return CheckCommError(1, "SlaveAnz0");

  // Cleared only once a usable count is in, so earlier failures leave the old table. A failure in
  // the loop leaves it partly filled; use it only after true.
  actual.fill(0);
  for (int i = 0; i < *count; ++i) {
    status = link_.Command("$FN", reply);
    if (status == kStatusTimeout) return CheckCommError(status, "TimeOut");
    if (!CheckCommError(status, "CommError")) return false;
    const auto p = ParseParticipantReply(reply);
    if (!p) return CheckCommError(1, "CommError");
    // Three bytes per number: participant 5 fills bytes 15 to 17.
    std::uint8_t* e = &actual[static_cast<std::size_t>(p->number) * 3];
    e[0] = p->code;
    e[1] = p->ew;
    e[2] = p->aw;
  }
  messages_.prompter.SetBusyCursor(false);
  return true;
}

}  // namespace fieldbus
