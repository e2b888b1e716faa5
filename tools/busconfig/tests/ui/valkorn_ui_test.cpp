// Valkorn's windows on the offscreen platform, driven through their named controls: the main
// window with its two pages, the participant editor, the deviation dialog and the printout.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "core/print.h"
#include "platui/app.h"
#include "platui/printer.h"
#include "pdf_print.h"
#include "recorder.h"
#include "valkorn_views.h"
#include "when_modal.h"

namespace {

using namespace valkorn;

QApplication& App() {
  static int argc = 1;
  static char name[] = "valkorn_ui_tests";
  static char* argv[] = {name, nullptr};
  return platui::EnsureApplication(argc, argv);
}

void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &e);
}

void Shot(QWidget& w, const char* name) {
  QDir().mkpath(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
}

using bctest::Shell;

using bctest::WhenModal;

const std::vector<fieldbus::TypeEntry> kPattern = {
    {0x21, 255, 255, "Compact module"}, {0x41, 1, 1, "Drive"}, {0x02, 255, 255, "Digital I/O"}};

class ValkornUiTest : public ::testing::Test {
 protected:
  static std::optional<busconfig::Services> Load(const bctest::ScratchDir& dir) {
    App();
    std::ifstream in(ZVK_TEST_SOURCE_DIR "/data/FBtxt_GB.INP", std::ios::binary);
    dir.Write("FBtxt_GB.INP", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return busconfig::Services::Start(dir.Path(), busconfig::kValkornFlavour);
  }
  ValkornUiTest() {
    std::string catalogue;
    for (const auto& t : kPattern) catalogue += fieldbus::TypeRecord(t) + std::string(1, '\0');
    projectDir.Write("FBTYP.ZVK", catalogue);
  }
  // The main window with participants 3 and 9 in the file and 3 (changed) and 5 on the bus:
  // Compare then brings up the deviation dialog.
  std::unique_ptr<MainWindow> Deviations() {
    auto w = Window();
    w->show();
    EXPECT_TRUE(w->StartUp());
    config.types = kPattern;
    EXPECT_TRUE(config.WriteParticipant(3, 0x21, 2, 1, "kept"));
    EXPECT_TRUE(config.WriteParticipant(9, 0x41, 1, 1, "gone"));
    w->findChild<QAction*>("Configuration2")->trigger();
    link.On("$FC", {{0, "\n2"}});
    link.On("$FN", {{0, "\nFN 3 33 6 2"}, {0, "\nFN 5 2 1 1"}});
    return w;
  }
  std::unique_ptr<MainWindow> Window() {
    auto w = std::make_unique<MainWindow>(config, reader, *services, rec,
                                          std::vector<std::string>{"1", "2", projectDir.Path() + "/demo", "4", "COM1/9600/9000"});
    w->State().patternPath = projectDir.File("FBTYP.ZVK");
    return w;
  }
  bctest::ScratchDir programDir, projectDir;
  std::optional<busconfig::Services> services = Load(programDir);
  bctest::Recorder rec;
  bctest::ScriptedLink link;
  busconfig::TextList texts;
  busconfig::Messages messages{rec, services ? services->Texts() : texts};
  fieldbus::Configuration config{projectDir.Path(), messages, [] { return std::uint8_t{3}; }};
  fieldbus::OnlineReader reader{link, messages};
};

TEST_F(ValkornUiTest, MainWindowTypesAndParticipants) {
  ASSERT_TRUE(services);
  auto w = Window();
  w->show();
  ASSERT_TRUE(w->StartUp());
  EXPECT_EQ(w->windowTitle(), "Fieldbus configurator");
  auto labels = w->findChildren<QLabel*>("status");
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), "Project: DEMO");
  auto* notebook = w->findChild<QStackedWidget*>("main_Notebook");
  EXPECT_EQ(notebook->currentWidget()->objectName(), "Nothing");

  // No type list: the notice instead of the page; the type page then marks every type.
  w->findChild<QAction*>("Configuration2")->trigger();
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, services->TextOf("NoTypeFile"));
  w->findChild<QAction*>("TypActual1")->trigger();
  auto* types = w->findChild<QTableWidget*>("Typ_StrGr");
  EXPECT_EQ(notebook->currentWidget(), types);
  EXPECT_EQ(w->windowTitle(), "Update participant types");
  ASSERT_EQ(types->rowCount(), 4);
  EXPECT_EQ(types->item(0, 0)->text(), "In project");
  EXPECT_EQ(types->item(2, 0)->text(), "yes");
  EXPECT_EQ(types->item(2, 1)->text(), "Drive");
  EXPECT_TRUE(w->findChild<QPushButton*>("Save_Button")->isEnabled());
  types->setCurrentCell(3, 0);
  Key(types, Qt::Key_Return);
  EXPECT_EQ(types->item(1, 0)->text(), "");  // the selection starts at row 1
  EXPECT_EQ(w->State().SelectedTypeRow(), 2);
  w->findChild<QAction*>("SelectAll1")->trigger();
  EXPECT_EQ(types->item(1, 0)->text(), "yes");
  EXPECT_EQ(types->item(2, 0)->background().color(), QColor(0, 255, 255));
  Shot(*w, "valkorn_types.png");

  // Insert through the participant editor.
  w->findChild<QAction*>("Configuration2")->trigger();
  auto* grid = w->findChild<QTableWidget*>("Config_StrGr");
  EXPECT_EQ(notebook->currentWidget(), grid);
  EXPECT_FALSE(w->findChild<QAction*>("Edit1")->isEnabled());
  EXPECT_TRUE(w->findChild<QAction*>("Insert1")->isEnabled());
  WhenModal("Tform_Bearbeiten", [](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Insert participant");
    EXPECT_EQ(d->findChild<QLineEdit*>("TN_Edit")->text(), "01");
    auto* type = d->findChild<QComboBox*>("Typ_ComboBox");
    type->setCurrentIndex(0);
    emit type->textActivated(type->currentText());
    auto* ew = d->findChild<QLineEdit*>("EW_Edit");
    EXPECT_TRUE(ew->isEnabled());
    for (auto* b : d->findChild<QWidget*>("EW_UpDown")->findChildren<QToolButton*>("up")) b->click(), b->click();
    for (auto* b : d->findChild<QWidget*>("AW_UpDown")->findChildren<QToolButton*>("up")) b->click();
    EXPECT_EQ(ew->text(), "02");
    auto* comment = d->findChild<QLineEdit*>("Komment_Edit");
    comment->setText("feed pump");
    emit comment->textEdited(comment->text());
    d->findChild<QPushButton*>("OK_button")->click();
  });
  w->findChild<QAction*>("Insert1")->trigger();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(1, 0)->text(), "01");
  EXPECT_EQ(grid->item(1, 1)->text(), "Compact module");
  EXPECT_EQ(grid->item(1, 2)->text(), "02");
  EXPECT_EQ(grid->item(1, 4)->text(), "feed pump");
  EXPECT_EQ(config.StoredEw(1), 4);  // bit 5 doubles the stored count
  EXPECT_EQ(labels[1]->text().toStdString(), fieldbus::CycleTimePanelText(services->Texts(), config.nominal));
  ASSERT_TRUE(config.WriteParticipant(12, 0x41, 1, 1, "axis"));
  w->State().FillConfigGrid();
  w->Refresh();
  Shot(*w, "valkorn_configuration.png");

  // Save, then close without a question.
  w->findChild<QPushButton*>("Save_Button")->click();
  EXPECT_TRUE(projectDir.Has("CR.CFG"));
  EXPECT_EQ(projectDir.Read("CR.CFG").size(), fieldbus::kConfigSize);
  EXPECT_FALSE(w->findChild<QPushButton*>("Save_Button")->isEnabled());
  const auto boxes = rec.boxes.size();
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(rec.boxes.size(), boxes);
  EXPECT_NE(programDir.Read("ZVK.INI").find("FBMainForm_WIDTH"), std::string::npos);
}

