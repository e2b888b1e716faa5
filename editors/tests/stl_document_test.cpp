#include "editors/stl_document.h"
#include "file_damage.h"
#include "core/services.h"
#include "core/write_failure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include "scratch_dir.h"

namespace editors {
namespace {

namespace fs = std::filesystem;

std::string Sp(std::size_t n) { return std::string(n, ' '); }

StlOptions English(const CAllocList* list = nullptr) {
  StlOptions o;
  o.notation = kEnglish;
  o.allocList = list;
  return o;
}

TEST(StlDocument, NewLoadAndSaveAreByteExact) {
  const fs::path dir = zvktest::ScratchDir("zvk_stl_");
  fs::remove_all(dir);
  fs::create_directories(dir);
  CSTLDocument doc;
  EXPECT_EQ(doc.Text(), "\r\n");
  EXPECT_FALSE(doc.Modified());
  ASSERT_TRUE(doc.Save((dir / "CZ0P01V1.AWL").string()));
  EXPECT_EQ(fs::file_size(dir / "CZ0P01V1.AWL"), 2u);

  const std::string odd = "wE0.0\r\n\x1a?odd\n\xE4\r\n";
  std::ofstream(dir / "B.AWL", std::ios::binary) << odd;
  ASSERT_TRUE(doc.Load((dir / "b.awl").string()));
  EXPECT_EQ(doc.Text(), odd);
  doc.SetText(doc.Text() + "a");
  EXPECT_TRUE(doc.Modified());
  ASSERT_TRUE(doc.Save((dir / "B.AWL").string()));
  std::ifstream f(dir / "B.AWL", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), odd + "a");

  std::ofstream(dir / "E.AWL", std::ios::binary).flush();
  ASSERT_TRUE(doc.Load((dir / "E.AWL").string()));
  EXPECT_EQ(doc.Text(), "\r\n");
  EXPECT_FALSE(doc.Load((dir / "none.AWL").string()));
  fs::remove_all(dir);
}

TEST(StlDocument, EditorExchangeReportsBadLinesAndKeepsRejectedText) {
  std::vector<std::size_t> bad;
  std::string display = DecodeStlText("\r\n", "\r\n", English(), &bad);
  EXPECT_EQ(display, "\r\n");  // a new program shows one empty line
  EXPECT_TRUE(bad.empty());
  display = DecodeStlText("wE0.0\r\nw%\r\n", "\r\n", English(), &bad);
  EXPECT_EQ(bad, (std::vector<std::size_t>{2}));
  EXPECT_EQ(InvalidFileFormatMessage(2), "Invalid file format (Line 2).");
  EXPECT_EQ(StlDisplayToText("IF I0.0\r\nLOAD @\r\n", English()), "wE0.0\r\n?LOAD @\r\n");
}

// The editor's lines of a file: a line not read keeps the file's text of it, which goes back
// as it stood; read lines are encoded again.
TEST(StlDocument, LinesNotReadKeepTheirTextThroughTheEditor) {
  struct Line {
    const char* file;     // the line in the file, without its end
    const char* shown;    // as the editor shows it
    bool read;
  };
  const Line lines[] = {
      {"wE0.0", " IF                   I0.0", true},
      {"The pump runs", " ????? The pump runs", false},
      {"  uE0.1 Two words", "       AND            I0.1 ????? Two words", false},
      {"Tank\rLow", " ????? Tank ????? Low", false},  // a CR alone: one line of the editor
      {"", "", true},
  };
  std::string file;
  for (const Line& l : lines) file += std::string(l.file) + "\r\n";
  std::vector<std::size_t> bad;
  std::vector<StlShownLine> shown = StlTextToLines(file, English(), &bad);
  EXPECT_EQ(bad, (std::vector<std::size_t>{2, 3, 4, 5}));  // the CR alone ends a line of the file
  ASSERT_EQ(shown.size(), std::size(lines));
  std::vector<StlEditedLine> back;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(lines[i].file);
    EXPECT_EQ(shown[i].display, lines[i].shown);
    EXPECT_EQ(shown[i].original.has_value(), !lines[i].read);
    EXPECT_EQ(shown[i].original.value_or("(read)"), lines[i].read ? "(read)" : lines[i].file);
    back.push_back({shown[i].display, shown[i].original ? &*shown[i].original : nullptr});
  }
  EXPECT_EQ(StlLinesToText(back, English()), file);
  // Edited, the same lines are encoded: the rest behind the mark as it stands.
  for (StlEditedLine& l : back) l.original = nullptr;
  EXPECT_EQ(StlLinesToText(back, English()), "wE0.0\r\nThe pump runs\r\nuE0.1 Two words\r\nTank ????? Low\r\n\r\n");
  // An end mark behind the last line shows as nothing.
  EXPECT_EQ(StlTextToLines("wE0.0\r\n\x1a", English(), nullptr).size(), 1u);
}

