/*
 * Compares the nominal configuration in the document with the actual one and carries marked
 * differences back into the document. BuildCompareRows yields at most one row per slot, plus one
 * with slot -1 for the system and trace parameters. ApplyCompareRows takes such rows and replaces
 * the nominal records by the actual ones, after filling in from the nominal side, or from
 * defaults, whatever UseActual does not ask for. It moves records out of the ActualConfiguration,
 * so that must not be compared again afterwards.
 */
#include "remoteio/compare.h"

#include <cstring>

#include "strings.h"

namespace rio {
namespace {

bool Known(int format) {
  switch (format) {
    case 1: case 2: case 4: case 7: case 8: case 16: case 32: case 64: return true;
    default: return false;
  }
}

// The system lines come from the upload, of which the first 31 count, while the trace lines are
// looked up by number from 1 to 31. Numbers without a usable line are passed over.
bool SystemDiffers(const CQJVKonfDoc& doc, const ActualConfiguration& actual) {
  std::size_t n = 0;
  for (const ParamLine& l : actual.sysParamLines) {
    if (++n > 31) break;
    if (!SameParamValue(ParamKind::System, l, doc.sysParams, actual.sysParams, 8)) return true;
  }
  for (int j = 1; j <= 31; ++j) {
    auto l = ParseSysParamLine(GetTraceLine(j));
    if (l && !SameParamValue(ParamKind::Trace, *l, doc.traceParams, actual.traceParams, 8)) return true;
  }
  return false;
}

// Joins the kinds of difference with commas; an empty result means the modules match. Parameters
// are compared along the lines held by the actual module, and one differing line is enough for the
// note.
std::string ModuleNote(const CQJVModule& n, const CQJVModule& a, const ActualConfiguration& actual) {
  std::vector<std::string> notes;
  for (const auto& t : a.terminalParamLines) {
    ParamLine l{t[0], t[1], t[2], t[3], t[4]};
    if (!SameParamValue(ParamKind::Module, l, n.params, a.params, 64)) {
      notes.push_back(Text(kStrParamsDiffer));
      break;
    }
  }
  if (actual.idleOffered && FormatIdleValues(n) != FormatIdleValues(a)) notes.push_back(Text(kStrIdleDiffers));
  if (actual.failOffered && FormatFailValues(n) != FormatFailValues(a)) notes.push_back(Text(kStrFailDiffers));
  std::string out;
  for (const std::string& s : notes) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

// False also stands for "cannot be compared": an unknown format, format 1 with a width other than
// 8, 16 or 32, or a value that cannot be read from either side. A format of 0 or below is treated
// as 4.
bool SameParamValue(ParamKind kind, const ParamLine& line, const std::uint8_t* a, const std::uint8_t* b, int size) {
  int format = GetParamFormat(kind, line.param);
  if (format <= 0) format = 4;
  if (!Known(format)) return false;
  bool whole = line.width == 8 || line.width == 16 || line.width == 32;
  if (format == 1 && !whole) return false;
  auto va = ParamValue(a, size, line), vb = ParamValue(b, size, line);
  if (!va || !vb) return false;
  std::uint32_t x = *va, y = *vb;
  if (kind == ParamKind::Trace && format == 32) {
    // The range's minimum serves as a bit mask here. With a minimum of 3, the values 5 and 1 both
    // become 1 and count as equal.
    if (auto r = ParseRange(GetParamRange(kind, line.param), true); r && r->min != 0) {
      x &= static_cast<std::uint32_t>(r->min);
      y &= static_cast<std::uint32_t>(r->min);
    }
  }
  return x == y;
}

std::vector<CompareRow> BuildCompareRows(const CQJVKonfDoc& doc, const ActualConfiguration& actual) {
  std::vector<CompareRow> rows;
  if (SystemDiffers(doc, actual)) rows.push_back({-1, Text(kStrParamsDiffer), true, true});
  for (int s = 0; s < kSlots; ++s) {
    const CQJVModule* n = doc.GetModule(s);
    const CQJVModule* a = actual.modules[static_cast<std::size_t>(s)].get();
    // The tests below run from coarse to fine and the first hit decides the text, so a slot with a
    // different code says nothing about its mapping or parameters.
    if (!n && !a) continue;
    if (!n) {
      rows.push_back({s, Text(kStrModuleMissing), true, false});
    } else if (!a) {
      rows.push_back({s, Text(kStrModuleTooMuch), true, false});
    } else if (n->code != a->code) {
      rows.push_back({s, Text(kStrCodesDiffer), true, true});
    } else if (!SameGeometry(*n, *a)) {
      rows.push_back({s, Text(kStrChannelsDiffer), true, true});
    } else if ((a->iwStart >= 0 && a->iwStart != n->iwStart) || (a->owStart >= 0 && a->owStart != n->owStart)) {
      rows.push_back({s, Text(kStrMappingDiffers), true, true});
    } else if (std::string note = ModuleNote(*n, *a, actual); !note.empty()) {
      rows.push_back({s, note, true, true});
    }
  }
  return rows;
}

bool ApplyCompareRows(CQJVKonfDoc& doc, ActualConfiguration& actual, const std::vector<CompareRow>& rows,
                      const UseActual& use) {
  bool changed = false;
  // The nominal records taken out, until their actual ones are in place.
  std::array<ModulePtr, kSlots> taken;
  // All marked nominal records leave the document before the first actual one is placed. Otherwise
  // two modules that swap their word ranges would collide with each other's old place.
  for (const CompareRow& row : rows) {
    if (!row.marked || row.slot < 0 || row.slot >= kSlots) continue;
    CQJVModule* a = actual.modules[static_cast<std::size_t>(row.slot)].get();
    const CQJVModule* n = doc.GetModule(row.slot);
    if (a && n && n->code == a->code) {
      if (!use.parameters) std::memcpy(a->params, n->params, sizeof a->params);
      if (!use.mapping) {
        if (a->iwWords > 0) a->iwStart = n->iwStart;
        if (a->owWords > 0) a->owStart = n->owStart;
      }
      if (!use.idleFail) {
        ParseIdleValues(*a, FormatIdleValues(*n));
        ParseFailValues(*a, FormatFailValues(*n));
      }
    } else if (a) {
      if (!use.parameters) GetParamDefaults(a->catIndex, a->params);
      if (!use.mapping) a->iwStart = a->owStart = -1;
      if (!use.idleFail) {
        for (QJVChannel& c : a->channels) {
          c.idleSet = c.failSet = true;
          c.idleValue = c.failValue = 0;
        }
      }
    }
    // If there is no actual record for the slot, this removes the module: nothing replaces it
    // below, and taken releases it on return.
    if (n) {
      taken[static_cast<std::size_t>(row.slot)] = doc.SetModule(row.slot, nullptr);
      changed = true;
    }
  }
  for (const CompareRow& row : rows) {
    if (!row.marked) continue;
    if (row.slot < 0) {
      if (use.parameters) {
        std::memcpy(doc.sysParams, actual.sysParams, 8);
        std::memcpy(doc.traceParams, actual.traceParams, 8);
        changed = true;
      }
      continue;
    }
    if (row.slot >= kSlots) continue;
    ModulePtr& a = actual.modules[static_cast<std::size_t>(row.slot)];
    ModulePtr& n = taken[static_cast<std::size_t>(row.slot)];
    // A record that finds no room leaves the nominal one where it was.
    if (a && !doc.AllocateIO(row.slot, a) && n) doc.SetModule(row.slot, std::move(n));
  }
  if (changed) doc.SetModified(true);
  return changed;
}

}  // namespace rio
