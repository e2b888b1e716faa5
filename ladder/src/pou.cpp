/*
 * Keeps variables by name and by class, creates data types by id, and holds watched values as
 * bytes. AddVariable enters a variable in both the name hash and one class array, so the two must
 * be filled and cleared together. A watch item made from constant text has its value at once and
 * keeps it; other items receive theirs through SetValue.
 */
#include "ladder/pou.h"

#include <algorithm>
#include <charconv>
#include <cctype>

#include "editors/operand.h"

namespace ladder {

// Ids other than 0 and 3 give null, which callers such as DataType::Clone have to expect.
std::unique_ptr<DataType> LDCreateType(int id) {
  if (id != 0 && id != 3) return nullptr;
  return std::unique_ptr<DataType>(new DataType(id));
}

// Unless the other type has id 12, id 0 matches only 0, and for the remaining ids the list alone
// decides by the other's id: 3 accepts 5 but refuses 0.
bool DataType::IsCompatible(const DataType& other) const {
  int o = other.GetId();
  if (o == 12) return other.IsCompatible(*this);
  if (id_ == 0) return o == 0;
  static constexpr int kWordLike[] = {1, 3, 4, 5, 6, 10, 16, 17, 22, 26, 27, 28};
  return std::find(std::begin(kWordLike), std::end(kWordLike), o) != std::end(kWordLike);
}

std::unique_ptr<DataType> DataType::Clone() const {
  auto t = LDCreateType(id_);
  if (t) t->value_ = value_;
  return t;
}

VarTable::VarTable(int kindCode, std::string_view name)
    : name_(editors::ToUpperAnsi(name)), kind_(kindCode) {}

void VarTable::SetName(std::string_view name) { name_ = editors::ToUpperAnsi(name); }

Variable* VarTable::AddVariable(std::string_view name, char classChar,
                                std::unique_ptr<DataType> type) {
  if (classChar == '(') classChar = '#';
  // Characters '#' to '\'' map to classes 0 to 4, so '%' is class 2; '(' has already been turned
  // into class 0.
  if (classChar < '#' || classChar > '\'') return nullptr;
  int cls = classChar - '#';
  // The class array makes room first: 16 references, then double.
  if (classes_[cls].size() == capacity_[cls]) {
    capacity_[cls] = capacity_[cls] ? capacity_[cls] * 2 : 16;
    classes_[cls].reserve(capacity_[cls]);
  }
  // A name already in the table is refused, and the type passed in is destroyed on return.
  if (hash_.Find(name)) return nullptr;
  auto* v = new Variable(std::move(type));
  // Class 4 is marked by the external flag instead of a class index, though the variable still
  // goes into array 4.
  if (cls == 4) v->SetFlag(Variable::kExternal, true);
  else v->SetClassIndex(cls);
  hash_.Add(name, v);
  classes_[cls].push_back(v);
  return v;
}

Variable* VarTable::FindVariableForTesting(std::string_view name, bool allowExternal) const {
  auto* v = static_cast<Variable*>(hash_.Find(name));
  if (v && v->HasFlags(Variable::kExternal) && !allowExternal) return nullptr;
  return v;
}

void VarTable::Clear() {
  // The class arrays hold plain pointers to the variables in the hash, so they are emptied along
  // with it.
  hash_.RemoveAll(true);
  for (auto& c : classes_) c.clear();
}

// Treats two class arrays as one list: with 3 entries in the first and 2 in the second, index 3 is
// the second's first entry and index 5 gives null.
Variable* VarTable::Pick(int first, int second, int i) const {
  if (i < 0) return nullptr;
  if (i < Count(first)) return classes_[first][static_cast<size_t>(i)];
  i -= Count(first);
  return i < Count(second) ? classes_[second][static_cast<size_t>(i)] : nullptr;
}

std::string PouKindText(std::string_view header) {
  IecScanner s(header);
  if (s.NextToken() != kTokKeyword) return {};
  switch (s.GetCode()) {
    case 25: return "PRG";
    case 26: return "FUN";
    case 27: return "FB";
    default: return {};
  }
}

WatchItem::WatchItem(std::unique_ptr<DataType> type, std::string_view operand)
    : type_(std::move(type)), operand_(operand) {}

WatchItem::WatchItem(const WatchItem& o)
    : type_(o.type_ ? o.type_->Clone() : nullptr),
      operand_(o.operand_),
      flags_(o.flags_),
      value_(o.value_ ? std::make_unique<std::vector<uint8_t>>(*o.value_) : nullptr),
      description_(o.description_),
      secondText_(o.secondText_),
      valueText_(o.valueText_) {}

std::unique_ptr<WatchItem> LDCreateWatchItem(std::unique_ptr<DataType> type,
                                             std::string_view operand) {
  auto item = std::make_unique<WatchItem>(std::move(type), operand);
  // K and a signed number is a constant, and so is the internal form of any constant ("@" and
  // the number); a symbol that starts with K ("KESSEL") is read.
  if (operand.size() > 1 && (operand[0] == 'K' || operand[0] == '@')) {
    std::string_view rest = operand.substr(1);
    // from_chars does not accept a leading plus, so "K+5" needs it removed; a minus is parsed as
    // part of the number.
    if (rest[0] == '+') rest.remove_prefix(1);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec == std::errc() && end == rest.data() + rest.size())
      item->MakeConstant(v);
  }
  return item;
}

void WatchItem::MakeConstant(int32_t v) {
  if (type_) type_->SetValue(v);
  size_t n = type_ && type_->GetSize() ? static_cast<size_t>(type_->GetSize()) : 1;
  value_ = std::make_unique<std::vector<uint8_t>>(n);
  // Lowest byte first: 300 in two bytes becomes 44, 1. Without a type or a size, one byte is kept.
  for (size_t i = 0; i < n; ++i) (*value_)[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
  flags_ = kValid | kFromText | kConstant;
}

// The item keeps ownership of the bytes. They may be from an earlier reading, so valid has to be
// checked as well as the pointer.
const std::vector<uint8_t>* WatchItem::GetValue(bool* valid, bool* forced) const {
  if (valid) *valid = HasFlag(kValid);
  if (forced) *forced = false;
  return value_.get();
}

void WatchItem::SetValue(const uint8_t* value, bool valid) {
  SetFlag(kValid, valid);
  // A constant keeps its bytes, and an invalid reading leaves the last ones in place; only the
  // valid flag changes.
  if (HasFlag(kConstant) || !value || !valid) return;
  size_t n = type_ && type_->GetSize() ? static_cast<size_t>(type_->GetSize()) : 1;
  value_ = std::make_unique<std::vector<uint8_t>>(value, value + n);
}

void WatchList::Clear() {
  items_.clear();
  first_ = end_ = 0;
}

void WatchList::ClampVisible() {
  // The end is limited first because the start is then limited by it: with 3 items, a range of 5
  // to 8 becomes 3 to 3, which is empty.
  end_ = std::min(end_, GetSize());
  first_ = std::min(first_, end_);
}

}  // namespace ladder
