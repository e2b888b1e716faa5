/*
 * Builds the catalogue tree and backs the slot list, where modules are inserted, dragged, copied,
 * pasted and edited in place. New and moved records enter a slot through the document's
 * AllocateIO, which may refuse them. Edits of a cell pass BeginEdit first, then a check of the
 * typed text, and only then reach the record. CheckStartText also serves callers outside the list
 * and leaves the record itself alone.
 */
#include "remoteio/konf_list.h"

#include <core/services.h>

#include <plat/resources.h>


#include "remoteio/catalog.h"
#include "remoteio/cell_edit.h"
#include "strings.h"

namespace rio {
namespace {

// A negative index gives null, which DropFromCatalog reports as a failed drop.
ModulePtr CatalogRecord(int catIndex) {
  if (catIndex < 0) return nullptr;
  ModulePtr m = NewCatalogModule(catIndex);
  GetParamDefaults(catIndex, m->params);
  return m;
}

}  // namespace

CatalogTree BuildCatalogTree() {
  CatalogTree t;
  t.title = GetCatalogTitle();
  if (t.title.empty()) t.title = Text(kStrSystem);
  std::vector<CatalogClass> classes;
  for (int i = 0; i < 10; ++i) {
    auto c = GetCatalogClass(i);
    if (!c) continue;
    classes.push_back(*c);
    t.groups.push_back({c->name, {}});
  }
  for (int n = 0; n < GetCatalogModuleCount(); ++n) {
    int cls = GetModuleClass(n);
    if (GetModuleCode(n) == -1 || cls == -1) continue;
    // The class bounds are inclusive and the first matching class takes the module, so overlapping
    // ranges never list it twice. The index g fits both vectors because they were filled in step.
    for (std::size_t g = 0; g < classes.size(); ++g) {
      if (cls >= classes[g].lowest && cls <= classes[g].highest) {
        t.groups[g].modules.push_back(n);
        break;
      }
    }
  }
  // Empty groups may go only now: removing them earlier would shift the groups against the
  // classes.
  std::erase_if(t.groups, [](const CatalogTreeGroup& g) { return g.modules.empty(); });
  return t;
}

std::string CatalogItemText(int index) {
  std::string name = GetModuleName(index);
  if (!name.empty()) return name;
  ModulePtr m = NewCatalogModule(index);
  // A nameless entry is described by its code and geometry, read from a temporary record.
  return core::Format(Text(kStrDisplayCode).c_str(), m->code, m->inputs, m->inputWidth, m->outputs, m->outputWidth);
}

std::string KonfListModel::CellText(int slot, int column) const {
  if (column == kColModule) return core::Format("%u", static_cast<unsigned>(slot));
  const CQJVModule* m = doc_.GetModule(slot);
  if (!m) return {};
  switch (column) {
    case kColType: return ModuleDisplayText(*m);
    case kColIW: return m->inputs > 0 ? core::Format("%d", m->iwStart) : "-";
    case kColOW: return m->outputs > 0 ? core::Format("%d", m->owStart) : "-";
    case kColComment: return m->comment;
    default: return {};
  }
}

int KonfListModel::InsertFromCatalog(int slot, int catIndex) {
  if (slot < 0 || slot >= kSlots) {
    plat::MessageBox(Text(kStrSelectSlot), "ZVK", plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return slot;
  }
  // The last slot has no successor, so it is returned itself.
  const int next = slot + 1 < kSlots ? slot + 1 : slot;
  DropFromCatalog(slot, catIndex);
  return next;
}

bool KonfListModel::DropFromCatalog(int slot, int catIndex) {
  ModulePtr m = CatalogRecord(catIndex);
  return m && doc_.AllocateIO(slot, m);
}

bool KonfListModel::DragDrop(int source, int target, bool copy) {
  if (source == target || target < 0 || target >= kSlots) return false;
  const CQJVModule* src = doc_.GetModule(source);
  if (!src) return false;
  if (copy) {
    ModulePtr clone = CloneModule(*src);
    return doc_.AllocateIO(target, clone);
  }
  // A move takes the record out first, so the document no longer holds it while the target is
  // allocated. If that is refused, the record goes back to its source slot.
  ModulePtr m = doc_.SetModule(source, nullptr);
  if (doc_.AllocateIO(target, m)) return true;
  doc_.SetModule(source, std::move(m));
  return false;
}

bool KonfListModel::Delete(int slot) { return doc_.RemoveModule(slot); }

std::string KonfListModel::Copy(int slot) const {
  const CQJVModule* m = doc_.GetModule(slot);
  return m ? ClipboardText(*m) : std::string();
}

bool KonfListModel::Paste(int slot, const std::string& text) { return doc_.PasteModule(slot, text); }

// EndEdit asks this too, so a start address stays closed to editing when the module has no words
// in that direction.
bool KonfListModel::BeginEdit(int slot, int column) const {
  const CQJVModule* m = doc_.GetModule(slot);
  if (!m) return false;
  switch (column) {
    case kColIW: return m->inputs > 0 && m->iwWords > 0;
    case kColOW: return m->outputs > 0 && m->owWords > 0;
    case kColComment: return true;
    default: return false;
  }
}

// Returns the reason for a refusal, or nothing when the text is accepted; start is written only
// then.
std::optional<std::string> CheckStartText(const CQJVKonfDoc& doc, int slot, bool iw, const std::string& text,
                                          int& start) {
  const CQJVModule* m = doc.GetModule(slot);
  const int words = m ? (iw ? m->iwWords : m->owWords) : 0;
  CellCheck v = CheckCell(kCellSigned, text, {});
  if (!v.ok) return v.message;
  // The whole range must fit: a module of 2 words can start no later than kWords - 2.
  if (v.value < 0 || v.value > kWords - words)
    return FillText(Text(kStrIntegerBetween), "0", std::to_string(kWords - words));
  const int s = static_cast<int>(v.value);
  auto find = [&](int after) { return iw ? doc.FindIWCollision(after, s, words) : doc.FindOWCollision(after, s, words); };
  Collision c = find(-1);
  // The module's own present range may be the hit. The search then resumes behind its slot, so a
  // start can move within the words it already occupies.
  if (c.slot == slot) c = find(slot);
  if (c.slot >= 0) return core::Format(Text(iw ? kStrIWEditCollision : kStrOWEditCollision).c_str(), c.slot);
  start = s;
  return std::nullopt;
}

std::optional<std::string> KonfListModel::EndEdit(int slot, int column, const std::string& text, bool modified) {
  CQJVModule* m = doc_.GetModule(slot);
  if (!m || !BeginEdit(slot, column)) return std::nullopt;
  if (modified) {
    if (column == kColComment) {
      CellCheck c = CheckCell(kCellText, text, {0, 0, kMaxComment});
      if (!c.ok) return c.message;
      // The stored comment can differ from the typed one, because quotes and control characters
      // are dropped.
      m->comment = CleanComment(text);
    } else {
      const bool iw = column == kColIW;
      int start = 0;
      if (auto refused = CheckStartText(doc_, slot, iw, text, start)) return refused;
      (iw ? m->iwStart : m->owStart) = start;
    }
  }
  doc_.SetModified(true);
  return std::nullopt;
}

}  // namespace rio
