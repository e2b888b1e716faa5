// The sample project shipped in samples/ opens in the workspace with its programs and symbols.
#include "editors/alloclist.h"
#include "editors/project_glue.h"
#include "editors/stl_document.h"
#include "fixture.h"
#include "editorsui/stl_editor.h"

namespace wstest {
namespace {

TEST_F(WorkspaceTest, SampleProjectOpensWithItsProgramsAndSymbols) {
  // The test works on a copy in its own projects folder, so opening the project cannot change the
  // shipped sample. The copy has to be there before OpenProject looks for it by name.
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::CProject& p = core::GetProject();
  EXPECT_EQ(p.GetTarget(), "QXW2");
  ASSERT_EQ(p.GetModuleCount(), 3);
  editors::CAllocList* list = editors::GetAllocList(&p);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 4u);
  EXPECT_NE(list->FindSymbol("StartBtn"), nullptr);
  for (int i = 0; i < p.GetModuleCount(); ++i) {
    const core::ModuleEntry* m = p.GetModule(i);
    // Declared inside the loop, so what the decoder reports for one module is not counted against
    // the next.
    std::vector<std::size_t> bad;
    editors::StlOptions o;
    o.allocList = list;
    const std::string display = editors::DecodeStlText(ReadFile(p.GetModuleSourcePath(*m)), "\r\n", o, &bad);
    EXPECT_TRUE(bad.empty()) << m->fileName;
    const std::string text = ReadFile(p.GetModuleSourcePath(*m));
    // The first line is checked by itself because no newline stands before it; the search for a
    // newline and a question mark covers the later lines.
    EXPECT_TRUE(text.front() != '?' && text.find("\n?") == std::string::npos) << m->fileName;  // nothing rejected
    EXPECT_FALSE(display.empty()) << m->fileName;
  }
  // Boxes from the start and the project's opening are dropped, so the check below concerns this
  // document alone.
  boxes_.texts.clear();
  ws::CDocument* doc = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(boxes_.texts.empty());  // every line decodes
  // The cast gives null for any other kind of view, so the next check also proves that an .awl
  // file opens in the STL editor.
  auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
  ASSERT_NE(ed, nullptr);
  EXPECT_TRUE(ed->toPlainText().contains("StartBtn"));
  EXPECT_TRUE(ed->toPlainText().contains("JMP"));
}

}  // namespace
}  // namespace wstest
