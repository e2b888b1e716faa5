// The fieldbus as the online display sees it: "!0FC" gives the number of slaves and starts the
// walk, each "!0FN" the next one as "= <number> <type> <inputs> <outputs>" (counts in bytes),
// "!0FI" (rescan) and "!0FA" (take the nominal configuration) answer "=1", or "=0" with no slave.
// A slave's data words are "AW<s>.<i>" and "EW<s>.<i>": read with "D", written with "MAW<s>.<i>="
// and "MA<s>.<i>.<b>=". Other "DAW", "DEW", "MAW" and "MA" commands are the operand commands'.
#include <optional>

#include "sim/controller.h"
#include "sim/fieldbus_bus.h"

namespace sim {
namespace {

std::optional<int> Number(std::string_view& s) {
  std::size_t i = 0;
  int v = 0;
  while (i < s.size() && i < 5 && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  if (i == 0) return std::nullopt;
  s.remove_prefix(i);
  return v;
}

// "<s>.<i>" and, with a bit, ".<b>"; the rest stays in s.
bool SlaveWord(std::string_view& s, int& slave, int& index, int* bit) {
  auto a = Number(s);
  if (!a || s.empty() || s.front() != '.') return false;
  s.remove_prefix(1);
  auto b = Number(s);
  if (!b) return false;
  slave = *a, index = *b;
  if (!bit) return true;
  if (s.empty() || s.front() != '.') return false;
  s.remove_prefix(1);
  auto c = Number(s);
  if (!c || *c > 15) return false;
  *bit = *c;
  return true;
}

// The words (or bytes) of a slave's inputs or outputs, as the display lists them.
const FieldbusParticipant* Find(const FieldbusBus& bus, int slave, int index, bool input, bool* byteWide) {
  for (const FieldbusParticipant& p : bus.participants) {
    if (p.number != slave) continue;
    *byteWide = (p.type & 0x20) == 0;
    const int bytes = input ? p.ew : p.aw;
    const int words = *byteWide ? bytes : (bytes + 1) / 2;
    return index < words ? &p : nullptr;
  }
  return nullptr;
}

// The command as the operand commands would take it.
Reply AsOperand(Request& r) {
  std::size_t n = 0;
  const Handler h = r.controller.Commands().Find(r.command.substr(0, 1), &n);
  if (!h) return Reply::Fail("Unknown command");
  Request q{r.controller, r.model, r.transport, r.command, r.command.substr(1)};
  return h(q);
}

std::optional<std::uint16_t> Value(std::string_view s) {
  if (s.size() < 2 || s.front() != '=') return std::nullopt;
  s.remove_prefix(1);
  bool neg = false, hex = false;
  if (s.front() == '-') neg = true, s.remove_prefix(1);
  else if (s.front() == '$') hex = true, s.remove_prefix(1);
  if (s.empty() || s.size() > 5) return std::nullopt;
  long v = 0;
  for (char c : s) {
    const int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * (hex ? 16 : 10) + d;
  }
  if (neg) v = -v;
  if (v < -32768 || v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

void Register(Controller& c) {
  auto& t = c.Commands();
  auto bus = [&c] { return FieldbusBusOf(c); };
  t.Register("!0F", [bus](Request& r) {
    auto b = bus();
    if (!b) return Reply::Fail("Unknown command");
    std::lock_guard<std::mutex> g(b->mutex);
    if (!b->driver) return Reply::Fail("NO FIELDBUS DRIVER");
    if (r.args == "C") {
      b->tarvoNext = 0;
      return Reply::Ok("=" + std::to_string(b->participants.size()));
    }
    if (r.args == "N") {
      if (b->participants.empty()) return Reply::Fail("NO SLAVE");
      const FieldbusParticipant& p = b->participants[b->tarvoNext++ % b->participants.size()];
      return Reply::Ok("= " + std::to_string(p.number) + " " + std::to_string(p.type) + " " + std::to_string(p.ew) + " " +
                       std::to_string(p.aw));
    }
    if (r.args == "I" || r.args == "A") return Reply::Ok(b->participants.empty() ? "=0" : "=1");
    return Reply::Fail("Syntax error");
  });
  for (const char* prefix : {"DAW", "DEW"}) {
    const bool input = prefix[1] == 'E';
    t.Register(prefix, [bus, input](Request& r) {
      std::string_view a = r.args;
      int slave = 0, index = 0;
      auto b = bus();
      if (!b || !SlaveWord(a, slave, index, nullptr) || !a.empty()) return AsOperand(r);
      std::lock_guard<std::mutex> g(b->mutex);
      bool byteWide = false;
      if (!Find(*b, slave, index, input, &byteWide)) return Reply::Fail("Invalid operand");
      auto& data = input ? b->inputData : b->outputData;
      const std::uint16_t v = data[{slave, index}];
      return Reply::Ok("=" + std::to_string(byteWide ? v & 0xFF : v));
    });
  }
  t.Register("MAW", [bus](Request& r) {
    std::string_view a = r.args;
    int slave = 0, index = 0;
    auto b = bus();
    if (!b || !SlaveWord(a, slave, index, nullptr) || a.empty() || a.front() != '=') return AsOperand(r);
    const auto v = Value(a);
    std::lock_guard<std::mutex> g(b->mutex);
    bool byteWide = false;
    if (!v || !Find(*b, slave, index, false, &byteWide)) return Reply::Fail("Invalid operand");
    b->outputData[{slave, index}] = byteWide ? *v & 0xFF : *v;
    return Reply::Ok(" ");
  });
  t.Register("MA", [bus](Request& r) {
    std::string_view a = r.args;
    int slave = 0, index = 0, bit = 0;
    auto b = bus();
    if (!b || !SlaveWord(a, slave, index, &bit)) return AsOperand(r);
    std::lock_guard<std::mutex> g(b->mutex);
    bool byteWide = false;
    if ((a != "=0" && a != "=1") || !Find(*b, slave, index, false, &byteWide) || (byteWide && bit > 7))
      return Reply::Fail("Invalid operand");
    std::uint16_t& w = b->outputData[{slave, index}];
    w = a == "=1" ? static_cast<std::uint16_t>(w | (1u << bit)) : static_cast<std::uint16_t>(w & ~(1u << bit));
    return Reply::Ok(" ");
  });
}

Extension tarvobus("tarvobus", Register);

}  // namespace
}  // namespace sim
