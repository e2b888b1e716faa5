// The project dialogs' models over a real projects folder: the list, the name checks and the
// Explorer's operations around the open project.
#include <unistd.h>

#include <cstring>

#include "fixture.h"
#include "file_damage.h"
#include "plat/text.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "project_dialogs.h"
#include "read_only_folder.h"
#include "platui/ansi.h"
#include "platui/widgets.h"
#include "wsframe/ids.h"
#include "project_dialogs_model.h"
#include "wsframe/ws_strings.h"

namespace {

using namespace wstest;

// The application side, recorded: the open project, and the dialogs answered from fields.
struct FakeHost : ws::ProjectHost {
  // Name reported as the open project. CloseProject clears it and OpenProject replaces it, while
  // NewProject leaves any change to onNew.
  std::string open;
  bool refuseClose = false;
  std::vector<std::string> calls;
  std::string newDialogName;  // empty: the New dialog is cancelled
  // Taken from the model before the cancel check, so it is set even when newDialogName is empty.
  std::string newDialogCaption;
  std::function<void(ws::ProjectSettingsModel&)> settings;  // unset: cancelled
  std::function<void()> onNew;

  std::string OpenProjectName() override { return open; }
  bool CloseProject() override {
    // The call is recorded before the refusal and before the name is cleared, so a refused close
    // still leaves its "close NAME" entry.
    calls.push_back("close " + open);
    if (refuseClose) return false;
    open.clear();
    return true;
  }
  bool OpenProject(const std::string& name) override {
    // The name is taken without looking at the disk. Tests that care whether the folder exists ask
    // core::ProjectExists themselves.
    calls.push_back("open " + name);
    open = name;
    return true;
  }
  void NewProject() override {
    calls.push_back("new");
    if (onNew) onNew();
  }
  bool RunNewDialog(ws::ProjectNewModel& m) override {
    newDialogCaption = m.caption;
    if (newDialogName.empty()) return false;
    // The name goes through the model's own SetName and Accept, so a name the checks refuse gives
    // false here, the same result as a cancelled dialog.
    m.SetName(newDialogName);
    return m.Accept();
  }
  bool RunSettingsDialog(ws::ProjectSettingsModel& m) override {
    if (!settings) return false;
    settings(m);
    return m.Accept();
  }
};

class ProjectDialogs : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ws::RegisterWorkspaceStrings();
    // Filter and sort column are remembered outside the models. Without this, a sort set by one
    // test would change the row order the next one expects.
    ws::ForgetProjectListStates();
    core::SetProjectsDir(projects_);
  }
  // Names in the list's current order, after filter and sort, so one comparison checks both.
  std::vector<std::string> Names(const ws::ProjectList& l) {
    std::vector<std::string> out;
    for (const auto& e : l.Entries()) out.push_back(e.name);
    return out;
  }
  FakeHost host_;
};

TEST_F(ProjectDialogs, ListFiltersByTypeNameAndSortsByTypeWord) {
  MakeProject("A", "first", "QXW2");
  MakeProject("B", "second", "QXW");
  MakeProject("C", "third", "qxw");
  MakeProject("D", "fourth", "QXWX");
  // It must stay out of the list: the fill below expects just A to D.
  std::filesystem::create_directories(projects_ + "/NOPRJ");  // a folder without project file

  ws::ProjectExplorerModel ex(host_);
  ws::ProjectList& list = ex.List();
  // "(all)" plus six types. Filter index 2 is therefore the type that has index 1 in the Settings
  // dialog's type list.
  ASSERT_EQ(list.FilterEntries().size(), 7u);
  EXPECT_EQ(list.FilterEntries()[0], "(all)");
  EXPECT_EQ(list.FilterEntries()[2], "QXW Compact");
  ex.Fill();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_TRUE(list.Enabled());
  EXPECT_EQ(list.DisplayText(1, 2), "QXW Compact");
  EXPECT_EQ(list.DisplayText(0, 1), "first");

  // The filter compares the whole type word without regard to case: QXW and qxw match, while QXW2
  // and QXWX do not, although they begin the same.
  list.SetFilter(2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "C"}));

  // The type column sorts by the word: QXW before QXW2 before QXWX.
  list.SetFilter(0);
  list.SortBy(2);
  // B and C have equal words and keep their name order.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "C", "A", "D"}));
  list.SortBy(2);  // the same header again turns the direction
  // Turning the direction does not reverse equal entries: B still stands before C.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"D", "A", "B", "C"}));
  list.SortBy(1);  // another header sorts ascending
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "D", "B", "C"}));  // first fourth second third

  // The Explorer's state outlives the dialog; the other dialogs keep their own.
  ws::ProjectExplorerModel again(host_);
  again.Fill();
  // Column 1 is the one sorted last through the first model, which is still alive here. The state
  // is shared while both exist, not saved when one ends.
  EXPECT_EQ(again.List().State().column, 1);
  ws::ProjectOpenModel open;
  open.Fill();
  EXPECT_EQ(open.List().State().column, 0);
  EXPECT_EQ(open.Name(), "A");  // the first entry is selected

  // A remembered filter beyond the list is "(all)".
  ws::RememberedProjectListState(ws::ProjectListOwner::New).filter = 12;
  ws::ProjectNewModel nw;
  EXPECT_EQ(nw.List().FilterIndex(), 0);
}

