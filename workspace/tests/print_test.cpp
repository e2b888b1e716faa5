// The printouts as PDF: each kind's text (pdftotext -layout) against its golden file, page counts
// (pdfinfo), the Print Project dialog driven by control id, the abort dialog cancelling a long
// job, and the artifacts project-printout.pdf and its first page as PNG.
#include <QCheckBox>
#include <QLabel>
#include <QTreeWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

#include "core/print.h"
#include "core/util.h"
#include "wsframe/document.h"
#include "ladder/network.h"
#include "main_frame.h"
#include "file_damage.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "makeui/config_views.h"
#include "project_tree.h"
#include "recording_printer.h"
#include "platui/printer.h"
#include "project_print.h"
#include "project_dialogs.h"
#include "project_print_dlg.h"

namespace wstest {
namespace {

// Collects what the command writes to standard output. A failed popen gives an empty string and
// the exit status is dropped, so callers notice a failing tool by empty text or by a file that did
// not appear.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Reads the count from pdfinfo's "Pages:" line: the offset 6 steps over the word and its colon,
// and atoi skips the blanks and stops at the line end, so "Pages:   15" gives 15. Without such a
// line, as when the PDF cannot be opened, the result is -1, which no expected count equals.
int Pages(const std::string& pdf) {
  std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
  auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at every position and
// the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// Dialogs are found by their number as object name, such as "433". Hidden windows are passed over,
// so a dialog that was closed but not yet destroyed is not taken for the open one.
QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// Controls carry their id in decimal as object name. The search also matches the widget class, so
// the right id with the wrong class gives null, as does a null dialog.
template <class W>
W* Control(QWidget* dlg, int id) {
  return dlg ? dlg->findChild<W*>(QString::number(id)) : nullptr;
}

// Gives each test its own copy of the Demo project in a fresh folder and pins what would otherwise
// differ between runs and machines: user name, version, time zone, print clock and file times.
// Tests choose the output with PrintTo, start a print, then check the PDF by its page count and
// its golden text.
class PrintTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // pdftotext lays a page out by its longest line, and the printed file lines hold the projects
    // folder: a folder of the same length whatever TMPDIR names keeps the golden texts' columns.
    std::string fixed = "/tmp/zvkwsXXXXXX";
    // mkdtemp fills in the X's in place, so the string holds the real folder name afterwards.
    // printRoot_ is set after the check and stays empty on failure, which TearDown relies on.
    ASSERT_NE(::mkdtemp(fixed.data()), nullptr);
    printRoot_ = fixed;
    projects_ = printRoot_ + "/projects";
    std::filesystem::create_directories(projects_);
    // Written before Start(), so the program already has this folder as its projects folder when
    // OpenProject looks for Demo by name.
    plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_DIR", projects_);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                          std::filesystem::copy_options::recursive);
    demo_ = projects_ + "/Demo";
    // Strings for the strings section, and fixed file times for the property pages.
    std::ofstream(demo_ + "/Strings.txt", std::ios::binary) << "Motor running\r\nPump failure\r\n";
    plat::WriteProfileString(demo_ + "/Project.ZQ4", "QXW2_DRV_STRINGS", "FILE", "Strings");
    plat::WriteProfileString(demo_ + "/Project.ZQ4", "QXW2_IO", "IO_0", "QXW.IOD,0,0,0");
    plat::WriteProfileString(demo_ + "/Project.ZQ4", "QXW2_DRV", "DRV_0", "STRINGS");
    // Program 0 alone gets a log here. The page counts of the whole printout and of the log
    // section build on there being exactly one.
    std::ofstream(demo_ + "/CZ0P00V0.LOG", std::ios::binary) << "CZ0P00V0: 0 Error(s), 0 Warning(s)\r\n";
    // The text has a tab, an empty line and an indented line, then one sentence of 55 characters
    // repeated 30 times without a line break. These 1650 characters cannot fit on one printed
    // line, so the golden text also covers the wrapping.
    std::string doc = "Conveyor\tline 2\r\n\r\n  Indented note.\r\n";
    for (int i = 0; i < 30; ++i) doc += "The belt runs while the start button was pressed last. ";
    std::ofstream(demo_ + "/project.TXT", std::ios::binary) << doc << "\r\n";
    std::filesystem::remove(demo_ + "/Project.txt");
    plat::WriteProfileString(demo_ + "/Project.ZQ4", "PROJECT", "DOCFILE", ".\\project.TXT");
    // Has to follow the last write into the folder, since each write would set a new modification
    // time. The value is the same instant the print clock is set to below.
    for (const auto& e : std::filesystem::directory_iterator(demo_)) {
      struct utimbuf t{1797606326, 1797606326};
      ::utime(e.path().c_str(), &t);
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Demo"));
    // The title page prints the user name, the version and the clock's date, so these are fixed to
    // keep the golden texts the same on every machine and day.
    core::App().userName = [] { return std::string("tester"); };
    core::App().productVersion = [] { return std::string("4.0.0"); };
    core::SetPrintClock([] { return std::time_t(1797606326); });
    std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  }
  void TearDown() override {
    // The print dialog handler and the print clock are not members of the fixture and would
    // outlive this test, so both are reset before the base class shuts down.
    platui::SetPrintDialogHandlerForTesting({});
    core::SetPrintClock(nullptr);
    WorkspaceTest::TearDown();
    std::error_code ec;
    // An empty name means SetUp stopped before the folder existed. The error code overload keeps a
    // failed removal from throwing out of the teardown.
    if (!printRoot_.empty()) std::filesystem::remove_all(printRoot_, ec);
  }
  // The printer of the Print dialog writes this file.
  void PrintTo(const std::string& pdf) {
    // An older file is removed first, so that finding the file after the job shows that this job
    // wrote it.
    std::filesystem::remove(pdf);
    // The handler takes the place of the Print dialog and runs later, when a job asks for a
    // printer, so it holds its own copy of the path. It stays in force for further jobs until
    // another one is set or TearDown clears it.
    platui::SetPrintDialogHandlerForTesting([pdf](QWidget*) { return platui::OpenPdfPrinterForTesting(pdf); });
  }
  // The text of the PDF with the test's folders replaced, compared with the golden file
  // (ZVK_UPDATE_GOLDEN=1 writes it).
  void ExpectGolden(const std::string& pdf, const std::string& name) {
    std::string text = Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    // A failing ASSERT in a helper leaves just the helper: the test is marked as failed but its
    // next statements still run.
    ASSERT_FALSE(text.empty()) << pdf;
    // The folder name is random in each run and becomes a fixed mark here. The columns were
    // already laid out with the real path, which is why its length must stay the same between
    // runs.
    text = ReplaceAll(text, projects_, "<PROJECTS>");
    const std::string golden = std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
    // The temporary stream is closed at the end of this statement, so the comparison below reads
    // the complete new file and passes in an update run.
    if (std::getenv("ZVK_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, ReadFile(golden)) << name;
  }
  std::string Out(const std::string& name) const { return root_ + "/" + name; }
  std::string demo_;
  std::string printRoot_;
};

TEST_F(PrintTest, EveryPartPrintsAloneAsItsGoldenText) {
  struct Case {
    const char* part;
    const char* golden;
    int pages;
  } cases[] = {
      {"ProjectTree", "print-tree", 1},   {"AllocList", "print-alloclist", 1}, {"StringsEditor", "print-strings", 1},
      {"Drivers", "print-drivers", 1},    {"IOConfig", "print-ioconfig", 1},   {"cz0p00v0.awl", "print-stl-source", 1},
  };
  for (const Case& c : cases) {
    const std::string pdf = Out(std::string(c.golden) + ".pdf");
    PrintTo(pdf);
    // A part name goes straight to the printer without the Print Project dialog. No timer is set
    // to answer one, so a modal dialog here would block the test.
    ws::PrintProject(c.part);
    ASSERT_TRUE(std::filesystem::exists(pdf)) << c.part;
    EXPECT_EQ(Pages(pdf), c.pages) << c.part;
    ExpectGolden(pdf, c.golden);
  }
  // Names outside the list print nothing and ask nothing.
  for (const char* part : {"CZ0X01V0.AWL", "CZ0P1V0.AWL", "Nothing"}) {
    bool asked = false;
    // An empty printer is what a cancelled Print dialog would hand back. The handler refers to the
    // loop's own variable and is therefore set anew on each pass.
    platui::SetPrintDialogHandlerForTesting([&asked](QWidget*) {
      asked = true;
      return std::unique_ptr<plat::PrintDevice>();
    });
    ws::PrintProject(part);
    EXPECT_FALSE(asked) << part;
  }
  EXPECT_TRUE(boxes_.texts.empty());
}

// A comment with an umlaut on its whole road: typed in the settings dialog, stored as ANSI in the
// project file, shown in the title and in the Open Project list, and printed.
TEST_F(PrintTest, UmlautCommentIsTypedSavedReopenedShownAndPrinted) {
  // With the fixture's hook cleared, the command opens the real settings dialog, window 435, which
  // the timer below then operates.
  app_->runProjectSettingsDialog = nullptr;
  // The command below blocks in the dialog's own event loop, so the steps are queued beforehand
  // and run once that loop turns. An ASSERT inside the lambda returns from the lambda alone; the
  // dialog would then stay open with nothing to close it.
  QTimer::singleShot(0, [&] {
    QWidget* dlg = TopLevel("435");
    ASSERT_NE(dlg, nullptr);
    auto* comment = Control<QLineEdit>(dlg, 1027);
    comment->clear();
    // Typed character by character, as a keyboard with the umlaut keys sends them.
    for (QChar c : QString::fromUtf8("F\u00f6rderband")) {
      // The line edit inserts the text carried by the event, so the key code may stay unknown.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(comment, &press);
    }
    EXPECT_EQ(comment->text(), QString::fromUtf8("F\u00f6rderband"));
    Control<QPushButton>(dlg, 1)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectSettings));
  // The project file holds the umlaut as the single byte F6, not as the UTF-8 pair C3 B6. The
  // escape ends before the "r", which is no hex digit.
  EXPECT_NE(ReadFile(demo_ + "/Project.ZQ4").find("COMMENT=F\xf6rderband\r\n"), std::string::npos);
  EXPECT_TRUE(app_->Frame()->windowTitle().contains(QString::fromUtf8("(F\u00f6rderband)")))
      << app_->Frame()->windowTitle().toStdString();

  ASSERT_TRUE(app_->CloseProject());
  // Set by the lambda once it has found the dialog. Checked afterwards, it shows that the dialog
  // really appeared and the checks in the lambda were reached.
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = TopLevel("432");
    ASSERT_NE(dlg, nullptr);
    seen = true;
    auto* list = Control<QTreeWidget>(dlg, ws::kProjectListControl);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromUtf8("F\u00f6rderband"));
    EXPECT_TRUE(dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/umlaut-comment.png"));
    // OK is pressed without choosing a row: the one listed project has to be opened by that alone.
    Control<QPushButton>(dlg, 1)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectOpen));
  EXPECT_TRUE(seen);
  ASSERT_TRUE(core::IsProjectOpen());
  EXPECT_EQ(core::GetProject().GetComment(), "F\xf6rderband");

  const std::string pdf = Out("umlaut-comment.pdf");
  PrintTo(pdf);
  ws::PrintProject("ProjectTree");
  const std::string text = Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  // pdftotext writes UTF-8, so the umlaut that was one byte in the project file is expected as two
  // bytes here.
  EXPECT_NE(text.find("Demo (F\xc3\xb6rderband)"), std::string::npos) << text;
  Shell("pdftoppm -png -r 60 -singlefile '" + pdf + "' '" + std::string(ZVK_ARTIFACT_DIR) + "/umlaut-comment-print'");
}

TEST_F(PrintTest, PrintProjectDialogByControlIdPrintsTheWholeProject) {
  const std::string pdf = Out("project-printout.pdf");
  PrintTo(pdf);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = TopLevel("433");
    ASSERT_NE(dlg, nullptr);
    seen = true;
    // Clearing everything first makes Select All do real work, whatever choice was stored before.
    // The strings box checked below must therefore have been set by that button.
    Control<QPushButton>(dlg, ws::kIdPrintDeselectAll)->click();
    Control<QPushButton>(dlg, ws::kIdPrintSelectAll)->click();
    EXPECT_TRUE(Control<QCheckBox>(dlg, 1116)->isChecked());  // the project has a strings file
    // The choice made with OK is stored in the project's PRINT section, where XREF is expected as
    // 0 and TITLE as 1 after the job.
    Control<QCheckBox>(dlg, 1114)->setChecked(false);         // no cross reference here
    Control<QPushButton>(dlg, 1)->click();
  });
  ws::PrintProject(nullptr);
  ASSERT_TRUE(seen);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // Title, documentation, settings, tree, IO, drivers, allocation list, strings, then per
  // module properties and source, and the one log.
  EXPECT_EQ(Pages(pdf), 8 + 3 * 2 + 1);
  ExpectGolden(pdf, "project-printout");
  EXPECT_EQ(core::GetProject().GetString("PRINT", "XREF"), "0");
  EXPECT_EQ(core::GetProject().GetString("PRINT", "TITLE"), "1");
  // Removed first: a copy over another user's earlier file may not set its mode.
  std::filesystem::remove(std::string(ZVK_ARTIFACT_DIR) + "/project-printout.pdf");
  std::filesystem::copy_file(pdf, std::string(ZVK_ARTIFACT_DIR) + "/project-printout.pdf");
  // The name is given without its ending: pdftoppm adds ".png" itself, and -singlefile keeps it
  // from adding a page number. An older picture is removed so that the check below speaks for this
  // run.
  const std::string png = std::string(ZVK_ARTIFACT_DIR) + "/project-printout-page3";
  std::filesystem::remove(png + ".png");
  Shell("pdftoppm -png -r 60 -f 3 -l 3 -singlefile '" + pdf + "' '" + png + "'");
  EXPECT_TRUE(std::filesystem::exists(png + ".png"));
}

