/*
 * Checks reading, rendering and drawing of device-independent bitmaps, from single rules up to
 * whole picture files. Most input comes from a small writer that lays out a .bmp image in memory;
 * a test changes one of its fields, turns it into bytes and parses these into a header, a colour
 * table and bits. The rule tests call the size, colour and palette functions directly, the read
 * tests compare rendered pixels, and the fixture tests go through files in a temporary directory.
 * Pixel expectations depend on rows being stored bottom-up and padded to four bytes.
 */
#include "platui/dib.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <functional>
#include <random>
#include <gtest/gtest.h>
#include <set>

#include "../tempdir.h"
#include "test_app.h"

namespace {

using platui::BitmapInfoHeader;
using platui::DibData;
using platui::RgbQuad;

// Stores the low byte first whatever the byte order of the machine: 0x1234 becomes 34 12. The
// string must already reach past at + 1, as nothing is appended.
void Put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so 0x11223344 is stored as 44 33 22 11.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

// A .bmp file image written field by field, so each test can damage one field.
struct Bmp {
  // headerSize is only the value written into its field. The header written by Bytes() takes 40
  // bytes whatever it says.
  std::int32_t width = 2, height = 2;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0, clrUsed = 0, headerSize = 40;
  std::vector<RgbQuad> table;
  std::string pixels;  // bottom-up rows as stored
  long fileSizeField = -1;  // -1: the real size
  long offBitsField = -1;   // -1: right after the table

  // Starts with 54 zero bytes for both headers, so fields not set here, such as the image size,
  // read as 0. The bits offset and the file size are written last, since they are known only after
  // table and pixels are appended. For the plain 2 x 2 picture they are 54 and 70.
  std::string Bytes() const {
    std::string s(14 + 40, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 14, headerSize);
    // The cast keeps the bit pattern, so a negative width or height reaches the parser as the same
    // signed value.
    Put32(s, 18, static_cast<std::uint32_t>(width));
    Put32(s, 22, static_cast<std::uint32_t>(height));
    Put16(s, 26, 1);
    Put16(s, 28, bits);
    Put32(s, 30, compression);
    Put32(s, 46, clrUsed);
    // Entries are stored as blue, green, red, reserved. The bit field tests use the same order to
    // write masks.
    for (const RgbQuad& q : table) s += std::string{static_cast<char>(q.blue), static_cast<char>(q.green),
                                                    static_cast<char>(q.red), static_cast<char>(q.reserved)};
    const std::size_t off = s.size();
    s += pixels;
    Put32(s, 10, offBitsField >= 0 ? static_cast<std::uint32_t>(offBitsField) : static_cast<std::uint32_t>(off));
    Put32(s, 2, fileSizeField >= 0 ? static_cast<std::uint32_t>(fileSizeField) : static_cast<std::uint32_t>(s.size()));
    return s;
  }
};

// 2 x 2, 24 bits: bottom row red, green; top row blue, white (rows padded to 8 bytes).
Bmp Rgb24() {
  Bmp b;
  // The lengths are given because the rows contain zero bytes, at which a plain C string would
  // end. Two pixels take 6 bytes and 2 more fill the row up to 8.
  b.pixels = std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) + std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);
  return b;
}

// The directory is a member, so each test gets one of its own. The application is set up once,
// before the first test, because pictures and painters are used in them.
class DibTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureTestApp(); }
  TempDir dir_;
};

// With no used count the table has 2, 16 or 256 entries for 1, 4 or 8 bits. A used count replaces
// that but is capped, so 300 at 8 bits gives 256. At 24 bits it is ignored, and bit fields mean
// three masks unless the count says otherwise.
TEST(DibRules, ColorCountByBitCountCompressionAndUsedColours) {
  struct Case {
    std::uint16_t bits;
    std::uint32_t compression, clrUsed;
    int count;
  } cases[] = {
      {1, 0, 0, 2},    {4, 0, 0, 16},  {8, 0, 0, 256}, {16, 0, 0, 0},  {16, 3, 0, 3},  {32, 3, 0, 3},
      {32, 0, 0, 0},   {24, 0, 0, 0},  {24, 0, 5, 0},  {4, 0, 5, 5},   {8, 0, 300, 256}, {1, 0, 1, 1},
      {16, 3, 2, 2},   {2, 0, 0, 0},   {8, 0, 256, 256},
  };
  for (const Case& c : cases) {
    BitmapInfoHeader h;
    h.bitCount = c.bits;
    h.compression = c.compression;
    h.clrUsed = c.clrUsed;
    EXPECT_EQ(platui::DibColorCount(h), c.count) << c.bits << " bits, compression " << c.compression << ", used "
                                                 << c.clrUsed;
  }
}

