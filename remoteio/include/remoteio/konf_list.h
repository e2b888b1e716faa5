// The catalogue bar's tree and the nominal module list without windows: the tree's groups and
// items, and the list's cell texts, insertion, drag and drop, clipboard and in-place edits.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "remoteio/document.h"

namespace rio {

struct CatalogTreeGroup {
  std::string name;
  std::vector<int> modules;  // catalogue indices
};
struct CatalogTree {
  std::string title;
  std::vector<CatalogTreeGroup> groups;  // only groups holding a module
};
// Each offered module goes into the first group whose class range holds its class.
CatalogTree BuildCatalogTree();
// The item text of a catalogue module: its name, else its code and geometry.
std::string CatalogItemText(int index);

// Columns of the list: slot, type, IW, OW, comment.
enum KonfColumn { kColModule = 0, kColType, kColIW, kColOW, kColComment, kKonfColumns };

// A start word typed for the IW (or OW) range of the module in a slot: a whole number from 0 to
// 256 less its words whose range meets no other module's. The message when refused.
std::optional<std::string> CheckStartText(const CQJVKonfDoc& doc, int slot, bool iw, const std::string& text,
                                          int& start);

class KonfListModel {
 public:
  explicit KonfListModel(CQJVKonfDoc& doc) : doc_(doc) {}

  std::string CellText(int slot, int column) const;

  // Insert Module: a new catalogue module with its default parameters into the slot. Returns
  // the slot selected afterwards (the next one, when there is one); without a slot the user is
  // told to select one.
  int InsertFromCatalog(int slot, int catIndex);
  // A drop from the catalogue bar onto a slot; true when it went in.
  bool DropFromCatalog(int slot, int catIndex);
  // A drag in the list: move, or copy with Ctrl. A failed move puts the module back.
  bool DragDrop(int source, int target, bool copy);

  bool CanEdit(int slot) const { return doc_.GetModule(slot) != nullptr; }
  bool Delete(int slot);
  // The clipboard text of the slot's module; empty for an empty slot.
  std::string Copy(int slot) const;
  bool Paste(int slot, const std::string& text);

  // Whether a cell opens an in-place edit.
  bool BeginEdit(int slot, int column) const;
  // The edit's end: nothing when taken (the document marked modified), else the message that
  // keeps the edit open. modified: the text was changed in the editor.
  std::optional<std::string> EndEdit(int slot, int column, const std::string& text, bool modified);

 private:
  CQJVKonfDoc& doc_;
};

}  // namespace rio
