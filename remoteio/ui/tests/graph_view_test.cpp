// The terminal picture offscreen: pictures from the catalogue, grey boxes for modules without
// one, selection by mouse and keys, insertion from the catalogue bar; terminal-view.png.
#include "remoteioui/graph_view.h"

#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QPainter>

#include "platui/commands.h"
#include "platui/widgets.h"
#include "project_sandbox.h"
#include "remoteioui/konf_view.h"
#include "rioui_fixture.h"

namespace {

class RioGraphView : public riouitest::RioDialogs {
 protected:
  void SetUp() override {
    RioDialogs::SetUp();
    // A catalogue with pictures: the terminal body and the valve module.
    zvktest::Spit(root + "/QJV/QJV_GB.INI",
                  "[Catalog]\nModuleCount=5\nClass(0)=0, 255, \"All\"\n"
                  "[System]\nText=Picture terminal\nGrid=40, 0\nBitmap=body\nAnchor=30, 10\n"
                  "[Module0]\nType=BN-208\nText=Bus node\nCode=208\nClass=208\nChannels(0)=\"-\", 1, 8, 1, 8\n"
                  "[Module1]\nType=VM-8\nText=Valves\nCode=100\nClass=100\nBitmap=vm8\nAnchor=0, 10\n"
                  "Channels(0)=\"-\", 0, 0, 8, 1\n"
                  "[Module2]\nType=DI-8\nText=Inputs\nCode=10\nClass=10\nChannels(0)=\"-\", 8, 1, 0, 0\n"
                  // Two pictures wider than a slot: a pneumatic block (its code fills several
                  // slots) and another module.
                  "[Module3]\nType=PB-70\nText=Pneumatic block\nCode=70\nClass=70\nBitmap=pb70\n"
                  "Channels(0)=\"-\", 0, 0, 8, 1\n"
                  "[Module4]\nType=AO-2\nText=Analog out\nCode=120\nClass=120\nBitmap=ao2\n"
                  "Channels(0)=\"-\", 0, 0, 2, 16\n");
    Picture("body", 30, 140, QColor(0x40, 0x60, 0x90), "BN");
    Picture("vm8", 40, 160, QColor(0x30, 0x90, 0x50), "V");
    Picture("pb70", 80, 120, QColor(0x90, 0x60, 0x30), "PB");
    Picture("ao2", 70, 120, QColor(0x60, 0x30, 0x90), "AO");
    ASSERT_TRUE(rio::InitQJVCatalog(root, "QJV", "GB"));
  }
  void Picture(const char* stem, int w, int h, QColor c, const char* label) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QPainter p(&img);
    p.setPen(Qt::white);
    p.drawRect(0, 0, w - 1, h - 1);
    p.drawText(img.rect(), Qt::AlignCenter, label);
    p.end();
    ASSERT_TRUE(img.save(QString::fromStdString(root + "/QJV/" + stem + ".BMP"), "BMP"));
  }
  static void Click(QWidget& w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
  }
  // Slot and catalogue index of each module, inserted as the bar inserts them.
  static void Fill(rio::CQJVKonfDoc& doc, std::initializer_list<std::pair<int, int>> modules) {
    rio::KonfListModel list(doc);
    for (auto [slot, index] : modules) ASSERT_TRUE(list.DropFromCatalog(slot, index)) << slot;
  }
  static void Key(QWidget& w, int key) {
    QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &k);
  }
  static QPoint Middle(const rioui::CQJVGraphView& view, int slot) {
    const rio::PixRect r = view.LayoutForTesting().SlotRect(slot);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // A drag of that data entering the view and moving to the point.
  static bool DragOver(QWidget& w, QPoint at, const QMimeData& mime, Qt::KeyboardModifiers mods = {}) {
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(&w, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(&w, &move);
    return move.isAccepted();
  }
  // The same dropped there: whether the view took it, and the action it left the source.
  static bool Drop(QWidget& w, QPoint at, const QMimeData& mime, Qt::KeyboardModifiers mods = {},
                   Qt::DropAction* action = nullptr) {
    DragOver(w, at, mime, mods);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(&w, &drop);
    if (action) *action = drop.dropAction();
    return drop.isAccepted();
  }
  static std::unique_ptr<QMimeData> Catalogue(int index) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(rioui::kCatalogMime, QByteArray::number(index));
    return mime;
  }
};