// A project file that cannot be read whole reads as defaults (no type, no comment): the lists of
// the project dialogs show the project with why, not as a project of defaults.
TEST_F(ProjectDialogs, AProjectFileNotReadWholeIsListedWithWhy) {
  using zvktest::Damage;
  struct Case {
    const char* what;
    Damage damage;
    // The reason expected after "Project.ZQ4 cannot be read: " in the comment column.
    std::string why;
  } const cases[] = {
      {"unreadable", Damage::kMode000, plat::SystemErrorText(EACCES)},
      {"cut", Damage::kTruncated, "it ends inside a line"},
      {"garbage", Damage::kGarbage, "it holds bytes that are not settings text"},
  };
  MakeProject("Good", "fine", "QXW2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each round, since the round ends by deleting the damaged project.
    MakeProject("Bad", "broken", "QXW2");
    {
      // The inner block ends this object's life before DeleteProject below touches the folder.
      zvktest::FileDamage d(c.damage, ProjectFile("Bad"));
      // A reason in Why() means the damage could not be brought about here. GTEST_SKIP returns
      // from the test function, so the cases after this one are not run either.
      if (!d.Why().empty()) GTEST_SKIP() << d.Why();
      ws::ProjectExplorerModel ex(host_);
      ex.Fill();
      ws::ProjectOpenModel open;
      open.Fill();
      // The same checks run on both dialogs' lists, because the Explorer and the Open dialog each
      // fill one of their own.
      for (ws::ProjectList* list : {&ex.List(), &open.List()}) {
        const int bad = list->Find("Bad"), good = list->Find("Good");
        ASSERT_GE(bad, 0);
        ASSERT_GE(good, 0);
        // Column 1 is the comment, and the reason appears there in place of "broken".
        const std::string text = list->DisplayText(static_cast<std::size_t>(bad), 1);
        EXPECT_NE(text.find("Project.ZQ4 cannot be read: " + c.why), std::string::npos) << text;
        // The damaged neighbour must not disturb the row of a project that reads well.
        EXPECT_EQ(list->DisplayText(static_cast<std::size_t>(good), 1), "fine");
      }
    }
    ASSERT_TRUE(core::DeleteProject("Bad"));
  }
}

// The Open Project dialog on screen over the projects folder, with its list's rows and headings.
struct ShownOpenDialog {
  // The model is filled before the dialog is constructed on it, so the rows are there when the
  // window first shows.
  ShownOpenDialog() : dlg(Filled(model), nullptr) {
    dlg.show();
    exposed = QTest::qWaitForWindowExposed(&dlg);
    tree = platui::Control<QTreeWidget>(&dlg, ws::kProjectListControl);
  }
  // Hands the model back so that the fill can take place inside the constructor's initializer
  // list.
  static ws::ProjectOpenModel& Filled(ws::ProjectOpenModel& m) {
    m.Fill();
    return m;
  }
  // Texts of one column from top to bottom, turned back into code page bytes so that they compare
  // with the literals used to make the projects.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> v;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) v.push_back(platui::QStringToAnsi(tree->topLevelItem(i)->text(column)));
    return v;
  }
  void ClickHeading(int column) const {
    QHeaderView* h = tree->header();
    // The click goes to the header's viewport, whose coordinates sectionViewportPosition uses. The
    // middle of the section keeps clear of its edges, where a press would resize the column.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
  }
  // Must stay declared before dlg: members are initialised in this order and destroyed in reverse,
  // so the dialog never outlives the model it refers to.
  ws::ProjectOpenModel model;
  ws::CProjectOpenDlg dlg;
  QTreeWidget* tree = nullptr;
  bool exposed = false;
};

// The mouse on the list's headings: a click on Comment sorts by it, a second click turns it.
TEST_F(ProjectDialogs, HeadingClicksSortTheProjectList) {
  MakeProject("A", "pumps", "QXW2");
  MakeProject("B", "conveyor", "QXW2");
  MakeProject("C", "Mixer", "QXW2");
  ShownOpenDialog d;
  ASSERT_TRUE(d.exposed && d.tree);
  EXPECT_EQ(d.Column(0), (std::vector<std::string>{"A", "B", "C"}));
  d.ClickHeading(1);
  // By plain byte values the capital M of Mixer would come first. The order shows that case is
  // ignored.
  EXPECT_EQ(d.Column(0), (std::vector<std::string>{"B", "C", "A"}));  // conveyor Mixer pumps
  d.ClickHeading(1);
  EXPECT_EQ(d.Column(0), (std::vector<std::string>{"A", "C", "B"}));
  // Coming from another column, the first click on Name sorts ascending, whatever direction
  // Comment had.
  d.ClickHeading(0);
  EXPECT_EQ(d.Column(0), (std::vector<std::string>{"A", "B", "C"}));
}

