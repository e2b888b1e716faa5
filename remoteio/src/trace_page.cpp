/*
 * Keeps a working copy of the document's trace parameter bytes and turns it into rows that can be
 * shown and edited. The constructor fills the copy and the row list; ValueText and BeginEdit read
 * from the copy, EndEdit and Defaults write to it and set changed_. Only Read and Apply touch the
 * document, and Cancel brings the copy back to the document's state.
 */
#include "remoteio/trace_page.h"

#include <core/services.h>

#include <cstring>

#include "remoteio/param_page.h"
#include "strings.h"

namespace rio {

namespace {

// Width 32 is handled apart because shifting a 32-bit value by 32 is undefined. A 4-bit field
// gives 15.
std::uint32_t FieldMax(const ParamLine& l) { return l.width >= 32 ? 0xFFFFFFFFu : (1u << l.width) - 1; }

bool WholeWidth(const ParamLine& l) { return l.width == 8 || l.width == 16 || l.width == 32; }

}  // namespace

TracePage::TracePage(CQJVKonfDoc& doc, bool online) : doc_(doc), online_(online) {
  std::memcpy(bytes_, doc.traceParams, sizeof bytes_);
  // Lines that don't parse or have no width are dropped, so a position in lines_ is not the line
  // number n.
  for (int n = 1; n <= 31; ++n) {
    if (auto l = ParseSysParamLine(GetTraceLine(n)); l && l->width > 0) lines_.push_back(*l);
  }
}

std::string TracePage::ParameterHeader() { return rio::Text(kStrParameter); }
std::string TracePage::ValueHeader() { return rio::Text(kStrValue); }
std::string TracePage::EmptyText() { return rio::Text(kStrNoTraceParams); }

std::string TracePage::Name(const ParamLine& l) const { return GetParamName(ParamKind::Trace, l.param); }

int TracePage::Format(const ParamLine& l) const {
  // Zero or a negative number means no usable format, and format 4 takes its place.
  int f = GetParamFormat(ParamKind::Trace, l.param);
  return f <= 0 ? 4 : f;
}

std::string TracePage::ValueText(const ParamLine& l) const {
  auto v = ParamValue(bytes_, 8, l);
  if (!v) return {};
  const int f = Format(l);
  if (f == 64) return core::Format("$%x", *v);
  // For format 32 the bits outside the parameter's range mask are removed before the text is
  // looked up, as BeginEdit does for its selection.
  const std::uint32_t shown = f == 32 ? MaskByRange(ParamKind::Trace, l.param, *v) : *v;
  return FormatParamValue(ParamKind::Trace, l.param, f, shown, l.width);
}

// An empty result means the cell can't be edited. EndEdit calls this again to learn how to read
// the entered value, so both must agree on cell type and entry order.
std::optional<TraceEdit> TracePage::BeginEdit(const ParamLine& l) const {
  auto v = ParamValue(bytes_, 8, l);
  if (!v) return std::nullopt;
  const int f = Format(l);
  const std::string range = GetParamRange(ParamKind::Trace, l.param);
  TraceEdit e;
  switch (f) {
    case 1: {
      // Sign extension below works by casting to an 8, 16 or 32-bit type, so other widths are
      // refused.
      if (!WholeWidth(l)) return std::nullopt;
      e.type = kCellSigned;
      if (auto r = ParseRange(range, true)) {
        e.limits.min = r->min, e.limits.max = r->max;
      } else {
        // Without a range text the limits follow from the width: 8 bits give -128 to 127.
        e.limits.min = -(1ll << (l.width - 1));
        e.limits.max = (1ll << (l.width - 1)) - 1;
      }
      // The cast restores the sign: 0xFF in an 8-bit field becomes -1.
      e.value = l.width == 8 ? static_cast<std::int8_t>(*v) : l.width == 16 ? static_cast<std::int16_t>(*v)
                                                                          : static_cast<std::int32_t>(*v);
      return e;
    }
    case 2:
      e.type = kCellUnsigned;
      if (auto r = ParseRange(range, false)) {
        e.limits.min = r->min, e.limits.max = r->max;
      } else {
        e.limits.max = FieldMax(l);
      }
      e.value = *v;
      return e;
    case 7:
      if (l.width != 32) return std::nullopt;
      e.type = kCellIp;
      // The bytes hold the address in network order: the first field is the lowest byte.
      e.address = (*v & 0xFF) << 24 | (*v >> 8 & 0xFF) << 16 | (*v >> 16 & 0xFF) << 8 | *v >> 24;
      return e;
    case 16:
      e.type = kCellCombo;
      e.entries = {rio::Text(kStrOff), rio::Text(kStrOn)};
      e.values = {0, 1};
      // Every nonzero value shows as on, but choosing on stores 1.
      e.index = *v != 0 ? 1 : 0;
      return e;
    case 32: {
      e.type = kCellCombo;
      // Only values that share a bit with the range's mask (all without one), and 0.
      const std::uint32_t mask = MaskByRange(ParamKind::Trace, l.param, 0xFFFFFFFFu);
      const std::uint32_t current = MaskByRange(ParamKind::Trace, l.param, *v);
      for (std::uint32_t x : GetValueTextValues(ParamKind::Trace, l.param)) {
        // Values too large for the field are left out too, since they could not be stored.
        if (x > FieldMax(l) || (x != 0 && (x & mask) == 0)) continue;
        std::string t = GetValueText(ParamKind::Trace, l.param, x);
        if (t.empty() || t == "#") continue;
        // The index is taken before the push, so it counts only entries that were kept.
        if (x == current) e.index = static_cast<int>(e.entries.size());
        e.entries.push_back(t);
        e.values.push_back(x);
      }
      return e;
    }
    default: return std::nullopt;  // hexadecimal, percent and bit texts are shown only
  }
}

// The meaning of value depends on the cell type: a list index for a combo, an address for an IP
// cell, otherwise the number itself.
bool TracePage::EndEdit(const ParamLine& l, long long value) {
  auto e = BeginEdit(l);
  if (!e) return false;
  std::uint32_t v = 0;
  switch (e->type) {
    case kCellCombo:
      if (value < 0 || value >= static_cast<long long>(e->values.size())) return false;
      v = e->values[static_cast<std::size_t>(value)];
      break;
    case kCellIp: {
      const auto a = static_cast<std::uint32_t>(value);
      v = (a >> 24) | (a >> 16 & 0xFF) << 8 | (a >> 8 & 0xFF) << 16 | (a & 0xFF) << 24;
      break;
    }
    default: v = static_cast<std::uint32_t>(value);
  }
  if (!SetParamValue(bytes_, 8, l, v)) return false;
  changed_ = true;
  return true;
}

void TracePage::Defaults() {
  GetTraceDefaults(bytes_);
  changed_ = true;
}

bool TracePage::Read(PageTerminal& terminal) {
  auto r = terminal.Upload(1u << 13, -1);
  // A failed upload leaves the document and pending edits as they were; a successful one replaces
  // both.
  if (!r) return false;
  std::memcpy(doc_.traceParams, r->traceBytes, sizeof doc_.traceParams);
  doc_.SetModified(true);
  std::memcpy(bytes_, doc_.traceParams, sizeof bytes_);
  changed_ = false;
  return true;
}

bool TracePage::Apply(PageTerminal* terminal) {
  if (!changed_) return true;
  // Online, the download comes before the document is changed. If it fails, changed_ stays set and
  // a later Apply sends the bytes again.
  if (online_) {
    if (!terminal) return false;
    bool ok = terminal->Download(1u << 13, -1, [&](DownloadSequence& d) {
      std::memcpy(d.traceBytes, bytes_, sizeof d.traceBytes);
    });
    if (!ok) return false;
  }
  std::memcpy(doc_.traceParams, bytes_, sizeof doc_.traceParams);
  doc_.SetModified(true);
  changed_ = false;
  return true;
}

void TracePage::Cancel() {
  std::memcpy(bytes_, doc_.traceParams, sizeof bytes_);
  changed_ = false;
}

}  // namespace rio
