// Every menu command that is disabled on the sample project with a program open is either waiting
// for its subsystem (and the README names it) or disabled by its own rule in this state.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <fstream>
#include <set>
#include <sstream>

#include "fixture.h"

namespace wstest {
namespace {

void Collect(QMenu* menu, const std::string& path, std::vector<std::string>& out) {
  QMetaObject::invokeMethod(menu, "aboutToShow");  // the menu's update pass, as when it opens
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    std::string text = a->text().toStdString();
    std::string plain;
    for (char c : text.substr(0, text.find('\t')))
      if (c != '&') plain += c;
    if (QMenu* sub = a->menu()) {
      Collect(sub, path + plain + " > ", out);
      continue;
    }
    if (!a->isEnabled() && a->isVisible()) out.push_back(path + plain);
  }
}

TEST_F(WorkspaceTest, DisabledMenuCommandsAreNamedInTheReadme) {
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_NE(app_->OpenDocumentFile("CZ0P00V0.awl"), nullptr);
  Pump();
  app_->Frame()->Actions().Update();
  std::vector<std::string> disabled;
  for (QAction* a : app_->Frame()->menuBar()->actions()) {
    if (QMenu* m = a->menu()) {
      std::string top = a->text().toStdString();
      std::string plain;
      for (char c : top)
        if (c != '&') plain += c;
      Collect(m, plain + " > ", disabled);
    }
  }
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  std::ofstream list(std::string(ZVK_ARTIFACT_DIR) + "/disabled-commands.txt");
  for (const auto& d : disabled) list << d << "\n";
  list.close();
  // Disabled by their own rules in this state: nothing selected, nothing to undo or paste, no
  // search yet, the program unchanged, no mail helper, no external tool, not a configuration window,
  // no online display, a serial link (the web browser needs a TCP/IP one).
  const std::set<std::string> byRule = {
      "Edit > Undo", "Edit > Redo", "Edit > Cut", "Edit > Copy", "Edit > Paste", "Edit > Delete",
      "Edit > Find Next", "View > Catalog", "View > Properties", "Insert > Driver...", "Insert > IO Module...", "Program > Save",
      "Program > Send Mail", "Extras > (External Tools)", "Online > Web Browser",
      // the remote-I/O configuration is a QXWX project's, and Demo's controller is a QXW
      "Online > IO Configuration",
      // the online display's commands, with no display open
      "Online > Refresh", "Online > Signed", "Online > Unsigned", "Online > Hexadecimal", "Online > Goto ...",
      "Online > Change Update Speed..."};
  const std::string readme = ReadFile(std::string(ZVK_TEST_SOURCE_DIR) + "/../README.md");
  auto named = [&](const std::string& path) {
    // The entry itself, or a sub-menu above it, stands in the README as `Menu > Entry`.
    for (std::size_t end = path.size(); end != std::string::npos && end > 0;
         end = end > 3 ? path.rfind(" > ", end - 1) : std::string::npos) {
      if (readme.find("`" + path.substr(0, end) + "`") != std::string::npos) return true;
    }
    return false;
  };
  for (const auto& d : disabled) {
    if (byRule.count(d)) continue;
    EXPECT_TRUE(named(d)) << d << ": disabled, and the README does not name it";
  }
}

}  // namespace
}  // namespace wstest
