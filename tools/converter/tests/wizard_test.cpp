// The wizard: its folder tree and project list models, and the views driven offscreen by
// control id.
#include "converter/wizard.h"
#include "converter/start.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <plat/ini.h>

#include "migrel_views.h"
#include "old_project.h"
#include "platui/app.h"
#include "platui/widgets.h"

namespace {

using migreltest::Record;
using zvktest::Spit;

// Each project becomes one Record(83) with its name at 0 and its comment at 21. The records are
// joined with no separator, so a reader finds the next project by record length alone.
std::string ProjectList(const std::vector<std::pair<std::string, std::string>>& projects) {
  std::string s;
  for (const auto& [name, comment] : projects) s += Record(83).Text(0, name).Text(21, comment).str();
  return s;
}

// Gives each test a sandbox folder and a message box that records the text and answers OK, so no
// test waits for a person. Tests count messages_ to see how often the code under test spoke up.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.Create("migrel-wiz"));
    core::App().messageBox = [this](std::string_view text, unsigned) {
      messages_.emplace_back(text);
      return core::kIdOk;
    };
    // Just a path at this point; each test that needs the old projects writes its own files below
    // it.
    old_ = box_.root + "/old";
  }
  void TearDown() override {
    // With the error_code overload a folder that cannot be removed does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(box_.root, ec);
    // The message box handler holds this fixture's address, so it has to be gone before the
    // fixture is destroyed.
    core::ResetAppServices();
  }
  zvktest::ProjectSandbox box_;
  std::string old_;
  std::vector<std::string> messages_;
};

TEST_F(WizardTest, TheFolderTreeOpensOnlyFoldersWithSubfoldersAndChoosesWhatIsSelected) {
  // Folder a has the subfolder b and c has none, which gives one folder that opens and one that
  // does not.
  for (const char* d : {"/t/a/b", "/t/c"}) std::filesystem::create_directories(box_.root + d);
  migrel::FolderTree tree;
  EXPECT_FALSE(tree.CanGoNext());
  tree.Build({box_.root + "/t"});
  ASSERT_EQ(tree.Roots().size(), 1u);
  migrel::FolderItem* root = tree.Roots()[0].get();
  EXPECT_EQ(tree.Chosen(), box_.root + "/t");  // the first root is selected and expanded
  ASSERT_EQ(root->children.size(), 2u);
  // These are raw pointers into children owned by the root. They survive opening and closing a or
  // c themselves, but not Collapse(root), which replaces the root's children; that is why the root
  // is collapsed last.
  migrel::FolderItem* a = root->children[0].get();
  migrel::FolderItem* c = root->children[1].get();
  EXPECT_EQ(a->label, "a");
  ASSERT_EQ(a->children.size(), 1u);
  // Before a is opened it has a single placeholder child, which shows that it can be opened
  // without b having been listed as an item.
  EXPECT_TRUE(a->children[0]->placeholder);
  EXPECT_TRUE(c->children.empty());
  EXPECT_FALSE(tree.Expand(c));
  ASSERT_TRUE(tree.Expand(a));
  EXPECT_EQ(a->children[0]->label, "b");
  tree.Select(a->children[0].get());
  EXPECT_EQ(tree.Chosen(), box_.root + "/t/a/b");
  tree.Collapse(a);
  ASSERT_EQ(a->children.size(), 1u);
  EXPECT_TRUE(a->children[0]->placeholder);
  tree.Collapse(c);
  EXPECT_TRUE(c->children.empty());
  tree.Collapse(root);
  ASSERT_EQ(root->children.size(), 1u);  // a root always keeps its placeholder
  EXPECT_TRUE(root->children[0]->placeholder);
}

