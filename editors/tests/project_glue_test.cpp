#include "editors/project_glue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace editors {
namespace {

namespace fs = std::filesystem;

TEST(ProjectGlue, ModuleCallsTakeTheCommentOfTheLinkedVersion) {
  core::CProject p;
  auto add = [&](int kind, int number, int version, bool selected, const char* comment) {
    auto m = core::CreateModuleEntry(core::kLangStl, kind, number, version, comment);
    m->selected = selected ? 1 : 0;
    p.AddModule(std::move(m));
  };
  add(core::kKindCfm, 5, 1, false, "old");
  add(core::kKindCfm, 5, 2, true, "linked");
  add(core::kKindCmp, 5, 1, false, "program five");
  StlOptions o;
  o.notation = kEnglish;
  o.findModule = ModuleFinderFor(&p);
  std::string out;
  std::size_t consumed = 0;
  DecodeStlLine("g5", out, consumed, "", "", nullptr, o);
  EXPECT_EQ(out, std::string(7, ' ') + "CFM 5" + std::string(25, ' ') + "'linked");
  DecodeStlLine("c5", out, consumed, "", "", nullptr, o);
  EXPECT_EQ(out, std::string(7, ' ') + "CMP 5" + std::string(25, ' ') + "'program five");
  EXPECT_FALSE(ModuleFinderFor(nullptr));
}

TEST(ProjectGlue, TheProjectHoldsAnEditorsList) {
  const fs::path dir = fs::temp_directory_path() / ("zvk_glue_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string rec(64, ' ');
  rec[0] = 4;
  rec.replace(1, 4, "E0.0");
  rec[10] = 0;
  rec[20] = 0;
  rec[57] = '\0';
  std::ofstream(dir / "C.bel", std::ios::binary) << rec;

  CProjectAllocList list(kEnglish);
  EXPECT_TRUE(list.Load((dir / "C.bel").string()));
  EXPECT_EQ(list.List().GetCount(), 1u);
  EXPECT_TRUE(list.ExportCsv((dir / "AllocList.CSV").string()));
  EXPECT_EQ(fs::file_size(dir / "AllocList.CSV"), std::string("Input0_00;I0.00;BIT;\r\n").size());
  EXPECT_FALSE(list.Load((dir / "none.bel").string()));

  core::App().newAllocList = NewProjectAllocList;
  core::CProject p;
  EXPECT_EQ(GetAllocList(&p), nullptr);
  p.LoadAllocList();
  EXPECT_NE(GetAllocList(&p), nullptr);
  p.FreeAllocList();
  EXPECT_EQ(GetAllocList(&p), nullptr);
  EXPECT_EQ(GetAllocList(nullptr), nullptr);
  core::ResetAppServices();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace editors
