// The ladder editor in the workspace: a ladder module opens in its window, the keys move the
// selection, a save writes the program and its letter-code text, and a picture of the window
// with a real program goes to the artifacts.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <cstring>
#include <sys/stat.h>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTimer>
#include <QFontMetrics>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "wsframe/find_replace.h"
#include "file_damage.h"
#include "fixture.h"
#include "ladder_window_fixture.h"
#include "project_tree.h"
#include "wsframe/ids.h"
#include "jobs/jobs.h"
#include "ladder/document.h"
#include "ladder/metrics.h"
#include "ladder/options.h"
#include "ladderui/ladder_editor.h"
#include "ladderui/ladder_online.h"
#include "module_dialogs.h"
#include "panelui/goto_dialog.h"
#include "core/records.h"
#include "plat/ini.h"
#include "platui/buttonpad.h"
#include "platui/widgets.h"
#include "project_tree.h"

namespace wstest {
namespace {

using namespace ladder;

ElementPtr Contact_(const char* op, bool negated = false) {
  auto c = std::make_unique<Contact>(op);
  c->SetNegated(negated);
  return c;
}

template <typename G, typename... T>
ElementPtr Group_(T... kids) {
  auto g = std::make_unique<G>();
  (g->children.push_back(std::move(kids)), ...);
  return g;
}

// A small machine: start and stop with a latch, a delayed horn, a counter of parts.
void WriteProgram(const std::string& path) {
  NetworkList list;
  {
    auto rung = std::make_unique<Rung>();
    rung->input = Group_<Serial>(Group_<Parallel>(Contact_("START"), Contact_("MOTOR")),
                                 Contact_("STOP", true));
    rung->coils.Add("MOTOR");
    auto net = std::make_unique<Network>(std::move(rung), "Motor on until stopped");
    net->label = "MOTOR";
    list.Add(net);
  }
  {
    auto rung = std::make_unique<Rung>();
    auto timer = std::make_unique<Box>("Timer", true);
    timer->SetInstance("T1");
    timer->Pins().push_back(nullptr);
    rung->input = Group_<Serial>(Contact_("MOTOR"), ElementPtr(std::move(timer)));
    rung->coils.Add("HORN");
    auto net = std::make_unique<Network>(std::move(rung), "Horn after the delay");
    list.Add(net);
  }
  for (int i = 0; i < 6; ++i) {
    auto rung = std::make_unique<Rung>();
    rung->input = Group_<Serial>(Contact_("SENSOR"), Contact_("MOTOR"));
    rung->coils.Add("LAMP" + std::to_string(i));
    auto net = std::make_unique<Network>(std::move(rung));
    list.Add(net);
  }
  std::string error;
  ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
}

// Where a click selects a contact itself, from the last paint.
QPoint SymbolCentre(ws::CLadderView* view, const Contact& c) {
  const Rect r = SymbolRect(c.body, view->UnitForTesting(), false);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class LadderEditorTest : public LadderWindowFixture {
 protected:
  ws::CLadderView* Open() { return OpenProgram(WriteProgram); }
  ws::CLadderView* OpenSized(int width, int height) { return OpenProgramSized(WriteProgram, width, height); }
  // ZVK started again on Demo, its frame shown and active, the program's window the active one.
  void StartWithProgramActive(const std::string& program) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Demo"));
    app_->Frame()->show();
    QApplication::setActiveWindow(app_->Frame());
    doc_ = app_->OpenDocumentFile(program);
    ASSERT_NE(doc_, nullptr);
    app_->Frame()->Mdi()->setActiveSubWindow(doc_->Frame());
  }
};

TEST_F(LadderEditorTest, ALadderModuleOpensAndSaves) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(doc_->Template(), ws::kTplLdr);
  EXPECT_EQ(app_->OpenDocumentFile(module_->fileName), doc_) << "the same module, already open";
  auto& w = view->Window();
  ASSERT_EQ(w.Count(), 8);
  EXPECT_EQ(w.StatusText(), "Rung 1 of 8");

  view->setFocus();
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(w.Current(), 2);
  EXPECT_EQ(w.Anchor(), 1);
  for (int i = 0; i < 10 && w.Current() < 7; ++i) QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(w.StatusText(), "Rung 8 of 8");
  app_->Frame()->OnIdle();
  EXPECT_EQ(app_->Frame()->LinePaneText(), "Rung 8 of 8");
  // The bar runs 0 to 1024 over the list, whatever its height.
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 1024);
  EXPECT_EQ(view->verticalScrollBar()->value(),
            static_cast<int>(int64_t(w.ScrollY()) * 1024 / view->VerticalScrollerForTesting().MaxForTesting()));

  // An edit, then Save: both files on disk, the document no longer modified.
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  auto& rung = static_cast<Rung&>(*doc->Core().Working().GetAt(7)->root);
  rung.coils.Add("BELL");
  doc->Core().SetModified(true);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_FALSE(doc->IsModified());
  LadderDocument again;
  ASSERT_TRUE(again.Open(path_));
  const auto& saved = static_cast<const Rung&>(*again.Working().GetAt(7)->root);
  ASSERT_EQ(saved.coils.Size(), 2u);
  EXPECT_EQ(saved.coils.At(1)->Operand(), "BELL");
  EXPECT_TRUE(std::filesystem::exists(OutNameFor(path_)));
  EXPECT_TRUE(std::filesystem::exists(SideFileName(path_, "BAK")));
}

// Save As onto another module takes the side files along in the save of the program: a side file
// that cannot be read, or one whose copy cannot be replaced, leaves every file as it was and the
// new module out of the project, and the box names that file and the reason.
TEST_F(LadderEditorTest, ASaveAsThatCannotTakeASideFileAlongChangesNoFile) {
  ASSERT_NE(Open(), nullptr);
  core::CProject& p = core::GetProject();
  const int modules = p.GetModuleCount();
  const std::string other = p.GetFolder() + "/" + core::ModuleFileName(core::kLangLdr, 0, 6, 1);
  const std::string xref = core::ReplaceExtension(path_, ".XREF"), log = core::ReplaceExtension(path_, ".LOG");
  const std::string otherLog = core::ReplaceExtension(other, ".LOG");
  struct Case {
    const char* what;
    std::string damaged;
    mode_t mode;
  } const cases[] = {{"a side file that cannot be read", xref, 0000}, {"a side file's copy read-only", otherLog, 0444}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& f : {xref, log, otherLog}) ::unlink(f.c_str());
    zvktest::WriteBytes(xref, "E0.0 1w\n");
    zvktest::WriteBytes(log, "log");
    if (c.damaged == otherLog) zvktest::WriteBytes(otherLog, "other log");
    const std::string programBefore = ReadFile(path_);
    ::chmod(c.damaged.c_str(), c.mode);
    static_cast<ws::CLadderDoc*>(doc_)->Core().SetModified(true);
    dialogs_.choice = core::ModuleChoice{0, 6, 1, "Copy", nullptr};
    boxes_.texts.clear();
    bool saved;
    {
      zvktest::NoFileOverride asUser;
      doc_->OnCommand(ws::cmd::kSaveAs);
      saved = p.FindModule(-1, 0, 6, 1) != nullptr;
    }
    ::chmod(c.damaged.c_str(), 0644);
    EXPECT_FALSE(saved);
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_NE(boxes_.texts[0].find("'" + c.damaged + "'"), std::string::npos) << boxes_.texts[0];
    EXPECT_NE(boxes_.texts[0].find("None of the files of this save was changed."), std::string::npos)
        << boxes_.texts[0];
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(OutNameFor(other)));
    EXPECT_FALSE(std::filesystem::exists(core::ReplaceExtension(other, ".XREF")));
    EXPECT_EQ(ReadFile(path_), programBefore);
    if (c.damaged == otherLog) {
      EXPECT_EQ(ReadFile(otherLog), "other log");
    }
    EXPECT_EQ(p.FindModule(-1, 0, 6, 1), nullptr);
    EXPECT_EQ(p.GetModuleCount(), modules);
  }
}

TEST_F(LadderEditorTest, ADamagedFileIsReportedAndReplacedOnlyWhenTheUserSaysSo) {
  ASSERT_NO_FATAL_FAILURE(NewLadderProgram());
  WriteProgram(path_);
  std::filesystem::resize_file(path_, 200);
  boxes_.texts.clear();
  doc_ = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(doc_, nullptr);
  ASSERT_EQ(boxes_.texts.size(), 1u) << "the open says what could not be read";
  EXPECT_NE(boxes_.texts[0].find(path_), std::string::npos) << boxes_.texts[0];
  EXPECT_NE(boxes_.texts[0].find(" of 8 networks were read"), std::string::npos) << boxes_.texts[0];
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  const int kept = doc->Core().Working().GetSize();
  EXPECT_LT(kept, 8);

  // Save asks first; No leaves the file as it was.
  doc->Core().SetModified(true);
  boxes_.answers = {plat::IDNO};
  EXPECT_FALSE(app_->Router().Execute(ws::cmd::kSave) && !doc->IsModified());
  EXPECT_EQ(std::filesystem::file_size(path_), 200u);
  ASSERT_EQ(boxes_.texts.size(), 2u);
  EXPECT_NE(boxes_.texts[1].find("not read whole"), std::string::npos) << boxes_.texts[1];
  // Yes replaces it; the next save asks nothing.
  boxes_.answers = {plat::IDYES};
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_FALSE(doc->IsModified());
  LadderDocument again;
  std::string error;
  ASSERT_TRUE(again.Open(path_, &error));
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(again.Working().GetSize(), kept);
  doc->Core().SetModified(true);
  const size_t asked = boxes_.texts.size();
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_EQ(boxes_.texts.size(), asked);

  // A save that fails names the file and the reason.
  const std::string out = OutNameFor(path_);
  std::filesystem::remove(out);
  std::filesystem::create_directory(out);
  doc->Core().SetModified(true);
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(boxes_.texts.size(), asked + 1);
  const std::string& failed = boxes_.texts.back();
  EXPECT_EQ(failed.rfind("Failed to save document.", 0), 0u) << failed;
  EXPECT_NE(failed.find(out), std::string::npos) << failed;
  EXPECT_NE(failed.find(std::strerror(EISDIR)), std::string::npos) << failed;
  std::filesystem::remove(out);
}

