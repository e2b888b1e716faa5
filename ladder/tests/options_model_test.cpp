// Options in the settings file, the drawing-unit arithmetic, the text match and the model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editors/operand.h"
#include "ladder/iec.h"
#include "ladder/model.h"
#include "ladder/options.h"
#include "plat/ini.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;
using namespace ladder;

// Each expected value differs from the fallback passed in, so a reader that merely returned its
// fallback would fail. Only the two MISSING keys expect the fallback back.
TEST(Options, YesNoAndIntegers) {
  IECInitKeywords(editors::kEnglish);
  fs::path ini = zvktest::ScratchDir("ladder_opts_") / "options.ini";
  std::ofstream(ini) << "[KOP]\nA=yes\nB=Y\nC=1\nD=-12\nE=+7\nF=12abc\nG=abc\nH=- 3\nI=16#10\n"
                        "J=Yesterday\n[OTHER]\nD=5\n";
  std::string path = ini.string();
  EXPECT_EQ(LDReadYesNo(path, "A", 0), 1);
  // A key that is present with something other than the full word "yes" counts as no, so B=Y, C=1
  // and J=Yesterday read 0 although the fallback is 1. The fallback stands in for a missing key,
  // not for an odd value.
  EXPECT_EQ(LDReadYesNo(path, "B", 1), 0);
  EXPECT_EQ(LDReadYesNo(path, "C", 1), 0);
  EXPECT_EQ(LDReadYesNo(path, "J", 1), 0);
  EXPECT_EQ(LDReadYesNo(path, "MISSING", 1), 1);
  EXPECT_EQ(LDReadYesNo(path, "MISSING", 0), 0);
  struct Case {
    const char* key;
    long value;
  };
  // Reading stops at the first character that cannot continue the number, so "12abc" gives 12.
  // Text without a leading number gives 0 and not the fallback 99, and a blank between sign and
  // digits is accepted: "- 3" is -3.
  for (const Case& c : {Case{"D", -12}, {"E", 7}, {"F", 12}, {"G", 0}, {"H", -3}, {"I", 16}})
    EXPECT_EQ(LDReadInt(path, nullptr, c.key, 99), c.value) << c.key;
  EXPECT_EQ(LDReadInt(path, nullptr, "MISSING", -4), -4);
  // D stands in both sections, -12 in [KOP] and 5 in [OTHER]. A null section name reads the one in
  // [KOP].
  EXPECT_EQ(LDReadInt(path, "OTHER", "D", 0), 5);

  // Written with a null section and read back by LDReadYesNo, which takes no section: both must
  // settle on the same one.
  ASSERT_TRUE(LDWriteYesNo(path, nullptr, "NEW", 1));
  ASSERT_TRUE(LDWriteInt(path, "OTHER", "N", -77));
  EXPECT_EQ(LDReadYesNo(path, "NEW", 0), 1);
  EXPECT_EQ(LDReadInt(path, "OTHER", "N", 0), -77);
  fs::remove(ini);
}

TEST(Options, TheSixLadderOptions) {
  IECInitKeywords(editors::kEnglish);
  fs::path ini = zvktest::ScratchDir("ladder_six_") / "options.ini";
  // The first read below has to find no file at all, otherwise the defaults would not be what is
  // tested.
  fs::remove(ini);
  const std::string path = ini.string();
  // A missing section gives the defaults: comments shown, line breaks on.
  LadderOptions d = LDReadOptions(path);
  EXPECT_EQ(d.minCommentSize, 0);
  EXPECT_EQ(d.maxCommentSize, 4);
  EXPECT_TRUE(d.contactsWithComments);
  EXPECT_TRUE(d.networkBreaks);
  EXPECT_EQ(d.RowsPerContact(), 1 + 3);
  std::ofstream(ini) << "[KOP]\nMaxCommentSize=2\nContactsWithComments=No\nNetworkBreaks=no\n";
  LadderOptions o = LDReadOptions(path);
  EXPECT_EQ(o.maxCommentSize, 2);
  EXPECT_FALSE(o.contactsWithComments);
  EXPECT_FALSE(o.networkBreaks);
  // With comments switched off a contact takes one row, whatever MaxCommentSize says.
  EXPECT_EQ(o.RowsPerContact(), 1);
  // Written back and read again the same.
  o.minCommentSize = 1;
  // The values saved differ from the defaults checked above (minCommentSize 1 against 0,
  // networkBreaks false against true), so a save that wrote nothing would show when they are read
  // again.
  o.commentSize = 2;
  ASSERT_TRUE(LDSaveOptions(path, o));
  LadderOptions again = LDReadOptions(path);
  EXPECT_EQ(again.minCommentSize, 1);
  EXPECT_EQ(again.maxCommentSize, 2);
  EXPECT_EQ(again.commentSize, 2);
  EXPECT_FALSE(again.networkBreaks);
  EXPECT_FALSE(again.contactsWithComments);
  fs::remove(ini);
}

