// A ladder program on paper: the networks of one page band drawn without a view, and the page
// loop that cuts the whole drawing into the printer's pages. The drawing is made in screen
// units at 100 % zoom; the target scales it to the printer.
#pragma once
#include <vector>

#include "ladder/list_window.h"
#include "ladder/network.h"

namespace ladder {

// The printer as the ladder printout sees it.
class PrintTarget {
 public:
  virtual ~PrintTarget() = default;
  // Starts a page and returns its free rectangle in printer units; an empty rectangle when no
  // page can be printed (the job was cancelled or failed).
  virtual Rect NewPage() = 0;
  // A painter in screen units, clipped to the page rectangle, whose point (x, y) of the drawing
  // lies at the rectangle's top left corner.
  virtual Painter& BeginDrawing(const Rect& page, int x, int y) = 0;
  virtual void EndDrawing() = 0;
};

struct PrintSetup {
  int screenX = 96, screenY = 96;     // logical pixels per inch of the screen
  int printerX = 600, printerY = 600;  // and of the printer
  int baseUnit = 14;                   // of the print font measured in screen units
  int numberColumn = 40;
  WindowOptions options;               // comment rows and network breaks
  // The elements' comments above their operands, as the window shows them.
  bool contactsWithComments = false;
  int commentSize = 3, varSize = 1;    // their rows and the operand's
  const Host* host = nullptr;          // boxes drawn fitted to its POU descriptions
};

// The tops of the networks in list coordinates (one more entry: the total height) at the
// context's unit and line width.
std::vector<int> NetworkTops(NetworkList& list, const LayoutContext& lc, const WindowOptions& o);

struct PageBand {
  int end = 0;    // where the next page begins (list coordinates)
  int width = 0;  // the widest network drawn
};
// Draws the networks lying wholly inside top..bottom. The first that does not fit ends the
// page at its top; when it is the page's first it is drawn anyway, clipped by the page, and
// the next page begins after it.
PageBand DrawPageBand(NetworkList& list, const std::vector<int>& tops, const LayoutContext& lc,
                      const WindowOptions& o, int top, int bottom);

// Prints the whole list, at least one page; the number of pages. With network breaks the pages
// run downwards only; without them a drawing wider than a page is printed in columns of pages
// from left to right, then downwards.
int PrintNetworkList(NetworkList& list, PrintTarget& target, const PrintSetup& setup);

}  // namespace ladder
