// The configuration section of a project or .qjv file, read, saved and written as an image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "remoteio/document.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = riofuzz::Folder();
  const std::string file = dir + "/Project.ZQ4";
  riofuzz::Write(file, data, size);
  rio::CQJVKonfDoc doc;
  doc.Open(file);
  doc.WriteImage(dir + "/QXWQJV.BIN");
  doc.WriteSection(dir + "/copy.qjv");
  doc.DefaultSettings({});
  (void)doc.CheckConfiguration();
  return 0;
}
