/*
 * Builds binary configuration images and checks them through a separate Python decoder, whose JSON
 * text is compared whole, and in part byte for byte against golden files. Most tests fill a
 * document with module records through AllocateIO or SetModule, call WriteImage and decode the
 * file; the default images come straight from DefaultImageBytes. Expected sizes follow from the
 * layout: 1137 bytes without modules, then four bytes for each slot up to the last used one, plus
 * each module's parameter bytes.
 */
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "remoteio/catalog.h"
#include "remoteio/document.h"
#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using ImageTest = CatalogFixture;

// The independent reader's view of an image.
std::string Decode(const std::string& path) {
  std::string out;
  riotest::Shell(riotest::Python() + " " + riotest::Quote(riotest::SourceDir() + "/decode_image.py") + " " +
                     riotest::Quote(path),
                 &out);
  return out;
}

// The image equals its golden file byte for byte (ZVK_WRITE_GOLDEN=1 writes the golden file anew).
void ExpectGolden(const std::string& path, const std::string& name) {
  std::string golden = riotest::SourceDir() + "/golden/" + name;
  // In the writing mode the golden file is replaced first, so the comparison after it proves
  // nothing in such a run.
  if (const char* w = std::getenv("ZVK_WRITE_GOLDEN"); w && *w == '1') riotest::Spit(golden, riotest::Slurp(path));
  EXPECT_TRUE(riotest::Slurp(path) == riotest::Slurp(golden)) << name << " differs from its golden file";
}

// A word start of -1 leaves the choice to AllocateIO. The defaults are filled in here because
// NewModuleByCode leaves the parameters at zero.
ModulePtr Mod(int code, int in, int inw, int out, int outw, int iw = -1, int ow = -1) {
  ModulePtr m = NewModuleByCode(code, in, inw, out, outw);
  // ASSERT macros need a function returning void, so a refused geometry is thrown instead.
  if (!m) throw std::runtime_error("geometry out of bounds");
  m->iwStart = iw;
  m->owStart = ow;
  GetParamDefaults(m->catIndex, m->params);
  return m;
}

TEST_F(ImageTest, EmptyConfiguration) {
  CQJVKonfDoc doc;
  ASSERT_TRUE(doc.WriteImage(Path("QXWQJV.BIN")));
  EXPECT_EQ(Decode(Path("QXWQJV.BIN")),
            R"({"count": 0, "iw": {}, "mask": {}, "modules": [], "ow": {}, "size": 1137, "sys": "10 20 00 00 00 00 00 00", )"
            R"("trace": "ff 00 00 00 00 00 00 00", "values": {}})"
            "\n");
}

TEST_F(ImageTest, DefaultImageWithoutCatalogue) {
  // The failed load leaves no catalogue, so the module falls back to 64 zero parameter bytes: 1137
  // + 4 + 64 = 1205. With the catalogue it has four, hence 1145 in the next test.
  ASSERT_FALSE(InitQJVCatalog(root + "/none", "QJV", "GB"));
  riotest::Spit(Path("QXWQJV.BIN"), DefaultImageBytes());
  std::string zeros64;
  for (int i = 0; i < 64; ++i) zeros64 += i ? " 00" : "00";
  EXPECT_EQ(Decode(Path("QXWQJV.BIN")),
            R"({"count": 1, "iw": {}, "mask": {}, "modules": [{"code": 208, "in": 1, "out": 0, "params": ")" +
                zeros64 +
                R"(", "slot": 0}], "ow": {}, "size": 1205, "sys": "00 00 00 00 00 00 00 00", )"
                R"("trace": "00 00 00 00 00 00 00 00", "values": {}})"
                "\n");
  ExpectGolden(Path("QXWQJV.BIN"), "default.bin");
}

TEST_F(ImageTest, DefaultImageFromTheCatalogue) {
  riotest::Spit(Path("QXWQJV.BIN"), DefaultImageBytes());
  EXPECT_EQ(Decode(Path("QXWQJV.BIN")),
            R"({"count": 1, "iw": {}, "mask": {}, "modules": [{"code": 208, "in": 1, "out": 0, "params": "01 02 00 00", )"
            R"("slot": 0}], "ow": {}, "size": 1145, "sys": "10 20 00 00 00 00 00 00", )"
            R"("trace": "ff 00 00 00 00 00 00 00", "values": {}})"
            "\n");
}