TEST(DrawingUnits, BaseUnitAndZoomRounding) {
  EXPECT_EQ(LDBaseUnitFor(15), 16);
  EXPECT_EQ(LDBaseUnitFor(16), 16);
  struct Case {
    int base, percent, old, result;
  };
  // A zoom is adjusted until it gives whole pixels. Base 15 makes a unit of 16; 33% of it is 5.28,
  // so 5 pixels, and 32 is the smallest percentage that still gives 5. Base 9 makes 10; 125% is
  // 12.5, rounded up to 13, hence 130. At 1% the unit would round to 0 pixels, so the old zoom of
  // 80 stays.
  for (const Case& c : {Case{15, 50, 100, 50}, {15, 33, 100, 32}, {15, 100, 80, 100},
                        {15, 1, 80, 80}, {9, 150, 100, 150}, {9, 125, 100, 130}}) {
    EXPECT_EQ(LDRoundZoom(c.base, c.percent, c.old), c.result)
        << c.base << " " << c.percent;
    // The scaled unit is the whole pixel count nearest to the requested scale.
    int u = c.base + 1;
    // Leaves out the 1% case, where the old zoom was kept and the requested scale was not
    // followed.
    if (c.result != c.old) {
      EXPECT_EQ(u * c.result / 100, (u * c.percent + 50) / 100) << c.percent;
    }
  }
}

TEST(DrawingUnits, ZoomTextAndWheel) {
  struct Text {
    const char* text;
    int zoom;  // from 100
  };
  // Blanks and a percent sign around the number are accepted. A number outside 10 to 500 is not
  // clamped: like unreadable text, it leaves the old zoom of 100.
  for (const Text& t : {Text{"10", 10}, {"500", 500}, {"150 %", 150}, {" 75%", 75}, {"5", 100},
                        {"600", 100}, {"", 100}, {"12x", 100}, {"-50", 100}, {"99999999", 100}})
    EXPECT_EQ(LDZoomFromText(t.text, 100), t.zoom) << t.text;
  struct Wheel {
    int zoom, delta, after;
  };
  // One wheel notch of 120 moves the zoom by 10, and unlike typed text the result is held at the
  // limits 10 and 500.
  for (const Wheel& w : {Wheel{100, 120, 110}, {100, -120, 90}, {500, 120, 500}, {10, -120, 10},
                         {20, -120, 10}, {100, 0, 100}})
    EXPECT_EQ(LDZoomAfterWheel(w.zoom, w.delta), w.after) << w.zoom << " " << w.delta;
  struct Lines {
    int delta, lines;
  };
  // Three lines go to a notch of 120 and the fraction is dropped: 40 gives exactly 1, while 30
  // gives 0.75 and so 0.
  for (const Lines& l : {Lines{120, 3}, {-120, -3}, {240, 6}, {40, 1}, {30, 0}, {0, 0}})
    EXPECT_EQ(LDWheelLines(l.delta), l.lines) << l.delta;
}

TEST(TextMatch, CaseAndWholeWords) {
  SearchRequest pump{0, "pump", ""};
  EXPECT_TRUE(LDMatchText("START_PUMP", pump));
  pump.flags = SearchRequest::kMatchCase;
  EXPECT_FALSE(LDMatchText("START_PUMP", pump));
  SearchRequest word{SearchRequest::kWholeWord, "PUMP", ""};
  EXPECT_TRUE(LDMatchText("START_PUMP", word));  // '_' is neither a letter nor a digit
  // Every occurrence is tried, not only the first.
  EXPECT_TRUE(LDMatchText("PUMP2 PUMP", word));
  // Neither occurrence stands alone: a digit follows the first and a letter precedes the second.
  EXPECT_FALSE(LDMatchText("PUMP2 XPUMP", word));
  EXPECT_FALSE(LDMatchText("", SearchRequest{0, "", ""}));
}

