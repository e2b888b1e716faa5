// The file transfer window on screen against the simulated controller, driven by control id; a
// screenshot goes to the build's artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QHeaderView>
#include <QPushButton>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <functional>

#include "filewindow/window.h"
#include "filewindowui/views.h"
#include "online_sim.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "platui/app.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platui::Control;

namespace {

// Each test gets its own message box handler, owner window and PC folder. The boxes are collected
// in boxes, so a test can check both the wording of a question and that no error came up unasked.
class FileWindowView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt's application object keeps references to argc and argv for its whole life, so these are
    // static and outlive this function.
    static int argc = 1;
    static char name[] = "filewindow_ui_tests";
    static char* argv[] = {name, nullptr};
    platui::EnsureApplication(argc, argv);
  }
  void SetUp() override {
    // The handler stands in for a modal box, which would block the test for good. It answers Yes
    // to every question, so a deletion that asks first goes ahead.
    plat::SetMessageBoxHandler([this](std::string_view text, std::string_view, unsigned) {
      boxes.emplace_back(text);
      return plat::IDYES;
    });
    owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
    pc = simtest::TempFolder("zvk-filewindow-ui");
  }
  void TearDown() override {
    // The context and the dialog handler capture locals of the test body by reference, such as the
    // simulator. Those are gone by the time this runs, so both are cleared before the rest is
    // taken down.
    filewindowui::SetContext({});
    platui::SetFileDialogHandlerForTesting({});
    plat::DestroyWindowTarget(owner);
    plat::SetMessageBoxHandler({});
    // The overload with an error code keeps a file that cannot be removed from throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(pc, ec);
  }
  // Runs Qt's events and the plat message queue in turn on the test's own thread until the
  // condition holds; merely sleeping would stop the window from working. The last call of done()
  // counts a condition that became true in the final round before the limit.
  static bool Until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      plat::PumpPending();
    }
    return done();
  }
  std::vector<std::string> boxes;
  plat::HWND owner = 0;
  fs::path pc;
};

// A QXW2 whose TFTP answers come from a port of their own, as tftpd-hpa's do.
sim::Options Controller() {
  sim::Options o;
  o.identity.platform = "QXW2";
  o.tftpFromNewPort = true;
  return o;
}

// Takes the first column in row order, so a comparison with a list checks the sorting as well as
// the contents.
QStringList Names(QTreeWidget* t) {
  QStringList n;
  for (int i = 0; i < t->topLevelItemCount(); ++i) n << t->topLevelItem(i)->text(0);
  return n;
}

