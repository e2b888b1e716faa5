// Online > File Transfer and Online > Upload Project from the workspace's menu, offscreen, against
// the simulated controller on the link of the preferences.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "app.h"
#include "core/backup.h"
#include "core/projects.h"
#include "wsframe/document.h"
#include "filewindow/window.h"
#include "filewindowui/views.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "wsframe/message_window.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"
#include "plat/resources.h"
#include "online_sim.h"
#include "workspace_link.h"
#include "project_dialogs_model.h"

namespace wstest {
namespace {

// The tests call Link before Start, so that the program comes up with the simulated controller's
// link already in its settings.
class OnlineMenu : public WorkspaceTest {
 protected:
  void Link(onlinetest::Sim& s) { onlinetest::LinkProgram(s, prog_, ini_); }
  // Online > File Transfer, once the window lists the controller's folder; null when it did not.
  filewindowui::CFileTransferView* OpenFileTransfer() {
    if (!app_->Router().Execute(ws::cmd::kFileTransfer)) return nullptr;
    auto docs = app_->Documents(ws::kTplFileTransfer);
    // Exactly one document must be open. None, a second one or a view of another type gives null.
    auto* view = docs.size() == 1 ? dynamic_cast<filewindowui::CFileTransferView*>(docs[0]->View()) : nullptr;
    // Being idle is not enough: the view opens its model from a timer after the first show, so it
    // may be idle before any listing has begun. A filled folder box shows that the listing has
    // arrived.
    if (!view || !PumpUntil([&] { return view->Model().Idle() && view->folders->count() > 0; }, 10000)) return nullptr;
    return view;
  }
};

TEST_F(OnlineMenu, FileTransferOpensTheBrowserAndLogoutClosesIt) {
  onlinetest::Sim s(166);
  ASSERT_TRUE(s.started) << s.error;
  Link(s);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kFileTransfer).enabled);
  auto* view = OpenFileTransfer();
  ASSERT_NE(view, nullptr);
  auto docs = app_->Documents(ws::kTplFileTransfer);
  EXPECT_EQ(view->folders->currentText(), "B:\\");
  EXPECT_FALSE(view->IsTransferRunning());
  // The frame carries the online mark with the link.
  EXPECT_EQ(docs[0]->Frame()->windowTitle().toStdString(),
            "ZVK File Transfer - [ONLINE TCPIP " + s.controller->GetOptions().udpAddress + "]");
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kLogout));
  // Frames may close through queued events, as CloseHolder does, so these are run before the
  // documents are counted.
  Pump();
  EXPECT_TRUE(app_->Documents(ws::kTplFileTransfer).empty());
}

// A file downloaded from the window's Download button: the message window names the target as
// the list then shows it, in capitals.
TEST_F(OnlineMenu, TheDownloadMessageNamesTheFileAsTheListShowsIt) {
  onlinetest::Sim s(168);
  ASSERT_TRUE(s.started) << s.error;
  Link(s);
  ASSERT_TRUE(Start());
  const std::string pcFile = root_ + "/bin1500.dat";
  onlinetest::Write(pcFile, std::string(300, 'b'));
  // Stands in for the file dialog: it picks the file and returns true, as if the user had
  // confirmed.
  platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest&, std::string& path) {
    path = pcFile;
    return true;
  });
  auto* view = OpenFileTransfer();
  ASSERT_NE(view, nullptr);
  ws::ClearMessageWindow();
  platui::Control<QToolButton>(view, filewindowui::kIdDownload)->click();
  const auto listed = [&] {
    for (int i = 0; i < view->items->topLevelItemCount(); ++i)
      if (view->items->topLevelItem(i)->text(0) == "BIN1500.DAT") return true;
    return false;
  };
  // Right after the click the window may still count as idle, so the wait also asks for the new
  // row.
  ASSERT_TRUE(PumpUntil([&] { return view->Model().Idle() && listed(); }, 30000));
  // The handler refers to pcFile, a local of this test, and must not outlive it.
  platui::SetFileDialogHandlerForTesting({});
  const std::string log = ws::GetMessageWindowBarForTesting()->Log().Text();
  EXPECT_NE(log.find("to   B:\\BIN1500.DAT"), std::string::npos) << log;
  // The search starts at the first "to ", because the source file before it may rightly appear in
  // small letters. Only the target must not.
  EXPECT_EQ(log.find("bin1500.dat\r\n", log.find("to ")), std::string::npos) << log;
}

