/*
 * Checks the strings model's reading and writing of text, its row edits, searches and
 * replacements, the path built from a file name, and the printout of a saved file. Most tests
 * build a model through Model(), act on it as the editor would, and compare the rows, the
 * selection and the used characters. Delete, Paste, Copy and Drop work on the selection, so it is
 * set before them, and later steps in a test build on the rows that earlier ones left. The file
 * name test alone works on disk, in a scratch directory that it empties first and removes at the
 * end.
 */
#include "editors/strings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "scratch_dir.h"

namespace editors {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Rows(const CStringsModel& m) {
  std::vector<std::string> r;
  for (std::size_t i = 0; i < m.RowCount(); ++i) r.push_back(m.Row(i));
  return r;
}

// Each string becomes one line with its own CR LF, so n strings fill n rows, and a larger count
// leaves empty rows behind them. The 100 is the maximum that StatusText() shows after the slash.
CStringsModel Model(std::vector<std::string> rows, std::size_t count = 0) {
  CStringsModel m;
  m.Init(count, 100);
  std::string text;
  for (const auto& r : rows) text += r + "\r\n";
  m.ReadText(text, false);
  return m;
}

// The count is a minimum: a file with more lines adds rows, as four lines do with count 2. Saving
// drops the empty rows at the end but keeps those in between, so three strings in five rows are
// written as three lines. A last line without a line end still counts, and a bare LF is written
// back as CR LF.
TEST(StringsFile, CountAgainstFileContent) {
  struct {
    std::size_t count;
    const char* file;
    std::vector<std::string> rows;
    const char* saved;
  } cases[] = {
      {5, "a\r\nb\r\nc\r\n", {"a", "b", "c", "", ""}, "a\r\nb\r\nc\r\n"},
      {5, "a\r\n\r\n\r\n\r\ne\r\n", {"a", "", "", "", "e"}, "a\r\n\r\n\r\n\r\ne\r\n"},
      {2, "a\r\nb\r\nc\r\nd", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd\r\n"},
      {3, "", {"", "", ""}, ""},
      {0, "x\ny\n", {"x", "y"}, "x\r\ny\r\n"},
      {1, "\r\n\r\nlast\r\n\r\n\r\n", {"", "", "last", "", ""}, "\r\n\r\nlast\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CStringsModel m;
    m.Init(c.count, 0);
    m.ReadText(c.file, false);
    EXPECT_EQ(Rows(m), c.rows);
    EXPECT_EQ(m.WriteText(false), c.saved);
    // Only the text of the rows counts as used, not the line ends.
    std::size_t used = 0;
    for (const auto& r : c.rows) used += r.size();
    EXPECT_EQ(m.UsedChars(), used);
  }
}

TEST(StringsFile, ReadingAgainEmptiesRowsBehindTheLastLine) {
  CStringsModel m = Model({"a", "b", "c"});
  m.ReadText("z\r\n", false);
  // The rows do not shrink to the one line read: rows 1 and 2 stay, emptied, and the used
  // characters fall from 3 to 1.
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"z", "", ""}));
  EXPECT_EQ(m.UsedChars(), 1u);
}

TEST(StringsFile, OemCodePageRoundTrip) {
  // Known CP850 positions: a umlaut 0x84, e acute 0x82, sharp s 0xE1, A umlaut 0x8E.
  CStringsModel m;
  m.Init(0, 0);
  m.ReadText("\xE4\xE9\xDF\xC4 ok\r\n", false);
  const std::string oem = m.WriteText(true);
  EXPECT_EQ(oem, "\x84\x82\xE1\x8E ok\r\n");
  CStringsModel back;
  back.Init(0, 0);
  // The flag must match the one the text was written with, or the umlauts come back as other
  // characters.
  back.ReadText(oem, true);
  EXPECT_EQ(back.Row(0), "\xE4\xE9\xDF\xC4 ok");
  // Writing for the OEM code page converts a copy; the model's own rows still hold the ANSI bytes.
  EXPECT_EQ(m.WriteText(false), "\xE4\xE9\xDF\xC4 ok\r\n");
}

