/*
 * Exercises the channel cells and the page that edits a module's idle or fail-safe outputs. A page
 * works on copies: Build fills them from the document, Toggle, EndEdit and SelectMode change the
 * page, and Apply writes it back. An online page first reads the module from the terminal,
 * compares it with the document's and downloads; if a step fails, the document keeps its old
 * state. The fake terminal records uploads, downloads and written items for comparison.
 */
#include "remoteio/idle_fail_page.h"

#include "page_terminal_fake.h"
#include "rio_fixture.h"

namespace {

using namespace rio;
using riotest::FakeTerminal;
using riotest::Holding;

using ChannelCells = riotest::CatalogFixture;

QJVChannel Channel(int width, int format, int id = 0) {
  QJVChannel c;
  c.id = id, c.width = width, c.format = format;
  return c;
}

TEST_F(ChannelCells, ValueTextAndCellTypeByFormatAndWidth) {
  struct Case {
    int width, format;
    std::uint32_t value;
    const char* text;
    int type;
  };
  // The value is cut to the channel's width before it is formatted, so 0x1F on 4 bits gives 15.
  // Signed formats then extend the top bit, which makes 0x8000 on 16 bits -32768. The address is
  // read from the lowest byte up: C0, A8, 00, 01. Text and cell type are separate results, so a
  // row can have an invalid text and still a signed cell.
  const Case cases[] = {
      {1, 0, 0, "OFF", kCellCombo},
      {1, 0, 1, "ON", kCellCombo},
      {4, 0, 0x1F, "15", kCellUnsigned},  // no format on a wide channel: unsigned, cut to 4 bits
      {8, 1, 0xFF, "-1", kCellSigned},
      {16, 1, 0x8000, "-32768", kCellSigned},
      {32, 1, 0xFFFFFFFE, "-2", kCellSigned},
      {4, 1, 3, "<Invalid Format>", kCellSigned},  // a signed bit field has no text
      {32, 2, 0xFFFFFFFF, "4294967295", kCellUnsigned},
      {8, 4, 0x1A, "$1a", kCellHex},
      {32, 7, 0x0100A8C0, "192.168.0.1", kCellIp},
      {8, 8, 50, "50%", kCellPercent},
      {8, 32, 7, "7", kCellNone},
      {8, 64, 0x81, "$81", kCellNone},
      {8, 3, 1, "<Invalid Format>", kCellNone},
  };
  for (const Case& c : cases) {
    ChannelCell cell = ChannelValueCell(Channel(c.width, c.format), c.value);
    EXPECT_EQ(cell.text, c.text) << c.width << "/" << c.format;
    EXPECT_EQ(cell.type, c.type) << c.width << "/" << c.format;
  }
}

TEST_F(ChannelCells, EditorsStartWithTheValueAndTheWidthsLimits) {
  // The raw 0xFF reaches the editor already extended to -1, within the limits -128 to 127 of a
  // signed 8-bit channel.
  auto e = BeginChannelEdit(Channel(8, 1), 0xFF);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, kCellSigned);
  EXPECT_EQ(e->value, -1);
  EXPECT_EQ(e->limits.min, -128);
  EXPECT_EQ(e->limits.max, 127);

  e = BeginChannelEdit(Channel(32, 2), 7);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->limits.max, 0xFFFFFFFFll);
  EXPECT_FALSE(CellHasSpin(e->type, e->limits));  // a 32-bit channel has no spin button

  e = BeginChannelEdit(Channel(4, 4), 9);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->limits.max, 15);
  EXPECT_TRUE(CellHasSpin(e->type, e->limits));

  e = BeginChannelEdit(Channel(1, 0), 1);
  ASSERT_TRUE(e);
  // For a combo cell the value is the index into the entries: 1 selects ON.
  EXPECT_EQ(e->entries, (std::vector<std::string>{"OFF", "ON"}));
  EXPECT_EQ(e->value, 1);

  // Shown but not edited: an address, a text list, a signed bit field.
  EXPECT_FALSE(BeginChannelEdit(Channel(32, 7), 1));
  EXPECT_FALSE(BeginChannelEdit(Channel(8, 32), 1));
  EXPECT_FALSE(BeginChannelEdit(Channel(4, 1), 1));
}

