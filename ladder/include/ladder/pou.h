// POU description records, variable tables and data types, and the monitor items that
// elements register for online display.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ladder/iec.h"

namespace ladder {

// Data types: id 0 the bit type (one byte where a value is stored), id 3 the word type.
class DataType {
 public:
  virtual ~DataType() = default;
  int GetId() const { return id_; }
  bool IsCompatible(const DataType& other) const;
  std::unique_ptr<DataType> Clone() const;
  // Only the word type (id 3) reports a size, 2 bytes. All other ids give 0, the bit type
  // included, so the length of a stored bit cannot be taken from here.
  int GetSize() const { return id_ == 3 ? 2 : 0; }
  int32_t GetValue() const { return value_; }
  void SetValue(int32_t v) { value_ = v; }

 private:
  // The constructor from an id is private, so code outside the class turns an id into a type
  // through this function.
  friend std::unique_ptr<DataType> LDCreateType(int id);
  explicit DataType(int id) : id_(id) {}
  int id_;
  int32_t value_ = 0;
};
std::unique_ptr<DataType> LDCreateType(int id);

class Variable : public NamedItem {
 public:
  enum : int32_t { kClassMask = 0x3, kExternal = 0x100000 };
  explicit Variable(std::unique_ptr<DataType> type) : type_(std::move(type)) {}
  // Keeps the pointer, not a copy of the characters, so the name's storage must outlive the
  // variable or be replaced by another call.
  void SetName(const char* name) override { name_ = name; }
  const char* Name() const { return name_; }
  const DataType* Type() const { return type_.get(); }
  // Replaces the low two bits and leaves the other flags alone: flags 0x100002 with index 1 become
  // 0x100001. An index above 3 is cut to its low two bits, so 5 is stored as 1.
  void SetClassIndex(int i) { flags_ = (flags_ & ~kClassMask) | (i & kClassMask); }
  void SetFlag(int32_t mask, bool on) { flags_ = on ? (flags_ | mask) : (flags_ & ~mask); }
  // True only when all bits of the mask are set, unlike WatchItem::HasFlag, which is content with
  // one of them.
  bool HasFlags(int32_t mask) const { return (flags_ & mask) == mask; }
  int32_t Flags() const { return flags_; }

 private:
  std::unique_ptr<DataType> type_;
  int32_t flags_ = 0;
  const char* name_ = "";
};

class VarTable {
 public:
  VarTable(int kindCode, std::string_view name);
  // Class characters: '#' (or '(') 0, '$' inputs, '%' outputs, '&' in-outs, '\'' never a pin.
  Variable* AddVariable(std::string_view name, char classChar, std::unique_ptr<DataType> type);
  Variable* FindVariableForTesting(std::string_view name, bool allowExternal) const;
  void Clear();
  const std::string& GetName() const { return name_; }
  // Renames the table (upper case, as at creation); the variables stay.
  void SetName(std::string_view name);
  int KindCode() const { return kind_; }
  // In-outs (class 3) count as inputs and as outputs. With two inputs, one output and one in-out
  // this gives 3 and OutputCount gives 2, so the two sums together exceed the number of variables.
  int InputCount() const { return Count(1) + Count(3); }
  int OutputCount() const { return Count(2) + Count(3); }
  Variable* GetInput(int i) const { return Pick(1, 3, i); }
  Variable* GetOutput(int i) const { return Pick(2, 3, i); }
  // The class is not checked; it must lie within 0 to 5, the bounds of the array.
  int Count(int cls) const { return static_cast<int>(classes_[cls].size()); }
  size_t CapacityForTesting(int cls) const { return capacity_[cls]; }

