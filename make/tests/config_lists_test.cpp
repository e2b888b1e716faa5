// The lists behind the configuration windows: loading with its reports, add, edit, delete,
// copy and paste of IO entries, and the driver list's add rules, sorting and rewriting.
#include "make/config_lists.h"

#include <cstring>
#include <deque>
#include <functional>
#include <optional>

#include "make_fixture.h"
#include "read_only_folder.h"

namespace maketest {
namespace {

// The entry dialog as a script: each opening takes the next step (false: Cancel).
struct ScriptedEditor : make::IOEntryEditor {
  std::deque<std::function<bool(make::IOConfigEntry&, make::IOFocusField)>> steps;
  std::vector<make::IOFocusField> focuses;
  bool Edit(make::IOConfigEntry& e, make::IOFocusField focus) override {
    focuses.push_back(focus);
    if (steps.empty()) return false;
    auto step = steps.front();
    steps.pop_front();
    return step(e, focus);
  }
};

auto Set(int sw, int iw, int ow) {
  return [=](make::IOConfigEntry& e, make::IOFocusField) {
    e.module = "QXW.IOD";
    e.def = core::FindIOModuleDefinition("QXW.IOD");
    e.sw = sw;
    e.iw = iw;
    e.ow = ow;
    return true;
  };
}
auto Cancel() {
  return [](make::IOConfigEntry&, make::IOFocusField) { return false; };
}

class ConfigListTest : public MakeTest {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    if (HasFatalFailure()) return;
    core::App().messageBox = [this](std::string_view text, unsigned) {
      boxes.emplace_back(text);
      if (answers.empty()) return static_cast<int>(core::kIdOk);
      int a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  std::vector<std::string> Stored() { return make::ReadIOEntryValues(Project()); }
  std::vector<std::string> boxes;
  std::deque<int> answers;
};

TEST_F(ConfigListTest, LoadingReportsDropsAndMends) {
  // IO_0 is the new project's QXW.IOD,0,0,0.
  Project().WriteString("QXW_IO", "IO_1", "BROKEN");
  Project().WriteString("QXW_IO", "IO_2", "GONE.IOD,0,0,0");
  Project().WriteString("QXW_IO", "IO_3", "QXW.IOD,0,5,5");  // the address of IO_0
  Project().WriteString("QXW_IO", "IO_4", "QXW.IOD,2,0,9");

  {  // Cancel at the invalid entry: the window closes, the file stays.
    const auto before = Stored();
    answers = {core::kIdCancel};
    make::IOConfigList list(Project());
    ScriptedEditor ed;
    EXPECT_FALSE(list.Load(ed));
    EXPECT_EQ(Stored(), before);
  }
  {  // Cancel at "will be deleted!": the same.
    const auto before = Stored();
    boxes.clear();
    answers = {core::kIdOk, core::kIdOk, core::kIdOk, core::kIdCancel};
    make::IOConfigList list(Project());
    ScriptedEditor ed;
    EXPECT_FALSE(list.Load(ed));
    EXPECT_EQ(Stored(), before);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[3], "Module  'QXW.IOD,0,5,5'  will be deleted!");
  }
  boxes.clear();
  const std::string file = Project().GetFileName();
  const std::string before = Slurp(file);
  make::IOConfigList list(Project());
  ScriptedEditor ed;
  ed.steps = {Set(1, 5, 5), Cancel()};  // IO_3 mended; IO_4 dropped with consent
  // OK to every box; the mended list replaces the section only after a Yes, which keeps the file
  // with the invalid line.
  answers = {core::kIdOk, core::kIdOk, core::kIdOk, core::kIdOk, core::kIdOk, core::kIdYes};
  ASSERT_TRUE(list.Load(ed));
  EXPECT_EQ(ed.focuses, (std::vector<make::IOFocusField>{make::kFocusSwitch, make::kFocusIW}));
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[0], "'" + file +
                          "' [QXW_IO] IO_1\n\nSkipping 'BROKEN'\n\nInvalid format of IO entry.\n\nThe line is not shown. It "
                          "stays in the file until you agree to replace the section.");
  // The unknown module with the line that names it and why it is unknown.
  EXPECT_EQ(boxes[1].rfind("'GONE.IOD'\n\nUnknown IO Module.\n\n'" + file + "' [QXW_IO] IO_", 0), 0u) << boxes[1];
  EXPECT_NE(boxes[1].find("=GONE.IOD,"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find("\nNo IO module definition of that name is installed in " + runtime + "."),
            std::string::npos)
      << boxes[1];
  EXPECT_EQ(std::vector<std::string>(boxes.begin() + 2, boxes.begin() + 5),
            (std::vector<std::string>{
                "'QXW.IOD,0,0,0'\n\nIO address collision.\nSelect another switch position.",
                "'QXW.IOD,0,0,0'\n\nZVK IW collision.",
                "Module  'QXW.IOD,2,0,9'  will be deleted!",
            }));
  EXPECT_EQ(boxes[5], "'" + file +
                          "'\n\nThe section [QXW_IO] was not read whole. Replace it with the list shown?\n\nThe file as it "
                          "is now is kept as '" +
                          file + ".kept'.");
  EXPECT_EQ(Slurp(file + ".kept"), before);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"QXW.IOD,0,0,0", "GONE.IOD,0,0,0", "QXW.IOD,1,5,5"}));
}

