// Texts of the files and of the controller are code-page bytes (0x80-0x9F too); every window that
// shows one shows it as typed: the message box, the message window, the IO configuration window
// and its entry dialog, the printout. ZVK's own German texts print as their letters.
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>

#include "core/print.h"
#include "core/runtime.h"
#include "editors/stl_document.h"
#include "editorsui/stl_editor.h"
#include "jobs/jobs.h"
#include "fixture.h"
#include "make/make.h"
#include "makeui/config_views.h"
#include "platui/app.h"
#include "platui/printer.h"
#include "platui/type_ahead.h"
#include "platui/widgets.h"
#include "wsframe/print_entry.h"
#include "wsframe/document.h"
#include "wsframe/ids.h"
#include "wsframe/message_window.h"

namespace wstest {
namespace {

// "Größe Übermaß €‚„…" as the files hold it and as the windows must show it.
const std::string kAnsi = "Gr\xf6\xdf" "e \xdc" "berma\xdf \x80\x82\x84\x85";
// The characters of kAnsi in Unicode. In code page 1252 the bytes 0x80, 0x82, 0x84 and 0x85 are €,
// ‚, „ and …, while Latin-1 has control codes there. A window that widened bytes one to one would
// show the umlauts correctly and still fail on these four.
const QString kShown = QString::fromUtf8("Gr\u00f6\u00dfe \u00dcberma\u00df \u20ac\u201a\u201e\u2026");
// IO module descriptions are OEM (850): the letters it has, and its one character of 0x80-0x9F (ƒ).
const std::string kIoOem = core::AnsiToOem("Gr\xf6\xdf" "e \xdc" "berma\xdf \x83");
const QString kIoShown = QString::fromUtf8("Gr\u00f6\u00dfe \u00dcberma\u00df \u0192");

// Returns what cmd wrote to standard output, or an empty string if the pipe cannot be opened. The
// exit status is dropped, so a caller that needs to know of success must have the command print
// something, as the locale check does with "echo made".
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

void Shot(QWidget* w, const char* name) {
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w->grab().save(QString(ZVK_ARTIFACT_DIR) + "/" + name)) << name;
}

class CodePageTest : public WorkspaceTest {
 protected:
  // Lays out the files on disk only; each test calls Start() itself, so the program meets them
  // already in place. The base SetUp runs first because the paths below build on its projects_ and
  // prog_.
  void SetUp() override {
    WorkspaceTest::SetUp();
    std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                          std::filesystem::copy_options::recursive);
    runtime_ = prog_ + "/RUNTIME.QXW2";
    std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/runtime/RUNTIME.QXW2", runtime_);
    // An English run shows the ;$NE description, a German one the ;$ND description. Both are
    // written as OEM bytes, unlike the project comment below, which is in the Windows code page.
    std::ofstream(runtime_ + "/SIZE.IOD", std::ios::binary)
        << ";$NE " << kIoOem << "\r\n;$ND " << core::AnsiToOem("Z\xe4hlereing\xe4nge") << "\r\n"
        << ";$EA 2 2 16 16 $300 $310 $320 $330\r\n;$CE\r\nINPUTMOVEWORDIO <addr> <ew>\r\n;$CA\r\n"
        << "OUTPUTMOVEWORDIO <addr+2> <aw>\r\n";
    const std::string zq4 = projects_ + "/Demo/Project.ZQ4";
    // This has to precede the read below: the last statement writes the whole file back from text,
    // so a comment added between the two would be lost.
    plat::WriteProfileString(zq4, "PROJECT", "COMMENT", kAnsi);
    // The module alone in the list: no address collides.
    std::string text = ReadFile(zq4);
    const std::string io = "IO_0=DI32.IOD,0,0,0\r\nIO_1=DO32.IOD,0,0,0\r\nIO_2=DIO1616.IOD,0,2,2\r\n";
    // Stops here if the sample's IO list has changed: replace() with npos would throw, and the
    // tests count on SIZE.IOD being the one module in the list.
    ASSERT_NE(text.find(io), std::string::npos);
    text.replace(text.find(io), io.size(), "IO_0=SIZE.IOD,0,0,0\r\n");
    std::ofstream(zq4, std::ios::binary) << text;
  }
  void TearDown() override {
    platui::SetPrintDialogHandlerForTesting({});
    WorkspaceTest::TearDown();
  }
  // Prints one part of the project through the real print path, with the print dialog replaced by
  // a PDF printer, and returns the text pdftotext reads back. The old PDF is removed first so that
  // a print that fails cannot pass on an earlier run's file. If nothing was printed the result is
  // empty.
  std::string PrintToPdf(const char* part, const char* name) {
    const std::string pdf = std::string(ZVK_ARTIFACT_DIR) + "/" + name;
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
    std::filesystem::remove(pdf);
    // The path is captured by value because the handler stays installed after this method returns,
    // until TearDown clears it.
    platui::SetPrintDialogHandlerForTesting([pdf](QWidget*) { return platui::OpenPdfPrinterForTesting(pdf); });
    ws::PrintProject(part);
    return Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  }
  std::string runtime_;
};

