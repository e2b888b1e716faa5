// The Tools and External Tool dialogs' models over the tool sections of ZVK.INI, read back by
// configparser.
#include "fixture.h"

#include <fstream>
#include <iterator>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/project.h"
#include "core/tools.h"
#include "wsframe/ids.h"
#include "platui/widgets.h"
#include "tools_dialog_model.h"

namespace {

using namespace wstest;

class ToolsDialog : public WorkspaceTest {
 protected:
  // Writes a tool's own section but not its place in the list: a test must also write the TOOLS
  // order, and do both before the model or dialog reads them.
  void Tool(int n, const char* caption, const char* lang = "") {
    const std::string s = "TOOL" + std::to_string(n);
    plat::WriteProfileString(ini_, s, "CALL", "prog" + std::to_string(n));
    plat::WriteProfileString(ini_, s, "CAPTION", caption);
    plat::WriteProfileString(ini_, s, "LANGUAGE", lang);
  }
  std::vector<std::string> Texts(const ws::ToolsModel& m) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < m.Size(); ++i) out.push_back(m.DisplayText(i));
    return out;
  }
};

TEST_F(ToolsDialog, ListFollowsTheOrderAndWritesItBack) {
  Tool(3, "Three");
  Tool(0, "Zero", "D");
  // Tool 7 has no section, so it gets no row, and the order written back at Close no longer names
  // it: 3,0,7 becomes 0,3 after the move.
  plat::WriteProfileString(ini_, "TOOLS", "TOOLS", "3,0,7");
  ASSERT_TRUE(Start());
  ws::ToolsModel m("GB");
  m.Fill();
  // The suffix marks a tool bound to another language than the model's GB.
  EXPECT_EQ(Texts(m), (std::vector<std::string>{"Three", "Zero [D]"}));
  EXPECT_EQ(m.Selected(), 0);
  // A tool of another language cannot be run, edited or renamed, but moved and removed.
  m.Select(1);
  EXPECT_FALSE(m.CanEdit());
  EXPECT_EQ(m.TakeForExecute(), nullptr);
  EXPECT_FALSE(m.Rename(1, "Null"));
  EXPECT_TRUE(m.CanMove() && m.CanRemove());
  m.Up();
  // The selection moves along with the tool, so a repeated Up keeps acting on the same one.
  EXPECT_EQ(m.Selected(), 0);
  m.Up();  // at the top: nothing
  EXPECT_EQ(Texts(m), (std::vector<std::string>{"Zero [D]", "Three"}));
  m.Close();
  EXPECT_TRUE(ConfigParserReads(ini_, "TOOLS", "TOOLS", "0,3"));

  // Icons end at number 24; 25 is the first number without one.
  EXPECT_TRUE(ws::ToolsModel::HasIcon(24));
  EXPECT_FALSE(ws::ToolsModel::HasIcon(25));
}

TEST_F(ToolsDialog, AddPropertiesRenameRemove) {
  ASSERT_TRUE(Start());
  ws::ToolsModel m("GB");
  m.Fill();
  EXPECT_EQ(m.Selected(), -1);
  int runs = 0;
  // Takes the dialog's place: it fills in the fields and returns whether they were accepted. A
  // refused Accept leaves the model usable, so the same call can correct the title and try again.
  m.runToolDialog = [&](ws::ExternalToolModel& d) {
    ++runs;
    d.title = "";
    if (d.Accept()) return false;  // an empty title is refused
    d.title = "Viewer";
    d.program = "./viewer";
    d.parameters = "<<<PROJECT>>>";
    d.SetWait(true);
    d.reload = true;
    d.releasePorts = true;
    d.languageOnly = true;
    return d.Accept();
  };
  m.Add();
  EXPECT_EQ(boxes_.texts.back(), "Please enter a menu title.");
  ASSERT_EQ(m.Size(), 1u);
  // The section number is chosen by Add and is not the row, so it is read from the model and not
  // assumed.
  const int n = m.At(0).number;
  ASSERT_GE(n, 0);
  const std::string sec = "TOOL" + std::to_string(n);
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "CALL", "./viewer"));
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "PARAM", "<<<PROJECT>>>"));
  // Wait, Reload and the release of the ports together give 7. Later, without Wait and Reload, 2
  // is left, so 2 is the ports' bit and the other two make up 5.
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "FLAGS", "7"));
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "LANGUAGE", "GB"));

  // Unticking Wait drops Reload.
  m.runToolDialog = [](ws::ExternalToolModel& d) {
    // Properties must hand the dialog the values stored by Add, not a blank model.
    EXPECT_TRUE(d.wait && d.reload && d.languageOnly);
    d.SetWait(false);
    EXPECT_FALSE(d.ReloadEnabled());
    d.languageOnly = false;
    return d.Accept();
  };
  m.Properties();
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "FLAGS", "2"));
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "LANGUAGE", ""));

  EXPECT_FALSE(m.Rename(0, ""));
  EXPECT_EQ(boxes_.texts.back(), "Please enter a menu title.");
  EXPECT_TRUE(m.Rename(0, "Browser"));
  // The new caption is in the file at once; a rename does not wait for Close.
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "CAPTION", "Browser"));

  boxes_.answers = {plat::IDNO};
  m.Remove();
  EXPECT_EQ(m.Size(), 1u);
  EXPECT_EQ(boxes_.texts.back(), "Do you really want to delete the tool?");
  boxes_.answers = {plat::IDYES};
  m.Remove();
  EXPECT_EQ(m.Size(), 0u);
  EXPECT_FALSE(ConfigParserReads(ini_, sec, "CALL", "./viewer"));
  // Properties ran the second function, which does not count, so this says that Add opened its
  // dialog exactly once.
  EXPECT_EQ(runs, 1);
}

