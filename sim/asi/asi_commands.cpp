// The controller's AS-Interface driver as the configurator sees it through "!7" commands. The
// replies carry the data only: on the serial line they follow the echo's CR LF, which is the
// first character the configurator skips.
#include <map>
#include <sstream>

#include "sim/asi_bus.h"
#include "sim/controller.h"

namespace sim {
namespace {

// Guards only the map from controller to bus. A bus's contents have their own mutex, which the
// command handlers take, so the two locks are never held together here.
std::mutex g_busesMutex;
std::map<const Controller*, std::shared_ptr<AsiBus>> g_buses;

const char kHex[] = "0123456789ABCDEF";
std::string Hex2(unsigned v) { return {kHex[(v >> 4) & 15], kHex[v & 15]}; }
// Accepts one or two hex digits in either case and returns 0 to 255: "1F" gives 1 * 16 + 15 = 31.
// Empty, longer or non-hex text gives -1, which callers must check before using the value as an
// index.
int HexValue(std::string_view s) {
  if (s.empty() || s.size() > 2) return -1;
  int v = 0;
  for (char c : s) {
    const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}
std::string Option(const Controller& c, const std::string& key, const std::string& fallback) {
  const auto& ext = c.GetOptions().extensions;
  const auto it = ext.find(key);
  return it == ext.end() ? fallback : it->second;
}
// "aa,bb" into two addresses 0..31.
bool AddressPair(std::string_view args, int& a, int& b) {
  // Only the first number is held below 32 here; the second may be as large as 255, so each caller
  // applies its own upper limit.
  const auto comma = args.find(',');
  if (comma == std::string_view::npos) return false;
  a = HexValue(args.substr(0, comma));
  b = HexValue(args.substr(comma + 1));
  return a >= 0 && b >= 0 && a < 32;
}

std::shared_ptr<AsiBus> MakeBus(const Controller& c) {
  auto bus = std::make_shared<AsiBus>();
  bus->driver = Option(c, "asi.driver", "1") != "0";
  const std::string hard = Option(c, "asi.hard", "1");
  bus->hard = hard.empty() ? '1' : hard[0];
  // Each digit 1 to 4 fits one module, so "13" fits modules 1 and 3; other characters are skipped.
  for (char m : Option(c, "asi.modules", "1"))
    if (m >= '1' && m <= '4') bus->modules[static_cast<std::size_t>(m - '1')].fitted = true;
  for (int m = 1; m <= 4; ++m) {
    std::stringstream list(Option(c, "asi.slaves" + std::to_string(m), m == 1 ? "1:7:1" : ""));
    for (std::string item; std::getline(list, item, ',');) {
      // An item is address:IO:ID in hex. With no colon or just one, p1 is npos or equals p2 and
      // the item is dropped.
      const auto p1 = item.find(':'), p2 = item.rfind(':');
      if (p1 == std::string::npos || p2 == p1) continue;
      const int a = HexValue(item.substr(0, p1)), io = HexValue(item.substr(p1 + 1, p2 - p1 - 1)),
                id = HexValue(item.substr(p2 + 1));
      // IO stops at 14 because IO 15 with ID 15 would encode as FF, the mark of an empty address
      // in the replies.
      if (a < 0 || a > 31 || io < 0 || io > 14 || id < 0 || id > 15) continue;
      auto& s = bus->modules[static_cast<std::size_t>(m - 1)].slaves[static_cast<std::size_t>(a)];
      s = {true, static_cast<std::uint8_t>(io), static_cast<std::uint8_t>(id), 0, 0};
    }
  }
  return bus;
}

using Guard = std::lock_guard<std::mutex>;

// The handlers and the map share ownership of one bus, so a change made through AsiBusOfForTesting
// shows in the next reply.
void Register(Controller& c) {
  auto bus = MakeBus(c);
  {
    std::lock_guard<std::mutex> g(g_busesMutex);
    g_buses[&c] = bus;
  }
  auto& t = c.Commands();
  // Every "!7" command needs the driver and, but for the selection itself, a selected module.
  auto withModule = [bus](std::function<Reply(Request&, AsiModule&)> body) {
    return [bus, body](Request& r) {
      Guard g(bus->mutex);
      if (!bus->driver) return Reply::Fail("NO ASI DRIVER");
      if (bus->selected == 0) return Reply::Fail("NO MASTER SELECTED");
      return body(r, bus->modules[static_cast<std::size_t>(bus->selected - 1)]);
    };
  };
  t.Register("!7", [bus](Request&) {
    Guard g(bus->mutex);
    return bus->driver ? Reply::Fail("UNKNOWN ASI COMMAND") : Reply::Fail("NO ASI DRIVER");
  });
  t.Register("!7MMA=", [bus](Request& r) {
    Guard g(bus->mutex);
    if (!bus->driver) return Reply::Fail("NO ASI DRIVER");
    const int m = HexValue(r.args);
    // An unfitted or invalid module is answered as a successful reply with this text, and the
    // previous selection stays.
    if (m < 1 || m > 4 || !bus->modules[static_cast<std::size_t>(m - 1)].fitted) return Reply::Ok("MASTER UNKNOWN!");
    bus->selected = m;
    return Reply::Ok("OK");
  });
  t.Register("!7DHARD", withModule([bus](Request&, AsiModule&) { return Reply::Ok(std::string(1, bus->hard)); }));
  t.Register("!7MHARD=", withModule([bus](Request& r, AsiModule&) {
    if (r.args != "0" && r.args != "1") return Reply::Fail("BAD VALUE");
    bus->hard = r.args[0];
    return Reply::Ok("OK");
  }));
  t.Register("!7DOUF", withModule([bus](Request&, AsiModule&) {
    std::uint8_t f = bus->flags;
    // The busy bit is added to the reply only, not to the stored flags: with busyReads at 2, two
    // reads carry 0x80 and the third does not.
    if (bus->busyReads > 0) {
      --bus->busyReads;
      f |= 0x80;
    }
    return Reply::Ok(Hex2(f));
  }));
  t.Register("!7DLES", withModule([bus](Request&, AsiModule& m) {
    if (bus->slowLists > 0) {
      --bus->slowLists;
      return Reply::None();
    }
    std::string text;
    unsigned sum = 0;
    for (const auto& s : m.slaves) {
      // IO 7 with ID 1 gives 0x71. Empty addresses add their 0xFF to the sum too, and its low byte
      // closes the reply as a checksum.
      const unsigned pair = s.present ? s.io * 16u + s.id : 0xFFu;
      text += Hex2(pair);
      sum += pair;
    }
    return Reply::Ok(text + Hex2(sum & 0xFF));
  }));
  t.Register("!7MPM=", withModule([bus](Request& r, AsiModule&) {
    if (r.args != "0" && r.args != "1") return Reply::Fail("BAD VALUE");
    bus->programMode = r.args == "1";
    return Reply::Ok("OK");
  }));
  t.Register("!7MSA=", withModule([bus](Request& r, AsiModule& m) {
    int from = 0, to = 0;
    if (!AddressPair(r.args, from, to) || to > 31) return Reply::Fail("BAD ADDRESS");
    if (!bus->programMode) return Reply::Fail("NOT IN PROGRAM MODE");
    auto& src = m.slaves[static_cast<std::size_t>(from)];
    auto& dst = m.slaves[static_cast<std::size_t>(to)];
    // Moving a slave onto its own address also fails here, since the target is then occupied.
    if (!src.present || dst.present) return Reply::Fail("ADDRESS NOT CHANGED");
    dst = src;
    src = AsiSlave{};
    // Only successful moves are logged, for example "01,05".
    bus->addressChanges.push_back(Hex2(static_cast<unsigned>(from)) + "," + Hex2(static_cast<unsigned>(to)));
    return Reply::Ok("OK");
  }));
  t.Register("!7MA=", withModule([](Request& r, AsiModule& m) {
    int a = 0, v = 0;
    if (!AddressPair(r.args, a, v) || v > 15) return Reply::Fail("BAD VALUE");
    m.slaves[static_cast<std::size_t>(a)].outputs = static_cast<std::uint8_t>(v);
    return Reply::Ok("OK");
  }));
  // IO code, ID code, a zero, outputs, inputs; "FF" for an address without a slave.
  t.Register("!7DS", withModule([](Request& r, AsiModule& m) {
    const int a = HexValue(r.args);
    if (a < 0 || a > 31) return Reply::Fail("BAD ADDRESS");
    const auto& s = m.slaves[static_cast<std::size_t>(a)];
    if (!s.present) return Reply::Ok("FF");
    // IO and ID index the digit table unmasked, relying on the ranges MakeBus enforces. IO 7, ID
    // 1, outputs 15 and inputs 0 read "710F0".
    return Reply::Ok(std::string{kHex[s.io], kHex[s.id], '0', kHex[s.outputs & 15], kHex[s.inputs & 15]});
  }));
}

Extension asi("asi", {"asi.driver", "asi.hard", "asi.modules", "asi.slaves1", "asi.slaves2", "asi.slaves3", "asi.slaves4"},
              Register);

}  // namespace

// Returns null for a controller without a registered bus. The map's lock ends on return, so
// callers need the bus's own mutex while commands may run.
std::shared_ptr<AsiBus> AsiBusOfForTesting(const Controller& controller) {
  std::lock_guard<std::mutex> g(g_busesMutex);
  const auto it = g_buses.find(&controller);
  return it == g_buses.end() ? nullptr : it->second;
}

}  // namespace sim
