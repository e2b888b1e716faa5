// The Force, Idle Mode, Fail Safe, Diagnosis, System Data, System Status and Trace Parameters
// pages offscreen, made by the page registry and driven by control id; online against the
// simulated terminal, whose progress windows close by themselves.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <map>
#include <memory>

#include "core/settings.h"
#include "online_sim.h"
#include "plat/ini.h"
#include "project_sandbox.h"
#include "platui/widgets.h"
#include "remoteio/link.h"
#include "remoteioui/commands.h"
#include "remoteioui/edit_list.h"
#include "remoteioui/property_sheet.h"
#include "remoteioui/trace_opener.h"
#include "remoteioui/sheet_page.h"
#include "rioui_fixture.h"
#include "sim/rio_terminal.h"

namespace {

using platui::Control;
using rio::SheetPage;
using rioui::CEditListCtrl;

class RioTerminalPages : public riouitest::RioDialogs {
 protected:
  void SetUp() override {
    RioDialogs::SetUp();
    rioui::RegisterSheetPages();
    // A read or write that fails keeps its window open for the user: in a test that is a fault,
    // and the window goes after a while.
    rioui::SetDialogHook([](QDialog& d) {
      QTimer::singleShot(20000, &d, [&d] {
        ADD_FAILURE() << "a progress window stayed open";
        d.reject();
      });
    });
    // Slot 0 the bus node, slot 1 four 1-bit outputs, as nominal and in the terminal.
    doc.SetModule(0, rio::NewModuleByCode(208, 1, 8, 1, 8));
    doc.SetModule(1, rio::NewModuleByCode(20, 0, 0, 4, 1));
  }
  void TearDown() override {
    page.reset();
    rioui::SetDialogHook({});
    link.Disconnect();
    if (owner) plat::DestroyWindowTarget(owner);
    sim_.reset();
    RioDialogs::TearDown();
  }
  // The simulated terminal with the document's modules, and the link logged in to it.
  // With extension options the terminal is the one they fill, as zvksim's --ext does.
  void Online(int host, const std::map<std::string, std::string>& extensions = {}) {
    core::SetProgramFolder(ZVK_PROGRAM_DIR);
    sim::Options o;
    o.pace = false;
    o.extensions = extensions;
    sim_ = std::make_unique<onlinetest::Sim>(host, o);
    ASSERT_TRUE(sim_->started) << sim_->error;
    terminal = sim::rio::TerminalOfForTesting(*sim_->controller);
    ASSERT_TRUE(terminal);
    if (extensions.empty()) {
      std::lock_guard<std::mutex> lock(terminal->mutex);
      sim::rio::Module node;
      node.code = 208, node.type = "BN-208", node.description = "Bus node";
      node.inputs = 1, node.inputWidth = 8, node.inputKind = 4;
      node.outputs = 1, node.outputWidth = 8, node.outputKind = 4;
      node.iw = node.ow = 128;
      node.Fit();
      sim::rio::Module out;
      out.code = 20, out.type = "DO-4", out.description = "Outputs";
      out.outputs = 4, out.outputWidth = 1, out.outputKind = 1;
      out.ow = 0;
      out.Fit();
      terminal->modules = {node, out};
      terminal->errorTexts[9] = "Overload";
      terminal->errorTexts[0] = "No fault";  // every code shown has a text, so no read fails
    } else {
      std::lock_guard<std::mutex> lock(terminal->mutex);
      terminal->errorTexts[0] = "No fault";
    }
    owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
    ASSERT_EQ(link.Connect(owner, sim_->Connection()), 0);
    ASSERT_EQ(link.StartLogin(0, plat::CurrentThreadId(), 1), 1);
    doc.SetOnline(true);
  }
  // The page of a kind as the sheet makes it: built, then shown.
  rioui::CQJVSheetPage* Open(SheetPage kind, int slot, bool online) {
    rioui::SheetContext ctx;
    ctx.doc = &doc, ctx.slot = slot, ctx.online = online, ctx.link = online ? &link : nullptr;
    page.reset(rioui::CreateSheetPage(kind, ctx, nullptr));
    if (!page) return nullptr;
    page->resize(420, 320);
    page->OnInitDialog();
    page->show();
    page->OnSetActive();
    QApplication::processEvents();
    return page.get();
  }
  CEditListCtrl* List() { return Control<CEditListCtrl>(page.get(), 2018); }
  // The row whose first column reads label.
  int Row(const char* label) {
    CEditListCtrl* l = List();
    for (int r = 0; l && r < l->topLevelItemCount(); ++r)
      if (l->topLevelItem(r)->text(0) == label) return r;
    ADD_FAILURE() << "no row " << label;
    return -1;
  }
  QString Value(const char* label) {
    int r = Row(label);
    return r < 0 ? QString() : List()->topLevelItem(r)->text(1);
  }
  // A click on the state picture of a row.
  void ClickBox(int row) {
    CEditListCtrl* l = List();
    ASSERT_GE(row, 0);
    const QRect box = l->StateImageRect(row);
    ASSERT_FALSE(box.isEmpty()) << "no state picture in row " << row;
    Click(box.center());
  }
  // A click of the left button in the list.
  void Click(QPoint at) {
    CEditListCtrl* l = List();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, at, l->viewport()->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(l->viewport(), &e);
    }
  }
  // The row selected with its cell editor open.
  void EditRow(int row) {
    List()->SelectRow(row);
    if (List()->EditingRowForTesting() != row) List()->ShowCellEditor(true);
  }
  // Chooses an entry of the drop-down cell of a row.
  void Choose(int row, int index) {
    EditRow(row);
    auto* box = Control<QComboBox>(List(), CEditListCtrl::kIdCombo);
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  static void Type(QLineEdit* e, const QString& text) {
    e->selectAll();
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(e, &press);
    }
  }
  sim::rio::Module Terminal(int slot) {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    return terminal->modules[static_cast<std::size_t>(slot)];
  }

