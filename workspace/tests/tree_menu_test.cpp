// The project tree's export and documentation file, the library export dialog, and the command
// work of the main frame's bars: the Online Display drop-down, the LDR popups, ELSE/OTHRW.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "wsframe/document.h"
#include "editors/stl_notation.h"
#include "export_dialog.h"
#include "export_dialog_model.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "wsframe/menu_data.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"
#include "project_tree.h"

namespace wstest {
namespace {

namespace fs = std::filesystem;

// The parent folders are made first because an output stream creates the file but no directories.
// The stream is a temporary, so the data is flushed and the file closed when the statement ends,
// and code that reads it next sees the whole content. Existing content is replaced.
void Touch(const std::string& path, const std::string& data = "x") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Drives ModuleExportModel mostly without its window: a test builds a context, sets form and name,
// calls Accept() and reads Target(). Message boxes go to boxes_, which hands out the prepared
// answers and records texts and flags, so a test can check which questions were asked as well as
// the result.
class ExportModelTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // The chosen folder and the sort state outlive the model object that set them, as
    // ChosenFolderServesEveryFormUntilTheEnd and SortStateTurnsOnTheSameColumnAndIsKept show. They
    // are dropped before and after each test, or one test's folder would become the next one's
    // starting point.
    ws::ModuleExportModel::ForgetRemembered();
    lib_ = projects_ + "/LIB";
    runtime_ = prog_ + "/RUNTIME.QXW2";
  }
  void TearDown() override {
    ws::ModuleExportModel::ForgetRemembered();
    WorkspaceTest::TearDown();
  }
  // Names the two folders but does not create them. Tests that want no question about a missing
  // folder have to create it first; MissingFolderIsCreatedAfterANotice relies on its absence.
  ws::ExportContext Ctx(int language) const {
    ws::ExportContext c;
    c.moduleLanguage = language;
    c.libraryFolder = lib_;
    c.runtimeFolder = runtime_;
    // Module objects here: files whose content starts with "OBJ".
    c.isModuleObject = [](const std::string& p) { return ReadFile(p).rfind("OBJ", 0) == 0; };
    return c;
  }
  std::string lib_, runtime_;
};

// The cases fit a case-sensitive look for the extension anywhere in the name, not just at its end:
// "Mixer.awlx" contains ".awl" and stays as typed, while "Mixer.AWL" does not and becomes
// "Mixer.AWL.awl". The extension looked for is that of the module's own language, so an LDR module
// turns "Net.awl" into "Net.awl.kop".
TEST_F(ExportModelTest, SourceNamesGetTheTemplateExtensionInTheLibFolder) {
  fs::create_directories(lib_);
  struct Case {
    int language;
    std::string name, file;
  };
  const Case cases[] = {
      {core::kLangStl, "Mixer", "Mixer.awl"},     {core::kLangStl, "Mixer.awl", "Mixer.awl"},
      {core::kLangStl, "Mixer.AWL", "Mixer.AWL.awl"}, {core::kLangStl, "v1.2", "v1.2.awl"},
      {core::kLangStl, "Mixer.awlx", "Mixer.awlx"}, {core::kLangLdr, "Net", "Net.kop"},
      {core::kLangLdr, "Net.awl", "Net.awl.kop"},
  };
  for (const Case& c : cases) {
    ws::ModuleExportModel m(Ctx(c.language));
    // Source() is an index into Forms(): 0 is the compiled form, 1 the source form. A module with
    // a source starts on 1.
    ASSERT_EQ(m.Source(), 1);
    m.Fill();
    m.SetName(c.name);
    ASSERT_TRUE(m.Accept()) << c.name;
    EXPECT_EQ(m.Target(), lib_ + "/" + c.file) << c.name;
    EXPECT_EQ(m.ExportLanguage(), c.language);
  }
  // No box at all: the library folder exists, so nothing asks to create it, and none of the
  // targets exists yet because Accept() settles the path without writing a file. Otherwise the
  // second "Mixer.awl" case would meet the overwrite question.
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(ExportModelTest, FormsOfSourceAndImportedModules) {
  ws::ModuleExportModel stl(Ctx(core::kLangStl));
  EXPECT_EQ(stl.Forms(), (std::vector<std::string>{"Compiled (OBJ)", "STL"}));
  EXPECT_TRUE(stl.FormsEnabled());
  ws::ModuleExportModel ldr(Ctx(core::kLangLdr));
  EXPECT_EQ(ldr.Forms(), (std::vector<std::string>{"Compiled (OBJ)", "LDR"}));

  // An imported module: only the compiled form, from the runtime folder, module objects only.
  Touch(runtime_ + "/CZ0B05V1.OBJ", "OBJ....");
  // This file fails the isModuleObject test, since its content does not start with "OBJ".
  Touch(runtime_ + "/README.TXT", "text");
  // A directory with a fitting name, to show that the list takes files and does not go by the
  // extension alone.
  fs::create_directories(runtime_ + "/SUB.OBJ");
  ws::ModuleExportModel imp(Ctx(core::kLangImported));
  EXPECT_EQ(imp.Forms(), (std::vector<std::string>{"Compiled (OBJ)"}));
  EXPECT_FALSE(imp.FormsEnabled());
  EXPECT_EQ(imp.Source(), 0);
  imp.SetSource(1);  // the combo is disabled: the form stays
  EXPECT_EQ(imp.Source(), 0);
  EXPECT_EQ(imp.Folder(), runtime_ + "/");
  ASSERT_EQ(imp.Items().size(), 1u);
  EXPECT_EQ(imp.Items()[0].fileName, "CZ0B05V1.OBJ");
  imp.SelectItem(0);
  EXPECT_EQ(imp.Name(), "CZ0B05V1.OBJ");
  // The same model is accepted twice, first with No and then with Yes. A refused Accept() has to
  // leave Target() empty, because callers take a filled target as the place to copy to, and the
  // model must stay usable for the second try.
  boxes_.answers = {plat::IDNO};
  EXPECT_FALSE(imp.Accept());  // exists: the overwrite question, answered No
  EXPECT_TRUE(imp.Target().empty());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "This program already exists.\nOverwrite the existing program?");
  boxes_.answers = {plat::IDYES};
  ASSERT_TRUE(imp.Accept());
  EXPECT_EQ(imp.Target(), runtime_ + "/CZ0B05V1.OBJ");
  // The compiled form reports language 0 whatever the module is, and the source form reports the
  // module's language. The stl model below gives 0 in the same way once it is switched to form 0.
  EXPECT_EQ(imp.ExportLanguage(), 0);

  // A source module exported compiled lists the runtime folder; back to the source lists LIB.
  Touch(lib_ + "/A.awl");
  Touch(lib_ + "/B.kop");
  stl.SetSource(0);
  EXPECT_EQ(stl.Folder(), runtime_ + "/");
  EXPECT_EQ(stl.ExportLanguage(), 0);
  // No Fill() is called here: after a change of form the list already matches the new folder.
  // B.kop lies in the same folder but is left out, because an STL export lists STL sources.
  stl.SetSource(1);
  ASSERT_EQ(stl.Items().size(), 1u);
  EXPECT_EQ(stl.Items()[0].fileName, "A.awl");
  EXPECT_EQ(stl.Items()[0].language, core::kLangStl);
}

