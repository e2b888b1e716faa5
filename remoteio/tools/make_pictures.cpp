// Draws the pictures of the shipped remote-I/O catalogue (QJV/QJV_GB.INI) as 24-bit BMP files:
// the terminal's left end plate and one picture per module type, 40 pixels wide like a slot of
// the catalogue's grid, with the order type on the coloured head, a LED per channel and the
// terminal block.
//   zvk-mkqjvpics OUTPUT_FOLDER
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Colour {
  std::uint8_t r, g, b;
};

constexpr Colour kBlack{0, 0, 0}, kWhite{255, 255, 255}, kHousing{0xD4, 0xD4, 0xD0}, kShade{0x9A, 0x9A, 0x96},
    kTerminal{0x4A, 0x4A, 0x4A}, kScrew{0xB8, 0xB8, 0xB8}, kLedOff{0x70, 0x70, 0x68};

class Canvas {
 public:
  Canvas(int w, int h, Colour fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h), fill) {}
  int Width() const { return w_; }
  int Height() const { return h_; }
  void Set(int x, int y, Colour c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<std::size_t>(y * w_ + x)] = c;
  }
  void Fill(int x, int y, int w, int h, Colour c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }
  void Frame(int x, int y, int w, int h, Colour c) {
    for (int i = x; i < x + w; ++i) Set(i, y, c), Set(i, y + h - 1, c);
    for (int j = y; j < y + h; ++j) Set(x, j, c), Set(x + w - 1, j, c);
  }
  void Disc(int cx, int cy, int r, Colour c) {
    for (int j = -r; j <= r; ++j)
      for (int i = -r; i <= r; ++i)
        if (i * i + j * j <= r * r + r / 2) Set(cx + i, cy + j, c);
  }
  // The pixels bottom-up in rows of whole 32-bit words, as a BMP holds them.
  bool SaveBmp(const std::string& path) const {
    const int row = (w_ * 3 + 3) & ~3;
    const std::uint32_t image = static_cast<std::uint32_t>(row * h_), offset = 14 + 40;
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(offset + image);
    u32(0);
    u32(offset);
    u32(40);
    u32(static_cast<std::uint32_t>(w_));
    u32(static_cast<std::uint32_t>(h_));
    u16(1);
    u16(24);
    u32(0);  // BI_RGB
    u32(image);
    u32(3780);  // 96 pixels per inch
    u32(3780);
    u32(0);
    u32(0);
    for (int y = h_ - 1; y >= 0; --y) {
      for (int x = 0; x < w_; ++x) {
        const Colour c = px_[static_cast<std::size_t>(y * w_ + x)];
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
      }
      for (int pad = w_ * 3; pad < row; ++pad) out.push_back(0);
    }
    const std::string temp = path + ".tmp";
    {
      // file-io: Canvas::SaveBmp
      std::ofstream f(temp, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
      if (!f) return false;
    }
    std::error_code ec;
    // file-io: Canvas::SaveBmp
    std::filesystem::rename(temp, path, ec);
    return !ec;
  }

 private:
  int w_, h_;
  std::vector<Colour> px_;
};

// A 5 by 7 pixel font for the order types: each glyph is seven rows of five bits.
struct Glyph {
  char c;
  std::array<std::uint8_t, 7> rows;
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
};

void Text(Canvas& c, int cx, int y, const std::string& text, Colour colour) {
  const int width = static_cast<int>(text.size()) * 6 - 1;
  int x = cx - width / 2;
  for (char ch : text) {
    for (const Glyph& g : kFont)
      if (g.c == ch)
        for (int row = 0; row < 7; ++row)
          for (int bit = 0; bit < 5; ++bit)
            if (g.rows[static_cast<std::size_t>(row)] & (0x10 >> bit)) c.Set(x + bit, y + row, colour);
    x += 6;
  }
}

constexpr int kWidth = 40, kHeight = 150;

enum class Kind { kBusNode, kInputs, kOutputs, kPneumatic, kValves };

struct Module {
  const char* stem;
  const char* type;
  Colour head;
  Kind kind;
  int channels;
  Colour led;
};

