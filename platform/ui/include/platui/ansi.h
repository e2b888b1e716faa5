// Texts of the files are bytes in the Windows ANSI code page (1252); the widgets hold Unicode.
// Every byte maps to one character and back, so offsets agree and nothing is lost.
#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace platui {

QString AnsiToQString(std::string_view ansi);
// Characters outside the code page become "?".
std::string QStringToAnsi(const QString& text);

// A file system path in a widget and back, as the file dialogs hand paths over: the desktop's
// UTF-8, not the code page of the texts.
QString PathToQString(std::string_view path);
std::string QStringToPath(const QString& path);

}  // namespace platui
