// Dorvane's windows on the offscreen platform, driven through their named controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <map>

#include <QFile>

#include "core/print.h"
#include "dorvane_views.h"
#include "plat/resources.h"
#include "platui/printer.h"
#include "platui/app.h"
#include "recorder.h"
#include "when_modal.h"

namespace {

using namespace dorvane;

// QApplication keeps references to argc and argv for as long as it lives, so both are static here;
// locals would be gone once this function returned.
QApplication& App() {
  static int argc = 1;
  static char name[] = "dorvane_ui_tests";
  static char* argv[] = {name, nullptr};
  return platui::EnsureApplication(argc, argv);
}

// Sends one key press straight to the widget, which needs neither the focus nor an active window,
// and the handler has run by the time this returns. No release follows. Keys that type a character
// need the text argument as well, because the event carries just what is passed here.
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &e);
}

// grab() renders the widget into a pixmap, so no screen is involved. mkpath also succeeds when the
// directory is already there. A picture that can't be saved is recorded as a failure, but the test
// goes on.
void Shot(QWidget& w, const char* name) {
  QDir().mkpath(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
}

// A language file as it ships.
std::string ShippedFile(const std::string& name) {
  // Opened in binary mode so that line ends and ANSI bytes arrive unchanged. A file that can't be
  // opened gives an empty text and not an error.
  std::FILE* f = std::fopen((std::string(ZVK_TEST_SOURCE_DIR "/data/") + name).c_str(), "rb");
  std::string text;
  char buf[4096];
  // The null check comes before fread in the condition, so a failed open skips the loop. fread
  // returns 0 at the end of the file, which ends it.
  for (std::size_t n; f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  if (f != nullptr) std::fclose(f);
  return text;
}

// The files of a project on module 1 with its I/O word 16 and these slaves.
void WriteModuleProject(const bctest::ScratchDir& dir, const asi::SlaveTable& slaves) {
  asi::SelectionRecord sel;
  // ioWord counts from 0 and modules from 1, so the word of module m is at index m - 1.
  sel.ioWord[0] = 16;
  dir.Write("ASIXKJ.CFG", sel.Bytes());
  dir.Write("ASIXKJ1.PRJ", slaves.Bytes());
}

// googletest builds a new fixture for each test, so each one starts with its own scratch
// directories, services and recorder. A test that wants other texts rewrites the file in
// programDir and starts the services again.
class DorvaneUiTest : public ::testing::Test {
 protected:
  DorvaneUiTest() {
    // A QApplication must exist before the first widget is made.
    App();
    programDir.Write("Astxt_GB.INP", ShippedFile("Astxt_GB.INP"));
    // The texts file has to be in programDir before this start. The result is an optional, so
    // tests assert it before they dereference it.
    services = busconfig::Services::Start(programDir.Path(), busconfig::kDorvaneFlavour);
  }
  bctest::ScratchDir programDir, projectDir;
  std::optional<busconfig::Services> services;
  bctest::Recorder rec;
};

TEST_F(DorvaneUiTest, MainWindowConfigurationPage) {
  ASSERT_TRUE(services);
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  bctest::ScriptedLink link;
  asi::Master master(link, project, messages);
  // Set takes address, IO code, ID code and parameter. Addresses 1 and 5 appear in the left half
  // of the grid, 17 and 31 in the right half.
  asi::SlaveTable t;
  t.Set(1, 0, 0, 15);
  t.Set(5, 7, 1, 15);
  t.Set(17, 8, 0xA, 3);
  t.Set(31, 0xE, 0xF, 0);
  // The Project object already exists at this point, but the files still count, because they are
  // in place before StartUp. They must not be written later than that.
  WriteModuleProject(projectDir, t);
  // The label checked below takes the project name from the last part of the third parameter, in
  // capitals: ".../demo" is shown as "DEMO".
  MainWindow w(project, master, *services, rec, {"1", "2", projectDir.Path() + "/demo", "4", "COM1/9600/9000"});
  w.show();
  ASSERT_TRUE(w.StartUp());
  EXPECT_EQ(w.windowTitle(), "AS-Interface configurator");
  auto labels = w.findChildren<QLabel*>("status");
  ASSERT_GE(labels.size(), 3);
  EXPECT_EQ(labels[0]->text(), "Project: DEMO");
  EXPECT_EQ(labels[1]->text(), "Module: 1");
  EXPECT_EQ(labels[2]->text(), "I/O word: 16 ");
  auto* notebook = w.findChild<QStackedWidget*>("main_Notebook");
  ASSERT_TRUE(notebook);
  EXPECT_EQ(notebook->currentWidget()->objectName(), "Nothing");

  w.findChild<QAction*>("Configuration1")->trigger();
  EXPECT_EQ(w.windowTitle(), "Configuration");
  auto* grid = w.findChild<QTableWidget*>("Config_StrGr");
  ASSERT_TRUE(grid);
  EXPECT_EQ(notebook->currentWidget(), grid);
  EXPECT_EQ(grid->item(0, 0)->text(), "Slave");
  // Two heading rows come first, so address 5 is in row 5 + 2 = 7. The right half starts at column
  // 9 and at address 16, which puts address 17 in row 17 - 16 + 2 = 3.
  EXPECT_EQ(grid->item(7, 0)->text(), "5");
  // Each slave has four bits, so four slaves share one word. Address 5 on I/O word 16 is in word
  // 16 + 5 / 4 = 17, from bit (5 % 4) * 4 = 4 on.
  EXPECT_EQ(grid->item(7, 1)->text(), " 17.04");
  // Counted from the base column of a half, the cells are address, I/O address, ID code, IO code,
  // four letters and parameter. The letters are therefore at 4 to 7 and the parameter at 8.
  EXPECT_EQ(grid->item(7, 4)->text() + grid->item(7, 5)->text() + grid->item(7, 6)->text() + grid->item(7, 7)->text(),
            "BBBB");
  EXPECT_EQ(grid->item(3, 9)->text(), "17");
  EXPECT_EQ(grid->item(3, 9 + 8)->text(), "3");
  EXPECT_EQ(grid->item(3, 0)->background().color(), QColor(0, 255, 255));  // address 1 selected
  auto* save = w.findChild<QPushButton*>("Save_Button");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->isEnabled());

  // Right goes to the same row of the other half, which is 16 addresses further: 1 + 16 = 17.
  Key(grid, Qt::Key_Right);  // 17
  EXPECT_EQ(w.State().Selected(), 17);
  EXPECT_EQ(grid->item(3, 9)->background().color(), QColor(0, 255, 255));
  EXPECT_EQ(grid->item(3, 0)->background().color(), QColor(Qt::white));
  Shot(w, "dorvane_configuration.png");
  // Deleting blanks the slave's cells and enables saving on the button and in the menu alike.
  // Delete itself goes off, as address 17 now has no slave to delete.
  Key(grid, Qt::Key_Delete);
  EXPECT_EQ(grid->item(3, 9 + 2)->text(), "");
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(w.findChild<QAction*>("Save1")->isEnabled());
  EXPECT_FALSE(w.findChild<QAction*>("Delete1")->isEnabled());
  save->click();
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(asi::SlaveTable::FromBytes(projectDir.Read("ASIXKJ1.PRJ")).Absent(17));
  // The driver file holds one record for each module that has an I/O word, and here that is module
  // 1 alone.
  EXPECT_EQ(projectDir.Read("ASICFG.BIN").size(), asi::kDriverRecordSize);

  // Closing with changes asks; Cancel keeps the window and the changes.
  Key(grid, Qt::Key_Left);
  // Left has brought the selection back to address 1, so this removes slave 1 and makes the table
  // differ from the file that was just saved.
  Key(grid, Qt::Key_Delete);
  // The recorder answers a question from this list, so the answer has to be set before close()
  // asks.
  rec.answers = {busconfig::kIdCancel};
  w.close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(rec.boxes.back().text, "Save the changes?");
  rec.answers = {busconfig::kIdNo};
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_NE(programDir.Read("ZVK.INI").find("ASMainForm_WIDTH"), std::string::npos);
}

// Dorvane set to German (the language "D" of the settings): Qt's own buttons of its boxes are German
// as its texts are; closing a changed table asks in German and Cancel keeps the window.
TEST_F(DorvaneUiTest, TheBoxesButtonsSpeakTheLanguageOfTheSettings) {
  const struct {
    const char* code;
    const char* question;
    QStringList buttons;  // Yes, No, Cancel
  } kCases[] = {
      {"GB", "Save the changes?", {"&Yes", "&No", "Cancel"}},
      {"D", "Aenderungen speichern?", {"&Ja", "&Nein", "Abbrechen"}},
  };
  // The language is set for the whole process and would carry over into later tests. A destructor
  // puts it back because a failing ASSERT returns from the middle of the test and would skip a
  // plain call at its end.
  struct EnglishAfter {
    ~EnglishAfter() {
      plat::SetLanguage(plat::Language::English);
      platui::SetToolkitLanguage(plat::Language::English);
    }
  } englishAfter;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    // Each language gets folders of its own, so the second round sees neither the settings nor the
    // project files of the first.
    bctest::ScratchDir folder, project;
    const std::string file = std::string("Astxt_") + c.code + ".INP";
    folder.Write(file, ShippedFile(file));
    folder.Write("ZVK.INI", std::string("[PREFERENCES]\r\nLanguage=") + c.code + "\r\n");
    auto language = busconfig::Services::Start(folder.Path(), busconfig::kDorvaneFlavour);
    ASSERT_TRUE(language);
    bcviews::UseLanguage(*language);
    // The real prompter is used instead of the recorder, since the captions of Qt's own buttons
    // can be read only from a box that is actually shown.
    bcviews::QtPrompter prompter;
    const busconfig::Messages messages{prompter, language->Texts()};
    asi::Project asiProject(project.Path(), "", messages);
    bctest::ScriptedLink link;
    asi::Master master(link, asiProject, messages);
    asi::SlaveTable t;
    t.Set(1, 0, 0, 15);
    WriteModuleProject(project, t);
    MainWindow w(asiProject, master, *language, prompter, {"1", "2", project.Path() + "/demo", "4", "COM1/9600/9000"});
    w.show();
    ASSERT_TRUE(w.StartUp());
    w.findChild<QAction*>("Configuration1")->trigger();
    auto* grid = w.findChild<QTableWidget*>("Config_StrGr");
    ASSERT_TRUE(grid);
    Key(grid, Qt::Key_Delete);

    QString question;
    QStringList buttons;
    // This has to be arranged before close(), which doesn't return until the modal box is
    // answered. The callback runs inside the box's own event loop and must end by clicking a
    // button.
    bctest::WhenModal("", [&](QWidget* shown) {
      auto* box = qobject_cast<QMessageBox*>(shown);
      ASSERT_TRUE(box);
      question = box->text();
      // The buttons are looked up by their role and not by position, because the order in which a
      // message box lays them out depends on the platform style.
      for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        buttons << (box->button(b) ? box->button(b)->text() : QString("<none>"));
      if (std::string(c.code) == "D") Shot(*box, "dorvane_german_question.png");
      box->button(QMessageBox::Cancel)->click();
    });
    w.close();
    EXPECT_EQ(question, c.question);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_TRUE(w.isVisible());
    bctest::WhenModal("", [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click(); });
    w.close();
    EXPECT_FALSE(w.isVisible());
  }
}

