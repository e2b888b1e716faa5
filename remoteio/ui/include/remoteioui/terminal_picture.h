// The terminal picture as both the graphical view and the printout draw it: the body and the
// modules from their catalogue pictures, a grey box with its comment for a module without one.
#pragma once
#include <QPainter>
#include <string>

#include "remoteio/graph_layout.h"
#include "remoteio/printout.h"

namespace rioui {

// The body anchored at the picture's origin, drawn at (ox, oy); its rectangle in picture
// coordinates, empty without a picture.
rio::PixRect DrawTerminalBody(QPainter& p, int ox, int oy);
// A module at (sx, sy) of the picture, drawn with the origin at (ox, oy); a box spans bounds
// across the layout axis (three steps when that is empty). Returns the rectangle drawn, in
// picture coordinates.
rio::PixRect DrawTerminalModule(QPainter& p, const rio::CQJVModule& m, int sx, int sy, const rio::PixRect& bounds,
                                rio::GridStep step, int ox, int oy);

// A status picture (rio::StatusImage of a code: 1 beyond 199, 2 error, 3 warning; 0 no error),
// 32 pixels wide, with its top left at the point given.
inline constexpr int kStatusPictureSize = 32;
void DrawStatusPicture(QPainter& p, QPoint topLeft, int image);

// The picture of the configuration in a file's section, the modules one after the other
// without gaps, at the screen's pixels per inch; empty when the file holds nothing to draw.
rio::TerminalPicture DrawQJVTerminalFromFile(const std::string& file);

}  // namespace rioui
