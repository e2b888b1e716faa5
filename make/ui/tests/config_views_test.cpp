// The configuration windows offscreen, driven by control ids: what they write to Project.ZQ4.
#include "makeui/config_views.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <filesystem>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <deque>
#include <QVBoxLayout>
#include <functional>

#include "make_fixture.h"
#include "modal_steps.h"
#include "platui/app.h"
#include "platui/widgets.h"

namespace maketest {
namespace {

// argc, name and argv are static because QApplication refers to them for as long as it lives;
// locals would dangle after the first call. argv ends with a null pointer, as main's does.
QApplication& Qt() {
  static int argc = 1;
  static char name[] = "make_ui_tests";
  static char* argv[] = {name, nullptr};
  return platui::EnsureApplication(argc, argv);
}

using uitest::ModalSteps;

// Events run until done holds; false when it does not within ten seconds.
bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asks once more after the loop, so a condition that came true during the last round of events
  // still counts. done therefore runs many times and must not change what it tests.
  return done();
}

// Finds a control by its id and the widget class the test expects. EXPECT_NE records the failure
// but lets the step run on, which is why Click tests the pointer before it clicks.
template <class T>
T* Id(QDialog* d, int id) {
  T* w = platui::Control<T>(d, id);
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}
void Click(QDialog* d, int id) {
  if (auto* b = Id<QPushButton>(d, id)) b->click();
}

class ViewTest : public MakeTest {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    // A failed ASSERT in MakeTest::SetUp only returns from that function. Without this test the
    // rest of the setup would run on a half-built fixture.
    if (HasFatalFailure()) return;
    Qt();
    // Message boxes become entries in boxes and are answered with OK at once, so no test waits for
    // a user. A test that needs other answers installs its own handler after this.
    core::App().messageBox = [this](std::string_view text, unsigned) {
      boxes.emplace_back(text);
      return static_cast<int>(core::kIdOk);
    };
  }
  // The newest message, or an empty text when none has come, so that a missing message fails a
  // comparison and back() is not called on an empty vector.
  std::string Last() { return boxes.empty() ? std::string() : boxes.back(); }
  // Asks the view for a command's state through OnUpdateCommand. A view that does not know the
  // command fails the test here, so false from a passing call means known but disabled.
  bool Enabled(platui::CommandTarget& t, unsigned id) {
    platui::CmdUI ui;
    ui.id = id;
    EXPECT_TRUE(t.OnUpdateCommand(ui));
    return ui.enabled;
  }
  // Texts of the message boxes, oldest first. Tests clear it before a step whose messages they
  // compare as a whole.
  std::vector<std::string> boxes;
};