// The open of a program cut short counts the networks it read in the file's count: one of ten
// "was read", more "were read".
TEST_F(LadderEditorTest, TheOpenCountsTheNetworksReadOfTheFile) {
  ASSERT_NO_FATAL_FAILURE(NewLadderProgram());
  // Ten alike networks: each takes about as many bytes as the second adds to a file of one (a
  // long comment makes what the file adds per network beside them small).
  auto write = [&](int networks) {
    NetworkList list;
    for (int i = 0; i < networks; ++i) {
      auto rung = std::make_unique<Rung>();
      rung->input = Contact_("SENSOR");
      rung->coils.Add("LAMP");
      auto net = std::make_unique<Network>(std::move(rung), std::string(200, 'c'));
      list.Add(net);
    }
    std::string error;
    EXPECT_TRUE(SaveLadderFile(list, path_, DefaultHost(), &error)) << error;
    return std::filesystem::file_size(path_);
  };
  const auto one = write(1), two = write(2);
  const uintmax_t network = two - one, header = 6;
  write(10);
  const std::string ten = ReadFile(path_);
  struct Case {
    int whole;  // networks before the cut
    const char* said;
  } cases[] = {{1, "; 1 of 10 networks was read"}, {3, "; 3 of 10 networks were read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole);
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        << ten.substr(0, header + network * static_cast<uintmax_t>(c.whole) + network / 2);
    boxes_.texts.clear();
    doc_ = app_->OpenDocumentFile(module_->fileName);
    ASSERT_NE(doc_, nullptr);
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_NE(boxes_.texts[0].find(c.said), std::string::npos) << boxes_.texts[0];
    EXPECT_EQ(static_cast<ws::CLadderDoc*>(doc_)->Core().Working().GetSize(), c.whole);
    doc_->Frame()->close();
    Pump();
  }
}

// Random bytes in place of a program: the open says so, a save asks, and the original bytes stay
// in the file the question names through every later save; no backup is made of them.
TEST_F(LadderEditorTest, AFileThatIsNotALadderFileIsReportedAndItsBytesAreKept) {
  ASSERT_NO_FATAL_FAILURE(NewLadderProgram());
  std::string garbage = "\x10\xfa";  // a count below zero: read as an empty program
  for (int i = 2; i < 1500; ++i) garbage += static_cast<char>((i * 7919 + 13) & 0xFF);
  {
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f << garbage;
  }
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string bak = SideFileName(path_, "BAK");
  std::filesystem::remove(bak);
  boxes_.texts.clear();
  doc_ = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(doc_, nullptr);
  ASSERT_EQ(boxes_.texts.size(), 1u) << "the open says that this is not a ladder file";
  EXPECT_NE(boxes_.texts[0].find(path_), std::string::npos) << boxes_.texts[0];
  EXPECT_NE(boxes_.texts[0].find("is not a ladder file"), std::string::npos) << boxes_.texts[0];
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  // What could be read: nothing, shown as one empty network at the usual zoom.
  EXPECT_EQ(doc->Core().Working().GetSize(), 1);
  EXPECT_EQ(doc->Core().Working().GetZoom(), 100);
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(doc->Frame()->grab().save(QString(ZVK_ARTIFACT_DIR) + "/ladder-not-a-ladder-file.png"));

  doc->Core().SetModified(true);
  boxes_.answers = {plat::IDNO};
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(boxes_.texts.size(), 2u);
  EXPECT_NE(boxes_.texts[1].find("not read whole"), std::string::npos) << boxes_.texts[1];
  const std::string kept = path_ + ".kept";
  EXPECT_NE(boxes_.texts[1].find(kept), std::string::npos) << boxes_.texts[1];
  EXPECT_TRUE(slurp(path_) == garbage);
  EXPECT_FALSE(std::filesystem::exists(bak));

  boxes_.answers = {plat::IDYES};
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(slurp(kept) == garbage);
  EXPECT_FALSE(std::filesystem::exists(bak)) << "no backup of bytes that are no program";
  doc->Core().SetModified(true);
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(boxes_.texts.size(), 3u);
  EXPECT_TRUE(slurp(kept) == garbage);
  EXPECT_TRUE(std::filesystem::exists(bak));
  EXPECT_FALSE(slurp(bak) == garbage);
}

TEST_F(LadderEditorTest, CompileMakesTheObjectOfTheSavedProgram) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  // A program of plain operands in place of the sample's symbols, opened and changed.
  app_->CloseDocument(doc_);
  {
    NetworkList list;
    auto rung = std::make_unique<Rung>();
    rung->input = Group_<Serial>(Contact_("I0.0"), Contact_("I0.1", true));
    rung->coils.Add("O0.0");
    auto net = std::make_unique<Network>(std::move(rung));
    list.Add(net);
    std::string error;
    ASSERT_TRUE(SaveLadderFile(list, path_, DefaultHost(), &error)) << error;
  }
  doc_ = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(doc_, nullptr);
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  doc->Core().SetModified(true);
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kCompile).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kCompile));
  EXPECT_FALSE(doc->IsModified()) << "saved first";
  ASSERT_TRUE(PumpUntil([] { return jobs::IsLdrCompilerRunning() == 0; }, 30000));
  EXPECT_EQ(jobs::GetLdrCompilerErrorCount(), 0);
  const std::string folder = path_.substr(0, path_.find_last_of('/'));
  const std::string base = path_.substr(path_.find_last_of('/') + 1, 8);
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + base + ".QXW2.OBJ")) << folder << "/" << base;
}

// The selected element's part is framed where the paint puts it: around STOP's symbol after a
// click, and still around it after a contact is inserted before it moves it to the right.
TEST_F(LadderEditorTest, TheSelectedElementIsFramed) {
  ws::CLadderView* view = OpenSized(900, 640);
  ASSERT_NE(view, nullptr);
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  const auto& rung = static_cast<const Rung&>(*doc->Core().Working().GetAt(0)->root);
  const auto& stop = static_cast<const Contact&>(*static_cast<const Serial&>(*rung.input).children[1]);
  // Dark pixels along the top edge of a rectangle of the viewport.
  auto darkOnTop = [&](const Rect& r) {
    const QImage shot = view->viewport()->grab().toImage();
    int dark = 0;
    for (int x = r.left; x < r.right; ++x) dark += qGray(shot.pixel(x, r.top)) < 100;
    return dark;
  };
  const Rect before = SymbolRect(stop.body, view->UnitForTesting(), false);
  const int plain = darkOnTop(before);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((before.left + before.right) / 2, (before.top + before.bottom) / 2));
  ASSERT_EQ(view->Editor().SelectedElement(), &stop);
  EXPECT_GT(darkOnTop(before), plain + (before.right - before.left) / 4) << "a dotted frame";

  // A contact inserted after the first moves STOP to the right; selected again, it is framed
  // at its new place.
  const auto& first = static_cast<const Serial&>(*rung.input).children[0];
  view->grab();
  const Rect firstSymbol = SymbolRect(static_cast<const Contact&>(*first).body, view->UnitForTesting(), false);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((firstSymbol.left + firstSymbol.right) / 2, (firstSymbol.top + firstSymbol.bottom) / 2));
  ASSERT_TRUE(app_->Router().Execute(46560));
  if (QLineEdit* edit = view->InPlaceEditorForTesting()) {
    QTest::keyClicks(edit, "EXTRA");
    QTest::keyClick(edit, Qt::Key_Return);
  }
  ASSERT_EQ(view->InPlaceEditorForTesting(), nullptr);
  view->grab();
  const Rect after = SymbolRect(stop.body, view->UnitForTesting(), false);
  ASSERT_GT(after.left, before.left);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((after.left + after.right) / 2, (after.top + after.bottom) / 2));
  ASSERT_EQ(view->Editor().SelectedElement(), &stop);
  view->Window().ScrollTo(0);
  EXPECT_GT(darkOnTop(after), (after.right - after.left) / 4);
  // While a text is edited in place no element is framed.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(stop.body.left + 2, stop.body.top + 2));
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_LT(darkOnTop(after), (after.right - after.left) / 4);
}

// Home takes the first cell of the current network, End leaves the element for its network;
// with Ctrl they scroll to the top and the end of the list and leave the selection alone.
TEST_F(LadderEditorTest, HomeEndAndTheirCtrlForms) {
  ws::CLadderView* view = OpenSized(900, 400);
  ASSERT_NE(view, nullptr);
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  auto& w = view->Window();
  const auto& rung = static_cast<const Rung&>(*doc->Core().Working().GetAt(0)->root);
  const auto& serial = static_cast<const Serial&>(*rung.input);
  const auto& stop = static_cast<const Contact&>(*serial.children[1]);
  const Rect symbol = SymbolRect(stop.body, view->UnitForTesting(), false);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((symbol.left + symbol.right) / 2, (symbol.top + symbol.bottom) / 2));
  ASSERT_EQ(view->Editor().SelectedElement(), &stop);

  view->setFocus();
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(view->Editor().SelectedElement(), nullptr) << "the network alone";
  EXPECT_EQ(w.Current(), 0);

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((symbol.left + symbol.right) / 2, (symbol.top + symbol.bottom) / 2));
  ASSERT_EQ(view->Editor().SelectedElement(), &stop);
  QTest::keyClick(view, Qt::Key_Home);
  EXPECT_EQ(w.Current(), 0);
  // The first cell of STOP's row: the contact START at the left rail.
  const Element* first = view->Editor().SelectedElement();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->Kind(), kKindContact);
  EXPECT_EQ(static_cast<const Contact*>(first)->Operand(), "START");
  EXPECT_EQ(view->InPlaceEditorForTesting(), nullptr);

  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(w.ScrollY(), w.MaxScroll());
  EXPECT_GT(w.ScrollY(), 0);
  EXPECT_EQ(w.Current(), 0) << "a scroll, not a move";
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(w.ScrollY(), 0);
}

TEST_F(LadderEditorTest, MouseAndEditCommands) {
  ws::CLadderView* view = OpenSized(900, 640);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);

  // A click on the contact STOP's symbol selects it; Delete takes it out of the rung. (A click
  // on its operand opens the in-place editor, which then takes the edit commands.)
  const auto& rung = static_cast<const Rung&>(*doc->Core().Working().GetAt(0)->root);
  const auto& serial = static_cast<const Serial&>(*rung.input);
  const auto& stop = static_cast<const Contact&>(*serial.children[1]);
  ASSERT_EQ(stop.Operand(), "STOP");
  const Rect symbol = SymbolRect(stop.body, view->UnitForTesting(), false);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((symbol.left + symbol.right) / 2, (symbol.top + symbol.bottom) / 2));
  EXPECT_EQ(view->InPlaceEditorForTesting(), nullptr);
  ASSERT_EQ(view->Editor().SelectedElement(), &stop);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kDelete));
  EXPECT_TRUE(doc->IsModified());
  auto text = [&] {
    MemoryStream out;
    doc->Core().Working().ExportText(out, doc->Core().host());
    return out.Text();
  };
  EXPECT_EQ(text().find("STOP"), std::string::npos);
  // Undo brings it back; a network copied and pasted adds one.
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kUndo));
  EXPECT_NE(text().find("STOP"), std::string::npos);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, w.Top(1) + 5));
  EXPECT_EQ(view->Editor().SelectedElement(), nullptr);
  EXPECT_EQ(w.Current(), 1);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kCopy));
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kPaste));
  EXPECT_EQ(w.Count(), 9);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kUndo));
  EXPECT_EQ(w.Count(), 8);
}