// A row is its bits rounded up to whole 32-bit units: 33 pixels of 1 bit need two units, thus 8
// bytes. The widest case takes 0x7FFFFFFF times 4 bytes, which no longer fits 32 bits.
TEST(DibRules, RowsAreAlignedToFourBytesWithoutOverflow) {
  struct Case {
    std::int64_t width;
    int bits;
    std::uint64_t bytes;
  } cases[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {9, 4, 8}, {3, 24, 12}, {4, 24, 12}, {5, 8, 8},
               {1, 32, 4}, {0x7FFFFFFF, 32, 0x1FFFFFFFCull}, {0, 24, 0}};
  for (const Case& c : cases) EXPECT_EQ(platui::DibRowBytes(c.width, c.bits), c.bytes) << c.width << "x" << c.bits;
  BitmapInfoHeader h;
  h.width = 3;
  h.height = 5;
  h.bitCount = 24;
  // Three pixels of 24 bits are 9 bytes, padded to 12, and five such rows make 60.
  EXPECT_EQ(platui::DibImageSize(h), 60u);
  // An image size that is not zero is returned as it stands, even if it does not match the
  // dimensions.
  h.sizeImage = 7;
  EXPECT_EQ(platui::DibImageSize(h), 7u);
}

TEST(DibRules, DefaultPaletteLayout) {
  const auto& t = platui::DefaultColors256();
  EXPECT_EQ(t[0], platui::Rgb(0, 0, 0));
  EXPECT_EQ(t[7], platui::Rgb(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(t[255], platui::Rgb(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(t[251], platui::Rgb(0xFF, 0xFF, 0x00));
  // The cube: six levels, red slowest and blue fastest, without the three static colours.
  const std::set<int> levels = {0x00, 0x2C, 0x56, 0x87, 0xC0, 0xFF};
  EXPECT_EQ(t[10], platui::Rgb(0, 0, 0x2C));
  EXPECT_EQ(t[222], platui::Rgb(0xFF, 0xFF, 0xFF));
  // A set, so that a repeated colour would lower the count. Six levels in three channels give 216
  // colours; without the three static ones 213 are left, just the indices 10 to 222.
  std::set<std::uint32_t> cube;
  for (int i = 10; i <= 222; ++i) {
    const RgbQuad& q = t[static_cast<std::size_t>(i)];
    EXPECT_TRUE(levels.count(q.red) && levels.count(q.green) && levels.count(q.blue)) << i;
    cube.insert(static_cast<std::uint32_t>(q.red << 16 | q.green << 8 | q.blue));
  }
  EXPECT_EQ(cube.size(), 213u);
  EXPECT_FALSE(cube.count(0));
  EXPECT_FALSE(cube.count(0xC0C0C0));
  EXPECT_FALSE(cube.count(0xFFFF00));
  // The grey ramp rises from 0x11 to 0xFF.
  EXPECT_EQ(t[223], platui::Rgb(0x11, 0x11, 0x11));
  EXPECT_EQ(t[245], platui::Rgb(0xFF, 0xFF, 0xFF));
  for (int i = 224; i <= 245; ++i) {
    const RgbQuad& q = t[static_cast<std::size_t>(i)];
    EXPECT_GT(q.red, t[static_cast<std::size_t>(i - 1)].red) << i;
    EXPECT_TRUE(q.red == q.green && q.green == q.blue) << i;
  }

  struct Case {
    int colours;
    std::size_t size;
  } sizes[] = {{0, 256}, {1, 2}, {2, 2}, {3, 16}, {5, 16}, {16, 16}, {17, 256}, {256, 256}, {300, 256}};
  // The number of colours is rounded up to a palette of 2, 16 or 256 entries. Zero, as for true
  // colour, and anything above 256 give the full one.
  for (const Case& c : sizes) EXPECT_EQ(platui::DefaultPalette(c.colours).size(), c.size) << c.colours;
  const auto p16 = platui::DefaultPalette(16);
  EXPECT_EQ(p16[7], t[7]);
  // The small palette joins the first eight and the last eight of the 256 entries, so index 8 is
  // entry 248. With two colours only the first and the last entry remain.
  EXPECT_EQ(p16[8], t[248]);
  EXPECT_EQ(p16[15], t[255]);
  const auto p2 = platui::DefaultPalette(2);
  EXPECT_EQ(p2[0], t[0]);
  EXPECT_EQ(p2[1], t[255]);
}

TEST(DibRules, LoadFlagMapsTheThreeGreysToTheSystemColours) {
  const RgbQuad shadow = platui::Rgb(1, 1, 1), face = platui::Rgb(2, 2, 2), light = platui::Rgb(3, 3, 3);
  std::vector<RgbQuad> t = {platui::Rgb(0x80, 0x80, 0x80), platui::Rgb(0xC0, 0xC0, 0xC0),
                            platui::Rgb(0xDF, 0xDF, 0xDF), platui::Rgb(0xC0, 0xC0, 0xC1),
                            RgbQuad{0xC0, 0xC0, 0xC0, 0x55}, platui::Rgb(0xFF, 0xFF, 0xFF)};
  // Only exact matches are replaced: 0xC0, 0xC0, 0xC1 stays as it is. The reserved byte does not
  // count, so the grey carrying 0x55 there still becomes the face colour.
  platui::Map3DColors(t, shadow, face, light);
  const std::vector<RgbQuad> want = {shadow, face, light, platui::Rgb(0xC0, 0xC0, 0xC1), face,
                                     platui::Rgb(0xFF, 0xFF, 0xFF)};
  EXPECT_EQ(t, want);
}

TEST(DibRead, TwentyFourBitsHaveNoTableAndGetTheDefaultPalette) {
  DibData d;
  ASSERT_TRUE(platui::ParseBmp(Rgb24().Bytes(), d));
  EXPECT_TRUE(d.colors.empty());
  // The file leaves this field 0; the parser fills in two rows of 8 bytes.
  EXPECT_EQ(d.header.sizeImage, 16u);
  EXPECT_EQ(platui::DibPalette(d.header, d.colors).size(), 256u);
  const QImage img = platui::RenderDib(d);
  ASSERT_EQ(img.size(), QSize(2, 2));
  // Bottom-up rows: the first stored row is the bottom one.
  EXPECT_EQ(img.pixel(0, 1), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(1, 1), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(1, 0), qRgb(255, 255, 255));
}

TEST(DibRead, FourBitsWithFiveUsedColoursReadFiveEntries) {
  Bmp b;
  b.width = 4;
  b.height = 1;
  b.bits = 4;
  b.clrUsed = 5;
  b.table = {platui::Rgb(1, 1, 1), platui::Rgb(2, 2, 2), platui::Rgb(3, 3, 3), platui::Rgb(4, 4, 4),
             platui::Rgb(0x40, 0x50, 0x60)};
  // The high half of a byte is the left pixel, so 04 21 gives the entries 0, 4, 2, 1. Four pixels
  // need 2 bytes and the row is padded to 4.
  b.pixels = std::string("\x04\x21\x00\x00", 4);
  DibData d;
  ASSERT_TRUE(platui::ParseBmp(b.Bytes(), d));
  ASSERT_EQ(d.colors.size(), 5u);
  EXPECT_EQ(d.colors[4], platui::Rgb(0x40, 0x50, 0x60));
  EXPECT_EQ(platui::DibPalette(d.header, d.colors), d.colors);
  const QImage img = platui::RenderDib(d);
  EXPECT_EQ(img.pixel(0, 0), qRgb(1, 1, 1));
  EXPECT_EQ(img.pixel(1, 0), qRgb(0x40, 0x50, 0x60));
  EXPECT_EQ(img.pixel(2, 0), qRgb(3, 3, 3));
  EXPECT_EQ(img.pixel(3, 0), qRgb(2, 2, 2));
}

TEST(DibRead, SixteenBitsWithBitFieldsReadThreeMasks) {
  Bmp b;
  b.width = 2;
  b.height = 1;
  b.bits = 16;
  b.compression = platui::kBiBitFields;
  // 5-6-5 masks, stored as colour-table entries.
  b.table = {RgbQuad{0x00, 0xF8, 0, 0}, RgbQuad{0xE0, 0x07, 0, 0}, RgbQuad{0x1F, 0x00, 0, 0}};
  // Pixels are stored low byte first: 00 F8 is 0xF800, all red bits, and E0 07 is 0x07E0, all
  // green bits.
  b.pixels = std::string("\x00\xF8\xE0\x07", 4);
  DibData d;
  ASSERT_TRUE(platui::ParseBmp(b.Bytes(), d));
  ASSERT_EQ(d.colors.size(), 3u);
  const QImage img = platui::RenderDib(d);
  EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(1, 0), qRgb(0, 255, 0));
  // Masks are no colours: the palette is the default one for three colours.
  EXPECT_EQ(platui::DibPalette(d.header, d.colors).size(), 16u);
  // Without bit fields 16 bits are 5-5-5.
  Bmp plain = b;
  plain.compression = 0;
  plain.table.clear();
  // In 5-5-5 the same two colours are 0x7C00 and 0x03E0. Read with the 5-6-5 masks they would not
  // come out as pure red and green.
  plain.pixels = std::string("\x00\x7C\xE0\x03", 4);
  ASSERT_TRUE(platui::ParseBmp(plain.Bytes(), d));
  EXPECT_EQ(platui::RenderDib(d).pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(platui::RenderDib(d).pixel(1, 0), qRgb(0, 255, 0));
}

TEST(DibRead, FileSizeFieldBoundsTheBits) {
  Bmp b = Rgb24();
  // The field allows the first row only; the second reads as 0.
  b.fileSizeField = 54 + 8;
  DibData d;
  ASSERT_TRUE(platui::ParseBmp(b.Bytes(), d));
  EXPECT_EQ(d.bits.size(), 8u);
  const QImage img = platui::RenderDib(d);
  EXPECT_EQ(img.pixel(0, 1), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  // A larger field than the image still reads just the image.
  b.fileSizeField = 1000;
  // The file now has 84 bytes while its field claims 1000. Both go past the image, so the 16 bytes
  // taken come from the header's dimensions.
  b.pixels += "trailing bytes";
  ASSERT_TRUE(platui::ParseBmp(b.Bytes(), d));
  EXPECT_EQ(d.bits.size(), 16u);
}

TEST(DibRead, DamagedFilesAreRefused) {
  // A case changes either the fields before the file is put together or the finished bytes. The
  // function left empty is skipped in the loop, which starts from a fresh good file each time.
  struct Case {
    const char* what;
    std::function<void(Bmp&)> damage;
    std::function<void(std::string&)> bytes;
  } cases[] = {
      {"not BM", {}, [](std::string& s) { s[0] = 'X'; }},
      {"core header of 12 bytes", [](Bmp& b) { b.headerSize = 12; }, {}},
      {"v5 header", [](Bmp& b) { b.headerSize = 124; }, {}},
      {"top-down", [](Bmp& b) { b.height = -2; }, {}},
      {"zero width", [](Bmp& b) { b.width = 0; }, {}},
      {"negative width", [](Bmp& b) { b.width = -5; }, {}},
      {"zero height", [](Bmp& b) { b.height = 0; }, {}},
      {"two bits", [](Bmp& b) { b.bits = 2; }, {}},
      {"no bit count", [](Bmp& b) { b.bits = 0; }, {}},
      {"run-length", [](Bmp& b) { b.compression = 1; }, {}},
      {"bit fields on 24 bits", [](Bmp& b) { b.compression = 3; }, {}},
      {"file size field below the bits offset", [](Bmp& b) { b.fileSizeField = 20; }, {}},
      {"bits offset past the end", [](Bmp& b) { b.offBitsField = 5000; b.fileSizeField = 6000; }, {}},
      {"huge image in a small file", [](Bmp& b) { b.width = 60000; b.height = 60000; }, {}},
      {"row size overflow", [](Bmp& b) { b.width = 0x7FFFFFFF; b.bits = 32; b.height = 1; }, {}},
      {"short colour table", [](Bmp& b) { b.bits = 8; b.pixels.clear(); b.table.resize(10); }, {}},
  };
  for (const Case& c : cases) {
    Bmp b = Rgb24();
    if (c.damage) c.damage(b);
    std::string s = b.Bytes();
    if (c.bytes) c.bytes(s);
    DibData d;
    std::string why;
    // A refusal must also give a reason, so a new case without a message fails as well.
    EXPECT_FALSE(platui::ParseBmp(s, d, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // Every truncation of a good file fails: its file size field promises more.
  const std::string good = Rgb24().Bytes();
  // The size field says 70 in each of these prefixes of 0 to 69 bytes. The empty one is included.
  for (std::size_t n = 0; n < good.size(); ++n) {
    DibData d;
    EXPECT_FALSE(platui::ParseBmp(std::string_view(good).substr(0, n), d)) << n << " bytes";
  }
}

// Random damage to the headers and table of good files: every file is either refused or read
// into a DIB whose bits fit its header and which renders at its size.
TEST(DibRead, RandomlyDamagedHeadersAreReadSafely) {
  Bmp indexed;
  indexed.width = 5;
  indexed.height = 3;
  indexed.bits = 8;
  indexed.clrUsed = 4;
  indexed.table = {platui::Rgb(1, 2, 3), platui::Rgb(4, 5, 6), platui::Rgb(7, 8, 9), platui::Rgb(10, 11, 12)};
  // Five bytes a row are padded to 8, times three rows. Index 3 is the last of the four entries,
  // so the undamaged file has no pixel outside its table.
  indexed.pixels = std::string(24, '\x03');
  Bmp masks;
  masks.width = 3;
  masks.height = 2;
  masks.bits = 32;
  masks.compression = platui::kBiBitFields;
  masks.table = {RgbQuad{0, 0, 0xFF, 0}, RgbQuad{0, 0xFF, 0, 0}, RgbQuad{0xFF, 0, 0, 0}};
  masks.pixels = std::string(24, '\x7F');
  // The fixed seed gives the same damage in each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  int accepted = 0;
  for (const Bmp& base : {indexed, masks, Rgb24()}) {
    const std::string good = base.Bytes();
    // 70 bytes cover both headers and four table entries. The other files have shorter tables or
    // none, so there the damage reaches into the pixels too.
    const std::size_t span = std::min<std::size_t>(good.size(), 14 + 40 + 16);
    for (int round = 0; round < 1500; ++round) {
      std::string s = good;
      const int hits = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < hits; ++k) s[rng() % span] = static_cast<char>(rng() & 0xFF);
      // About one file in five is also cut to a random length, from nothing up to its full size.
      if (rng() % 5 == 0) s.resize(rng() % (s.size() + 1));
      DibData d;
      if (!platui::ParseBmp(s, d)) continue;
      // Counted because a parser refusing everything would otherwise pass without a single check
      // below.
      ++accepted;
      const std::uint64_t image = platui::DibRowBytes(d.header.width, d.header.bitCount) *
                                  static_cast<std::uint64_t>(d.header.height);
      // Fewer bits than the image needs are allowed, since a smaller file size field may cut them
      // short.
      ASSERT_LE(d.bits.size(), image);
      ASSERT_EQ(d.colors.size(), static_cast<std::size_t>(platui::DibColorCount(d.header)));
      // Damage may promise a large image within the limit; rendering those here only costs time.
      if (static_cast<std::int64_t>(d.header.width) * d.header.height > 1 << 16) continue;
      const QImage img = platui::RenderDib(d);
      ASSERT_EQ(img.size(), QSize(d.header.width, d.header.height));
    }
  }
  // Damage to unused fields (resolution, important colours) leaves files readable.
  EXPECT_GT(accepted, 0);
}

TEST_F(DibTest, LoadsAFileAndDrawsItPlainAndStretched) {
  dir_.write("rgb.bmp", Rgb24().Bytes());
  platui::CDib dib;
  QImage target(6, 6, QImage::Format_RGB32);
  target.fill(qRgb(9, 9, 9));
  {
    QPainter p(&target);
    // Drawing without a bitmap reports false and must not paint. The odd grey filled in above
    // shows that the target is untouched.
    EXPECT_FALSE(dib.Draw(p, 0, 0));
    EXPECT_FALSE(dib.StretchDraw(p, 0, 0, 4, 4));
  }
  EXPECT_EQ(target.pixel(0, 0), qRgb(9, 9, 9));
  ASSERT_TRUE(dib.LoadFile(dir_.file("rgb.bmp")));
  EXPECT_EQ(dib.Width(), 2);
  EXPECT_EQ(dib.Height(), 2);
  EXPECT_EQ(dib.Palette().size(), 256u);
  {
    QPainter p(&target);
    // Smoothing is switched on to prove two things: the stretched picture is not blended, and the
    // caller's hint is still set afterwards.
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    EXPECT_TRUE(dib.Draw(p, 4, 4));
    EXPECT_TRUE(dib.StretchDraw(p, 0, 0, 4, 4));
    EXPECT_TRUE(p.testRenderHint(QPainter::SmoothPixmapTransform));
  }
  // The picture's top left corner lands on (4, 4) and is blue; its bottom right one, on (5, 5), is
  // green.
  EXPECT_EQ(target.pixel(4, 4), qRgb(0, 0, 255));
  EXPECT_EQ(target.pixel(5, 5), qRgb(0, 255, 0));
  // Stretched twice without blending: each source pixel becomes a plain 2 x 2 block.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const QRgb want = y < 2 ? (x < 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)) : (x < 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
      EXPECT_EQ(target.pixel(x, y), want) << x << "," << y;
    }
  // A failed load leaves the object empty.
  dir_.write("bad.bmp", "BM garbage");
  // The object still holds the good picture from above, so the old content has to go even though
  // nothing replaces it.
  EXPECT_FALSE(dib.LoadFile(dir_.file("bad.bmp")));
  EXPECT_TRUE(dib.IsEmpty());
  EXPECT_FALSE(dib.LoadFile(dir_.file("missing.bmp")));
  EXPECT_FALSE(dib.LoadResource(999999));
}

TEST_F(DibTest, ColourTableAndPaletteChangesRecolourIndexedPixels) {
  Bmp b;
  b.width = 2;
  b.height = 1;
  b.bits = 8;
  b.clrUsed = 2;
  b.table = {platui::Rgb(10, 20, 30), platui::Rgb(40, 50, 60)};
  b.pixels = std::string("\x00\x01\x00\x00", 4);
  DibData d;
  ASSERT_TRUE(platui::ParseBmp(b.Bytes(), d));
  platui::CDib dib;
  dib.Create(d.header, d.colors, d.bits);
  EXPECT_EQ(dib.Image().pixel(1, 0), qRgb(40, 50, 60));
  // Entries past the number of colours are not taken.
  dib.SetColorTable(1, {platui::Rgb(1, 2, 3), platui::Rgb(7, 7, 7)});
  // Starting at entry 1 of two leaves room for one colour. The second one given is dropped and the
  // table does not grow.
  EXPECT_EQ(dib.ColorCountForTesting(), 2);
  EXPECT_EQ(dib.Image().pixel(1, 0), qRgb(1, 2, 3));
  EXPECT_EQ(dib.Image().pixel(0, 0), qRgb(10, 20, 30));
  dib.SetPaletteForTesting({platui::Rgb(0xAA, 0, 0), platui::Rgb(0, 0xBB, 0), platui::Rgb(0, 0, 0xCC)});
  EXPECT_EQ(dib.Palette().size(), 3u);
  // The palette now decides the colours: pixel values 0 and 1 pick its first two entries instead
  // of those in the colour table.
  EXPECT_EQ(dib.Image().pixel(0, 0), qRgb(0xAA, 0, 0));
  EXPECT_EQ(dib.Image().pixel(1, 0), qRgb(0, 0xBB, 0));
  // A header no section fits is the framework's resource exception.
  BitmapInfoHeader bad = d.header;
  bad.bitCount = 7;
  // The previous bitmap is gone after the exception too, as the next check shows.
  EXPECT_THROW(dib.Create(bad, {}, ""), platui::ResourceException);
  EXPECT_TRUE(dib.IsEmpty());
}

TEST_F(DibTest, CreatesFromAnyImageWithItsSizeAndDepth) {
  struct Case {
    QImage::Format format;
    int bits;
  } cases[] = {{QImage::Format_Mono, 1},    {QImage::Format_Indexed8, 8}, {QImage::Format_RGB16, 16},
               {QImage::Format_RGB555, 16}, {QImage::Format_RGB888, 24},  {QImage::Format_BGR888, 24},
               {QImage::Format_RGB32, 32},  {QImage::Format_ARGB32, 32}};
  for (const Case& c : cases) {
    QImage src(5, 3, QImage::Format_RGB32);
    src.fill(qRgb(255, 255, 255));
    // The marked pixels lie off centre in both directions, so a picture flipped upside down or
    // mirrored would fail.
    src.setPixel(1, 2, qRgb(0, 0, 0));
    src.setPixel(3, 1, qRgb(0xC8, 0x40, 0x10));
    src = src.convertToFormat(c.format);
    platui::CDib dib;
    ASSERT_TRUE(dib.CreateFromImageForTesting(src)) << c.bits;
    EXPECT_EQ(dib.HeaderForTesting().bitCount, c.bits);
    EXPECT_EQ(dib.Width(), 5);
    EXPECT_EQ(dib.Height(), 3);
    EXPECT_EQ(dib.Image().pixel(1, 2), qRgb(0, 0, 0)) << c.bits;
    EXPECT_EQ(dib.Image().pixel(4, 0), qRgb(255, 255, 255)) << c.bits;
    // Red stays red and blue blue (16 bits keep 5 or 6 bits a channel).
    if (c.bits > 1) {
      // The expected colour is read after the conversion to the tested format, so only loss added
      // by the bitmap itself counts. The tolerance of 8 is about one step of a 5-bit channel.
      const QRgb want = src.pixel(3, 1), got = dib.Image().pixel(3, 1);
      EXPECT_NEAR(qRed(got), qRed(want), 8) << c.bits;
      EXPECT_NEAR(qGreen(got), qGreen(want), 8) << c.bits;
      EXPECT_NEAR(qBlue(got), qBlue(want), 8) << c.bits;
      // Red is 0xC8 and blue 0x10 in the source, so swapped channels would end far below this
      // bound.
      EXPECT_GT(qRed(got), 0xB0) << c.bits;
    }
  }
  platui::CDib dib;
  EXPECT_FALSE(dib.CreateFromImageForTesting(QImage()));
  const std::vector<RgbQuad> pal = {platui::Rgb(1, 1, 1)};
  QImage src(2, 2, QImage::Format_RGB32);
  src.fill(Qt::red);
  // A palette passed in is used as it is, even with a single entry, instead of a default one.
  ASSERT_TRUE(dib.CreateFromImageForTesting(src, &pal));
  EXPECT_EQ(dib.Palette(), pal);
}

TEST_F(DibTest, PictureBitmapRendersOverItsBackgroundOnce) {
  QImage pic(4, 3, QImage::Format_ARGB32);
  pic.fill(Qt::transparent);
  pic.setPixel(0, 0, qRgba(0, 0, 255, 255));
  ASSERT_TRUE(pic.save(QString::fromStdString(dir_.file("pic.png"))));
  QImage other(8, 8, QImage::Format_RGB32);
  other.fill(Qt::green);
  ASSERT_TRUE(other.save(QString::fromStdString(dir_.file("other.png"))));

  platui::CPictureBitmap b;
  EXPECT_TRUE(b.IsEmpty());
  // Background colour value 0x00BBGGRR: 0x0000FF is red.
  ASSERT_TRUE(b.LoadFile(dir_.file("pic.png"), 0x0000FF));
  ASSERT_EQ(b.Bitmap().size(), QSize(4, 3));
  EXPECT_EQ(b.Bitmap().pixel(0, 0), qRgb(0, 0, 255));
  // This pixel is fully transparent in the file, so it shows the background, while the opaque one
  // above keeps its blue.
  EXPECT_EQ(b.Bitmap().pixel(3, 2), qRgb(255, 0, 0));
  // A second load is refused and keeps the first picture.
  EXPECT_FALSE(b.LoadFile(dir_.file("other.png")));
  EXPECT_EQ(b.Bitmap().size(), QSize(4, 3));
  // Taking the picture hands it to the caller and empties the object, which is what lets the next
  // load succeed.
  const QImage taken = b.Take();
  EXPECT_EQ(taken.size(), QSize(4, 3));
  EXPECT_TRUE(b.IsEmpty());
  ASSERT_TRUE(b.LoadFile(dir_.file("other.png")));
  EXPECT_EQ(b.Bitmap().pixel(7, 7), qRgb(0, 255, 0));
  // The other picture formats of the readers: JPEG, and a .bmp by its content whatever its name.
  QImage photo(40, 30, QImage::Format_RGB32);
  photo.fill(qRgb(200, 200, 200));
  ASSERT_TRUE(photo.save(QString::fromStdString(dir_.file("photo.jpg")), "JPG"));
  dir_.write("named.png", Rgb24().Bytes());
  struct Case {
    const char* name;
    QSize size;
  } formats[] = {{"photo.jpg", QSize(40, 30)}, {"named.png", QSize(2, 2)}};
  for (const Case& c : formats) {
    platui::CPictureBitmap p;
    ASSERT_TRUE(p.LoadFile(dir_.file(c.name))) << c.name;
    EXPECT_EQ(p.Bitmap().size(), c.size) << c.name;
  }
}

TEST_F(DibTest, PictureBitmapRefusesDamagedAndMissingFiles) {
  QImage pic(16, 16, QImage::Format_RGB32);
  pic.fill(Qt::blue);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  // Encoded in memory, so that the first 16 bytes of a real PNG can serve as a file that starts
  // well and then breaks off.
  ASSERT_TRUE(pic.save(&buf, "PNG"));
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty.png", ""},
      {"header.png", png.left(16).toStdString()},
      {"garbage.jpg", std::string(200, '\x5A')},
      {"short.bmp", Rgb24().Bytes().substr(0, 30)},
  };
  // A new object for each file, so an earlier result cannot hide a failure. The cut .bmp ends at
  // byte 30, in the middle of its 54 bytes of headers.
  for (const Case& c : cases) {
    dir_.write(c.name, c.data);
    platui::CPictureBitmap b;
    EXPECT_FALSE(b.LoadFile(dir_.file(c.name))) << c.name;
    EXPECT_TRUE(b.IsEmpty()) << c.name;
  }
  platui::CPictureBitmap b;
  EXPECT_FALSE(b.LoadFile(dir_.file("missing.png")));
  // Red sits in the lowest byte of the colour value, so 0x11 is red and 0x33 blue. On the way back
  // the alpha that qRgb sets is dropped and the top byte is 0.
  EXPECT_EQ(platui::ColorRefToRgb(0x00332211), qRgb(0x11, 0x22, 0x33));
  EXPECT_EQ(platui::RgbToColorRef(qRgb(0x11, 0x22, 0x33)), 0x00332211u);
}

}  // namespace
