// The ladder view online against the simulated controller: a ladder program made and running
// there, Online > Online from the menu, the coil's state following an input set in the
// controller, the online commands by their ids, and a picture of the window.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <functional>

#include "fixture.h"
#include "wsframe/ids.h"
#include "ladder/document.h"
#include "ladder/metrics.h"
#include "ladder/options.h"
#include "ladderui/ladder_editor.h"
#include "ladderui/ladder_frame.h"
#include <QToolBar>
#include "ladderui/ladder_online.h"
#include "editors/operand.h"
#include "onlinedisplay/modify.h"
#include "platui/ansi.h"
#include "make/make.h"
#include "online_sim.h"
#include "sim/controller.h"

namespace wstest {
namespace {

using namespace ladder;

std::string Display(const std::string& internal) {
  std::string d;
  EXPECT_TRUE(DefaultHost().InternalToDisplay(internal, d)) << internal;
  return d;
}

class LadderOnlineViewTest : public WorkspaceTest {
 protected:
  // A QXW without a project that serves CI on its port 0.
  static sim::Options ControllerOptions() {
    sim::Options o;
    o.tftpFromNewPort = true;
    o.identity.platform = "QXW";
    o.extensions["download.ports"] = "01";
    return o;
  }
  // Project Demo with one ladder program that write() fills, made, downloaded to the
  // controller and started there.
  void RunInController(onlinetest::Sim& s, const std::function<void(const std::string&)>& write,
                       core::ModuleEntry** made) {
    // The link of the settings goes to the simulated controller; the runtime for the make.
    plat::WriteProfileString(ini_, "PREFERENCES", core::pref::kCiMethod, "1");
    plat::WriteProfileString(ini_, "PREFERENCES", core::pref::kIpCiAddress, s.controller->GetOptions().udpAddress);
    plat::WriteProfileString(ini_, "PREFERENCES", core::pref::kOnlineRefreshInterval, "40");
    onlinetest::Write(std::filesystem::path(prog_) / "ErrorLnk.txt",
                      onlinetest::Read(std::filesystem::path(ZVK_PROGRAM_DIR) / "ErrorLnk.txt"));
    onlinetest::Write(std::filesystem::path(prog_) / "RUNTIME.QXW/ZVKPCR22.EXE", "kernel");
    onlinetest::Write(std::filesystem::path(prog_) / "RUNTIME.QXW/QXW.IOD",
                      onlinetest::Read(std::filesystem::path(ZVK_SAMPLES_DIR) / "../make/tests/fixtures/QXW.IOD"));
    // The access library is loaded from the program folder.
    std::filesystem::copy_file(std::filesystem::path(ZVK_PROGRAM_DIR) / "Kobalink.so",
                               std::filesystem::path(prog_) / "Kobalink.so");
    MakeProject("Demo", "Line 2", "QXW");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Demo"));
    dialogs_.language = core::kLangLdr;
    dialogs_.choice = core::ModuleChoice{0, 0, 1, "Output", nullptr};
    core::ModuleEntry* module = core::NewProgram(0, dialogs_);
    ASSERT_NE(module, nullptr);
    module->selected = 1;
    core::GetProject().SaveModules();
    write(core::GetProject().GetModuleSourcePath(*module));
    ASSERT_EQ(make::MakeProject(0, 0, 0, 0), 1);
    make::WaitForMake();
    ASSERT_EQ(make::GetMakeErrorCount(), 0) << onlinetest::Read(std::filesystem::path(core::GetProject().GetModuleSourcePath(*module)).replace_extension(".LOG"))
                                            << onlinetest::Read(std::filesystem::path(core::GetProject().GetModuleSourcePath(*module)).replace_extension(".OUT"));
    const std::string folder = core::GetProject().GetFolder();
    onlinetest::Write(s.drives / "B/PROJECT.RUN", onlinetest::Read(std::filesystem::path(folder) / "Project.RUN"));
    ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "LPB:\\PROJECT.RUN").text, " ");
    ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "R").text, " ");
    s.controller->WithModel([](sim::Model& m) { m.identity.project = "Demo"; });
    *made = module;
  }

  // Program 0: A2.0 = E2.0 and not E2.1, written before the window opens it.
  void WriteProgram(const std::string& path) {
    NetworkList list;
    auto rung = std::make_unique<Rung>();
    auto series = std::make_unique<Serial>();
    series->children.push_back(std::make_unique<Contact>(Display("E2.0")));
    auto negated = std::make_unique<Contact>(Display("E2.1"));
    negated->SetNegated(true);
    series->children.push_back(std::move(negated));
    rung->input = std::move(series);
    rung->coils.Add(Display("A2.0"));
    auto net = std::make_unique<Network>(std::move(rung), "Output while the input is on");
    ASSERT_TRUE(list.Add(net));
    std::string error;
    ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
  }
};

