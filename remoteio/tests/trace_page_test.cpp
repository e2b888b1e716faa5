/*
 * Tests editing the eight trace parameter bytes through a TracePage. The catalogue's Trace lines
 * say where each parameter sits, and the ParamT sections how it is named, shown and edited. The
 * page works on its own copy of the bytes: BeginEdit and EndEdit change that copy, Cancel restores
 * it, and Apply moves it into the document, online only after the terminal has accepted it. Read
 * goes the other way and replaces both copies.
 */
#include "remoteio/trace_page.h"

#include <cstring>

#include "page_terminal_fake.h"
#include "rio_fixture.h"

namespace {

using namespace rio;
using riotest::FakeTerminal;

class TracePageTest : public riotest::CatalogFixture {
 protected:
  void SetUp() override {
    // The base class creates the folder that Path points into, so it must run before the catalogue
    // is rewritten.
    CatalogFixture::SetUp();
    riotest::Spit(Path("QJV/QJV_GB.INI"),
                  "[System]\nText=T\n"
                  "Trace(1)=1, 0, 0, 8\n"    // mode: a text list
                  "Trace(2)=2, 1, 4, 3\n"    // a 3-bit field at bit 4 of byte 1
                  "Trace(3)=3, 4, 0, 8\n"    // trigger, signed
                  "Trace(4)=4, 4, 0, 32\n"   // an address over bytes 4-7
                  "Trace(6)=6, 2, 0, 8\n"    // hexadecimal: shown only
                  "Trace(7)=bad\n"
                  "TraceDefaults=03 50 00 00 c0 a8 00 01\n"
                  "[ParamT1]\nText=Mode\nFormat=32\nPrmText=1\nRange=0 6-0\n"
                  "[PrmText1]\nText(0)=off\nText(1)=one\nText(2)=two\nText(3)=#\nText(4)=four\nText(6)=six\n"
                  "[ParamT2]\nText=Depth\nFormat=2\n"
                  "[ParamT3]\nText=Trigger\nFormat=1\nRange=0 -10-10\n"
                  "[ParamT4]\nText=Peer\nFormat=7\n"
                  "[ParamT6]\nFormat=4\n");
    ASSERT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  }
  // Finds a row by its parameter number, so the tests do not depend on the order of the rows.
  const ParamLine& Line(const TracePage& p, int param) {
    for (const ParamLine& l : p.Lines())
      if (l.param == param) return l;
    // The function returns a reference, so the fallback for a missing row must outlive the call.
    // ADD_FAILURE records the error without returning, which an ASSERT could not do in a function
    // with a result.
    static ParamLine none;
    ADD_FAILURE() << "no line " << param;
    return none;
  }
  CQJVKonfDoc doc;
  FakeTerminal terminal;
};

TEST_F(TracePageTest, LinesNamesAndValues) {
  // Byte 1 is 0x3F: shifted right by 4 and masked to three bits it gives 3. Byte 4 is read twice,
  // as the signed trigger, where 0xC0 is -64, and as the first part of the address, where it is
  // 192.
  const std::uint8_t bytes[8] = {0x05, 0x3F, 0x1A, 0, 0xC0, 0xA8, 0x00, 0x01};
  std::memcpy(doc.traceParams, bytes, 8);
  TracePage page(doc, false);
  ASSERT_EQ(page.Lines().size(), 5u);  // the unreadable line is left out
  EXPECT_EQ(page.Name(Line(page, 1)), "Mode");
  EXPECT_EQ(page.Name(Line(page, 6)), "T-6");
  EXPECT_EQ(page.ValueText(Line(page, 1)), "four");  // 5 masked by 6
  EXPECT_EQ(page.ValueText(Line(page, 2)), "3");
  EXPECT_EQ(page.ValueText(Line(page, 3)), "-64");
  EXPECT_EQ(page.ValueText(Line(page, 4)), "192.168.0.1");
  EXPECT_EQ(page.ValueText(Line(page, 6)), "$1a");
  // Parameter 6 has a value text but no editor, so BeginEdit returns nothing.
  EXPECT_FALSE(page.BeginEdit(Line(page, 6)));
}

TEST_F(TracePageTest, TheTextListOffersValuesOfTheMaskWithTexts) {
  doc.traceParams[0] = 6;
  TracePage page(doc, false);
  auto e = page.BeginEdit(Line(page, 1));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, kCellCombo);
  // 1 shares no bit with 6; 3 is "#"; 5 and 7 have no text.
  EXPECT_EQ(e->entries, (std::vector<std::string>{"off", "two", "four", "six"}));
  EXPECT_EQ(e->values, (std::vector<std::uint32_t>{0, 2, 4, 6}));
  // The index is a position in the list, not the value: the current value 6 is the fourth entry.
  EXPECT_EQ(e->index, 3);
  // For a text list EndEdit also takes the position, so 1 picks "two" and stores 2.
  ASSERT_TRUE(page.EndEdit(Line(page, 1), 1));
  EXPECT_EQ(page.Bytes()[0], 2);
  EXPECT_TRUE(page.Changed());
}

