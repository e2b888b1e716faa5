/*
 * Paints the MDI client's background through an event filter on its viewport. Attaching loads the
 * settings and queues a repaint. The filter then takes each paint event, has the place of colour
 * and picture planned from mode and sizes, and draws them. The setters change the shared state and
 * mostly queue a repaint themselves, but a new origin shows only with the next paint. Detaching
 * writes the state back to the same settings file.
 */
#include "mdi_client.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QPainter>
#include <QPalette>

#include "core/settings.h"
#include "plat/ini.h"
#include "platui/dib.h"

namespace ws {

namespace {
constexpr char kDisplayMode[] = "DisplayMode";
constexpr char kBkColor[] = "BkColor";
constexpr char kFileName[] = "FileName";
constexpr char kOriginX[] = "OriginX";
constexpr char kOriginY[] = "OriginY";
}  // namespace

// Pure arithmetic, with no painter or widget. The size test comes first because a tile step of 0
// would never end the loops below.
BackgroundPlan PlanBackground(int mode, int clientW, int clientH, int picW, int picH, int originX, int originY) {
  BackgroundPlan plan;
  if (picW <= 0 || picH <= 0) {
    plan.fill = true;
    return plan;
  }
  switch (mode) {
    case kBgTile:
      // Tiles start at the corner and the last may overhang: a client 100 wide with a picture 40
      // wide gives 0, 40, 80.
      for (int x = 0; x < clientW; x += picW) plan.xs.push_back(x);
      for (int y = 0; y < clientH; y += picH) plan.ys.push_back(y);
      break;
    case kBgCentre:
      plan.fill = true;
      // A picture larger than the client gets a negative place and is cut on both sides: (100 -
      // 140) / 2 = -20.
      plan.xs = {(clientW - picW) / 2};
      plan.ys = {(clientH - picH) / 2};
      break;
    case kBgStretch:
      plan.stretch = true;
      break;
    case kBgOffset:
      plan.fill = true;
      plan.xs = {originX};
      plan.ys = {originY};
      break;
    default:
      // A mode no page writes: the colour alone rather than an unpainted client.
      plan.fill = true;
  }
  return plan;
}

std::uint32_t AppWorkspaceColor() {
  return platui::RgbToColorRef(QApplication::palette().color(QPalette::Dark).rgb());
}

CMDIClientWnd::CMDIClientWnd() : bkColor_(AppWorkspaceColor()) {}

// Built at the first call, and its constructor reads the application palette, so that call belongs
// after the QApplication is created.
CMDIClientWnd& GetMDIClientWnd() {
  static CMDIClientWnd wnd;
  return wnd;
}

void CMDIClientWnd::Attach(QMdiArea* client, const std::string& iniPath) {
  // Comes before iniPath_ changes, so that the settings of the previous client go to their own
  // file. A null client thus only detaches.
  Detach();
  if (!client) return;
  client_ = client;
  viewport_ = client->viewport();
  iniPath_ = iniPath;
  viewport_->installEventFilter(this);
  // The client's own destruction runs with its scroll-area part already gone, and its viewport
  // still gets events then: the filter goes at the first sign of either going.
  clientGone_ = connect(client_, &QObject::destroyed, this, [this] { Detach(); });
  viewportGone_ = connect(viewport_, &QObject::destroyed, this, [this] { Detach(); });
  if (settingsFlag_ == 1) LoadSettings();
  Repaint();
}

void CMDIClientWnd::Detach() {
  // Makes a second call harmless: the frame's call and the two destroyed signals can all lead
  // here, but the settings are written once.
  if (!client_) return;
  // Without this, the old client's later destruction would detach a client attached since.
  disconnect(clientGone_);
  disconnect(viewportGone_);
  if (viewport_) viewport_->removeEventFilter(this);
  viewport_ = nullptr;
  client_ = nullptr;
  if (settingsFlag_ == 1) SaveSettings();
}

void CMDIClientWnd::Reset() {
  mode_ = kBgTile;
  originX_ = originY_ = 0;
  fileName_.clear();
  picture_ = QImage();
  picW_ = picH_ = 0;
  bkColor_ = AppWorkspaceColor();
  Repaint();
}

bool CMDIClientWnd::SetPicture(const std::string& fileName, unsigned loadFlags) {
  QImage bitmap;
  platui::CPictureBitmap picture;
  if (picture.LoadFile(fileName, 0)) {
    bitmap = picture.Take();
  } else {
    // The image readers know .bmp too; ours reads the plain Windows forms they may refuse.
    platui::CDib dib;
    // Both ways to fail, a false result and the exception, leave before any member is touched, so
    // the current picture stays.
    try {
      if (!dib.LoadFile(fileName)) return false;
    } catch (const platui::ResourceException&) {
      return false;
    }
    if (loadFlags & kLoadMap3DColors) {
      const QPalette pal = QApplication::palette();
      auto quad = [&](QPalette::ColorRole role) {
        const QColor c = pal.color(role);
        return platui::Rgb(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                           static_cast<std::uint8_t>(c.blue()));
      };
      std::vector<platui::RgbQuad> table = dib.ColorTable();
      platui::Map3DColors(table, quad(QPalette::Dark), quad(QPalette::Button), quad(QPalette::Midlight));
      dib.SetColorTable(0, table);
    }
    bitmap = dib.Image();
  }
  picture_ = std::move(bitmap);
  // Only queues a paint event, so the name and sizes set below are in place when the painting
  // runs.
  Repaint();
  fileName_ = fileName;
  picW_ = picture_.width();
  picH_ = picture_.height();
  return true;
}

void CMDIClientWnd::SetBkColor(std::uint32_t colorRef) {
  // Keeps the three colour bytes: 0xFF102030 becomes 0x102030, which is saved as the decimal
  // 1056816.
  bkColor_ = colorRef & 0xFFFFFFu;
  Repaint();
}

void CMDIClientWnd::SetDisplayMode(int mode) {
  mode_ = mode;
  Repaint();
}

void CMDIClientWnd::LoadSettings() {
  const std::string& ini = iniPath_;
  // file-io: CMDIClientWnd::LoadSettings
  mode_ = static_cast<int>(plat::GetProfileInt(ini, core::section::kMdiClient, kDisplayMode, kBgTile));
  // file-io: CMDIClientWnd::LoadSettings
  originX_ = static_cast<int>(plat::GetProfileInt(ini, core::section::kMdiClient, kOriginX, 0));
  // file-io: CMDIClientWnd::LoadSettings
  originY_ = static_cast<int>(plat::GetProfileInt(ini, core::section::kMdiClient, kOriginY, 0));
  SetBkColor(static_cast<std::uint32_t>(
      // file-io: CMDIClientWnd::LoadSettings
      plat::GetProfileInt(ini, core::section::kMdiClient, kBkColor, static_cast<long>(AppWorkspaceColor()))));
  // file-io: CMDIClientWnd::LoadSettings
  const std::string file = plat::GetProfileString(ini, core::section::kMdiClient, kFileName);
  // Only the settings' picture is shown; a missing or damaged one leaves the colour.
  picture_ = QImage();
  // Cleared beforehand because a failed SetPicture keeps what it finds, which here would be the
  // previous picture.
  picW_ = picH_ = 0;
  fileName_.clear();
  if (!file.empty()) SetPicture(file, kLoadMap3DColors);
}

void CMDIClientWnd::SaveSettings() const {
  const std::string& ini = iniPath_;
  if (ini.empty()) return;
  // file-io: CMDIClientWnd::SaveSettings
  plat::WriteProfileString(ini, core::section::kMdiClient, kDisplayMode, std::to_string(mode_));
  // file-io: CMDIClientWnd::SaveSettings
  plat::WriteProfileString(ini, core::section::kMdiClient, kBkColor, std::to_string(bkColor_));
  // file-io: CMDIClientWnd::SaveSettings
  plat::WriteProfileString(ini, core::section::kMdiClient, kFileName, fileName_);
  // file-io: CMDIClientWnd::SaveSettings
  plat::WriteProfileString(ini, core::section::kMdiClient, kOriginX, std::to_string(originX_));
  // file-io: CMDIClientWnd::SaveSettings
  plat::WriteProfileString(ini, core::section::kMdiClient, kOriginY, std::to_string(originY_));
}

void CMDIClientWnd::Repaint() {
  if (viewport_) viewport_->update();
}

void CMDIClientWnd::Paint(QPainter& p, int width, int height) const {
  const QRect all(0, 0, width, height);
  const BackgroundPlan plan = PlanBackground(mode_, width, height, picW_, picH_, originX_, originY_);
  // Tile and stretch plans ask for no fill since the picture covers the client.
  if (plan.fill || picture_.isNull()) p.fillRect(all, QColor(platui::ColorRefToRgb(bkColor_)));
  if (picture_.isNull()) return;
  if (plan.stretch) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(all, picture_);
    return;
  }
  if (mode_ == kBgTile && !plan.xs.empty() && !plan.ys.empty()) {
    // One brush from the client's corner puts the picture at every tile position.
    p.setBrushOrigin(0, 0);
    p.fillRect(all, QBrush(picture_));
    return;
  }
  // Centre and offset hold one x and one y, so this draws once.
  for (int y : plan.ys)
    for (int x : plan.xs) p.drawImage(QPoint(x, y), picture_);
}

bool CMDIClientWnd::eventFilter(QObject* watched, QEvent* e) {
  if (viewport_ && watched == viewport_) {
    if (e->type() == QEvent::Paint) {
      QPainter p(viewport_);
      Paint(p, viewport_->width(), viewport_->height());
      // Ends the event here; passed on, the viewport would paint its own background over this one.
      return true;
    }
    // Tiles keep their places when the size changes, while a centred or stretched picture must be
    // drawn anew as a whole.
    if (e->type() == QEvent::Resize && mode_ != kBgTile && !viewport_->window()->isMinimized()) viewport_->update();
  }
  return QObject::eventFilter(watched, e);
}

}  // namespace ws