TEST_F(PrintTest, DialogWithEverythingClearedPrintsNothing) {
  bool asked = false;
  platui::SetPrintDialogHandlerForTesting([&asked](QWidget*) {
    asked = true;
    return std::unique_ptr<plat::PrintDevice>();
  });
  // The stored choice asks for the strings section, so a cleared box can only come from the
  // missing strings file and not from the setting.
  core::GetProject().WriteString("PRINT", "STRINGS", "1");
  // Without a strings file the box is cleared and disabled, and Select All leaves it so.
  plat::WriteProfileString(demo_ + "/Project.ZQ4", "QXW2_DRV_STRINGS", "FILE", std::nullopt);
  QTimer::singleShot(0, [&] {
    QWidget* dlg = TopLevel("433");
    ASSERT_NE(dlg, nullptr);
    auto* strings = Control<QCheckBox>(dlg, 1116);
    EXPECT_FALSE(strings->isChecked());
    EXPECT_FALSE(strings->isEnabled());
    Control<QPushButton>(dlg, ws::kIdPrintSelectAll)->click();
    EXPECT_FALSE(strings->isChecked());
    Control<QPushButton>(dlg, ws::kIdPrintDeselectAll)->click();
    Control<QPushButton>(dlg, 1)->click();
  });
  ws::PrintProject(nullptr);
  // With no section chosen, OK ends before a printer is asked for, yet the cleared choice is still
  // stored, as the TITLE entry shows.
  EXPECT_FALSE(asked);
  EXPECT_EQ(core::GetProject().GetString("PRINT", "TITLE"), "0");
}

