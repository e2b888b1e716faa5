#include <cstring>

#include "file_damage.h"
#include "remoteio/catalog.h"
#include "remoteio/module.h"
#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using CatalogTest = CatalogFixture;

TEST_F(CatalogTest, SystemAndCatalogKeys) {
  EXPECT_EQ(GetCatalogTitle(), "Test terminal");
  EXPECT_EQ(GetCatalogModuleCount(), 7);
  auto c = GetCatalogClass(2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->lowest, 128);
  EXPECT_EQ(c->highest, 255);
  EXPECT_EQ(c->name, "Bus nodes and analog");
  EXPECT_FALSE(GetCatalogClass(3));
  EXPECT_FALSE(GetCatalogClass(10));
  EXPECT_EQ(GetCatalogGrid(), std::make_pair(12, 4));
  EXPECT_EQ(GetCatalogAnchor(), std::make_pair(3, 5));
  EXPECT_EQ(GetCatalogBitmap(), Path("QJV/body.BMP"));
}

TEST_F(CatalogTest, ModuleKeys) {
  EXPECT_EQ(FindCatalogModule(208), 0);
  EXPECT_EQ(FindCatalogModule(130), 5);
  EXPECT_EQ(FindCatalogModule(999), -1);
  EXPECT_EQ(GetModuleName(0), "BN-208 - Bus node");
  EXPECT_EQ(GetModuleName(3), "Pneumatic interface");  // no Type: no " - "
  EXPECT_EQ(GetModuleName(-1), "");
  EXPECT_EQ(GetModuleCode(6), -1);
  EXPECT_EQ(GetModuleClass(6), -1);
  EXPECT_EQ(GetModuleClass(1), 10);
  EXPECT_EQ(GetModuleBitmap(1, 2), Path("QJV/di16.BMP"));
  EXPECT_EQ(GetModuleBitmap(1, 1), Path("QJV/di8.BMP"));
  EXPECT_EQ(GetModuleBitmap(3, 0), "");
  EXPECT_EQ(GetModuleAnchor(0), std::make_pair(1, 2));
  EXPECT_EQ(GetParamByteCount(0), 4);
  EXPECT_EQ(GetParamByteCount(1), 64);  // absent
  EXPECT_EQ(GetParamByteCount(-1), 64);
}

TEST_F(CatalogTest, VariantsAndMatching) {
  Variant v = GetVariant(1, 2);
  EXPECT_EQ(v.name, "16 inputs");
  EXPECT_EQ(v.inputs, 16);
  EXPECT_EQ(v.inputWidth, 1);
  EXPECT_EQ(GetVariantName(0, 0), "-");
  EXPECT_EQ(GetVariant(2, 1).name, "");  // empty value
  // A match by geometry, no match (variant 0), and a code the catalogue lacks (variant kept).
  struct Case {
    int code, in, inw, out, outw, before, index, variant;
  } cases[] = {
      {10, 16, 1, 0, 0, 0, 1, 2},
      {10, 8, 1, 0, 0, 0, 1, 1},
      {10, 4, 1, 0, 0, 3, 1, 0},
      {20, 0, 0, 16, 1, 5, 2, 0},  // variant 1 has an empty name
      {777, 1, 1, 1, 1, 4, -1, 4},
  };
  for (const Case& c : cases) {
    CQJVModule m;
    m.code = c.code;
    m.inputs = c.in;
    m.inputWidth = c.inw;
    m.outputs = c.out;
    m.outputWidth = c.outw;
    m.variant = c.before;
    EXPECT_EQ(MatchCatalogModule(m), c.index) << c.code;
    EXPECT_EQ(m.catIndex, c.index);
    EXPECT_EQ(m.variant, c.variant) << c.code << " " << c.in;
  }
}

TEST_F(CatalogTest, HexByteLists) {
  std::uint8_t sys[8], trace[8], params[64];
  GetSysParamDefaults(sys);
  GetTraceDefaults(trace);
  const std::uint8_t sysWant[8] = {0x10, 0x20};
  const std::uint8_t traceWant[8] = {0xff};
  EXPECT_EQ(std::memcmp(sys, sysWant, 8), 0);
  EXPECT_EQ(std::memcmp(trace, traceWant, 8), 0);
  ASSERT_TRUE(GetParamDefaults(1, params));
  EXPECT_EQ(params[0], 0x0a);
  EXPECT_EQ(params[2], 0x05);
  EXPECT_EQ(params[3], 0);
  std::memset(params, 7, sizeof params);
  GetParamDefaults(-1, params);
  EXPECT_EQ(params[0], 0);
  EXPECT_EQ(params[63], 0);
  // A token that is no number ends the list; more bytes than room are dropped.
  std::uint8_t b[4];
  ParseHexBytes(b, 4, "1 2 zz 4");
  const std::uint8_t want1[4] = {1, 2, 0, 0};
  EXPECT_EQ(std::memcmp(b, want1, 4), 0);
  ParseHexBytes(b, 4, "a b c d e f");
  const std::uint8_t want2[4] = {0xa, 0xb, 0xc, 0xd};
  EXPECT_EQ(std::memcmp(b, want2, 4), 0);
}