// A line of the section that is no entry is said with its file and line and held: the next
// change asks before the section is written without it; No writes nothing, Yes keeps the file.
// Only the section is held: the project's other writes go on.
TEST_F(ConfigListTest, AnInvalidLineHoldsTheSectionUntilTheUserAgrees) {
  Project().WriteString("QXW_IO", "IO_1", "this is not an io line");
  const std::string file = Project().GetFileName();
  make::IOConfigList list(Project());
  ScriptedEditor ed;
  ASSERT_TRUE(list.Load(ed));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("'" + file + "' [QXW_IO] IO_1"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("Skipping 'this is not an io line'"), std::string::npos) << boxes[0];
  EXPECT_EQ(list.Entries().size(), 1u);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"QXW.IOD,0,0,0", "this is not an io line"}))
      << "reading writes nothing";
  EXPECT_TRUE(Project().WriteString("PROJECT", "COMMENT", "other writes go on"));

  boxes.clear();
  answers = {core::kIdNo};
  ed.steps = {Set(1, 4, 4)};
  EXPECT_EQ(list.Add(ed, -1), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The section [QXW_IO] was not read whole. Replace it with the list shown?"), std::string::npos)
      << boxes[0];
  EXPECT_TRUE(list.HasUnsavedChanges());
  EXPECT_EQ(Stored(), (std::vector<std::string>{"QXW.IOD,0,0,0", "this is not an io line"}));
  EXPECT_FALSE(std::filesystem::exists(file + ".kept"));

  const std::string before = Slurp(file);
  boxes.clear();
  answers = {core::kIdYes};
  EXPECT_TRUE(list.SaveChanges());
  EXPECT_EQ(Stored(), (std::vector<std::string>{"QXW.IOD,0,0,0", "QXW.IOD,1,4,4"}));
  EXPECT_EQ(Slurp(file + ".kept"), before);
  // Asked once: the next change writes at once.
  boxes.clear();
  EXPECT_EQ(list.Delete({1}), 0);
  EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"QXW.IOD,0,0,0"}));
}

