/*
 * Checks the comparison between the nominal configuration in the document and the actual one from
 * the terminal. BuildCompareRows gives a row for each slot that differs, with a note, and
 * ApplyCompareRows carries the marked rows back into the document, moving modules out of the
 * actual side. The tests start from a Pair whose two sides agree and then change single details,
 * so that a note can be traced to one cause.
 */
#include "remoteio/compare.h"

#include <cstring>
#include <stdexcept>

#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using CompareTest = CatalogFixture;

ModulePtr Mod(int code, int in, int inw, int out, int outw, int iw = -1, int ow = -1) {
  ModulePtr m = NewModuleByCode(code, in, inw, out, outw);
  // Throwing ends the test here, before a null module from a bad geometry is written to. A start
  // of -1 means that no address is set.
  if (!m) throw std::runtime_error("geometry out of bounds");
  m->iwStart = iw;
  m->owStart = ow;
  return m;
}

// The nominal configuration in the document and the same modules as the terminal reports them.
struct Pair {
  CQJVKonfDoc doc;
  ActualConfiguration actual;
  // The module is built twice because each side owns its own; a change through A() must not reach
  // the nominal one.
  void Both(int slot, int code, int in, int inw, int out, int outw, int iw, int ow) {
    ModulePtr n = Mod(code, in, inw, out, outw, iw, ow);
    doc.SetModule(slot, std::move(n));
    actual.modules[static_cast<std::size_t>(slot)] = Mod(code, in, inw, out, outw, iw, ow);
  }
  CQJVModule& A(int slot) { return *actual.modules[static_cast<std::size_t>(slot)]; }
  std::vector<std::pair<int, std::string>> Rows() {
    std::vector<std::pair<int, std::string>> out;
    for (const CompareRow& r : BuildCompareRows(doc, actual)) out.emplace_back(r.slot, r.note);
    return out;
  }
  Pair() {
    // The document starts with the catalogue's defaults, such as 0x10 in the first system byte.
    // Without this copy the two sides could differ before a test has changed anything.
    std::memcpy(actual.sysParams, doc.sysParams, 8);
    std::memcpy(actual.traceParams, doc.traceParams, 8);
  }
};

using Rows = std::vector<std::pair<int, std::string>>;

TEST_F(CompareTest, NoDifferencesNoRows) {
  Pair p;
  p.Both(0, 208, 1, 8, 1, 8, 128, 128);
  p.Both(1, 20, 0, 0, 16, 1, -1, 0);
  // With both modes offered, the idle and fail settings are compared as well, so equal modules
  // must stay silent there too.
  p.actual.idleOffered = p.actual.failOffered = true;
  EXPECT_TRUE(p.Rows().empty());
  // An actual start that is not set is no difference.
  p.A(0).iwStart = -1;
  EXPECT_TRUE(p.Rows().empty());
}