TEST(StringsFile, FileNameMustBePlainAndNotEmpty) {
  const fs::path dir = zvktest::ScratchDir("zvk_str_");
  // A file left by an earlier run could change which name the lookup finds.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The upper case name is there for the key "texte": the lookup ignores case and gives the name
  // as it is on disk. "Strings" has no file, so its path is the key with ".txt" added.
  std::ofstream(dir / "TEXTE.TXT") << "x\r\n";
  struct {
    const char* key;
    StringsNameStatus status;
    const char* file;
  } cases[] = {
      {"Strings", StringsNameStatus::kOk, "Strings.txt"},
      {"texte", StringsNameStatus::kOk, "TEXTE.TXT"},
      {"", StringsNameStatus::kEmpty, nullptr},
      {"..", StringsNameStatus::kNotPlain, nullptr},
      {"../Strings", StringsNameStatus::kNotPlain, nullptr},
      {"sub/Strings", StringsNameStatus::kNotPlain, nullptr},
      {"sub\\Strings", StringsNameStatus::kNotPlain, nullptr},
      {"C:Strings", StringsNameStatus::kNotPlain, nullptr},
      {"/etc/passwd", StringsNameStatus::kNotPlain, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A refused name must leave the caller's path alone, which this marker text shows.
    std::string path = "untouched";
    EXPECT_EQ(StringsFilePath(dir.string(), c.key, path), c.status);
    if (c.file) {
      EXPECT_EQ(path, (dir / c.file).string());
    } else {
      EXPECT_EQ(path, "untouched");
    }
  }
  CStringsModel m;
  // Two rows for a file of one line, so that row 1 exists for the SetRowText() below.
  m.Init(2, 0);
  std::string path;
  ASSERT_EQ(StringsFilePath(dir.string(), "texte", path), StringsNameStatus::kOk);
  EXPECT_TRUE(m.LoadForTesting(path, false));
  EXPECT_EQ(m.Row(0), "x");
  m.SetRowText(1, "y");
  EXPECT_TRUE(m.Modified());
  EXPECT_TRUE(m.Save(path, false));
  EXPECT_FALSE(m.Modified());
  // Binary mode, so that the CR LF pairs are compared as they were written.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "x\r\ny\r\n");
  EXPECT_FALSE(m.LoadForTesting((dir / "missing.txt").string(), false));
  // Loading a missing file fails, but opening it still gives the three empty rows, with row 0
  // selected.
  m.OpenForTesting((dir / "missing.txt").string(), 3, 50, false);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(m.Selection().Rows(), (std::vector<std::size_t>{0}));
  // A count of 1 grows to the two lines of the file, hence "2 / 50".
  m.OpenForTesting(path, 1, 50, false);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(m.StatusText(), "2 / 50");
  // Save() does not create the missing directory; it reports failure.
  EXPECT_FALSE(m.Save((dir / "no" / "x.txt").string(), false));
  fs::remove_all(dir);
}

TEST(StringsEditor, NewAndDeleteRenumber) {
  CStringsModel m = Model({"s0", "s1", "s2", "s3"});
  m.Selection().SelectOnly(2);
  m.Delete();
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"s0", "s1", "s3"}));
  // Row 2 is selected again, now as "s3", which moved up into the deleted place.
  EXPECT_EQ(m.Selection().Rows(), (std::vector<std::size_t>{2}));
  EXPECT_EQ(m.UsedChars(), 6u);
  m.New();  // before the selected row
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"s0", "s1", "", "s3"}));
  EXPECT_EQ(m.Selection().Rows(), (std::vector<std::size_t>{2}));
  m.Selection().Clear();
  m.New();  // at the end
  EXPECT_EQ(m.RowCount(), 5u);
  EXPECT_EQ(m.Selection().Rows(), (std::vector<std::size_t>{4}));
  // Deleting the last rows selects the row before.
  m.Selection().Clear();
  m.Selection().Select(3);
  m.Selection().Select(4);
  m.Delete();
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"s0", "s1", ""}));
  EXPECT_EQ(m.Selection().Rows(), (std::vector<std::size_t>{2}));
  m.Selection().SelectAll();
  // With no row left there is nothing to select, so the selection ends up empty.
  m.Delete();
  EXPECT_EQ(m.RowCount(), 0u);
  EXPECT_EQ(m.Selection().Count(), 0u);
  EXPECT_EQ(m.UsedChars(), 0u);
}

TEST(StringsEditor, PasteKeepsTheRowCountWhenEmptyRowsEndTheList) {
  CStringsModel m = Model({"a", "b"}, 4);  // rows a b "" ""
  m.Selection().SelectOnly(0);
  m.Paste("x\r\ny\r\n");
  // The two new rows go before the selected one and use up the two empty rows at the end, so four
  // rows stay four.
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"x", "y", "a", "b"}));
  EXPECT_EQ(m.Selection().Rows(), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(m.UsedChars(), 4u);

  m.Selection().SelectOnly(1);
  // No empty row is left at the end, so the list grows from 4 to 6. The "q" without a line end is
  // a row of its own.
  m.Paste("p\nq");
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"x", "p", "q", "y", "a", "b"}));

  m.Selection().Clear();
  m.Paste("\r\n");  // an empty string pasted at the end stays
  EXPECT_EQ(m.RowCount(), 7u);
  EXPECT_TRUE(m.Modified());
}

