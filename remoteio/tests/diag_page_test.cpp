/*
 * Checks the three diagnosis pages: one for a single module, one for the system data and one for
 * the system status. A page's Read asks the terminal for an upload with certain flag bits and
 * stores the answer in the document, from which texts, pictures and rows are then made.
 * FakeTerminal stands in for the device and records the calls, so the tests can check what was
 * asked as well as what is shown.
 */
#include "remoteio/diag_page.h"

#include <cstring>
#include <map>

#include "page_terminal_fake.h"
#include "rio_fixture.h"

namespace {

using namespace rio;
using riotest::FakeTerminal;
using riotest::Holding;

TEST(DiagImages, ByTheCodesRange) {
  struct Case {
    int code, status, state;
  };
  // The codes sit on both sides of each border: 0, 1 to 127, 128 to 199, and 200 to 255.
  const Case cases[] = {{0, 0, 1}, {1, 2, 3}, {127, 2, 3}, {128, 3, 4}, {199, 3, 4}, {200, 1, 2}, {255, 1, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(StatusImage(c.code), c.status) << c.code;
    EXPECT_EQ(CodeStateImage(c.code), c.state) << c.code;
  }
}

class DiagPageTest : public riotest::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    doc.SetModule(1, NewModuleByCode(130, 2, 16, 2, 16));
    // The answer reads the fixture's members at the time of the call, so a test may change them
    // between two reads of the same page.
    terminal.answer = [this](const FakeTerminal::Call& call) -> std::optional<UploadResult> {
      // Bit 15 alone asks for the text of an error code. A code missing from the map gives an
      // empty text, which the pages show as a question mark.
      if (call.flags == 1u << 15) {
        UploadResult r;
        r.errorText = texts[call.error];
        return r;
      }
      // Unless a test sets another module, the terminal reports the one in the document, so the
      // check for the same module passes.
      UploadResult r = Holding(1, actual ? *actual : *doc.GetModule(1));
      std::memcpy(r.sysInfo, info, sizeof info);
      std::memcpy(r.sysDiagnosis, sysDiag, sizeof sysDiag);
      r.sysConfigLines = lines;
      return r;
    };
  }
  CQJVKonfDoc doc;
  FakeTerminal terminal;
  ModulePtr actual;
  std::map<int, std::string> texts;  // what the terminal says of a code
  std::uint8_t info[16] = {};
  std::uint8_t sysDiag[8] = {};
  std::vector<std::array<int, 5>> lines;
};

TEST_F(DiagPageTest, ReadTakesTheDiagnosisOfTheSameModule) {
  actual = CloneModule(*doc.GetModule(1));
  actual->diagnosis[0] = 130, actual->diagnosis[1] = 5;
  actual->Output(1)->diagnosis = 9;
  actual->Input(0)->diagnosis = 5;
  texts[9] = "Overload";
  DiagPage page(doc, 1, &terminal);
  ASSERT_TRUE(page.Read());
  EXPECT_EQ(terminal.uploads[0].flags, 1u << 1);
  EXPECT_EQ(terminal.uploads[0].slot, 1);
  // Code and picture come from the second diagnosis byte, 5. The 130 in the first byte would have
  // given picture 3.
  EXPECT_EQ(page.StatusText(), "5 - Short circuit");
  EXPECT_EQ(page.StatusPicture(), 2);
  auto rows = page.Rows();
  ASSERT_EQ(rows.size(), 2u);  // inputs first
  EXPECT_EQ(page.ChannelText(*rows[0]), "I0");
  EXPECT_EQ(page.DiagnosisText(*rows[0]), "5 - Short circuit");
  EXPECT_EQ(page.ChannelText(*rows[1]), "O1");
  EXPECT_EQ(page.DiagnosisText(*rows[1]), "9 - Overload");
  // A code is asked of the terminal once, however often it is shown.
  EXPECT_EQ(page.DiagnosisText(*rows[1]), "9 - Overload");
  // The two uploads are the read itself and one request for the text of code 9. Code 5 is in the
  // catalogue and needed no request.
  EXPECT_EQ(terminal.uploads.size(), 2u);
  EXPECT_EQ(terminal.uploads[1].error, 9);
  EXPECT_EQ(terminal.uploads[1].slot, -1);

  QJVChannel moduleLevel;
  // Outputs are numbered from 0 and inputs from 128; 70 is neither, so there is no label.
  moduleLevel.id = 70;
  EXPECT_EQ(page.ChannelText(moduleLevel), "");
  moduleLevel.diagnosis = 201;  // nobody knows it
  EXPECT_EQ(page.DiagnosisText(moduleLevel), "201 - ?");
}

TEST_F(DiagPageTest, AnotherModuleOrAFailedReadKeepsTheDiagnosis) {
  doc.GetModule(1)->diagnosis[1] = 7;
  DiagPage page(doc, 1, &terminal);
  // The code is the same but there is one output instead of two, which is enough to make it
  // another module.
  actual = NewModuleByCode(130, 2, 16, 1, 16);
  actual->diagnosis[1] = 5;
  EXPECT_FALSE(page.Read());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Upload not possible.\nActual and nominal configuration for module #1 differ.");
  EXPECT_EQ(doc.GetModule(1)->diagnosis[1], 7);
  terminal.answer = nullptr;
  EXPECT_FALSE(page.Read());
  EXPECT_EQ(doc.GetModule(1)->diagnosis[1], 7);
  EXPECT_TRUE(page.Rows().empty());  // no channel diagnosis: the list's empty text
}