// The status panes show their whole texts, in the document window as it opens and during a
// transfer; a download that fails half-way is said in one box, and the progress has ended when it
// shows (the partial file the controller dropped is not reported as a second failure).
TEST_F(OnlineMenu, TheStatusPanesShowTheirTextsAndAFailedDownloadIsSaidOnce) {
  onlinetest::Sim s(169);
  ASSERT_TRUE(s.started) << s.error;
  Link(s);
  ASSERT_TRUE(Start());
  const std::string pcFile = root_ + "/halfway.bin";
  // At 512 bytes a block this makes 586 blocks, 585 full ones and a last one of 480 bytes.
  onlinetest::Write(pcFile, std::string(300000, 'h'));
  platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest&, std::string& path) {
    path = pcFile;
    return true;
  });
  auto* view = OpenFileTransfer();
  ASSERT_NE(view, nullptr);
  // Compares the room inside the pane's frame with the width of the text, so a cut-off text fails.
  const auto whole = [](QLabel* pane) {
    return pane->contentsRect().width() >= pane->fontMetrics().horizontalAdvance(pane->text());
  };
  Pump();
  ASSERT_FALSE(view->totalPane->text().isEmpty());
  EXPECT_TRUE(whole(view->totalPane)) << view->totalPane->text().toStdString() << " in "
                                      << view->totalPane->contentsRect().width() << " pixels";
  EXPECT_TRUE(whole(view->selectedPane)) << view->selectedPane->text().toStdString();

  sim::Faults halfway;
  // 316 of 586 blocks is about 54 per cent, well past the 10 per cent that the test waits for
  // below.
  halfway.tftpErrorAfter = 316;  // of 586 blocks
  halfway.tftpDelay = std::chrono::milliseconds(1);
  // Set only after the window has opened, so the first listing runs without faults.
  s.controller->SetFaults(halfway);
  // What the window showed at the moment a box came up. Read later, the widgets would only tell
  // the state after the failure.
  struct Box {
    std::string text;
    bool progressShown;
    std::string total;
  };
  std::vector<Box> shown;
  plat::SetMessageBoxHandler([&](std::string_view text, std::string_view, unsigned flags) {
    shown.push_back({std::string(text), view->progress->isVisible(), view->totalPane->text().toStdString()});
    // Gives the default answer for the box's buttons, so the model goes on without a user.
    return plat::MessageBoxDefault(flags);
  });
  platui::Control<QToolButton>(view, filewindowui::kIdDownload)->click();
  // A box that comes too early also ends the wait, and the next line then prints its text rather
  // than leaving a bare timeout.
  ASSERT_TRUE(PumpUntil([&] { return view->Model().ProgressPercent() >= 10 || !shown.empty(); }, 30000));
  ASSERT_TRUE(shown.empty()) << shown.front().text;
  EXPECT_TRUE(view->progress->isVisible());
  EXPECT_NE(view->totalPane->text().indexOf("% of 300000 bytes complete"), -1) << view->totalPane->text().toStdString();
  // Lets the layout and the frame take the widths that FitPanes asked for before they are
  // measured.
  Pump();
  EXPECT_TRUE(whole(view->totalPane)) << view->totalPane->text().toStdString();
  EXPECT_TRUE(whole(view->selectedPane)) << view->selectedPane->text().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty() && view->Model().Idle(); }, 60000));
  platui::SetFileDialogHandlerForTesting({});
  // Puts the fixture's own box handler back, since the one above refers to locals. This comes
  // before the checks, as a failed ASSERT leaves the test at once.
  boxes_.Install();
  ASSERT_EQ(shown.size(), 1u) << shown.back().text;
  EXPECT_FALSE(shown[0].progressShown) << "the progress ends with the failure";
  EXPECT_EQ(shown[0].total.find("% of"), std::string::npos) << shown[0].total;
  EXPECT_FALSE(view->progress->isVisible());
  // The part that had arrived before the failure must not stay on the controller's drive.
  EXPECT_FALSE(std::filesystem::exists(s.Drive("B/HALFWAY.BIN")));
}

TEST_F(OnlineMenu, UploadProjectMakesANewProjectFromTheControllersArchive) {
  onlinetest::Sim s(167);
  ASSERT_TRUE(s.started) << s.error;
  Link(s);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(core::CreateProject("Source", "QXW2", "from the controller"));
  const std::string zip = root_ + "/source.zip";
  ASSERT_TRUE(core::BackupProject("Source", zip));
  // The archive goes straight onto the simulated drive, so the test needs no transfer to the
  // controller first.
  onlinetest::Write(s.Drive("B/PROJECT.ZIP"), onlinetest::Read(zip));
  std::string caption;
  // Takes the place of the dialog for a new project. The name differs from "Source", which still
  // exists, so a folder "Fetched" can only come from the upload.
  app_->runProjectNewDialog = [&](ws::ProjectNewModel& m) {
    caption = m.caption;
    m.SetName("Fetched");
    return true;
  };
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kUpload).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kUpload));
  // An empty caption here would mean that the dialog was never asked for.
  EXPECT_EQ(caption, "Upload Project");
  EXPECT_TRUE(std::filesystem::is_directory(projects_ + "/Fetched"));
}

}  // namespace
}  // namespace wstest
