/*
 * Checks the settings object against real files in temporary folders: defaults, stored values,
 * fonts, print margins, the list of recent project folders, write failures and path handling. A
 * shared table pairs getters with their default texts, so the same checks can run over many kinds
 * of damaged file and again over a file that sets those keys. Most tests write raw file text and
 * read it through the getters, or call a setter and look at the resulting text. The path test also
 * changes the program folder, which is state shared by the whole process and must be reset at its
 * end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/settings.h"
#include "core/util.h"
#include "util_tempdir.h"

namespace {

using coretest::ReadWhole;
using coretest::TempDir;

// Every getter with the default it gives when the file says nothing.
struct Getter {
  // Used only to label failures; the lambda in read decides what is fetched.
  const char* name;
  std::function<std::string(const core::ProgramSettings&)> read;
  const char* def;
};

std::string Int(int v) { return std::to_string(v); }

// The order of the entries is part of the contract: StoredValuesAreRead matches its expected texts
// to them by index. Getters that deliver through a reference have their return value ignored here,
// since it tells only where the value came from. CI_METHOD starts from -9, so a getter that left
// its argument alone would be noticed.
const std::vector<Getter>& Getters() {
  using S = const core::ProgramSettings&;
  static const std::vector<Getter> g = {
      {"AUTO_ALLOC_LIST", [](S s) { return Int(s.GetAutoAllocList()); }, "1"},
      {"AUTO_HW_COMMENT", [](S s) { return Int(s.GetAutoHwComment()); }, "0"},
      {"STL_ELSE_OTHRW", [](S s) { return Int(s.GetStlElseOtherwise()); }, "0"},
      {"STL_HIDE_SHORTCUTBAR", [](S s) { return Int(s.GetStlHideShortcutBar()); }, "1"},
      {"LDR_HIDE_SHORTCUTBAR", [](S s) { return Int(s.GetLdrHideShortcutBar()); }, "1"},
      {"PRINT_LINE_NUMBERS", [](S s) { return Int(s.GetPrintLineNumbers()); }, "1"},
      {"DOCK_PROJECT_TREE", [](S s) { return Int(s.GetDockProjectTree()); }, "0"},
      {"MDI_TABS", [](S s) { return Int(s.GetMdiTabs()); }, "0"},
      {"MDI_TAB_WIDTH", [](S s) { return Int(s.GetMdiTabWidth()); }, "0"},
      {"LANGUAGE", [](S s) { return s.GetLanguage(); }, "GB"},
      {"RESOURCE_DLL", [](S s) { return s.GetResourceDll(); }, ""},
      {"PACKER_DIR", [](S s) { return s.GetPackerDir(); }, ""},
      {"PROJECT_DIR", [](S s) { return s.GetProjectDir(); }, ""},
      {"PROJECT_CUR", [](S s) { return s.GetProjectCur(); }, ""},
      {"BACKUP_DIR", [](S s) { return s.GetBackupDir(); }, "A:\\ZVK"},
      {"COM_CI_PORT", [](S s) { std::string p; s.GetComCIPort(p); return p; }, "COM1"},
      {"COM_CI_BAUDRATE", [](S s) { int b = 0; s.GetComCIBaudrate(b); return Int(b); }, "9600"},
      {"IP_CI_ADDRESS", [](S s) { std::string a; s.GetControllerAddress(a); return a; }, "0.0.0.0"},
      {"CI_METHOD", [](S s) { int m = -9; s.GetCIMethod(m); return Int(m); }, "0"},
      {"ONLINE_REFRESH_INTERVAL", [](S s) { int i = 0; s.GetOnlineRefreshInterval(i); return Int(i); }, "1000"},
      {"MRU_PROJECT_DIR_0", [](S s) { return s.GetMruProjectDir(0); }, ""},
  };
  return g;
}

// Runs the full set of default checks on one settings object; what names the kind of file in the
// failure messages.
void ExpectDefaults(const core::ProgramSettings& s, const std::string& what) {
  for (const Getter& g : Getters()) EXPECT_EQ(g.read(s), g.def) << g.name << " with " << what;
  core::Rect m;
  s.GetPrintMargins(m);
  EXPECT_EQ(m, (core::Rect{20, 8, 8, 8})) << what;
  core::FontDesc f;
  EXPECT_FALSE(s.GetStlFont(f)) << what;
  // A failed font read still leaves a defined result, with height 0.
  EXPECT_EQ(f.height, 0);
  EXPECT_FALSE(s.GetLdrFont(f)) << what;
  // The print engine reads the record itself, taking the default for a missing or empty key.
  std::string printFont = s.GetProfileString(core::kPreferences, core::pref::kPrintFont);
  if (printFont.empty()) printFont = core::kDefaultPrintFont;
  const auto pf = core::ParseFontRecord(printFont, 600, true);
  // An ASSERT returns only from this helper, so the caller goes on with its next kind of file.
  ASSERT_TRUE(pf) << what;
  f = *pf;
  EXPECT_EQ(f.faceName, "Courier New");
  // 9 x 600 / 72 = 75; the height is stored as a negative number.
  EXPECT_EQ(f.height, -75);  // 9 points at 600 dots per inch
  EXPECT_EQ(f.weight, 400);
  EXPECT_FALSE(f.italic);
  EXPECT_EQ(s.GetCIConnection(), "COM1 9600") << what;
}

TEST(SettingsDefaults, MissingBrokenOrUnreadableFiles) {
  TempDir d;
  ExpectDefaults(core::ProgramSettings(d.file("ZVK.INI")), "no file");
  ExpectDefaults(core::ProgramSettings(d.write("empty.ini", "")), "an empty file");
  // The length is passed explicitly because the text starts with a zero byte, at which a plain C
  // string would end and give an empty file.
  ExpectDefaults(core::ProgramSettings(d.write("junk.ini", std::string("\0\xff\x01[PREF\n=\n==x\r", 13))),
                 "binary junk");
  // The file ends inside a key name, before any equals sign, so the line must not count as a
  // setting.
  ExpectDefaults(core::ProgramSettings(d.write("cut.ini", "[PREFERENCES]\r\nAUTO_ALLOC_LI")), "a cut file");
  ExpectDefaults(core::ProgramSettings(d.write("other.ini", "[OTHER]\r\nAUTO_ALLOC_LIST=0\r\nLANGUAGE=D\r\n")),
                 "keys in another section");
  // Here the path exists but cannot be read as a file, which must act like a missing one.
  core::CreateDirectoryPath(d.file("folder.ini"));
  ExpectDefaults(core::ProgramSettings(d.file("folder.ini")), "a folder in its place");
}

TEST(SettingsDefaults, StoredValuesAreRead) {
  TempDir d;
  // The section and the first key are in lower case on purpose: lookup ignores case. Apart from
  // the hide flags and similar switches, the values differ from the defaults, so a getter that
  // misses its key is caught.
  core::ProgramSettings s(d.write("ZVK.INI",
                                  "[preferences]\r\n"
                                  "auto_alloc_list=0\r\nAUTO_HW_COMMENT=1\r\nSTL_ELSE_OTHRW=1\r\n"
                                  "STL_HIDE_SHORTCUTBAR=0\r\nLDR_HIDE_SHORTCUTBAR=0\r\nPRINT_LINE_NUMBERS=0\r\n"
                                  "DOCK_PROJECT_TREE=1\r\nMDI_TABS=1\r\nMDI_TAB_WIDTH=120\r\n"
                                  "LANGUAGE=D\r\nRESOURCE_DLL=DEU\r\nPACKER_DIR=/opt/packer\r\n"
                                  "PROJECT_DIR=./Projects\r\nPROJECT_CUR=DEMO\r\nBACKUP_DIR=/backup\r\n"
                                  "COM_CI_PORT=COM3\r\nCOM_CI_BAUDRATE=38400\r\nIP_CI_ADDRESS=127.0.0.9\r\n"
                                  "CI_METHOD=1\r\nONLINE_REFRESH_INTERVAL=250\r\nMRU_PROJECT_DIR_0=/p/a\r\n"));
  const std::vector<std::string> expected = {"0", "1", "1", "0", "0", "0", "1", "1", "120", "D", "DEU",
                                             "/opt/packer", "./Projects", "DEMO", "/backup", "COM3", "38400",
                                             "127.0.0.9", "1", "250", "/p/a"};
  // Stops the test if a getter was added without an expected text, before the loop pairs the two
  // lists by index.
  ASSERT_EQ(expected.size(), Getters().size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Getters()[i].read(s), expected[i]) << Getters()[i].name;
  EXPECT_EQ(s.GetCIConnection(), "TCPIP 127.0.0.9");
}

TEST(SettingsFonts, Records) {
  struct Case {
    const char* record;
    bool ok;
    const char* face;
    int height, weight;
    bool italic;
  };
  // Heights are for 96 dots per inch: 10 points give 13.33, rounded to 13, and 8 points give
  // 10.67, rounded to 11. Blanks before a number are accepted, but a missing field, an empty face
  // name or a hyphen in it rejects the whole record.
  const Case cases[] = {
      {"Courier New,10,700,1", true, "Courier New", -13, 700, true},
      {"Courier New,11,400,0", true, "Courier New", -15, 400, false},  // 14.67 rounds to 15
      {"Arial,8, 400, 0", true, "Arial", -11, 400, false},
      {"Lucida Console 2,10,400,0", false, "", 0, 0, false},  // digit in the face name
      {"Arial,10,400", false, "", 0, 0, false},
      {",10,400,0", false, "", 0, 0, false},
      {"", false, "", 0, 0, false},
      {"Courier-New,10,400,0", false, "", 0, 0, false},
  };
  for (const Case& c : cases) {
    TempDir d;
    core::ProgramSettings s(d.write("ZVK.INI", std::string("[PREFERENCES]\r\nSTL_FONT=") + c.record + "\r\n"));
    core::FontDesc f;
    // Preset values show that a rejected record clears the descriptor, so a caller never keeps the
    // font of an earlier read.
    f.faceName = "stale";
    f.height = 99;
    EXPECT_EQ(s.GetStlFont(f), c.ok) << c.record;
    EXPECT_EQ(f.faceName, c.face) << c.record;
    EXPECT_EQ(f.height, c.height) << c.record;
    EXPECT_EQ(f.weight, c.weight) << c.record;
    EXPECT_EQ(f.italic, c.italic) << c.record;
  }
}

TEST(SettingsFonts, PrintFontTakesDigitsAndThePrinterResolution) {
  TempDir d;
  core::ProgramSettings s(d.write("ZVK.INI", "[PREFERENCES]\r\nPRINT_FONT=Lucida Console 2,10,400,0\r\n"));
  // The last argument allows digits in the face name; the same name is refused when read as
  // STL_FONT. The 300 is the device resolution used for the height.
  const auto pf = core::ParseFontRecord(s.GetProfileString(core::kPreferences, core::pref::kPrintFont), 300, true);
  ASSERT_TRUE(pf);
  const core::FontDesc& f = *pf;
  EXPECT_EQ(f.faceName, "Lucida Console 2");
  EXPECT_EQ(f.height, -42);  // 10 x 300 / 72 = 41.67
  // The way back also rounds: 42 x 72 / 300 = 10.08, which gives the original 10.
  EXPECT_EQ(core::ProgramSettings::HeightToPoints(f, 300), 10);
}

TEST(SettingsFonts, WriteAndRemove) {
  TempDir d;
  core::ProgramSettings s(d.file("ZVK.INI"));
  core::FontDesc f;
  f.faceName = "DejaVu Sans Mono";
  // 11 x 120 / 72 = 18.33 gives a height of -18, and writing turns it back with 18 x 72 / 120 =
  // 10.8, so 11 is stored. The file holds points, which is why writing and reading need the same
  // resolution to return the same height.
  f.height = core::PointsToHeight(11, 120);
  f.weight = 700;
  f.italic = true;
  ASSERT_TRUE(s.WriteProfileFont("PREFERENCES", "LDR_FONT", f, 120));
  EXPECT_EQ(s.GetProfileString("PREFERENCES", "LDR_FONT"), "DejaVu Sans Mono,11,700,1");
  core::FontDesc back;
  ASSERT_TRUE(s.GetProfileFont("PREFERENCES", "LDR_FONT", back, 120));
  EXPECT_EQ(back.faceName, f.faceName);
  EXPECT_EQ(back.height, f.height);
  EXPECT_EQ(back.weight, 700);
  EXPECT_TRUE(back.italic);

  // Height 0 stands for no font: writing it removes the key instead of storing a record of 0
  // points.
  f.height = 0;
  ASSERT_TRUE(s.WriteProfileFont("PREFERENCES", "LDR_FONT", f, 120));
  EXPECT_EQ(ReadWhole(s.Path()).find("LDR_FONT"), std::string::npos);
  EXPECT_FALSE(s.GetLdrFont(back));
}

TEST(SettingsFonts, HeightRoundsHalfAwayFromZero) {
  struct Case {
    int points, resolution, height;
  };
  const Case cases[] = {{9, 96, -12}, {10, 96, -13}, {11, 96, -15}, {12, 96, -16}, {8, 120, -13}, {0, 96, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(core::PointsToHeight(c.points, c.resolution), c.height) << c.points << "pt";
    EXPECT_EQ(core::HeightToPoints(c.height, c.resolution), c.points) << c.points << "pt";
  }
  // -1.5 becomes -2, away from zero, also when the divisor carries the sign. A zero divisor gives
  // -1 instead of a division fault.
  EXPECT_EQ(core::MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(core::MulDiv(3, 1, -2), -2);
  EXPECT_EQ(core::MulDiv(1, 1, 0), -1);
}

TEST(SettingsMargins, FourNumbersOrDefaults) {
  struct Case {
    const char* value;
    core::Rect margins;
  };
  // The record and the Rect differ in order: 10,11,12,13 is left, right, top, bottom, while the
  // Rect holds left, top, right, bottom, so 11 and 12 change places. Four zeros are valid margins,
  // whereas two numbers are not applied in part and give the full default.
  const Case cases[] = {
      {"15,10", {20, 8, 8, 8}},
      {"10,11,12,13", {10, 12, 11, 13}},  // left, right, top, bottom
      {"0,0,0,0", {0, 0, 0, 0}},
      {"a,b,c,d", {20, 8, 8, 8}},
      {"", {20, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    TempDir d;
    core::ProgramSettings s(d.write("ZVK.INI", std::string("[PREFERENCES]\r\nPRINT_MARGINS=") + c.value + "\r\n"));
    // None of these values matches a default, so a field left unwritten would show up.
    core::Rect m{1, 2, 3, 4};
    s.GetPrintMargins(m);
    EXPECT_EQ(m, c.margins) << c.value;
  }
}

TEST(SettingsMru, AddsOnceWithoutRegardToCase) {
  TempDir d;
  core::ProgramSettings s(d.file("ZVK.INI"));
  // The stored text loses its trailing slash but keeps its case; only the comparison ignores case.
  // The calls below that return false name the same folder after separators, dots and parent steps
  // are resolved.
  EXPECT_TRUE(s.AddMruProjectDir("/data/Proj/"));
  EXPECT_EQ(s.GetMruProjectDir(0), "/data/Proj");
  EXPECT_FALSE(s.AddMruProjectDir("/data/proj"));
  EXPECT_FALSE(s.AddMruProjectDir("/DATA/PROJ\\"));
  EXPECT_FALSE(s.AddMruProjectDir("/data/x/../Proj/."));
  EXPECT_TRUE(s.AddMruProjectDir("/data/other"));
  EXPECT_EQ(s.GetMruProjectDir(1), "/data/other");
  EXPECT_EQ(s.GetMruProjectDir(2), "");

  // A relative folder is made absolute first.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The working folder belongs to the whole process, so it is saved first and put back right after
  // the call. The final check runs from the old folder, showing that the absolute path was fixed
  // when the entry was added.
  ASSERT_EQ(::chdir(d.path().c_str()), 0);
  EXPECT_TRUE(s.AddMruProjectDir("rel"));
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(s.GetMruProjectDir(2), d.path() + "/rel");
}

TEST(SettingsMru, StopsAtTheFirstGapAndReplacesTheLastWhenFull) {
  TempDir d;
  std::string ini = "[PREFERENCES]\r\nMRU_PROJECT_DIR_0=/a\r\nMRU_PROJECT_DIR_2=/c\r\n";
  core::ProgramSettings gap(d.write("gap.ini", ini));
  // The free slot 1 is taken, so /c is now stored twice, at 1 and at 2.
  EXPECT_TRUE(gap.AddMruProjectDir("/c"));  // the search stopped at the gap before /c
  EXPECT_EQ(gap.GetMruProjectDir(1), "/c");

  std::string full = "[PREFERENCES]\r\n";
  // Fills slots 0 to 255, which leaves 256 as the last one. /x takes that slot, and /y then
  // overwrites it while /p255 below it stays.
  for (int n = 0; n < 256; ++n) full += "MRU_PROJECT_DIR_" + std::to_string(n) + "=/p" + std::to_string(n) + "\r\n";
  core::ProgramSettings s(d.write("full.ini", full));
  // False here means that the folder is already listed, not that the write failed; the search
  // reaches the last filled slot.
  EXPECT_FALSE(s.AddMruProjectDir("/p255"));
  EXPECT_TRUE(s.AddMruProjectDir("/x"));
  EXPECT_EQ(s.GetMruProjectDir(256), "/x");
  EXPECT_TRUE(s.AddMruProjectDir("/y"));
  EXPECT_EQ(s.GetMruProjectDir(256), "/y");
  EXPECT_EQ(s.GetMruProjectDir(255), "/p255");
}

TEST(SettingsWrites, FailuresAreReported) {
  TempDir d;
  d.write("file", "x");
  // No folder can be created beneath a regular file, so each kind of write below fails and has to
  // return false.
  core::ProgramSettings s(d.file("file/ZVK.INI"));  // a file stands where the folder should be
  EXPECT_FALSE(s.SetOnlineRefreshInterval(500));
  EXPECT_FALSE(s.SetPackedProject(std::string_view("/p/x.zip")));
  EXPECT_FALSE(s.AddMruProjectDir("/p"));
  EXPECT_FALSE(s.WriteProfileInt("Tip", "StartUp", 1));
  EXPECT_FALSE(s.SetLanguage("GB"));
  core::FontDesc f;
  f.faceName = "Arial";
  f.height = -13;
  EXPECT_FALSE(s.WriteProfileFont("PREFERENCES", "STL_FONT", f));
  core::WindowState st;
  EXPECT_FALSE(s.SaveWindowState(st));
  EXPECT_EQ(ReadWhole(d.file("file")), "x");  // what stood there is untouched
}

TEST(SettingsWrites, RoundTrips) {
  TempDir d;
  core::ProgramSettings s(d.file("ZVK.INI"));  // created at the first write
  ASSERT_TRUE(s.SetOnlineRefreshInterval(-1));
  int interval = 0;
  // False because no project is open. Unlike a project's -1, the program's own -1 is delivered as
  // stored and not replaced by the default of 1000.
  EXPECT_FALSE(s.GetOnlineRefreshInterval(interval));
  EXPECT_EQ(interval, -1);
  ASSERT_TRUE(s.SetPackedProject(std::string_view("/tmp/old.zip")));
  EXPECT_EQ(s.GetProfileString("PREFERENCES", "PACKED_PROJECT"), "/tmp/old.zip");
  // An empty optional removes the key, so the next read returns the fallback text.
  ASSERT_TRUE(s.SetPackedProject(std::nullopt));
  EXPECT_EQ(s.GetProfileString("PREFERENCES", "PACKED_PROJECT", "gone"), "gone");
  ASSERT_TRUE(s.WriteProfileInt("Tip", "FilePos", 1234));
  EXPECT_EQ(s.GetProfileInt("tip", "filepos", 0), 1234);
}

TEST(SettingsPaths, RelativeToTheProgramFolder) {
  TempDir d;
  core::CreateDirectoryPath(d.file("prog/Projects"));
  core::SetProgramFolder(d.file("prog"));
  // Built without a path, so Path() is worked out from the program folder at the time of each
  // call.
  core::ProgramSettings s;
  EXPECT_EQ(s.Path(), d.file("prog/ZVK.INI"));
  struct Case {
    std::string path, result;
  };
  // Only paths below the program folder are shortened, after parent steps are resolved and a
  // trailing slash is dropped. The folder itself stays absolute, and so does prog2/y, which shares
  // the leading characters of prog but is a different folder.
  const std::vector<Case> cases = {
      {d.file("prog/Projects"), "./Projects"},
      {d.file("prog/Projects/A/"), "./Projects/A"},
      {d.file("prog/../prog/x"), "./x"},
      {d.file("prog"), d.file("prog")},
      {d.file("prog2/y"), d.file("prog2/y")},
      {d.file("elsewhere"), d.file("elsewhere")},
  };
  for (const Case& c : cases) EXPECT_EQ(s.MakeRelativePath(c.path), c.result) << c.path;

  // The object made before start-up follows the program folder it sets later.
  core::SetProgramFolder(d.file("later"));
  EXPECT_EQ(s.Path(), d.file("later/ZVK.INI"));
  core::CreateDirectoryPath(d.file("later"));
  ASSERT_TRUE(s.SetLanguage("D"));
  EXPECT_EQ(ReadWhole(d.file("later/ZVK.INI")), "[PREFERENCES]\r\nLANGUAGE=D\r\n");
  // Clears the process-wide folder so that tests run afterwards do not inherit this test's
  // temporary path.
  core::SetProgramFolder("");
}

TEST(SettingsPreferencesDialog, BackgroundPageAndLastPage) {
  struct Case {
    const char* lines;
    bool offered;
  };
  // The page is offered only if ShowMDIPropDlg is not zero, with 2 counting like 1, and
  // SeasonsGreetings is zero or missing. Key names match in any case.
  const Case cases[] = {
      {"", false},
      {"ShowMDIPropDlg=1\r\n", true},
      {"ShowMDIPropDlg=1\r\nSeasonsGreetings=1\r\n", false},
      {"showmdipropdlg=2\r\nSEASONSGREETINGS=0\r\n", true},
      {"SeasonsGreetings=0\r\n", false},
  };
  for (const Case& c : cases) {
    TempDir d;
    core::ProgramSettings s(d.write("ZVK.INI", std::string("[PREFERENCES]\r\n") + c.lines));
    EXPECT_EQ(s.OffersBackgroundPage(), c.offered) << c.lines;
    // No case stores a page number, so the first read gives the default of 0.
    EXPECT_EQ(s.GetPrefsTab(), 0);
    ASSERT_TRUE(s.SetPrefsTab(3));
    EXPECT_EQ(s.GetPrefsTab(), 3);
  }
}

}  // namespace