TEST_F(LadderOnlineViewTest, CoilFollowsTheControllerInTheWindow) {
  onlinetest::Sim s(213, ControllerOptions());
  ASSERT_TRUE(s.started) << s.error;
  core::ModuleEntry* module = nullptr;
  ASSERT_NO_FATAL_FAILURE(RunInController(s, [&](const std::string& path) { WriteProgram(path); }, &module));

  ws::CDocument* doc = app_->OpenDocumentFile(module->fileName);
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<ws::CLadderView*>(doc->View());
  ASSERT_NE(view, nullptr);
  doc->Frame()->resize(700, 300);
  Pump();
  auto& r = app_->Router();
  ASSERT_TRUE(r.Query(ws::cmd::kOnline).enabled);
  // An unsaved change: Cancel on the save question keeps editing; No shows the stored program.
  auto* ladderDoc = static_cast<ws::CLadderDoc*>(doc);
  static_cast<Rung&>(*ladderDoc->Core().Working().GetAt(0)->root).coils.Add(Display("A2.7"));
  ladderDoc->Core().SetModified(true);
  boxes_.answers = {plat::IDCANCEL};
  ASSERT_TRUE(r.Execute(ws::cmd::kOnline));
  EXPECT_FALSE(view->Online().IsOnline());
  boxes_.answers = {plat::IDNO};
  ASSERT_TRUE(r.Execute(ws::cmd::kOnline));
  ASSERT_TRUE(view->Online().IsOnline()) << (boxes_.texts.empty() ? "" : boxes_.texts.back());
  EXPECT_TRUE(r.Query(ws::cmd::kOnline).checked);
  EXPECT_FALSE(r.Query(ws::cmd::kDelete).enabled) << "no edits online";

  auto& rung = static_cast<Rung&>(*ladderDoc->Core().Working().GetAt(0)->root);
  EXPECT_EQ(rung.coils.Size(), 1u) << "the program as stored";
  const WatchItem* coil = rung.coils.At(0)->monitor;
  ASSERT_NE(coil, nullptr);
  auto paintUntil = [&](const std::string& text) {
    return PumpUntil([&] {
      view->viewport()->repaint();  // the paint tells the online side the items in view
      return coil->GetValueText() == text;
    });
  };
  ASSERT_TRUE(paintUntil("OFF")) << coil->GetValueText();
  EXPECT_EQ(view->Online().StateText(), "Active");
  EXPECT_TRUE(r.Query(34010).checked) << "RUN Program while active";
  EXPECT_TRUE(r.Query(34011).enabled);
  EXPECT_FALSE(r.Query(32867).enabled) << "Toggle wants a selected item";

  ASSERT_EQ(s.controller->Execute(sim::Transport::Udp, "ME2.0=1").text, " ");
  ASSERT_TRUE(paintUntil("ON")) << coil->GetValueText();

  // A click on the first contact selects its item: Toggle sets the input off again.
  const auto& first = static_cast<const Contact&>(*static_cast<const Group&>(*rung.input).children[0]);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(first.body.left + 2, first.body.top + 2));
  ASSERT_TRUE(r.Query(32867).enabled);
  QMenu* menu = view->Online().ContextMenu();
  QAction* toggle = menu->findChild<QAction*>("32867");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isEnabled());

  // The first network has no label: online its field stays empty, no placeholder to type over.
  ASSERT_TRUE(ladderDoc->Core().Working().GetAt(0)->label.empty());
  const int u = view->UnitForTesting();
  const int labelLeft = LibraryMetrics().numberColumn + u + 1;
  auto labelInk = [&] {
    const QImage field = view->viewport()->grab().toImage();
    const int top = view->Window().Top(0) - view->Window().ScrollY();
    int dark = 0;
    for (int y = std::max(top, 0); y < top + u; ++y)
      for (int x = labelLeft; x < labelLeft + 8 * u && x < field.width(); ++x) dark += qGray(field.pixel(x, y)) < 128;
    return dark;
  };
  EXPECT_EQ(labelInk(), 0);

  QImage shot = view->grab().toImage();
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  ASSERT_TRUE(shot.save(QString::fromStdString(std::string(ZVK_ARTIFACT_DIR) + "/ladder-online.png")));

  // The frame's info line shows the program's state; the title carries the online mark with
  // the link's connection text.
  auto* frame = dynamic_cast<ws::CLDREditorFrame*>(doc->Frame());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return frame->FieldText(ws::CLDREditorFrame::kFieldState) == "Active"; }));
  EXPECT_TRUE(frame->InfoLineForTesting()->isVisibleTo(frame));
  EXPECT_FALSE(frame->FieldShownForTesting(ws::CLDREditorFrame::kFieldError)) << "no controller error";
  const std::string title = frame->windowTitle().toStdString();
  EXPECT_NE(title.find(" - [ONLINE TCPIP " + s.controller->GetOptions().udpAddress + "]"), std::string::npos) << title;
  // The bar's buttons are the main window's commands: STOP while the program runs.
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(app_->Frame()->Actions().Action(34011, "STOP Program")->isEnabled());
  ASSERT_TRUE(frame->grab().toImage().save(
      QString::fromStdString(std::string(ZVK_ARTIFACT_DIR) + "/ladder-editor-online-line.png")));

  ASSERT_TRUE(r.Execute(32867));
  ASSERT_TRUE(paintUntil("OFF")) << coil->GetValueText();
  EXPECT_EQ(s.controller->Execute(sim::Transport::Udp, "DE2.0").text, "=0");
  // A double click on a bit toggles it.
  const auto& second = static_cast<const Contact&>(*static_cast<const Group&>(*rung.input).children[1]);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(second.body.left + 2, second.body.top + 2));
  ASSERT_TRUE(PumpUntil([&] { return s.controller->Execute(sim::Transport::Udp, "DE2.1").text == "=1"; }));

  // The main tool bar's zoom box takes a typed value online too.
  QComboBox* zoom = app_->Frame()->ZoomBox();
  ASSERT_NE(zoom, nullptr);
  ASSERT_TRUE(zoom->isEnabled());
  ASSERT_NE(zoom->lineEdit(), nullptr);
  zoom->lineEdit()->selectAll();
  QTest::keyClicks(zoom->lineEdit(), "50");
  QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
  EXPECT_NEAR(view->Zoom(), 50, 3);
  EXPECT_TRUE(view->Online().IsOnline());
  ASSERT_TRUE(paintUntil("OFF")) << "monitoring goes on at the new zoom";
  zoom->lineEdit()->selectAll();
  QTest::keyClicks(zoom->lineEdit(), "100");
  QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(view->Zoom(), 100);

  // Back to editing: no items, the editing commands again.
  ASSERT_TRUE(r.Execute(ws::cmd::kEditor));
  EXPECT_FALSE(view->Online().IsOnline());
  EXPECT_EQ(rung.coils.At(0)->monitor, nullptr);
  EXPECT_TRUE(r.Query(ws::cmd::kEditor).checked);
  EXPECT_FALSE(frame->InfoLineForTesting()->isVisibleTo(frame)) << "the info line only online";
  EXPECT_GT(labelInk(), 0) << "editing, the empty label shows the placeholder";
  EXPECT_EQ(frame->windowTitle().toStdString().find("[ONLINE"), std::string::npos);
}

