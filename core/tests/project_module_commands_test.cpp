// Module commands over scripted dialogs: new, import, export, delete and the property sheet.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include <plat/text.h>

#include "file_damage.h"
#include "core/module_commands.h"
#include "core/runtime.h"
#include "fixtures/project/project_fixture.h"

namespace core::testing {
namespace {

// The tests drive the module commands with a dialog object that hands back prepared answers, then
// compare what is left on disk, in the module list, in the saved MODULES lines, in the message
// boxes and in the view hints. The fixture opens project M before a test runs, and its New() loads
// the dialog and goes through NewProgram. A command reads `dlg.choice` while it runs, so the
// choice has to be set before the call. Boxes and hints pile up over a test, which is why they are
// cleared right before a step whose messages are counted.
class ScriptedDialogs : public ModuleDialogs {
 public:
  bool AskLanguage(int& language) override {
    // The parameter hides the member of the same name, so `this->` is needed to reach the scripted
    // value.
    language = this->language;
    return ok;
  }
  // The presets are kept so a test can check what the command offered the user. The choice is
  // written even when `ok` is false, so the return value alone tells a cancel from an OK.
  bool AskNewModule(const std::string& t, int presetKind, const std::string& presetComment, ModuleChoice& c) override {
    title = t;
    kind = presetKind;
    comment = presetComment;
    c = choice;
    return ok;
  }
  bool ShowProperties(const ModuleEntry&, const ModuleInfo& i, const std::string* log, ModuleChoice& c) override {
    info = i;
    logText = log ? *log : "<none>";
    c = choice;
    return ok;
  }
  // One flag answers all three dialogs, so false cancels at whichever the command opens first.
  bool ok = true;
  int language = kLangStl;
  ModuleChoice choice;
  std::string title, comment, logText;
  int kind = -2;
  ModuleInfo info;
};

class ModuleCommandsTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    OpenNew("M", "QXW2");
    lib = root + "/lib";
    ::mkdir(lib.c_str(), 0755);
    // Each view update is kept as text, "hint:file" or "hint:-" for a null entry. The file name is
    // copied at that moment, so the record stays readable after the entry is gone.
    App().updateProjectViews = [this](int hint, const ModuleEntry* e) {
      hints.push_back(std::to_string(hint) + ":" + (e ? e->fileName : std::string("-")));
    };
  }
  // Makes a module as the user would and returns null when NewProgram does. `kind` goes in twice,
  // as the preset and as the choice, and the null at the end of the choice says that no existing
  // module is being replaced.
  ModuleEntry* New(int kind, int number, int version, int language = kLangStl, const char* comment = "c") {
    dlg.language = language;
    dlg.choice = ModuleChoice{kind, number, version, comment, nullptr};
    return NewProgram(kind, dlg);
  }
  std::string F(const std::string& file) const { return Folder("M") + "/" + file; }
  // Looks at the disk, not at the module list, so it also finds files that belong to no listed
  // module.
  bool Has(const std::string& file) const { return plat::StatFile(F(file)).has_value(); }
  // Reads the stored line back from the project file, so it proves that a change was saved and not
  // just made in memory. "none" means that the key is absent.
  std::string SavedModule(int n) const {
    return plat::GetProfileString(Zq4("M"), "MODULES", "SRC_" + std::to_string(n), "none");
  }

  ScriptedDialogs dlg;
  std::string lib;
  std::vector<std::string> hints;
};

TEST_F(ModuleCommandsTest, NewVersionStartsFromTheNearestOlderVersion) {
  ModuleEntry* v0 = New(kKindProgram, 5, 0);
  ASSERT_NE(v0, nullptr) << Boxes();
  Spit(F("CZ0P05V0.awl"), "version 0");
  // Version 1 has just version 0 below it, and that one is not copied, so the new source is empty.
  ModuleEntry* v1 = New(kKindProgram, 5, 1);
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(Slurp(F("CZ0P05V1.awl")), "");  // version 0 is never a starting point
  Spit(F("CZ0P05V1.awl"), "version 1");
  ModuleEntry* v2 = New(kKindProgram, 5, 2);
  Spit(F("CZ0P05V2.awl"), "version 2");
  // Versions 1 and 2 both qualify as a start here. The different texts written to them show that
  // the nearer one, version 2, was taken.
  ModuleEntry* v3 = New(kKindProgram, 5, 3);
  ASSERT_NE(v3, nullptr);
  EXPECT_EQ(Slurp(F("CZ0P05V3.awl")), "version 2");
  // Only the newest version is selected.
  EXPECT_EQ(v3->selected, 1);
  for (ModuleEntry* e : {v0, v1, v2}) EXPECT_EQ(e->selected, 0);
  EXPECT_EQ(dlg.title, "New Program");
  // A stored line is file name, selected flag and comment. SRC_3 is the fourth module added, and
  // SRC_2 shows that the flag taken from version 2 was saved as well.
  EXPECT_EQ(SavedModule(3), "CZ0P05V3.awl,1,c");
  EXPECT_EQ(SavedModule(2), "CZ0P05V2.awl,0,c");
  EXPECT_EQ(hints.back(), "2:CZ0P05V3.awl");
}