// The language file is ANSI: its umlauts show as umlauts in every caption it gives.
TEST_F(DorvaneUiTest, TextsOfItsFilesAreReadInTheAnsiCodePage) {
  std::string inp = programDir.Read("Astxt_GB.INP");
  const std::string from = "ASI \"AS-Interface configurator\"";
  // replace() throws when its start is npos, so the test stops here if the shipped text has
  // changed.
  ASSERT_NE(inp.find(from), std::string::npos);
  // In the Windows code page 0xF6 is an o umlaut and 0x80 the euro sign. The second matters
  // because Latin-1 has a control character there, so a reader that took the file for Latin-1
  // would pass on the umlaut alone.
  inp.replace(inp.find(from), from.size(), "ASI \"F\xf6rderband \x80\"");
  programDir.Write("Astxt_GB.INP", inp);
  // The fixture's services were started with the unchanged file, so they are started again to pick
  // up the new text.
  services = busconfig::Services::Start(programDir.Path(), busconfig::kDorvaneFlavour);
  ASSERT_TRUE(services);
  QWidget form;
  // Title, button and label all carry the key "ASI" as their text, and TranslateForm replaces each
  // with the text the file gives for that key.
  form.setWindowTitle("ASI");
  auto* button = new QPushButton("ASI", &form);
  auto* label = new QLabel("ASI", &form);
  bcviews::TranslateForm(form, services->Texts());
  const QString shown = QString::fromUtf8("F\u00f6rderband \u20ac");
  EXPECT_EQ(form.windowTitle(), shown);
  EXPECT_EQ(button->text(), shown);
  EXPECT_EQ(label->text(), shown);
}

