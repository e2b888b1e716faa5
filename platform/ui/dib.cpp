#include "platui/dib.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <bit>
#include <cmath>
#include <cstring>

#include "plat/files.h"

namespace platui {

namespace {

std::uint16_t U16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::uint32_t U32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(U16(s, at)) | (static_cast<std::uint32_t>(U16(s, at + 2)) << 16);
}

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

bool KnownBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Checks what a section needs: a size we are willing to hold, a bit count and compression we
// draw. Shared by the file reader and by creation from header and bits.
bool CheckSection(const BitmapInfoHeader& h, std::string* why) {
  if (h.width <= 0 || h.height == 0) return Fail(why, "empty image");
  if (h.height < 0) return Fail(why, "top-down image");
  if (!KnownBitCount(h.bitCount)) return Fail(why, "unknown bit count");
  if (h.compression != kBiRgb && !(h.compression == kBiBitFields && (h.bitCount == 16 || h.bitCount == 32)))
    return Fail(why, "unknown compression");
  const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
  if (DibRowBytes(h.width, h.bitCount) * static_cast<std::uint64_t>(h.height) > kMaxDibBytes ||
      pixels * 4 > kMaxDibBytes)
    return Fail(why, "image too large");
  return true;
}

// A mask's shift and the largest value of its field.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
};

Field MakeField(std::uint32_t mask) {
  Field f;
  f.mask = mask;
  if (!mask) return f;
  f.shift = std::countr_zero(mask);
  const std::uint32_t v = mask >> f.shift;
  f.max = v;
  return f;
}

int Channel(std::uint32_t px, const Field& f) {
  if (!f.max) return 0;
  const std::uint32_t v = (px & f.mask) >> f.shift;
  return static_cast<int>((static_cast<std::uint64_t>(v) * 255 + f.max / 2) / f.max);
}

std::uint32_t MaskOf(const RgbQuad& q) {
  return static_cast<std::uint32_t>(q.blue) | (static_cast<std::uint32_t>(q.green) << 8) |
         (static_cast<std::uint32_t>(q.red) << 16) | (static_cast<std::uint32_t>(q.reserved) << 24);
}

}  // namespace

int DibColorCount(const BitmapInfoHeader& h) {
  int n = 0;
  switch (h.bitCount) {
    case 1: n = 2; break;
    case 4: n = 16; break;
    case 8: n = 256; break;
    case 16:
    case 32: n = h.compression == kBiBitFields ? 3 : 0; break;
    default: n = 0;
  }
  if (h.clrUsed != 0 && h.clrUsed <= static_cast<std::uint32_t>(n)) n = static_cast<int>(h.clrUsed);
  return n;
}

std::uint64_t DibRowBytes(std::int64_t width, int bitCount) {
  if (width <= 0 || bitCount <= 0) return 0;
  return ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) & ~std::uint64_t{31}) / 8;
}

std::uint64_t DibImageSize(const BitmapInfoHeader& h) {
  if (h.sizeImage) return h.sizeImage;
  const std::int64_t rows = h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height;
  return DibRowBytes(h.width, h.bitCount) * static_cast<std::uint64_t>(rows);
}

const std::array<RgbQuad, 256>& DefaultColors256() {
  static const std::array<RgbQuad, 256> table = [] {
    std::array<RgbQuad, 256> t{};
    const RgbQuad low[10] = {Rgb(0x00, 0x00, 0x00), Rgb(0x80, 0x00, 0x00), Rgb(0x00, 0x80, 0x00),
                             Rgb(0x80, 0x80, 0x00), Rgb(0x00, 0x00, 0x80), Rgb(0x80, 0x00, 0x80),
                             Rgb(0x00, 0x80, 0x80), Rgb(0xC0, 0xC0, 0xC0), Rgb(0xC0, 0xDC, 0xC0),
                             Rgb(0xA6, 0xCA, 0xF0)};
    const RgbQuad high[10] = {Rgb(0xFF, 0xFB, 0xF0), Rgb(0xA0, 0xA0, 0xA4), Rgb(0x80, 0x80, 0x80),
                              Rgb(0xFF, 0x00, 0x00), Rgb(0x00, 0xFF, 0x00), Rgb(0xFF, 0xFF, 0x00),
                              Rgb(0x00, 0x00, 0xFF), Rgb(0xFF, 0x00, 0xFF), Rgb(0x00, 0xFF, 0xFF),
                              Rgb(0xFF, 0xFF, 0xFF)};
    for (int i = 0; i < 10; ++i) {
      t[static_cast<std::size_t>(i)] = low[i];
      t[static_cast<std::size_t>(246 + i)] = high[i];
    }
    const std::uint8_t levels[6] = {0x00, 0x2C, 0x56, 0x87, 0xC0, 0xFF};
    std::size_t at = 10;
    for (std::uint8_t r : levels)
      for (std::uint8_t g : levels)
        for (std::uint8_t b : levels) {
          const RgbQuad c = Rgb(r, g, b);
          // These three are among the static colours already.
          if (c == Rgb(0, 0, 0) || c == Rgb(0xC0, 0xC0, 0xC0) || c == Rgb(0xFF, 0xFF, 0x00)) continue;
          t[at++] = c;
        }
    for (int i = 0; i < 23; ++i) {
      const auto v = static_cast<std::uint8_t>(std::lround(0x11 + i * (0xFF - 0x11) / 22.0));
      t[at++] = Rgb(v, v, v);
    }
    return t;
  }();
  return table;
}