TEST_F(ValkornUiTest, ParticipantEditorChecksAndKeys) {
  ASSERT_TRUE(services);
  config.types = kPattern;
  ASSERT_TRUE(config.WriteParticipant(5, 0x02, 3, 2, "valve"));
  ASSERT_TRUE(config.WriteParticipant(9, 0x41, 1, 1, ""));
  ParticipantDialog d(config, messages);
  ASSERT_TRUE(d.Begin(5, "Bearbeiten"));
  d.show();
  auto* number = d.findChild<QLineEdit*>("TN_Edit");
  auto* ew = d.findChild<QLineEdit*>("EW_Edit");
  auto* type = d.findChild<QComboBox*>("Typ_ComboBox");
  EXPECT_EQ(d.windowTitle(), "Edit participant");
  EXPECT_EQ(type->currentText(), "Digital I/O");
  EXPECT_EQ(ew->text(), "03");
  EXPECT_EQ(d.findChild<QLineEdit*>("Komment_Edit")->text(), "valve");
  Key(number, Qt::Key_A, "a");  // only digits get through
  EXPECT_EQ(number->text(), "05");
  number->setFocus();
  EXPECT_EQ(d.findChild<QStatusBar*>("StatusBar")->currentMessage(), "Range 1 to 99");
  Shot(d, "valkorn_editor.png");

  // 9 is in use.
  number->setText("09");
  emit number->textEdited("09");
  d.findChild<QPushButton*>("OK_button")->click();
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, services->TextOf("DuplicateTN"));
  // A type with fixed counts empties and disables the counts; OK stores its defaults at 7.
  type->setCurrentIndex(1);
  emit type->textActivated("Drive");
  EXPECT_FALSE(ew->isEnabled());
  EXPECT_EQ(ew->text(), "");
  number->setText("07");
  emit number->textEdited("07");
  d.findChild<QPushButton*>("OK_button")->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(config.Code(5), 0);
  EXPECT_EQ(config.Code(7), 0x41);
  EXPECT_EQ(config.comments[7], "valve");
  EXPECT_TRUE(d.Editor().changed);

  // No types: the box, and the dialog does not open.
  config.types.clear();
  EXPECT_FALSE(d.Begin(7, "Bearbeiten"));
  EXPECT_EQ(rec.boxes.back().text, services->TextOf("NoTypesAvailable"));
}

