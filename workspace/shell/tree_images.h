// The module image strip of the project tree and the module dialogs: 18 images of 16 x 16
// pixels, drawn here instead of loaded from a bitmap.
#pragma once
#include <QIcon>

namespace ws {

inline constexpr int kStripImages = 18;
// The image at index; a folder's icon carries the open folder as its selected form.
QIcon StripIcon(int index);
// The image of a library or module file by language: 1 statement list, 2 ladder, else compiled.
inline int LanguageImage(int language) { return language == 1 ? 1 : language == 2 ? 2 : 3; }

}  // namespace ws
