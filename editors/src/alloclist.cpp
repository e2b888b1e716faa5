/*
 * Keeps an allocation list in memory and turns it into fixed-size records and CSV lines. Each
 * entry starts from an operand in internal notation; Derive parses it and fills in kind, numbers,
 * display text and validity. Invalid records read from data stay in the list with their bytes, are
 * left out of lookups and CSV, and are written back unchanged. Lookups go through two maps built
 * on demand while indexValid_ is false, and every change to the entries ends in Dirty().
 */
#include "editors/alloclist.h"

#include <algorithm>
#include <cstdio>


namespace editors {
namespace {

struct CsvForm {
  int kind;
  const char* address;
  const char* english;
  const char* german;  // ANSI code page
};

// A kind without a row here gets no CSV line. In the German texts an \x escape runs on through any
// hexadecimal digits after it, so "\xE4h" works only because h is not one.
constexpr CsvForm kCsvForms[] = {
    {kCounterWord, "CW", "CouterData", "Z\xE4hlerwert"},
    {kCounterPreselect, "CP", "CounterPreselect", "Z\xE4hlervorwahl"},
    {kCounter, "C", "CounterStatus", "Z\xE4hlerstatus"},
    {kTimerWord, "TW", "TimerData", "Timerwert"},
    {kTimerPreselect, "TP", "TimerPreselect", "Timervorwahl"},
    {kTimer, "T", "TimerStatus", "Timerstatus"},
    {kRegister, "R", "Register", "Register"},
    {kFunctionUnit, "FU", "FunctionUnit", "Funktionseinheit"},
    {kFlagWord, "FW", "Flagword", "Merkerwort"},
    {kFlag, "F", "Flag", "Merker"},
    {kInputWord, "IW", "Inputword", "Eingangswort"},
    {kInput, "I", "Input", "Eingang"},
    {kOutputWord, "OW", "Outputword", "Ausgangswort"},
    {kOutput, "O", "Output", "Ausgang"},
};

// The first entry under the key other than the one being edited, which never clashes with itself.
template <typename Index>
const AllocEntry* FirstBesides(const Index& index, std::string_view key, const AllocEntry* underEdit) {
  auto it = index.find(key);
  if (it == index.end()) return nullptr;
  // Entries with the same key share one bucket in list order, so the earliest one other than
  // underEdit wins.
  for (const AllocEntry* e : it->second)
    if (e != underEdit) return e;
  return nullptr;
}

const CsvForm* FindCsvForm(int kind) {
  for (const CsvForm& f : kCsvForms)
    if (f.kind == kind) return &f;
  return nullptr;
}

// ParseOperand fails in two ways. Text it cannot split leaves kind negative, and the operand
// itself is shown. Text that splits but is out of range, such as "E0.16", is invalid yet keeps its
// converted form, "I0.16" in English.
void Derive(AllocEntry& e, int notation) {
  ParsedOperand op;
  int ok = ParseOperand(e.operand, &op, notation);
  e.kind = op.kind;
  e.n1 = op.n1;
  e.n2 = op.n2;
  e.n3 = op.n3;
  e.display = op.display;
  e.valid = ok == 1;
  if (!ok && op.kind < 0) e.display = e.operand;
}


// Writes a length byte at `at` and the text behind it, cut to width; the bytes after the text keep
// what rec held. "MW12" becomes 4, M, W, 1, 2. Exactly n bytes replace n, so the record never
// changes size.
void PutField(std::string& rec, std::size_t at, std::size_t width, const std::string& text) {
  std::size_t n = std::min(width, text.size());
  rec[at] = static_cast<char>(n);
  rec.replace(at + 1, n, text, 0, n);
}

}  // namespace

AllocEntry MakeAllocEntry(std::string operand, std::string symbol, std::string comment,
                          int notation) {
  AllocEntry e;
  e.operand = std::move(operand);
  e.symbol = std::move(symbol);
  e.comment = std::move(comment);
  Derive(e, notation);
  return e;
}

CAllocList::~CAllocList() { RemoveAll(); }

void CAllocList::SetNotationForTesting(int notation) {
  notation_ = notation;
  for (auto& e : entries_) {
    // A record kept in raw only gets a new display text. Derive would judge its possibly clipped
    // operand afresh and could turn a damaged record valid.
    if (!e->raw.empty()) {
      ParsedOperand op;
      ParseOperand(e->operand, &op, notation);
      if (op.kind >= 0) e->display = op.display;
    } else {
      Derive(*e, notation);
    }
  }
}

const AllocEntry* CAllocList::GetAt(std::ptrdiff_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  return entries_[static_cast<std::size_t>(index)].get();
}

// Compares addresses only, so null or an entry of another list gives -1 without being
// dereferenced.
std::ptrdiff_t CAllocList::IndexOf(const AllocEntry* entry) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].get() == entry) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Hashing the folded bytes gives keys that differ only in letter case the same hash, so they can
// meet in one bucket.
std::size_t CAllocList::FoldHash::operator()(std::string_view s) const {
  std::size_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ FoldCase(static_cast<unsigned char>(c))) * 1099511628211ull;
  return h;
}

