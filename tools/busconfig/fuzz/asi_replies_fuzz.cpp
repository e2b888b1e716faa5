// Replies of the controller's AS-Interface driver are parsed for the slave list, the master's
// flags and the slaves' data: any text may come back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "asi/master.h"
#include "fuzz_support.h"

namespace {

// Hands out the input in pieces: each byte 0 to 3 ends a reply and picks its status.
class FuzzLink : public busconfig::Link {
 public:
  FuzzLink(const std::uint8_t* data, std::size_t size) : data_(reinterpret_cast<const char*>(data), size) {}
  bool Exists() const override { return up_; }
  bool Connect(int) override { return up_ = true; }
  void Release() override { up_ = false; }
  std::string LoginResultText() const override { return "TARVO XKJ V2.25"; }
  std::uint32_t Command(std::string_view, std::string& reply) override {
    reply.clear();
    while (at_ < data_.size() && static_cast<unsigned char>(data_[at_]) >= 4) reply.push_back(data_[at_++]);
    if (at_ >= data_.size()) return busconfig::kStatusTimeout;
    const unsigned code = static_cast<unsigned char>(data_[at_++]);
    return code < 4 ? (code == 0 ? 0u : 0x8000u << code) : 0u;
  }

 private:
  std::string data_;
  std::size_t at_ = 0;
  bool up_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::Silent silent;
  busconfig::TextList texts;
  busconfig::Messages messages{silent, texts};
  asi::Project project(fuzzsupport::ScratchDir(), "C:\\P\\", messages);
  FuzzLink link(data, size);
  asi::Master master(link, project, messages);
  master.LoginSequence();
  if (master.DetectedCount() < 0 || master.DetectedCount() > 32) std::abort();
  for (int a = 1; a < 32; ++a) {
    const int r = master.ExchangeSlaveIO(a, static_cast<std::uint8_t>(a & 15));
    if (r < -2 || r > 0x0F0F) std::abort();
  }
  master.Shutdown();
  return 0;
}