// Driver keys with a gap: the list and the make keep what stands behind it and say so once.
TEST_F(ConfigListTest, DriverKeysWithAGapAreKeptAndSaid) {
  Spit(runtime + "/ASI.DMK", "[DRIVER]\nDRIVERNO=4\nNAME_GB=Bus\n");
  Spit(runtime + "/NET.DMK", "[DRIVER]\nDRIVERNO=5\nNAME_GB=Net\n");
  Spit(runtime + "/LAST.DMK", "[DRIVER]\nDRIVERNO=7\nNAME_GB=Last\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  Project().WriteString("QXW_DRV", "DRV_0", "ASI");
  Project().WriteString("QXW_DRV", "DRV_1", "NET");
  Project().WriteString("QXW_DRV", "DRV_3", "LAST");
  const std::string note = "The driver list [QXW_DRV] has no DRV_2; the drivers stored behind the gap are kept: LAST (DRV_3)";
  EXPECT_EQ(make::DriverListGapNote(Project()), note);

  make::DriverConfigList list(Project());
  list.Load();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + Project().GetFileName() + "'\n\n" + note +
                          ".\nThe next change of the list stores them without the gap.");
  EXPECT_EQ(list.Entries().size(), 3u);
  // The make reads the same list and says it once in its lines.
  Make();
  const std::string t = Transcript();
  EXPECT_NE(t.find(note + "\r\ninclude driver: ASI\r\ninclude driver: NET\r\ninclude driver: LAST\r\n"),
            std::string::npos)
      << t;
  EXPECT_EQ(t.find(note), t.rfind(note)) << t;
  int asi = -1;
  for (std::size_t i = 0; i < list.Entries().size(); ++i)
    if (list.Entries()[i].name == "ASI") asi = static_cast<int>(i);
  list.Delete({asi});
  auto stored = make::ReadProjectDrivers(Project());
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"LAST", "NET"}));
  EXPECT_EQ(make::DriverListGapNote(Project()), "");
}

TEST_F(ConfigListTest, AddEditDeleteCopyAndPaste) {
  make::IOConfigList list(Project());
  ScriptedEditor ed;
  ASSERT_TRUE(list.Load(ed));
  // Add before the first entry; a collision opens the dialog again on the collision's field.
  ed.steps = {Set(0, 1, 1), Set(1, 1, 1)};
  EXPECT_EQ(list.Add(ed, 0), 0);
  EXPECT_EQ(ed.focuses, (std::vector<make::IOFocusField>{make::kFocusNone, make::kFocusSwitch}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"QXW.IOD,1,1,1", "QXW.IOD,0,0,0"}));
  // Cancel after a collision: the list and the file keep what they had.
  ed.steps = {Set(1, 0, 2), Cancel()};
  EXPECT_FALSE(list.Edit(1, ed));
  EXPECT_EQ(make::FormatIOEntry(list.Entries()[1]), "QXW.IOD,0,0,0");
  ed.steps = {Set(2, 2, 2)};
  EXPECT_TRUE(list.Edit(1, ed));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"QXW.IOD,1,1,1", "QXW.IOD,2,2,2"}));

  const std::string copied = list.Copy({1, 0});
  EXPECT_EQ(copied, "QXW.IOD,1,1,1\r\nQXW.IOD,2,2,2\r\n");
  EXPECT_TRUE(list.CanPaste(copied));
  EXPECT_FALSE(list.CanPaste("other text"));
  EXPECT_FALSE(list.CanPaste(copied)) << "a different clipboard empties the copy buffer";

  // Paste before the first entry: a colliding line opens the dialog, an unknown module goes in
  // unchanged, and Cancel at a collision ends the paste.
  make::IOConfigList withUnknown(Project());
  Project().WriteString("QXW_IO", "IO_1", "GONE.IOD,7,7,7");
  Project().WriteString("QXW_IO", "IO_2", "QXW.IOD,2,2,2");
  ASSERT_TRUE(withUnknown.Load(ed));
  const std::string buffer = withUnknown.Copy({0, 1, 2});
  ASSERT_TRUE(withUnknown.CanPaste(buffer));
  boxes.clear();
  ed.steps = {Set(3, 20, 20), Cancel()};
  EXPECT_EQ(withUnknown.Paste(ed, 0), 2);
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "'QXW.IOD,1,1,1'\n\nIO address collision.\nSelect another switch position.",
                       "'GONE.IOD'\n\nUnknown IO Module.\n\nNo IO module definition of that name is installed in " +
                           runtime + ".",
                       "'QXW.IOD,2,2,2'\n\nIO address collision.\nSelect another switch position.",
                   }));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"QXW.IOD,3,20,20", "GONE.IOD,7,7,7", "QXW.IOD,1,1,1", "GONE.IOD,7,7,7",
                                                "QXW.IOD,2,2,2"}));

  EXPECT_EQ(withUnknown.Delete({4, 3}), 2) << "past the end: the one before";
  EXPECT_EQ(withUnknown.Delete({0}), 0);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"GONE.IOD,7,7,7", "QXW.IOD,1,1,1"}));
}

