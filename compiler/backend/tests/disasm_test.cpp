// Golden listings of a few objects, disassembled by objdump as 8086 code: a second reader of the
// encodings (jump lengths, displacement widths, operand sizes). To renew a listing after an
// intended change of the generator, compile golden/<name>.INT and run
//   objdump -D -b binary -m i8086 --start-address=0x80 --stop-address=<header word 0x18> <object>
// keeping only the instruction lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Disassemble(const std::vector<std::uint8_t>& object) {
  backend_test::ScratchDir dir;
  std::string path = dir.path() + "/module.OBJ";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(object.data()), static_cast<std::streamsize>(object.size()));
  }
  unsigned stop = object[0x18] | (object[0x19] << 8);
  std::string cmd = "objdump -D -b binary -m i8086 --start-address=0x80 --stop-address=" + std::to_string(stop) +
                    " '" + path + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
      std::string line = buf;
      // instruction lines only: "      80:\t55 ..."
      std::size_t colon = line.find(':');
      if (colon != std::string::npos && colon > 0 && line[0] == ' ' &&
          line.find_first_not_of(" 0123456789abcdef") == colon)
        out += line;
    }
    pclose(p);
  }
  return out;
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, ObjdumpListingMatches) {
  std::string base = std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/" + GetParam();
  std::string text = ReadFile(base + ".INT");
  ASSERT_FALSE(text.empty());
  // Listings named ladder_* are ladder modules.
  bool ladder = std::string(GetParam()).rfind("ladder_", 0) == 0;
  auto c = ladder ? backend_test::CompileLadder(text) : backend_test::Compile(text);
  ASSERT_EQ(c.errors, 0) << c.messages;
  std::string listing = Disassemble(c.object);
  ASSERT_FALSE(listing.empty()) << "objdump (binutils) gave no listing";
  EXPECT_EQ(listing, ReadFile(base + ".dis"));
}

INSTANTIATE_TEST_SUITE_P(Objects, Golden, ::testing::Values("then_nop", "and_otherwise", "steps", "words", "ladder_edge"));

}  // namespace
