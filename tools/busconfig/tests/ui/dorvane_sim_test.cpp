// Dorvane's main window against the simulated controller over a pty, through the access
// library file: Compare shows the deviation dialog for a missing and an extra slave and the
// printout lists what was taken over; the address page moves a new slave to a free address; the
// online display follows the slaves' inputs and sets their outputs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <map>
#include <memory>

#include "busconfig/interface_ci.h"
#include "common_views.h"
#include "dorvane_views.h"
#include "plat/resources.h"
#include "plat/serial.h"
#include "platui/app.h"
#include "pdf_print.h"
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

void Shot(QWidget& w, const char* name) {
  QApplication::processEvents();
  QDir().mkpath(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name));
}

using bctest::Words;

// The controller on a pty with the slaves given on master module 1 (address:IO code:ID code),
// and the window on a project whose module 1 has I/O word 0 and, when given, that nominal table.
class DorvaneSim : public ::testing::Test {
 protected:
  void Start(const std::string& slaves, const asi::SlaveTable* nominal = nullptr, const std::string& language = "GB") {
    App();
    sim::Options o;
    o.pty = true;
    o.baud = 38400;
    o.tftpPort = 0;
    o.extensions = {{"asi.slaves1", slaves}};
    fixture = std::make_unique<simtest::SimFixture>(o);
    ASSERT_TRUE(fixture->started) << fixture->error;
    plat::SetComDeviceForTesting("COM1", fixture->controller->PtySlavePath());
    bus = sim::AsiBusOfForTesting(*fixture->controller);
    ASSERT_TRUE(bus);
    const std::string file = "Astxt_" + language + ".INP";
    programDir.Write(file, bctest::ReadFile(std::string(ZVK_TEST_SOURCE_DIR "/data/") + file));
    programDir.Write("ZVK.INI", "[PREFERENCES]\r\nLanguage=" + language + "\r\n");
    services = busconfig::Services::Start(programDir.Path(), busconfig::kDorvaneFlavour);
    ASSERT_TRUE(services);
    bcviews::UseLanguage(*services);
    asi::SelectionRecord sel;
    sel.ioWord[0] = 0;
    projectDir.Write("ASIXKJ.CFG", sel.Bytes());
    if (nominal != nullptr) projectDir.Write("ASIXKJ1.PRJ", nominal->Bytes());
    messages = std::make_unique<busconfig::Messages>(busconfig::Messages{rec, services->Texts()});
    project = std::make_unique<asi::Project>(projectDir.Path(), "", *messages);
    link = std::make_unique<busconfig::KobalinkLink>(
        std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", "COM1/38400/9000", *messages, [](std::chrono::milliseconds t) {
          QApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(t.count()));
        });
    master = std::make_unique<asi::Master>(*link, *project, *messages);
    w = std::make_unique<dorvane::MainWindow>(*project, *master, *services, rec,
                                              std::vector<std::string>{"1", "2", projectDir.Path() + "/demo", "4",
                                                                       "COM1/38400/9000"});
    w->show();
    ASSERT_TRUE(w->StartUp());
  }
  void TearDown() override {
    if (w) {
      rec.answers = {busconfig::kIdNo};  // a changed table is not saved
      w->close();
    }
    if (master) master->Shutdown();
    plat::SetComDeviceForTesting("COM1", "");
    plat::SetLanguage(plat::Language::English);
    platui::SetToolkitLanguage(plat::Language::English);
  }
  // The event loop runs until done says so, for at most 8 s.
  static bool Until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 8000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  std::unique_ptr<simtest::SimFixture> fixture;
  std::shared_ptr<sim::AsiBus> bus;
  bctest::ScratchDir programDir, projectDir;
  std::optional<busconfig::Services> services;
  bctest::Recorder rec;
  std::unique_ptr<busconfig::Messages> messages;
  std::unique_ptr<asi::Project> project;
  std::unique_ptr<busconfig::KobalinkLink> link;
  std::unique_ptr<asi::Master> master;
  std::unique_ptr<dorvane::MainWindow> w;
};

// The access library's login box that the start brings up speaks the language of Dorvane's
// settings: its caption, its labels and the state the login ends on.
class DorvaneLoginLanguage : public DorvaneSim, public ::testing::WithParamInterface<const char*> {};

