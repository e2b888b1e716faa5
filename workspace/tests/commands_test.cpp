// Application commands from the menu, offscreen: the program's message box, Project
// Documentation, Backup, Restore and Send Mail (with stand-in desktop helpers on PATH), and the
// main window's answer to "I_am_a_ZVK_program".
#include <QMenu>
#include <QMenuBar>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <QTest>

#include "wsframe/document.h"
#include "fixture.h"
#include "logo_button.h"
#include "main_frame.h"
#include "wsframe/ids.h"
#include "wsframe/message_window.h"
#include "platui/filedialog.h"
#include "plat/ini.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "wsframe/rules.h"
#include "wsframe/ws_strings.h"

namespace wstest {
namespace {

// PATH holds only the given folder while it lives (the stand-ins name their shell by path).
class PathGuard {
 public:
  explicit PathGuard(const std::string& dir) {
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    ::setenv("PATH", dir.c_str(), 1);
  }
  ~PathGuard() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

class CommandsTest : public WorkspaceTest {
 protected:
  void TearDown() override {
    platui::SetFileDialogHandlerForTesting({});
    WorkspaceTest::TearDown();
  }
  // A stand-in helper in root/bin: runs the script body, then exits with code.
  void StandIn(const std::string& name, const std::string& body, int code = 0) {
    std::filesystem::create_directories(root_ + "/bin");
    const std::string path = root_ + "/bin/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\nexit " << code << "\n";
    ::chmod(path.c_str(), 0755);
  }
  std::string Bin() const { return root_ + "/bin"; }
  std::string MessageText() { return ws::GetMessageWindowBarForTesting()->Log().Text(); }
};

TEST_F(CommandsTest, BoxesAskedWithoutAnIconGetTheExclamationWhereTheSetHasOne) {
  ASSERT_TRUE(Start());
  struct Case {
    unsigned asked, shown;
  } const cases[] = {
      {plat::MB_OK, plat::MB_OK | plat::MB_ICONEXCLAMATION},
      {plat::MB_OKCANCEL, plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION},
      {plat::MB_YESNOCANCEL | plat::MB_DEFBUTTON2, plat::MB_YESNOCANCEL | plat::MB_DEFBUTTON2 | plat::MB_ICONEXCLAMATION},
      {plat::MB_YESNO, plat::MB_YESNO | plat::MB_ICONEXCLAMATION},
      {plat::MB_ABORTRETRYIGNORE, plat::MB_ABORTRETRYIGNORE},
      {plat::MB_RETRYCANCEL, plat::MB_RETRYCANCEL},
      {plat::MB_OK | plat::MB_ICONSTOP, plat::MB_OK | plat::MB_ICONSTOP},
      {plat::MB_YESNO | plat::MB_ICONQUESTION, plat::MB_YESNO | plat::MB_ICONQUESTION},
  };
  for (const Case& c : cases) {
    // The workspace's own boxes and those of the parts below it (the project model's) alike.
    boxes_.flags.clear();
    ws::DoMessageBox("text", c.asked);
    core::App().messageBox("text", c.asked);
    ASSERT_EQ(boxes_.flags.size(), 2u);
    EXPECT_EQ(boxes_.flags[0], c.shown) << std::hex << c.asked;
    EXPECT_EQ(boxes_.flags[1], c.shown) << std::hex << c.asked;
  }
  EXPECT_EQ(boxes_.captions.back(), "ZVK");
}

TEST_F(CommandsTest, ProjectDocumentationReportsEachFailureWithItsOwnText) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  const std::string doc = projects_ + "/Demo/Project.txt";
  core::GetProject().SetDocFile(doc);
  PathGuard path(Bin());
  struct Case {
    int exitCode;
    std::string text;  // empty: opened, no box
  } const cases[] = {
      {0, ""},
      {2, "'" + doc + "'\n\nThe specified file was not found."},
      {3, "'" + doc + "'\n\nThere is no application associated with \nthe given file name extension."},
      {4, "'" + doc + "'\n\nThe file name association \nis incomplete or invalid."},
      {5, "'" + doc + "'\n\nThe operating system denied access \nto the specified file."},
      {1, "'" + doc + "'\n\nThe file could not be opened (error 1)."},
  };
  for (const Case& c : cases) {
    StandIn("xdg-open", "echo \"$@\" > " + root_ + "/opened", c.exitCode);
    boxes_.texts.clear();
    boxes_.flags.clear();
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewProjectDoc));
    EXPECT_EQ(ReadFile(root_ + "/opened"), doc + "\n");
    if (c.text.empty()) {
      EXPECT_TRUE(boxes_.texts.empty()) << c.exitCode;
      continue;
    }
    ASSERT_EQ(boxes_.texts.size(), 1u) << c.exitCode;
    EXPECT_EQ(boxes_.texts[0], c.text);
    EXPECT_EQ(boxes_.flags[0], plat::MB_OK | plat::MB_ICONSTOP);
  }
  // Failures found before the opener runs, or in starting it.
  struct Early {
    std::string doc;
    std::function<void()> arrange;
    std::string text;
  } const early[] = {
      {projects_ + "/Demo/gone/Doc.txt", [] {}, "'%s'\n\nThe specified path was not found."},
      {projects_ + "/Demo/run.sh",
       [&] {
         std::ofstream(projects_ + "/Demo/run.sh") << "#!/bin/sh\n";
         ::chmod((projects_ + "/Demo/run.sh").c_str(), 0755);
       },
       "'%s'\n\nThe operating system denied access \nto the specified file."},
      {doc, [&] { std::filesystem::remove(Bin() + "/xdg-open"); },
       "'%s'\n\nThere is no application associated with \nthe given file name extension."},
      {doc,
       [&] {
         std::ofstream(Bin() + "/xdg-open") << "\x7f" "ELF garbage";
         ::chmod((Bin() + "/xdg-open").c_str(), 0755);
       },
       "'%s'\n\nThe .exe file is invalid \n(non-Win32\xae .exe or error in .exe image)."},
  };
  for (const Early& e : early) {
    std::filesystem::remove(root_ + "/opened");
    e.arrange();
    core::GetProject().SetDocFile(e.doc);
    boxes_.texts.clear();
    app_->Router().Execute(ws::cmd::kViewProjectDoc);
    ASSERT_EQ(boxes_.texts.size(), 1u) << e.doc;
    std::string want = e.text;
    want.replace(want.find("%s"), 2, e.doc);
    EXPECT_EQ(boxes_.texts[0], want);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/opened")) << "the opener never saw " << e.doc;
  }
}