// Dialogs that answer the operand dialog with a set value and remember what they were shown.
struct WordDialogs : onlinedisplay::ModifyDialogs {
  std::string shownFor, oldValue;
  bool Bit(onlinedisplay::BitDialog&) override { return false; }
  bool Operand(onlinedisplay::OperandDialog& d) override {
    shownFor = d.operand;
    oldValue = d.oldValue;
    d.newValue = "300";
    return true;
  }
  bool Program(onlinedisplay::ProgramDialog&) override { return false; }
  bool String(onlinedisplay::StringDialog&) override { return false; }
  bool Timer(onlinedisplay::TimerDialog&) override { return false; }
  bool TimerWord(onlinedisplay::TimerWordDialog&) override { return false; }
};

// In the English interface: FW10 >= V100 drives O2.3. With FW10 = 200 in the controller the
// coil is on and the wire out of the compare box in the flow colour; the box's FW10 pin is
// selected by a click, has Modify... but no Toggle, and a double click modifies it.
TEST_F(LadderOnlineViewTest, ACompareBoxPassesPowerAndItsWordPinModifies) {
  editors::SetDisplayNotation(editors::kEnglish);
  onlinetest::Sim s(214, ControllerOptions());
  ASSERT_TRUE(s.started) << s.error;
  auto program = [](const std::string& path) {
    NetworkList list;
    auto rung = std::make_unique<Rung>();
    auto box = std::make_unique<Box>(">=", true);
    box->Pins().push_back(nullptr);
    box->Pins().push_back(std::make_unique<Operand>(Display("MW10")));
    box->Pins().push_back(std::make_unique<Operand>(Display("@100")));
    rung->input = std::move(box);
    rung->coils.Add(Display("A2.3"));
    auto net = std::make_unique<Network>(std::move(rung), "Level reached");
    list.Add(net);
    std::string error;
    ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
  };
  core::ModuleEntry* module = nullptr;
  ASSERT_NO_FATAL_FAILURE(RunInController(s, program, &module));
  auto cmd = [&](const std::string& c) { return s.controller->Execute(sim::Transport::Udp, c).text; };
  ASSERT_EQ(cmd("MMW10=200"), " ");

  ws::CDocument* doc = app_->OpenDocumentFile(module->fileName);
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<ws::CLadderView*>(doc->View());
  ASSERT_NE(view, nullptr);
  doc->Frame()->resize(700, 260);
  Pump();
  auto& r = app_->Router();
  ASSERT_TRUE(r.Execute(ws::cmd::kOnline));
  ASSERT_TRUE(view->Online().IsOnline()) << (boxes_.texts.empty() ? "" : boxes_.texts.back());
  auto* ladderDoc = static_cast<ws::CLadderDoc*>(doc);
  auto& rung = static_cast<Rung&>(*ladderDoc->Core().Working().GetAt(0)->root);
  const auto& box = static_cast<const Box&>(*rung.input);
  ASSERT_EQ(static_cast<const Operand&>(*box.Pins()[2]).Text(), "V100");
  const WatchItem* coil = rung.coils.At(0)->monitor;
  ASSERT_NE(coil, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    view->viewport()->repaint();
    return coil->GetValueText() == "ON" && box.monitors[1] && box.monitors[1]->GetValueText() == "200";
  })) << coil->GetValueText();
  view->viewport()->repaint();

  // The wire from the box to the coils, on the connection row, in the flow colour.
  const QColor flow = QColor(Library().colorMonitor & 0xFF, (Library().colorMonitor >> 8) & 0xFF,
                             (Library().colorMonitor >> 16) & 0xFF);
  const QImage shot = view->viewport()->grab().toImage();
  const int u = view->UnitForTesting();
  const int wireY = rung.body.bottom - u / 2 - view->Window().ScrollY();
  int onWire = 0, along = 0;
  for (int x = box.body.right + 2; x < rung.body.right - 2 && x < shot.width(); ++x, ++along)
    for (int y = wireY - 1; y <= wireY + 1; ++y)
      if (shot.pixelColor(x, y) == flow) {
        ++onWire;
        break;
      }
  EXPECT_GT(along, 2 * u);
  EXPECT_EQ(onWire, along) << "the wire out of the compare box carries the power";
  ASSERT_TRUE(view->grab().toImage().save(
      QString::fromStdString(std::string(ZVK_ARTIFACT_DIR) + "/ladder-online-compare-en.png")));

  // The word pin: selected by a click, Modify... without Toggle; a double click modifies it.
  const auto& pin = static_cast<const Operand&>(*box.Pins()[1]);
  const QPoint at((pin.rect.left + pin.rect.right) / 2, (pin.rect.top + pin.rect.bottom) / 2 - view->Window().ScrollY());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  app_->Frame()->Actions().Update();
  EXPECT_TRUE(r.Query(32866).enabled) << "Modify...";
  EXPECT_FALSE(r.Query(32867).enabled) << "no Toggle for a word";
  WordDialogs dialogs;
  view->Online().SetDialogs(&dialogs);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(dialogs.shownFor, "FW10");
  EXPECT_EQ(dialogs.oldValue, "200");
  ASSERT_TRUE(PumpUntil([&] { return cmd("DMW10") == "=300"; })) << cmd("DMW10");
  view->Online().SetDialogs(nullptr);
  ASSERT_TRUE(r.Execute(ws::cmd::kEditor));
}

