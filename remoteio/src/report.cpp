/*
 * Builds the texts that set a nominal document against the configuration read from a terminal.
 * CompareCellText fills one cell of the overview table, while BuildCompareReport lays out the
 * details of one slot, or of the system for a negative slot, in three columns. ValueLine makes a
 * detail line and flags it when the two texts differ. Both sides are decoded through the same
 * parameter lines, which come from the actual configuration for modules and the system and from
 * GetTraceLine for trace, so a difference lies in the values and not in the layout.
 */
#include "remoteio/report.h"

#include <core/services.h>

#include "strings.h"

namespace rio {
namespace {

std::string PadTo(std::string s, std::size_t column) {
  if (s.size() < column) s.append(column - s.size(), ' ');
  return s;
}

// Compares the shown texts and not the raw values, so two values that format alike are not
// flagged.
void ValueLine(CompareReport& r, const std::string& label, const std::string& nominal, const std::string& actual,
               std::size_t labelColumn = 30, std::size_t nominalColumn = 60) {
  r.lines.push_back({PadTo(PadTo(label, labelColumn) + nominal, nominalColumn) + actual, nominal != actual});
}

// The value of a parameter line in a byte image, shown by its catalogue format.
std::string ValueText(ParamKind kind, const ParamLine& l, const std::uint8_t* bytes, int size) {
  auto v = ParamValue(bytes, size, l);
  if (!v) return "-";
  int format = GetParamFormat(kind, l.param);
  if (format <= 0) format = 4;
  std::uint32_t value = *v;
  if (format == 32) {
    // For format 32 a nonzero range minimum serves as a bit mask: with a minimum of 15 the value
    // 53 becomes 5.
    if (auto range = ParseRange(GetParamRange(kind, l.param), true); range && range->min != 0)
      value &= static_cast<std::uint32_t>(range->min);
  }
  return FormatParamValue(kind, l.param, format, value, l.width);
}

// An idle or fail value in the channel's width, by the channel's own format.
std::string ChannelValueText(const QJVChannel& c, bool set, std::int32_t value) {
  if (!set) return "-";
  // Without a format of its own a one-bit channel shows ON or OFF, and any other an unsigned
  // number.
  int format = c.format != 0 ? c.format : (c.width == 1 ? 16 : 2);
  std::uint32_t u = static_cast<std::uint32_t>(value);
  if (c.width > 0 && c.width < 32) u &= (1u << c.width) - 1;
  switch (format) {
    case 1: {
      std::int64_t s = u;
      // Sign extension for widths below 32: in 12 bits 4095 has bit 11 set and becomes 4095 - 4096
      // = -1.
      if (c.width > 0 && c.width < 32 && (u >> (c.width - 1) & 1u)) s -= std::int64_t{1} << c.width;
      if (c.width >= 32) s = static_cast<std::int32_t>(u);
      return core::Format("%lld", static_cast<long long>(s));
    }
    case 2: return core::Format("%u", u);
    case 4: return core::Format("$%x", u);
    case 8: return core::Format("%u%%", u);
    case 16: return Text(u != 0 ? kStrOn : kStrOff);
    default: return Text(kStrInvalidFormat);
  }
}

// The catalogue name; an actual record without one is named by what the terminal reported.
std::string NameOf(const CQJVModule& m, bool actual) {
  std::string name = GetModuleName(m.catIndex);
  if (name.empty() && actual)
    name = m.terminalType + (m.terminalType.empty() ? "" : " - ") + m.terminalDescription;
  return name;
}

std::string ReportTypeText(const CQJVModule& m, bool actual) {
  std::string name = NameOf(m, actual);
  return name.empty() ? core::Format(Text(kStrCode).c_str(), m.code) : name;
}

// A text that is not empty starts with a space, which is why ModuleReport places it one column
// early. Variant 0 shows its channel counts and widths in place of a variant name.
std::string OptionText(const CQJVModule& m) {
  if (m.variant == 0)
    return core::Format(Text(kStrDisplayVariant0).c_str(), "", m.inputs, m.inputWidth, m.outputs, m.outputWidth);
  std::string v = GetVariantName(m.catIndex, m.variant);
  if (m.variant == 1 && v == "-") return {};
  return " (" + v + ")";
}

void SystemReport(CompareReport& r, const CQJVKonfDoc& doc, const ActualConfiguration& actual) {
  r.caption = Text(kStrSystem);
  std::size_t n = 0;
  for (const ParamLine& l : actual.sysParamLines) {
    // Stops after 31 lines, the same number the trace loop below tries; n is then 32, so the check
    // for 0 still means that there were none.
    if (++n > 31) break;
    std::string name = GetParamOwnName(ParamKind::System, l.param);
    if (name.empty()) name = core::Format("S-%d", l.param);
    ValueLine(r, name + ": ", ValueText(ParamKind::System, l, doc.sysParams, 8),
              ValueText(ParamKind::System, l, actual.sysParams, 8));
  }
  if (n == 0) r.lines.push_back({Text(kStrNoSysParams), false});
  r.lines.push_back({});
  bool any = false;
  for (int j = 1; j <= 31; ++j) {
    auto l = ParseSysParamLine(GetTraceLine(j));
    if (!l) continue;
    any = true;
    std::string name = GetParamOwnName(ParamKind::Trace, l->param);
    if (name.empty()) name = core::Format("ParamT%d", l->param);
    ValueLine(r, name + ": ", ValueText(ParamKind::Trace, *l, doc.traceParams, 8),
              ValueText(ParamKind::Trace, *l, actual.traceParams, 8));
  }
  if (!any) r.lines.push_back({Text(kStrNoTraceParams), false});
}

void ChannelBlock(CompareReport& r, const CQJVModule& n, const CQJVModule& a, bool idle) {
  r.lines.push_back({});
  for (int o = 0; o < a.outputs; ++o) {
    const QJVChannel* pn = n.Output(o);
    const QJVChannel* pa = a.Output(o);
    // Both sides must have the channel, since each value is formatted by its own side's width and
    // format.
    if (!pn || !pa) continue;
    const QJVChannel& cn = *pn;
    const QJVChannel& ca = *pa;
    std::string label = core::Format(Text(kStrOutputChannel).c_str(), ca.id) + "-" +
                        Text(idle ? kStrIdlemode : kStrFailsafe) + ": ";
    if (idle)
      ValueLine(r, label, ChannelValueText(cn, cn.idleSet, cn.idleValue), ChannelValueText(ca, ca.idleSet, ca.idleValue));
    else
      ValueLine(r, label, ChannelValueText(cn, cn.failSet, cn.failValue), ChannelValueText(ca, ca.failSet, ca.failValue));
  }
}

void ModuleReport(CompareReport& r, const CQJVModule& n, const CQJVModule& a, const ActualConfiguration& actual,
                  const ParamTextQuery& ask) {
  ValueLine(r, Text(kStrType) + ": ", ReportTypeText(n, false), ReportTypeText(a, true));
  // Variants are numbered within a catalogue entry, so they are compared only when both sides have
  // the same one.
  if (n.catIndex >= 0 && n.catIndex == a.catIndex)
    ValueLine(r, Text(kStrOption) + ": ", OptionText(n), OptionText(a), 29, 59);
  auto start = [](int s) { return s < 0 ? std::string("-") : core::Format("%u", static_cast<unsigned>(s)); };
  ValueLine(r, Text(kStrIW) + ": ", start(n.iwStart), start(a.iwStart));
  ValueLine(r, Text(kStrOW) + ": ", start(n.owStart), start(a.owStart));
  r.lines.push_back({});
  for (const auto& t : a.terminalParamLines) {
    ParamLine l{t[0], t[1], t[2], t[3], t[4]};
    std::string name = GetParamName(ParamKind::Module, l.param);
    // Names are sought in the catalogue, then through ask if one was given, and last made from the
    // number, such as P-12.
    if (name.empty() && ask) name = ask(l.param);
    if (name.empty()) name = core::Format("P-%d", l.param);
    std::string label = ChannelLabel(l.channel);
    label = label.empty() ? name : label + "-" + name;
    ValueLine(r, label + ": ", ValueText(ParamKind::Module, l, n.params, 64), ValueText(ParamKind::Module, l, a.params, 64));
  }
  if (a.terminalParamLines.empty()) r.lines.push_back({Text(kStrNoModuleParams), false});
  // Channels are paired by index, so the blocks need equal output counts, and each block must also
  // be offered by the actual configuration.
  bool sameOutputs = n.outputs == a.outputs && a.outputs > 0;
  if (actual.idleOffered && sameOutputs) ChannelBlock(r, n, a, true);
  if (actual.failOffered && sameOutputs) ChannelBlock(r, n, a, false);
}

}  // namespace

// Falls back step by step: without a name it shows the code and channels, for variant 0 or no
// catalogue entry the name and channels, otherwise the name with its variant.
std::string CompareTypeText(const CQJVModule& m, bool actual) {
  std::string name = NameOf(m, actual);
  if (name.empty())
    return core::Format(Text(kStrDisplayCode).c_str(), m.code, m.inputs, m.inputWidth, m.outputs, m.outputWidth);
  if (m.variant == 0 || m.catIndex < 0)
    return core::Format(Text(kStrDisplayVariant0).c_str(), name.c_str(), m.inputs, m.inputWidth, m.outputs,
                        m.outputWidth);
  std::string variant = GetVariantName(m.catIndex, m.variant);
  // The nominal column leaves out only variant 1's "-".
  bool bare = variant == "-" && (actual || m.variant == 1);
  // For a variant 3 named "-" the actual column shows the bare name, the nominal column the name
  // followed by (-).
  return bare ? name : core::Format("%s (%s)", name.c_str(), variant.c_str());
}

std::string CompareCellText(const CQJVKonfDoc& doc, const ActualConfiguration& actual, const CompareRow& row,
                            int column) {
  if (column == 0) return row.slot < 0 ? Text(kStrSystem) : core::Format("#%d:", row.slot);
  if (column == 3) return row.note;
  // The system row has a negative slot and no module, so its type cells stay empty.
  if (row.slot < 0 || row.slot >= kSlots) return {};
  const CQJVModule* m = column == 1 ? doc.GetModule(row.slot) : actual.modules[static_cast<std::size_t>(row.slot)].get();
  return m ? CompareTypeText(*m, column == 2) : std::string();
}

std::optional<CompareReport> BuildCompareReport(const CQJVKonfDoc& doc, const ActualConfiguration& actual, int slot,
                                                const ParamTextQuery& ask) {
  CompareReport r;
  r.lines.push_back({PadTo(PadTo("", 30) + Text(kStrNominal), 60) + Text(kStrActual), true});
  r.lines.push_back({});
  if (slot < 0) {
    SystemReport(r, doc, actual);
    return r;
  }
  if (slot >= kSlots) return std::nullopt;
  const CQJVModule* n = doc.GetModule(slot);
  const CQJVModule* a = actual.modules[static_cast<std::size_t>(slot)].get();
  // Without a module on both sides there is nothing to compare, so no report is made.
  if (!n || !a) return std::nullopt;
  r.caption = core::Format(Text(kStrModuleCaption).c_str(), slot);
  ModuleReport(r, *n, *a, actual, ask);
  return r;
}

}  // namespace rio
