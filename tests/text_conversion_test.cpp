// Every text of the program is code-page bytes in a std::string; it becomes a QString and back only
// through platui::AnsiToQString and platui::QStringToAnsi. The program's sources are read here for
// Qt's other conversions; one that must stay (a path, an address, an object name, a glyph of a
// window) carries "// not text: <why>" on its line or on a comment line right above it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_sources.h"

namespace fs = std::filesystem;

namespace {

const std::regex& RawConversion() {
  static const std::regex r(
      R"re(QString::from(StdString|Utf8|Latin1|Local8Bit)\b|QByteArray::fromStdString\b|)re"
      R"re(\.to(StdString|Utf8|Latin1|Local8Bit)\s*\(|QString\s*\([^()"]*\.(c_str|data)\(\)\s*\))re");
  return r;
}

// A reason after the marker, not the bare marker.
bool Marked(const std::string& line) {
  const auto at = line.find("// not text:");
  if (at == std::string::npos) return false;
  return line.find_first_not_of(" \t", at + 12) != std::string::npos;
}

bool CommentLine(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  return first != std::string::npos && line.compare(first, 2, "//") == 0;
}

// The lines (1-based) of text that take a raw conversion without saying why.
std::vector<int> Unmarked(const std::vector<std::string>& lines) {
  std::vector<int> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!std::regex_search(lines[i], RawConversion())) continue;
    if (Marked(lines[i]) && !CommentLine(lines[i])) continue;
    if (i > 0 && CommentLine(lines[i - 1]) && Marked(lines[i - 1])) continue;
    if (CommentLine(lines[i])) continue;  // a comment that names a call is no call
    out.push_back(static_cast<int>(i + 1));
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The one conversion is where the rule lets Qt's calls live.
constexpr const char* kTheConversion = "platform/ui/ansi.cpp";

TEST(TextConversionRule, TheCheckTellsARawCallFromAMarkedOne) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<int> flagged;
  };
  const Case cases[] = {
      {{"  label->setText(QString::fromStdString(name));"}, {1}},
      {{"  label->setText(QString::fromUtf8(text.data(), n));"}, {1}},
      {{"  const char c = text.at(0).toLatin1();"}, {1}},
      {{"  model.name = edit->text().toStdString();"}, {1}},
      {{"  model.name = edit->text().toUtf8().constData();"}, {1}},
      {{"  label->setText(QString(name.c_str()));"}, {1}},
      {{"  reader.setFileName(QString::fromLocal8Bit(path));"}, {1}},
      {{"  label->setText(platui::AnsiToQString(name));"}, {}},
      {{"  model.name = platui::QStringToAnsi(edit->text());"}, {}},
      {{"  QImageReader r(QString::fromStdString(path));  // not text: a path for the file system"}, {}},
      {{"  // not text: a path for the file system", "  QImageReader r(QString::fromStdString(path));"}, {}},
      {{"  QImageReader r(QString::fromStdString(path));  // not text:"}, {1}},
      {{"  // not text: a path", "", "  QImageReader r(QString::fromStdString(path));"}, {3}},
      {{"  int n = 0;  // not text: stray", "  QImageReader r(QString::fromStdString(path));"}, {2}},
      {{"  // QString::fromStdString would read the bytes as UTF-8"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Unmarked(c.lines), c.flagged) << c.lines.back();
}

TEST(TextConversionRule, TheProgramConvertsTextOnlyThroughTheCodePage) {
  const fs::path root = ZVK_SOURCE_DIR;
  std::string found;
  const int files = progsrc::ForEachProgramSource(root, [&](const fs::path& rel, const std::string& text) {
    if (rel.generic_string() == kTheConversion) return;
    const auto lines = Lines(text);
    for (int n : Unmarked(lines)) found += rel.generic_string() + ":" + std::to_string(n) + ": " + lines[n - 1] + "\n";
  });
  EXPECT_GT(files, 100) << "the sources were not found under " << root;
  EXPECT_EQ(found, "") << "text goes to or from a QString past platui::AnsiToQString / QStringToAnsi;\n"
                          "route it, or say why it is not text with \"// not text: <why>\"";
}

}  // namespace