// Without regard to case means the code page's letters too: an umlaut in capitals sorts with
// its small letter, in the names and in the comments.
TEST_F(ProjectDialogs, SortingFoldsTheLettersOfTheCodePage) {
  MakeProject("F\xD6RDER-X", "\xC4lter", "QXW2");
  MakeProject("F\xF6rder", "\xE4lt", "QXW2");
  ShownOpenDialog d;
  ASSERT_TRUE(d.exposed && d.tree);
  // Once folded, the shorter name is the beginning of the longer one and comes first. By raw bytes
  // \xD6 is less than \xF6 and the order would be the other way round.
  EXPECT_EQ(d.Column(0), (std::vector<std::string>{"F\xF6rder", "F\xD6RDER-X"}));
  d.ClickHeading(1);
  // The same trap in the comments: \xC4 is the smaller byte, but the folded shorter text is the
  // beginning of the longer.
  EXPECT_EQ(d.Column(1), (std::vector<std::string>{"\xE4lt", "\xC4lter"}));
  // And in the Explorer, which keeps a list of its own.
  ws::ProjectExplorerModel ex(host_);
  ex.Fill();
  EXPECT_EQ(Names(ex.List()), (std::vector<std::string>{"F\xF6rder", "F\xD6RDER-X"}));
}

TEST_F(ProjectDialogs, EmptyProjectsFolderGivesDisabledList) {
  ws::ProjectOpenModel open;
  open.Fill();
  EXPECT_FALSE(open.List().Enabled());
  // With no first entry to select, the name is empty.
  EXPECT_EQ(open.Name(), "");
}

struct NameCase {
  const char* name;
  // Name that may exist already without being refused, compared without regard to case.
  const char* kept;
  // Whether an existing name leads to the question about replacing it instead of a plain refusal.
  bool replace;
  // Answers queued for the message boxes of this case, empty where a box only informs.
  std::vector<int> answers;
  bool accepted;
  const char* box;  // the text shown, or "" for none
};

TEST_F(ProjectDialogs, NewProjectNameChecks) {
  MakeProject("OLD");
  // The table below keeps a pointer into this string, so it has to live as long as the table.
  const std::string exists = "A project with the same name already exists.";
  const std::vector<NameCase> cases = {
      {"", "", false, {}, false, "Please enter a project name."},
      {"MY PRJ", "", false, {}, false, "The  project name must not contain spaces."},
      // The placeholder and the wildcard are no folder names: refused before anything is made.
      {"?", "", false, {}, false, "'?'\n\nA project name must be a plain folder name (no path, no \"..\")."},
      {"*", "", false, {}, false, "'*'\n\nA project name must be a plain folder name (no path, no \"..\")."},
      {"NEW", "", false, {}, true, ""},
      {"OLD", "", false, {}, false, exists.c_str()},
      {"OLD", "", true, {plat::IDYES}, true, "A project with the same name already exists.\nReplace existing project?"},
      {"OLD", "", true, {plat::IDNO}, false, "A project with the same name already exists.\nReplace existing project?"},
      {"OLD", "old", false, {}, true, ""},  // the kept name, in any case
      {"..", "", false, {}, false, "'..'\n\nA project name must be a plain folder name (no path, no \"..\")."},
      {"A/B", "", false, {}, false, "'A/B'\n\nA project name must be a plain folder name (no path, no \"..\")."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by all the cases. Emptied here, it lets the size check below count
    // the boxes of this case alone.
    boxes_.texts.clear();
    boxes_.flags.clear();
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    ws::ProjectNewModel m;
    m.keptName = c.kept;
    m.replaceAllowed = c.replace;
    m.SetName(c.name);
    EXPECT_EQ(m.Accept(), c.accepted);
    if (*c.box) {
      ASSERT_EQ(boxes_.texts.size(), 1u);
      // The whole text is compared, down to the two spaces after "The" in the message about
      // spaces.
      EXPECT_EQ(boxes_.texts[0], c.box);
      EXPECT_NE(boxes_.flags[0] & plat::MB_ICONMASK, 0u);
    } else {
      EXPECT_TRUE(boxes_.texts.empty());
    }
  }
  ws::ProjectNewModel m;
  // A fresh model proposes "?", which the table above shows Accept refuses: the user has to give a
  // name.
  EXPECT_EQ(m.Name(), "?");
  m.SetName("NINECHARS");
  // Nine characters are cut to eight when the name is set, without a message.
  EXPECT_EQ(m.Name(), "NINECHAR");
}

TEST_F(ProjectDialogs, OpenProjectNeedsAnExistingProject) {
  MakeProject("ONE");
  ws::ProjectOpenModel m;
  // Setting a name checks nothing. The look for the project comes with Accept.
  m.SetName("TWO");
  EXPECT_FALSE(m.Accept());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Project not found in the current project directory.");
  m.SetName("ONE");
  EXPECT_TRUE(m.Accept());
}

TEST_F(ProjectDialogs, SettingsKeepAnUnknownTypeWordAndRefuseAnExistingName) {
  MakeProject("OTHER");
  ws::ProjectSettingsModel m;
  m.Load("MINE", "MINE", "c", "ZZ9", "made");
  // Six known types plus the unknown word, appended as the last entry with index 6. Being selected
  // there, it survives Accept unchanged.
  ASSERT_EQ(m.TypeEntries().size(), 7u);
  EXPECT_EQ(m.TypeEntries().back(), "ZZ9");
  EXPECT_EQ(m.TypeIndex(), 6);
  EXPECT_TRUE(m.Accept());
  EXPECT_EQ(m.TypeWord(), "ZZ9");

  m.Load("MINE", "MINE", "c", "qxw", "made");
  // Loading again drops the extra entry of the previous load, and the lower case "qxw" finds the
  // known type at index 1.
  EXPECT_EQ(m.TypeEntries().size(), 6u);
  EXPECT_EQ(m.TypeIndex(), 1);
  m.SetTypeIndex(2);
  m.SetName("OTHER");
  EXPECT_FALSE(m.Accept());
  // One box in all: the two calls before it, Accept with the unknown type and the second Load,
  // raised none.
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "A project with the same name already exists.");
  m.SetName("");
  EXPECT_FALSE(m.Accept());
  EXPECT_EQ(boxes_.texts.back(), "Please enter a project name.");
  m.SetName("NEWNAME");
  EXPECT_TRUE(m.Accept());
  // The type chosen by index 2 before the two refusals is still in place: a refused Accept does
  // not reset the model.
  EXPECT_EQ(m.TypeWord(), "QXWX");

  // "...": the New dialog as Rename Project, the chosen name goes into the field.
  host_.newDialogName = "PICKED";
  m.ChooseName(host_);
  EXPECT_EQ(host_.newDialogCaption, "Rename Project");
  EXPECT_EQ(m.Name(), "PICKED");
}

