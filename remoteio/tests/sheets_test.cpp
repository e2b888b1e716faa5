/*
 * Checks which pages a settings sheet offers, and on which page it opens, for modules and for the
 * system. Offline, a module's pages depend on the menu entry of the master in the catalogue;
 * online, they follow the menu flags stored in the document. The tests build a document, ask for
 * the plan and compare its page list, start index and refresh flag.
 */
#include "remoteio/sheets.h"

#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;
using P = SheetPage;

using SheetsTest = CatalogFixture;

TEST_F(SheetsTest, ModuleSheetOffline) {
  // Replaces the copied catalogue with two masters whose SysMenu entries differ and one output
  // module. SetUp has already loaded the old file, so the catalogue has to be initialised again
  // below.
  riotest::Spit(Path("QJV/QJV_GB.INI"),
                "[Catalog]\nModuleCount=3\n[System]\nText=Menus\n"
                "[Module0]\nCode=208\nClass=208\nSysMenu=|D|FO|ID\nChannels(0)=\"-\", 1, 8, 1, 8\n"
                "[Module1]\nCode=210\nClass=210\nSysMenu=|F|P\nChannels(0)=\"-\", 1, 8, 0, 0\n"
                "[Module2]\nCode=20\nClass=20\nChannels(0)=\"-\", 0, 0, 8, 1\n");
  ASSERT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  struct Case {
    std::vector<int> masters;  // codes of masters in slots 0, 1, ...
    std::vector<P> pages;
  };
  // With exactly one master its SysMenu decides: "ID" brings the idle page and "F" the fail safe
  // page. With no master or with two, both pages are offered.
  const Case cases[] = {
      {{}, {P::Module, P::Parameters, P::IdleMode, P::FailSafe}},
      {{208}, {P::Module, P::Parameters, P::IdleMode}},  // "FO" is no fail safe
      {{210}, {P::Module, P::Parameters, P::FailSafe}},
      {{208, 210}, {P::Module, P::Parameters, P::IdleMode, P::FailSafe}},  // two masters: none
  };
  for (const Case& c : cases) {
    CQJVKonfDoc doc;
    int slot = 0;
    // The output count follows the catalogue entries above: 208 has one output channel and 210 has
    // none. Masters fill the slots from 0, well clear of the module under test in slot 5.
    for (int code : c.masters) doc.SetModule(slot++, NewModuleByCode(code, 1, 8, code == 208 ? 1 : 0, 8));
    doc.SetModule(5, NewModuleByCode(20, 0, 0, 8, 1));
    auto p = ModuleSheet(doc, 5);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pages, c.pages) << c.masters.size();
    EXPECT_EQ(p->startPage, 1);
    EXPECT_FALSE(p->showRefresh);
    EXPECT_EQ(p->caption, "Module #5");
  }
  CQJVKonfDoc empty;
  EXPECT_FALSE(ModuleSheet(empty, 5));
  EXPECT_FALSE(ModuleSheet(empty, 48));
}

TEST_F(SheetsTest, ModuleSheetOnlineFollowsTheTerminalsMenu) {
  CQJVKonfDoc doc;
  doc.SetOnline(true);
  doc.SetModule(2, NewModuleByCode(20, 0, 0, 16, 1));
  // The flags are cleared first so that the three set next are the only ones that can add a page.
  doc.menu = {};
  doc.menu.diagnosis = doc.menu.force = doc.menu.failSafe = true;
  auto p = ModuleSheet(doc, 2);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->pages, (std::vector<P>{P::Module, P::Diagnosis, P::ForceMode, P::FailSafe}));
  EXPECT_EQ(p->startPage, 1);
  EXPECT_TRUE(p->showRefresh);
  doc.GetModule(2)->diagnosis[1] = 7;  // an error: the third page
  EXPECT_EQ(ModuleSheet(doc, 2)->startPage, 2);
  // The error from above is still set, but with a single page left the start index has to drop to
  // 0.
  doc.menu = {};
  p = ModuleSheet(doc, 2);
  EXPECT_EQ(p->pages, std::vector<P>{P::Module});
  EXPECT_EQ(p->startPage, 0);
}

TEST_F(SheetsTest, SystemSheet) {
  CQJVKonfDoc doc;
  doc.SetModule(0, NewModuleByCode(208, 1, 8, 1, 8));
  SheetPlan p = SystemSheet(doc);
  EXPECT_EQ(p.caption, "QJV System Settings");
  EXPECT_EQ(p.pages, (std::vector<P>{P::SystemParameters, P::TraceParameters}));
  EXPECT_EQ(p.startPage, 0);
  EXPECT_EQ(p.masterIndex, 0);
  EXPECT_FALSE(p.showRefresh);
  doc.SetOnline(true);
  doc.menu = {};
  doc.menu.sysData = doc.menu.params = doc.menu.diagnosis = true;
  p = SystemSheet(doc);
  EXPECT_EQ(p.pages, (std::vector<P>{P::SystemData, P::SystemParameters, P::TraceParameters, P::SystemStatus}));
  // The sheet opens on the system parameters in both modes. Their index is 0 offline and moves to
  // 1 here because the system data page comes before them.
  EXPECT_EQ(p.startPage, 1);
  EXPECT_TRUE(p.showRefresh);
}

}  // namespace