TEST_P(DorvaneLoginLanguage, TheLoginBoxSpeaksTheLanguageOfTheSettings) {
  struct Expected {
    QString caption;
    QStringList labels;
    QString success;
  };
  const std::map<std::string, Expected> kExpected = {
      {"GB", {"ZVK Login to XKJ", {"&Target Controller:", "Kernel &Version:", "Loaded &Project:", "&State:"}, "Success"}},
      {"D", {"ZVK Login", {"S&teuerung:", "Kernel &Version:", "Aktives &Projekt:", "St&atus:"}, "Erfolg"}},
  };
  const Expected& want = kExpected.at(GetParam());
  App();
  // The box may come and go between two turns of a timer: it is seen as it shows.
  struct Watch : QObject {
    QString caption;
    QStringList labels, states;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* dlg = qobject_cast<QDialog*>(o);
      if (e->type() != QEvent::Show || dlg == nullptr || !caption.isEmpty()) return false;
      caption = dlg->windowTitle();
      for (auto* l : dlg->findChildren<QLabel*>()) labels << l->text();
      const auto edits = dlg->findChildren<QLineEdit*>();
      if (edits.size() == 4) {
        states << edits[3]->text();
        QObject::connect(edits[3], &QLineEdit::textChanged, this, [this](const QString& t) { states << t; });
      }
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  Start("3:8:2", nullptr, GetParam());
  if (HasFatalFailure()) return;
  // Going online logs in.
  w->findChild<QAction*>("OnlineDisplay1")->trigger();
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(w->State().Online()) << (rec.boxes.empty() ? "" : rec.boxes[0].text);
  w->findChild<QAction*>("StopOnline1")->trigger();
  EXPECT_EQ(watch.caption.toStdString(), want.caption.toStdString());
  EXPECT_EQ(watch.labels, want.labels);
  EXPECT_TRUE(watch.states.contains(want.success)) << watch.states.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, DorvaneLoginLanguage, ::testing::Values("GB", "D"));

TEST_F(DorvaneSim, CompareShowsTheDeviationsTakesThemOverAndPrintsThem) {
  asi::SlaveTable nominal;
  nominal.Set(3, 8, 2, 15);  // on the bus as configured
  nominal.Set(5, 1, 1, 15);  // missing on the bus; slave 9 is an extra one
  Start("3:8:2,9:0:A", &nominal);
  if (HasFatalFailure()) return;
  w->findChild<QAction*>("Configuration1")->trigger();
  ASSERT_EQ(w->State().ShownSlavesForTesting(), 2);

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
    Shot(*d, "dorvane_sim_deviations.png");
    Shot(*d, "asi-deviations.png");
    all->click();
  });
  look.start();
  QTimer::singleShot(10000, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();  // never hang
  });
  w->findChild<QAction*>("Compare1")->trigger();
  EXPECT_TRUE(dialogSeen);
  EXPECT_TRUE(rec.boxes.empty()) << (rec.boxes.empty() ? "" : rec.boxes[0].text);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "5|  1.04|1|1|O|I|I|I|");  // nominal, missing on the bus
  EXPECT_EQ(seen[1], "5|empty|||||||");
  EXPECT_EQ(seen[2], "Deviation 1 of 2");
  EXPECT_TRUE(project->nominal.Absent(5));
  EXPECT_EQ(project->nominal.io[9], 0);
  EXPECT_EQ(project->nominal.id[9], 0xA);
  EXPECT_TRUE(project->modified);
  auto* grid = w->findChild<QTableWidget*>("Config_StrGr");
  EXPECT_EQ(grid->item(asi::SlaveRow(9), 2)->text(), "A");
  EXPECT_EQ(grid->item(asi::SlaveRow(5), 2)->text(), "");

  // The printout of the table as it now stands: slaves 3 and 9, no 5.
  const std::string pdf = bctest::PrintToPdf("asi-printout", [&] { w->findChild<QAction*>("Print1")->trigger(); });
  ASSERT_FALSE(pdf.empty());
  const std::vector<std::string> lines = Words(bctest::Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null"));
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("AS-Interface configuration"));
  EXPECT_TRUE(has("Project: DEMO"));
  EXPECT_TRUE(has("Printed Friday, December 18, 2026, 15:05:26"));
  EXPECT_TRUE(has("Master module 1 0"));
  EXPECT_TRUE(has("Master module 2 -?-"));
  EXPECT_TRUE(has("03 0.12 2 8 O O O O F")) << bctest::Shell("pdftotext -layout '" + pdf + "' -");
  EXPECT_TRUE(has("09 2.04 A 0 I I I I F"));
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("05 ", 0) == 0; }));
  bctest::RenderFirstPage(pdf, "asi-printout");
}

