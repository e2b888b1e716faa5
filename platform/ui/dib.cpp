/*
 * Turns Windows bitmap data into a decoded RGB32 image that Qt can paint. Resources, files and
 * test images end up in CDib::Create, which checks the header, fits the colour table and decodes
 * through RenderDib before it stores anything. CDib then holds the raw section, a palette and the
 * rendered image; drawing reads only the image, so a change to the colour table has to render
 * again. CPictureBitmap is separate: it reads a picture through Qt and flattens it onto a
 * background colour.
 */
#include "platui/dib.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "plat/files.h"

namespace platui {

// The table is built once, on first use. Static colours fill 0 to 9 and 246 to 255, the colour
// cube 10 to 222 (6 * 6 * 6 = 216 less the three skipped) and the greys 223 to 245. The counts
// must add up to 256, because t[at++] has no bounds check.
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
      // The greys run evenly from 0x11 to 0xFF in 22 steps of about 10.8: i = 0 gives 17, i = 1
      // gives 28 and i = 22 gives 255.
      const auto v = static_cast<std::uint8_t>(std::lround(0x11 + i * (0xFF - 0x11) / 22.0));
      t[at++] = Rgb(v, v, v);
    }
    return t;
  }();
  return table;
}

// The small palettes are cut from the ends of the 256-colour table: two colours are black and
// white, up to 16 are its first and last eight entries. Zero, a negative count or more than 16
// gives the whole table.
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

std::vector<RgbQuad> DibPalette(const BitmapInfoHeader& h, const std::vector<RgbQuad>& colors) {
  // Only indexed sections have a colour table to read back; masks are not colours.
  if (h.bitCount <= 8 && !colors.empty()) return colors;
  // The number of entries picks the default: the three masks of a bit-field section give the
  // 16-colour palette, and an empty table gives 256 colours.
  return DefaultPalette(colors.empty() ? 256 : static_cast<int>(colors.size()));
}

// Replaces the three standard greys in place. The comparison ignores the fourth byte of an entry,
// and the else chain changes an entry at most once, so a new shadow of 0xC0C0C0 is not taken for
// the face colour.
void Map3DColors(std::vector<RgbQuad>& table, RgbQuad shadow, RgbQuad face, RgbQuad light) {
  for (RgbQuad& q : table) {
    const RgbQuad plain{q.blue, q.green, q.red, 0};
    if (plain == Rgb(0x80, 0x80, 0x80)) q = shadow;
    else if (plain == Rgb(0xC0, 0xC0, 0xC0)) q = face;
    else if (plain == Rgb(0xDF, 0xDF, 0xDF)) q = light;
  }
}

// Gives a null image when the data cannot be decoded or the image cannot be allocated. The decoded
// pixels lie without gaps, top row first, so row y starts at y * width.
QImage RenderDib(const DibData& dib) {
  const std::vector<std::uint32_t> pixels = plat::DecodeDib(dib);
  if (pixels.empty()) return {};
  QImage img(dib.header.width, dib.header.height, QImage::Format_RGB32);
  if (img.isNull()) return {};
  const auto width = static_cast<std::size_t>(dib.header.width);
  for (int y = 0; y < dib.header.height; ++y)
    std::memcpy(img.scanLine(y), pixels.data() + static_cast<std::size_t>(y) * width, width * 4);
  return img;
}

// The old bitmap goes first, so any failure leaves the object empty. An exception from Create
// becomes a plain false here.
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

// The size is taken from the file's metadata before the content is read, so an oversized file is
// turned down without loading it.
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

