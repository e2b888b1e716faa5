#include "remoteio/param_page.h"

#include <cstring>

#include "remoteio/module_page.h"
#include "rio_fixture.h"

namespace {

using namespace rio;

// The catalogue of one parameter per format.
class ParamCatalog : public riotest::CatalogFixture {
 protected:
  void SetUp() override {
    CatalogFixture::SetUp();
    std::filesystem::copy_file(riotest::SourceDir() + "/data/params/QJV_GB.INI", root + "/QJV/QJV_GB.INI",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  }
  // The bus node in slot 0, the parameter module in slot 1.
  CQJVModule& AddModules(CQJVKonfDoc& doc) {
    ModulePtr node = NewCatalogModule(0);
    EXPECT_TRUE(doc.AllocateIO(0, node));
    ModulePtr m = NewCatalogModule(1);
    EXPECT_TRUE(doc.AllocateIO(1, m));
    doc.SetModified(false);
    return *doc.GetModule(1);
  }
  static const ParamLine* Find(const std::vector<ParamLine>& lines, int param) {
    for (const ParamLine& l : lines)
      if (l.param == param) return &l;
    return nullptr;
  }
};

TEST(ParamBytes, FieldsReadAndWriteOnlyTheirBits) {
  std::uint8_t b[8] = {0, 0, 0x5F, 0xA1, 0, 0, 0, 0};  // bits 4-6 of byte 2 hold 5
  const ParamLine field{1, 64, 2, 4, 3};
  EXPECT_EQ(ParamValue(b, 8, field), 5u);
  ASSERT_TRUE(SetParamValue(b, 8, field, 2));
  EXPECT_EQ(b[2], 0x2F);
  EXPECT_EQ(b[3], 0xA1);
  EXPECT_EQ(ParamValue(b, 8, field), 2u);
  ASSERT_TRUE(SetParamValue(b, 8, field, 0xFF));  // cut to the width
  EXPECT_EQ(b[2], 0x7F);
  ASSERT_TRUE(SetParamValue(b, 8, {1, 64, 4, 0, 16}, 0xBEEF));
  EXPECT_EQ(b[4], 0xEF);
  EXPECT_EQ(b[5], 0xBE);
  // Places outside the bytes are not written.
  EXPECT_FALSE(SetParamValue(b, 8, {1, 64, 6, 0, 32}, 1));
  EXPECT_FALSE(SetParamValue(b, 8, {1, 64, 7, 6, 4}, 1));
  EXPECT_FALSE(SetParamValue(b, 8, {1, 64, 0, 30, 4}, 1));
  EXPECT_EQ(b[6], 0);
  EXPECT_EQ(b[7], 0);
}

TEST_F(ParamCatalog, ModuleLabelsValuesAndCellTypes) {
  CQJVKonfDoc doc;
  CQJVModule& m = AddModules(doc);
  m.params[0] = 10;                            // Gain
  m.params[2] = 0x70;                          // Mode: 7
  m.params[4] = 0x05;                          // Bits: A and C
  const std::uint8_t ip[] = {192, 168, 0, 1};  // Address, lowest byte first
  std::memcpy(m.params + 8, ip, 4);
  m.params[12] = 0xFE, m.params[13] = 0xFF;  // Offset: -2
  m.params[14] = 50;
  m.params[15] = 1;
  ParamPageModel p(doc, 1, false);
  ASSERT_TRUE(p.Load());
  const std::vector<ParamLine> lines = p.Lines();
  ASSERT_EQ(lines.size(), 8u);  // the short line is skipped
  const struct {
    const char* label;
    const char* value;
    int cell;
    ParamPlace place;
  } want[] = {
      {"Gain", "10", kCellUnsigned, ParamPlace::AfterPrevious},
      {"O3: Mode", "six", kCellCombo, ParamPlace::Outputs},  // 7 masked by 6
      {"I2: Bits", "A, C", kCellButton, ParamPlace::Inputs},
      {"Address", "192.168.0.1", kCellIp, ParamPlace::AfterPrevious},
      {"O0: Offset", "-2", kCellSigned, ParamPlace::Outputs},
      {"O1: Level", "50%", kCellPercent, ParamPlace::Outputs},
      {"Enable", "ON", kCellCombo, ParamPlace::AfterPrevious},
      {"P-17", "$0", kCellHex, ParamPlace::AfterPrevious},  // no name, no format: hexadecimal
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int cell = -1;
    EXPECT_EQ(p.Label(lines[i]), want[i].label) << i;
    EXPECT_EQ(p.ValueText(lines[i], cell), want[i].value) << i;
    EXPECT_EQ(cell, want[i].cell) << i;
    EXPECT_EQ(PlaceOf(lines[i]), want[i].place) << i;
  }
  // Only unnamed bits set: the value in hexadecimal.
  p.Working()[4] = 0x02;
  int cell = 0;
  EXPECT_EQ(p.ValueText(*Find(lines, 12), cell), "$2");
  // A place outside the bytes cannot be shown or edited.
  EXPECT_EQ(p.ValueText({99, 64, 62, 0, 32}, cell), "<Invalid Format>");
  EXPECT_EQ(cell, kCellNone);
}

TEST_F(ParamCatalog, EditsFillTheEditorAndWriteTheWorkingBytes) {
  CQJVKonfDoc doc;
  CQJVModule& m = AddModules(doc);
  m.params[0] = 10;
  m.params[2] = 0x70;
  ParamPageModel p(doc, 1, false);
  ASSERT_TRUE(p.Load());
  const std::vector<ParamLine> lines = p.Lines();

  // The 3-bit list offers 0 and the values sharing a bit with the mask 6, not 1.
  CellValues v;
  ASSERT_TRUE(p.BeginEdit(*Find(lines, 11), kCellCombo, v));
  std::vector<std::string> texts;
  for (const CellEntry& e : v.entries) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"zero", "two", "three", "four", "five", "six", "seven"}));
  EXPECT_EQ(v.entries[static_cast<std::size_t>(v.listIndex)].text, "six");
  v.listIndex = 1;  // two
  ASSERT_TRUE(p.EndEdit(*Find(lines, 11), kCellCombo, v));
  EXPECT_EQ(p.Working()[2], 0x20);
  EXPECT_TRUE(p.changed);
  EXPECT_EQ(m.params[2], 0x70);  // the document waits for the apply

  // The range gives the bounds; without one, the width does.
  CellValues g;
  ASSERT_TRUE(p.BeginEdit(*Find(lines, 10), kCellUnsigned, g));
  EXPECT_EQ(g.unsignedValue, 10u);
  EXPECT_EQ(g.unsignedMin, 0u);
  EXPECT_EQ(g.unsignedMax, 100u);
  CellValues s;
  ASSERT_TRUE(p.BeginEdit(*Find(lines, 14), kCellSigned, s));
  EXPECT_EQ(s.signedMin, -100);
  EXPECT_EQ(s.signedMax, 100);
  s.signedValue = -7;
  ASSERT_TRUE(p.EndEdit(*Find(lines, 14), kCellSigned, s));
  EXPECT_EQ(p.Working()[12], 0xF9);
  EXPECT_EQ(p.Working()[13], 0xFF);
  CellValues h;
  ASSERT_TRUE(p.BeginEdit(*Find(lines, 17), kCellHex, h));
  EXPECT_EQ(h.unsignedMax, 255u);

  // The address edits as its dotted text and is stored lowest byte first.
  CellValues a;
  a.ip = 0x0A000102;  // 10.0.1.2
  ASSERT_TRUE(p.EndEdit(*Find(lines, 13), kCellIp, a));
  EXPECT_EQ(p.Working()[8], 10);
  EXPECT_EQ(p.Working()[11], 2);
  ASSERT_TRUE(p.BeginEdit(*Find(lines, 13), kCellIp, a));
  EXPECT_EQ(a.ip, 0x0A000102u);

  // ON/OFF lists its texts.
  CellValues e;
  ASSERT_TRUE(p.BeginEdit(*Find(lines, 16), kCellCombo, e));
  ASSERT_EQ(e.entries.size(), 2u);
  EXPECT_EQ(e.entries[1].text, "ON");

  // Offline the apply hands the bytes to the module; "Defaults" takes the catalogue's.
  p.ApplyOffline();
  EXPECT_EQ(m.params[2], 0x20);
  EXPECT_TRUE(doc.IsModified());
  p.Defaults();
  EXPECT_EQ(p.Working()[0], 0x0a);
  EXPECT_EQ(p.Working()[2], 0x50);
  EXPECT_EQ(p.Working()[8], 0);
}