TEST_F(CatalogTest, ParameterLines) {
  auto sys = ParseSysParamLine(GetSysParamLine(-1, 2));
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->param, 2);
  EXPECT_EQ(sys->channel, 64);
  EXPECT_EQ(sys->bitOffset, 4);
  EXPECT_EQ(sys->width, 3);
  auto nodeSys = ParseSysParamLine(GetSysParamLine(0, 1));
  ASSERT_TRUE(nodeSys);
  EXPECT_EQ(nodeSys->byteOffset, 2);
  auto mod = ParseModuleParamLine(GetModuleParamLine(1, 2));
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->channel, 128);
  EXPECT_FALSE(ParseModuleParamLine(GetModuleParamLine(1, 4)));
  EXPECT_FALSE(ParseModuleParamLine("1, 2, 3, 4"));
  auto trace = ParseSysParamLine(GetTraceLine(1));
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->width, 8);
  EXPECT_FALSE(ParseSysParamLine(GetTraceLine(2)));
  EXPECT_EQ(ChannelLabel(5), "O5");
  EXPECT_EQ(ChannelLabel(64), "");
  EXPECT_EQ(ChannelLabel(130), "I2");
}

TEST_F(CatalogTest, ParameterSectionsAndDefaults) {
  EXPECT_EQ(GetParamName(ParamKind::Module, 1), "Filter");
  EXPECT_EQ(GetParamName(ParamKind::Module, 9), "");
  EXPECT_EQ(GetParamName(ParamKind::System, 1), "Baud");
  EXPECT_EQ(GetParamName(ParamKind::System, 4), "ParamS4");
  EXPECT_EQ(GetParamName(ParamKind::Data, 1), "ParamC1");
  EXPECT_EQ(GetParamName(ParamKind::Trace, 3), "T-3");
  EXPECT_EQ(GetParamFormat(ParamKind::Module, 1), 32);
  EXPECT_EQ(GetParamFormat(ParamKind::Trace, 1), -1);
  auto r = ParseRange(GetParamRange(ParamKind::Module, 1), true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->def, 1);
  EXPECT_EQ(r->min, 0);
  EXPECT_EQ(r->max, 3);
  auto u = ParseRange("5 0-4294967295", false);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->max, 4294967295LL);
  EXPECT_FALSE(ParseRange("5", true));
  EXPECT_EQ(GetErrorText(5), "Short circuit");
  EXPECT_EQ(GetErrorText(6), "");
}