// A new slave at address 0 dragged onto address 5, which the nominal table uses and the bus
// does not: the master moves it, and the bus is read again after the address timer.
TEST_F(DorvaneSim, TheAddressPageMovesANewSlaveThroughTheMaster) {
  asi::SlaveTable nominal;
  nominal.Set(3, 7, 1, 15);  // the bus has another slave there
  nominal.Set(5, 7, 1, 15);  // not on the bus
  Start("0:7:1,3:8:2", &nominal);
  if (HasFatalFailure()) return;
  w->findChild<QAction*>("SetAddress1")->trigger();
  auto* grid = w->findChild<QTableWidget*>("SetAdr_StrGr");
  ASSERT_TRUE(grid);
  ASSERT_EQ(w->findChild<QStackedWidget*>("main_Notebook")->currentWidget(), grid) << rec.boxes.size();
  EXPECT_EQ(w->windowTitle(), "Set slave addresses");
  const auto cell = [&](int address, int column) {
    return grid->item(asi::SlaveRow(address), asi::SlaveColumnBase(address) + column)->text();
  };
  EXPECT_EQ(cell(0, 0), "0");
  EXPECT_EQ(cell(0, 3), "7");
  EXPECT_EQ(cell(3, 1), "P ?");
  EXPECT_EQ(cell(3, 3), "8");
  EXPECT_EQ(cell(5, 1), "P");
  EXPECT_EQ(cell(5, 3), "");

  auto mouse = [&](QEvent::Type type, int address) {
    const int column = asi::SlaveColumnBase(address) + 1;
    const QPoint p = grid->visualItemRect(grid->item(asi::SlaveRow(address), column)).center();
    QMouseEvent e(type, QPointF(p), grid->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &e);
  };
  auto* panel = w->findChild<QLabel*>("Schlepp_Panel");
  // An empty address starts no drag; one with a detected slave refuses the drop.
  mouse(QEvent::MouseButtonPress, 7);
  EXPECT_FALSE(w->State().Dragging());
  mouse(QEvent::MouseButtonPress, 0);
  ASSERT_TRUE(w->State().Dragging());
  mouse(QEvent::MouseMove, 3);
  EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::ForbiddenCursor);
  mouse(QEvent::MouseButtonRelease, 3);
  EXPECT_FALSE(w->State().Dragging());
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    EXPECT_TRUE(bus->addressChanges.empty());
  }

  mouse(QEvent::MouseButtonPress, 0);
  mouse(QEvent::MouseMove, 5);
  EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::DragMoveCursor);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->text(), "0");
  Shot(*w, "asi-address-drag.png");
  mouse(QEvent::MouseButtonRelease, 5);
  EXPECT_FALSE(panel->isVisible());
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    EXPECT_EQ(bus->addressChanges, std::vector<std::string>{"00,05"});
    EXPECT_FALSE(bus->programMode);  // switched back
    EXPECT_TRUE(bus->modules[0].slaves[5].present);
  }
  // The grid follows only after the timer has read the bus again.
  EXPECT_EQ(cell(5, 3), "");
  EXPECT_TRUE(w->findChild<QTimer*>("Adr_Timer")->isActive());
  EXPECT_TRUE(Until([&] { return cell(5, 3) == "7"; }));
  EXPECT_EQ(cell(0, 3), "");
  EXPECT_EQ(cell(5, 1), "P");
  EXPECT_EQ(cell(5, 2), "1");
  EXPECT_TRUE(rec.boxes.empty()) << (rec.boxes.empty() ? "" : rec.boxes[0].text);
  Shot(*w, "asi-address.png");
}

TEST_F(DorvaneSim, OnlineDisplayFollowsTheSimulatedSlaves) {
  Start("5:7:1,6:8:2");  // BBBB and OOOO
  if (HasFatalFailure()) return;
  auto* grid = w->findChild<QTableWidget*>("Online_StrGr");
  ASSERT_TRUE(grid);
  auto cells = [&](int a) {
    QString t;
    for (int c = 1; c <= 8; ++c) t += grid->item(asi::SlaveRow(a), c)->text();
    return t;
  };
  // The display polls from the event loop: wait, bounded, until the row shows what is expected.
  auto waitFor = [&](const QString& expected, int a = 5) {
    Until([&] { return cells(a) == expected; });
    return cells(a);
  };
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->modules[0].slaves[5].inputs = 0x6;
  }
  w->findChild<QAction*>("OnlineDisplay1")->trigger();
  ASSERT_TRUE(w->State().Online()) << (rec.boxes.empty() ? "" : rec.boxes[0].text);
  EXPECT_EQ(waitFor("01100000"), "01100000");
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    bus->modules[0].slaves[5].inputs = 0x9;
  }
  EXPECT_EQ(waitFor("10010000"), "10010000");
  EXPECT_EQ(waitFor("xxxx0000", 6), "xxxx0000");
  emit grid->cellClicked(asi::SlaveRow(6), 1);  // selects slave 6
  EXPECT_EQ(w->State().OnlineSelected(), 6);
  w->findChild<QAction*>("Toggle41")->trigger();  // its output 4
  EXPECT_EQ(waitFor("xxxx1000", 6), "xxxx1000");
  {
    std::lock_guard<std::mutex> g(bus->mutex);
    EXPECT_EQ(bus->modules[0].slaves[6].outputs, 0x8);
  }
  Shot(*w, "dorvane_sim_online.png");
  w->findChild<QAction*>("StopOnline1")->trigger();
  EXPECT_FALSE(w->State().Online());
  ASSERT_FALSE(rec.boxes.empty());
  EXPECT_EQ(rec.boxes.back().text, services->TextOf("OutputsReset"));
}

}  // namespace