TEST_F(CompareTest, ModuleRows) {
  Pair p;
  p.Both(0, 208, 1, 8, 1, 8, 128, 128);
  p.actual.modules[1] = Mod(10, 8, 1, 0, 0, 0);                      // only actual
  p.doc.SetModule(2, Mod(10, 8, 1, 0, 0, 1));                         // only nominal
  p.Both(3, 10, 8, 1, 0, 0, 2, -1);
  p.actual.modules[3] = Mod(11, 8, 1, 0, 0, 2);                       // another code
  p.Both(4, 10, 8, 1, 0, 0, 3, -1);
  p.actual.modules[4] = Mod(10, 16, 1, 0, 0, 3);                      // other channels
  p.Both(5, 20, 0, 0, 16, 1, -1, 4);
  p.A(5).owStart = 9;                                                 // other mapping
  p.Both(6, 10, 8, 1, 0, 0, 5, -1);
  // The line describes parameter 1 at byte 2, bit 0, 8 bits wide, which is the byte changed below.
  p.A(6).terminalParamLines.push_back({1, 64, 2, 0, 8});
  p.A(6).params[2] = 1;                                               // a parameter differs
  p.Both(7, 20, 0, 0, 2, 8, -1, 10);
  // Slot 7 differs only in the idle value of one output and the fail flag of another. Neither
  // counts until the terminal offers the modes, so the slot is missing from the first list and has
  // two joined notes in the second.
  p.A(7).Output(1)->idleValue = 4;
  p.A(7).Output(0)->failSet = false;
  p.A(7).terminalParamLines.push_back({1, 64, 2, 0, 8});              // same value: no note
  const Rows withoutMenu = {{1, "Module missing"},        {2, "Module too much"},
                            {3, "Module codes differ"},   {4, "Module channels differ"},
                            {5, "IW/OW mapping different"}, {6, "Parameters differ"}};
  EXPECT_EQ(p.Rows(), withoutMenu);
  p.actual.idleOffered = p.actual.failOffered = true;
  Rows withMenu = withoutMenu;
  withMenu.emplace_back(7, "Idle mode differs, Fail safe differs");
  EXPECT_EQ(p.Rows(), withMenu);
  auto rows = BuildCompareRows(p.doc, p.actual);
  // A report needs a module on both sides. The first two rows have one side only, the third has
  // both.
  EXPECT_FALSE(rows[0].hasReport);
  EXPECT_FALSE(rows[1].hasReport);
  EXPECT_TRUE(rows[2].hasReport);
  // Rows come out marked, so a caller that applies them unchanged takes them over.
  EXPECT_TRUE(rows[0].marked);
}

TEST_F(CompareTest, SystemRow) {
  Pair p;
  p.Both(0, 208, 1, 8, 1, 8, 128, 128);
  // The line alone is no difference; it only brings byte 1 of the system parameters into the
  // comparison. The system row has slot -1.
  p.actual.sysParamLines.push_back({1, 64, 1, 0, 8});
  EXPECT_TRUE(p.Rows().empty());
  p.actual.sysParams[1] = 7;
  EXPECT_EQ(p.Rows(), (Rows{{-1, "Parameters differ"}}));
  p.actual.sysParams[1] = p.doc.sysParams[1];
  p.actual.traceParams[0] ^= 1;  // the catalogue's trace line 1: byte 0
  EXPECT_EQ(p.Rows(), (Rows{{-1, "Parameters differ"}}));
  p.actual.traceParams[0] = p.doc.traceParams[0];
  p.actual.traceParams[5] = 3;  // no trace line there
  EXPECT_TRUE(p.Rows().empty());
}

TEST_F(CompareTest, ParameterValueRule) {
  const std::uint8_t a[4] = {0x10, 0x20, 0xF5, 0};
  const std::uint8_t b[4] = {0x10, 0x21, 0x05, 0};
  // Param1 has format 32, Param2 format 64, Param9 none (as 4).
  EXPECT_TRUE(SameParamValue(ParamKind::Module, {1, 64, 0, 0, 8}, a, b, 4));
  EXPECT_FALSE(SameParamValue(ParamKind::Module, {1, 64, 1, 0, 8}, a, b, 4));
  EXPECT_TRUE(SameParamValue(ParamKind::Module, {9, 64, 2, 0, 4}, a, b, 4));   // low nibbles agree
  // The high nibbles of 0xF5 and 0x05 are F and 0, so the same byte that agreed at bit 0 differs
  // at bit 4.
  EXPECT_FALSE(SameParamValue(ParamKind::Module, {9, 64, 2, 4, 4}, a, b, 4));
  // Sixteen bits from byte 3 would need a fifth byte. A field that cannot be read counts as
  // different, although the byte that is there is 0 on both sides.
  EXPECT_FALSE(SameParamValue(ParamKind::Module, {9, 64, 3, 0, 16}, a, b, 4));  // outside the bytes
}

