// The remote-I/O configuration window of a project: its document on the project file and the
// configuration's commands through the command router.
#include <QDialog>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenuBar>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "fixture.h"
#include "read_only_folder.h"
#include "wsframe/ids.h"
#include "plat/ini.h"
#include "core/print.h"
#include "core/services.h"
#include "platui/printer.h"
#include "platui/widgets.h"
#include "riowindow/qjv_document.h"
#include "remoteioui/commands.h"
#include "remoteioui/frame.h"
#include "remoteioui/graph_view.h"
#include "riowindow/qjv_frame.h"
#include "remoteioui/konf_view.h"
#include "remoteioui/property_sheet.h"

namespace wstest {
namespace {

class QjvDocumentTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    std::filesystem::create_directories(prog_ + "/QJV");
    std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/QJV/QJV_GB.INI", prog_ + "/QJV/QJV_GB.INI");
    // The project made by the started program, from its catalogue.
    ASSERT_TRUE(Start());
    MakeProject("Rio", "Remote", "QXWX");
    file = ProjectFile("Rio");
    // The bus node and a digital input module at fixed words.
    plat::WriteProfileString(file, "QXWX_IO", "IO_1", "10,8,1,0,0,3,-1,\"in\"");
    ASSERT_TRUE(app_->OpenProject("Rio"));
    doc = dynamic_cast<ws::CQJVDoc*>(app_->OpenDocumentFile("IOConfig"));
    ASSERT_NE(doc, nullptr);
  }
  void TearDown() override {
    rioui::SetDialogHook({});
    WorkspaceTest::TearDown();
  }
  bool Enabled(unsigned id) { return app_->Router().Query(id).enabled; }

  std::string file;
  ws::CQJVDoc* doc = nullptr;
};

