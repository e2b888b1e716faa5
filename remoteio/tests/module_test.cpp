/*
 * Covers the module record and its text forms. Records are built from a catalogue index, from code
 * and geometry, or from a parsed line; the catalogue entry and variant are looked up, and word and
 * channel counts follow from the geometry. The format functions write the module line, parameter
 * bytes and output values, the parse functions read them back, and the clipboard text joins the
 * four lines with CR LF. Whatever a text leaves out keeps the record's existing values.
 */
#include "remoteio/module.h"

#include <cstring>

#include "remoteio/catalog.h"
#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using ModuleTest = CatalogFixture;

TEST_F(ModuleTest, NewRecords) {
  ModulePtr blank = NewModule();
  EXPECT_EQ(blank->catIndex, -1);
  EXPECT_EQ(blank->code, -1);
  EXPECT_EQ(blank->iwStart, -1);
  EXPECT_EQ(blank->paramByteCount, 64);
  EXPECT_TRUE(blank->channels.empty());

  // Variant 1 has a name: a new DI module takes its geometry.
  ModulePtr di = NewCatalogModule(1);
  EXPECT_EQ(di->code, 10);
  EXPECT_EQ(di->variant, 1);
  EXPECT_EQ(di->inputs, 8);
  EXPECT_EQ(di->iwWords, 1);
  EXPECT_EQ(di->params[0], 0);  // defaults are the inserter's business
  // Variant 1 without a name: the basic geometry.
  ModulePtr dout = NewCatalogModule(2);
  EXPECT_EQ(dout->variant, 0);
  EXPECT_EQ(dout->outputs, 16);
  EXPECT_EQ(dout->paramByteCount, 2);
  ASSERT_EQ(dout->channels.size(), 16u);
  EXPECT_EQ(dout->channels[3].id, 3);
  EXPECT_TRUE(dout->channels[3].idleSet);

  ModulePtr node = NewModuleByCode(208, 1, 8, 1, 8);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->catIndex, 0);
  EXPECT_EQ(node->paramByteCount, 4);
  // Inputs come first, then outputs. The input has id 128 here, while output ids count from 0.
  ASSERT_EQ(node->channels.size(), 2u);
  EXPECT_EQ(node->channels[0].id, 128);
  EXPECT_EQ(node->channels[1].id, 0);
  // The record never holds more than its 64 parameter bytes, whatever the catalogue says.
  EXPECT_EQ(NewModuleByCode(130, 2, 16, 2, 16)->paramByteCount, 64);
  EXPECT_EQ(NewModuleByCode(555, 0, 0, 0, 0)->paramByteCount, 64);
  // A geometry out of bounds yields null. The next test still accepts 127 inputs and 64 outputs.
  EXPECT_FALSE(NewModuleByCode(10, 1000, 1, 0, 0));
  EXPECT_FALSE(NewModuleByCode(10, 0, 0, 65, 1));
}

TEST_F(ModuleTest, WordsFollowTheGeometry) {
  struct Case {
    // Words are channels times bit width, rounded up to whole 16-bit words: 17 * 1 gives 2, 3 * 32
    // = 96 gives 6, and 127 * 64 / 16 = 508.
    int in, inw, out, outw, iw, ow;
  } cases[] = {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {16, 1, 17, 1, 1, 2}, {2, 16, 3, 32, 2, 6}, {127, 64, 64, 64, 508, 256}};
  for (const Case& c : cases) {
    ModulePtr m = NewModuleByCode(1, c.in, c.inw, c.out, c.outw);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->iwWords, c.iw);
    EXPECT_EQ(m->owWords, c.ow);
    EXPECT_EQ(m->channels.size(), static_cast<std::size_t>(c.in + c.out));
  }
}

