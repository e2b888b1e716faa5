// The IEC 61131-3 token scanner, its keyword table and the operator classes of boxes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ladder {

// Token classes; callers compare against these numbers.
enum IecClass : int {
  kTokIdentifier = 0, kTokBool = 1, kTokInteger = 2, kTokReal = 4, kTokString = 5,
  kTokDuration = 6, kTokDate = 7, kTokTimeOfDay = 8, kTokDateTime = 9, kTokAddress = 10,
  kTokKeyword = 11, kTokFault = 12, kTokPouName = 13, kTokComment = 14, kTokPragma = 15,
  kTokEnd = 17,
};
inline constexpr int kIecUntyped = 161;

// Base of the items a name table holds.
class NamedItem {
 public:
  virtual ~NamedItem() = default;
  virtual void SetName(const char* name) {}
};

class IecKeyword : public NamedItem {
 public:
  explicit IecKeyword(int code) : code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// Hashed map from a name (compared without regard to case) to an item the table owns.
class NameTable {
 public:
  explicit NameTable(int buckets = 37);
  ~NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  int BucketCountForTesting() const { return static_cast<int>(buckets_.size()); }
  // Null and no change when the name is present (the item stays the caller's).
  NamedItem* Add(std::string_view name, NamedItem* item);
  NamedItem* Find(std::string_view name) const;
  const char* FindName(std::string_view name) const;
  void RemoveAll(bool deleteItems);

 private:
  struct Entry {
    std::unique_ptr<std::string> name;  // stable address handed to SetName
    NamedItem* item;
  };
  size_t Bucket(std::string_view name) const;
  std::vector<std::vector<Entry>> buckets_;
};

// Builds the keyword table with the statement-list words of the notation (1 English,
// 2 German). Library start; without it the first use builds the English table.
void IECInitKeywords(int notation);
// The keyword code of a word, or -1.
int IECFindKeyword(std::string_view word);
std::string IECTokenNameForTesting(int code);
int IECOperatorMinInputs(int code);
int IECTextMinInputs(std::string_view text);
int IECIsExtensible(int code);
int IECTextIsExtensible(std::string_view text);
// True when the first token of the text is a keyword or operator (class 11).
bool IECStartsWithOperator(std::string_view text);

class IecScanner {
 public:
  // The text is not copied and must outlive the scanner; a NUL ends it, as does its end.
  explicit IecScanner(std::string_view text, bool keepComments = false,
                      bool bracesAsTokens = false);
  virtual ~IecScanner() = default;
  void Reset(std::string_view text);

  virtual int NextToken();
  // The scanner's tests check a token by its line and column and by the value getters below
  // that the editor does not read.
  virtual int GetLineForTesting() const { return line_; }
  virtual int GetColumnForTesting() const;
  char SkipBlanks();

  int GetClassForTesting() const { return class_; }
  int GetCode() const { return code_; }
  int GetLiteralTypeForTesting() const { return litType_; }
  uint32_t GetInteger() const { return integer_; }
  int GetBoolForTesting() const { return bool_; }
  double GetReal() const { return real_; }
  uint32_t GetDurationForTesting() const { return duration_; }
  // Seconds since 1970-01-01; 64 bits, because the years 1901 to 2099 leave 32.
  int64_t GetDateForTesting() const { return date_; }
  uint32_t GetTimeOfDayForTesting() const { return tod_; }
  int64_t GetDateTimeForTesting() const { return dateTime_; }
  char GetAddressPrefixForTesting() const { return addrPrefix_; }
  char GetAddressLocationForTesting() const { return addrLocation_; }
  char GetAddressSizeForTesting() const { return addrSize_; }
  int GetAddressFieldCountForTesting() const { return fieldCount_; }
  uint32_t GetAddressFieldForTesting(int i) const { return i >= 0 && i < 5 ? fields_[i] : 0; }
  const std::string& GetIdentifierForTesting() const { return ident_; }
  const std::string& GetCommentForTesting() const { return comment_; }
  const std::string& GetStringForTesting() const { return string_; }
  // Offsets into the caller's text.
  size_t GetCursor() const { return cur_; }
  size_t GetTokenStart() const { return tokStart_; }

 private:
  char At(size_t i) const { return i < end_ ? text_[i] : '\0'; }
  char Ch() const { return At(cur_); }
  int Word();
  int Number();
  int BasedInteger(unsigned base);
  int Real();
  int Address();
  int String();
  int Comment(bool& skip);
  int Pragma(bool& skip);
  int Duration();
  int Date();
  bool ParseDate(int64_t& seconds);
  bool ParseTimeOfDay(uint32_t& ms, bool& fault);
  int TimeOfDay();
  int DateTime();
  bool DigitsWithSeparators(uint64_t& value, uint64_t limit);
  int Set(int cls) { return class_ = cls; }

  const char* text_ = "";
  size_t end_ = 0;
  size_t cur_ = 0, tokStart_ = 0, callStart_ = 0;
  int line_ = 0;
  int count_ = 0;
  bool keepComments_ = false, braces_ = false;
  int class_ = -1, code_ = 0, litType_ = kIecUntyped;
  uint32_t integer_ = 0;
  int bool_ = 0;
  double real_ = 0;
  uint32_t duration_ = 0;
  int64_t date_ = 0;
  uint32_t tod_ = 0;
  int64_t dateTime_ = 0;
  char addrPrefix_ = 0, addrLocation_ = 0, addrSize_ = 0;
  uint32_t fields_[5] = {};
  int fieldCount_ = 0;
  std::string ident_, comment_, string_;
};

}  // namespace ladder