TEST_F(ProjectDialogs, ExplorerButtonsFollowTheSelection) {
  MakeProject("A");
  MakeProject("B");
  ws::ProjectExplorerModel ex(host_);
  ex.Fill();
  // Filling the Explorer selects nothing, unlike the Open dialog's list, which selects its first
  // entry.
  EXPECT_FALSE(ex.CanOpen() || ex.CanCopy() || ex.CanSettings() || ex.CanDelete());
  ex.Select({0});
  EXPECT_TRUE(ex.CanOpen() && ex.CanCopy() && ex.CanSettings() && ex.CanDelete());
  // Two projects can be deleted together, but opening, copying and settings need exactly one.
  ex.Select({0, 1});
  EXPECT_FALSE(ex.CanOpen() || ex.CanCopy() || ex.CanSettings());
  EXPECT_TRUE(ex.CanDelete());
  // A row beyond the two in the list counts as no selection.
  ex.Select({5});
  EXPECT_FALSE(ex.CanDelete());
}

TEST_F(ProjectDialogs, ExplorerDeleteAsksOnceForEachSelectedProject) {
  for (const char* n : {"P1", "P2", "P3", "P4"}) MakeProject(n);
  host_.open = "P3";
  ws::ProjectExplorerModel ex(host_);
  ex.Fill();
  // Rows of P1, P3 and P4. P1 goes first and shifts the rows behind it, yet the later questions
  // must still name P3 and P4.
  ex.Select({0, 2, 3});
  // Used in order, one for each question: P1 goes, P3 stays, P4 goes.
  boxes_.answers = {plat::IDYES, plat::IDNO, plat::IDYES};
  ex.Delete();
  ASSERT_EQ(boxes_.texts.size(), 3u);
  EXPECT_EQ(boxes_.texts[0], "'P1'\n\nDo you really want to delete this project?");
  EXPECT_EQ(boxes_.texts[1], "'P3'\n\nDo you really want to delete this project?");
  EXPECT_EQ(boxes_.texts[2], "'P4'\n\nDo you really want to delete this project?");
  EXPECT_EQ(Names(ex.List()), (std::vector<std::string>{"P2", "P3"}));
  EXPECT_FALSE(core::ProjectExists("P1"));
  EXPECT_TRUE(core::ProjectExists("P3"));
  EXPECT_FALSE(core::ProjectExists("P4"));
  EXPECT_TRUE(host_.calls.empty());  // the open project was kept: no close

  // The open project is closed before it goes; a refused close keeps it.
  ex.Select({1});
  host_.refuseClose = true;
  boxes_.answers = {plat::IDYES};
  ex.Delete();
  EXPECT_TRUE(core::ProjectExists("P3"));
  host_.refuseClose = false;
  ex.Select({1});
  boxes_.answers = {plat::IDYES};
  ex.Delete();
  EXPECT_FALSE(core::ProjectExists("P3"));
  // Two entries for one deletion, since the fake also records the close it refuses.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"close P3", "close P3"}));
  EXPECT_EQ(Names(ex.List()), (std::vector<std::string>{"P2"}));
}