// A CMP online whose state the controller does not give: the program-state field shows
// "<access error>" whole, and every other state text would fit it as well.
TEST_F(LadderOnlineViewTest, TheStateFieldShowsTheAccessErrorWhole) {
  onlinetest::Sim s(215, ControllerOptions());
  ASSERT_TRUE(s.started) << s.error;
  core::ModuleEntry* program = nullptr;
  ASSERT_NO_FATAL_FAILURE(RunInController(s, [&](const std::string& path) { WriteProgram(path); }, &program));
  dialogs_.choice = core::ModuleChoice{1, 5, 1, "Mixer", nullptr};
  core::ModuleEntry* cmp = core::NewProgram(1, dialogs_);
  ASSERT_NE(cmp, nullptr);
  WriteProgram(core::GetProject().GetModuleSourcePath(*cmp));
  ws::CDocument* doc = app_->OpenDocumentFile(cmp->fileName);
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<ws::CLadderView*>(doc->View());
  ASSERT_NE(view, nullptr);
  doc->Frame()->resize(900, 300);
  Pump();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kOnline));
  ASSERT_TRUE(view->Online().IsOnline()) << (boxes_.texts.empty() ? "" : boxes_.texts.back());
  auto* frame = dynamic_cast<ws::CLDREditorFrame*>(doc->Frame());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return frame->FieldText(ws::CLDREditorFrame::kFieldState) == "<access error>"; }))
      << frame->FieldText(ws::CLDREditorFrame::kFieldState);
  QLabel* field = frame->InfoLineForTesting()->findChild<QLabel*>("34062");
  ASSERT_NE(field, nullptr);
  const QFontMetrics fm(field->font());
  EXPECT_TRUE(field->font().bold());
  for (const char* text : {"<access error>", "<corrupted>", "<timeout>", "<busy>", "Breakpoint", "Inactive",
                           "Stopped", "Active"})
    EXPECT_GE(field->contentsRect().width(), fm.horizontalAdvance(platui::AnsiToQString(text)) + 2) << text;
  EXPECT_GE(field->width(), 90) << "never narrower than before";
  // The field within the info line, and the line within the frame.
  EXPECT_LE(field->geometry().right(), frame->InfoLineForTesting()->width());
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  ASSERT_TRUE(frame->InfoLineForTesting()->grab().save(
      QString::fromStdString(std::string(ZVK_ARTIFACT_DIR) + "/ladder-online-access-error.png")));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kEditor));
}

