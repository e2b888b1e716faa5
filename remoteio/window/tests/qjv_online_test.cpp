// The remote-I/O configuration window online against the simulated terminal, through the
// command router: Online and Editor, the title's online mark, the trace window, close online.
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyle>
#include <QPushButton>
#include <QToolBar>
#include <QTimer>

#include "fixture.h"
#include "side_by_side.h"
#include "wsframe/ids.h"
#include "online_sim.h"
#include "plat/ini.h"
#include "plat/serial.h"
#include "platui/widgets.h"
#include "remoteioui/frame.h"
#include "remoteioui/konf_view.h"
#include "riowindow/qjv_document.h"
#include "riowindow/qjv_frame.h"
#include "remoteioui/commands.h"
#include "remoteioui/edit_list.h"
#include "remoteioui/online_view.h"
#include "remoteioui/property_sheet.h"
#include "remoteioui/trace_window.h"
#include "sim/rio_terminal.h"
#include "timer/delta_timer.h"

namespace wstest {
namespace {

class QjvOnlineTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    Begin(false);
  }
  // The controller over UDP, or on a pty as the project's serial port; with extension options
  // its terminal is the one they fill (as zvksim's --ext does), else a bus node alone.
  void Begin(bool pty, const std::map<std::string, std::string>& extensions = {}) {
    sim::Options o;
    o.pace = false;
    o.extensions = extensions;
    if (pty) {
      o.pty = true;
      o.udpAddress.clear();
      o.tftpPort = 0;
    }
    sim_ = std::make_unique<onlinetest::Sim>(pty ? 232 : 231, o);
    ASSERT_TRUE(sim_->started) << sim_->error;
    terminal = sim::rio::TerminalOfForTesting(*sim_->controller);
    ASSERT_TRUE(terminal);
    if (extensions.empty()) {
      std::lock_guard<std::mutex> lock(terminal->mutex);
      sim::rio::Module node;
      node.code = 208, node.terminalId = 2, node.type = "BN-208", node.description = "Bus node";
      node.inputs = 1, node.inputWidth = 8, node.inputKind = 4;
      node.iw = 128;
      node.diag = {128, 5, 0, 0};
      node.Fit();
      terminal->modules = {node};
    }
    std::filesystem::create_directories(prog_ + "/QJV");
    std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/QJV/QJV_GB.INI", prog_ + "/QJV/QJV_GB.INI");
    // The access library is looked for in the program folder.
    std::filesystem::create_symlink(std::string(ZVK_PROGRAM_DIR) + "/Kobalink.so", prog_ + "/Kobalink.so");
    ASSERT_TRUE(Start());
    MakeProject("Rio", "Remote", "QXWX");
    file = ProjectFile("Rio");
    plat::WriteProfileString(file, "QXWX_IO", "IO_1", "10,8,1,0,0,3,-1,\"in\"");
    if (pty) {
      plat::SetComDeviceForTesting("COM7", sim_->controller->PtySlavePath());
      connection = "COM7 9600";
      plat::WriteProfileString(file, "PREFERENCES", "CI_METHOD", "0");
      plat::WriteProfileString(file, "PREFERENCES", "COM_CI_PORT", "COM7");
      plat::WriteProfileString(file, "PREFERENCES", "COM_CI_BAUDRATE", "9600");
    } else {
      connection = sim_->Connection();
      plat::WriteProfileString(file, "PREFERENCES", "CI_METHOD", "1");
      plat::WriteProfileString(file, "PREFERENCES", "IP_CI_ADDRESS", connection.substr(6));
    }
    ASSERT_TRUE(app_->OpenProject("Rio"));
    ASSERT_EQ(app_->Settings().GetCIConnection(), connection);
    doc = dynamic_cast<ws::CQJVDoc*>(app_->OpenDocumentFile("IOConfig"));
    ASSERT_NE(doc, nullptr);
    Pump();
  }
  void TearDown() override {
    rioui::SetDialogHook({});
    rioui::CQJVTraceDlg::CloseInstance();
    WorkspaceTest::TearDown();
    sim_.reset();
    plat::SetComDeviceForTesting("COM7", "");
  }
  std::string Title() const { return doc->Frame()->windowTitle().toStdString(); }