TEST_F(FileWindowView, BrowsesTheControllerByControlIdAndMovesFiles) {
  onlinetest::Sim s(162, Controller());
  ASSERT_TRUE(s.started) << s.error;
  // Six bytes here and 1234 in the next file: the panes and the size column below are checked
  // against these lengths, so a changed text changes the expected sums.
  onlinetest::Write(s.Drive("C/DATA/MEASURE.CSV"), "1;2;3\n");
  onlinetest::Write(s.Drive("C/DATA/LOG.TXT"), std::string(1234, 'l'));
  fs::create_directories(s.Drive("C/DATA/ARCHIVE"));
  // The view reaches the simulator through this lambda, which holds s by reference. The simulator
  // is declared before the view and so is destroyed after it.
  filewindowui::SetContext({owner, [&] { return s.Connection(); }});

  filewindowui::CFileTransferView w;
  w.show();
  auto* folders = Control<QComboBox>(&w, filewindowui::kIdFolders);
  auto* items = Control<QTreeWidget>(&w, filewindowui::kIdItems);
  auto* total = Control<QLabel>(&w, filewindowui::kIdTotalPane);
  ASSERT_TRUE(folders && items && total);
  // An idle model alone would not show that the first listing has arrived, so the wait also asks
  // for a filled folder box.
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && folders->count() > 0; }));
  EXPECT_EQ(folders->currentText(), "B:\\");
  EXPECT_FALSE(Control<QToolButton>(&w, filewindowui::kIdParent)->isEnabled()) << "at a drive root";
  // The bar's buttons are pictures with tips.
  for (int id : {filewindowui::kIdParent, filewindowui::kIdNew, filewindowui::kIdDownload, filewindowui::kIdUpload,
                 filewindowui::kIdDelete, filewindowui::kIdStop, filewindowui::kIdRefresh, filewindowui::kIdList,
                 filewindowui::kIdDetails}) {
    auto* b = Control<QToolButton>(&w, id);
    ASSERT_NE(b, nullptr) << id;
    EXPECT_FALSE(b->icon().isNull()) << id;
    EXPECT_FALSE(b->toolTip().isEmpty()) << id;
  }

  const int data = folders->findText("C:\\");
  ASSERT_GE(data, 0);
  folders->setCurrentIndex(data);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it to act as the user.
  emit folders->activated(data);
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && folders->currentText() == "C:\\"; }));
  // Goes through the model instead of the folder box; the wait that follows shows that the box
  // takes over a change it did not start.
  w.Model().ChangeDir("C:\\DATA");
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && folders->currentText() == "C:\\DATA"; }));
  EXPECT_EQ(Names(items), (QStringList{"ARCHIVE", "LOG.TXT", "MEASURE.CSV"}));
  EXPECT_EQ(items->topLevelItem(1)->text(1), "1234");
  EXPECT_TRUE(items->topLevelItem(0)->text(1).isEmpty()) << "a folder shows no size";
  // A search from position 0 that must return 0 is a test of the beginning only; what follows the
  // last comma is left open. The folder counts as the third file but adds no bytes: 6 + 1234 =
  // 1240.
  EXPECT_EQ(total->text().toStdString().rfind("Total  3 file(s), 1240 byte(s), ", 0), 0u) << total->text().toStdString();
  EXPECT_FALSE(Control<QToolButton>(&w, filewindowui::kIdUpload)->isEnabled()) << "nothing selected";

  // The size header twice: descending, folders last.
  emit items->header()->sectionClicked(1);
  emit items->header()->sectionClicked(1);
  // LOG.TXT with 1234 bytes now stands before MEASURE.CSV with 6. The upload below picks row 0 and
  // relies on this order.
  EXPECT_EQ(Names(items), (QStringList{"LOG.TXT", "MEASURE.CSV", "ARCHIVE"}));

  // Upload: the selected file through the save dialog.
  items->topLevelItem(0)->setSelected(true);
  EXPECT_EQ(Control<QLabel>(&w, filewindowui::kIdSelectedPane)->text(), "Selected  1 file(s), 1234 byte(s)");
  // One handler serves both directions: a save request gets log.txt, the target of the upload, and
  // an open request gets new.ini, the source of the download. asked holds just the latest request,
  // so it is checked before the download makes another.
  platui::FileDialogRequest asked;
  platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest& r, std::string& path) {
    asked = r;
    path = (pc / (r.kind == platui::FileDialogRequest::kSave ? "log.txt" : "new.ini")).string();
    return true;
  });
  auto* upload = Control<QToolButton>(&w, filewindowui::kIdUpload);
  ASSERT_TRUE(upload->isEnabled());
  upload->click();
  ASSERT_TRUE(Until([&] { return w.Model().Idle(); }));
  EXPECT_EQ(asked.kind, platui::FileDialogRequest::kSave);
  // An upload runs from the controller to the PC, so the result is looked for in the PC folder;
  // the download below is checked on the simulated drive instead.
  EXPECT_EQ(onlinetest::Read(pc / "log.txt"), std::string(1234, 'l'));

  // Download: the open dialog's file into the shown folder; the list follows.
  onlinetest::Write(pc / "new.ini", "[A]\n");
  Control<QToolButton>(&w, filewindowui::kIdDownload)->click();
  // The transfer being over is not enough, as the list has to show the new entry too. The PC's
  // new.ini is expected in capitals, as the controller names it.
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && Names(items).contains("NEW.INI"); }))
      << Names(items).join(",").toStdString() << " / " << onlinetest::Joined(boxes);
  EXPECT_EQ(onlinetest::Read(s.Drive("C/DATA/NEW.INI")), "[A]\n");
  // The message after an expectation is evaluated only when it fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(boxes.empty()) << boxes.front();

  // A new folder, as the end of its label edit hands it over.
  w.Model().NewFolder("Plots");
  // The name is given in mixed case and comes back from the controller in capitals.
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && Names(items).contains("PLOTS"); }));
  EXPECT_TRUE(fs::is_directory(s.Drive("C/DATA/PLOTS")));

  // Delete, asked and answered Yes.
  for (int i = 0; i < items->topLevelItemCount(); ++i)
    items->topLevelItem(i)->setSelected(items->topLevelItem(i)->text(0) == "MEASURE.CSV");
  // The loop above also deselects every other row, so exactly one file is deleted and exactly one
  // question is expected.
  Control<QToolButton>(&w, filewindowui::kIdDelete)->click();
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && !Names(items).contains("MEASURE.CSV"); }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'C:\\DATA\\MEASURE.CSV'\n\nDo you really want to delete the file?");
  EXPECT_FALSE(fs::exists(s.Drive("C/DATA/MEASURE.CSV")));

  EXPECT_TRUE(Control<QToolButton>(&w, filewindowui::kIdParent)->isEnabled());
  EXPECT_FALSE(Control<QToolButton>(&w, filewindowui::kIdStop)->isEnabled()) << "idle";
  // Edit > Select All selects every entry in the model too.
  platui::CmdUI all;
  // The command is asked for its state first and then carried out, both by its id, without a menu
  // on screen.
  all.id = filewindowui::kCmdSelectAll;
  ASSERT_TRUE(w.OnUpdateCommand(all));
  EXPECT_TRUE(all.enabled);
  ASSERT_TRUE(w.OnCommand(filewindowui::kCmdSelectAll));
  EXPECT_EQ(w.Model().Selection().size(), w.Model().Items().size());
  // LOG.TXT has 1234 bytes and NEW.INI has 4, which makes 1238. The folders ARCHIVE and PLOTS are
  // counted as entries but add nothing to the sum.
  EXPECT_EQ(Control<QLabel>(&w, filewindowui::kIdSelectedPane)->text().toStdString(),
            "Selected  " + std::to_string(w.Model().Items().size()) + " file(s), 1238 byte(s)");
  for (int i = 0; i < items->topLevelItemCount(); ++i)
    items->topLevelItem(i)->setSelected(items->topLevelItem(i)->text(0) == "LOG.TXT");
  w.resize(620, 300);
  // Saving a picture does not create its folder, so the folder has to exist first.
  fs::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/file-transfer.png"));
}

