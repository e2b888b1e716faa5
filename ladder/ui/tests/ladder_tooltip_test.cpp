// The ladder editor's tool tips offscreen: a rest of the mouse over an operand shows its
// allocation entry beside the cursor, a move takes it away, a place without a text shows
// nothing; a picture of the editor with its tip goes to the artifacts.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include "editors/alloclist.h"
#include "editors/operand.h"
#include "editors/project_glue.h"
#include "fixture.h"
#include "ladder/network.h"
#include "ladderui/ladder_editor.h"
#include "ladderui/ladder_tooltip.h"

namespace wstest {
namespace {

using namespace ladder;

class LadderTipTest : public WorkspaceTest {
 protected:
  ws::CLadderView* Open() {
    MakeProject("Demo");
    if (!Start() || !app_->OpenProject("Demo")) return nullptr;
    editors::CAllocList* alloc = editors::GetAllocList(&core::GetProject());
    if (!alloc) return nullptr;
    const int n = editors::DisplayNotation();
    alloc->Add(editors::MakeAllocEntry(editors::OperandToInternalString("I0.1", n), "Start", "Start button", n));
    alloc->Add(editors::MakeAllocEntry(editors::OperandToInternalString("O0.0", n), "Lamp", "", n));
    dialogs_.language = core::kLangLdr;
    dialogs_.choice = core::ModuleChoice{0, 2, 0, "Tips", nullptr};
    core::ModuleEntry* m = core::NewProgram(0, dialogs_);
    if (!m) return nullptr;
    NetworkList list;
    auto rung = std::make_unique<Rung>();
    auto serial = std::make_unique<Serial>();
    for (const char* op : {"I0.1", "Nowhere"}) serial->children.push_back(std::make_unique<Contact>(op));
    rung->input = std::move(serial);
    rung->coils.Add("O0.0");
    auto net = std::make_unique<Network>(std::move(rung), "Lamp while started");
    list.Add(net);
    if (!SaveLadderFile(list, core::GetProject().GetModuleSourcePath(*m), DefaultHost())) return nullptr;
    doc_ = app_->OpenDocumentFile(m->fileName);
    auto* view = doc_ ? dynamic_cast<ws::CLadderView*>(doc_->View()) : nullptr;
    if (!view) return nullptr;
    doc_->Frame()->resize(700, 400);
    Pump();
    view->Reload();
    view->grab();  // a paint places the elements
    return view;
  }
  const Rung& TheRung() const {
    return static_cast<const Rung&>(*static_cast<ws::CLadderDoc*>(doc_)->Core().Working().GetAt(0)->root);
  }
  const Contact& ContactAt(size_t i) const {
    return static_cast<const Contact&>(*static_cast<const Serial&>(*TheRung().input).children[i]);
  }
  static QPoint Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // Moves the mouse there and waits for a tip; where none should come, for the time a tip takes.
  static constexpr int kTipTakes = 1500;
  ws::CLadderTipWindow* HoverAt(ws::CLadderView* view, QPoint p, int waitMs = 30000) {
    QTest::mouseMove(view->viewport(), p);
    PumpUntil([] { return ws::LadderTipWindowForTesting() != nullptr; }, waitMs);
    return ws::LadderTipWindowForTesting();
  }
  ws::CDocument* doc_ = nullptr;
};

TEST_F(LadderTipTest, ARestOverAnOperandShowsItsEntryUntilTheMouseMoves) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  const QPoint at = Centre(ContactAt(0).body);
  ws::CLadderTipWindow* tip = HoverAt(view, at);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->Text(), "Start\r\nStart button");
  EXPECT_TRUE(tip->isVisible());
  // Beside the cursor, not over it, and on the desktop.
  const QPoint cursor = view->viewport()->mapToGlobal(at);
  const QRect desk = QGuiApplication::primaryScreen()->geometry();
  EXPECT_FALSE(tip->geometry().contains(cursor));
  EXPECT_TRUE(desk.contains(tip->geometry())) << tip->geometry().x() << "," << tip->geometry().y();
  const int twoLines = tip->height();

  // The picture: the editor with the tip where it shows.
  QImage shot = doc_->Frame()->grab().toImage();
  {
    QPainter p(&shot);
    p.drawPixmap(doc_->Frame()->mapFromGlobal(tip->pos()), tip->grab());
  }
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(shot.save(QString::fromStdString(std::string(ZVK_ARTIFACT_DIR) + "/ladder-tooltip.png")));

  // A move takes it away; a rest over the coil shows its symbol alone, one line lower.
  QTest::mouseMove(view->viewport(), at + QPoint(3, 0));
  EXPECT_TRUE(PumpUntil([] { return ws::LadderTipWindowForTesting() == nullptr; }, 30000));
  ws::CLadderTipWindow* coil = HoverAt(view, Centre(TheRung().coils.At(0)->rect));
  ASSERT_NE(coil, nullptr);
  EXPECT_EQ(coil->Text(), "Lamp");
  EXPECT_LT(coil->height(), twoLines);
  // Closing the program takes its tip along.
  app_->CloseDocument(doc_);
  EXPECT_TRUE(PumpUntil([] { return ws::LadderTipWindowForTesting() == nullptr; }, 30000));
}

// A menu that opens over the view (the context menu) takes the tip away, and none comes while
// it is open. On X the view gets no Leave when a menu grabs a mouse that rests: its last move
// is all the relay has seen.
TEST_F(LadderTipTest, AMenuTakesTheTipAway) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  const QPoint at = Centre(ContactAt(0).body);
  ASSERT_NE(HoverAt(view, at), nullptr);
  QMenu menu;
  menu.addAction("Modify...");
  menu.popup(view->viewport()->mapToGlobal(at + QPoint(2, 2)));
  ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }, 30000));
  QMouseEvent rest(QEvent::MouseMove, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &rest);
  EXPECT_TRUE(PumpUntil([] { return ws::LadderTipWindowForTesting() == nullptr; }, 30000));
  PumpUntil([] { return ws::LadderTipWindowForTesting() != nullptr; }, 1200);
  EXPECT_EQ(ws::LadderTipWindowForTesting(), nullptr) << "no tip over the open menu";
  menu.close();
}

TEST_F(LadderTipTest, APlaceWithoutATextShowsNoTip) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  // An operand the allocation list does not know, and the number cell.
  for (QPoint p : {Centre(ContactAt(1).body), QPoint(10, 10)}) {
    EXPECT_EQ(HoverAt(view, p, kTipTakes), nullptr) << p.x() << "," << p.y();
    QTest::mouseMove(view->viewport(), p + QPoint(5, 5));
  }
}

}  // namespace
}  // namespace wstest