  std::string file, connection;
  std::shared_ptr<sim::rio::Terminal> terminal;
  ws::CQJVDoc* doc = nullptr;
  std::unique_ptr<onlinetest::Sim> sim_;
};

TEST_F(QjvOnlineTest, OnlineAndEditorThroughTheMenu) {
  auto* frame = dynamic_cast<ws::CQJVChildFrame*>(doc->Frame());
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kOnline).enabled);
  EXPECT_FALSE(app_->Router().Query(ws::CQJVDoc::kTrace).enabled);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kEditor).checked);
  // Tool bar 141, its buttons following the commands' states.
  QToolBar* bar = frame->ToolBar();
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> buttons;
  for (QAction* a : bar->actions()) buttons.push_back(a->isSeparator() ? "|" : a->text().toStdString());
  EXPECT_EQ(buttons, (std::vector<std::string>{"Refresh", "|", "System Settings", "Diagnosis-Trace", "|",
                                               "Actual-Nominal-Comparison"}));
  app_->Frame()->Actions().Update();
  EXPECT_FALSE(bar->actions()[3]->isEnabled());
  EXPECT_TRUE(bar->actions()[5]->isEnabled());

  // Unsaved changes: the save question; Cancel keeps it offline.
  doc->Model().GetModule(1)->comment = "changed";
  doc->Model().SetModified(true);
  boxes_.answers = {plat::IDCANCEL};
  app_->Router().Execute(ws::cmd::kOnline);
  EXPECT_FALSE(doc->Model().IsOnline());
  EXPECT_EQ(boxes_.texts.back(), "Save changes to QJV Configuration?");

  boxes_.answers = {plat::IDNO};
  app_->Router().Execute(ws::cmd::kOnline);
  ASSERT_TRUE(doc->Model().IsOnline());
  EXPECT_NE(dynamic_cast<rioui::CQJVOnlineView*>(doc->View()), nullptr);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kOnline).checked);
  const std::string mark = " - [ONLINE " + sim_->Connection() + "]";
  EXPECT_EQ(Title(), "QJV Configuration" + mark);
  frame->UpdateTitle();
  EXPECT_EQ(Title(), "QJV Configuration" + mark);  // added once
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kRefresh).enabled);
  EXPECT_TRUE(bar->actions()[0]->isEnabled());  // Refresh reads the terminal again
  EXPECT_TRUE(bar->actions()[3]->isEnabled());
  EXPECT_FALSE(bar->actions()[5]->isEnabled());  // the comparison is offline only
  frame->resize(700, 480);
  Pump();
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(frame->grab().save(QString(ZVK_ARTIFACT_DIR) + "/qjv-window-online.png"));
  ASSERT_NE(doc->Model().GetModule(0), nullptr);
  EXPECT_EQ(doc->Model().GetModule(1), nullptr);  // the terminal's configuration, not the file's

  // Enter on a row of the online view: the module's sheet, read from the terminal.
  auto* online = dynamic_cast<rioui::CQJVOnlineView*>(doc->View());
  online->setCurrentItem(online->topLevelItem(0));
  int sheets = 0;
  bool traceButton = false;
  rioui::SetDialogHook([&](QDialog& d) {
    if (auto* sheet = dynamic_cast<rioui::CQJVPropertySheet*>(&d)) {
      ++sheets;
      EXPECT_GT(sheet->PageCount(), 0);
      // The sheet reads the terminal in a progress window of its own while it opens: close it
      // only once it is the window the user works in.
      // Its Trace button (the terminal's System Status page) ends it and opens the trace window.
      auto* timer = new QTimer(sheet);
      QObject::connect(timer, &QTimer::timeout, sheet, [sheet, &traceButton] {
        if (QApplication::activeModalWidget() != sheet) return;
        auto* trace = platui::Control<QPushButton>(sheet, 1012);
        traceButton = trace && trace->isEnabled();
        if (traceButton) trace->click();
        else sheet->reject();
      });
      timer->start(10);
    }
  });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(online, &enter);
  rioui::SetDialogHook({});
  EXPECT_EQ(sheets, 1);
  EXPECT_TRUE(traceButton);
  EXPECT_NE(rioui::CQJVTraceDlg::Instance(), nullptr);

  // Diagnosis-Trace opens the one trace window.
  ASSERT_TRUE(app_->Router().Query(ws::CQJVDoc::kTrace).enabled);
  app_->Router().Execute(ws::CQJVDoc::kTrace);
  EXPECT_NE(rioui::CQJVTraceDlg::Instance(), nullptr);

  app_->Router().Execute(ws::cmd::kEditor);
  EXPECT_FALSE(doc->Model().IsOnline());
  EXPECT_EQ(rioui::CQJVTraceDlg::Instance(), nullptr);
  EXPECT_EQ(Title(), "QJV Configuration");
  ASSERT_NE(doc->Model().GetModule(1), nullptr);
  EXPECT_EQ(doc->Model().GetModule(1)->comment, "in");  // read again from the file
}

