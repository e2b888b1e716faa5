// A controller that answers the folder listing and the folder transfer with anything: every
// line of the input is one reply (its first byte picks the kind). What the listing keeps must be
// safe as a PC name; what the folder transfer deletes must lie in its target folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "filewindow/folder_transfer.h"
#include "filewindow/listing.h"
#include "fuzz_scratch.h"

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

// The folder transfer deletes by the names the controller lists: only plain names of the
// target folder itself may come out as "FD".
struct FolderFuzzPort : filewindow::FolderPort {
  int Command(const std::string& command, unsigned) override {
    for (unsigned char c : command)
      if (c < 32) std::abort();
    if (command.rfind("FD", 0) == 0) {
      const std::string_view rest = std::string_view(command).substr(2);
      if (rest.rfind("C:\\T\\", 0) != 0 || !filewindow::SafeName(rest.substr(5))) std::abort();
    }
    return 0;
  }
  int FileTransferStart(const std::string&, const std::string&) override { return 0; }
  void Status(int, const std::string&) override {}
  void Counter(int, int) override {}
  void Detail(const std::string&) override {}
  void Progress(int) override {}
};

const std::string& EmptyFolder() {
  static const fuzzscratch::Folder dir("zvkfuzz-folder");
  static const std::string path = dir.path().empty() ? "/nonexistent" : dir.path();
  return path;
}

void FuzzFolderTransfer(std::string_view in) {
  FolderFuzzPort port;
  filewindow::FolderTransfer run(port, EmptyFolder(), "C:\\T", false, in.size() % 3 == 0);
  if (run.Open() != 0) return;
  run.ScanLocal();
  run.Start();
  while (!in.empty() && !run.Finished()) {
    const std::size_t end = in.find('\n');
    std::string_view line = in.substr(0, end);
    in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
    const int kinds[] = {0, 1, 2, 4};
    const int kind = line.empty() ? 0 : kinds[static_cast<unsigned char>(line[0]) % 4];
    if (!line.empty()) line.remove_prefix(1);
    run.OnReply(kind, std::string(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  FuzzFolderTransfer(in);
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