TEST_F(ParamCatalog, OnlineLinesNamesOnceAndDefaultsFromTheRanges) {
  CQJVKonfDoc doc;
  CQJVModule& m = AddModules(doc);
  doc.SetOnline(true);
  m.terminalParamLines = {{10, 64, 0, 0, 8}, {11, 3, 2, 4, 3}, {14, 0, 12, 0, 16}, {77, 130, 20, 0, 8}};
  ParamPageModel p(doc, 1, true);
  ASSERT_TRUE(p.Load());
  const std::vector<ParamLine> lines = p.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(p.DefaultBytesForTesting()[0], 10);    // Gain's range default
  EXPECT_EQ(p.DefaultBytesForTesting()[2], 0x00);  // Mode: 0 masked
  EXPECT_EQ(p.DefaultBytesForTesting()[12], 0xFB); // Offset: -5
  EXPECT_EQ(p.DefaultBytesForTesting()[13], 0xFF);
  int asked = 0;
  auto ask = [&](int param) {
    ++asked;
    EXPECT_EQ(param, 77);
    return std::string();
  };
  EXPECT_EQ(p.Label(lines[3], ask), "I2: P-77");
  EXPECT_EQ(p.Label(lines[3], ask), "I2: P-77");
  EXPECT_EQ(asked, 1);  // a name the terminal lacks is not asked again
  EXPECT_EQ(p.Label(lines[0], ask), "Gain");
  EXPECT_EQ(asked, 1);
  p.Defaults();
  EXPECT_EQ(p.Working()[12], 0xFB);
}

