// View > IO Configuration as a user opens it in the program: the IO modules of a QXW Standard
// project with their whole descriptions, and the remote-I/O terminal of a QXW-QJV project with
// its modules' pictures; both windows side by side in io-config-window.png.
#include <QImage>
#include <QScrollBar>
#include <filesystem>

#include "fixture.h"
#include "side_by_side.h"
#include "makeui/config_views.h"
#include "platui/dib.h"
#include "plat/ini.h"
#include "remoteio/catalog.h"
#include "remoteioui/frame.h"
#include "remoteioui/graph_view.h"
#include "riowindow/qjv_document.h"
#include "riowindow/qjv_frame.h"
#include "wsframe/ids.h"
#include "main_frame.h"

namespace wstest {
namespace {

class IoConfigWindowTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // The program folder as the build makes it: the sample runtime folder and the catalogue with
    // its pictures.
    std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/runtime/RUNTIME.QXW2", prog_ + "/RUNTIME.QXW2");
    std::filesystem::copy(std::string(ZVK_PROGRAM_DIR) + "/QJV", prog_ + "/QJV");
    ASSERT_TRUE(Start());
    app_->Frame()->resize(1000, 700);
    app_->Frame()->show();
  }
  // The window's picture, from its frame in the workspace.
  static QImage Grab(QWidget* w) { return w->grab().toImage(); }
};

TEST_F(IoConfigWindowTest, WholeTextsAndModulePictures) {
  // A QXW Standard project with the sample's three IO modules.
  MakeProject("Std", "Standard", "QXW2");
  const std::string standard = ProjectFile("Std");
  plat::WriteProfileString(standard, "QXW2_IO", "IO_0", "DI32.IOD,0,0,0");
  plat::WriteProfileString(standard, "QXW2_IO", "IO_1", "DO32.IOD,0,0,0");
  plat::WriteProfileString(standard, "QXW2_IO", "IO_2", "DIO1616.IOD,0,2,2");
  ASSERT_TRUE(app_->OpenProject("Std"));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewIoConfig));
  ws::CDocument* io = app_->OpenDocumentFile("IOConfig");
  ASSERT_NE(io, nullptr);
  auto* list = dynamic_cast<buildui::CIOCfgView*>(io->View());
  ASSERT_NE(list, nullptr);
  QWidget* frame = list->parentWidget();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return list->topLevelItemCount() == 3 && frame->width() > 300; }));
  Pump();
  const QFontMetrics fm(list->font());
  int columns = 0;
  for (int c = 0; c < list->columnCount(); ++c) columns += list->columnWidth(c);
  for (int r = 0; r < 3; ++r) {
    const QString text = list->topLevelItem(r)->text(0);
    EXPECT_GE(list->visualRect(list->model()->index(r, 0)).width(), fm.horizontalAdvance(text)) << text.toStdString();
  }
  EXPECT_EQ(list->topLevelItem(2)->text(0).toStdString(), "Digital IO module, 16 inputs, 16 outputs");
  EXPECT_GE(list->viewport()->width(), columns);  // every column in the window
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
  const QImage texts = Grab(frame);
  ASSERT_TRUE(app_->CloseProject());

  // A QXW-QJV project: bus node, inputs, outputs, analog inputs, valves.
  MakeProject("Rio", "Remote", "QXWX");
  const std::string rio = ProjectFile("Rio");
  const char* lines[] = {"10,8,1,0,0,3,-1,\"\"", "20,0,0,8,1,-1,3,\"\"", "130,4,16,0,0,4,-1,\"\"",
                         "100,0,0,8,1,-1,4,\"\""};
  for (int i = 0; i < 4; ++i)
    plat::WriteProfileString(rio, "QXWX_IO", "IO_" + std::to_string(i + 1), lines[i]);
  ASSERT_TRUE(app_->OpenProject("Rio"));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewIoConfig));
  auto* doc = dynamic_cast<ws::CQJVDoc*>(app_->OpenDocumentFile("IOConfig"));
  ASSERT_NE(doc, nullptr);
  auto* qjv = dynamic_cast<ws::CQJVChildFrame*>(doc->Frame());
  ASSERT_NE(qjv, nullptr);
  qjv->resize(560, 460);
  rioui::CQJVGraphView* graph = qjv->FrameView()->GraphForTesting();
  ASSERT_NE(graph, nullptr);
  Pump();
  // Each module shows its catalogue picture, not the grey box of a module without one.
  const QImage view = Grab(graph);
  for (int slot = 0; slot < 5; ++slot) {
    const rio::CQJVModule* m = doc->Model().GetModule(slot);
    ASSERT_NE(m, nullptr) << slot;
    platui::CDib dib;
    ASSERT_TRUE(dib.LoadFile(rio::GetModuleBitmap(m->catIndex, m->variant))) << slot;
    const QPoint at(graph->LayoutForTesting().OriginX() + slot * 40 + 20, graph->LayoutForTesting().OriginY() + 60);
    EXPECT_EQ(view.pixelColor(at).rgb(), dib.Image().pixelColor(20, 60).rgb()) << slot;
    EXPECT_NE(view.pixelColor(at), QColor(0xC0, 0xC0, 0xC0)) << slot;
  }
  const QImage pictures = Grab(qjv);

  const QImage both = SideBySide(texts, pictures);
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(both.save(QString(ZVK_ARTIFACT_DIR) + "/io-config-window.png"));
}

}  // namespace
}  // namespace wstest
