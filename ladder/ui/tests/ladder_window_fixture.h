// What the ladder window tests share: a ladder program of a new project opened in its window,
// the window sized, active and painted once (which places the elements), clicks on a rung's
// end, the letter-code text beside the program and the artifacts folder.
#pragma once
#include <QApplication>
#include <QMdiArea>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "fixture.h"
#include "ladder/document.h"
#include "ladderui/ladder_editor.h"
#include "main_frame.h"

namespace wstest {

inline std::string LadderArtifactPath(const char* name) {
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  return std::string(ZVK_ARTIFACT_DIR) + "/" + name;
}

class LadderWindowFixture : public WorkspaceTest {
 protected:
  // A new ladder program "Machine" in the open project Demo, its file written by the caller.
  void NewLadderProgram() {
    MakeProject("Demo");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Demo"));
    dialogs_.language = core::kLangLdr;
    dialogs_.choice = core::ModuleChoice{0, 2, 0, "Machine", nullptr};
    module_ = core::NewProgram(0, dialogs_);
    ASSERT_NE(module_, nullptr);
    path_ = core::GetProject().GetModuleSourcePath(*module_);
  }
  // That program, written by write before its window opens.
  ws::CLadderView* OpenProgram(const std::function<void(const std::string&)>& write) {
    NewLadderProgram();
    if (!module_ || ::testing::Test::HasFatalFailure()) return nullptr;
    write(path_);
    doc_ = app_->OpenDocumentFile(module_->fileName);
    return doc_ ? dynamic_cast<ws::CLadderView*>(doc_->View()) : nullptr;
  }
  // Opened in a frame of that size and painted once.
  ws::CLadderView* OpenProgramSized(const std::function<void(const std::string&)>& write, int width, int height) {
    ws::CLadderView* view = OpenProgram(write);
    if (!view) return nullptr;
    doc_->Frame()->resize(width, height);
    Pump();
    view->Reload();
    view->grab();
    return view;
  }
  // And the active window with the focus, as a user works in it.
  ws::CLadderView* OpenProgramActive(const std::function<void(const std::string&)>& write, int width, int height) {
    ws::CLadderView* view = OpenProgramSized(write, width, height);
    if (!view) return nullptr;
    app_->Frame()->show();
    QApplication::setActiveWindow(app_->Frame());
    app_->Frame()->Mdi()->setActiveSubWindow(doc_->Frame());
    view->setFocus();
    Pump();
    app_->Frame()->Actions().Update();
    return view;
  }
  ladder::Rung& RungAt(int net) {
    return static_cast<ladder::Rung&>(*static_cast<ws::CLadderDoc*>(doc_)->Core().Working().GetAt(net)->root);
  }
  // A click on the end of the rung (its square before the coils), the network scrolled to.
  void ClickRungEnd(ws::CLadderView* view, int net) {
    view->Window().MakeVisible(net);
    view->grab();
    const ladder::Rung& rung = RungAt(net);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rung.body.left + 2, rung.body.top + 2));
    app_->Frame()->Actions().Update();
  }
  std::string OutText() { return ReadFile(ladder::OutNameFor(path_)); }

  core::ModuleEntry* module_ = nullptr;
  ws::CDocument* doc_ = nullptr;
  std::string path_;
};

}  // namespace wstest
