// The dress of the MDI client: its background in colour or picture, the window tab bar with its
// icons, the placeholder view and the view swap of a child frame.
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "wsframe/document.h"
#include "wsframe/dummy_view.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "mdi_client.h"
#include "platui/enter_combo.h"
#include "wsframe/window_icons.h"

namespace wstest {
namespace {

// Checks pixels, window states and saved settings around the MDI client. The first test asks the
// placement function for bare numbers. The background tests write their settings to the ini file,
// attach a lone QMdiArea to the shared client object, grab its viewport and compare single pixels.
// The remaining tests run the whole application. Settings have to be in the ini file before the
// client is attached or the application started, and saved values are read only after the client
// is gone or the application stopped.
TEST(BackgroundPlan, ModesPlaceThePictureAsTheirRulesSay) {
  // cw and ch are the client's size, pw and ph the picture's, ox and oy the origin. xs and ys are
  // the left and top edges, so tiling gives each pair of the two: three by three for 250 x 130
  // with a 100 x 60 picture. An exact fit of 200 starts no tile at 200. Centring gives (250 - 100)
  // / 2 = 75 and (130 - 60) / 2 = 35, and goes negative for a larger picture: (250 - 300) / 2 =
  // -25.
  struct Case {
    const char* what;
    int mode, cw, ch, pw, ph, ox, oy;
    bool fill, stretch;
    std::vector<int> xs, ys;
  } cases[] = {
      {"tile", ws::kBgTile, 250, 130, 100, 60, 0, 0, false, false, {0, 100, 200}, {0, 60, 120}},
      {"tile exact fit", ws::kBgTile, 200, 120, 100, 60, 0, 0, false, false, {0, 100}, {0, 60}},
      {"centre", ws::kBgCentre, 250, 130, 100, 60, 0, 0, true, false, {75}, {35}},
      {"centre larger than the client", ws::kBgCentre, 250, 130, 300, 200, 0, 0, true, false, {-25}, {-35}},
      {"stretch", ws::kBgStretch, 250, 130, 100, 60, 0, 0, false, true, {}, {}},
      {"offset", ws::kBgOffset, 250, 130, 100, 60, 7, -3, true, false, {7}, {-3}},
      {"no picture", ws::kBgCentre, 250, 130, 0, 0, 0, 0, true, false, {}, {}},
      {"no picture tiled", ws::kBgTile, 250, 130, 0, 0, 0, 0, true, false, {}, {}},
      {"unknown mode", 9, 250, 130, 100, 60, 0, 0, true, false, {}, {}},
  };
  for (const Case& c : cases) {
    const ws::BackgroundPlan p = ws::PlanBackground(c.mode, c.cw, c.ch, c.pw, c.ph, c.ox, c.oy);
    EXPECT_EQ(p.fill, c.fill) << c.what;
    EXPECT_EQ(p.stretch, c.stretch) << c.what;
    EXPECT_EQ(p.xs, c.xs) << c.what;
    EXPECT_EQ(p.ys, c.ys) << c.what;
  }
}

constexpr std::uint32_t kBk = 0x00204060;  // colour value: red 0x60, green 0x40, blue 0x20
// The same colour as QImage::pixel returns it: red in the high byte instead of the low one, and
// opaque alpha, so the two can be compared directly.
const QRgb kBkRgb = qRgb(0x60, 0x40, 0x20);
const QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255);

// A 250 x 130 MDI client of its own, painted by the background from the test's settings.
class BackgroundTest : public WorkspaceTest {
 protected:
  // The area goes before the base fixture is torn down, because its end still writes to the ini
  // file. After a test that has already detached, the reset finds nothing and does no harm.
  void TearDown() override {
    Detach();
    WorkspaceTest::TearDown();
  }
  // A blue picture with one red pixel.
  std::string Picture(const std::string& name, int w, int h, int mx, int my) {
    // mx and my must lie inside w x h. The single red pixel marks a known spot, so a probe can
    // tell where the picture was put and not only that it was drawn.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kBlue);
    img.setPixel(mx, my, kRed);
    const std::string path = root_ + "/" + name;
    // The format follows from the suffix of the name. This is EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    return path;
  }
  // Call this before Attach, and only while no client is attached: a client that goes afterwards
  // writes its own values over these. Colours are stored as decimal text, so kBk becomes 2113632.
  void Settings(int mode, const std::string& file, int ox = 0, int oy = 0) {
    plat::WriteProfileString(ini_, "MDIClient", "DisplayMode", std::to_string(mode));
    plat::WriteProfileString(ini_, "MDIClient", "BkColor", std::to_string(kBk));
    plat::WriteProfileString(ini_, "MDIClient", "FileName", file);
    plat::WriteProfileString(ini_, "MDIClient", "OriginX", std::to_string(ox));
    plat::WriteProfileString(ini_, "MDIClient", "OriginY", std::to_string(oy));
  }
  ws::CMDIClientWnd& Attach() {
    area_ = std::make_unique<QMdiArea>();
    // Without a frame the viewport has the full 250 x 130, which the probes' coordinates rely on.
    area_->setFrameShape(QFrame::NoFrame);
    area_->resize(250, 130);
    area_->show();
    // The client object is shared by all callers, so what a test sets on it through one reference
    // is seen through the next. The fixture owns only the area.
    ws::GetMDIClientWnd().Attach(area_.get(), ini_);
    Pump();
    return ws::GetMDIClientWnd();
  }
  void Detach() {
    // There is no detach call on the client: destroying the area is what ends the attachment and
    // brings the settings into the ini file.
    area_.reset();
    Pump();
  }
  // The viewport is grabbed, not the area, so pixel 0,0 is the client's own corner.
  QImage Shot() { return area_->viewport()->grab().toImage(); }

