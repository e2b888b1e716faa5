// Windows that write every change as it is made (the IO and driver configuration, the allocation
// list), on a project folder whose files refuse writes: the change is named with the file and the
// system's reason, stays in the window unsaved, and closing the project asks for it.
#include <cstring>
#include <functional>
#include <optional>

#include <QTableWidget>
#include <QTreeWidget>

#include "fixture.h"
#include "read_only_folder.h"
#include "editors/project_glue.h"
#include "makeui/config_views.h"
#include "wsframe/ids.h"

namespace wstest {
namespace {

class UnsavedChangesTest : public WorkspaceTest {};

std::string Failed(const std::string& file, int err) {
  return "'" + file + "'\n\nThe file could not be written: " + std::strerror(err) + ".\nIt is left as it was.";
}

TEST_F(UnsavedChangesTest, AChangeTheFilesDidNotTakeStaysUnsavedAndClosingAsksForIt) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* name;
    const char* window;  // null: the change is made without a window (the ladder editor's new entries)
    const char* question;
    const char* file;  // in the project folder
    std::function<void(const std::string& projectFile)> before;
    std::function<void(ws::CDocument* doc)> change;
  };
  auto addEntry = [](const std::string&) {
    editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
    list->Add(editors::MakeAllocEntry("E0.0", "Start", "button", editors::kEnglish));
    list->Save();
  };
  const Case kCases[] = {
      {"Io", "IOConfig", "Save changes to IO Configuration?", "Project.ZQ4",
       [](const std::string& file) { plat::WriteProfileString(file, "QXW2_IO", "IO_0", "QXW.IOD,0,0,0"); },
       [](ws::CDocument* d) { d->ViewTarget()->OnCommand(buildui::kCmdDelete); }},
      {"Drv", "Drivers", "Save changes to Driver Configuration?", "Project.ZQ4",
       [](const std::string& file) { plat::WriteProfileString(file, "QXW2_DRV", "DRV_0", "NET"); },
       [](ws::CDocument* d) { d->ViewTarget()->OnCommand(buildui::kCmdDelete); }},
      {"Alloc", "AllocList", "Save changes to Allocation List?", "C.bel", nullptr,
       [](ws::CDocument* d) { d->ViewTarget()->OnCommand(ws::cmd::kDelete); }},
      {"Ladder", nullptr, "Save changes to Allocation List?", "C.bel", nullptr,
       [](ws::CDocument*) {
         editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
         list->Add(editors::MakeAllocEntry("A0.0", "Lamp", "", editors::kEnglish));
         list->Save();
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MakeProject(c.name);
    if (c.before) c.before(ProjectFile(c.name));
    ASSERT_TRUE(app_->OpenProject(c.name));
    if (std::string(c.file) == "C.bel") addEntry("");
    ws::CDocument* doc = c.window ? app_->OpenDocumentFile(c.window) : nullptr;
    if (c.window) {
      ASSERT_NE(doc, nullptr);
      ASSERT_TRUE(PumpUntil([&] {
        auto* list = dynamic_cast<QTreeWidget*>(doc->View());
        auto* table = dynamic_cast<QTableWidget*>(doc->View());
        return (list && list->topLevelItemCount() > 0) || (table && table->rowCount() > 0);
      }));
    }
    const std::string folder = core::GetProjectFolder(c.name), file = folder + "/" + c.file;
    const std::string bytes = ReadFile(file), zq4 = ReadFile(ProjectFile(c.name));
    std::optional<zvktest::ReadOnlyFolder> ro(std::in_place, folder);
    if (!ro->Ok()) GTEST_SKIP() << "root outside a mount namespace of its own: no folder refuses its writes";
    const std::string box = Failed(file, ro->Err());

    boxes_.texts.clear();
    c.change(doc);
    ASSERT_EQ(boxes_.texts, std::vector<std::string>{box});
    if (doc) {
      EXPECT_TRUE(doc->IsModified());
      doc->Frame()->UpdateTitle();
      EXPECT_EQ(doc->Frame()->windowTitle().back(), '*');
      // Save writes it again: the file still refuses, said again, and the change stays.
      ASSERT_TRUE(app_->Router().Query(ws::cmd::kSave).enabled);
      boxes_.texts.clear();
      app_->Router().Execute(ws::cmd::kSave);
      EXPECT_EQ(boxes_.texts, std::vector<std::string>{box});
      EXPECT_TRUE(doc->IsModified());
    }
    // Closing asks: Cancel keeps the project open, Yes on a file that still refuses says so and
    // keeps it open too, No lets the change go.
    boxes_.texts.clear();
    boxes_.answers = {plat::IDCANCEL};
    EXPECT_FALSE(app_->CloseProject());
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{c.question});
    boxes_.texts.clear();
    boxes_.answers = {plat::IDYES};
    EXPECT_FALSE(app_->CloseProject());
    EXPECT_EQ(boxes_.texts, (std::vector<std::string>{c.question, box}));
    ASSERT_TRUE(core::IsProjectOpen());
    boxes_.texts.clear();
    boxes_.answers = {plat::IDNO};
    EXPECT_TRUE(app_->CloseProject());
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{c.question});
    ro.reset();
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(ReadFile(ProjectFile(c.name)), zq4);
  }
}

}  // namespace
}  // namespace wstest
