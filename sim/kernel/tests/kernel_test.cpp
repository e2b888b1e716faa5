// The stand-in's own checks: it must refuse what is no module object and catch a module that
// breaks the calling contract, so that a green execution test means something.
#include <gtest/gtest.h>

#include "kernel/kernel.h"

namespace {

// A module object around hand-written code (the map declares nothing unless told).
std::vector<std::uint8_t> Object(const std::vector<std::uint8_t>& code) {
  std::vector<std::uint8_t> o(128, 0);
  o[0] = 0xEB, o[1] = 0x7E, o[4] = 0x26, o[6] = 0x02;
  std::size_t map = 128 + code.size();
  o[0x18] = map & 0xFF, o[0x19] = static_cast<std::uint8_t>(map >> 8);
  o[0x1A] = 27298 & 0xFF, o[0x1B] = 27298 >> 8;
  o.insert(o.end(), code.begin(), code.end());
  o.resize(map + 27298 + 402, 0);
  return o;
}

// push bp, si, di, ds; mov bp,sp; push cs; call $+3; sub word [bp-4],138; les di,[bp-4];
// lds si,es:[di+8]
const std::vector<std::uint8_t> kEntry = {0x55, 0x56, 0x57, 0x1E, 0x89, 0xE5, 0x0E, 0xE8, 0x00, 0x00, 0x81,
                                          0x6E, 0xFC, 0x8A, 0x00, 0xC4, 0x7E, 0xFC, 0x26, 0xC5, 0x75, 0x08};
const std::vector<std::uint8_t> kExit = {0x89, 0xEC, 0x1F, 0x5F, 0x5E, 0x5D, 0xCA, 0x04, 0x00};

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> v;
  for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

struct ContractCase {
  const char* name;
  std::vector<std::uint8_t> code;
  const char* error;  // empty: the scan is fine
};

class Contract : public ::testing::TestWithParam<ContractCase> {};

TEST_P(Contract, ScanResult) {
  kernel::Kernel k;
  ASSERT_TRUE(k.Load(Object(GetParam().code)));
  k.SetProgramNumberForTesting(1);
  k.Start();
  kernel::ScanResult r = k.Scan();
  EXPECT_TRUE(r.ran);
  if (*GetParam().error == 0) {
    EXPECT_TRUE(r.ok) << r.error;
  } else {
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Contract,
    ::testing::Values(ContractCase{"keepsTheContract", Join({kEntry, kExit}), ""},
                      ContractCase{"runsAway", Join({kEntry, {0xEB, 0xFE}}), "did not return"},
                      ContractCase{"leavesTheArgument", {0xCB}, "argument not removed"},
                      ContractCase{"losesSi", Join({kEntry, {0x31, 0xF6, 0x89, 0xEC, 0x1F, 0x5F, 0x58, 0x5D, 0xCA, 0x04, 0x00}}),
                                   "not kept"},
                      ContractCase{"dividesByZero", Join({kEntry, {0x31, 0xDB, 0xF7, 0xFB}, kExit}), "divide error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Kernel, RefusesWhatIsNoModuleObject) {
  kernel::Kernel k;
  std::string why;
  auto o = Object(Join({kEntry, kExit}));
  o[0] = 0x90;
  EXPECT_FALSE(k.Load(o, &why));
  EXPECT_EQ(why, "no module object");
  EXPECT_FALSE(k.Load({0xEB, 0x7E}, &why));
  kernel::ScanResult r = k.Scan();
  EXPECT_FALSE(r.ok);
}

TEST(Kernel, StoppedProgramIsNotCalled) {
  kernel::Kernel k;
  ASSERT_TRUE(k.Load(Object(Join({kEntry, kExit}))));
  k.SetProgramNumberForTesting(1);
  EXPECT_FALSE(k.Scan().ran);
  k.Start();
  EXPECT_TRUE(k.Scan().ran);
}

TEST(Kernel, TimersCountDownInHundredths) {
  // Start timer 2 (mode 1) through the service from a tiny module.
  std::vector<std::uint8_t> start = {0xB8, 0x01, 0x00, 0x50, 0xB8, 0x02, 0x00, 0x50,
                                     0x26, 0xFF, 0x5D, 0x28, 0xC4, 0x7E, 0xFC};
  kernel::Kernel k;
  ASSERT_TRUE(k.Load(Object(Join({kEntry, start, kExit}))));
  k.SetProgramNumberForTesting(1);
  k.Start();
  k.WriteWord(23200 + 22, 30);  // TV2
  ASSERT_TRUE(k.Scan().ok);
  ASSERT_EQ(k.calls().size(), 1u);
  EXPECT_EQ(k.calls()[0].args, (std::vector<std::uint16_t>{1, 2}));
  EXPECT_TRUE(k.ReadBit(23220, 1));
  EXPECT_EQ(k.ReadWord(23224), 30);
  k.AdvanceTime(29);
  EXPECT_TRUE(k.ReadBit(23220, 1));
  EXPECT_EQ(k.ReadWord(23224), 1);
  k.AdvanceTime(5);
  EXPECT_FALSE(k.ReadBit(23220, 1));
  EXPECT_EQ(k.ReadWord(23224), 0);
}

// Header and code of a module as a run file holds it (no use map).
std::vector<std::uint8_t> Module(const std::vector<std::uint8_t>& code) {
  std::vector<std::uint8_t> o(128, 0);
  o[0] = 0xEB, o[1] = 0x7E, o[6] = 0x02;
  o[0x18] = static_cast<std::uint8_t>((128 + code.size()) & 0xFF);
  o[0x19] = static_cast<std::uint8_t>((128 + code.size()) >> 8);
  o.insert(o.end(), code.begin(), code.end());
  return o;
}

TEST(Kernel, StartedCmpRunsAfterItsCallerWhichWaitsUntilTheCmpIsDone) {
  // P1 counts its calls in MW0 and starts CMP 2 each time; CMP 2 counts in MW1 and takes two
  // calls to finish (its resume field goes 1, 0).
  const std::vector<std::uint8_t> program = Join(
      {kEntry, {0xFF, 0x84, 0x00, 0x04, 0xB8, 0x02, 0x00, 0x50, 0x26, 0xFF, 0x5D, 0x24, 0xC4, 0x7E, 0xFC}, kExit});
  const std::vector<std::uint8_t> cmp = Join(
      {kEntry, {0xFF, 0x84, 0x02, 0x04, 0x26, 0x8B, 0x45, 0x1C, 0x35, 0x01, 0x00, 0x26, 0x89, 0x45, 0x1C}, kExit});
  kernel::Kernel k;
  k.strict = true;
  std::string why;
  ASSERT_TRUE(k.AddModule(kernel::ModuleKind::Program, 1, Module(program), {}, &why)) << why;
  ASSERT_TRUE(k.AddModule(kernel::ModuleKind::Cmp, 2, Module(cmp), {}, &why)) << why;
  k.StartProgram(1);
  const std::pair<int, int> expected[] = {{1, 1}, {1, 2}, {2, 3}, {2, 4}, {3, 5}};
  for (const auto& [calls, cmpCalls] : expected) {
    auto r = k.ScanAllForTesting();
    ASSERT_TRUE(r[1].ok) << r[1].error;
    EXPECT_EQ(k.ReadWord(1024), calls);
    EXPECT_EQ(k.ReadWord(1026), cmpCalls);
  }
  EXPECT_EQ(k.Program(1).waitingCmp, 2);
}

TEST(Kernel, CallsOfMissingOrEndlesslyNestedModulesStopTheProgram) {
  // push 1; call far es:[di+2Ch] (CFM 1); les di,[bp-4]
  const std::vector<std::uint8_t> callsCfm1 = Join({kEntry, {0xB8, 0x01, 0x00, 0x50, 0x26, 0xFF, 0x5D, 0x2C, 0xC4, 0x7E, 0xFC}, kExit});
  kernel::Kernel k;
  k.strict = true;
  ASSERT_TRUE(k.AddModule(kernel::ModuleKind::Program, 0, Module(callsCfm1), {}));
  k.StartProgram(0);
  auto r = k.ScanAllForTesting();
  EXPECT_EQ(r[0].fault, kernel::Fault::MissingModule) << r[0].error;
  EXPECT_FALSE(k.Program(0).running);
  // CFM 1 calls itself.
  ASSERT_TRUE(k.AddModule(kernel::ModuleKind::Cfm, 1, Module(callsCfm1), {}));
  k.StartProgram(0);
  r = k.ScanAllForTesting();
  EXPECT_EQ(r[0].fault, kernel::Fault::Contract);
  EXPECT_NE(r[0].error.find("nested too deep"), std::string::npos) << r[0].error;
  EXPECT_FALSE(k.AddModule(kernel::ModuleKind::Cfm, 1, Module(callsCfm1), {})) << "a module is loaded once";
  EXPECT_FALSE(k.AddModule(kernel::ModuleKind::Program, 64, Module(callsCfm1), {}));
}

}  // namespace