class IdleFailPageTest : public riotest::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    // Slot 3: four 1-bit outputs behind two inputs; slot 4: inputs only.
    doc.SetModule(3, NewModuleByCode(30, 2, 1, 4, 1));
    doc.SetModule(4, NewModuleByCode(10, 8, 1, 0, 0));
    for (int o = 0; o < 4; ++o) {
      doc.GetModule(3)->Output(o)->failSet = true;
      doc.GetModule(3)->Output(o)->failValue = 0;
    }
    doc.sysParams[2] = 0x21;  // idle mode 2, fail-safe mode 1
  }
  // The uploaded module is the nominal one unless told.
  void Answer(const CQJVModule* as = nullptr) {
    // The lambda keeps the bare pointer, so a module passed in must outlive the last call to the
    // terminal. Without one, the document's record is looked up at each call, not when Answer
    // runs. Modes 2 and 0 are reported whatever the document holds.
    terminal.answer = [this, as](const FakeTerminal::Call& call) -> std::optional<UploadResult> {
      UploadResult r = Holding(call.slot < 0 ? 0 : call.slot, as ? *as : *doc.GetModule(call.slot));
      r.failMode = 2;
      r.idleMode = 0;
      return r;
    };
  }
  CQJVKonfDoc doc;
  FakeTerminal terminal;
};

TEST_F(IdleFailPageTest, RowsAreCopiesOfTheOutputsAndTheModeComesFromTheSystemByte) {
  IdleFailPage fail(doc, 3, OutputTable::Fail, false);
  fail.Build();
  ASSERT_EQ(fail.Outputs().size(), 4u);
  EXPECT_TRUE(fail.Inputs().empty());
  EXPECT_EQ(fail.Label(fail.Outputs()[2]), "O2");
  EXPECT_EQ(fail.Mode(), 1);
  EXPECT_FALSE(fail.CanClear());
  EXPECT_EQ(fail.ValueHeader(), "Failsafe");

  IdleFailPage idle(doc, 3, OutputTable::Idle, false);
  idle.Build();
  EXPECT_EQ(idle.Mode(), 2);
  EXPECT_TRUE(idle.CanClear());
  EXPECT_EQ(idle.ValueHeader(), "Idlemode");

  doc.sysParams[2] = 0x33;  // mode 3 has no entry
  fail.Build();
  EXPECT_EQ(fail.Mode(), -1);

  IdleFailPage none(doc, 4, OutputTable::Fail, false);
  none.Build();
  EXPECT_TRUE(none.Outputs().empty());
}

TEST_F(IdleFailPageTest, EditsStayInTheCopiesUntilApplied) {
  IdleFailPage page(doc, 3, OutputTable::Fail, false);
  page.Build();
  page.Toggle(page.Outputs()[1]);
  EXPECT_TRUE(page.Changed());
  // Image 5 marks an output that is not set, image 4 one that is.
  EXPECT_EQ(page.StateImage(page.Outputs()[1]), 5);
  EXPECT_EQ(page.StateImage(page.Outputs()[0]), 4);
  ASSERT_TRUE(page.EndEdit(page.Outputs()[2], 1));
  EXPECT_EQ(page.Cell(page.Outputs()[2]).text, "ON");
  EXPECT_TRUE(doc.GetModule(3)->Output(1)->failSet);  // the record is untouched so far

  ASSERT_TRUE(page.Apply(nullptr));
  const CQJVModule& m = *doc.GetModule(3);
  EXPECT_FALSE(m.Output(1)->failSet);
  EXPECT_TRUE(m.Output(0)->failSet);
  EXPECT_EQ(m.Output(2)->failValue, 1);
  EXPECT_EQ(m.Output(3)->failValue, 0);
  EXPECT_EQ(m.Output(2)->idleValue, 0);  // the other table is not the page's
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(page.Changed());

  // Reset brings back what the document holds.
  page.Toggle(page.Outputs()[0]);
  page.Reset();
  EXPECT_TRUE(page.Outputs()[0].failSet);
  EXPECT_FALSE(page.Changed());
}

