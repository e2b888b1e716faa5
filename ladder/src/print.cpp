/*
 * Prints a list of networks over as many pages as it needs. PrintNetworkList asks the target for a
 * page, converts its size to screen units, measures the networks with NetworkTops and has
 * DrawPageBand draw those that belong in the band starting at y. The band's end becomes the next
 * y, so the pages first move right across one band and then down to the next.
 */
#include "ladder/print.h"

#include <algorithm>

#include "ladder/metrics.h"

namespace ladder {

namespace {

LayoutContext WithBreaks(const LayoutContext& lc, const WindowOptions& o) {
  LayoutContext c = lc;
  c.networkBreaks = o.networkBreaks;
  return c;
}

// The right end of the network's drawing: the right rail of a rung, else the root's end.
int NetworkWidth(Network& n, const LayoutContext& lc) {
  if (n.root && n.root->Kind() == kKindRung)
    return lc.numberColumn + 1 + RungWidth(static_cast<Rung&>(*n.root), lc);
  return lc.numberColumn + 1 + (n.root ? InnerWidth(n.root.get(), lc) : 0);
}

// Scales in 64 bits, since the product can exceed an int. 2480 printer pixels at 300 against 96 on
// screen give 793; a printer resolution of zero leaves the value as it is.
int ToScreen(int printer, int screenRes, int printerRes) {
  return printerRes > 0 ? static_cast<int>(static_cast<long long>(printer) * screenRes / printerRes) : printer;
}

}  // namespace

// Entry i is the top of network i and entry i + 1 its end, so the last entry is the total height
// and an empty list gives a single 0.
std::vector<int> NetworkTops(NetworkList& list, const LayoutContext& lc0, const WindowOptions& o) {
  const LayoutContext lc = WithBreaks(lc0, o);
  std::vector<int> tops(1, 0);
  tops.reserve(static_cast<size_t>(list.GetSize()) + 1);
  for (int i = 0; i < list.GetSize(); ++i) {
    Network& n = *list.GetAt(i);
    n.bodyRows = -1;
    tops.push_back(tops.back() + NetworkHeight(n, lc, o));
  }
  return tops;
}

PageBand DrawPageBand(NetworkList& list, const std::vector<int>& tops, const LayoutContext& lc0,
                      const WindowOptions& o, int top, int bottom) {
  const LayoutContext lc = WithBreaks(lc0, o);
  const int count = static_cast<int>(tops.size()) - 1;
  PageBand band{bottom, 0};
  int i = static_cast<int>(std::lower_bound(tops.begin(), tops.end() - 1, top) - tops.begin());
  // With tops 0, 40, 90, 150 and a band from 0 to 100, networks 0 and 1 are drawn and the band
  // ends at 90. The first network is drawn even if it does not fit, so that the caller's y
  // advances.
  for (bool first = true; i < count; ++i, first = false) {
    const size_t at = static_cast<size_t>(i);
    const bool fits = tops[at + 1] <= bottom;
    if (!fits && !first) {
      band.end = tops[at];
      break;
    }
    Network& n = *list.GetAt(i);
    DrawNetwork(n, i, lc, o, tops[at], {});
    band.width = std::max(band.width, NetworkWidth(n, lc));
    if (!fits) {
      band.end = tops[at + 1];
      break;
    }
  }
  return band;
}

int PrintNetworkList(NetworkList& list, PrintTarget& target, const PrintSetup& setup) {
  WindowOptions o = setup.options;
  o.printing = true;
  o.maxCommentRows = 100;  // network comments print whole
  int pages = 0, x = 0, y = 0;
  int lineWidth = -1;
  std::vector<int> tops;
  do {
    const Rect page = target.NewPage();
    const int width = ToScreen(page.right - page.left, setup.screenX, setup.printerX);
    const int height = ToScreen(page.bottom - page.top, setup.screenY, setup.printerY);
    if (width <= 0 || height <= 0) break;
    ++pages;
    const int unit = LDSetScale(setup.baseUnit, 100);
    Painter& dc = target.BeginDrawing(page, x, y);
    const bool comments = setup.contactsWithComments;
    LayoutContext lc{dc, unit, comments ? setup.varSize + setup.commentSize : 1, comments, setup.varSize,
                     setup.numberColumn, width - unit - setup.numberColumn};
    lc.host = setup.host;
    // The pages of one job are alike: the networks are measured once for their line width.
    if (lc.lineWidth != lineWidth) {
      tops = NetworkTops(list, lc, o);
      lineWidth = lc.lineWidth;
    }
    const PageBand band = DrawPageBand(list, tops, lc, o, y, y + height);
    target.EndDrawing();
    x += width;
    // With line breaks a band takes one page across; without them pages follow to the right until
    // the widest network drawn is covered.
    if (o.networkBreaks || x >= band.width) {
      x = 0;
      y = band.end;
    }
  } while (!tops.empty() && y < tops.back());
  return pages;
}

}  // namespace ladder