TEST_F(LadderEditorTest, ARungBuiltByCommandsClicksAndTyping) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  doc_->Frame()->resize(900, 640);
  Pump();
  view->Reload();
  auto& w = view->Window();
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  view->setFocus();
  // Insert > LDR Element > Rung (after): a new network after the first; a click on its rung
  // selects the rung.
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(app_->Router().Execute(46631));
  ASSERT_EQ(w.Count(), 9);
  ASSERT_EQ(w.Current(), 1);
  view->grab();
  auto* rung = static_cast<Rung*>(doc->Core().Working().GetAt(1)->root.get());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint(rung->body.left + 2, rung->body.top + 2));
  ASSERT_EQ(view->Editor().SelectedElement(), rung);
  // Contact: its operand typed at once; a number becomes a constant.
  EXPECT_TRUE(app_->Router().Execute(46560));
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "10");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(view->InPlaceEditorForTesting(), nullptr);
  rung = static_cast<Rung*>(doc->Core().Working().GetAt(1)->root.get());
  ASSERT_TRUE(rung->input && rung->input->IsContact());
  EXPECT_EQ(static_cast<const Contact&>(*rung->input).Operand(), "V10");
  // Coil on the rung, typed the same way.
  view->grab();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint(rung->body.left + 2, rung->body.top + 2));
  EXPECT_TRUE(app_->Router().Execute(46562));
  edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "LAMP");
  QTest::keyClick(edit, Qt::Key_Return);
  rung = static_cast<Rung*>(doc->Core().Working().GetAt(1)->root.get());
  ASSERT_EQ(rung->coils.Size(), 1u);
  EXPECT_EQ(rung->coils.At(0)->Operand(), "LAMP");
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(LadderEditorTest, FindAndReplace) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  auto& w = view->Window();
  auto request = [](ws::FindAction a, const char* what, const char* with = "") {
    ws::FindReplaceRequest r;
    r.action = a;
    r.findWhat = what;
    r.replaceWith = with;
    r.flags.down = true;
    return r;
  };
  // Find next, without case: the second network's comment "Horn after the delay", then its
  // coil HORN.
  boxes_.texts.clear();
  view->OnFindReplace(request(ws::FindAction::kFindNext, "HORN"));
  EXPECT_EQ(w.Current(), 1);
  EXPECT_EQ(view->Editor().SelectedElement(), nullptr);
  view->OnFindReplace(request(ws::FindAction::kFindNext, "HORN"));
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_EQ(w.Current(), 1);
  ASSERT_NE(view->Editor().SelectedElement(), nullptr);
  EXPECT_EQ(view->Editor().SelectedElement()->Kind(), kKindRung);
  EXPECT_EQ(view->Editor().SelectedHit().part, 1);
  view->OnFindReplace(request(ws::FindAction::kFindNext, "HORN"));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "'HORN' not found");

  // Replace all, without case, from the first network on: labels, comments, contacts and
  // coils; one undo step.
  view->ShowNetwork(0);
  boxes_.texts.clear();
  view->OnFindReplace(request(ws::FindAction::kReplaceAll, "MOTOR", "DRIVE"));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "11 occurrences of 'MOTOR' replaced");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->Core().Working().GetAt(0)->label, "DRIVE");
  EXPECT_EQ(doc->Core().Working().GetAt(0)->comment, "DRIVE on until stopped");
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kUndo));
  EXPECT_EQ(doc->Core().Working().GetAt(0)->label, "MOTOR");
}

TEST_F(LadderEditorTest, WheelZoomsWithCtrlAndScrollsWithout) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  doc_->Frame()->resize(900, 400);
  Pump();
  view->Reload();
  auto& w = view->Window();
  const int unit = view->UnitForTesting();
  const int height = w.TotalHeight();
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    const QPointF at(50, 50);
    QWheelEvent e(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                  mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
  };
  wheel(-120, Qt::NoModifier);  // down three lines
  EXPECT_EQ(w.ScrollY(), 3 * unit);
  EXPECT_EQ(view->verticalScrollBar()->value(),
            static_cast<int>(int64_t(w.ScrollY()) * 1024 / view->VerticalScrollerForTesting().MaxForTesting()));
  wheel(120, Qt::ControlModifier);
  EXPECT_GT(view->Zoom(), 100);
  EXPECT_GT(view->UnitForTesting(), unit);
  EXPECT_GT(w.TotalHeight(), height);  // measured again at the larger unit
  view->SetZoom(600);
  EXPECT_LE(view->Zoom(), 500);
}

TEST_F(LadderEditorTest, PictureOfTheEditor) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  doc_->Frame()->resize(900, 900);
  Pump();
  view->Reload();
  QImage shot = view->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // Every network in view after the first (the selected one) has its number cell drawn in its
  // colour, below its number; how many fit depends on the font's height.
  const auto& w = view->Window();
  const int height = view->viewport()->height();
  int inView = 1;
  for (; inView < w.Count() && w.Top(inView) < height; ++inView) {
    const int y = w.Top(inView) + std::min(w.Height(inView), height - w.Top(inView)) / 2;
    EXPECT_EQ(shot.pixelColor(view->viewport()->x() + 10, view->viewport()->y() + y),
              QColor(0xC0, 0xC0, 0xC0))
        << "network " << inView + 1;
  }
  EXPECT_GE(inView, 4);
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  ASSERT_TRUE(shot.save(QString::fromStdString(std::string(ZVK_ARTIFACT_DIR) + "/ladder-editor.png")));
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

// While editing the ladder view offers Online and refuses the online commands; the editing
// commands stay with the editor.
TEST_F(LadderEditorTest, OnlineCommandsWaitForTheOnlineMode) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  Pump();
  auto& r = app_->Router();
  EXPECT_TRUE(r.Query(ws::cmd::kOnline).enabled);
  EXPECT_FALSE(r.Query(ws::cmd::kOnline).checked);
  EXPECT_TRUE(r.Query(ws::cmd::kEditor).checked);
  for (unsigned id : {32861u, 32862u, 32863u, 32860u})
    EXPECT_FALSE(r.Query(id).enabled) << id;
  EXPECT_TRUE(r.Query(32868u).enabled) << "Goto is always there";
  EXPECT_FALSE(view->Online().IsOnline());
  EXPECT_TRUE(view->Online().OnCommand(ws::cmd::kEditor)) << "leaving while editing does nothing";
  EXPECT_FALSE(view->Online().IsOnline());
  ladder::RecordingPainter dc;
  ladder::LayoutContext lc{dc, 1};
  view->Online().Prepare(lc);
  EXPECT_EQ(lc.flow, nullptr) << "no flow pens while editing";
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

// The keys move between the cells of a network, taking what was typed along: Tab and
// Shift+Tab right and left, Return down (to the contact's symbol below its operand), the
// arrows at the ends of the text, Escape out of the element to the network.
TEST_F(LadderEditorTest, KeysMoveBetweenTheCells) {
  ws::CLadderView* view = OpenSized(900, 640);
  ASSERT_NE(view, nullptr);
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  const auto& rung = static_cast<const Rung&>(*doc->Core().Working().GetAt(0)->root);
  const auto& serial = static_cast<const Serial&>(*rung.input);
  const auto& start = static_cast<const Contact&>(*static_cast<const Parallel&>(*serial.children[0]).children[0]);
  const auto& stop = static_cast<const Contact&>(*serial.children[1]);
  auto centre = [](const Rect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  auto editing = [&]() -> std::string {
    QLineEdit* e = view->InPlaceEditorForTesting();
    return e ? e->text().toStdString() : std::string("(none)");
  };
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(start.body));
  ASSERT_EQ(editing(), "START");

  // Typed, then Tab: the text is taken, the operand to the right is edited.
  QTest::keyClicks(view->InPlaceEditorForTesting(), "BEGIN");
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Tab);
  EXPECT_EQ(start.Operand(), "BEGIN");
  EXPECT_EQ(editing(), "STOP");
  EXPECT_EQ(view->Editor().SelectedElement(), &stop);
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Backtab);
  EXPECT_EQ(editing(), "BEGIN");

  // Return: the cell below the operand is the contact's symbol; the element stays selected.
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Return);
  EXPECT_EQ(editing(), "(none)");
  EXPECT_EQ(view->Editor().SelectedElement(), &start);
  EXPECT_FALSE(view->Editor().SelectedHit().hasText);
  // The window's arrows on an element: Up back to its operand.
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(editing(), "BEGIN");

  // Left moves only from the text's start, Right only from its end (all of it is selected at
  // first, so Right moves at once).
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_End);
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Left);
  EXPECT_EQ(editing(), "BEGIN") << "the caret moved inside the text";
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Home);
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Right);
  EXPECT_EQ(editing(), "BEGIN");
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_End);
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Right);
  EXPECT_EQ(editing(), "STOP");
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Home);
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Left);
  EXPECT_EQ(editing(), "BEGIN");

  // Escape: out of the element, the typed text kept, the network selected as a whole.
  QTest::keyClicks(view->InPlaceEditorForTesting(), "GO");
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Escape);
  EXPECT_EQ(editing(), "(none)");
  EXPECT_EQ(start.Operand(), "GO");
  EXPECT_EQ(view->Editor().SelectedElement(), nullptr);
  EXPECT_EQ(view->Window().Current(), 0);
  // At the network level Tab goes into the network: its first cell, the label.
  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_EQ(editing(), "MOTOR") << "the network's label";
  EXPECT_EQ(view->Editor().SelectedElement(), nullptr);
  // Each move is one undo step of its own typing: undo takes GO back to BEGIN.
  QTest::keyClick(view->InPlaceEditorForTesting(), Qt::Key_Escape);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kUndo));
  EXPECT_EQ(static_cast<const Contact&>(*static_cast<const Parallel&>(
                *static_cast<const Serial&>(*static_cast<const Rung&>(*doc->Core().Working().GetAt(0)->root).input)
                     .children[0]).children[0]).Operand(),
            "BEGIN");
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

// Find opens the field it finds in place with the occurrence selected; Replace replaces that
// occurrence in the editor, and when the editor shows something else it finds first.
TEST_F(LadderEditorTest, FindAndReplaceWorkInTheOpenEditor) {
  ws::CLadderView* view = OpenSized(900, 640);
  ASSERT_NE(view, nullptr);
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  auto request = [](ws::FindAction a, const char* what, const char* with = "") {
    ws::FindReplaceRequest r;
    r.action = a;
    r.findWhat = what;
    r.replaceWith = with;
    r.flags.down = true;
    return r;
  };
  auto lineSelection = [&]() -> std::string {
    QLineEdit* e = view->InPlaceEditorForTesting();
    return e ? e->selectedText().toStdString() : std::string("(none)");
  };
  const auto& rung = static_cast<const Rung&>(*doc->Core().Working().GetAt(0)->root);
  const auto& serial = static_cast<const Serial&>(*rung.input);
  const auto& start = static_cast<const Contact&>(*static_cast<const Parallel&>(*serial.children[0]).children[0]);
  const auto& stop = static_cast<const Contact&>(*serial.children[1]);

  // The editor shows START: Replace of MOTOR finds first, replacing nothing: the label.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((start.body.left + start.body.right) / 2, (start.body.top + start.body.bottom) / 2));
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  boxes_.texts.clear();
  view->OnFindReplace(request(ws::FindAction::kReplace, "MOTOR", "DRIVE"));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(lineSelection(), "MOTOR") << "the label, opened in place";
  EXPECT_EQ(view->Editor().SelectedElement(), nullptr);
  // Replace now: the label takes it, and the next occurrence is shown: the comment's "Motor".
  view->OnFindReplace(request(ws::FindAction::kReplace, "MOTOR", "DRIVE"));
  EXPECT_EQ(doc->Core().Working().GetAt(0)->label, "DRIVE");
  ASSERT_NE(view->CommentEditorForTesting(), nullptr);
  EXPECT_EQ(view->CommentEditorForTesting()->textCursor().selectedText().toStdString(), "Motor");
  // Match case: the comment is passed over; the coil's MOTOR (a rung's coils come before its
  // contacts) is opened next.
  ws::FindReplaceRequest exact = request(ws::FindAction::kFindNext, "MOTOR");
  exact.flags.matchCase = true;
  view->OnFindReplace(exact);
  EXPECT_EQ(doc->Core().Working().GetAt(0)->comment, "Motor on until stopped") << "a find changes nothing";
  EXPECT_EQ(lineSelection(), "MOTOR");
  ASSERT_NE(view->Editor().SelectedElement(), nullptr);
  EXPECT_EQ(view->Editor().SelectedElement()->Kind(), kKindRung);
  EXPECT_EQ(view->Editor().SelectedHit().part, 1);

  // A find from a part of a text selects only the occurrence: TOP in STOP.
  view->OnFindReplace(request(ws::FindAction::kFindNext, "TOP"));
  ASSERT_EQ(view->Editor().SelectedElement(), &stop);
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_EQ(view->InPlaceEditorForTesting()->selectionStart(), 1);
  EXPECT_EQ(lineSelection(), "TOP");
  view->OnFindReplace(request(ws::FindAction::kReplace, "TOP", "OP"));
  EXPECT_EQ(static_cast<const Contact&>(
                *static_cast<const Serial&>(*static_cast<const Rung&>(*doc->Core().Working().GetAt(0)->root).input)
                     .children[1]).Operand(),
            "SOP");
  EXPECT_TRUE(boxes_.texts.empty() || boxes_.texts.back() == "'TOP' not found");
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

// The LDR shortcut bar follows the active ladder window: another window hides it with the mark
// (the preference hides it by default), the ladder window again shows it; View > Shortcuts
// toggles it and drops the mark, so a bar the user closed stays closed.
TEST_F(LadderEditorTest, TheLdrShortcutBarFollowsTheActiveLadderWindow) {
  ws::CLadderView* view = Open();
  ASSERT_NE(view, nullptr);
  ws::CMainFrame* f = app_->Frame();
  QDockWidget* bar = f->LdrShortcutsBar();
  Pump();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(f->LdrShortcutsMarked());
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kViewShortcuts).enabled);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kViewShortcuts).checked);
  QMdiSubWindow* ladder = f->Mdi()->activeSubWindow();
  ASSERT_NE(ladder, nullptr);

  ws::CDocument* stl = app_->OpenDocumentFile(NewStl(0, 5, 0, "Other")->fileName);
  ASSERT_NE(stl, nullptr);
  Pump();
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(f->LdrShortcutsMarked());
  f->Mdi()->setActiveSubWindow(ladder);
  Pump();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(f->LdrShortcutsMarked());

  // The user closes it: it stays closed across the switches.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewShortcuts));
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kViewShortcuts).checked);
  f->Mdi()->activateNextSubWindow();
  Pump();
  f->Mdi()->setActiveSubWindow(ladder);
  Pump();
  EXPECT_FALSE(bar->isVisible());
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kViewShortcuts));
  EXPECT_TRUE(bar->isVisible());
}