// Clear runs before the arguments are read, so they must not refer to this object's own header,
// colours or bits. A header that gives no section, or a failed rendering, throws and leaves the
// object empty.
void CDib::Create(const BitmapInfoHeader& header, const std::vector<RgbQuad>& colors, std::string_view bits) {
  Clear();
  DibData d;
  d.header = header;
  d.header.size = kBmpInfoHeaderSize;
  if (!plat::CheckDibSection(d.header, nullptr)) throw ResourceException("no section for this header");
  const std::size_t n = static_cast<std::size_t>(DibColorCount(d.header));
  // The table gets exactly the number of entries the header calls for: surplus colours are cut off
  // and missing ones are filled with default entries.
  d.colors.assign(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(std::min(n, colors.size())));
  d.colors.resize(n);
  const std::uint64_t image = DibRowBytes(d.header.width, d.header.bitCount) * static_cast<std::uint64_t>(d.header.height);
  if (d.header.sizeImage == 0) d.header.sizeImage = static_cast<std::uint32_t>(image);
  // Bytes after the last row are dropped. Input that is too short is kept short and left to the
  // decoder.
  d.bits.assign(bits.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bits.size(), image))));
  // Rendering works on the local copy, and the members are set only after it succeeds, so they
  // always belong together.
  QImage img = RenderDib(d);
  if (img.isNull()) throw ResourceException("no memory for the section");
  dib_ = std::move(d);
  palette_ = DibPalette(dib_.header, dib_.colors);
  image_ = std::move(img);
}

// The depth of the source picks the section format, and each Qt format is chosen because its pixel
// layout matches the section's. An 8-bit image without a colour table, such as a greyscale one,
// falls through to 32 bits.
bool CDib::CreateFromImageForTesting(const QImage& source, const std::vector<RgbQuad>* palette) {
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
  if (img.isNull() || !plat::CheckDibSection(h, nullptr)) return false;
  for (QRgb c : img.colorTable())
    colors.push_back(Rgb(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                         static_cast<std::uint8_t>(qBlue(c))));
  // The 5-6-5 masks of Qt's 16-bit pixels, in colour-table form.
  if (h.compression == kBiBitFields) colors = {RgbQuad{0x00, 0xF8, 0, 0}, RgbQuad{0xE0, 0x07, 0, 0}, RgbQuad{0x1F, 0, 0, 0}};
  const auto stride = static_cast<std::size_t>(DibRowBytes(h.width, h.bitCount));
  std::string bits(stride * static_cast<std::size_t>(h.height), '\0');
  // Sections store the bottom row first, Qt the top row, so the rows are turned over: with height
  // 3, row 0 goes to place 2. Taking the smaller of the two row lengths keeps the copy inside both
  // buffers.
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
  // Replaces only the palette; the colour table and the rendered image keep the colours of the
  // source.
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
  // The hint belongs to the caller's painter, so it is put back after the drawing.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(x, y, width, height), image_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  return true;
}

// Keeps at most 256 entries and also writes them over the colour table from entry 0, so an indexed
// bitmap changes its look at once.
void CDib::SetPaletteForTesting(const std::vector<RgbQuad>& entries) {
  palette_.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(entries.size(), 256)));
  SetColorTable(0, palette_);
}

// Entries past the end of the table are ignored: ten entries from 250 on in a table of 256 set 250
// to 255. The image is rendered once after the loop, and only if an entry was written; palette_
// stays as it was.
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

// Red is the lowest byte of a colour value but the third in a QRgb: 0x00FF8000 becomes red 0,
// green 0x80, blue 0xFF. The top byte is ignored and the result is opaque.
QRgb ColorRefToRgb(std::uint32_t c) {
  return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

std::uint32_t RgbToColorRef(QRgb rgb) {
  return static_cast<std::uint32_t>(qRed(rgb)) | (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
         (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}

// Refuses while a picture is held; Take has to empty the object first. The content decides the
// format, not the file's extension.
bool CPictureBitmap::LoadFile(const std::string& path, long background) {
  if (!bitmap_.isNull()) return false;
  QImageReader reader(QString::fromStdString(path));  // not text: a path for the file system
  reader.setDecideFormatFromContent(true);
  const QImage picture = reader.read();
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return false;
  QImage bitmap(picture.size(), QImage::Format_RGB32);
  if (bitmap.isNull()) return false;
  // The background shows through wherever the picture is transparent; -1 stands for black.
  bitmap.fill(background == -1 ? qRgb(0, 0, 0) : ColorRefToRgb(static_cast<std::uint32_t>(background)));
  QPainter p(&bitmap);
  p.drawImage(QPoint(0, 0), picture);
  // The painter must let go of the image before it is moved away.
  p.end();
  bitmap_ = std::move(bitmap);
  return true;
}

// Hands the picture over and leaves a null image, so LoadFile can be used again.
QImage CPictureBitmap::Take() {
  QImage b = std::move(bitmap_);
  bitmap_ = QImage();
  return b;
}

}  // namespace platui
