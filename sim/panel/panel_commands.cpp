// "LM": the program memory as "=<total>,<used>,<free>,". The loaded run file takes its size
// of the total ("panel.memory" bytes, default 65536).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sim/controller.h"

namespace sim {

namespace {

constexpr std::uint64_t kDefaultMemory = 65536;

// Parsed as decimal with no error check, so a set option that does not begin with a number gives a
// total of 0, and used and free are then 0 as well.
std::uint64_t TotalMemory(const Request& r) {
  const auto& ext = r.controller.GetOptions().extensions;
  const auto it = ext.find("panel.memory");
  if (it == ext.end()) return kDefaultMemory;
  return std::strtoull(it->second.c_str(), nullptr, 10);
}

Reply Memory(Request& r) {
  if (!r.args.empty()) return Reply::Fail("Unknown command");
  const std::uint64_t total = TotalMemory(r);
  std::uint64_t used = 0;
  // No run file, a path that does not resolve and a failed size query each leave used at 0.
  if (!r.model.identity.runFile.empty()) {
    if (auto host = r.model.drives.Resolve(r.model.identity.runFile, false)) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(*host, ec);
      if (!ec) used = size;
    }
  }
  // Keeps the unsigned subtraction from wrapping: 1000 bytes used of 600 become 600, with 0 free.
  if (used > total) used = total;
  return Reply::Ok("=" + std::to_string(total) + "," + std::to_string(used) + "," + std::to_string(total - used) +
                   ",");
}

const Extension panelExtension("panel", {"panel.memory"}, [](Controller& c) { c.Commands().Register("LM", Memory); });

}  // namespace

}  // namespace sim
