/*
 * Undo and redo for a list of owned items. Undoing a record carries out the opposite change and
 * returns the record that reverts it, so one mechanism serves both stacks. UndoableList records
 * into the newest group, which must therefore be added before the edits it collects, while the
 * records themselves use DetachAt and InsertAtPlain, which record nothing.
 */
#include "ladder/undo.h"

#include <algorithm>

namespace ladder {

std::unique_ptr<UndoGroup> UndoGroup::UndoGroupRecord() {
  auto reversed = std::make_unique<UndoGroup>(description_);
  reversed->selected_ = selected_;
  // Last change first, because an index fits only the list its change left behind: removals at 2
  // and then 1 are reinserted at 1 and then 2.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (auto r = (*it)->Undo()) reversed->Add(std::move(r));
  return reversed;
}

std::unique_ptr<UndoRecord> UndoGroup::Undo() { return UndoGroupRecord(); }

bool UndoGroup::InPlaceIndexes(std::vector<int>& indexes) const {
  indexes.clear();
  for (const auto& r : children_) {
    int i = -1;
    if (!r->InPlaceIndex(i)) return false;
    indexes.push_back(i);
  }
  return true;
}

std::unique_ptr<UndoRecord> UndoReinsert::Undo() {
  auto back = std::make_unique<UndoRemove>(list_, index_);
  list_->InsertAtPlain(index_, std::move(item_));
  return back;
}

std::unique_ptr<UndoRecord> UndoRemove::Undo() {
  auto item = list_->DetachAt(index_);
  return std::make_unique<UndoReinsert>(list_, std::move(item), index_);
}

// Swaps the kept copy with the current item, so the returned record can swap them back.
std::unique_ptr<UndoRecord> UndoRestore::Undo() {
  auto now = list_->DetachAt(index_);
  auto back = std::make_unique<UndoRestore>(list_, std::move(now), index_);
  list_->InsertAtPlain(index_, std::move(copy_));
  return back;
}

void UndoStack::Add(std::unique_ptr<UndoGroup> group) {
  redo_.clear();
  undo_.push_back(std::move(group));
  // -1 means no limit; with 0 even the new group is dropped at once.
  if (limit_ != -1)
    while (undo_.size() > static_cast<size_t>(std::max(limit_, 0))) undo_.erase(undo_.begin());
}

void UndoStack::Undo() {
  if (undo_.empty()) return;
  auto group = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(group->UndoGroupRecord());
}

void UndoStack::Redo() {
  if (redo_.empty()) return;
  auto group = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(group->UndoGroupRecord());
}

bool UndoStack::Record(std::unique_ptr<UndoRecord> record) {
  if (undo_.empty()) return false;
  undo_.back()->Add(std::move(record));
  return true;
}

void UndoableList::RemoveAt(int index) {
  if (index < 0 || index >= GetSize()) return;
  auto item = DetachAt(index);
  if (Recording()) stack_->Record(std::make_unique<UndoReinsert>(this, std::move(item), index));
}

void UndoableList::InsertAt(int index, std::unique_ptr<ListItem> item) {
  // Clamped before recording, so the record names the place where the item lands.
  index = std::clamp(index, 0, GetSize());
  if (Recording()) stack_->Record(std::make_unique<UndoRemove>(this, index));
  InsertAtPlain(index, std::move(item));
}

ListItem* UndoableList::ModifyAt(int index) {
  ListItem* item = GetAt(index);
  // The copy must be taken before the caller changes the item through the returned pointer.
  if (item && Recording())
    stack_->Record(std::make_unique<UndoRestore>(this, item->CloneItem(), index));
  return item;
}

std::unique_ptr<ListItem> UndoableList::DetachAt(int index) {
  if (index < 0 || index >= GetSize()) return nullptr;
  auto item = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return item;
}

void UndoableList::InsertAtPlain(int index, std::unique_ptr<ListItem> item) {
  if (!item) return;
  index = std::clamp(index, 0, GetSize());
  items_.insert(items_.begin() + index, std::move(item));
}

}  // namespace ladder
