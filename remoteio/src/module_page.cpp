/*
 * Holds the state of a module's property page between the document and the controls. Load copies
 * start addresses and comment into the page, Save checks typed text and keeps it there, and Apply
 * writes it to the document once changed is set, which Save does not do itself. ChangeVariant
 * bypasses this buffer and replaces the record in the slot at once. Online, addresses are read
 * straight from the module, and Apply, Reset and ChangeVariant do nothing.
 */
#include "remoteio/module_page.h"

#include <core/services.h>

#include "remoteio/catalog.h"
#include "remoteio/cell_edit.h"
#include "remoteio/konf_list.h"
#include "strings.h"

namespace rio {

bool ModulePageModel::Load() {
  const CQJVModule* m = Module();
  if (!m) return false;
  if (!online_) {
    // A direction without words shows no address, so the page holds -1 for it.
    iwStart = m->iwWords > 0 ? m->iwStart : -1;
    owStart = m->owWords > 0 ? m->owStart : -1;
    comment = m->comment;
    changed = false;
  }
  return true;
}

std::string ModulePageModel::TypeText() const {
  const CQJVModule* m = Module();
  if (!m) return "?";
  std::string t = GetModuleName(m->catIndex);
  // Without a catalogue name, the terminal's type and description are joined as "type -
  // description"; either may be empty.
  if (t.empty() && online_) {
    t = m->terminalType;
    if (!t.empty()) t += " - ";
    t += m->terminalDescription;
  }
  return t.empty() ? "?" : t;
}

std::vector<std::string> ModulePageModel::VariantNames() const {
  std::vector<std::string> out;
  const CQJVModule* m = Module();
  if (!m) return out;
  // Variants are numbered from 1 without gaps, so list entry 0 is variant 1. VariantEntry and
  // ChangeVariant rely on that offset.
  for (int v = 1; v <= 255; ++v) {
    std::string name = GetVariantName(m->catIndex, v);
    if (name.empty()) break;
    out.push_back(name == "-" ? Text(kStrStandard) : name);
  }
  return out;
}

int ModulePageModel::VariantEntry() const {
  const CQJVModule* m = Module();
  return m && m->variant > 0 ? m->variant - 1 : -1;
}

std::string ModulePageModel::DataText() const {
  const CQJVModule* m = Module();
  if (!m) return {};
  std::string t = core::Format(Text(kStrDataCode).c_str(), m->code);
  t += m->inputs > 0 ? core::Format(Text(kStrDataInputs).c_str(), m->inputs, m->inputWidth) : Text(kStrDataNoInputs);
  t += m->outputs > 0 ? core::Format(Text(kStrDataOutputs).c_str(), m->outputs, m->outputWidth)
                      : Text(kStrDataNoOutputs);
  if (online_) {
    t += core::Format(Text(kStrDataSerial).c_str(), m->serial);
    t += core::Format(Text(kStrDataRevision).c_str(), m->revision);
  }
  return t;
}

bool ModulePageModel::HasIW() const { return Module() && Module()->iwWords > 0; }
bool ModulePageModel::HasOW() const { return Module() && Module()->owWords > 0; }

std::string ModulePageModel::IWText() const {
  if (!HasIW()) return "-";
  return std::to_string(online_ ? Module()->iwStart : iwStart);
}

std::string ModulePageModel::OWText() const {
  if (!HasOW()) return "-";
  return std::to_string(online_ ? Module()->owStart : owStart);
}

std::optional<std::string> ModulePageModel::Save(const std::string& iw, const std::string& ow,
                                                 const std::string& text) {
  // Both starts wait in locals until every check has passed, so a refusal leaves the page's fields
  // unchanged.
  int newIw = iwStart, newOw = owStart;
  if (HasIW())
    if (auto refused = CheckStartText(doc_, slot_, true, iw, newIw)) return refused;
  if (HasOW())
    if (auto refused = CheckStartText(doc_, slot_, false, ow, newOw)) return refused;
  CellCheck c = CheckCell(kCellText, text, {0, 0, kMaxComment});
  if (!c.ok) return c.message;
  iwStart = newIw;
  owStart = newOw;
  comment = CleanComment(text);
  return std::nullopt;
}

void ModulePageModel::Apply() {
  CQJVModule* m = doc_.GetModule(slot_);
  if (!m || online_ || !changed) return;
  if (m->iwWords > 0) m->iwStart = iwStart;
  if (m->owWords > 0) m->owStart = owStart;
  m->comment = comment;
  doc_.SetModified(true);
  changed = false;
}

void ModulePageModel::Reset() {
  if (online_ || !changed) return;
  // Load fetches the document's values again and clears changed.
  Load();
}

bool ModulePageModel::ChangeVariant(int entry) {
  const CQJVModule* m = Module();
  // Choosing the variant already in use counts as no change.
  if (!m || online_ || entry < 0 || entry + 1 == m->variant) return false;
  const Variant var = GetVariant(m->catIndex, entry + 1);
  if (var.name.empty() || var.inputs < 0 || var.inputs > kMaxInputs || var.outputs < 0 || var.outputs > kMaxOutputs ||
      var.inputWidth < 0 || var.inputWidth > kMaxWidth || var.outputWidth < 0 || var.outputWidth > kMaxWidth)
    return false;
  // The new geometry goes into a copy, so the present record stays intact if the allocation fails.
  ModulePtr rec = CloneModule(*m);
  rec->inputFormat = rec->outputFormat = 0;
  rec->variant = entry + 1;
  rec->inputs = var.inputs;
  rec->inputWidth = var.inputWidth;
  rec->outputs = var.outputs;
  rec->outputWidth = var.outputWidth;
  ComputeIOWords(*rec);
  // Needs the new counts and widths; the copied channels still describe the old variant, and their
  // idle and fail values are lost here.
  BuildChannelTable(*rec);
  if (rec->inputs == 0) rec->iwStart = -1;
  if (rec->outputs == 0) rec->owStart = -1;
  // The allocation leaves the slot as it was when it finds no room.
  if (!doc_.AllocateIO(slot_, rec)) return false;
  doc_.SetModified(true);
  // Picks up the addresses of the new record; unsaved edits on the page are overwritten.
  Load();
  return true;
}

}  // namespace rio