TEST_F(ProjectDialogs, ExplorerCopyOfTheOpenProjectLeavesTheCopyOpen) {
  MakeProject("SRC", "Line 7", "QXWX");
  host_.open = "SRC";
  ws::ProjectExplorerModel ex(host_);
  ex.Fill();
  ex.Select({0});
  host_.newDialogName = "SRC";  // exists: the New dialog refuses it
  ex.Copy();
  EXPECT_EQ(host_.newDialogCaption, "Copy Project");
  EXPECT_EQ(boxes_.texts.back(), "A project with the same name already exists.");
  // The name is settled before anything is closed, so a refused name leaves SRC open.
  EXPECT_TRUE(host_.calls.empty());

  host_.newDialogName = "DUP";
  ex.Copy();
  // The source is closed first, and the copy takes its place as the open project.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"close SRC", "open DUP"}));
  ASSERT_EQ(ex.List().Size(), 2u);
  EXPECT_EQ(ex.List().Entries()[1].name, "DUP");
  EXPECT_EQ(ex.List().Entries()[1].comment, "Copy of Line 7");
  EXPECT_EQ(ex.List().Entries()[1].type, "QXWX");
  EXPECT_EQ(ex.Selection(), (std::set<std::size_t>{1}));
  EXPECT_TRUE(ex.focusList);
  EXPECT_TRUE(ConfigParserReads(ProjectFile("DUP"), "PROJECT", "TARGET", "QXWX"));
  EXPECT_TRUE(ConfigParserReads(ProjectFile("DUP"), "PROJECT", "COMMENT", "Line 7"));
}

TEST_F(ProjectDialogs, ExplorerSettingsRenamesAndWritesTheProject) {
  MakeProject("OPEN1", "old comment", "QXW2");
  host_.open = "OPEN1";
  ws::ProjectExplorerModel ex(host_);
  ex.Fill();
  ex.Select({0});
  host_.settings = [](ws::ProjectSettingsModel& m) {
    // Runs while Settings() waits for the dialog, so these checks see what the Explorer loaded
    // from the project file.
    EXPECT_EQ(m.Name(), "OPEN1");
    EXPECT_EQ(m.Comment(), "old comment");
    EXPECT_EQ(m.TypeIndex(), 0);
    EXPECT_FALSE(m.created.empty());
    m.SetName("RENAMED");
    m.SetComment("new comment");
    // Index 3 is the type written to the file as TQ0Y.
    m.SetTypeIndex(3);
  };
  ex.Settings();
  // The open project is closed under its old name and opened again under the new one.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"close OPEN1", "open RENAMED"}));
  EXPECT_FALSE(core::ProjectExists("OPEN1"));
  EXPECT_TRUE(ConfigParserReads(ProjectFile("RENAMED"), "PROJECT", "COMMENT", "new comment"));
  EXPECT_TRUE(ConfigParserReads(ProjectFile("RENAMED"), "PROJECT", "TARGET", "TQ0Y"));
  EXPECT_EQ(ex.List().Entries()[0].name, "RENAMED");
  EXPECT_EQ(ex.List().DisplayText(0, 2), "TQ0Y");

  // Cancel writes nothing and closes nothing.
  host_.calls.clear();
  const std::string before = ReadFile(ProjectFile("RENAMED"));
  host_.settings = nullptr;
  ex.Settings();
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(ReadFile(ProjectFile("RENAMED")), before);
}

TEST_F(ProjectDialogs, ExplorerInPlaceRenameOfTheOpenProject) {
  MakeProject("FIRST");
  MakeProject("SECOND");
  host_.open = "FIRST";
  ws::ProjectExplorerModel ex(host_);
  ex.Fill();
  EXPECT_EQ(ws::ProjectExplorerModel::LabelEditText("abcdefghij"), "ABCDEFGH");

  // Matches SECOND although typed in small letters.
  ex.Rename(0, "second");  // exists
  EXPECT_EQ(boxes_.texts.back(), "A project with the same name already exists.");
  ex.Rename(0, "");
  EXPECT_EQ(boxes_.texts.back(), "Please enter a project name.");
  // In capitals this is the name the entry already has, so not even the check for an existing name
  // complains. The count of boxes below stays at two.
  ex.Rename(0, "first");  // the same name: nothing happens
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(boxes_.texts.size(), 2u);

  ex.Rename(0, "third");
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"close FIRST", "open THIRD"}));
  // The entry keeps row 0 although THIRD sorts after SECOND: a rename does not sort the list
  // again.
  EXPECT_EQ(ex.List().Entries()[0].name, "THIRD");
  EXPECT_TRUE(core::ProjectExists("THIRD"));
  EXPECT_FALSE(core::ProjectExists("FIRST"));

  // A refused close keeps the name.
  host_.refuseClose = true;
  // The fake reports THIRD as open since the last rename, so this one needs a close and stops when
  // that is refused.
  ex.Rename(0, "fourth");
  EXPECT_TRUE(core::ProjectExists("THIRD"));
  EXPECT_EQ(ex.List().Entries()[0].name, "THIRD");
}

