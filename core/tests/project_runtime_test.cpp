// Runtime folders read from fixtures: driver scripts, options, needed files and IO module definitions.
#include <deque>
#include <map>
#include <optional>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include <plat/text.h>

#include "core/runtime.h"
#include "core/tools.h"
#include "file_damage.h"
#include "fixtures/project/project_fixture.h"

namespace core::testing {
namespace {

// Each test works on its own copy of the fixture tree, so tests may install, damage and delete
// files without changing the fixtures or one another. rt is the folder of the type QXW2, the type
// nearly all the tests here pass in.
class RuntimeTest : public ProjectTest {
 protected:
  // The base set-up has to come first, because the copy goes into prog, which belongs to the base
  // class.
  void SetUp() override {
    ProjectTest::SetUp();
    // The content of the folder is copied, not the folder itself, so its RUNTIME.QXW2 lands
    // directly below prog, where rt points. Without the recursive option the subfolders would be
    // left out.
    std::filesystem::copy(FixtureDir() + "/runtime", prog, std::filesystem::copy_options::recursive);
    rt = prog + "/RUNTIME.QXW2";
  }
  // The loaded scripts and definitions live outside the fixture object. They are freed here so
  // that the next test does not find entries read from this test's folder.
  void TearDown() override {
    FreeDriverScripts();
    FreeIOModuleDefinitions();
    ProjectTest::TearDown();
  }
  std::string rt;
};

// The lookup ignores case, as qxwx shows, and a code without a display name of its own, such as
// TQ1Y or XYZ, comes back unchanged. The last two checks fix positions in kControllerTypes, so
// reordering that table breaks them.
TEST(ControllerTypeTest, DisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"QXW", "QXW Compact"}, {"QXW2", "QXW Standard"}, {"QXWX", "QXW-QJV"},
      {"qxwx", "QXW-QJV"},    {"TQ1Y", "TQ1Y"},         {"XYZ", "XYZ"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(GetControllerTypeName(code), name) << code;
  EXPECT_STREQ(kControllerTypes[0], "QXW2");
  EXPECT_STREQ(kControllerTypes[5], "TQ2Y");
}

// Follows a script from the path lookup through the loaded list to its texts in two languages. The
// list is loaded once under the default language; the later single loads read the files again and
// so see the changed language.
TEST_F(RuntimeTest, DriverScriptsWithDescriptionsByLanguage) {
  EXPECT_EQ(GetRuntimeFilePath("x.dmk", "QXW2"), rt + "/x.dmk");
  EXPECT_EQ(GetDriverScriptPath("TCPIP", "QXW2"), rt + "/tcpip.dmk");  // the name in capitals finds the file
  LoadDriverScripts("QXW2");
  // The index runs from 0, so with three scripts 2 is the last valid one and 3 gives null instead
  // of reading past the list.
  ASSERT_EQ(GetDriverScriptCount(), 3);
  EXPECT_EQ(GetDriverScript(3), nullptr);
  DriverScript* tcp = FindDriverScript("tcpip");
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(tcp->name, "TCPIP");
  EXPECT_EQ(tcp->description, "TCP/IP driver");
  EXPECT_EQ(tcp->driverNo, 5);
  DriverScript* none = FindDriverScript("NODESC");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->description, "NAME_GB");
  EXPECT_EQ(none->driverNo, -1);
  EXPECT_EQ(none->usedDriver, "-");
  // The language is read from the settings file at each load, so writing DE here is enough to
  // change the texts of the loads below.
  plat::WriteProfileString(prog + "/ZVK.INI", "PREFERENCES", "LANGUAGE", "DE");
  EXPECT_EQ(LoadDriverScript("tcpip.dmk", "QXW2")->description, "TCP/IP-Treiber");
  EXPECT_EQ(LoadDriverOption("TCPIP", "QXW2", 0)->label, "IP-Adresse");
  EXPECT_EQ(LoadDriverOption("TCPIP", "QXW2", 1)->label, "Net mask");  // GB fallback
}

// One row for each option of the script, with n as the option number. The rows cover each type
// once, except for kOptStatic, which comes with the limits 1 and 2. Labels such as GB_3 are the
// language key itself, standing in where there is no text.
TEST_F(RuntimeTest, DriverOptionsTable) {
  struct Case {
    int n;
    int type;
    const char* key;
    const char* def;
    const char* limits;
    const char* label;
  };
  const Case cases[] = {
      {0, kOptTextLength, "IP", "0.0.0.0", "7..15", "IP address"},
      {1, kOptText, "MASK", "255.255.255.0", "any text", "Net mask"},
      {2, kOptDec, "PORT", "502", "1..1024;8080", "Port"},
      {3, kOptHex, "FLAGS", "0F", "0..FF", "GB_3"},
      {4, kOptYesNo, "DHCP", "J", "", "GB_4"},
      {5, kOptList, "MODE", "A", "", "GB_5"},
      {6, kOptStatic, "INFO", "fixed", "1", "GB_6"},
      {7, kOptStatic, "NOTE", "n", "2", "GB_7"},
      {8, kOptPlain, "ODD", "y", "", "GB_8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    auto o = LoadDriverOption("TCPIP", "QXW2", c.n);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, c.type);
    EXPECT_EQ(o->key, c.key);
    EXPECT_EQ(o->defaultValue, c.def);
    EXPECT_EQ(o->limits, c.limits);
    EXPECT_EQ(o->label, c.label);
    // A load gives the definition alone: the default stays in defaultValue and is not copied to
    // value, so a caller must tell an unset value from a set one.
    EXPECT_EQ(o->value, "");
  }
  // Options are numbered 0 to 8, so 9 is the first number past the end. A null result there is
  // what lets a caller count upwards until the options run out. A script name with a folder step
  // gives null as well.
  EXPECT_EQ(LoadDriverOption("TCPIP", "QXW2", 9), nullptr);
  EXPECT_EQ(LoadDriverOption("../x", "QXW2", 0), nullptr);
}

// The type is searched for as plain text inside the target list. So a script for QXW2 also serves
// QXW, because those three letters occur in it, while qxw2 does not serve QXW2. Splitting the list
// into words would change the second check.
TEST_F(RuntimeTest, TargetRuleIsASubstringWithCaseKept) {
  EXPECT_TRUE(DriverServesTarget("QXW2 QXWX", "QXW2"));
  EXPECT_TRUE(DriverServesTarget("QXW2", "QXW"));
  EXPECT_FALSE(DriverServesTarget("qxw2", "QXW2"));
  EXPECT_FALSE(DriverServesTarget("QXW2", "TQ0Y"));
  // The same rule guards the installation: a script that does not serve the type is skipped with a
  // box that names the file and the type.
  EXPECT_FALSE(InstallDriverScript(rt + "/lower.dmk", "QXW2"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Skipping '" + rt + "/lower.dmk'.\n\nController type QXW2 not supported by this driver.");
}

// The question is put only for a script that brings tools. Yes goes on, No stops, and an empty
// answer queue counts as No; the plain script has no tool section, so it goes on without a box.
TEST_F(RuntimeTest, ToolsOfAScriptAreShownAndTheUserDecides) {
  const std::string pkg = FixtureDir() + "/driverpkg/web.dmk";
  const std::string plain = root + "/plain.dmk";
  Spit(plain, "[DRIVER]\r\nTARGET=QXW2\r\n");
  struct Case {
    std::string script;
    std::deque<int> answers;
    bool goOn;
    std::size_t boxCount;
  } const cases[] = {
      {pkg, {kIdYes}, true, 1}, {pkg, {kIdNo}, false, 1}, {pkg, {}, false, 1}, {plain, {}, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " " + std::to_string(c.answers.empty() ? 0 : c.answers.front()));
    // The recorded boxes and flags pile up across calls, and answers is the queue the boxes are
    // replied from. All three are set anew so that one case cannot leak into the next.
    boxes.clear();
    boxFlags.clear();
    answers = c.answers;
    EXPECT_EQ(ConfirmDriverScriptTools(c.script), c.goOn);
    ASSERT_EQ(boxes.size(), c.boxCount);
    if (c.boxCount) {
      // The program is shown as it is written in the script, with its macro unexpanded, so the
      // user sees exactly what will be stored.
      EXPECT_EQ(boxes[0], "'web.dmk'\n\nThis driver script adds these tools to the Extras menu:\n"
                          "  Web tool: <<<ZVKDIR>>>\\webtool\n  TOOL1: viewer\n\nInstall it?");
      // The low four bits of message box flags hold the set of buttons. Masking with 0xF leaves
      // out icon and default button bits, which this test does not fix.
      EXPECT_EQ(boxFlags[0] & 0xF, kMbYesNo);
    }
  }
}

// Takes one script through its whole life: install, look up a needed file, export, delete. Each
// stage relies on the files the stage before it left behind, so the order of the blocks matters.
TEST_F(RuntimeTest, InstallCopiesNeededFilesScriptAndTools) {
  // A project must be open, since one of the needed files, proj.cfg, goes into the project folder.
  OpenNew("P");
  boxes.clear();  // the opening reported the invalid definition of the fixture folder
  const std::string pkg = FixtureDir() + "/driverpkg/web.dmk";
  // The list ends at the entry whose macros cannot be replaced; the installation still succeeds.
  ASSERT_TRUE(InstallDriverScript(pkg, "QXW2")) << Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The entry is shown with its macro still in place, because COM_PORT is not among the macros
  // allowed in a needed file entry.
  EXPECT_EQ(boxes[0], "'late.txt <<<COM_PORT>>>'\n\nInvalid replacements in NEEDFILE.");
  EXPECT_EQ(Slurp(rt + "/page.htm"), "page\n");
  EXPECT_EQ(Slurp(Folder("P") + "/proj.cfg"), "cfg\n");
  // This file belongs behind the entry that failed, so its absence shows that the list was left
  // there and not merely that one entry was skipped.
  EXPECT_FALSE(plat::StatFile(rt + "/never.txt"));
  EXPECT_EQ(Slurp(rt + "/web.dmk"), Slurp(pkg));
  // Both tool sections of the script are now tools of the program.
  EXPECT_EQ(plat::GetProfileString(prog + "/ZVK.INI", "TOOLS", "TOOLS", ""), "0,1");
  auto t0 = LoadTool(0);
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(t0->caption, "Web tool");
  // The macro is stored as text and expanded when the tool is started, so the tool follows the
  // program folder if that moves.
  EXPECT_EQ(t0->program, "<<<ZVKDIR>>>\\webtool");
  EXPECT_EQ(t0->flags, 1u);
  EXPECT_EQ(LoadTool(1)->caption, "Viewer");

  // The macro in the entry is already replaced in the result, and destination is the folder alone,
  // without the file name. Entry 1 is page.htm, bound for the runtime folder.
  NeededFile nf = GetDriverNeededFile(pkg, 1, "QXW2");
  EXPECT_EQ(nf.file, "page.htm");
  EXPECT_EQ(nf.destination, prog + "/RUNTIME.QXW2");

  // Export takes the needed files from where they were installed.
  const std::string out = root + "/export";
  ::mkdir(out.c_str(), 0755);
  boxes.clear();
  // The script is given by its name in capitals and without extension, and still finds web.dmk.
  // The needed files are collected from two folders, the runtime and the project folder, and are
  // laid side by side in the export folder.
  ASSERT_TRUE(ExportDriverScript("WEB", out + "/web.dmk", "QXW2")) << Boxes();
  EXPECT_EQ(Slurp(out + "/page.htm"), "page\n");
  EXPECT_EQ(Slurp(out + "/proj.cfg"), "cfg\n");
  EXPECT_TRUE(plat::StatFile(out + "/web.dmk"));

  // Deleting a script takes its needed files along, from the runtime folder and from the folder of
  // the project that is still open.
  ASSERT_TRUE(DeleteDriverScript("WEB", "QXW2"));
  EXPECT_FALSE(plat::StatFile(rt + "/web.dmk"));
  EXPECT_FALSE(plat::StatFile(rt + "/page.htm"));
  EXPECT_FALSE(plat::StatFile(Folder("P") + "/proj.cfg"));
}

// Library > Delete of an installed script that is not read whole deletes nothing: the files it
// needs are named only in it.
TEST_F(RuntimeTest, DeleteOfAScriptNotReadWholeSaysWhyAndDeletesNothing) {
  // A process with root rights reads a file whatever its mode says, so the unreadable case depends
  // on this guard. It is held to the end of the test.
  zvktest::NoFileOverride asUser;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
    std::string why;
  } const cases[] = {
      {"unreadable", [](const std::string& f) { ::chmod(f.c_str(), 0); },
       "It could not be read (" + plat::SystemErrorText(EACCES) + ")."},
      {"cut inside a line",
       [](const std::string& f) {
         // Cutting four bytes takes the final line end away as well, so the file stops in the
         // middle of its last line. That is the sign by which a shortened script is recognised.
         const std::string bytes = zvktest::ReadBytes(f);
         zvktest::WriteBytes(f, bytes.substr(0, bytes.size() - 4));
       },
       "It ends inside a line: it may have been cut short."},
  };
  OpenNew("P");
  const std::string pkg = FixtureDir() + "/driverpkg/web.dmk";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass installs the script again over the spoilt one of the pass before. This needs the
    // mode reset at the end of the loop, without which the unreadable file could not be replaced.
    ASSERT_TRUE(InstallDriverScript(pkg, "QXW2")) << Boxes();
    // The installation itself leaves a box about the needed file entry it could not expand. It is
    // dropped here so that the single box counted below is the one from the deletion.
    boxes.clear();
    c.spoil(rt + "/web.dmk");
    EXPECT_FALSE(DeleteDriverScript("WEB", "QXW2"));
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0], "'" + rt + "/web.dmk'\n\nFailed to delete the file.\n\n" + c.why +
                            "\nThe files the script needs are named only in it: nothing was deleted.");
    EXPECT_TRUE(plat::StatFile(rt + "/web.dmk"));
    EXPECT_EQ(Slurp(rt + "/page.htm"), "page\n");
    EXPECT_EQ(Slurp(Folder("P") + "/proj.cfg"), "cfg\n");
    ::chmod((rt + "/web.dmk").c_str(), 0644);
  }
}