  rio::CQJVKonfDoc doc;
  std::unique_ptr<rioui::CQJVSheetPage> page;
  std::shared_ptr<sim::rio::Terminal> terminal;
  rio::CQJVLink link;
  plat::HWND owner = 0;

 private:
  std::unique_ptr<onlinetest::Sim> sim_;
};

TEST_F(RioTerminalPages, TheSheetsTakeThesePagesFromTheRegistry) {
  doc.SetOnline(true);
  doc.menu.diagnosis = doc.menu.force = doc.menu.idle = doc.menu.failSafe = doc.menu.sysData = true;
  rioui::SheetContext ctx;
  ctx.doc = &doc, ctx.slot = 1, ctx.online = true, ctx.link = &link;
  auto titles = [](const rioui::CQJVPropertySheet& sheet) {
    QStringList t;
    for (int i = 0; i < sheet.PageCount(); ++i) t << sheet.Page(i)->Title();
    return t;
  };
  auto plan = rio::ModuleSheet(doc, 1);
  ASSERT_TRUE(plan);
  auto sheet = rioui::BuildSheet(*plan, ctx, nullptr);
  for (const char* title : {"Diagnosis", "Force Mode", "Idle Mode", "Fail Safe"})
    EXPECT_TRUE(titles(*sheet).contains(title)) << title << " in " << titles(*sheet).join(",").toStdString();
  EXPECT_LT(titles(*sheet).indexOf("Force Mode"), titles(*sheet).indexOf("Fail Safe"));

  ctx.slot = -1;
  sheet = rioui::BuildSheet(rio::SystemSheet(doc), ctx, nullptr);
  for (const char* title : {"System Data", "Trace Parameters", "System Status"})
    EXPECT_TRUE(titles(*sheet).contains(title)) << title;
  EXPECT_LT(titles(*sheet).indexOf("System Data"), titles(*sheet).indexOf("System Status"));
}

TEST_F(RioTerminalPages, TraceParametersWithoutADocumentEndTheSheet) {
  rioui::SheetContext ctx;
  rio::SheetPlan plan;
  plan.pages = {SheetPage::TraceParameters};
  auto sheet = rioui::BuildSheet(plan, ctx, nullptr);
  ASSERT_EQ(sheet->PageCount(), 1);
  EXPECT_EQ(sheet->exec(), -1);
}

