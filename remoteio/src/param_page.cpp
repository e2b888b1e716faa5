/*
 * Edits the parameter bytes of a module, or of the system, in a working copy. Load fills the copy,
 * EditValue reads fields from it for display and editing, WriteValue changes it, and ApplyOffline
 * returns it to the document. Each ParamLine says where a field lies; lines come from the
 * catalogue offline and from the terminal's data online. Online, Lines also computes the default
 * bytes, so it has to run before Defaults. The functions at the end convert a bit-coded value to
 * check rows and back.
 */
#include "remoteio/param_page.h"

#include <core/services.h>

#include <algorithm>
#include <cstring>

#include "strings.h"

namespace rio {

// Values are stored with the lowest byte first. Every bounds check comes before the first store,
// so a refused field leaves the bytes untouched.
bool SetParamValue(std::uint8_t* bytes, int size, const ParamLine& l, std::uint32_t value) {
  if (l.byteOffset < 0 || l.width <= 0) return false;
  auto store = [&](int n, std::uint32_t v) {
    for (int i = 0; i < n; ++i) bytes[l.byteOffset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // Fields of whole bytes are written directly, and their bitOffset is ignored.
  if (l.width == 32 || l.width == 16 || l.width == 8) {
    const int n = l.width / 8;
    if (l.byteOffset + n > size) return false;
    store(n, value);
    return true;
  }
  if (l.bitOffset < 0 || l.width > 32 || l.bitOffset + l.width > 32) return false;
  // Only the bytes the field reaches change; the word's other bits stay.
  const int n = (l.bitOffset + l.width + 7) / 8;
  if (l.byteOffset + n > size) return false;
  std::uint32_t word = 0;
  // Reading from the highest byte down leaves the lowest one in the low bits, matching the order
  // of store.
  for (int i = n - 1; i >= 0; --i) word = word << 8 | bytes[l.byteOffset + i];
  // A field of 3 bits at bit 6 spans 2 bytes and has the mask 0x1C0; the value 5 is placed as
  // 0x140. Width 32 was handled above, so the shift stays below the word size.
  const std::uint32_t mask = ((1u << l.width) - 1) << l.bitOffset;
  word = (word & ~mask) | ((value << l.bitOffset) & mask);
  store(n, word);
  return true;
}

// Channels 64 to 127 belong to neither direction, and their line stays with the one before it.
ParamPlace PlaceOf(const ParamLine& line) {
  if (line.channel < 64) return ParamPlace::Outputs;
  if (line.channel >= 128) return ParamPlace::Inputs;
  return ParamPlace::AfterPrevious;
}

bool ParamPageModel::Load() {
  // System parameters fill just 8 bytes, so the rest of the copy has to be cleared of earlier
  // contents.
  std::memset(work_, 0, sizeof work_);
  if (IsSystem()) {
    std::memcpy(work_, doc_.sysParams, 8);
  } else {
    const CQJVModule* m = Module();
    if (!m) return false;
    std::memcpy(work_, m->params, 64);
  }
  changed = false;
  return true;
}

std::vector<ParamLine> ParamPageModel::Lines() {
  std::vector<ParamLine> out;
  if (IsSystem()) {
    if (online_) {
      for (const auto& l : doc_.sysParamLines) {
        if (out.size() == 31) break;
        // System lines have no channel; 64 keeps them out of both the input and output groups.
        out.push_back({l[0], 64, l[2], l[3], l[4]});
      }
    } else {
      for (int k = 1; k <= 31; ++k)
        if (auto l = ParseSysParamLine(GetSysParamLine(masterIndex_, k))) out.push_back(*l);
    }
  } else if (const CQJVModule* m = Module()) {
    if (online_) {
      for (const auto& t : m->terminalParamLines) {
        if (out.size() == 255) break;
        out.push_back({t[0], t[1], t[2], t[3], t[4]});
      }
    } else {
      for (int k = 1; k <= 255; ++k)
        if (auto l = ParseModuleParamLine(GetModuleParamLine(m->catIndex, k))) out.push_back(*l);
    }
  }
  // The defaults follow from the ranges of these lines, so they are refreshed with every reading
  // of the list.
  if (online_) ComputeDefaults(out);
  return out;
}

int ParamPageModel::Format(const ParamLine& line) const {
  const int f = GetParamFormat(Kind(), line.param);
  // A parameter without a known format is treated as format 4, which ValueText shows as a hex
  // cell.
  return f <= 0 ? 4 : f;
}

void ParamPageModel::ComputeDefaults(const std::vector<ParamLine>& lines) {
  std::memset(defaults_, 0, sizeof defaults_);
  for (const ParamLine& l : lines) {
    const std::string text = GetParamRange(Kind(), l.param);
    if (text.empty()) continue;
    const int format = Format(l);
    if (format == 1) {
      auto r = ParseRange(text, true);
      // Signed values need a width of whole bytes; ValueText and BeginEdit turn other widths away
      // as well.
      if (r && (l.width == 8 || l.width == 16 || l.width == 32))
        SetParamValue(defaults_, Size(), l, static_cast<std::uint32_t>(r->def));
      continue;
    }
    auto r = ParseRange(text, false);
    if (!r) continue;
    std::uint32_t v = static_cast<std::uint32_t>(r->def);
    // For format 32 the range's minimum serves as a bit mask, and 0 means no mask. With mask 0x0F,
    // a default of 0x1F becomes 0x0F.
    if (format == 32 && r->min != 0) v &= static_cast<std::uint32_t>(r->min);
    SetParamValue(defaults_, Size(), l, v);
  }
}

std::string ParamPageModel::Label(const ParamLine& line, const std::function<std::string(int)>& askName) {
  std::string name = GetParamOwnName(Kind(), line.param);
  if (IsSystem()) return name.empty() ? core::Format("S-%d", line.param) : name;
  if (name.empty() && online_ && askName &&
      std::find(asked_.begin(), asked_.end(), line.param) == asked_.end()) {
    // Asked once while the page is open: a name the terminal does not give is not asked again.
    asked_.push_back(line.param);
    name = askName(line.param);
  }
  if (name.empty()) name = core::Format("P-%d", line.param);
  const std::string channel = ChannelLabel(line.channel);
  return channel.empty() ? name : channel + ": " + name;
}

std::optional<std::uint32_t> ParamPageModel::EditValue(const ParamLine& line) const {
  auto v = ParamValue(work_, Size(), line);
  if (!v) return std::nullopt;
  // Bits outside the mask are hidden from display and editing, as ComputeDefaults does for the
  // defaults.
  if (Format(line) == 32)
    if (auto r = ParseRange(GetParamRange(Kind(), line.param), false); r && r->min != 0)
      *v &= static_cast<std::uint32_t>(r->min);
  return v;
}

std::string ParamPageModel::ValueText(const ParamLine& line, int& cellType) const {
  auto v = EditValue(line);
  const int format = Format(line);
  const bool wholeBytes = line.width == 8 || line.width == 16 || line.width == 32;
  // cellType is set on this path too, so the caller gets a cell that cannot be edited beside the
  // error text.
  if (!v || (format == 1 && !wholeBytes)) {
    cellType = kCellNone;
    return Text(kStrInvalidFormat);
  }
  switch (format) {
    case 1: cellType = kCellSigned; break;
    case 2: cellType = kCellUnsigned; break;
    case 4: cellType = kCellHex; break;
    case 7: cellType = kCellIp; break;
    case 8: cellType = kCellPercent; break;
    case 16:
    case 32: cellType = kCellCombo; break;
    case 64: cellType = kCellButton; break;
    default: cellType = kCellNone; break;
  }
  return FormatParamValue(Kind(), line.param, format, *v, line.width);
}

bool ParamPageModel::BeginEdit(const ParamLine& line, int cellType, CellValues& values) const {
  auto v = EditValue(line);
  const int format = Format(line);
  const bool wholeBytes = line.width == 8 || line.width == 16 || line.width == 32;
  if (!v || (format == 1 && !wholeBytes)) return false;
  const std::string range = GetParamRange(Kind(), line.param);
  const int w = std::min(line.width, 32);
  // Computed in 64 bits because a shift by 32 would be undefined in a 32-bit type; width 8 gives
  // 255.
  const std::uint64_t top = (std::uint64_t{1} << w) - 1;
  switch (cellType) {
    case kCellCombo: {
      std::uint32_t mask = 0;
      if (auto r = ParseRange(range, false)) mask = static_cast<std::uint32_t>(r->min);
      values.entries.clear();
      // Stays -1 when the current value has no entry, and EndEdit refuses to write until one is
      // chosen.
      values.listIndex = -1;
      for (unsigned i : GetValueTextValues(Kind(), line.param)) {
        // Zero is offered if it has a text; other values must share a bit with a nonzero mask.
        // With mask 0x0C, 4 is listed and 1 is not.
        if (i > top || !(i == 0 || mask == 0 || (i & mask) != 0)) continue;
        const std::string t = GetValueText(Kind(), line.param, i);
        if (t.empty() || t == "#") continue;
        if (i == *v) values.listIndex = static_cast<int>(values.entries.size());
        values.entries.push_back({t, i});
      }
      return true;
    }
    case kCellSigned: {
      // The value as its width holds it, sign extended.
      std::int32_t s = static_cast<std::int32_t>(*v);
      if (line.width == 8) s = static_cast<std::int8_t>(*v);
      if (line.width == 16) s = static_cast<std::int16_t>(*v);
      values.signedValue = s;
      if (auto r = ParseRange(range, true)) {
        values.signedMin = static_cast<int>(r->min);
        values.signedMax = static_cast<int>(r->max);
      } else {
        // Without a range the limits follow from the width: 8 bits give -128 to 127.
        values.signedMin = static_cast<int>(-(std::int64_t{1} << (w - 1)));
        values.signedMax = static_cast<int>((std::int64_t{1} << (w - 1)) - 1);
      }
      return true;
    }
    case kCellUnsigned:
    case kCellHex:
      values.unsignedValue = *v;
      if (auto r = ParseRange(range, false)) {
        values.unsignedMin = static_cast<std::uint32_t>(r->min);
        values.unsignedMax = static_cast<std::uint32_t>(r->max);
      } else {
        values.unsignedMin = 0;
        values.unsignedMax = static_cast<std::uint32_t>(top);
      }
      return true;
    case kCellPercent: values.unsignedValue = *v; return true;
    case kCellIp: {
      // The lowest stored byte is the first field.
      const std::uint32_t x = *v;
      // Stored bytes 01 02 03 04 read as 0x04030201 and become 0x01020304 for the control. EndEdit
      // reverses this.
      values.ip = (x & 0xFF) << 24 | (x >> 8 & 0xFF) << 16 | (x >> 16 & 0xFF) << 8 | x >> 24;
      return true;
    }
    default: return false;
  }
}

bool ParamPageModel::WriteValue(const ParamLine& line, std::uint32_t value) {
  if (!SetParamValue(work_, Size(), line, value)) return false;
  // Set only after a successful store, so a refused value does not mark the page as changed.
  changed = true;
  return true;
}

bool ParamPageModel::EndEdit(const ParamLine& line, int cellType, const CellValues& values) {
  switch (cellType) {
    case kCellCombo:
      if (values.listIndex < 0 || values.listIndex >= static_cast<int>(values.entries.size())) return false;
      return WriteValue(line, static_cast<std::uint32_t>(values.entries[static_cast<std::size_t>(values.listIndex)].value));
    case kCellSigned:
      if (line.width != 8 && line.width != 16 && line.width != 32) return false;
      // Narrow fields keep the low bytes: -1 in 8 bits is stored as FF.
      return WriteValue(line, static_cast<std::uint32_t>(values.signedValue));
    case kCellUnsigned:
    case kCellHex:
    case kCellPercent: return WriteValue(line, values.unsignedValue);
    // A button cell carries no value of its own, so nothing is written here.
    case kCellButton: return true;
    case kCellIp: {
      const std::uint32_t a = values.ip;
      const std::uint32_t stored = (a >> 24) | (a >> 16 & 0xFF) << 8 | (a >> 8 & 0xFF) << 16 | (a & 0xFF) << 24;
      // The address takes four whole bytes, whatever width and bit offset the line gives.
      return WriteValue({line.param, line.channel, line.byteOffset, 0, 32}, stored);
    }
    default: return false;
  }
}

// Only the working copy changes; the document keeps its bytes until ApplyOffline.
void ParamPageModel::Defaults() {
  if (online_) {
    std::memcpy(work_, defaults_, sizeof work_);
  } else if (IsSystem()) {
    std::uint8_t sys[8] = {};
    GetSysParamDefaults(sys);
    std::memset(work_, 0, sizeof work_);
    std::memcpy(work_, sys, 8);
  } else if (const CQJVModule* m = Module()) {
    // Clearing first leaves zero in any byte the catalogue does not fill.
    std::memset(work_, 0, sizeof work_);
    GetParamDefaults(m->catIndex, work_);
  }
  changed = true;
}

void ParamPageModel::ApplyOffline() {
  if (IsSystem()) {
    std::memcpy(doc_.sysParams, work_, 8);
  } else if (CQJVModule* m = doc_.GetModule(slot_)) {
    std::memcpy(m->params, work_, 64);
  }
  doc_.SetModified(true);
  changed = false;
}

std::string ParamPageModel::Title() const { return IsSystem() ? Text(kStrSystemParameters) : "Parameters"; }
std::string ParamPageModel::FolderText(bool inputs) { return Text(inputs ? kStrInputs : kStrOutputs); }
std::string ParamPageModel::ColumnText(int column) { return Text(column == 0 ? kStrParameter : kStrValue); }
std::string ParamPageModel::EmptyText() const { return Text(IsSystem() ? kStrNoSysParams : kStrNoModuleParams); }
std::string ParamPageModel::DiffersText(bool upload) const {
  return core::Format(Text(upload ? kStrUploadDiffers : kStrDownloadDiffers).c_str(), slot_);
}
// A missing module on either side counts as no match; parameter differences do not matter here.
bool ParamPageModel::Matches(const CQJVModule* actual) const {
  const CQJVModule* m = Module();
  return m && actual && SameModule(*m, *actual);
}

// ---- bit-code dialog ----

std::vector<BitRow> BitcodeRows(const ParamLine& line, std::uint32_t value, int slot) {
  std::vector<BitRow> rows;
  const ParamKind kind = slot < 0 ? ParamKind::System : ParamKind::Module;
  const int width = std::min(line.width, 32);
  for (int i = 0; i < width; ++i) {
    // The text is looked up by bit number here, whereas the combo cell looks it up by value. Bits
    // without a text get no row, so each row carries its own bit number.
    std::string t = GetValueText(kind, line.param, static_cast<unsigned>(i));
    if (t.empty() || t == "#") continue;
    rows.push_back({t, i, (value >> i & 1u) != 0});
  }
  return rows;
}

std::string BitcodeCaption(const ParamLine& line) {
  const std::string name = GetParamOwnName(ParamKind::Module, line.param);
  const std::string channel = ChannelLabel(line.channel);
  return channel.empty() ? name : channel + ": " + name;
}

// Bits without a row keep their state: 0x05 with bit 0 unchecked and bit 1 checked becomes 0x06.
std::uint32_t ApplyBitRows(std::uint32_t value, const std::vector<BitRow>& rows) {
  for (const BitRow& r : rows) {
    // A shift outside 0 to 31 would be undefined for a 32-bit value.
    if (r.bit < 0 || r.bit > 31) continue;
    if (r.checked) value |= 1u << r.bit;
    else value &= ~(1u << r.bit);
  }
  return value;
}

}  // namespace rio
