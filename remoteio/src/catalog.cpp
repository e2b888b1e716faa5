/*
 * Answers lookups about modules, variants, parameters and error codes from two INI files: a
 * language file that is only read here and a learned file that also takes texts written at run
 * time. InitQJVCatalog has to run first, because it sets the paths that the readers share; until
 * then both paths are empty and lookups find nothing. Small helpers build section and key names,
 * fetch one string and parse it into numbers, pairs or records. Parameter lines tell ParamValue
 * where to take a number out of a byte block, and FormatParamValue turns that number into display
 * text.
 */
#include "remoteio/catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <core/services.h>
#include <plat/files.h>
#include <plat/ini.h>
#include <plat/text.h>

#include "remoteio/module.h"
#include "strings.h"

namespace rio {
namespace {

// Process-wide state behind every lookup. The language and learned members are full file paths,
// and an empty one means not set; problem stays empty unless InitQJVCatalog found a file it could
// not use.
struct Paths {
  std::string folder = ".";
  std::string language;
  std::string learned;
  std::string problem;
};
// The static is built on first use, so a lookup made before InitQJVCatalog meets empty paths and
// not an unbuilt object.
Paths& P() {
  static Paths p;
  return p;
}

// A catalogue that claims more sections than this is broken; every lookup reads the file once
// per section, so the scans stay bounded.
constexpr int kMaxModuleCount = 4096;

// Values come back as the classic 255-character buffer holds them.
std::string Read(const std::string& path, const std::string& section, const std::string& key) {
  if (path.empty()) return {};
  // file-io: Read
  std::string v = plat::GetProfileString(path, section, key);
  // The cut at 254 leaves room for the terminator and also means the 256-byte name buffers used
  // with sscanf below can hold whatever a value contains.
  if (v.size() > 254) v.resize(254);
  return v;
}
std::string Lang(const std::string& section, const std::string& key) { return Read(P().language, section, key); }
std::string Learned(const std::string& section, const std::string& key) { return Read(P().learned, section, key); }
// The language file wins; a learned text shows only where the language file has none or an empty
// one.
std::string LangThenLearned(const std::string& section, const std::string& key) {
  std::string v = Lang(section, key);
  return v.empty() ? Learned(section, key) : v;
}

// Keeps "no number" apart from 0, so callers can pick their own default. Text after the number is
// ignored: "12 abc" gives 12.
std::optional<int> Int(const std::string& v) {
  int n = 0;
  if (v.empty() || std::sscanf(v.c_str(), "%d", &n) != 1) return std::nullopt;
  return n;
}
// Needs both numbers. Blanks after the comma are optional, so "10,20" and "10, 20" both give (10,
// 20), but a lone "10" gives nothing.
std::optional<std::pair<int, int>> Pair(const std::string& v) {
  int a = 0, b = 0;
  if (std::sscanf(v.c_str(), "%d, %d", &a, &b) != 2) return std::nullopt;
  return std::make_pair(a, b);
}
std::string Module(int index) { return core::Format("Module%d", index); }
std::string Key(const char* fmt, int n) { return core::Format(fmt, n); }

// A picture file: <folder>/QJV/<stem>.BMP, found without regard to case; a stem with a path in it
// names no picture.
std::string Picture(const std::string& stem) {
  if (stem.empty() || !plat::IsPlainName(stem + ".BMP")) return {};
  return plat::InDir(plat::InDir(P().folder, "QJV"), stem + ".BMP");
}

// A file name part from the settings: letters only, so it cannot leave the folder.
bool PlainWord(const std::string& s) {
  if (s.empty() || s.size() > 8) return false;
  for (char c : s)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

// Each kind has its own numbering, so the same number names different sections: 5 gives ParamS5
// for System but Param5 for Module.
std::string ParamSection(ParamKind kind, int param) {
  switch (kind) {
    case ParamKind::System: return Key("ParamS%d", param);
    case ParamKind::Data: return Key("ParamC%d", param);
    case ParamKind::Trace: return Key("ParamT%d", param);
    case ParamKind::Module: break;
  }
  return Key("Param%d", param);
}

// Only module parameters fall back to the learned file, because the Learn functions write to Param
// sections and never to ParamS, ParamC or ParamT.
std::string ParamKey(ParamKind kind, int param, const std::string& key) {
  std::string section = ParamSection(kind, param);
  return kind == ParamKind::Module ? LangThenLearned(section, key) : Lang(section, key);
}

// What the terminal sends goes into one INI value: no line breaks, no NULs.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  return out;
}
// Returns false when no learned path is set yet, otherwise the outcome of the write. Line breaks
// are dropped first, since one would end the value early and start a new INI line.
bool Learn(const std::string& section, const std::string& key, const std::string& text) {
  if (P().learned.empty()) return false;
  std::string v = OneLine(text);
  // file-io: Learn
  return plat::WriteProfileString(P().learned, section, key, std::string_view(v));
}

}  // namespace

// Name "QJV" with language "FR" gives QJV_FR.INI and QJV_online.INI in the QJV folder. The learned
// file has no language in its name, so all languages share it. Success means that a title could be
// read, from the chosen file or from the GB one tried after it.
bool InitQJVCatalog(const std::string& programFolder, const std::string& name, const std::string& language) {
  Paths& p = P();
  p.folder = programFolder;
  std::string cat = PlainWord(name) ? name : "QJV";
  std::string lang = PlainWord(language) ? language : "GB";
  std::string dir = plat::InDir(programFolder, "QJV");
  p.language = plat::InDir(dir, cat + "_" + lang + ".INI");
  p.learned = plat::InDir(dir, cat + "_online.INI");
  p.problem.clear();
  // A catalogue that is there and cannot be read is no missing one: the first such is said.
  const auto check = [&p](const std::string& file) {
    // file-io: InitQJVCatalog
    const plat::FileContent c = plat::ReadFileContent(file);
    // Keeps the first problem, so a damaged language file is still reported after the GB file has
    // loaded well.
    if (!p.problem.empty() || c.Missing()) return;
    if (!c.data) p.problem = "'" + plat::PathText(file) + "' cannot be read: " + plat::SystemErrorText(c.err);
    else if (!plat::IsProfileText(*c.data)) p.problem = "'" + plat::PathText(file) + "' holds bytes that are not settings text";
  };
  check(p.language);
  // The title doubles as the test for a usable catalogue. It is read through the path in P(), so
  // that path must be set before this call and again before the last one.
  if (GetCatalogTitle().empty()) {
    p.language = plat::InDir(dir, cat + "_GB.INI");
    check(p.language);
  }
  return !GetCatalogTitle().empty();
}
// This and the two getters below return references into the shared state, so the text behind them
// changes when InitQJVCatalog runs again.
const std::string& CatalogProblem() { return P().problem; }
const std::string& LanguageFilePath() { return P().language; }
const std::string& LearnedTextsPathForTesting() { return P().learned; }

void DeleteLearnedTexts() {
  // file-io: DeleteLearnedTexts
  if (!P().learned.empty()) ::unlink(P().learned.c_str());
}

// A missing count means 100, and the result is held to 0 through 4096 because FindCatalogModule
// loops up to it.
int GetCatalogModuleCount() {
  int n = Int(Lang("Catalog", "ModuleCount")).value_or(100);
  return n < 0 ? 0 : n > kMaxModuleCount ? kMaxModuleCount : n;
}

// Reads a line such as: 10, 19, "Name". All three parts are needed, and an empty name between the
// quotes counts as missing because the scan set must match at least one character.
std::optional<CatalogClass> GetCatalogClass(int group) {
  if (group < 0 || group > 9) return std::nullopt;
  std::string v = Lang("Catalog", Key("Class(%d)", group));
  CatalogClass c;
  char name[256] = {};
  if (std::sscanf(v.c_str(), "%d, %d, \"%255[^\"]\"", &c.lowest, &c.highest, name) != 3) return std::nullopt;
  c.name = name;
  return c;
}

std::string GetCatalogTitle() { return Lang("System", "Text"); }
std::optional<std::pair<int, int>> GetCatalogGrid() { return Pair(Lang("System", "Grid")); }
std::string GetCatalogBitmap() { return Picture(Lang("System", "Bitmap")); }
std::optional<std::pair<int, int>> GetCatalogAnchor() { return Pair(Lang("System", "Anchor")); }

// Returns the first module whose Code equals the argument, or -1. A section without a Code matches
// no number and does not end the search, so gaps in the module numbering are allowed.
int FindCatalogModule(int code) {
  int count = GetCatalogModuleCount();
  for (int n = 0; n < count; ++n)
    if (Int(Lang(Module(n), "Code")) == code) return n;
  return -1;
}

// Fills in catIndex from the module's code, then looks for the variant whose input and output
// counts and widths all equal those of the module. With an unknown code catIndex becomes -1 and
// variant is left as it was.
int MatchCatalogModule(CQJVModule& m) {
  m.catIndex = FindCatalogModule(m.code);
  if (m.catIndex < 0) return m.catIndex;
  for (int v = 1; v <= 255; ++v) {
    Variant var = GetVariant(m.catIndex, v);
    // Variants are numbered from 1 without gaps: the first one that is absent or does not parse
    // ends the search, and variant 0 records that none fitted.
    if (var.name.empty()) {
      m.variant = 0;
      break;
    }
    if (var.inputs == m.inputs && var.inputWidth == m.inputWidth && var.outputs == m.outputs &&
        var.outputWidth == m.outputWidth) {
      m.variant = v;
      break;
    }
  }
  return m.catIndex;
}

std::string GetModuleName(int index) {
  if (index < 0) return {};
  std::string type = Lang(Module(index), "Type");
  std::string text = Lang(Module(index), "Text");
  return type.empty() ? text : type + " - " + text;
}
int GetModuleCode(int index) { return index < 0 ? -1 : Int(Lang(Module(index), "Code")).value_or(-1); }
int GetModuleClass(int index) { return index < 0 ? -1 : Int(Lang(Module(index), "Class")).value_or(-1); }
// A picture for the exact variant, such as Bitmap(3), goes before the module's common Bitmap
// entry.
std::string GetModuleBitmap(int index, int variant) {
  if (index < 0) return {};
  std::string stem = Lang(Module(index), Key("Bitmap(%d)", variant));
  if (stem.empty()) stem = Lang(Module(index), "Bitmap");
  return Picture(stem);
}
std::optional<std::pair<int, int>> GetModuleAnchor(int index) {
  if (index < 0) return std::nullopt;
  return Pair(Lang(Module(index), "Anchor"));
}
std::string GetModuleSysMenu(int index) { return index < 0 ? std::string() : Lang(Module(index), "SysMenu"); }

// Parses a line such as: "Name", 2, 8, 1, 16, meaning 2 inputs of width 8 and 1 output of width
// 16. An empty name in the result is how callers recognise that there is no such variant.
Variant GetVariant(int index, int variant) {
  Variant var;
  if (index < 0 || variant < 0 || variant > 255) return var;
  std::string v = Lang(Module(index), Key("Channels(%d)", variant));
  char name[256] = {};
  // A line that breaks off may already have filled some fields of var, so failure returns a fresh
  // Variant and not the half-filled one.
  if (std::sscanf(v.c_str(), "\"%255[^\"]\", %d, %d, %d, %d", name, &var.inputs, &var.inputWidth, &var.outputs,
                  &var.outputWidth) != 5)
    return Variant{};
  var.name = name;
  return var;
}
std::string GetVariantName(int index, int variant) { return GetVariant(index, variant).name; }

// The default of 64 equals the size of the array that GetParamDefaults fills.
int GetParamByteCount(int index) {
  if (index < 0) return 64;
  return Int(Lang(Module(index), "ParamBytes")).value_or(64);
}

// Expects hexadecimal values with exactly one space between them. Bytes without a value stay 0,
// and parsing stops at the first text that is not hexadecimal: "1F 0 A" with max 4 gives 1F 00 0A
// 00. The buffer must hold max bytes.
void ParseHexBytes(std::uint8_t* bytes, int max, const std::string& text) {
  std::memset(bytes, 0, static_cast<std::size_t>(max));
  const char* s = text.c_str();
  for (int i = 0; i < max && s != nullptr && *s != '\0'; ++i) {
    unsigned v = 0;
    if (std::sscanf(s, "%x", &v) != 1) break;
    // Only the low byte is kept, so "1FF" stores FF.
    bytes[i] = static_cast<std::uint8_t>(v);
    s = std::strchr(s, ' ');
    if (s != nullptr) ++s;
  }
}

// A negative index or a missing entry leaves 64 zero bytes, and the result is true in those cases
// too.
bool GetParamDefaults(int index, std::uint8_t (&bytes)[64]) {
  std::memset(bytes, 0, sizeof bytes);
  if (index < 0) return true;
  ParseHexBytes(bytes, 64, Lang(Module(index), "ParamDefaults"));
  return true;
}
void GetSysParamDefaults(std::uint8_t (&bytes)[8]) { ParseHexBytes(bytes, 8, Lang("System", "SysParamDefaults")); }
void GetTraceDefaults(std::uint8_t (&bytes)[8]) { ParseHexBytes(bytes, 8, Lang("System", "TraceDefaults")); }

// A negative index selects the System section in place of a module's.
std::string GetSysParamLine(int index, int j) {
  return Lang(index < 0 ? std::string("System") : Module(index), Key("SysParam(%d)", j));
}
std::string GetTraceLine(int j) { return Lang("System", Key("Trace(%d)", j)); }
std::string GetModuleParamLine(int index, int k) {
  return index < 0 ? std::string() : Lang(Module(index), Key("Param(%d)", k));
}

std::optional<ParamLine> ParseSysParamLine(const std::string& line) {
  ParamLine l;
  if (std::sscanf(line.c_str(), "%d, %d, %d, %d", &l.param, &l.byteOffset, &l.bitOffset, &l.width) != 4)
    return std::nullopt;
  // These lines carry no channel. The value 64 lies between the output channels 0 to 63 and the
  // input channels from 128, so ChannelLabel returns no label for it.
  l.channel = 64;
  return l;
}
// The channel comes second here, so "3, 130, 1, 4, 2" is parameter 3 on channel 130, at byte 1,
// bit 4, 2 bits wide.
std::optional<ParamLine> ParseModuleParamLine(const std::string& line) {
  ParamLine l;
  if (std::sscanf(line.c_str(), "%d, %d, %d, %d, %d", &l.param, &l.channel, &l.byteOffset, &l.bitOffset,
                  &l.width) != 5)
    return std::nullopt;
  return l;
}

// Inputs are stored with 128 added and shown without it: 130 is labelled as input 2. Channels 64
// to 127 have no label.
std::string ChannelLabel(int channel) {
  if (channel >= 0 && channel < 64) return core::Format(Text(kStrOutputChannel).c_str(), channel);
  if (channel >= 128) return core::Format(Text(kStrInputChannel).c_str(), channel - 128);
  return {};
}

// Falls back to a made-up name for kinds other than Module; a module parameter without a text
// gives an empty string. GetParamOwnName gives the stored text alone, so it can tell a real name
// from a made-up one.
std::string GetParamName(ParamKind kind, int param) {
  std::string v = ParamKey(kind, param, "Text");
  if (!v.empty()) return v;
  switch (kind) {
    case ParamKind::System: return Key("ParamS%d", param);
    case ParamKind::Data: return Key("ParamC%d", param);
    case ParamKind::Trace: return Key("T-%d", param);
    case ParamKind::Module: break;
  }
  return {};
}
std::string GetParamOwnName(ParamKind kind, int param) { return ParamKey(kind, param, "Text"); }
std::string GetParamRange(ParamKind kind, int param) { return ParamKey(kind, param, "Range"); }
// FormatParamValue takes the -1 for a missing format as hexadecimal.
int GetParamFormat(ParamKind kind, int param) { return Int(ParamKey(kind, param, "Format")).value_or(-1); }

// Works in two steps: the parameter's PrmText entry gives a list number, and that list's section
// holds the texts. With PrmText=12 in Param5, value 3 is looked up as Text(3) in PrmText12. An
// empty result means that no text is known.
std::string GetValueText(ParamKind kind, int param, unsigned value) {
  std::string section = ParamSection(kind, param);
  std::string key = core::Format("Text(%u)", value);
  if (kind != ParamKind::Module) {
    auto list = Int(Lang(section, "PrmText"));
    return list ? Lang(Key("PrmText%d", *list), key) : std::string();
  }
  // The list and its texts come from the same file: the language file when it names the list.
  if (auto list = Int(Lang(section, "PrmText"))) return Lang(Key("PrmText%d", *list), key);
  if (auto list = Int(Learned(section, "PrmText"))) return Learned(Key("PrmText%d", *list), key);
  return {};
}

// Lists the values that have a text, in rising order and without duplicates, choosing the file in
// the same order as GetValueText so that both agree.
std::vector<unsigned> GetValueTextValues(ParamKind kind, int param) {
  std::string section = ParamSection(kind, param);
  std::string path, list;
  if (auto n = Int(Lang(section, "PrmText"))) {
    path = P().language, list = Key("PrmText%d", *n);
  } else if (kind == ParamKind::Module) {
    if (auto l = Int(Learned(section, "PrmText"))) path = P().learned, list = Key("PrmText%d", *l);
  }
  std::vector<unsigned> out;
  if (path.empty()) return out;
  // file-io: GetValueTextValues
  for (const std::string& key : plat::GetProfileKeys(path, list)) {
    unsigned v = 0;
    char close = 0, tail = 0;
    // The digit test refuses signs and blanks, which %u would accept. Exactly two conversions mean
    // a number and one closing character: "Text(12)" gives 2, "Text(12" gives 1 and "Text(12)x"
    // gives 3.
    if (plat::StartsWithNoCase(key, "Text(") && std::isdigit(static_cast<unsigned char>(key[5])) &&
        std::sscanf(key.c_str() + 5, "%u%c%c", &v, &close, &tail) == 2 && close == ')')
      out.push_back(v);
  }
  // Sorting has to come first, because unique drops only neighbouring duplicates.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Reads one number, a blank, then low-high. The signed form accepts negative ends: "0 -10-10"
// gives -10 and 10, since %d takes the first minus as a sign and the next one is the separator.
// The unsigned form is for ends too large for an int.
std::optional<Range> ParseRange(const std::string& text, bool isSigned) {
  Range r;
  if (isSigned) {
    int d = 0, lo = 0, hi = 0;
    if (std::sscanf(text.c_str(), "%d %d-%d", &d, &lo, &hi) != 3) return std::nullopt;
    r = {d, lo, hi};
  } else {
    unsigned d = 0, lo = 0, hi = 0;
    if (std::sscanf(text.c_str(), "%u %u-%u", &d, &lo, &hi) != 3) return std::nullopt;
    r = {d, lo, hi};
  }
  return r;
}

std::string GetErrorText(int code) { return LangThenLearned("ErrorCodes", Key("Text(%d)", code)); }

bool LearnErrorText(int code, const std::string& text) { return Learn("ErrorCodes", Key("Text(%d)", code), text); }
bool LearnParamText(int param, const std::string& text) { return Learn(Key("Param%d", param), "Text", text); }
bool LearnParamFormat(int param, const std::string& text) { return Learn(Key("Param%d", param), "Format", text); }
bool LearnParamRange(int param, const std::string& text) { return Learn(Key("Param%d", param), "Range", text); }
// Gives the parameter a list of its own with the same number: parameter 7 and value 2 write
// PrmText=7 to Param7, then Text(2) to PrmText7. If the first write fails the second is not tried.
bool LearnParamValueText(int param, unsigned value, const std::string& text) {
  return Learn(Key("Param%d", param), "PrmText", Key("%d", param)) &&
         Learn(Key("PrmText%d", param), core::Format("Text(%u)", value), text);
}

// Takes a little-endian number out of a block of size bytes, or nothing when the field does not
// fit inside it. The lambda does not check bounds itself, so each path compares the end of the
// field with size before calling it.
std::optional<std::uint32_t> ParamValue(const std::uint8_t* bytes, int size, const ParamLine& l) {
  auto le = [&](int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | bytes[l.byteOffset + i];
    return v;
  };
  if (l.byteOffset < 0 || l.width <= 0) return std::nullopt;
  // Fields of 8, 16 or 32 bits are read as whole bytes, and their bitOffset is not used.
  if (l.width == 32 || l.width == 16 || l.width == 8) {
    int n = l.width / 8;
    if (l.byteOffset + n > size) return std::nullopt;
    return le(n);
  }
  // Keeps the field within 4 bytes and the shift below 32, beyond which it would be undefined.
  if (l.bitOffset < 0 || l.width > 32 || l.bitOffset + l.width > 32) return std::nullopt;
  // Rounds up to the bytes touched: bit 6 with width 4 needs (6 + 4 + 7) / 8 = 2 bytes. Bytes C0
  // 02 then read as 0x2C0, which shifted by 6 and masked with 0xF gives 11.
  int n = (l.bitOffset + l.width + 7) / 8;
  if (l.byteOffset + n > size) return std::nullopt;
  std::uint32_t v = le(n) >> l.bitOffset;
  return l.width == 32 ? v : v & ((1u << l.width) - 1);
}

// Uses the low end of the range as a bit mask: range "0 15-240" turns 0x37 into 7. Without a
// range, or with a low end of 0, the value passes unchanged.
std::uint32_t MaskByRange(ParamKind kind, int param, std::uint32_t value) {
  if (auto r = ParseRange(GetParamRange(kind, param), true); r && r->min != 0)
    value &= static_cast<std::uint32_t>(r->min);
  return value;
}

std::string FormatParamValue(ParamKind kind, int param, int format, std::uint32_t value, int width) {
  if (format <= 0) format = 4;
  switch (format) {
    case 1:
      // The cast to the field's own width brings back the sign: 0xFF is -1 at width 8 but 255 at
      // width 16. Other widths have no matching type and give the invalid-format text.
      if (width == 8) return core::Format("%d", static_cast<int>(static_cast<std::int8_t>(value)));
      if (width == 16) return core::Format("%d", static_cast<int>(static_cast<std::int16_t>(value)));
      if (width == 32) return core::Format("%d", static_cast<std::int32_t>(value));
      return Text(kStrInvalidFormat);
    case 2: return core::Format("%u", value);
    case 4: return core::Format("$%x", value);
    // The lowest byte is printed first, which for a 32-bit value from ParamValue is the order of
    // the bytes in the block.
    case 7:
      return core::Format("%u.%u.%u.%u", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, value >> 24);
    case 8: return core::Format("%u%%", value);
    case 16: return Text(value != 0 ? kStrOn : kStrOff);
    case 32: {
      // A value without a text is shown between dashes, such as -5-, so it stays visible.
      std::string t = GetValueText(kind, param, value);
      return t.empty() ? core::Format("-%u-", value) : t;
    }
    // Treats the value as a set of flags and looks up each set bit by its number: 5 joins the
    // texts for 0 and 2 with a comma. Bits without a text, or with the text "#", are left out.
    case 64: {
      std::string out;
      int bits = width > 32 ? 32 : width;
      for (int b = 0; b < bits; ++b) {
        if ((value >> b & 1u) == 0) continue;
        std::string t = GetValueText(kind, param, static_cast<unsigned>(b));
        if (t.empty() || t == "#") continue;
        if (!out.empty()) out += ", ";
        out += t;
      }
      // With no set bit named, the hexadecimal value is shown, so a nonzero value does not look
      // empty.
      if (out.empty() && value != 0) return core::Format("$%x", value);
      return out;
    }
    default: return Text(kStrInvalidFormat);
  }
}

// Entries are each introduced by one separator character, the first one too.
namespace {
// The first character decides the separator: "|FO|ID" gives FO and ID. A separator at the end adds
// one empty entry, which is why callers must cope with empty strings.
std::vector<std::string> MenuEntries(const std::string& menu) {
  std::vector<std::string> out;
  if (menu.empty()) return out;
  char sep = menu[0];
  std::size_t pos = 1;
  while (pos <= menu.size()) {
    std::size_t next = menu.find(sep, pos);
    if (next == std::string::npos) next = menu.size();
    out.push_back(menu.substr(pos, next - pos));
    pos = next + 1;
  }
  return out;
}
}  // namespace

// An entry starting with F counts unless its second letter is O: "F" and "FS" do, "FO" does not.
// Case matters.
bool MenuOffersFailSafe(const std::string& menu) {
  for (const std::string& e : MenuEntries(menu))
    if (!e.empty() && e[0] == 'F' && (e.size() < 2 || e[1] != 'O')) return true;
  return false;
}
bool MenuOffersIdle(const std::string& menu) {
  // Comparing with position 0 accepts ID only at the start of an entry.
  for (const std::string& e : MenuEntries(menu))
    if (e.rfind("ID", 0) == 0) return true;
  return false;
}

}  // namespace rio