TEST_F(RioTerminalPages, FailSafeOfflineEditsTheDocumentAndTheProjectSection) {
  doc.sysParams[2] = 0x21;
  ASSERT_TRUE(Open(SheetPage::FailSafe, 1, false));
  EXPECT_EQ(page->Title(), "Fail Safe");
  auto* mode = Control<QComboBox>(page.get(), 1017);
  auto* clear = Control<QPushButton>(page.get(), 1004);
  ASSERT_TRUE(mode && clear && List());
  EXPECT_EQ(mode->currentIndex(), 1);
  EXPECT_FALSE(clear->isEnabled());  // only with the table in use
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "Outputs");
  EXPECT_EQ(List()->RowCount(), 5);
  EXPECT_EQ(Value("O0"), "OFF");

  ClickBox(Row("O1"));  // O1 leaves the table
  Choose(Row("O3"), 1);  // O3 goes ON
  EXPECT_EQ(Value("O3"), "ON");
  mode->setCurrentIndex(2);
  emit mode->activated(2);
  EXPECT_TRUE(clear->isEnabled());
  EXPECT_TRUE(page->IsModified());
  EXPECT_TRUE(doc.GetModule(1)->Output(1)->failSet);  // nothing applied yet

  // Collapsing the folder and clicking it open again keeps the edits.
  ClickBox(0);
  EXPECT_EQ(List()->RowCount(), 1);
  ClickBox(0);
  EXPECT_EQ(List()->RowCount(), 5);
  riouitest::RioDialogs::Shot(*page, "rio-failsafe-page.png");

  ASSERT_TRUE(page->OnApply());
  EXPECT_FALSE(page->IsModified());
  const std::string file = root + "/Project.ZQ4";
  ASSERT_TRUE(doc.WriteSection(file));
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "FAIL_1", ""), "0,x,0,1");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "SYS_DATA", "").substr(0, 8), "00 00 22");

  // Clear Table empties it; the idle table is the other page's.
  doc.GetModule(1)->Output(0)->idleValue = 1;
  clear->click();
  EXPECT_EQ(Value("O3"), "OFF");
  EXPECT_FALSE(doc.GetModule(1)->Output(0)->failSet);
  EXPECT_EQ(doc.GetModule(1)->Output(0)->idleValue, 1);
}

TEST_F(RioTerminalPages, IdleModeOfAModuleWithoutOutputsShowsTheEmptyText) {
  doc.SetModule(2, rio::NewModuleByCode(10, 8, 1, 0, 0));
  ASSERT_TRUE(Open(SheetPage::IdleMode, 2, false));
  EXPECT_EQ(page->Title(), "Idle Mode");
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_EQ(Control<QComboBox>(page.get(), 1017)->itemText(2), "Use idle mode");
}

TEST_F(RioTerminalPages, FailSafeValuesWrittenToTheTerminalAndReadBack) {
  Online(214);
  ASSERT_TRUE(Open(SheetPage::FailSafe, 1, true));
  EXPECT_TRUE(page->CanRefresh());
  ClickBox(Row("O2"));
  Choose(Row("O0"), 1);
  auto* mode = Control<QComboBox>(page.get(), 1017);
  mode->setCurrentIndex(2);
  emit mode->activated(2);
  ASSERT_TRUE(page->OnApply()) << onlinetest::Joined(boxes);
  {
    sim::rio::Module m = Terminal(1);
    EXPECT_EQ(m.out[0].fail, 1);
    EXPECT_TRUE(m.out[0].failSet);
    EXPECT_FALSE(m.out[2].failSet);
    std::lock_guard<std::mutex> lock(terminal->mutex);
    EXPECT_EQ(terminal->failMode, 2);
  }

  // A new page reads the terminal's table.
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    terminal->modules[1].out[3].fail = 1;
  }
  doc.GetModule(1)->Output(3)->failValue = 0;
  ASSERT_TRUE(Open(SheetPage::FailSafe, 1, true));
  EXPECT_EQ(Value("O0"), "ON");
  EXPECT_EQ(Value("O3"), "ON");
  EXPECT_EQ(doc.GetModule(1)->Output(3)->failValue, 1);
  EXPECT_FALSE(doc.GetModule(1)->Output(2)->failSet);
  EXPECT_EQ(Control<QComboBox>(page.get(), 1017)->currentIndex(), 2);
}

