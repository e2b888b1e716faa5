// The controller's string driver: "!3S" reports the number of strings ("=STRINGS<n>,"), "!3D<n>"
// reads string n as "='<bytes>'", "!3M<n>=<bytes>" writes it. Options: "strings.count" (default
// 16), "strings.driver=0" leaves the driver out.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/controller.h"

namespace sim {
namespace {

constexpr std::size_t kMaxLength = 255;

struct Strings {
  std::mutex mutex;
  bool driver = true;
  std::vector<std::string> texts;
};

std::string Option(const Controller& c, const std::string& key, const std::string& fallback) {
  const auto& ext = c.GetOptions().extensions;
  const auto it = ext.find(key);
  return it == ext.end() ? fallback : it->second;
}

// A decimal number of at most four digits; the rest of the text after it.
bool Index(std::string_view& s, std::size_t& n) {
  std::size_t i = 0;
  n = 0;
  while (i < s.size() && i < 4 && s[i] >= '0' && s[i] <= '9') n = n * 10 + static_cast<std::size_t>(s[i++] - '0');
  if (i == 0) return false;
  s.remove_prefix(i);
  return true;
}

void Register(Controller& c) {
  auto strings = std::make_shared<Strings>();
  strings->driver = Option(c, "strings.driver", "1") != "0";
  std::size_t count = 16;
  const std::string text = Option(c, "strings.count", "16");
  std::string_view v = text;
  if (!Index(v, count) || !v.empty()) count = 16;
  strings->texts.resize(count);
  c.Commands().Register("!3", [strings](Request& r) {
    std::lock_guard<std::mutex> g(strings->mutex);
    if (!strings->driver) return Reply::Fail("NO STRING DRIVER");
    std::string_view a = r.args;
    if (a == "S" || a == "s") return Reply::Ok("=STRINGS" + std::to_string(strings->texts.size()) + ",");
    if (a.empty()) return Reply::Fail("Syntax error");
    const char what = static_cast<char>(a.front() & ~0x20);
    a.remove_prefix(1);
    std::size_t i = 0;
    if ((what != 'D' && what != 'M') || !Index(a, i)) return Reply::Fail("Syntax error");
    if (i >= strings->texts.size()) return Reply::Fail("Invalid string");
    if (what == 'D') {
      if (!a.empty()) return Reply::Fail("Syntax error");
      return Reply::Ok("='" + strings->texts[i] + "'");
    }
    if (a.empty() || a.front() != '=') return Reply::Fail("Syntax error");
    a.remove_prefix(1);
    strings->texts[i] = std::string(a.substr(0, kMaxLength));
    return Reply::Ok(" ");
  });
}

Extension stringsExtension("strings", {"strings.count", "strings.driver"}, Register);

}  // namespace
}  // namespace sim
