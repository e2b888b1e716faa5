// The property sheets with stand-in pages: the plan's pages in order, the first page shown, the
// Refresh button, the leave check, Apply, OK and Cancel reaching every page.
#include "remoteioui/property_sheet.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <map>

#include "platui/widgets.h"
#include "remoteioui/commands.h"
#include "rioui_fixture.h"

namespace {

using platui::Control;

// One instance sits in the fixture and is shared by all the pages of a sheet, so the log keeps the
// order of events across pages, and flipping a switch changes the answer of every page at once.
struct Calls {
  std::vector<std::string> log;
  bool leave = true, refresh = false, apply = true;
};

// Writes each event to the shared log as "title:event", for example "Module:init", before it
// answers from the switches. A refused leave or a failed apply is therefore logged too.
class FakePage : public rioui::CQJVSheetPage {
 public:
  FakePage(QString title, Calls& calls, const rioui::SheetContext& c) : title_(std::move(title)), calls_(calls), c_(c) {}
  QString Title() const override { return title_; }
  void OnInitDialog() override { Note("init"); }
  void OnSetActive() override { Note("active"); }
  bool OnKillActive() override {
    Note("leave");
    return calls_.leave;
  }
  bool OnApply() override {
    Note("apply");
    return calls_.apply;
  }
  void OnCancel() override { Note("cancel"); }
  bool CanRefresh() const override { return calls_.refresh; }
  void OnRefresh() override { Note("refresh"); }
  rioui::SheetContext Context() const { return c_; }

 private:
  void Note(const char* what) { calls_.log.push_back(title_.toStdString() + ":" + what); }
  QString title_;
  // Held by reference, so a switch flipped while the sheet is open counts from the page's next
  // call. The Calls object must outlive the page.
  Calls& calls_;
  rioui::SheetContext c_;
};

class RioSheet : public riouitest::RioDialogs {
 protected:
  void SetUp() override {
    RioDialogs::SetUp();
    // Must come before the loop: what the loop gets back for each kind is kept in saved, and
    // TearDown registers it again.
    rioui::RegisterSheetPages();
    const std::pair<rio::SheetPage, const char*> kinds[] = {
        {rio::SheetPage::Module, "Module"},          {rio::SheetPage::Parameters, "Parameters"},
        {rio::SheetPage::IdleMode, "Idle"},          {rio::SheetPage::FailSafe, "Fail"},
        {rio::SheetPage::ForceMode, "Force"},        {rio::SheetPage::Diagnosis, "Diagnosis"},
        {rio::SheetPage::SystemData, "Data"},        {rio::SheetPage::SystemParameters, "SysParams"},
        {rio::SheetPage::TraceParameters, "Trace"},  {rio::SheetPage::SystemStatus, "Status"},
    };
    for (const auto& [kind, title] : kinds) {
      QString t = title;
      // The title is captured by value because each factory runs long after its loop step has
      // ended. The fixture is captured by pointer, so these factories must not stay registered
      // once the test object is gone.
      saved[kind] = rioui::RegisterSheetPage(kind, [this, t](const rioui::SheetContext& c, QWidget* parent) {
        auto* p = new FakePage(t, calls, c);
        p->setParent(parent);
        return p;
      });
    }
  }
  void TearDown() override {
    for (auto& [kind, f] : saved) rioui::RegisterSheetPage(kind, f);
    rioui::SetDialogHook({});
    RioDialogs::TearDown();
  }
  // Runs a sheet; look is called with it shown, then the sheet is ended by end.
  void OnSheet(std::function<void(rioui::CQJVPropertySheet&)> look) {
    // The zero timer puts look off until the sheet's own event loop runs, so look can click
    // buttons in a sheet that is already open. The sheet is the timer's context, so nothing fires
    // if it is destroyed first. look itself has to end the sheet, or the opening call does not
    // return. The hook stays set until the next OnSheet or TearDown.
    rioui::SetDialogHook([look](QDialog& d) {
      auto* sheet = dynamic_cast<rioui::CQJVPropertySheet*>(&d);
      ASSERT_NE(sheet, nullptr);
      QTimer::singleShot(0, sheet, [sheet, look] { look(*sheet); });
    });
  }
  static QStringList Tabs(rioui::CQJVPropertySheet& s) {
    QStringList out;
    auto* tabs = Control<QTabWidget>(&s, rioui::CQJVPropertySheet::kIdTabs);
    for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
    return out;
  }
  std::map<rio::SheetPage, rioui::SheetPageFactory> saved;
  Calls calls;
};

TEST_F(RioSheet, OfflineModuleSheetOpensOnParametersWithoutRefresh) {
  rio::CQJVKonfDoc doc;
  doc.SetModule(1, rio::NewCatalogModule(1));
  QStringList tabs;
  int active = -1;
  // Starts at the opposite of the expected value, as active does with -1, so the checks below fail
  // if look never ran.
  bool refreshShown = true;
  QString caption;
  rioui::SheetContext context;
  OnSheet([&](rioui::CQJVPropertySheet& s) {
    tabs = Tabs(s);
    active = s.ActiveIndex();
    caption = s.windowTitle();
    refreshShown = Control<QPushButton>(&s, rioui::CQJVPropertySheet::kIdRefresh)->isVisible();
    // The cast holds because SetUp replaced the factory of this page's kind with one that makes a
    // FakePage.
    context = static_cast<FakePage*>(s.Page(1))->Context();
    EXPECT_FALSE(Control<QPushButton>(&s, rioui::CQJVPropertySheet::kIdApply)->isEnabled());
    // Page 2 is not the one shown: a change on any page of the sheet has to enable Apply.
    s.Page(2)->SetModified(true);
    EXPECT_TRUE(Control<QPushButton>(&s, rioui::CQJVPropertySheet::kIdApply)->isEnabled());
    Control<QPushButton>(&s, rioui::CQJVPropertySheet::kIdOk)->click();
  });
  EXPECT_EQ(rioui::OpenModuleProperties(nullptr, doc, 1, nullptr), 1);
  // No master: every module gets Idle Mode and Fail Safe.
  EXPECT_EQ(tabs, QStringList({"Module", "Parameters", "Idle", "Fail"}));
  EXPECT_EQ(active, 1);
  EXPECT_EQ(caption, "Module #1");
  EXPECT_FALSE(refreshShown);
  EXPECT_EQ(context.slot, 1);
  EXPECT_EQ(context.doc, &doc);
  EXPECT_FALSE(context.online);
  // OK: the shown page's leave check, then every page applies.
  const std::vector<std::string> tail(calls.log.end() - 5, calls.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Parameters:leave", "Module:apply", "Parameters:apply", "Idle:apply",
                                            "Fail:apply"}));
  // Pages are initialised from the first on, even though the sheet opens on the second.
  EXPECT_EQ(calls.log[0], "Module:init");

  // An empty slot opens nothing.
  EXPECT_EQ(rioui::OpenModuleProperties(nullptr, doc, 5, nullptr), -1);
}