TEST_F(DiagPageTest, SystemDataReadsTheLinesOnceAndShowsAtMost31) {
  // The offsets wrap at 16 to stay within the system data bytes. The document keeps all 33 lines
  // and only the display is cut.
  for (int n = 0; n < 33; ++n) lines.push_back({1, -1, n % 16, 0, 8});
  info[0] = 0x2a;
  SystemDataPage page(doc, &terminal);
  ASSERT_TRUE(page.Read());
  EXPECT_EQ(terminal.uploads[0].flags, (1u << 3 | 1u << 22));
  EXPECT_EQ(doc.sysConfigLines.size(), 33u);
  EXPECT_EQ(page.Rows().size(), 31u);
  EXPECT_EQ(page.Name(page.Rows()[0]), "ParamC1");
  EXPECT_EQ(page.Value(page.Rows()[0]), "$2a");  // ParamC1 has format 4
  EXPECT_EQ(doc.sysInfo[0], 0x2a);
  ASSERT_TRUE(page.Read());
  // The document already holds the lines, so the second read leaves out bit 22.
  EXPECT_EQ(terminal.uploads[1].flags, 1u << 3);
}

TEST_F(DiagPageTest, SystemDataValuesByFormat) {
  riotest::Spit(Path("QJV/QJV_GB.INI"),
                "[System]\nText=T\n[ParamC1]\nText=Bits\nFormat=64\nPrmText=1\n[ParamC2]\nFormat=7\n"
                "[ParamC3]\nFormat=32\nPrmText=3\n[ParamS3]\nRange=0 6-0\n[ParamC4]\nFormat=32\nPrmText=3\n"
                "[PrmText1]\nText(0)=A\n[PrmText3]\nText(4)=four\nText(5)=five\n[ParamC5]\nText=Count\nFormat=2\n");
  ASSERT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  doc.sysConfigLines = {{1, -1, 0, 0, 8}, {2, -1, 0, 0, 32}, {3, -1, 1, 0, 8}, {4, -1, 1, 0, 8}, {5, -1, 15, 0, 8},
                        {5, -1, 15, 0, 16}};
  doc.sysInfo[0] = 1, doc.sysInfo[1] = 5, doc.sysInfo[15] = 200;
  SystemDataPage page(doc, &terminal);
  auto rows = page.Rows();
  EXPECT_EQ(page.Value(rows[0]), "$1");  // no bit texts here
  // Format 7 is refused on this page even at 32 bits, where FormatParamValue writes an address
  // with dots.
  EXPECT_EQ(page.Value(rows[1]), "<Invalid Format>");
  // ParamS3 has the range "0 6-0", and its 6 serves as the mask: 5 & 6 is 4, hence the text for 4.
  EXPECT_EQ(page.Value(rows[2]), "four");  // 5 masked by the system parameter's range
  EXPECT_EQ(page.Value(rows[3]), "five");  // no range: no mask
  EXPECT_EQ(page.Name(rows[4]), "Count");
  EXPECT_EQ(page.Value(rows[4]), "200");
  EXPECT_EQ(page.Value(rows[5]), "");  // beyond the 16 bytes
}

TEST_F(DiagPageTest, SystemDataClearsEveryForceTable) {
  SystemDataPage page(doc, &terminal);
  ASSERT_TRUE(page.ClearForceTables());
  // Slot -1 addresses the terminal as a whole rather than one module.
  EXPECT_EQ(terminal.downloads[0].slot, -1);
  EXPECT_EQ(terminal.written, (std::vector<std::string>{"FEC"}));
}

TEST_F(DiagPageTest, SystemStatusTextAndBoxes) {
  SystemStatusPage page(doc, &terminal);
  EXPECT_EQ(page.StatusText(), "No error");
  for (int b = 0; b < 8; ++b) EXPECT_FALSE(page.BoxLit(b));
  EXPECT_EQ(page.StatusPicture(), 0);

  // Byte 0 holds one box per bit, so 0x82 lights boxes 1 and 7. Byte 1 gives the module number and
  // byte 2 the error code.
  sysDiag[0] = 0x82, sysDiag[1] = 0x10, sysDiag[2] = 5;
  ASSERT_TRUE(page.Read());
  EXPECT_EQ(terminal.uploads[0].flags, 1u << 5);
  EXPECT_EQ(doc.sysDiagnosis[0], 0x82);
  EXPECT_EQ(page.StatusText(), "5 - Short circuit (Module #16)");  // slots 16 to 31 keep bit 4
  EXPECT_TRUE(page.BoxLit(1));
  EXPECT_TRUE(page.BoxLit(7));
  EXPECT_FALSE(page.BoxLit(0));
  EXPECT_EQ(page.StatusPicture(), 2);

  // A text only the terminal knows is quoted; the two high bits are no part of the number.
  sysDiag[1] = 0xE3, sysDiag[2] = 40;
  texts[40] = "Valve stuck";
  ASSERT_TRUE(page.Read());
  // 0xE3 without its two high bits is 0x23, which is module 35.
  EXPECT_EQ(page.StatusText(), "40 - \"Valve stuck\" (Module #35)");
  sysDiag[2] = 41;
  ASSERT_TRUE(page.Read());
  EXPECT_EQ(page.StatusText(), "41 - ? (Module #35)");
}

}  // namespace