TEST_F(PrintTest, CancellingALongJobLeavesNoFile) {
  // A log of some 13000 lines: about 200 pages.
  std::string log;
  for (int i = 0; i < 13000; ++i) log += "line " + std::to_string(i) + " of a long compiler log\r\n";
  // Replaces the one-line log of SetUp. Only the log section is switched on in the dialog, so
  // nearly all pages of the job come from this text.
  std::ofstream(demo_ + "/CZ0P00V0.LOG", std::ios::binary) << log;
  const std::string pdf = Out("cancelled.pdf");
  PrintTo(pdf);
  QTimer::singleShot(0, [&] {
    QWidget* dlg = TopLevel("433");
    ASSERT_NE(dlg, nullptr);
    Control<QPushButton>(dlg, ws::kIdPrintDeselectAll)->click();
    Control<QCheckBox>(dlg, 1113)->setChecked(true);
    Control<QPushButton>(dlg, 1)->click();
  });
  // Cancel once the job is past page 20.
  QString lastProgress;
  QTimer poll;
  // The timer fires while PrintProject is still running, which works because the job handles
  // events between its pages. It is started before the call, as nothing after the call runs until
  // the job has ended.
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* abort = TopLevel("434");
    if (!abort) return;
    // The label reads "Page N", and mid(5) cuts off the word and the blank: "Page 21" gives 21.
    // Text without a number there gives 0, which does not trigger the cancel.
    lastProgress = abort->findChild<QLabel*>("progress")->text();
    // The picture is taken only if a poll happens to meet page 5, so its absence is not treated as
    // an error.
    if (lastProgress == "Page 5") abort->grab().save(QString(ZVK_ARTIFACT_DIR) + "/print-abort-dialog.png");
    if (lastProgress.mid(5).toInt() > 20) Control<QPushButton>(abort, ws::kIdAbortCancel)->click();
  });
  poll.start();
  ws::PrintProject(nullptr);
  poll.stop();
  // More than 20 shows that the job was well under way when it was cancelled. The upper bound
  // leaves room for pages finished before the click takes effect, yet stays clearly below the 200
  // or so of the full log.
  EXPECT_GT(lastProgress.mid(5).toInt(), 20);
  EXPECT_LT(lastProgress.mid(5).toInt(), 150);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // Neither the finished PDF nor the ".part" file beside it may remain, and the busy state must be
  // released so that a later job can start.
  EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));
  EXPECT_FALSE(core::PrintIsBusy());
  EXPECT_TRUE(boxes_.texts.empty());
}

