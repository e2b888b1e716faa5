/*
 * Maps IEC words to numeric codes for the scanner and tells from a code how many inputs an
 * operator needs. Build fills a case-blind hash table from the static lists for one notation.
 * State publishes that table through an atomic pointer, building it on first use unless
 * IECInitKeywords came earlier. The text queries run an IecScanner over their argument, and the
 * scanner in turn looks its words up here.
 */
#include <atomic>
#include <mutex>

#include "editors/operand.h"
#include "ladder/iec.h"

namespace ladder {
namespace {

struct Fixed {
  int code;
  const char* text;
};

// Spellings for showing a code by name. Build starts at code 23, so none of these enters the
// lookup table; the scanner's own switch hands out codes 0 to 14.
constexpr Fixed kPunctuation[] = {
    {0, "':'"},  {1, "','"},  {2, "';'"},  {3, "':='"}, {4, "'('"},  {5, "')'"},
    {6, "']'"},  {7, "'['"},  {8, "'.'"},  {9, "'..'"}, {10, "'^'"}, {11, "'-'"},
    {12, "'+'"}, {13, "'/'"}, {14, "'*'"}, {21, "'=>'"}, {22, "'End of IL Statement'"},
};

// Build asks for codes 23 to 160. A higher code is found by lookup only if kAliases lists it too,
// as it does ACTION (163); ASR (175) therefore scans as an identifier.
constexpr Fixed kWords[] = {
    {23, "TRUE"}, {24, "FALSE"}, {25, "PROGRAM"}, {26, "FUNCTION"}, {27, "FUNCTION_BLOCK"},
    {28, "TYPE"}, {29, "STRUCT"}, {30, "END_STRUCT"}, {31, "END_TYPE"},
    {32, "END_FUNCTION_BLOCK"}, {33, "END_FUNCTION"}, {34, "END_PROGRAM"}, {35, "VAR"},
    {36, "VAR_INPUT"}, {37, "VAR_OUTPUT"}, {38, "VAR_IN_OUT"}, {39, "VAR_EXTERNAL"},
    {41, "VAR_GLOBAL"}, {42, "VAR_CONFIG"}, {43, "VAR_ACCESS"}, {44, "END_VAR"},
    {45, "CONSTANT"}, {46, "RETAIN"}, {47, "PERSISTENT"}, {48, "READ_WRITE"},
    {49, "READ_ONLY"}, {50, "ARRAY"}, {51, "OF"}, {52, "AT"}, {53, "IF"}, {54, "THEN"},
    {55, "ELSIF"}, {56, "ELSE"}, {57, "END_IF"}, {58, "WHILE"}, {59, "DO"}, {60, "END_WHILE"},
    {61, "REPEAT"}, {62, "UNTIL"}, {63, "END_REPEAT"}, {64, "FOR"}, {66, "BY"},
    {67, "END_FOR"}, {68, "CASE"}, {69, "END_CASE"}, {70, "RETURN"}, {71, "EXIT"},
    {72, "NOT"}, {73, "INT"}, {74, "SINT"}, {75, "USINT"}, {76, "UINT"}, {77, "UDINT"},
    {78, "BYTE"}, {79, "WORD"}, {80, "DINT"}, {81, "DWORD"}, {82, "LINT"}, {83, "ULINT"},
    {84, "LWORD"}, {85, "WSTRING"}, {86, "BOOL"}, {88, "REAL"}, {89, "LREAL"}, {90, "TIME"},
    {91, "DATE"}, {92, "TOD"}, {93, "DT"}, {94, "STRING"}, {95, "POINTER"}, {96, "LD"},
    {97, "LDN"}, {101, "ANDN"}, {102, "ORN"}, {103, "XORN"}, {104, "ADD"}, {105, "MUL"},
    {106, "DIV"}, {107, "MOD"}, {108, "SUB"}, {115, "MIN"}, {116, "MAX"}, {117, "ACOS"},
    {118, "ASIN"}, {119, "ATAN"}, {120, "COS"}, {121, "EXP"}, {122, "LN"}, {123, "LOG"},
    {124, "SIN"}, {125, "SQRT"}, {126, "TAN"}, {127, "TRUNC"}, {128, "EXPT"}, {129, "LIMIT"},
    {130, "ABS"}, {135, "MOVE"}, {136, "MUX"}, {137, "SEL"}, {138, "ADR"}, {139, "INDEXOF"},
    {140, "SIZEOF"}, {141, "INI"}, {142, "JMP"}, {143, "JMPCN"}, {144, "JMPC"}, {145, "RET"},
    {146, "RETCN"}, {147, "RETC"}, {148, "CAL"}, {149, "CALCN"}, {150, "CALC"}, {153, "STN"},
    {154, "BITADR"}, {160, "ST"}, {162, "CONVERSION"}, {163, "ACTION"}, {164, "END_ACTION"},
    {175, "ASR"}, {178, "BIT_CLR"}, {179, "BIT_SET"}, {180, "BIT_TST"}, {182, "EDGE"},
    {183, "EDGEPOS"}, {184, "EDGENEG"},
};

// The words that follow the statement-list language: English, German.
struct LanguageWord {
  int code;
  const char* english;
  const char* german;
};
constexpr LanguageWord kLanguageWords[] = {
    {65, "TO", "NACH"},    {98, "AND", "UND"},    {99, "OR", "ODER"},   {100, "EXOR", "EXOR"},
    {131, "ROL", "ROL"},   {132, "ROR", "ROR"},   {133, "SHL", "SHL"},  {134, "SHR", "SHR"},
    {155, "SWAP", "SWAP"}, {156, "INV", "INV"},   {157, "CPL", "KPL"},  {158, "DEB", "DED"},
    {159, "BID", "DUD"},
};

// Entered after the main words and unknown to TokenName, so a code reads back in its main
// spelling: TIME_OF_DAY is found as 92, and 92 is named TOD.
constexpr Fixed kAliases[] = {
    {27, "FUNCTIONBLOCK"}, {32, "END_FUNCTIONBLOCK"}, {92, "TIME_OF_DAY"},
    {93, "DATE_AND_TIME"}, {35, "VAR_TEMP"}, {35, "VAR_STAT"}, {163, "ACTION"},
    {164, "END_ACTION"},
};

struct KeywordState {
  int notation = editors::kEnglish;
  std::unique_ptr<NameTable> table;
};

std::mutex g_mutex;
std::atomic<KeywordState*> g_state{nullptr};

std::string TokenName(int code, int notation) {
  for (const auto& f : kPunctuation)
    if (f.code == code) return f.text;
  for (const auto& f : kWords)
    if (f.code == code) return f.text;
  for (const auto& w : kLanguageWords)
    if (w.code == code) return notation == editors::kGerman ? w.german : w.english;
  return {};
}

// The callers hold g_mutex, which is not recursive, so nothing in here may call State. Any
// notation other than German is stored as English.
KeywordState* Build(int notation) {
  auto* s = new KeywordState;
  s->notation = notation == editors::kGerman ? editors::kGerman : editors::kEnglish;
  s->table = std::make_unique<NameTable>(37);
  for (int code = 23; code <= 160; ++code) {
    std::string text = TokenName(code, s->notation);
    if (text.empty()) continue;
    auto* kw = new IecKeyword(code);
    // Add refuses a name that is already present and then leaves the item with the caller, which
    // has to free it.
    if (!s->table->Add(text, kw)) delete kw;
  }
  for (const auto& a : kAliases) {
    auto* kw = new IecKeyword(a.code);
    if (!s->table->Add(a.text, kw)) delete kw;
  }
  return s;
}

// Double-checked: the acquire load pairs with the release store, so a thread that sees the pointer
// also sees the filled table. The second load under the lock stops two first callers from building
// twice.
const KeywordState& State() {
  KeywordState* s = g_state.load(std::memory_order_acquire);
  if (s) return *s;
  std::lock_guard lock(g_mutex);
  s = g_state.load(std::memory_order_acquire);
  if (!s) {
    s = Build(editors::DisplayNotation());
    g_state.store(s, std::memory_order_release);
  }
  return *s;
}

}  // namespace

NameTable::NameTable(int buckets) : buckets_(buckets <= 0 ? 37 : static_cast<size_t>(buckets)) {}

NameTable::~NameTable() { RemoveAll(true); }

// Sums the case-folded characters, so "add" and "ADD" fall into the same bucket. The folding has
// to agree with EqualsNoCase, or lookups would search the wrong chain.
size_t NameTable::Bucket(std::string_view name) const {
  unsigned long sum = 0;
  for (char c : name) sum += editors::FoldCase(static_cast<unsigned char>(c));
  return sum % buckets_.size();
}

// Find misses an entry stored with a null item, so FindName is asked as well. A null result means
// a duplicate, or that the item passed in was itself null. Accepted items belong to the table.
NamedItem* NameTable::Add(std::string_view name, NamedItem* item) {
  if (Find(name) || FindName(name)) return nullptr;
  auto& chain = buckets_[Bucket(name)];
  // The name has a heap string of its own, so the pointer given to SetName stays valid when the
  // chain moves its entries.
  chain.push_back(Entry{std::make_unique<std::string>(name), item});
  if (item) item->SetName(chain.back().name->c_str());
  return item;
}

NamedItem* NameTable::Find(std::string_view name) const {
  for (const auto& e : buckets_[Bucket(name)])
    if (editors::EqualsNoCase(*e.name, name)) return e.item;
  return nullptr;
}

const char* NameTable::FindName(std::string_view name) const {
  for (const auto& e : buckets_[Bucket(name)])
    if (editors::EqualsNoCase(*e.name, name)) return e.name->c_str();
  return nullptr;
}

void NameTable::RemoveAll(bool deleteItems) {
  for (auto& chain : buckets_) {
    if (deleteItems)
      for (auto& e : chain) delete e.item;
    chain.clear();
  }
}

// Deleting the old table invalidates references that State handed out, so no lookup may overlap
// this call.
void IECInitKeywords(int notation) {
  std::lock_guard lock(g_mutex);
  KeywordState* old = g_state.exchange(Build(notation), std::memory_order_acq_rel);
  delete old;  // library start: no scanner runs yet
}

int IECFindKeyword(std::string_view word) {
  auto* kw = static_cast<IecKeyword*>(State().table->Find(word));
  return kw ? kw->Code() : -1;
}

std::string IECTokenNameForTesting(int code) { return TokenName(code, State().notation); }

// The three groups of codes do not overlap, so their order is free. "+" (12) gives 2, LIMIT (129)
// gives 3, and a code in no group gives 0.
int IECOperatorMinInputs(int code) {
  if (code == 65 || code == 72 || (code >= 117 && code <= 127) || (code >= 130 && code <= 135) ||
      (code >= 138 && code <= 140) || (code >= 154 && code <= 159) || code == 162)
    return 1;
  if ((code >= 11 && code <= 14) || (code >= 98 && code <= 108) || code == 115 || code == 116 ||
      code == 128 || code == 141 || code == 175 || (code >= 178 && code <= 180))
    return 2;
  if ((code >= 15 && code <= 20) || (code >= 109 && code <= 114) || code == 129 || code == 136 ||
      code == 137)
    return 3;
  return 0;
}

int IECTextMinInputs(std::string_view text) {
  IecScanner s(text);
  return s.NextToken() == kTokKeyword ? IECOperatorMinInputs(s.GetCode()) : 0;
}

int IECIsExtensible(int code) { return code == 136 ? 1 : 0; }

int IECTextIsExtensible(std::string_view text) {
  IecScanner s(text);
  return s.NextToken() == kTokKeyword ? IECIsExtensible(s.GetCode()) : 0;
}

// Punctuation counts as a keyword token, so "(" answers true; TRUE and FALSE come back as kTokBool
// and answer false.
bool IECStartsWithOperator(std::string_view text) {
  IecScanner s(text);
  return s.NextToken() == kTokKeyword;
}

}  // namespace ladder
