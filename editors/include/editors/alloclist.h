// The allocation list: operands with symbols and comments, its file C.BEL of 64-byte records
// and the CSV copy AllocList.CSV for other tools.
#pragma once
#include <functional>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editors/operand.h"

namespace editors {

struct AllocEntry {
  int kind = -1;
  int n1 = -1, n2 = -1, n3 = -1;
  std::string operand;  // internal notation
  std::string symbol;
  std::string comment;
  std::string display;  // operand in the display notation of the list
  // A record of C.BEL that could not be taken as it stands (invalid operand, or a length byte
  // beyond its field): kept so that saving writes its 64 bytes back unchanged, but skipped by
  // the lookups and the CSV export until the entry is changed.
  bool valid = true;
  std::string raw;
};

// C.BEL record layout.
inline constexpr std::size_t kAllocRecordSize = 64;
inline constexpr std::size_t kAllocOperandWidth = 9;
inline constexpr std::size_t kAllocSymbolWidth = 9;
inline constexpr std::size_t kAllocCommentWidth = 36;

// An entry made from texts: kind, numbers and display are derived from the operand.
AllocEntry MakeAllocEntry(std::string operand, std::string symbol, std::string comment,
                          int notation);

// One list per thread: the lookups build their index on first use after a change, so a list
// is not read from two threads at once (each compile job loads a list of its own).
class CAllocList {
 public:
  CAllocList() = default;
  explicit CAllocList(int notation) : notation_(notation) {}
  virtual ~CAllocList();
  CAllocList(const CAllocList&) = delete;
  CAllocList& operator=(const CAllocList&) = delete;

  int Notation() const { return notation_; }
  // Re-derives every display text (after the display notation changed).
  void SetNotationForTesting(int notation);

  std::size_t GetCount() const { return entries_.size(); }
  const AllocEntry* GetAt(std::ptrdiff_t index) const;
  std::ptrdiff_t IndexOf(const AllocEntry* entry) const;

  // Lookups without regard to case, in list order, skipping the entry under edit and the
  // invalid records.
  const AllocEntry* FindOperand(std::string_view internal) const;
  const AllocEntry* FindSymbol(std::string_view symbol) const;

  void SetEntryUnderEdit(const AllocEntry* e) { underEdit_ = e; }
  const AllocEntry* EntryUnderEditForTesting() const { return underEdit_; }

  // Appends (the list owns the entry); returns the stored entry.
  const AllocEntry* Add(AllocEntry entry);
  // Changes an entry's texts; kind, numbers and display follow the operand; the entry becomes
  // a regular one.
  bool Update(const AllocEntry* entry, std::string operand, std::string symbol,
              std::string comment);
  bool Remove(const AllocEntry* entry);
  void RemoveAll();

  // Reads C.BEL: the records in order; a trailing partial record is not taken. Every full record
  // is kept: an invalid one is marked (see AllocEntry::valid). 1 when the file was read and
  // every record was valid, 0 when it cannot be opened (the list then stays as it was) or
  // when a record was invalid.
  int Load(const std::string& path);
  // As Load, from a read already made: the bytes, or none (missing: the file is not there; else
  // it is there and could not be read, for why).
  int LoadRead(const std::string& path, const std::optional<std::string>& data, bool missing,
               const std::string& why = {});
  // Writes C.BEL (atomically) and then AllocList.CSV. 0 on failure, with LastError() set (the
  // file and the system's reason) and the write-failed hook called; the entries stay as they
  // are, for the next save. A file that was there but not read whole (ReadWhole) is written over
  // only when the confirm hook agrees; without a hook it is left alone.
  int Save();
  // True from a Save that did not write C.BEL (failed, or not agreed to) until one that did: the
  // entries hold a change the list's file does not. The CSV copy alone failing is said, but the
  // change is in C.BEL; the copy is written again at the next save.
  bool HasUnsavedChanges() const { return unsaved_; }
  // The change let go: the entries as the file holds them again (none without a file).
  void RevertToFile();
  // False after a Load that found the file but did not read it as the format says: it could not
  // be read, a record is not an entry, or it ends in a partial record. LastError() then says
  // what (the system's reason, or what was read).
  bool ReadWhole() const { return readWhole_; }
  void SetConfirmOverwrite(std::function<bool(const std::string& path)> confirm) {
    confirmOverwrite_ = std::move(confirm);
  }
  void SetWriteFailed(std::function<void()> report) { writeFailed_ = std::move(report); }
  int ExportCsvTo(const std::string& path) const;
  std::string GetCsvFileName() const;
  const std::string& FileName() const { return fileName_; }
  void SetFileNameForTesting(std::string path) { fileName_ = std::move(path); }
  std::size_t InvalidCount() const;
  // A record of the file that is no entry: kept for the file, shown in no list.
  static bool IsUnreadRecord(const AllocEntry& e) { return !e.raw.empty(); }
  const std::string& LastError() const { return lastError_; }

  // The bytes of C.BEL and of AllocList.CSV for the current entries.
  std::string SerializeRecords() const;
  std::string CsvText() const;
  // Takes the records of a C.BEL image; same result as Load.
  int ReadRecords(std::string_view data);

 private:
  void Dirty() { indexValid_ = false; }
  void BuildIndex() const;

  int notation_ = kEnglish;
  std::string fileName_;
  bool readWhole_ = true;
  bool unsaved_ = false;
  std::function<bool(const std::string& path)> confirmOverwrite_;
  std::function<void()> writeFailed_;
  std::vector<std::unique_ptr<AllocEntry>> entries_;
  const AllocEntry* underEdit_ = nullptr;
  mutable std::string lastError_;
  // Operand and symbol texts (without regard to case) to entries in list order.
  struct FoldHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  struct FoldEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
  };
  using Index =
      std::unordered_map<std::string, std::vector<const AllocEntry*>, FoldHash, FoldEqual>;
  mutable bool indexValid_ = false;
  mutable Index byOperand_, bySymbol_;
};

// One 64-byte C.BEL record of an entry.
std::string AllocRecord(const AllocEntry& e);

// Address ("F12.03"), type ("BIT", "WORD(Bin)") and identifier ("Flag12_03") of an operand
// in the CSV export; 0 when the operand is invalid or its kind has no CSV form.
int FormatCsvOperand(std::string_view internal, std::string* address, std::string* type,
                     std::string* identifier, int notation);

// The automatic comment of an entry: "'", the other form and ": " (with showOtherForm and
// when the other form is not empty), the comment. byOperand: the line names the operand, so
// the other form is the symbol; otherwise it is the display operand.
std::string AllocEntryComment(const AllocEntry& e, bool byOperand, bool showOtherForm);

}  // namespace editors