TEST_F(RioTerminalPages, ForceAnOutputAndReadItBack) {
  Online(215);
  doc.forceMode = 2;
  ASSERT_TRUE(Open(SheetPage::ForceMode, 0, true));
  auto* mode = Control<QCheckBox>(page.get(), 1001);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->checkState(), Qt::Unchecked);  // the terminal's mode, read when shown
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "Inputs");
  EditRow(Row("O0"));
  auto* edit = Control<QLineEdit>(List(), CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  Type(edit, "201");
  ASSERT_TRUE(List()->EndEdit());
  ClickBox(0);  // Inputs collapsed: the outputs move up and still take their clicks
  EXPECT_EQ(List()->RowCount(), 3);
  ClickBox(Row("O0"));
  mode->click();
  ASSERT_TRUE(page->OnApply()) << onlinetest::Joined(boxes);
  {
    sim::rio::Module m = Terminal(0);
    EXPECT_TRUE(m.out[0].forced);
    EXPECT_EQ(m.out[0].force, 201);
    EXPECT_FALSE(m.in[0].forced);
    std::lock_guard<std::mutex> lock(terminal->mutex);
    EXPECT_EQ(terminal->forceMode, 1);
  }
  EXPECT_EQ(doc.forceMode, 1);

  // Read back by a new page.
  doc.GetModule(0)->Output(0)->forced = false;
  ASSERT_TRUE(Open(SheetPage::ForceMode, 0, true));
  EXPECT_EQ(Value("O0"), "201");
  EXPECT_TRUE(doc.GetModule(0)->Output(0)->forced);
  EXPECT_EQ(Control<QCheckBox>(page.get(), 1001)->checkState(), Qt::Checked);

  // Clear Table: nothing forced in the terminal any more.
  Control<QPushButton>(page.get(), 1004)->click();
  EXPECT_FALSE(Terminal(0).out[0].forced);
  EXPECT_EQ(Value("O0"), "0");
}

TEST_F(RioTerminalPages, DiagnosisOfAModuleShown) {
  Online(216);
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    terminal->modules[1].diag = {2, 5, 0, 0};
    terminal->modules[1].out[2].diag = 5;
    terminal->modules[1].out[3].diag = 9;  // a text only the terminal knows
  }
  ASSERT_TRUE(Open(SheetPage::Diagnosis, 1, true));
  auto* status = Control<QLineEdit>(page.get(), 1018);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "5 - Short circuit");
  ASSERT_EQ(List()->RowCount(), 2);
  EXPECT_EQ(Value("O2"), "5 - Short circuit");
  EXPECT_EQ(Value("O3"), "9 - Overload");
  EXPECT_EQ(doc.GetModule(1)->diagnosis[1], 5);
  riouitest::RioDialogs::Shot(*page, "rio-diagnosis-page.png");

  // Refresh after the fault went: the list shows its empty text.
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    terminal->modules[1].diag = {0, 0, 0, 0};
    for (auto& c : terminal->modules[1].out) c.diag = 0;
  }
  page->OnRefresh();
  EXPECT_EQ(status->text(), "0 - No fault");
  EXPECT_EQ(List()->RowCount(), 0);
}

// The terminal as the options fill it, read whole into the document as Online does; a valve
// output forced through the Force Mode page and a missing module's diagnosis.
TEST_F(RioTerminalPages, TheTerminalTheOptionsFillIsForcedAndDiagnosed) {
  Online(219, {{"rio.modules", "208,10,20,130"}, {"rio.diag", "2:1:200"}});
  for (int s = 0; s < rio::kSlots; ++s) doc.SetModule(s, nullptr);
  ASSERT_TRUE(rioui::Refresh(nullptr, link, doc)) << onlinetest::Joined(boxes);
  ASSERT_TRUE(doc.GetModule(3));
  EXPECT_EQ(doc.GetModule(2)->code, 20);
  EXPECT_EQ(doc.GetModule(3)->code, 130);

  ASSERT_TRUE(Open(SheetPage::ForceMode, 2, true));
  ASSERT_EQ(List()->topLevelItem(0)->text(0), "Outputs");  // a DO-8: no inputs
  ClickBox(Row("O3"));
  Control<QCheckBox>(page.get(), 1001)->click();
  ASSERT_TRUE(page->OnApply()) << onlinetest::Joined(boxes);
  EXPECT_TRUE(Terminal(2).out[3].forced);
  riouitest::RioDialogs::Shot(*page, "rio-force.png");

  ASSERT_TRUE(Open(SheetPage::Diagnosis, 2, true));
  auto* status = Control<QLineEdit>(page.get(), 1018);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "200 - Module missing");
  EXPECT_EQ(Value("O1"), "200 - Module missing");
  riouitest::RioDialogs::Shot(*page, "rio-diagnosis.png");
}