TEST_F(PrintTest, APrinterThatCannotWriteEndsWithTheMessage) {
  // The folder does not exist, so the printer cannot open its file and the job has to fail at its
  // start.
  PrintTo(root_ + "/no/such/folder/out.pdf");
  ws::PrintProject("ProjectTree");
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"Could not start printing."});
  EXPECT_FALSE(std::filesystem::exists(root_ + "/no/such/folder/out.pdf.part"));
}


TEST_F(PrintTest, PartNamesOfTheModuleFileForm) {
  // The cases mark out the form of a module file name: CZ0, then P, B or F, two digits, V and one
  // digit, then .AWL or .KOP, in either letter case. One digit less, another letter or a longer
  // extension is refused.
  struct Case {
    const char* name;
    bool module;
  } cases[] = {
      {"CZ0P01V0.KOP", true}, {"cz0p01v0.awl", true},  {"CZ0B05V1.AWL", true}, {"CZ0F10V9.kop", true},
      {"CZ0X01V0.AWL", false}, {"CZ0P1V0.AWL", false}, {"CZ1P01V0.AWL", false}, {"CZ0P01X0.AWL", false},
      {"CZ0P01V0.TXT", false}, {"CZ0P01V0.AWLX", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ws::IsModuleFileName(c.name), c.module) << c.name;
    auto f = ws::FlagsForPart(c.name);
    // FlagsForPart must agree with the name test. A module name gives flags for that single module
    // with its source on and the title page off.
    EXPECT_EQ(f.has_value(), c.module) << c.name;
    if (f) {
      EXPECT_TRUE(f->single);
      EXPECT_EQ(f->on[ws::kSecSource], 1);
      EXPECT_EQ(f->on[ws::kSecTitle], 0);
    }
  }
  for (const char* part : {"projecttree", "ALLOCLIST", "StringsEditor", "IOConfig", "QJVConfig", "Drivers"})
    EXPECT_TRUE(ws::FlagsForPart(part).has_value()) << part;
  // The cross reference of the open project is built; without a project none is, and that part
  // prints nothing.
  EXPECT_TRUE(ws::FlagsForPart("CrossRef").has_value());
  ASSERT_TRUE(app_->CloseProject());
  EXPECT_FALSE(ws::FlagsForPart("CrossRef").has_value());
}

