// The program driven offscreen: start-up and shutdown, projects, the tree, the command rules,
// the message window and the statement-list editor.
#include <QMdiArea>
#include <QTextCursor>
#include <QMdiSubWindow>
#include <QTextEdit>
#include <QTest>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QTextBlock>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "editors/stl_document.h"
#include "make/make.h"
#include "jobs/jobs.h"
#include "fixture.h"
#include "own_desktop.h"
#include "wsframe/ids.h"
#include "wsframe/message_window.h"
#include "plat/text.h"
#include "project_tree.h"
#include "editorsui/stl_editor.h"
#include "remoteio/catalog.h"

namespace wstest {
namespace {

using ws::CZVKApp;

// The lines of the internal notation that a display text encodes to.
std::string Encode(const std::string& display) {
  editors::StlOptions o;
  return editors::StlDisplayToText(display, o);
}

std::vector<std::string> TreeTexts(QTreeWidget* tree, int folder) {
  std::vector<std::string> out;
  QTreeWidgetItem* f = tree->topLevelItem(folder);
  for (int i = 0; i < f->childCount(); ++i) out.push_back(f->child(i)->text(0).toStdString());
  return out;
}

ws::ProjectTreeWidget* MdiTree(CZVKApp& app) {
  auto docs = app.Documents(ws::kTplProject);
  return docs.empty() ? nullptr : static_cast<ws::CZVKDoc*>(docs.front())->Tree();
}

TEST_F(WorkspaceTest, StartUpAndShutDownRunInOrderAndWriteSettingsBack) {
  plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "DEU");
  ASSERT_TRUE(Start());
  const std::vector<std::string> expected = {"command line", "program folder", "settings", "no language library",
                                             "locale", "tools", "help file", "recent projects", "preferences",
                                             "timer start", "remote-I/O catalogue", "templates", "main frame", "layout", "shell command",
                                             "shown"};
  std::vector<std::string> got;
  for (const auto& t : app_->Trace()) got.push_back(t.substr(0, t.find(' ', t.rfind("settings", 0) == 0 ? 0 : std::string::npos)));
  ASSERT_GE(app_->Trace().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(app_->Trace()[i].rfind(expected[i], 0), 0u) << i;
  EXPECT_EQ(app_->ProgramFolder(), std::filesystem::canonical(prog_).string());
  EXPECT_EQ(app_->Settings().Path(), app_->ProgramFolder() + "/ZVK.INI");
  // A library that is not there is not loaded and its setting goes; the language word is written.
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "gone"), "gone");
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "LANGUAGE"), "GB");
  EXPECT_EQ(core::GetProjectsDir(), std::filesystem::canonical(projects_).string());
  EXPECT_EQ(app_->Templates().All().size(), 15u);
  EXPECT_FALSE(core::IsProjectOpen());
  EXPECT_EQ(app_->Frame()->windowTitle().toStdString(), "ZVK");

  MakeProject("Mixer");
  ASSERT_TRUE(app_->OpenProject("Mixer"));
  app_->Frame()->CloseFrame();
  app_->ExitInstance();
  const auto& trace = app_->Trace();
  auto pos = [&](const char* s) { return std::find(trace.begin(), trace.end(), s) - trace.begin(); };
  EXPECT_LT(pos("language freed"), pos("recent saved"));
  EXPECT_LT(pos("recent saved"), pos("timer stop"));
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "PROJECT_CUR"), "Mixer");
  EXPECT_FALSE(plat::GetProfileString(ini_, "PREFERENCES", "MAIN_WINDOW").empty());
  EXPECT_EQ(plat::GetProfileString(ini_, "Recent File List", "File1"), core::GetProjectsDir() + "/Mixer");
  EXPECT_FALSE(plat::GetProfileString(ini_, "DockBarState", "State").empty());
  EXPECT_FALSE(core::IsProjectOpen());
  app_.reset();

  // The next start reopens the project of the last exit; with PROJECT_CUR empty it does not.
  ASSERT_TRUE(Start());
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "Mixer");
  Stop();
  plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_CUR", "");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(core::IsProjectOpen());
}

// A long run opens many projects whose allocation list was not read whole, each time a new file
// (an editor of another program wrote it): every one is held while it is there, and none keeps a
// descriptor open once a new file took its place.
TEST_F(WorkspaceTest, ManyListsNotReadWholeLeaveNoDescriptorsOpen) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  const std::string bel = projects_ + "/Demo/C.BEL";
  const auto descriptors = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  std::size_t before = 0;
  constexpr int kOpens = 100;
  for (int i = 0; i <= kOpens; ++i) {
    // Two records and a cut third, written beside and put in place by another program: a new
    // file every time.
    std::ofstream(bel + ".new", std::ios::binary) << std::string(64 * 2 + 40, static_cast<char>('A' + i % 20));
    std::filesystem::rename(bel + ".new", bel);
    boxes_.texts.clear();
    ASSERT_TRUE(app_->OpenProject("Demo"));
    ASSERT_TRUE(plat::HeldReason(bel)) << i;
    EXPECT_EQ(std::count_if(boxes_.texts.begin(), boxes_.texts.end(),
                            [&](const std::string& b) { return b.find(bel) != std::string::npos; }),
              1)
        << testing::PrintToString(boxes_.texts);
    ASSERT_TRUE(app_->CloseProject());
    Pump();
    // The first round opens what the program keeps open anyway.
    if (i == 0) before = descriptors();
  }
  EXPECT_LE(descriptors(), before + 1);
  EXPECT_LE(plat::HeldFileCountForTesting(), 1u);
}

TEST_F(WorkspaceTest, MissingProjectsFolderEndsTheStart) {
  plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_DIR", root_ + "/nowhere");
  boxes_.answers = {plat::IDCANCEL};
  EXPECT_FALSE(Start());
  ASSERT_EQ(boxes_.texts.size(), 2u);
  EXPECT_EQ(boxes_.texts[0], "Please enter a project path.");
  EXPECT_EQ(boxes_.texts[1], "No (valid) Project Path");
  EXPECT_EQ(app_->Trace().back(), "start refused");
}