TEST_F(RioTerminalPages, SystemStatusAndSystemData) {
  Online(217);
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    terminal->diagnosis = {0x22, 0x01, 5, 0, 0, 0, 0, 0};
    terminal->info = {0x2a};
    terminal->configLines = {{1, 0, 0, 8}};
  }
  rio::CQJVKonfDoc* traced = nullptr;
  rioui::SetTraceWindowOpener([&](rio::CQJVKonfDoc& d) { traced = &d; });
  ASSERT_TRUE(Open(SheetPage::SystemStatus, -1, true));
  EXPECT_EQ(Control<QLineEdit>(page.get(), 1018)->text(), "5 - Short circuit (Module #1)");
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(Control<QCheckBox>(page.get(), 1000 + k)->isEnabled(), k == 1 || k == 5) << k;
  Control<QPushButton>(page.get(), 1012)->click();  // Trace: the window for this document
  EXPECT_EQ(traced, &doc);
  rioui::SetTraceWindowOpener({});
  riouitest::RioDialogs::Shot(*page, "rio-system-status-page.png");

  ASSERT_TRUE(Open(SheetPage::SystemData, -1, true));
  ASSERT_EQ(List()->RowCount(), 1);
  EXPECT_EQ(Value("ParamC1"), "$2a");
  Control<QPushButton>(page.get(), 1004)->click();
  std::lock_guard<std::mutex> lock(terminal->mutex);
  EXPECT_EQ(terminal->writes.back(), "FEC");
}

TEST_F(RioTerminalPages, TraceParametersWrittenToTheTerminalAndReadBack) {
  zvktest::Spit(root + "/QJV/QJV_GB.INI",
                "[System]\nText=T\nTrace(1)=1, 0, 0, 8\nTrace(2)=2, 4, 0, 8\nTraceDefaults=01 00 00 00 05\n"
                "[ParamT1]\nText=Mode\nFormat=32\nPrmText=1\n[PrmText1]\nText(0)=off\nText(1)=on\nText(2)=stopped\n"
                "[ParamT2]\nText=Trigger\nFormat=2\nRange=0 0-99\n");
  ASSERT_TRUE(rio::InitQJVCatalog(root, "QJV", "GB"));
  Online(218);
  ASSERT_TRUE(Open(SheetPage::TraceParameters, -1, true));
  EXPECT_EQ(page->Title(), "Trace Parameters");
  ASSERT_EQ(List()->RowCount(), 2);
  EXPECT_EQ(Value("Mode"), "off");
  Control<QPushButton>(page.get(), 1004)->click();  // Defaults
  EXPECT_EQ(Value("Mode"), "on");
  EXPECT_EQ(Value("Trigger"), "5");
  Choose(Row("Mode"), 2);
  EditRow(Row("Trigger"));
  auto* edit = Control<QLineEdit>(List(), CEditListCtrl::kIdEdit);
  ASSERT_NE(edit, nullptr);
  Type(edit, "100");
  EXPECT_FALSE(List()->EndEdit());  // beyond the range
  Type(edit, "40");
  ASSERT_TRUE(List()->EndEdit());
  ASSERT_TRUE(page->OnApply());
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    EXPECT_EQ(terminal->traceMode, 2);
    EXPECT_EQ(terminal->traceTrigger, 40);
    terminal->traceTrigger = 7;
  }
  EXPECT_EQ(doc.traceParams[0], 2);
  page->OnRefresh();
  EXPECT_EQ(Value("Trigger"), "7");
  EXPECT_EQ(doc.traceParams[4], 7);
}

}  // namespace