// The context menus show the mode as the main menu does: a radio mark on Editor offline and on
// Online online. Online is the mode, not a switch: chosen while online it stays there, and Editor
// leaves it.
TEST_F(QjvOnlineTest, TheContextMenusMarkTheMode) {
  auto* view = doc->Frame()->findChild<rioui::CQJVFrameView*>();
  ASSERT_NE(view, nullptr);
  const auto marks = [&] {
    std::unique_ptr<QMenu> menu(view->NewContextMenu(view));
    std::string m;
    for (QAction* a : menu->actions())
      if (a->text() == "Editor" || a->text() == "Online" || a->text() == "Catalog")
        m += a->text().toStdString() + (a->isChecked() ? "*" : "") + (a->actionGroup() ? "(radio) " : " ");
    return m;
  };
  EXPECT_EQ(marks(), "Editor*(radio) Online(radio) Catalog* ");
  app_->Router().Execute(ws::cmd::kOnline);
  ASSERT_TRUE(doc->Model().IsOnline());
  EXPECT_EQ(marks(), "Editor(radio) Online*(radio) ");
  // The online list's own menu, as a right click opens it.
  auto* online = dynamic_cast<rioui::CQJVOnlineView*>(doc->View());
  ASSERT_NE(online, nullptr);
  std::string listMarks = "no menu";
  QTimer::singleShot(50, [&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return;
    listMarks.clear();
    for (QAction* a : m->actions())
      if (a->text() == "Editor" || a->text() == "Online")
        listMarks += a->text().toStdString() + (a->isChecked() ? "* " : " ");
    m->close();
  });
  const QPoint at = online->visualItemRect(online->topLevelItem(0)).center();
  QContextMenuEvent right(QContextMenuEvent::Mouse, at, online->viewport()->mapToGlobal(at));
  QApplication::sendEvent(online->viewport(), &right);
  EXPECT_EQ(listMarks, "Editor Online* ");
  const auto choose = [&](const char* text) {
    std::unique_ptr<QMenu> menu(view->NewContextMenu(view));
    for (QAction* a : menu->actions())
      if (a->text() == text) a->trigger();
  };
  choose("Online");
  EXPECT_TRUE(doc->Model().IsOnline());
  choose("Editor");
  EXPECT_FALSE(doc->Model().IsOnline());
  EXPECT_EQ(marks(), "Editor*(radio) Online(radio) Catalog* ");
}

TEST_F(QjvOnlineTest, ClosingOnlineLeavesTheTerminalWithoutAskingToSave) {
  // Online > IO Configuration opens the configuration online.
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kOnlineIoConfig).enabled);
  app_->Router().Execute(ws::cmd::kOnlineIoConfig);
  ASSERT_TRUE(doc->Model().IsOnline());
  const std::size_t asked = boxes_.texts.size();
  doc->Frame()->close();
  Pump();
  EXPECT_EQ(boxes_.texts.size(), asked);
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_1", ""), "10,8,1,0,0,3,-1,\"in\"");
}