TEST_F(DorvaneUiTest, OnlineDisplayFollowsTheSlaves) {
  ASSERT_TRUE(services);
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  bctest::ScriptedLink link;
  // The slave list has two hex digits for each of the 32 addresses, IO code first and then ID
  // code. "FF" stands for no slave. The pair of address a starts at 2 * a, so slave 5 is at offset
  // 10.
  std::string pairs(64, 'F');
  pairs.replace(2 * 5, 2, "71");
  pairs.replace(2 * 20, 2, "00");
  int sum = 0;
  // The reply ends with a checksum, the sum of the 32 pair values modulo 256. Here that is 30 *
  // 255 + 0x71 + 0x00 = 7763, which leaves 83, sent as "53".
  for (int a = 0; a < 32; ++a) sum += std::stoi(pairs.substr(static_cast<std::size_t>(2 * a), 2), nullptr, 16);
  char s[3];
  std::snprintf(s, sizeof s, "%02X", sum & 0xFF);
  link.On("!7DLES", {{0, "\n" + pairs + s}});
  link.On("!7DOUF", {{0, "\n00"}});
  // The address in the command is hexadecimal, so slave 20 is asked for as "14". Each reply
  // repeats the slave's pair and then gives its data: 0x5 for slave 5, 0xC for slave 20.
  link.On("!7DS05", {{0, "\n710x5"}});
  link.On("!7DS14", {{0, "\n000xC"}});
  asi::Master master(link, project, messages);
  asi::SelectionRecord sel;
  sel.ioWord[0] = 0;
  projectDir.Write("ASIXKJ.CFG", sel.Bytes());
  MainWindow w(project, master, *services, rec, {"1", "2", projectDir.Path() + "/demo", "4", "COM1/9600/9000"});
  w.show();
  ASSERT_TRUE(w.StartUp());
  w.findChild<QAction*>("OnlineDisplay1")->trigger();
  ASSERT_TRUE(w.State().Online());
  EXPECT_EQ(w.windowTitle(), "Online display");
  // The display polls from the event loop, so the loop is turned until slave 20 has been asked, at
  // most 20 times so that a display that doesn't poll can't hang the test. One more turn follows
  // for what is still pending.
  for (int i = 0; i < 20 && link.sent.back() != "!7DS14"; ++i) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  auto* grid = w.findChild<QTableWidget*>("Online_StrGr");
  ASSERT_TRUE(grid);
  // The eight cells are inputs 4 to 1 and then outputs 4 to 1. Data 0x5 reads "0101" for the
  // inputs. A side that the slave's IO code doesn't have shows "x", as the outputs of the IIII
  // slave 20 do.
  auto row = [&](int r, int base) {
    QString t;
    for (int c = 1; c <= 8; ++c) t += grid->item(r, base + c)->text();
    return t;
  };
  EXPECT_EQ(grid->item(0, 1)->text(), "In");
  EXPECT_EQ(row(asi::SlaveRow(5), 0), "01010000");
  EXPECT_EQ(row(asi::SlaveRow(20), 9), "1100xxxx");  // IIII: no outputs
  EXPECT_FALSE(w.findChild<QAction*>("Toggle41")->isEnabled());
  // The cells are drawn on the table's viewport, which is what receives mouse events, so positions
  // are taken in its coordinates. No button is held: this is plain hovering.
  auto move = [&](int r, int c) {
    const QPoint p = grid->visualItemRect(grid->item(r, c)).center();
    QMouseEvent e(QEvent::MouseMove, QPointF(p), grid->viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &e);
  };
  // Address 4 has no slave on the bus, so the cursor refuses it; address 5 has one.
  move(asi::SlaveRow(4), 2);
  EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::ForbiddenCursor);
  move(asi::SlaveRow(5), 2);
  EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::ArrowCursor);
  Shot(w, "dorvane_online.png");
  w.findChild<QAction*>("StopOnline1")->trigger();
  EXPECT_FALSE(w.State().Online());
  EXPECT_EQ(link.sent.back(), "!7MPM=0");
}