void CAllocList::BuildIndex() const {
  byOperand_.clear();
  bySymbol_.clear();
  for (const auto& e : entries_) {
    // Invalid entries are not filed, so their operands and symbols never count as already used.
    if (!e->valid) continue;
    byOperand_[e->operand].push_back(e.get());
    if (!e->symbol.empty()) bySymbol_[e->symbol].push_back(e.get());
  }
  indexValid_ = true;
}

const AllocEntry* CAllocList::FindOperand(std::string_view internal) const {
  if (!indexValid_) BuildIndex();
  return FirstBesides(byOperand_, internal, underEdit_);
}

const AllocEntry* CAllocList::FindSymbol(std::string_view symbol) const {
  // Entries without a symbol are not in the map, and any number of them may exist, so an empty
  // name never clashes.
  if (symbol.empty()) return nullptr;
  if (!indexValid_) BuildIndex();
  return FirstBesides(bySymbol_, symbol, underEdit_);
}

const AllocEntry* CAllocList::Add(AllocEntry entry) {
  // The vector holds pointers, so the returned address stays good while the list grows or shifts,
  // until this entry is removed. Duplicates and invalid entries are accepted; callers check
  // beforehand.
  entries_.push_back(std::make_unique<AllocEntry>(std::move(entry)));
  Dirty();
  return entries_.back().get();
}

bool CAllocList::Update(const AllocEntry* entry, std::string operand, std::string symbol,
                        std::string comment) {
  std::ptrdiff_t i = IndexOf(entry);
  if (i < 0) return false;
  AllocEntry& e = *entries_[static_cast<std::size_t>(i)];
  e.operand = std::move(operand);
  e.symbol = std::move(symbol);
  e.comment = std::move(comment);
  // While raw is set, AllocRecord writes those bytes instead of the fields, and the edit would be
  // lost on saving.
  e.raw.clear();
  Derive(e, notation_);
  Dirty();
  return true;
}

bool CAllocList::Remove(const AllocEntry* entry) {
  std::ptrdiff_t i = IndexOf(entry);
  if (i < 0) return false;
  // Must come before the erase, which destroys the entry and would leave underEdit_ dangling.
  if (underEdit_ == entry) underEdit_ = nullptr;
  entries_.erase(entries_.begin() + i);
  Dirty();
  return true;
}

void CAllocList::RemoveAll() {
  entries_.clear();
  underEdit_ = nullptr;
  Dirty();
}

std::size_t CAllocList::InvalidCount() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->valid; }));
}