TEST_F(ModuleCommandsTest, SelectedVersionRuleTouchesOnlyTheSameNumber) {
  ModuleEntry* p5 = New(kKindProgram, 5, 0);
  ModuleEntry* p6 = New(kKindProgram, 6, 0);
  // Shares number 5 with the first program but is of another kind, so it must keep its own
  // selected flag.
  ModuleEntry* b5 = New(kKindCmp, 5, 0);
  ASSERT_TRUE(p5 && p6 && b5);
  // The three modules above left hints of their own; without this the exact comparison at the end
  // would include them.
  hints.clear();
  // Goes from version 0 straight to version 2: the rule does not need consecutive versions.
  ModuleEntry* p5v2 = New(kKindProgram, 5, 2);
  EXPECT_EQ(p5v2->selected, 1);
  EXPECT_EQ(p5->selected, 0);
  EXPECT_EQ(p6->selected, 1);
  EXPECT_EQ(b5->selected, 1);
  // The order counts: the module that loses the selection is announced with hint 4 before the new
  // one is announced with hint 2.
  EXPECT_EQ(hints, (std::vector<std::string>{"4:CZ0P05V0.awl", "2:CZ0P05V2.awl"}));
}

TEST_F(ModuleCommandsTest, ExistingSourceIsUsedAndCancelDoesNothing) {
  // The file is there before any module names it, so NewProgram has to adopt it and must not empty
  // it.
  Spit(F("CZ0P01V1.kop"), "ladder");
  ModuleEntry* e = New(kKindProgram, 1, 1, kLangLdr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Slurp(F("CZ0P01V1.kop")), "ladder");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + F("CZ0P01V1.kop") + "'\n\nThe file already exists and will be used for the new program.");
  // The mask keeps bits 4 to 7, which hold the icon, so the buttons and other flags do not affect
  // the comparison.
  EXPECT_EQ(boxFlags[0] & 0xF0u, static_cast<unsigned>(kMbIconInformation));
  // A cancelled dialog gives null and leaves the count at the one module made above.
  dlg.ok = false;
  EXPECT_EQ(NewProgram(-1, dlg), nullptr);
  EXPECT_EQ(GetProject().GetModuleCount(), 1);
}

// A source that cannot be made is said with the file and the reason, and leaves no entry.
TEST_F(ModuleCommandsTest, ASourceThatCannotBeMadeIsSaidWithTheReason) {
  // A link to nowhere: not a source that is there, and no new file can be made in its name.
  ASSERT_EQ(::symlink("/nonexistent/target", F("CZ0P07V1.awl").c_str()), 0);
  EXPECT_EQ(New(kKindProgram, 7, 1), nullptr);
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  // EEXIST is the reason because an exclusive create refuses a name already held by a link, even
  // when the link's target is absent.
  EXPECT_EQ(boxes[0], "'" + F("CZ0P07V1.awl") + "'\n\nFailed to create empty file.\n\n" +
                          plat::SystemErrorText(EEXIST) + ".");
  EXPECT_EQ(GetProject().GetModuleCount(), 0);
}

TEST_F(ModuleCommandsTest, DeleteRemovesEveryFileOfTheModule) {
  ModuleEntry* e = New(kKindProgram, 3, 1);
  ASSERT_NE(e, nullptr);
  const std::vector<std::string> files = {"CZ0P03V1.awl", "CZ0P03V1.BAK", "CZ0P03V1.XREF", "CZ0P03V1.LOG",
                                          "CZ0P03V1.MFU", "CZ0P03V1.BMP", "CZ0P03V1.OUT"};
  for (const auto& f : files) Spit(F(f), "x");
  // There is an object file for each controller type, not just for the project's own, and the
  // delete has to take them all.
  for (const char* t : kControllerTypes) Spit(F(std::string("CZ0P03V1.") + t + ".OBJ"), "obj");
  // Same kind and number, other version: a delete that matched on "CZ0P03" alone would take this
  // file too.
  Spit(F("CZ0P03V2.awl"), "other version stays");
  std::string closed;
  // Reports any path as open, so that the delete has an editor to close and `closed` receives its
  // path.
  App().isDocumentOpen = [](const std::string&) { return true; };
  App().closeDocument = [&closed](const std::string& p) { closed = p; };
  DeleteModule(e);
  for (const auto& f : files) EXPECT_FALSE(Has(f)) << f;
  for (const char* t : kControllerTypes) EXPECT_FALSE(Has(std::string("CZ0P03V1.") + t + ".OBJ")) << t;
  EXPECT_TRUE(Has("CZ0P03V2.awl"));
  EXPECT_EQ(closed, F("CZ0P03V1.awl"));
  EXPECT_EQ(GetProject().GetModuleCount(), 0);
  EXPECT_EQ(SavedModule(0), "none");
}