 private:
  Variable* Pick(int first, int second, int i) const;
  NameTable hash_{37};
  std::string name_;
  int kind_;
  // Plain pointers: emptying these vectors deletes no variable.
  std::vector<Variable*> classes_[6];
  size_t capacity_[6] = {};
};

// The header keyword decides the kind text: "PRG", "FUN", "FB" or empty.
std::string PouKindText(std::string_view header);

// The small operand object of a monitor item: at most 31 characters.
class NamedOperand {
 public:
  // The text is copied and cut without notice, so two operands that differ only after the 31st
  // character become equal here.
  explicit NamedOperand(std::string_view text) : text_(text.substr(0, 31)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class WatchItem {
 public:
  enum Flag : uint16_t { kValid = 0x01, kFromText = 0x20, kCoil = 0x80, kConstant = 0x100 };
  WatchItem(std::unique_ptr<DataType> type, std::string_view operand);
  // The type and the value are held by unique_ptr, which rules out an implicit copy; Clone depends
  // on this constructor.
  WatchItem(const WatchItem& other);
  std::unique_ptr<WatchItem> Clone() const { return std::make_unique<WatchItem>(*this); }
  const std::vector<uint8_t>* GetValue(bool* valid, bool* forced) const;
  void SetValue(const uint8_t* value, bool valid);
  const std::string& GetValueText() const { return valueText_; }
  void SetValueText(std::string t) { valueText_ = std::move(t); }
  const NamedOperand& GetOperand() const { return operand_; }
  const DataType* Type() const { return type_.get(); }
  bool HasFlag(uint16_t mask) const { return (flags_ & mask) != 0; }
  void SetFlag(uint16_t mask, bool on) {
    // The operators work in int, where ~mask also sets the bits above the sixteenth; the cast
    // brings the result back to the field's width.
    flags_ = static_cast<uint16_t>(on ? (flags_ | mask) : (flags_ & ~mask));
  }
  uint16_t Flags() const { return flags_; }
  const std::string& Description() const { return description_; }
  // A constant's value is fixed at creation and valid at once.
  void MakeConstant(int32_t value);

 private:
  std::unique_ptr<DataType> type_;
  NamedOperand operand_;
  uint16_t flags_ = kFromText;
  std::unique_ptr<std::vector<uint8_t>> value_;
  std::string description_, secondText_, valueText_;
};
std::unique_ptr<WatchItem> LDCreateWatchItem(std::unique_ptr<DataType> type,
                                             std::string_view operand);

class WatchList {
 public:
  using RedrawFn = void (*)(void* owner, int index);
  explicit WatchList(void* owner = nullptr, RedrawFn redraw = nullptr)
      : owner_(owner), redraw_(redraw) {}
  // The list takes ownership. Items are appended, so the indexes already handed out stay right,
  // and pointers from GetAt survive the vector's growth because each item has its own allocation.
  void Add(std::unique_ptr<WatchItem> item) { items_.push_back(std::move(item)); }
  WatchItem* GetAt(int i) const {
    return i >= 0 && i < GetSize() ? items_[static_cast<size_t>(i)].get() : nullptr;
  }
  int GetSize() const { return static_cast<int>(items_.size()); }
  void Clear();
  // The range is stored as given, without a check against the number of items.
  void SetVisible(int first, int end) { first_ = first, end_ = end; }
  // While suspended, both ends read 0 and the range looks empty; the stored ends are untouched and
  // show again afterwards.
  int GetFirstVisible() const { return suspended_ ? 0 : first_; }
  int GetEndVisible() const { return suspended_ ? 0 : end_; }
  void ClampVisible();
  void SetSuspendedForTesting(bool on) { suspended_ = on; }
  void RemoveLastForTesting(int keep) {
    // The argument is the number of items left at the front: with five items, 3 destroys the last
    // two. The bounds let resize only shrink the list, as growing it would add null items. The
    // visible range is not adjusted.
    if (keep >= 0 && keep < GetSize()) items_.resize(static_cast<size_t>(keep));
  }
  void RedrawItem(int index) const {
    // Does nothing unless both the owner and the callback were given; the index is passed on
    // unchecked.
    if (owner_ && redraw_) redraw_(owner_, index);
  }

 private:
  std::vector<std::unique_ptr<WatchItem>> items_;
  int first_ = 0, end_ = 0;
  void* owner_;
  RedrawFn redraw_;
  bool suspended_ = false;
};

}  // namespace ladder
