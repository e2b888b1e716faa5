// The remote-I/O module catalogue: free functions over the language file QJV/<name>_<lang>.INI
// and the learned-texts file QJV/<name>_online.INI. No cache: every call reads the file again.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rio {

struct CQJVModule;

// Fixes both paths; a language file without "System" "Text" switches to "GB". Returns whether the
// final language file has a title.
bool InitQJVCatalog(const std::string& programFolder, const std::string& name, const std::string& language);
// What the last InitQJVCatalog could not read: a catalogue file that is there and cannot be read,
// or holds no settings text (the file and why); empty when there is none.
const std::string& CatalogProblem();
const std::string& LanguageFilePath();
const std::string& LearnedTextsPathForTesting();
void DeleteLearnedTexts();

int GetCatalogModuleCount();
struct CatalogClass {
  int lowest = 0, highest = 0;
  std::string name;
};
std::optional<CatalogClass> GetCatalogClass(int group);
std::string GetCatalogTitle();
std::optional<std::pair<int, int>> GetCatalogGrid();
std::string GetCatalogBitmap();
std::optional<std::pair<int, int>> GetCatalogAnchor();

int FindCatalogModule(int code);
// Sets the record's catalogue index and variant from its code and geometry; returns the index.
int MatchCatalogModule(CQJVModule& m);

std::string GetModuleName(int index);
int GetModuleCode(int index);
int GetModuleClass(int index);
std::string GetModuleBitmap(int index, int variant);
std::optional<std::pair<int, int>> GetModuleAnchor(int index);
std::string GetModuleSysMenu(int index);

struct Variant {
  std::string name;
  int inputs = 0, inputWidth = 0, outputs = 0, outputWidth = 0;
};
Variant GetVariant(int index, int variant);
std::string GetVariantName(int index, int variant);

int GetParamByteCount(int index);
bool GetParamDefaults(int index, std::uint8_t (&bytes)[64]);
void GetSysParamDefaults(std::uint8_t (&bytes)[8]);
void GetTraceDefaults(std::uint8_t (&bytes)[8]);
// Hexadecimal bytes separated by blanks into max bytes (the rest 0); stops at a token that is no
// number. The reader of "ParamDefaults", "PARAM_%d", "SYS_DATA" and "TRACE_PARAMS".
void ParseHexBytes(std::uint8_t* bytes, int max, const std::string& text);

// Parameter lines. A system line counts as channel 64.
struct ParamLine {
  int param = 0, channel = 64, byteOffset = 0, bitOffset = 0, width = 0;
};
std::string GetSysParamLine(int index, int j);  // index -1: "System"
std::string GetTraceLine(int j);
std::string GetModuleParamLine(int index, int k);
std::optional<ParamLine> ParseSysParamLine(const std::string& line);
std::optional<ParamLine> ParseModuleParamLine(const std::string& line);
// "O%d", the module as a whole (empty) or "I%d" of a module line's channel.
std::string ChannelLabel(int channel);

// Parameter sections: "ParamS%d", "ParamC%d", "ParamT%d" and "Param%d".
enum class ParamKind { System, Data, Trace, Module };
std::string GetParamName(ParamKind kind, int param);
// The name the files give, without the defaults of GetParamName.
std::string GetParamOwnName(ParamKind kind, int param);
std::string GetParamRange(ParamKind kind, int param);
int GetParamFormat(ParamKind kind, int param);  // -1 when absent
std::string GetValueText(ParamKind kind, int param, unsigned value);
// The values that have a key in the parameter's value-text list (the file GetValueText reads),
// ascending.
std::vector<unsigned> GetValueTextValues(ParamKind kind, int param);
struct Range {
  long long def = 0, min = 0, max = 0;
};
std::optional<Range> ParseRange(const std::string& text, bool isSigned);

std::string GetErrorText(int code);

// Texts the terminal reported, kept while online.
bool LearnErrorText(int code, const std::string& text);
bool LearnParamText(int param, const std::string& text);
bool LearnParamFormat(int param, const std::string& text);
bool LearnParamRange(int param, const std::string& text);
bool LearnParamValueText(int param, unsigned value, const std::string& text);

// The value of a parameter field in a byte image of size bytes; nullopt when it lies outside.
std::optional<std::uint32_t> ParamValue(const std::uint8_t* bytes, int size, const ParamLine& line);
// A text-list value as it is looked up: ANDed with the middle number of the parameter's Range
// when that is not 0.
std::uint32_t MaskByRange(ParamKind kind, int param, std::uint32_t value);
// The display of a value by format code; kind and param name the text list (formats 32 and 64).
std::string FormatParamValue(ParamKind kind, int param, int format, std::uint32_t value, int width);

// What a system-menu list offers offline.
bool MenuOffersFailSafe(const std::string& menu);
bool MenuOffersIdle(const std::string& menu);

}  // namespace rio