TEST_F(DorvaneUiTest, AddressPageDragsASlave) {
  ASSERT_TRUE(services);
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  bctest::ScriptedLink link;
  // Builds the reply for a bus with a single slave, "71", at the given address. The checksum is
  // the same wherever the slave is: 31 * 255 + 113 = 8018, modulo 256 is 82, or "52".
  auto list = [](int address) {
    std::string pairs(64, 'F');
    pairs.replace(static_cast<std::size_t>(2 * address), 2, "71");
    int sum = 0;
    for (int a = 0; a < 32; ++a) sum += std::stoi(pairs.substr(static_cast<std::size_t>(2 * a), 2), nullptr, 16);
    char s[3];
    std::snprintf(s, sizeof s, "%02X", sum & 0xFF);
    return "\n" + pairs + s;
  };
  // The two replies are given one after the other. The first read of the bus finds the slave at
  // address 0, the read after the move finds it at 5.
  link.On("!7DLES", {{0, list(0)}, {0, list(5)}});
  link.On("!7DOUF", {{0, "\n00"}});
  asi::Master master(link, project, messages);
  asi::SelectionRecord sel;
  sel.ioWord[0] = 0;
  projectDir.Write("ASIXKJ.CFG", sel.Bytes());
  MainWindow w(project, master, *services, rec, {"1", "2", projectDir.Path() + "/demo", "4", "COM1/9600/9000"});
  w.show();
  ASSERT_TRUE(w.StartUp());
  w.findChild<QAction*>("SetAddress1")->trigger();
  auto* grid = w.findChild<QTableWidget*>("SetAdr_StrGr");
  ASSERT_TRUE(grid);
  ASSERT_EQ(w.findChild<QStackedWidget*>("main_Notebook")->currentWidget(), grid);
  EXPECT_EQ(grid->item(2, 3)->text(), "7");
  EXPECT_TRUE(w.findChild<QPushButton*>("UpdateAdr_btn")->isEnabled());
  auto mouse = [&](QEvent::Type type, int row, int column) {
    const QPoint p = grid->visualItemRect(grid->item(row, column)).center();
    // On release the left button is the one that changed but is no longer held, so the set of held
    // buttons is empty. For press and move it is still in the set.
    QMouseEvent e(type, QPointF(p), grid->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &e);
  };
  // Row 2 is address 0 and row 7 is address 5.
  mouse(QEvent::MouseButtonPress, 2, 0);
  mouse(QEvent::MouseMove, 7, 1);
  EXPECT_TRUE(w.findChild<QLabel*>("Schlepp_Panel")->isVisible());
  Shot(w, "dorvane_address.png");
  // Cleared just before the drop, so that the search below sees nothing but the commands the drop
  // itself sends.
  link.sent.clear();
  mouse(QEvent::MouseButtonRelease, 7, 1);
  EXPECT_NE(std::find(link.sent.begin(), link.sent.end(), "!7MSA=00,05"), link.sent.end());
  EXPECT_FALSE(w.findChild<QLabel*>("Schlepp_Panel")->isVisible());
  auto* timer = w.findChild<QTimer*>("Adr_Timer");
  ASSERT_TRUE(timer);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 2000);
  // A direct connection runs the timer's handlers before this call returns, so the new slave list
  // is already in the grid when the next lines look.
  QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);  // the 2000 ms are not waited for here
  EXPECT_EQ(link.sent.back(), "!7DLES");
  EXPECT_EQ(grid->item(7, 3)->text(), "7");
  EXPECT_EQ(grid->item(2, 3)->text(), "");
}

TEST_F(DorvaneUiTest, SlaveEditDialogByKeys) {
  ASSERT_TRUE(services);
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  // Set in memory without any file; the dialog works out the I/O address from it, 10 + 5 / 4 = 11
  // and bit 4.
  project.selection.ioWord[0] = 10;
  SlaveEditDialog d(project, services->Texts());
  d.Begin(5);
  d.show();
  auto edit = [&](const char* name) { return d.findChild<QLineEdit*>(name); };
  EXPECT_EQ(edit("AsiAdr_Edit")->text(), "5");
  EXPECT_EQ(edit("eaAdr_Edit")->text(), " 11.04");
  // Address 5 isn't configured yet, so the dialog proposes IO code 0, which is IIII, and parameter
  // F.
  EXPECT_EQ(edit("Hex_Edit")->text(), "0");
  EXPECT_EQ(edit("Para_Edit")->text(), "F");
  // Changes IIII to IOII, a mix that no IO code stands for. The code shows "?" and OK stays off
  // until the letters match a code again.
  Key(edit("IO3_Edit"), Qt::Key_O, "O");
  EXPECT_EQ(edit("Hex_Edit")->text(), "?");
  EXPECT_FALSE(d.findChild<QPushButton*>("OK_button")->isEnabled());
  // A typed code sets all four letters, here to BBBB, which also clears the "?" left by the step
  // before.
  Key(edit("Hex_Edit"), Qt::Key_7, "7");
  Key(edit("Id_Edit"), Qt::Key_A, "a");
  Key(edit("Para_Edit"), Qt::Key_3, "3");  // typing leaves the parameter alone
  // The parameter changes by stepping alone: the 3 typed above left it at F, and Down makes it E.
  Key(edit("Para_Edit"), Qt::Key_Down);
  EXPECT_EQ(edit("IO4_Edit")->text() + edit("IO3_Edit")->text() + edit("IO2_Edit")->text() + edit("IO1_Edit")->text(),
            "BBBB");
  EXPECT_EQ(edit("Para_Edit")->text(), "E");
  // The up-down buttons step the working values and put the focus into their edit.
  auto* idUp = d.findChild<QWidget*>("Id_UpDown")->findChild<QToolButton*>("up");
  ASSERT_TRUE(idUp);
  idUp->click();
  EXPECT_EQ(edit("Id_Edit")->text(), "B");
  // The letters and the code follow each other in both directions: BBBI is code 6, and stepping
  // back to BBBB gives 7 again.
  d.findChild<QWidget*>("IO1_UpDown")->findChild<QToolButton*>("down")->click();  // B -> I: BBBI
  EXPECT_EQ(edit("Hex_Edit")->text(), "6");
  d.findChild<QWidget*>("IO1_UpDown")->findChild<QToolButton*>("up")->click();  // I -> B: BBBB
  Shot(d, "dorvane_slave_edit.png");
  d.findChild<QPushButton*>("OK_button")->click();
  // OK has copied the working values into the nominal table: code 7 as typed, ID A stepped up to
  // B, parameter F stepped down to E.
  EXPECT_EQ(project.nominal.io[5], 7);
  EXPECT_EQ(project.nominal.id[5], 0xB);
  EXPECT_EQ(project.nominal.param[5], 0xE);
  EXPECT_TRUE(project.modified);
}