TEST_F(PrintTest, CrossReferencePartAsItsGoldenText) {
  std::ofstream(demo_ + "/CZ0P00V0.XREF", std::ios::binary) << "E1.0 2w\nE1.1 3w\nE1.1 6w\nA1.0 4s\nA1.0 7r\n";
  std::ofstream(demo_ + "/CZ0P01V0.XREF", std::ios::binary) << "E1.2 1w\nA1.2 2s\nA1.2 3r\n";
  std::ofstream(demo_ + "/CZ0B05V1.XREF", std::ios::binary) << "M0.1 1w\nA1.3 2s\nE1.1 5w\n";
  const std::string pdf = Out("print-xref.pdf");
  PrintTo(pdf);
  ws::PrintProject("CrossRef");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(Pages(pdf), 1);
  ExpectGolden(pdf, "print-xref");
}

// A ladder program: a latch with a labelled, two-line comment, a timer, and enough lamp rungs
// for a second page.
void WriteLadderMachine(const std::string& path) {
  using namespace ladder;
  auto contact = [](const char* op, bool negated = false) {
    auto c = std::make_unique<Contact>(op);
    c->SetNegated(negated);
    return ElementPtr(std::move(c));
  };
  NetworkList list;
  {
    auto rung = std::make_unique<Rung>();
    auto par = std::make_unique<Parallel>();
    // The rung reads: START or MOTOR, and not STOP, drives MOTOR. The MOTOR contact beside START
    // keeps the motor on after START is released.
    par->children.push_back(contact("START"));
    par->children.push_back(contact("MOTOR"));
    auto ser = std::make_unique<Serial>();
    ser->children.push_back(std::move(par));
    ser->children.push_back(contact("STOP", true));
    rung->input = std::move(ser);
    rung->coils.Add("MOTOR");
    auto net = std::make_unique<Network>(std::move(rung), "Motor on until stopped\r\nThe stop button is an opener");
    net->label = "LATCH";
    // Add reports success, and a failure ends this helper but not the test that called it.
    ASSERT_TRUE(list.Add(net));
  }
  {
    auto rung = std::make_unique<Rung>();
    auto timer = std::make_unique<Box>("Timer", true);
    timer->SetInstance("T1");
    timer->Pins().push_back(nullptr);
    auto ser = std::make_unique<Serial>();
    ser->children.push_back(contact("MOTOR"));
    ser->children.push_back(std::move(timer));
    rung->input = std::move(ser);
    rung->coils.Add("HORN");
    auto net = std::make_unique<Network>(std::move(rung), "Horn after the delay");
    ASSERT_TRUE(list.Add(net));
  }
  // Together with the two networks above this makes 16, so the last one is numbered 0016, the
  // number the ladder test looks for on the last page.
  for (int i = 0; i < 14; ++i) {
    auto rung = std::make_unique<Rung>();
    auto ser = std::make_unique<Serial>();
    ser->children.push_back(contact(("SENSOR" + std::to_string(i)).c_str()));
    ser->children.push_back(contact("MOTOR"));
    rung->input = std::move(ser);
    rung->coils.Add("LAMP" + std::to_string(i));
    auto net = std::make_unique<Network>(std::move(rung));
    ASSERT_TRUE(list.Add(net));
  }
  std::string error;
  ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
}

TEST_F(PrintTest, ALadderProgramPrintsFromItsEditorAsItsGoldenText) {
  dialogs_.language = core::kLangLdr;
  dialogs_.choice = core::ModuleChoice{0, 2, 0, "Machine", nullptr};
  core::ModuleEntry* m = core::NewProgram(0, dialogs_);
  ASSERT_NE(m, nullptr);
  // The prepared ladder replaces the source of the new program before the document is opened, so
  // the editor loads these networks.
  WriteLadderMachine(core::GetProject().GetModuleSourcePath(*m));
  ws::CDocument* doc = app_->OpenDocumentFile(m->fileName);
  ASSERT_NE(doc, nullptr);
  Pump();
  // Program > Print... in the ladder window: that program alone, networks whole on each page.
  const std::string pdf = Out("print-ladder.pdf");
  PrintTo(pdf);
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kPrint));
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // The contacts' and coils' comment rows print as the window shows them.
  EXPECT_EQ(Pages(pdf), 3);
  ExpectGolden(pdf, "print-ladder");
  const std::string page2 = Shell("pdftotext -layout -f 2 -l 2 '" + pdf + "' - 2>/dev/null");
  // The first network must not appear again on page 2, while the last one, 0016, has to be on page
  // 3. This checks the page breaks separately from the golden text.
  EXPECT_EQ(page2.find("0001"), std::string::npos);
  const std::string page3 = Shell("pdftotext -layout -f 3 -l 3 '" + pdf + "' - 2>/dev/null");
  EXPECT_NE(page3.find("0016"), std::string::npos);
  EXPECT_TRUE(boxes_.texts.empty());
  const std::string png = std::string(ZVK_ARTIFACT_DIR) + "/ladder-print";
  std::filesystem::remove(png + ".png");
  Shell("pdftoppm -png -r 90 -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
  EXPECT_TRUE(std::filesystem::exists(png + ".png"));
}