TEST_F(WizardTest, TheProjectListComesFromTheChosenFolderItsParentOrTheFolderOfTheOldSoftware) {
  // Three whole records are followed by the tail "partial", which is shorter than a record and
  // must not count as a fourth project. The third record passes 255 with its 20-letter name and 0
  // with its comment "x"; the picker is expected to show all 20 letters and an empty comment.
  Spit(old_ + "/xkjproj.zvk", ProjectList({{"DEMO", "Anlage \x81"}, {"SECOND", ""}}) +
                                  Record(83).Text(0, "LONGNAMELONGNAMELONG", 255).Text(21, "x", 0).str() + "partial");
  Spit(old_ + "/DEMO/c.doc", "x");
  // The projects folder stands in the last of the 16 records, index 15, so the picker must reach
  // that record to get from the zvk3 folder to the old projects.
  std::vector<Record> konfig(16, Record(41));
  konfig[15].Text(0, old_ + "/");
  Spit(box_.root + "/zvk3/konfig.xkj", migreltest::Join(konfig));

  migrel::ProjectPicker picker;
  struct Case {
    std::string chosen, adjusted;
    int count;
  } const cases[] = {
      {old_ + "/", old_, 3},                 // the list itself
      {old_ + "/DEMO", old_, 3},             // a project's own folder: its parent's list
      {box_.root + "/zvk3", old_, 3},        // the old software's folder names the projects folder
      {box_.root + "/empty/deeper", box_.root + "/empty", 0},
      {"C:\\ZVK3", "C:", 0},  // a drive-prefixed folder holds nothing here
  };
  for (const Case& c : cases) {
    // FillProjectList rewrites its argument to the folder it settled on, so every case works on a
    // copy. The folder moves to the parent even when no list is found: "/empty/deeper" ends as
    // "/empty" with a count of 0.
    std::string chosen = c.chosen;
    EXPECT_EQ(picker.FillProjectList(chosen), c.count) << c.chosen;
    EXPECT_EQ(chosen, c.adjusted) << c.chosen;
  }
  std::string chosen = old_;
  picker.FillProjectList(chosen);
  // The ü goes in as the DOS code page byte 0x81 and comes out as the ANSI byte 0xFC; name and
  // comment are separated by a tab.
  EXPECT_EQ(picker.Lines()[0], "DEMO\tAnlage \xfc");
  EXPECT_EQ(picker.Lines()[2], "LONGNAMELONGNAMELONG\t");
  // Each activation adjusts the folder again: one more level up.
  chosen = box_.root + "/empty/deeper";
  picker.FillProjectList(chosen);
  picker.FillProjectList(chosen);
  EXPECT_EQ(chosen, box_.root);
}

TEST_F(WizardTest, FinishConvertsTheFirstHundredSelectedProjectsInListOrder) {
  std::vector<std::pair<std::string, std::string>> projects;
  for (int i = 0; i < 120; ++i) projects.emplace_back("P" + std::to_string(1000 + i), "c" + std::to_string(i));
  Spit(old_ + "/xkjproj.zvk", ProjectList(projects));
  migrel::ProjectPicker picker;
  std::string chosen = old_;
  ASSERT_EQ(picker.FillProjectList(chosen), 120);
  std::vector<int> rows;
  // The rows are handed over backwards, 119 down to 0. Selection must still give list order and
  // stop at 100, so P1000 comes first and P1099, row 99, comes last.
  for (int i = 119; i >= 0; --i) rows.push_back(i);
  const auto sel = picker.Selection(rows);
  ASSERT_EQ(sel.size(), 100u);
  EXPECT_EQ(sel.front(), (std::pair<std::string, std::string>{"P1000", "c0"}));
  EXPECT_EQ(sel.back().first, "P1099");

  // Two selected projects are converted; a failure of one does not stop the next.
  Spit(old_ + "/P1003/notes.txt", "x");
  Spit(old_ + "/P1005/notes.txt", "y");
  // P1004 has no folder and gives OldProjectMissing, while its neighbours are converted. The
  // selector answers 1 for each question, which is the type QXW2 that P1003's TARGET is checked
  // for below.
  const auto results = picker.Finish({5, 4, 3}, box_.projects, chosen, box_.prog, [](int) { return 1; });
  EXPECT_EQ(results, (std::vector<migrel::Result>{migrel::Result::Converted, migrel::Result::OldProjectMissing,
                                                  migrel::Result::Converted}));
  EXPECT_EQ(plat::GetProfileString(box_.projects + "/P1005/Project.ZQ4", "PROJECT", "COMMENT"), "c5");
  EXPECT_EQ(plat::GetProfileString(box_.projects + "/P1003/Project.ZQ4", "PROJECT", "TARGET"), "QXW2");
  EXPECT_EQ(messages_.size(), 1u);
}