// A comment is ANSI in the comment file: typed with an umlaut it is stored one byte a character
// (so the field's 36 characters fit), and read back it shows as typed.
TEST_F(ValkornUiTest, CommentWithAnUmlautGoesIntoTheFileInTheAnsiCodePage) {
  ASSERT_TRUE(services);
  config.types = kPattern;
  ASSERT_TRUE(config.WriteParticipant(5, 0x41, 1, 1, ""));
  {
    ParticipantDialog d(config, messages);
    ASSERT_TRUE(d.Begin(5, "Bearbeiten"));
    auto* comment = d.findChild<QLineEdit*>("Komment_Edit");
    const QString typed = QString::fromUtf8("F\u00f6rderband ") + QString(25, QChar(0x00e4));  // 36 characters
    comment->setText(typed);
    emit comment->textEdited(typed);
    d.findChild<QPushButton*>("OK_button")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  EXPECT_EQ(config.comments[5], "F\xf6rderband " + std::string(25, '\xe4'));
  ASSERT_TRUE(config.SaveProject());
  EXPECT_NE(projectDir.Read("CC.CFG").find("F\xf6rderband"), std::string::npos);

  fieldbus::Configuration again{projectDir.Path(), messages, [] { return std::uint8_t{3}; }};
  again.LoadProjectFiles();
  again.types = kPattern;
  EXPECT_EQ(again.comments[5], config.comments[5]);
  ParticipantDialog d(again, messages);
  ASSERT_TRUE(d.Begin(5, "Bearbeiten"));
  EXPECT_EQ(d.findChild<QLineEdit*>("Komment_Edit")->text(),
            QString::fromUtf8("F\u00f6rderband ") + QString(25, QChar(0x00e4)));
}

// Tab goes on from the number to the type box, passing the up-down buttons and the grid beneath.
TEST_F(ValkornUiTest, TabGoesFromEditToEditOfTheParticipantEditor) {
  ASSERT_TRUE(services);
  config.types = kPattern;
  ASSERT_TRUE(config.WriteParticipant(5, 0x02, 3, 2, "valve"));
  ParticipantDialog d(config, messages);
  ASSERT_TRUE(d.Begin(5, "Bearbeiten"));
  d.show();
  QApplication::setActiveWindow(&d);
  QApplication::processEvents();
  // The focused field, the type box standing for its own edit.
  const auto focused = [] {
    QWidget* at = QApplication::focusWidget();
    if (at != nullptr && qobject_cast<QComboBox*>(at->parentWidget()) != nullptr) at = at->parentWidget();
    return at != nullptr ? at->objectName().toStdString() : std::string("none");
  };
  d.findChild<QLineEdit*>("TN_Edit")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(focused(), "Typ_ComboBox");
  // On from the type box through the counts and the comment to the buttons; what is typed lands
  // in the field that has the focus, the type stays.
  const char* order[] = {"EW_Edit", "AW_Edit", "Komment_Edit", "OK_button"};
  for (const char* name : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), name);
    if (focused() == "EW_Edit") QTest::keyClicks(QApplication::focusWidget(), "4");
  }
  EXPECT_EQ(d.findChild<QComboBox*>("Typ_ComboBox")->currentText(), "Digital I/O");
  EXPECT_EQ(d.findChild<QLineEdit*>("EW_Edit")->text(), "4");
  for (const char* name : {"Komment_Edit", "AW_Edit", "EW_Edit", "Typ_ComboBox", "TN_Edit"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), name) << "back";
  }
  // A type with fixed counts: the disabled counts are passed over.
  auto* type = d.findChild<QComboBox*>("Typ_ComboBox");
  type->setCurrentIndex(1);
  emit type->textActivated("Drive");
  type->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(focused(), "Komment_Edit");
  rec.answers = {busconfig::kIdNo};
}