// Runs insert, collision, context menu, properties, copy and delete on one view. Each part starts
// from the entries and the selection the part before it left, so their order matters.
TEST_F(ViewTest, IOConfigurationWindowAndEntryDialog) {
  buildui::CIOCfgView view(Project());
  ASSERT_TRUE(view.Load());
  view.show();
  ASSERT_EQ(view.topLevelItemCount(), 1);
  EXPECT_EQ(view.topLevelItem(0)->text(0).toStdString(), "Digital IO module, 16 in, 16 out");
  EXPECT_TRUE(Enabled(view, buildui::kCmdProperties)) << "the first entry is selected";

  // Insert: a refused OK keeps the dialog open; the entry goes before the selected one.
  ModalSteps add({[&](QDialog* d) {
    // "x" is no number and 300 is above 255, so each OK brings a message and the same dialog stays
    // open for the next try. Only the third OK, with 1, 1 and 1, closes it.
    Id<QLineEdit>(d, buildui::kIdIW)->setText("x");
    Click(d, buildui::kIdOk);
    EXPECT_EQ(Last(), "Please enter an integer.");
    EXPECT_TRUE(d->isVisible());
    Id<QLineEdit>(d, buildui::kIdSwitch)->setText("1");
    Id<QLineEdit>(d, buildui::kIdIW)->setText("1");
    Id<QLineEdit>(d, buildui::kIdOW)->setText("300");
    Click(d, buildui::kIdOk);
    EXPECT_EQ(Last(), "Please enter an integer between 0 and 255.");
    Id<QLineEdit>(d, buildui::kIdOW)->setText("1");
    Click(d, buildui::kIdOk);
  }});
  EXPECT_TRUE(view.OnCommand(buildui::kCmdInsertIOModule));
  EXPECT_EQ(add.Done(), 1u);
  // The new entry takes index 0 and the fixture's own entry moves from IO_0 to IO_1. The first
  // number after the module's name is the switch position.
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_0"), "QXW.IOD,1,1,1");
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_1"), "QXW.IOD,0,0,0");
  ASSERT_EQ(view.topLevelItemCount(), 2);
  EXPECT_EQ(view.topLevelItem(0)->text(1).toStdString(), "1");

  // A collision opens the dialog again; Cancel there writes nothing.
  boxes.clear();
  // The first step accepts the dialog's initial values, 0,0,0, which the entry now at IO_1 already
  // uses. The second step gets the dialog that opens after the message.
  ModalSteps collide({[](QDialog* d) { Click(d, buildui::kIdOk); }, [](QDialog* d) { Click(d, buildui::kIdCancel); }});
  view.OnCommand(buildui::kCmdInsertIOModule);
  EXPECT_EQ(collide.Done(), 2u);
  EXPECT_EQ(boxes,
            std::vector<std::string>{"'QXW.IOD,0,0,0'\n\nIO address collision.\nSelect another switch position."});
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_2"), "");

  // The context menu of a right click on the second entry's IW: its commands with their rules,
  // and the IW field focused by the next dialog.
  view.clearSelection();
  view.topLevelItem(1)->setSelected(true);
  std::vector<std::string> menu;
  // The timer has to be set before the event is sent: the menu is read and closed while sendEvent
  // is still running, and menu is compared right after it returns.
  QTimer::singleShot(50, [&] {
    if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : m->actions())
        if (!a->isSeparator()) menu.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
      m->close();
    }
  });
  // Row 1, column 2 is the IW cell of the second entry. visualRect answers in viewport
  // coordinates, so the event goes to the viewport and its global position is mapped from there.
  const QRect cell = view.visualRect(view.model()->index(1, 2));
  QContextMenuEvent right(QContextMenuEvent::Mouse, cell.center(), view.viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(view.viewport(), &right);
  EXPECT_EQ(menu,
            (std::vector<std::string>{"Insert IO Module...", "Cut", "Copy", "Paste (off)", "Delete", "Properties"}));
  EXPECT_EQ(view.EntriesText(), "2 Entries");
  ModalSteps edit({[](QDialog* d) {
    EXPECT_EQ(d->focusWidget(), platui::Control<QWidget>(d, buildui::kIdIW));
    EXPECT_EQ(Id<QLineEdit>(d, buildui::kIdSwitch)->text().toStdString(), "0");
    Id<QLineEdit>(d, buildui::kIdSwitch)->setText("3");
    Click(d, buildui::kIdOk);
  }});
  view.OnCommand(buildui::kCmdProperties);
  // Only the switch position changes, from 0 to 3; the other values are written back as the dialog
  // showed them.
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_1"), "QXW.IOD,3,0,0");
  view.selectAll();
  EXPECT_FALSE(Enabled(view, buildui::kCmdPaste));
  view.OnCommand(buildui::kCmdCopy);
  std::string clip;
  ASSERT_TRUE(platui::GetClipboardText(clip));
  // Copy puts the selected entries on the clipboard in list order, in the same form as in the
  // project file, each ended by CR LF.
  EXPECT_EQ(clip, "QXW.IOD,1,1,1\r\nQXW.IOD,3,0,0\r\n");
  EXPECT_TRUE(Enabled(view, buildui::kCmdPaste));
  view.clearSelection();
  view.topLevelItem(0)->setSelected(true);
  view.OnCommand(buildui::kCmdDelete);
  // The entries after a deleted one move up: IO_1 becomes IO_0 and the old last key is gone. The
  // selection passes to the entry that took the deleted one's place.
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_0"), "QXW.IOD,3,0,0");
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_1"), "");
  EXPECT_TRUE(view.topLevelItem(0)->isSelected());
}

