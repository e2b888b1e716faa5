/*
 * Turns drawing calls into text entries and appends them to one list in call order, with
 * coordinates in decimal and colours in hex. SetPen adds no entry, and the line, frame, ellipse
 * and polygon entries do not carry the pen colour, so a change of pen alone leaves the list the
 * same.
 */
#include "ladder/painter.h"

#include <cstdio>

#include "ladder/bitmap.h"

namespace ladder {

std::string ToString(const Rect& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
  return buf;
}

namespace {
std::string Hex(Colour c) {
  char buf[16];
  // The mask keeps the low 24 bits, so the text has exactly six digits: 0xFF00FF00 gives 00FF00.
  std::snprintf(buf, sizeof buf, "%06X", c & 0xFFFFFFu);
  return buf;
}
std::string Pt(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
}  // namespace

void RecordingPainter::SetPen(Colour colour) { pen_ = colour; }

void RecordingPainter::Line(Point from, Point to) {
  calls_.push_back("line " + Pt(from) + " " + Pt(to));
}
void RecordingPainter::Frame(const Rect& r) { calls_.push_back("frame " + ToString(r)); }
void RecordingPainter::Fill(const Rect& r, Colour colour) {
  calls_.push_back("fill " + ToString(r) + " " + Hex(colour));
}
void RecordingPainter::Ellipse(const Rect& r) { calls_.push_back("ellipse " + ToString(r)); }
void RecordingPainter::Polygon(const std::vector<Point>& points) {
  std::string s = "polygon";
  for (Point p : points) s += " " + Pt(p);
  calls_.push_back(s);
}
void RecordingPainter::Text(const Rect& r, std::string_view text, Align align, Colour colour) {
  const char* a = align == Align::kLeft ? "L" : align == Align::kCentre ? "C" : "R";
  // The text is put between the quotes unescaped.
  std::string s = "text " + ToString(r) + " " + a + " " + Hex(colour) + " \"";
  s.append(text);
  calls_.push_back(s + "\"");
}

// Records the size of the picture, not its pixels.
void RecordingPainter::Picture(const Rect& r, const Bitmap& picture) {
  calls_.push_back("picture " + ToString(r) + " " + std::to_string(picture.width) + "x" +
                   std::to_string(picture.height));
}

}  // namespace ladder
