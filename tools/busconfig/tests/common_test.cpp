/*
 * Checks the text helpers, the language text lookup and the services that a program folder gives:
 * language choice, form placements, help and message boxes. The lookup tests fill a TextList in
 * memory, while the service tests write settings and language files into a scratch folder, start
 * the services on it and read back the outcome. Steps within a service test build on the files and
 * recorded boxes left by earlier steps, so their order matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "busconfig/services.h"
#include "busconfig/tpstring.h"
#include "plat/files.h"
#include "recorder.h"

namespace {

using namespace busconfig;

TEST(TextHelpers, Table) {
  EXPECT_EQ(HexByteText(0x07), "07");
  EXPECT_EQ(HexByteText(255), "FF");
  EXPECT_EQ(HexByteText(0x1F), "1F");
  EXPECT_EQ(PadRightBlanks("7", 3), "7  ");
  EXPECT_EQ(PadLeft("4", '0', 2), "04");
  // A text already wider than the wanted width is kept whole, not cut to it.
  EXPECT_EQ(PadLeft("1234", '0', 2), "1234");
  // An empty path and a bare drive stay as they are and a closing backslash is not doubled; other
  // paths gain one.
  const std::pair<const char*, const char*> slashes[] = {
      {"", ""}, {"C:", "C:"}, {"C:\\PROJ", "C:\\PROJ\\"}, {"C:\\PROJ\\", "C:\\PROJ\\"}, {"p", "p\\"}};
  for (const auto& [in, out] : slashes) EXPECT_EQ(AddBackslash(in), out) << in;
  EXPECT_EQ(HexDigitIndex('a'), 10);
  EXPECT_EQ(HexDigitIndex('F'), 15);
  // 255 is the answer for a character that is no hex digit.
  EXPECT_EQ(HexDigitIndex('g'), 255);
}

TEST(TextList, LookupRules) {
  TextList t;
  t.Assign({
      "InOnline \"Online display\"",
      "In \"Inputs\"",
      "SaveChanges \"Save the changes?\" trailing words",
      "SAVECHANGES \"SAVE THE CHANGES?\" TRAILING WORDS",  // a case duplicate: dropped
      "Open \"no closing quote",
      "Bare",
      "Long \"" + std::string(300, 'x') + "\"",
  });
  EXPECT_EQ(t.Lines().size(), 6u);
  EXPECT_EQ(t.TextOf("SaveChanges"), "Save the changes?");
  EXPECT_EQ(t.TextOf("~File"), "~File");  // no line: the key itself
  // A line that is there but has no complete quoted text gives an empty string. Only a key without
  // a line comes back as itself.
  EXPECT_EQ(t.TextOf("Open"), "");
  EXPECT_EQ(t.TextOf("Bare"), "");
  // The 300 characters of the line are cut to 255.
  EXPECT_EQ(t.TextOf("Long").size(), 255u);
  // "In" begins both lines; "In " sorts before "InOnline" (blank before letters).
  EXPECT_EQ(t.TextOf("In"), "Inputs");
  EXPECT_EQ(t.TextOf("InOnline"), "Online display");
  EXPECT_EQ(t.TextOf("saveChanges"), "saveChanges");  // the match is case-sensitive
  TextList empty;
  EXPECT_EQ(empty.TextOf("Fehler"), "Fehler");
}

TEST(TextList, PrefixKeyTakesTheLineThatSortsFirst) {
  TextList t;
  t.Assign({"InOnline\"second\"", "In\"first\""});
  // "In\"" and "InOnline": '"' (0x22) sorts before 'O', so "In" wins for both keys.
  EXPECT_EQ(t.TextOf("In"), "first");
  // Neither line has exactly the key "In". The lookup takes the first line in sort order that
  // begins with the key, and 'A' (0x41) comes before 0x7F.
  t.Assign({"InA \"a\"", "In\x7f\"b\""});
  EXPECT_EQ(t.TextOf("In"), "a");
}

class ServicesTest : public ::testing::Test {
 protected:
  bctest::ScratchDir dir;
  bctest::Recorder rec;
};

TEST_F(ServicesTest, LanguageFromSettingsAndMissingFile) {
  // The folder is still empty: without its language file the services do not start. Once the GB
  // file exists they do, as GB is the language when no settings file names one.
  EXPECT_FALSE(Services::Start(dir.Path(), kDorvaneFlavour).has_value());
  dir.Write("Astxt_GB.INP", "Fehler \"Error\"\r\n");
  auto gb = Services::Start(dir.Path(), kDorvaneFlavour);
  ASSERT_TRUE(gb);
  EXPECT_EQ(gb->LanguageCode(), "GB");
  EXPECT_EQ(gb->TextOf("Fehler"), "Error");

  dir.Write("ZVK.INI", "[PREFERENCES]\r\nLanguage=D\r\n");
  // The GB file is still in the folder but is no fallback: the language named in the settings must
  // have its own file.
  EXPECT_FALSE(Services::Start(dir.Path(), kDorvaneFlavour).has_value());
  dir.Write("Astxt_D.INP", "Fehler \"Fehler!\"\n");
  auto d = Services::Start(dir.Path(), kDorvaneFlavour);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->TextOf("Fehler"), "Fehler!");
  EXPECT_EQ(d->HelpFile(), dir.File("Ashlp_D.CHM"));
  EXPECT_EQ(d->LanguageFileForTesting(), dir.File("Astxt_D.INP"));

  // Missing: the box's own text says it; there but unreadable: the file and the reason.
  std::string why;
  dir.Write("ZVK.INI", "[PREFERENCES]\r\nLanguage=X\r\n");
  EXPECT_FALSE(Services::Start(dir.Path(), kDorvaneFlavour, &why).has_value());
  EXPECT_EQ(why, "");
  // A folder under the file's name exists yet cannot be read as text, which forces the read error
  // without relying on file permissions.
  std::filesystem::create_directory(dir.File("Astxt_X.INP"));
  EXPECT_FALSE(Services::Start(dir.Path(), kDorvaneFlavour, &why).has_value());
  EXPECT_EQ(why, "'" + dir.File("Astxt_X.INP") + "': it could not be read (Is a directory).");
}

TEST_F(ServicesTest, PlacementRoundTripAndStopsAtANonNumber) {
  // An empty language file is enough to start, and this flavour looks for another file name than
  // the one used above.
  dir.Write("FBtxt_GB.INP", "");
  auto s = Services::Start(dir.Path(), kValkornFlavour);
  ASSERT_TRUE(s);
  Placement p{10, 20, 600, 393};
  Placement untouched = p;
  s->RestoreFormPlacement(untouched, "FBMainForm");  // no section: the form's own placement
  EXPECT_EQ(untouched.width, 600);
  s->SaveFormPlacement({1, 2, 3, 4}, "FBMainForm");
  EXPECT_NE(dir.Read("ZVK.INI").find("[FB_Config]"), std::string::npos);
  s->RestoreFormPlacement(p, "FBMainForm");
  EXPECT_EQ(p.top, 1);
  EXPECT_EQ(p.height, 4);
  // Values are taken in the order top, left, width, height, and reading ends at the first that is
  // no number. So q gets 1 and 2 from the file but keeps its own 600 and 393, although a height of
  // 4 is stored.
  s->WriteIni("FB_Config", "FBMainForm_WIDTH", "wide");
  Placement q{10, 20, 600, 393};
  s->RestoreFormPlacement(q, "FBMainForm");
  EXPECT_EQ(q.top, 1);
  EXPECT_EQ(q.left, 2);
  EXPECT_EQ(q.width, 600);
  EXPECT_EQ(q.height, 393);  // not read after the bad value
}

TEST_F(ServicesTest, HelpAvailability) {
  dir.Write("Astxt_GB.INP", "Fehler \"Error\"\nHinweis \"Note\"\nNoHelpFile \"No help file\"\nNoHelp \"No help\"\n");
  auto s = Services::Start(dir.Path(), kDorvaneFlavour);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->HelpAvailable(rec, false));
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].caption, "Note");
  EXPECT_EQ(rec.boxes[0].text, "No help");
  EXPECT_EQ(rec.boxes[0].flags, kMbExclamation);
  // The second argument picks the box: false gave the NoHelp text with an exclamation mark, true
  // gives the NoHelpFile text as a stop.
  EXPECT_FALSE(s->HelpAvailable(rec, true));
  EXPECT_EQ(rec.boxes[1].text, "No help file");
  EXPECT_EQ(rec.boxes[1].flags, kMbStop);
  // The file's presence is what counts, not its content: one byte makes help available, and no
  // third box appears.
  dir.Write("Ashlp_GB.CHM", "x");
  EXPECT_TRUE(s->HelpAvailable(rec, true));
  EXPECT_TRUE(s->HelpConnectedForTesting());
  EXPECT_EQ(rec.boxes.size(), 2u);
}

TEST_F(ServicesTest, MsgBoxCutsCaptionAndText) {
  // 256 is the shortest text that has to be cut.
  MsgBox(rec, std::string(300, 'c'), std::string(256, 't'), kMbStop);
  EXPECT_EQ(rec.boxes[0].caption.size(), 255u);
  EXPECT_EQ(rec.boxes[0].text.size(), 255u);
}

}  // namespace