TEST(StlDocument, ReformatSplitsStatementsAndReportsRejectedWords) {
  StlReformat r = ReformatStlLine("if i0.0 then set o0.0", English(), false, nullptr, nullptr);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.display, " IF" + Sp(19) + "I0.0\r\n THEN  SET" + Sp(12) + "O0.0");
  EXPECT_FALSE(r.listChanged);

  r = ReformatStlLine("SET ABCDEFGHIJKL", English(), false, nullptr, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "'ABCDEFGHIJKL'\n\nUnknown instruction");
  EXPECT_EQ(r.display, "SET ABCDEFGHIJKL");  // kept as typed

  EXPECT_EQ(ReformatStlLine("", English(), true, nullptr, nullptr).display, "");
  EXPECT_EQ(StlLineSound("SET Bingo"), StlSound::kWave253);
  EXPECT_EQ(StlLineSound("x HURRA"), StlSound::kWave252);
  EXPECT_EQ(StlLineSound("alarm"), StlSound::kAsterisk);
  EXPECT_EQ(StlLineSound("SET O0.0"), StlSound::kNone);
}

class Declaring : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = zvktest::ScratchDir("zvk_decl_");
    fs::remove_all(dir);
    fs::create_directories(dir);
    list.SetFileNameForTesting((dir / "C.BEL").string());
    list.Add(MakeAllocEntry("E0.0", "Start", "Start button", kEnglish));
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  CAllocList list{kEnglish};
};

TEST_F(Declaring, UnknownSymbolsAndOperandsAreOffered) {
  std::vector<std::pair<AllocTexts, AllocField>> offered;
  auto declare = [&](AllocTexts& t, AllocField f, const AllocCheck* failed) {
    EXPECT_EQ(failed, nullptr);
    offered.push_back({t, f});
    if (!t.symbol.empty()) t.display = "F9.9";  // the user fills in the operand
    return t.symbol != "Cancel";
  };
  StlReformat r = ReformatStlLine("IF Start AND Pump THEN SET O0.1 SET Cancel", English(&list),
                                  true, &list, declare);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].first.symbol, "Pump");
  EXPECT_EQ(offered[0].second, kFieldOperand);
  EXPECT_EQ(offered[1].first.display, "O0.1");
  EXPECT_EQ(offered[1].second, kFieldSymbol);
  EXPECT_EQ(offered[2].first.symbol, "Cancel");
  EXPECT_TRUE(r.listChanged);
  EXPECT_FALSE(r.saveFailed);
  EXPECT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.FindSymbol("pump")->operand, "M9.9");
  EXPECT_NE(list.FindOperand("A0.1"), nullptr);
  EXPECT_EQ(list.FindSymbol("Cancel"), nullptr);  // cancelled: undeclared, the line stays
  EXPECT_NE(r.display.find("Cancel"), std::string::npos);
  EXPECT_EQ(fs::file_size(dir / "C.BEL"), 3u * 64u);

  offered.clear();
  r = ReformatStlLine("IF Start", English(&list), false, &list, declare);
  EXPECT_TRUE(offered.empty());  // the preference is off

  // An operand already used is refused with its message; the user then gives another one.
  std::vector<AllocCheck::Code> shown;
  r = ReformatStlLine("IF Valve", English(&list), true, &list,
                      [&](AllocTexts& t, AllocField, const AllocCheck* failed) {
                        shown.push_back(failed ? failed->code : AllocCheck::kOk);
                        t.display = failed ? "F8.8" : "I0.0";
                        return true;
                      });
  EXPECT_EQ(shown, (std::vector<AllocCheck::Code>{AllocCheck::kOk, AllocCheck::kOperandUsed}));
  EXPECT_EQ(list.FindSymbol("Valve")->operand, "M8.8");
}