// Renders the widget into a picture in the artifact folder, creating the folder when needed. A
// picture that cannot be saved counts as a test failure.
void SaveShot(QWidget& w, const char* name) {
  const QString dir = ZVK_ARTIFACT_DIR;
  QDir().mkpath(dir);
  EXPECT_TRUE(w.grab().save(dir + "/" + name));
}

TEST_F(WizardTest, TheWizardIsDrivenByControlIdFromFolderToConversion) {
  int argc = 1;
  char arg0[] = "converter_tests";
  char* argv[] = {arg0, nullptr};
  platui::EnsureApplication(argc, argv);
  Spit(old_ + "/xkjproj.zvk", ProjectList({{"DEMO", "Demo plant"}, {"OTHER", "Other plant"}}));
  migreltest::WriteTq1yProject(old_ + "/DEMO");
  std::vector<int> asked;
  // The selector notes each proposal and accepts it, so the test can check later how often the
  // engine asked and what it proposed.
  migrel::MigrelWizard w(box_.projects, box_.prog, {box_.root}, [&](int p) {
    asked.push_back(p);
    return p;
  });
  w.show();
  QApplication::processEvents();
  auto* tree = platui::Control<QTreeWidget>(&w, migrel::kIdFolderTree);
  ASSERT_TRUE(tree);
  EXPECT_EQ(w.windowTitle(), "ZVK-XKJ V3.x to V4 Converter");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_TRUE(root->isExpanded());
  // The sandbox root holds other folders too, so the item is looked up by its label and not by
  // position.
  QTreeWidgetItem* oldItem = nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0) == "old") oldItem = root->child(i);
  ASSERT_TRUE(oldItem);
  oldItem->setExpanded(true);  // DEMO appears below it
  ASSERT_EQ(oldItem->childCount(), 1);
  EXPECT_EQ(oldItem->child(0)->text(0), "DEMO");
  tree->setCurrentItem(oldItem->child(0));  // a project's own folder: the parent's list follows
  EXPECT_EQ(w.chosenFolder, old_ + "/DEMO");
  EXPECT_TRUE(w.button(QWizard::NextButton)->isEnabled());
  SaveShot(w, "migrel_wizard_folders.png");

  w.button(QWizard::NextButton)->click();
  QApplication::processEvents();
  // The list is filled when the second page is entered, so it can be checked only after the click
  // on Next.
  auto* list = platui::Control<QListWidget>(&w, migrel::kIdProjectList);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 2);
  // DEMO itself holds no list, so filling the second page moved the chosen folder up to its
  // parent, where xkjproj.zvk lies.
  EXPECT_EQ(w.chosenFolder, old_);
  EXPECT_TRUE(w.button(QWizard::BackButton)->isEnabled());
  EXPECT_TRUE(w.button(QWizard::FinishButton)->isVisible());
  list->item(0)->setSelected(true);
  QApplication::processEvents();
  SaveShot(w, "migrel_wizard_projects.png");
  w.button(QWizard::FinishButton)->click();
  QApplication::processEvents();
  EXPECT_EQ(w.results, std::vector<migrel::Result>{migrel::Result::Converted});
  // DEMO is a TQ1Y project. In the type order QXW, QXW2, QXWX, TQ0Y, TQ1Y, TQ2Y that is index 4,
  // and one selected project means one question.
  EXPECT_EQ(asked, std::vector<int>{4});
  EXPECT_EQ(plat::GetProfileString(box_.projects + "/DEMO/Project.ZQ4", "PROJECT", "COMMENT"), "Demo plant");
  EXPECT_FALSE(w.isVisible());
}

