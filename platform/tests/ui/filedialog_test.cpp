#include <gtest/gtest.h>

#include "platui/filedialog.h"

namespace {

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

TEST(FileDialog, InstalledHandlerAnswersInsteadOfTheWindow) {
  platui::FileDialogRequest seen;
  platui::SetFileDialogHandler([&](const platui::FileDialogRequest& r, std::string& path) {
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
  EXPECT_FALSE(platui::RunFileDialog(r, path));
  platui::SetFileDialogHandler({});
}

}  // namespace