// The window's commands go to the pane that had the focus last: the picture, or the list below.
TEST_F(QjvDocumentTest, EditCommandsGoToThePictureWhenItHasTheFocus) {
  auto* frame = dynamic_cast<ws::CQJVChildFrame*>(doc->Frame());
  ASSERT_NE(frame, nullptr);
  rioui::CQJVGraphView* graph = frame->FrameView()->GraphForTesting();
  auto* list = frame->FrameView()->KonfViewForTesting();
  ASSERT_TRUE(graph && list);
  list->SelectSlot(5);
  graph->SelectSlot(1);
  graph->setFocus();
  EXPECT_EQ(doc->View(), graph);
  ASSERT_TRUE(platui::SetClipboardText("before"));
  EXPECT_TRUE(Enabled(rioui::CQJVKonfView::kCopy));
  app_->Router().Execute(rioui::CQJVKonfView::kCopy);
  std::string text;
  ASSERT_TRUE(platui::GetClipboardText(text));
  EXPECT_EQ(text, rio::ClipboardText(*doc->Model().GetModule(1)));
  // Cut in the picture, Paste in the list's slot.
  app_->Router().Execute(rioui::CQJVKonfView::kCut);
  EXPECT_EQ(doc->Model().GetModule(1), nullptr);
  list->setFocus();
  EXPECT_EQ(doc->View(), list);
  EXPECT_FALSE(Enabled(rioui::CQJVKonfView::kCopy));  // the list's slot 5 is empty
  app_->Router().Execute(rioui::CQJVKonfView::kPaste);
  ASSERT_NE(doc->Model().GetModule(5), nullptr);
  EXPECT_EQ(doc->Model().GetModule(5)->comment, "in");
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(QjvDocumentTest, OpensTheProjectFilesSection) {
  EXPECT_EQ(doc->Path(), file);
  EXPECT_EQ(doc->Title(), "QJV Configuration");
  const rio::CQJVModule* node = doc->Model().GetModule(0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->code, 208);
  EXPECT_EQ(node->iwStart, 128);  // the default start of its code
  ASSERT_NE(doc->Model().GetModule(1), nullptr);
  EXPECT_EQ(doc->Model().GetModule(1)->comment, "in");
  EXPECT_FALSE(doc->IsModified());
  // The same window again is the same document.
  EXPECT_EQ(app_->OpenDocumentFile("QJVConfig"), doc);
}

TEST_F(QjvDocumentTest, SystemSettingsAndPropertiesOpenTheSheets) {
  EXPECT_TRUE(Enabled(rioui::kSystemSettingsCommand));
  auto* view = dynamic_cast<rioui::CQJVKonfView*>(doc->View());
  ASSERT_NE(view, nullptr);
  view->SelectSlot(5);  // empty
  EXPECT_FALSE(Enabled(rioui::kPropertiesCommand));
  view->SelectSlot(1);
  EXPECT_TRUE(Enabled(rioui::kPropertiesCommand));
  std::vector<QString> captions;
  rioui::SetDialogHook([&](QDialog& d) {
    captions.push_back(d.windowTitle());
    QTimer::singleShot(0, &d, [&d] { d.reject(); });
  });
  app_->Router().Execute(rioui::kSystemSettingsCommand);
  app_->Router().Execute(rioui::kPropertiesCommand);
  // Enter in the list is the command Properties.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  // Enter in the picture opens the sheet of the picture's slot, whatever the list selects.
  auto* frame = dynamic_cast<ws::CQJVChildFrame*>(doc->Frame());
  ASSERT_NE(frame, nullptr);
  rioui::CQJVGraphView* graph = frame->FrameView()->GraphForTesting();
  view->SelectSlot(1);
  graph->SelectSlot(0);
  QApplication::sendEvent(graph, &enter);
  EXPECT_EQ(captions, (std::vector<QString>{"QJV System Settings", "Module #1", "Module #1", "Module #0"}));
}

TEST_F(QjvDocumentTest, CommandsOfflineFollowTheirRules) {
  struct Case {
    unsigned id;
    bool enabled;
  };
  const Case offline[] = {{ws::cmd::kClear, true},         {ws::CQJVDoc::kDefaultSettings, true},
                          {ws::CQJVDoc::kCheck, true},     {ws::CQJVDoc::kCompare, true},
                          {ws::cmd::kOnlineRefresh, false}, {ws::cmd::kRefresh, false},
                          {ws::cmd::kSave, false},         {ws::cmd::kSaveAs, false}};
  for (const Case& c : offline) EXPECT_EQ(Enabled(c.id), c.enabled) << c.id;
  doc->Model().SetOnline(true);
  const Case online[] = {{ws::cmd::kClear, false}, {ws::CQJVDoc::kCheck, false}, {ws::CQJVDoc::kCompare, false},
                         {ws::cmd::kRefresh, true}, {ws::cmd::kSave, true}};
  for (const Case& c : online) EXPECT_EQ(Enabled(c.id), c.enabled) << c.id;
}

TEST_F(QjvDocumentTest, CheckClearAndSave) {
  ASSERT_TRUE(app_->Router().Execute(ws::CQJVDoc::kCheck));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "The configuration is ok.");

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kClear));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->Model().GetModule(0), nullptr);
  EXPECT_TRUE(Enabled(ws::cmd::kSave));
  // The empty configuration breaks a rule: Cancel writes nothing.
  boxes_.answers = {plat::IDCANCEL};
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_EQ(boxes_.texts.back(), "The configuration is empty.");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_1", ""), "10,8,1,0,0,3,-1,\"in\"");
  EXPECT_TRUE(doc->IsModified());
  boxes_.answers = {plat::IDOK};
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_1", "gone"), "gone");
  EXPECT_EQ(std::filesystem::file_size(projects_ + "/Rio/QXWQJV.BIN"), 1137u);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(QjvDocumentTest, DefaultSettingsThroughTheCommand) {
  rio::CQJVModule* in = doc->Model().GetModule(1);
  in->params[0] = 0x55;
  rioui::SetDialogHook([](QDialog& d) {
    QTimer::singleShot(0, &d, [&d] { platui::Control<QPushButton>(&d, 1)->click(); });
  });
  ASSERT_TRUE(app_->Router().Execute(ws::CQJVDoc::kDefaultSettings));
  ASSERT_NE(doc->Model().GetModule(1), nullptr);
  EXPECT_EQ(doc->Model().GetModule(1)->params[0], 0x01);  // the catalogue's default
  EXPECT_EQ(doc->Model().GetModule(1)->iwStart, 0);       // allocated anew
  EXPECT_TRUE(doc->IsModified());
  // Closing asks to save; No leaves the file as it was.
  boxes_.answers = {plat::IDNO};
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_EQ(boxes_.texts.back(), "Save changes to QJV Configuration?");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_1", ""), "10,8,1,0,0,3,-1,\"in\"");
}