// Runs the print job directly on a recording printer instead of a PDF, so the tests can compare
// each printed piece of text per page without the PDF tools or the dialogs.
class PrintJobTest : public PrintTest {
 protected:
  // Runs the job on a recording printer; the pages' texts.
  std::vector<std::vector<std::string>> Job(const ws::PrintFlags& flags) {
    auto p = std::make_unique<zvktest::RecordingPrinter>();
    // The record is shared and is fetched before the printer is moved into the job, so it can
    // still be read once the printer is gone.
    rec_ = p->rec;
    core::PrintSetMargins(200, 80, 80, 80);
    // Metrics kept from an earlier job belong to another printer or other margins. They are
    // dropped so that this job works them out anew.
    core::PrintInvalidateMetrics();
    EXPECT_EQ(ws::PrintProjectJob(flags, std::move(p)), 0);
    std::vector<std::vector<std::string>> pages;
    for (const auto& page : rec_->pages) {
      pages.emplace_back();
      for (const auto& t : page.texts) pages.back().push_back(t.text);
    }
    return pages;
  }
  static ws::PrintFlags Only(std::initializer_list<int> sections) {
    ws::PrintFlags f;
    for (int s : sections) f.on[static_cast<std::size_t>(s)] = 1;
    return f;
  }
  static bool Has(const std::vector<std::string>& page, const std::string& text) {
    // Compares the whole printed text, leading blanks included, so the expected strings must keep
    // their exact column spacing.
    return std::find(page.begin(), page.end(), text) != page.end();
  }
  std::shared_ptr<zvktest::RecordingPrinter::Record> rec_;
};

TEST_F(PrintJobTest, TitlePageWithoutFooterThenPageOneAndTheMetricsPageLast) {
  auto pages = Job(Only({ws::kSecTitle, ws::kSecTree, ws::kSecMetric}));
  ASSERT_EQ(pages.size(), 3u);
  // The page must consist of exactly these five texts, which also rules out a footer. The page
  // after it is therefore the one that carries number 1.
  EXPECT_EQ(pages[0], (std::vector<std::string>{"ZVK", "Demo", "4.0.0", "tester", core::LongDateText(1797606326)}));
  EXPECT_TRUE(rec_->pages[0].lines.empty());
  EXPECT_EQ(pages[1].back(), "Page   1");
  // Index 1 is the page's heading, the second text printed on it. The last text is the footer with
  // the page number.
  EXPECT_EQ(pages[2].at(1), "Print Metrics");
  EXPECT_TRUE(Has(pages[2], " Paper Size"));
  EXPECT_TRUE(Has(pages[2], "      physical width / pixels        =   2100  PHYSICALWIDTH"));
  EXPECT_TRUE(Has(pages[2], "      font name                      =   Courier New,9,400,0"));
  EXPECT_EQ(pages[2].back(), "Page   2");
}

TEST_F(PrintJobTest, OneModuleByNameEvenWhenNotSelected) {
  // The selection counts for a whole project printout. A module asked for by name must print
  // regardless, and the name below also differs in letter case.
  core::GetProject().FindModuleByFile("CZ0P01V0.awl")->selected = 0;
  auto flags = ws::FlagsForPart("cz0p01v0.AWL");
  ASSERT_TRUE(flags);
  auto pages = Job(*flags);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].at(1), "Program  1 (V0) - Pumps");
  // rfind with start 0 matches at the beginning of the text alone, so this looks for source lines
  // printed with their four-digit number in front.
  EXPECT_TRUE(std::any_of(pages[0].begin(), pages[0].end(), [](const std::string& l) { return l.rfind("0001 ", 0) == 0; }));
  EXPECT_TRUE(std::any_of(pages[0].begin(), pages[0].end(), [](const std::string& l) { return l.rfind("0003 ", 0) == 0; }));
}

TEST_F(PrintJobTest, ModulesSortedByFileNameAndOnlyExistingLogsGetAPage) {
  auto pages = Job(Only({ws::kSecProps, ws::kSecLog}));
  // Properties of the CMP, of program 0 and its log, of program 1.
  ASSERT_EQ(pages.size(), 4u);
  // The order follows the file names: CZ0B05V1 comes before CZ0P00V0 and CZ0P01V0. Three property
  // pages and the single log make the four pages.
  EXPECT_EQ(pages[0].at(1), "Properties of CMP  5 (V1)");
  EXPECT_EQ(pages[1].at(1), "Properties of Program  0 (V0)");
  EXPECT_EQ(pages[2].at(1), "Log file for Program  0 (V0)");
  EXPECT_TRUE(Has(pages[2], "CZ0P00V0: 0 Error(s), 0 Warning(s)"));
  EXPECT_EQ(pages[3].at(1), "Properties of Program  1 (V0)");
}

