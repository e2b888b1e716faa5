// The small icon of each kind of document window; the window tab bar shows it on the tab.
#pragma once
#include <QIcon>

namespace ws {

// 16 x 16, one per document template (1-15); an unknown template gets the plain page.
QIcon TemplateIcon(int tpl);

}  // namespace ws
