// A program folder with ZVK.INI and a projects folder per test, the application started
// offscreen on it, and message boxes answered from a script.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "core/module_commands.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "main_frame.h"
#include "project_dialogs_model.h"
#include "editorsui/stl_editor.h"
#include "plat/ini.h"
#include "plat/messages.h"
#include "plat/process.h"
#include "plat/resources.h"
#include "platui/app.h"
#include "platui/type_ahead.h"

namespace wstest {

inline QApplication& Qt() {
  static int argc = 1;
  static char name[] = "workspace_tests";
  static char* argv[] = {name, nullptr};
  return platui::EnsureApplication(argc, argv);
}

// Runs Qt's events and the platform queue until done() or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    plat::PumpPending();
  }
  return true;
}
inline void Pump() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    plat::PumpPending();
  }
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs act on the next modal window of the type once it is up; gives up after about 10 s.
template <class W>
inline void WhenModal(std::function<void(W*)> act) {
  auto* timer = new QTimer();
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [=] {
    if (auto* w = qobject_cast<W*>(platui::ActiveBoxForTesting())) {
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (++*tries > 1000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window came up";
    }
  });
  timer->start(10);
}

// Python's configparser reads key of section and compares it with the expected value.
inline bool ConfigParserReads(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& expected) {
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1], encoding='latin-1')\n"
      "sys.exit(0 if c.get(sys.argv[2], sys.argv[3], fallback=None)==sys.argv[4] else 3)\n";
  auto r = plat::RunProcess({"/usr/bin/python3", "-c", script, file, section, key, expected}, true);
  return r.started && r.exited && r.exitCode == 0;
}

// Buttons of a dialog that show pictures in place of their captions, which are their tips.
inline void ExpectPictureButtons(QWidget* dialog, const std::vector<std::pair<int, const char*>>& buttons) {
  for (auto [id, tip] : buttons) {
    auto* b = dialog->findChild<QAbstractButton*>(QString::number(id));
    ASSERT_NE(b, nullptr) << tip;
    EXPECT_FALSE(b->icon().isNull()) << tip;
    EXPECT_TRUE(b->text().isEmpty()) << tip;
    EXPECT_EQ(b->toolTip(), tip);
  }
}

// The script of message boxes: every box is recorded; answers come in order, else the default.
struct Boxes {
  std::vector<std::string> texts;
  std::vector<std::string> captions;
  std::vector<unsigned> flags;  // as the box was shown
  std::deque<int> answers;
  void Install() {
    plat::SetMessageBoxHandler([this](std::string_view text, std::string_view caption, unsigned shown) {
      texts.emplace_back(text);
      captions.emplace_back(caption);
      flags.push_back(shown);
      if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
      }
      return plat::MessageBoxDefault(shown);
    });
  }
};

// Module dialogs that answer from fields set by the test.
struct ScriptedModuleDialogs : core::ModuleDialogs {
  int language = core::kLangStl;
  core::ModuleChoice choice;
  bool AskLanguage(int& l) override {
    l = language;
    return true;
  }
  bool AskNewModule(const std::string&, int presetKind, const std::string&, core::ModuleChoice& c) override {
    c = choice;
    if (presetKind >= 0) c.kind = presetKind;
    c.overwrite = core::GetProject().FindModule(-1, c.kind, c.number, c.version);
    return true;
  }
  // Save As: the preset it was shown, then the scripted answer (Cancel when saveAsCancel).
  core::ModuleChoice saveAsPreset;
  bool saveAsCancel = false;
  bool AskSaveAs(const std::string&, core::ModuleChoice& c) override {
    saveAsPreset = c;
    if (saveAsCancel) return false;
    c = choice;
    c.overwrite = core::GetProject().FindModule(-1, c.kind, c.number, c.version);
    return true;
  }
  bool ShowProperties(const core::ModuleEntry&, const core::ModuleInfo&, const std::string*,
                      core::ModuleChoice&) override {
    return false;
  }
};

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Qt();
    std::string templ = (std::filesystem::temp_directory_path() / "zvkwsXXXXXX").string();
    root_ = ::mkdtemp(templ.data());
    prog_ = root_ + "/prog";
    projects_ = root_ + "/projects";
    std::filesystem::create_directories(prog_);
    std::filesystem::create_directories(projects_);
    ini_ = prog_ + "/ZVK.INI";
    plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_DIR", projects_);
    boxes_.Install();
    // A new symbol typed in an editor offers its entry in a modal dialog: tests answer Cancel
    // unless they set their own answer.
    ws::SetStlDeclareHookForTesting([](editors::AllocTexts&, editors::AllocField) { return false; });
  }
  void TearDown() override {
    Stop();
    plat::SetMessageBoxHandler({});
    core::ResetAppServices();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  bool Start(std::vector<std::string> extra = {}) {
    app_ = std::make_unique<ws::CZVKApp>();
    app_->SetModuleDialogs(&dialogs_);
    app_->showSplash = showSplash_;
    // Project > New ends in the Project Settings dialog: Cancel unless a test answers it.
    app_->runProjectSettingsDialog = [](ws::ProjectSettingsModel&) { return false; };
    std::vector<std::string> args{prog_ + "/zvk"};
    for (auto& e : extra) args.push_back(e);
    bool ok = app_->InitInstance(args);
    Pump();
    return ok;
  }
  // The close of the main window and the end of the program.
  void Stop() {
    if (!app_) return;
    if (app_->Frame()) app_->Frame()->CloseFrame();
    else app_->CloseProject();
    app_->ExitInstance();
    app_.reset();
    Pump();
  }
  void MakeProject(const std::string& name, const std::string& comment = "Line 2",
                   const std::string& target = "QXW2") {
    core::SetProjectsDir(projects_);
    ASSERT_TRUE(core::CreateProject(name, target, comment));
  }
  // A statement-list program through the module commands, as Program > New makes it.
  core::ModuleEntry* NewStl(int kind, int number, int version, const std::string& comment) {
    dialogs_.language = core::kLangStl;
    dialogs_.choice = core::ModuleChoice{kind, number, version, comment, nullptr};
    return core::NewProgram(kind, dialogs_);
  }
  std::string ProjectFile(const std::string& name) const { return projects_ + "/" + name + "/Project.ZQ4"; }

  std::string root_, prog_, projects_, ini_;
  Boxes boxes_;
  ScriptedModuleDialogs dialogs_;
  std::unique_ptr<ws::CZVKApp> app_;
  // Only the splash's own tests start with it.
  bool showSplash_ = false;
};

}  // namespace wstest