// A rung that ends in a return: made, downloaded and run in the controller, the networks
// after it wait while its condition holds, and every scan starts at the top again.
TEST_F(LadderOnlineViewTest, AReturnCoilEndsTheScanInTheController) {
  onlinetest::Sim s(55, ControllerOptions());
  ASSERT_TRUE(s.started) << s.error;
  auto program = [](const std::string& path) {
    NetworkList list;
    auto rung = [&](const char* in, const char* out, bool ret) {
      auto r = std::make_unique<Rung>();
      r->input = std::make_unique<Contact>(Display(in));
      if (out) r->coils.Add(Display(out));
      if (ret) r->coils.Add("").SetFlags(Coil::kReturn, true);
      auto net = std::make_unique<Network>(std::move(r));
      list.Add(net);
    };
    rung("E2.0", "A2.1", false);
    rung("E2.2", nullptr, true);
    rung("E2.0", "A2.2", false);
    std::string error;
    ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
  };
  core::ModuleEntry* module = nullptr;
  ASSERT_NO_FATAL_FAILURE(RunInController(s, program, &module));
  auto cmd = [&](const std::string& c) { return s.controller->Execute(sim::Transport::Udp, c).text; };
  auto until = [&](const std::string& c, const std::string& want) {
    return PumpUntil([&] { return cmd(c) == want; });
  };
  ASSERT_EQ(cmd("ME2.0=1"), " ");
  ASSERT_TRUE(until("DA2.1", "=1"));
  ASSERT_TRUE(until("DA2.2", "=1"));
  // The return holds: the first network still follows its input, the last one no longer.
  ASSERT_EQ(cmd("ME2.2=1"), " ");
  ASSERT_EQ(cmd("ME2.0=0"), " ");
  ASSERT_TRUE(until("DA2.1", "=0"));
  EXPECT_EQ(cmd("DA2.2"), "=1");
  ASSERT_EQ(cmd("ME2.0=1"), " ");
  ASSERT_TRUE(until("DA2.1", "=1"));
  ASSERT_EQ(cmd("ME2.0=0"), " ");
  ASSERT_TRUE(until("DA2.1", "=0"));
  EXPECT_EQ(cmd("DA2.2"), "=1");
  // Without it the last network runs again.
  ASSERT_EQ(cmd("ME2.2=0"), " ");
  EXPECT_TRUE(until("DA2.2", "=0"));
}

}  // namespace
}  // namespace wstest