TEST_F(RioGraphView, DrawsSelectsAndInserts) {
  rio::CQJVKonfDoc doc;
  ASSERT_NO_FATAL_FAILURE((Fill(doc, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}})));
  doc.GetModule(3)->comment = "inputs left";

  rioui::CQJVGraphView view(doc);
  view.resize(400, 180);
  view.show();
  QApplication::processEvents();
  Shot(view, "terminal-view.png");
  // The valve picture (10 above its anchor, 160 high) widens the picture across the slots.
  const rio::TerminalLayout& l = view.LayoutForTesting();
  EXPECT_EQ(l.TotalWidthForTesting(), 48 * 40 + 30);  // the body reaches 30 left of slot 0
  EXPECT_EQ(l.OriginX(), 30);

  // Where the boxes are drawn: grey, with the comment or the code.
  QImage shot = view.grab().toImage();
  const int y = l.OriginY() + 60;
  EXPECT_EQ(shot.pixelColor(l.OriginX() + 3 * 40 + 2, y), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(shot.pixelColor(l.OriginX() + 1 * 40 + 2, y), QColor(0x30, 0x90, 0x50));

  // A click selects the slot under it; the keys move along the row.
  view.setFocus();
  Click(view, {l.OriginX() + 4 * 40 + 5, y});
  EXPECT_EQ(view.SelectedSlot(), 4);
  Key(view, Qt::Key_Right);
  EXPECT_EQ(view.SelectedSlot(), 5);
  Key(view, Qt::Key_Up);  // across the row: nothing
  EXPECT_EQ(view.SelectedSlot(), 5);
  Key(view, Qt::Key_End);
  EXPECT_EQ(view.SelectedSlot(), 47);
  Key(view, Qt::Key_Home);
  EXPECT_EQ(view.SelectedSlot(), 0);
  Click(view, {l.OriginX() - 5, y});  // left of slot 0: none
  EXPECT_EQ(view.SelectedSlot(), -1);

  // Insert Module from the bar into the selected slot; Delete takes it out.
  rioui::CQJVCatalogBar bar;
  view.SetCatalogBar(&bar);
  QTreeWidgetItemIterator it(bar.Tree());
  for (; *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toInt() == 2) bar.Tree()->setCurrentItem(*it);
  int changes = 0;
  view.onChanged = [&] { ++changes; };
  view.SelectSlot(5);
  ASSERT_TRUE(view.OnCommand(rioui::CQJVKonfView::kInsertModule));
  ASSERT_NE(doc.GetModule(5), nullptr);
  EXPECT_EQ(doc.GetModule(5)->code, 10);
  Key(view, Qt::Key_Delete);
  EXPECT_EQ(doc.GetModule(5), nullptr);
  EXPECT_EQ(changes, 2);
}