TEST_F(ToolsDialog, InstallRefusesAnotherExtension) {
  ASSERT_TRUE(Start());
  ws::ToolsModel m("GB");
  // The file is never created here: the name's ending is enough for the refusal, and the box names
  // the file without its folder.
  m.Install(root_ + "/driver.txt");
  ASSERT_FALSE(boxes_.texts.empty());
  EXPECT_EQ(boxes_.texts.back(), "Skipping 'driver.txt'.\n\nNot an ZVK driver script (*.dmk)");
}

TEST_F(ToolsDialog, InstallShowsTheScriptsToolsAndAddsThemOnlyOnYes) {
  ASSERT_TRUE(Start());
  const std::string script = root_ + "/mon.dmk";
  std::ofstream(script, std::ios::binary) << "[DRIVER]\r\nTARGET=QXW2\r\n[TOOL0]\r\nCAPTION=Monitor\r\nCALL=mon\r\n";
  ws::ToolsModel m("GB");
  // No comes first because it must leave the list empty; after Yes the tool stays in it. Either
  // way the question has shown the script's tool and its call beforehand.
  for (int answer : {plat::IDNO, plat::IDYES}) {
    boxes_.answers = {answer};
    m.Install(script);
    ASSERT_FALSE(boxes_.texts.empty());
    EXPECT_NE(boxes_.texts.back().find("  Monitor: mon\n"), std::string::npos) << boxes_.texts.back();
    EXPECT_EQ(Texts(m), answer == plat::IDYES ? std::vector<std::string>{"Monitor"} : std::vector<std::string>{});
  }
}

// Finds an open dialog by its resource number, kept as the object name. Hidden windows are passed
// over, and null means that none is showing.
QWidget* Shown(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// A tool's program is a file system path and is kept in its bytes; its title is a text of the code
// page. Both show as their letters.
TEST_F(ToolsDialog, AProgramUnderAnUmlautFolderKeepsItsPath) {
  const std::string program = "/opt/j\xc3\xbcrgen/edit";
  plat::WriteProfileString(ini_, "TOOL2", "CALL", program);
  // The literal is split before the e because a hex escape takes in every hex digit after it. The
  // bytes are single-byte code page letters, unlike the path's UTF-8 above.
  plat::WriteProfileString(ini_, "TOOL2", "CAPTION", "Gr\xf6\xdf" "e");
  plat::WriteProfileString(ini_, "TOOLS", "TOOLS", "2");
  ASSERT_TRUE(Start());
  bool inner = false;
  // Queued before the command, since Execute does not return until the dialog closes; the timer
  // fires inside the dialog's own event loop. The inner timer is queued before the Properties
  // click for the same reason.
  QTimer::singleShot(0, [&] {
    QWidget* dlg = Shown("420");
    ASSERT_NE(dlg, nullptr);
    QTimer::singleShot(0, [&] {
      QWidget* tool = Shown("421");
      ASSERT_NE(tool, nullptr);
      inner = true;
      EXPECT_EQ(platui::Control<QLineEdit>(tool, 1132)->text(), QString::fromUtf8("Gr\xc3\xb6\xc3\x9f" "e"));
      auto* call = platui::Control<QLineEdit>(tool, 1131);
      EXPECT_EQ(call->text(), QString::fromUtf8(program));
      // Moves the cursor to the end without selecting, so the insert appends to the path and does
      // not replace it.
      call->end(false);
      call->insert(QString::fromUtf8("-\xc3\xa4"));  // as typed
      platui::Control<QPushButton>(tool, 1)->click();
    });
    platui::Control<QListWidget>(dlg, 1055)->setCurrentRow(0);
    platui::Control<QPushButton>(dlg, 1128)->click();
    platui::Control<QPushButton>(dlg, 2)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kConfigureTools));
  EXPECT_TRUE(inner);
  // The stored path is the old bytes plus the typed letter in UTF-8, while the title below goes
  // back to the code page's bytes.
  EXPECT_EQ(plat::GetProfileString(ini_, "TOOL2", "CALL", ""), program + "-\xc3\xa4");
  EXPECT_EQ(plat::GetProfileString(ini_, "TOOL2", "CAPTION", ""), "Gr\xf6\xdf" "e");
}

TEST_F(ToolsDialog, AToolThatWaitsAndReopensHasTheProjectClosedWhileItRuns) {
  MakeProject("Demo");
  const std::string seen = root_ + "/seen.txt";
  const std::string probe = root_ + "/probe.py";
  // The tool tries the project's lock: free only when ZVK closed the project for the run.
  std::ofstream(probe) << "import fcntl, os, sys\n"
                          "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)\n"
                          "try:\n"
                          "    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                          "    r = 'free'\n"
                          "except OSError:\n"
                          "    r = 'held'\n"
                          "open(sys.argv[2], 'w').write(r)\n";
  plat::WriteProfileString(ini_, "TOOL0", "CALL", "python3");
  // The probe gets two arguments: the project's lock file to try and the file for its answer.
  plat::WriteProfileString(ini_, "TOOL0", "PARAM", probe + " " + projects_ + "/Demo/Project._PA " + seen);
  plat::WriteProfileString(ini_, "TOOL0", "FLAGS", std::to_string(core::kToolWait | core::kToolReopenProject));
  plat::WriteProfileString(ini_, "TOOL0", "CAPTION", "Probe");
  plat::WriteProfileString(ini_, "TOOLS", "TOOLS", "0");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  // The tool's Wait flag holds this call until the probe has ended, so its answer can be read
  // straight afterwards.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kToolFirst));
  std::ifstream in(seen);
  // A probe that never ran leaves no file and an empty text, which fails here just as "held" does.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "free");
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "Demo");
  // Reopening must also take the lock again, not just load the project.
  EXPECT_TRUE(core::GetProject().IsLockedForTesting());
}