std::vector<RgbQuad> DefaultPalette(int colors) {
  const auto& t = DefaultColors256();
  if (colors > 0 && colors <= 2) return {t[0], t[255]};
  if (colors > 2 && colors <= 16) {
    std::vector<RgbQuad> p(t.begin(), t.begin() + 8);
    p.insert(p.end(), t.end() - 8, t.end());
    return p;
  }
  return std::vector<RgbQuad>(t.begin(), t.end());
}

bool ParseBmp(std::string_view file, DibData& out, std::string* why) {
  out = DibData{};
  if (file.size() < kBmpFileHeaderSize) return Fail(why, "short file header");
  if (U16(file, 0) != 0x4D42) return Fail(why, "not BM");
  const std::uint32_t fileSize = U32(file, 2);
  const std::uint32_t offBits = U32(file, 10);
  if (file.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize) return Fail(why, "short information header");
  BitmapInfoHeader h;
  const std::size_t i = kBmpFileHeaderSize;
  h.size = U32(file, i);
  if (h.size != kBmpInfoHeaderSize) return Fail(why, "header size not 40");
  h.width = static_cast<std::int32_t>(U32(file, i + 4));
  h.height = static_cast<std::int32_t>(U32(file, i + 8));
  h.planes = U16(file, i + 12);
  h.bitCount = U16(file, i + 14);
  h.compression = U32(file, i + 16);
  h.sizeImage = U32(file, i + 20);
  h.xPelsPerMeter = static_cast<std::int32_t>(U32(file, i + 24));
  h.yPelsPerMeter = static_cast<std::int32_t>(U32(file, i + 28));
  h.clrUsed = U32(file, i + 32);
  h.clrImportant = U32(file, i + 36);
  if (!CheckSection(h, why)) return false;
  const std::size_t n = static_cast<std::size_t>(DibColorCount(h));
  const std::size_t tableAt = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  if (file.size() < tableAt + 4 * n) return Fail(why, "short colour table");
  out.colors.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = tableAt + 4 * k;
    out.colors[k] = RgbQuad{static_cast<std::uint8_t>(file[at]), static_cast<std::uint8_t>(file[at + 1]),
                            static_cast<std::uint8_t>(file[at + 2]), static_cast<std::uint8_t>(file[at + 3])};
  }
  // The file size field bounds the bits; one smaller than the offset is a damaged header.
  if (fileSize < offBits) return Fail(why, "bits offset past the file size");
  const std::uint64_t image = DibRowBytes(h.width, h.bitCount) * static_cast<std::uint64_t>(h.height);
  const std::uint64_t length = std::min<std::uint64_t>(fileSize - offBits, image);
  if (static_cast<std::uint64_t>(offBits) + length > file.size()) return Fail(why, "short bits");
  if (h.sizeImage == 0) h.sizeImage = static_cast<std::uint32_t>(image);
  out.header = h;
  out.bits.assign(file.substr(offBits, static_cast<std::size_t>(length)));
  return true;
}

std::vector<RgbQuad> DibPalette(const BitmapInfoHeader& h, const std::vector<RgbQuad>& colors) {
  // Only indexed sections have a colour table to read back; masks are not colours.
  if (h.bitCount <= 8 && !colors.empty()) return colors;
  return DefaultPalette(colors.empty() ? 256 : static_cast<int>(colors.size()));
}

void Map3DColors(std::vector<RgbQuad>& table, RgbQuad shadow, RgbQuad face, RgbQuad light) {
  for (RgbQuad& q : table) {
    const RgbQuad plain{q.blue, q.green, q.red, 0};
    if (plain == Rgb(0x80, 0x80, 0x80)) q = shadow;
    else if (plain == Rgb(0xC0, 0xC0, 0xC0)) q = face;
    else if (plain == Rgb(0xDF, 0xDF, 0xDF)) q = light;
  }
}