TEST_F(WorkspaceTest, StartUpReadsTheRemoteIoCatalogueForNewProjects) {
  // The catalogue the build puts into the program folder.
  std::filesystem::create_directories(prog_ + "/QJV");
  std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/QJV/QJV_GB.INI", prog_ + "/QJV/QJV_GB.INI");
  ASSERT_TRUE(Start());
  EXPECT_EQ(rio::GetCatalogTitle(), "Remote I/O terminal");
  ASSERT_TRUE(core::CreateProject("Rio1", "QXWX", "Remote"));
  // The bus node with the catalogue's four parameter bytes, not the 64 of a missing catalogue.
  EXPECT_EQ(std::filesystem::file_size(core::GetProjectFolder("Rio1") + "/QXWQJV.BIN"), 1137u + 4u + 4u);
  const std::string file = core::GetProjectFilePath("Rio1");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_0", ""), "208,1,8,1,8,-1,-1,\"\"");
}

TEST_F(WorkspaceTest, CommandLineProjectFileOpensItsProjectFromItsFolder) {
  const std::string other = root_ + "/other";
  std::filesystem::create_directories(other);
  core::SetProjectsDir(other);
  ASSERT_TRUE(core::CreateProject("Proj1", "QXW", "First"));
  ASSERT_TRUE(Start({other + "/Proj1/Project.ZQ4"}));
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "Proj1");
  EXPECT_EQ(core::GetProjectsDir(), std::filesystem::canonical(other).string());
}

// A word that begins with '-' or '/' is a flag, never a file: an unknown one is ignored and the
// start is that of no file (the project of the last exit); a file named relative to where the
// program started opens from there.
TEST_F(WorkspaceTest, CommandLineFlagsAreNeverFilesAndUnknownOnesAreIgnored) {
  struct Case {
    const char* name;
    std::vector<std::string> words;  // "@" stands for the other project's file, "@rel" for it relative
    const char* opened;
  };
  const Case cases[] = {
      {"none", {}, "Demo"},
      {"a project file", {"@"}, "Other"},
      {"a project file relative to the start", {"@rel"}, "Other"},
      {"a known flag without a file", {"/p"}, "Demo"},
      {"an unknown flag", {"-nosplash"}, "Demo"},
      {"an unknown slash flag", {"/nologo"}, "Demo"},
      {"a flag and a file", {"-nosplash", "@"}, "Other"},
      {"a file and a flag", {"@", "/x"}, "Other"},
  };
  MakeProject("Demo");
  MakeProject("Other");
  const std::string cwd = QDir::currentPath().toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_CUR", "Demo");
    plat::WriteProfileString(ini_, "Recent File List", "File1", projects_ + "/Demo");
    std::vector<std::string> words;
    for (const std::string& w : c.words)
      words.push_back(w == "@" ? ProjectFile("Other") : w == "@rel" ? "projects/Other/Project.ZQ4" : w);
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(root_)));
    boxes_.texts.clear();
    ASSERT_TRUE(Start(words));
    QDir::setCurrent(QString::fromStdString(cwd));
    EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts.front();
    ASSERT_TRUE(core::IsProjectOpen());
    EXPECT_EQ(core::GetProject().GetName(), c.opened);
    Stop();
  }
}

TEST_F(WorkspaceTest, OpenAndCloseKeepTheEditorWindows) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  EXPECT_EQ(app_->Frame()->windowTitle().toStdString(), "ZVK - Demo (Line 2) - QXW Standard");
  ASSERT_NE(MdiTree(*app_), nullptr);
  ASSERT_TRUE(NewStl(0, 1, 1, "Main"));
  ASSERT_TRUE(NewStl(0, 2, 0, "Pumps"));
  ASSERT_TRUE(app_->OpenDocumentFile("CZ0P01V1.awl"));
  ASSERT_TRUE(app_->OpenDocumentFile("CZ0P02V0.awl"));
  ASSERT_TRUE(app_->OpenDocumentFile("AllocList"));
  ASSERT_TRUE(app_->OpenDocumentFile("OnlineDisplay"));
  app_->Documents(ws::kTplStl).front()->Frame()->setGeometry(10, 20, 300, 200);
  ASSERT_TRUE(app_->CloseProject());
  EXPECT_TRUE(app_->Documents().empty());
  EXPECT_EQ(app_->Frame()->windowTitle().toStdString(), "ZVK");
  const auto keys = plat::GetProfileKeys(ProjectFile("Demo"), "WINDOWS");
  EXPECT_EQ(keys, (std::vector<std::string>{"CZ0P01V1.awl", "CZ0P02V0.awl", "AllocList", "ProjectTree"}));

  ASSERT_TRUE(app_->OpenProject("Demo"));
  EXPECT_EQ(app_->Documents(ws::kTplStl).size(), 2u);
  EXPECT_EQ(app_->Documents(ws::kTplAlloc).size(), 1u);
  EXPECT_TRUE(app_->Documents(ws::kTplOnlineDisplay).empty());
  EXPECT_EQ(app_->Documents(ws::kTplStl).front()->Frame()->geometry(), QRect(10, 20, 300, 200));
}

// The windows come back stacked as they were opened: the project tree, opened first, stays
// under the editors restored after it (its own key only places it), and the editor restored last
// is the active one, also when the windows come back maximised.
TEST_F(WorkspaceTest, RestoredEditorsComeBackOverTheProjectTree) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_TRUE(NewStl(0, 1, 1, "Main"));
  ASSERT_TRUE(NewStl(0, 2, 0, "Pumps"));
  ASSERT_TRUE(app_->OpenDocumentFile("CZ0P01V1.awl"));
  ASSERT_TRUE(app_->OpenDocumentFile("CZ0P02V0.awl"));
  ASSERT_TRUE(app_->CloseProject());
  ASSERT_EQ(plat::GetProfileKeys(ProjectFile("Demo"), "WINDOWS"),
            (std::vector<std::string>{"CZ0P01V1.awl", "CZ0P02V0.awl", "ProjectTree"}));
  // Both editors over the tree's corner, where the text of a program begins.
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "CZ0P01V1.awl", "0,1,-1,-1,-1,-1,20,20,520,380");
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "CZ0P02V0.awl", "0,1,-1,-1,-1,-1,40,40,540,400");
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "ProjectTree", "0,1,-1,-1,-1,-1,0,0,250,350");
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "normal");
    if (maximised)
      plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "CZ0P01V1.awl", "2,3,-1,-1,-1,-1,20,20,520,380");
    ASSERT_TRUE(app_->OpenProject("Demo"));
    QMdiArea* mdi = app_->Frame()->Mdi();
    ws::CDocument* tree = app_->Documents(ws::kTplProject).front();
    const auto editors = app_->Documents(ws::kTplStl);
    ASSERT_EQ(editors.size(), 2u);
    const QList<QMdiSubWindow*> stack = mdi->subWindowList(QMdiArea::StackingOrder);
    ASSERT_EQ(stack.size(), 3);
    EXPECT_EQ(stack[0], tree->Frame()) << "the tree at the bottom";
    EXPECT_EQ(stack[1], editors[0]->Frame());
    EXPECT_EQ(stack[2], editors[1]->Frame());
    EXPECT_EQ(mdi->activeSubWindow(), editors[1]->Frame());
    EXPECT_EQ(editors[1]->Frame()->isMaximized(), maximised);
    if (!maximised) {
      EXPECT_EQ(tree->Frame()->geometry(), QRect(0, 0, 250, 350));
      EXPECT_EQ(editors[0]->Frame()->geometry(), QRect(20, 20, 500, 360));
    }
    ASSERT_TRUE(app_->CloseProject());
    // A maximised window keeps its normal place for the next time.
    EXPECT_EQ(plat::GetProfileString(ProjectFile("Demo"), "WINDOWS", "CZ0P02V0.awl"),
              std::string(maximised ? "0,3" : "0,1") + ",-1,-1,-1,-1,40,40,540,400");
  }
}

