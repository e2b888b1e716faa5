// The terminal picture offscreen: pictures from the catalogue, grey boxes for modules without
// one, selection by mouse and keys, insertion from the catalogue bar; terminal-view.png.
#include "remoteioui/graph_view.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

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
                  "[Catalog]\nModuleCount=3\nClass(0)=0, 255, \"All\"\n"
                  "[System]\nText=Picture terminal\nGrid=40, 0\nBitmap=body\nAnchor=30, 10\n"
                  "[Module0]\nType=BN-208\nText=Bus node\nCode=208\nClass=208\nChannels(0)=\"-\", 1, 8, 1, 8\n"
                  "[Module1]\nType=VM-8\nText=Valves\nCode=100\nClass=100\nBitmap=vm8\nAnchor=0, 10\n"
                  "Channels(0)=\"-\", 0, 0, 8, 1\n"
                  "[Module2]\nType=DI-8\nText=Inputs\nCode=10\nClass=10\nChannels(0)=\"-\", 8, 1, 0, 0\n");
    Picture("body", 30, 140, QColor(0x40, 0x60, 0x90), "BN");
    Picture("vm8", 40, 160, QColor(0x30, 0x90, 0x50), "V");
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
  const rio::TerminalLayout& l = view.Layout();
  EXPECT_EQ(l.TotalWidth(), 48 * 40 + 30);  // the body reaches 30 left of slot 0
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
  const rio::TerminalLayout& l = view.Layout();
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
  const rio::TerminalLayout& l = view.Layout();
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

}  // namespace