// The web addresses of Help > Internet and of the logo button open through the desktop's opener;
// without one on the search path, or when it fails, a box says why.
TEST_F(CommandsTest, WebAddressesSayWhyTheyDidNotOpen) {
  ASSERT_TRUE(Start());
  ASSERT_NE(app_->Frame()->Logo(), nullptr);
  PathGuard path(Bin());
  const std::function<std::string()> openers[] = {
      [&] {
        app_->Router().Execute(ws::cmd::kInternet1);
        return ws::Str(ws::cmd::kInternet1);
      },
      [&] {
        app_->Router().Execute(ws::cmd::kInternet3);
        return ws::Str(ws::cmd::kInternet3);
      },
      [&] {
        ws::CLogoButton* logo = app_->Frame()->Logo();
        QTest::mouseClick(logo, Qt::LeftButton);
        return logo->text().toStdString();
      },
  };
  struct Case {
    bool opener;
    int exitCode;
    const char* why;  // empty: opened, no box
  } const cases[] = {
      {true, 0, ""},
      {false, 0, "There is no application associated with \nthe given file name extension."},
      {true, 3, "There is no application associated with \nthe given file name extension."},
      {true, 4, "The file name association \nis incomplete or invalid."},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Bin() + "/xdg-open");
    if (c.opener) StandIn("xdg-open", "echo \"$@\" > " + root_ + "/opened", c.exitCode);
    for (const auto& open : openers) {
      std::filesystem::remove(root_ + "/opened");
      boxes_.texts.clear();
      const std::string url = open();
      ASSERT_FALSE(url.empty());
      if (c.opener) {
        EXPECT_EQ(ReadFile(root_ + "/opened"), url + "\n");
      }
      if (!*c.why) {
        EXPECT_TRUE(boxes_.texts.empty()) << url;
        continue;
      }
      ASSERT_EQ(boxes_.texts.size(), 1u) << url;
      EXPECT_EQ(boxes_.texts[0], "'" + url + "'\n\n" + c.why);
    }
  }
}

