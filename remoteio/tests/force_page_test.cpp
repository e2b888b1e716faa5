/*
 * Tests the page that forces the channels of one module, with a fake terminal in place of the real
 * one. Build fills rows from the document, and Toggle and EndEdit change those rows. Apply
 * compares the terminal's module with the document's, downloads, and updates the document only on
 * success; Clear and Refresh bring document and rows up to date together. The fake keeps the
 * commands in written, which grows until a test clears it.
 */
#include "remoteio/force_page.h"

#include "page_terminal_fake.h"
#include "rio_fixture.h"

namespace {

using namespace rio;
using riotest::FakeTerminal;
using riotest::Holding;

class ForcePageTest : public riotest::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    // Slot 2: one 16-bit signed input and two 1-bit outputs; slot 5: no channels.
    doc.SetModule(2, NewModuleByCode(130, 1, 16, 2, 1));
    doc.GetModule(2)->Input(0)->format = 1;
    doc.SetModule(5, NewModuleByCode(70, 0, 0, 0, 0));
    // The lambda reads doc and actual at each call, so a test can change what the terminal holds
    // after SetUp. The reported mode 1 is what Refresh later takes over.
    terminal.answer = [this](const FakeTerminal::Call& call) -> std::optional<UploadResult> {
      const int slot = call.slot < 0 ? 0 : call.slot;
      UploadResult r = Holding(slot, actual ? *actual : *doc.GetModule(slot));
      r.forceMode = 1;
      return r;
    };
  }
  CQJVKonfDoc doc;
  FakeTerminal terminal;
  ModulePtr actual;  // what the terminal holds when not the nominal module
};

TEST_F(ForcePageTest, RowsCoverInputsAndOutputs) {
  doc.GetModule(2)->Input(0)->forceValue = 0x8000;
  ForcePage page(doc, 2);
  page.Build();
  ASSERT_EQ(page.Inputs().size(), 1u);
  ASSERT_EQ(page.Outputs().size(), 2u);
  EXPECT_EQ(page.Label(page.Inputs()[0]), "I0");
  EXPECT_EQ(page.Label(page.Outputs()[1]), "O1");
  // With the signed format, 0x8000 in 16 bits reads as 32768 - 65536 = -32768.
  EXPECT_EQ(page.Cell(page.Inputs()[0]).text, "-32768");
  EXPECT_EQ(page.StateImage(page.Outputs()[0]), 5);
  page.Toggle(page.Outputs()[0]);
  EXPECT_EQ(page.StateImage(page.Outputs()[0]), 4);
  EXPECT_EQ(page.StateImage(page.Outputs()[1]), 5);  // only the clicked channel
  EXPECT_TRUE(page.Changed());
}

TEST_F(ForcePageTest, AnUndeterminedModeIsLeftAloneUntilTheBoxIsClicked) {
  doc.forceMode = 2;
  ForcePage page(doc, 2);
  page.Build();
  EXPECT_EQ(page.ModeCheck(), 2);
  EXPECT_TRUE(page.ThreeState());

  page.Toggle(page.Outputs()[1]);
  ASSERT_TRUE(page.EndEdit(page.Inputs()[0], -5));
  page.Toggle(page.Inputs()[0]);
  ASSERT_TRUE(page.Apply(terminal));
  // No FE= mode command is sent while the mode is undetermined. Output 0 is not forced and gets d;
  // the input's -5 goes out as unsigned 32 bits, 4294967296 - 5 = 4294967291.
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"FA2.0=d", "FA2.1=0", "FE2.0=4294967291"}));
  EXPECT_TRUE(doc.GetModule(2)->Output(1)->forced);

  page.ClickMode(true);
  EXPECT_FALSE(page.ThreeState());
  terminal.written.clear();
  ASSERT_TRUE(page.Apply(terminal));
  EXPECT_EQ(terminal.written.front(), "FE=1");
  EXPECT_EQ(doc.forceMode, 1);
}

TEST_F(ForcePageTest, AModuleWithoutChannelsWritesTheModeAlone) {
  doc.forceMode = 0;
  ForcePage page(doc, 5);
  page.Build();
  EXPECT_TRUE(page.Inputs().empty());
  EXPECT_TRUE(page.Outputs().empty());
  page.ClickMode(true);
  ASSERT_TRUE(page.Apply(terminal));
  ASSERT_EQ(terminal.downloads.size(), 1u);
  // Slot -1 addresses no single module, so the mode can be written although slot 5 has no
  // channels.
  EXPECT_EQ(terminal.downloads[0].slot, -1);
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"FE=1"}));
}

TEST_F(ForcePageTest, FailuresLeaveTheRecordsAndAnotherModuleIsNeverWritten) {
  ForcePage page(doc, 2);
  page.Build();
  page.Toggle(page.Outputs()[0]);
  // Only the code differs, 131 against 130, with the same channels; that alone must stop Apply
  // before any download.
  actual = NewModuleByCode(131, 1, 16, 2, 1);
  EXPECT_FALSE(page.Apply(terminal));
  EXPECT_TRUE(terminal.downloads.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Download not possible.\nActual and nominal configuration for module #2 differ.");

  actual.reset();
  terminal.downloadFails = true;
  EXPECT_FALSE(page.Apply(terminal));
  EXPECT_FALSE(doc.GetModule(2)->Output(0)->forced);
  // The edits stay pending after a failed download, so Apply can be tried again.
  EXPECT_TRUE(page.Changed());
}

TEST_F(ForcePageTest, ClearAndRefresh) {
  // This reference is read after Clear and Refresh, so both must update the record in place rather
  // than replace it.
  CQJVModule& m = *doc.GetModule(2);
  m.Output(0)->forced = true;
  m.Output(0)->forceValue = 1;
  ForcePage page(doc, 2);
  page.Build();
  ASSERT_TRUE(page.Clear(terminal));
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"FEC2"}));
  EXPECT_FALSE(m.Output(0)->forced);
  EXPECT_FALSE(page.Outputs()[0].forced);

  // The copy differs from the document only in channel state, so its geometry still matches.
  actual = CloneModule(m);
  actual->Input(0)->forced = true;
  actual->Input(0)->forceValue = 12;
  actual->Input(0)->processValue = 77;
  ASSERT_TRUE(page.Refresh(terminal));
  EXPECT_EQ(terminal.uploads.back().flags, (1u << 8 | 1u << 9 | 1u << 10));
  EXPECT_TRUE(page.Inputs()[0].forced);
  EXPECT_EQ(page.Inputs()[0].forceValue, 12u);
  EXPECT_EQ(m.Input(0)->processValue, 77u);
  EXPECT_EQ(page.Inputs()[0].processValue, 77u);
  EXPECT_EQ(doc.forceMode, 1);
  EXPECT_EQ(page.ModeCheck(), 1);
  EXPECT_FALSE(page.ThreeState());
}

}  // namespace