TEST(StringsEditor, CopyCutAndDragThroughTheClipboard) {
  CStringsModel m = Model({"r0", "r1", "r2", "r3", "r4", "r5"});
  m.Selection().SelectOnly(1);
  EXPECT_EQ(m.Copy(), "r1\r\n");
  std::string clip;
  // The target counts rows as they are before the move: 4 means in front of "r4", so "r1" ends at
  // index 3 once its old place is gone.
  m.Drop(4, false, clip);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"r0", "r2", "r3", "r1", "r4", "r5"}));
  EXPECT_EQ(clip, "r1\r\n");

  CStringsModel c = Model({"r0", "r1", "r2", "r3", "r4", "r5"});
  c.Selection().SelectOnly(1);
  // With the copy flag the source row stays, and the copy lands at index 4.
  c.Drop(4, true, clip);
  EXPECT_EQ(Rows(c), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r1", "r4", "r5"}));

  c.Selection().Clear();
  c.Selection().Select(0);
  c.Selection().Select(2);
  // Rows that are not adjacent are joined in row order, one line each.
  EXPECT_EQ(c.Cut(), "r0\r\nr2\r\n");
  EXPECT_EQ(Rows(c), (std::vector<std::string>{"r1", "r3", "r1", "r4", "r5"}));

  // Behind the last row.
  CStringsModel d = Model({"a", "b", "c"});
  d.Selection().SelectOnly(0);
  // A target equal to the row count means behind the last row.
  d.Drop(3, false, clip);
  EXPECT_EQ(Rows(d), (std::vector<std::string>{"b", "c", "a"}));
}

TEST(StringsEditor, FindIgnoresCaseAndDoesNotWrap) {
  CStringsModel m = Model({"xABCx", "none", "abc", "zz"});
  EXPECT_EQ(m.Find("abc", true), 0);
  EXPECT_EQ(m.Find("abc", true), 2);  // the selected row matches: start behind it
  EXPECT_EQ(m.Find("abc", true), -1);
  // A failed search clears the selection, which lets the next one start from the beginning.
  EXPECT_EQ(m.Selection().Count(), 0u);
  EXPECT_EQ(m.Find("abc", true), 0);  // nothing selected: from row 0 again
  EXPECT_EQ(m.Find("abc", false), -1);  // before row 0
  m.Selection().Clear();
  EXPECT_EQ(m.Find("abc", false), 2);  // up from the last row
  EXPECT_EQ(m.Find("abc", false), 0);
}

TEST(StringsEditor, ReplaceResumesBehindTheInsertedText) {
  CStringsModel m = Model({"banana", "Apple"});
  m.Selection().SelectOnly(0);
  // The three replacements are all in row 0; the 1 returned is the row of the next match, "Apple",
  // whose capital A counts too.
  EXPECT_EQ(m.Replace("a", "xy", true), 1);
  EXPECT_EQ(m.Row(0), "bxynxynxy");
  EXPECT_EQ(m.UsedChars(), 9u + 5u);
  EXPECT_TRUE(m.Modified());

  CStringsModel g = Model({"banana", "aa", "none", "A"});
  // The result counts changed rows, not matches: 3 for the six letters replaced in "banana", "aa"
  // and "A".
  EXPECT_EQ(g.ReplaceAll("a", "ba"), 3u);  // ends although every replacement holds "a"
  EXPECT_EQ(Rows(g), (std::vector<std::string>{"bbanbanba", "baba", "none", "ba"}));
  EXPECT_EQ(g.UsedChars(), 9u + 4u + 4u + 2u);
  EXPECT_EQ(g.ReplaceAll("q", "z"), 0u);

  CStringsModel s = Model({"none", "x", "x"});
  // The selection does not limit ReplaceAll(): rows 1 and 2 change although row 0 is selected.
  s.Selection().SelectOnly(0);
  EXPECT_EQ(s.ReplaceAll("x", "y"), 2u);
  EXPECT_EQ(Rows(s), (std::vector<std::string>{"none", "y", "y"}));
}

TEST(StringsEditor, PrintoutOfTheSavedFile) {
  // The true marks the text as OEM, so 0x84 is printed as 0xE4. The empty line in the middle keeps
  // its number, and numbering starts at 0.
  PrintText p = PrintStrings("first\r\n\r\n\x84\r\n", true);
  EXPECT_EQ(p.title, "Strings");
  EXPECT_EQ(p.header1, "#       String");
  EXPECT_EQ(p.header2, "-");
  EXPECT_EQ(p.lines, (std::vector<std::string>{" 0      first", " 1      ", " 2      \xE4"}));
  CStringsModel m = Model({"a"});
  EXPECT_EQ(m.StatusText(), "1 / 100");
}

}  // namespace
}  // namespace editors