// Replaces the whole list and returns 1 only if every whole record is valid. Bytes after the last
// whole record are ignored here, and empty data gives an empty list and 1.
int CAllocList::ReadRecords(std::string_view data) {
  RemoveAll();
  int result = 1;
  const std::size_t count = data.size() / kAllocRecordSize;
  for (std::size_t r = 0; r < count; ++r) {
    std::string_view rec = data.substr(r * kAllocRecordSize, kAllocRecordSize);
    bool damaged = false;
    auto field = [&](std::size_t at, std::size_t width) {
      std::size_t n = static_cast<unsigned char>(rec[at]);
      // A length beyond the field would run into the next one, so it is clipped and the record
      // marked as damaged.
      if (n > width) {
        n = width;
        damaged = true;
      }
      return std::string(rec.substr(at + 1, n));
    };
    AllocEntry e;
    e.operand = field(0, kAllocOperandWidth);
    e.symbol = field(10, kAllocSymbolWidth);
    e.comment = field(20, kAllocCommentWidth);
    Derive(e, notation_);
    // Has to follow Derive, which sets valid from the clipped operand and may well find it
    // correct.
    if (damaged) e.valid = false;
    if (!e.valid) {
      e.raw = std::string(rec);
      result = 0;
    }
    entries_.push_back(std::make_unique<AllocEntry>(std::move(e)));
  }
  Dirty();
  return result;
}

std::string AllocRecord(const AllocEntry& e) {
  // Bytes kept from reading go out exactly as they came; rebuilding them from clipped fields would
  // alter the file's content.
  if (!e.raw.empty() && e.raw.size() == kAllocRecordSize) return e.raw;
  std::string rec(kAllocRecordSize, ' ');
  PutField(rec, 0, kAllocOperandWidth, e.operand);
  PutField(rec, 10, kAllocSymbolWidth, e.symbol);
  PutField(rec, 20, kAllocCommentWidth, e.comment);
  rec[57] = '\0';
  return rec;
}

std::string CAllocList::SerializeRecords() const {
  std::string out;
  out.reserve(entries_.size() * kAllocRecordSize);
  for (const auto& e : entries_) out += AllocRecord(*e);
  return out;
}

std::string CAllocList::GetCsvFileName() const {
  // Accepts both separators and keeps the last one: "data/C.BEL" gives "data/AllocList.CSV". A
  // bare file name gives a bare CSV name.
  std::size_t cut = fileName_.find_last_of("\\/");
  if (cut == std::string::npos) return "AllocList.CSV";
  return fileName_.substr(0, cut + 1) + "AllocList.CSV";
}

std::string CAllocList::CsvText() const {
  std::string out;
  for (const auto& e : entries_) {
    if (!e->valid) continue;
    std::string address, type, ident;
    // Valid operands of kinds without a CSV form, such as constants, are skipped too, so the table
    // can have fewer lines than the list has entries.
    if (!FormatCsvOperand(e->operand, &address, &type, &ident, notation_)) continue;
    out += (e->symbol.empty() ? ident : e->symbol) + ";" + address + ";" + type + ";" +
           e->comment + "\r\n";
  }
  return out;
}

int FormatCsvOperand(std::string_view internal, std::string* address, std::string* type,
                     std::string* identifier, int notation) {
  ParsedOperand op;
  if (!ParseOperand(internal, &op, notation)) return 0;
  const CsvForm* f = FindCsvForm(op.kind);
  if (!f) return 0;
  auto numbers = [&](const char* sep) {
    std::string s = std::to_string(op.n1);
    char buf[16];
    for (int n : {op.n2, op.n3}) {
      // Numbers fill from the left and -1 means absent, so the first negative one ends the list.
      // Later numbers get at least two digits: "M12.3" gives the address "F12.03" and the English
      // identifier "Flag_12_03".
      if (n < 0) break;
      std::snprintf(buf, sizeof buf, "%s%02d", sep, n);
      s += buf;
    }
    return s;
  };
  if (address) *address = std::string(f->address) + numbers(".");
  if (type) *type = IsBitKind(op.kind) ? "BIT" : "WORD(Bin)";
  if (identifier)
    *identifier = std::string(notation == kGerman ? f->german : f->english) + numbers("_");
  return 1;
}

// Shows the name the reader is not already looking at: with byOperand set, symbol "PUMP" and
// comment "main" give "'PUMP: main".
std::string AllocEntryComment(const AllocEntry& e, bool byOperand, bool showOtherForm) {
  std::string s = "'";
  const std::string& other = byOperand ? e.symbol : e.display;
  if (showOtherForm && !other.empty()) s += other + ": ";
  s += e.comment;
  return s;
}

}  // namespace editors