// The controller on the project's serial port (a pty) with a terminal of four modules: Online
// reads them, the Force Mode page of the output module writes its table, and Save takes the
// terminal's configuration as the nominal one into the project file.
class QjvOnlinePtyTest : public QjvOnlineTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    Begin(true, {{"rio.modules", "208,10,20,130"}, {"rio.diag", "2:1:200"}});
  }
};

TEST_F(QjvOnlinePtyTest, UploadAndDownloadOfModulesOverTheSerialLine) {
  app_->Router().Execute(ws::cmd::kOnline);
  ASSERT_TRUE(doc->Model().IsOnline()) << boxes_.texts.size();
  EXPECT_EQ(Title(), "QJV Configuration - [ONLINE COM7 9600]");
  auto* online = dynamic_cast<rioui::CQJVOnlineView*>(doc->View());
  ASSERT_NE(online, nullptr);
  const int codes[] = {208, 10, 20, 130};
  for (int s = 0; s < 4; ++s) {
    ASSERT_NE(doc->Model().GetModule(s), nullptr) << s;
    EXPECT_EQ(doc->Model().GetModule(s)->code, codes[s]) << s;
  }
  EXPECT_EQ(doc->Model().GetModule(4), nullptr);
  EXPECT_EQ(doc->Model().GetModule(2)->Output(1)->diagnosis, 200);
  QStringList row2;
  for (int c = 0; c < online->columnCount(); ++c) row2 << online->topLevelItem(2)->text(c);
  EXPECT_TRUE(row2.join("|").contains("Module missing")) << row2.join("|").toStdString();
  doc->Frame()->resize(760, 420);
  Pump();
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(doc->Frame()->grab().save(QString(ZVK_ARTIFACT_DIR) + "/qjv-window-online-pty.png"));

  // The output module's sheet from the online list: its Force Mode page forces O3.
  online->setCurrentItem(online->topLevelItem(2));
  bool forced = false;
  rioui::SetDialogHook([&](QDialog& d) {
    auto* sheet = dynamic_cast<rioui::CQJVPropertySheet*>(&d);
    if (!sheet) return;
    auto* timer = new QTimer(sheet);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QObject::connect(timer, &QTimer::timeout, sheet, [sheet, timer, end, &forced] {
      const bool late = std::chrono::steady_clock::now() > end;
      if (!late && QApplication::activeModalWidget() != sheet) return;  // a page still reads
      timer->stop();
      int force = -1;
      for (int i = 0; i < sheet->PageCount(); ++i)
        if (sheet->Page(i)->Title() == "Force Mode") force = i;
      if (late || force < 0 || !sheet->SetActivePage(force)) {
        ADD_FAILURE() << "no Force Mode page";
        sheet->reject();
        return;
      }
      // Switching the page reads the terminal again; the click waits for that.
      QTimer::singleShot(0, sheet, [sheet, &forced] {
        PumpUntil([sheet] { return QApplication::activeModalWidget() == sheet; });
        auto* list = platui::Control<rioui::CEditListCtrl>(sheet->ActivePage(), 2018);
        auto* mode = platui::Control<QCheckBox>(sheet->ActivePage(), 1001);
        int row = -1;
        for (int r = 0; list && r < list->topLevelItemCount(); ++r)
          if (list->topLevelItem(r)->text(0) == "O3") row = r;
        if (row < 0 || !mode) {
          ADD_FAILURE() << "no row O3 or no mode box";
          sheet->reject();
          return;
        }
        const QPoint at = list->StateImageRect(row).center();
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
          QMouseEvent e(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
          QApplication::sendEvent(list->viewport(), &e);
        }
        mode->click();
        forced = true;
        platui::Control<QPushButton>(sheet, rioui::CQJVPropertySheet::kIdOk)->click();
      });
    });
    timer->start(20);
  });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(online, &enter);
  rioui::SetDialogHook({});
  EXPECT_TRUE(forced);
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    ASSERT_GE(terminal->modules.size(), 3u);
    EXPECT_TRUE(terminal->modules[2].out[3].forced);
    EXPECT_FALSE(terminal->modules[2].out[2].forced);
    EXPECT_EQ(terminal->forceMode, 1);
  }

  // Save while online: the terminal's configuration as the nominal one, asked first.
  boxes_.answers = {plat::IDYES};
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_EQ(boxes_.texts.back(), "Do you want to save the actual configuration as nominal configuration?");
  for (int s = 0; s < 4; ++s) {
    const std::string line = plat::GetProfileString(file, "QXWX_IO", "IO_" + std::to_string(s), "");
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(codes[s])) << s << ": " << line;
  }
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_4", "none"), "none");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file).parent_path() / "QXWQJV.BIN"));

  app_->Router().Execute(ws::cmd::kEditor);
  ASSERT_FALSE(doc->Model().IsOnline());
  ASSERT_NE(doc->Model().GetModule(3), nullptr);
  EXPECT_EQ(doc->Model().GetModule(3)->code, 130);  // the file now holds the terminal's modules
}

