// Valkorn's main window against the simulated controller over a pty, through the access library
// file and with the catalogue shipped beside the program: Compare shows the deviation dialog for
// a missing and an extra participant and takes them over; the participant editor then opens on
// the participant that came from the bus, and the printout lists the table as it now stands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "busconfig/interface_ci.h"
#include "plat/serial.h"
#include "platui/app.h"
#include "pdf_print.h"
#include "raw_client.h"
#include "recorder.h"
#include "valkorn_views.h"

namespace {

// QApplication keeps references to argc and argv for as long as it lives, so they are static
// instead of locals of this function.
QApplication& App() {
  static int argc = 1;
  static char name[] = "valkorn_sim_tests";
  static char* argv[] = {name, nullptr};
  return platui::EnsureApplication(argc, argv);
}

// Runs check on the modal dialog of that name once it shows; a dialog that never comes fails.
void WhenModal(const char* name, std::function<void(QDialog*)> check) {
  // The timer outlives this function, so it is on the heap without a parent, and each way out of
  // the slot deletes it.
  auto* timer = new QTimer();
  timer->setInterval(20);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (d != nullptr && d->objectName() == name) {
      // Stopped before check runs: check may process events, as Shot does, and another tick would
      // then enter it a second time.
      timer->stop();
      timer->deleteLater();
      check(d);
      return;
    }
    if (++*tries > 500) {  // about 10 s
      timer->stop();
      timer->deleteLater();
      // A different modal dialog is closed, so that the blocked caller returns and the test fails
      // instead of hanging.
      if (d != nullptr) d->reject();
      ADD_FAILURE() << "no dialog " << name;
    }
  });
  timer->start();
}

using bctest::Words;