  std::unique_ptr<QMdiArea> area_;
};

TEST_F(BackgroundTest, WithoutSettingsTheClientHasTheWorkspaceColour) {
  ws::CMDIClientWnd& bg = Attach();
  ASSERT_EQ(area_->viewport()->size(), QSize(250, 130));
  EXPECT_EQ(bg.DisplayMode(), ws::kBgTile);
  EXPECT_EQ(bg.BkColor(), ws::AppWorkspaceColor());
  EXPECT_FALSE(bg.HasPicture());
  const QImage shot = Shot();
  const QRgb want = platui::ColorRefToRgb(ws::AppWorkspaceColor());
  EXPECT_EQ(shot.pixel(0, 0), want);
  // 249,129 is the last pixel of the client, so the colour is seen to reach both opposite corners.
  EXPECT_EQ(shot.pixel(249, 129), want);
  // The settings are written back when the client goes.
  Detach();
  // The fallback of -1 tells a written 0 from a key that is not there.
  EXPECT_EQ(plat::GetProfileInt(ini_, "MDIClient", "DisplayMode", -1), 0);
  EXPECT_EQ(plat::GetProfileInt(ini_, "MDIClient", "BkColor", -1), static_cast<long>(ws::AppWorkspaceColor()));
  EXPECT_EQ(plat::GetProfileInt(ini_, "MDIClient", "OriginX", -1), 0);
  // An empty name and an absent key could read alike, so the text of the file is searched for the
  // key itself.
  EXPECT_NE(ReadFile(ini_).find("FileName="), std::string::npos);
}

TEST_F(BackgroundTest, EachModePaintsThePictureWhereItBelongs) {
  struct Probe {
    int x, y;
    QRgb rgb;
  };
  // w and h size the picture, mx and my place its red pixel. Centred, 100 x 60 covers 75..174 and
  // 35..94, so 174,94 is still blue and 175,95 is the colour. The 300 x 200 picture starts at
  // -25,-35, which brings its red pixel at 25,35 to the client's 0,0. Stretched by 2.5 and about
  // 2.2, the red pixel also covers 1,1. With the origin 7,9 the last picture pixel is 106,68.
  struct Case {
    const char* what;
    int mode, w, h, mx, my, ox, oy;
    std::vector<Probe> probes;
  } cases[] = {
      {"tile", ws::kBgTile, 100, 60, 0, 0, 0, 0,
       {{0, 0, kRed}, {100, 0, kRed}, {200, 0, kRed}, {0, 60, kRed}, {100, 120, kRed}, {200, 120, kRed},
        {50, 30, kBlue}, {249, 129, kBlue}, {199, 119, kBlue}}},
      {"centre", ws::kBgCentre, 100, 60, 0, 0, 0, 0,
       {{75, 35, kRed}, {174, 94, kBlue}, {10, 10, kBkRgb}, {249, 129, kBkRgb}, {175, 95, kBkRgb}}},
      {"centre larger than the client", ws::kBgCentre, 300, 200, 25, 35, 0, 0,
       {{0, 0, kRed}, {249, 0, kBlue}, {249, 129, kBlue}, {1, 1, kBlue}}},
      {"stretch", ws::kBgStretch, 100, 60, 0, 0, 0, 0,
       {{0, 0, kRed}, {1, 1, kRed}, {125, 65, kBlue}, {249, 129, kBlue}}},
      {"offset", ws::kBgOffset, 100, 60, 0, 0, 7, 9,
       {{7, 9, kRed}, {3, 3, kBkRgb}, {106, 68, kBlue}, {107, 69, kBkRgb}, {249, 129, kBkRgb}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = Picture("pic" + std::to_string(n++) + ".png", c.w, c.h, c.mx, c.my);
    Settings(c.mode, file, c.ox, c.oy);
    ws::CMDIClientWnd& bg = Attach();
    ASSERT_TRUE(bg.HasPicture()) << c.what;
    EXPECT_EQ(bg.PictureWidth(), c.w) << c.what;
    EXPECT_EQ(bg.PictureHeight(), c.h) << c.what;
    EXPECT_EQ(bg.FileName(), file) << c.what;
    const QImage shot = Shot();
    for (const Probe& p : c.probes)
      EXPECT_EQ(shot.pixel(p.x, p.y), p.rgb) << c.what << " at " << p.x << "," << p.y;
    // This must come before the next round's Settings: the client saves its present values as it
    // goes and would overwrite the new ones.
    Detach();
  }
  // Without a picture every mode is the colour alone.
  Settings(ws::kBgCentre, "");
  Attach();
  EXPECT_EQ(Shot().pixel(125, 65), kBkRgb);
}

TEST_F(BackgroundTest, DamagedPicturesLeaveTheColourOrTheCurrentPicture) {
  const std::string good = Picture("good.png", 20, 10, 0, 0);
  // The bytes of a good file, so that the cut one below starts as a valid .png and ends in the
  // middle.
  const std::string png = ReadFile(good);
  struct Case {
    const char* name;
    // A std::string carries its length, so the zero bytes in the 14-byte bitmap header are kept.
    std::string data;
  } cases[] = {
      {"empty.png", ""},
      {"cut.png", png.substr(0, png.size() / 2)},
      {"head.bmp", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14)},
      {"noise.jpg", std::string(300, '\xA5')},
  };
  for (const Case& c : cases) {
    const std::string path = root_ + "/" + c.name;
    ASSERT_TRUE(plat::WriteFileAtomic(path, c.data));
    // At start-up the colour shows.
    Settings(ws::kBgTile, path);
    ws::CMDIClientWnd& bg = Attach();
    EXPECT_FALSE(bg.HasPicture()) << c.name;
    EXPECT_EQ(Shot().pixel(5, 5), kBkRgb) << c.name;
    // Later the picture that is shown stays.
    ASSERT_TRUE(bg.SetPicture(good));
    // A failed load must change nothing: name, size and picture are still those of the good file.
    EXPECT_FALSE(bg.SetPicture(path)) << c.name;
    EXPECT_TRUE(bg.HasPicture());
    EXPECT_EQ(bg.FileName(), good);
    EXPECT_EQ(bg.PictureWidth(), 20);
    Detach();
  }
  Settings(ws::kBgTile, root_ + "/missing.png");
  EXPECT_FALSE(Attach().HasPicture());
  // A folder is refused like a file that cannot be read. The client attached on the line before is
  // still there, as the fixture holds its area.
  EXPECT_FALSE(ws::GetMDIClientWnd().SetPicture(root_));
}

// A 4 x 1, 8-bit .bmp with three greys and a colour; three planes, which the image readers
// refuse, so it reaches the bitmap-file loader.
std::string GreyBmp() {
  // The 14-byte file header and the 40-byte info header together, zero except for the mark; the
  // fields that matter are filled in below.
  std::string s = std::string("BM", 2) + std::string(52, '\0');
  // Writes the n low bytes of v at an offset, lowest byte first, as the .bmp format stores its
  // numbers.
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The pixels start after both headers and four palette entries of four bytes: 70. With four
  // pixel bytes the file is 74 bytes long.
  const std::uint32_t off = 14 + 40 + 16;
  put(2, off + 4, 4);
  put(10, off, 4);
  put(14, 40, 4);
  put(18, 4, 4);
  put(22, 1, 4);
  put(26, 3, 2);
  put(28, 8, 2);
  put(46, 4, 4);
  // Palette entries are stored blue first, so the last one reads back as red 0x12, green 0x34,
  // blue 0x56.
  s += std::string("\x80\x80\x80\0\xC0\xC0\xC0\0\xDF\xDF\xDF\0\x56\x34\x12\0", 16);
  // One byte per pixel, each the index of its own palette entry. Four bytes are already a whole
  // row, since .bmp rows are padded to multiples of four.
  s += std::string("\x00\x01\x02\x03", 4);
  return s;
}

TEST_F(BackgroundTest, BitmapFilesGetTheSystemColoursForTheirGreysOnlyWithTheLoadFlag) {
  const std::string file = root_ + "/greys.bmp";
  ASSERT_TRUE(plat::WriteFileAtomic(file, GreyBmp()));
  platui::CPictureBitmap readers;
  // The precondition of the test: if the image readers took this file, the checks below would say
  // nothing about the bitmap-file loader.
  ASSERT_FALSE(readers.LoadFile(file)) << "the image readers take three planes after all";
  // Offset mode with the origin at 0,0 draws the picture unscaled in the corner, so the pixel at x
  // shows palette entry x.
  Settings(ws::kBgOffset, "");
  ws::CMDIClientWnd& bg = Attach();
  ASSERT_TRUE(bg.SetPicture(file));
  QImage shot = Shot();
  EXPECT_EQ(shot.pixel(0, 0), qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(shot.pixel(1, 0), qRgb(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(shot.pixel(3, 0), qRgb(0x12, 0x34, 0x56));
  // The same file loaded again, now with the flag: the three greys become the palette's dark,
  // button and midlight colours, while the fourth entry keeps its own.
  ASSERT_TRUE(bg.SetPicture(file, ws::kLoadMap3DColors));
  shot = Shot();
  const QPalette pal = QApplication::palette();
  EXPECT_EQ(shot.pixel(0, 0), pal.color(QPalette::Dark).rgb());
  EXPECT_EQ(shot.pixel(1, 0), pal.color(QPalette::Button).rgb());
  EXPECT_EQ(shot.pixel(2, 0), pal.color(QPalette::Midlight).rgb());
  EXPECT_EQ(shot.pixel(3, 0), qRgb(0x12, 0x34, 0x56));
  // The settings' picture is loaded with the flag.
  Detach();
  Settings(ws::kBgOffset, file);
  Attach();
  EXPECT_EQ(Shot().pixel(1, 0), pal.color(QPalette::Button).rgb());
}

TEST_F(BackgroundTest, ChangesRepaintAndResetGivesTheDefaults) {
  const std::string file = Picture("p.png", 100, 60, 0, 0);
  Settings(ws::kBgTile, file);
  ws::CMDIClientWnd& bg = Attach();
  // The corner of the second tile, which shows that the picture is tiled before the mode changes.
  EXPECT_EQ(Shot().pixel(100, 0), kRed);
  bg.SetDisplayMode(ws::kBgOffset);
  bg.SetOrigin(30, 40);
  // Red, because a colour value has red in its low byte. It equals the picture's marker, so
  // position decides which of the two a probe sees: 10,10 lies outside a picture that starts at
  // 30,40.
  bg.SetBkColor(0x000000FF);
  QImage shot = Shot();
  EXPECT_EQ(shot.pixel(30, 40), kRed);
  EXPECT_EQ(shot.pixel(10, 10), kRed) << "the new colour";
  EXPECT_EQ(shot.pixel(100, 0), kRed);
  // The picture's last pixel: 30 + 99 and 40 + 59.
  EXPECT_EQ(shot.pixel(129, 99), kBlue);
  bg.Reset();
  EXPECT_FALSE(bg.HasPicture());
  EXPECT_EQ(bg.FileName(), "");
  EXPECT_EQ(bg.DisplayMode(), ws::kBgTile);
  EXPECT_EQ(bg.OriginX(), 0);
  EXPECT_EQ(bg.PictureWidth(), 0);
  EXPECT_EQ(Shot().pixel(30, 40), platui::ColorRefToRgb(ws::AppWorkspaceColor()));
  // Values other than the defaults are set after the reset, so the ini file can only hold them if
  // the later changes are saved.
  bg.SetDisplayMode(ws::kBgStretch);
  ASSERT_TRUE(bg.SetPicture(file));
  Detach();
  EXPECT_EQ(plat::GetProfileInt(ini_, "MDIClient", "DisplayMode", -1), ws::kBgStretch);
  EXPECT_EQ(plat::GetProfileString(ini_, "MDIClient", "FileName"), file);
}

TEST_F(WorkspaceTest, TheFrameDressesItsMdiClientAndSavesTheBackgroundAtTheEnd) {
  ASSERT_TRUE(Start());
  // The application attaches the frame's own MDI area to the same shared client object that the
  // tests above attach by hand.
  EXPECT_EQ(ws::GetMDIClientWnd().Client(), app_->Frame()->Mdi());
  ws::GetMDIClientWnd().SetDisplayMode(ws::kBgCentre);
  ws::GetMDIClientWnd().SetBkColor(0x123456);
  // The zoom box sends its command into the route; it starts disabled at "100 %".
  auto* zoom = dynamic_cast<platui::CEnterComboBox*>(app_->Frame()->ZoomBox());
  ASSERT_NE(zoom, nullptr);
  EXPECT_FALSE(zoom->isEnabled());
  EXPECT_EQ(zoom->currentText().toStdString(), "100 %");
  // The background is written as the application ends, so the ini file is read only after this.
  Stop();
  EXPECT_EQ(plat::GetProfileInt(ini_, "MDIClient", "DisplayMode", -1), ws::kBgCentre);
  EXPECT_EQ(plat::GetProfileInt(ini_, "MDIClient", "BkColor", -1), 0x123456);
}

TEST_F(WorkspaceTest, TabsCarryTheIconOfTheirWindowsKind) {
  MakeProject("Demo");
  // This has to be set before Start: without it the frame comes up with no tab bar, as the next
  // test checks.
  plat::WriteProfileString(ini_, "PREFERENCES", "MDI_TABS", "1");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  platui::MdiTabBar* tabs = app_->Frame()->Tabs();
  ASSERT_NE(tabs, nullptr);
  app_->OpenDocumentFile("Drivers");
  app_->OpenDocumentFile("AllocList");
  app_->OpenDocumentFile("DummyDoc");
  tabs->Refresh();
  // Opening the project brings a window of its own, which is the first tab; the three documents
  // follow in the order they were opened.
  ASSERT_EQ(tabs->count(), 4);
  // QIcon has no comparison of its own, so two icons are compared by the pixels they give at 16 x
  // 16.
  auto iconImage = [](const QIcon& i) { return i.pixmap(16, 16).toImage(); };
  for (int i = 0; i < tabs->count(); ++i) {
    ASSERT_FALSE(tabs->tabIcon(i).isNull()) << i;
    EXPECT_EQ(iconImage(tabs->tabIcon(i)), iconImage(tabs->WindowAt(i)->windowIcon())) << i;
  }
  // Shows that the icons differ between kinds; were they all alike, the comparisons above would
  // hold with any mix-up.
  EXPECT_NE(iconImage(ws::TemplateIcon(ws::kTplDrivers)), iconImage(ws::TemplateIcon(ws::kTplAlloc)));
  // Without a width limit the label is the whole title; the tip shows at most 79 characters.
  app_->Documents(ws::kTplDummy).front()->SetTitle(std::string(100, 'x') + " end");
  // The idle pass alone brings the new title into the tab, with no Refresh. The title is 100 + 4 =
  // 104 characters long.
  app_->Frame()->OnIdle();
  EXPECT_EQ(tabs->tabText(3).size(), 104);
  EXPECT_EQ(tabs->tabToolTip(3).toStdString(), std::string(79, 'x'));
  EXPECT_EQ(iconImage(tabs->tabIcon(1)), iconImage(ws::TemplateIcon(ws::kTplDrivers)));
  // Closing a window takes its tab and icon; the others keep theirs.
  app_->CloseDocument(app_->Documents(ws::kTplDrivers).front());
  tabs->Refresh();
  ASSERT_EQ(tabs->count(), 3);
  // With the second tab gone, those behind it move down by one, and each icon has to move with its
  // window.
  EXPECT_EQ(iconImage(tabs->tabIcon(0)), iconImage(ws::TemplateIcon(ws::kTplProject)));
  EXPECT_EQ(iconImage(tabs->tabIcon(1)), iconImage(ws::TemplateIcon(ws::kTplAlloc)));
  EXPECT_EQ(iconImage(tabs->tabIcon(2)), iconImage(ws::TemplateIcon(ws::kTplDummy)));
  EXPECT_EQ(tabs->sizeHint().height() >= 29, true);
}

TEST_F(WorkspaceTest, TabBarFromTwoWindowsOnComesAndGoesWithTheLayout) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_EQ(app_->Frame()->Tabs(), nullptr);
  // Tabs on top, no icons, shown from two windows on.
  app_->Frame()->CreateMdiTabs(1u | 4u, 0);
  platui::MdiTabBar* tabs = app_->Frame()->Tabs();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->MinimumCount(), 2);
  EXPECT_TRUE(tabs->OnTopForTesting());
  QWidget* central = app_->Frame()->centralWidget();
  // A layout normally waits for an event before it places its widgets. Activating it here makes
  // the geometry current at once.
  auto layoutNow = [&] {
    central->layout()->activate();
    return app_->Frame()->Mdi()->geometry();
  };
  ASSERT_TRUE(app_->OpenProject("Demo"));
  tabs->Refresh();
  EXPECT_EQ(tabs->count(), 1);
  // isHidden gives the bar's own state and does not depend on whether the main window is on the
  // screen.
  EXPECT_TRUE(tabs->isHidden());
  EXPECT_EQ(layoutNow().top(), 0);
  ws::CDocument* drivers = app_->OpenDocumentFile("Drivers");
  tabs->Refresh();
  EXPECT_FALSE(tabs->isHidden());
  EXPECT_TRUE(tabs->tabIcon(0).isNull());
  EXPECT_GT(layoutNow().top(), 0) << "the bar takes its room above the client";
  app_->CloseDocument(drivers);
  tabs->Refresh();
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_TRUE(tabs->isHidden());
  EXPECT_EQ(layoutNow().top(), 0);
}

TEST_F(WorkspaceTest, TabClicksActivateMaximiseAndOfferTheSystemMenu) {
  MakeProject("Demo");
  plat::WriteProfileString(ini_, "PREFERENCES", "MDI_TABS", "1");
  ASSERT_TRUE(Start());
  app_->Frame()->show();
  ASSERT_TRUE(app_->OpenProject("Demo"));
  app_->OpenDocumentFile("Drivers");
  platui::MdiTabBar* tabs = app_->Frame()->Tabs();
  tabs->Refresh();
  ASSERT_EQ(tabs->count(), 2);
  // The Drivers window was opened last, so the checks below see a real change when the first
  // window becomes active.
  QMdiSubWindow* first = tabs->WindowAt(0);
  // The right click selects and activates; maximise is the default of a normal window.
  QMenu* menu = tabs->PrepareSystemMenu(0);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(app_->Frame()->Mdi()->activeSubWindow(), first);
  EXPECT_EQ(tabs->currentIndex(), 0);
  ASSERT_NE(menu->defaultAction(), nullptr);
  // The expected text goes through Qt's own translation of the system menu, so the comparison does
  // not depend on the language.
  EXPECT_EQ(menu->defaultAction()->text(), QMdiSubWindow::tr("Ma&ximize"));
  // An index before the first or after the last tab gives no menu.
  EXPECT_EQ(tabs->PrepareSystemMenu(-1), nullptr);
  EXPECT_EQ(tabs->PrepareSystemMenu(5), nullptr);
  // A double click maximises, the next restores.
  QTest::mouseDClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
  EXPECT_TRUE(first->isMaximized());
  // The menu is asked for again because its default entry depends on the state of the window at
  // that moment.
  menu = tabs->PrepareSystemMenu(0);
  ASSERT_NE(menu->defaultAction(), nullptr);
  EXPECT_EQ(menu->defaultAction()->text(), QMdiSubWindow::tr("&Restore"));
  QTest::mouseDClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
  EXPECT_FALSE(first->isMaximized());
  app_->Frame()->hide();
}

TEST_F(WorkspaceTest, DummyViewShowsItsBitmapInASmallFrameAtTheTopLeft) {
  ASSERT_TRUE(Start());
  app_->Frame()->show();
  ws::CDocument* doc = app_->OpenDocumentFile("DummyDoc");
  ASSERT_NE(doc, nullptr);
  Pump();
  auto* view = dynamic_cast<ws::CDummyView*>(doc->View());
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(view->Picture().IsEmpty());
  EXPECT_EQ(view->Picture().Width(), ws::kDummyWidth);
  EXPECT_EQ(view->Picture().Height(), ws::kDummyHeight);
  EXPECT_EQ(view->Picture().HeaderForTesting().bitCount, 1);
  // The view may be smaller than the bitmap, as the frame takes some room, but never larger.
  EXPECT_LE(view->width(), ws::kDummyWidth);
  EXPECT_LE(view->height(), ws::kDummyHeight);
  EXPECT_EQ(doc->Frame()->pos(), QPoint(0, 0));
  // Only the picture's two colours are drawn.
  const QImage shot = view->grab().toImage();
  int black = 0, white = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      // The mask drops the alpha byte, so black compares as 0 and white as 0xFFFFFF.
      const QRgb c = shot.pixel(x, y) & 0xFFFFFF;
      if (c == 0) ++black;
      else if (c == 0xFFFFFF) ++white;
    }
  // A pixel of any other colour is counted in neither number and makes the sum fall short of the
  // area.
  EXPECT_EQ(black + white, shot.width() * shot.height());
  EXPECT_GT(black, 0);
  EXPECT_GT(white, 0);
  app_->Frame()->hide();
}

// A document that will not let its view go.
class KeepDoc : public ws::CDummyDoc {
 public:
  using CDummyDoc::CDummyDoc;
  bool keep = true;
  // False means that the document refuses. The test switches keep off to let the same frame go on
  // to a real swap.
  bool SaveModified() override { return !keep; }
};

TEST_F(WorkspaceTest, ReplaceViewSwapsTheViewUnlessTheDocumentRefuses) {
  ASSERT_TRUE(Start());
  // The document lives on the stack and is not opened through the application, so the test itself
  // has to undo its links at the end.
  KeepDoc doc(*app_, ws::kTplDummy);
  auto* first = new QLabel("first");
  auto* frame = new ws::CChildFrame(&doc, first);
  doc.SetFrame(frame);
  app_->Frame()->Mdi()->addSubWindow(frame);
  frame->show();
  // ReplaceView returns the view that is in place afterwards, so a refusal shows as the old
  // pointer.
  EXPECT_EQ(frame->ReplaceView(ws::CChildFrame::ViewOfForTesting<ws::CDummyView>()), first) << "refused";
  doc.keep = false;
  // Asking for the type that is already shown makes no new view, even though the document now
  // agrees.
  EXPECT_EQ(frame->ReplaceView(ws::CChildFrame::ViewOfForTesting<QLabel>()), first) << "already a label";
  QWidget* second = frame->ReplaceView(ws::CChildFrame::ViewOfForTesting<ws::CDummyView>());
  ASSERT_NE(second, first);
  EXPECT_NE(dynamic_cast<ws::CDummyView*>(second), nullptr);
  EXPECT_EQ(doc.View(), second);
  EXPECT_TRUE(second->isVisibleTo(frame));
  // The links between document and frame are cut, and the frame closed and its events handled,
  // while doc still exists; otherwise the frame could reach a document that went with the end of
  // the test.
  doc.SetFrame(nullptr);
  frame->Detach();
  frame->close();
  Pump();
}

// A picture of the main window with a centred background picture and tabs with icons.
TEST_F(WorkspaceTest, ScreenshotWithABackgroundPicture) {
  // The test works on a copy, so opening the project leaves the sample folder untouched.
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  QImage pic(360, 220, QImage::Format_RGB32);
  {
    // The painter lives in a block of its own, so painting has ended before the image is saved.
    QPainter p(&pic);
    QLinearGradient g(0, 0, 360, 220);
    g.setColorAt(0, QColor(0x1E, 0x50, 0x8C));
    g.setColorAt(1, QColor(0x8C, 0xB4, 0xDC));
    p.fillRect(pic.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pic.rect(), Qt::AlignCenter, QStringLiteral("ZVK"));
  }
  const std::string file = prog_ + "/Background.png";
  ASSERT_TRUE(pic.save(QString::fromStdString(file)));
  plat::WriteProfileString(ini_, "MDIClient", "DisplayMode", "1");
  // Red 0x28, green 0x3C, blue 0x50. In the order of QRgb this is 0x283C50, the value that the
  // middle of the client must not show below.
  plat::WriteProfileString(ini_, "MDIClient", "BkColor", std::to_string(0x00503C28));
  plat::WriteProfileString(ini_, "MDIClient", "FileName", file);
  plat::WriteProfileString(ini_, "PREFERENCES", "MDI_TABS", "1");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(ws::GetMDIClientWnd().HasPicture());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  app_->Frame()->resize(1100, 720);
  ws::CDocument* doc = app_->OpenDocumentFile("CZ0P00V0.awl");
  ASSERT_NE(doc, nullptr);
  // Starting at 700 of the 1100 pixels across, this window leaves the middle of the client free
  // for the background.
  doc->Frame()->setGeometry(700, 380, 380, 200);
  app_->OpenDocumentFile("DummyDoc");
  app_->Frame()->Mdi()->setActiveSubWindow(doc->Frame());
  Pump();
  app_->Frame()->OnIdle();
  const QImage shot = app_->Frame()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The picture sits in the middle of the client.
  QMdiArea* mdi = app_->Frame()->Mdi();
  // The picture is of the whole main window, so the centre of the viewport is converted to the
  // frame's coordinates first.
  const QPoint mid = mdi->viewport()->mapTo(app_->Frame(), mdi->viewport()->rect().center());
  const QRgb centre = shot.pixel(mid);
  EXPECT_NE(centre & 0xFFFFFF, 0x283C50u);
  // Saving an image does not create folders, so the target folder is made first; one that exists
  // already is no error.
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  const std::string path = std::string(ZVK_ARTIFACT_DIR) + "/zvk-background.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(path)));
}

}  // namespace
}  // namespace wstest