QImage RenderDib(const DibData& dib) {
  const BitmapInfoHeader& h = dib.header;
  if (!CheckSection(h, nullptr)) return {};
  QImage img(h.width, h.height, QImage::Format_RGB32);
  if (img.isNull()) return {};
  const std::uint64_t stride = DibRowBytes(h.width, h.bitCount);
  const std::string& bits = dib.bits;
  auto byteAt = [&](std::uint64_t pos) -> std::uint32_t {
    return pos < bits.size() ? static_cast<unsigned char>(bits[static_cast<std::size_t>(pos)]) : 0u;
  };
  auto color = [&](std::uint32_t index) -> QRgb {
    if (index >= dib.colors.size()) return qRgb(0, 0, 0);
    const RgbQuad& q = dib.colors[index];
    return qRgb(q.red, q.green, q.blue);
  };
  Field r, g, b;
  if (h.bitCount == 16 || h.bitCount == 32) {
    if (h.compression == kBiBitFields && dib.colors.size() >= 3) {
      r = MakeField(MaskOf(dib.colors[0]));
      g = MakeField(MaskOf(dib.colors[1]));
      b = MakeField(MaskOf(dib.colors[2]));
    } else if (h.bitCount == 16) {
      r = MakeField(0x7C00);
      g = MakeField(0x03E0);
      b = MakeField(0x001F);
    } else {
      r = MakeField(0xFF0000);
      g = MakeField(0xFF00);
      b = MakeField(0xFF);
    }
  }
  for (int y = 0; y < h.height; ++y) {
    const std::uint64_t row = static_cast<std::uint64_t>(h.height - 1 - y) * stride;
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < h.width; ++x) {
      const auto ux = static_cast<std::uint64_t>(x);
      QRgb px = 0;
      switch (h.bitCount) {
        case 1: px = color((byteAt(row + ux / 8) >> (7 - ux % 8)) & 1u); break;
        case 4: px = color((byteAt(row + ux / 2) >> (ux % 2 ? 0 : 4)) & 0xFu); break;
        case 8: px = color(byteAt(row + ux)); break;
        case 16: {
          const std::uint32_t v = byteAt(row + 2 * ux) | (byteAt(row + 2 * ux + 1) << 8);
          px = qRgb(Channel(v, r), Channel(v, g), Channel(v, b));
          break;
        }
        case 24: px = qRgb(static_cast<int>(byteAt(row + 3 * ux + 2)), static_cast<int>(byteAt(row + 3 * ux + 1)),
                           static_cast<int>(byteAt(row + 3 * ux)));
          break;
        case 32: {
          const std::uint32_t v = byteAt(row + 4 * ux) | (byteAt(row + 4 * ux + 1) << 8) |
                                  (byteAt(row + 4 * ux + 2) << 16) | (byteAt(row + 4 * ux + 3) << 24);
          px = qRgb(Channel(v, r), Channel(v, g), Channel(v, b));
          break;
        }
        default: break;
      }
      line[x] = px;
    }
  }
  return img;
}

bool CDib::LoadResource(unsigned id) {
  Clear();
  QFile f(QString(":/bitmaps/%1.bmp").arg(id));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = f.readAll();
  DibData d;
  if (!ParseBmp(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), d)) return false;
  try {
    Create(d.header, d.colors, d.bits);
  } catch (const ResourceException&) {
    Clear();
    return false;
  }
  return true;
}

bool CDib::LoadFile(const std::string& path) {
  Clear();
  const std::optional<plat::FileInfo> info = plat::StatFile(path);
  // A file larger than any section we hold plus its tables cannot be a bitmap we draw.
  if (!info || info->size > kMaxDibBytes + kBmpFileHeaderSize + kBmpInfoHeaderSize + 4 * 256) return false;
  const std::optional<std::string> data = plat::ReadFile(path);
  if (!data) return false;
  DibData d;
  if (!ParseBmp(*data, d)) return false;
  Create(d.header, d.colors, d.bits);
  return true;
}

void CDib::Create(const BitmapInfoHeader& header, const std::vector<RgbQuad>& colors, std::string_view bits) {
  Clear();
  DibData d;
  d.header = header;
  d.header.size = kBmpInfoHeaderSize;
  if (!CheckSection(d.header, nullptr)) throw ResourceException("no section for this header");
  const std::size_t n = static_cast<std::size_t>(DibColorCount(d.header));
  d.colors.assign(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(std::min(n, colors.size())));
  d.colors.resize(n);
  const std::uint64_t image = DibRowBytes(d.header.width, d.header.bitCount) * static_cast<std::uint64_t>(d.header.height);
  if (d.header.sizeImage == 0) d.header.sizeImage = static_cast<std::uint32_t>(image);
  d.bits.assign(bits.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bits.size(), image))));
  QImage img = RenderDib(d);
  if (img.isNull()) throw ResourceException("no memory for the section");
  dib_ = std::move(d);
  palette_ = DibPalette(dib_.header, dib_.colors);
  image_ = std::move(img);
}