// Both scripts name a needed file that would land outside the two permitted folders. One box and
// no script in the runtime folder show that the whole install is refused, not just the one file.
TEST_F(RuntimeTest, NeededFilesOutsideTheRuntimeAndProjectFoldersAreRefused) {
  OpenNew("P");
  for (const char* script : {"evil.dmk", "rootless.dmk"}) {
    SCOPED_TRACE(script);
    boxes.clear();
    EXPECT_FALSE(InstallDriverScript(FixtureDir() + "/evilpkg/" + script, "QXW2"));
    EXPECT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_FALSE(plat::StatFile(rt + "/" + script));
  }
  // The two places such entries could reach: the test's root folder, above the program folder, and
  // the root of the file system.
  EXPECT_FALSE(plat::StatFile(root + "/x.txt"));
  EXPECT_FALSE(plat::StatFile("/x.txt"));
}

// One definition text and what parsing it must give. When ok is false the parser returns null, so
// the numbers and desc of that row are not looked at.
struct IodCase {
  const char* name;
  const char* text;
  bool ok;
  int iw, ow, in, out, count;
  const char* desc;
};

// A definition needs a description line and four sizes, in either order. Blanks around the
// description are trimmed, -1 is a valid size, and switch values may run on over several lines.
// Three sizes, or a description in another language alone, give null.
TEST_F(RuntimeTest, IoModuleDefinitionParseTable) {
  const IodCase cases[] = {
      {"plain", ";$NE  Digital 16  \r\n;$EA 2 2 16 16\r\n", true, 2, 2, 16, 16, 0, "Digital 16"},
      {"values over lines", ";$NE x\n;$EA 1 0 8 0 $1\n $0 $3\n$ff end\n", true, 1, 0, 8, 0, 3, "x"},
      {"not fixed", ";$EA -1 -1 0 4\r\n;$NE late marker\r\n", true, -1, -1, 0, 4, 0, "late marker"},
      {"three numbers", ";$NE x\n;$EA 1 2 3\n", false, 0, 0, 0, 0, 0, ""},
      {"no description marker", ";$EA 1 2 3 4\n", false, 0, 0, 0, 0, 0, ""},
      {"other language only", ";$ND Deutsch\n;$EA 1 2 3 4\n", false, 0, 0, 0, 0, 0, ""},
      {"no sizes", ";$NE x\n", false, 0, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = ParseIOModuleDefinition(c.text);
    ASSERT_EQ(d != nullptr, c.ok);
    // A null result was already matched against ok above, and there is nothing to read the fields
    // from.
    if (!d) continue;
    EXPECT_EQ(d->iwSize, c.iw);
    EXPECT_EQ(d->owSize, c.ow);
    EXPECT_EQ(d->inputs, c.in);
    EXPECT_EQ(d->outputs, c.out);
    EXPECT_EQ(d->switchCount, c.count);
    EXPECT_EQ(d->description, c.desc);
  }
  // The four values are stored in order as 1, 0, 3 and 0xff, yet switchCount is 3: the closing $ff
  // sits in the table at index 3 without being counted.
  auto d = ParseIOModuleDefinition(";$NE x\n;$EA 1 0 8 0 $1\n $0 $3\n$ff end\n");
  EXPECT_EQ(d->switchTable[0], 1u);
  EXPECT_EQ(d->switchTable[1], 0u);
  EXPECT_EQ(d->switchTable[3], 0xffu);
  // The switch number is an index into the table. Entry 2 holds 3 and is accepted, entry 1 holds 0
  // and is refused, and 4 lies beyond the count.
  EXPECT_TRUE(d->AcceptsSwitch(2));
  EXPECT_FALSE(d->AcceptsSwitch(1));
  EXPECT_FALSE(d->AcceptsSwitch(4));
  // A definition that lists no switch values sets no restriction, so even 200 is accepted.
  EXPECT_TRUE(ParseIOModuleDefinition(";$NE x\n;$EA 1 1 1 1\n")->AcceptsSwitch(200));

  // 257 values: the last one is ignored.
  std::string many = ";$NE m\n;$EA 0 0 0 0";
  for (int i = 0; i < 257; ++i) many += " $1";
  // The table takes 256 values, and a surplus is dropped without making the definition invalid.
  // The same goes for the description below: of 300 characters 255 are kept.
  EXPECT_EQ(ParseIOModuleDefinition(many)->switchCount, 256);
  std::string longDesc = ";$NE " + std::string(300, 'd') + "\n;$EA 0 0 0 0\n";
  EXPECT_EQ(ParseIOModuleDefinition(longDesc)->description.size(), 255u);
}

// One invalid file does not stop the loading of the folder: it costs one box, and the other two
// definitions are still listed.
TEST_F(RuntimeTest, IoModuleDefinitionsOfTheRuntimeFolder) {
  LoadIOModuleDefinitions("QXW2");
  // The invalid file is left out after its message.
  ASSERT_EQ(GetIOModuleDefinitionCount(), 2) << Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + rt + "/bad.iod'\n\nInvalid IOD file format.\n\nIt is no IO module definition (its "
                      "description or its \";$EA\" line is missing).");
  IOModuleDef* q = FindIOModuleDefinition("QXW.IOD");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->name, "QXW.IOD");
  EXPECT_EQ(q->description, "Digital IO module");
  EXPECT_EQ(q->switchCount, 3);
  // The lookup ignores case and returns the stored entry itself, not a copy, hence the same
  // pointer for both spellings.
  EXPECT_EQ(FindIOModuleDefinition("qxw.iod"), q);
  IOModuleDef* u = FindIOModuleDefinition("UMLAUT.IOD");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->description, "Modul \xfc" "ber alles");  // OEM 0x81 is u-umlaut
  EXPECT_EQ(LoadIOModuleDefinition("missing.iod", "QXW2"), nullptr);
  // The box of bad.iod is still first in the list, so the new message is taken from the back.
  EXPECT_EQ(boxes.back(), "'" + rt + "/missing.iod'\n\nFailed to open the file.\n\nNo such file or directory.");
}