// A click on the floating LDR bar leaves the keys with the ladder window, as a palette does: the
// contact the bar's button inserts is typed into at once, without a click into its operand.
TEST_F(LadderEditorTest, AClickOnTheFloatingLdrBarLeavesTheKeysWithTheWindow) {
  ws::CLadderView* view = OpenProgramActive(WriteProgram, 900, 640);
  ASSERT_NE(view, nullptr);
  ws::CMainFrame* f = app_->Frame();
  QDockWidget* bar = f->LdrShortcutsBar();
  ASSERT_TRUE(PumpUntil([&] { return bar->isVisible(); }));
  ASSERT_TRUE(bar->isFloating());
  ASSERT_TRUE(app_->Router().Execute(46631));  // a new, empty rung after the first
  ClickRungEnd(view, 1);
  ASSERT_EQ(view->Editor().SelectedElement(), &RungAt(1));
  QToolButton* contact = f->LdrShortcuts()->ButtonFor(f->Actions().Find(46560));
  ASSERT_NE(contact, nullptr);
  ASSERT_TRUE(contact->isEnabled());
  // The press on the bar makes it the active window, as the window system does.
  QApplication::setActiveWindow(bar);
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == bar; }));
  QTest::mouseClick(contact, Qt::LeftButton);
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr) << "the new contact's operand is edited";
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == f; })) << "the keys go back to the program";
  QWidget* keys = QApplication::focusWidget();
  ASSERT_EQ(keys, view->InPlaceEditorForTesting());
  QTest::keyClicks(keys, "E1.5");
  QTest::keyClick(keys, Qt::Key_Return);
  const Rung& rung = RungAt(1);
  ASSERT_TRUE(rung.input && rung.input->IsContact());
  EXPECT_EQ(static_cast<const Contact&>(*rung.input).Operand(), "E1.5");
}

// ZVK.INI keeps the LDR bar as wide as it shows: the record's length is the floating bar's
// width, whether the bar is shown at the end or hidden for the time being with another window
// active; the next start shows it that wide again.
TEST_F(LadderEditorTest, TheLdrBarIsStoredAsWideAsItShows) {
  struct Case {
    const char* what;
    bool otherWindowAtTheEnd;
  } cases[] = {{"hidden for now at the end", true}, {"shown at the end", false}};
  std::string program;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (program.empty()) {
      ASSERT_NE(OpenProgramActive(WriteProgram, 900, 640), nullptr);
      program = module_->fileName;
    } else {
      ASSERT_NO_FATAL_FAILURE(StartWithProgramActive(program));
    }
    ws::CMainFrame* f = app_->Frame();
    QDockWidget* bar = f->LdrShortcutsBar();
    ASSERT_TRUE(PumpUntil([&] { return bar->isVisible(); }));
    ASSERT_TRUE(bar->isFloating());
    const int shown = bar->width();
    if (c.otherWindowAtTheEnd) {
      // A statement-list window comes to the front.
      ASSERT_NE(app_->OpenDocumentFile(NewStl(0, 7, 0, "Other")->fileName), nullptr);
      ASSERT_TRUE(PumpUntil([&] { return !bar->isVisible(); }));
      ASSERT_TRUE(f->LdrShortcutsMarked());
    }
    Stop();
    auto rec = core::ParseBarRecord(plat::GetProfileString(ini_, "PREFERENCES", "LDR_BAR"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(static_cast<int>(rec->length), shown);
  }
  // Started again: as wide as it was stored.
  auto rec = core::ParseBarRecord(plat::GetProfileString(ini_, "PREFERENCES", "LDR_BAR"));
  ASSERT_TRUE(rec);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  app_->Frame()->show();
  doc_ = app_->OpenDocumentFile(program);
  ASSERT_NE(doc_, nullptr);
  app_->Frame()->Mdi()->setActiveSubWindow(doc_->Frame());
  QDockWidget* bar = app_->Frame()->LdrShortcutsBar();
  ASSERT_TRUE(PumpUntil([&] { return bar->isVisible(); }));
  EXPECT_EQ(bar->width(), static_cast<int>(rec->length));
}

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// The ladder window opens at a size to work in, and the LDR shortcut bar floats where it covers no
// document window's title bar, and wholly on the screen: at its default place as at a place stored
// partly off the screen's right or bottom edge.
TEST_F(LadderEditorTest, TheLdrShortcutBarOpensClearOfTheTitleBarsAndOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size = QGuiApplication::primaryScreen()->geometry().size();
  struct Case {
    const char* what;
    std::string record;  // LDR_BAR; empty: the default place
  } cases[] = {
      {"default", ""},
      {"off the right", "1,1,800," + std::to_string(screen.right() - 100) + ",200,0"},
      {"off the bottom", "1,1,300,100," + std::to_string(screen.bottom() - 40) + ",0"},
  };
  std::string program;
  const auto bar_visible = [&] { return app_->Frame()->LdrShortcutsBar()->isVisible(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (program.empty()) {
      // Opened by a double click in the project window, at the place and size the program gives
      // it: cascaded below the project window.
      ASSERT_NO_FATAL_FAILURE(NewLadderProgram());
      WriteProgram(path_);
      app_->UpdateProjectViews(0, nullptr);
      app_->Frame()->show();
      QApplication::setActiveWindow(app_->Frame());
      ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == app_->Frame(); }));
      const auto projects = app_->Documents(ws::kTplProject);
      ASSERT_FALSE(projects.empty());
      ws::ProjectTreeWidget* tree = static_cast<ws::CZVKDoc*>(projects.front())->Tree();
      QTreeWidgetItem* item = tree->ItemOf({ws::NodeKind::kModule, -1, module_});
      ASSERT_NE(item, nullptr);
      for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
      tree->scrollToItem(item);
      Pump();
      // A double click as the window system delivers it: a click, then the second press.
      const QPoint at = tree->visualItemRect(item).center();
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
      ASSERT_TRUE(PumpUntil([&] { return app_->GetModuleDocument(*module_) != nullptr; }));
      doc_ = app_->GetModuleDocument(*module_);
      ASSERT_TRUE(PumpUntil([&] { return bar_visible(); }));
      program = module_->fileName;
      const QSize client = app_->Frame()->Mdi()->viewport()->size();
      EXPECT_GE(doc_->Frame()->width(), client.width() / 2) << "a size to work in";
      EXPECT_GE(doc_->Frame()->height(), client.height() / 2);
    } else {
      // The next start reads the record.
      Stop();
      plat::WriteProfileString(ini_, "PREFERENCES", "SCREEN_SIZE",
                               std::to_string(size.width()) + "," + std::to_string(size.height()));
      plat::WriteProfileString(ini_, "PREFERENCES", "LDR_BAR", c.record);
      ASSERT_NO_FATAL_FAILURE(StartWithProgramActive(program));
      Pump();
    }
    ws::CMainFrame* f = app_->Frame();
    QDockWidget* bar = f->LdrShortcutsBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->isFloating());
    const QRect placed = bar->frameGeometry();
    EXPECT_TRUE(screen.contains(placed)) << Text(placed) << " on " << Text(screen);
    if (c.record.empty()) {
      // At its default place the bar lies within ZVK's document area, not past its right edge.
      const QRect client(f->Mdi()->mapToGlobal(QPoint(0, 0)), f->Mdi()->size());
      EXPECT_TRUE(client.contains(placed)) << Text(placed) << " in " << Text(client);
    }
    for (QMdiSubWindow* w : f->Mdi()->subWindowList()) {
      if (!w->isVisible() || !w->widget()) continue;
      const QRect title(w->mapToGlobal(QPoint(0, 0)), QSize(w->width(), w->widget()->mapTo(w, QPoint(0, 0)).y()));
      EXPECT_FALSE(title.intersects(placed)) << w->windowTitle().toStdString() << ": " << title.y() << "+"
                                             << title.height() << " under the bar at " << placed.y();
    }
    if (c.record.empty()) {
      std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
      // The frame and the bar as they lie on the screen.
      QImage shot(f->frameGeometry().united(placed).size(), QImage::Format_RGB32);
      shot.fill(Qt::black);
      QPainter p(&shot);
      p.drawPixmap(f->frameGeometry().topLeft(), f->grab());
      p.drawPixmap(placed.topLeft(), bar->grab());
      p.end();
      ASSERT_TRUE(shot.save(QString(ZVK_ARTIFACT_DIR) + "/ladder-shortcuts-bar-place.png"));
    }
  }
}