// Every column of a list shows its heading and the texts of all its rows whole, and never narrower than it starts (chars: character widths of the list's font, plus 1 each).
void ExpectWholeColumns(const QTreeWidget& list, const std::vector<int>& chars, const std::string& what) {
  const QFontMetrics fm(list.font()), hm(list.header()->font());
  const QStyle* style = list.style();
  // The margins the style draws an item's text and a heading with.
  const int text = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
  const int heading = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list.header());
  const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
  const int c1 = fm.averageCharWidth() + 1;
  for (int c = 0; c < list.columnCount(); ++c) {
    const int width = list.header()->sectionSize(c);
    const QString head = list.headerItem()->text(c);
    EXPECT_GE(width, hm.horizontalAdvance(head) + 2 * heading) << what << ": " << head.toStdString();
    if (c < static_cast<int>(chars.size())) {
      EXPECT_GE(width, chars[static_cast<std::size_t>(c)] * c1) << what << c;
    }
    for (int r = 0; r < list.topLevelItemCount(); ++r) {
      const QTreeWidgetItem* item = list.topLevelItem(r);
      const int need = fm.horizontalAdvance(item->text(c)) + 2 * text + (item->icon(c).isNull() ? 0 : icon + text);
      EXPECT_GE(width, need) << what << ": " << head.toStdString() << " " << item->text(c).toStdString();
    }
  }
}
// All the columns lie inside the list: no scrolling to them.
void ExpectColumnsInside(const QTreeWidget& list, const std::string& what) {
  EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0) << what;
  const int last = list.columnCount() - 1;
  EXPECT_LE(list.header()->sectionViewportPosition(last) + list.header()->sectionSize(last), list.viewport()->width())
      << what;
}