// Migrel set to German (LANGUAGE "D" of the settings, which ZVK writes for its German pack): the start
// tells the program the language before the wizard opens, and the wizard's own buttons read German.
TEST_F(WizardTest, TheWizardsButtonsSpeakTheLanguageOfTheSettings) {
  int argc = 1;
  char arg0[] = "converter_tests";
  char* argv[] = {arg0, nullptr};
  platui::EnsureApplication(argc, argv);
  const struct {
    const char* code;
    QStringList buttons;  // Back, Next, Cancel
  } kCases[] = {
      {"GB", {"< &Back", "&Next >", "Cancel"}},
      {"D", {"< &Zur\u00fcck", "&Weiter >", "Abbrechen"}},
  };
  // The toolkit language belongs to the whole process. A destructor puts English back however the
  // test ends, so later tests find English buttons again.
  struct EnglishAfter {
    ~EnglishAfter() { platui::SetToolkitLanguage(plat::Language::English); }
  } englishAfter;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    // Each language gets its own working folder, so the second case does not read the settings of
    // the first.
    const std::string cwd = box_.root + "/cwd-" + c.code;
    Spit(cwd + "/ZVK.INI",
         "[PREFERENCES]\r\nPROJECT_DIR=" + box_.projects + "\r\nLANGUAGE=" + c.code + "\r\n");
    migrel::StartHooks hooks;
    hooks.useLanguage = [](plat::Language lang) { platui::SetToolkitLanguage(lang); };
    // Filled inside the runWizard hook, because the wizard is gone once the hook returns. If the
    // hook were not called, the list would stay empty and the comparison below would fail.
    QStringList shown;
    hooks.runWizard = [&](const std::string& projects) {
      migrel::MigrelWizard w(projects, box_.prog, {box_.root}, [](int p) { return p; });
      w.show();
      QApplication::processEvents();
      for (auto b : {QWizard::BackButton, QWizard::NextButton, QWizard::CancelButton}) shown << w.button(b)->text();
      if (std::string(c.code) == "D") SaveShot(w, "migrel_wizard_german.png");
    };
    EXPECT_EQ(migrel::RunStart({}, cwd, "/nonexistent", hooks), 0);
    EXPECT_EQ(shown, c.buttons);
  }
}

TEST_F(WizardTest, TheSelectControllerDialogReturnsTheCheckedTypeOrTheProposal) {
  int argc = 1;
  char arg0[] = "converter_tests";
  char* argv[] = {arg0, nullptr};
  platui::EnsureApplication(argc, argv);
  int shots = 0;
  // Has to be called before Ask, which blocks in the dialog's own event loop: the zero timer fires
  // inside that loop and finds the dialog as the active modal widget. button and close are
  // captured by value because answer has returned by then.
  auto answer = [&](int button, bool close) {
    QTimer::singleShot(0, [&, button, close] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      EXPECT_EQ(platui::ControlId(d), migrel::kIdSelectControllerDialog);
      EXPECT_EQ(d->windowTitle(), "Select Controller");
      EXPECT_GE(d->width(), platui::CaptionWidth(*d));  // the caption is not cut
      auto* proposed = platui::Control<QRadioButton>(d, migrel::kIdFirstTypeButton + 4);
      ASSERT_TRUE(proposed);
      EXPECT_TRUE(proposed->isChecked());
      if (shots++ == 0) SaveShot(*d, "migrel_select_controller.png");
      if (close) {
        d->reject();
        return;
      }
      platui::Control<QRadioButton>(d, migrel::kIdFirstTypeButton + button)->click();
      platui::Control<QPushButton>(d, migrel::kIdOk)->click();
    });
  };
  // The first round clicks type 3 against the proposal 4 and expects 3. The second closes the
  // dialog without OK and expects the proposal; its button argument 0 is not used.
  answer(3, false);
  EXPECT_EQ(migrel::SelectControllerDialog::Ask(4), 3);
  answer(0, true);
  EXPECT_EQ(migrel::SelectControllerDialog::Ask(4), 4);
}

}  // namespace