// What a user sees under a window manager (Xvfb with openbox): Project > Open of a project whose
// editor was left over the tree's corner shows that editor's text, not the tree over it (the
// program's short lines then hid behind the tree and the editor looked white). The test runs
// itself again on a display of its own.
TEST_F(WorkspaceTest, TheRestoredEditorShowsItsTextUnderAWindowManager) {
  if (!std::getenv("ZVK_WS_OWN_DESKTOP")) {
    housetest::OwnDesktop desk;
    if (desk.Name().empty()) GTEST_SKIP() << desk.Why();
    std::string out;
    EXPECT_TRUE(desk.RunCurrentTest("ZVK_WS_OWN_DESKTOP", &out)) << "on " << desk.Name() << ":\n" << out;
    return;
  }
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app_->Frame()));
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_TRUE(NewStl(0, 1, 1, "Main"));
  ASSERT_TRUE(app_->CloseProject());
  // A program of two short lines, as a converted project brings it.
  ASSERT_TRUE(plat::WriteFileAtomic(projects_ + "/Demo/CZ0P01V1.awl", "wE0.0\r\ndsA0.0\r\n"));
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", std::nullopt, std::nullopt);
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "CZ0P01V1.awl", "0,1,-1,-1,-1,-1,20,20,520,380");
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "ProjectTree", "0,1,-1,-1,-1,-1,0,0,250,350");
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_EQ(app_->Documents(ws::kTplStl).size(), 1u);
  auto* editor = app_->Documents(ws::kTplStl).front()->Frame()->findChild<ws::CSTLEditor*>();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->document()->blockCount(), 2);
  // The first line's text as the editor lays it out, on the screen.
  const QRect line = editor->cursorRect(QTextCursor(editor->document()->firstBlock()))
                         .adjusted(0, 0, editor->fontMetrics().horizontalAdvance("IF"), 0);
  const QRect onScreen(editor->viewport()->mapToGlobal(line.topLeft()), line.size());
  // The screen as the display shows it, once the window manager has drawn the frame.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app_->Frame()));
  const std::string shot = std::string(ZVK_ARTIFACT_DIR) + "/restored-editor.png";
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  // The screen there shows what the editor draws there (the tree's own texts would not match).
  const QImage own = editor->viewport()->grab(line).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(own.isNull());
  const auto shown = [&] {
    Pump();
    if (std::system(("import -window root '" + shot + "'").c_str()) != 0) return false;
    const QImage screen = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    if (screen.isNull()) return false;
    int same = 0, dark = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x) {
        const QPoint at = onScreen.topLeft() + QPoint(x, y);
        if (!screen.valid(at)) continue;
        if (qGray(own.pixel(x, y)) < 100) ++dark;
        if (screen.pixel(at) == own.pixel(x, y)) ++same;
      }
    return dark > 0 && same == own.width() * own.height();
  };
  EXPECT_TRUE(PumpUntil(shown, 20000)) << "the screen does not show the editor's first line";
  EXPECT_EQ(app_->Frame()->Mdi()->activeSubWindow(), app_->Documents(ws::kTplStl).front()->Frame());
}

TEST_F(WorkspaceTest, WindowsEntriesOnlyReopenInsideTheProject) {
  MakeProject("Demo");
  MakeProject("Other");
  ASSERT_TRUE(Start());
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", projects_ + "/Other/Project.ZQ4", "");
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "../Other/Project.ZQ4", "");
  ASSERT_TRUE(app_->OpenProject("Demo"));
  EXPECT_EQ(core::GetProject().GetName(), "Demo");
}

