/*
 * Prints one configuration file as plain text, with an optional terminal picture in front.
 * PrintQJVConfig reads the keys of the section itself and works in two passes: the first parses
 * the slots, prints the module table and keeps the parsed modules, and the second prints a block
 * for each kept module. The first pass also finds the single master, whose catalogue index chooses
 * the system parameter lines and decides whether idle and fail values are printed. Parameter bytes
 * become text through Value, channel values through ChannelValue.
 */
#include "remoteio/printout.h"

#include <algorithm>
#include <optional>

#include <core/print.h>
#include <core/services.h>
#include <plat/ini.h>

#include "remoteio/catalog.h"
#include "remoteio/document.h"
#include "remoteio/module.h"
#include "strings.h"

namespace rio {
namespace {

// A name padded to the value column; a longer name pushes the value on.
std::string Pad(std::string s, std::size_t column) {
  if (s.size() < column) s.append(column - s.size(), ' ');
  return s;
}

// The table's line up to a fixed column: padded, or cut where the next column begins.
std::string At(std::string s, std::size_t column) {
  s.resize(column, ' ');
  return s;
}

void Blank() { core::PrintLine(""); }

// A key of the section; an empty value counts as absent.
std::optional<std::string> Key(const std::string& file, const std::string& key) {
  // file-io: Key
  std::string v = plat::GetProfileString(file, kSection, key);
  if (v.empty()) return std::nullopt;
  return v;
}

// A parameter value by its format; text lists are masked only by a Range that gives a mask.
std::string Value(ParamKind kind, const ParamLine& l, const std::uint8_t* bytes, int size) {
  auto v = ParamValue(bytes, size, l);
  if (!v) return {};
  int format = GetParamFormat(kind, l.param);
  if (format <= 0) format = 4;
  std::uint32_t value = format == 32 ? MaskByRange(kind, l.param, *v) : *v;
  return FormatParamValue(kind, l.param, format, value, l.width);
}

// An idle or fail value by the channel's format; format 0 on a wide channel is hexadecimal in
// the idle block and unsigned in the fail block.
std::string ChannelValue(const QJVChannel& c, bool set, std::int32_t value, bool idle) {
  if (!set) return "-";
  int format = c.format;
  if (format == 0) format = c.width == 1 ? 16 : (idle ? 4 : 2);
  const bool whole = c.width == 8 || c.width == 16 || c.width == 32;
  std::uint32_t u = static_cast<std::uint32_t>(value);
  // Keeps the channel's own bits, so -1 in an 8-bit channel becomes 255. Width 32 is left out
  // because shifting a 32-bit value by 32 is undefined.
  if (c.width > 0 && c.width < 32) u &= (1u << c.width) - 1;
  if (format == 1) {
    if (!whole) return Text(kStrInvalidFormat);
    // The cast restores the sign that the mask removed: 255 in 8 bits prints as -1.
    if (c.width == 8) return core::Format("%d", static_cast<int>(static_cast<std::int8_t>(u)));
    if (c.width == 16) return core::Format("%d", static_cast<int>(static_cast<std::int16_t>(u)));
    return core::Format("%d", static_cast<std::int32_t>(u));
  }
  return FormatParamValue(ParamKind::Module, 0, format, u, c.width);
}

// A parsed module with its slot number; empty slots are not stored, so the position in the list
// does not tell the slot.
struct Slot {
  int slot;
  ModulePtr m;
};

}  // namespace

// Draws the picture at its physical size, cut into vertical strips as wide as the free area and
// stacked below each other. Pixels scale by printer over picture resolution: 960 pixels at 96 dpi
// become 6000 at 600 dpi.
void PrintTerminalPicture(const TerminalPicture& picture) {
  core::PrintRect r = core::PrintNewGraphicPage();
  plat::PrintDevice* dc = core::PrintGetDC();
  const plat::PrintImage& img = picture.image;
  if (!dc || img.width <= 0 || img.height <= 0 || picture.dpiX <= 0 || picture.dpiY <= 0) return;
  const plat::PrintCaps caps = dc->Caps();
  // A printer that reports no resolution takes the picture's, which makes the scale 1:1.
  const long long px = caps.logPixelsX > 0 ? caps.logPixelsX : picture.dpiX;
  const long long py = caps.logPixelsY > 0 ? caps.logPixelsY : picture.dpiY;
  auto toPrinterX = [&](long long v) { return static_cast<int>(v * px / picture.dpiX); };
  auto toPrinterY = [&](long long v) { return static_cast<int>(v * py / picture.dpiY); };
  // The width of one strip in the picture's pixels.
  const int strip = static_cast<int>(static_cast<long long>(r.right - r.left) * picture.dpiX / px);
  // A strip of 0 pixels would keep the loop from ever advancing.
  if (strip <= 0) return;
  const int advance = toPrinterY(img.height);
  for (int x = 0; x < img.width; x += strip) {
    // Drawing is clipped to the free area.
    const int w = std::min(strip, img.width - x);
    // Limits the strip to the picture rows that still fit: 300 printer pixels left at 600 dpi hold
    // 48 rows of a 96 dpi picture.
    const int h = std::min<long long>(img.height, static_cast<long long>(std::max(0, r.bottom - r.top)) *
                                                       picture.dpiY / py);
    if (h > 0) dc->DrawImage(r.left, r.top, toPrinterX(w), toPrinterY(h), img, x, 0, w, h);
    core::PrintAdvance(advance);
    r.top += advance;
  }
}

void PrintQJVConfig(const std::string& file, const TerminalPictureSource& picture) {
  std::string title = Text(kStrTitle);
  // The title text holds several lines; only the first, up to the line break, becomes the print
  // title.
  core::PrintSetTitle(title.substr(0, title.find('\n')));
  if (picture) PrintTerminalPicture(picture(file));
  Blank();
  core::PrintLine(At(At(At(Text(kStrModule), 40) + Text(kStrIW), 50) + Text(kStrOW), 60) + Text(kStrComment));
  Blank();

  std::vector<Slot> modules;
  // master is a catalogue index, not a slot, and is kept only if masters ends at 1.
  int master = -1, masters = 0;
  for (int n = 0; n < kSlots; ++n) {
    // file-io: PrintQJVConfig
    ModulePtr m = ParseModuleLine(plat::GetProfileString(file, kSection, core::Format("IO_%d", n), ""));
    if (!m) continue;
    if (auto p = Key(file, core::Format("PARAM_%d", n))) ParseParamBytes(m->params, *p);
    if (auto p = Key(file, core::Format("IDLE_%d", n))) ParseIdleValues(*m, *p);
    if (auto p = Key(file, core::Format("FAIL_%d", n))) ParseFailValues(*m, *p);
    std::string line = At(core::Format("#%d:", n), 5) + ModuleDisplayText(*m);
    // The line is cut at a column only when something follows there, so a long module text stays
    // whole if no later cell is printed.
    if (m->inputs > 0) line = At(line, 40) + core::Format("%d", m->iwStart);
    if (m->outputs > 0) line = At(line, 50) + core::Format("%d", m->owStart);
    if (!m->comment.empty()) line = At(line, 60) + m->comment;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    core::PrintLine(line);
    if (m->code >= 202 && m->code <= 245 && masters++ == 0) master = m->catIndex;
    // The move comes last because it empties m, which the lines above still read.
    modules.push_back({n, std::move(m)});
  }
  if (masters != 1) master = -1;

  Blank();
  Blank();
  core::PrintLine(Text(kStrSystem) + ":");
  Blank();
  std::uint8_t sys[8];
  // Defaults go in first, so the bytes are defined even when SYS_DATA is absent.
  GetSysParamDefaults(sys);
  if (auto v = Key(file, "SYS_DATA")) ParseSysBytes(sys, *v);
  bool any = false;
  for (int j = 1; j <= 31; ++j) {
    auto l = ParseSysParamLine(GetSysParamLine(master, j));
    // Line numbers may have gaps, so a missing one is skipped and does not end the loop.
    if (!l) continue;
    any = true;
    core::PrintLine(Pad("  " + GetParamName(ParamKind::System, l->param) + ": ", 40) + Value(ParamKind::System, *l, sys, 8));
  }
  if (!any) core::PrintLine("  " + Text(kStrNoSysParams));

  const std::string menu = master >= 0 ? GetModuleSysMenu(master) : std::string();
  // Without a single known master no menu can rule the blocks out, so both are printed.
  const bool failBlock = master < 0 || MenuOffersFailSafe(menu);
  const bool idleBlock = master < 0 || MenuOffersIdle(menu);
  for (const Slot& s : modules) {
    const CQJVModule& m = *s.m;
    Blank();
    Blank();
    core::PrintLine(core::Format(Text(kStrModuleCaption).c_str(), s.slot) + ":");
    Blank();
    bool params = false;
    // A module without a catalogue entry runs no turn here and gets the line saying that it has no
    // parameters.
    for (int k = 1; k <= 255 && m.catIndex >= 0; ++k) {
      auto l = ParseModuleParamLine(GetModuleParamLine(m.catIndex, k));
      if (!l) continue;
      params = true;
      std::string name = GetParamName(ParamKind::Module, l->param);
      if (name.empty()) name = core::Format("Param%d", l->param);
      std::string label = ChannelLabel(l->channel);
      label = label.empty() ? name : label + "-" + name;
      core::PrintLine(Pad("  " + label + ": ", 40) + Value(ParamKind::Module, *l, m.params, 64));
    }
    if (!params) core::PrintLine("  " + Text(kStrNoModuleParams));
    for (bool idle : {true, false}) {
      if ((idle ? !idleBlock : !failBlock) || m.outputs <= 0) continue;
      Blank();
      for (int o = 0; o < m.outputs; ++o) {
        const QJVChannel& c = *m.Output(o);
        std::string label = "  " + core::Format(Text(kStrOutputChannel).c_str(), o) + "-" +
                            Text(idle ? kStrIdlemode : kStrFailsafe) + ": ";
        core::PrintLine(Pad(label, 40) + (idle ? ChannelValue(c, c.idleSet, c.idleValue, true)
                                              : ChannelValue(c, c.failSet, c.failValue, false)));
      }
    }
  }

  Blank();
  Blank();
  core::PrintLine(Text(kStrTraceParams) + ":");
  Blank();
  std::uint8_t trace[8];
  GetTraceDefaults(trace);
  if (auto v = Key(file, "TRACE_PARAMS")) ParseSysBytes(trace, *v);
  any = false;
  for (int j = 1; j <= 31; ++j) {
    auto l = ParseSysParamLine(GetTraceLine(j));
    if (!l) continue;
    any = true;
    core::PrintLine(Pad("  " + GetParamName(ParamKind::Trace, l->param) + ": ", 40) + Value(ParamKind::Trace, *l, trace, 8));
  }
  if (!any) core::PrintLine("  " + Text(kStrNoTraceParams));
}

}  // namespace rio