TEST_F(ParamCatalog, SystemParametersOfTheMasterOrTheCatalogue) {
  CQJVKonfDoc doc;
  ParamPageModel fromSystem(doc, -1, false, -1);
  ASSERT_TRUE(fromSystem.Load());
  const std::vector<ParamLine> lines = fromSystem.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(fromSystem.Label(lines[0]), "Baud");
  EXPECT_EQ(fromSystem.Label(lines[1]), "Flags");
  ParamPageModel fromMaster(doc, -1, false, 0);
  const std::vector<ParamLine> master = fromMaster.Lines();
  ASSERT_EQ(master.size(), 1u);
  EXPECT_EQ(master[0].byteOffset, 2);
  fromSystem.Defaults();
  EXPECT_EQ(fromSystem.Working()[0], 3);
  EXPECT_EQ(fromSystem.Working()[1], 0x20);
  fromSystem.ApplyOffline();
  EXPECT_EQ(doc.sysParams[0], 3);
  // Online the terminal's lines count; a line past the 8 bytes is not shown.
  doc.SetOnline(true);
  doc.sysParamLines = {{1, -1, 0, 0, 8}, {5, -1, 7, 0, 16}};
  ParamPageModel online(doc, -1, true);
  ASSERT_TRUE(online.Load());
  const std::vector<ParamLine> ol = online.Lines();
  ASSERT_EQ(ol.size(), 2u);
  int cell = 0;
  EXPECT_EQ(online.ValueText(ol[1], cell), "<Invalid Format>");
  EXPECT_EQ(online.Label(ol[1]), "S-5");

  // The bit-code list of the system's flags: bits 0 and 2 have texts.
  const std::vector<BitRow> rows = BitcodeRows(lines[1], 0x5, -1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].text, "Z");
  EXPECT_TRUE(rows[0].checked && rows[1].checked);
}

TEST_F(ParamCatalog, BitcodeRowsKeepTheBitsWithoutText) {
  // Bits: texts for 0 and 2, "#" for 1.
  const ParamLine bits{12, 130, 4, 0, 8};
  std::vector<BitRow> rows = BitcodeRows(bits, 0xFF, 1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "A");
  EXPECT_EQ(rows[1].bit, 2);
  EXPECT_EQ(BitcodeCaption(bits), "I2: Bits");
  EXPECT_EQ(BitcodeCaption({10, 64, 0, 0, 8}), "Gain");
  EXPECT_EQ(BitcodeCaption({12, 5, 0, 0, 8}), "O5: Bits");
  rows[1].checked = false;
  EXPECT_EQ(ApplyBitRows(0xFF, rows), 0xFBu);  // only bit 2 cleared
  rows[0].checked = false;
  rows[1].checked = true;
  EXPECT_EQ(ApplyBitRows(0x02, rows), 0x06u);  // the unnamed bit 1 stays
}