// While an element is dragged the place under the mouse that takes it is framed in the drop
// colour; a place that refuses it is not, and outside the networks there is no target.
TEST_F(LadderEditorTest, TheDropTargetIsShownWhileDragging) {
  ws::CLadderView* view = OpenSized(900, 1000);
  ASSERT_NE(view, nullptr);
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  auto contactOf = [&](int net, int i) -> const Contact& {
    const auto& rung = static_cast<const Rung&>(*doc->Core().Working().GetAt(net)->root);
    return static_cast<const Contact&>(*static_cast<const Serial&>(*rung.input).children[static_cast<size_t>(i)]);
  };
  auto symbolCentre = [&](const Contact& c) { return SymbolCentre(view, c); };
  auto green = [&] {
    const QImage shot = view->viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) n += shot.pixelColor(x, y) == QColor(0, 0xFF, 0);
    return n;
  };
  // SENSOR of the third network onto MOTOR of the fourth.
  const QPoint from = symbolCentre(contactOf(2, 0));
  const QPoint onto = symbolCentre(contactOf(3, 1));
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view->viewport(), from + QPoint(2, 1));
  EXPECT_EQ(view->DropNetworkForTesting(), -1) << "no drag within 4 units";
  QTest::mouseMove(view->viewport(), onto);
  EXPECT_EQ(view->DropNetworkForTesting(), 3);
  EXPECT_TRUE(view->DropAccepted());
  EXPECT_GT(green(), 10);
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  view->viewport()->grab().save(QString::fromStdString(std::string(ZVK_ARTIFACT_DIR) + "/ladder-drop-target.png"));
  // The rung's own square takes coils and boxes, not a contact.
  const auto& rung3 = static_cast<const Rung&>(*doc->Core().Working().GetAt(3)->root);
  QTest::mouseMove(view->viewport(), QPoint(rung3.body.left + 2, rung3.body.top + 2));
  EXPECT_EQ(view->DropNetworkForTesting(), 3);
  EXPECT_FALSE(view->DropAccepted());
  EXPECT_EQ(green(), 0);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(rung3.body.left + 2, rung3.body.top + 2));
  EXPECT_EQ(view->DropNetworkForTesting(), -1);
  EXPECT_FALSE(doc->IsModified()) << "a refused drop changes nothing";
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

// Find starts with the operand being edited; Find Next (F3) searches on with the dialog's text.
TEST_F(LadderEditorTest, FindTakesTheEditedOperandAndFindNextSearchesOn) {
  ws::CLadderView* view = OpenSized(900, 640);
  ASSERT_NE(view, nullptr);
  auto& r = app_->Router();
  EXPECT_FALSE(r.Query(ws::cmd::kFindNext).enabled) << "nothing to find yet";
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  const auto& rung = static_cast<const Rung&>(*doc->Core().Working().GetAt(1)->root);
  const auto& motor = static_cast<const Contact&>(*static_cast<const Serial&>(*rung.input).children[0]);
  ASSERT_EQ(motor.Operand(), "MOTOR");
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((motor.body.left + motor.body.right) / 2, (motor.body.top + motor.body.bottom) / 2));
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  ASSERT_TRUE(r.Execute(ws::cmd::kFind));
  EXPECT_EQ(app_->Frame()->FindState().LastFind(), "MOTOR");
  ASSERT_NE(app_->Frame()->FindDialog(), nullptr);
  app_->Frame()->FindDialog()->reject();
  EXPECT_TRUE(r.Query(ws::cmd::kFindNext).enabled);
  // F3 from there: some other field holding MOTOR, opened in place with it selected.
  boxes_.texts.clear();
  ASSERT_TRUE(r.Execute(ws::cmd::kFindNext));
  EXPECT_TRUE(boxes_.texts.empty());
  const bool shown = (view->InPlaceEditorForTesting() && view->InPlaceEditorForTesting()->selectedText().toUpper() == "MOTOR") ||
                     (view->CommentEditorForTesting() && view->CommentEditorForTesting()->textCursor().selectedText().toUpper() == "MOTOR");
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {
using LadderHostTest = LadderEditorTest;
}  // namespace

namespace {
// The boxes of the module calls in a network's further elements, by their pins' count.
std::vector<size_t> CallPins(ws::CDocument* doc, int net) {
  std::vector<size_t> out;
  const auto& rung = static_cast<const Rung&>(*static_cast<ws::CLadderDoc*>(doc)->Core().Working().GetAt(net)->root);
  for (const auto& e : rung.further)
    if (e && e->IsAssign())
      if (const auto* box = static_cast<const Box*>(static_cast<const Assign&>(*e).inner.get()); box && box->IsBox())
        out.push_back(box->Pins().size());
  return out;
}

// The module CMP5 "Mixer" in the open project, without a description file yet.
core::ModuleEntry* AddMixer() {
  auto entry = core::CreateModuleEntry(core::kLangLdr, core::kKindCmp, 5, 1, "Mixer");
  core::ModuleEntry* mixer = entry.get();
  core::GetProject().AddModule(std::move(entry));
  return mixer;
}

void WriteMfu(const core::ModuleEntry& m, const char* inputs) {
  std::ofstream mfu(core::GetProject().GetModuleMfuPath(m), std::ios::binary | std::ios::trunc);
  mfu << "[MODULE]\r\nINFO_GB=Mixer\r\n" << inputs << "FO32_GB=Run\r\n";
}
}  // namespace

// Ctrl+Q reads the program again as a reopen does, the module's description as it is now: a
// box refitted to changed parameters marks the program changed, and the save keeps the fit.
TEST_F(LadderHostTest, RefreshRefitsToTheChangedDescriptionAndMarksIt) {
  ws::CLadderView* view = OpenProgramActive(WriteProgram, 900, 640);
  ASSERT_NE(view, nullptr);
  core::ModuleEntry* mixer = AddMixer();
  WriteMfu(*mixer, "FU32_GB=Speed\r\nFU33_GB=Time\r\n");
  app_->UpdateProjectViews(2, mixer);
  ClickRungEnd(view, 1);
  view->Editor().clipboard().SetInsertName("CMP5");
  ASSERT_TRUE(view->Run(kCmdOutputBox));
  ASSERT_EQ(CallPins(doc_, 1), std::vector<size_t>{2});
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  ASSERT_FALSE(doc_->IsModified());

  // The description file is changed outside the program, then the window is refreshed.
  WriteMfu(*mixer, "FU32_GB=Speed\r\nFU33_GB=Time\r\nFU34_GB=Start\r\n");
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(CallPins(doc_, 1), std::vector<size_t>{3});
  EXPECT_TRUE(doc_->IsModified());
  const std::string title = doc_->Frame()->windowTitle().toStdString();
  EXPECT_NE(title.find('*'), std::string::npos) << title;
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kSave).enabled);
  // Saved, closed and opened again: the fit is in the file, nothing is left to save.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  app_->CloseDocument(doc_);
  doc_ = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(doc_, nullptr);
  EXPECT_EQ(CallPins(doc_, 1), std::vector<size_t>{3});
  EXPECT_FALSE(doc_->IsModified());
}

// A call saved while its module had no description file has the seven inputs and outputs of an
// unknown box. The file written afterwards (by hand here), Ctrl+Q fits the box to its two
// inputs and one output: the title is marked, Save is offered, closing asks, and the save
// writes the fit. A reopen after the file changed marks it the same way.
TEST_F(LadderHostTest, RefreshAndReopenMarkACallSavedBeforeItsModuleHadParameters) {
  ws::CLadderView* view = OpenProgramActive(WriteProgram, 900, 640);
  ASSERT_NE(view, nullptr);
  core::ModuleEntry* mixer = AddMixer();
  app_->UpdateProjectViews(2, mixer);
  ClickRungEnd(view, 1);
  view->Editor().clipboard().SetInsertName("CMP5");
  ASSERT_TRUE(view->Run(kCmdOutputBox));
  view->EndEdit(false);
  ASSERT_EQ(CallPins(doc_, 1), std::vector<size_t>{7});
  app_->Frame()->Actions().Update();  // as the idle update enables Save
  QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
  ASSERT_FALSE(doc_->IsModified());
  // The pins of the call as the file holds them, read without any description.
  auto storedPins = [&] {
    NetworkList read;
    std::string error;
    EXPECT_TRUE(LoadLadderFile(read, path_, DefaultHost(), &error)) << error;
    const auto& rung = static_cast<const Rung&>(*read.GetAt(1)->root);
    const auto& assign = static_cast<const Assign&>(*rung.further.back());
    return static_cast<const Box&>(*assign.inner).Pins().size();
  };
  ASSERT_EQ(storedPins(), 7u);
  auto marked = [&] {
    app_->Frame()->Actions().Update();
    return doc_->IsModified() && doc_->Frame()->windowTitle().contains('*') &&
           app_->Router().Query(ws::cmd::kSave).enabled;
  };

  WriteMfu(*mixer, "FU32_GB=Speed\r\nFU33_GB=Time\r\n");
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(CallPins(doc_, 1), std::vector<size_t>{2});
  EXPECT_TRUE(marked()) << doc_->Frame()->windowTitle().toStdString();
  ASSERT_TRUE(doc_->Frame()->grab().save(QString::fromStdString(LadderArtifactPath("ladder-refit-marked.png"))));
  boxes_.texts.clear();
  boxes_.answers = {plat::IDCANCEL};
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kWindowClose));
  ASSERT_EQ(boxes_.texts.size(), 1u) << "closing asks";
  EXPECT_NE(boxes_.texts[0].find("Save changes"), std::string::npos) << boxes_.texts[0];
  ASSERT_NE(app_->OpenDocumentFile(module_->fileName), nullptr) << "still open";
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_EQ(storedPins(), 2u);
  EXPECT_FALSE(doc_->IsModified());

  // Saved with seven again, closed, the description written, opened: marked at once.
  std::filesystem::remove(core::GetProject().GetModuleMfuPath(*mixer));
  app_->UpdateProjectViews(2, mixer);
  ASSERT_EQ(CallPins(doc_, 1), std::vector<size_t>{7});
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  ASSERT_EQ(storedPins(), 7u);
  app_->CloseDocument(doc_);
  WriteMfu(*mixer, "FU32_GB=Speed\r\nFU33_GB=Time\r\n");
  doc_ = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(doc_, nullptr);
  Pump();
  EXPECT_EQ(CallPins(doc_, 1), std::vector<size_t>{2});
  EXPECT_TRUE(marked()) << doc_->Frame()->windowTitle().toStdString();
}

// Deleting a called module, by Program > Delete or the tree's Delete, gives every open ladder
// program's calls of it the seven inputs and outputs of an unknown box, as adding one fits them.
TEST_F(LadderHostTest, DeletingACalledModuleRefitsItsBoxes) {
  ws::CLadderView* view = OpenProgramActive(WriteProgram, 900, 640);
  ASSERT_NE(view, nullptr);
  dialogs_.language = core::kLangLdr;
  for (const bool byTree : {false, true}) {
    SCOPED_TRACE(byTree ? "the tree's Delete" : "Program > Delete");
    dialogs_.choice = core::ModuleChoice{1, 5, 1, "Mixer", nullptr};
    core::ModuleEntry* mixer = core::NewProgram(1, dialogs_);
    ASSERT_NE(mixer, nullptr);
    WriteMfu(*mixer, "FU32_GB=Speed\r\nFU33_GB=Time\r\n");
    app_->UpdateProjectViews(2, mixer);
    ClickRungEnd(view, 1);
    view->Editor().clipboard().SetInsertName("CMP5");
    ASSERT_TRUE(view->Run(kCmdOutputBox));
    ASSERT_EQ(CallPins(doc_, 1).back(), 2u);
    boxes_.answers = {plat::IDYES};
    if (byTree) {
      ws::ProjectTreeWidget* tree = app_->Frame()->ProjectBar()->Tree();
      ASSERT_NE(tree, nullptr);
      tree->SelectItem({ws::NodeKind::kModule, -1, mixer});
      tree->OnCommand(ws::cmd::kDelete);
    } else {
      app_->askModule = [&](const std::string&, const std::vector<core::ModuleEntry*>&, core::ModuleEntry*& out) {
        out = mixer;
        return true;
      };
      ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProgramDelete));
      app_->askModule = nullptr;
    }
    ASSERT_EQ(core::GetProject().FindModule(-1, core::kKindCmp, 5, 1), nullptr) << "deleted";
    for (size_t pins : CallPins(doc_, 1)) EXPECT_EQ(pins, 7u);
  }
}