TEST_F(ExportModelTest, NamesThatAreNoPlainFileOfTheFolderAreRefused) {
  fs::create_directories(lib_);
  // The 25 characters are one over the limit and get a text of their own. The other names would
  // lead out of the folder, into a subfolder or to no file at all, so they are refused as names
  // before any path is built from them.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(25, 'a'), "Please enter no more than 24 characters."},
      {"../Mixer", "'../Mixer'\nInvalid file name."},
      {"sub/Mixer", "'sub/Mixer'\nInvalid file name."},
      {"..", "'..'\nInvalid file name."},
      {"", "''\nInvalid file name."},
  };
  for (const auto& [name, box] : cases) {
    boxes_.texts.clear();
    ws::ModuleExportModel m(Ctx(core::kLangStl));
    m.SetName(name);
    EXPECT_FALSE(m.Accept()) << name;
    EXPECT_TRUE(m.Target().empty());
    ASSERT_EQ(boxes_.texts.size(), 1u) << name;
    EXPECT_EQ(boxes_.texts[0], box);
  }
  ws::ModuleExportModel m(Ctx(core::kLangStl));
  // The limit applies to the typed name and not to the file name: 24 characters pass although the
  // added ".awl" makes the file name 28 long.
  m.SetName(std::string(24, 'a'));
  EXPECT_TRUE(m.Accept());
}

TEST_F(ExportModelTest, MissingFolderIsCreatedAfterANotice) {
  // The question takes Yes or No: No leaves the folder missing and the list empty.
  boxes_.answers = {plat::IDNO};
  ws::ModuleExportModel refused(Ctx(core::kLangStl));
  refused.Fill();
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Directory '" + lib_ + "/' does not exist.\n\nDo you want to create it?");
  // In the message box flags the lowest four bits hold the set of buttons and the next four the
  // icon. Masking them apart lets other flags, such as a default button, change without failing
  // the test.
  EXPECT_EQ(boxes_.flags[0] & 0xF, static_cast<unsigned>(plat::MB_YESNO));
  EXPECT_EQ(boxes_.flags[0] & 0xF0, static_cast<unsigned>(plat::MB_ICONQUESTION));
  EXPECT_FALSE(fs::exists(lib_));
  EXPECT_TRUE(refused.Items().empty());
  boxes_.texts.clear();

  boxes_.answers = {plat::IDYES};
  ws::ModuleExportModel m(Ctx(core::kLangStl));
  m.Fill();
  ASSERT_EQ(boxes_.texts.size(), 1u);
  // The refusal above is not remembered: a new model asks the same question again, and Yes gives a
  // folder that exists and an empty list.
  EXPECT_EQ(boxes_.texts[0], "Directory '" + lib_ + "/' does not exist.\n\nDo you want to create it?");
  EXPECT_TRUE(fs::is_directory(lib_));
  EXPECT_TRUE(m.Items().empty());

  // A file where the folder should be: it cannot be made, and the list stays empty.
  ws::ExportContext c = Ctx(core::kLangImported);
  // A plain file takes the path that the imported module's folder needs, so creating the directory
  // has to fail even after the question is answered with Yes.
  Touch(runtime_, "not a folder");
  ws::ModuleExportModel blocked(c);
  boxes_.texts.clear();
  blocked.Fill();
  ASSERT_EQ(boxes_.texts.size(), 2u);
  // Searching backwards from position 0 is a test for a prefix. The system's reason follows the
  // path after "': " and differs between platforms, so the test checks that the separator is there
  // and leaves the wording open.
  EXPECT_EQ(boxes_.texts[1].rfind("Failed to create the directory.\n\n'" + runtime_, 0), 0u) << boxes_.texts[1];
  EXPECT_NE(boxes_.texts[1].find("': "), std::string::npos) << boxes_.texts[1];
  EXPECT_TRUE(blocked.Items().empty());
}

