/*
 * Turns trace entries into what the trace window shows: cell texts, state images, row shading and
 * the row order for a chosen column. The functions read the entries by fixed positions in their
 * value array and leave them unchanged; sorting yields a list of indices. State is kept in two
 * places, the shared sort settings and the cache of diagnosis texts in TraceTexts.
 */
#include "remoteio/trace_window.h"

#include <algorithm>
#include <tuple>

#include <core/services.h>

#include "remoteio/catalog.h"
#include "strings.h"

namespace rio {
namespace {

// Positions in TraceEntry::values. They follow the order in which UploadSequence scans the ten
// numbers of a trace reply, so both must change together.
enum { kDays = 0, kHours, kMinutes, kSeconds, kHundredths, kSixth, kModule, kChannel, kCode, kFurther };
constexpr std::size_t kMaxText = 79;

int V(const TraceEntry& e, int i) { return e.values[static_cast<std::size_t>(i)]; }

std::string ChannelText(const TraceEntry& e) {
  const int c = V(e, kChannel), n = V(e, kFurther);
  // Channels below 64 are outputs and those from 128 on are inputs; the numbers between, and
  // entries of the system module, have no channel text.
  if (V(e, kModule) == kTraceSystemModule || (c >= 64 && c < 128)) return {};
  const bool out = c < 64;
  const int first = out ? c : c - 128;
  // A further count above 0 makes a span: channel 130 with 3 further gives "I2-5".
  if (n > 0) return core::Format(out ? "O%d-%d" : "I%d-%d", first, first + n);
  return core::Format(Text(out ? kStrOutputChannel : kStrInputChannel).c_str(), first);
}

// The sort key of a column; the time sorts by its hundredths without the mark above 99.
auto Key(const TraceEntry& e, int column) {
  // Every branch returns a tuple of five ints because the deduced return type must be the same;
  // the unused places are 0. A hundredths value of 105 sorts as 5.
  switch (column) {
    case kTraceTime:
      return std::make_tuple(V(e, kDays), V(e, kHours), V(e, kMinutes), V(e, kSeconds), V(e, kHundredths) % 100);
    case kTraceModule: return std::make_tuple(V(e, kModule), 0, 0, 0, 0);
    case kTraceChannel: return std::make_tuple(V(e, kChannel), 0, 0, 0, 0);
    case kTraceDiagnosis: return std::make_tuple(V(e, kCode), 0, 0, 0, 0);
    default: return std::make_tuple(e.index, 0, 0, 0, 0);
  }
}

}  // namespace

void TraceSettings::ClickColumn(int column) {
  if (column == sortColumn) {
    ascending = !ascending;
  } else {
    sortColumn = column;
    ascending = true;
  }
}

TraceSettings& TraceSettings::Shared() {
  // One instance serves all callers, so the chosen column and direction outlast a single window.
  static TraceSettings s;
  return s;
}

std::string TraceTimeText(int days, int hours, int minutes, int seconds) {
  return core::Format("%d Days, %02d:%02d:%02d", days, hours, minutes, seconds);
}

std::string TraceNowText(const CQJVKonfDoc& doc) {
  const auto& t = doc.systemTime;
  return TraceTimeText(t[0], t[1], t[2], t[3]);
}

// Looks in the catalog first, then in found_, and only then calls ask_. The answer is put in
// quotes to set it apart from catalog texts.
std::string TraceTexts::CodeText(int code) {
  std::string t = GetErrorText(code);
  if (!t.empty()) return t.substr(0, kMaxText);
  if (auto it = found_.find(code); it != found_.end()) return it->second;
  if (ask_) {
    std::string got = ask_(code);
    if (!got.empty()) t = "\"" + got + "\"";
  }
  if (t.empty()) t.assign(1, '?');
  if (t.size() > kMaxText) t.resize(kMaxText);
  // The "?" is stored as well, so a code without an answer is asked for only once per object.
  found_[code] = t;
  return t;
}

std::string TraceTexts::Cell(const TraceEntry& e, int column, bool sortedByNumber) {
  switch (column) {
    case kTraceNumber:
      return core::Format("%d (%d)", e.index + 1, e.sequence) +
             (sortedByNumber && V(e, kHundredths) >= 100 ? "*" : "");
    case kTraceTime: return TraceTimeText(V(e, kDays), V(e, kHours), V(e, kMinutes), V(e, kSeconds));
    case kTraceModule:
      return V(e, kModule) == kTraceSystemModule ? std::string() : core::Format("#%d", V(e, kModule));
    case kTraceChannel: return ChannelText(e);
    case kTraceDiagnosis: {
      const std::string t = CodeText(V(e, kCode));
      // ChannelText is empty for the system module, so its channel and further values are added
      // here as plain numbers.
      if (V(e, kModule) == kTraceSystemModule && V(e, kCode) != 0)
        return core::Format("%d - %s (%d, %d)", V(e, kCode), t.c_str(), V(e, kChannel), V(e, kFurther));
      return core::Format("%d - %s", V(e, kCode), t.c_str());
    }
    default: return {};
  }
}

int TraceStateImage(int code) {
  // Codes up to 0 give image 1, 1 to 127 image 3, 128 to 199 image 4, and 200 or more image 2.
  if (code <= 0) return 1;
  if (code < 128) return 3;
  if (code < 200) return 4;
  return 2;
}

// Odd sequences are shaded so that neighbouring sequences stand apart; under another sort column
// they may be mixed, so nothing is shaded.
bool TraceRowShaded(const TraceEntry& e, int sortColumn) { return sortColumn == kTraceNumber && (e.sequence & 1); }

std::vector<std::size_t> TraceOrder(const std::vector<TraceEntry>& entries, int column, bool ascending) {
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Descending order swaps the operands instead of reversing the result, so rows with equal keys
  // keep their entry order in both directions.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return ascending ? Key(entries[a], column) < Key(entries[b], column)
                     : Key(entries[b], column) < Key(entries[a], column);
  });
  return order;
}

void TraceCleared(CQJVKonfDoc& doc) {
  doc.traceEntries.clear();
  doc.traceStatus = 0;
}

}  // namespace rio