TEST_F(ValkornUiTest, CompareShowsTheDeviations) {
  ASSERT_TRUE(services);
  auto w = Deviations();
  std::vector<std::string> seen;
  WhenModal("Tform_compare", [&](QWidget* d) {
    auto* g = d->findChild<QTableWidget*>("Abweichungen_StrGr");
    for (int r = 1; r <= 2; ++r) {
      std::string row;
      for (int c = 0; c < 5; ++c) row += g->item(r, c)->text().toStdString() + "|";
      seen.push_back(row);
    }
    seen.push_back(d->findChild<QStatusBar*>("StatusBar")->currentMessage().toStdString());
    Shot(*d, "valkorn_deviations.png");
    d->findChild<QPushButton*>("tranferAll_Button")->click();
  });
  w->findChild<QAction*>("Compare1")->trigger();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "Nominal|03|Compact module|02|01|");
  EXPECT_EQ(seen[1], "Actual|03|Compact module|03|01|");
  EXPECT_EQ(seen[2], "Deviation 1 of 3");
  EXPECT_EQ(config.Code(9), 0);
  EXPECT_EQ(config.comments[9], "");
  EXPECT_EQ(config.Code(5), 0x02);
  auto* grid = w->findChild<QTableWidget*>("Config_StrGr");
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(2, 0)->text(), "05");
  EXPECT_TRUE(w->findChild<QPushButton*>("Save_Button")->isEnabled());
  rec.answers = {busconfig::kIdNo};
}

