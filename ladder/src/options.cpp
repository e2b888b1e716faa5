/*
 * Reads and writes ladder settings as entries of an ini file, keeps them in one shared library
 * record, and does the arithmetic for zoom and wheel steps. LDLibraryInit fills the record and
 * marks it started; until then the change and exit functions do nothing. Numbers from the file
 * pass through the IEC scanner, so an entry that holds no number reads as 0, not as the default.
 */
#include "ladder/options.h"

#include <cmath>
#include <cstdint>

#include "editors/operand.h"
#include "ladder/iec.h"
#include "plat/ini.h"

namespace ladder {

// The default enters only as the fallback text of the lookup: an entry other than "Yes", in
// whatever case, gives 0 even when def is 1.
int LDReadYesNo(const std::string& iniPath, std::string_view key, int def) {
  std::string v =
      // file-io: LDReadYesNo
      plat::GetProfileString(iniPath, kOptionSection, key, def ? "Yes" : "No").substr(0, 9);
  return editors::EqualsNoCase(v, "Yes") ? 1 : 0;
}

bool LDWriteYesNo(const std::string& iniPath, const char* section, std::string_view key,
                  int value) {
  // file-io: LDWriteYesNo
  return plat::WriteProfileString(iniPath, section ? section : kOptionSection, key,
                                  value ? "Yes" : "No");
}

// Takes an optional sign and one integer: keyword code 11 negates, code 12 leaves the value as it
// is. What follows the integer is not looked at.
long LDScanInt(std::string_view text) {
  IecScanner s(text);
  int cls = s.NextToken();
  bool negative = false;
  if (cls == kTokKeyword && (s.GetCode() == 11 || s.GetCode() == 12)) {
    negative = s.GetCode() == 11;
    cls = s.NextToken();
  }
  if (cls != kTokInteger) return 0;
  long v = static_cast<long>(s.GetInteger());
  return negative ? -v : v;
}

// The default makes the same trip through text and scanner as a stored value, so a negative one
// depends on the sign handling in LDScanInt.
long LDReadInt(const std::string& iniPath, const char* section, std::string_view key, long def) {
  // file-io: LDReadInt
  std::string v = plat::GetProfileString(iniPath, section ? section : kOptionSection, key,
                                         std::to_string(def));
  return LDScanInt(std::string_view(v).substr(0, 79));
}

bool LDWriteInt(const std::string& iniPath, const char* section, std::string_view key,
                long value) {
  // file-io: LDWriteInt
  return plat::WriteProfileString(iniPath, section ? section : kOptionSection, key,
                                  std::to_string(value));
}

LadderOptions LDReadOptions(const std::string& iniPath) {
  // d stays untouched and supplies the default for each key.
  LadderOptions d, o;
  o.minCommentSize = static_cast<int>(LDReadInt(iniPath, nullptr, "MinCommentSize", d.minCommentSize));
  o.maxCommentSize = static_cast<int>(LDReadInt(iniPath, nullptr, "MaxCommentSize", d.maxCommentSize));
  o.contactsWithComments = LDReadYesNo(iniPath, "ContactsWithComments", d.contactsWithComments) != 0;
  o.networkBreaks = LDReadYesNo(iniPath, "NetworkBreaks", d.networkBreaks) != 0;
  o.commentSize = static_cast<int>(LDReadInt(iniPath, nullptr, "LDCommentSize", d.commentSize));
  o.varSize = static_cast<int>(LDReadInt(iniPath, nullptr, "LDVarSize", d.varSize));
  return o;
}

// The chain stops at the first failed write, so the entries after it keep their old text in the
// file.
bool LDSaveOptions(const std::string& iniPath, const LadderOptions& o) {
  return LDWriteInt(iniPath, nullptr, "MinCommentSize", o.minCommentSize) &&
         LDWriteInt(iniPath, nullptr, "MaxCommentSize", o.maxCommentSize) &&
         LDWriteYesNo(iniPath, nullptr, "ContactsWithComments", o.contactsWithComments) &&
         LDWriteYesNo(iniPath, nullptr, "NetworkBreaks", o.networkBreaks) &&
         LDWriteInt(iniPath, nullptr, "LDCommentSize", o.commentSize) &&
         LDWriteInt(iniPath, nullptr, "LDVarSize", o.varSize);
}

LadderLibrary& Library() {
  static LadderLibrary library;
  return library;
}

void LDLibraryInit(const std::string& iniPath) {
  LadderLibrary& l = Library();
  l.iniPath = iniPath;
  // Read only here: a later options change does not refresh this colour, and the exit does not
  // write it.
  l.colorNumbers = static_cast<unsigned>(LDReadInt(iniPath, nullptr, "ColorNumbers", 0xC0C0C0));
  l.colorMonitor = static_cast<unsigned>(LDReadInt(iniPath, nullptr, "ColorMonitor", 0xFF0000));
  l.options = LDReadOptions(iniPath);
  // The keyword table holds the statement-list words of the language in force now.
  IECInitKeywords(editors::DisplayNotation());
  l.started = true;
}

void LDLibraryOptionsChanged() {
  LadderLibrary& l = Library();
  if (!l.started) return;
  l.colorMonitor = static_cast<unsigned>(LDReadInt(l.iniPath, nullptr, "ColorMonitor", 0xFF0000));
  l.options = LDReadOptions(l.iniPath);
}

bool LDLibraryExit() {
  LadderLibrary& l = Library();
  if (!l.started) return true;
  // Cleared before the writes, so a second exit returns true without writing, even if the first
  // one failed.
  l.started = false;
  const bool colour = LDWriteInt(l.iniPath, nullptr, "ColorMonitor", static_cast<long>(l.colorMonitor));
  // The options stand left of the && so that they are saved even when the colour could not be
  // written.
  return LDSaveOptions(l.iniPath, l.options) && colour;
}

// Makes an odd height even by adding one: 15 gives 16, and 16 stays.
int LDBaseUnitFor(int fontHeight) { return fontHeight + (fontHeight & 1); }

// Moves a percentage to one that yields a whole grid unit, since LDSetScale truncates. With
// baseUnit 16 and 75 percent, u is 17 and e is 13; p starts at 76, which truncates to 12, so the
// loop raises it to 77. A result of 0 falls back to the old zoom.
int LDRoundZoom(int baseUnit, int percent, int oldZoom) {
  int u = baseUnit + 1;
  long e = static_cast<long>(std::floor(u * percent / 100.0 + 0.5));
  long p = std::lround(static_cast<double>(e) / u * 100.0);
  while (u * p / 100 < e) ++p;
  return p == 0 ? oldZoom : static_cast<int>(p);
}

int LDZoomFromText(std::string_view text, int oldZoom) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long v = 0;
  size_t digits = 0;
  // Six digits at most keep v small; a seventh stays unread and makes the end check below refuse
  // the text.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6; ++i, ++digits)
    v = v * 10 + (text[i] - '0');
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '%') ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  if (digits == 0 || i != text.size() || v < 10 || v > 500) return oldZoom;
  return static_cast<int>(v);
}

// A step that would leave 10 to 500 is dropped, not clamped: 495 stays 495 on a turn up.
int LDZoomAfterWheel(int zoom, int delta) {
  const int z = zoom + (delta > 0 ? 10 : delta < 0 ? -10 : 0);
  return z < 10 || z > 500 ? zoom : z;
}

int LDWheelLines(int delta) {
  // Only the low 16 bits count, taken as signed. A delta of 120 gives 3 lines, -120 gives -3, and
  // less than 40 either way gives 0.
  const auto d = static_cast<int16_t>(delta);
  return static_cast<int16_t>(d * 3 / 120);
}

}  // namespace ladder
