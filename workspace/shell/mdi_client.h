// The background of the MDI client: a colour, or a picture tiled, centred, stretched or at an
// offset, with its settings in the "MDIClient" section of the program settings.
#pragma once
#include <QImage>
#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

class QMdiArea;
class QPainter;

namespace ws {

enum BackgroundMode { kBgTile = 0, kBgCentre = 1, kBgStretch = 2, kBgOffset = 3 };
// The load flag of a bitmap file whose grey shades become the system's 3-D colours.
inline constexpr unsigned kLoadMap3DColors = 0x1000;

// What a paint of the background does, in the client's co-ordinates.
struct BackgroundPlan {
  bool fill = false;     // the colour first
  bool stretch = false;  // the picture over the whole client
  // Tiles: the picture at every (x, y) of xs × ys; otherwise at the single place.
  std::vector<int> xs, ys;
};
BackgroundPlan PlanBackground(int mode, int clientW, int clientH, int picW, int picH, int originX, int originY);

// The system's application-workspace colour as a colour value.
std::uint32_t AppWorkspaceColor();

// One for the process (GetMDIClientWnd); it holds a window only while it is attached to the
// main frame's MDI client.
class CMDIClientWnd : public QObject {
 public:
  CMDIClientWnd();
  // Attaches to the MDI client; reads the settings from iniPath when the settings flag is 1 and
  // writes them back there when the client goes.
  void Attach(QMdiArea* client, const std::string& iniPath);
  // Lets the client go: the filter comes off its viewport and the settings are written back.
  // Runs by itself when the client is destroyed; the frame calls it before that.
  void Detach();
  QMdiArea* Client() const { return client_; }

  void Reset();
  // false, with the current picture kept, when the file is no picture.
  bool SetPicture(const std::string& fileName, unsigned loadFlags = 0);
  void SetBkColor(std::uint32_t colorRef);
  void SetDisplayMode(int mode);
  void SetOrigin(int x, int y) {
    originX_ = x;
    originY_ = y;
  }
  void LoadSettings();
  void SaveSettings() const;
  void Repaint();
  void Paint(QPainter& p, int width, int height) const;

  int DisplayMode() const { return mode_; }
  std::uint32_t BkColor() const { return bkColor_; }
  const std::string& FileName() const { return fileName_; }
  int OriginX() const { return originX_; }
  int OriginY() const { return originY_; }
  int PictureWidth() const { return picW_; }
  int PictureHeight() const { return picH_; }
  bool HasPicture() const { return !picture_.isNull(); }
  int SettingsFlag() const { return settingsFlag_; }
  void SetSettingsFlag(int flag) { settingsFlag_ = flag; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QMdiArea* client_ = nullptr;
  // The viewport the filter sits on; compared, never called, in the filter.
  QWidget* viewport_ = nullptr;
  QMetaObject::Connection clientGone_, viewportGone_;
  std::string iniPath_;
  QImage picture_;
  std::uint32_t bkColor_ = 0;
  int settingsFlag_ = 1;
  std::string fileName_;
  int originX_ = 0, originY_ = 0;
  int picW_ = 0, picH_ = 0;
  int mode_ = kBgTile;
};

CMDIClientWnd& GetMDIClientWnd();

}  // namespace ws