// The module's housing: the shaded body, the coloured head with the order type, the LEDs in two
// columns and the terminal block below them.
Canvas DrawModule(const Module& m) {
  Canvas c(kWidth, kHeight, kHousing);
  c.Fill(kWidth - 3, 0, 3, kHeight, kShade);  // the side where the next module joins
  c.Fill(1, 2, kWidth - 2, 13, m.head);
  Text(c, kWidth / 2, 5, m.type, kWhite);
  const int ledTop = 21;
  if (m.kind == Kind::kBusNode) {
    // Run, error and bus LEDs.
    const Colour lit[] = {{0x20, 0xC0, 0x30}, {0xD0, 0x20, 0x20}, {0xF0, 0xC0, 0x10}};
    for (int i = 0; i < 3; ++i) {
      c.Fill(6, ledTop + i * 8, 6, 4, lit[i]);
      c.Frame(5, ledTop + i * 8 - 1, 8, 6, kBlack);
    }
    // The fieldbus socket.
    c.Fill(18, ledTop, 16, 22, kTerminal);
    c.Fill(21, ledTop + 3, 10, 12, kBlack);
    c.Fill(23, ledTop + 15, 6, 4, kBlack);
  } else if (m.kind == Kind::kPneumatic) {
    // The air supply and exhaust ports.
    for (int i = 0; i < 2; ++i) {
      c.Disc(kWidth / 2 - 1, ledTop + 10 + i * 22, 7, kTerminal);
      c.Disc(kWidth / 2 - 1, ledTop + 10 + i * 22, 4, kBlack);
    }
  } else if (m.kind == Kind::kValves) {
    // One solenoid per pair of coils, each coil with its LED.
    const int pairs = (m.channels + 1) / 2;
    const int pitch = std::max(5, 60 / std::max(1, pairs));
    for (int p = 0; p < pairs; ++p) {
      const int y = ledTop + p * pitch;
      c.Fill(14, y, 20, pitch - 1, kShade);
      c.Frame(14, y, 20, pitch - 1, kBlack);
      c.Fill(6, y + 1, 5, 3, m.led);
      if (2 * p + 1 < m.channels) c.Fill(6, y + pitch / 2, 5, 3, m.led);
    }
  } else {
    for (int i = 0; i < m.channels; ++i) {
      const int x = i % 2 == 0 ? 7 : 23, y = ledTop + (i / 2) * 7;
      c.Fill(x, y, 9, 4, i % 3 == 0 ? m.led : kLedOff);
      c.Frame(x - 1, y - 1, 11, 6, kBlack);
    }
  }
  // The terminal block with its screws.
  const int blockTop = 86;
  c.Fill(4, blockTop, kWidth - 10, kHeight - blockTop - 5, kTerminal);
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 2; ++col) {
      const int x = 11 + col * 14, y = blockTop + 7 + row * 11;
      c.Disc(x, y, 3, kScrew);
      c.Set(x - 1, y, kBlack), c.Set(x, y, kBlack), c.Set(x + 1, y, kBlack);
    }
  c.Frame(0, 0, kWidth, kHeight, kBlack);
  return c;
}

// The end plate left of slot 0, a little taller than the modules.
Canvas DrawBody() {
  Canvas c(16, kHeight + 10, kShade);
  c.Fill(2, 2, 12, kHeight + 6, kHousing);
  for (int y = 20; y < kHeight; y += 30) {
    c.Disc(8, y, 3, kTerminal);
    c.Disc(8, y, 1, kBlack);
  }
  c.Frame(0, 0, 16, kHeight + 10, kBlack);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const Colour green{0x2E, 0x8B, 0x57}, orange{0xE0, 0x7B, 0x00}, blue{0x3F, 0x6F, 0xB5}, violet{0x7A, 0x4F, 0xA0},
      slate{0x5A, 0x68, 0x78}, yellow{0xC9, 0xA4, 0x00}, node{0x1E, 0x4E, 0x8C};
  const Colour ledGreen{0x30, 0xD0, 0x40}, ledAmber{0xF0, 0xA0, 0x10};
  const Module modules[] = {
      {"BN208", "BN-208", node, Kind::kBusNode, 0, ledGreen},
      {"DI8", "DI-8", green, Kind::kInputs, 8, ledGreen},
      {"DI16", "DI-16", green, Kind::kInputs, 16, ledGreen},
      {"DO8", "DO-8", orange, Kind::kOutputs, 8, ledAmber},
      {"DO16", "DO-16", orange, Kind::kOutputs, 16, ledAmber},
      {"AI4", "AI-4", blue, Kind::kInputs, 4, ledGreen},
      {"AO2", "AO-2", violet, Kind::kOutputs, 2, ledAmber},
      {"PI70", "PI", slate, Kind::kPneumatic, 0, ledGreen},
      {"VM8", "VM-8", yellow, Kind::kValves, 8, ledAmber},
      {"VM8C4", "VM-8", yellow, Kind::kValves, 4, ledAmber},
      {"VM16", "VM-16", yellow, Kind::kValves, 16, ledAmber},
  };
  bool ok = DrawBody().SaveBmp(folder + "/QJVBODY.BMP");
  for (const Module& m : modules) ok = DrawModule(m).SaveBmp(folder + "/" + m.stem + ".BMP") && ok;
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the pictures into %s\n", argv[0], folder.c_str());
    return 1;
  }
  return 0;
}