// A click on a channel's text selects the row and opens its cell editor, as the keyboard does.
TEST_F(RioTerminalPages, AClickOnAChannelOpensItsCellEditor) {
  struct Case {
    SheetPage kind;
    int slot;
    const char* row;
    int editorId;
  } cases[] = {{SheetPage::ForceMode, 0, "O0", CEditListCtrl::kIdEdit},
               {SheetPage::IdleMode, 1, "O2", CEditListCtrl::kIdCombo},
               {SheetPage::FailSafe, 1, "O3", CEditListCtrl::kIdCombo}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Open(c.kind, c.slot, false));
    CEditListCtrl* l = List();
    ASSERT_NE(l, nullptr);
    const int row = Row(c.row);
    ASSERT_GE(row, 0);
    Click(l->visualItemRect(l->topLevelItem(row)).center());
    QApplication::processEvents();
    EXPECT_EQ(l->EditingRowForTesting(), row) << page->Title().toStdString();
    QWidget* editor = Control<QWidget>(l, c.editorId);
    ASSERT_NE(editor, nullptr) << page->Title().toStdString();
    EXPECT_TRUE(editor->isVisible()) << page->Title().toStdString();
  }
}

namespace {

// Escape as the focused widget gets it: what it leaves unused goes on to its parents.
void Escape() {
  QWidget* w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// A click on a channel's box selects its row, which opens the row's value editor. Escape then
// (in the list, or in the value's drop-down list) ends that edit only: the sheet stays with the
// toggled box still to be applied. An Escape with no editor open cancels the sheet.
TEST_F(RioTerminalPages, EscapeInACellEndsTheEditNotTheSheet) {
  struct Case {
    SheetPage kind;
    const char* title;
    bool inCombo;  // Escape in the value's drop-down list, else in the list itself
  } const cases[] = {{SheetPage::FailSafe, "Fail Safe", false},
                     {SheetPage::FailSafe, "Fail Safe", true},
                     {SheetPage::IdleMode, "Idle Mode", false},
                     {SheetPage::IdleMode, "Idle Mode", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + (c.inCombo ? " combo" : " list"));
    rioui::SheetContext ctx;
    ctx.doc = &doc, ctx.slot = 1, ctx.online = false;
    auto plan = rio::ModuleSheet(doc, 1);
    ASSERT_TRUE(plan);
    auto sheet = rioui::BuildSheet(*plan, ctx, nullptr);
    sheet->show();
    sheet->activateWindow();
    int index = -1;
    for (int i = 0; i < sheet->PageCount(); ++i)
      if (sheet->Page(i)->Title() == c.title) index = i;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(sheet->SetActivePage(index));
    QApplication::processEvents();
    auto* list = Control<CEditListCtrl>(sheet->Page(index), 2018);
    ASSERT_TRUE(list);
    const int row = [&] {
      for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (list->topLevelItem(r)->text(0) == "O1") return r;
      return -1;
    }();
    ASSERT_GE(row, 0);
    const QPoint at = list->StateImageRect(row).center();
    list->setFocus();  // as the click gives it on a screen
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(list->viewport(), &e);
    }
    QApplication::processEvents();
    ASSERT_EQ(list->EditingRowForTesting(), row);
    auto* combo = Control<QComboBox>(list, CEditListCtrl::kIdCombo);
    ASSERT_TRUE(combo) << "the value's drop-down list";
    if (c.inCombo) {
      combo->setFocus();
      combo->setCurrentIndex(1);  // moved, not confirmed
    }
    Escape();
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), 0);
    EXPECT_TRUE(sheet->Page(index)->IsModified()) << "the toggled box is kept";
    EXPECT_EQ(list->topLevelItem(row)->text(1), "OFF");
    EXPECT_EQ(QApplication::focusWidget(), list);
    if (c.inCombo) Escape();  // the list's editor next
    EXPECT_EQ(list->EditingRowForTesting(), -1);
    Escape();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), rioui::CQJVPropertySheet::kIdCancel);
    const rio::QJVChannel* o1 = doc.GetModule(1)->Output(1);
    EXPECT_TRUE(c.kind == SheetPage::FailSafe ? o1->failSet : o1->idleSet) << "nothing applied";
  }
}

}  // namespace