// Tab and Shift+Tab go from edit to edit of the row and on to the buttons; the up-down buttons
// and the grid beneath the edits are passed by.
TEST_F(DorvaneUiTest, TabGoesFromEditToEditOfTheSlaveDialog) {
  ASSERT_TRUE(services);
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  SlaveEditDialog d(project, services->Texts());
  d.Begin(5);
  d.show();
  // Qt gives the keyboard focus to widgets of the active window, so the dialog is activated and
  // the events are processed before setFocus.
  d.activateWindow();
  QApplication::processEvents();
  d.findChild<QLineEdit*>("Id_Edit")->setFocus();
  QStringList order;
  for (int i = 0; i < 8; ++i) {
    // The name is noted before Tab is sent, so the list begins with the edit that was given the
    // focus, and eight rounds reach the OK button.
    QWidget* at = QApplication::focusWidget();
    order << (at != nullptr ? at->objectName() : "none");
    QTest::keyClick(at != nullptr ? at : &d, Qt::Key_Tab);
  }
  EXPECT_EQ(order.join(",").toStdString(), "Id_Edit,Hex_Edit,IO4_Edit,IO3_Edit,IO2_Edit,IO1_Edit,Para_Edit,OK_button");
  d.findChild<QLineEdit*>("Hex_Edit")->setFocus();
  // Qt reports Shift+Tab as a key of its own, Key_Backtab with the shift modifier, and not as
  // Key_Tab.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "Id_Edit");
  // What is typed after a Tab goes to the edit the Tab went to.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
  EXPECT_EQ(d.findChild<QLineEdit*>("Id_Edit")->text(), "3");
  EXPECT_EQ(d.findChild<QLineEdit*>("Hex_Edit")->text(), "7");
}

TEST_F(DorvaneUiTest, DeviationAndModuleDialogs) {
  ASSERT_TRUE(services);
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  project.selection.ioWord[0] = 0;
  // Each table holds a slave the other lacks, which gives two deviations, visited in address
  // order: 4 first, then 9.
  project.nominal.Set(4, 1, 1, 15);  // missing on the bus
  project.actual.Set(9, 8, 2, 15);   // extra on the bus
  int refills = 0;
  DeviationDialog d(project, services->Texts(), [&] { ++refills; });
  ASSERT_TRUE(d.Begin());
  d.show();
  auto* grid = d.findChild<QTableWidget*>("Abweichungen_StrGr");
  // Row 2 is the nominal side and row 3 the bus side. The first column names the side, so every
  // other value is one column further right than in the main grid.
  EXPECT_EQ(grid->item(2, 0)->text(), "Nominal");
  EXPECT_EQ(grid->item(2, 1)->text(), "4");
  EXPECT_EQ(grid->item(2, 5)->text(), "O");
  EXPECT_EQ(grid->item(3, 2)->text(), "empty");
  EXPECT_EQ(d.findChild<QStatusBar*>("StatusBar")->currentMessage(), "Deviation 1 of 2");
  EXPECT_TRUE(d.findChild<QPushButton*>("Abweichungen_UpDown_up")->isEnabled());
  Shot(d, "dorvane_deviations.png");
  // Transfer makes the nominal table match the bus at this address. Slave 4 is not on the bus, so
  // it is dropped, and the dialog goes on to address 9. With one deviation left there is nothing
  // to step to, and the button goes off.
  d.findChild<QPushButton*>("transfer_Button")->click();
  EXPECT_TRUE(project.nominal.Absent(4));
  EXPECT_EQ(grid->item(2, 2)->text(), "empty");  // now address 9, not configured
  EXPECT_EQ(grid->item(3, 4)->text(), "8");
  EXPECT_FALSE(d.findChild<QPushButton*>("Abweichungen_UpDown_up")->isEnabled());
  d.findChild<QPushButton*>("transfer_Button")->click();
  EXPECT_TRUE(d.Stepper().Empty());
  // The callback came once for each transfer.
  EXPECT_EQ(refills, 2);

  ModuleDialog m(project, messages);
  m.Begin();
  m.show();
  auto* list = m.findChild<QListWidget*>("Modul_ListBox");
  auto* word = m.findChild<QLineEdit*>("EA_Wort_Edit");
  auto* accept = m.findChild<QPushButton*>("accept_button");
  EXPECT_EQ(list->item(0)->text(), "Master module 1 0");
  EXPECT_EQ(list->item(1)->text(), "Master module 2 -?-");
  EXPECT_EQ(word->text(), "0");
  list->setCurrentRow(1);
  // A refused number is cleared from the edit and not kept, and Accept is off while the edit has
  // no valid word.
  word->setText("249");
  EXPECT_EQ(word->text(), "");
  EXPECT_FALSE(accept->isEnabled());
  word->setText("7");
  EXPECT_EQ(list->item(1)->text(), "Master module 2 7");
  EXPECT_TRUE(accept->isEnabled());
  Shot(m, "dorvane_modules.png");
  // The transfers above worked on the same project, so the flag is reset; from here on it tells
  // what Accept did.
  project.modified = false;
  // A module's 32 slaves of four bits fill eight words. Module 1 on word 0 takes words 0 to 7, so
  // word 7 for module 2 collides and nothing is changed. Word 8, tried next, is the first that
  // fits.
  accept->click();
  ASSERT_FALSE(rec.boxes.empty());
  EXPECT_EQ(rec.boxes.back().text, "I/O words overlap: modules 1, 2");
  EXPECT_FALSE(project.modified);
  word->setText("8");
  accept->click();
  EXPECT_TRUE(project.modified);
  EXPECT_EQ(project.selection.module, 2);
  EXPECT_EQ(project.selection.IOWord(2), 8);
}

