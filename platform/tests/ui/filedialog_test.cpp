/*
 * Covers the parts of the file dialogs that need no window: translating filter strings, converting
 * paths to and from Qt strings, and replacing the dialog by a handler. The first two are tables of
 * pairs, with paths checked in both directions. The handler test runs requests through the normal
 * entry point.
 */
#include <gtest/gtest.h>

#include "platui/ansi.h"
#include "platui/filedialog.h"

namespace {

// Text and pattern alternate between bars. Semicolons become spaces and the pattern *.* becomes *,
// because in Qt the former would miss names without a dot.
TEST(FileDialog, ClassicFiltersBecomeQtNameFilters) {
  const std::pair<const char*, const char*> cases[] = {
      {"All Files (*.*)|*.*||", "All Files (*.*) (*)"},
      {"Zip Files (*.zip)|*.zip||", "Zip Files (*.zip) (*.zip)"},
      {"Images (*.bmp, *.gif)|*.bmp;*.gif|All files (*.*)|*.*||",
       "Images (*.bmp, *.gif) (*.bmp *.gif);;All files (*.*) (*)"},
      {"Text|*.txt", "Text (*.txt)"},
      {"", ""},
  };
  for (const auto& [classic, qt] : cases) EXPECT_EQ(platui::QtNameFilters(classic), qt) << classic;
}

// A path in a field keeps the file system's bytes both ways, as the file dialogs hand it over; the
// texts of the files take the code page instead.
TEST(FileDialog, PathsInFieldsKeepTheFileSystemsBytes) {
  const std::pair<std::string, QString> cases[] = {
      {"/home/anna/Projekte", QStringLiteral("/home/anna/Projekte")},
      {"/home/j\xc3\xbcrgen/Gr\xc3\xb6\xc3\x9f" "e", QString::fromUtf16(u"/home/j\u00fcrgen/Gr\u00f6\u00dfe")},
      {"/srv/\xe2\x82\xac \xe2\x86\x92", QString::fromUtf16(u"/srv/\u20ac \u2192")},
      {"", QString()},
  };
  for (const auto& [path, shown] : cases) {
    EXPECT_EQ(platui::PathToQString(path), shown) << path;
    EXPECT_EQ(platui::QStringToPath(shown), path) << path;
  }
}

TEST(FileDialog, InstalledHandlerAnswersInsteadOfTheWindow) {
  platui::FileDialogRequest seen;
  platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest& r, std::string& path) {
    seen = r;
    path = "/tmp/chosen.txt";
    return r.kind == platui::FileDialogRequest::kOpen;
  });
  platui::FileDialogRequest r;
  r.defaultExt = "txt";
  std::string path;
  EXPECT_TRUE(platui::RunFileDialog(r, path));
  EXPECT_EQ(path, "/tmp/chosen.txt");
  EXPECT_EQ(seen.defaultExt, "txt");
  r.kind = platui::FileDialogRequest::kFolder;
  // The handler's answer is passed on, so the folder request fails.
  EXPECT_FALSE(platui::RunFileDialog(r, path));
  // The handler refers to locals of this test and must be removed before they go.
  platui::SetFileDialogHandlerForTesting({});
}

}  // namespace