TEST_F(CommandsTest, CleanUpFromTheMenuDeletesWhatTheMakeMade) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  NewStl(core::kKindProgram, 3, 1, "main");
  const std::string dir = projects_ + "/Demo/";
  for (const char* made : {"Project.RUN", "Download.RUN", "CZ0P03V1.QXW2.OBJ", "CZ0P03V1.log", "CZ0P03V1.xref"})
    std::ofstream(dir + made) << "made";
  bool make = true;
  app_->isMakeRunning = [&] { return make; };
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kProjectCleanUp).enabled) << "not while a make runs";
  make = false;
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kProjectCleanUp).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectCleanUp));
  for (const char* made : {"Project.RUN", "Download.RUN", "CZ0P03V1.QXW2.OBJ", "CZ0P03V1.log", "CZ0P03V1.xref"})
    EXPECT_FALSE(std::filesystem::exists(dir + made)) << made;
  EXPECT_TRUE(std::filesystem::exists(dir + "CZ0P03V1.awl")) << "the source stays";
  EXPECT_TRUE(std::filesystem::exists(dir + "Project.ZQ4"));
}

TEST_F(CommandsTest, BackupAndRestoreFromTheMenu) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  NewStl(core::kKindProgram, 3, 1, "main");
  const std::string backups = root_ + "/backups";
  std::filesystem::create_directories(backups);
  std::vector<platui::FileDialogRequest> asked;
  std::string answer = backups + "/Demo.zip";
  platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest& r, std::string& path) {
    asked.push_back(r);
    path = answer;
    return true;
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectBackup));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, platui::FileDialogRequest::kSave);
  EXPECT_EQ(asked[0].filter, "Zip Files (*.zip)|*.zip||");
  EXPECT_EQ(asked[0].defaultExt, "zip");
  EXPECT_EQ(asked[0].initial.substr(asked[0].initial.rfind('/') + 1), "Demo.zip");
  EXPECT_TRUE(asked[0].flags & platui::kFdOverwritePrompt);
  const std::string zip = ReadFile(answer);
  ASSERT_EQ(zip.substr(0, 2), "PK");
  EXPECT_NE(zip.find("Project.ZQ4"), std::string::npos);
  EXPECT_NE(zip.find("CZ0P03V1.awl"), std::string::npos);
  EXPECT_EQ(zip.find("Project._PA"), std::string::npos);
  EXPECT_NE(MessageText().find("Project Demo backed up as file " + answer), std::string::npos) << MessageText();
  EXPECT_TRUE(core::IsProjectOpen()) << "the project is open again";
  EXPECT_EQ(core::GetProject().GetName(), "Demo");
  EXPECT_EQ(plat::GetProfileString(ini_, "PREFERENCES", "BACKUP_DIR", ""), backups);

  // Restore: the dialog starts in the backup folder; the archive's name is proposed.
  std::string proposed;
  app_->askProjectName = [&](std::string& name) {
    proposed = name;
    name = "Copy1";
    return true;
  };
  asked.clear();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectRestore));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, platui::FileDialogRequest::kOpen);
  EXPECT_EQ(asked[0].initial.substr(0, backups.size()), backups);
  EXPECT_TRUE(asked[0].flags & platui::kFdFileMustExist);
  EXPECT_EQ(proposed, "Demo");
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "Copy1");
  EXPECT_TRUE(std::filesystem::exists(projects_ + "/Copy1/CZ0P03V1.awl"));

  // The New Project dialog in its restore form may replace a project, after its question: here
  // the open one, which the restore closes and deletes first.
  app_->askProjectName = nullptr;
  std::string caption, preset;
  bool replace = false;
  std::filesystem::remove(projects_ + "/Copy1/CZ0P03V1.awl");
  app_->runProjectNewDialog = [&](ws::ProjectNewModel& m) {
    caption = m.caption;
    preset = m.Name();
    replace = m.replaceAllowed;
    m.SetName("Copy1");
    boxes_.answers = {plat::IDYES};
    return m.Accept();
  };
  answer = backups + "/Demo.zip";
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectRestore));
  EXPECT_EQ(caption, "Restore Project");
  EXPECT_EQ(preset, "Demo");
  EXPECT_TRUE(replace);
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "Copy1");
  EXPECT_TRUE(std::filesystem::exists(projects_ + "/Copy1/CZ0P03V1.awl"));

  // A file that is no zip archive is refused with its name.
  std::ofstream(backups + "/notes.txt") << "x";
  answer = backups + "/notes.txt";
  boxes_.texts.clear();
  app_->Router().Execute(ws::cmd::kProjectRestore);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "'" + answer + "'\nInvalid file name.\nThe file must have the extension \".zip\".");
  EXPECT_EQ(core::GetProject().GetName(), "Copy1");
  EXPECT_FALSE(std::filesystem::exists(projects_ + "/notes"));
}