// Program > Delete of a module one of whose files may not be removed removes none of them and
// keeps the module listed; the box names the file and why.
TEST_F(ModuleCommandsTest, DeleteThatCannotRemoveAFileRemovesNothing) {
  // The cases below rest on permission bits, and root is not bound by those.
  zvktest::NoFileOverride asUser;
  // A case puts one obstacle in the way of the same module and takes it away again. Because a
  // refused delete has to leave everything as it was, the module made once below serves all the
  // cases and is deleted for real at the end.
  struct Case {
    const char* name;
    std::function<void()> spoil, mend;
    // With the folder closed to deletes none of the files can go, yet the box still names just one
    // of them, the XREF file.
    const char* file;  // the file the box names
    std::string why;
  } const cases[] = {
      {"read-only side file", [this] { ::chmod(F("CZ0P03V1.MFU").c_str(), 0444); },
       [this] { ::chmod(F("CZ0P03V1.MFU").c_str(), 0644); }, "CZ0P03V1.MFU", "it is read-only"},
      {"read-only source", [this] { ::chmod(F("CZ0P03V1.awl").c_str(), 0444); },
       [this] { ::chmod(F("CZ0P03V1.awl").c_str(), 0644); }, "CZ0P03V1.awl", "it is read-only"},
      {"folder in place of a side file", [this] { ::mkdir(F("CZ0P03V1.BMP").c_str(), 0755); },
       [this] { ::rmdir(F("CZ0P03V1.BMP").c_str()); }, "CZ0P03V1.BMP", "it is a folder"},
      {"folder that takes no delete", [this] { ::chmod(Folder("M").c_str(), 0555); },
       [this] { ::chmod(Folder("M").c_str(), 0755); }, "CZ0P03V1.XREF",
       "the folder " + Folder("M") + " does not allow it (" + plat::SystemErrorText(EACCES) + ")"},
  };
  ModuleEntry* e = New(kKindProgram, 3, 1);
  ASSERT_NE(e, nullptr) << Boxes();
  // No BMP is listed, because one case needs that name free to make a folder there.
  const std::vector<std::string> files = {"CZ0P03V1.awl", "CZ0P03V1.XREF", "CZ0P03V1.MFU", "CZ0P03V1.QXW2.OBJ"};
  for (const auto& f : files) Spit(F(f), "x");
  // Declared outside the loop, so a close in one case would still show in the cases after it.
  bool closed = false;
  App().isDocumentOpen = [](const std::string&) { return true; };
  App().closeDocument = [&closed](const std::string&) { closed = true; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    hints.clear();
    c.spoil();
    EXPECT_FALSE(DeleteModule(e));
    // Undone before the checks, because a failing ASSERT leaves the test at once and a folder left
    // at 0555 could not be emptied afterwards.
    c.mend();
    for (const auto& f : files) EXPECT_EQ(Slurp(F(f)), "x") << f;
    ASSERT_EQ(GetProject().GetModuleCount(), 1);
    // The pointer is compared, not just the name: the entry itself must still be listed, since the
    // next case passes `e` again.
    EXPECT_EQ(GetProject().GetModule(0), e);
    EXPECT_EQ(SavedModule(0), "CZ0P03V1.awl,1,c");
    EXPECT_FALSE(closed) << "the editor stays open while the module stays";
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0], "'" + F(c.file) + "'\n\nFailed to delete the file: " + c.why +
                            ".\nThe module and its files were left as they are.");
    EXPECT_EQ(hints, std::vector<std::string>{"0:CZ0P03V1.awl"}) << "the views show the module again";
  }
  // Mended, the same delete removes the module.
  EXPECT_TRUE(DeleteModule(e)) << Boxes();
  for (const auto& f : files) EXPECT_FALSE(Has(f)) << f;
  EXPECT_EQ(GetProject().GetModuleCount(), 0);
}

