#include "wsframe/editor_font.h"

#include <algorithm>

#include "core/settings.h"
#include "platui/widgets.h"
#include "wsframe/ansi_text.h"
#include "wsframe/window_host.h"

namespace ws {

QFont FontOfDesc(const core::FontDesc& desc, const QFont& fallback) {
  if (desc.height == 0 || desc.faceName.empty()) return fallback;
  QFont f(AnsiToQString(desc.faceName));
  f.setPointSize(std::max(1, core::ProgramSettings::HeightToPoints(desc)));
  // Weight 0 leaves the choice to the font.
  if (desc.weight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(desc.weight, 1, 1000)));
  f.setItalic(desc.italic);
  return f;
}

QFont StlEditorFont() {
  core::FontDesc fd;
  const QFont fixed = platui::GetFixedFont();
  if (!Host().Settings().GetStlFont(fd)) return fixed;
  QFont f = FontOfDesc(fd, fixed);
  // A face that is not installed gives way to another fixed one, not to a proportional one.
  f.setStyleHint(QFont::Monospace);
  return f;
}

}  // namespace ws