// Project names are the files' text (code page 1252); their folders and archives are named in
// UTF-8, as every other program on the desktop reads them, in English and in German: New, Backup,
// Restore (the archive's name proposed in letters, cut to the name field's eight), the recent
// list with its letters and without the deleted project, Open; an old folder named in the code
// page's bytes is listed and opens.
TEST_F(CommandsTest, ProjectNamesWithUmlautsAreUtf8NamesOnDisk) {
  struct Case {
    const char* name;      // the project name as the files hold it
    const char* disk;      // its name on disk
    const char* proposed;  // the restore's proposal for "<disk>-Sicherung.zip"
    bool german;
  };
  const Case cases[] = {
      {"F\xf6rder", "F\u00f6rder", "F\xf6rder-S", false},
      {"Gr\xf6\xdf" "e", "Gr\u00f6\u00dfe", "Gr\xf6\xdf" "e-Si", true},
  };
  // A projects folder with an umlaut of its own: the recent list shows a path of both kinds.
  const std::string projects = root_ + "/Pl\u00e4ne";
  std::filesystem::create_directories(projects);
  plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_DIR", projects);
  const std::string backups = root_ + "/Sicherungen";
  std::filesystem::create_directories(backups);
  plat::WriteProfileString(ini_, "PREFERENCES", "BACKUP_DIR", backups);
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDEU.so");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", c.german ? "DEU" : "");
    ASSERT_TRUE(Start());
    ASSERT_EQ(plat::CurrentLanguage(), c.german ? plat::Language::German : plat::Language::English);
    const std::string name = c.name, folder = projects + "/" + c.disk;
    std::string typed = name;
    std::string proposed;
    app_->runProjectNewDialog = [&](ws::ProjectNewModel& m) {
      proposed = m.Name();
      m.SetName(typed);
      return m.Accept();
    };
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectNew));
    ASSERT_TRUE(core::IsProjectOpen()) << boxes_.texts.size();
    EXPECT_EQ(core::GetProject().GetName(), name);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Project.ZQ4"));
    EXPECT_FALSE(std::filesystem::exists(projects + "/" + name));

    // Backup proposes the archive under the name's letters; the message window names it so.
    std::vector<platui::FileDialogRequest> asked;
    std::string answer;
    platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest& r, std::string& path) {
      asked.push_back(r);
      path = answer.empty() ? r.initial : answer;
      return true;
    });
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectBackup));
    ASSERT_EQ(asked.size(), 1u);
    const std::string archive = backups + "/" + c.disk + ".zip";
    EXPECT_EQ(asked[0].initial.substr(asked[0].initial.rfind('/') + 1), std::string(c.disk) + ".zip");
    ASSERT_TRUE(std::filesystem::exists(archive));
    EXPECT_NE(MessageText().find("Project " + name + " backed up as file " + plat::PathText(archive)),
              std::string::npos)
        << MessageText();

    // Restore of a renamed archive proposes its name in letters, as far as the field takes it.
    const std::string renamed = backups + "/" + c.disk + "-Sicherung.zip";
    std::filesystem::rename(archive, renamed);
    answer = renamed;
    typed = name + "2";
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectRestore));
    EXPECT_EQ(proposed, c.proposed);
    ASSERT_TRUE(core::IsProjectOpen());
    EXPECT_EQ(core::GetProject().GetName(), typed);
    EXPECT_TRUE(std::filesystem::exists(folder + "2/Project.ZQ4"));

    // The recent list: the newest first, shown in letters; the deleted project leaves it when chosen.
    ASSERT_GE(app_->RecentProjects().size(), 2u);
    EXPECT_EQ(app_->RecentProjects()[0], core::GetProjectsDir() + "/" + typed);
    EXPECT_EQ(app_->RecentProjects()[1], core::GetProjectsDir() + "/" + name);
    QMenu* menu = app_->Frame()->Popup({"&Project"});
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList shown;
    for (QAction* a : menu->actions())
      if (a->property("recent").toBool()) shown << a->text();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0], QString::fromStdString("&1 " + folder + "2"));
    EXPECT_EQ(shown[1], QString::fromStdString("&2 " + folder));
    ASSERT_TRUE(app_->CloseProject());
    ASSERT_TRUE(core::DeleteProject(name));
    boxes_.texts.clear();
    ASSERT_TRUE(app_->OnOpenRecentProject(ws::cmd::kRecentFirst + 1));
    EXPECT_FALSE(core::IsProjectOpen());
    EXPECT_EQ(boxes_.texts.size(), 1u);
    for (const std::string& r : app_->RecentProjects()) EXPECT_NE(r, core::GetProjectsDir() + "/" + name);

    // Open: the list and the command take the name in the files' text.
    ws::ProjectOpenModel open;
    open.Fill();
    std::vector<std::string> listed;
    for (const auto& e : open.List().Entries()) listed.push_back(e.name);
    EXPECT_NE(std::find(listed.begin(), listed.end(), typed), listed.end());
    app_->askProjectName = [&](std::string& n) {
      n = typed;
      return true;
    };
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectOpen));
    ASSERT_TRUE(core::IsProjectOpen());
    EXPECT_EQ(core::GetProject().GetName(), typed);
    app_->askProjectName = nullptr;
    Stop();
    platui::SetFileDialogHandlerForTesting({});
    plat::FreeLanguageLibrary();
    plat::SetLanguage(plat::Language::English);
  }

  // A folder an earlier version named in the code page's bytes: listed once by its name, opened
  // from the list, from the recent list and from the settings of the last exit.
  const std::string old = projects + "/Alt\xe4";
  std::filesystem::create_directories(old);
  std::ofstream(old + "/Project.ZQ4") << "[PROJECT]\r\nTARGET=QXW2\r\nCOMMENT=old\r\n";
  plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "");
  plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_CUR", "Alt\xe4");
  plat::WriteProfileString(ini_, "Recent File List", "File1", projects + "/Alt\xe4");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(core::IsProjectOpen()) << (boxes_.texts.empty() ? "" : boxes_.texts.back());
  EXPECT_EQ(core::GetProject().GetName(), "Alt\xe4");
  EXPECT_EQ(core::GetProject().GetFolder(), old);
  ws::ProjectOpenModel open;
  open.Fill();
  int seen = 0;
  for (const auto& e : open.List().Entries()) seen += e.name == "Alt\xe4";
  EXPECT_EQ(seen, 1);
  Stop();
  plat::SetLanguage(plat::Language::English);
}