// The two code page conversions are checked against Python's codecs as an independent source,
// which means python3 must be found when the tests run.
TEST_F(RuntimeTest, OemConversionAgreesWithPython) {
  std::string high;
  // ASCII is the same in both pages, so the 128 bytes from 0x80 on are the ones that can differ.
  // Their order must match the range(128, 256) in the Python call, as the results are compared as
  // whole strings.
  for (int b = 0x80; b < 0x100; ++b) high.push_back(static_cast<char>(b));
  struct Direction {
    std::string (*convert)(std::string_view);
    std::string from, to;
  };
  for (const Direction& d : {Direction{OemToAnsi, "cp850", "cp1252"}, Direction{AnsiToOem, "cp1252", "cp850"}}) {
    std::string expect;
    // Each byte on its own: bytes the first page leaves undefined and characters the second lacks become "?".
    ASSERT_EQ(Shell("python3 -c \"import sys; sys.stdout.buffer.write(b''.join(bytes([b]).decode('" + d.from +
                        "', 'replace').encode('" + d.to + "', 'replace') for b in range(128, 256)))\"",
                    &expect),
              0);
    EXPECT_EQ(d.convert(high), expect) << d.from;
    EXPECT_EQ(d.convert("plain"), "plain");
  }
  // Every character both pages have comes back as it went.
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string oem(1, static_cast<char>(b));
    const std::string there = OemToAnsi(oem);
    // A question mark means the other page has no such character, and nothing can lead back from
    // it; the line-drawing characters of cp850 are of this kind. The others must return, as 0x81
    // does by way of 0xfc.
    if (there != "?") {
      EXPECT_EQ(AnsiToOem(there), oem) << b;
    }
  }
}

