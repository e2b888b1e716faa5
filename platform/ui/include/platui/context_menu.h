// Context menus whose commands may close or replace the window that asked for the menu. The
// menu runs detached from its parent, and the chosen entry's command runs from the event loop
// after the menu has returned, so nothing the command deletes is still on the call stack.
#pragma once
#include <QPoint>

class QMenu;

namespace platui {

// Runs menu modally at a global position. The chosen entry is triggered later, once; an entry
// that belongs to the menu is kept alive for that and then freed, so the caller may free or
// clear the menu at once. Returns whether an entry was chosen.
bool ExecContextMenu(QMenu& menu, const QPoint& globalPos);

}  // namespace platui