// The window as it opens in the workspace, offline and online against a terminal of four
// modules with a missing one: both lists show every column whole, in a window that stays inside
// the workspace, keeps a width the user gave it and never goes below its panes' sizes.
class QjvWindowSizeTest : public QjvOnlineTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    Begin(false, {{"rio.modules", "208,10,20,130"}, {"rio.diag", "2:1:200"}});
    // Opened again in a workspace on the screen, with the terminal's modules as the nominal ones.
    doc->Frame()->close();
    Pump();
    // The catalogue's pictures beside its texts.
    for (const auto& e : std::filesystem::directory_iterator(std::string(ZVK_PROGRAM_DIR) + "/QJV"))
      std::filesystem::copy(e.path(), prog_ + "/QJV", std::filesystem::copy_options::skip_existing);
    app_->Frame()->resize(1000, 700);
    app_->Frame()->show();
    plat::WriteProfileString(file, "QXWX_IO", "IO_1", "10,8,1,0,0,3,-1,\"inputs of the left door\"");
    plat::WriteProfileString(file, "QXWX_IO", "IO_2", "20,0,0,8,1,-1,3,\"\"");
    plat::WriteProfileString(file, "QXWX_IO", "IO_3", "130,4,16,0,0,4,-1,\"\"");
    Open();
  }
  void Open() {
    doc = dynamic_cast<ws::CQJVDoc*>(app_->OpenDocumentFile("IOConfig"));
    ASSERT_NE(doc, nullptr);
    frame = dynamic_cast<ws::CQJVChildFrame*>(doc->Frame());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return frame->isVisible() && frame->FrameView()->width() > 0; }));
    Pump();
  }
  // The window inside the workspace, its picture at least 400 by 180 and its list 100 high.
  void ExpectPanes(const std::string& what) {
    QWidget* area = app_->Frame()->Mdi()->viewport();
    EXPECT_TRUE(area->rect().contains(frame->geometry())) << what;
    rioui::CQJVFrameView* view = frame->FrameView();
    EXPECT_GE(view->width(), std::min(400, area->width())) << what;
    ASSERT_EQ(view->sizes().size(), 2) << what;
    EXPECT_GE(view->sizes()[0], 180) << what;
    EXPECT_GE(view->sizes()[1], 100) << what;
  }
  QImage Grab() const { return frame->grab().toImage(); }

  ws::CQJVChildFrame* frame = nullptr;
};

TEST_F(QjvWindowSizeTest, BothListsShowEveryColumnWhole) {
  rioui::CQJVKonfView* konf = frame->FrameView()->KonfViewForTesting();
  ASSERT_NE(konf, nullptr);
  EXPECT_EQ(konf->topLevelItem(0)->text(1).toStdString(), "BN-208 - Bus node (I:1x8, O:1x8)");
  EXPECT_EQ(konf->topLevelItem(1)->text(4).toStdString(), "inputs of the left door");
  ExpectWholeColumns(*konf, {7, 32, 8, 8}, "offline");
  ExpectColumnsInside(*konf, "offline");
  ExpectPanes("offline");
  const QImage offline = Grab();

  app_->Router().Execute(ws::cmd::kOnline);
  ASSERT_TRUE(doc->Model().IsOnline());
  auto* online = dynamic_cast<rioui::CQJVOnlineView*>(doc->View());
  ASSERT_NE(online, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return online->topLevelItem(2)->text(4).contains("Module missing"); }));
  Pump();
  EXPECT_EQ(online->topLevelItem(0)->text(1).toStdString(), "BN-208 - Bus node (I:1x8, O:1x8)");
  ExpectWholeColumns(*online, {9, 30, 8, 8, 30}, "online");
  ExpectColumnsInside(*online, "online");
  ExpectPanes("online");
  const QImage onlineImage = Grab();
  const QImage both = SideBySide(offline, onlineImage);
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(both.save(QString(ZVK_ARTIFACT_DIR) + "/qjv-config-window.png"));

  // A width the user gives the window stays while the texts do not grow.
  frame->resize(450, frame->height());
  Pump();
  frame->FrameView()->UpdateViews();
  Pump();
  EXPECT_EQ(frame->width(), 450);
  app_->Router().Execute(ws::cmd::kEditor);
  ASSERT_FALSE(doc->Model().IsOnline());
  EXPECT_EQ(frame->width(), 450);
  ExpectPanes("offline again");
}

TEST_F(QjvWindowSizeTest, ANarrowWorkspaceHoldsTheWindow) {
  doc->Frame()->close();
  Pump();
  app_->Frame()->resize(520, 600);
  Pump();
  Open();
  QWidget* area = app_->Frame()->Mdi()->viewport();
  EXPECT_EQ(frame->width(), area->width());
  ExpectPanes("narrow");
  // The columns keep their whole texts, the comment too; the list scrolls to them.
  const rioui::CQJVKonfView* konf = frame->FrameView()->KonfViewForTesting();
  ExpectWholeColumns(*konf, {7, 32, 8, 8}, "narrow");
  EXPECT_GT(konf->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace wstest