// The definition is installed under its own file name, exported by that name in small letters, and
// then deleted. The second deletion finds no file and reports the system's reason.
TEST_F(RuntimeTest, IoModuleDefinitionInstallDeleteExport) {
  const std::string src = root + "/NEW.IOD";
  Spit(src, ";$NE new\n;$EA 0 0 1 1\n");
  ASSERT_TRUE(InstallIOModuleDefinition(src, "QXW2"));
  EXPECT_TRUE(plat::StatFile(rt + "/NEW.IOD"));
  ASSERT_TRUE(ExportIOModuleDefinition("new.iod", root + "/out.iod", "QXW2"));
  EXPECT_EQ(Slurp(root + "/out.iod"), Slurp(src));
  ASSERT_TRUE(DeleteIOModuleDefinition("NEW.IOD", "QXW2"));
  EXPECT_FALSE(plat::StatFile(rt + "/NEW.IOD"));
  EXPECT_FALSE(DeleteIOModuleDefinition("NEW.IOD", "QXW2"));
  EXPECT_EQ(boxes.back(), "'" + rt + "/NEW.IOD'\n\nFailed to delete the file.\n\nNo such file or directory.");
  // A name that steps out of the runtime folder is refused as well.
  EXPECT_FALSE(DeleteIOModuleDefinition("../NEW.IOD", "QXW2"));
}