TEST_F(WorkspaceTest, UnpaddedModuleNamesOpenInBothForms) {
  MakeProject("Demo");
  // As a project file from elsewhere may hold it.
  plat::WriteProfileString(ProjectFile("Demo"), "MODULES", "SRC_0", "CZ0P7V2.awl,1,Short");
  ASSERT_TRUE(plat::WriteFileAtomic(projects_ + "/Demo/CZ0P7V2.awl", "wE0.0\r\ndsA0.1\r\n"));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  boxes_.texts.clear();
  ws::CDocument* unpadded = app_->OpenDocumentFile("CZ0P7V2.awl");
  ASSERT_NE(unpadded, nullptr);
  EXPECT_EQ(app_->OpenDocumentFile("CZ0P07V2.awl"), unpadded) << "the same module, already open";
  EXPECT_EQ(app_->Documents(ws::kTplStl).size(), 1u);
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(WorkspaceTest, TheTreeSortsModulesByNumberWhateverTheirNameForm) {
  MakeProject("Demo");
  const struct {
    const char* file;
    const char* comment;
  } modules[] = {{"CZ0P10V1.awl", "Ten"}, {"CZ0P2V1.awl", "Two unpadded"}, {"CZ0P01V1.awl", "One"},
                 {"CZ0P02V2.awl", "Two again"}};
  int n = 0;
  for (const auto& m : modules) {
    plat::WriteProfileString(ProjectFile("Demo"), "MODULES", "SRC_" + std::to_string(n++),
                             std::string(m.file) + ",0," + m.comment);
    ASSERT_TRUE(plat::WriteFileAtomic(projects_ + "/Demo/" + m.file, "wE0.0\r\n"));
  }
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::ProjectTreeWidget* tree = MdiTree(*app_);
  ASSERT_NE(tree, nullptr);
  const std::vector<std::string> order{"P  1 (V1) - One", "P  2 (V1) - Two unpadded", "P  2 (V2) - Two again",
                                       "P 10 (V1) - Ten"};
  EXPECT_EQ(TreeTexts(tree, 4), order);
  EXPECT_EQ(TreeTexts(app_->Frame()->ProjectBar()->Tree(), 4), order);
}

// A window the project file restores whose program is gone: the box names the file and why.
TEST_F(WorkspaceTest, ARestoredWindowWhoseProgramIsGoneSaysWhy) {
  MakeProject("Demo");
  plat::WriteProfileString(ProjectFile("Demo"), "WINDOWS", "CZ0P05V1.kop", "0,1,-1,-1,-1,-1,20,20,520,380");
  ASSERT_TRUE(Start());
  boxes_.texts.clear();
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_EQ(boxes_.texts.size(), 1u) << testing::PrintToString(boxes_.texts);
  EXPECT_EQ(boxes_.texts[0], "'CZ0P05V1.kop'\n\nFailed to open this program.\n\n" +
                                 plat::PathText(core::GetProject().GetFolder()) +
                                 "/CZ0P05V1.kop: No such file or directory, and [MODULES] of '" +
                                 plat::PathText(core::GetProject().GetFileName()) + "' names no such module.");
}

TEST_F(WorkspaceTest, NamesThatOpenNothingAreReported) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  boxes_.texts.clear();
  EXPECT_EQ(app_->OpenDocumentFile("CZ0P03V1.awl"), nullptr);
  EXPECT_EQ(app_->OpenDocumentFile("Garbage"), nullptr);
  ASSERT_EQ(boxes_.texts.size(), 2u);
  // With why: no such file, and no such module in the project file's list.
  const std::string folder = core::GetProject().GetFolder();
  EXPECT_EQ(boxes_.texts[0], "'CZ0P03V1.awl'\n\nFailed to open this program.\n\n" + plat::PathText(folder) +
                                 "/CZ0P03V1.awl: No such file or directory, and [MODULES] of '" +
                                 plat::PathText(core::GetProject().GetFileName()) + "' names no such module.");
  EXPECT_EQ(boxes_.texts[1], "Failed to open document. (Garbage)");
  // One window per template.
  EXPECT_EQ(app_->OpenDocumentFile("Drivers"), app_->OpenDocumentFile("Drivers"));
}

TEST_F(WorkspaceTest, ProjectTreeFollowsTheHints) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::ProjectTreeWidget* tree = MdiTree(*app_);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 10);
  EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "Project Settings");
  EXPECT_EQ(tree->topLevelItem(4)->text(0).toStdString(), "Programs");
  EXPECT_TRUE(tree->topLevelItem(4)->isExpanded());
  EXPECT_TRUE(TreeTexts(tree, 4).empty());

  // Hint 2: new modules appear in file-name order in both hosts.
  ASSERT_TRUE(NewStl(0, 10, 1, "Ten"));
  ASSERT_TRUE(NewStl(0, 1, 2, "Main new"));
  core::ModuleEntry* p1v1 = NewStl(0, 1, 1, "Main");
  ASSERT_TRUE(p1v1);
  ASSERT_TRUE(NewStl(1, 5, 1, "Cmp"));
  EXPECT_EQ(TreeTexts(tree, 4), (std::vector<std::string>{"P  1 (V1) - Main", "P  1 (V2) - Main new", "P 10 (V1) - Ten"}));
  EXPECT_EQ(TreeTexts(tree, 5), (std::vector<std::string>{"CMP  5 (V1) - Cmp"}));
  EXPECT_EQ(TreeTexts(app_->Frame()->ProjectBar()->Tree(), 4).size(), 3u);
  ASSERT_TRUE(tree->Model().Selection());
  EXPECT_EQ(tree->Model().Selection()->module->fileName, "CZ0B05V1.awl");

  // Hint 1 selects, hint 0 rebuilds and keeps the selection.
  app_->UpdateProjectViews(1, p1v1);
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "P  1 (V1) - Main");
  app_->UpdateProjectViews(0, nullptr);
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "P  1 (V1) - Main");

  // Hint 4 after the linking rule: linking V1 unlinks V2 of program 1, and the file follows.
  core::ModuleEntry* p1v2 = core::GetProject().FindModule(-1, 0, 1, 2);
  ASSERT_TRUE(p1v2);
  p1v2->selected = 1;
  p1v1->selected = 0;
  app_->UpdateProjectViews(4, p1v2);
  tree->ToggleLinked(p1v1);
  EXPECT_EQ(p1v1->selected, 1);
  EXPECT_EQ(p1v2->selected, 0);
  EXPECT_EQ(tree->topLevelItem(4)->child(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(tree->topLevelItem(4)->child(1)->checkState(0), Qt::Unchecked);
  std::vector<std::string> modules;
  for (const auto& [k, v] : plat::GetProfileSection(ProjectFile("Demo"), "MODULES")) modules.push_back(v);
  EXPECT_NE(std::find(modules.begin(), modules.end(), "CZ0P01V1.awl,1,Main"), modules.end());
  EXPECT_NE(std::find(modules.begin(), modules.end(), "CZ0P01V2.awl,0,Main new"), modules.end());
  EXPECT_NE(core::GetProject().GetString("PROJECT", "TIMESTAMP"), "");

  // Hint 3: Delete in the tree removes the item without a rebuild.
  tree->SelectItem({ws::NodeKind::kModule, -1, p1v2});
  boxes_.answers = {plat::IDYES};
  tree->OnCommand(ws::cmd::kDelete);
  EXPECT_EQ(TreeTexts(tree, 4), (std::vector<std::string>{"P  1 (V1) - Main", "P 10 (V1) - Ten"}));
  EXPECT_EQ(TreeTexts(app_->Frame()->ProjectBar()->Tree(), 4).size(), 2u);
  EXPECT_EQ(core::GetProject().FindModule(-1, 0, 1, 2), nullptr);

  // Closing empties the bar; hints without a project change nothing.
  ASSERT_TRUE(app_->CloseProject());
  app_->UpdateProjectViews(0, nullptr);
  EXPECT_TRUE(TreeTexts(app_->Frame()->ProjectBar()->Tree(), 4).empty());
}

TEST_F(WorkspaceTest, TreeMenusAndDoubleClicks) {
  ws::ProjectTreeModel m;
  using ws::NodeKind;
  auto ids = [](const std::vector<ws::ProjectTreeModel::MenuEntry>& v) {
    std::vector<unsigned> out;
    for (auto& e : v) out.push_back(e.id);
    return out;
  };
  EXPECT_EQ(ids(m.ContextMenu({NodeKind::kFolder, 5, nullptr}, false)),
            (std::vector<unsigned>{ws::cmd::kNewCmp, ws::cmd::kProgramImport}));
  core::ModuleEntry imported;
  imported.language = core::kLangImported;
  imported.kind = 2;
  auto menu = m.ContextMenu({NodeKind::kModule, -1, &imported}, true);
  EXPECT_EQ(ids(menu), (std::vector<unsigned>{ws::cmd::kTreeOpen, 0, ws::cmd::kNewCfm, ws::cmd::kProgramImport,
                                              ws::cmd::kProgramExport, ws::cmd::kDelete, 0,
                                              ws::cmd::kViewProperties}));
  EXPECT_TRUE(menu[0].grayed);
  EXPECT_EQ(ws::ProjectTreeModel::DoubleClickCommand({NodeKind::kModule, -1, &imported}), ws::cmd::kViewProperties);
  EXPECT_EQ(ws::ProjectTreeModel::DoubleClickCommand({NodeKind::kFolder, 4, nullptr}), 0u);
  EXPECT_EQ(ws::ProjectTreeModel::DoubleClickCommand({NodeKind::kFixed, 2, nullptr}), ws::cmd::kTreeOpen);
  auto fixedMenu = m.ContextMenu({NodeKind::kFixed, 2, nullptr}, true);
  EXPECT_TRUE(fixedMenu[2].grayed);  // Properties only on the documentation node
  EXPECT_FALSE(m.ContextMenu({NodeKind::kFixed, 1, nullptr}, true)[2].grayed);
}

TEST_F(WorkspaceTest, CommandsFollowTheirEnableRules) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  bool make = false;
  app_->isMakeRunning = [&] { return make; };
  auto enabled = [&](unsigned id) { return app_->Router().Query(id).enabled; };
  struct Case {
    unsigned id;
    bool none, open, making;
  };
  const Case cases[] = {
      {ws::cmd::kProjectNew, true, true, false},        {ws::cmd::kProjectOpen, true, true, false},
      {ws::cmd::kProjectClose, false, true, false},     {ws::cmd::kViewAllocList, false, true, true},
      {ws::cmd::kViewProjectWindow, false, true, true}, {ws::cmd::kProgramNew, false, true, false},
      {ws::cmd::kNewCmp, false, true, false},           {ws::cmd::kProgramDelete, false, true, false},
      {ws::cmd::kSaveAll, false, true, true},           {ws::cmd::kProjectMake, false, true, false},
      {ws::cmd::kDownload, false, true, false},        {ws::cmd::kWizard, true, true, true},
      {ws::cmd::kNextError, true, true, true},          {ws::cmd::kViewProjectBar, false, true, true},
      {ws::cmd::kLogin, true, true, true},            {ws::cmd::kProjectBackup, false, true, false},
      {ws::cmd::kProjectRestore, true, true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(enabled(c.id), c.none) << "no project " << c.id;
  ASSERT_TRUE(app_->OpenProject("Demo"));
  for (const Case& c : cases) EXPECT_EQ(enabled(c.id), c.open) << "open " << c.id;
  make = true;
  for (const Case& c : cases) EXPECT_EQ(enabled(c.id), c.making) << "make running " << c.id;
  // A disabled command does not run from its accelerator either.
  EXPECT_FALSE(app_->Router().Execute(ws::cmd::kProjectClose));
  EXPECT_TRUE(core::IsProjectOpen());
  make = false;
  // The menu items follow after an update pass.
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(app_->Frame()->Actions().Find(ws::cmd::kProjectClose)->isEnabled());
  EXPECT_TRUE(app_->Frame()->Actions().Find(ws::cmd::kProjectMake)->isEnabled());
  EXPECT_TRUE(app_->Frame()->Actions().Find(ws::cmd::kDownload)->isEnabled());
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kProjectClose));
  EXPECT_FALSE(core::IsProjectOpen());
}