TEST_F(ExportModelTest, ChosenFolderServesEveryFormUntilTheEnd) {
  const std::string mine = root_ + "/mylib";
  fs::create_directories(mine);
  fs::create_directories(lib_);
  Touch(mine + "/Old.awl");
  ws::ModuleExportModel m(Ctx(core::kLangStl));
  m.Fill();
  // The new folder is listed at once, without another Fill(): Old.awl is the single item below.
  m.ChooseFolder(mine);
  EXPECT_EQ(m.Folder(), mine + "/");
  ASSERT_EQ(m.Items().size(), 1u);
  // The next export, of another form, starts there too.
  ws::ModuleExportModel next(Ctx(core::kLangImported));
  // By its form this model would start in the runtime folder. The folder chosen in the earlier
  // model wins over both defaults, for the list as well as for the target.
  EXPECT_EQ(next.Folder(), mine + "/");
  next.SetName("X.OBJ");
  ASSERT_TRUE(next.Accept());
  EXPECT_EQ(next.Target(), mine + "/X.OBJ");
}

TEST_F(ExportModelTest, SortStateTurnsOnTheSameColumnAndIsKept) {
  fs::create_directories(lib_);
  // The sizes are chosen so that the order by size differs from the order by name: A has 1 byte, c
  // has 3 and b has 5.
  Touch(lib_ + "/b.awl", "12345");
  Touch(lib_ + "/A.awl", "1");
  Touch(lib_ + "/c.awl", "123");
  auto names = [](const ws::ModuleExportModel& m) {
    std::vector<std::string> out;
    for (const auto& i : m.Items()) out.push_back(i.fileName);
    return out;
  };
  ws::ModuleExportModel m(Ctx(core::kLangStl));
  m.Fill();
  EXPECT_EQ(names(m), (std::vector<std::string>{"A.awl", "b.awl", "c.awl"}));
  // A fresh model already sorts by column 0 ascending, so the first call on that column counts as
  // a repeat and turns the order round.
  m.SortBy(0);
  EXPECT_EQ(names(m), (std::vector<std::string>{"c.awl", "b.awl", "A.awl"}));
  // A column that was not the current one starts ascending, even though the name column was just
  // descending: 1, 3, 5 bytes gives A, c, b. The repeat below turns it to b, c, A.
  m.SortBy(2);
  EXPECT_EQ(names(m), (std::vector<std::string>{"A.awl", "c.awl", "b.awl"}));
  m.SortBy(2);
  EXPECT_EQ(names(m), (std::vector<std::string>{"b.awl", "c.awl", "A.awl"}));
  ws::ModuleExportModel again(Ctx(core::kLangStl));
  // A new model takes over both the column and the direction. Starting again with ascending names
  // would give A, b, c here.
  again.Fill();
  EXPECT_EQ(names(again), (std::vector<std::string>{"b.awl", "c.awl", "A.awl"}));
  EXPECT_EQ(ws::LibrarySizeText(again.Items()[0].size), "5");
}

TEST_F(ExportModelTest, DialogWindowFollowsTheModel) {
  fs::create_directories(lib_);
  Touch(lib_ + "/Pump.awl");
  ws::ModuleExportModel m(Ctx(core::kLangStl));
  ws::CModuleExportDlg dlg(m, nullptr);
  // The controls are fetched by their dialog ids and checked for null together, so a changed id or
  // widget type ends the test here instead of crashing further down.
  auto* list = platui::Control<QTreeWidget>(&dlg, 1055);
  auto* name = platui::Control<QLineEdit>(&dlg, 1000);
  auto* folder = platui::Control<QLineEdit>(&dlg, 1064);
  ASSERT_TRUE(list && name && folder);
  EXPECT_EQ(folder->text().toStdString(), lib_ + "/");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_EQ(name->text().toStdString(), "Pump.awl");
  // OK with an existing target asks, and No keeps the dialog open.
  dlg.show();
  boxes_.answers = {plat::IDNO};
  dlg.accept();
  // Rejected is also the result of a dialog that has not been closed yet, so this check proves
  // little by itself. The visibility check after it shows that accept() really left the dialog
  // open, which is why the dialog was shown first.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_TRUE(dlg.isVisible());
  // No file of this name exists, so accept() goes through without a question and the model holds
  // the target with its extension added.
  name->setText("Fresh");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(m.Target(), lib_ + "/Fresh.awl");
}

// ---- the tree's Export and Properties ----

class TreeCommandsTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ws::ModuleExportModel::ForgetRemembered();
  }
  void TearDown() override {
    // The handler is global and a test's lambda refers to that test's local variables. It has to
    // be removed before the next test could open a file dialog through it.
    platui::SetFileDialogHandlerForTesting({});
    ws::ModuleExportModel::ForgetRemembered();
    WorkspaceTest::TearDown();
  }
  // Gives the tree of the first open project document, or null when none is open. The pointer
  // belongs to that document's window and must not be used after the document is closed.
  ws::ProjectTreeWidget* Tree() {
    auto docs = app_->Documents(ws::kTplProject);
    return docs.empty() ? nullptr : static_cast<ws::CZVKDoc*>(docs.front())->Tree();
  }
};

TEST_F(TreeCommandsTest, ExportCopiesTheSelectedModuleToTheLibrary) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::ModuleEntry* m = NewStl(1, 5, 1, "Valve");
  ASSERT_TRUE(m);
  ws::ProjectTreeWidget* tree = Tree();
  ASSERT_TRUE(tree);
  // Asks the command router, so the answer includes the tree's selection and the running make, the
  // same state that Execute() acts on.
  auto enabled = [&](unsigned id) { return app_->Router().Query(id).enabled; };

  tree->SelectItem({ws::NodeKind::kFixed, 2, nullptr});
  EXPECT_FALSE(enabled(ws::cmd::kProgramExport));
  tree->SelectItem({ws::NodeKind::kModule, -1, m});
  EXPECT_TRUE(enabled(ws::cmd::kProgramExport));
  bool make = true;
  // The hook reads the local variable by reference, so changing make switches the state without
  // setting the hook again.
  app_->isMakeRunning = [&] { return make; };
  EXPECT_FALSE(enabled(ws::cmd::kProgramExport));
  make = false;

  int runs = 0;
  bool answer = false;
  // Stands in for the modal dialog. With answer false, Accept() is not reached because of the
  // short circuit, so the model ends without a target, as after Cancel. The list is filled in both
  // runs, which is what creates the library folder.
  app_->runExportDialog = [&](ws::ModuleExportModel& model) {
    ++runs;
    EXPECT_EQ(model.Forms(), (std::vector<std::string>{"Compiled (OBJ)", "STL"}));
    model.Fill();
    model.SetName("Valve");
    return answer && model.Accept();
  };
  // Cancel copies nothing; the library folder was made when the list was filled.
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kProgramExport));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(fs::is_directory(projects_ + "/LIB"));
  EXPECT_FALSE(fs::exists(projects_ + "/LIB/Valve.awl"));
  answer = true;
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kProgramExport));
  const std::string src = core::GetProject().GetModuleSourcePath(*m);
  ASSERT_TRUE(fs::exists(projects_ + "/LIB/Valve.awl"));
  EXPECT_EQ(ReadFile(projects_ + "/LIB/Valve.awl"), ReadFile(src));
  // The export writes a second file next to the source: the .MFU file has the profile format and
  // carries the module's name under INFO_GB.
  EXPECT_TRUE(fs::exists(projects_ + "/LIB/Valve.MFU"));
  EXPECT_EQ(plat::GetProfileString(projects_ + "/LIB/Valve.MFU", "MODULE", "INFO_GB", ""), "Valve");
}

TEST_F(TreeCommandsTest, DocumentationNodeChoosesTheDocumentationFile) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::ProjectTreeWidget* tree = Tree();
  ASSERT_TRUE(tree);
  const std::string before = core::GetProject().GetDocFile();
  const std::string inside = projects_ + "/Demo/Notes.txt";
  const std::string outside = root_ + "/shared/Plant.txt";
  Touch(inside);
  Touch(outside);

  std::vector<platui::FileDialogRequest> asked;
  std::string choice;
  // Returning false means Cancel. While choice is empty the handler records the request and leaves
  // path untouched, so one handler serves the cancelled call and both later choices.
  platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest& r, std::string& path) {
    asked.push_back(r);
    if (choice.empty()) return false;
    path = choice;
    return true;
  });
  tree->SelectItem({ws::NodeKind::kFixed, 1, nullptr});
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kViewProperties).enabled);
  // Cancel keeps the setting.
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kViewProperties));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, platui::FileDialogRequest::kOpen);
  EXPECT_EQ(asked[0].filter, "All Files (*.*)|*.*||");
  EXPECT_EQ(asked[0].defaultExt, "txt");
  EXPECT_EQ(asked[0].initial, before);
  // Just these three flags are masked out and compared, so further flags in the request do not
  // matter.
  EXPECT_EQ(asked[0].flags & (platui::kFdFileMustExist | platui::kFdPathMustExist | platui::kFdHideReadOnly),
            platui::kFdFileMustExist | platui::kFdPathMustExist | platui::kFdHideReadOnly);
  EXPECT_EQ(asked[0].owner, app_->Frame());
  EXPECT_EQ(core::GetProject().GetDocFile(), before);

  // A file of the project is kept relative to it, another one by its full path.
  choice = inside;
  app_->Router().Execute(ws::cmd::kViewProperties);
  EXPECT_EQ(core::GetProject().GetDocFile(), inside);
  // The stored text and the returned path differ: the project file keeps ".\Notes.txt", relative
  // and with a backslash, and GetDocFile() turns it back into the full path. A project moved as a
  // whole therefore keeps its documentation file.
  EXPECT_EQ(core::GetProject().GetString("PROJECT", "DOCFILE"), ".\\Notes.txt");
  choice = outside;
  app_->Router().Execute(ws::cmd::kViewProperties);
  EXPECT_EQ(core::GetProject().GetDocFile(), outside);
  ASSERT_EQ(asked.size(), 3u);
  // The dialog starts from the setting in force when it opens. The third request came after the
  // file inside the project was chosen and before the outside one was stored.
  EXPECT_EQ(asked[2].initial, inside);

  // Properties on other fixed nodes does nothing and is disabled.
  tree->SelectItem({ws::NodeKind::kFixed, 0, nullptr});
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kViewProperties).enabled);
  // Called directly, this goes past the router's enabled check, so the tree's own handler has to
  // refuse the node. The count staying at 3 shows that no dialog was opened.
  tree->OnCommand(ws::cmd::kViewProperties);
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(TreeCommandsTest, ProgramExportOffersImportedModulesToo) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::ModuleEntry* m = NewStl(2, 7, 1, "Scale");
  ASSERT_TRUE(m);
  core::ModuleEntry* compiled = NewStl(1, 8, 1, "Compiled");
  ASSERT_TRUE(compiled);
  // Changing the language on the project's own entry makes it count as imported without a real
  // import. The project now holds one module with a source and one without.
  compiled->language = core::kLangImported;
  // A copy that is not in the project's list. It resembles the real entry, but its address can be
  // in no offered list, which the unoffered choice further down needs.
  core::ModuleEntry imported = *m;
  imported.language = core::kLangImported;
  // Without the tree window the command is the application's own.
  for (ws::CDocument* d : app_->Documents(ws::kTplProject)) app_->CloseDocument(d);
  Pump();
  std::vector<std::string> titles;
  std::size_t offeredCount = 0;
  app_->askModule = [&](const std::string& title, const std::vector<core::ModuleEntry*>& offered,
                        core::ModuleEntry*& chosen) {
    titles.push_back(title);
    offeredCount = offered.size();
    // The list is sorted by file name: the statement-list module is picked by itself.
    chosen = std::find(offered.begin(), offered.end(), m) != offered.end() ? m : nullptr;
    return true;
  };
  std::string target;
  app_->runExportDialog = [&](ws::ModuleExportModel& model) {
    model.Fill();
    model.SetName("Scale");
    const bool ok = model.Accept();
    target = model.Target();
    return ok;
  };
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kProgramExport).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProgramExport));
  EXPECT_EQ(titles, (std::vector<std::string>{"Export Module"}));
  EXPECT_EQ(offeredCount, 2u);
  EXPECT_EQ(target, projects_ + "/LIB/Scale.awl");
  EXPECT_EQ(ReadFile(target), ReadFile(core::GetProject().GetModuleSourcePath(*m)));
  // A choice that was not offered is no choice.
  app_->askModule = [&](const std::string&, const std::vector<core::ModuleEntry*>&, core::ModuleEntry*& chosen) {
    chosen = &imported;
    return true;
  };
  // The first export left its path here. Without clearing it, the check below could not tell
  // whether the second command produced a target.
  target.clear();
  app_->Router().Execute(ws::cmd::kProgramExport);
  EXPECT_TRUE(target.empty());
  // Program > Open leaves the imported module out.
  app_->askModule = [&](const std::string& title, const std::vector<core::ModuleEntry*>& offered,
                        core::ModuleEntry*& chosen) {
    titles.push_back(title);
    offeredCount = offered.size();
    chosen = nullptr;
    return false;
  };
  app_->Router().Execute(ws::cmd::kProgramOpen);
  EXPECT_EQ(titles.back(), "Open Program");
  // Two modules were offered for export but one here, as Compiled has no source to open. The
  // titles are compared through back() because the list still holds the export's title.
  EXPECT_EQ(offeredCount, 1u);
}

