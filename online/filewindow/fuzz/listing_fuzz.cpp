// A controller that answers the folder listing with anything: every line of the input is one
// reply (its first byte picks the kind). What the listing keeps must be safe as a PC name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "filewindow/listing.h"

namespace {

struct FuzzPort : filewindow::CommandPort {
  int Command(int, const std::string& command, unsigned) override {
    for (unsigned char c : command)
      if (c < 32) std::abort();  // nothing the controller said may break a command line
    ++sent;
    return 0;
  }
  void StartLogin() override {}
  int sent = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  FuzzPort port;
  filewindow::Listing listing(port);
  listing.Start(in.size() % 2 ? "" : "C:\\DATA");
  while (!in.empty() && listing.Running()) {
    const std::size_t end = in.find('\n');
    std::string_view line = in.substr(0, end);
    in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
    // "0" plain, "1" error reply, "2" time-out, "3" dead link.
    const int kinds[] = {0, 1, 2, 4};
    const int kind = line.empty() ? 0 : kinds[static_cast<unsigned char>(line[0]) % 4];
    if (!line.empty()) line.remove_prefix(1);
    listing.OnReply(kind, std::string(line));
  }
  const auto& items = listing.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!filewindow::SafeName(items[i].name)) std::abort();
    for (std::size_t j = 0; j < i; ++j)
      if (filewindow::SameName(items[i].name, items[j].name)) std::abort();
  }
  auto sorted = items;
  filewindow::Sort(sorted, filewindow::Column::Date, false);
  if (sorted.size() != items.size()) std::abort();
  return 0;
}