// A save the files do not take names the file and the system's reason; the configuration stays
// modified and closing asks again. A read-only project folder keeps both files byte for byte; an
// image that cannot be replaced is named itself.
TEST_F(QjvDocumentTest, ASaveTheFilesDoNotTakeIsSaidAndTheChangeStays) {
  const std::string folder = projects_ + "/Rio", image = folder + "/QXWQJV.BIN";
  auto failed = [](const std::string& f, int err) {
    return "'" + f + "'\n\nThe file could not be written: " + std::strerror(err) + ".\nIt is left as it was.\nNone of the files of this save was changed.";
  };
  for (const bool readOnlyFolder : {true, false}) {
    SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "the image is a folder");
    doc->Model().GetModule(1)->comment = readOnlyFolder ? "first" : "second";
    doc->Model().SetModified(true);
    const std::string zq4 = ReadFile(file), bin = ReadFile(image);
    std::optional<zvktest::ReadOnlyFolder> ro;
    std::string box;
    if (readOnlyFolder) {
      ro.emplace(folder);
      if (!ro->Ok()) continue;  // root outside a mount namespace of its own: no folder refuses writes
      box = failed(file, ro->Err());
    } else {
      std::filesystem::remove(image);
      std::filesystem::create_directory(image);
      box = failed(image, EISDIR);
    }
    boxes_.texts.clear();
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
    EXPECT_EQ(boxes_.texts, std::vector<std::string>{box});
    EXPECT_TRUE(doc->IsModified());
    boxes_.texts.clear();
    boxes_.answers = {plat::IDYES};
    EXPECT_FALSE(doc->SaveModified()) << "a save that failed again keeps the window";
    EXPECT_EQ(boxes_.texts, (std::vector<std::string>{"Save changes to QJV Configuration?", box}));
    EXPECT_TRUE(doc->IsModified());
    if (readOnlyFolder) {
      ro.reset();
      EXPECT_EQ(ReadFile(file), zq4);
      EXPECT_EQ(ReadFile(image), bin);
    } else {
      std::filesystem::remove(image);
    }
  }
  boxes_.answers = {plat::IDYES};
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(std::filesystem::is_regular_file(image));
  EXPECT_NE(plat::GetProfileString(file, "QXWX_IO", "IO_1").find("second"), std::string::npos);
}

// After a restart the floating bar comes back where it was: not at the screen's corner over the
// main menu.
TEST_F(QjvDocumentTest, TheCatalogueBarComesBackWhereItWasAfterARestart) {
  const auto bar = [&] {
    return dynamic_cast<rioui::CQJVCatalogBar*>(
        app_->Frame()->findChild<QDockWidget*>(QString::number(rioui::CQJVCatalogBar::kBarId)));
  };
  ASSERT_NE(bar(), nullptr);
  Pump();
  ASSERT_TRUE(bar()->isVisible());
  ASSERT_TRUE(bar()->isFloating());
  // Moved by the user to a place of its own over the document windows.
  const QRect client(app_->Frame()->findChild<QMdiArea*>()->mapToGlobal(QPoint(0, 0)),
                     app_->Frame()->findChild<QMdiArea*>()->size());
  const QPoint place = client.topLeft() + QPoint(40, 30);
  bar()->move(place);
  Pump();
  const QPoint before = bar()->frameGeometry().topLeft();
  EXPECT_EQ(before, place);
  for (int start = 1; start <= 2; ++start) {
    Stop();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Rio"));
    doc = dynamic_cast<ws::CQJVDoc*>(app_->OpenDocumentFile("IOConfig"));
    ASSERT_NE(doc, nullptr);
    Pump();
    ASSERT_NE(bar(), nullptr);
    ASSERT_TRUE(bar()->isVisible()) << "start " << start;
    ASSERT_TRUE(bar()->isFloating()) << "start " << start;
    EXPECT_EQ(bar()->frameGeometry().topLeft(), before) << "start " << start;
    auto* menu = app_->Frame()->findChild<QMenuBar*>();
    EXPECT_FALSE(bar()->frameGeometry().intersects(QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size())));
  }
  // A place on no screen is not taken: the bar goes over the document windows' area.
  Stop();
  const std::string section = "DockBarState-SCBar-" + std::to_string(rioui::CQJVCatalogBar::kBarId);
  ASSERT_EQ(plat::GetProfileString(ini_, section, "floatX", ""), std::to_string(before.x()));
  plat::WriteProfileString(ini_, section, "floatX", "100000");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Rio"));
  ASSERT_NE(app_->OpenDocumentFile("IOConfig"), nullptr);
  Pump();
  auto* mdi = app_->Frame()->findChild<QMdiArea*>();
  const QRect area(mdi->mapToGlobal(QPoint(0, 0)), mdi->size());
  EXPECT_TRUE(area.contains(bar()->geometry().topLeft())) << bar()->geometry().x() << "," << bar()->geometry().y();
}