TEST_F(Declaring, FindByTextOrByOperand) {
  list.Add(MakeAllocEntry("A0.0", "Motor", "", kEnglish));
  const std::string awl = "w:Start;\r\nuE0.0\r\ndsA0.0\r\n\"\"Motor text\r\nl@5\r\nw%\r\nsA0.0\r\n";
  const StlOptions o = English(&list);
  auto plain = FindInStlText("P.AWL", awl, "motor", false, false, o);
  EXPECT_EQ(plain, (std::vector<std::string>{"P.AWL(4) \"\"Motor text\r\n"}));
  EXPECT_TRUE(FindInStlText("P.AWL", awl, "motor", true, false, o).empty());

  // By operand: the symbol and the operand of the entry both count; the stop at line 6
  // hides the hit on line 7.
  auto byStart = FindInStlText("P.AWL", awl, "Start", false, true, o);
  ASSERT_EQ(byStart.size(), 2u);
  EXPECT_EQ(byStart[0].rfind("P.AWL(1) ", 0), 0u);
  EXPECT_EQ(byStart[1].rfind("P.AWL(2) ", 0), 0u);
  EXPECT_EQ(FindInStlText("P.AWL", awl, "I0.0", false, true, o).size(), 2u);
  EXPECT_EQ(FindInStlText("P.AWL", awl, "o0.0", false, true, o).size(), 1u);
  EXPECT_EQ(FindInStlText("P.AWL", awl, "I7.7", false, true, o).size(), 0u);
  // Without a project: only the text itself.
  EXPECT_EQ(FindInStlText("P.AWL", awl, "I0.0", false, true, English()).size(), 1u);
}

TEST(StlPrint, LineNumbersAndStopAtTheFirstBadLine) {
  const std::string awl = "wE0.0\r\nuE0.1\r\n\r\ndsA0.0\r\nw%\r\nsA0.1\r\n";
  auto lines = PrintStlText(awl, true, English());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "0001  IF" + Sp(19) + "I0.0");
  EXPECT_EQ(lines[2], "0003 ");
  EXPECT_EQ(PrintStlText(awl, false, English())[3], " THEN  SET" + Sp(12) + "O0.0");
  EXPECT_EQ(StlModuleBaseName("/p/x/CZ0P01V1.AWL"), "CZ0P01V1");
  EXPECT_EQ(StlModuleBaseName("CZ0P01V12.AWL"), "CZ0P01V1");
}

}  // namespace
}  // namespace editors

namespace editors {
namespace {

TEST(StlEditorCommands, ShortcutTextsFollowTheLanguage) {
  struct {
    int command, notation;
    bool elseOthrw;
    const char* text;
  } cases[] = {
      {32916, kEnglish, false, " STEP "},   {32916, kGerman, false, " SCHRITT "},
      {32919, kEnglish, false, " OTHRW "},  {32919, kEnglish, true, " ELSE "},
      {32923, kGerman, false, " LADE "},    {32932, kEnglish, false, " JMP TO "},
      {32932, kGerman, false, " SP NACH "}, {32944, kEnglish, false, " SHIFT "},
      {32933, kGerman, false, " ZV "},      {32945, kEnglish, false, " \" "},
      {32946, kEnglish, false, " \"\" "},   {32950, kGerman, false, " - "},
  };
  for (const auto& c : cases) {
    auto t = StlShortcutText(c.command, c.notation, c.elseOthrw);
    ASSERT_TRUE(t) << c.command;
    EXPECT_EQ(*t, c.text) << c.command;
  }
  EXPECT_FALSE(StlShortcutText(32915, kEnglish, false));
  EXPECT_FALSE(StlShortcutText(32951, kEnglish, false));
}

TEST(StlEditorCommands, HelpWordAndStatusLine) {
  EXPECT_EQ(StlHelpWord("       CFM 5", 8, ""), "CFM");
  EXPECT_EQ(StlHelpWord("       CFM 5", 10, ""), "CFM");
  EXPECT_EQ(StlHelpWord("x \"LOAD'y", 4, ""), "LOAD");
  EXPECT_EQ(StlHelpWord("abc", 1, "sel"), "sel");
  EXPECT_EQ(StlHelpWord("   ", 1, ""), "");
  EXPECT_EQ(StlLineStatus(3, 10), "Line 3 of 10");
  EXPECT_EQ(UnknownInstructionMessage("X%dY"), "'X%dY'\n\nUnknown instruction");
}

}  // namespace
}  // namespace editors