TEST_F(LadderHostTest, ReturnCoilModuleBoxesAndRefusedTexts) {
  ws::CLadderView* view = OpenSized(900, 640);
  ASSERT_NE(view, nullptr);
  auto* doc = static_cast<ws::CLadderDoc*>(doc_);
  auto rungAt = [&](int n) { return static_cast<Rung*>(doc->Core().Working().GetAt(n)->root.get()); };
  auto clickBody = [&](int n) {
    view->grab();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(rungAt(n)->body.left + 2, rungAt(n)->body.top + 2));
  };
  // Insert > LDR Element > Return: a return coil ends the rung; its id is not the zoom box's.
  clickBody(2);
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kLdrReturn));
  const Coil* last = rungAt(2)->coils.At(rungAt(2)->coils.Size() - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->HasFlags(Coil::kReturn));

  // A module of the project with its description file: the call's box takes its parameters.
  auto entry = core::CreateModuleEntry(core::kLangLdr, core::kKindCmp, 5, 1, "Mixer");
  core::ModuleEntry* mixer = entry.get();
  core::GetProject().AddModule(std::move(entry));
  {
    std::ofstream mfu(core::GetProject().GetModuleMfuPath(*mixer));
    mfu << "[MODULE]\r\nINFO_GB=Mixer\r\nFU32_GB=Speed\r\nFU33_GB=Time\r\nFU34_GB=Start\r\nFU35_GB=Stop\r\n"
           "FO32_GB=Run\r\nFO33_GB=Fault\r\nFO34_GB=Count\r\n";
  }
  app_->UpdateProjectViews(2, mixer);
  clickBody(1);
  view->Editor().clipboard().SetInsertName("CMP5");
  ASSERT_TRUE(view->Run(kCmdOutputBox));
  const Element* further = rungAt(1)->further.back().get();
  ASSERT_TRUE(further && further->IsAssign());
  const auto* box = static_cast<const Box*>(static_cast<const Assign&>(*further).inner.get());
  ASSERT_TRUE(box && box->IsBox());
  EXPECT_EQ(box->Pins().size(), 4u);
  EXPECT_EQ(box->Outputs().Size(), 2u);
  // Its description changes: each pin stays with its parameter, and the program wants a save.
  {
    auto* typed = const_cast<Box*>(box);
    const char* texts[] = {"FW1", "V5", "FW3", "FW4"};
    for (size_t i = 0; i < 4; ++i) typed->Pins()[i] = std::make_unique<Operand>(texts[i]);
    doc->Core().SetModified(false);
    std::ofstream mfu(core::GetProject().GetModuleMfuPath(*mixer));
    mfu << "[MODULE]\r\nINFO_GB=Mixer\r\nFU32_GB=Speed\r\nFU34_GB=Start\r\nFU35_GB=Stop\r\nFU36_GB=Mode\r\n"
           "FO32_GB=Run\r\nFO33_GB=Fault\r\nFO34_GB=Count\r\n";
  }
  app_->UpdateProjectViews(2, mixer);
  box = static_cast<const Box*>(static_cast<const Assign&>(*rungAt(1)->further.back()).inner.get());
  std::vector<std::string> pins;
  for (const auto& p : box->Pins()) pins.push_back(p ? static_cast<const Operand&>(*p).Text() : "");
  EXPECT_EQ(pins, (std::vector<std::string>{"FW1", "FW3", "FW4", "???"}));
  EXPECT_TRUE(doc->IsModified());
  // Saved and closed, the description changed again, reopened: the same fit and the same mark.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_FALSE(doc->IsModified());
  app_->CloseDocument(doc_);
  {
    std::ofstream mfu(core::GetProject().GetModuleMfuPath(*mixer));
    mfu << "[MODULE]\r\nINFO_GB=Mixer\r\nFU32_GB=Speed\r\nFU33_GB=Time\r\nFU34_GB=Start\r\nFU35_GB=Stop\r\n"
           "FO32_GB=Run\r\nFO33_GB=Fault\r\nFO34_GB=Count\r\n";
  }
  doc_ = app_->OpenDocumentFile(module_->fileName);
  ASSERT_NE(doc_, nullptr);
  doc = static_cast<ws::CLadderDoc*>(doc_);
  view = dynamic_cast<ws::CLadderView*>(doc_->View());
  ASSERT_NE(view, nullptr);
  doc_->Frame()->resize(900, 640);
  Pump();
  box = static_cast<const Box*>(static_cast<const Assign&>(*rungAt(1)->further.back()).inner.get());
  pins.clear();
  for (const auto& p : box->Pins()) pins.push_back(p ? static_cast<const Operand&>(*p).Text() : "");
  EXPECT_EQ(pins, (std::vector<std::string>{"FW1", "???", "FW3", "FW4"}));
  EXPECT_TRUE(doc->IsModified());
  const std::string title = doc_->Frame()->windowTitle().toStdString();
  EXPECT_NE(title.find('*'), std::string::npos) << title;
  // The module leaves the project: every open ladder program follows.
  auto gone = core::GetProject().RemoveModule(mixer);
  app_->UpdateProjectViews(3, nullptr);
  box = static_cast<const Box*>(static_cast<const Assign&>(*rungAt(1)->further.back()).inner.get());
  EXPECT_EQ(box->Pins().size(), 7u);
  EXPECT_EQ(box->Outputs().Size(), 6u);

  // An operand with a ";" would corrupt the letter-code text: refused with the reason.
  view->grab();
  const auto& tree = static_cast<const Serial&>(*rungAt(0)->input);
  const auto& latch = static_cast<const Parallel&>(*tree.children[0]);
  const auto& start = static_cast<const Contact&>(*latch.children[0]);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(start.body.left + 2, start.body.top + 2));
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "a b;c");
  QTest::keyClick(edit, Qt::Key_Return);
  const auto& again = static_cast<const Contact&>(
      *static_cast<const Parallel&>(*static_cast<const Serial&>(*rungAt(0)->input).children[0]).children[0]);
  EXPECT_EQ(again.Operand(), "START");
  ASSERT_FALSE(boxes_.texts.empty());
  EXPECT_EQ(boxes_.texts.back(), "Invalid address: a b;c");
}

namespace {
Rung& RungOf(ws::CDocument* doc, int net) {
  return static_cast<Rung&>(*static_cast<ws::CLadderDoc*>(doc)->Core().Working().GetAt(net)->root);
}

// Every contact and coil of a network, with the rectangle its operand was drawn in.
void EachOperand(const Element* e, const std::function<void(const std::string&, const Rect&)>& f) {
  if (!e) return;
  if (e->IsContact()) {
    const auto& c = static_cast<const Contact&>(*e);
    f(c.Operand(), c.body);
  } else if (e->Kind() == kKindSerial || e->Kind() == kKindParallel) {
    for (const auto& child : static_cast<const Group&>(*e).children) EachOperand(child.get(), f);
  }
}

class LadderWindowTest : public LadderEditorTest {
 protected:
  ws::CLadderView* OpenActive(int width, int height) { return OpenProgramActive(WriteProgram, width, height); }
};

// Ctrl+T on the end of a rung inserts a timer whose instance is typed at once: the text
// reaches the box and the letter code, no placeholder is left for the compiler.
TEST_F(LadderWindowTest, TheInstanceOfATimerIsTypedAfterCtrlT) {
  ws::CLadderView* view = OpenActive(900, 640);
  ASSERT_NE(view, nullptr);
  ClickRungEnd(view, 2);
  ASSERT_EQ(view->Editor().SelectedElement(), &RungOf(doc_, 2));
  QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr) << "the instance is edited in place";
  EXPECT_TRUE(edit->isVisible());
  QTest::keyClicks(edit, "T5");
  QTest::keyClick(edit, Qt::Key_Return);
  const Rung& rung = RungOf(doc_, 2);
  ASSERT_EQ(rung.further.size(), 1u);
  const Element* e = rung.further[0].get();
  if (e->IsAssign()) e = static_cast<const Assign&>(*e).inner.get();
  ASSERT_TRUE(e && e->IsBox());
  EXPECT_EQ(static_cast<const Box&>(*e).Instance(), "T5");
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  const std::string out = OutText();
  EXPECT_NE(out.find("sT5"), std::string::npos) << out;
  EXPECT_EQ(out.find("s:???;"), std::string::npos) << out;
}

// Ctrl+W is Rung (after) in a ladder window, as the menu shows it; the window stays open.
TEST_F(LadderWindowTest, CtrlWInsertsARungAfter) {
  ws::CLadderView* view = OpenActive(900, 640);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(w.Count(), 9);
  EXPECT_EQ(w.Current(), 1);
  EXPECT_NE(doc_->Frame(), nullptr);
  EXPECT_TRUE(doc_->Frame()->isVisible());
  QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.Count(), 10) << "Rung (before)";
}

// A click on a network's number cell (1-based), the network scrolled into view first.
void ClickNumber(ws::CLadderView* view, int number) {
  auto& w = view->Window();
  w.MakeVisible(number - 1);
  view->grab();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, w.Top(number - 1) - w.ScrollY() + 5));
}

// The networks by the first coil of each: the program's own are MOTOR, HORN, LAMP0 ... LAMP5.
std::vector<std::string> CoilsOf(ws::CDocument* doc) {
  std::vector<std::string> coils;
  const NetworkList& list = static_cast<ws::CLadderDoc*>(doc)->Core().Working();
  for (int i = 0; i < list.GetSize(); ++i) {
    const auto& rung = static_cast<const Rung&>(*list.GetAt(i)->root);
    coils.push_back(rung.coils.Size() ? rung.coils.At(0)->Operand() : "");
  }
  return coils;
}

// Networks deleted by Del come back with Ctrl+Z, and the first of them is selected again,
// whichever way the range was drawn and also at the list's end; Ctrl+Y deletes them again and
// selects the same place.
TEST_F(LadderWindowTest, UndoOfADeleteSelectsTheFirstDeletedNetwork) {
  struct Case {
    int click;
    Qt::Key extend;
    int first;  // 1-based
  } cases[] = {{4, Qt::Key_Down, 4}, {5, Qt::Key_Up, 4}, {7, Qt::Key_Down, 7}};
  ws::CLadderView* view = OpenActive(900, 640);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  const std::vector<std::string> all = CoilsOf(doc_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    ClickNumber(view, c.click);
    QTest::keyClick(view, c.extend, Qt::ShiftModifier);
    ASSERT_EQ(w.First(), c.first - 1);
    ASSERT_EQ(w.Last(), c.first);
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(w.Count(), 6);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CoilsOf(doc_), all);
    EXPECT_EQ(w.Current(), c.first - 1);
    EXPECT_EQ(w.Anchor(), c.first - 1);
    EXPECT_EQ(w.StatusText(), "Rung " + std::to_string(c.first) + " of 8");
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.Count(), 6);
    EXPECT_EQ(w.Current(), std::min(c.first - 1, 5));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CoilsOf(doc_), all);
  }
}