// The list's menu from the mouse, the Menu key and Shift+F10: the buttons' commands, enabled as
// the buttons are; Upload File takes the selection.
TEST_F(FileWindowView, TheListsMenuOpensFromMouseAndKeyboard) {
  onlinetest::Sim s(170, Controller());
  ASSERT_TRUE(s.started) << s.error;
  onlinetest::Write(s.Drive("B/NOTE.TXT"), "note");
  filewindowui::SetContext({owner, [&] { return s.Connection(); }});
  filewindowui::CFileTransferView w;
  w.show();
  auto* items = Control<QTreeWidget>(&w, filewindowui::kIdItems);
  ASSERT_NE(items, nullptr);
  // The note lies in the root of B:, the folder the view shows first, so no change of folder is
  // needed.
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && Names(items).contains("NOTE.TXT"); }));
  // value(0) gives a null pointer when nothing was found, so the next line fails the test cleanly
  // instead of reading past an empty list.
  QTreeWidgetItem* note = items->findItems("NOTE.TXT", Qt::MatchExactly).value(0);
  ASSERT_NE(note, nullptr);
  items->setCurrentItem(note);
  note->setSelected(true);
  // Counts the save dialogs and numbers their files: the first road writes note1.txt, the second
  // note2.txt. A file left by an earlier road therefore cannot pass for the result of a later one.
  int saves = 0;
  platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest& r, std::string& path) {
    saves += r.kind == platui::FileDialogRequest::kSave;
    path = (pc / ("note" + std::to_string(saves) + ".txt")).string();
    return true;
  });
  // The rectangle is in the viewport's coordinates, hence the mapping through the viewport below.
  // It is a copy, so the roads do not need the item itself once the list has been filled anew.
  const QRect cell = items->visualItemRect(note);
  const struct {
    const char* road;
    std::function<void()> ask;
  } roads[] = {
      {"right click",
       [&] {
         QContextMenuEvent e(QContextMenuEvent::Mouse, cell.center(), items->viewport()->mapToGlobal(cell.center()));
         QApplication::sendEvent(items->viewport(), &e);
       }},
      {"Menu key",
       [&] {
         QContextMenuEvent e(QContextMenuEvent::Keyboard, cell.center(), items->viewport()->mapToGlobal(cell.center()));
         QApplication::sendEvent(items, &e);
       }},
      {"Shift+F10",
       [&] {
         items->setFocus();
         // This is sent as a plain key press and not as a context menu event, so the menu has to
         // come from the handling of the key.
         QKeyEvent e(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
         QApplication::sendEvent(items, &e);
       }},
  };
  for (const auto& r : roads) {
    const int before = saves;
    QStringList offered, disabled;
    // Queued before the menu is asked for: a menu that runs its own event loop returns only when
    // it closes, and the timer has to fire inside that loop.
    QTimer::singleShot(0, &w, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // Without a menu nothing is recorded or chosen, and the wait below fails with the name of
      // the road.
      if (!menu) return;
      for (QAction* a : menu->actions()) {
        offered << a->text();
        if (!a->isEnabled()) disabled << a->text();
        if (a->text() == "Upload File") menu->setActiveAction(a);
      }
      // Return triggers the action made active above, as it would for a user. A menu that is still
      // open afterwards is closed, so that it cannot hold up the next road.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
      if (menu->isVisible()) menu->close();
    });
    r.ask();
    // A higher count shows that the command got as far as the save dialog, and the idle model that
    // the file is complete before it is read.
    ASSERT_TRUE(Until([&] { return saves > before && w.Model().Idle(); }, 10s)) << r.road;
    EXPECT_EQ(offered, (QStringList{"Download File", "Upload File", "Delete File", "Refresh", "Stop Transfer"})) << r.road;
    EXPECT_EQ(disabled, QStringList{"Stop Transfer"}) << r.road << ": nothing runs";
    EXPECT_EQ(onlinetest::Read(pc / ("note" + std::to_string(saves) + ".txt")), "note") << r.road;
  }
}