TEST_F(CatalogTest, ValueFormats) {
  struct Case {
    int param, format;
    std::uint32_t value;
    int width;
    const char* want;
  } cases[] = {
      {0, 1, 0xFF, 8, "-1"},
      {0, 1, 0xFFFF, 16, "-1"},
      {0, 1, 5, 3, "<Invalid Format>"},
      {0, 2, 0xFFFFFFFF, 32, "4294967295"},
      {0, 4, 255, 8, "$ff"},
      {0, 0, 255, 8, "$ff"},
      {0, -1, 16, 8, "$10"},
      {0, 7, 0x0100A8C0, 32, "192.168.0.1"},
      {0, 8, 50, 8, "50%"},
      {0, 16, 3, 8, "ON"},
      {0, 16, 0, 8, "OFF"},
      {1, 32, 1, 8, "3 ms"},
      {1, 32, 2, 8, "-2-"},
      {2, 64, 0b111, 3, "A, C"},   // bit 1 is "#"
      {2, 64, 0b010, 3, "$2"},     // no text applies
      {2, 64, 0b1000, 3, "$8"},    // above the width: no text, yet not 0
      {2, 64, 0, 3, ""},
      {0, 3, 1, 8, "<Invalid Format>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatParamValue(ParamKind::Module, c.param, c.format, c.value, c.width), c.want)
        << c.format << " " << c.value;
}

TEST_F(CatalogTest, ValueOfAField) {
  const std::uint8_t bytes[6] = {0x34, 0x12, 0xF0, 0x80, 0x01, 0x02};
  struct Case {
    int byteOff, bitOff, width;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {0, 7, 16, 0x1234},  // the bit offset does not count for whole widths
      {0, 0, 8, 0x34},
      {2, 0, 32, 0x020180F0},
      {0, 4, 4, 0x3},
      {1, 4, 12, 0x0F01},
      {3, 0, 32, std::nullopt},  // past the end
      {5, 0, 16, std::nullopt},  // a word past the end
      {5, 4, 6, std::nullopt},   // a field past the end
      {0, 30, 4, std::nullopt},  // beyond the 32-bit word
  };
  for (const Case& c : cases) {
    ParamLine l{1, 64, c.byteOff, c.bitOff, c.width};
    EXPECT_EQ(ParamValue(bytes, 6, l), c.want) << c.byteOff << " " << c.bitOff << " " << c.width;
  }
  ParamLine tail{1, 64, 4, 0, 12};  // a field needs only the bytes it covers
  EXPECT_EQ(ParamValue(bytes, 6, tail), 0x201u);
}

TEST_F(CatalogTest, SystemMenu) {
  EXPECT_TRUE(MenuOffersFailSafe(GetModuleSysMenu(0)));
  EXPECT_TRUE(MenuOffersIdle(GetModuleSysMenu(0)));
  EXPECT_FALSE(MenuOffersFailSafe("|D|FO|I"));
  EXPECT_FALSE(MenuOffersIdle("|D|I|P"));
  EXPECT_TRUE(MenuOffersFailSafe(";F"));
  EXPECT_FALSE(MenuOffersIdle(""));
}

TEST_F(CatalogTest, LanguageFallbackAndMissingFile) {
  // The German file has no title: every lookup goes to GB.
  EXPECT_TRUE(InitQJVCatalog(root, "QJV", "D"));
  EXPECT_EQ(FindCatalogModule(208), 0);
  EXPECT_EQ(FindCatalogModule(999), -1);
  // A language word that is no plain word never leaves the folder.
  EXPECT_TRUE(InitQJVCatalog(root, "QJV", "../../etc/x"));
  EXPECT_EQ(LanguageFilePath(), Path("QJV/QJV_GB.INI"));
  // No catalogue at all: 100 sections scanned, no code found, only defaults.
  EXPECT_FALSE(InitQJVCatalog(root + "/none", "QJV", "GB"));
  EXPECT_EQ(GetCatalogModuleCount(), 100);
  EXPECT_EQ(FindCatalogModule(208), -1);
  std::uint8_t sys[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  GetSysParamDefaults(sys);
  EXPECT_EQ(sys[0], 0);
}

// A catalogue that is there and cannot be read, or holds no settings text, is said with the file
// and why (the program tells it once at start); a missing one is no fault.
TEST_F(CatalogTest, ACatalogueThereButUnreadableIsSaid) {
  const std::string gb = Path("QJV/QJV_GB.INI");
  EXPECT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  EXPECT_EQ(CatalogProblem(), "");
  {
    zvktest::FileDamage d(zvktest::Damage::kMode000, gb);
    EXPECT_FALSE(InitQJVCatalog(root, "QJV", "GB"));
    EXPECT_EQ(CatalogProblem(), "'" + gb + "' cannot be read: Permission denied");
  }
  {
    zvktest::FileDamage d(zvktest::Damage::kGarbage, gb);
    InitQJVCatalog(root, "QJV", "D");
    EXPECT_EQ(CatalogProblem(), "'" + gb + "' holds bytes that are not settings text");
    zvktest::WriteBytes(gb, d.Before());
  }
  EXPECT_FALSE(InitQJVCatalog(root + "/none", "QJV", "GB"));
  EXPECT_EQ(CatalogProblem(), "");
  EXPECT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  EXPECT_EQ(CatalogProblem(), "");
}

TEST_F(CatalogTest, LearnedTexts) {
  // Texts of the terminal fill what the language file lacks, and never override it.
  EXPECT_TRUE(LearnParamText(9, "Delay"));
  EXPECT_TRUE(LearnParamText(1, "Other"));
  EXPECT_TRUE(LearnParamFormat(9, "32"));
  EXPECT_TRUE(LearnParamRange(9, "0 0-9"));
  EXPECT_TRUE(LearnParamValueText(9, 3, "30 ms"));
  EXPECT_TRUE(LearnErrorText(7, "Wire break\r\n[ErrorCodes]\r\nText(5)=x"));
  EXPECT_EQ(GetParamName(ParamKind::Module, 9), "Delay");
  EXPECT_EQ(GetParamName(ParamKind::Module, 1), "Filter");
  EXPECT_EQ(GetParamFormat(ParamKind::Module, 9), 32);
  EXPECT_EQ(GetParamRange(ParamKind::Module, 9), "0 0-9");
  EXPECT_EQ(FormatParamValue(ParamKind::Module, 9, 32, 3, 8), "30 ms");
  // A reply cannot plant lines of its own.
  EXPECT_EQ(GetErrorText(7), "Wire break[ErrorCodes]Text(5)=x");
  EXPECT_EQ(GetErrorText(5), "Short circuit");
  // Learned texts never reach system parameters.
  EXPECT_EQ(GetParamName(ParamKind::System, 9), "ParamS9");
  // Python's reader sees the same file.
  std::string out;
  riotest::Shell(riotest::Python() + " -c " +
                     riotest::Quote("import configparser,sys\nc=configparser.RawConfigParser(strict=False)\n"
                                    "c.optionxform=str\nc.read(sys.argv[1])\n"
                                    "print(c['Param9']['PrmText'], c['PrmText9']['Text(3)'])") +
                     " " + riotest::Quote(LearnedTextsPathForTesting()),
                 &out);
  EXPECT_EQ(out, "9 30 ms\n");
  DeleteLearnedTexts();
  EXPECT_EQ(GetParamName(ParamKind::Module, 9), "");
  EXPECT_EQ(GetErrorText(7), "");
}

}  // namespace