TEST_F(TracePageTest, AnEditOfABitFieldTouchesOnlyItsBits) {
  // 0x8F has bits 4 to 6 clear, so the field reads 0. Writing 5 adds 0x50 and gives 0xDF, with bit
  // 7 and the low four bits kept.
  doc.traceParams[1] = 0x8F;
  TracePage page(doc, false);
  auto e = page.BeginEdit(Line(page, 2));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, kCellUnsigned);
  // No range is given for this parameter, so the limit comes from its width: three bits reach 7.
  EXPECT_EQ(e->limits.max, 7);
  EXPECT_EQ(e->value, 0);
  ASSERT_TRUE(page.EndEdit(Line(page, 2), 5));
  EXPECT_EQ(page.Bytes()[1], 0xDF);
  EXPECT_EQ(page.Bytes()[0], 0);
  EXPECT_EQ(page.Bytes()[2], 0);
}

TEST_F(TracePageTest, SignedAndAddressEditors) {
  TracePage page(doc, false);
  auto e = page.BeginEdit(Line(page, 3));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, kCellSigned);
  // The limits come from the catalogue's range "-10-10", where the first minus is a sign and the
  // second separates the ends.
  EXPECT_EQ(e->limits.min, -10);
  EXPECT_EQ(e->limits.max, 10);
  ASSERT_TRUE(page.EndEdit(Line(page, 3), -3));
  // -3 is stored as its two's complement byte, 256 - 3 = 253 or 0xFD.
  EXPECT_EQ(page.Bytes()[4], 0xFD);

  // The highest byte of the number goes to the lowest address, so 10 lands in byte 4. That is also
  // the trigger's byte, which this edit overwrites.
  ASSERT_TRUE(page.EndEdit(Line(page, 4), 0x0A000102));  // 10.0.1.2
  const std::uint8_t want[4] = {10, 0, 1, 2};
  EXPECT_EQ(std::memcmp(page.Bytes() + 4, want, 4), 0);
  EXPECT_EQ(page.ValueText(Line(page, 4)), "10.0.1.2");
  e = page.BeginEdit(Line(page, 4));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, kCellIp);
  EXPECT_EQ(e->address, 0x0A000102u);
}

TEST_F(TracePageTest, DefaultsCancelAndOfflineApply) {
  TracePage page(doc, false);
  page.Defaults();
  EXPECT_EQ(page.Bytes()[0], 3);
  EXPECT_EQ(page.Bytes()[7], 1);
  // Defaults fills the page's copy alone; the document keeps its zeros until Apply.
  EXPECT_EQ(doc.traceParams[0], 0);
  page.Cancel();
  EXPECT_EQ(page.Bytes()[0], 0);
  EXPECT_FALSE(page.Changed());
  page.Defaults();
  // Offline there is no terminal to write to, so a null pointer is accepted and the document is
  // changed directly.
  ASSERT_TRUE(page.Apply(nullptr));
  EXPECT_EQ(doc.traceParams[4], 0xC0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(terminal.downloads.empty());
}

TEST_F(TracePageTest, OnlineApplyWritesTheTerminalFirst) {
  TracePage page(doc, true);
  page.Defaults();
  terminal.downloadFails = true;
  // After a failed download the document is untouched and the edits remain pending, so the same
  // page can be applied again.
  EXPECT_FALSE(page.Apply(&terminal));
  EXPECT_EQ(doc.traceParams[0], 0);
  EXPECT_TRUE(page.Changed());

  terminal.downloadFails = false;
  ASSERT_TRUE(page.Apply(&terminal));
  EXPECT_EQ(terminal.downloads.back().flags, 1u << 13);
  EXPECT_EQ(terminal.downloads.back().slot, -1);
  // The numbers are decimal and come from the default bytes: byte 0 is 3, byte 4 is 0xC0 or 192,
  // and bytes 5 to 7 are 168, 0 and 1.
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"TM=3", "TT=192", "TD=168,0,1"}));
  EXPECT_EQ(doc.traceParams[0], 3);
}

TEST_F(TracePageTest, ReadTakesTheTerminalsSettings) {
  TracePage page(doc, true);
  // A pending edit that Read has to discard: the terminal's 9 replaces the 4 in byte 4, and the
  // page no longer counts as changed.
  ASSERT_TRUE(page.EndEdit(Line(page, 3), 4));
  terminal.answer = [](const FakeTerminal::Call&) -> std::optional<UploadResult> {
    UploadResult r;
    r.traceBytes[0] = 2, r.traceBytes[4] = 9;
    return r;
  };
  ASSERT_TRUE(page.Read(terminal));
  EXPECT_EQ(terminal.uploads[0].flags, 1u << 13);
  EXPECT_EQ(doc.traceParams[4], 9);
  EXPECT_EQ(page.Bytes()[4], 9);
  EXPECT_FALSE(page.Changed());
}

TEST_F(TracePageTest, ACatalogueWithoutTraceLinesGivesNoRows) {
  riotest::Spit(Path("QJV/QJV_GB.INI"), "[System]\nText=T\n");
  ASSERT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  TracePage page(doc, false);
  EXPECT_TRUE(page.Lines().empty());
}

}  // namespace