// The window comes back where it was closed, start after start: the client area is stored and
// restored (here without a window manager; programs_test.cpp starts the programs under one). A
// stored place off the screen is brought back onto it. The first start stands in the middle.
TEST_F(ValkornUiTest, RestartsWhereItWasClosed) {
  ASSERT_TRUE(services);
  const auto start = [&] {
    auto w = Window();
    w->ShowPlaced();
    EXPECT_TRUE(w->StartUp());
    QApplication::processEvents();
    return w;
  };
  const QRect screenArea = QApplication::primaryScreen()->availableGeometry();
  const std::string key = "FBMainForm";
  const auto stored = [&](const char* suffix) {
    return services->ReadIni("FB_Config", key + suffix, "none");
  };
  {
    auto w = start();
    const QRect centred = w->geometry();
    EXPECT_LE(std::abs(centred.center().x() - screenArea.center().x()), 1);
    EXPECT_LE(std::abs(centred.center().y() - screenArea.center().y()), 1);
    w->close();
    EXPECT_EQ(stored("_TOP"), std::to_string(centred.top()));
  }
  services->WriteIni("FB_Config", key + "_TOP", "30");
  services->WriteIni("FB_Config", key + "_LEFT", "20");
  QRect first;
  for (int n = 1; n <= 3; ++n) {
    auto w = start();
    if (n == 1) first = w->geometry();
    EXPECT_EQ(w->geometry().topLeft(), QPoint(20, 30)) << "start " << n;
    EXPECT_EQ(w->geometry(), first) << "start " << n;
    w->close();
    EXPECT_EQ(stored("_TOP"), "30") << "start " << n;
    EXPECT_EQ(stored("_LEFT"), "20") << "start " << n;
    EXPECT_EQ(stored("_WIDTH"), std::to_string(first.width())) << "start " << n;
    EXPECT_EQ(stored("_HEIGHT"), std::to_string(first.height())) << "start " << n;
  }

  // Stored places above, left of, below and right of the screen.
  struct Case {
    int top, left;
  } cases[] = {{-40, -1}, {screenArea.bottom() + 50, screenArea.right() + 50}, {-20, screenArea.right() - 10}, {0, 0}};
  for (const Case& c : cases) {
    services->WriteIni("FB_Config", key + "_TOP", std::to_string(c.top));
    services->WriteIni("FB_Config", key + "_LEFT", std::to_string(c.left));
    auto w = start();
    EXPECT_TRUE(screenArea.contains(w->frameGeometry())) << c.top << "," << c.left;
    EXPECT_EQ(std::to_string(w->width()), stored("_WIDTH"));
    w->close();
  }
}

// The placing alone, with the frame of a window manager: the frame lies on the screen; a size
// the screen cannot hold is cut to it, and one the layout cannot go below keeps its title bar
// below the top edge and its left edge on the screen.
TEST(ConfiguratorPlacement, TheFrameIsPulledOntoTheScreen) {
  const QMargins frame(1, 20, 1, 5);
  const QRect screen(0, 0, 1600, 1000);
  struct Case {
    QRect client;
    QSize least;
    QRect placed;
  } const cases[] = {
      {{5, 5, 600, 393}, {}, {5, 20, 600, 393}},                   // title bar above the screen
      {{-500, -500, 600, 393}, {}, {1, 20, 600, 393}},             // far off at the top left
      {{2000, 100, 600, 393}, {}, {999, 100, 600, 393}},           // right of the screen
      {{100, 900, 600, 393}, {}, {100, 602, 600, 393}},            // below the screen
      {{300, 200, 600, 393}, {}, {300, 200, 600, 393}},            // on the screen: unchanged
      {{-50, -50, 1700, 1100}, {}, {1, 20, 1598, 975}},            // larger than the screen: cut
      {{100, 100, 3000, 2000}, {}, {1, 20, 1598, 975}},            // far larger
      {{200, 30, 3000, 393}, {}, {1, 30, 1598, 393}},              // too wide only
      {{0, 20, 1600, 981}, {}, {1, 20, 1598, 975}},                // a maximised area, framed
      {{1, 20, 1598, 975}, {}, {1, 20, 1598, 975}},                // the screen's whole room
      {{-50, -50, 1700, 1100}, {1700, 1100}, {1, 20, 1700, 1100}}, // the layout needs more
      {{100, 100, 400, 200}, {600, 393}, {100, 100, 600, 393}},    // smaller than the layout
  };
  for (const Case& c : cases)
    EXPECT_EQ(bcviews::PlacedOnScreen(c.client, frame, screen, c.least), c.placed)
        << c.client.x() << "," << c.client.y() << " " << c.client.width() << "x" << c.client.height();
  EXPECT_EQ(bcviews::CentredOnScreen(QSize(640, 420), frame, screen), QRect(480, 297, 640, 420));
  EXPECT_EQ(bcviews::CentredOnScreen(QSize(640, 420), QMargins(), QRect(0, 30, 1600, 970)), QRect(480, 305, 640, 420));
}