TEST_F(ProjectDialogs, ExplorerNewAddsTheNewOpenProject) {
  MakeProject("A");
  host_.open = "A";
  ws::ProjectExplorerModel ex(host_);
  ex.Fill();
  // Plays the application's part: makes the project and reports it as open. NewProject returns
  // nothing, so the open name is how the host tells what came of it.
  host_.onNew = [this] {
    MakeProject("B", "fresh", "QXW");
    host_.open = "B";
  };
  ex.New();
  ASSERT_EQ(ex.List().Size(), 2u);
  EXPECT_EQ(ex.List().Entries()[1].comment, "fresh");
  EXPECT_EQ(ex.Selection(), (std::set<std::size_t>{1}));
  // Nothing new open: nothing added.
  host_.onNew = nullptr;
  // B is still reported as open but is in the list already, and it must not be added a second
  // time.
  ex.New();
  EXPECT_EQ(ex.List().Size(), 2u);
}

// Finds a visible top-level window by object name, or returns null. The visibility test passes
// over dialogs that are closed but not yet destroyed.
QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// Runs body on the dialog `name` once the command the test runs next has shown it; seen tells
// whether it came.
void WhenShown(const char* name, bool& seen, std::function<void(QWidget*)> body) {
  QTimer::singleShot(0, [name, &seen, body = std::move(body)] {
    QWidget* dlg = TopLevel(name);
    ASSERT_NE(dlg, nullptr) << name;
    seen = true;
    body(dlg);
  });
}

// Sends key strokes instead of setting the text, so the field's length limit applies as it does
// for a user. A missing field ends this function, not the calling test.
void Type(QWidget* dlg, int id, const char* text) {
  auto* e = platui::Control<QLineEdit>(dlg, id);
  ASSERT_NE(e, nullptr);
  e->clear();
  QTest::keyClicks(e, text);
}

TEST_F(ProjectDialogs, MenuNewRunsTheDialogThenTheSettings) {
  MakeProject("OLD");
  ASSERT_TRUE(Start());
  bool seen = false;
  WhenShown("430", seen, [&](QWidget* dlg) {
    EXPECT_EQ(dlg->windowTitle(), "New Project");
    EXPECT_EQ(platui::Control<QLineEdit>(dlg, 1000)->text(), "?");
    EXPECT_EQ(platui::Control<QTreeWidget>(dlg, ws::kProjectListControl)->topLevelItemCount(), 1);
    Type(dlg, 1000, "NINECHARS");
    EXPECT_EQ(platui::Control<QLineEdit>(dlg, 1000)->text(), "NINECHAR");
    Type(dlg, 1000, "MY PRJ");
    platui::Control<QPushButton>(dlg, 1)->click();
    // A refused name leaves the dialog open, which is why the same body can go on to the next
    // name.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(boxes_.texts.back(), "The  project name must not contain spaces.");
    Type(dlg, 1000, "OLD");
    platui::Control<QPushButton>(dlg, 1)->click();
    EXPECT_EQ(boxes_.texts.back(), "A project with the same name already exists.");
    Type(dlg, 1000, "FRESH");
    // The accepted name closes the dialog, and the command goes on to the settings.
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  int settingsRuns = 0;
  // Takes the place of the Settings dialog, so no second window has to be handled. It must be set
  // before the command runs.
  app_->runProjectSettingsDialog = [&](ws::ProjectSettingsModel& m) {
    ++settingsRuns;
    EXPECT_EQ(m.Name(), "FRESH");
    EXPECT_EQ(m.Comment(), "No comment");
    // Index 4 is the type found in the file as TQ1Y below.
    m.SetTypeIndex(4);
    m.SetComment("Press line");
    return m.Accept();
  };
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectNew));
  EXPECT_TRUE(seen);
  EXPECT_EQ(settingsRuns, 1);
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "FRESH");
  EXPECT_TRUE(ConfigParserReads(ProjectFile("FRESH"), "PROJECT", "TARGET", "TQ1Y"));
  EXPECT_TRUE(ConfigParserReads(ProjectFile("FRESH"), "PROJECT", "COMMENT", "Press line"));
}