TEST_F(PrintJobTest, DocumentationOfAnotherProgramIsNamedNotPrinted) {
  std::ofstream(demo_ + "/DOKU.DOC", std::ios::binary) << "binary words";
  core::GetProject().SetDocFile(demo_ + "/DOKU.DOC");
  auto pages = Job(Only({ws::kSecDoc}));
  ASSERT_EQ(pages.size(), 1u);
  // Takes off the two texts at the top of the page and the two at its foot, which leaves the body
  // alone for an exact comparison.
  std::vector<std::string> body(pages[0].begin() + 2, pages[0].end() - 2);
  EXPECT_EQ(body, (std::vector<std::string>{
                      "Please use the program used to edit the documentation to print the file",
                      core::GetProject().GetDocFile()}));
  core::GetProject().SetDocFile(demo_ + "/missing.txt");
  pages = Job(Only({ws::kSecDoc}));
  EXPECT_TRUE(Has(pages.at(0), "Sorry, no project documentation available for this project."));
}

// A file of the printout that is there and cannot be read is named in its place, with why; a
// missing one is passed over as before.
TEST_F(PrintJobTest, AFileThatCannotBeReadIsNamedInThePrintout) {
  core::CProject& p = core::GetProject();
  // The fixture's modules used here are .awl sources, so a ladder program is added to cover the
  // reading of .kop files as well. It must be selected to be part of the job.
  p.AddModule(core::CreateModuleEntry(core::kLangLdr, core::kKindProgram, 2, 0, "Rungs"));
  core::ModuleEntry* rungs = p.FindModuleByFile("CZ0P02V0.kop");
  ASSERT_NE(rungs, nullptr);
  rungs->selected = 1;
  const std::string kop = p.GetModuleSourcePath(*rungs);
  ladder::NetworkList none;
  ASSERT_TRUE(ladder::SaveLadderFile(none, kop, ladder::DefaultHost()));
  const std::vector<std::string> files = {demo_ + "/CZ0P01V0.awl", demo_ + "/CZ0P00V0.LOG", demo_ + "/Strings.txt",
                                          demo_ + "/project.TXT", kop};
  std::vector<std::vector<std::string>> pages;
  {
    // Each guard keeps one file unreadable while it lives. The block ends before the second job,
    // so the files are readable again by then.
    std::vector<std::unique_ptr<zvktest::FileDamage>> damages;
    for (const std::string& f : files) damages.push_back(std::make_unique<zvktest::FileDamage>(zvktest::Damage::kMode000, f));
    pages = Job(Only({ws::kSecDoc, ws::kSecStrings, ws::kSecSource, ws::kSecLog}));
  }
  // A long line is printed in pieces: the text of the job read on.
  std::string printed;
  for (const auto& page : pages)
    for (const std::string& l : page) printed += l;
  for (const std::string& f : files) {
    const std::size_t at = printed.find(f);
    ASSERT_NE(at, std::string::npos) << f << "\n" << printed;
    // The reason has to stand close behind the name: the searched piece covers the path itself and
    // the 40 characters from its start that follow its length.
    EXPECT_NE(printed.substr(at, f.size() + 40).find("Permission denied"), std::string::npos) << printed.substr(at);
  }
  // Readable again: printed, and nothing said of them.
  pages = Job(Only({ws::kSecDoc, ws::kSecStrings, ws::kSecSource, ws::kSecLog}));
  printed.clear();
  for (const auto& page : pages)
    for (const std::string& l : page) printed += l;
  EXPECT_EQ(printed.find("cannot be"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Motor running"), std::string::npos) << printed;
}

TEST_F(PrintJobTest, CrossReferencePartPrintsTheProjectsCrossReference) {
  // What the compiler leaves beside the modules; the allocation list is older.
  std::ofstream(demo_ + "/CZ0P00V0.XREF", std::ios::binary) << "E1.0 2w\nE1.1 3w\nE1.1 6w\nA1.0 4s\n";
  std::ofstream(demo_ + "/CZ0P01V0.XREF", std::ios::binary) << "E1.1 1w\n";
  std::ofstream(demo_ + "/CZ0B05V1.XREF", std::ios::binary) << "A1.0 2r\n";
  auto flags = ws::FlagsForPart("CrossRef");
  ASSERT_TRUE(flags);
  auto pages = Job(*flags);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Has(pages[0], "Cross Reference for Project Demo"));
  EXPECT_TRUE(Has(pages[0], "Operand  Symbol     Program     Used in line/rung"));
  // An operand of two modules: the symbol on its first line only.
  EXPECT_TRUE(Has(pages[0], "O1.0     MotorOn    B05V1.awl  2RESET"));
  EXPECT_TRUE(Has(pages[0], "                    P00V0.awl  4SET"));
  EXPECT_TRUE(Has(pages[0], "I1.1     StopBtn    P00V0.awl  3IF 6IF"));
  EXPECT_TRUE(Has(pages[0], "                    P01V0.awl  1IF"));
  EXPECT_FALSE(Has(pages[0], "WARNING: This Cross Reference is not recent."));

  // A module without its file: the part still prints, with the warning.
  std::filesystem::remove(demo_ + "/CZ0B05V1.XREF");
  flags = ws::FlagsForPart("CrossRef");
  ASSERT_TRUE(flags);
  pages = Job(*flags);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Has(pages[0], "WARNING: This Cross Reference is not recent."));
  // With the CMP's entries gone, program 0 is the first line of this operand and now carries the
  // symbol that stood on the CMP's line before.
  EXPECT_TRUE(Has(pages[0], "O1.0     MotorOn    P00V0.awl  4SET"));
}

