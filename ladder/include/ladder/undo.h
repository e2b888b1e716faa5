// Command-grouped undo and redo over lists of items: every change made while a group is open
// records its reversal in that group.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace ladder {

class ListItem {
 public:
  virtual ~ListItem() = default;
  virtual std::unique_ptr<ListItem> CloneItem() const = 0;
};

class UndoableList;

class UndoRecord {
 public:
  virtual ~UndoRecord() = default;
  // Reverses the change and returns the record that reverses this reversal.
  virtual std::unique_ptr<UndoRecord> Undo() = 0;
  // A change in place of one item, which leaves every other item where it was: its index.
  virtual bool InPlaceIndex(int& /*index*/) const { return false; }
};

class UndoGroup : public UndoRecord {
 public:
  explicit UndoGroup(std::string description = {}) : description_(std::move(description)) {}
  void Add(std::unique_ptr<UndoRecord> record) { children_.push_back(std::move(record)); }
  // Children from the last to the first; the new group holds the reversals in that order, so
  // a redo replays them in the order in which they first happened.
  std::unique_ptr<UndoRecord> Undo() override;
  std::unique_ptr<UndoGroup> UndoGroupRecord();
  const std::string& Description() const { return description_; }
  // The item selected when the command began, selected again by its undo and redo; -1: none.
  void SetSelected(int index) { selected_ = index; }
  int Selected() const { return selected_; }
  size_t Size() const { return children_.size(); }
  // True when every record changes an item in place; the indexes of those items.
  bool InPlaceIndexes(std::vector<int>& indexes) const;

 private:
  std::string description_;
  int selected_ = -1;
  std::vector<std::unique_ptr<UndoRecord>> children_;
};

// Reverses a removal: holds the removed item until it is put back.
class UndoReinsert : public UndoRecord {
 public:
  UndoReinsert(UndoableList* list, std::unique_ptr<ListItem> item, int index)
      : list_(list), item_(std::move(item)), index_(index) {}
  std::unique_ptr<UndoRecord> Undo() override;

 private:
  UndoableList* list_;
  std::unique_ptr<ListItem> item_;
  int index_;
};

// Reverses an insertion.
class UndoRemove : public UndoRecord {
 public:
  UndoRemove(UndoableList* list, int index) : list_(list), index_(index) {}
  std::unique_ptr<UndoRecord> Undo() override;

 private:
  UndoableList* list_;
  int index_;
};

// Reverses a change in place: holds a copy of the item as it was.
class UndoRestore : public UndoRecord {
 public:
  UndoRestore(UndoableList* list, std::unique_ptr<ListItem> copy, int index)
      : list_(list), copy_(std::move(copy)), index_(index) {}
  std::unique_ptr<UndoRecord> Undo() override;
  bool InPlaceIndex(int& index) const override {
    index = index_;
    return true;
  }

 private:
  UndoableList* list_;
  std::unique_ptr<ListItem> copy_;
  int index_;
};

class UndoStack {
 public:
  explicit UndoStack(int limit = -1) : limit_(limit) {}
  // Opens the group of a new command: the redo list goes, the oldest groups beyond the limit.
  void Add(std::unique_ptr<UndoGroup> group);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();
  // Into the group of the command in progress; nothing is recorded without one.
  bool Record(std::unique_ptr<UndoRecord> record);
  bool Recording() const { return !undo_.empty(); }
  size_t UndoCountForTesting() const { return undo_.size(); }
  const UndoGroup* LastUndo() const { return undo_.empty() ? nullptr : undo_.back().get(); }
  const UndoGroup* LastRedo() const { return redo_.empty() ? nullptr : redo_.back().get(); }

 private:
  int limit_;
  std::vector<std::unique_ptr<UndoGroup>> undo_, redo_;
};

class UndoableList {
 public:
  explicit UndoableList(UndoStack* stack = nullptr) : stack_(stack) {}
  UndoableList(const UndoableList&) = delete;
  UndoableList& operator=(const UndoableList&) = delete;
  int GetSize() const { return static_cast<int>(items_.size()); }
  ListItem* GetAt(int i) const {
    return i >= 0 && i < GetSize() ? items_[static_cast<size_t>(i)].get() : nullptr;
  }

  // Recorded while the stack has an open group; a removal without one deletes the item.
  void RemoveAt(int index);
  void InsertAt(int index, std::unique_ptr<ListItem> item);
  void Add(std::unique_ptr<ListItem> item) { InsertAt(GetSize(), std::move(item)); }
  // The item at index, after a copy of it has been recorded, for a change in place.
  ListItem* ModifyAt(int index);

  // Without recording (the records themselves use these). Out-of-range indexes do nothing.
  std::unique_ptr<ListItem> DetachAt(int index);
  void InsertAtPlain(int index, std::unique_ptr<ListItem> item);
  void RemoveAll() { items_.clear(); }

 private:
  bool Recording() const { return stack_ && stack_->Recording(); }
  std::vector<std::unique_ptr<ListItem>> items_;
  UndoStack* stack_;
};

}  // namespace ladder