// Each table entry drives the program until a window shows the text, then returns what that window
// holds. The entries share one running program and go in table order: the dialog entry works on
// the IO configuration view that the entry before it has opened and waited for.
TEST_F(CodePageTest, EveryWindowShowsTheFilesTextAsTyped) {
  ASSERT_TRUE(Start());
  app_->Frame()->show();
  ASSERT_TRUE(app_->OpenProject("Demo"));
  // Shows that the comment reached the project model byte for byte, so a mismatch further down
  // comes from the way to the window and not from loading.
  ASSERT_EQ(core::GetProject().GetComment(), kAnsi);

  struct Window {
    const char* name;
    std::function<QString()> shown;
    QString expected;
  };
  const Window windows[] = {
      {"message box",
       [&] {
         QString text;
         platui::InstallMessageBoxHandler();
         // Real message boxes stand in for the fixture's recorder during this entry. The callback
         // is set up before the call because MessageBox returns only once the box is closed;
         // boxes_.Install() then puts the recorder back for the later entries.
         WhenModal<QMessageBox>([&](QMessageBox* box) {
           text = box->windowTitle() + "|" + box->text();
           box->button(QMessageBox::Ok)->click();
         });
         plat::MessageBox("'" + kAnsi + "'\n\nUnknown instruction", kAnsi, plat::MB_OK | plat::MB_ICONSTOP);
         boxes_.Install();
         return text;
       },
       kShown + "|'" + kShown + "'\n\nUnknown instruction"},
      {"message window: the make's project line",
       [&] {
         ws::GetMessageWindowBarForTesting()->ClearText();
         EXPECT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
         EXPECT_TRUE(PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
         make::WaitForMake();
         // The log can receive its text after the make has ended, so this waits again. The result
         // is not checked: on a timeout the whole window text is returned and appears in the
         // failed comparison.
         PumpUntil([] { return ws::GetMessageWindowBarForTesting()->Log().Text().find("Project:") != std::string::npos; });
         const QString all = ws::GetMessageWindowBarForTesting()->findChild<QTextEdit*>()->toPlainText();
         const qsizetype at = all.indexOf("Project:");
         // Cuts out one line: with "Project:" at 120 and the next newline at 160, 40 characters.
         // Without a newline the length is negative, and mid() returns the rest of the text.
         return at < 0 ? all : all.mid(at, all.indexOf('\n', at) - at);
       },
       "Project:  Demo, QXW2, '" + kShown + "'"},
      {"message window: the compiler's unknown operand",
       [&] {
         ws::GetMessageWindowBarForTesting()->ClearText();
         core::ModuleEntry* m = NewStl(0, 7, 0, "Oil");
         if (!m) return QString("no program");
         // The operand's umlaut is already a capital, so the expected ÖLTEMP differs from the
         // source only in its ASCII letters.
         EXPECT_TRUE(plat::WriteFileAtomic(core::GetProject().GetModuleSourcePath(*m),
                                           editors::StlDisplayToText("IF \xd6ltemp\r\nTHEN SET O1.1\r\n", {})));
         EXPECT_NE(app_->OpenDocumentFile(m->fileName), nullptr);
         EXPECT_TRUE(app_->Router().Execute(ws::cmd::kCompile));
         EXPECT_TRUE(PumpUntil([] { return jobs::IsStlCompilerRunning() == 0; }, 60000));
         PumpUntil([] { return ws::GetMessageWindowBarForTesting()->Log().Text().find("Unknown operand") != std::string::npos; });
         const QString all = ws::GetMessageWindowBarForTesting()->findChild<QTextEdit*>()->toPlainText();
         const qsizetype at = all.indexOf("Unknown operand");
         return at < 0 ? all : all.mid(at, all.indexOf('\n', at) - at);
       },
       QString::fromUtf8("Unknown operand \u00d6LTEMP")},
      {"IO configuration window",
       [&] {
         EXPECT_TRUE(app_->Router().Execute(ws::cmd::kViewIoConfig));
         ws::CDocument* io = app_->OpenDocumentFile("IOConfig");
         auto* view = io ? dynamic_cast<buildui::CIOCfgView*>(io->View()) : nullptr;
         // The one top-level item is the IO_0 entry that SetUp left in the project file.
         if (!view || !PumpUntil([&] { return view->topLevelItemCount() == 1; })) return QString("no window");
         view->window()->resize(900, 560);
         Pump();
         Shot(app_->Frame(), "umlaut-io-config.png");
         return view->topLevelItem(0)->text(0);
       },
       kIoShown},
      {"IO Module Entry dialog",
       [&] {
         auto* view = dynamic_cast<buildui::CIOCfgView*>(app_->OpenDocumentFile("IOConfig")->View());
         QStringList modules;
         WhenModal<QDialog>([&](QDialog* d) {
           if (auto* list = platui::Control<QComboBox>(d, buildui::kIdModule))
             for (int i = 0; i < list->count(); ++i) modules << list->itemText(i);
           Shot(d, "umlaut-io-module-entry.png");
           d->reject();
         });
         view->topLevelItem(0)->setSelected(true);
         view->OnCommand(buildui::kCmdProperties);
         // Returns the first list entry that contains the description, or all entries joined when
         // none does, so that a failure shows what the list offered.
         return modules.filter(kIoShown).value(0, modules.join(", "));
       },
       kIoShown},
      {"printout of the project tree",
       [&] {
         const std::string text = PrintToPdf("ProjectTree", "umlaut-table-print.pdf");
         const std::string utf8 = kShown.toStdString();
         // A printout holds far more than the comment, so this only searches for it. A hit returns
         // the expected string itself, a miss the whole printed text for the failure message.
         return text.find(utf8) != std::string::npos ? kShown : QString::fromUtf8(text.c_str());
       },
       kShown},
  };
  for (const Window& w : windows) EXPECT_EQ(w.shown().toStdString(), w.expected.toStdString()) << w.name;
}

// A new statement-list program, a line whose word the editor refuses, with an umlaut, Enter: the box
// quotes the word as typed.
TEST_F(CodePageTest, TheUnknownInstructionBoxQuotesTheTypedWord) {
  ASSERT_TRUE(Start());
  app_->Frame()->show();
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::ModuleEntry* m = NewStl(0, 7, 0, "Press");
  ASSERT_NE(m, nullptr);
  ws::CDocument* doc = app_->OpenDocumentFile(m->fileName);
  auto* ed = doc ? dynamic_cast<ws::CSTLEditor*>(doc->View()) : nullptr;
  ASSERT_NE(ed, nullptr);
  QString text;
  platui::InstallMessageBoxHandler();
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    box->resize(box->sizeHint());
    Shot(box, "umlaut-message-box.png");
    box->button(QMessageBox::Ok)->click();
  });
  // Typed key by key, the umlaut as a keyboard with the umlaut keys sends it.
  for (QChar c : QString::fromUtf8("LOAD Dr\u00fcckerstation")) {
    // The key code is unknown and only the event's text carries the character, so the editor has
    // to take the letter from the text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(ed, &press);
  }
  QTest::keyClick(ed, Qt::Key_Return);
  PumpUntil([&] { return !text.isEmpty(); });
  boxes_.Install();
  EXPECT_EQ(text, QString::fromUtf8("'Dr\u00fcckerstation'\n\nUnknown instruction"));
  boxes_.answers = {plat::IDNO};
}