// A script that is there but cannot be read whole is refused before anything is copied: the box
// names it and the reason, the installed script, its needed file and the tools stay as they were.
TEST_F(RuntimeTest, AScriptNotReadWholeIsRefusedAndTheInstalledOneStays) {
  const std::string pkg = root + "/pkg", script = pkg + "/ser.dmk";
  ::mkdir(pkg.c_str(), 0755);
  const std::string whole = "[DRIVER]\nNAME_GB=Serial\nTARGET=QXW2\n[INSTALL]\nNEEDFILE_0=SER.EXE <<<RUNTIMEDIR>>>\n"
                            "[TOOL0]\nCALL=ser\nCAPTION=Serial tool\n";
  Spit(pkg + "/SER.EXE", "program\n");
  // This text differs from the new script, so a replacement that should not have happened would
  // show in the comparison below.
  const std::string installed = "[DRIVER]\nNAME_GB=Serial, as installed\nTARGET=QXW2\n";
  // damage puts the chosen script into the state under test. For the cut, six bytes are taken off
  // the end, which leaves CAPTION=Serial without a line end. The garbage is built with its length
  // of 4, since it starts with a zero byte that would otherwise end the string.
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string said;  // empty: installed
  } const cases[] = {
      {"cut inside a line", [&] { Spit(script, whole.substr(0, whole.size() - 6)); },
       "It ends inside a line: it may have been cut short."},
      {"bytes that are no text", [&] { Spit(script, "[DRIVER]\nTARGET=QXW2\n" + std::string("\0\x01\x02\n", 4)); },
       "It holds bytes that are not settings text."},
      {"unreadable", [&] {
         Spit(script, whole);
         ::chmod(script.c_str(), 0);
       }, "It could not be read (Permission denied)."},
      {"a folder", [&] { ::mkdir(script.c_str(), 0755); }, "It could not be read (Is a directory)."},
      {"whole", [&] { Spit(script, whole); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have left a folder at this path instead of a file, so remove_all is
    // needed: writing the next script there would fail.
    std::filesystem::remove_all(script);
    std::filesystem::remove(rt + "/SER.EXE");
    // Without key and value the call removes the whole section. Both sections have to be gone so
    // that a tool found after a refused install can only come from that install.
    plat::WriteProfileString(prog + "/ZVK.INI", "TOOLS", std::nullopt, std::nullopt);
    plat::WriteProfileString(prog + "/ZVK.INI", "TOOL0", std::nullopt, std::nullopt);
    Spit(rt + "/ser.dmk", installed);
    c.damage();
    boxes.clear();
    bool done;
    {
      // The guard covers the install alone. The mode is put back after the block, so that the
      // script can be removed or rewritten in the next pass.
      zvktest::NoFileOverride asUser;
      done = InstallDriverScript(script, "QXW2");
    }
    ::chmod(script.c_str(), 0755);
    if (c.said.empty()) {
      EXPECT_TRUE(done) << Boxes();
      EXPECT_TRUE(boxes.empty()) << Boxes();
      EXPECT_EQ(Slurp(rt + "/ser.dmk"), whole);
      EXPECT_EQ(Slurp(rt + "/SER.EXE"), "program\n");
      EXPECT_EQ(plat::GetProfileString(prog + "/ZVK.INI", "TOOL0", "CAPTION", ""), "Serial tool");
      continue;
    }
    EXPECT_FALSE(done);
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0], "'" + script + "'\n\nFailed to copy the file.\n\n" + c.said + "\n\nNothing of the library was changed.");
    EXPECT_EQ(Slurp(rt + "/ser.dmk"), installed);
    EXPECT_FALSE(plat::StatFile(rt + "/SER.EXE"));
    // Tools are registered in two places, the order list and a section of their own. A refused
    // install must have touched neither.
    EXPECT_EQ(plat::GetProfileString(prog + "/ZVK.INI", "TOOLS", "TOOLS", ""), "");
    EXPECT_TRUE(plat::GetProfileSection(prog + "/ZVK.INI", "TOOL0").empty());
  }
}