TEST_F(WorkspaceTest, MessageWindowTakesLinesFromWorkerThreads) {
  ASSERT_TRUE(Start());
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(ws::ClearMessageWindow(), 1);
  EXPECT_EQ(ws::MessageWindowPrintf("%s", ""), 0);
  EXPECT_TRUE(bar->isVisible());  // an empty text still shows the bar
  const std::string longText(300, 'y');
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) jobs::PostMessageWindowText("worker line " + std::to_string(i) + "\r\n", 0);
    jobs::PostMessageWindowText("Error in CASE 100%s %d\r\n", 1);
    jobs::PostMessageWindowText("ERROR x\r\n", 0);
    jobs::PostMessageWindowText(longText, 0);
    // The direct function from a worker takes the same road.
    ws::MessageWindowPrintf("direct from worker\r\n");
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return bar->Log().Text().find("direct from worker") != std::string::npos; }));
  // The window keeps its line ends as "\n".
  const std::string& text = bar->Log().Text();
  std::size_t prev = 0;
  for (int i = 0; i < 20; ++i) {
    std::size_t at = text.find("worker line " + std::to_string(i) + "\n");
    ASSERT_NE(at, std::string::npos) << i;
    EXPECT_GE(at, prev);
    prev = at;
  }
  EXPECT_NE(text.find("Error in CASE 100%s %d\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR x\n"), std::string::npos);
  EXPECT_NE(text.find(std::string(254, 'y') + "direct"), std::string::npos);
  EXPECT_EQ(text.find(std::string(255, 'y')), std::string::npos);
  ASSERT_EQ(bar->Log().BoldRunsForTesting().size(), 1u);
  EXPECT_EQ(text.substr(bar->Log().BoldRunsForTesting()[0].start, 10), "Error in C");
  EXPECT_EQ(bar->Edit()->toPlainText().count("worker line"), 20);
  EXPECT_EQ(ws::ClearMessageWindow(), 1);
  EXPECT_TRUE(bar->Log().Text().empty());
  EXPECT_TRUE(bar->Edit()->toPlainText().isEmpty());
}

// The open project Demo with program 3 of thirty NOP lines, for the error lines to lead to.
class ErrorLinesTest : public WorkspaceTest {
 protected:
  core::ModuleEntry* Mixer() {
    MakeProject("Demo");
    if (!Start() || !app_->OpenProject("Demo")) return nullptr;
    core::ModuleEntry* m = NewStl(0, 3, 1, "Mixer");
    if (!m) return nullptr;
    std::string display;
    for (int i = 1; i <= 30; ++i) display += "NOP\r\n";
    return plat::WriteFileAtomic(core::GetProject().GetModuleSourcePath(*m), Encode(display)) ? m : nullptr;
  }
};

