/*
 * Checks how one upload from the terminal is carried into the program. TakeRefresh and
 * TakeActualAsNominal fill the document, the first with the word addresses as reported, the second
 * with addresses allocated again; TakeActual fills a separate configuration for the comparison.
 * Modules are moved out of the upload, so each test builds a fresh one with Upload().
 */
#include "remoteio/commands.h"

#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using CommandsTest = CatalogFixture;

// Two modules whose input words overlap, one that fits nowhere, and the online fields.
UploadResult Upload() {
  UploadResult r;
  r.modules[0] = NewModuleByCode(208, 1, 8, 1, 8);
  r.modules[0]->iwStart = 128;
  r.modules[1] = NewModuleByCode(10, 8, 1, 0, 0);
  r.modules[1]->iwStart = 128;
  r.modules[2] = NewModuleByCode(130, 127, 64, 0, 0);
  r.sysParams[0] = 0x31;
  r.traceBytes[4] = 7;
  r.forceMode = 1, r.idleMode = 2, r.failMode = 0;
  r.sysInfo[3] = 9;
  r.sysDiagnosis[1] = 4;
  r.time = {1, 2, 3, 4, 5};
  r.trace.push_back({0, 1, {}});
  r.traceStatus = 2;
  r.sysParamLines.push_back({1, -1, 0, 0, 8});
  r.sysConfigLines.push_back({2, -1, 1, 0, 8});
  r.menu.idle = true;
  return r;
}

// The expected values mirror those set in Upload(); a change there has to be made here as well.
void ExpectFields(const CQJVKonfDoc& doc) {
  EXPECT_EQ(doc.sysParams[0], 0x31);
  EXPECT_EQ(doc.traceParams[4], 7);
  EXPECT_EQ(doc.forceMode, 1);
  EXPECT_EQ(doc.idleMode, 2);
  EXPECT_EQ(doc.failMode, 0);
  EXPECT_EQ(doc.sysInfo[3], 9);
  EXPECT_EQ(doc.sysDiagnosis[1], 4);
  EXPECT_EQ(doc.systemTime, (std::array<int, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(doc.traceEntries.size(), 1u);
  EXPECT_EQ(doc.traceStatus, 2);
  EXPECT_EQ(doc.sysParamLines.size(), 1u);
  EXPECT_EQ(doc.sysConfigLines.size(), 1u);
  EXPECT_TRUE(doc.menu.idle);
}

TEST_F(CommandsTest, RefreshTakesTheModulesAsTheyAre) {
  CQJVKonfDoc doc;
  doc.SetModule(5, NewModuleByCode(20, 0, 0, 16, 1));
  UploadResult r = Upload();
  TakeRefresh(doc, r);
  EXPECT_EQ(doc.GetModule(5), nullptr);  // the reset
  ASSERT_TRUE(doc.GetModule(0) && doc.GetModule(1) && doc.GetModule(2));
  EXPECT_EQ(doc.GetModule(1)->iwStart, 128);  // the collision stays
  EXPECT_EQ(r.modules[0], nullptr);
  ExpectFields(doc);
  // The trace is moved, not copied: its one entry is now in the document.
  EXPECT_TRUE(r.trace.empty());
  doc.SetOnline(false);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(CommandsTest, ActualAsNominalAllocates) {
  CQJVKonfDoc doc;
  UploadResult r = Upload();
  TakeActualAsNominal(doc, r);
  ASSERT_TRUE(doc.GetModule(0) && doc.GetModule(1));
  EXPECT_EQ(doc.GetModule(0)->iwStart, 128);
  // Word 128 went to slot 0 first, so slot 1 gets the next one, 129.
  EXPECT_EQ(doc.GetModule(1)->iwStart, 129);  // moved behind the node
  EXPECT_EQ(doc.GetModule(2), nullptr);       // no room: dropped
  EXPECT_EQ(r.modules[2], nullptr);
  ExpectFields(doc);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(CommandsTest, ActualForTheComparison) {
  UploadResult r = Upload();
  ActualConfiguration a = TakeActual(r);
  ASSERT_NE(a.modules[1], nullptr);
  EXPECT_EQ(r.modules[1], nullptr);
  EXPECT_EQ(a.sysParams[0], 0x31);
  EXPECT_EQ(a.traceParams[4], 7);
  ASSERT_EQ(a.sysParamLines.size(), 1u);
  EXPECT_EQ(a.sysParamLines[0].param, 1);
  // The upload gave this line channel -1, which arrives here as 64.
  EXPECT_EQ(a.sysParamLines[0].channel, 64);
  EXPECT_EQ(a.sysParamLines[0].width, 8);
  EXPECT_TRUE(a.idleOffered);
  EXPECT_FALSE(a.failOffered);
}

TEST(UploadFlags, CommandSets) {
  // Bits 1, 3, 5 and 22, which the diagnosis pages request separately, are all in the refresh set
  // and absent from the set for the comparison.
  EXPECT_EQ(kRefreshFlags, 0x00C5002Bu);
  EXPECT_EQ(kActualFlags, 0x00BA2015u);
}

}  // namespace
