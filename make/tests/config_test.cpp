// The models of the driver and IO configuration: stored forms, gaps, option checks, collisions.
#include "make/drvcfg.h"
#include "make/iocfg.h"
#include "make_fixture.h"

namespace maketest {
namespace {

// Parsing normalises what is stored: blanks after the commas are accepted and dropped, so
// "QXW.IOD,0, 4,  8" goes back out as "QXW.IOD,0,4,8", and a negative number passes unchanged. A
// line with fewer than three numbers gives no entry at all. The fixture is needed because parsing
// also looks up the installed definition.
TEST_F(MakeTest, IOEntryParseAndFormat) {
  struct Case {
    const char* text;
    bool ok;
    int sw, iw, ow;
    const char* stored;
  };
  const Case cases[] = {
      {"QXW.IOD,0, 4,  8", true, 0, 4, 8, "QXW.IOD,0,4,8"},
      {"QXW.IOD,3,-1,2", true, 3, -1, 2, "QXW.IOD,3,-1,2"},
      {"QXW.IOD", false, 0, 0, 0, ""},
      {"QXW.IOD,1,2", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = make::ParseIOEntry(c.text);
    ASSERT_EQ(e.has_value(), c.ok);
    // A refused line has no entry behind the optional, so the field checks below must not run for
    // it.
    if (!e) continue;
    EXPECT_EQ(e->sw, c.sw);
    EXPECT_EQ(e->iw, c.iw);
    EXPECT_EQ(e->ow, c.ow);
    EXPECT_EQ(make::FormatIOEntry(*e), c.stored);
    EXPECT_NE(e->def, nullptr) << "the installed definition is found";
  }
  // An unknown module is no parse failure: the entry exists and only its definition is null. Code
  // that uses an entry has to test both separately.
  EXPECT_EQ(make::ParseIOEntry("NONE.IOD,0,0,0")->def, nullptr);
}

// The new project already holds IO_0, so writing IO_3 leaves IO_1 and IO_2 missing. Reading must
// go past the gap and give both values in key order; writing numbers them from 0 again, which
// moves the second module to IO_1.
TEST_F(MakeTest, IOEntriesBehindAGapSurviveTheNextWrite) {
  Project().WriteString("QXW_IO", "IO_3", "QXW.IOD,1,8,8");
  const std::vector<std::string> values = make::ReadIOEntryValues(Project());
  ASSERT_EQ(values, (std::vector<std::string>{"QXW.IOD,0,0,0", "QXW.IOD,1,8,8"}));
  std::vector<make::IOConfigEntry> entries;
  for (const auto& v : values) entries.push_back(*make::ParseIOEntry(v));
  make::WriteIOEntries(Project(), entries);
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_1"), "QXW.IOD,1,8,8");
  // The old key has to go with the rewrite, or the next read would find the same module under IO_1
  // and again under IO_3.
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_3"), "");
}

// One entry stands in the list at position 0, IW 0 and OW 0, and each case is checked against it.
// IW and OW are word numbers while the sizes are in bytes, so IW n starts at byte 2n: with 4
// bytes, IW 1 overlaps the listed entry and IW 2 is the first free one.
TEST_F(MakeTest, IOCollisions) {
  core::IOModuleDef four;  // 4 IW bytes, 2 OW bytes, 16 input addresses
  four.name = "FOUR.IOD";
  four.iwSize = 4;
  four.owSize = 2;
  four.inputs = 16;
  // Base addresses by switch position. With 16 inputs, position 0 takes $300-$30F, so position 1
  // starts inside that block and position 2 right behind it.
  four.switchTable[0] = 0x300;
  four.switchTable[1] = 0x308;
  four.switchTable[2] = 0x310;
  four.switchCount = 3;
  // Without inputs this module takes no address range, so it may share position 0 with the listed
  // entry. Its OW 1 starts at byte 2, just behind the two bytes of OW 0.
  core::IOModuleDef loose = four;
  loose.iwSize = -1;
  loose.inputs = 0;
  // Entries keep a pointer to the definition, so the definitions above must outlive the list and
  // the cases. A null definition stands for an unknown module, whose sizes and addresses are not
  // known and which therefore collides with nothing, even at 0,0,0.
  auto entry = [](const core::IOModuleDef* d, int sw, int iw, int ow) {
    return make::IOConfigEntry{d ? d->name : "X.IOD", sw, iw, ow, d};
  };
  const std::vector<make::IOConfigEntry> list = {entry(&four, 0, 0, 0)};
  struct Case {
    make::IOConfigEntry e;
    make::IOFocusField focus;  // none: no collision
  };
  const Case cases[] = {
      {entry(&four, 1, 10, 10), make::kFocusSwitch},  // $308-$317 meets $300-$30F
      {entry(&four, 2, 1, 10), make::kFocusIW},        // bytes 2-5 meet 0-3
      {entry(&four, 2, 2, 10), make::kFocusNone},
      {entry(&four, 2, 2, 0), make::kFocusOW},
      {entry(&loose, 0, 0, 1), make::kFocusNone},  // IW bytes -1 never collide
      {entry(nullptr, 0, 0, 0), make::kFocusNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(make::FormatIOEntry(c.e));
    auto hit = make::FindIOCollision(c.e, list);
    ASSERT_EQ(hit.has_value(), c.focus != make::kFocusNone);
    if (!hit) continue;
    EXPECT_EQ(hit->focus, c.focus);
    EXPECT_EQ(hit->index, 0);
    // The 18 characters are the quoted entry and two line breaks. The message names the entry
    // already in the list, not the one being checked.
    EXPECT_EQ(hit->message.substr(0, 18), "'FOUR.IOD,0,0,0'\n\n");
  }
  // The third argument is the index to leave out. An entry being edited still stands in the list
  // and would otherwise meet its own addresses.
  EXPECT_FALSE(make::FindIOCollision(list[0], list, 0)) << "an entry does not collide with itself";
}

// Definitions of the entry dialog's cases: switch positions 1, 3 and 5, 4 IW and 3 OW bytes.
struct EntryDefs {
  core::IOModuleDef odd, loose, plain;
  EntryDefs() {
    odd.name = "ODD.IOD";
    odd.iwSize = 4;
    odd.owSize = 3;
    // Fills slots 1, 3 and 5 with $308, $318 and $328. The slots left out are no valid positions,
    // which gives the "1, 3, 5" of the refusal text.
    for (std::size_t p : {1u, 3u, 5u}) odd.switchTable[p] = 0x300 + 8 * static_cast<std::uint32_t>(p);
    // Counts the filled slots and is not the highest position: it is 3 although position 5 is in
    // use.
    odd.switchCount = 3;
    loose = odd;  // IW bytes -1: any word 0-255
    loose.iwSize = -1;
    plain.name = "PLAIN.IOD";  // no switch table, no IW or OW
    plain.iwSize = 0;
    plain.owSize = 0;
  }
};

// Several cases hold more than one bad field, and the expected focus shows which check comes
// first. Non-numbers are refused in the order IW, OW, switch; a wrong switch position comes before
// an IW out of range, and IW before OW.
TEST(IOEntryForm, OkChecksRefuseInTheirOrder) {
  const EntryDefs d;
  struct Case {
    const core::IOModuleDef* module;
    const char *sw, *iw, *ow;
    const char* message;  // nullptr: accepted
    make::IOFocusField focus;
  };
  // The upper limit leaves room for the whole module within words 0-255. Four IW bytes are two
  // words, so 254 is the last start; three OW bytes also need two words and get the same limit.
  // With IW bytes of -1 the limit is 255.
  const Case cases[] = {
      {&d.odd, "x", "x", "x", "Please enter an integer.", make::kFocusIW},
      {&d.odd, "x", "0", "", "Please enter an integer.", make::kFocusOW},
      {&d.odd, "1.5", "0", "0", "Please enter an integer.", make::kFocusSwitch},
      {nullptr, "1", "0", "0", "No Module Type selected!", make::kFocusModule},
      {&d.odd, "2", "999", "0", "Valid switch positions are:\n\n1, 3, 5", make::kFocusSwitch},
      {&d.odd, "256", "0", "0", "Valid switch positions are:\n\n1, 3, 5", make::kFocusSwitch},
      {&d.odd, "3", "255", "999", "Please enter an integer between 0 and 254.", make::kFocusIW},
      {&d.odd, "3", "-1", "0", "Please enter an integer between 0 and 254.", make::kFocusIW},
      {&d.odd, "3", "254", "255", "Please enter an integer between 0 and 254.", make::kFocusOW},
      {&d.odd, " 5 ", "254", "254", nullptr, make::kFocusNone},
      {&d.loose, "1", "255", "0", nullptr, make::kFocusNone},
      {&d.loose, "1", "256", "0", "Please enter an integer between 0 and 255.", make::kFocusIW},
      {&d.plain, "77", "-5", "999", nullptr, make::kFocusNone},  // nothing to check against
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sw) + "/" + c.iw + "/" + c.ow);
    make::IOEntryForm f;
    f.module = c.module;
    f.sw = c.sw;
    f.iw = c.iw;
    f.ow = c.ow;
    // Starts with values that no case uses, so even a partly written entry would show after a
    // refusal.
    make::IOConfigEntry e{"OLD.IOD", 9, 9, 9, nullptr};
    auto refusal = make::CheckIOEntryForm(f, e);
    if (c.message) {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->message, c.message);
      EXPECT_EQ(refusal->focus, c.focus);
      EXPECT_EQ(make::FormatIOEntry(e), "OLD.IOD,9,9,9") << "a refused form leaves the entry alone";
    } else {
      ASSERT_FALSE(refusal.has_value()) << refusal->message;
      EXPECT_EQ(e.def, c.module);
      // The switch text goes through atoi because " 5 " is accepted with its blanks and stored as
      // 5. The accepted IW and OW texts have no blanks and can be compared as typed. The module is
      // not null here, since the one case without a module is refused.
      EXPECT_EQ(make::FormatIOEntry(e), c.module->name + "," + std::to_string(std::atoi(c.sw)) + "," + c.iw + "," + c.ow);
    }
  }
}

// The switch field is enabled only when there is a choice of positions, IW and OW only when the
// module has such bytes. A switch text that is no valid position is replaced by the lowest valid
// one.
TEST(IOEntryForm, ModuleRuleEnablesFieldsAndMovesTheSwitch) {
  const EntryDefs d;
  core::IOModuleDef single = d.odd;  // one position only: the switch is fixed
  // The copied table must be emptied first, or positions 1, 3 and 5 would stay valid beside 4.
  single.switchTable = {};
  single.switchTable[4] = 0x320;
  single.switchCount = 1;
  struct Case {
    const core::IOModuleDef* module;
    const char* sw;
    const char* swAfter;
    bool swOn, iwOn, owOn;
  };
  // For ODD.IOD, "3" is valid and stays, while "4" and "abc" both become 1. The module with one
  // position forces 4 and locks the field. Without a switch table there is nothing to correct, so
  // "77" stays.
  const Case cases[] = {
      {&d.odd, "3", "3", true, true, true},     {&d.odd, "4", "1", true, true, true},
      {&d.odd, "abc", "1", true, true, true},   {&single, "0", "4", false, true, true},
      {&d.plain, "77", "77", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module->name + " " + c.sw);
    make::IOEntryForm f;
    f.module = c.module;
    f.sw = c.sw;
    make::ApplyIOModuleRule(f);
    EXPECT_EQ(f.sw, c.swAfter);
    EXPECT_EQ(f.swEnabled, c.swOn);
    EXPECT_EQ(f.iwEnabled, c.iwOn);
    EXPECT_EQ(f.owEnabled, c.owOn);
  }
}

// Without an entry the form starts on the first module with zeros. An entry with a known
// definition brings its own module and numbers. One with an unknown module falls back to the first
// module, where position 9 does not exist and becomes 0.
TEST_F(MakeTest, IOEntryFormOpensOnTheEntryOrTheFirstModule) {
  const make::IOEntryForm fresh = make::OpenIOEntryForm(nullptr);
  ASSERT_NE(fresh.module, nullptr);
  EXPECT_EQ(fresh.module->name, "QXW.IOD");
  EXPECT_EQ(fresh.iw + fresh.ow + fresh.sw, "000");
  EXPECT_TRUE(fresh.swEnabled) << "QXW.IOD has four switch positions";
  auto e = make::ParseIOEntry("QXW.IOD,2,5,6");
  const make::IOEntryForm edit = make::OpenIOEntryForm(&*e);
  EXPECT_EQ(edit.module, e->def);
  EXPECT_EQ(edit.sw + "/" + edit.iw + "/" + edit.ow, "2/5/6");
  auto unknown = make::ParseIOEntry("GONE.IOD,9,1,1");
  EXPECT_EQ(make::OpenIOEntryForm(&*unknown).sw, "0") << "the first module's lowest position";
}

TEST_F(MakeTest, IOConfigurationPrintout) {
  Spit(runtime + "/AAA.IOD", ";$NE Counter card\n;$EA 0 4 0 0\n");
  // Definitions are read when a project is opened, so a file put into the runtime folder
  // afterwards is seen only after closing and opening again.
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  Project().WriteString("QXW_IO", "IO_1", "AAA.IOD,0,7,3");
  Project().WriteString("QXW_IO", "IO_2", "GONE.IOD,9,1,2");
  Project().WriteString("QXW_IO", "IO_3", "BROKEN");
  // Numbers a module has no use for are printed blank: AAA.IOD,0,7,3 shows only its OW 3. For the
  // unknown module all three stored numbers appear, with its name in brackets. The invalid line is
  // reported in its place in the list, its message split at the line breaks.
  const std::vector<std::string> expected = {
      "IO Module                     Switch    IW        OW",
      "",
      "Digital IO module, 16 in, 16 o0         0         0",  // cut at column 30
      "Counter card                                      3",  // no switch table, no IW bytes
      "[ GONE.IOD ]                  9         1         2",
      "Skipping 'BROKEN'",
      "",
      "Invalid format of IO entry.",
  };
  EXPECT_EQ(make::IOConfigurationLines(Project()), expected);
}

// Covers three kinds of driver: one with options, one without an installed script and one whose
// script has no options.
TEST_F(MakeTest, DriverConfigurationPrintout) {
  Spit(runtime + "/NET.DMK", "[DRIVER]\nDRIVERNO=26\nUSESDRIVER=SERIAL\nNAME_GB=Network\n[EDIT]\n"
                             "CTRL_0=PORT \"5\" $DEC[0..10]\nCTRL_1=MODE \"A\" $IDV\nGB_0=Port\n");
  Spit(runtime + "/BARE.DMK", "[DRIVER]\nDRIVERNO=3\nNAME_GB=A driver with a long name for a column\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  Project().WriteString("QXW_DRV", "DRV_0", "NET");
  Project().WriteString("QXW_DRV", "DRV_1", "GONE");
  Project().WriteString("QXW_DRV", "DRV_2", "BARE");
  Project().WriteString("QXW_DRV_NET", "PORT", "7");
  Project().WriteString("QXW_DRV_GONE", "SPEED", "9600");
  // PORT shows the stored 7, not the script's default 5, and MODE prints "?" although the script
  // gives it the default "A". GONE has no script, so its number and uses stay blank and its
  // options are listed by the raw keys of its stored section. The description is the last column
  // and is not cut.
  const std::vector<std::string> expected = {
      "Name                Number    Uses      Description",
      "",
      "NET                 26        SERIAL    Network",
      "[ GONE ]                                < unknown >",
      "BARE                3         -         A driver with a long name for a column",
      "",
      "",
      "Options for 'NET'",
      "",
      "  Port:                                 7",
      "  :                                     ?",  // no label and no stored value
      "",
      "",
      "Options for 'GONE'",
      "",
      "  SPEED:                                9600",
      "",
      "",
      "Options for 'BARE'",
      "",
      "  <none>",
  };
  EXPECT_EQ(make::DriverConfigurationLines(Project()), expected);
}

TEST_F(MakeTest, TcpIpDriverBehindAGapIsFound) {
  Spit(runtime + "/NET.DMK", "[DRIVER]\nDRIVERNO=26\nNAME_GB=Network\n");
  Spit(runtime + "/SER.DMK", "[DRIVER]\nDRIVERNO=3\nNAME_GB=Serial\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  struct Case {
    std::vector<std::pair<const char*, const char*>> keys;
    bool tcpIp;
  };
  // The gaps differ: no DRV_0 at all, missing keys in the middle, and a key that is present but
  // empty. A driver without an installed script does not count as TCP/IP.
  const Case cases[] = {
      {{{"DRV_1", "NET"}}, true},
      {{{"DRV_0", "SER"}, {"DRV_4", "NET"}}, true},
      {{{"DRV_0", "SER"}, {"DRV_1", ""}, {"DRV_2", "NET"}}, true},
      {{{"DRV_0", "SER"}, {"DRV_2", "GONE"}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // Two nullopts remove the whole section. Otherwise NET under DRV_4 from the second case would
    // still be there and make the fourth case true.
    Project().WriteString("QXW_DRV", std::nullopt, std::nullopt);
    std::string trace;
    for (const auto& [k, v] : c.keys) {
      Project().WriteString("QXW_DRV", k, v);
      trace += std::string(k) + "=" + v + " ";
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(make::ProjectHasTcpIpDriver(Project()), c.tcpIp);
  }
}

TEST_F(MakeTest, DriverListAndOptions) {
  Spit(runtime + "/NET.DMK", "[DRIVER]\nDRIVERNO=26\nNAME_GB=Network\n[EDIT]\nCTRL_0=PORT \"5\" $DEC[0..10;20;30..40]\n"
                             "CTRL_1=MASK \"0\" $HEX[0..FF]\nCTRL_2=ON \"J\" $YESNO\nGB_0=Port\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  Project().WriteString("QXW_DRV", "DRV_0", "NET");
  Project().WriteString("QXW_DRV", "DRV_2", "GONE");
  EXPECT_EQ(make::ReadProjectDrivers(Project()), (std::vector<std::string>{"NET", "GONE"}));
  EXPECT_TRUE(make::ProjectHasTcpIpDriver(Project()));
  std::vector<make::DriverListEntry> list = {make::MakeDriverListEntry("NET"), make::MakeDriverListEntry("GONE")};
  EXPECT_TRUE(list[0].installed);
  EXPECT_EQ(list[1].description, "< unknown >");
  // Only NET holds number 26. The uninstalled GONE must not block a number.
  EXPECT_TRUE(make::DriverNumberTaken(list, 26));
  EXPECT_FALSE(make::DriverNumberTaken(list, 3));

  auto options = make::LoadProjectDriverOptions(Project(), "NET");
  ASSERT_EQ(options.size(), 3u);
  struct Case {
    int option;
    const char* value;
    bool ok;
  };
  // In "0..10;20;30..40" the 20 is a single allowed value, 35 lies in the last range and 15 falls
  // between them. Hex digits may be lower case: "1a" is 26 and fits, "100" is 256 and exceeds FF.
  const Case cases[] = {{0, "5", true},  {0, "20", true},  {0, "35", true}, {0, "15", false},
                        {0, "x", false}, {1, "1a", true},  {1, "100", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The check takes the text by reference and may rewrite it, so it gets a copy of its own.
    std::string v = c.value;
    EXPECT_EQ(!make::ValidateDriverOption(options[static_cast<std::size_t>(c.option)], v), c.ok);
  }
  // The result is dereferenced at once, which holds only because 15 is outside the ranges and is
  // refused with a message.
  std::string msg = *[&] {
    std::string v = "15";
    return make::ValidateDriverOption(options[0], v);
  }();
  EXPECT_EQ(msg, "Please enter a decimal number in the range of [0..10;20;30..40].");
  for (const char* v : {"0", "no", "N", ""}) EXPECT_FALSE(make::YesNoChecked(v)) << v;
  EXPECT_TRUE(make::YesNoChecked("J"));
  // Validation also brings a yes/no value into its stored form: "1" is accepted and rewritten to
  // "J".
  std::string yes = "1";
  make::ValidateDriverOption(options[2], yes);
  EXPECT_EQ(yes, "J");
  options[0].value = "7";
  make::WriteDriverOptions(Project(), "NET", options);
  EXPECT_EQ(Project().GetString("QXW_DRV_NET", "PORT"), "7");
  make::WriteProjectDrivers(Project(), {"NET"});
  EXPECT_EQ(Project().GetString("QXW_DRV", "DRV_1"), "");
}

}  // namespace
}  // namespace maketest