TEST_F(ErrorLinesTest, DoubleClickOnAnErrorLineOpensTheModuleAtThatLine) {
  core::ModuleEntry* m = Mixer();
  ASSERT_TRUE(m);
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  ws::ClearMessageWindow();
  ws::MessageWindowPrintf("Compiling CZ0P03V1\r\n");
  ws::MessageWindowPrintfBold(1, "CZ0P03V1.AWL(27)");
  ws::MessageWindowPrintfBold(1, " Unknown operand");
  ws::MessageWindowPrintf("\r\n");
  Pump();
  QTextBlock line = bar->Edit()->document()->findBlockByNumber(1);
  QTextCursor c(line);
  c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
  bar->Edit()->setTextCursor(c);
  const QRect r = bar->Edit()->cursorRect(c);
  QTest::mouseDClick(bar->Edit()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  Pump();
  ws::CDocument* doc = app_->GetModuleDocument(*m);
  ASSERT_NE(doc, nullptr);
  auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->CaretLine(), 27);
  EXPECT_EQ(app_->Frame()->MessageText(), "Unknown operand");
  EXPECT_EQ(bar->Log().CurrentErrorForTesting(), 1);
  EXPECT_TRUE(bar->Edit()->textCursor().selectedText().startsWith("CZ0P03V1.AWL(27) Unknown operand"));

  // F4 finds no further error: a beep, no selection, an empty status text; the next starts over.
  const int beeps = app_->Beeps();
  app_->Router().Execute(ws::cmd::kNextError);
  EXPECT_EQ(app_->Beeps(), beeps + 1);
  EXPECT_EQ(app_->Frame()->MessageText(), "");
  EXPECT_FALSE(bar->Edit()->textCursor().hasSelection());
  ed->GoToLine(2);
  app_->Router().Execute(ws::cmd::kNextError);
  EXPECT_EQ(ed->CaretLine(), 27);
}

// F4 to an error line further down the log: the line shows in the window, selected.
TEST_F(ErrorLinesTest, NextErrorScrollsTheSelectedLineIntoView) {
  ASSERT_TRUE(Mixer());
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  ws::ClearMessageWindow();
  bar->show();
  for (int i = 0; i < 60; ++i) ws::MessageWindowPrintf("Compiling line %d\r\n", i);
  for (int k : {5, 12, 27}) {
    ws::MessageWindowPrintfBold(1, "CZ0P03V1.AWL(%d)", k);
    ws::MessageWindowPrintfBold(1, " Unknown operand");
    ws::MessageWindowPrintf("\r\n");
  }
  for (int i = 0; i < 60; ++i) ws::MessageWindowPrintf("Compiling line %d\r\n", i);
  Pump();
  ASSERT_GT(bar->Edit()->document()->blockCount(), 100);
  QTextEdit* edit = bar->Edit();
  for (int error = 0; error < 3; ++error) {
    app_->Router().Execute(ws::cmd::kNextError);
    Pump();
    const QTextBlock line = edit->document()->findBlockByNumber(60 + error);
    ASSERT_EQ(edit->document()->findBlock(edit->textCursor().selectionStart()).blockNumber(), 60 + error);
    const QRect shown = edit->cursorRect(QTextCursor(line));
    EXPECT_TRUE(edit->viewport()->rect().contains(shown)) << error << ": line at y " << shown.top() << ", window "
                                                         << edit->viewport()->height() << " high";
  }
}

TEST_F(WorkspaceTest, StatementListEditingIsSavedAsAwl) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::ModuleEntry* m = NewStl(0, 1, 0, "Main");
  ASSERT_TRUE(m);
  // The entry dialog of the automatic declaration is answered with Cancel: the line stays.
  std::vector<std::string> offered;
  ws::SetStlDeclareHookForTesting([&](editors::AllocTexts& t, editors::AllocField) {
    offered.push_back(t.display);
    return false;
  });
  ws::CDocument* doc = app_->OpenDocumentFile(m->fileName);
  ASSERT_NE(doc, nullptr);
  auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->toPlainText(), "");  // a new program shows one empty line
  ed->setFocus();
  QTest::keyClicks(ed, "if i1.0 then set o1.0");
  QTest::keyClick(ed, Qt::Key_Return);
  Pump();
  // Leaving the line reformatted it into two aligned display lines.
  EXPECT_EQ(ed->document()->blockCount(), 3);
  const std::string first = ed->LineTextForTesting(0), second = ed->LineTextForTesting(1);
  EXPECT_NE(first.find("IF"), std::string::npos) << first;
  EXPECT_NE(second.find("THEN"), std::string::npos) << second;
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kSave).enabled);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_FALSE(doc->IsModified());
  const std::string onDisk = ReadFile(core::GetProject().GetModuleSourcePath(*m));
  std::string display = first + "\r\n" + second + "\r\n";
  EXPECT_EQ(onDisk.substr(0, Encode(display).size()), Encode(display));
  EXPECT_EQ(onDisk.find("if i1.0"), std::string::npos);  // stored in the internal notation
  // The saved file reads back into the same display lines.
  ASSERT_TRUE(app_->CloseProject());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  auto* again = dynamic_cast<ws::CSTLEditor*>(app_->Documents(ws::kTplStl).front()->View());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->LineTextForTesting(0), first);
  EXPECT_EQ(again->LineTextForTesting(1), second);
  ws::SetStlDeclareHookForTesting({});
}

TEST_F(WorkspaceTest, ClosingAskedToSaveKeepsTheProjectOnCancel) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::ModuleEntry* m = NewStl(0, 1, 0, "Main");
  ws::CDocument* doc = app_->OpenDocumentFile(m->fileName);
  auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
  ASSERT_NE(ed, nullptr);
  QTest::keyClicks(ed, "nop");
  QTest::keyClick(ed, Qt::Key_Return);
  boxes_.texts.clear();
  boxes_.answers = {plat::IDCANCEL};
  EXPECT_FALSE(app_->Frame()->CloseFrame());
  EXPECT_TRUE(core::IsProjectOpen());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Save changes to Program  1 (V0)?");
  // The layout was saved before the question.
  EXPECT_FALSE(plat::GetProfileString(ini_, "DockBarState", "State").empty());
  boxes_.answers = {plat::IDNO};
  EXPECT_TRUE(app_->CloseProject());
}

