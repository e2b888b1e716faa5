// The ladder editor's options in the program's settings file and the arithmetic of its
// drawing units.
#pragma once
#include <string>
#include <string_view>

namespace ladder {

inline constexpr const char* kOptionSection = "KOP";

// "Yes" in any case gives 1, any other value 0, a missing key the default. A null section is KOP.
int LDReadYesNo(const std::string& iniPath, std::string_view key, int def);
bool LDWriteYesNo(const std::string& iniPath, const char* section, std::string_view key,
                  int value);
// The value scanned as IEC tokens: an optional sign and an integer; anything else gives 0.
long LDReadInt(const std::string& iniPath, const char* section, std::string_view key, long def);
bool LDWriteInt(const std::string& iniPath, const char* section, std::string_view key,
                long value);
// The same scan on a text, as the option readers use it.
long LDScanInt(std::string_view text);

// The six options of the ladder editor in the KOP section.
struct LadderOptions {
  int minCommentSize = 0;
  int maxCommentSize = 4;
  bool contactsWithComments = true;
  bool networkBreaks = true;
  int commentSize = 3;  // LDCommentSize
  int varSize = 1;      // LDVarSize
  // Rows a contact takes: the operand's and its comment's when comments are shown.
  int RowsPerContact() const { return contactsWithComments ? varSize + commentSize : 1; }
};
LadderOptions LDReadOptions(const std::string& iniPath);
bool LDSaveOptions(const std::string& iniPath, const LadderOptions& o);

// What the library keeps between its start and its exit: the options and the two colours of
// the KOP section (the preferences change them while the program runs).
struct LadderLibrary {
  std::string iniPath;
  LadderOptions options;
  unsigned colorNumbers = 0xC0C0C0;  // ColorNumbers: the number cells
  unsigned colorMonitor = 0xFF0000;  // ColorMonitor: the power flow online
  bool started = false;
};
LadderLibrary& Library();
// The start: the colours and the options from the settings file.
void LDLibraryInit(const std::string& iniPath);
// The options and the flow colour read again after the preferences wrote them.
void LDLibraryOptionsChanged();
// The exit: ColorMonitor and the six options written back; false when a write failed.
bool LDLibraryExit();

// The editor font's character height rounded up to an even number of pixels.
int LDBaseUnitFor(int fontHeight);
// The zoom that lands the grid unit (base + 1 scaled) on whole pixels, from the percentage the
// font allows; a result of 0 keeps the old zoom.
int LDRoundZoom(int baseUnit, int percent, int oldZoom);

// The zoom a zoom text names ("150", "150 %"): 10 to 500 per cent; any other text keeps the
// old zoom.
int LDZoomFromText(std::string_view text, int oldZoom);
// Ctrl and the mouse wheel: ten per cent a notch (delta 120) up or down, within 10 to 500.
int LDZoomAfterWheel(int zoom, int delta);
// The plain wheel scrolls delta * 3 / 120 lines, in 16-bit arithmetic as the message carries it.
int LDWheelLines(int delta);

}  // namespace ladder