// What closing stores: the window as it stands, or for a maximised one the place and size it
// had before, so the next start opens it there.
TEST(ConfiguratorPlacement, AMaximisedWindowStoresItsNormalGeometry) {
  const QRect shown(0, 20, 1600, 981), normal(120, 80, 640, 420);
  struct Case {
    Qt::WindowStates state;
    QRect normal;
    busconfig::Placement stored;
  } const cases[] = {
      {Qt::WindowNoState, normal, {20, 0, 1600, 981}},
      {Qt::WindowActive, normal, {20, 0, 1600, 981}},
      {Qt::WindowMaximized, normal, {80, 120, 640, 420}},
      {Qt::WindowMaximized | Qt::WindowActive, normal, {80, 120, 640, 420}},
      {Qt::WindowFullScreen, normal, {80, 120, 640, 420}},
      {Qt::WindowMinimized, normal, {80, 120, 640, 420}},
      {Qt::WindowMaximized, QRect(), {20, 0, 1600, 981}},  // none known: as it stands
  };
  for (const Case& c : cases) {
    const busconfig::Placement p = bcviews::PlacementToStore(shown, c.normal, c.state);
    EXPECT_EQ(std::vector<int>({p.top, p.left, p.width, p.height}),
              std::vector<int>({c.stored.top, c.stored.left, c.stored.width, c.stored.height}))
        << static_cast<int>(c.state);
  }
}