// New Program over an existing identity whose files may not be removed makes no module.
TEST_F(ModuleCommandsTest, NewProgramOverAModuleThatCannotBeDeletedChangesNothing) {
  zvktest::NoFileOverride asUser;
  ModuleEntry* old = New(kKindProgram, 4, 1, kLangStl, "old");
  ASSERT_NE(old, nullptr) << Boxes();
  Spit(F("CZ0P04V1.awl"), "old source");
  ::chmod(F("CZ0P04V1.awl").c_str(), 0444);
  boxes.clear();
  // Another language gives the new source another extension, .kop instead of .awl, so a file made
  // too early would show beside the old source.
  dlg.language = kLangLdr;
  // The last member is the existing module with the same kind, number and version. It has to be
  // deleted before the new one can take its place, and the read-only source prevents that.
  dlg.choice = ModuleChoice{kKindProgram, 4, 1, "new", old};
  EXPECT_EQ(NewProgram(kKindProgram, dlg), nullptr);
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  EXPECT_NE(boxes[0].find("it is read-only"), std::string::npos) << boxes[0];
  ASSERT_EQ(GetProject().GetModuleCount(), 1);
  EXPECT_EQ(GetProject().GetModule(0), old);
  EXPECT_EQ(Slurp(F("CZ0P04V1.awl")), "old source");
  EXPECT_FALSE(Has("CZ0P04V1.kop"));
  // The comment "old" in the saved line shows that the new choice never reached the project file.
  EXPECT_EQ(SavedModule(0), "CZ0P04V1.awl,1,old");
}

TEST_F(ModuleCommandsTest, ImportObjectWritesImportRecordLogAndCompanions) {
  Spit(lib + "/X.QXW2.OBJ", "object bytes");
  Spit(lib + "/X.MFU", "[MODULE]\r\nINFO_GB=generic\r\n");
  Spit(lib + "/X.BMP", "bmp");
  dlg.choice = ModuleChoice{kKindCfm, 7, 1, "imported", nullptr};
  ModuleEntry* e = ImportModule(lib + "/X.QXW2.OBJ", kLangImported, dlg);
  ASSERT_NE(e, nullptr) << Boxes();
  EXPECT_EQ(dlg.title, "Import Module");
  EXPECT_EQ(dlg.kind, kKindCfm);
  // The comment offered to the user is the picked file's name without its folder.
  EXPECT_EQ(dlg.comment, "X.QXW2.OBJ");
  // The entry does not name the object itself but an .IMP record. The name is built from the
  // choice: F for the CFM kind, 07 for number 7 padded to two digits, V1 for the version.
  EXPECT_EQ(e->fileName, "CZ0F07V1.IMP");
  EXPECT_EQ(Slurp(F("CZ0F07V1.QXW2.OBJ")), "object bytes");
  // The record holds, under the controller type, the path the object came from.
  EXPECT_EQ(plat::GetProfileString(F("CZ0F07V1.IMP"), "Import", "QXW2", ""), lib + "/X.QXW2.OBJ");
  EXPECT_EQ(Slurp(F("CZ0F07V1.MFU")), Slurp(lib + "/X.MFU"));
  EXPECT_EQ(Slurp(F("CZ0F07V1.BMP")), "bmp");
  // The library has no X.OUT, and an absent companion is passed over without a file being made for
  // it.
  EXPECT_FALSE(Has("CZ0F07V1.OUT"));
  std::string log = Slurp(F("CZ0F07V1.LOG"));
  // The offsets below need at least 26 characters; `substr` throws when its start lies past the
  // end.
  ASSERT_GE(log.size(), 26u);
  // The log opens with a 24-character time stamp, the width of the C library's `ctime` text
  // without its newline. Characters 24 and 25 are the line end, so the message starts at 26, and
  // index 3 is the blank after the weekday.
  EXPECT_EQ(log.substr(24, 2), "\r\n");
  EXPECT_EQ(log[3], ' ');
  EXPECT_EQ(log.substr(26), "importing CZ0F07V1.QXW2.OBJ \r\n  " + lib + "/X.QXW2.OBJ\r\n");
  EXPECT_EQ(SavedModule(0), "CZ0F07V1.IMP,1,imported");
}

TEST_F(ModuleCommandsTest, ImportPrefersTheCompanionWithMoreOfTheName) {
  Spit(lib + "/X.QXW2.OBJ", "obj");
  // Both descriptions fit X.QXW2.OBJ. Dropping just the last extension gives X.QXW2.MFU and
  // dropping the type as well gives X.MFU; the longer name wins.
  Spit(lib + "/X.QXW2.MFU", "specific");
  Spit(lib + "/X.MFU", "generic");
  dlg.choice = ModuleChoice{kKindCfm, 8, 1, "c", nullptr};
  ModuleEntry* e = ImportModule(lib + "/X.QXW2.OBJ", kLangImported, dlg);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Slurp(F("CZ0F08V1.MFU")), "specific");
}

