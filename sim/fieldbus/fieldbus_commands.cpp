// The controller's fieldbus driver as the configurator sees it: "$FC" gives the number of
// participants and starts the walk over them, each "$FN" gives the next one as
// "FN <number> <type> <ew> <aw>". Replies carry the data only: on the serial line they follow the
// echo's CR LF, whose last character is the first one the configurator skips.
#include <map>
#include <sstream>

#include "sim/controller.h"
#include "sim/fieldbus_bus.h"

namespace sim {
namespace {

std::mutex g_busesMutex;
std::map<const Controller*, std::shared_ptr<FieldbusBus>> g_buses;

std::string Option(const Controller& c, const std::string& key, const std::string& fallback) {
  const auto& ext = c.GetOptions().extensions;
  const auto it = ext.find(key);
  return it == ext.end() ? fallback : it->second;
}

bool Number(const std::string& s, int& v) {
  if (s.empty() || s.size() > 6) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

std::shared_ptr<FieldbusBus> MakeBus(const Controller& c) {
  auto bus = std::make_shared<FieldbusBus>();
  bus->driver = Option(c, "fb.driver", "1") != "0";
  std::stringstream list(Option(c, "fb.participants", "1:1:1:1"));
  for (std::string item; std::getline(list, item, ',');) {
    std::stringstream fields(item);
    std::string f[4];
    int v[4] = {};
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) ok = std::getline(fields, f[i], ':') && Number(f[i], v[i]);
    if (ok) bus->participants.push_back({v[0], v[1], v[2], v[3]});
  }
  return bus;
}

void Register(Controller& c) {
  auto bus = MakeBus(c);
  {
    std::lock_guard<std::mutex> g(g_busesMutex);
    g_buses[&c] = bus;
  }
  auto& t = c.Commands();
  t.Register("$FC", [bus](Request&) {
    std::lock_guard<std::mutex> g(bus->mutex);
    if (!bus->driver) return Reply::Fail("NO FIELDBUS DRIVER");
    bus->next = 0;
    const auto n = bus->countOverride >= 0 ? static_cast<std::size_t>(bus->countOverride) : bus->participants.size();
    return Reply::Ok(std::to_string(n));
  });
  t.Register("$FN", [bus](Request&) {
    std::lock_guard<std::mutex> g(bus->mutex);
    if (!bus->driver) return Reply::Fail("NO FIELDBUS DRIVER");
    if (bus->silentNext > 0) {
      --bus->silentNext;
      return Reply::None();
    }
    if (bus->participants.empty()) return Reply::Fail("NO PARTICIPANT");
    const FieldbusParticipant& p = bus->participants[bus->next % bus->participants.size()];
    ++bus->next;
    std::string text = "FN " + std::to_string(p.number) + " " + std::to_string(p.type) + " " + std::to_string(p.ew);
    if (bus->shortNext > 0)
      --bus->shortNext;
    else
      text += " " + std::to_string(p.aw);
    return Reply::Ok(text);
  });
}

Extension fieldbus("fieldbus", {"fb.driver", "fb.participants"}, Register);

}  // namespace

std::shared_ptr<FieldbusBus> FieldbusBusOf(const Controller& controller) {
  std::lock_guard<std::mutex> g(g_busesMutex);
  const auto it = g_buses.find(&controller);
  return it == g_buses.end() ? nullptr : it->second;
}

}  // namespace sim
