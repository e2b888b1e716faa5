// A printer as the page engine sees it: device units from the top-left corner of the printable
// area, text in the ANSI code page, one font at a time. The Qt backend (platui/printer.h) prints
// to a printer or a PDF file; tests record the calls.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Device capabilities, as a printer reports them.
struct PrintCaps {
  int horzSizeMm = 0, vertSizeMm = 0;  // printable area in millimetres
  int horzRes = 0, vertRes = 0;        // printable area in device units
  int physWidth = 0, physHeight = 0;   // the whole sheet in device units
  int physOffsetX = 0, physOffsetY = 0;
  int logPixelsX = 0, logPixelsY = 0;
};

struct PrintFont {
  std::string face;
  int height = 0;  // negative: character height in device units
  int weight = 400;
  bool italic = false;
};

struct PrintTextMetrics {
  int height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0, overhang = 0, weight = 0, pitchAndFamily = 0;
};

// A picture for the printer: 0xAARRGGBB pixels, row by row from the top.
struct PrintImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  virtual PrintCaps Caps() const = 0;
  // The document; false when the printer refuses it.
  virtual bool StartDoc(const std::string& docName) = 0;
  virtual bool StartPage() = 0;
  virtual bool EndPage() = 0;
  // false when the document could not be completed; nothing is left as if complete.
  virtual bool EndDoc() = 0;
  // Drops the document: what was printed so far is discarded.
  virtual void AbortDoc() = 0;
  // Selects a font; an unknown face falls back to the default print face. false: no font.
  virtual bool SelectFont(const PrintFont& font) = 0;
  // Metrics of the selected font; false when there is none.
  virtual bool TextMetrics(PrintTextMetrics& tm) const = 0;
  // Measured width; false when the text cannot be measured.
  virtual bool TextWidth(std::string_view text, int& width) const = 0;
  // y is the top of the character cell.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  // The part (sx, sy, sw, sh) of a picture stretched into the rectangle at (left, top).
  virtual void DrawImage(int left, int top, int width, int height, const PrintImage& image, int sx, int sy, int sw,
                         int sh) = 0;
};

}  // namespace plat