// Ctrl+V puts the copied networks in at the anchor, the network clicked first, whichever way
// Shift and an arrow drew the range from there; one Ctrl+Z takes them all out.
TEST_F(LadderWindowTest, PasteGoesInAtTheAnchor) {
  ws::CLadderView* view = OpenActive(900, 640);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  const std::vector<std::string> all = CoilsOf(doc_);
  ClickNumber(view, 1);
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  struct Case {
    int click;
    Qt::Key extend;
    std::vector<std::string> after;
  } cases[] = {
      {3, Qt::Key_Up, {"MOTOR", "HORN", "MOTOR", "HORN", "LAMP0", "LAMP1", "LAMP2", "LAMP3", "LAMP4", "LAMP5"}},
      {1, Qt::Key_Down, {"MOTOR", "HORN", "MOTOR", "HORN", "LAMP0", "LAMP1", "LAMP2", "LAMP3", "LAMP4", "LAMP5"}},
      {8, Qt::Key_Up, {"MOTOR", "HORN", "LAMP0", "LAMP1", "LAMP2", "LAMP3", "LAMP4", "MOTOR", "HORN", "LAMP5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    ClickNumber(view, c.click);
    QTest::keyClick(view, c.extend, Qt::ShiftModifier);
    ASSERT_EQ(w.Anchor(), c.click - 1);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(CoilsOf(doc_), c.after);
    // Which copy is which: the first pasted is the copy of network 1, with its label.
    EXPECT_EQ(static_cast<ws::CLadderDoc*>(doc_)->Core().Working().GetAt(c.click - 1)->label, "MOTOR");
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CoilsOf(doc_), all);
  }
}

// Ctrl+F2 on a rung: Select Module offers Import..., as it does from the statement-list editor;
// the button runs the library import, and the dialog stays when that brings no module.
TEST_F(LadderWindowTest, SelectModuleFromTheLadderOffersImport) {
  ws::CLadderView* view = OpenActive(900, 640);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(NewStl(core::kKindCmp, 2, 1, "Mixer"), nullptr);
  view->setFocus();
  ClickRungEnd(view, 2);
  int imports = 0;
  app_->runImportDialog = [&](ws::ModuleImportModel&) {
    ++imports;
    return false;
  };
  bool shown = false, offered = false, stayed = false;
  QTimer::singleShot(0, view, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    shown = d->objectName() == "376" && d->windowTitle() == "Select Module";
    auto* import = platui::Control<QPushButton>(d, ws::kIdImportButton);
    offered = import && import->isVisible();
    if (offered) import->click();
    stayed = d->isVisible();
    d->reject();
  });
  QTest::keyClick(view, Qt::Key_F2, Qt::ControlModifier);
  app_->runImportDialog = nullptr;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(offered);
  EXPECT_EQ(imports, 1);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(RungOf(doc_, 2).further.empty()) << "cancelled: no box";
}

// Page Up and Page Down scroll by a page and leave the selection; Ctrl and the arrows scroll
// by a line.
TEST_F(LadderWindowTest, PageKeysOnlyScroll) {
  ws::CLadderView* view = OpenActive(900, 300);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  ASSERT_GT(w.MaxScroll(), view->viewport()->height());
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(w.Current(), 0);
  EXPECT_EQ(w.Anchor(), 0);
  const int page = w.ScrollY();
  EXPECT_GT(page, view->UnitForTesting());
  QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_GT(w.ScrollY(), page);
  EXPECT_LT(w.ScrollY(), page + view->viewport()->height() / 2) << "a line";
  EXPECT_EQ(w.Current(), 0);
  QTest::keyClick(view, Qt::Key_PageUp);
  QTest::keyClick(view, Qt::Key_PageUp);
  EXPECT_EQ(w.ScrollY(), 0);
  EXPECT_EQ(w.Current(), 0);
}

// Goto (Ctrl+G) selects the typed network and shows it whole, also far down the list and
// back up again; the scroll bar follows.
TEST_F(LadderWindowTest, GotoShowsTheWholeNetwork) {
  ws::CLadderView* view = OpenActive(900, 300);
  ASSERT_NE(view, nullptr);
  auto& w = view->Window();
  ASSERT_GT(w.MaxScroll(), view->viewport()->height());
  for (int n : {7, 2, 8, 1}) {
    QTimer::singleShot(0, view, [n] {
      auto* d = dynamic_cast<panelui::CGotoDlg*>(QApplication::activeModalWidget());
      if (!d) return;
      d->edit->setText(QString::number(n));
      d->accept();
    });
    ASSERT_TRUE(app_->Router().Execute(32868u));
    Pump();
    const int i = n - 1;
    EXPECT_EQ(w.Current(), i) << n;
    EXPECT_GE(w.Top(i), w.ScrollY()) << n << ": its top in view";
    EXPECT_LE(w.Top(i + 1), w.ScrollY() + view->viewport()->height()) << n << ": its bottom in view";
    EXPECT_EQ(view->verticalScrollBar()->value(), view->VerticalScrollerForTesting().BarPos()) << n;
  }
}

// The window draws in a font scaled to the zoom: at 30 % and at 200 % every operand's text
// fits the rectangle the layout gives it, so that nothing runs into its neighbours.
TEST_F(LadderWindowTest, TheTextFollowsTheZoom) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  const int normal = view->ZoomFontForTesting().pixelSize();
  EXPECT_EQ(normal, 13);
  for (int zoom : {30, 200}) {
    view->SetZoom(zoom);
    EXPECT_EQ(view->Zoom(), zoom) << "as chosen";
    const QImage shot = view->grab().toImage();
    // Font and unit on whole pixels.
    const int snapped = LDRoundZoom(LibraryMetrics().baseUnit, zoom, zoom);
    EXPECT_NEAR(snapped, zoom, 3);
    EXPECT_EQ(view->ZoomFontForTesting().pixelSize(), static_cast<int>(snapped / 100.0 * 13)) << zoom;
    EXPECT_EQ(view->UnitForTesting(), LDSetScale(LibraryMetrics().baseUnit, snapped)) << zoom;
    const QFontMetrics fm(view->ZoomFontForTesting());
    int checked = 0;
    // The networks this paint drew.
    const auto& w = view->Window();
    for (int net = 0; net < 3 && w.Top(net + 1) - w.ScrollY() <= view->viewport()->height(); ++net) {
      const Rung& rung = RungOf(doc_, net);
      EachOperand(rung.input.get(), [&](const std::string& op, const Rect& r) {
        ++checked;
        EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(op)), r.right - r.left)
            << op << " at " << zoom << " %";
      });
      for (size_t i = 0; i < rung.coils.Size(); ++i) {
        const Coil& c = *rung.coils.At(i);
        EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(c.Operand())), c.rect.right - c.rect.left)
            << c.Operand() << " at " << zoom << " %";
      }
    }
    EXPECT_GE(checked, 3);
    ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath(zoom == 30 ? "ladder-zoom-30.png" : "ladder-zoom-200.png"))));
  }
  // The in-place editor takes the zoom font too.
  const Contact& start = static_cast<const Contact&>(
      *static_cast<const Parallel&>(*static_cast<const Serial&>(*RungOf(doc_, 0).input).children[0]).children[0]);
  view->grab();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((start.body.left + start.body.right) / 2, (start.body.top + start.body.bottom) / 2));
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_EQ(view->InPlaceEditorForTesting()->font().pixelSize(), view->ZoomFontForTesting().pixelSize());
  EXPECT_GT(view->InPlaceEditorForTesting()->font().pixelSize(), 13);
}

// The in-place editor keeps to its field: SENSOR's editor leaves MOTOR, the next contact, in
// view. An empty rung is selected by a click anywhere along its wire.
TEST_F(LadderWindowTest, TheEditorKeepsToItsFieldAndAnEmptyRungIsItsWire) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  const Rung& rung = RungOf(doc_, 2);
  const auto& serial = static_cast<const Serial&>(*rung.input);
  const auto& sensor = static_cast<const Contact&>(*serial.children[0]);
  const auto& motor = static_cast<const Contact&>(*serial.children[1]);
  view->grab();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((sensor.body.left + sensor.body.right) / 2, (sensor.body.top + sensor.body.bottom) / 2));
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_LT(view->InPlaceEditorForTesting()->geometry().right(), motor.body.left) << "MOTOR is not covered";
  view->EndEdit(false);

  // Rung (after) gives an empty rung: a click near its left rail selects it.
  ClickRungEnd(view, 2);
  ASSERT_TRUE(app_->Router().Execute(46631));
  view->grab();
  auto& w = view->Window();
  const Rung& empty = RungOf(doc_, 3);
  ASSERT_FALSE(empty.input);
  const int y = (empty.body.top + empty.body.bottom) / 2;
  const int left = empty.body.left / 4 + 3 * view->UnitForTesting();  // well left of the coil bus
  ASSERT_LT(left, empty.body.left);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(left, y));
  EXPECT_EQ(view->Editor().SelectedElement(), &empty);
  EXPECT_EQ(w.Current(), 3);
  // The rung takes a contact from there.
  ASSERT_TRUE(app_->Router().Query(46560).enabled);
}

// A series too long for the line wraps to a second row: the first row's wire turns down
// before the right edge of the series, so that it does not run on into the output as a
// parallel branch would; the rows' contacts stand one below the other.
TEST_F(LadderWindowTest, AWrappedSeriesTurnsDownBeforeItsOutput) {
  ws::CLadderView* view = OpenProgramActive(
      [](const std::string& path) {
        NetworkList list;
        auto rung = std::make_unique<Rung>();
        auto serial = std::make_unique<Serial>();
        for (int i = 0; i < 12; ++i)
          serial->children.push_back(Contact_(("I" + std::to_string(1 + i / 8) + "." + std::to_string(i % 8)).c_str()));
        rung->input = std::move(serial);
        rung->coils.Add("O1.0");
        auto net = std::make_unique<Network>(std::move(rung), "Every door closed");
        list.Add(net);
        std::string error;
        ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
      },
      900, 500);
  ASSERT_NE(view, nullptr);
  const QImage shot = view->viewport()->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath("ladder-series-wrapped.png"))));
  const Rung& rung = RungOf(doc_, 0);
  const auto& serial = static_cast<const Serial&>(*rung.input);
  const auto& first = static_cast<const Contact&>(*serial.children[0]);
  const Contact* lastOfRow = &first;
  const Contact* nextRow = nullptr;
  for (const auto& child : serial.children) {
    const auto& c = static_cast<const Contact&>(*child);
    if (c.body.top == first.body.top) lastOfRow = &c;
    else if (!nextRow) nextRow = &c;
  }
  ASSERT_NE(nextRow, nullptr) << "the series wraps";
  EXPECT_EQ(nextRow->body.left, first.body.left);
  EXPECT_GT(nextRow->body.top, first.body.bottom);
  // Along the first row's connection level, from its last contact to the rung's end before the
  // coils, the wire has a gap: where the row turns down and the output begins.
  const int u = view->UnitForTesting();
  const int row = first.body.bottom - u / 4 + u;
  auto wired = [&](int x) {
    for (int y = row - 1; y <= row + 1; ++y)
      if (shot.pixelColor(x, y) != QColor(Qt::white)) return true;
    return false;
  };
  ASSERT_LT(lastOfRow->body.right, rung.body.left);
  int gaps = 0;
  for (int x = lastOfRow->body.right; x < rung.body.left; ++x) gaps += !wired(x);
  EXPECT_GT(gaps, 0) << "the first row runs straight into the output";
  EXPECT_LT(gaps, u) << "and joins it half a unit on";
}

// The network comment's editor lies over the comment's rows: the rung below, the contacts'
// comments first, stays in view while it is typed.
TEST_F(LadderWindowTest, TheCommentEditorKeepsToTheCommentRows) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  const Contact& start = static_cast<const Contact&>(
      *static_cast<const Parallel&>(*static_cast<const Serial&>(*RungOf(doc_, 0).input).children[0]).children[0]);
  view->grab();
  ASSERT_GT(start.commentRect.bottom, start.commentRect.top) << "contacts show their comments";
  auto& w = view->Window();
  const int u = view->UnitForTesting();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(LibraryMetrics().numberColumn + 3 * u, w.Top(0) + u + u / 2));
  QPlainTextEdit* comment = view->CommentEditorForTesting();
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->toPlainText().toStdString(), "Motor on until stopped");
  EXPECT_LE(comment->geometry().bottom(), start.commentRect.top) << "the contact's comment is not covered";
  // Its line shows whole in the row.
  EXPECT_GE(comment->viewport()->height(), comment->fontMetrics().height());
  view->EndEdit(false);
}