// ---- the main frame's bars ----

TEST(OnlineDisplayMenu, TextsAndTheCapOfTwenty) {
  std::vector<ws::OnlineDisplayInfo> w = {{"Inputs", "I0.0"}, {"Flag Words", ""}, {"Counters", "C0"}};
  auto m = ws::OnlineDisplayMenu(w);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].text, "Inputs I0.0");
  EXPECT_EQ(m[1].text, "Flag Words");
  // Command ids run on from 34064 by position, so the third entry has 34064 + 2 = 34066.
  EXPECT_EQ(m[2].command, 34066u);
  // Keeps the three entries and adds 22 more. With the cap of 20 the last id is 34064 + 19 =
  // 34083.
  w.resize(25, {"Timers", "T1"});
  m = ws::OnlineDisplayMenu(w);
  ASSERT_EQ(m.size(), 20u);
  EXPECT_EQ(m.front().command, 34064u);
  EXPECT_EQ(m.back().command, 34083u);
  EXPECT_TRUE(ws::OnlineDisplayMenu({}).empty());
}

TEST_F(WorkspaceTest, OnlineDisplayButtonListsTheOpenDisplayWindows) {
  ASSERT_TRUE(Start());
  ws::CMainFrame* f = app_->Frame();
  // A display window of pages, as the online subsystem's view is: the page's caption and its
  // control 1500.
  int made = 0;
  app_->SetViewFactory(ws::kTplOnlineDisplay, [&](ws::CDocument&) -> QWidget* {
    auto* sheet = new QTabWidget;
    for (const char* page : {"Inputs", "Counters"}) {
      auto* p = new QWidget;
      // The label carries the page's first letter and the window's number, so window 0 shows "I0"
      // and "C0". Window 1 gets an empty label, to show that the menu entry then is the page
      // caption alone, without a trailing space.
      auto* label = new QLabel(made == 1 ? QString() : QString("%1%2").arg(page[0]).arg(made), p);
      platui::SetControlId(label, 1500);
      sheet->addTab(p, page);
    }
    // The third window shows its second page. Its entry must read "Counters C2", which proves that
    // the text comes from the current page and not from the first.
    if (made == 2) sheet->setCurrentIndex(1);
    ++made;
    return sheet;
  });
  QToolButton* button = ws::CMainFrame::ButtonOf(f->MainToolBar(), f->Actions().Find(ws::cmd::kOnlineDisplay));
  ASSERT_TRUE(button);
  f->Actions().Update();
  // With no display window open the button is a plain one. Actions().Update() is what attaches or
  // removes the menu, so it has to run after windows open or close before the button is looked at.
  EXPECT_EQ(button->menu(), nullptr);
  EXPECT_NE(button->popupMode(), QToolButton::MenuButtonPopup);

  // The command is always there and opens one more window at each use.
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kOnlineDisplay).enabled);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app_->Router().Execute(ws::cmd::kOnlineDisplay));
  ASSERT_EQ(f->OnlineDisplayWindows().size(), 3u);
  f->Actions().Update();
  EXPECT_EQ(button->menu(), f->OnlineDisplayDropDown());
  EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
  // Fills the menu directly, since the test does not open it. Entries follow the order of
  // OnlineDisplayWindows(), so action 1 below belongs to windows[1].
  f->FillOnlineDisplayDropDown();
  std::vector<std::string> texts;
  for (QAction* a : f->OnlineDisplayDropDown()->actions()) texts.push_back(a->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Inputs I0", "Inputs", "Counters C2"}));

  // Choosing an entry activates its window and shows a minimised one in its normal size.
  auto windows = f->OnlineDisplayWindows();
  windows[1]->Frame()->showMinimized();
  // Another window is made active first, so the check after the trigger cannot pass just because
  // the wanted window was active already.
  f->Mdi()->setActiveSubWindow(windows[2]->Frame());
  f->OnlineDisplayDropDown()->actions()[1]->trigger();
  Pump();
  EXPECT_EQ(f->Mdi()->activeSubWindow(), windows[1]->Frame());
  EXPECT_FALSE(windows[1]->Frame()->isMinimized());

  // 25 windows: the list shows the first 20.
  for (int i = 3; i < 25; ++i) app_->Router().Execute(ws::cmd::kOnlineDisplay);
  f->FillOnlineDisplayDropDown();
  ASSERT_EQ(f->OnlineDisplayDropDown()->actions().size(), 20);
  // Windows are numbered from 0, so the twentieth entry is number 19. The five windows after it
  // stay open but are not listed.
  EXPECT_EQ(f->OnlineDisplayDropDown()->actions().back()->text().toStdString(), "Inputs I19");

  // All closed: no drop-down any more.
  for (ws::CDocument* d : f->OnlineDisplayWindows()) app_->CloseDocument(d);
  f->Actions().Update();
  EXPECT_EQ(button->menu(), nullptr);
}