// A picture of the main window with the sample project open after a make, for a person to look at.
TEST_F(WorkspaceTest, ScreenshotOfTheMainWindowWithAProject) {
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  plat::WriteProfileString(ini_, "PREFERENCES", "MDI_TABS", "1");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  app_->Frame()->resize(1100, 720);
  ws::CDocument* doc = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(doc, nullptr);
  doc->Frame()->setGeometry(260, 0, 560, 300);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  ASSERT_TRUE(PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  make::WaitForMake();
  ASSERT_TRUE(PumpUntil([] { return !ws::GetMessageWindowBarForTesting()->Log().Text().empty(); }, 10000));
  app_->Frame()->Mdi()->setActiveSubWindow(doc->Frame());
  Pump();
  app_->Frame()->OnIdle();
  // The idle pass alone brings the tool bar up to date once the make has ended.
  EXPECT_TRUE(app_->Frame()->Actions().Action(ws::cmd::kProjectMake)->isEnabled());
  QImage shot = app_->Frame()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 1100);
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  const std::string path = std::string(ZVK_ARTIFACT_DIR) + "/zvk-main.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(path)));
  QImage back(QString::fromStdString(path));
  EXPECT_EQ(back.size(), shot.size());
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

TEST_F(WorkspaceTest, IdlePassMarksModifiedTitlesAndFillsTheEditorPanes) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::SetStlDeclareHookForTesting([](editors::AllocTexts&, editors::AllocField) { return false; });
  core::ModuleEntry* m = NewStl(0, 1, 0, "Main");
  ws::CDocument* doc = app_->OpenDocumentFile(m->fileName);
  auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
  ASSERT_NE(ed, nullptr);
  app_->Frame()->OnIdle();
  EXPECT_EQ(doc->Frame()->windowTitle().toStdString(), "P  1 (V0) - Main");
  EXPECT_EQ(app_->Frame()->LinePaneText(), "Line 1 of 1");
  EXPECT_TRUE(app_->Frame()->InsPaneEnabled());
  QTest::keyClicks(ed, "nop");
  QTest::keyClick(ed, Qt::Key_Return);
  QTest::keyClick(ed, Qt::Key_Insert);
  app_->Frame()->OnIdle();
  EXPECT_EQ(doc->Frame()->windowTitle().toStdString(), "P  1 (V0) - Main*");
  EXPECT_EQ(app_->Frame()->LinePaneText(), "Line 2 of 2");
  EXPECT_FALSE(app_->Frame()->InsPaneEnabled());
  app_->Router().Execute(ws::cmd::kSave);
  app_->Frame()->OnIdle();
  EXPECT_EQ(doc->Frame()->windowTitle().toStdString(), "P  1 (V0) - Main");
  // The driver list shows its entries there; without an editor or a list the panes are empty.
  app_->OpenDocumentFile("Drivers");
  app_->Frame()->OnIdle();
  EXPECT_EQ(app_->Frame()->LinePaneText(), "0 Entries");
  app_->OpenDocumentFile("DummyDoc");
  app_->Frame()->OnIdle();
  EXPECT_EQ(app_->Frame()->LinePaneText(), "");
  ws::SetStlDeclareHookForTesting({});
}

TEST_F(WorkspaceTest, MdiTabsFollowTheChildren) {
  MakeProject("Demo");
  plat::WriteProfileString(ini_, "PREFERENCES", "MDI_TABS", "1");
  plat::WriteProfileString(ini_, "PREFERENCES", "MDI_TAB_WIDTH", "10");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  platui::MdiTabBar* tabs = app_->Frame()->Tabs();
  ASSERT_NE(tabs, nullptr);
  app_->OpenDocumentFile("Drivers");
  app_->OpenDocumentFile("AllocList");
  tabs->Refresh();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0).toStdString(), "ZVK Pro...");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "Driver ...");
  EXPECT_EQ(tabs->tabToolTip(1).toStdString(), "Driver Configuration");
  // A click on a tab activates its window.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(app_->Frame()->ActiveDocument(), app_->Documents(ws::kTplDrivers).front());
  app_->CloseDocument(app_->Documents(ws::kTplDrivers).front());
  tabs->Refresh();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1).toStdString(), "Allocat...");
}

TEST_F(WorkspaceTest, SavedLayoutNamingAnUnknownBarIsIgnoredWhole) {
  ASSERT_TRUE(Start());
  app_->Frame()->SaveLayout();
  EXPECT_TRUE(app_->Frame()->RestoreLayout());
  const std::string bars = plat::GetProfileString(ini_, "DockBarState", "Bars");
  EXPECT_NE(bars.find("59647"), std::string::npos);
  plat::WriteProfileString(ini_, "DockBarState", "Bars", bars + ",12345");
  EXPECT_FALSE(app_->Frame()->RestoreLayout());
  // First start: toolbar and status bar shown, the docking bars hidden.
  EXPECT_FALSE(app_->Frame()->ProjectBar()->isVisible());
  EXPECT_TRUE(app_->Frame()->MainToolBar()->isVisible());
  EXPECT_FALSE(app_->Frame()->StlShortcuts()->isVisible());
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

// Compile from the editor: the job's lines reach the message window from its worker thread, and
// F4 leads from the error line back to the module.
TEST_F(WorkspaceTest, CompileReportsErrorLinesThatLeadBackToTheModule) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::ModuleEntry* m = NewStl(0, 1, 0, "Main");
  ASSERT_TRUE(plat::WriteFileAtomic(core::GetProject().GetModuleSourcePath(*m),
                                    Encode("IF I1.0\r\nTHEN SET O1.0\r\nIF Missing\r\nTHEN SET O1.1\r\n")));
  ws::CDocument* doc = app_->OpenDocumentFile(m->fileName);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kCompile).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kCompile));
  ASSERT_TRUE(PumpUntil([] { return jobs::IsStlCompilerRunning() == 0; }, 60000));
  Pump();
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  ASSERT_TRUE(PumpUntil([&] { return bar->Log().Text().find("CZ0P01V0") != std::string::npos; }, 10000))
      << bar->Log().Text();
  EXPECT_GT(jobs::GetStlCompilerErrorCount(), 0) << bar->Log().Text();
  auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
  ed->GoToLine(1);
  app_->Router().Execute(ws::cmd::kNextError);
  ASSERT_GE(bar->Log().CurrentErrorForTesting(), 0) << bar->Log().Text();
  auto target = ws::ParseErrorLine(bar->Log().Line(static_cast<std::size_t>(bar->Log().CurrentErrorForTesting())),
                                   [](std::string_view) { return true; });
  ASSERT_TRUE(target);
  EXPECT_EQ(ed->CaretLine(), target->line > 0 ? target->line : 1);
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

