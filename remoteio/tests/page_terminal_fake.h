// A terminal for the page models: uploads answered by the test, downloads run through the real
// write sequence with every command answered, so the tests see what would go out.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "remoteio/page_terminal.h"

namespace riotest {

struct FakeTerminal : rio::PageTerminal {
  struct Call {
    std::uint32_t flags = 0;
    int slot = 0, error = 0;
  };
  std::vector<Call> uploads, downloads;
  // Makes the upload's result; unset or nothing: the read failed.
  std::function<std::optional<rio::UploadResult>(const Call&)> answer;
  bool downloadFails = false;
  std::vector<std::string> written;

  std::optional<rio::UploadResult> Upload(std::uint32_t flags, int slot, int errorNumber) override {
    uploads.push_back({flags, slot, errorNumber});
    if (!answer) return std::nullopt;
    return answer(uploads.back());
  }
  bool Download(std::uint32_t flags, int slot, const std::function<void(rio::DownloadSequence&)>& setup) override {
    downloads.push_back({flags, slot, 0});
    if (downloadFails) return false;
    struct Port : rio::CommandPort {
      std::vector<std::pair<int, std::string>> sent;
      int Command(int cookie, const std::string& c) override {
        sent.emplace_back(cookie, c);
        return 0;
      }
    } port;
    struct Out : rio::StepOutput {
      void Status(const std::string&) override {}
      void Log(const std::string&) override {}
    } out;
    rio::DownloadSequence d(port, out);
    d.flags = flags;
    d.slot = slot;
    if (setup) setup(d);
    d.Start();
    for (std::size_t i = 0; i < port.sent.size() && i < 500 && !d.Done() && !d.Failed(); ++i)
      d.OnReply(1, port.sent[i].first, [](unsigned) { return std::string("=63"); });
    for (auto& s : port.sent) written.push_back(s.second);
    return d.Done();
  }
};

// An upload holding a copy of one record, terminal fields and all, in its slot.
inline rio::UploadResult Holding(int slot, const rio::CQJVModule& m) {
  rio::UploadResult r;
  r.modules[static_cast<std::size_t>(slot)] = std::make_unique<rio::CQJVModule>(m);
  return r;
}

}  // namespace riotest
