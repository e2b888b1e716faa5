// What the ladder picture tests share: one application for the test program, the library's
// metrics from a 13-pixel fixed font at 100 %, and the artifacts folder.
#pragma once
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include "ladder/metrics.h"
#include "qt_painter.h"

namespace viewtest {

inline QGuiApplication& App() {
  static int argc = 1;
  static char arg0[] = "ladder_view_tests";
  static char* argv[] = {arg0, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

// The painter's font: a 13-pixel fixed font.
inline const QFont& ViewFont() {
  static const QFont font = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(13);
    return f;
  }();
  return font;
}

inline const ladderview::QtFontMetrics& ViewMetrics() {
  static const ladderview::QtFontMetrics metrics(ViewFont());
  return metrics;
}

// Sets the library's metrics from the painter's font and returns the grid unit at 100 %.
inline int InitMetricsAt100() {
  ladder::LDInitMetrics(ViewMetrics());
  return ladder::LDSetScale(ladder::LibraryMetrics().baseUnit, 100);
}

inline bool SaveArtifact(const QImage& image, const char* name) {
  const QString dir = ZVK_ARTIFACT_DIR;
  QDir().mkpath(dir);
  return image.save(dir + "/" + name);
}

}  // namespace viewtest