TEST_F(CompareTest, ApplyTakesTheMarkedRows) {
  Pair p;
  p.Both(0, 208, 1, 8, 1, 8, 128, 128);
  p.A(0).owStart = 3;
  p.A(0).params[0] = 0x55;
  p.A(0).Output(0)->idleValue = 9;
  p.doc.SetModule(1, Mod(10, 8, 1, 0, 0, 0));  // surplus: removed when marked
  p.actual.modules[2] = Mod(20, 0, 0, 2, 8, -1, 40);
  p.actual.modules[2]->params[0] = 0x66;
  p.actual.modules[3] = Mod(20, 0, 0, 2, 8, -1, 50);  // its row stays unmarked
  p.actual.sysParamLines.push_back({1, 64, 0, 0, 8});
  p.actual.sysParams[0] = 0x42;

  auto rows = BuildCompareRows(p.doc, p.actual);
  ASSERT_EQ(rows.size(), 5u);
  // The system row comes first and slots 0 to 3 follow, so index 4 is slot 3.
  rows[4].marked = false;
  UseActual keep{false, false, false};  // take the modules, keep the nominal settings
  ASSERT_TRUE(ApplyCompareRows(p.doc, p.actual, rows, keep));
  EXPECT_TRUE(p.doc.IsModified());
  const CQJVModule* m0 = p.doc.GetModule(0);
  ASSERT_NE(m0, nullptr);
  // The actual side had 3, 0x55 and 9 in these three places. With all the flags off the nominal
  // values survive, although the row was marked.
  EXPECT_EQ(m0->owStart, 128);
  EXPECT_EQ(m0->params[0], 0);
  EXPECT_EQ(m0->Output(0)->idleValue, 0);
  EXPECT_EQ(p.doc.GetModule(1), nullptr);
  const CQJVModule* m2 = p.doc.GetModule(2);
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(m2->params[0], 0);    // the catalogue defaults (none for code 20)
  EXPECT_EQ(m2->owStart, 0);      // allocated anew
  EXPECT_EQ(p.doc.GetModule(3), nullptr);
  EXPECT_NE(p.actual.modules[3], nullptr);
  EXPECT_EQ(p.actual.modules[2], nullptr);  // the document owns it now
  EXPECT_EQ(p.doc.sysParams[0], 0x10);      // parameters not taken

  Pair q;
  q.Both(0, 208, 1, 8, 1, 8, 128, 128);
  q.A(0).owStart = 3;
  q.A(0).params[0] = 0x55;
  q.actual.sysParamLines.push_back({1, 64, 0, 0, 8});
  q.actual.sysParams[0] = 0x42;
  // The default flags do the opposite of the run above: address, parameters and system bytes all
  // come from the actual side.
  ASSERT_TRUE(ApplyCompareRows(q.doc, q.actual, BuildCompareRows(q.doc, q.actual), {}));
  EXPECT_EQ(q.doc.GetModule(0)->owStart, 3);
  EXPECT_EQ(q.doc.GetModule(0)->params[0], 0x55);
  EXPECT_EQ(q.doc.sysParams[0], 0x42);
  EXPECT_EQ(q.actual.modules[0], nullptr);
}

TEST_F(CompareTest, ApplyKeepsTheNominalModuleWhenTheActualFindsNoRoom) {
  Pair p;
  p.doc.SetModule(0, Mod(10, 8, 1, 0, 0, 0));
  p.actual.modules[0] = Mod(130, 127, 64, 0, 0);  // more input words than there are
  auto rows = BuildCompareRows(p.doc, p.actual);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].note, "Module codes differ");
  // The row is marked, so the exchange is tried and fails for want of room. The nominal module
  // must then still be in its slot at its old address, and the actual one must not be lost.
  ApplyCompareRows(p.doc, p.actual, rows, {});
  ASSERT_NE(p.doc.GetModule(0), nullptr);
  EXPECT_EQ(p.doc.GetModule(0)->code, 10);
  EXPECT_EQ(p.doc.GetModule(0)->iwStart, 0);
  ASSERT_NE(p.actual.modules[0], nullptr);  // still the upload's
  EXPECT_EQ(boxes, std::vector<std::string>{"Cannot insert module, no free IW available."});
}

}  // namespace
