// The fieldbus driver's replies come from the controller: the input is a series of replies
// separated by newlines, the first one answering "$FC" and each further one a "$FN".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fieldbus/online.h"
#include "fuzz_support.h"

namespace {

class Replies : public busconfig::Link {
 public:
  explicit Replies(std::vector<std::string> r) : replies_(std::move(r)) {}
  bool Exists() const override { return exists_; }
  bool Connect(int) override { return exists_ = true; }
  void Release() override { exists_ = false; }
  std::string LoginResultText() const override { return {}; }
  std::uint32_t Command(std::string_view, std::string& reply) override {
    if (++sent_ > 300) std::abort();  // the count is one byte: never more than 255 "$FN"
    if (next_ >= replies_.size()) return busconfig::kStatusTimeout;
    reply = replies_[next_++];
    return busconfig::kStatusOk;
  }

 private:
  std::vector<std::string> replies_;
  std::size_t next_ = 0, sent_ = 0;
  bool exists_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> replies;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) replies.push_back(text.substr(at, nl - at));
  replies.push_back(text.substr(at));

  for (const auto& r : replies) {
    if (const auto c = fieldbus::ParseCountReply(r); c && (*c < 0 || *c > 255)) std::abort();
    if (const auto p = fieldbus::ParseParticipantReply(r); p && (p->number < 0 || p->number >= fieldbus::kNumbers))
      std::abort();
  }
  fuzzsupport::Silent silent;
  busconfig::TextList texts;
  busconfig::Messages messages{silent, texts};
  Replies link(replies);
  fieldbus::OnlineReader reader(link, messages);
  fieldbus::ActualTable actual{};
  const bool ok = reader.ReadActualSlaves(actual);
  if (ok != link.Exists()) std::abort();
  return 0;
}