// What reaches the window system, in order: the windows put on the screen (exposed) and the bars
// shown.
class ShowOrder : public QObject {
 public:
  ShowOrder() { qApp->installEventFilter(this); }
  ~ShowOrder() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Expose && static_cast<QWindow*>(o)->isExposed()) exposed.emplace(o, ++count);
    if (e->type() == QEvent::Show && qobject_cast<QDockWidget*>(o)) shown[o] = ++count;
    return false;
  }
  std::map<QObject*, int> exposed, shown;  // the first expose, the last show
  int count = 0;
};

// A restart with the configuration open: its catalogue bar shows while the project's windows come
// back, before the main window is on the screen, and a window manager then keeps it below the main
// window or unmapped. Each floating bar shown before the frame is put on the screen again after it.
TEST_F(QjvDocumentTest, ABarShownBeforeTheMainWindowIsShownAgainOnceTheMainWindowIsOnTheScreen) {
  const auto bar = [&] { return app_->Frame()->findChild<QDockWidget*>(QString::number(rioui::CQJVCatalogBar::kBarId)); };
  Pump();
  ASSERT_TRUE(bar()->isVisible());
  Stop();
  ShowOrder order;
  ASSERT_TRUE(Start());
  ASSERT_EQ(app_->Documents(ws::kTplQjv).size(), 1u) << "the start brings the configuration back";
  ASSERT_TRUE(PumpUntil([&] { return app_->Frame()->windowHandle() && order.exposed.count(app_->Frame()->windowHandle()); }));
  const int frameOnScreen = order.exposed[app_->Frame()->windowHandle()];
  ASSERT_TRUE(PumpUntil([&] { return order.shown[bar()] > frameOnScreen; })) << "the catalogue, shown at " << order.shown[bar()] << ", before the main window at " << frameOnScreen;
  EXPECT_TRUE(bar()->isVisible());
  EXPECT_TRUE(bar()->isFloating());
  for (QDockWidget* d : app_->Frame()->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
    if (d->isVisible() && d->isFloating()) {
      EXPECT_GT(order.shown[d], frameOnScreen) << d->windowTitle().toStdString();
    }
  }
}

// The catalogue bar across a restart: one the user hid with Escape in its tree stays hidden, its
// check mark off, and one click shows it; one that another window hid only for the time being
// comes back with the configuration.
TEST_F(QjvDocumentTest, TheCatalogueBarKeepsTheUsersChoiceOverARestart) {
  const auto bar = [&] {
    return dynamic_cast<rioui::CQJVCatalogBar*>(
        app_->Frame()->findChild<QDockWidget*>(QString::number(rioui::CQJVCatalogBar::kBarId)));
  };
  const auto checked = [&] { return app_->Router().Query(rioui::kCatalogCommand).checked; };
  const auto restart = [&] {
    Stop();
    ASSERT_TRUE(Start());
    // The start opens the project again with its windows: it is closed first, as Project > Open does.
    if (core::IsProjectOpen()) {
      ASSERT_TRUE(app_->CloseProject());
    }
    ASSERT_TRUE(app_->OpenProject("Rio"));
    ASSERT_NE(app_->OpenDocumentFile("IOConfig"), nullptr);
    Pump();
  };
  Pump();
  ASSERT_TRUE(bar()->isVisible());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(bar()->Tree(), &escape);
  Pump();
  EXPECT_FALSE(bar()->isVisible());
  EXPECT_FALSE(checked());
  for (int start = 1; start <= 2; ++start) {
    restart();
    EXPECT_FALSE(bar()->isVisible()) << "start " << start;
    EXPECT_FALSE(checked()) << "start " << start;
  }
  app_->Router().Execute(rioui::kCatalogCommand);
  Pump();
  EXPECT_TRUE(bar()->isVisible()) << "one click shows it";
  EXPECT_TRUE(checked());

  // Another window active at the exit: the configuration had hidden the bar for now.
  ASSERT_NE(app_->OpenDocumentFile("AllocList"), nullptr);
  Pump();
  ASSERT_FALSE(bar()->isVisible());
  restart();
  EXPECT_TRUE(bar()->isVisible());
  EXPECT_TRUE(checked());
}