// New Project and Copy Project start with the focus in the name, its proposal selected: what the
// user types first is the name.
TEST_F(ProjectDialogs, NewAndCopyStartWithTheFocusInTheName) {
  MakeProject("BASE", "Line 1", "QXW");
  ASSERT_TRUE(Start());
  // Types into the widget that has the keyboard, then Enter there.
  const auto typeName = [](QWidget* dlg, const char* text) {
    dlg->activateWindow();
    // Qt reports a focus widget for the active window, so the check has to wait until the dialog
    // is that window.
    ASSERT_TRUE(PumpUntil([dlg] { return QApplication::activeWindow() == dlg; }));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, platui::Control<QLineEdit>(dlg, 1000)) << (focus ? focus->metaObject()->className() : "none");
    QTest::keyClicks(focus, text);
    // Equality shows that the proposal was selected: otherwise the typed letters would have been
    // added to it.
    EXPECT_EQ(platui::Control<QLineEdit>(dlg, 1000)->text(), text);
    QTest::keyClick(focus, Qt::Key_Return);
  };
  bool seen = false;
  WhenShown("430", seen, [&](QWidget* dlg) { typeName(dlg, "FRESH"); });
  app_->runProjectSettingsDialog = [](ws::ProjectSettingsModel& m) { return m.Accept(); };
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectNew));
  EXPECT_TRUE(seen);
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "FRESH");

  bool explorer = false, copy = false;
  WhenShown("431", explorer, [&](QWidget* dlg) {
    auto* tree = platui::Control<QTreeWidget>(dlg, ws::kProjectListControl);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_EQ(tree->topLevelItem(0)->text(0), "BASE");
    tree->topLevelItem(0)->setSelected(true);
    // Queued before the Copy button is clicked, because the click does not return until the New
    // dialog it opens has closed.
    WhenShown("430", copy, [&](QWidget* named) {
      EXPECT_EQ(named->windowTitle(), "Copy Project");
      typeName(named, "BASE2");
    });
    platui::Control<QPushButton>(dlg, 1137)->click();
    // Reached after the inner dialog is done: BASE, FRESH and the new copy.
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    platui::Control<QPushButton>(dlg, 2)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectExplore));
  EXPECT_TRUE(explorer);
  EXPECT_TRUE(copy);
  EXPECT_TRUE(core::ProjectExists("BASE2"));
}

TEST_F(ProjectDialogs, MenuSettingsRenamesTheOpenProject) {
  MakeProject("MINE", "old", "QXW2");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("MINE"));
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kProjectSettings).enabled);
  // With no function set, the command shows the real dialog.
  app_->runProjectSettingsDialog = nullptr;

  // Cancel writes nothing.
  const std::string before = ReadFile(ProjectFile("MINE"));
  QTimer::singleShot(0, [&] {
    QWidget* dlg = TopLevel("435");
    ASSERT_NE(dlg, nullptr);
    Type(dlg, 1027, "changed");
    // Button 2 cancels and button 1 accepts in these dialogs.
    platui::Control<QPushButton>(dlg, 2)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectSettings));
  EXPECT_EQ(ReadFile(ProjectFile("MINE")), before);

  bool seen = false;
  WhenShown("435", seen, [&](QWidget* dlg) {
    EXPECT_EQ(platui::Control<QLineEdit>(dlg, 1027)->text(), "old");
    EXPECT_EQ(platui::Control<QComboBox>(dlg, 1052)->currentText(), "QXW Standard");
    Type(dlg, 1027, "new text");
    // Index 2 is the type written as QXWX.
    platui::Control<QComboBox>(dlg, 1052)->setCurrentIndex(2);
    Type(dlg, 1080, "RENAMED");
    platui::Control<QPushButton>(dlg, 1)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectSettings));
  EXPECT_TRUE(seen);
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "RENAMED");
  EXPECT_FALSE(core::ProjectExists("MINE"));
  EXPECT_TRUE(ConfigParserReads(ProjectFile("RENAMED"), "PROJECT", "COMMENT", "new text"));
  EXPECT_TRUE(ConfigParserReads(ProjectFile("RENAMED"), "PROJECT", "TARGET", "QXWX"));
}

// A project file that does not take the new comment says so, naming the file and the reason, and
// the dialog comes back with the comment as typed; the file and the title stay as they were.
TEST_F(ProjectDialogs, MenuSettingsOnAProjectFileThatCannotBeWrittenKeepsTheChange) {
  MakeProject("RO", "old", "QXW2");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("RO"));
  const std::string before = ReadFile(ProjectFile("RO"));
  const std::string title = app_->Frame()->windowTitle().toStdString();
  // Made read-only after the project has been opened, so it is the saving of the settings that
  // fails.
  zvktest::ReadOnlyFolder ro(core::GetProjectFolder("RO"));
  if (!ro.Ok()) GTEST_SKIP() << "root outside a mount namespace of its own: no folder refuses its writes";
  std::vector<std::string> seen;
  app_->runProjectSettingsDialog = [&](ws::ProjectSettingsModel& m) {
    seen.push_back(m.Comment());
    // The command asks again after the failed write. Cancelling the second time ends it, and the
    // model's comment at that point shows whether the typed text was kept.
    if (seen.size() > 1) return false;
    m.SetComment("new comment");
    return m.Accept();
  };
  boxes_.texts.clear();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectSettings));
  EXPECT_EQ(seen, (std::vector<std::string>{"old", "new comment"}));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "'" + ProjectFile("RO") + "'\n\nThe file could not be written: " +
                                 std::strerror(ro.Err()) + ".\nIt is left as it was.");
  EXPECT_EQ(ReadFile(ProjectFile("RO")), before);
  EXPECT_EQ(app_->Frame()->windowTitle().toStdString(), title);
  // The function refers to locals of this test, so it is taken out once the command is done.
  app_->runProjectSettingsDialog = nullptr;
  // The window placements are no change of the user's: closing does not complain about them.
  boxes_.texts.clear();
  ASSERT_TRUE(app_->CloseProject());
  // The text is streamed only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts.front();
  EXPECT_EQ(ReadFile(ProjectFile("RO")), before);
}