struct ScriptedDriverDialogs : make::DriverDialogs {
  const char* choose = nullptr;
  bool optionsOk = true;
  std::vector<std::string> opened;
  const core::DriverScript* Select() override { return choose ? core::FindDriverScript(choose) : nullptr; }
  bool Options(const std::string& d) override {
    opened.push_back("options " + d);
    return optionsOk;
  }
  void Settings(const make::DriverListEntry& e) override { opened.push_back("settings " + e.name); }
};

TEST_F(ConfigListTest, DriverListAddSortAndDelete) {
  Spit(runtime + "/NET.DMK", "[DRIVER]\nDRIVERNO=26\nNAME_GB=Network\n[EDIT]\nCTRL_0=PORT \"5\" $DEC[0..10]\n");
  Spit(runtime + "/NET2.DMK", "[DRIVER]\nDRIVERNO=26\nNAME_GB=Another network\n");
  Spit(runtime + "/ASI.DMK", "[DRIVER]\nDRIVERNO=4\nNAME_GB=Bus\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  Project().WriteString("QXW_DRV", "DRV_0", "GONE");
  make::DriverConfigList list(Project());
  list.Load();
  EXPECT_EQ(boxes, std::vector<std::string>{"'GONE'\n\nUnknown Driver.\n\n'" + Project().GetFileName() +
                                            "' [QXW_DRV] DRV_0=GONE\nNo driver script " + runtime +
                                            "/GONE.dmk is installed."});
  ScriptedDriverDialogs dlg;
  EXPECT_EQ(list.Add(dlg), -1) << "Cancel in the select dialog";
  dlg.choose = "NET";
  dlg.optionsOk = false;
  EXPECT_EQ(list.Add(dlg), -1) << "Cancel in the options of a driver being added";
  EXPECT_EQ(make::ReadProjectDrivers(Project()), std::vector<std::string>{"GONE"});
  dlg.optionsOk = true;
  EXPECT_EQ(list.Add(dlg), 1);
  dlg.choose = "NET2";
  boxes.clear();
  EXPECT_EQ(list.Add(dlg), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"'NET2'\n\nDriver with same number already exists."});
  dlg.choose = "ASI";
  EXPECT_EQ(list.Add(dlg), 0) << "no options: no dialog; sorted by name";
  EXPECT_EQ(dlg.opened, (std::vector<std::string>{"options NET", "options NET"}));
  EXPECT_EQ(make::ReadProjectDrivers(Project()), (std::vector<std::string>{"ASI", "GONE", "NET"}));
  list.Properties(1, dlg);
  EXPECT_EQ(dlg.opened.back(), "settings GONE");

  list.SortBy(make::kDrvDescription);  // "< unknown >", Bus, Network
  list.SortBy(make::kDrvDescription);  // the other way
  EXPECT_FALSE(make::DriverConfigList::SortAscending());
  EXPECT_EQ(list.Entries().front().name, "NET");
  EXPECT_EQ(list.Delete({0}), 0);
  EXPECT_EQ(make::ReadProjectDrivers(Project()), (std::vector<std::string>{"ASI", "GONE"}))
      << "the remaining drivers in the shown order";
  list.SortBy(make::kDrvName);
}