bool CDib::CreateFromImage(const QImage& source, const std::vector<RgbQuad>* palette) {
  Clear();
  if (source.isNull()) return false;
  BitmapInfoHeader h;
  h.width = source.width();
  h.height = source.height();
  std::vector<RgbQuad> colors;
  QImage img;
  if (source.depth() == 1) {
    h.bitCount = 1;
    img = source.convertToFormat(QImage::Format_Mono);
  } else if (source.depth() == 8 && source.colorCount() > 0) {
    h.bitCount = 8;
    img = source.convertToFormat(QImage::Format_Indexed8);
  } else if (source.depth() == 16) {
    h.bitCount = 16;
    h.compression = kBiBitFields;
    img = source.convertToFormat(QImage::Format_RGB16);
  } else if (source.depth() == 24) {
    h.bitCount = 24;
    img = source.convertToFormat(QImage::Format_BGR888);
  } else {
    h.bitCount = 32;
    img = source.convertToFormat(QImage::Format_RGB32);
  }
  if (img.isNull() || !CheckSection(h, nullptr)) return false;
  for (QRgb c : img.colorTable())
    colors.push_back(Rgb(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                         static_cast<std::uint8_t>(qBlue(c))));
  // The 5-6-5 masks of Qt's 16-bit pixels, in colour-table form.
  if (h.compression == kBiBitFields) colors = {RgbQuad{0x00, 0xF8, 0, 0}, RgbQuad{0xE0, 0x07, 0, 0}, RgbQuad{0x1F, 0, 0, 0}};
  const auto stride = static_cast<std::size_t>(DibRowBytes(h.width, h.bitCount));
  std::string bits(stride * static_cast<std::size_t>(h.height), '\0');
  for (int y = 0; y < h.height; ++y) {
    const std::size_t bytes = std::min(stride, static_cast<std::size_t>(img.bytesPerLine()));
    std::memcpy(&bits[static_cast<std::size_t>(h.height - 1 - y) * stride], img.constScanLine(y), bytes);
  }
  try {
    Create(h, colors, bits);
  } catch (const ResourceException&) {
    Clear();
    return false;
  }
  if (palette) palette_ = *palette;
  return true;
}

void CDib::Clear() {
  dib_ = DibData{};
  palette_.clear();
  image_ = QImage();
}

bool CDib::Draw(QPainter& painter, int x, int y) const {
  if (IsEmpty()) return false;
  painter.drawImage(QPoint(x, y), image_);
  return true;
}

bool CDib::StretchDraw(QPainter& painter, int x, int y, int width, int height) const {
  if (IsEmpty()) return false;
  // Colour on colour: pixels are dropped or repeated, never blended.
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(x, y, width, height), image_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  return true;
}

void CDib::SetPalette(const std::vector<RgbQuad>& entries) {
  palette_.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(entries.size(), 256)));
  SetColorTable(0, palette_);
}

void CDib::SetColorTable(int first, const std::vector<RgbQuad>& entries) {
  if (first < 0 || IsEmpty()) return;
  bool changed = false;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::size_t at = static_cast<std::size_t>(first) + k;
    if (at >= dib_.colors.size()) break;
    dib_.colors[at] = entries[k];
    changed = true;
  }
  if (changed) image_ = RenderDib(dib_);
}

QRgb ColorRefToRgb(std::uint32_t c) {
  return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

std::uint32_t RgbToColorRef(QRgb rgb) {
  return static_cast<std::uint32_t>(qRed(rgb)) | (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
         (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}

bool CPictureBitmap::LoadFile(const std::string& path, long background) {
  if (!bitmap_.isNull()) return false;
  QImageReader reader(QString::fromStdString(path));
  reader.setDecideFormatFromContent(true);
  const QImage picture = reader.read();
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return false;
  QImage bitmap(picture.size(), QImage::Format_RGB32);
  if (bitmap.isNull()) return false;
  bitmap.fill(background == -1 ? qRgb(0, 0, 0) : ColorRefToRgb(static_cast<std::uint32_t>(background)));
  QPainter p(&bitmap);
  p.drawImage(QPoint(0, 0), picture);
  p.end();
  bitmap_ = std::move(bitmap);
  return true;
}

QImage CPictureBitmap::Take() {
  QImage b = std::move(bitmap_);
  bitmap_ = QImage();
  return b;
}

}  // namespace platui