TEST_F(ToolsDialog, MenuConfigureToolsAddsATool) {
  Tool(2, "Old");
  plat::WriteProfileString(ini_, "TOOLS", "TOOLS", "2");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kConfigureTools).enabled);
  // A failed ASSERT inside a timer function leaves that function alone, so these flags prove that
  // both dialogs were really reached.
  bool inner = false, outer = false;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = Shown("420");
    ASSERT_NE(dlg, nullptr);
    outer = true;
    auto* list = platui::Control<QListWidget>(dlg, 1055);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(list->item(0)->icon().isNull());
    // Six buttons are pictures with their captions as tips; Install reads "...".
    ExpectPictureButtons(dlg, {{1125, "Add..."}, {1127, "Remove"}, {1133, "Up"}, {1134, "Down"},
                               {1002, "Execute"}, {1128, "Properties"}});
    auto* install = platui::Control<QPushButton>(dlg, 1089);
    EXPECT_EQ(install->text(), "...");
    EXPECT_EQ(install->toolTip(), "Install...");
    QTimer::singleShot(0, [&] {
      QWidget* tool = Shown("421");
      ASSERT_NE(tool, nullptr);
      inner = true;
      auto* reload = platui::Control<QCheckBox>(tool, 2001);
      // Reload depends on Wait: it stays disabled until box 1118 is ticked below.
      EXPECT_FALSE(reload->isEnabled());
      platui::Control<QPushButton>(tool, 1)->click();  // no title: refused
      EXPECT_TRUE(tool->isVisible());
      EXPECT_EQ(boxes_.texts.back(), "Please enter a menu title.");
      QTest::keyClicks(platui::Control<QLineEdit>(tool, 1132), "Editor");
      QTest::keyClicks(platui::Control<QLineEdit>(tool, 1131), "/bin/true");
      platui::Control<QCheckBox>(tool, 1118)->click();
      EXPECT_TRUE(reload->isEnabled());
      reload->click();
      platui::Control<QPushButton>(tool, 1)->click();
    });
    // The click returns after the inner dialog has closed, so the list can be checked on the next
    // line.
    platui::Control<QPushButton>(dlg, 1125)->click();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Editor");
    // Add leaves the new tool selected, so Up moves it above tool 2 without a selection first.
    platui::Control<QPushButton>(dlg, 1133)->click();  // the new tool moves up
    platui::Control<QPushButton>(dlg, 2)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kConfigureTools));
  EXPECT_TRUE(outer);
  EXPECT_TRUE(inner);
  const std::vector<int> order = core::GetToolOrder();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[1], 2);
  const std::string sec = "TOOL" + std::to_string(order[0]);
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "CAPTION", "Editor"));
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "CALL", "/bin/true"));
  // Wait and Reload without the release of the ports: 7 less 2.
  EXPECT_TRUE(ConfigParserReads(ini_, sec, "FLAGS", "5"));
  EXPECT_TRUE(ConfigParserReads(ini_, "TOOLS", "TOOLS", std::to_string(order[0]) + ",2"));
}

}  // namespace