TEST_F(WorkspaceTest, LdrShortcutButtonsOpenTheirInsertPopupsUnderTheButton) {
  ASSERT_TRUE(Start());
  ws::CMainFrame* f = app_->Frame();
  QMenu* multi = f->Popup({"&Insert", "LDR Element", "Multi-Bit Operation"});
  QMenu* compare = f->Popup({"&Insert", "LDR Element", "Compare Box"});
  ASSERT_TRUE(multi && compare);
  EXPECT_EQ(multi->actions().size(), 17);
  EXPECT_EQ(compare->actions().size(), 6);
  // Inside the offscreen screen, so the popup need not move to fit.
  f->showNormal();
  f->setGeometry(0, 0, 700, 500);
  // Docked at the top, where the small screen has room for it.
  f->LdrShortcutsBar()->setFloating(false);
  f->addDockWidget(Qt::TopDockWidgetArea, f->LdrShortcutsBar());
  // Only the two popup buttons, so neither goes to the bar's overflow on the small screen.
  for (QAction* a : f->LdrShortcuts()->actions())
    if (a->objectName() != "46563" && a->objectName() != "46571") a->setVisible(false);
  f->LdrShortcutsBar()->show();
  Pump();
  for (auto [id, menu] : {std::pair{ws::cmd::kLdrMultiBit, multi}, std::pair{ws::cmd::kLdrCompareBox, compare}}) {
    QToolButton* b = ws::CMainFrame::ButtonOf(f->LdrShortcuts(), f->Actions().Find(id));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->menu(), menu);
    EXPECT_FALSE(b->text().isEmpty());
    EXPECT_TRUE(app_->Router().Query(id).enabled);
    ASSERT_TRUE(app_->Router().Execute(id));
    // The popup may appear after Execute() has returned, so events are pumped until it is visible.
    // Its position is compared only after that.
    EXPECT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 30000)) << id;
    EXPECT_EQ(menu->pos().x(), b->mapToGlobal(QPoint(0, 0)).x()) << id;
    // The popup's top may overlap the button's lower edge by one pixel, as styles differ in how
    // they draw the frame. The left edges must match exactly.
    EXPECT_GE(menu->pos().y(), b->mapToGlobal(QPoint(0, b->height())).y() - 1) << id;
    // Closed before the next button is tried, so that a popup still open does not take the input
    // or hide the result of the second command.
    menu->hide();
  }
}