using bctest::Shell;

// File > Print and the Print button: the printer dialog's choice gets the report; a cancelled
// dialog prints nothing. The PDF's text is compared with its golden file (ZVK_UPDATE_GOLDEN=1
// writes it).
TEST_F(DorvaneUiTest, PrintoutAsPdf) {
  ASSERT_TRUE(services);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // With the clock fixed and the time zone set to UTC, the printed time is the same on every run
  // and machine, which the comparison with the golden file needs.
  core::SetPrintClock([] { return std::time_t(1797606326); });
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  bctest::ScriptedLink link;
  asi::Master master(link, project, messages);
  asi::SelectionRecord sel;
  // Module 2 is selected, so its word is at index 1 and its table is read from ASIXKJ2.PRJ. Module
  // 4 gets a word too, but no table file.
  sel.module = 2;
  sel.ioWord[1] = 8;
  sel.ioWord[3] = 40;
  projectDir.Write("ASIXKJ.CFG", sel.Bytes());
  asi::SlaveTable t;
  t.Set(3, 7, 1, 15);
  t.Set(17, 8, 0xA, 3);
  t.Set(31, 0, 0xF, 0);
  projectDir.Write("ASIXKJ2.PRJ", t.Bytes());
  MainWindow w(project, master, *services, rec, {"1", "2", projectDir.Path() + "/demo", "4", "COM1/9600/9000"});
  w.show();
  ASSERT_TRUE(w.StartUp());
  QDir().mkpath(ZVK_ARTIFACT_DIR);
  const std::string pdf = std::string(ZVK_ARTIFACT_DIR) + "/dorvane-printout.pdf";
  // A PDF left by an earlier run would make the check after the cancelled dialog fail.
  std::remove(pdf.c_str());

  int asked = 0;
  platui::SetPrintDialogHandlerForTesting([&](QWidget*) {
    ++asked;
    // A null device is what a cancelled printer dialog gives.
    return std::unique_ptr<plat::PrintDevice>();
  });
  w.findChild<QPushButton*>("Print_button")->click();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
  EXPECT_FALSE(w.State().Online());

  platui::SetPrintDialogHandlerForTesting([&](QWidget*) {
    ++asked;
    return platui::OpenPdfPrinterForTesting(pdf);
  });
  w.findChild<QAction*>("Print1")->trigger();
  // The handler refers to local variables of this test and is held outside it, so it must be taken
  // out before they go. The checks since it was set are EXPECTs, which don't return early and so
  // can't skip this.
  platui::SetPrintDialogHandlerForTesting({});
  core::SetPrintClock(nullptr);
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
  const std::string text = Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  const std::string golden = ZVK_TEST_SOURCE_DIR "/tests/golden/dorvane-printout.txt";
  // The temporary stream is closed at the end of the statement, so the file is complete when it is
  // opened again below. In an updating run the comparison therefore reads back what was just
  // written.
  if (std::getenv("ZVK_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << text;
  std::ifstream in(golden, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(rec.boxes.empty());
  Shell("pdftoppm -png -r 60 -singlefile '" + pdf + "' '" + std::string(ZVK_ARTIFACT_DIR) + "/dorvane-printout'");
}

// Help > Topics, F1 of the window and of a dialog, and the Help button's context mode ask the
// help viewer for their topics; without a viewer the "NoHelp" notice comes instead.
TEST_F(DorvaneUiTest, HelpRequestsByContext) {
  ASSERT_TRUE(services);
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  bctest::ScriptedLink link;
  asi::Master master(link, project, messages);
  MainWindow w(project, master, *services, rec, {"1", "2", projectDir.Path() + "/demo", "4", "COM1/9600/9000"});
  w.show();
  ASSERT_TRUE(w.StartUp());
  const char* oldPath = std::getenv("PATH");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  // This directory doesn't exist yet, and PATH names nothing else, so at first no viewer can be
  // found.
  const std::string bin = projectDir.File("bin");
  ::setenv("PATH", bin.c_str(), 1);
  w.findChild<QAction*>("Topics1")->trigger();
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, services->TextOf("NoHelp"));
  // A stand-in viewer that notes its arguments.
  QDir().mkpath(QString::fromStdString(bin));
  // The script works with the reduced PATH because the shell is named by its full path and echo is
  // built into it. It appends, so the log keeps the requests in order.
  projectDir.Write("bin/xchm", "#!/bin/sh\necho \"$@\" >> '" + projectDir.File("viewer.log") + "'\n");
  QFile::setPermissions(QString::fromStdString(projectDir.File("bin/xchm")), QFile::ReadOwner | QFile::ExeOwner);
  w.findChild<QAction*>("Topics1")->trigger();
  ASSERT_EQ(rec.boxes.size(), 2u);
  // Now there is a viewer but no help file, which has a notice of its own.
  EXPECT_EQ(rec.boxes[1].text, services->TextOf("NoHelpFile"));
  programDir.Write("Ashlp_GB.CHM", "chm");
  w.findChild<QAction*>("Topics1")->trigger();
  Key(w.findChild<QTableWidget*>("Config_StrGr"), Qt::Key_F1);
  // The slave dialog exists as a child of the main window without having been opened, so its F1
  // can be tried directly.
  auto* edit = w.findChild<QDialog*>("Tform_Bearbeiten");
  ASSERT_TRUE(edit);
  Key(edit->findChild<QLineEdit*>("Id_Edit"), Qt::Key_F1);
  w.findChild<QPushButton*>("Help_button")->click();
  EXPECT_TRUE(bcviews::InContextHelp());
  auto* online = w.findChild<QTableWidget*>("Online_StrGr");
  // In context mode the next mouse press on a control asks for that control's topic and ends the
  // mode.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(online, &press);
  EXPECT_FALSE(bcviews::InContextHelp());
  ::setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(rec.boxes.size(), 2u);
  const std::string chm = programDir.File("Ashlp_GB.CHM");
  // One line for each request, in order: the menu, F1 on the configuration grid, F1 in the slave
  // dialog, and the press on the online grid.
  EXPECT_EQ(projectDir.Read("viewer.log"), "--contextid=1000 " + chm + "\n--contextid=1000 " + chm +
                                               "\n--contextid=2100 " + chm + "\n--contextid=4000 " + chm + "\n");
}

}  // namespace

namespace {

// A text of the texts file in the code page (0x80-0x9F too) shows as typed in the deviation
// dialog; its step buttons show their arrows.
TEST_F(DorvaneUiTest, DeviationDialogShowsCodePageTextsAndItsArrows) {
  std::string inp = programDir.Read("Astxt_GB.INP");
  const std::string from = "Nominal \"Nominal\"";
  ASSERT_NE(inp.find(from), std::string::npos);
  // The literal is split after two of the escapes because a hex escape runs on over every hex
  // digit that follows; without the split, the "e" and the "b" would become part of the
  // character's number.
  inp.replace(inp.find(from), from.size(), "Nominal \"Gr\xf6\xdf" "e \xdc" "berma\xdf \x80\x82\x84\x85\"");
  programDir.Write("Astxt_GB.INP", inp);
  services = busconfig::Services::Start(programDir.Path(), busconfig::kDorvaneFlavour);
  ASSERT_TRUE(services);
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  project.selection.ioWord[0] = 0;
  project.nominal.Set(4, 1, 1, 15);
  DeviationDialog d(project, services->Texts(), [] {});
  ASSERT_TRUE(d.Begin());
  d.show();
  EXPECT_EQ(d.findChild<QTableWidget*>("Abweichungen_StrGr")->item(2, 0)->text(),
            QString::fromUtf8("Gr\u00f6\u00dfe \u00dcberma\u00df \u20ac\u201a\u201e\u2026"));
  EXPECT_EQ(d.findChild<QPushButton*>("Abweichungen_UpDown_up")->text(), QString(QChar(0x25B2)));
  EXPECT_EQ(d.findChild<QPushButton*>("Abweichungen_UpDown_down")->text(), QString(QChar(0x25BC)));
  Shot(d, "dorvane-deviation.png");
}

}  // namespace

namespace {

// One start of the program, on its configuration page.
struct Started {
  // Members are built in the order they are declared and destroyed in reverse. Each is handed
  // those before it, so messages must stay first and the window last, which also makes the window
  // the first to go.
  Started(busconfig::Services& services, bctest::Recorder& rec, bctest::ScriptedLink& link, const std::string& dir,
          const std::vector<std::string>& params)
      : messages{rec, services.Texts()}, project(dir, "", messages), master(link, project, messages),
        w(project, master, services, rec, params) {
    w.show();
    ok = w.StartUp();
    // The page is opened whether or not the start succeeded, so callers check ok before they rely
    // on the rest.
    w.findChild<QAction*>("Configuration1")->trigger();
    grid = w.findChild<QTableWidget*>("Config_StrGr");
  }
  busconfig::Messages messages;
  asi::Project project;
  asi::Master master;
  MainWindow w;
  bool ok = false;
  QTableWidget* grid = nullptr;
};

// A detected slave of IO code F (the pair "F2": no I/O letters) is a slave: Compare's deviation
// dialog shows it, Transfer All takes it, the grid shows it, Save writes it, and the next start
// reads it back and shows it again.
TEST_F(DorvaneUiTest, ASlaveOfIOCodeFIsTransferredSavedAndReadBack) {
  ASSERT_TRUE(services);
  asi::SelectionRecord sel;
  sel.ioWord[0] = 0;
  projectDir.Write("ASIXKJ.CFG", sel.Bytes());
  asi::SlaveTable t;
  t.Set(3, 7, 1, 15);
  projectDir.Write("ASIXKJ1.PRJ", t.Bytes());
  bctest::ScriptedLink link;
  link.On("!7DOUF", {{0, "\n00"}});
  // Slave 3 matches the nominal table, which leaves slave 5 as the one deviation. Its pair "F2" is
  // IO code F with ID code 2; only "FF" means that there is no slave.
  link.On("!7DLES", {{0, bctest::AsiSlaveList({{3, "71"}, {5, "F2"}})}});
  const std::vector<std::string> params{"1", "2", projectDir.Path() + "/demo", "4", "COM1/9600/9000"};
  const auto cells = [](QTableWidget* g, int address) {
    QString s;
    for (int c = 2; c <= 8; ++c) s += g->item(asi::SlaveRow(address), asi::SlaveColumnBase(address) + c)->text() + "|";
    return s;
  };
  {
    // The inner block ends the first start before the second begins, so what the second shows can
    // come from the files alone.
    Started s(*services, rec, link, projectDir.Path(), params);
    ASSERT_TRUE(s.ok);
    MainWindow& w = s.w;
    QTableWidget* grid = s.grid;
    QString shown;
    auto* timer = new QTimer(&w);
    // Compare doesn't return while its dialog is open, so a timer looks for the dialog from inside
    // that loop. It goes by the object's name and leaves other windows alone. Stopping the timer
    // first keeps the click from being made twice.
    QObject::connect(timer, &QTimer::timeout, [&] {
      QWidget* d = QApplication::activeModalWidget();
      if (d == nullptr || d->objectName() != "Tform_sollIst") return;
      timer->stop();
      auto* g = d->findChild<QTableWidget*>("Abweichungen_StrGr");
      for (int c = 1; c < 9; ++c) shown += g->item(3, c)->text() + "|";
      Shot(*d, "dorvane_deviation_code_f.png");
      d->findChild<QPushButton*>("tranferAll_Button")->click();
    });
    timer->start(10);
    w.findChild<QAction*>("Compare1")->trigger();
    // Also stops the timer when the dialog never came.
    timer->stop();
    // The detected slave's row: address, I/O address, ID, IO code, four blank letters.
    EXPECT_EQ(shown, "5|  1.04|2|F| | | | |");
    EXPECT_EQ(cells(grid, 5), "2|F| | | | |F|");
    Shot(w, "dorvane_code_f.png");
    w.findChild<QPushButton*>("Save_Button")->click();
    EXPECT_FALSE(w.findChild<QPushButton*>("Save_Button")->isEnabled());
    w.close();
  }
  for (const auto& b : rec.boxes) EXPECT_NE(b.caption, "Error") << b.text;
  EXPECT_EQ(asi::SlaveTable::FromBytes(projectDir.Read("ASIXKJ1.PRJ")).io[5], 0x0F);

  // Both starts share the recorder, so it is emptied to let the check below speak for the second
  // start.
  rec.boxes.clear();
  Started again(*services, rec, link, projectDir.Path(), params);
  ASSERT_TRUE(again.ok);
  EXPECT_TRUE(rec.boxes.empty()) << rec.boxes.front().text;
  EXPECT_EQ(cells(again.grid, 5), "2|F| | | | |F|");
  EXPECT_EQ(cells(again.grid, 3), "1|7|B|B|B|B|F|");
  again.w.close();
}

}  // namespace

namespace {

// The selected module's table cut short: the configuration page says so, a change and the Save
// button bring the question, and No leaves every file of the project as it was (the driver
// file too), the change still unsaved.
TEST_F(DorvaneUiTest, ASaveRefusedAtItsQuestionWritesNothing) {
  ASSERT_TRUE(services);
  for (const char* n : {"ASIXKJ.CFG", "ASIXKJ1.PRJ", "ASIXKJ3.PRJ", "ASICFG.BIN", "DRIVER._D_"})
    projectDir.Write(n, bctest::ReadFile(ZVK_TEST_SOURCE_DIR "/tests/golden/two_modules/" + std::string(n)));
  // Keeps the first 50 of the table's 96 bytes. The selected module is 3, so this is the table
  // that the start reads.
  projectDir.Write("ASIXKJ3.PRJ", projectDir.Read("ASIXKJ3.PRJ").substr(0, 50));
  // Takes every file's name and contents. The directory is listed in no fixed order, but the map
  // sorts by name, so two snapshots can be compared, and an added or removed file shows up as well
  // as a changed one.
  const auto files = [&] {
    std::map<std::string, std::string> f;
    for (const auto& e : std::filesystem::directory_iterator(projectDir.Path()))
      f[e.path().filename().string()] = bctest::ReadFile(e.path().string());
    return f;
  };
  bctest::ScriptedLink link;
  Started s(*services, rec, link, projectDir.Path(), {"1", "2", projectDir.Path() + "/demo", "4", "COM1/9600/9000"});
  ASSERT_TRUE(s.ok);
  MainWindow& w = s.w;
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_NE(rec.boxes[0].text.find("ASIXKJ3.PRJ': it holds 50 bytes, not 96."), std::string::npos) << rec.boxes[0].text;
  Key(s.grid, Qt::Key_Delete);
  auto* save = w.findChild<QPushButton*>("Save_Button");
  ASSERT_TRUE(save->isEnabled());
  // Taken after the table was cut and the slave deleted, immediately before the save that is to be
  // refused.
  const auto before = files();
  rec.answers = {busconfig::kIdNo};
  save->click();
  ASSERT_EQ(rec.boxes.size(), 2u);
  EXPECT_EQ(rec.boxes[1].caption, "Question");
  // The question names a ".kept" file. The comparison of the snapshots also shows that this file
  // wasn't made after the No.
  EXPECT_NE(rec.boxes[1].text.find("ASIXKJ3.PRJ.kept'"), std::string::npos) << rec.boxes[1].text;
  EXPECT_EQ(files(), before);
  // Two modules have I/O words in this project, so the untouched driver file still holds two
  // records.
  EXPECT_EQ(projectDir.Read("ASICFG.BIN").size(), 2 * asi::kDriverRecordSize);
  EXPECT_TRUE(save->isEnabled());
  // The change is still unsaved, so closing asks about it; No lets the window go without writing.
  rec.answers = {busconfig::kIdNo, busconfig::kIdNo};
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(rec.boxes.back().text, "Save the changes?");
}

}  // namespace