TEST_F(ModuleCommandsTest, ImportSourceAndFailedCopyLeavesNoEntry) {
  Spit(lib + "/valve.awl", "source");
  Spit(lib + "/valve.OUT", "letters");
  dlg.choice = ModuleChoice{kKindCmp, 12, 3, "Valve", nullptr};
  ModuleEntry* e = ImportModule(lib + "/valve.awl", kLangStl, dlg);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Slurp(F("CZ0B12V3.awl")), "source");
  EXPECT_EQ(Slurp(F("CZ0B12V3.OUT")), "letters");
  dlg.choice = ModuleChoice{kKindCmp, 13, 1, "gone", nullptr};
  EXPECT_EQ(ImportModule(lib + "/missing.awl", kLangStl, dlg), nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "'" + lib + "/missing.awl'\n\nFailed to copy the file.\n\n'" + lib +
                             "/missing.awl' cannot be read: No such file or directory");
  // The valve alone remains: the failed import added no entry, and the next check shows that it
  // saved no line either.
  EXPECT_EQ(GetProject().GetModuleCount(), 1);
  EXPECT_EQ(SavedModule(1), "none");
  // The source exists this time, so it is the language -1 that makes the import return null.
  EXPECT_EQ(ImportModule(lib + "/valve.awl", -1, dlg), nullptr);
}

TEST_F(ModuleCommandsTest, ExportWritesDescriptionWhenThereIsNone) {
  // Set before the export, which takes from it the second language key of the description, INFO_DE
  // beside INFO_GB.
  plat::WriteProfileString(prog + "/ZVK.INI", "PREFERENCES", "LANGUAGE", "DE");
  ModuleEntry* e = New(kKindCmp, 4, 1, kLangLdr, "Pump control");
  ASSERT_NE(e, nullptr);
  Spit(F("CZ0B04V1.kop"), "ladder");
  Spit(F("CZ0B04V1.OUT"), "letters");
  Spit(F("CZ0B04V1.BMP"), "pic");
  // The target has two dots on purpose, to show how the companions' names are cut.
  ASSERT_TRUE(ExportModule(*e, lib + "/pump.v1.kop", kLangLdr));
  EXPECT_EQ(Slurp(lib + "/pump.v1.kop"), "ladder");
  EXPECT_EQ(Slurp(lib + "/pump.v1.OUT"), "letters");
  // The module has no MFU file, so the export makes one and fills it with the entry's comment.
  EXPECT_EQ(plat::GetProfileString(lib + "/pump.v1.MFU", "MODULE", "INFO_GB", ""), "Pump control");
  EXPECT_EQ(plat::GetProfileString(lib + "/pump.v1.MFU", "MODULE", "INFO_DE", ""), "Pump control");
  // The picture loses both parts after "pump", while the letters and the description above lose
  // just ".kop" and keep ".v1".
  EXPECT_EQ(Slurp(lib + "/pump.BMP"), "pic");
  EXPECT_FALSE(ExportModule(*e, root + "/no/such/dir/x.kop", kLangLdr));
  EXPECT_EQ(boxes.back(), "'" + root + "/no/such/dir/x.kop'\n\nFailed to copy the file.\n\n'" + root +
                             "/no/such/dir/x.kop' could not be written: No such file or directory");
}

// A companion that is there and cannot be copied is said with its file and why, never passed over
// for a shorter name's; the module comes in (or goes out) without it.
TEST_F(ModuleCommandsTest, ACompanionThatCannotBeCopiedIsSaid) {
  Spit(lib + "/X.QXW2.OBJ", "object bytes");
  Spit(lib + "/X.QXW2.MFU", "[MODULE]\r\nINFO_GB=specific\r\n");
  Spit(lib + "/X.MFU", "[MODULE]\r\nINFO_GB=generic\r\n");
  dlg.choice = ModuleChoice{kKindCfm, 7, 1, "imported", nullptr};
  ModuleEntry* e = nullptr;
  {
    // Mode 000 takes away the read right: the companion is there but cannot be opened, which is a
    // different case from one that is missing.
    zvktest::FileDamage d(zvktest::Damage::kMode000, lib + "/X.QXW2.MFU");
    boxes.clear();
    e = ImportModule(lib + "/X.QXW2.OBJ", kLangImported, dlg);
  }
  // A companion that cannot be read does not stop the import; the module comes in and the box
  // lists what was left behind.
  ASSERT_NE(e, nullptr) << Boxes();
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  EXPECT_EQ(boxes[0], "These files were not copied with the module:\n'" + lib + "/X.QXW2.MFU' cannot be read: Permission denied");
  EXPECT_FALSE(Has("CZ0F07V1.MFU")) << "not the generic description in its place";

  ModuleEntry* l = New(kKindCmp, 4, 1, kLangLdr, "Pump control");
  ASSERT_NE(l, nullptr);
  Spit(F("CZ0B04V1.kop"), "ladder");
  Spit(F("CZ0B04V1.OUT"), "letters");
  {
    zvktest::FileDamage d(zvktest::Damage::kMode000, F("CZ0B04V1.OUT"));
    boxes.clear();
    EXPECT_TRUE(ExportModule(*l, lib + "/pump.kop", kLangLdr));
  }
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  EXPECT_EQ(boxes[0], "These files were not copied with the module:\n'" + F("CZ0B04V1.OUT") +
                          "' cannot be read: Permission denied");
  EXPECT_EQ(Slurp(lib + "/pump.kop"), "ladder");
}