TEST_F(IdleFailPageTest, ApplyReplacesOnlyThePagesModeBits) {
  struct Case {
    OutputTable table;
    std::uint8_t before;
    int select;
    std::uint8_t after;
  };
  // The fail-safe mode sits in bits 0 and 1, the idle mode in bits 4 and 5. For 0xC5 and selection
  // 2, the low bits 01 become 10, giving 0xC6; for 0x8F and idle mode 1, 0x10 is put in, giving
  // 0x9F. Bits set around the field would expose a mask that is too wide.
  const Case cases[] = {
      {OutputTable::Fail, 0xC5, 2, 0xC6},
      {OutputTable::Fail, 0xC7, 0, 0xC4},
      {OutputTable::Idle, 0x8F, 1, 0x9F},
      {OutputTable::Idle, 0x0F, 2, 0x2F},
      {OutputTable::Fail, 0x33, -1, 0x33},  // no selection: the bits stay
  };
  for (const Case& c : cases) {
    doc.sysParams[2] = c.before;
    IdleFailPage page(doc, 3, c.table, false);
    page.Build();
    page.SelectMode(c.select);
    ASSERT_TRUE(page.Apply(nullptr));
    EXPECT_EQ(doc.sysParams[2], c.after) << int(c.before) << " " << c.select;
  }
}

TEST_F(IdleFailPageTest, OnlineApplyChecksTheModuleThenWritesModeAndTable) {
  IdleFailPage page(doc, 3, OutputTable::Fail, true);
  doc.failMode = 1;
  page.Build();
  EXPECT_EQ(page.Mode(), 1);
  page.Toggle(page.Outputs()[0]);
  page.SelectMode(2);
  Answer();
  ASSERT_TRUE(page.Apply(&terminal));
  ASSERT_EQ(terminal.uploads.size(), 1u);
  EXPECT_EQ(terminal.uploads[0].flags, 0u);
  EXPECT_EQ(terminal.uploads[0].slot, 3);
  // The mode goes out before the table. The table is written whole, with d for an output that is
  // not set, although only output 0 was changed.
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"FS=2", "FS3.0=d", "FS3.1=0", "FS3.2=0", "FS3.3=0"}));
  EXPECT_EQ(doc.failMode, 2);
  EXPECT_EQ(doc.sysParams[2] & 3, 2);
  EXPECT_FALSE(doc.GetModule(3)->Output(0)->failSet);
}

TEST_F(IdleFailPageTest, OnlineApplyWithoutASelectedModeWritesTheTableAlone) {
  // An online page takes its mode from doc.idleMode, not from sysParams[2], whose idle bits say 2
  // here. Mode 3 has no entry, so nothing is selected and no mode item is written.
  doc.idleMode = 3;
  IdleFailPage page(doc, 3, OutputTable::Idle, true);
  page.Build();
  EXPECT_EQ(page.Mode(), -1);
  ASSERT_TRUE(page.EndEdit(page.Outputs()[3], 1));
  Answer();
  ASSERT_TRUE(page.Apply(&terminal));
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"FI3.0=0", "FI3.1=0", "FI3.2=0", "FI3.3=1"}));
  // The module check reported idle mode 0, yet the document keeps 3: Apply takes no mode from that
  // upload.
  EXPECT_EQ(doc.idleMode, 3);
}

