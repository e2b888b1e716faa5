// The models of the driver and IO configuration: stored forms, gaps, option checks, collisions.
#include "build/drvcfg.h"
#include "build/iocfg.h"
#include "make_fixture.h"

namespace buildtest {
namespace {

TEST_F(MakeTest, IOEntryParseAndFormat) {
  struct Case {
    const char* text;
    bool ok;
    int sw, iw, ow;
    const char* stored;
  };
  // The first row shows that blanks are read but not written back, the second that negative
  // numbers pass. The last two hold too few numbers and are refused.
  const Case cases[] = {
      {"QXW.IOD,0, 4,  8", true, 0, 4, 8, "QXW.IOD,0,4,8"},
      {"QXW.IOD,3,-1,2", true, 3, -1, 2, "QXW.IOD,3,-1,2"},
      {"QXW.IOD", false, 0, 0, 0, ""},
      {"QXW.IOD,1,2", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = build::ParseIOEntry(c.text);
    ASSERT_EQ(e.has_value(), c.ok);
    if (!e) continue;
    EXPECT_EQ(e->sw, c.sw);
    EXPECT_EQ(e->iw, c.iw);
    EXPECT_EQ(e->ow, c.ow);
    EXPECT_EQ(build::FormatIOEntry(*e), c.stored);
    EXPECT_NE(e->def, nullptr) << "the installed definition is found";
  }
  // An unknown module name still parses; only its definition is null.
  EXPECT_EQ(build::ParseIOEntry("NONE.IOD,0,0,0")->def, nullptr);
}

// The first expected value is not written here: it comes with the newly created project. IO_3 then
// leaves a gap at 1 and 2, and writing both entries back renumbers them as IO_0 and IO_1, so IO_3
// must be gone.
TEST_F(MakeTest, IOEntriesBehindAGapSurviveTheNextWrite) {
  Project().WriteString("QXW_IO", "IO_3", "QXW.IOD,1,8,8");
  const std::vector<std::string> values = build::ReadIOEntryValues(Project());
  ASSERT_EQ(values, (std::vector<std::string>{"QXW.IOD,0,0,0", "QXW.IOD,1,8,8"}));
  std::vector<build::IOConfigEntry> entries;
  for (const auto& v : values) entries.push_back(*build::ParseIOEntry(v));
  build::WriteIOEntries(Project(), entries);
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_1"), "QXW.IOD,1,8,8");
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_3"), "");
}

// The switch positions lie 8 addresses apart while the module covers 16, so position 1 overlaps
// position 0 and position 2 just clears it.
TEST_F(MakeTest, IOCollisions) {
  core::IOModuleDef four;  // 4 IW bytes, 2 OW bytes, 16 input addresses
  four.name = "FOUR.IOD";
  four.iwSize = 4;
  four.owSize = 2;
  four.inputs = 16;
  four.switchTable[0] = 0x300;
  four.switchTable[1] = 0x308;
  four.switchTable[2] = 0x310;
  four.switchCount = 3;
  // The copy keeps the two OW bytes, so OW is the one rule that can still apply to it. Its row
  // uses word 1, bytes 2 to 3, beside the listed bytes 0 to 1.
  core::IOModuleDef loose = four;
  loose.iwSize = -1;
  loose.inputs = 0;
  auto entry = [](const core::IOModuleDef* d, int sw, int iw, int ow) {
    return build::IOConfigEntry{d ? d->name : "X.IOD", sw, iw, ow, d};
  };
  const std::vector<build::IOConfigEntry> list = {entry(&four, 0, 0, 0)};
  struct Case {
    build::IOConfigEntry e;
    build::IOFocusField focus;  // none: no collision
  };
  // The rows clear one rule at a time to reach the next: switch 2 ends the address collision, IW
  // word 2 starts at byte 4 behind bytes 0 to 3, and OW word 0 then meets the listed entry.
  const Case cases[] = {
      {entry(&four, 1, 10, 10), build::kFocusSwitch},  // $308-$317 meets $300-$30F
      {entry(&four, 2, 1, 10), build::kFocusIW},        // bytes 2-5 meet 0-3
      {entry(&four, 2, 2, 10), build::kFocusNone},
      {entry(&four, 2, 2, 0), build::kFocusOW},
      {entry(&loose, 0, 0, 1), build::kFocusNone},  // IW bytes -1 never collide
      {entry(nullptr, 0, 0, 0), build::kFocusNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(build::FormatIOEntry(c.e));
    auto hit = build::FindIOCollision(c.e, list);
    ASSERT_EQ(hit.has_value(), c.focus != build::kFocusNone);
    if (!hit) continue;
    EXPECT_EQ(hit->focus, c.focus);
    EXPECT_EQ(hit->index, 0);
    // The 18 characters are the 14 of the stored entry, two quotes and two line feeds. They name
    // the entry in the list, not the one being checked.
    EXPECT_EQ(hit->message.substr(0, 18), "'FOUR.IOD,0,0,0'\n\n");
  }
  // Without the skip index the entry would meet its own addresses.
  EXPECT_FALSE(build::FindIOCollision(list[0], list, 0)) << "an entry does not collide with itself";
}

TEST_F(MakeTest, DriverListAndOptions) {
  // The three options cover a decimal list with ranges and a single value, a hexadecimal range and
  // a yes/no choice.
  Spit(runtime + "/NET.DMK", "[DRIVER]\nDRIVERNO=26\nNAME_GB=Network\n[EDIT]\nCTRL_0=PORT \"5\" $DEC[0..10;20;30..40]\n"
                             "CTRL_1=MASK \"0\" $HEX[0..FF]\nCTRL_2=ON \"J\" $YESNO\nGB_0=Port\n");
  Project().Close();
  ASSERT_TRUE(Project().Open("Demo"));
  Project().WriteString("QXW_DRV", "DRV_0", "NET");
  // This entry tests two things at once: DRV_1 is missing, and no GONE.DMK was written. The name
  // must still be read, and its description falls back to "< unknown >".
  Project().WriteString("QXW_DRV", "DRV_2", "GONE");
  EXPECT_EQ(build::ReadProjectDrivers(Project()), (std::vector<std::string>{"NET", "GONE"}));
  EXPECT_TRUE(build::ProjectHasTcpIpDriver(Project()));
  std::vector<build::DriverListEntry> list = {build::MakeDriverListEntry("NET"), build::MakeDriverListEntry("GONE")};
  EXPECT_TRUE(list[0].installed);
  EXPECT_EQ(list[1].description, "< unknown >");
  EXPECT_TRUE(build::DriverNumberTaken(list, 26));
  EXPECT_FALSE(build::DriverNumberTaken(list, 3));

  auto options = build::LoadProjectDriverOptions(Project(), "NET");
  ASSERT_EQ(options.size(), 3u);
  struct Case {
    int option;
    const char* value;
    bool ok;
  };
  // For option 0, 5 and 35 lie within ranges and 20 is the single value, while 15 falls between
  // them. For option 1, hexadecimal 1a is 26 and fits, but 100 is 256, one above FF.
  const Case cases[] = {{0, "5", true},  {0, "20", true},  {0, "35", true}, {0, "15", false},
                        {0, "x", false}, {1, "1a", true},  {1, "100", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The validator can rewrite its argument, so it gets a copy of the table's text.
    std::string v = c.value;
    EXPECT_EQ(!build::ValidateDriverOption(options[static_cast<std::size_t>(c.option)], v), c.ok);
  }
  // The lambda supplies a variable the validator may change. The dereference relies on 15 being
  // refused, since an accepted value returns no message.
  std::string msg = *[&] {
    std::string v = "15";
    return build::ValidateDriverOption(options[0], v);
  }();
  EXPECT_EQ(msg, "Please enter a decimal number in the range of [0..10;20;30..40].");
  for (const char* v : {"0", "no", "N", ""}) EXPECT_FALSE(build::YesNoChecked(v)) << v;
  EXPECT_TRUE(build::YesNoChecked("J"));
  std::string yes = "1";
  // The returned message is not needed here; the check is that "1" is rewritten to the stored form
  // "J".
  build::ValidateDriverOption(options[2], yes);
  EXPECT_EQ(yes, "J");
  options[0].value = "7";
  build::WriteDriverOptions(Project(), "NET", options);
  EXPECT_EQ(Project().GetString("QXW_DRV_NET", "PORT"), "7");
  build::WriteProjectDrivers(Project(), {"NET"});
  EXPECT_EQ(Project().GetString("QXW_DRV", "DRV_1"), "");
}

}  // namespace
}  // namespace buildtest