// A German installation: the German pack's texts and the page titles of a German table (the
// program's own tables are written in UTF-8) print as their letters, as does the IO module's
// German description, which the pack's own language letter chooses.
TEST_F(CodePageTest, GermanPrintoutPrintsItsHeadingsAsLetters) {
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDEU.so");
  plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", "DEU");
  // The %3u pads the number to three places: page 1 gives "Seite", the space and two blanks before
  // the 1, which is the "Seite   1" looked for below.
  plat::RegisterStrings(plat::Language::German, {{core::kStrPageNumber, "Seite %3u"}});
  ASSERT_TRUE(Start());
  ASSERT_EQ(plat::CurrentLanguage(), plat::Language::German);
  // The pack's texts are in the code page once loaded, and a window shows them as letters.
  EXPECT_EQ(plat::LoadString(ws::str::kOpenProject), "Projekt \xf6" "ffnen");
  QString caption;
  WhenModal<QDialog>([&](QDialog* d) {
    caption = d->windowTitle();
    d->reject();
  });
  app_->Router().Execute(ws::cmd::kProjectOpen);
  EXPECT_EQ(caption, QString::fromUtf8("Projekt \u00f6ffnen"));

  ASSERT_TRUE(app_->OpenProject("Demo"));
  // The footer's date in the locale's German names, where a German locale can be made here.
  const std::string locales = root_ + "/locales";
  std::filesystem::create_directories(locales);
  // The semicolon discards localedef's own exit status; whether the locale's folder exists
  // decides. The comparison includes the newline that echo adds. Without localedef the test goes
  // on and leaves out the date check.
  const bool germanDates =
      Shell("command -v localedef >/dev/null && localedef -i de_DE -f UTF-8 '" + locales +
            "/de_DE.UTF-8' >/dev/null 2>&1; test -d '" + locales + "/de_DE.UTF-8' && echo made") == "made\n";
  // Copied into a string because a later setlocale() may overwrite the buffer this pointer refers
  // to.
  const std::string savedTime = std::setlocale(LC_TIME, nullptr);
  if (germanDates) {
    ::setenv("LOCPATH", locales.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_TIME, "de_DE.UTF-8"), nullptr);
  }
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // A fixed time, together with the UTC zone set above, makes the footer's date the same on every
  // machine and at every run.
  core::SetPrintClock([] { return std::time_t(1772615100); });  // 4 March 2026, 09:05 UTC
  const std::string text = PrintToPdf("IOConfig", "german-printout.pdf");
  core::SetPrintClock(nullptr);
  std::setlocale(LC_TIME, savedTime.c_str());
  ::unsetenv("LOCPATH");
  // Only makes a picture for people to look at; no check depends on it, so the test also passes
  // without pdftoppm.
  Shell("pdftoppm -png -r 60 -singlefile '" + std::string(ZVK_ARTIFACT_DIR) + "/german-printout.pdf' '" +
        std::string(ZVK_ARTIFACT_DIR) + "/german-printout'");
  EXPECT_NE(text.find("E/A-Konfiguration"), std::string::npos) << text;  // the pack's page title
  EXPECT_NE(text.find("Z\u00e4hlereing\u00e4nge"), std::string::npos) << text;
  EXPECT_NE(text.find("Seite   1"), std::string::npos) << text;
  if (germanDates) {
    EXPECT_NE(text.find("Mittwoch, M\u00e4rz 04, 2026"), std::string::npos) << text;
  }
  // In UTF-8, ä is the bytes C3 A4. Taken as two code-page characters they print as "Ã¤", so a
  // single Ã in the text gives the mistake away.
  EXPECT_EQ(text.find("\u00c3"), std::string::npos) << "UTF-8 bytes printed as letters:\n" << text;
  // The language is global to the process, so the pack is released and English set again for the
  // tests that follow, after the program using its texts has stopped.
  Stop();
  plat::FreeLanguageLibrary();
  plat::SetLanguage(plat::Language::English);
}

}  // namespace
}  // namespace wstest