TEST_F(CommandsTest, SendMailMailsATemporaryBackupThroughTheMailHelper) {
  MakeProject("Demo");
  StandIn("xdg-email", "for a in \"$@\"; do echo \"$a\"; done > " + root_ + "/mailargs\n/bin/cp \"$2\" " + root_ +
                           "/attached.zip");
  PathGuard path(Bin());
  ASSERT_TRUE(Start());
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kProjectSendMail).enabled) << "no project";
  ASSERT_TRUE(app_->OpenProject("Demo"));
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kProjectSendMail).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectSendMail));
  const std::string args = ReadFile(root_ + "/mailargs");
  ASSERT_EQ(args.substr(0, 9), "--attach\n") << args;
  const std::string archive = args.substr(9, args.size() - 10);
  EXPECT_EQ(archive.substr(archive.rfind('/')), "/Demo.zip");
  EXPECT_NE(archive.find("/zvkmail-"), std::string::npos);
  const std::string zip = ReadFile(root_ + "/attached.zip");
  ASSERT_EQ(zip.substr(0, 2), "PK");
  EXPECT_NE(zip.find("Project.ZQ4"), std::string::npos);
  EXPECT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetName(), "Demo");
  // The project tree's document lent its name for the mail only.
  auto trees = app_->Documents(ws::kTplProject);
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_EQ(trees[0]->Path(), core::GetProject().GetFileName());
  // The mail program may still read the attachment: it goes when the program ends.
  EXPECT_TRUE(std::filesystem::exists(archive));
  Stop();
  EXPECT_FALSE(std::filesystem::exists(archive));
  EXPECT_FALSE(std::filesystem::exists(archive.substr(0, archive.rfind('/'))));
}