// A type whose runtime folder is not there yet: installing makes the folder, for a driver
// script with a file it needs there and for an IO module definition alike.
TEST_F(RuntimeTest, InstallIntoATypeWithoutARuntimeFolderMakesTheFolder) {
  const std::string pkg = root + "/pkg";
  ::mkdir(pkg.c_str(), 0755);
  Spit(pkg + "/ser.dmk", "[DRIVER]\nNAME_GB=Serial\nDRIVERNO=7\nTARGET=TQ1Y TQ2Y\n[INSTALL]\n"
                         "NEEDFILE_0=SER.EXE <<<RUNTIMEDIR>>>\n");
  Spit(pkg + "/SER.EXE", "program\n");
  Spit(pkg + "/DI8.IOD", ";$NE inputs\n;$EA 1 0 8 0 $300\n");
  // Script and definition each get a type of their own. With a shared type the first install would
  // make the folder and the second would no longer test anything.
  struct Case {
    const char* type;
    bool script;
    std::vector<const char*> files;
  } cases[] = {{"TQ1Y", true, {"ser.dmk", "SER.EXE"}}, {"TQ2Y", false, {"DI8.IOD"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string dir = prog + "/RUNTIME." + c.type;
    // The fixtures must not bring a folder for this type; if they did, the test would pass without
    // the folder being made.
    ASSERT_FALSE(plat::StatFile(dir));
    boxes.clear();
    EXPECT_TRUE(c.script ? InstallDriverScript(pkg + "/ser.dmk", c.type) : InstallIOModuleDefinition(pkg + "/DI8.IOD", c.type))
        << Boxes();
    EXPECT_TRUE(boxes.empty()) << Boxes();
    for (const char* f : c.files) EXPECT_EQ(Slurp(dir + "/" + f), Slurp(pkg + "/" + f)) << f;
  }
}

// An install reads the chosen file as the program reads its kind first: one it could not use is
// refused with the file and the reason, and the installed one stays as it was. A needed file or
// an installed file that cannot be replaced stops the whole install before any file changes.
TEST_F(RuntimeTest, AnInstallReadsTheChosenFileBeforeItReplacesTheInstalledOne) {
  const std::string pkg = root + "/pkg";
  ::mkdir(pkg.c_str(), 0755);
  const std::string script = "[DRIVER]\nNAME_GB=Serial\nDRIVERNO=7\nTARGET=QXW2\n[INSTALL]\n"
                             "NEEDFILE_0=SER.EXE <<<RUNTIMEDIR>>>\n";
  const std::string iod = ";$NE inputs\n;$EA 1 0 8 0 $300\n";
  struct Case {
    const char* what;
    bool script;
    const char* damaged;  // the file of the package (pkg/) or of the library (rt/) that is damaged
    zvktest::Damage damage;
    const char* said;  // in the box
  } const cases[] = {
      {"a script cut inside a line", true, "pkg/ser.dmk", zvktest::Damage::kTruncated, "ends inside a line"},
      {"a script of bytes that are no text", true, "pkg/ser.dmk", zvktest::Damage::kGarbage, "not settings text"},
      {"a script that cannot be read", true, "pkg/ser.dmk", zvktest::Damage::kMode000, "Permission denied"},
      {"a needed file that cannot be read", true, "pkg/SER.EXE", zvktest::Damage::kMode000, "Permission denied"},
      {"an installed needed file that is read-only", true, "rt/SER.EXE", zvktest::Damage::kMode444,
       "Permission denied"},
      {"a definition cut inside a line", false, "pkg/DI8.IOD", zvktest::Damage::kTruncated, "ends inside a line"},
      {"a definition of bytes that are no text", false, "pkg/DI8.IOD", zvktest::Damage::kGarbage, "not text"},
      {"an empty definition", false, "pkg/DI8.IOD", zvktest::Damage::kEmpty, "is empty"},
      {"a definition that cannot be read", false, "pkg/DI8.IOD", zvktest::Damage::kMode000, "Permission denied"},
      {"an installed definition that is read-only", false, "rt/DI8.IOD", zvktest::Damage::kMode444,
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What is installed now: an older version of the same files.
    Spit(rt + "/ser.dmk", "[DRIVER]\nNAME_GB=Old\nDRIVERNO=7\nTARGET=QXW2\n");
    Spit(rt + "/SER.EXE", "old program\n");
    Spit(rt + "/DI8.IOD", ";$NE old inputs\n;$EA 1 0 8 0\n");
    Spit(pkg + "/ser.dmk", script);
    Spit(pkg + "/SER.EXE", "program\n");
    Spit(pkg + "/DI8.IOD", iod);
    // The bytes are taken before the damage is done, so the comparison at the end is against the
    // old files as they were written.
    const std::map<std::string, std::string> installed = {{"ser.dmk", Slurp(rt + "/ser.dmk")},
                                                          {"SER.EXE", Slurp(rt + "/SER.EXE")},
                                                          {"DI8.IOD", Slurp(rt + "/DI8.IOD")}};
    // The first letter tells the two places apart. From pkg/ser.dmk three characters are cut and
    // /ser.dmk is put behind pkg; from rt/SER.EXE two are cut and /SER.EXE is put behind rt.
    const std::string damaged = (c.damaged[0] == 'p' ? pkg : rt) + std::string(c.damaged).substr(c.damaged[0] == 'p' ? 3 : 2);
    // The optional makes it possible to end the damage with reset() right after the install,
    // before the files are read again for the comparison.
    std::optional<zvktest::FileDamage> damage;
    damage.emplace(c.damage, damaged);
    boxes.clear();
    const std::string chosen = pkg + (c.script ? "/ser.dmk" : "/DI8.IOD");
    EXPECT_FALSE(c.script ? InstallDriverScript(chosen, "QXW2") : InstallIOModuleDefinition(chosen, "QXW2"));
    damage.reset();
    EXPECT_EQ(boxes.size(), 1u) << Boxes();
    // The count above is an EXPECT, so the loop goes on even without a box. The empty string then
    // lets the checks below fail normally instead of reading past the end.
    const std::string box = boxes.empty() ? std::string() : boxes[0];
    // A damaged file of the package is named itself. If the obstacle is an installed file, the box
    // is only required to name the file the user chose.
    EXPECT_NE(box.find(c.damaged[0] == 'p' ? damaged : chosen), std::string::npos) << box;
    EXPECT_NE(box.find(c.said), std::string::npos) << box;
    EXPECT_NE(box.find("Nothing of the library was changed."), std::string::npos) << box;
    // All three files are compared in each case, also those the case does not deal with, so a
    // half-done install shows up whichever file it changed.
    for (const auto& [name, bytes] : installed) EXPECT_EQ(Slurp(rt + "/" + name), bytes) << name;
    ::chmod((rt + "/SER.EXE").c_str(), 0644);
    ::chmod((rt + "/DI8.IOD").c_str(), 0644);
  }
}

}  // namespace
}  // namespace core::testing
