/*
 * Converts text between single-byte ANSI and Qt strings, one character at a time, while file paths
 * pass as UTF-8.
 */
#include "platui/ansi.h"

#include "plat/text.h"

namespace platui {

QString AnsiToQString(std::string_view ansi) {
  QString out;
  out.reserve(static_cast<qsizetype>(ansi.size()));
  // Through unsigned char first: where char is signed, bytes from 0x80 up would come out negative.
  for (char ch : ansi) out.append(QChar(static_cast<char16_t>(plat::AnsiToUnicode(static_cast<unsigned char>(ch)))));
  return out;
}

std::string QStringToAnsi(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar qc : text) {
    const int b = plat::UnicodeToAnsi(qc.unicode());
    // A negative result becomes '?'.
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

QString PathToQString(std::string_view path) {
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

std::string QStringToPath(const QString& path) { return path.toStdString(); }

}  // namespace platui