TEST_F(ProjectDialogs, MenuExploreCopiesTheOpenProject) {
  MakeProject("BASE", "Line 1", "QXW");
  MakeProject("OTHER");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("BASE"));
  app_->runProjectNewDialog = [](ws::ProjectNewModel& m) {
    EXPECT_EQ(m.caption, "Copy Project");
    // A copy starts from the name of its source.
    EXPECT_EQ(m.Name(), "BASE");
    m.SetName("BASE2");
    return m.Accept();
  };
  bool seen = false;
  WhenShown("431", seen, [&](QWidget* dlg) {
    auto* tree = platui::Control<QTreeWidget>(dlg, ws::kProjectListControl);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // Delete with nothing selected asks nothing.
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_TRUE(boxes_.texts.empty());
    auto* copy = platui::Control<QPushButton>(dlg, 1137);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(copy->toolTip(), "Copy...");
    // The seven buttons are pictures, each with its caption as its tip.
    ExpectPictureButtons(dlg, {{1028, "New..."}, {1138, "Open"}, {1136, "Delete"}, {1137, "Copy..."},
                               {1128, "Settings"}, {1044, "List"}, {1007, "Report"}});
    tree->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    // The copy is appended as the last row. Sorted by name, BASE2 would stand before OTHER.
    EXPECT_EQ(tree->topLevelItem(2)->text(1), "Copy of Line 1");
    EXPECT_TRUE(tree->topLevelItem(2)->isSelected());
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    // Leaves a picture of the dialog in the artifact folder, and fails if it cannot be saved.
    EXPECT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/project-explorer.png"));
    // Delete on the selected copy asks once, with its name; No keeps it.
    boxes_.answers = {plat::IDNO};
    QTest::keyClick(tree, Qt::Key_Delete);
    // The first box of the whole run: neither the copy nor the Delete without a selection raised
    // one.
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], "'BASE2'\n\nDo you really want to delete this project?");
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    platui::Control<QPushButton>(dlg, 2)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectExplore));
  EXPECT_TRUE(seen);
  ASSERT_TRUE(core::IsProjectOpen());
  // Copying the open project leaves the copy open, also through the real application.
  EXPECT_EQ(core::GetProject().GetName(), "BASE2");
  EXPECT_TRUE(core::ProjectExists("BASE"));
}

// The in-place rename takes at most a name's length and shows capitals while the name is typed.
TEST_F(ProjectDialogs, MenuExploreRenamesInPlaceInCapitals) {
  MakeProject("BASE");
  MakeProject("OTHER");
  ASSERT_TRUE(Start());
  bool seen = false;
  WhenShown("431", seen, [&](QWidget* dlg) {
    auto* tree = platui::Control<QTreeWidget>(dlg, ws::kProjectListControl);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* other = tree->topLevelItem(1);
    ASSERT_EQ(other->text(0), "OTHER");
    tree->setCurrentItem(other);
    tree->editItem(other, 0);
    // The item's editor is a child of the tree's viewport and exists only while the edit is
    // running.
    auto* edit = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // Nine characters typed, eight kept, in capitals. The space is accepted while typing.
    QTest::keyClicks(edit, "pump st9x");
    EXPECT_EQ(edit->text().toStdString(), "PUMP ST9");
    // Puts small letters in by program, then types over them: the typed text must still come out
    // in capitals.
    edit->setText("pumps");
    edit->selectAll();
    QTest::keyClicks(edit, "line2");
    EXPECT_EQ(edit->text().toStdString(), "LINE2");
    // The editor hands its text over after the key.
    QTest::keyClick(edit, Qt::Key_Return);
    // The item is fetched anew at each try, so the wait does not depend on the row object staying
    // the same.
    EXPECT_TRUE(PumpUntil([&] { return tree->topLevelItem(1)->text(0) == "LINE2"; }, 5000))
        << tree->topLevelItem(1)->text(0).toStdString();
    EXPECT_TRUE(boxes_.texts.empty());
    platui::Control<QPushButton>(dlg, 2)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectExplore));
  EXPECT_TRUE(seen);
  // The rename reached the folder on disk, not just the text of the row.
  EXPECT_TRUE(core::ProjectExists("LINE2"));
  EXPECT_FALSE(core::ProjectExists("OTHER"));
}

}  // namespace