namespace editors {
namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(StlDocument, SavingOntoAnotherModuleTakesItsFilesAlong) {
  const fs::path dir = zvktest::ScratchDir("zvk_mod_");
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "CZ0P01V1.AWL", std::ios::binary) << "wE0.0\r\n";
  std::ofstream(dir / "CZ0P01V1.XREF", std::ios::binary) << "E0.0 1w\n";
  std::ofstream(dir / "CZ0P01V1.LOG", std::ios::binary) << "log";
  CSTLDocument doc;
  ASSERT_TRUE(doc.Load((dir / "CZ0P01V1.AWL").string()));
  doc.SetText("sA0.0\r\n");

  // Saving in place: the old source becomes the backup.
  ASSERT_TRUE(doc.SaveModule((dir / "CZ0P01V1.AWL").string(), (dir / "CZ0P01V1.AWL").string(),
                             false));
  EXPECT_EQ(Slurp(dir / "CZ0P01V1.BAK"), "wE0.0\r\n");
  EXPECT_EQ(Slurp(dir / "CZ0P01V1.AWL"), "sA0.0\r\n");
  EXPECT_FALSE(fs::exists(dir / "CZ0P02V1.XREF"));

  doc.SetText("rA0.0\r\n");
  ASSERT_TRUE(doc.SaveModule((dir / "CZ0P01V1.AWL").string(), (dir / "CZ0P02V1.AWL").string(),
                             true));
  EXPECT_EQ(Slurp(dir / "CZ0P01V1.BAK"), "sA0.0\r\n");
  EXPECT_EQ(Slurp(dir / "CZ0P02V1.AWL"), "rA0.0\r\n");
  EXPECT_EQ(Slurp(dir / "CZ0P02V1.XREF"), "E0.0 1w\n");
  EXPECT_EQ(Slurp(dir / "CZ0P02V1.LOG"), "log");
  EXPECT_FALSE(fs::exists(dir / "CZ0P02V1.MFU"));
  EXPECT_FALSE(doc.Modified());

  // A document of no module: no backup.
  CSTLDocument loose;
  ASSERT_TRUE(loose.SaveModule("", (dir / "LOOSE.AWL").string(), false));
  EXPECT_FALSE(fs::exists(dir / "LOOSE.BAK"));

  // Search and printout over the files.
  auto hits = FindInStlFile((dir / "CZ0P02V1.AWL").string(), "O0.0", false, false, English());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].rfind("CZ0P02V1.AWL(1) ", 0), 0u);
  EXPECT_EQ(PrintStlSource((dir / "CZ0P02V1.AWL").string(), true, English()).size(), 1u);
  EXPECT_TRUE(FindInStlFile((dir / "none.AWL").string(), "x", false, false, English()).empty());
  fs::remove_all(dir);
}