TEST(Models, AssignCopyIsIndependentAndFindLooksEverywhere) {
  editors::SetDisplayNotation(editors::kEnglish);
  NetworkList source;
  for (int i = 0; i < 3; ++i) {
    auto rung = std::make_unique<Rung>();
    rung->input = std::make_unique<Contact>("Sensor" + std::to_string(i));
    auto assign = std::make_unique<Assign>();
    assign->inner = std::make_unique<Box>("+");
    assign->coils.Add("Total" + std::to_string(i));
    rung->further.push_back(std::move(assign));
    auto n = std::make_unique<Network>(std::move(rung), "comment " + std::to_string(i));
    source.Add(n);
  }
  Model model;
  model.AssignCopy(source);
  ASSERT_EQ(model.GetNetworkList().GetSize(), 3);
  // The edit goes to the copy after AssignCopy. The source must keep its empty label, and the
  // roots must be different objects, or editing the model would reach into the source.
  model.GetNetworkList().GetAt(1)->label = "CHANGED";
  EXPECT_EQ(source.GetAt(1)->label, "");
  EXPECT_NE(model.GetNetworkList().GetAt(1)->root.get(), source.GetAt(1)->root.get());

  // The 1 is not a network index, since Sensor2 stands in network 2. Flags of 0 ignore case, so
  // the lower-case text finds it.
  EXPECT_EQ(model.Find({0, "sensor2", ""}), 1);      // a contact
  EXPECT_EQ(model.Find({0, "TOTAL1", ""}), 1);       // a coil of an assignment
  EXPECT_EQ(model.Find({0, "comment 2", ""}), 1);    // a comment
  EXPECT_EQ(model.Find({0, "changed", ""}), 1);      // a label
  EXPECT_EQ(model.Find({0, "nowhere", ""}), 0);
}

// The library's start reads the colours and the options; a change the preferences wrote is
// taken while it runs; its exit writes the flow colour and the six options back.
TEST(Options, TheLibraryStartAndExit) {
  IECInitKeywords(editors::kEnglish);
  fs::path ini = zvktest::ScratchDir("ladder_life_") / "options.ini";
  std::ofstream(ini) << "[KOP]\nColorNumbers=255\nLDCommentSize=2\n";
  const std::string path = ini.string();
  LDLibraryInit(path);
  EXPECT_EQ(Library().colorNumbers, 255u);
  EXPECT_EQ(Library().colorMonitor, 0xFF0000u) << "the default";
  EXPECT_EQ(Library().options.commentSize, 2);
  EXPECT_TRUE(Library().options.contactsWithComments);
  // The preferences write their page; the library takes it.
  ASSERT_TRUE(LDWriteInt(path, nullptr, "ColorMonitor", 0x00FF00));
  ASSERT_TRUE(LDWriteYesNo(path, nullptr, "ContactsWithComments", 0));
  // Writing to the file alone leaves the running library as it was; this call, which gets no path,
  // reads the file given at the start again.
  LDLibraryOptionsChanged();
  EXPECT_EQ(Library().colorMonitor, 0x00FF00u);
  EXPECT_FALSE(Library().options.contactsWithComments);
  // Written back at the exit, every key, whatever the file holds by then.
  std::ofstream(ini) << "[OTHER]\nX=1\n";
  // The file was just overwritten and has no [KOP] section left, so what is read below can only
  // come from the values the library held in memory.
  EXPECT_TRUE(LDLibraryExit());
  EXPECT_FALSE(Library().started);
  EXPECT_EQ(LDReadInt(path, nullptr, "ColorMonitor", 0), 0x00FF00);
  EXPECT_EQ(LDReadYesNo(path, "ContactsWithComments", 1), 0);
  for (const char* key : {"MinCommentSize", "MaxCommentSize", "NetworkBreaks", "LDCommentSize", "LDVarSize"})
    EXPECT_NE(plat::GetProfileString(path, "KOP", key, "missing"), "missing") << key;
  EXPECT_EQ(LDReadInt(path, nullptr, "LDCommentSize", 0), 2);

  // Started in German, the multi-bit commands' words are operators and the English ones not.
  editors::SetDisplayNotation(editors::kGerman);
  // The notation has to be set before the start, which takes the operator words from it. Going
  // back to English below therefore needs an exit and a new start.
  LDLibraryInit(path);
  for (const char* word : {"UND", "ODER", "NACH"}) {
    EXPECT_TRUE(IECStartsWithOperator(word)) << word;
    EXPECT_EQ(Box(word).Kind(), kKindBox) << word;
  }
  EXPECT_FALSE(IECStartsWithOperator("AND"));
  EXPECT_TRUE(LDLibraryExit());
  editors::SetDisplayNotation(editors::kEnglish);
  LDLibraryInit(path);
  EXPECT_TRUE(IECStartsWithOperator("AND"));
  EXPECT_FALSE(IECStartsWithOperator("UND"));
  EXPECT_TRUE(LDLibraryExit());
  // Leaves the English keywords in place for tests that run later in the same process.
  IECInitKeywords(editors::kEnglish);
  fs::remove(ini);
}