TEST_F(ModuleTest, TextLines) {
  ModulePtr m = NewModuleByCode(208, 1, 8, 1, 8);
  EXPECT_EQ(FormatModuleLine(*m), "208,1,8,1,8,-1,-1,\"\"");
  // Trailing zero bytes are left off, but at least one byte is written. A zero in the middle
  // stays, and with byte 63 set, 64 two-digit bytes and 63 blanks make 191 characters.
  EXPECT_EQ(FormatParamBytes(*m), "00");
  m->params[0] = 0x0a;
  m->params[2] = 0x05;
  EXPECT_EQ(FormatParamBytes(*m), "0a 00 05");
  m->params[63] = 0xff;
  EXPECT_EQ(FormatParamBytes(*m).size(), 64u * 3 - 1);
  std::uint8_t sys[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(FormatSysBytes(sys), "00 00 00 00 00 00 00 01");
  std::uint8_t zero[8] = {};
  EXPECT_EQ(FormatSysBytes(zero), "00");

  ModulePtr out = NewModuleByCode(20, 0, 0, 3, 8);
  out->Output(0)->idleValue = 1;
  out->Output(1)->idleSet = false;
  out->Output(2)->failValue = -7;
  // An x stands for an output that is not set; its value is not in the text.
  EXPECT_EQ(FormatIdleValues(*out), "1,x,0");
  EXPECT_EQ(FormatFailValues(*out), "0,0,-7");

  ModulePtr back = NewModuleByCode(20, 0, 0, 3, 8);
  ParseIdleValues(*back, "1,x,0");
  EXPECT_TRUE(back->Output(0)->idleSet);
  EXPECT_EQ(back->Output(0)->idleValue, 1);
  EXPECT_FALSE(back->Output(1)->idleSet);
  EXPECT_EQ(back->Output(1)->idleValue, 0);
  EXPECT_TRUE(back->Output(2)->idleSet);
  // Fewer tokens than channels: the rest keep their values; more tokens are ignored.
  back->Output(2)->failValue = 9;
  ParseFailValues(*back, "x,4");
  EXPECT_FALSE(back->Output(0)->failSet);
  EXPECT_EQ(back->Output(1)->failValue, 4);
  EXPECT_EQ(back->Output(2)->failValue, 9);
  ParseFailValues(*back, "1,2,3,4,5");
  EXPECT_EQ(back->Output(2)->failValue, 3);

  ModulePtr in = NewModuleByCode(10, 8, 1, 0, 0);
  EXPECT_EQ(FormatIdleValues(*in), "");
  ParseIdleValues(*in, "1,2");  // no outputs: ignored
  EXPECT_EQ(in->channels.size(), 8u);
}

TEST_F(ModuleTest, ParseModuleLines) {
  // A run of commas and tabs counts as one separator: 1,,0 yields two numbers, so the second row
  // has exactly the seven it needs. Geometry and starts must be in range, and -1 is the lowest
  // start. A comment ends at the next quote and is cut to 31 characters. For refused rows the
  // columns after ok are not looked at.
  struct Case {
    const char* text;
    bool ok;
    int code, in, ow;
    const char* comment;
  } cases[] = {
      {"208,1,8,1,8,-1,-1,\"\"", true, 208, 1, -1, ""},
      {"10\t8\t1,,0\t0,3,-1,\"left\"", true, 10, 8, -1, "left"},
      {"20,0,0,16,1,-1,4", true, 20, 0, 4, ""},                    // no comment
      {"20,0,0,16,1,-1", false, 0, 0, 0, ""},                      // six numbers
      {"20 ,0,0,16,1,-1,4", false, 0, 0, 0, ""},                   // a blank is no separator
      {"20,0,0,16,1,-1,4,\"a\"b\"c\"", true, 20, 0, 4, "a"},
      {"20,0,0,16,1,-1,4,\"0123456789012345678901234567890123456789\"", true, 20, 0, 4,
       "0123456789012345678901234567890"},
      {"20,0,0,99999,1,-1,4", false, 0, 0, 0, ""},                 // too many outputs
      {"20,-1,0,1,1,-1,4", false, 0, 0, 0, ""},
      {"20,0,0,1,65,-1,4", false, 0, 0, 0, ""},
      {"20,0,0,1,1,-1,256", false, 0, 0, 0, ""},                   // no such output word
      {"20,0,0,1,1,-2,0", false, 0, 0, 0, ""},
      {"", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    ModulePtr m = ParseModuleLine(c.text);
    ASSERT_EQ(static_cast<bool>(m), c.ok) << c.text;
    if (!m) continue;
    EXPECT_EQ(m->code, c.code) << c.text;
    EXPECT_EQ(m->inputs, c.in) << c.text;
    EXPECT_EQ(m->owStart, c.ow) << c.text;
    EXPECT_EQ(m->comment, c.comment) << c.text;
  }
  // The catalogue entry is looked up again.
  ModulePtr di = ParseModuleLine("10,16,1,0,0,0,-1,\"\"");
  // Code 10 leads to entry 1, and its sixteen inputs pick variant 2; eight inputs belong to
  // variant 1.
  EXPECT_EQ(di->catIndex, 1);
  EXPECT_EQ(di->variant, 2);
  EXPECT_EQ(di->paramByteCount, 64);
}

TEST_F(ModuleTest, ClipboardRoundTripAndClone) {
  ModulePtr m = NewModuleByCode(20, 0, 0, 16, 1);
  m->iwStart = -1;
  m->owStart = 7;
  m->comment = "valves";
  m->params[1] = 0x33;
  m->Output(2)->idleSet = false;
  m->Output(5)->failValue = 1;
  std::string text = ClipboardText(*m);
  // The order is module line, parameters, idle values, fail values, with no line end after the
  // last.
  EXPECT_EQ(text, "20,0,0,16,1,-1,7,\"valves\"\r\n00 33\r\n0,0,x,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                  "0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0");
  ModulePtr back = ParseClipboardText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(ClipboardText(*back), text);
  // Only what has its separator is read.
  ModulePtr partial = ParseClipboardText("20,0,0,16,1,-1,7,\"\"\r\n01");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->params[0], 1);
  // The text has no idle line, so the new record's default remains: the output is set.
  EXPECT_TRUE(partial->Output(2)->idleSet);
  EXPECT_FALSE(ParseClipboardText("nothing\r\n00"));

  m->diagnosis[1] = 4;
  m->revision = 3;
  m->outputFormat = 16;
  m->terminalParamLines.push_back({1, 2, 3, 4, 5});
  m->Output(1)->diagnosis = 9;
  ModulePtr c = CloneModule(*m);
  EXPECT_EQ(ClipboardText(*c), text);
  // Channels are copied with their own diagnosis, the 9 included, while the module's diagnosis,
  // revision, output format and terminal lines start afresh in the clone.
  EXPECT_EQ(c->channels, m->channels);  // channel entries whole
  EXPECT_EQ(c->diagnosis[1], 0);
  EXPECT_EQ(c->revision, 0u);
  EXPECT_EQ(c->outputFormat, 0);
  EXPECT_TRUE(c->terminalParamLines.empty());
  EXPECT_EQ(c->paramByteCount, 2);
}

TEST_F(ModuleTest, CommentsHoldNoQuote) {
  // A quote would end the comment early when the line is parsed again, and a line break would
  // split the clipboard text, so both are removed.
  EXPECT_EQ(CleanComment("a\"b\nc"), "abc");
  ModulePtr m = NewModuleByCode(20, 0, 0, 1, 1);
  m->comment = "x\"y";
  // The formatter cleans as well, so a comment assigned directly to the record cannot break the
  // line.
  EXPECT_EQ(FormatModuleLine(*m), "20,0,0,1,1,-1,-1,\"xy\"");
}

TEST_F(ModuleTest, DisplayText) {
  EXPECT_EQ(ModuleDisplayText(*NewModuleByCode(208, 1, 8, 1, 8)), "BN-208 - Bus node (I:1x8, O:1x8)");
  EXPECT_EQ(ModuleDisplayText(*NewModuleByCode(10, 16, 1, 0, 0)), "DI-8 - Digital inputs (16 inputs)");
  // Code 321 has no catalogue entry, so the text falls back to code and geometry.
  EXPECT_EQ(ModuleDisplayText(*NewModuleByCode(321, 2, 4, 0, 0)), "Code:321, I:2x4, O:0x0");
  // A variant named "-" has no name of its own.
  ModulePtr dash = NewModuleByCode(130, 2, 16, 2, 16);
  EXPECT_EQ(dash->variant, 1);
  EXPECT_EQ(ModuleDisplayText(*dash), "AIO-2 - Analog");
}

}  // namespace