// A PC folder dropped from the desktop onto the drive that holds the project's start file: the
// folder transfer makes a controller folder of its name; the start file of the drive stays.
TEST_F(FileWindowView, ADroppedFolderBecomesANewControllerFolder) {
  onlinetest::Sim s(164, Controller());
  ASSERT_TRUE(s.started) << s.error;
  // Both start files have the same name and differ in content. Had the folder's contents gone into
  // the root of the drive, this one would read "kit" afterwards.
  onlinetest::Write(s.Drive("B/STARTUP.BAT"), "project");
  onlinetest::Write(pc / "kit/STARTUP.BAT", "kit");
  onlinetest::Write(pc / "kit/doc/readme.txt", "r");
  filewindowui::SetContext({owner, [&] { return s.Connection(); }});
  filewindowui::CFileTransferView w;
  w.resize(620, 300);
  w.show();
  auto* folders = Control<QComboBox>(&w, filewindowui::kIdFolders);
  auto* items = Control<QTreeWidget>(&w, filewindowui::kIdItems);
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && folders->count() > 0; }));
  ASSERT_EQ(folders->currentText(), "B:\\");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((pc / "kit").string()))});
  const QPointF at(items->geometry().center());
  // The events are sent straight to the window, so the drop would arrive even after a refused
  // enter. That is why acceptance is checked separately.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  // The folder transfer's dialog runs modally inside the drop and ends by itself.
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
  ASSERT_TRUE(Until([&] { return w.Model().Idle() && Names(items).contains("KIT"); }))
      << Names(items).join(",").toStdString() << " / " << onlinetest::Joined(boxes);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(onlinetest::Read(s.Drive("B/STARTUP.BAT")), "project");
  EXPECT_EQ(onlinetest::Read(s.Drive("B/KIT/STARTUP.BAT")), "kit");
  EXPECT_EQ(onlinetest::Read(s.Drive("B/KIT/DOC/README.TXT")), "r");
  for (int i = 0; i < items->topLevelItemCount(); ++i)
    items->topLevelItem(i)->setSelected(items->topLevelItem(i)->text(0) == "KIT");
  fs::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w.grab().save(QString(ZVK_ARTIFACT_DIR) + "/file-transfer-drop.png"));
}

TEST_F(FileWindowView, TheFolderTransferDialogEndsWithOkAfterItsRun) {
  onlinetest::Sim s(163, Controller());
  ASSERT_TRUE(s.started) << s.error;
  filewindowui::SetContext({owner, [&] { return s.Connection(); }});
  // The long name comes out as MEASUREM.TXT: eight characters of the first part, the middle part
  // dropped, and the extension after the last dot. A name without an extension stays without one.
  onlinetest::Write(pc / "tree/Measurement.data.txt", "m");
  onlinetest::Write(pc / "tree/sub/readme", "r");
  filewindowui::CFileTransferDlg d(s.Connection(), (pc / "tree").string(), "C:\\Into", true, false);
  // exec() returns only when the dialog closes, and nothing here clicks a button, so the dialog
  // has to end by itself after the last file.
  EXPECT_EQ(d.exec(), QDialog::Accepted) << d.status->text().toStdString();
  EXPECT_EQ(onlinetest::Read(s.Drive("C/INTO/MEASUREM.TXT")), "m");
  EXPECT_EQ(onlinetest::Read(s.Drive("C/INTO/SUB/README")), "r");
  // Only files are counted, so the folder sub is not part of the total.
  EXPECT_EQ(d.counter->text(), "File 2 / 2");

  // A missing PC folder: the status says so and Cancel ends the dialog.
  filewindowui::CFileTransferDlg missing(s.Connection(), (pc / "none").string(), "C:\\Into", true, false);
  // Set before exec(), which blocks: the click comes from within the dialog's own event loop,
  // after a delay that leaves time for the status to appear. With the dialog as its context, the
  // timer lapses if the dialog is destroyed first.
  QTimer::singleShot(300, &missing, [&] { missing.cancel->click(); });
  EXPECT_EQ(missing.exec(), QDialog::Rejected);
  EXPECT_EQ(missing.status->text(), "Local directory not found");
}

}  // namespace