// The ladder file's texts are ANSI: a comment typed with an umlaut goes into the network as one
// byte a character and comes back into the editor as typed.
TEST_F(LadderWindowTest, CommentWithAnUmlautIsKeptInTheAnsiCodePage) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  view->grab();
  auto& w = view->Window();
  const int u = view->UnitForTesting();
  const QPoint commentRow(LibraryMetrics().numberColumn + 3 * u, w.Top(0) + u + u / 2);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, commentRow);
  QPlainTextEdit* comment = view->CommentEditorForTesting();
  ASSERT_NE(comment, nullptr);
  comment->selectAll();
  for (QChar c : QString::fromUtf8("F\u00f6rderband \u20ac")) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(comment, &press);
  }
  QTest::keyClick(comment, Qt::Key_Escape);
  EXPECT_EQ(static_cast<ws::CLadderDoc*>(doc_)->Core().Working().GetAt(0)->comment, "F\xf6rderband \x80");
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, commentRow);
  ASSERT_NE(view->CommentEditorForTesting(), nullptr);
  EXPECT_EQ(view->CommentEditorForTesting()->toPlainText(), QString::fromUtf8("F\u00f6rderband \u20ac"));
  view->EndEdit(false);
}

// Shift and a click, or Shift and an arrow, select the elements from the anchor to there as a
// range of their common group; the commands take the range, and the picture shows its frame.
TEST_F(LadderWindowTest, ShiftSelectsARangeOfElements) {
  ws::CLadderView* view = OpenActive(1000, 900);
  ASSERT_NE(view, nullptr);
  auto symbolCentre = [&](const Contact& c) { return SymbolCentre(view, c); };
  view->grab();
  // Network 1: (START or MOTOR) and not STOP. START, then Shift on STOP: the whole series.
  const auto& serial = static_cast<const Serial&>(*RungOf(doc_, 0).input);
  const auto& start = static_cast<const Contact&>(*static_cast<const Parallel&>(*serial.children[0]).children[0]);
  const auto& stop = static_cast<const Contact&>(*serial.children[1]);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, symbolCentre(start));
  ASSERT_EQ(view->Editor().SelectedElement(), &start);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, symbolCentre(stop));
  EXPECT_EQ(view->Editor().SelectedElement(), &serial);
  EXPECT_EQ(view->Editor().SelectedHit().part, 0 + 128 * 1);
  EXPECT_EQ(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_EQ(view->Window().Current(), 0) << "the network stays";
  const QImage shot = view->viewport()->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath("ladder-range.png"))));

  // Network 3: SENSOR, then Shift+Right: SENSOR and MOTOR; Delete takes both.
  const Rung& third = RungOf(doc_, 2);
  const auto& pair = static_cast<const Serial&>(*third.input);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    symbolCentre(static_cast<const Contact&>(*pair.children[0])));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_EQ(view->Editor().SelectedElement(), &pair);
  EXPECT_EQ(view->Editor().SelectedHit().part, 0 + 128 * 1);
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kDelete).enabled);
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kDelete));
  const Rung& cut = RungOf(doc_, 2);
  bool contactLeft = false;
  EachOperand(cut.input.get(), [&](const std::string&, const Rect&) { contactLeft = true; });
  EXPECT_FALSE(contactLeft) << "both contacts went";
  ASSERT_EQ(cut.coils.Size(), 1u);
  EXPECT_EQ(cut.coils.At(0)->Operand(), "LAMP0") << "the coil stays";
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kUndo));
  EXPECT_NE(static_cast<const Rung&>(*static_cast<ws::CLadderDoc*>(doc_)->Core().Working().GetAt(2)->root).input,
            nullptr);
}

// A plain click makes a range of one child of the element's group. Shift and the arrows grow
// and shrink the range from its current cell; Shift on an element no group shares with the
// anchor selects it alone and keeps the anchor. A range of one box takes the range's insert.
TEST_F(LadderWindowTest, APlainClickIsARangeOfOneChild) {
  ws::CLadderView* view = OpenActive(1000, 900);
  ASSERT_NE(view, nullptr);
  auto symbolCentre = [&](const Contact& c) { return SymbolCentre(view, c); };
  view->grab();
  const Rung& third = RungOf(doc_, 2);
  const auto& pair = static_cast<const Serial&>(*third.input);
  const auto& sensor = static_cast<const Contact&>(*pair.children[0]);
  const auto& motor = static_cast<const Contact&>(*pair.children[1]);
  const auto& editor = view->Editor();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, symbolCentre(sensor));
  ASSERT_EQ(editor.SelectedElement(), &sensor);
  EXPECT_EQ(editor.SelectedRangeForTesting().element, &pair);
  EXPECT_EQ(editor.SelectedRangeForTesting().part, RangePart(0, 0));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_EQ(editor.SelectedElement(), &pair);
  EXPECT_EQ(editor.SelectedHit().part, RangePart(0, 1));
  QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(editor.SelectedElement(), &sensor) << "back to the anchor alone";
  EXPECT_EQ(editor.SelectedRangeForTesting().part, RangePart(0, 0));

  // The coil shares no group with SENSOR: Shift selects it alone; the anchor stays SENSOR.
  view->grab();
  const Rect coil = SymbolRect(third.coils.At(0)->rect, view->UnitForTesting(), false);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    QPoint((coil.left + coil.right) / 2, (coil.top + coil.bottom) / 2));
  ASSERT_EQ(editor.SelectedElement(), &third);
  EXPECT_EQ(editor.SelectedHit().part, 1);
  if (view->InPlaceEditorForTesting()) view->EndEdit(false);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, symbolCentre(motor));
  EXPECT_EQ(editor.SelectedElement(), &pair);
  EXPECT_EQ(editor.SelectedHit().part, RangePart(0, 1));

  // Network 2: a click on the timer's frame, then Contact: the range puts a contact before
  // the timer, whose operand is typed at once.
  const Rung& second = RungOf(doc_, 1);
  const auto& timer = static_cast<const Box&>(*static_cast<const Serial&>(*second.input).children[1]);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((timer.body.left + timer.body.right) / 2, timer.body.bottom - 2));
  ASSERT_EQ(editor.SelectedElement(), &timer);
  ASSERT_EQ(editor.SelectedRangeForTesting().part, RangePart(1, 1));
  app_->Frame()->Actions().Update();
  ASSERT_TRUE(app_->Router().Query(46560).enabled);
  ASSERT_TRUE(app_->Router().Execute(46560));
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "READY");
  QTest::keyClick(edit, Qt::Key_Return);
  const auto& now = static_cast<const Serial&>(*RungOf(doc_, 1).input);
  ASSERT_EQ(now.children.size(), 3u);
  ASSERT_TRUE(now.children[1]->IsContact());
  EXPECT_EQ(static_cast<const Contact&>(*now.children[1]).Operand(), "READY");
  EXPECT_TRUE(now.children[2]->IsBox());
}

// The in-place editor shows its text in the colours of its tokens: a literal in magenta, a
// plain symbol in black.
TEST_F(LadderWindowTest, TheInPlaceEditorColoursItsText) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  const auto& stop = static_cast<const Contact&>(*static_cast<const Serial&>(*RungOf(doc_, 0).input).children[1]);
  view->grab();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((stop.body.left + stop.body.right) / 2, (stop.body.top + stop.body.bottom) / 2));
  QLineEdit* edit = view->InPlaceEditorForTesting();
  ASSERT_NE(edit, nullptr);
  auto magenta = [&] {
    const QImage shot = edit->grab().toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        n += c.red() > 0x90 && c.blue() > 0x90 && c.green() < 0x60;
      }
    return n;
  };
  EXPECT_EQ(magenta(), 0) << "STOP is a symbol";
  EXPECT_EQ(edit->selectedText().toStdString(), "STOP") << "all of it selected, to be typed over";
  edit->setText("TRUE");
  edit->deselect();
  EXPECT_GT(magenta(), 5) << "TRUE is a literal";
  edit->setText("GO");
  EXPECT_EQ(magenta(), 0);
}

// Contacts show their comments above their operands by default; the options give the rows and
// the number cells' colour, and the exit writes the section back.
TEST_F(LadderWindowTest, ContactCommentsAndTheLadderOptions) {
  ws::CLadderView* view = OpenActive(1000, 640);
  ASSERT_NE(view, nullptr);
  Rung& rung = RungOf(doc_, 0);
  auto& start = static_cast<Contact&>(
      *static_cast<Parallel&>(*static_cast<Serial&>(*rung.input).children[0]).children[0]);
  start.SetComment("Start button");
  rung.coils.At(0)->SetComment("Main drive");
  view->Reload();
  const QImage shot = view->viewport()->grab().toImage();
  const int u = view->UnitForTesting();
  // The comment's rows (3) above the operand's row (1).
  EXPECT_EQ(start.commentRect.bottom - start.commentRect.top, 3 * u);
  EXPECT_EQ(start.body.bottom - start.body.top, u);
  EXPECT_GT(start.body.top, start.commentRect.top);
  auto green = [&](const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += shot.pixelColor(x, y).green() > 0x60 && shot.pixelColor(x, y).red() < 0x60;
    return n;
  };
  EXPECT_GT(green(start.commentRect), 10) << "the comment's text";
  EXPECT_GT(green(rung.coils.At(0)->commentRect), 10) << "the coil's";
  ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath("ladder-contact-comments.png"))));
  // A click on the comment edits it.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint((start.commentRect.left + start.commentRect.right) / 2, start.commentRect.top + 3));
  ASSERT_NE(view->InPlaceEditorForTesting(), nullptr);
  EXPECT_EQ(view->InPlaceEditorForTesting()->text().toStdString(), "Start button");
  view->EndEdit(false);

  // The exit writes the section.
  const std::string file = module_->fileName;
  Stop();
  EXPECT_TRUE(ConfigParserReads(ini_, "KOP", "ContactsWithComments", "Yes"));
  EXPECT_TRUE(ConfigParserReads(ini_, "KOP", "LDCommentSize", "3"));
  EXPECT_TRUE(ConfigParserReads(ini_, "KOP", "ColorMonitor", std::to_string(0xFF0000)));

  // Without comments, two rows of comment, number cells in green: the next start takes them.
  plat::WriteProfileString(ini_, "KOP", "ContactsWithComments", "No");
  plat::WriteProfileString(ini_, "KOP", "ColorNumbers", std::to_string(0x00FF00));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  doc_ = app_->OpenDocumentFile(file);
  ASSERT_NE(doc_, nullptr);
  view = dynamic_cast<ws::CLadderView*>(doc_->View());
  doc_->Frame()->resize(1000, 640);
  Pump();
  view->Reload();
  const QImage plain = view->viewport()->grab().toImage();
  const Rung& again = RungOf(doc_, 1);
  const auto& motor = static_cast<const Contact&>(*static_cast<const Serial&>(*again.input).children[0]);
  EXPECT_EQ(motor.commentRect.bottom - motor.commentRect.top, 0);
  EXPECT_EQ(plain.pixelColor(10, view->Window().Top(1) + view->Window().Height(1) / 2), QColor(0, 0xFF, 0));
}

}  // namespace
}  // namespace wstest