TEST_F(QjvDocumentTest, TheListAndTheCatalogueBarInTheWindow) {
  auto* view = dynamic_cast<rioui::CQJVKonfView*>(doc->View());
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->topLevelItemCount(), 48);
  EXPECT_EQ(view->topLevelItem(1)->text(4), "in");
  auto* bar = dynamic_cast<rioui::CQJVCatalogBar*>(
      app_->Frame()->findChild<QDockWidget*>(QString::number(rioui::CQJVCatalogBar::kBarId)));
  ASSERT_NE(bar, nullptr);
  Pump();
  EXPECT_TRUE(bar->isVisible());  // shown as the configuration window became active
  // Floating, it comes up over the document windows' area, not over the menu or the project bar.
  ASSERT_TRUE(bar->isFloating());
  QWidget* frame = app_->Frame();
  auto* menu = frame->findChild<QMenuBar*>();
  ASSERT_NE(menu, nullptr);
  const QRect menuRect(menu->mapToGlobal(QPoint(0, 0)), menu->size());
  EXPECT_FALSE(bar->frameGeometry().intersects(menuRect));
  auto* mdi = frame->findChild<QMdiArea*>();
  ASSERT_NE(mdi, nullptr);
  const QRect client(mdi->mapToGlobal(QPoint(0, 0)), mdi->size());
  EXPECT_TRUE(client.contains(bar->geometry().topLeft())) << bar->geometry().x() << "," << bar->geometry().y();
  // View > Catalog hides and shows it, with its check mark.
  EXPECT_TRUE(app_->Router().Query(rioui::kCatalogCommand).enabled);
  EXPECT_TRUE(app_->Router().Query(rioui::kCatalogCommand).checked);
  app_->Router().Execute(rioui::kCatalogCommand);
  EXPECT_FALSE(bar->isVisible());
  app_->Router().Execute(rioui::kCatalogCommand);
  EXPECT_TRUE(bar->isVisible());

  // A double click in the bar inserts into the selected slot of the active list.
  view->SelectSlot(2);
  QTreeWidgetItemIterator it(bar->Tree());
  for (; *it; ++it)
    if ((*it)->text(0) == "DO-8 - Digital outputs") break;
  ASSERT_NE(*it, nullptr);
  bar->Tree()->setCurrentItem(*it);
  emit bar->Tree()->itemDoubleClicked(*it, 0);
  ASSERT_NE(doc->Model().GetModule(2), nullptr);
  EXPECT_EQ(doc->Model().GetModule(2)->code, 20);
  EXPECT_EQ(view->topLevelItem(2)->text(3), "0");
  EXPECT_EQ(view->SelectedSlot(), 3);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kSave).enabled);
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_2", ""), "20,0,0,8,1,-1,0,\"\"");
  // Clear empties the list.
  app_->Router().Execute(ws::cmd::kClear);
  EXPECT_EQ(view->topLevelItem(0)->text(1), "");
}

TEST_F(QjvDocumentTest, PrintSavesFirstThenPrintsTheFile) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  core::App().userName = [] { return std::string("tester"); };
  core::App().productVersion = [] { return std::string("4.0.0"); };
  core::SetPrintClock([] { return std::time_t(1797606326); });
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  const std::string pdf = std::string(ZVK_ARTIFACT_DIR) + "/qjv-printout.pdf";
  platui::SetPrintDialogHandlerForTesting([pdf](QWidget*) { return platui::OpenPdfPrinterForTesting(pdf); });
  doc->Model().GetModule(1)->comment = "saved first";
  doc->Model().SetModified(true);
  boxes_.answers = {plat::IDYES};
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kPrint).enabled);
  app_->Router().Execute(ws::cmd::kPrint);
  platui::SetPrintDialogHandlerForTesting({});
  core::SetPrintClock(nullptr);
  EXPECT_EQ(boxes_.texts.back(), "Save changes to QJV Configuration?");
  EXPECT_FALSE(doc->IsModified());
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::string text;
  {
    FILE* p = ::popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    ::pclose(p);
  }
  const std::string golden = std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/print-qjvconfig.txt";
  if (std::getenv("ZVK_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
  EXPECT_EQ(text, ReadFile(golden));
  EXPECT_NE(text.find("saved first"), std::string::npos);
}

}  // namespace
}  // namespace wstest
