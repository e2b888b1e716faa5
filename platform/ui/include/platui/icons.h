// The pictures of tool bar buttons, dialog buttons and list items, for every window of the program.
#pragma once
#include <QIcon>

class QAbstractButton;
class QAction;

namespace platui {

// The picture called `name`: a freedesktop icon name is taken from the desktop's icon theme (or its
// symbolic form) where the theme has it, otherwise from our own drawing of that name; a name
// starting with "zvk-" and the program state pictures (media-playback-*, media-eject) are always
// our own. Null for a name we neither find nor draw.
QIcon Icon(const char* name);
// Our own drawing of `name` alone, without asking the theme.
QIcon OwnIcon(const char* name);
// Gives the action or button its picture and keeps its text as the tool tip, so an image button
// still says what it does.
void SetIcon(QAction* action, const char* name);
void SetIcon(QAbstractButton* button, const char* name);
// The list-style and report-style buttons beside a list: pictures instead of their captions,
// which become their tips.
void SetListStyleIcons(QAbstractButton* list, QAbstractButton* report);

}  // namespace platui