// Online, a module with a status code carries the status picture in the middle of its slot;
// offline, or with code 0, the slot shows the module alone.
TEST_F(RioGraphView, OnlineAModuleWithAStatusCodeShowsItsPicture) {
  rio::CQJVKonfDoc doc;
  ASSERT_NO_FATAL_FAILURE((Fill(doc, {{0, 0}, {1, 2}, {2, 2}})));
  doc.GetModule(1)->diagnosis[1] = 200;  // "Module missing": image 1
  rioui::CQJVGraphView view(doc);
  view.resize(400, 180);
  view.show();
  QApplication::processEvents();
  const rio::TerminalLayout& l = view.LayoutForTesting();
  const auto middle = [&](int slot) {
    const rio::PixRect r = l.SlotRect(slot);
    return view.grab().toImage().pixelColor((r.left + r.right) / 2 - 6, (r.top + r.bottom) / 2);
  };
  EXPECT_EQ(middle(1), QColor(0xC0, 0xC0, 0xC0));  // offline: the grey box
  doc.SetOnline(true);
  view.update();
  QApplication::processEvents();
  EXPECT_EQ(middle(1), QColor(140, 0, 0));
  EXPECT_EQ(middle(2), QColor(0xC0, 0xC0, 0xC0));
  Shot(view, "terminal-view-online.png");

  // On the selected slot, inverted while the view has the focus, the picture keeps its own
  // colours; the rest of the slot is inverted.
  view.activateWindow();
  ASSERT_TRUE(Until([&] { return view.isActiveWindow(); }, std::chrono::seconds(10)));
  view.setFocus();
  ASSERT_TRUE(view.hasFocus());
  const rio::PixRect r1 = l.SlotRect(1);
  const auto beside = [&] {
    return view.grab().toImage().pixelColor((r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2 + 24);
  };
  EXPECT_EQ(beside(), QColor(0xC0, 0xC0, 0xC0));
  view.SelectSlot(1);
  QApplication::processEvents();
  EXPECT_EQ(middle(1), QColor(140, 0, 0));
  EXPECT_EQ(beside(), QColor(0x3F, 0x3F, 0x3F));
  Shot(view, "terminal-view-online-selected.png");
}

// Enter and a double click open a module's sheet; the right button selects too; the tips tell
// the catalogue text offline and the diagnosis online; Insert and Delete work offline only.
TEST_F(RioGraphView, PropertiesTipsAndTheOfflineKeys) {
  rio::CQJVKonfDoc doc;
  ASSERT_NO_FATAL_FAILURE((Fill(doc, {{0, 0}, {1, 2}})));
  rioui::CQJVGraphView view(doc);
  view.resize(400, 180);
  view.show();
  QApplication::processEvents();
  std::vector<int> opened;
  view.onProperties = [&](int slot) { opened.push_back(slot); };
  const rio::TerminalLayout& l = view.LayoutForTesting();
  const auto at = [&](int slot) {
    const rio::PixRect r = l.SlotRect(slot);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  QMouseEvent right(QEvent::MouseButtonPress, at(1), view.mapToGlobal(at(1)), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&view, &right);
  EXPECT_EQ(view.SelectedSlot(), 1);
  Key(view, Qt::Key_Return);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at(0), view.mapToGlobal(at(0)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&view, &twice);
  QMouseEvent empty(QEvent::MouseButtonDblClick, at(5), view.mapToGlobal(at(5)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&view, &empty);  // no module: no sheet
  EXPECT_EQ(opened, (std::vector<int>{1, 0}));

  EXPECT_EQ(view.ToolTipText(1), "DI-8 - Inputs (I:8x1, O:0x0)");
  EXPECT_EQ(view.ToolTipText(5), "");
  doc.GetModule(1)->diagnosis[1] = 5;
  doc.GetModule(1)->diagnosis[0] = 130;  // input channel 2
  view.SetErrorQuery([](int) { return std::string("Short circuit"); });
  doc.SetOnline(true);
  EXPECT_EQ(view.ToolTipText(1), "5 - Short circuit (I2)");

  // Online the keys leave the configuration alone; offline Delete takes the module out.
  Key(view, Qt::Key_Delete);
  EXPECT_NE(doc.GetModule(1), nullptr);
  doc.SetOnline(false);
  rioui::CQJVCatalogBar bar;
  view.SetCatalogBar(&bar);
  Key(view, Qt::Key_Insert);
  EXPECT_TRUE(bar.isVisible());
  Key(view, Qt::Key_Delete);
  EXPECT_EQ(doc.GetModule(1), nullptr);
}

// Modules move between the slots (a copy with Ctrl) and come from the catalogue bar by drag and
// drop; the slot under a drag is marked; online and outside the slots nothing is taken.
TEST_F(RioGraphView, DragAndDropMovesCopiesAndTakesCatalogueEntries) {
  rio::CQJVKonfDoc doc;
  ASSERT_NO_FATAL_FAILURE((Fill(doc, {{0, 0}, {1, 2}})));
  rioui::CQJVGraphView view(doc);
  view.resize(400, 180);
  view.show();
  QApplication::processEvents();
  int changes = 0;
  view.onChanged = [&] { ++changes; };

  // From the bar into slot 3.
  ASSERT_TRUE(Drop(view, Middle(view, 3), *Catalogue(2)));
  ASSERT_NE(doc.GetModule(3), nullptr);
  EXPECT_EQ(doc.GetModule(3)->code, 10);
  EXPECT_EQ(view.SelectedSlot(), 3);
  EXPECT_EQ(view.DropTargetForTesting(), -1);

  // Slot 1 moved to 5; the view does the move, the source is left alone.
  std::unique_ptr<QMimeData> one(rioui::SlotMimeData(1));
  Qt::DropAction action = Qt::IgnoreAction;
  ASSERT_TRUE(Drop(view, Middle(view, 5), *one, {}, &action));
  EXPECT_EQ(action, Qt::CopyAction);
  EXPECT_EQ(doc.GetModule(1), nullptr);
  ASSERT_NE(doc.GetModule(5), nullptr);
  EXPECT_EQ(doc.GetModule(5)->code, 10);
  EXPECT_EQ(view.SelectedSlot(), 5);
  // With Ctrl, slot 5 copied to 6.
  std::unique_ptr<QMimeData> five(rioui::SlotMimeData(5));
  ASSERT_TRUE(Drop(view, Middle(view, 6), *five, Qt::ControlModifier));
  ASSERT_NE(doc.GetModule(5), nullptr);
  ASSERT_NE(doc.GetModule(6), nullptr);
  EXPECT_NE(doc.GetModule(5), doc.GetModule(6));
  EXPECT_NE(doc.GetModule(5)->iwStart, doc.GetModule(6)->iwStart);  // a range of its own
  EXPECT_EQ(changes, 3);

  // On its own slot and outside the slots: nothing.
  Drop(view, Middle(view, 5), *five);
  EXPECT_NE(doc.GetModule(5), nullptr);
  EXPECT_FALSE(Drop(view, {view.LayoutForTesting().OriginX() - 5, Middle(view, 0).y()}, *five));
  EXPECT_EQ(changes, 3);

  // The slot under the drag is marked until the drag leaves.
  EXPECT_TRUE(DragOver(view, Middle(view, 7), *five));
  EXPECT_EQ(view.DropTargetForTesting(), 7);
  Shot(view, "terminal-view-drag.png");
  QDragLeaveEvent leave;
  QApplication::sendEvent(&view, &leave);
  EXPECT_EQ(view.DropTargetForTesting(), -1);

  // Online the picture shows the terminal: it takes nothing.
  doc.SetOnline(true);
  EXPECT_FALSE(DragOver(view, Middle(view, 9), *Catalogue(2)));
  EXPECT_FALSE(Drop(view, Middle(view, 9), *Catalogue(2)));
  EXPECT_EQ(doc.GetModule(9), nullptr);
  EXPECT_EQ(changes, 3);
}

// The drag picture: the module across its own slot, but the whole picture for the codes that
// fill several slots; none for an empty slot.
TEST_F(RioGraphView, TheDragPictureIsTheModuleAcrossItsSlot) {
  rio::CQJVKonfDoc doc;
  ASSERT_NO_FATAL_FAILURE((Fill(doc, {{0, 0}, {2, 4}, {6, 3}})));
  rioui::CQJVGraphView view(doc);
  view.resize(600, 200);
  view.show();
  QApplication::processEvents();
  QPoint at;
  const QPixmap wide = view.DragImage(2, at);
  ASSERT_FALSE(wide.isNull());
  EXPECT_EQ(wide.width(), 40);  // 70 drawn, one slot carried
  EXPECT_EQ(wide.height(), 120);
  EXPECT_EQ(at.x(), view.LayoutForTesting().SlotRect(2).left);
  EXPECT_EQ(wide.toImage().pixelColor(20, 60), QColor(0x60, 0x30, 0x90));
  const QPixmap block = view.DragImage(6, at);
  EXPECT_EQ(block.width(), 80);
  EXPECT_TRUE(view.DragImage(4, at).isNull());
}

// Cut, Copy and Paste on the selected slot through the clipboard, and their update: online the
// picture can be copied from only.
TEST_F(RioGraphView, ClipboardCommandsOnTheSelectedSlot) {
  rio::CQJVKonfDoc doc;
  ASSERT_NO_FATAL_FAILURE((Fill(doc, {{0, 0}, {1, 2}})));
  doc.GetModule(1)->comment = "left";
  rioui::CQJVGraphView view(doc);
  using K = rioui::CQJVKonfView;
  const auto enabled = [&](unsigned id) {
    platui::CmdUI ui;
    ui.id = id;
    EXPECT_TRUE(view.OnUpdateCommand(ui)) << id;
    return ui.enabled;
  };
  const std::string text = rio::KonfListModel(doc).Copy(1);
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(platui::SetClipboardText("nothing of ours"));
  view.SelectSlot(2);
  EXPECT_FALSE(enabled(K::kCopy));
  EXPECT_FALSE(enabled(K::kCut));
  EXPECT_TRUE(enabled(K::kPaste));
  view.SelectSlot(1);
  EXPECT_TRUE(enabled(K::kCopy));
  ASSERT_TRUE(view.OnCommand(K::kCopy));
  std::string got;
  ASSERT_TRUE(platui::GetClipboardText(got));
  EXPECT_EQ(got, text);
  ASSERT_TRUE(view.OnCommand(K::kCut));
  EXPECT_EQ(doc.GetModule(1), nullptr);
  view.SelectSlot(7);
  ASSERT_TRUE(view.OnCommand(K::kPaste));
  ASSERT_NE(doc.GetModule(7), nullptr);
  EXPECT_EQ(doc.GetModule(7)->comment, "left");
  view.SelectSlot(-1);
  EXPECT_FALSE(enabled(K::kPaste));

  doc.SetOnline(true);
  view.SelectSlot(7);
  EXPECT_TRUE(enabled(K::kCopy));
  EXPECT_FALSE(enabled(K::kCut));
  EXPECT_FALSE(enabled(K::kPaste));
  ASSERT_TRUE(view.OnCommand(K::kCut));
  EXPECT_NE(doc.GetModule(7), nullptr);
}

// Page Up and Page Down move the selection by the slots the window shows and scroll a page.
TEST_F(RioGraphView, PageKeysMoveByTheSlotsInTheWindow) {
  rio::CQJVKonfDoc doc;
  ASSERT_NO_FATAL_FAILURE((Fill(doc, {{0, 0}})));
  QScrollArea area;
  area.setFrameShape(QFrame::NoFrame);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setWidgetResizable(true);
  auto* view = new rioui::CQJVGraphView(doc);
  area.setWidget(view);
  area.resize(400, 240);  // ten slots of 40
  area.show();
  QApplication::processEvents();
  ASSERT_EQ(area.viewport()->width(), 400);
  view->SelectSlot(0);
  QScrollBar* bar = area.horizontalScrollBar();
  const struct {
    int key, slot;
  } steps[] = {{Qt::Key_PageDown, 10}, {Qt::Key_PageDown, 20}, {Qt::Key_PageDown, 30}, {Qt::Key_PageDown, 40},
               {Qt::Key_PageDown, 47}, {Qt::Key_PageDown, 47}, {Qt::Key_PageUp, 37},   {Qt::Key_PageUp, 27},
               {Qt::Key_PageUp, 17},   {Qt::Key_PageUp, 7},     {Qt::Key_PageUp, 0}};
  for (const auto& step : steps) {
    Key(*view, step.key);
    EXPECT_EQ(view->SelectedSlot(), step.slot);
    const rio::PixRect r = view->LayoutForTesting().SlotRect(view->SelectedSlot());
    EXPECT_LE(bar->value(), r.left) << step.slot;
    EXPECT_LE(r.right, bar->value() + 400) << step.slot;
  }
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace
