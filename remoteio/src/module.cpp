/*
 * Creates, copies, compares and converts module records to and from text. A record gets its
 * geometry from the catalogue, from explicit numbers or from a parsed line; ComputeIOWords and
 * BuildChannelTable then derive the word counts and channels, so both have to follow a change of
 * geometry. The clipboard form is a module line followed by parameter bytes, idle values and fail
 * values. Reading keeps that order, since the values are stored in channels that the module line
 * brings into being.
 */
#include "remoteio/module.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <core/services.h>

#include "remoteio/catalog.h"
#include "strings.h"

namespace rio {
namespace {

// Zero passes for every count and width, so a module with inputs only is valid.
bool GeometryFits(int inputs, int inputWidth, int outputs, int outputWidth) {
  return inputs >= 0 && inputs <= kMaxInputs && outputs >= 0 && outputs <= kMaxOutputs && inputWidth >= 0 &&
         inputWidth <= kMaxWidth && outputWidth >= 0 && outputWidth <= kMaxWidth;
}

// The record holds at most its 64 parameter bytes, whatever the catalogue says.
int CatalogParamBytes(int index) {
  // A count of 80 becomes 64, and a negative one becomes 0.
  int n = GetParamByteCount(index);
  return n < 0 ? 0 : n > 64 ? 64 : n;
}

// "%d" as the classic scanner reads it: blanks skipped, a sign, digits; clipped to 32 bits.
bool ReadInt(const char*& s, long long& out) {
  // The position s moves only on success. Text without a number leaves both s and out alone, while
  // 3000000000 is read as 2147483647.
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (end == s) return false;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  out = v;
  s = end;
  return true;
}

// An output without a set value is written as x: values 0, unset and 5 give "0,x,5".
std::string ValueLine(const CQJVModule& m, bool idle) {
  std::string out;
  for (int o = 0; o < m.outputs; ++o) {
    const QJVChannel& c = *m.Output(o);
    if (o > 0) out += ',';
    bool set = idle ? c.idleSet : c.failSet;
    out += set ? std::to_string(idle ? c.idleValue : c.failValue) : std::string("x");
  }
  return out;
}

// Reverses ValueLine. A field that does not start with a number clears the value, and outputs
// beyond the end of the text keep what they had.
void ParseValues(CQJVModule& m, const std::string& text, bool idle) {
  if (m.outputs <= 0) return;
  const char* s = text.c_str();
  for (int o = 0; o < m.outputs && *s != '\0'; ++o) {
    QJVChannel& c = *m.Output(o);
    const char* p = s;
    long long v = 0;
    bool number = ReadInt(p, v);
    (idle ? c.idleSet : c.failSet) = number;
    (idle ? c.idleValue : c.failValue) = number ? static_cast<std::int32_t>(v) : 0;
    // The next field is found by its comma, not by where the number ended, so stray characters
    // after a number are skipped.
    const char* comma = std::strchr(s, ',');
    s = comma != nullptr ? comma + 1 : s + std::strlen(s);
  }
}

}  // namespace

ModulePtr NewModule() { return std::make_unique<CQJVModule>(); }

ModulePtr NewCatalogModule(int catIndex) {
  ModulePtr m = NewModule();
  if (catIndex < 0) return m;
  m->catIndex = catIndex;
  m->paramByteCount = CatalogParamBytes(catIndex);
  m->code = GetModuleCode(catIndex);
  // Variant 1 is the starting choice where the catalogue names one; 0 means the module has no
  // named variants.
  m->variant = GetVariantName(catIndex, 1).empty() ? 0 : 1;
  Variant v = GetVariant(catIndex, m->variant);
  // Geometry outside the limits is not taken over, and the record keeps the values it was created
  // with.
  if (GeometryFits(v.inputs, v.inputWidth, v.outputs, v.outputWidth)) {
    m->inputs = v.inputs;
    m->inputWidth = v.inputWidth;
    m->outputs = v.outputs;
    m->outputWidth = v.outputWidth;
  }
  ComputeIOWords(*m);
  BuildChannelTable(*m);
  return m;
}

ModulePtr NewModuleByCode(int code, int inputs, int inputWidth, int outputs, int outputWidth) {
  if (!GeometryFits(inputs, inputWidth, outputs, outputWidth)) return nullptr;
  ModulePtr m = NewModule();
  m->code = code;
  m->inputs = inputs;
  m->inputWidth = inputWidth;
  m->outputs = outputs;
  m->outputWidth = outputWidth;
  ComputeIOWords(*m);
  BuildChannelTable(*m);
  // The match needs code and geometry filled in; here it serves only to find the number of
  // parameter bytes.
  m->paramByteCount = CatalogParamBytes(MatchCatalogModule(*m));
  return m;
}

// Starts from the catalogue entry and then overlays the source's own fields, including start
// addresses and channels with their idle and fail values. A caller that places the copy elsewhere
// has to allocate it anew.
ModulePtr CloneModule(const CQJVModule& src) {
  ModulePtr m = NewCatalogModule(src.catIndex);
  m->variant = src.variant;
  m->comment = src.comment;
  m->iwStart = src.iwStart;
  m->owStart = src.owStart;
  m->iwWords = src.iwWords;
  m->owWords = src.owWords;
  m->code = src.code;
  m->inputs = src.inputs;
  m->outputs = src.outputs;
  m->inputWidth = src.inputWidth;
  m->outputWidth = src.outputWidth;
  std::memcpy(m->params, src.params, sizeof m->params);
  m->channels = src.channels;
  m->inputFormat = m->outputFormat = 0;
  return m;
}

void ComputeIOWords(CQJVModule& m) {
  // Rounds up to whole 16-bit words: 3 inputs of 8 bits are 24 bits, (24 + 15) / 16 = 2 words, and
  // no inputs give 0.
  m.iwWords = (m.inputs * m.inputWidth + 15) / 16;
  m.owWords = (m.outputs * m.outputWidth + 15) / 16;
}

bool SameGeometry(const CQJVModule& a, const CQJVModule& b) {
  return a.inputs == b.inputs && a.outputs == b.outputs && a.inputWidth == b.inputWidth &&
         a.outputWidth == b.outputWidth;
}

// Inputs come first with ids from 128, then outputs with ids from 0, so 2 inputs and 1 output give
// 128, 129, 0. Rebuilding discards the idle and fail values held in the old channels.
void BuildChannelTable(CQJVModule& m) {
  m.channels.clear();
  m.channels.reserve(static_cast<std::size_t>(m.inputs + m.outputs));
  for (int i = 0; i < m.inputs; ++i) {
    QJVChannel c;
    c.id = 128 + i;
    c.width = m.inputWidth;
    c.format = m.inputFormat;
    m.channels.push_back(c);
  }
  for (int o = 0; o < m.outputs; ++o) {
    QJVChannel c;
    c.id = o;
    c.width = m.outputWidth;
    c.format = m.outputFormat;
    m.channels.push_back(c);
  }
}

std::string CleanComment(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A quote would end the quoted field of the module line early, and a line break would split
    // the clipboard text. The cast keeps characters from 0x80 up, which a signed char would make
    // negative.
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) continue;
    // Dropped characters do not count towards the limit.
    if (out.size() == kMaxComment) break;
    out.push_back(c);
  }
  return out;
}

// ParseModuleLine expects the fields in exactly this order.
std::string FormatModuleLine(const CQJVModule& m) {
  return core::Format("%d,%d,%d,%d,%d,%d,%d,\"%s\"", m.code, m.inputs, m.inputWidth, m.outputs, m.outputWidth,
                      m.iwStart, m.owStart, CleanComment(m.comment).c_str());
}

std::string FormatHexBytes(const std::uint8_t* bytes, int count) {
  std::string out;
  std::size_t keep = 0;
  for (int i = 0; i < count; ++i) {
    out += core::Format(i == 0 ? "%02x" : " %02x", bytes[i]);
    // Trailing zero bytes are cut but the first byte stays: 05 00 03 00 becomes "05 00 03", and
    // all zeros become "00".
    if (i == 0 || bytes[i] != 0) keep = out.size();
  }
  out.resize(keep);
  return out;
}

std::string FormatParamBytes(const CQJVModule& m) { return FormatHexBytes(m.params, 64); }
std::string FormatIdleValues(const CQJVModule& m) { return ValueLine(m, true); }
std::string FormatFailValues(const CQJVModule& m) { return ValueLine(m, false); }
std::string FormatSysBytes(const std::uint8_t (&bytes)[8]) { return FormatHexBytes(bytes, 8); }

ModulePtr ParseModuleLine(const std::string& text) {
  const char* s = text.c_str();
  long long n[7] = {};
  for (int i = 0; i < 7; ++i) {
    if (i > 0) {
      // A run of commas or tabs counts as one separator, so an empty field is not read as zero but
      // shifts the following numbers forward.
      if (*s != ',' && *s != '\t') return nullptr;
      while (*s == ',' || *s == '\t') ++s;
    }
    if (!ReadInt(s, n[i])) return nullptr;
  }
  int code = static_cast<int>(n[0]), in = static_cast<int>(n[1]), inw = static_cast<int>(n[2]),
      out = static_cast<int>(n[3]), outw = static_cast<int>(n[4]), iw = static_cast<int>(n[5]),
      ow = static_cast<int>(n[6]);
  // A start address may be -1, the value used for a module without words in that direction.
  if (!GeometryFits(in, inw, out, outw) || iw < -1 || iw > 255 || ow < -1 || ow > 255) return nullptr;
  ModulePtr m = NewModule();
  m->code = code;
  m->inputs = in;
  m->inputWidth = inw;
  m->outputs = out;
  m->outputWidth = outw;
  m->iwStart = iw;
  m->owStart = ow;
  // The comment is optional; without a closing quote the line is still accepted and the text
  // ignored.
  if (const char* open = std::strchr(s, '"')) {
    if (const char* close = std::strchr(open + 1, '"'))
      m->comment = CleanComment(std::string_view(open + 1, static_cast<std::size_t>(close - open - 1)));
  }
  ComputeIOWords(*m);
  BuildChannelTable(*m);
  m->paramByteCount = CatalogParamBytes(MatchCatalogModule(*m));
  return m;
}

void ParseParamBytes(std::uint8_t (&bytes)[64], const std::string& text) { ParseHexBytes(bytes, 64, text); }
void ParseSysBytes(std::uint8_t (&bytes)[8], const std::string& text) { ParseHexBytes(bytes, 8, text); }
void ParseIdleValues(CQJVModule& m, const std::string& text) { ParseValues(m, text, true); }
void ParseFailValues(CQJVModule& m, const std::string& text) { ParseValues(m, text, false); }

std::string ModuleDisplayText(const CQJVModule& m) {
  std::string name = GetModuleName(m.catIndex);
  if (name.empty())
    return core::Format(Text(kStrDisplayCode).c_str(), m.code, m.inputs, m.inputWidth, m.outputs, m.outputWidth);
  if (m.variant == 0)
    return core::Format(Text(kStrDisplayVariant0).c_str(), name.c_str(), m.inputs, m.inputWidth, m.outputs,
                        m.outputWidth);
  std::string variant = GetVariantName(m.catIndex, m.variant);
  // A variant named "-" adds nothing to the name, so the name stands alone.
  return variant == "-" ? name : core::Format("%s (%s)", name.c_str(), variant.c_str());
}

std::string ClipboardText(const CQJVModule& m) {
  return FormatModuleLine(m) + "\r\n" + FormatParamBytes(m) + "\r\n" + FormatIdleValues(m) + "\r\n" +
         FormatFailValues(m);
}

ModulePtr ParseClipboardText(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  for (;;) {
    std::size_t next = text.find("\r\n", pos);
    parts.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    if (next == std::string::npos) break;
    pos = next + 2;
  }
  // The loop stores at least one part, even for empty text, so parts[0] exists. Only this line is
  // required; later ones may be absent.
  ModulePtr m = ParseModuleLine(parts[0]);
  if (!m) return nullptr;
  if (parts.size() > 1) ParseParamBytes(m->params, parts[1]);
  if (parts.size() > 2) ParseIdleValues(*m, parts[2]);
  if (parts.size() > 3) ParseFailValues(*m, parts[3]);
  return m;
}

// Variant, comment, addresses and parameter bytes play no part in the comparison.
bool SameModule(const CQJVModule& a, const CQJVModule& b) { return a.code == b.code && SameGeometry(a, b); }

}  // namespace rio