// Save As onto another module writes the program, its backup and the side files it takes along
// as one save: a side file that cannot be read, or a file of the save that cannot be replaced,
// leaves every file as it was, and the box names that file and its reason.
TEST(StlDocument, ASaveAsThatCannotTakeAFileAlongChangesNoFile) {
  struct Case {
    const char* what;
    const char* damaged;  // the file damaged before the save
    bool folder;          // a folder in its place, else the file gets the mode
    mode_t mode;
  } const cases[] = {{"a side file that cannot be read", "CZ0P01V1.MFU", false, 0000},
                     {"a folder in a side file's place", "CZ0P01V1.LOG", true, 0},
                     {"a side file's copy read-only", "CZ0P02V1.XREF", false, 0444},
                     {"a folder in a copy's place", "CZ0P02V1.LOG", true, 0},
                     {"the backup read-only", "CZ0P01V1.BAK", false, 0444}};
  const fs::path dir = fs::temp_directory_path() / ("zvk_saveas_" + std::to_string(::getpid()));
  std::vector<std::string> boxes;
  core::App().messageBox = [&](std::string_view text, unsigned) {
    boxes.emplace_back(text);
    return 1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::map<std::string, std::string> before = {
        {"CZ0P01V1.AWL", "wE0.0\r\n"}, {"CZ0P01V1.BAK", "old\r\n"},  {"CZ0P01V1.XREF", "E0.0 1w\n"},
        {"CZ0P01V1.LOG", "log"},        {"CZ0P01V1.MFU", "[GB]\r\n"}, {"CZ0P02V1.AWL", "sA0.1\r\n"},
        {"CZ0P02V1.XREF", "other\n"}};
    for (const auto& [name, bytes] : before) std::ofstream(dir / name, std::ios::binary) << bytes;
    CSTLDocument doc;
    ASSERT_TRUE(doc.Load((dir / "CZ0P01V1.AWL").string()));
    doc.SetText("rA0.0\r\n");
    const fs::path damaged = dir / c.damaged;
    if (c.folder) {
      fs::remove(damaged);
      fs::create_directories(damaged);
    } else {
      ::chmod(damaged.c_str(), c.mode);
    }
    bool saved;
    {
      zvktest::NoFileOverride asUser;
      saved = doc.SaveModule((dir / "CZ0P01V1.AWL").string(), (dir / "CZ0P02V1.AWL").string(), true);
    }
    ::chmod(damaged.c_str(), c.folder ? 0755 : 0644);
    EXPECT_FALSE(saved);
    // A file not read is said here; a file not written is left to the window, as the failure.
    EXPECT_EQ(boxes.size(), doc.FailureSaid() ? 1u : 0u);
    const std::string said = doc.FailureSaid() ? boxes.at(0) : core::SaveSetFailureText(plat::LastWriteFailure());
    EXPECT_NE(said.find("'" + damaged.string() + "'"), std::string::npos) << said;
    EXPECT_NE(said.find("None of the files of this save was changed."), std::string::npos) << said;
    for (const auto& [name, bytes] : before) {
      if (!c.folder || name != c.damaged) {
        EXPECT_EQ(Slurp(dir / name), bytes) << name;
      }
    }
    for (const char* made : {"CZ0P02V1.LOG", "CZ0P02V1.MFU", "CZ0P02V1.BAK"}) {
      if (std::string(made) != c.damaged) {
        EXPECT_FALSE(fs::exists(dir / made)) << made;
      }
    }
    EXPECT_TRUE(doc.Modified());
  }
  core::ResetAppServices();
  fs::remove_all(dir);
}

TEST(StlFindText, HitsFollowDirectionCaseAndWholeWord) {
  const std::string text = "IF I0.0\nAND i0.0\nSET O0.0 \"motor\nLOAD FW10";
  struct Case {
    const char* what;
    TextSpan sel;
    FindFlags flags;
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      {"I0.0", {0, 0}, {true, false, false}, 3},       // from the caret
      {"I0.0", {3, 7}, {true, false, false}, 12},      // a selected hit is stepped over
      {"I0.0", {3, 7}, {true, true, false}, std::nullopt},  // i0.0 differs in case
      {"I0.0", {2, 8}, {true, false, false}, 3},       // a selection that is no hit is searched
      {"I0.0", {12, 16}, {false, false, false}, 3},    // up, stepping over the selected hit
      {"I0.0", {3, 3}, {false, false, false}, std::nullopt},
      {"MOTOR", {0, 0}, {true, false, false}, 27},
      {"AN", {0, 0}, {true, false, true}, std::nullopt},    // only inside AND
      {"O0", {0, 0}, {true, false, true}, 21},              // the point ends a word
      {"FW", {0, 0}, {true, false, true}, std::nullopt},
      {"FW10", {0, 0}, {true, false, true}, 38},
      {"", {0, 0}, {true, false, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto hit = FindTextHit(text, c.sel, c.what, c.flags);
    ASSERT_EQ(hit.has_value(), c.at.has_value()) << c.what << " from " << c.sel.start;
    if (c.at) {
      EXPECT_EQ(hit->start, *c.at) << c.what;
      EXPECT_EQ(hit->end, *c.at + std::strlen(c.what)) << c.what;
    }
  }
}

TEST(StlFindText, ReplaceAllNeverSearchesItsOwnReplacement) {
  // Replacing a with ba must not find the a it has just put in.
  const std::string text = "a aa\nxa";
  auto spans = ReplaceAllSpans(text, {0, 0}, "a", {});
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0], (TextSpan{0, 1}));
  EXPECT_EQ(spans[1], (TextSpan{2, 3}));
  EXPECT_EQ(spans[2], (TextSpan{3, 4}));
  EXPECT_EQ(spans[3], (TextSpan{6, 7}));
  // From a selected hit on, and only down from there, whatever the direction.
  FindFlags up;
  up.down = false;
  spans = ReplaceAllSpans(text, {3, 4}, "a", up);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].start, 3u);
  EXPECT_TRUE(ReplaceAllSpans(text, {0, 0}, "q", {}).empty());
}

}  // namespace
}  // namespace editors