TEST_F(WorkspaceTest, ElseExchangeReachesMenuBarAndEditors) {
  ASSERT_TRUE(Start());
  ws::CMainFrame* f = app_->Frame();
  QAction* othrw = f->Actions().Find(32919);
  ASSERT_TRUE(othrw);
  auto barTexts = [&] {
    std::vector<std::string> out;
    for (QAction* a : f->StlShortcuts()->actions()) out.push_back(a->text().toStdString());
    return out;
  };
  // Sets a known starting state, since the ELSE setting is kept outside the frame, where the
  // editors read it too.
  f->SetStlElseKeyword(false);
  EXPECT_EQ(othrw->text().toStdString(), "OTHRW");
  const auto plain = barTexts();
  f->SetStlElseKeyword(true);
  EXPECT_EQ(othrw->text().toStdString(), "ELSE");
  EXPECT_TRUE(editors::StlElseOthrw());
  auto swapped = barTexts();
  EXPECT_EQ(swapped[3], "ELSE");
  EXPECT_EQ(plain[3], "OTHRW");
  // Setting the same state again must change nothing. Code that merely exchanged the two texts on
  // each call would turn ELSE back into OTHRW here.
  f->SetStlElseKeyword(true);
  EXPECT_EQ(barTexts(), swapped);
  EXPECT_EQ(othrw->text().toStdString(), "ELSE");
  f->SetStlElseKeyword(false);
  EXPECT_EQ(barTexts(), plain);
  EXPECT_FALSE(editors::StlElseOthrw());
  // The shortcut bar's operand button shares the menu's item, whose text stays as the menu has it.
  EXPECT_EQ(f->Actions().Find(32826)->text().toStdString(), "Operand...");
  EXPECT_EQ(f->Actions().Find(32826)->iconText().toStdString(), "Operand");
  EXPECT_EQ(f->Actions().Find(32945)->text().toStdString(), "\"");
  // German: the jump reads as its two German words.
  EXPECT_EQ(ws::StlCommandText(32932, 2, false), "SP NACH");
  EXPECT_EQ(ws::StlCommandText(32919, 2, true), "SONST");
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

// The items of a menu as "id text" (hidden separators left out), after the menu's own fill.
std::vector<std::string> OpenMenu(QMenu* m) {
  // The menu fills itself on this signal, so emitting it gives the items without putting a popup
  // on the screen. An entry then reads "33038 Bus Setup", with " (off)" added when it is disabled.
  Q_EMIT m->aboutToShow();
  std::vector<std::string> out;
  for (QAction* a : m->actions())
    if (!a->isSeparator() && a->isVisible())
      out.push_back(a->objectName().toStdString() + " " + a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
  return out;
}

TEST_F(WorkspaceTest, ExtrasMenuListsTheExternalTools) {
  ASSERT_TRUE(Start());
  QMenu* extras = app_->Frame()->Popup({"E&xtras"});
  ASSERT_TRUE(extras);
  auto items = OpenMenu(extras);
  // With no tools configured the menu shows a disabled placeholder under the first tool id, 33037.
  EXPECT_NE(std::find(items.begin(), items.end(), "33037 (External Tools) (off)"), items.end());
  EXPECT_FALSE(app_->Router().Query(33037).enabled);
  Stop();

  // Tool 0 belongs to another language: it keeps its id, and tool 1 shows under 33038.
  plat::WriteProfileString(ini_, "TOOLS", "TOOLS", "0,1");
  plat::WriteProfileString(ini_, "TOOL0", "CALL", "/bin/true");
  plat::WriteProfileString(ini_, "TOOL0", "CAPTION", "Zero");
  plat::WriteProfileString(ini_, "TOOL0", "LANGUAGE", "XX");
  plat::WriteProfileString(ini_, "TOOL1", "CALL", "/bin/true");
  plat::WriteProfileString(ini_, "TOOL1", "CAPTION", "Bus Setup");
  ASSERT_TRUE(Start());
  // Fetched again because the earlier pointer belongs to the menu of the first run, which ended
  // with Stop(). The tool list is read by the new start.
  extras = app_->Frame()->Popup({"E&xtras"});
  items = OpenMenu(extras);
  EXPECT_NE(std::find(items.begin(), items.end(), "33038 Bus Setup"), items.end());
  for (const std::string& i : items) {
    EXPECT_EQ(i.find("33037"), std::string::npos) << i;
    EXPECT_EQ(i.find("Zero"), std::string::npos) << i;
  }
  EXPECT_TRUE(app_->Router().Query(33038).enabled);
  // Opening the menu again does not add the items twice.
  EXPECT_EQ(OpenMenu(extras), items);
}

class TreeHostTest : public WorkspaceTest {
 protected:
  // Clicks the check box itself, not the row. The style is asked for the box's place with an
  // option that describes the item; check box, text and icon must be declared as the item has
  // them, because the layout depends on them.
  void Click(QTreeWidget* tree, QTreeWidgetItem* it) {
    // The item's rectangle is in viewport coordinates, so an item scrolled out of sight would put
    // the click outside the viewport, where it hits nothing.
    tree->scrollToItem(it);
    QStyleOptionViewItem opt;
    opt.initFrom(tree);
    opt.rect = tree->visualItemRect(it);
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    if (!it->icon(0).isNull()) opt.features |= QStyleOptionViewItem::HasDecoration;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    Pump();
  }
  QTreeWidgetItem* ItemOf(ws::ProjectTreeWidget* tree, const core::ModuleEntry* m) {
    return tree->ItemOf({ws::NodeKind::kModule, -1, m});
  }
  std::string Stamp() { return core::GetProject().GetString("PROJECT", "TIMESTAMP"); }
  // Removes the key, so a stamp found afterwards must have been written by the step under test and
  // cannot be left over from an earlier one.
  void DropStamp() { core::GetProject().WriteString("PROJECT", "TIMESTAMP", std::nullopt); }
};

TEST_F(TreeHostTest, CheckBoxClickAndSpaceFollowTheLinkingRule) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::ModuleEntry* v1 = NewStl(1, 5, 1, "One");
  core::ModuleEntry* v3 = NewStl(1, 5, 3, "Three");
  core::ModuleEntry* cfm = NewStl(2, 5, 3, "Cfm");
  ASSERT_TRUE(v1 && v3 && cfm);
  v1->selected = 1;
  v3->selected = 0;
  cfm->selected = 1;
  core::GetProject().SaveModules();
  // The marks were set directly on the entries, which the trees do not notice. This refresh brings
  // the check boxes in line before they are clicked.
  app_->UpdateProjectViews(0, nullptr);
  auto docs = app_->Documents(ws::kTplProject);
  ASSERT_FALSE(docs.empty());
  ws::ProjectTreeWidget* view = static_cast<ws::CZVKDoc*>(docs.front())->Tree();
  // Items in a collapsed folder have no place on the screen, so both folders are opened before a
  // box in them can be clicked.
  view->topLevelItem(5)->setExpanded(true);
  view->topLevelItem(6)->setExpanded(true);
  Pump();

  // A click on the box of CMP 5 V3 links it and unlinks V1; the CFM of that number stays.
  DropStamp();
  Click(view, ItemOf(view, v3));
  EXPECT_TRUE(PumpUntil([&] { return v3->selected == 1; }, 30000));
  EXPECT_EQ(v1->selected, 0);
  EXPECT_EQ(cfm->selected, 1);
  EXPECT_EQ(ItemOf(view, v1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(ItemOf(view, v3)->checkState(0), Qt::Checked);
  // The project bar has a tree of its own on the same entries, and it has to follow a click made
  // in the view.
  EXPECT_EQ(ItemOf(app_->Frame()->ProjectBar()->Tree(), v1)->checkState(0), Qt::Unchecked);
  EXPECT_NE(Stamp(), "");
  std::vector<std::string> modules;
  // The marks must reach the project file as well. An entry reads file, mark, name, so the linked
  // V3 has a 1 in the middle and V1 a 0.
  for (const auto& [k, v] : plat::GetProfileSection(ProjectFile("Demo"), "MODULES")) modules.push_back(v);
  EXPECT_NE(std::find(modules.begin(), modules.end(), "CZ0B05V3.awl,1,Three"), modules.end());
  EXPECT_NE(std::find(modules.begin(), modules.end(), "CZ0B05V1.awl,0,One"), modules.end());

  // Space in the view unlinks it again (a clearing toggle writes the stamp too); nothing else moves.
  DropStamp();
  view->setFocus();
  view->SelectItem({ws::NodeKind::kModule, -1, v3});
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_TRUE(PumpUntil([&] { return v3->selected == 0; }, 30000));
  EXPECT_EQ(v1->selected, 0);
  EXPECT_EQ(cfm->selected, 1);
  EXPECT_NE(Stamp(), "");

  // While a make reads the marks, a click changes nothing and the box shows the mark again.
  bool make = true;
  app_->isMakeRunning = [&] { return make; };
  Click(view, ItemOf(view, v1));
  Pump();
  EXPECT_EQ(v1->selected, 0);
  EXPECT_EQ(ItemOf(view, v1)->checkState(0), Qt::Unchecked);
  make = false;

  // Space in the bar is no toggle.
  ws::ProjectTreeWidget* bar = app_->Frame()->ProjectBar()->Tree();
  bar->SelectItem({ws::NodeKind::kModule, -1, v1});
  QTest::keyClick(bar, Qt::Key_Space);
  Pump();
  EXPECT_EQ(v1->selected, 0);

  // Enter on a folder toggles it.
  view->SelectItem({ws::NodeKind::kFolder, 6, nullptr});
  view->setCurrentItem(view->topLevelItem(6));
  // The state is read and not assumed, then two presses of Enter must change it and bring it back.
  const bool open = view->topLevelItem(6)->isExpanded();
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_NE(view->topLevelItem(6)->isExpanded(), open);
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(view->topLevelItem(6)->isExpanded(), open);
}

TEST_F(TreeHostTest, KeysAndDoubleClicksKeepTheRulesOfTheirCommands) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::ModuleEntry* m = NewStl(0, 3, 1, "Three");
  ASSERT_TRUE(m);
  ws::ProjectTreeWidget* view = static_cast<ws::CZVKDoc*>(app_->Documents(ws::kTplProject).front())->Tree();
  view->SelectItem({ws::NodeKind::kModule, -1, m});
  bool make = true;
  app_->isMakeRunning = [&] { return make; };
  // While a make reads the module list, the Delete key and Properties leave the module alone.
  QTest::keyClick(view, Qt::Key_Delete);
  Pump();
  // No question has appeared: the Delete key is refused before the user is asked, not after the
  // answer.
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_FALSE(view->Run(ws::cmd::kViewProperties));
  EXPECT_EQ(core::GetProject().FindModule(-1, 0, 3, 1), m);
  make = false;
  boxes_.answers = {plat::IDNO};
  QTest::keyClick(view, Qt::Key_Delete);
  Pump();
  // Exactly one box in total, so the Delete pressed during the make left no question waiting to
  // appear later.
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "'Program  3 (V1)'\nDo you really want to delete the program?");
  EXPECT_EQ(core::GetProject().FindModule(-1, 0, 3, 1), m);
  // On a fixed node the view's Delete key does nothing at all.
  view->SelectItem({ws::NodeKind::kFixed, 3, nullptr});
  QTest::keyClick(view, Qt::Key_Delete);
  Pump();
  EXPECT_EQ(boxes_.texts.size(), 1u);
}

}  // namespace
}  // namespace wstest