// The printout on two pages as PDF text against its golden file (ZVK_UPDATE_GOLDEN=1 writes it).
TEST_F(ValkornUiTest, PrintoutAsPdf) {
  ASSERT_TRUE(services);
  auto w = Window();
  w->show();
  ASSERT_TRUE(w->StartUp());
  config.types = kPattern;
  for (int n = 1; n <= 60; ++n)
    ASSERT_TRUE(config.WriteParticipant(n, kPattern[static_cast<std::size_t>(n % 3)].code, n % 5, n % 3,
                                        n % 4 == 0 ? "station " + std::to_string(n) : ""));
  const std::string pdf = bctest::PrintToPdf("valkorn-printout", [&] { w->findChild<QPushButton*>("Print_button")->click(); });
  ASSERT_FALSE(pdf.empty());
  EXPECT_NE(Shell("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
  const std::string text = Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  const std::string golden = ZVK_TEST_SOURCE_DIR "/tests/golden/valkorn-printout.txt";
  if (std::getenv("ZVK_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << text;
  std::ifstream in(golden, std::ios::binary);
  EXPECT_EQ(text, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  bctest::RenderFirstPage(pdf, "valkorn-printout");
  rec.answers = {busconfig::kIdNo};
}

// Help > Topics, F1 in the window and in the participant editor open their topics in the
// help viewer (a stand-in that notes its arguments).
TEST_F(ValkornUiTest, HelpRequestsByContext) {
  ASSERT_TRUE(services);
  auto w = Window();
  w->show();
  ASSERT_TRUE(w->StartUp());
  config.types = kPattern;  // after the start-up, which loads the project's own
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  QDir().mkpath(QString::fromStdString(projectDir.File("bin")));
  projectDir.Write("bin/xchm", "#!/bin/sh\necho \"$@\" >> '" + projectDir.File("viewer.log") + "'\n");
  QFile::setPermissions(QString::fromStdString(projectDir.File("bin/xchm")), QFile::ReadOwner | QFile::ExeOwner);
  programDir.Write("FBhlp_GB.CHM", "chm");
  ::setenv("PATH", projectDir.File("bin").c_str(), 1);
  w->findChild<QAction*>("Topics1")->trigger();
  Key(w.get(), Qt::Key_F1);
  auto* editor = w->findChild<ParticipantDialog*>("Tform_Bearbeiten");
  ASSERT_TRUE(editor);
  ASSERT_TRUE(editor->Begin(1, "Einfuegen"));
  Key(editor->findChild<QLineEdit*>("Komment_Edit"), Qt::Key_F1);
  ::setenv("PATH", savedPath.c_str(), 1);
  EXPECT_TRUE(rec.boxes.empty()) << rec.boxes.front().text;
  const std::string chm = programDir.File("FBhlp_GB.CHM");
  EXPECT_EQ(projectDir.Read("viewer.log"),
            "--contextid=1000 " + chm + "\n--contextid=1000 " + chm + "\n--contextid=2100 " + chm + "\n");
}

}  // namespace

namespace {

// A text of the texts file in the code page (0x80-0x9F too) shows as typed in the deviation
// dialog; its step buttons show their arrows.
TEST_F(ValkornUiTest, DeviationDialogShowsCodePageTextsAndItsArrows) {
  std::string inp = programDir.Read("FBtxt_GB.INP");
  const std::string from = "Nominal \"Nominal\"";
  ASSERT_NE(inp.find(from), std::string::npos);
  inp.replace(inp.find(from), from.size(), "Nominal \"Gr\xf6\xdf" "e \xdc" "berma\xdf \x80\x82\x84\x85\"");
  programDir.Write("FBtxt_GB.INP", inp);
  services = busconfig::Services::Start(programDir.Path(), busconfig::kValkornFlavour);
  ASSERT_TRUE(services);
  auto w = Deviations();
  QString nominal, up, down;
  WhenModal("Tform_compare", [&](QWidget* d) {
    nominal = d->findChild<QTableWidget*>("Abweichungen_StrGr")->item(1, 0)->text();
    up = d->findChild<QPushButton*>("Abweichungen_UpDown_up")->text();
    down = d->findChild<QPushButton*>("Abweichungen_UpDown_down")->text();
    Shot(*d, "valkorn-deviation.png");
    d->findChild<QPushButton*>("return_Button")->click();
  });
  w->findChild<QAction*>("Compare1")->trigger();
  EXPECT_EQ(nominal, QString::fromUtf8("Gr\u00f6\u00dfe \u00dcberma\u00df \u20ac\u201a\u201e\u2026"));
  EXPECT_EQ(up, QString(QChar(0x25B2)));
  EXPECT_EQ(down, QString(QChar(0x25BC)));
  rec.answers = {busconfig::kIdNo};
}

}  // namespace

namespace {

std::string GoldenFieldbus(const std::string& name) {
  return bctest::ReadFile(ZVK_TEST_SOURCE_DIR "/tests/golden/fieldbus/" + name);
}

// A type list cut inside its second record (40 of its 68 bytes): the start says so once, Edit >
// Configuration shows the participants of the whole CR.CFG, and Save, after its question, keeps
// the cut file and writes the record that was read with the user's change.
TEST_F(ValkornUiTest, ACutTypeListStillShowsTheParticipantsAndIsSavedAsRead) {
  ASSERT_TRUE(services);
  const std::string cut = GoldenFieldbus("CR.TYP").substr(0, 40);
  projectDir.Write("CR.TYP", cut);
  for (const char* n : {"CR.CFG", "CC.CFG", "CWARN.CFG"}) projectDir.Write(n, GoldenFieldbus(n));
  auto w = Window();
  w->show();
  ASSERT_TRUE(w->StartUp());
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_NE(rec.boxes[0].text.find("CR.TYP': it ends 6 bytes into a record of 34 bytes: the whole record before it is read, the cut end is not."),
            std::string::npos)
      << rec.boxes[0].text;

  w->findChild<QAction*>("Configuration2")->trigger();
  auto* grid = w->findChild<QTableWidget*>("Config_StrGr");
  EXPECT_EQ(w->findChild<QStackedWidget*>("main_Notebook")->currentWidget(), grid);
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(1, 1)->text(), "Compact I/O");
  EXPECT_EQ(grid->item(1, 4)->text(), "Press line");
  EXPECT_EQ(grid->item(2, 1)->text(), "Unknown type");  // its type lay behind the cut
  EXPECT_EQ(grid->item(2, 4)->text(), "Valve block");
  Shot(*w, "valkorn_cut_type_list.png");

  // Participant 12 goes; Save asks about the cut file (Yes) and writes what is shown.
  const QRect cell = grid->visualItemRect(grid->item(2, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(w->State().SelectedRow(), 2);
  w->findChild<QAction*>("Delete1")->trigger();
  ASSERT_EQ(grid->rowCount(), 2);
  rec.boxes.clear();
  rec.answers = {busconfig::kIdYes};
  w->findChild<QPushButton*>("Save_Button")->click();
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_NE(rec.boxes[0].text.find("CR.TYP.kept'"), std::string::npos) << rec.boxes[0].text;
  EXPECT_FALSE(w->findChild<QPushButton*>("Save_Button")->isEnabled());
  EXPECT_EQ(projectDir.Read("CR.TYP.kept"), cut);
  EXPECT_EQ(projectDir.Read("CR.TYP"), cut.substr(0, fieldbus::kTypeRecordSize));
  const std::string cfg = projectDir.Read("CR.CFG");
  ASSERT_EQ(cfg.size(), fieldbus::kConfigSize);
  EXPECT_EQ(cfg[5 * 7], '\x21');
  EXPECT_EQ(cfg[12 * 7], '\0');
  EXPECT_EQ(projectDir.Read("CC.CFG"), GoldenFieldbus("CC.CFG").substr(0, fieldbus::kCommentRecordSize));
  w->close();
  EXPECT_FALSE(w->isVisible());
}

// Edit > TypActual with a folder where the type catalogue should be: the box names it and the
// system's reason instead of calling it not found, and the page stays closed.
TEST_F(ValkornUiTest, ACatalogueThatIsAFolderIsNotCalledMissing) {
  ASSERT_TRUE(services);
  std::remove(projectDir.File("FBTYP.ZVK").c_str());
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(projectDir.File("FBTYP.ZVK"))));
  auto w = Window();
  w->show();
  ASSERT_TRUE(w->StartUp());
  w->findChild<QAction*>("TypActual1")->trigger();
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].caption, "Error");
  EXPECT_EQ(rec.boxes[0].text.find("not found"), std::string::npos) << rec.boxes[0].text;
  EXPECT_NE(rec.boxes[0].text.find(projectDir.File("FBTYP.ZVK") + "': it could not be read (Is a directory)."),
            std::string::npos)
      << rec.boxes[0].text;
  EXPECT_EQ(w->findChild<QStackedWidget*>("main_Notebook")->currentWidget()->objectName(), "Nothing");
  w->close();
}

// Edit > TypActual with a catalogue cut inside its sixth record: the box names it and where it
// ends, the page stays closed, and the next save writes every type of the project as it was.
TEST_F(ValkornUiTest, ACutCatalogueIsSaidAndDropsNoTypeOfTheProject) {
  ASSERT_TRUE(services);
  std::string catalogue, typ;
  for (int i = 1; i <= 7; ++i) {
    const fieldbus::TypeEntry t{static_cast<std::uint8_t>(i), 255, 255, "Type " + std::to_string(i)};
    catalogue += fieldbus::TypeRecord(t) + std::string(1, '\0');
    typ += fieldbus::TypeRecord(t);
  }
  ASSERT_EQ(catalogue.size(), 245u);
  projectDir.Write("CR.TYP", typ);
  projectDir.Write("FBTYP.ZVK", catalogue.substr(0, 192));
  auto w = Window();
  w->show();
  ASSERT_TRUE(w->StartUp());
  ASSERT_EQ(config.types.size(), 7u);
  w->findChild<QAction*>("TypActual1")->trigger();
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].caption, "Error");
  EXPECT_NE(rec.boxes[0].text.find(services->TextOf("PatternCut")), std::string::npos) << rec.boxes[0].text;
  EXPECT_NE(rec.boxes[0].text.find(projectDir.File("FBTYP.ZVK") + "': it ends 17 bytes into its record 6 of 35 bytes."),
            std::string::npos)
      << rec.boxes[0].text;
  EXPECT_EQ(w->findChild<QStackedWidget*>("main_Notebook")->currentWidget()->objectName(), "Nothing");
  // The marks of a page that did not open change nothing.
  for (const char* a : {"SelectAll1", "ClearAll1", "Toggle1"}) w->findChild<QAction*>(a)->trigger();
  EXPECT_EQ(config.types.size(), 7u);
  w->State().Save();
  EXPECT_EQ(projectDir.Read("CR.TYP"), typ);
  w->close();
}

}  // namespace
