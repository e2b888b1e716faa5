// The German language pack ZVKDEU: the workspace's German texts, with the product version mark
// that the language list compares before it offers the pack.
#include <vector>

#include "plat/resources.h"
#include "wsframe/ws_strings.h"

namespace {

constexpr char kPrefix[] = "\001ZVK-ProductVersion:";
const char kMark[] = "\001ZVK-ProductVersion:" ZVK_PRODUCT_VERSION;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* ZvkResourceVersion() { return kMark + sizeof kPrefix - 1; }

__attribute__((visibility("default"))) const plat::ZvkResourceString* ZvkResourceStrings(unsigned* count) {
  static const std::vector<plat::ZvkResourceString> table = [] {
    std::vector<plat::ZvkResourceString> t;
    for (const auto& [id, text] : ws::GermanStrings()) t.push_back({id, text.c_str()});
    return t;
  }();
  *count = static_cast<unsigned>(table.size());
  return table.data();
}
}
