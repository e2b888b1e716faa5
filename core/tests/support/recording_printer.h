// A printer that records what is printed, page by page: every character is the same width, so
// positions in tests are exact.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plat/print_device.h"

namespace zvktest {

struct RecordedText {
  int x, y;
  std::string text;
};
struct RecordedLine {
  int x1, y1, x2, y2;
};
struct RecordedImage {
  int left, top, width, height;  // on the page
  int sx, sy, sw, sh;            // the part of the picture
  int pictureWidth, pictureHeight;
};
struct RecordedPage {
  std::vector<RecordedText> texts;
  std::vector<RecordedLine> lines;
  std::vector<RecordedImage> images;
};

class RecordingPrinter : public plat::PrintDevice {
 public:
  plat::PrintCaps caps;
  int charWidth = 10;
  int height = 20;
  bool measurable = true;
  bool failStartDoc = false;
  int failAtPage = 0;  // StartPage fails for this page (1-based); 0 never
  // What was printed (shared so the test keeps it after the engine dropped the printer).
  struct Record {
    std::string docName;
    std::vector<RecordedPage> pages;
    bool started = false, ended = false, aborted = false;
    plat::PrintFont font;
  };
  std::shared_ptr<Record> rec = std::make_shared<Record>();

  RecordingPrinter() {
    // 254 dots per inch (a device unit is a tenth of a millimetre), 210 x 297 mm with a 5 mm
    // border.
    caps.logPixelsX = caps.logPixelsY = 254;
    caps.physWidth = 2100;
    caps.physHeight = 2970;
    caps.physOffsetX = caps.physOffsetY = 50;
    caps.horzRes = 2000;
    caps.vertRes = 2870;
    caps.horzSizeMm = 200;
    caps.vertSizeMm = 287;
  }
  plat::PrintCaps Caps() const override { return caps; }
  bool StartDoc(const std::string& name) override {
    rec->docName = name;
    rec->started = !failStartDoc;
    return !failStartDoc;
  }
  bool StartPage() override {
    if (failAtPage && static_cast<int>(rec->pages.size()) + 1 == failAtPage) return false;
    rec->pages.emplace_back();
    return true;
  }
  bool EndPage() override { return true; }
  bool EndDoc() override {
    rec->ended = true;
    return true;
  }
  void AbortDoc() override { rec->aborted = true; }
  bool SelectFont(const plat::PrintFont& f) override {
    rec->font = f;
    return true;
  }
  bool TextMetrics(plat::PrintTextMetrics& tm) const override {
    tm = {};
    tm.height = height;
    tm.ascent = height * 4 / 5;
    tm.descent = height - tm.ascent;
    tm.aveCharWidth = tm.maxCharWidth = charWidth;
    tm.weight = 400;
    return true;
  }
  bool TextWidth(std::string_view text, int& w) const override {
    w = static_cast<int>(text.size()) * charWidth;
    return measurable;
  }
  void TextOut(int x, int y, std::string_view text) override {
    if (!rec->pages.empty()) rec->pages.back().texts.push_back({x, y, std::string(text)});
  }
  void Line(int x1, int y1, int x2, int y2) override {
    if (!rec->pages.empty()) rec->pages.back().lines.push_back({x1, y1, x2, y2});
  }
  void Rectangle(int, int, int, int) override {}
  void DrawImage(int left, int top, int width, int height, const plat::PrintImage& image, int sx, int sy, int sw,
                 int sh) override {
    if (!rec->pages.empty())
      rec->pages.back().images.push_back({left, top, width, height, sx, sy, sw, sh, image.width, image.height});
  }
};

}  // namespace zvktest