// Bit outputs: a node, 16 outputs at OW 5, then two empty slots and 20 outputs at OW 6.
TEST_F(ImageTest, TerminalWithBitOutputs) {
  CQJVKonfDoc doc;
  ModulePtr node = Mod(208, 1, 8, 1, 8);
  node->Output(0)->idleValue = 0x5a;
  ASSERT_TRUE(doc.AllocateIO(0, node));
  ModulePtr do16 = Mod(20, 0, 0, 16, 1, -1, 5);
  // Output o of a one-bit module is bit o % 16 of word start + o / 16. Unsetting output 3 clears
  // bit 3 of mask word 5 (fff7); values at outputs 0 and 15 give 8001.
  do16->Output(3)->idleSet = false;
  do16->Output(0)->idleValue = 1;
  do16->Output(15)->idleValue = 1;
  ASSERT_TRUE(doc.AllocateIO(1, do16));
  ModulePtr do20 = Mod(20, 0, 0, 20, 1, -1, 6);
  // Output 17 from word 6 lands in word 7, bit 1 (mask fffd); output 19 is bit 3 of the same word
  // (0008).
  do20->Output(17)->idleSet = false;
  do20->Output(19)->idleValue = 1;
  ASSERT_TRUE(doc.AllocateIO(4, do20));
  ASSERT_TRUE(doc.WriteImage(Path("QXWQJV.BIN")));
  // The empty slots 2 and 3 still take four bytes each: 1137 + 5 * 4 + 4 + 2 + 2 = 1165.
  EXPECT_EQ(Decode(Path("QXWQJV.BIN")),
            R"({"count": 3, "iw": {"0": 128}, "mask": {"5": "fff7", "7": "fffd"}, "modules": [)"
            R"({"code": 208, "in": 1, "out": 1, "params": "01 02 00 00", "slot": 0}, )"
            R"({"code": 20, "in": 0, "out": 16, "params": "00 00", "slot": 1}, )"
            R"({"code": 20, "in": 0, "out": 20, "params": "00 00", "slot": 4}], )"
            R"("ow": {"0": 128, "1": 5, "4": 6}, "size": 1165, "sys": "10 20 00 00 00 00 00 00", )"
            R"("trace": "ff 00 00 00 00 00 00 00", "values": {"128": "005a", "5": "8001", "7": "0008"}})"
            "\n");
  ExpectGolden(Path("QXWQJV.BIN"), "terminal_bits.bin");
}

// Word outputs, byte sizes of codes from 128 up, and ranges that must stay inside their words.
TEST_F(ImageTest, TerminalWithWordOutputs) {
  CQJVKonfDoc doc;
  for (int i = 0; i < 8; ++i) doc.sysParams[i] = static_cast<std::uint8_t>(i + 1);
  std::memset(doc.traceParams, 0, 8);
  ModulePtr node = Mod(208, 1, 8, 0, 0, 0);
  ASSERT_TRUE(doc.AllocateIO(0, node));
  ModulePtr inputs = Mod(10, 8, 1, 0, 0, 1);
  ASSERT_TRUE(doc.AllocateIO(1, inputs));
  // Sizes of codes from 128 up are in bytes, 2 * 16 / 8 = 4; lower codes count bits, so the eight
  // nibbles of code 40 give 32.
  ModulePtr analog = Mod(130, 2, 16, 2, 16, 2, 2);
  analog->Output(0)->idleValue = 0x1234;
  analog->Output(1)->idleSet = false;
  ASSERT_TRUE(doc.AllocateIO(2, analog));
  // Eight 4-bit outputs own two words; their byte-wide idle entries stop at the second.
  ModulePtr nibbles = Mod(40, 0, 0, 8, 4, -1, 10);
  // Entry o fills byte o: 1 and 2 give 0201 in word 10, 3 and 4 give 0403 in word 11, and the
  // other four are dropped. Unsetting output 1 clears the high byte of mask 10 (00ff), while its
  // value 02 is still written.
  for (int o = 0; o < 8; ++o) nibbles->Output(o)->idleValue = o + 1;
  nibbles->Output(1)->idleSet = false;
  ASSERT_TRUE(doc.AllocateIO(3, nibbles));
  // A start from a hand-written file running past word 255: only words 254 and 255 are written.
  ModulePtr tail = Mod(41, 0, 0, 4, 16, -1, 254);
  for (int o = 0; o < 4; ++o) tail->Output(o)->idleValue = o + 1;
  doc.SetModule(4, std::move(tail));
  ASSERT_TRUE(doc.WriteImage(Path("QXWQJV.BIN")));
  std::string p64;
  for (int i = 0; i < 64; ++i) p64 += i == 0 ? "0a" : i == 2 ? " 05" : " 00";
  std::string z64;
  for (int i = 0; i < 64; ++i) z64 += i ? " 00" : "00";
  EXPECT_EQ(Decode(Path("QXWQJV.BIN")),
            R"({"count": 5, "iw": {"1": 1, "2": 2}, "mask": {"10": "00ff", "3": "0000"}, "modules": [)"
            R"({"code": 208, "in": 1, "out": 0, "params": "01 02 00 00", "slot": 0}, )"
            R"({"code": 10, "in": 8, "out": 0, "params": ")" + p64 + R"(", "slot": 1}, )"
            R"({"code": 130, "in": 4, "out": 4, "params": ")" + z64 + R"(", "slot": 2}, )"
            R"({"code": 40, "in": 0, "out": 32, "params": ")" + z64 + R"(", "slot": 3}, )"
            R"({"code": 41, "in": 0, "out": 64, "params": ")" + z64 + R"(", "slot": 4}], )"
            R"("ow": {"2": 2, "3": 10, "4": 254}, "size": 1417, "sys": "01 02 03 04 05 06 07 08", )"
            R"("trace": "00 00 00 00 00 00 00 00", "values": {"10": "0201", "11": "0403", "2": "1234", )"
            R"("254": "0001", "255": "0002"}})"
            "\n");
  ExpectGolden(Path("QXWQJV.BIN"), "terminal_words.bin");
}

TEST_F(ImageTest, AnImageThatCannotBeWrittenIsReported) {
  CQJVKonfDoc doc;
  EXPECT_FALSE(doc.WriteImage(Path("missing/QXWQJV.BIN")));
}

}  // namespace
