/*
 * Holds the channel editing that the value pages share, and the page for the fail-safe or idle
 * values of a module's outputs. The shared part derives a cell type and limits from a channel's
 * format and width, and works on copies that ReloadPairs fills from the document and StorePairs
 * writes back. The derived page says through Flag, Value and their setters which fields are meant,
 * so one set of copying code serves both tables. Online, Apply and Clear go through the terminal
 * before they count as done.
 */
#include "remoteio/idle_fail_page.h"

#include <core/services.h>
#include <plat/resources.h>

#include "remoteio/catalog.h"
#include "strings.h"

namespace rio {

// Format 0 means that none is stored: a one-bit channel then gets the on/off list of format 16,
// others the unsigned format 2.
int ChannelFormat(const QJVChannel& c) {
  if (c.format != 0) return c.format;
  return c.width == 1 ? 16 : 2;
}

namespace {

// Signed editing is limited to these widths, because the sign comes from a cast to 8, 16 or 32
// bits.
bool Whole(int width) { return width == 8 || width == 16 || width >= 32; }

// The value cut to the channel's width.
std::uint32_t ByWidth(const QJVChannel& c, std::uint32_t value) {
  // Width 12 keeps the bits of 0xFFF. From 32 on the mask must be skipped, as shifting a 32-bit
  // value by 32 is undefined.
  if (c.width > 0 && c.width < 32) value &= (1u << c.width) - 1;
  return value;
}

}  // namespace

ChannelCell ChannelValueCell(const QJVChannel& c, std::uint32_t value) {
  const int f = ChannelFormat(c);
  const std::uint32_t v = ByWidth(c, value);
  switch (f) {
    case 32: return {core::Format("%u", v), kCellNone};
    case 64: return {core::Format("$%x", v), kCellNone};
    case 1: return {FormatParamValue(ParamKind::Module, 0, f, v, c.width >= 32 ? 32 : c.width), kCellSigned};
    case 2: return {FormatParamValue(ParamKind::Module, 0, f, v, c.width), kCellUnsigned};
    case 4: return {FormatParamValue(ParamKind::Module, 0, f, v, c.width), kCellHex};
    case 7: return {FormatParamValue(ParamKind::Module, 0, f, v, c.width), kCellIp};
    case 8: return {FormatParamValue(ParamKind::Module, 0, f, v, c.width), kCellPercent};
    case 16: return {FormatParamValue(ParamKind::Module, 0, f, v, c.width), kCellCombo};
    default: return {Text(kStrInvalidFormat), kCellNone};
  }
}

// Gives the start value and limits for an editor, or nullopt if the cell can't be edited. A signed
// 8-bit channel gets -128 to 127, and a stored 0xFE opens as -2; unsigned, the same channel gets 0
// to 255 and opens as 254.
std::optional<ChannelEdit> BeginChannelEdit(const QJVChannel& c, std::uint32_t value) {
  const int w = c.width <= 0 ? 1 : c.width >= 32 ? 32 : c.width;
  const std::uint32_t v = ByWidth(c, value);
  const long long umax = w == 32 ? 0xFFFFFFFFll : (1ll << w) - 1;
  ChannelEdit e;
  e.type = ChannelValueCell(c, value).type;
  switch (e.type) {
    case kCellCombo:
      e.entries = {Text(kStrOff), Text(kStrOn)};
      e.value = v != 0 ? 1 : 0;
      return e;
    case kCellSigned: {
      if (!Whole(c.width)) return std::nullopt;
      e.limits.min = -(1ll << (w - 1));
      e.limits.max = (1ll << (w - 1)) - 1;
      e.value = w == 8 ? static_cast<std::int8_t>(v) : w == 16 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
      return e;
    }
    case kCellUnsigned:
    case kCellHex:
      e.limits.max = umax;
      e.value = v;
      return e;
    case kCellPercent:
      e.limits.max = 100;
      e.value = v;
      return e;
    default: return std::nullopt;  // read-only, or an address shown but not edited
  }
}

std::string ChannelPageBase::ChannelHeader() { return Text(kStrChannel); }
std::string ChannelPageBase::Label(const QJVChannel& c) const { return ChannelLabel(c.id); }

void ChannelPageBase::Toggle(QJVChannel& c) {
  SetFlag(c, !Flag(c));
  changed_ = true;
}

// Stores without a range check, so the value must already respect the limits from
// BeginChannelEdit. A signed -2 is kept as 0xFFFFFFFE and cut to the channel's width when shown.
// Read-only and address cells return false and leave changed_ as it was.
bool ChannelPageBase::EndEdit(QJVChannel& c, long long value) {
  const int type = Cell(c).type;
  switch (type) {
    case kCellCombo: SetValue(c, value != 0 ? 1u : 0u); break;
    case kCellSigned:
    case kCellUnsigned:
    case kCellHex:
    case kCellPercent: SetValue(c, static_cast<std::uint32_t>(value)); break;
    default: return false;
  }
  changed_ = true;
  return true;
}

void ChannelPageBase::CopyChannels(bool withInputs) {
  inputs_.clear();
  outputs_.clear();
  const CQJVModule* m = Module();
  if (!m) return;
  // Inputs stand at the front of the module's channel array, so i serves as their index.
  for (int i = 0; withInputs && i < m->inputs; ++i) inputs_.push_back(m->channels[static_cast<std::size_t>(i)]);
  for (int o = 0; o < m->outputs; ++o) outputs_.push_back(*m->Output(o));
}

namespace {
// Ids from 128 up name inputs, lower ones outputs: 130 is input 2, 5 is output 5. Callers skip a
// copy whose record is null.
QJVChannel* RecordOf(CQJVModule& m, const QJVChannel& copy) {
  return copy.id >= 128 ? m.Input(copy.id - 128) : m.Output(copy.id);
}
}  // namespace

// Updates the copies in place; it adds and removes none, so CopyChannels must have run before.
void ChannelPageBase::ReloadPairs() {
  CQJVModule* m = doc_.GetModule(slot_);
  if (!m) return;
  for (auto* list : {&inputs_, &outputs_}) {
    for (QJVChannel& c : *list) {
      if (const QJVChannel* r = RecordOf(*m, c)) {
        SetFlag(c, Flag(*r));
        SetValue(c, Value(*r));
        c.processValue = r->processValue;
      }
    }
  }
}

// Writes back flag and value but not processValue, which is there for display.
void ChannelPageBase::StorePairs() {
  CQJVModule* m = doc_.GetModule(slot_);
  if (!m) return;
  for (auto* list : {&inputs_, &outputs_}) {
    for (const QJVChannel& c : *list) {
      if (QJVChannel* r = RecordOf(*m, c)) {
        SetFlag(*r, Flag(c));
        SetValue(*r, Value(c));
      }
    }
  }
}

// Returns the uploaded module if it matches the document's, otherwise shows a message and returns
// null. The pointer belongs to r and must not be used after r is gone.
CQJVModule* ChannelPageBase::SameUploaded(UploadResult& r, bool download) const {
  const CQJVModule* nominal = Module();
  CQJVModule* actual = slot_ >= 0 && slot_ < kSlots ? r.modules[static_cast<std::size_t>(slot_)].get() : nullptr;
  if (nominal && actual && SameModule(*nominal, *actual)) return actual;
  plat::MessageBox(core::Format(Text(download ? kStrDownloadDiffers : kStrUploadDiffers).c_str(), slot_), "ZVK",
                   plat::MB_OK | plat::MB_ICONSTOP);
  return nullptr;
}

IdleFailPage::IdleFailPage(CQJVKonfDoc& doc, int slot, OutputTable table, bool online)
    : ChannelPageBase(doc, slot), table_(table), online_(online) {}

std::string IdleFailPage::ValueHeader() const { return Text(table_ == OutputTable::Fail ? kStrFailsafe : kStrIdlemode); }
std::string IdleFailPage::FolderText() { return Text(kStrOutputs); }
std::string IdleFailPage::EmptyText() { return Text(kStrNoOutputs); }

bool IdleFailPage::Flag(const QJVChannel& c) const { return table_ == OutputTable::Fail ? c.failSet : c.idleSet; }
std::uint32_t IdleFailPage::Value(const QJVChannel& c) const {
  return static_cast<std::uint32_t>(table_ == OutputTable::Fail ? c.failValue : c.idleValue);
}
void IdleFailPage::SetFlag(QJVChannel& c, bool on) { (table_ == OutputTable::Fail ? c.failSet : c.idleSet) = on; }
void IdleFailPage::SetValue(QJVChannel& c, std::uint32_t v) {
  (table_ == OutputTable::Fail ? c.failValue : c.idleValue) = static_cast<std::int32_t>(v);
}

// Online the mode the terminal reported; offline the mode bits of the third system byte (fail
// safe in bits 0-1, idle mode in bits 4-5).
int IdleFailPage::StoredMode() const {
  // A third byte of 0x21 holds fail mode 1 and idle mode 2. The two bits can also hold 3, which is
  // no mode and becomes -1, none selected.
  int m = online_ ? (table_ == OutputTable::Fail ? doc_.failMode : doc_.idleMode)
                  : (table_ == OutputTable::Fail ? doc_.sysParams[2] : doc_.sysParams[2] >> 4) & 3;
  return m >= 0 && m <= 2 ? m : -1;
}

void IdleFailPage::Build() {
  mode_ = StoredMode();
  CopyChannels(false);
  changed_ = false;
}

void IdleFailPage::Reset() {
  mode_ = StoredMode();
  ReloadPairs();
  changed_ = false;
}

void IdleFailPage::SelectMode(int mode) {
  mode_ = mode >= 0 && mode <= 2 ? mode : -1;
  changed_ = true;
}

// Offline the copies go straight into the document and terminal may be null. Online the module is
// checked and downloaded first, and a failure returns before the mode or the modified mark is set.
bool IdleFailPage::Apply(PageTerminal* terminal) {
  if (!changed_) return true;
  CQJVModule* m = doc_.GetModule(slot_);
  if (!m) return false;
  const bool fail = table_ == OutputTable::Fail;
  if (online_) {
    if (!terminal) return false;
    auto id = terminal->Upload(0, slot_);
    if (!id || !SameUploaded(*id, true)) return false;
    auto modes = [&](DownloadSequence& d) {
      (fail ? d.failMode : d.idleMode) = mode_;
    };
    if (m->outputs == 0) {
      // Without outputs only a selected mode is written.
      if (mode_ >= 0 && !terminal->Download(1u << ModeBit(), -1, modes)) return false;
    } else {
      // Kept for a failed download, because StorePairs has by then changed the document's
      // channels.
      const std::vector<QJVChannel> kept = m->channels;
      StorePairs();
      // The bit above ModeBit goes along whenever there are outputs, the mode's own bit just when
      // a mode is selected.
      std::uint32_t flags = 1u << (ModeBit() + 1);
      if (mode_ >= 0) flags |= 1u << ModeBit();
      bool ok = terminal->Download(flags, slot_, [&](DownloadSequence& d) {
        modes(d);
        d.modules[static_cast<std::size_t>(slot_)] = m;
      });
      if (!ok) {
        m->channels = kept;
        return false;
      }
    }
  } else {
    StorePairs();
  }
  if (mode_ >= 0) {
    (fail ? doc_.failMode : doc_.idleMode) = mode_;
    const int shift = fail ? 0 : 4;
    // Replaces this table's two bits and keeps the others: 0x21 with idle mode 0 becomes 0x01.
    doc_.sysParams[2] = static_cast<std::uint8_t>((doc_.sysParams[2] & ~(3 << shift)) | (mode_ << shift));
  }
  doc_.SetModified(true);
  changed_ = false;
  return true;
}

bool IdleFailPage::Clear(PageTerminal* terminal) {
  CQJVModule* m = doc_.GetModule(slot_);
  if (!m) return false;
  if (online_) {
    // The sequence walks the slot's record after the clear, so it gets it.
    auto record = [&](DownloadSequence& d) { d.modules[static_cast<std::size_t>(slot_)] = m; };
    if (!terminal || !terminal->Download(1u << (table_ == OutputTable::Fail ? 21 : 18), slot_, record)) return false;
  }
  // Clears flags and values in the document; the mode stays as stored.
  for (int o = 0; o < m->outputs; ++o) {
    SetFlag(*m->Output(o), false);
    SetValue(*m->Output(o), 0);
  }
  doc_.SetModified(true);
  // Runs last, so that the page's copies pick up the cleared values.
  Reset();
  return true;
}

// Brings the terminal's mode and output values into the document; the Reset at the end reloads the
// page from there and drops pending edits.
bool IdleFailPage::Refresh(PageTerminal& terminal) {
  const int bit = table_ == OutputTable::Fail ? 18 : 16;
  auto r = terminal.Upload(1u << bit | 1u << (bit + 1), slot_);
  if (!r) return false;
  CQJVModule* actual = SameUploaded(*r, false);
  CQJVModule* m = doc_.GetModule(slot_);
  if (!actual || !m) return false;
  for (int o = 0; o < m->outputs; ++o) {
    SetFlag(*m->Output(o), Flag(*actual->Output(o)));
    SetValue(*m->Output(o), Value(*actual->Output(o)));
  }
  (table_ == OutputTable::Fail ? doc_.failMode : doc_.idleMode) = table_ == OutputTable::Fail ? r->failMode : r->idleMode;
  Reset();
  return true;
}

}  // namespace rio
