// What the ladder elements draw with: a small device interface without any window system.
// The program adapts it to Qt; tests record the calls.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ladder/rects.h"

namespace ladder {

struct Bitmap;

// Colours as 0xBBGGRR, the order the stored options use.
using Colour = uint32_t;
inline constexpr Colour kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x008000,
                        kCommentBack = 0xC4FFFF;

struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

enum class Align { kLeft, kCentre, kRight };

class Painter {
 public:
  virtual ~Painter() = default;
  virtual int TextWidth(std::string_view text) const = 0;
  virtual void SetPen(Colour colour) = 0;
  // Lines after this are drawn this many pixels wide (1 unless set).
  virtual void SetPenWidth(int width) {}
  virtual void Line(Point from, Point to) = 0;
  virtual void Frame(const Rect& r) = 0;
  virtual void Fill(const Rect& r, Colour colour) = 0;
  virtual void Ellipse(const Rect& r) = 0;
  // A closed, filled polygon in the pen's colour.
  virtual void Polygon(const std::vector<Point>& points) = 0;
  // Text in a rectangle, vertically centred.
  virtual void Text(const Rect& r, std::string_view text, Align align, Colour colour) = 0;
  // A picture stretched into the rectangle, pixels repeated or dropped, never blended.
  virtual void Picture(const Rect& r, const Bitmap& picture) {}
};

// Keeps every call as one line of text, for tests to compare; text is a fixed width per byte.
class RecordingPainter : public Painter {
 public:
  explicit RecordingPainter(int charWidth = 7) : charWidth_(charWidth) {}
  int TextWidth(std::string_view text) const override {
    return static_cast<int>(text.size()) * charWidth_;
  }
  void SetPen(Colour colour) override;
  void Line(Point from, Point to) override;
  void Frame(const Rect& r) override;
  void Fill(const Rect& r, Colour colour) override;
  void Ellipse(const Rect& r) override;
  void Polygon(const std::vector<Point>& points) override;
  void Text(const Rect& r, std::string_view text, Align align, Colour colour) override;
  void Picture(const Rect& r, const Bitmap& picture) override;
  const std::vector<std::string>& CallsForTesting() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  int charWidth_;
  Colour pen_ = kBlack;
  std::vector<std::string> calls_;
};

std::string ToString(const Rect& r);

}  // namespace ladder