void Shot(QWidget& w, const char* name) {
  QApplication::processEvents();
  QDir().mkpath(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
}

TEST(ValkornSim, CompareTakesTheBusOverAndTheEditorOpensOnIt) {
  App();
  sim::Options o;
  o.pty = true;
  o.baud = 38400;
  o.tftpPort = 0;
  // The bus holds participants 1 and 5. Code 33 is 0x21, whose bit 5 means the stored counts are
  // double the shown ones: 4 and 2 appear below as 02 and 01.
  o.extensions = {{"fb.participants", "1:1:2:1,5:33:4:2"}};
  simtest::SimFixture fixture(o);
  ASSERT_TRUE(fixture.started) << fixture.error;
  // The pty's path is known only once the controller runs, and the link below opens COM1 by name,
  // so the mapping belongs between the two.
  plat::SetComDeviceForTesting("COM1", fixture.controller->PtySlavePath());

  bctest::ScratchDir programDir, projectDir;
  programDir.Write("FBtxt_GB.INP", bctest::ReadFile(ZVK_TEST_SOURCE_DIR "/data/FBtxt_GB.INP"));
  auto services = busconfig::Services::Start(programDir.Path(), busconfig::kValkornFlavour);
  ASSERT_TRUE(services);
  bctest::Recorder rec;
  const busconfig::Messages messages{rec, services->Texts()};
  fieldbus::Configuration config(projectDir.Path(), messages, [] { return std::uint8_t{3}; });
  // While the link waits, Qt events are handled for at most the given time, so the windows keep
  // responding. The rate in the port string matches the controller's baud.
  busconfig::KobalinkLink link(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", "COM1/38400/9000", messages,
                               [](std::chrono::milliseconds t) {
                                 QApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(t.count()));
                               });
  fieldbus::OnlineReader reader(link, messages);
  valkorn::MainWindow w(config, reader, *services, rec,
                        {"1", "2", projectDir.Path() + "/demo", "4", "COM1/38400/9000"});
  w.State().patternPath = ZVK_TEST_SOURCE_DIR "/data/FBTYP.ZVK";
  w.show();
  // Start-up loads the project's own types, so types and participants are put in only after it.
  ASSERT_TRUE(w.StartUp());
  // A new project: its types from the catalogue, then a participant the bus does not have.
  w.findChild<QAction*>("TypActual1")->trigger();
  ASSERT_FALSE(config.types.empty());
  // Participant 1 equals the one on the bus and gives no deviation. Project {1, 9} against bus {1,
  // 5} leaves two: 5 is extra, 9 is missing.
  ASSERT_TRUE(config.WriteParticipant(1, 1, 2, 1, "inputs"));
  ASSERT_TRUE(config.WriteParticipant(9, 0x41, 1, 1, "drive"));
  w.findChild<QAction*>("Configuration2")->trigger();

  std::vector<std::string> seen;
  WhenModal("Tform_compare", [&](QDialog* d) {
    auto* g = d->findChild<QTableWidget*>("Abweichungen_StrGr");
    // Row 0 is the heading; rows 1 and 2 are the nominal and actual side of the deviation on show.
    // A cell without an item counts as empty text.
    for (int r = 1; r <= 2; ++r) {
      std::string row;
      for (int c = 0; c < 5; ++c) row += (g->item(r, c) ? g->item(r, c)->text().toStdString() : "") + "|";
      seen.push_back(row);
    }
    seen.push_back(d->findChild<QStatusBar*>("StatusBar")->currentMessage().toStdString());
    Shot(*d, "fieldbus-deviations.png");
    // Takes over both deviations, though only the first has been shown.
    d->findChild<QPushButton*>("tranferAll_Button")->click();
  });
  w.findChild<QAction*>("Compare1")->trigger();
  EXPECT_TRUE(rec.boxes.empty()) << (rec.boxes.empty() ? "" : rec.boxes[0].text);
  // Fewer entries mean the dialog never came, and the indexing below would run past the end.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "Nominal|05|(empty)|||");
  EXPECT_EQ(seen[1], "Actual|05|Compact module|02|01|");
  EXPECT_EQ(seen[2], "Deviation 1 of 2");
  EXPECT_EQ(config.Code(5), 33);
  // Code 0 marks a number with no participant, so 9 is gone.
  EXPECT_EQ(config.Code(9), 0);

  // The participant from the bus in the editor: its number, type and words.
  auto* grid = w.findChild<QTableWidget*>("Config_StrGr");
  // The heading plus participants 1 and 5, in order of number, which puts 5 in row 2.
  ASSERT_EQ(grid->rowCount(), 3);
  ASSERT_EQ(grid->item(2, 0)->text(), "05");
  std::vector<std::string> fields;
  WhenModal("Tform_Bearbeiten", [&](QDialog* d) {
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) fields.push_back(e->objectName().toStdString() + "=" + e->text().toStdString());
    if (auto* type = d->findChild<QComboBox*>()) fields.push_back("type=" + type->currentText().toStdString());
    Shot(*d, "fieldbus-participant.png");
    // Leaves the participant as it came from the bus, for the printout to list.
    d->reject();
  });
  emit grid->cellDoubleClicked(2, 1);
  ASSERT_FALSE(fields.empty());
  EXPECT_NE(std::find(fields.begin(), fields.end(), "type=Compact module"), fields.end());

  const std::string pdf = bctest::PrintToPdf("fieldbus-printout", [&] { w.findChild<QAction*>("Print1")->trigger(); });
  ASSERT_FALSE(pdf.empty());
  const std::string text = bctest::Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  const std::vector<std::string> lines = Words(text);
  // Whole lines are compared, so an expected row must name all its columns; participant 5 has no
  // comment and its row ends after the counts.
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("Fieldbus configurator")) << text;
  EXPECT_TRUE(has("Project: DEMO"));
  EXPECT_TRUE(has("Printed Friday, December 18, 2026, 15:05:26"));
  EXPECT_TRUE(has("01 Digital I/O module 02 01 inputs")) << text;
  EXPECT_TRUE(has("05 Compact module 02 01")) << text;
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("09 ", 0) == 0; }));
  EXPECT_TRUE(has("Page 1"));
  bctest::RenderFirstPage(pdf, "fieldbus-printout");
  // The table taken over was not saved, so closing asks; the answer has to be waiting before
  // close.
  rec.answers = {busconfig::kIdNo};
  w.close();
  // The link lets go of the port before COM1 is mapped anew, and later tests in this process do
  // not inherit this controller's pty.
  link.Release();
  plat::SetComDeviceForTesting("COM1", "");
}

}  // namespace