// A line of the IO section that is no entry, through the window's keys: the opening names the
// file and the line; Delete asks before the section is written without it (No leaves the file),
// and Insert with Yes keeps the file as it was in a copy that the question names.
TEST_F(ViewTest, AnInvalidIOLineIsNamedAndTheSectionReplacedOnlyAfterYes) {
  Project().WriteString("QXW_IO", "IO_1", "this is not an io line");
  Project().WriteString("QXW_IO", "IO_2", "QXW.IOD,1,1,1");
  const std::string file = Project().GetFileName();
  std::vector<unsigned> flags;
  std::deque<int> answers;
  // Replaces the fixture's handler: it also records the flags and takes its replies from answers,
  // front first. With answers empty it replies OK, which is what the message at loading gets.
  core::App().messageBox = [&](std::string_view text, unsigned f) {
    boxes.emplace_back(text);
    flags.push_back(f);
    if (answers.empty()) return static_cast<int>(core::kIdOk);
    const int a = answers.front();
    answers.pop_front();
    return a;
  };
  buildui::CIOCfgView view(Project());
  ASSERT_TRUE(view.Load());
  view.show();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("'" + file + "' [QXW_IO] IO_1"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("Skipping 'this is not an io line'\n\nInvalid format of IO entry."), std::string::npos);
  // The invalid line gets no row, so rows and key numbers differ here: row 0 is IO_0 and row 1 is
  // IO_2.
  ASSERT_EQ(view.topLevelItemCount(), 2);

  boxes.clear();
  answers = {core::kIdNo};
  view.clearSelection();
  view.topLevelItem(1)->setSelected(true);
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_Delete);
  // The test waits for the question instead of expecting it as soon as keyClick returns.
  ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
  EXPECT_NE(boxes[0].find("The section [QXW_IO] was not read whole. Replace it with the list shown?"), std::string::npos)
      << boxes[0];
  // After No the window and the file differ: the list has lost its second row, while the file
  // still holds both the invalid line and IO_2.
  EXPECT_EQ(view.topLevelItemCount(), 1);
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_1"), "this is not an io line");
  EXPECT_EQ(Project().GetString("QXW_IO", "IO_2"), "QXW.IOD,1,1,1");
  EXPECT_TRUE(view.grab().save(QString(ZVK_ARTIFACT_DIR) + "/io-config-invalid-line.png"));

  // Read before the answer Yes, to be compared with the copy in the .kept file afterwards.
  const std::string atYes = Slurp(file);
  boxes.clear();
  answers = {core::kIdYes};
  ModalSteps add({[&](QDialog* d) {
    Id<QLineEdit>(d, buildui::kIdSwitch)->setText("2");
    Id<QLineEdit>(d, buildui::kIdIW)->setText("2");
    Id<QLineEdit>(d, buildui::kIdOW)->setText("2");
    Click(d, buildui::kIdOk);
  }});
  QTest::keyClick(&view, Qt::Key_Insert);
  // Waits for both the finished dialog and the question; either one alone would let the checks
  // below run too early.
  ASSERT_TRUE(PumpUntil([&] { return add.Done() == 1u && !boxes.empty(); }));
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  // The low four bits of the flags hold the set of buttons, as in Win32; the mask drops icon and
  // other bits.
  EXPECT_EQ(flags.back() & 0xF, static_cast<unsigned>(core::kMbYesNo));
  EXPECT_EQ(Slurp(file + ".kept"), atYes);
  // The new entry goes before the selected one.
  EXPECT_EQ(make::ReadIOEntryValues(Project()), (std::vector<std::string>{"QXW.IOD,2,2,2", "QXW.IOD,0,0,0"}));
}

// In a wide (maximised) window the columns keep their widths: the right-aligned OW numbers stand
// beside their heading, not at the window's far right.
TEST_F(ViewTest, IOConfigurationColumnsKeepTheirWidthsInAWideWindow) {
  buildui::CIOCfgView view(Project());
  ASSERT_TRUE(view.Load());
  view.resize(1500, 400);
  view.show();
  QApplication::processEvents();
  ASSERT_EQ(view.topLevelItemCount(), 1);
  ASSERT_FALSE(view.topLevelItem(0)->text(3).isEmpty()) << "the fixture's module has OW bytes";
  // Widths of the four columns, 390 in all, far less than the window's 1500. A stretched last
  // column would break both the width check and the limit on the OW cell's right edge.
  const int widths[] = {220, 70, 50, 50};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(view.header()->sectionSize(c), widths[c]) << "column " << c;
  const QRect ow = view.visualRect(view.model()->index(0, 3));
  EXPECT_LE(ow.right(), 220 + 70 + 50 + 50);
}

