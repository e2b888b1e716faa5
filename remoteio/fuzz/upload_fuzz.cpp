// Replies of the terminal drive the read sequence: each line of the input answers the command in
// flight; a line starting with "!" is an error reply, one starting with "~" a time-out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "remoteio/upload.h"
#include "scratch.h"

namespace {
struct Port : rio::CommandPort {
  int Command(int, const std::string&) override { return 0; }
};
struct Quiet : rio::StepOutput {
  void Status(const std::string&) override {}
  void Log(const std::string&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  riofuzz::Folder();
  const std::string text(reinterpret_cast<const char*>(data), size);
  Port port;
  Quiet out;
  rio::UploadSequence up(port, out);
  up.slot = size > 0 && data[0] % 2 ? 48 : data[0] % 48;
  up.flags = 0xFFFFFFFFu & ~(1u << 15) & ~(1u << 14);  // no learned texts: no file writes
  up.Start();
  std::size_t pos = 0;
  for (int n = 0; n < 4000 && pos <= text.size() && !up.Done() && !up.Failed(); ++n) {
    std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() + 1 : end + 1;
    std::uintptr_t w = !line.empty() && line[0] == '!' ? 0x10000 : !line.empty() && line[0] == '~' ? 0x20000 : 1;
    up.OnReply(w, up.State(), [&line](unsigned) { return line; });
  }
  return 0;
}
