// Dorvane's main window against the simulated controller over a pty, through the access
// library file: Compare shows the deviation dialog for a missing and an extra slave, and the
// online display follows the slaves' inputs and sets their outputs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "busconfig/interface_ci.h"
#include "dorvane_views.h"
#include "plat/serial.h"
#include "platui/app.h"
#include "raw_client.h"
#include "recorder.h"
#include "sim/asi_bus.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "dorvane_sim_tests";
  static char* argv[] = {name, nullptr};
  return platui::EnsureApplication(argc, argv);
}

TEST(DorvaneSim, CompareShowsTheDeviationsAndTakesThemOver) {
  App();
  sim::Options o;
  o.pty = true;
  o.baud = 38400;
  o.tftpPort = 0;
  o.extensions = {{"asi.slaves1", "3:8:2,9:0:A"}};
  simtest::SimFixture fixture(o);
  ASSERT_TRUE(fixture.started) << fixture.error;
  plat::SetComDevice("COM1", fixture.controller->PtySlavePath());

  bctest::ScratchDir programDir, projectDir;
  std::FILE* f = std::fopen(ZVK_TEST_SOURCE_DIR "/data/Astxt_GB.INP", "rb");
  std::string text;
  char buf[4096];
  for (std::size_t n; f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  if (f != nullptr) std::fclose(f);
  programDir.Write("Astxt_GB.INP", text);
  auto services = busconfig::Services::Start(programDir.Path(), busconfig::kDorvaneFlavour);
  ASSERT_TRUE(services);
  asi::SelectionRecord sel;
  sel.ioWord[0] = 0;
  projectDir.Write("ASIXKJ.CFG", sel.Bytes());
  asi::SlaveTable nominal;
  nominal.Set(3, 8, 2, 15);  // on the bus as configured
  nominal.Set(5, 1, 1, 15);  // missing on the bus; slave 9 is an extra one
  projectDir.Write("ASIXKJ1.PRJ", nominal.Bytes());

  bctest::Recorder rec;
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  busconfig::KobalinkLink link(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", "COM1/38400/9000", messages,
                               [](std::chrono::milliseconds t) {
                                 QApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(t.count()));
                               });
  asi::Master master(link, project, messages);
  dorvane::MainWindow w(project, master, *services, rec, {"1", "2", projectDir.Path() + "/demo", "4", "COM1/38400/9000"});
  w.show();
  ASSERT_TRUE(w.StartUp());
  w.findChild<QAction*>("Configuration1")->trigger();
  ASSERT_EQ(w.State().ShownSlaves(), 2);

  std::vector<QString> seen;
  bool dialogSeen = false;
  // The dialog runs modally: look at it from inside its loop, then take everything over. The
  // bus is read first, so the dialog comes up when it comes; the check repeats until then.
  QTimer look;
  look.setInterval(50);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Only the deviation dialog, once its rows are filled; any other box waits.
    auto* grid = d != nullptr ? d->findChild<QTableWidget*>("Abweichungen_StrGr") : nullptr;
    if (grid == nullptr || dialogSeen || grid->rowCount() < 4) return;
    std::vector<QString> rows;
    for (int r = 2; r < 4; ++r) {
      QString row;
      for (int c = 1; c < 9; ++c) {
        if (grid->item(r, c) == nullptr) return;
        row += grid->item(r, c)->text() + "|";
      }
      rows.push_back(row);
    }
    auto* status = d->findChild<QStatusBar*>("StatusBar");
    auto* all = d->findChild<QPushButton*>("tranferAll_Button");
    if (status == nullptr || all == nullptr) return;
    dialogSeen = true;
    look.stop();
    seen = rows;
    seen.push_back(status->currentMessage());
    QDir().mkpath(ZVK_ARTIFACT_DIR);
    d->grab().save(QString(ZVK_ARTIFACT_DIR) + "/dorvane_sim_deviations.png");
    d->grab().save(QString(ZVK_ARTIFACT_DIR) + "/asi-deviations.png");
    all->click();
  });
  look.start();
  QTimer::singleShot(10000, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();  // never hang
  });
  w.findChild<QAction*>("Compare1")->trigger();
  EXPECT_TRUE(dialogSeen);
  EXPECT_TRUE(rec.boxes.empty()) << (rec.boxes.empty() ? "" : rec.boxes[0].text);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "5|  1.04|1|1|O|I|I|I|");  // nominal, missing on the bus
  EXPECT_EQ(seen[1], "5|empty|||||||");
  EXPECT_EQ(seen[2], "Deviation 1 of 2");
  EXPECT_TRUE(project.nominal.Absent(5));
  EXPECT_EQ(project.nominal.io[9], 0);
  EXPECT_EQ(project.nominal.id[9], 0xA);
  EXPECT_TRUE(project.modified);
  auto* grid = w.findChild<QTableWidget*>("Config_StrGr");
  EXPECT_EQ(grid->item(asi::SlaveRow(9), 2)->text(), "A");
  EXPECT_EQ(grid->item(asi::SlaveRow(5), 2)->text(), "");
  master.Shutdown();
  plat::SetComDevice("COM1", "");
}