TEST_F(CommandsTest, WithoutAMailHelperSendMailLeavesTheMenu) {
  MakeProject("Demo");
  PathGuard path(Bin());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  QAction* mail = app_->Frame()->Actions().Find(ws::cmd::kProjectSendMail);
  ASSERT_NE(mail, nullptr);
  QMenu* project = app_->Frame()->Popup({"&Project"});
  ASSERT_NE(project, nullptr);
  const auto before = project->actions().size();
  ASSERT_TRUE(project->actions().contains(mail));
  app_->Frame()->Actions().Update();
  EXPECT_FALSE(project->actions().contains(mail));
  EXPECT_EQ(project->actions().size(), before - 1) << "the separators around it stay: it stood beside Print";
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kProjectSendMail).enabled);
}

TEST_F(CommandsTest, RemovingAMenuItemTakesTheSeparatorItLeavesAlone) {
  struct Case {
    std::vector<bool> separators;
    std::size_t index;
    std::vector<std::size_t> removed;
  } const cases[] = {
      {{false, false, false}, 1, {1}},               // among items
      {{false, true, false, true, false}, 2, {2, 1}},  // between two separators
      {{false, true, false}, 2, {2, 1}},             // between a separator and the end
      {{false, true, false}, 0, {1, 0}},             // at the top before a separator
      {{false}, 0, {0}},                             // alone
      {{false, false}, 5, {}},                       // no such item
  };
  for (const Case& c : cases) EXPECT_EQ(ws::MenuItemsToRemove(c.separators, c.index), c.removed) << c.index;
}

TEST_F(CommandsTest, TheMainWindowAnswersTheProbeFromAnyThread) {
  ASSERT_TRUE(Start());
  const plat::HWND main = app_->MainWindowHandle();
  ASSERT_NE(main, 0u);
  const unsigned probe = plat::RegisterWindowMessage("I_am_a_ZVK_program");
  EXPECT_EQ(plat::SendMessage(main, probe, 7, 9), 1);
  EXPECT_EQ(plat::SendMessage(main, plat::RegisterWindowMessage("i_am_a_zvk_program"), 0, 0), 1);
  EXPECT_EQ(plat::SendMessage(main, plat::RegisterWindowMessage("ZVKSomethingElse"), 0, 0), 0);
  // A worker asks and waits while the user-interface thread goes on with its events.
  std::atomic<long> fromWorker{-1};
  std::thread worker([&] { fromWorker = plat::SendMessage(main, probe, 0, 0); });
  EXPECT_TRUE(PumpUntil([&] { return fromWorker.load() != -1; }, 30000));
  worker.join();
  EXPECT_EQ(fromWorker.load(), 1);
}

}  // namespace
}  // namespace wstest
