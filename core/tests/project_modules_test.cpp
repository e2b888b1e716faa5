// Module entries: the MODULES values, file names and the paths of a module's files.
#include "fixtures/project/project_fixture.h"

namespace core::testing {
namespace {

struct ParseCase {
  const char* text;
  bool ok;
  int kind, number, version, language, selected;
  const char* comment;
};

TEST(ModuleEntryTest, ParseTable) {
  const ParseCase cases[] = {
      {"CZ0B12V3.kop,1,Valve, left", true, kKindCmp, 12, 3, kLangLdr, 1, "Valve, left"},
      {"CZ0P7V2.awl,0,x", true, kKindProgram, 7, 2, kLangStl, 0, "x"},
      {"CZ0F01V0.IMP,0,", true, kKindCfm, 1, 0, kLangImported, 0, ""},
      {"cz0p03v1.awl,1,x", false, 0, 0, 0, 0, 0, ""},  // the letters CZ0 and V are capitals
      {"CZ0p03V1.AWL,1,x", true, kKindProgram, 3, 1, kLangStl, 1, "x"},
      {"CZ0P03V1.txt,0,x", true, kKindProgram, 3, 1, kLangUnknown, 0, "x"},
      {"CZ0X03V1.awl,0,x", false, 0, 0, 0, 0, 0, ""},
      {"CZ0P03V1,0,x", false, 0, 0, 0, 0, 0, ""},          // no extension
      {"CZ0P03V1.awl,0", false, 0, 0, 0, 0, 0, ""},        // one comma only
      {"CZ0P-5V1.awl,0,x", false, 0, 0, 0, 0, 0, ""},      // no sign
      {"CZ0P1V1/../../x.awl,0,x", false, 0, 0, 0, 0, 0, ""},
      {"CZ0P1V1\\..\\..\\x.awl,0,x", false, 0, 0, 0, 0, 0, ""},
      {"CZ0P1V1..awl,0,x", false, 0, 0, 0, 0, 0, ""},
      {"/etc/CZ0P1V1.awl,0,x", false, 0, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = ParseModuleEntry(c.text);
    ASSERT_EQ(e != nullptr, c.ok);
    if (!e) continue;
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->number, c.number);
    EXPECT_EQ(e->version, c.version);
    EXPECT_EQ(e->language, c.language);
    EXPECT_EQ(e->selected, c.selected);
    EXPECT_EQ(e->comment, c.comment);
    EXPECT_EQ(e->fileName, std::string(c.text).substr(0, std::string(c.text).find(',')));
  }
}

TEST(ModuleEntryTest, CreatedNamesAndDisplayTexts) {
  auto e = CreateModuleEntry(kLangStl, kKindProgram, 3, 1, std::string(300, 'c'));
  EXPECT_EQ(e->fileName, "CZ0P03V1.awl");
  EXPECT_EQ(e->comment.size(), 255u);
  EXPECT_EQ(e->selected, 0);
  EXPECT_EQ(e->displayName, "Program  3 (V1)");
  EXPECT_EQ(e->shortDisplayName, "P  3 (V1)");
  auto b = CreateModuleEntry(kLangLdr, kKindCmp, 12, 3, "");
  EXPECT_EQ(b->fileName, "CZ0B12V3.kop");
  EXPECT_EQ(b->displayName, "CMP 12 (V3)");
  EXPECT_EQ(b->shortDisplayName, b->displayName);
  EXPECT_EQ(CreateModuleEntry(kLangImported, kKindCfm, 1, 0, "")->fileName, "CZ0F01V0.IMP");
  EXPECT_EQ(CreateModuleEntry(kLangStl, kKindProgram, 7, 2, "")->fileName, "CZ0P07V2.awl");
}

class ModuleListTest : public ProjectTest {};

// Lines of the module list that give no module: said at the open with the file, the line and why;
// they stay in the file until the user agrees to replace the section (No leaves the file as it
// is), and then the file as it was is kept beside it. Lines that do give modules load as before:
// the list ends at the first missing or empty SRC_n.
struct UnreadModuleLines {
  const char* name;
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::string> loaded;  // comments of the modules loaded, in order
  std::string said;                 // the line and why, as the box gives them
};

TEST_F(ModuleListTest, LinesThatGiveNoModuleAreSaidAndKeptUntilTheUserAgrees) {
  const UnreadModuleLines cases[] = {
      {"semicolons", {{"SRC_0", "CZ0P00V0.awl,1,Main"}, {"SRC_1", "CZ0P01V0.awl;1;Pumps"}}, {"Main"},
       "SRC_1=CZ0P01V0.awl;1;Pumps: it is no module record"},
      {"a path", {{"SRC_0", "CZ0P1V1/../../../x.awl,1,evil"}, {"SRC_1", "CZ0P02V1.awl,1,good"}}, {"good"},
       "SRC_0=CZ0P1V1/../../../x.awl,1,evil: 'CZ0P1V1/../../../x.awl' is no module file name"},
      {"after the end",
       {{"SRC_0", "CZ0B12V3.kop,1,Valve, left"}, {"SRC_1", "CZ0P7V2.awl,0,x"}, {"SRC_2", ""}, {"SRC_3", "CZ0P01V1.awl,0,y"}},
       {"Valve, left", "x"},
       "SRC_3=CZ0P01V1.awl,0,y: it comes after the end of the list (SRC_2 is missing or empty)"},
      {"a key twice", {{"SRC_0", "CZ0P00V0.awl,1,Main"}, {"src_0", "CZ0P03V0.awl,1,Second"}}, {"Main"},
       "src_0=CZ0P03V0.awl,1,Second: the key is in the section a second time"},
      {"another key", {{"SRC_0", "CZ0P00V0.awl,1,Main"}, {"SRC_01", "CZ0P03V0.awl,1,Zero"}}, {"Main"},
       "SRC_01=CZ0P03V0.awl,1,Zero: the key is none of the module list"},
      // A module whose comment is longer than the comment holds: shown cut, the line kept.
      {"a long comment", {{"SRC_0", "CZ0P00V0.awl,1," + std::string(300, 'c')}}, {std::string(255, 'c')},
       "SRC_0=CZ0P00V0.awl,1," + std::string(300, 'c') + ": its comment is longer than 255 characters"},
  };
  for (const UnreadModuleLines& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    ASSERT_TRUE(CreateProject("M", "QXW2", "c"));
    const std::string f = Zq4("M");
    ASSERT_TRUE(plat::WriteProfileSection(f, "MODULES", c.lines));
    const std::string before = Slurp(f);
    ASSERT_TRUE(GetProject().Open("M"));
    CProject& p = GetProject();
    ASSERT_EQ(p.GetModuleCount(), static_cast<int>(c.loaded.size()));
    for (int i = 0; i < p.GetModuleCount(); ++i) EXPECT_EQ(p.GetModule(i)->comment, c.loaded[static_cast<std::size_t>(i)]);
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_NE(boxes[0].find(f), std::string::npos) << Boxes();
    EXPECT_NE(boxes[0].find("[MODULES]"), std::string::npos) << Boxes();
    EXPECT_NE(boxes[0].find(c.said), std::string::npos) << Boxes();
    // A new program: No leaves the file as it is.
    p.AddModule(CreateModuleEntry(kLangStl, kKindProgram, 9, 1, "new"));
    answers = {kIdNo};
    EXPECT_FALSE(p.SaveModules());
    ASSERT_EQ(boxes.size(), 2u) << Boxes();
    EXPECT_NE(boxes[1].find("Project.ZQ4.kept"), std::string::npos) << Boxes();
    EXPECT_EQ(Slurp(f), before);
    // Yes: the section as shown, the file as it was in the copy the question named.
    answers = {kIdYes};
    EXPECT_TRUE(p.SaveModules());
    EXPECT_EQ(Slurp(f + ".kept"), before);
    EXPECT_EQ(plat::GetProfileString(f, "MODULES", "SRC_" + std::to_string(c.loaded.size())), "CZ0P09V1.awl,0,new");
    EXPECT_EQ(plat::GetProfileString(f, "MODULES", "SRC_" + std::to_string(c.loaded.size() + 1), "none"), "none");
    // Written once with the user's word, the section is the program's again.
    EXPECT_TRUE(p.SaveModules());
    EXPECT_EQ(boxes.size(), 3u) << Boxes();
    GetProject().Close();
    ASSERT_TRUE(GetProject().Open("M"));
    EXPECT_EQ(GetProject().GetModuleCount(), static_cast<int>(c.loaded.size()) + 1);
    EXPECT_EQ(boxes.size(), 3u) << Boxes();
    GetProject().Close();
    ASSERT_TRUE(DeleteProject("M"));
  }
}

// A module list read whole is saved without a question.
TEST_F(ModuleListTest, AWholeListIsSavedWithoutAQuestion) {
  ASSERT_TRUE(CreateProject("M", "QXW2", "c"));
  const std::string f = Zq4("M");
  plat::WriteProfileString(f, "MODULES", "SRC_0", "CZ0B12V3.kop,1,Valve, left");
  plat::WriteProfileString(f, "MODULES", "SRC_1", "CZ0P7V2.awl,0,x");
  plat::WriteProfileString(f, "MODULES", "SRC_2", "");
  ASSERT_TRUE(GetProject().Open("M"));
  EXPECT_TRUE(GetProject().SaveModules());
  EXPECT_TRUE(boxes.empty()) << Boxes();
  EXPECT_EQ(plat::GetProfileString(f, "MODULES", "SRC_0", ""), "CZ0B12V3.kop,1,Valve, left");
  EXPECT_EQ(plat::GetProfileString(f, "MODULES", "SRC_1", ""), "CZ0P7V2.awl,0,x");
}

// Comments of every length up to the limit come back whole from an open and a save; a longer
// one (a hand-edited file) is shown cut at the comment's own limit, not the line's, and its line
// stays whole until the user agrees to the cut.
TEST_F(ModuleListTest, LongCommentsSurviveOpenAndSave) {
  for (std::size_t length : {244u, 245u, 250u, 255u, 256u, 300u}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(CreateProject("L", "QXW2", "c"));
    const std::string f = Zq4("L");
    std::string comment;
    for (std::size_t i = 0; i < length; ++i) comment += static_cast<char>('a' + i % 26);
    plat::WriteProfileString(f, "MODULES", "SRC_0", "CZ0P0001V1.awl,1," + comment);
    ASSERT_TRUE(GetProject().Open("L"));
    ASSERT_EQ(GetProject().GetModuleCount(), 1);
    EXPECT_EQ(GetProject().GetModule(0)->comment, comment.substr(0, 255));
    answers = {kIdNo};
    EXPECT_EQ(GetProject().SaveModules(), length <= 255);
    EXPECT_EQ(plat::GetProfileString(f, "MODULES", "SRC_0"), "CZ0P0001V1.awl,1," + comment);
    GetProject().Close();
    ASSERT_TRUE(GetProject().Open("L"));
    EXPECT_EQ(GetProject().GetModule(0)->comment, comment.substr(0, 255));
    GetProject().Close();
    ASSERT_TRUE(DeleteProject("L"));
  }
}

TEST_F(ModuleListTest, LookupsAndPaths) {
  OpenNew("M", "QXW2");
  CProject& p = GetProject();
  p.AddModule(CreateModuleEntry(kLangStl, kKindProgram, 3, 1, "a"));
  p.AddModule(CreateModuleEntry(kLangImported, kKindCfm, 1, 0, "b"));
  ModuleEntry* prog = p.GetModule(0);
  ModuleEntry* cfm = p.GetModule(1);
  EXPECT_EQ(p.GetModule(2), nullptr);
  EXPECT_EQ(p.GetModule(-1), nullptr);
  EXPECT_EQ(p.GetModuleIndexForTesting(cfm), 1);
  for (const char* n : {"CZ0P03V1.awl", "cz0p03v1.XREF", "CZ0P03V1.QXW2.OBJ"}) EXPECT_EQ(p.FindModuleByFile(n), prog) << n;
  EXPECT_EQ(p.FindModuleByFile("CZ0P03V2.awl"), nullptr);
  EXPECT_EQ(p.FindModule(-1, kKindProgram, 3, 1), prog);
  EXPECT_EQ(p.FindModule(kLangLdr, kKindProgram, 3, 1), nullptr);
  const std::string d = Folder("M") + "/";
  EXPECT_EQ(p.GetModuleSourcePath(*prog), d + "CZ0P03V1.awl");
  EXPECT_EQ(p.GetModuleObjPath(*prog), d + "CZ0P03V1.QXW2.OBJ");
  EXPECT_EQ(p.GetModuleObjPath(*cfm, "TQ1Y"), d + "CZ0F01V0.TQ1Y.OBJ");
  EXPECT_EQ(p.GetModuleLogPath(*prog), d + "CZ0P03V1.LOG");
  EXPECT_EQ(p.GetModuleMfuPath(*prog), d + "CZ0P03V1.MFU");
  EXPECT_EQ(p.GetModuleBakPath(*prog), d + "CZ0P03V1.BAK");
  EXPECT_EQ(p.GetModuleXrefPath(*prog), d + "CZ0P03V1.XREF");
  EXPECT_EQ(p.GetModuleBmpPath(*prog), d + "CZ0P03V1.BMP");
  EXPECT_EQ(p.GetModuleOutPath(*prog), d + "CZ0P03V1.OUT");
  // A file made on Windows with other letters is found as it is on disk.
  Spit(d + "CZ0P03V1.AWL", "x");
  EXPECT_EQ(p.GetModuleSourcePath(*prog), d + "CZ0P03V1.AWL");
  std::unique_ptr<ModuleEntry> taken = p.RemoveModule(prog);
  EXPECT_EQ(taken.get(), prog);
  EXPECT_EQ(p.RemoveModule(prog), nullptr);
  EXPECT_EQ(p.GetModuleCount(), 1);
}

TEST_F(ModuleListTest, ModuleFilesMatchByKindNumberAndVersion) {
  OpenNew("U", "QXW2");
  CProject& p = GetProject();
  p.AddModule(ParseModuleEntry("CZ0P7V2.awl,0,x"));
  p.AddModule(CreateModuleEntry(kLangStl, kKindCmp, 12, 3, "b"));
  p.AddModule(CreateModuleEntry(kLangStl, kKindProgram, 3, 1, "c"));
  ModuleEntry* unpadded = p.GetModule(0);
  ModuleEntry* cmp = p.GetModule(1);
  ModuleEntry* prog = p.GetModule(2);
  ASSERT_TRUE(unpadded && cmp && prog);
  EXPECT_EQ(unpadded->fileName, "CZ0P7V2.awl") << "the name stays as written";
  EXPECT_EQ(CreateModuleEntry(kLangStl, kKindProgram, 7, 2, "")->fileName, "CZ0P07V2.awl") << "new names are padded";
  struct Case {
    const char* name;
    ModuleEntry* found;
  };
  const Case cases[] = {
      {"CZ0P7V2.awl", unpadded},   {"CZ0P07V2.awl", unpadded}, {"cz0p07v2.XREF", unpadded},
      {"CZ0P7V2.QXW2.OBJ", unpadded}, {"CZ0P007V2.LOG", unpadded}, {"CZ0B12V3.MFU", cmp},
      {"CZ0F12V3.MFU", nullptr},    {"CZ0P07V3.awl", nullptr},  {"CZ0P03V12.awl", nullptr},
      {"CZ0P03V1x.awl", nullptr},   {"CZ0P03V1", prog},         {"CZ0P3V1.kop", prog},
      {"Garbage", nullptr},         {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(p.FindModuleByFile(c.name), c.found) << c.name;
}

}  // namespace
}  // namespace core::testing