TEST_F(RioSheet, OnlineSheetsShowRefreshThatThePageEnablesAndHandles) {
  rio::CQJVKonfDoc doc;
  doc.SetOnline(true);
  doc.SetModule(0, rio::NewCatalogModule(1));
  doc.menu.force = doc.menu.diagnosis = true;  // no "P": Module, Diagnosis, Force
  doc.GetModule(0)->diagnosis[1] = 0;
  QStringList tabs;
  int active = -1;
  OnSheet([&](rioui::CQJVPropertySheet& s) {
    tabs = Tabs(s);
    active = s.ActiveIndex();
    auto* refresh = Control<QPushButton>(&s, rioui::CQJVPropertySheet::kIdRefresh);
    EXPECT_TRUE(refresh->isVisible());
    EXPECT_FALSE(refresh->isEnabled());
    // The switch is a plain bool the sheet cannot notice, so UpdateButtons has to be called for
    // the page to be asked again.
    calls.refresh = true;
    s.UpdateButtons();
    EXPECT_TRUE(refresh->isEnabled());
    refresh->click();
    // A page that refuses to be left keeps the sheet on it.
    calls.leave = false;
    // Goes through the tab widget, as a user's click would. Diagnosis, at index 1, refuses, so the
    // index must still be 1 and not 2.
    Control<QTabWidget>(&s, rioui::CQJVPropertySheet::kIdTabs)->setCurrentIndex(2);
    EXPECT_EQ(s.ActiveIndex(), 1);
    calls.leave = true;
    EXPECT_TRUE(s.SetActivePage(2));
    Control<QPushButton>(&s, rioui::CQJVPropertySheet::kIdCancel)->click();
  });
  EXPECT_EQ(rioui::OpenModuleProperties(nullptr, doc, 0, nullptr), 2);
  EXPECT_EQ(tabs, QStringList({"Module", "Diagnosis", "Force"}));
  EXPECT_EQ(active, 1);
  EXPECT_NE(std::find(calls.log.begin(), calls.log.end(), "Diagnosis:refresh"), calls.log.end());
  EXPECT_NE(std::find(calls.log.begin(), calls.log.end(), "Force:active"), calls.log.end());
  // Cancel reaches all three pages in tab order, including Module, which was never the shown page.
  const std::vector<std::string> tail(calls.log.end() - 3, calls.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Module:cancel", "Diagnosis:cancel", "Force:cancel"}));

  // The system sheet online: Data, SysParams, Trace, Status by the menu; opens on the second.
  doc.menu.sysData = doc.menu.params = true;
  OnSheet([&](rioui::CQJVPropertySheet& s) {
    tabs = Tabs(s);
    active = s.ActiveIndex();
    // An apply that fails shows its page and keeps the sheet open.
    calls.apply = false;
    // The sheet opened on index 1 and every page now fails its apply. The first failure, at index
    // 0, decides which page is brought forward.
    EXPECT_FALSE(s.Apply());
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(s.ActiveIndex(), 0);  // the failing first page is shown
    calls.apply = true;
    // Ends the sheet without the Cancel button; the opening call returns 2, the same as after a
    // click on Cancel.
    s.reject();
  });
  EXPECT_EQ(rioui::OpenSystemSettings(nullptr, doc, nullptr), 2);
  EXPECT_EQ(tabs, QStringList({"Data", "SysParams", "Trace", "Status"}));
  EXPECT_EQ(active, 1);
}

TEST_F(RioSheet, OfflineSystemSheetTellsThePagesTheMaster) {
  rio::CQJVKonfDoc doc;
  doc.SetModule(0, rio::NewCatalogModule(0));  // the bus node, code 208: the single master
  rioui::SheetContext context;
  QStringList tabs;
  OnSheet([&](rioui::CQJVPropertySheet& s) {
    tabs = Tabs(s);
    context = static_cast<FakePage*>(s.Page(0))->Context();
    EXPECT_EQ(s.ActiveIndex(), 0);
    EXPECT_EQ(s.windowTitle(), "QJV System Settings");
    s.reject();
  });
  rioui::OpenSystemSettings(nullptr, doc, nullptr);
  // Offline, Data and Status are left out, and the sheet opens on its first page instead of its
  // second.
  EXPECT_EQ(tabs, QStringList({"SysParams", "Trace"}));
  // The system sheet belongs to no module, which the context expresses as slot -1.
  EXPECT_EQ(context.slot, -1);
  EXPECT_EQ(context.masterIndex, 0);
}

}  // namespace