// An export or import is one set: a file of it that may not be replaced leaves every file of it as
// it was (before, the module was written and only its companion refused).
TEST_F(ModuleCommandsTest, ACopyWhoseCompanionMayNotBeReplacedWritesNoFile) {
  // Here the obstacle is on the target side. An unreadable companion is merely reported, but a
  // target that may not be replaced makes the whole copy fail.
  ModuleEntry* l = New(kKindCmp, 4, 1, kLangLdr, "Pump control");
  ASSERT_NE(l, nullptr);
  Spit(F("CZ0B04V1.kop"), "ladder");
  Spit(F("CZ0B04V1.OUT"), "letters");
  Spit(lib + "/pump.OUT", "old letters");
  ::chmod((lib + "/pump.OUT").c_str(), 0444);
  boxes.clear();
  EXPECT_FALSE(ExportModule(*l, lib + "/pump.kop", kLangLdr));
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  EXPECT_NE(boxes[0].find("'" + lib + "/pump.OUT' could not be written: "), std::string::npos) << boxes[0];
  // The source itself could have been written, so its absence shows that the refused companion
  // held back the rest of the set.
  EXPECT_FALSE(plat::StatFile(lib + "/pump.kop")) << "the module went out without its letters";
  EXPECT_EQ(Slurp(lib + "/pump.OUT"), "old letters");

  Spit(lib + "/valve.awl", "source");
  Spit(lib + "/valve.OUT", "new letters");
  // A file of this name is already in the project folder without a module that owns it, and the
  // import would have to replace it.
  Spit(F("CZ0B12V3.OUT"), "kept");
  ::chmod(F("CZ0B12V3.OUT").c_str(), 0444);
  dlg.choice = ModuleChoice{kKindCmp, 12, 3, "Valve", nullptr};
  boxes.clear();
  EXPECT_EQ(ImportModule(lib + "/valve.awl", kLangStl, dlg), nullptr);
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  EXPECT_NE(boxes[0].find("Failed to copy the file."), std::string::npos) << boxes[0];
  EXPECT_FALSE(Has("CZ0B12V3.awl")) << "the source came in without its letters";
  EXPECT_EQ(Slurp(F("CZ0B12V3.OUT")), "kept");
  EXPECT_EQ(GetProject().GetModuleCount(), 1);
}

TEST_F(ModuleCommandsTest, RenumberMovesEveryFileAndTheOpenEditor) {
  ModuleEntry* e = New(kKindProgram, 3, 0, kLangStl, "old");
  ASSERT_NE(e, nullptr);
  Spit(F("CZ0P03V0.awl"), "src");
  // The content of a file is its own extension, so after the move the text tells which file each
  // one came from.
  for (const char* ext : {"BAK", "XREF", "LOG", "MFU", "BMP", "OUT", "QXW2.OBJ", "TQ1Y.OBJ"})
    Spit(F(std::string("CZ0P03V0.") + ext), ext);
  std::string from, to;
  App().isDocumentOpen = [](const std::string&) { return true; };
  App().renameDocument = [&](const std::string& a, const std::string& b) {
    from = a;
    to = b;
  };
  dlg.choice = ModuleChoice{kKindProgram, 4, 0, "new", nullptr};
  hints.clear();
  ASSERT_TRUE(ShowModuleProperties(e, dlg));
  // The dialog was given the content of the LOG file, which the loop above filled with "LOG".
  EXPECT_EQ(dlg.logText, "LOG");
  ASSERT_EQ(GetProject().GetModuleCount(), 1);
  // Fetched from the list again and not read through `e`, so the check holds whether the entry was
  // changed or replaced.
  ModuleEntry* n = GetProject().GetModule(0);
  EXPECT_EQ(n->fileName, "CZ0P04V0.awl");
  EXPECT_EQ(n->comment, "new");
  EXPECT_EQ(Slurp(F("CZ0P04V0.awl")), "src");
  for (const char* ext : {"BAK", "XREF", "LOG", "MFU", "BMP", "OUT", "QXW2.OBJ", "TQ1Y.OBJ"}) {
    EXPECT_EQ(Slurp(F(std::string("CZ0P04V0.") + ext)), ext);
    EXPECT_FALSE(Has(std::string("CZ0P03V0.") + ext)) << ext;
  }
  EXPECT_EQ(from, F("CZ0P03V0.awl"));
  EXPECT_EQ(to, F("CZ0P04V0.awl"));
  // The old name is announced with hint 3 before the new one with hint 2.
  EXPECT_EQ(hints, (std::vector<std::string>{"3:CZ0P03V0.awl", "2:CZ0P04V0.awl"}));
  EXPECT_EQ(SavedModule(0), "CZ0P04V0.awl,1,new");
}