// Where a configuration window's frame goes once its columns are measured, in a workspace 1024
// wide; the frame's border is 10 by 30 around the list.
TEST(ListFrameFit, WideEnoughForItsColumnsWhereverItStands) {
  struct Case {
    const char* what;
    QRect frame;
    // need is the width of all columns together and area the width of the workspace, where 0
    // stands for none.
    int need, area;
    QRect fitted;
  };
  const QSize border(10, 30);
  // Second case: 420 for the columns plus 10 of border gives 430, and 1024 - 430 = 594 is the
  // furthest left edge that still fits. In the first case the height falls from 280 to 230, since
  // the list keeps at most 200 and the border adds 30; a frame of 220 is below that and stays.
  const Case cases[] = {
      {"room enough: widens where it stands", {20, 20, 310, 280}, 420, 1024, {20, 20, 430, 230}},
      {"beside an editor in the bottom right corner: moves left", {760, 426, 264, 220}, 420, 1024, {594, 426, 430, 220}},
      {"a stored place past the right edge comes back inside", {1100, 10, 264, 220}, 420, 1024, {594, 10, 430, 220}},
      {"wider than its columns: at most 600 of the list", {0, 0, 900, 300}, 420, 1024, {0, 0, 610, 230}},
      {"a wide list keeps its width below 600", {100, 0, 510, 230}, 420, 1024, {100, 0, 510, 230}},
      {"columns wider than 600 all show", {0, 0, 310, 230}, 700, 1024, {0, 0, 710, 230}},
      {"a workspace narrower than the columns: its width", {200, 0, 310, 230}, 420, 300, {0, 0, 300, 230}},
      {"no workspace: only the size", {900, 0, 310, 230}, 420, 0, {900, 0, 430, 230}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second argument is the list's own size, the frame less its border, from which the
    // function can tell how much the frame adds around the list.
    const QRect got = buildui::FitListFrame(c.frame, c.frame.size() - border, c.need, c.area);
    EXPECT_EQ(got, c.fitted) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
  }
}

TEST_F(ViewTest, DriverConfigurationWindowAndOptionsDialog) {
  // Each CTRL line gives a key, its default in quotes and its kind: a decimal number from 0 to 10
  // or exactly 20, a yes/no value, and a choice of three texts. The GB lines carry the labels.
  Spit(runtime + "/NET.DMK",
       "[DRIVER]\nDRIVERNO=26\nNAME_GB=Network\n[EDIT]\nCTRL_0=PORT \"5\" $DEC[0..10;20]\n"
       "CTRL_1=ON \"J\" $YESNO\nCTRL_2=MODE \"B\" $TEXT[\"A\";\"B\";\"C\"]\nGB_0=Port\nGB_1=Enabled\nGB_2=Mode\n");
  Project().Close();
  // Opened again only after NET.DMK is written, so that whatever opening reads includes the new
  // driver.
  ASSERT_TRUE(Project().Open("Demo"));
  buildui::CDrvCfgView view(Project());
  view.Load();
  view.show();
  EXPECT_EQ(view.topLevelItemCount(), 0);
  // With no entries there is nothing to change or delete, but inserting must stay possible.
  EXPECT_FALSE(Enabled(view, buildui::kCmdProperties));
  EXPECT_FALSE(Enabled(view, buildui::kCmdDelete));
  EXPECT_TRUE(Enabled(view, buildui::kCmdInsertDriver));

  // One insert command runs two dialogs in turn: the choice of the driver, then its options.
  ModalSteps add({[](QDialog* d) {
                    auto* list = Id<QTreeWidget>(d, buildui::kIdList);
                    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "NET");
                    Click(d, buildui::kIdListStyle);
                    EXPECT_TRUE(list->isHeaderHidden());
                    EXPECT_TRUE(list->isColumnHidden(3));
                    Click(d, buildui::kIdReportStyle);
                    EXPECT_FALSE(list->isColumnHidden(3));
                    Click(d, buildui::kIdOk);
                  },
                  [&](QDialog* d) {
                    EXPECT_EQ(d->windowTitle().toStdString(), "Driver Options - Network");
                    // Option controls are numbered from 101 in the order of the CTRL lines, so 102
                    // is ON and 103 is MODE. With nothing stored yet they show the defaults 5, J
                    // and B.
                    EXPECT_EQ(Id<QLineEdit>(d, 101)->text().toStdString(), "5");
                    EXPECT_TRUE(Id<QCheckBox>(d, 102)->isChecked());
                    EXPECT_EQ(Id<QComboBox>(d, 103)->currentText().toStdString(), "B");
                    // 15 lies in the gap between 10 and 20 and is refused; 20 passes as the single
                    // extra value.
                    Id<QLineEdit>(d, 101)->setText("15");
                    Click(d, buildui::kIdOk);
                    EXPECT_EQ(Last(), "Please enter a decimal number in the range of [0..10;20].");
                    Id<QLineEdit>(d, 101)->setText("20");
                    Id<QCheckBox>(d, 102)->setChecked(false);
                    Id<QComboBox>(d, 103)->setCurrentIndex(2);
                    Click(d, buildui::kIdOk);
                  }});
  view.OnCommand(buildui::kCmdInsertDriver);
  EXPECT_EQ(add.Done(), 2u);
  EXPECT_EQ(Project().GetString("QXW_DRV", "DRV_0"), "NET");
  // Options are stored under their CTRL keys and in that order. The cleared check box becomes N,
  // and index 2 of the choice is stored as its text, C.
  EXPECT_EQ(plat::GetProfileSection(Project().GetFileName(), "QXW_DRV_NET"),
            (std::vector<std::pair<std::string, std::string>>{{"PORT", "20"}, {"ON", "N"}, {"MODE", "C"}}));
  ASSERT_EQ(view.topLevelItemCount(), 1);
  EXPECT_EQ(view.topLevelItem(0)->text(1).toStdString(), "26");

  // Properties shows the stored values; Defaults and Cancel write nothing.
  ModalSteps props({[](QDialog* d) {
    EXPECT_EQ(Id<QLineEdit>(d, 101)->text().toStdString(), "20");
    EXPECT_FALSE(Id<QCheckBox>(d, 102)->isChecked());
    Click(d, buildui::kIdDefaults);
    // Defaults changes only the dialog's fields: it shows 5 while the file keeps 20.
    EXPECT_EQ(Id<QLineEdit>(d, 101)->text().toStdString(), "5");
    Click(d, buildui::kIdCancel);
  }});
  view.OnCommand(buildui::kCmdProperties);
  EXPECT_EQ(props.Done(), 1u);
  EXPECT_EQ(Project().GetString("QXW_DRV_NET", "PORT"), "20");

  view.OnCommand(buildui::kCmdDelete);
  EXPECT_EQ(Project().GetString("QXW_DRV", "DRV_0"), "");
  EXPECT_EQ(view.topLevelItemCount(), 0);
}