TEST_F(WorkspaceTest, MakeFromTheMenuRunsAndReportsInTheMessageWindow) {
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBarForTesting();
  ws::MessageWindowPrintf("old text\r\n");
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kProjectMake).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  // The make reads the live module list: Close waits while it runs (checked while it is still busy).
  if (make::IsMakeRunning()) {
    EXPECT_FALSE(app_->Router().Query(ws::cmd::kProjectClose).enabled);
  }
  ASSERT_TRUE(PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  Pump();
  ASSERT_TRUE(PumpUntil([&] { return !bar->Log().Text().empty(); }, 10000));
  EXPECT_EQ(bar->Log().Text().find("old text"), std::string::npos);  // the make starts on a clear window
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kProjectClose).enabled);
  // The listing of what the make wrote comes into a cleared window too.
  ws::MessageWindowPrintf("before listing\r\n");
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectListRunFile));
  ASSERT_TRUE(PumpUntil([&] { return !bar->Log().Text().empty(); }, 10000));
  EXPECT_EQ(bar->Log().Text().find("before listing"), std::string::npos);
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

TEST_F(WorkspaceTest, StlShortcutsComeAndGoWithTheEditor) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  QWidget* bar = app_->Frame()->StlShortcuts();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kViewShortcuts).enabled);
  core::ModuleEntry* m = NewStl(0, 1, 0, "Main");
  ws::CDocument* stl = app_->OpenDocumentFile(m->fileName);
  Pump();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kViewShortcuts).checked);
  app_->OpenDocumentFile("Drivers");
  Pump();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(app_->Frame()->StlShortcutsMarked());
  app_->Frame()->Mdi()->setActiveSubWindow(stl->Frame());
  Pump();
  EXPECT_TRUE(bar->isVisible());
  // Shortcuts clears the mark: the bar the user hid stays hidden.
  app_->Router().Execute(ws::cmd::kViewShortcuts);
  EXPECT_FALSE(bar->isVisible());
  app_->OpenDocumentFile("Drivers");
  app_->Frame()->Mdi()->setActiveSubWindow(stl->Frame());
  Pump();
  EXPECT_FALSE(bar->isVisible());
  // The buttons carry the keywords of the notation.
  EXPECT_EQ(app_->Frame()->Actions().Find(32917)->text().toStdString(), "IF");
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

TEST_F(WorkspaceTest, ProjectNewAndOpenCommands) {
  MakeProject("Other", "Second");
  ASSERT_TRUE(Start());
  std::string answer = "Fresh";
  app_->askProjectName = [&](std::string& name) {
    name = answer;
    return true;
  };
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectNew));
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "Fresh");
  EXPECT_EQ(core::GetProject().GetTarget(), "QXW2");
  EXPECT_EQ(core::GetProject().GetComment(), "No comment");
  EXPECT_EQ(app_->Documents(ws::kTplProject).size(), 1u);
  answer = "Other";
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectOpen));
  EXPECT_EQ(core::GetProject().GetName(), "Other");
  EXPECT_EQ(app_->Frame()->windowTitle().toStdString(), "ZVK - Other (Second) - QXW Standard");
  // A name that is no plain folder name is refused and nothing changes.
  answer = "../x";
  boxes_.texts.clear();
  app_->Router().Execute(ws::cmd::kProjectNew);
  EXPECT_FALSE(boxes_.texts.empty());
  EXPECT_EQ(core::GetProject().GetName(), "Other");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/x"));
  // The recent list holds both, the newest first.
  ASSERT_GE(app_->RecentProjects().size(), 2u);
  EXPECT_EQ(app_->RecentProjects()[0], core::GetProjectsDir() + "/Other");
  EXPECT_EQ(app_->RecentProjects()[1], core::GetProjectsDir() + "/Fresh");
}

TEST_F(WorkspaceTest, RecentEntryOfAVanishedProjectIsRemoved) {
  MakeProject("Gone");
  MakeProject("Kept");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Gone"));
  ASSERT_TRUE(app_->CloseProject());
  ASSERT_TRUE(app_->OpenProject("Kept"));
  ASSERT_TRUE(app_->CloseProject());
  std::filesystem::remove_all(projects_ + "/Gone");
  boxes_.texts.clear();
  ASSERT_TRUE(app_->OnOpenRecentProject(ws::cmd::kRecentFirst + 1));
  EXPECT_FALSE(core::IsProjectOpen());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Project not found in the current project directory.");
  ASSERT_EQ(app_->RecentProjects().size(), 1u);
  EXPECT_EQ(app_->RecentProjects()[0], core::GetProjectsDir() + "/Kept");
  EXPECT_TRUE(app_->OnOpenRecentProject(ws::cmd::kRecentFirst));
  EXPECT_EQ(core::GetProject().GetName(), "Kept");
  EXPECT_FALSE(app_->OnOpenRecentProject(ws::cmd::kRecentFirst + 5));  // an empty entry is not handled
}

// A project file that is no file (a folder in its place) is not passed by as a missing project:
// the opening names the file and the system's reason, from the recent list and from the Open
// dialog as the user types the name, and leaves the folder as it is.
TEST_F(WorkspaceTest, AProjectFileThatIsAFolderIsNamedWithTheReason) {
  MakeProject("Odd");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Odd"));
  ASSERT_TRUE(app_->CloseProject());
  const std::string file = projects_ + "/Odd/Project.ZQ4";
  ASSERT_TRUE(std::filesystem::remove(file));
  ASSERT_TRUE(std::filesystem::create_directory(file));
  const std::string said = "Open project failed.\nThe project file " + file + " could not be read: " +
                           plat::SystemErrorText(EISDIR) + ".\nIt is left as it is.";
  boxes_.texts.clear();
  ASSERT_TRUE(app_->OnOpenRecentProject(ws::cmd::kRecentFirst));
  EXPECT_FALSE(core::IsProjectOpen());
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{said});

  boxes_.texts.clear();
  bool typed = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    auto* edit = dlg->findChild<QLineEdit*>();
    if (edit) {
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, "Odd");
      QTest::keyClick(edit, Qt::Key_Return);
      typed = true;
    }
    // A refusal keeps the dialog: it goes, so that the test ends.
    if (dlg->isVisible()) dlg->reject();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectOpen));
  EXPECT_TRUE(typed);
  EXPECT_FALSE(core::IsProjectOpen());
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{said});
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

}  // namespace
}  // namespace wstest