// A new number that is another module's: the files move in one set. A file that cannot be read
// or replaced stops it before any change, both modules and all their files as they were; a move
// that goes through takes the other module's place, its files that were not replaced go, and the
// moved files keep their times.
TEST_F(ModuleCommandsTest, AMoveOntoAnotherModuleThatFailsLosesNothing) {
  // The first two cases damage one file, once on the moving side and once on the side being
  // replaced, and expect no change at all. The last damages nothing and expects the move to go
  // through.
  struct Case {
    const char* what;
    const char* damaged;  // a file of one of the modules
    zvktest::Damage damage;
    bool moves;
  } const cases[] = {
      {"a file of the moved module unreadable", "CZ0P03V0.XREF", zvktest::Damage::kMode000, false},
      {"a file of the replaced module read-only", "CZ0P04V0.LOG", zvktest::Damage::kMode444, false},
      {"all there", nullptr, zvktest::Damage::kMode444, true},
  };
  const std::vector<std::string> moving = {"awl", "BAK", "XREF", "LOG", "QXW2.OBJ"};
  // Overlaps with `moving` in awl and LOG, which get replaced. MFU and TQ1Y.OBJ have no
  // counterpart there and must be gone after a move, or they would pass for files of the moved
  // module.
  const std::vector<std::string> there = {"awl", "LOG", "MFU", "TQ1Y.OBJ"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (GetProject().GetModuleCount() > 0) DeleteModule(GetProject().GetModule(0));
    ModuleEntry* e = New(kKindProgram, 3, 0, kLangStl, "moved");
    ModuleEntry* other = New(kKindProgram, 4, 0, kLangStl, "other");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(other, nullptr);
    for (const std::string& ext : moving) Spit(F("CZ0P03V0." + ext), "moved " + ext);
    for (const std::string& ext : there) Spit(F("CZ0P04V0." + ext), "other " + ext);
    // Set 50 hours back, so that a file given a fresh time by the move would be noticed.
    std::filesystem::last_write_time(F("CZ0P03V0.awl"), std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
    // Read back instead of reusing the value just set, because a file system may store times more
    // coarsely than the clock gives them.
    const auto time = std::filesystem::last_write_time(F("CZ0P03V0.awl"));
    // Held in an optional so that the damage can be ended in the middle of the pass, before the
    // files are read.
    std::optional<zvktest::FileDamage> d;
    if (c.damaged) {
      d.emplace(c.damage, F(c.damaged));
      // A reason here means the damage could not be done, and the case would prove nothing. The
      // skip leaves the whole test, including the cases still to come.
      if (!d->Why().empty()) GTEST_SKIP() << d->Why();
    }
    boxes.clear();
    // The choice names the module that already has number 4, which permits the move to take its
    // place.
    dlg.choice = ModuleChoice{kKindProgram, 4, 0, "moved", other};
    EXPECT_EQ(ShowModuleProperties(e, dlg), c.moves);
    // Must come before the contents are compared: a file at mode 000 would not open for the check
    // either.
    d.reset();
    if (!c.moves) {
      ASSERT_EQ(boxes.size(), 1u) << Boxes();
      EXPECT_NE(boxes[0].find(F(c.damaged)), std::string::npos) << Boxes();
      EXPECT_NE(boxes[0].find("None of the"), std::string::npos) << Boxes();
      ASSERT_EQ(GetProject().GetModuleCount(), 2);
      for (const std::string& ext : moving) EXPECT_EQ(Slurp(F("CZ0P03V0." + ext)), "moved " + ext) << ext;
      for (const std::string& ext : there) EXPECT_EQ(Slurp(F("CZ0P04V0." + ext)), "other " + ext) << ext;
      // The other module was added second, so it is SRC_1, and its line has to stay as it was.
      EXPECT_EQ(SavedModule(1), "CZ0P04V0.awl,1,other");
      continue;
    }
    EXPECT_TRUE(boxes.empty()) << Boxes();
    ASSERT_EQ(GetProject().GetModuleCount(), 1);
    EXPECT_EQ(GetProject().GetModule(0)->comment, "moved");
    for (const std::string& ext : moving) {
      EXPECT_EQ(Slurp(F("CZ0P04V0." + ext)), "moved " + ext) << ext;
      EXPECT_FALSE(Has("CZ0P03V0." + ext)) << ext;
    }
    // The other module's description and object were not replaced: they were its own.
    EXPECT_FALSE(Has("CZ0P04V0.MFU"));
    EXPECT_FALSE(Has("CZ0P04V0.TQ1Y.OBJ"));
    // The same time as before the move, now under the new name.
    EXPECT_EQ(std::filesystem::last_write_time(F("CZ0P04V0.awl")), time);
    EXPECT_EQ(SavedModule(0), "CZ0P04V0.awl,1,moved");
    EXPECT_EQ(SavedModule(1), "none");
  }
}

TEST_F(ModuleCommandsTest, PropertiesInformationText) {
  ModuleEntry* e = New(kKindProgram, 2, 1, kLangStl, "c");
  ASSERT_NE(e, nullptr);
  Spit(F("CZ0P02V1.awl"), "12345");
  ModuleInfo mi = GetModuleInfo(*e);
  // `rfind` with position 0 finds a match at the start alone, so this tests a prefix. The text is
  // compared up to the date label, since the date itself differs from run to run.
  EXPECT_EQ(mi.text.rfind("File: \t\t" + F("CZ0P02V1.awl") + "\r\nSize: \t\t5 bytes\r\nDate: \t\t", 0), 0u) << mi.text;
  EXPECT_EQ(mi.languageLine, "Language: \tStatement List");
  // The program has no object file yet, so the line ends right after its tab.
  EXPECT_NE(mi.text.find("Last Compiled: \t\r\n"), std::string::npos);
  // An imported module without an object for the project's type.
  dlg.choice = ModuleChoice{kKindCfm, 9, 1, "imp", nullptr};
  // The length 8 is given because the literal holds zero bytes and would otherwise end at the
  // first of them. With the 120 zeros the file has 128 bytes.
  Spit(lib + "/Y.OBJ", std::string("\xeb\x7e\x00\x00\x26\x00\x02\x00", 8) + std::string(120, '\0'));
  ModuleEntry* imp = ImportModule(lib + "/Y.OBJ", kLangImported, dlg);
  ASSERT_NE(imp, nullptr);
  mi = GetModuleInfo(*imp);
  EXPECT_EQ(mi.languageLine, "Language: \tSTL (compiled)");
  EXPECT_NE(mi.text.find("Version: \t2.26"), std::string::npos) << mi.text;
  // The object came in while the project had its first type. After this change none fits, so the
  // language is left blank and the text asks for a new import.
  GetProject().WriteString("PROJECT", "TARGET", "TQ2Y");
  mi = GetModuleInfo(*imp);
  EXPECT_EQ(mi.languageLine, "Language:\t");
  EXPECT_NE(mi.text.find("Please import this module for the current controller type"), std::string::npos);
}

TEST_F(ModuleCommandsTest, CommentOnlyChangeKeepsFiles) {
  ModuleEntry* e = New(kKindProgram, 2, 1, kLangStl, "c");
  ASSERT_NE(e, nullptr);
  // Kind, number and version stay the same, so no file has to move and just the comment differs.
  dlg.choice = ModuleChoice{kKindProgram, 2, 1, "changed", nullptr};
  hints.clear();
  ASSERT_TRUE(ShowModuleProperties(e, dlg));
  // This module has no LOG file, so the dialog receives a null log.
  EXPECT_EQ(dlg.logText, "<none>");
  EXPECT_EQ(e->comment, "changed");
  EXPECT_TRUE(Has("CZ0P02V1.awl"));
  // The views get the same pair as for a renumbering, hint 3 and then hint 2, with the same file
  // name in both.
  EXPECT_EQ(hints, (std::vector<std::string>{"3:CZ0P02V1.awl", "2:CZ0P02V1.awl"}));
  EXPECT_EQ(SavedModule(0), "CZ0P02V1.awl,1,changed");
}

}  // namespace
}  // namespace core::testing