TEST_F(IdleFailPageTest, OnlineApplyToAModuleWithoutOutputsWritesTheModeForTheSystem) {
  IdleFailPage page(doc, 4, OutputTable::Fail, true);
  page.Build();
  page.SelectMode(0);
  Answer();
  ASSERT_TRUE(page.Apply(&terminal));
  ASSERT_EQ(terminal.downloads.size(), 1u);
  // With no outputs there is no table to write, so the download is addressed to slot -1 and
  // carries the mode item alone.
  EXPECT_EQ(terminal.downloads[0].slot, -1);
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"FS=0"}));
}

TEST_F(IdleFailPageTest, AFailedOrRefusedOnlineApplyLeavesTheDocument) {
  IdleFailPage page(doc, 3, OutputTable::Fail, true);
  page.Build();
  page.Toggle(page.Outputs()[2]);
  const std::uint8_t sys = doc.sysParams[2];

  // The read of the module fails.
  EXPECT_FALSE(page.Apply(&terminal));
  EXPECT_TRUE(terminal.downloads.empty());

  // Another module sits in the slot.
  auto other = NewModuleByCode(31, 2, 1, 4, 1);
  Answer(other.get());
  EXPECT_FALSE(page.Apply(&terminal));
  // The failed read before this added no box of its own; the single one comes from the mismatch,
  // which also stops the apply before any download.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Download not possible.\nActual and nominal configuration for module #3 differ.");
  EXPECT_TRUE(terminal.downloads.empty());

  // The write fails: the records come back.
  Answer();
  terminal.downloadFails = true;
  EXPECT_FALSE(page.Apply(&terminal));
  EXPECT_EQ(terminal.downloads.size(), 1u);
  EXPECT_TRUE(doc.GetModule(3)->Output(2)->failSet);
  EXPECT_EQ(doc.sysParams[2], sys);
  // The page still counts as changed, so the edit is not lost and Apply can be tried again.
  EXPECT_TRUE(page.Changed());
}

TEST_F(IdleFailPageTest, ClearEmptiesTheTableOnlineAfterTheTerminalDid) {
  doc.GetModule(3)->Output(1)->idleValue = 1;
  IdleFailPage page(doc, 3, OutputTable::Idle, true);
  page.Build();
  terminal.downloadFails = true;
  // The document is emptied only after the terminal has accepted the clear, so the 1 set above
  // survives a failed download.
  EXPECT_FALSE(page.Clear(&terminal));
  EXPECT_EQ(doc.GetModule(3)->Output(1)->idleValue, 1);

  terminal.downloadFails = false;
  ASSERT_TRUE(page.Clear(&terminal));
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"FIC3"}));
  for (int o = 0; o < 4; ++o) {
    EXPECT_FALSE(doc.GetModule(3)->Output(o)->idleSet);
    EXPECT_EQ(page.Cell(page.Outputs()[static_cast<std::size_t>(o)]).text, "OFF");
  }
}

TEST_F(IdleFailPageTest, RefreshTakesTheTerminalsTableOfTheSameModule) {
  IdleFailPage page(doc, 3, OutputTable::Fail, true);
  page.Build();
  // The clone differs from the document in table values alone, so it passes as the same module and
  // its values replace the page's copies.
  auto actual = CloneModule(*doc.GetModule(3));
  actual->Output(3)->failSet = false;
  actual->Output(2)->failValue = 1;
  Answer(actual.get());
  ASSERT_TRUE(page.Refresh(terminal));
  EXPECT_EQ(terminal.uploads[0].flags, (1u << 18 | 1u << 19));
  EXPECT_FALSE(page.Outputs()[3].failSet);
  EXPECT_EQ(page.Outputs()[2].failValue, 1);
  EXPECT_EQ(doc.failMode, 2);
  EXPECT_EQ(page.Mode(), 2);

  // The code is again 30, but with three outputs instead of four: the comparison covers the
  // geometry, not just the code.
  auto other = NewModuleByCode(30, 2, 1, 3, 1);
  Answer(other.get());
  EXPECT_FALSE(page.Refresh(terminal));
  EXPECT_EQ(boxes.back(), "Upload not possible.\nActual and nominal configuration for module #3 differ.");
}

}  // namespace