// The first display fits the columns to their texts by the font's metrics and opens the frame
// wide enough for every column: no module description is cut.
TEST_F(ViewTest, FirstDisplayFitsTheColumnsAndTheFrameToTheirTexts) {
  const std::string longText = "Digital IO module, 16 inputs, 16 outputs with a rather long description";
  Spit(runtime + "/DIO1616.IOD", ";$NE " + longText + "\r\n;$EA 2 2 16 16 $300 $310\r\n");
  // The definitions are dropped and loaded again because DIO1616.IOD was written just above; the
  // entry IO_1 takes its description from it.
  core::FreeIOModuleDefinitions();
  core::LoadIOModuleDefinitions("QXW");
  Project().WriteString("QXW_IO", "IO_0", "QXW.IOD,0,0,0");
  Project().WriteString("QXW_IO", "IO_1", "DIO1616.IOD,1,4,4");
  QWidget area;  // the workspace the frame lies in
  area.resize(1400, 700);
  auto* frame = new QWidget(&area);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* view = new buildui::CIOCfgView(Project());
  layout->addWidget(view);
  frame->setGeometry(30, 20, 230, 300);  // as narrow as a new window opens
  area.show();
  // Load is not called here: the first display fills the list and widens the frame while events
  // run, so the test waits for both.
  ASSERT_TRUE(PumpUntil([&] { return view->topLevelItemCount() == 2 && frame->width() > 230; }));
  // Applies a pending layout now, so that the view's size matches the frame's before it is
  // measured.
  layout->activate();
  EXPECT_EQ(frame->pos(), QPoint(30, 20));
  const QFontMetrics fm(view->font());
  EXPECT_GE(view->columnWidth(0), fm.horizontalAdvance(QString::fromStdString(longText)));
  const int widths[] = {220, 70, 50, 50};
  int total = 0;
  for (int c = 0; c < 4; ++c) {
    // The usual widths are lower limits here; a column grows beyond its own when a text needs
    // more.
    EXPECT_GE(view->columnWidth(c), widths[c]) << c;
    total += view->columnWidth(c);
  }
  // All columns fit in the visible part, so nothing has to be scrolled sideways.
  EXPECT_GE(view->viewport()->width(), total);
  const QRect cell = view->visualRect(view->model()->index(1, 0));
  EXPECT_GE(cell.width(), fm.horizontalAdvance(QString::fromStdString(longText)));
  EXPECT_LE(view->height(), 200);
  // Saving an image does not create its directory, so it has to exist first.
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(frame->grab().save(QString(ZVK_ARTIFACT_DIR) + "/io-config-columns.png"));

  // The workspace's edge bounds the frame: it does not grow out of it.
  QWidget small;
  small.resize(400, 300);
  auto* frame2 = new QWidget(&small);
  auto* layout2 = new QVBoxLayout(frame2);
  auto* view2 = new buildui::CIOCfgView(Project());
  layout2->addWidget(view2);
  frame2->setGeometry(50, 0, 230, 250);
  small.show();
  ASSERT_TRUE(PumpUntil([&] { return view2->topLevelItemCount() == 2 && frame2->width() > 230; }));
  // The columns need at least 390, more than the 350 to the right of x = 50. QRect::right() is x +
  // width - 1, so a frame that ends exactly at the workspace's edge gives 399.
  EXPECT_EQ(frame2->geometry().right(), small.width() - 1);
}