TEST_F(ParamCatalog, ModulePageStartsCommentAndVariants) {
  CQJVKonfDoc doc;
  CQJVModule& m = AddModules(doc);
  ModulePageModel page(doc, 1, false);
  ASSERT_TRUE(page.Load());
  EXPECT_EQ(page.TypeText(), "PM-8 - Parameter module");
  EXPECT_EQ(page.VariantNames(), (std::vector<std::string>{"Standard", "wide"}));
  EXPECT_EQ(page.DataText(), "Module code: \t30\r\nInputs: \t2x 8 Bit\r\nOutputs: \t4x 8 Bit\r\n");
  const int iw = m.iwStart;
  ASSERT_TRUE(page.HasIW());
  EXPECT_EQ(page.IWText(), std::to_string(iw));

  // The node's own range collides; this module's own never does.
  const CQJVModule& node = *doc.GetModule(0);
  const struct {
    std::string iw, comment;
    std::optional<std::string> refusal;
  } cases[] = {
      {std::to_string(node.iwStart), "", "Collision with module #0 in the IW range."},
      {"256", "", "Please enter an integer between 0 and 255."},
      {"x", "", "Please enter an integer."},
      {std::to_string(iw), std::string(32, 'c'), "Please enter no more than 31 characters."},
      {"5", std::string(31, 'c'), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page.Save(c.iw, page.OWText(), c.comment), c.refusal) << c.iw;
    if (c.refusal) {
      EXPECT_EQ(page.iwStart, iw);
    }
  }
  EXPECT_EQ(page.iwStart, 5);
  EXPECT_EQ(m.iwStart, iw);  // not before the apply
  page.Apply();              // not changed: nothing
  EXPECT_EQ(m.iwStart, iw);
  page.changed = true;
  page.Apply();
  EXPECT_EQ(m.iwStart, 5);
  EXPECT_EQ(m.comment, std::string(31, 'c'));
  EXPECT_TRUE(doc.IsModified());

  // The same variant does nothing; another rebuilds the module in its slot.
  m.Output(0)->idleValue = 9;
  m.variant = 1;
  EXPECT_FALSE(page.ChangeVariant(0));
  ASSERT_TRUE(page.ChangeVariant(1));
  const CQJVModule& wide = *doc.GetModule(1);
  EXPECT_EQ(wide.variant, 2);
  EXPECT_EQ(wide.inputs, 4);
  EXPECT_EQ(wide.inputWidth, 16);
  EXPECT_EQ(wide.iwWords, 4);
  EXPECT_EQ(wide.outputs, 2);
  EXPECT_EQ(wide.Output(0)->idleValue, 0);  // the channel settings start over
  EXPECT_EQ(page.VariantEntry(), 1);

  // A module without inputs shows "-" and has no IW start.
  ModulePtr out = NewCatalogModule(2);
  ASSERT_TRUE(doc.AllocateIO(2, out));
  ModulePageModel outputs(doc, 2, false);
  ASSERT_TRUE(outputs.Load());
  EXPECT_FALSE(outputs.HasIW());
  EXPECT_EQ(outputs.IWText(), "-");
  EXPECT_EQ(outputs.iwStart, -1);
  EXPECT_NE(outputs.DataText().find("Inputs: \tnone\r\n"), std::string::npos);
  EXPECT_FALSE(ModulePageModel(doc, 7, false).Load());
}

TEST_F(ParamCatalog, AVariantWithoutRoomLeavesTheModuleAsItWas) {
  // The IW area full but for the module's one word at 255.
  CQJVKonfDoc doc;
  for (int k = 0; k < 4; ++k) {
    ModulePtr big = NewModuleByCode(130, k < 3 ? 64 : 63, 16, 0, 0);
    ASSERT_TRUE(big);
    big->iwStart = 64 * k;
    doc.SetModule(k, std::move(big));
  }
  ModulePtr pm = NewCatalogModule(1);
  pm->iwStart = 255, pm->owStart = 0, pm->variant = 1;
  doc.SetModule(4, std::move(pm));
  ModulePageModel page(doc, 4, false);
  ASSERT_TRUE(page.Load());
  EXPECT_FALSE(page.ChangeVariant(1));
  EXPECT_EQ(boxes, (std::vector<std::string>{"Cannot insert module, no free IW available."}));
  const CQJVModule* m = doc.GetModule(4);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->variant, 1);
  EXPECT_EQ(m->inputs, 2);
  EXPECT_EQ(m->iwStart, 255);
}

TEST_F(ParamCatalog, ModulePageOnlineShowsTheTerminalsTexts) {
  CQJVKonfDoc doc;
  ModulePtr m = NewModuleByCode(99, 1, 8, 0, 0);
  m->terminalType = "XT";
  m->terminalDescription = "Unknown";
  m->serial = 0xAB12;
  m->revision = 3;
  doc.SetModule(4, std::move(m));
  doc.SetOnline(true);
  ModulePageModel page(doc, 4, true);
  ASSERT_TRUE(page.Load());
  EXPECT_EQ(page.TypeText(), "XT - Unknown");
  EXPECT_EQ(page.DataText(),
            "Module code: \t99\r\nInputs: \t1x 8 Bit\r\nOutputs: \tnone\r\nSerial number: \tAB12\r\nRevision: \t3\r\n");
  EXPECT_FALSE(page.ChangeVariant(0));
}

}  // namespace