TEST_F(ConfigListTest, DriverOptionsOkRefusesTheFirstBadValue) {
  Spit(runtime + "/NET.DMK",
       "[DRIVER]\nDRIVERNO=26\n[EDIT]\nCTRL_0=PORT \"5\" $DEC[0..10;20]\n"
       "CTRL_1=MASK \"0\" $HEX[0..FF]\nCTRL_2=ON \"J\" $YESNO\nCTRL_3=NOTE \"\" $STATIC\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  Project().WriteString("QXW_DRV_NET", "MASK", "1F");
  make::DriverOptionsForm form(Project(), "NET");
  ASSERT_EQ(form.Options().size(), 4u);
  EXPECT_EQ(form.Options()[1].value, "1F");
  EXPECT_EQ(form.Ok({"15", "100", "N", ""}), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a decimal number in the range of [0..10;20]."});
  EXPECT_EQ(form.Options()[0].value, "");
  EXPECT_EQ(Project().GetString("QXW_DRV_NET", "PORT"), "") << "nothing written";
  EXPECT_EQ(form.Ok({"20", "100", "N", ""}), 1);
  EXPECT_EQ(form.Ok({"20", "ff", "", ""}), -1);
  EXPECT_EQ(
      plat::GetProfileSection(Project().GetFileName(), "QXW_DRV_NET"),
      (std::vector<std::pair<std::string, std::string>>{{"PORT", "20"}, {"MASK", "ff"}, {"ON", "N"}, {"NOTE", ""}}));
  form.Defaults();
  EXPECT_EQ(form.Options()[1].value, "0");
}

// A project file that does not take a change of the lists says so, naming the file and the
// system's reason, and stays as it was byte for byte; the list keeps the change as unsaved until
// a write the file takes. The options dialog stays open with what was typed.
TEST_F(ConfigListTest, AChangeTheProjectFileDoesNotTakeIsSaidAndStaysUnsaved) {
  Spit(runtime + "/NET.DMK", "[DRIVER]\nDRIVERNO=26\n[EDIT]\nCTRL_0=PORT \"5\" $DEC[0..10]\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  Project().WriteString("QXW_DRV", "DRV_0", "NET");
  ScriptedEditor ed;
  ScriptedDriverDialogs dlg;
  make::IOConfigList io(Project());
  ASSERT_TRUE(io.Load(ed));
  make::DriverConfigList drivers(Project());
  drivers.Load();
  make::DriverOptionsForm form(Project(), "NET");
  const struct {
    const char* what;
    std::function<bool()> change;  // true when the change went as far as the write
    std::function<bool()> unsaved;
  } kCases[] = {
      {"IO entry added", [&] { ed.steps = {Set(1, 1, 1)}; return io.Add(ed, -1) == 1; },
       [&] { return io.HasUnsavedChanges(); }},
      {"IO entry edited", [&] { ed.steps = {Set(2, 2, 2)}; return io.Edit(0, ed); },
       [&] { return io.HasUnsavedChanges(); }},
      {"IO entry deleted", [&] { return io.Delete({0}) >= 0; }, [&] { return io.HasUnsavedChanges(); }},
      {"driver deleted", [&] { return drivers.Delete({0}) == -1; }, [&] { return drivers.HasUnsavedChanges(); }},
      {"driver options", [&] { return form.Ok({"7"}) == make::DriverOptionsForm::kKeepOpen; },
       [&] { return form.Options()[0].value == "7"; }},
  };
  const std::string before = Slurp(Project().GetFileName());
  std::optional<zvktest::ReadOnlyFolder> ro(std::in_place, folder);
  if (!ro->Ok()) GTEST_SKIP() << "root outside a mount namespace of its own: no folder refuses its writes";
  const std::string box = "'" + Project().GetFileName() + "'\n\nThe file could not be written: " +
                          std::strerror(ro->Err()) + ".\nIt is left as it was.";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    EXPECT_TRUE(c.change());
    EXPECT_EQ(boxes, std::vector<std::string>{box});
    EXPECT_TRUE(c.unsaved());
    EXPECT_EQ(Slurp(Project().GetFileName()), before);
  }
  // Written again while the file still refuses: said again; once it takes them, they are saved.
  boxes.clear();
  EXPECT_FALSE(io.SaveChanges());
  EXPECT_EQ(boxes, std::vector<std::string>{box});
  ro.reset();
  boxes.clear();
  EXPECT_TRUE(io.SaveChanges());
  EXPECT_TRUE(drivers.SaveChanges());
  EXPECT_EQ(form.Ok({"7"}), -1);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_FALSE(io.HasUnsavedChanges());
  EXPECT_FALSE(drivers.HasUnsavedChanges());
  EXPECT_EQ(make::ReadIOEntryValues(Project()), std::vector<std::string>{"QXW.IOD,1,1,1"});
  EXPECT_TRUE(make::ReadProjectDrivers(Project()).empty());
  EXPECT_EQ(Project().GetString("QXW_DRV_NET", "PORT"), "7");
}

TEST_F(ConfigListTest, StringsDriverOptionsOfferOpenStringsDocumentsFirst) {
  Spit(runtime + "/STRINGS.DMK", "[DRIVER]\nDRIVERNO=30\n[EDIT]\nCTRL_0=COUNT \"0\" $DEC[0..100]\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  std::vector<std::string> calls;
  bool saveAnswer = false;
  core::App().saveStringsDocuments = [&] {
    calls.push_back("save");
    return saveAnswer;
  };
  core::App().closeStringsDocuments = [&] { calls.push_back("close"); };
  make::DriverOptionsForm form(Project(), "strings");
  ASSERT_EQ(form.Options().size(), 1u);
  // Refused: the dialog stays open and nothing is written.
  EXPECT_EQ(form.Ok({"12"}), make::DriverOptionsForm::kKeepOpen);
  EXPECT_EQ(calls, std::vector<std::string>{"save"});
  EXPECT_EQ(Project().GetString("QXW_DRV_strings", "COUNT"), "");
  saveAnswer = true;
  EXPECT_EQ(form.Ok({"12"}), -1);
  EXPECT_EQ(calls, (std::vector<std::string>{"save", "save", "close"}));
  EXPECT_EQ(Project().GetString("QXW_DRV_strings", "COUNT"), "12");
  // Other drivers do not touch the strings documents.
  make::DriverOptionsForm other(Project(), "NET");
  other.Ok({});
  EXPECT_EQ(calls.size(), 3u);
  core::App().saveStringsDocuments = {};
  core::App().closeStringsDocuments = {};
}

}  // namespace
}  // namespace maketest

namespace maketest {
namespace {

// An entry whose definition is installed but could not be read at the project's open: the box
// of the list names the line and why the definition was not read.
TEST_F(ConfigListTest, AnEntryWhoseDefinitionWasNotReadSaysWhy) {
  const std::string cut = runtime + "/CUT.IOD";
  Spit(cut, ";$NE Cut module\r\n;$EA 2 2 16 16 $300\r\n;$CE\r\nINPUTMOVEWORDIO <addr> <e");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0], "'" + cut + "'\n\nInvalid IOD file format.\n\nIt ends inside a line: it may have been cut short.");
  Project().WriteString("QXW_IO", "IO_1", "CUT.IOD,1,1,1");
  boxes.clear();
  make::IOConfigList list(Project());
  ScriptedEditor ed;
  ASSERT_TRUE(list.Load(ed));
  EXPECT_EQ(boxes, std::vector<std::string>{"'CUT.IOD'\n\nUnknown IO Module.\n\n'" + Project().GetFileName() +
                                            "' [QXW_IO] IO_1=CUT.IOD,1,1,1\nIts definition could not be read: " + cut +
                                            ": it ends inside a line: it may have been cut short."});
  EXPECT_EQ(list.Entries().size(), 2u) << "the entry stays in the list";
}

}  // namespace
}  // namespace maketest
