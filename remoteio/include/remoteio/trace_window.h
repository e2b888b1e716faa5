// The trace memory window without a window: the row texts of the entries, their order, the
// row shading and the status boxes, and the settings the window keeps for the program's run.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "remoteio/document.h"

namespace rio {

enum TraceColumn { kTraceNumber = 0, kTraceTime, kTraceModule, kTraceChannel, kTraceDiagnosis, kTraceColumns };
inline constexpr int kTraceSystemModule = 63;
inline constexpr unsigned kTraceUploadBit = 12;

// Shared by every trace window until the program ends.
struct TraceSettings {
  unsigned speedMs = 7000;
  int sortColumn = kTraceNumber;
  bool ascending = true;
  // A header click: the same column turns the direction, another sorts ascending.
  void ClickColumn(int column);
  static TraceSettings& Shared();
};

// "%d Days, %02d:%02d:%02d".
std::string TraceTimeText(int days, int hours, int minutes, int seconds);
// The terminal's time now, from the document's system time.
std::string TraceNowText(const CQJVKonfDoc& doc);

class TraceTexts {
 public:
  // Asks the terminal for the text of a code; empty when none came.
  using Query = std::function<std::string(int code)>;
  explicit TraceTexts(Query ask = {}) : ask_(std::move(ask)) {}

  std::string Cell(const TraceEntry& e, int column, bool sortedByNumber);
  // The code's text: the catalogue's, the one found before, the terminal's in quotes, or "?".
  // What was found is kept, so a repaint asks the terminal no second time.
  std::string CodeText(int code);

 private:
  Query ask_;
  std::map<int, std::string> found_;
};

// Image of a code: 1 for 0, 3 for 1-127, 4 for 128-199, 2 for 200-255.
int TraceStateImage(int code);
// Whether a row is shaded: sorted by the number, odd sequences are.
bool TraceRowShaded(const TraceEntry& e, int sortColumn);
// The order of the document's entries (indices into traceEntries) by a column and direction.
std::vector<std::size_t> TraceOrder(const std::vector<TraceEntry>& entries, int column, bool ascending);

// The boxes: bit 0 "Memory full/Overflow", bit 1 "Trace stopped"; each shows and is enabled
// by its bit.
inline bool TraceMemoryFull(int status) { return (status & 1) != 0; }
inline bool TraceStopped(int status) { return (status & 2) != 0; }

// What Clear leaves once the terminal has cleared its memory.
void TraceCleared(CQJVKonfDoc& doc);

}  // namespace rio