// Checks both directions with an empty driver list: a frame that is too large shrinks until the
// list has its upper limits, and one that is too narrow widens.
TEST_F(ViewTest, FirstDisplayShrinksTheFrameToTheListsMost) {
  struct Case {
    QSize frame;
    bool shrinks;
  };
  // A frame narrower than the columns grows to them (the height stays).
  for (const Case& c : {Case{QSize(1000, 800), true}, Case{QSize(300, 120), false}}) {
    SCOPED_TRACE(c.frame.width());
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* view = new buildui::CDrvCfgView(Project());
    layout->addWidget(view);
    frame.resize(c.frame);
    const QPoint where(40, 30);
    frame.move(where);
    frame.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();  // the first display's load
    layout->activate();
    EXPECT_EQ(frame.pos(), where);
    if (c.shrinks) {
      // 600 by 200 is the most a list gets when its columns need less, the same limits as in the
      // FitListFrame cases.
      EXPECT_EQ(view->size(), QSize(600, 200));
      EXPECT_LT(frame.width(), c.frame.width());
    } else {
      EXPECT_EQ(frame.height(), c.frame.height());
      // The driver list's four column widths add up to 430, more than the whole frame had at 300.
      EXPECT_GE(view->viewport()->width(), 120 + 60 + 80 + 170);
    }
  }
}

TEST_F(ViewTest, PrintPrintsTheWindowsPartWhileTheListHasEntries) {
  std::vector<std::string> printed;
  // Records the part names instead of printing, so the order and number of print requests can be
  // compared at the end.
  core::App().printProject = [&](const std::string& part) { printed.push_back(part); };
  buildui::CIOCfgView io(Project());
  ASSERT_TRUE(io.Load());
  ASSERT_GT(io.topLevelItemCount(), 0);
  EXPECT_TRUE(Enabled(io, buildui::kCmdPrint));
  EXPECT_TRUE(Enabled(io, buildui::kCmdPrintDirect));
  EXPECT_TRUE(io.OnCommand(buildui::kCmdPrint));
  buildui::CDrvCfgView drivers(Project());
  drivers.Load();
  EXPECT_EQ(drivers.topLevelItemCount(), 0);
  EXPECT_FALSE(Enabled(drivers, buildui::kCmdPrint));
  EXPECT_TRUE(drivers.OnCommand(buildui::kCmdPrintDirect));  // an empty list prints nothing
  Project().WriteString("QXW_DRV", "DRV_0", "GONE");
  buildui::CDrvCfgView one(Project());
  one.Load();
  ASSERT_EQ(one.topLevelItemCount(), 1);
  EXPECT_TRUE(Enabled(one, buildui::kCmdPrintDirect));
  EXPECT_TRUE(one.OnCommand(buildui::kCmdPrintDirect));
  // Three print commands ran but only two parts arrive: the empty driver list accepted its
  // command, as its true result shows, without asking for a print.
  EXPECT_EQ(printed, (std::vector<std::string>{"IOConfig", "Drivers"}));
}

}  // namespace
}  // namespace maketest
