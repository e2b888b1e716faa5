/*
 * Lets the user choose a font or a colour, in Qt's dialog or through a handler that answers in its
 * place once one is set. Cancelling a Qt dialog returns false and leaves the output as it was.
 */
#include "platui/choosers.h"

#include <QColorDialog>
#include <QFontDialog>
#include <mutex>
#include "platui/ansi.h"

namespace platui {

namespace {

std::mutex g_mutex;
FontDialogHandler g_font;
ColorDialogHandler g_color;

}  // namespace

void SetFontDialogHandlerForTesting(FontDialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_font = std::move(handler);
}

void SetColorDialogHandlerForTesting(ColorDialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_color = std::move(handler);
}

bool RunFontDialog(const FontDialogRequest& request, FontChoice& chosen) {
  FontDialogHandler handler;
  {
    // Copied under the lock and called after it, so a handler may itself set another one without a
    // deadlock.
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_font;
  }
  if (handler) return handler(request, chosen);
  QFont start;
  if (!request.initial.face.empty()) start.setFamily(platui::AnsiToQString(request.initial.face));
  if (request.initial.points > 0) start.setPointSize(request.initial.points);
  start.setBold(request.initial.weight >= 700);
  start.setItalic(request.initial.italic);
  if (request.initial.face.empty() && request.fixedPitchOnly) start.setStyleHint(QFont::Monospace);
  QFontDialog::FontDialogOptions options;
  if (request.fixedPitchOnly) options |= QFontDialog::MonospacedFonts;
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, start, request.owner, QString(), options);
  if (!ok) return false;
  chosen.face = platui::QStringToAnsi(f.family());
  // pointSize() is -1 for a font sized in pixels, hence the 9.
  chosen.points = f.pointSize() > 0 ? f.pointSize() : 9;
  // Just two weights come back: an initial 600 starts as not bold and returns as 400 if left
  // unchanged.
  chosen.weight = f.bold() ? 700 : 400;
  chosen.italic = f.italic();
  return true;
}

bool RunColorDialog(std::uint32_t initial, std::uint32_t& chosen, QWidget* owner) {
  ColorDialogHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_color;
  }
  if (handler) return handler(initial, chosen);
  // Red lies in the low byte: 0x0000FF is red, 0xFF0000 blue. The top byte is ignored here and
  // comes back as zero.
  const QColor start(static_cast<int>(initial & 0xFF), static_cast<int>((initial >> 8) & 0xFF),
                     static_cast<int>((initial >> 16) & 0xFF));
  const QColor c = QColorDialog::getColor(start, owner);
  if (!c.isValid()) return false;
  chosen = static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
  return true;
}

}  // namespace platui