TEST(DorvaneSim, OnlineDisplayFollowsTheSimulatedSlaves) {
  App();
  sim::Options o;
  o.pty = true;
  o.baud = 38400;
  o.tftpPort = 0;
  o.extensions = {{"asi.slaves1", "5:7:1,6:8:2"}};  // BBBB and OOOO
  simtest::SimFixture fixture(o);
  ASSERT_TRUE(fixture.started) << fixture.error;
  plat::SetComDevice("COM1", fixture.controller->PtySlavePath());
  auto bus = sim::AsiBusOf(*fixture.controller);
  ASSERT_TRUE(bus);

  bctest::ScratchDir programDir, projectDir;
  std::FILE* f = std::fopen(ZVK_TEST_SOURCE_DIR "/data/Astxt_GB.INP", "rb");
  std::string text;
  char buf[4096];
  for (std::size_t n; f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  if (f != nullptr) std::fclose(f);
  programDir.Write("Astxt_GB.INP", text);
  auto services = busconfig::Services::Start(programDir.Path(), busconfig::kDorvaneFlavour);
  ASSERT_TRUE(services);
  asi::SelectionRecord sel;
  sel.ioWord[0] = 0;
  projectDir.Write("ASIXKJ.CFG", sel.Bytes());
  bctest::Recorder rec;
  const busconfig::Messages messages{rec, services->Texts()};
  asi::Project project(projectDir.Path(), "", messages);
  busconfig::KobalinkLink link(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", "COM1/38400/9000", messages,
                               [](std::chrono::milliseconds t) {
                                 QApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(t.count()));
                               });
  asi::Master master(link, project, messages);
  dorvane::MainWindow w(project, master, *services, rec, {"1", "2", projectDir.Path() + "/demo", "4", "COM1/38400/9000"});
  w.show();
  ASSERT_TRUE(w.StartUp());
  auto* grid = w.findChild<QTableWidget*>("Online_StrGr");
  ASSERT_TRUE(grid);
  auto cells = [&](int a) {
    QString t;
    for (int c = 1; c <= 8; ++c) t += grid->item(asi::SlaveRow(a), c)->text();
    return t;
  };
  // The display polls from the event loop: wait, bounded, until the row shows what is expected.
  auto waitFor = [&](const QString& expected, int a = 5) {
    QElapsedTimer t;
    t.start();
    while (cells(a) != expected && t.elapsed() < 8000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return cells(a);
  };
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->modules[0].slaves[5].inputs = 0x6;
  }
  w.findChild<QAction*>("OnlineDisplay1")->trigger();
  ASSERT_TRUE(w.State().Online()) << (rec.boxes.empty() ? "" : rec.boxes[0].text);
  EXPECT_EQ(waitFor("01100000"), "01100000");
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->modules[0].slaves[5].inputs = 0x9;
  }
  EXPECT_EQ(waitFor("10010000"), "10010000");
  EXPECT_EQ(waitFor("xxxx0000", 6), "xxxx0000");
  emit grid->cellClicked(asi::SlaveRow(6), 1);  // selects slave 6
  EXPECT_EQ(w.State().OnlineSelected(), 6);
  w.findChild<QAction*>("Toggle41")->trigger();  // its output 4
  EXPECT_EQ(waitFor("xxxx1000", 6), "xxxx1000");
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    EXPECT_EQ(bus->modules[0].slaves[6].outputs, 0x8);
  }
  QDir().mkpath(ZVK_ARTIFACT_DIR);
  w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/dorvane_sim_online.png");
  w.findChild<QAction*>("StopOnline1")->trigger();
  EXPECT_FALSE(w.State().Online());
  ASSERT_FALSE(rec.boxes.empty());
  EXPECT_EQ(rec.boxes.back().text, services->TextOf("OutputsReset"));
  master.Shutdown();
  plat::SetComDevice("COM1", "");
}

}  // namespace