TEST_F(PrintJobTest, CrossReferenceWaitsForTheMakeThenPrints) {
  ws::PrintoutServices saved = ws::Printout();
  std::function<void()> makeDone;
  int builds = 0;
  // Returning true reports a make that has started. It does not finish by itself: the end function
  // is merely kept, so the model has to stay in its waiting state.
  ws::Printout().startMake = [&](std::function<void()> done) {
    makeDone = std::move(done);
    return true;
  };
  ws::Printout().buildCrossReference = [&] { return ++builds > 0; };
  ws::ProjectPrintModel model(core::GetProject());
  model.DeselectAll();
  model.SetValue(ws::kSecXref, 1);
  EXPECT_EQ(model.OnOK([] {}), ws::ProjectPrintModel::Ok::kWait);
  EXPECT_TRUE(model.Waiting());
  ASSERT_TRUE(makeDone);
  // The make's end runs OK again: no second make, the cross reference is built.
  EXPECT_EQ(model.OnOK([] {}), ws::ProjectPrintModel::Ok::kAccept);
  EXPECT_FALSE(model.Waiting());
  EXPECT_EQ(builds, 1);

  // A make that does not start: the message, and the cross reference is off.
  ws::Printout().startMake = [](std::function<void()>) { return false; };
  ws::ProjectPrintModel again(core::GetProject());
  again.DeselectAll();
  again.SetValue(ws::kSecXref, 1);
  EXPECT_EQ(again.OnOK([] {}), ws::ProjectPrintModel::Ok::kCancel);
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{"ERROR: Started Project Make failed immediately.\r\n"});
  EXPECT_EQ(core::GetProject().GetString("PRINT", "XREF"), "1");
  ws::Printout() = saved;
}

TEST_F(PrintTest, ConfigurationWindowsAndTheProjectTreePrint) {
  app_->Frame()->show();
  ws::CDocument* drivers = app_->OpenDocumentFile("Drivers");
  ASSERT_NE(drivers, nullptr);
  auto* drv = dynamic_cast<buildui::CDrvCfgView*>(drivers->View());
  ASSERT_NE(drv, nullptr);
  // The view's rows may arrive with later events, so the test waits for the one driver, the DRV_0
  // entry written in SetUp, before it prints.
  ASSERT_TRUE(PumpUntil([&] { return drv->topLevelItemCount() == 1; }));
  platui::CmdUI ui;
  ui.id = buildui::kCmdPrint;
  ASSERT_TRUE(drv->OnUpdateCommand(ui));
  EXPECT_TRUE(ui.enabled);
  const std::string pdf = Out("drivers-window.pdf");
  PrintTo(pdf);
  EXPECT_TRUE(drv->OnCommand(buildui::kCmdPrintDirect));
  EXPECT_EQ(Pages(pdf), 1);
  EXPECT_NE(Shell("pdftotext '" + pdf + "' -").find("Driver Configuration"), std::string::npos);

  // The project tree's Print opens the dialog; Cancel prints nothing.
  ws::CDocument* tree = app_->OpenDocumentFile("ProjectTree");
  ASSERT_NE(tree, nullptr);
  auto* view = dynamic_cast<ws::ProjectTreeWidget*>(tree->View());
  ASSERT_NE(view, nullptr);
  // The printer handler still points to this path, so the file from the driver window is removed
  // first. If it exists at the end, Cancel has printed after all.
  std::filesystem::remove(pdf);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = TopLevel("433");
    ASSERT_NE(dlg, nullptr);
    seen = true;
    dlg->grab().save(QString(ZVK_ARTIFACT_DIR) + "/print-project-dialog.png");
    Control<QPushButton>(dlg, 2)->click();
  });
  // Returns once the lambda has pressed Cancel, control 2. The command counts as handled even
  // though nothing was printed.
  EXPECT_TRUE(view->Run(ws::cmd::kPrint));
  EXPECT_TRUE(seen);
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

}  // namespace
}  // namespace wstest
