// Ladder module objects in the kernel stand-in, over several scans: coils follow the network
// result on every scan, the other actions run on its rising edge only.
#include <gtest/gtest.h>

#include <sstream>

#include "kernel/kernel.h"
#include "support.h"

using backend_test::CompileLadder;

namespace {

// "A0.1" or "MW3": what a case looks at after each scan.
struct Probe {
  // Chooses how the probe is read: a whole word at off, or the bit that mask selects in the byte
  // at off. A word probe leaves mask at 0.
  bool word = false;
  std::uint16_t off = 0;
  std::uint8_t mask = 0;
};

// MW has to be tested first, because the bit branch would also accept its leading M. MW1 gives
// offset 1026. A0.1 gives base 512, word 0, bit 1, so offset 512 and mask 0x02. A leading letter
// other than A or M is taken as an input, at base 0.
Probe ProbeOf(const std::string& name) {
  Probe p;
  if (name.rfind("MW", 0) == 0) {
    p.word = true;
    p.off = static_cast<std::uint16_t>(1024 + 2 * std::stoi(name.substr(2)));
    return p;
  }
  int base = name[0] == 'A' ? 512 : name[0] == 'M' ? 1024 : 0;
  std::size_t dot = name.find('.');
  int w = std::stoi(name.substr(1, dot - 1)), b = std::stoi(name.substr(dot + 1));
  p.off = static_cast<std::uint16_t>(base + 2 * w + b / 8);
  p.mask = static_cast<std::uint8_t>(1 << (b % 8));
  return p;
}

struct ScanStep {
  int inputs;              // E0.0 .. E0.3 as bits 0 .. 3
  // Is indexed by probe number without a length check, so it needs a value for each entry of the
  // case's probes.
  std::vector<int> want;   // one value per probe, after the scan
  unsigned advance = 0;    // hundredths of a second let pass before the scan
};

// One compiled text with the sequence of scans it goes through. The scans of a case build on each
// other, so an expected value depends on the scans before it and their order cannot be changed
// freely.
struct LadderCase {
  const char* name;
  const char* text;  // intermediate text of the networks
  std::vector<std::string> probes;
  std::vector<ScanStep> scans;
};

void PrintTo(const LadderCase& c, std::ostream* os) { *os << c.name; }

// Needs no shared fixture state: each case creates its own kernel in the test body.
class LadderRun : public ::testing::TestWithParam<LadderCase> {};

TEST_P(LadderRun, OutputsScanByScan) {
  const LadderCase& c = GetParam();
  auto compiled = CompileLadder(c.text);
  ASSERT_EQ(compiled.errors, 0) << c.text << "\n" << compiled.messages;
  kernel::Kernel k;
  std::string why;
  ASSERT_TRUE(k.Load(compiled.object, &why)) << why;
  k.SetProgramNumberForTesting(1);
  k.Start();
  std::vector<Probe> probes;
  for (const std::string& p : c.probes) probes.push_back(ProbeOf(p));
  for (std::size_t s = 0; s < c.scans.size(); ++s) {
    const ScanStep& step = c.scans[s];
    // Time passes before the new inputs are written, so a timer can run out between two scans and
    // the following scan sees it.
    if (step.advance) k.AdvanceTime(step.advance);
    // The four inputs share byte 0 and are all rewritten, including those that go off. A step with
    // inputs = 3 has E0.0 and E0.1 on and the other two off.
    for (int b = 0; b < 4; ++b) k.WriteBit(static_cast<std::uint16_t>(0), static_cast<std::uint8_t>(1 << b), step.inputs & (1 << b));
    kernel::ScanResult r = k.Scan();
    ASSERT_TRUE(r.ran && r.ok) << "scan " << s << ": " << r.error;
    ASSERT_TRUE(k.useMapViolationsForTesting().empty()) << k.useMapViolationsForTesting().front();
    for (std::size_t i = 0; i < probes.size(); ++i) {
      // Words are compared as signed numbers and bits as 0 or 1, so both kinds fit the int list of
      // expected values.
      int got = probes[i].word ? static_cast<std::int16_t>(k.ReadWord(probes[i].off))
                               : k.ReadBit(probes[i].off, probes[i].mask);
      EXPECT_EQ(got, step.want[i]) << c.name << ": " << c.probes[i] << " after scan " << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LadderRun,
    ::testing::Values(
        LadderCase{"coil_follows_contact", "w E0.0 q A0.0\n", {"A0.0"}, {{0, {0}}, {1, {1}}, {0, {0}}, {1, {1}}}},
        LadderCase{"negated_coil", "w E0.0 q n A0.0\n", {"A0.0"}, {{0, {1}}, {1, {0}}, {0, {1}}}},
        LadderCase{"negated_contact", "w n E0.0 q A0.0\n", {"A0.0"}, {{0, {1}}, {1, {0}}}},
        LadderCase{"series_and_parallel",
                   "w ( E0.0 u E0.1 ) o E0.2 q A0.0\n",
                   {"A0.0"},
                   {{0, {0}}, {1, {0}}, {3, {1}}, {4, {1}}, {2, {0}}, {7, {1}}}},
        LadderCase{"two_coils_one_network", "w E0.0 x E0.1 q A0.0 q n A0.1\n", {"A0.0", "A0.1"},
                   {{0, {0, 1}}, {1, {1, 0}}, {3, {0, 1}}, {2, {1, 0}}}},
        LadderCase{"inc_once_per_rising_edge", "w E0.0 i MW0\n", {"MW0"},
                   {{0, {0}}, {1, {1}}, {1, {1}}, {0, {1}}, {1, {2}}, {1, {2}}}},
        LadderCase{"first_scan_counts_as_edge", "w n E0.0 i MW0\n", {"MW0"}, {{0, {1}}, {0, {1}}, {1, {1}}, {0, {2}}}},
        LadderCase{"nop_condition_every_scan_an_edge", "w a i MW0\n", {"MW0"}, {{0, {1}}, {0, {2}}, {0, {3}}}},
        LadderCase{"set_on_edge_coil_every_scan",
                   "w E0.0 s A0.0 q A0.1\nw E0.1 r A0.0\n",
                   {"A0.0", "A0.1"},
                   {{1, {1, 1}}, {0, {1, 0}}, {2, {0, 0}}, {3, {1, 1}}, {1, {1, 1}}, {0, {1, 0}}, {2, {0, 0}}, {1, {1, 1}}}},
        LadderCase{"coil_after_actions_keeps_the_result",
                   "w E0.0 r A0.2 i MW0 q A0.0 q n A0.1\n",
                   {"A0.0", "A0.1", "MW0"},
                   {{0, {0, 1, 0}}, {1, {1, 0, 1}}, {1, {1, 0, 1}}, {0, {0, 1, 1}}}},
        LadderCase{"load_words_on_edge", "w E0.0 l ( MW1 + @5 q MW1 )\n", {"MW1"},
                   {{1, {5}}, {1, {5}}, {0, {5}}, {1, {10}}}},
        // a bit value to a bit, like a LOAD of words, on the rising edge only
        LadderCase{"bit_load_on_edge", "w E0.0 l ( E0.1 u n E0.2 q A0.5 )\n", {"A0.5"},
                   {{3, {1}}, {1, {1}}, {0, {1}}, {1, {0}}, {7, {0}}, {0, {0}}, {3, {1}}}},
        LadderCase{"comparison_contact",
                   "w E0.0 i MW1\nw ( MW1 > @2 ) q A0.0\n",
                   {"MW1", "A0.0"},
                   {{1, {1, 0}}, {0, {1, 0}}, {1, {2, 0}}, {0, {2, 0}}, {1, {3, 1}}}},
        // a comparison outside brackets ends the condition: the TO after it is the coil
        LadderCase{"comparison_then_coil", "w E0.0 i MW1\nw MW1 > @1 q A0.0 q n A0.1\n", {"A0.0", "A0.1"},
                   {{1, {0, 1}}, {0, {0, 1}}, {1, {1, 0}}}},
        LadderCase{"counter_with_preset",
                   "w E0.1 s Z1 m @3\nw E0.0 i ZW1\nw Z1 q A0.0\n",
                   {"A0.0"},
                   {{0, {0}}, {2, {1}}, {0, {1}}, {1, {1}}, {0, {1}}, {1, {1}}, {0, {1}}, {1, {0}}}},
        LadderCase{"on_delay_timer",
                   "w E0.0 s TE1 m 0.5\nw TE1 q A0.0\n",
                   {"A0.0"},
                   {{1, {0}}, {1, {0}, 20}, {1, {1}, 40}, {1, {1}}, {0, {0}}, {1, {0}}, {1, {1}, 60}}},
        LadderCase{"jump_ends_the_scan_and_resumes_at_the_label",
                   "w E0.0 b 1\nw E0.1 q A0.0\n#1 w E0.1 q A0.1\n",
                   {"A0.0", "A0.1"},
                   {{3, {0, 0}}, {3, {0, 1}}, {3, {0, 1}}, {2, {0, 1}}, {2, {1, 1}}, {0, {0, 0}}}},
        LadderCase{"jump_backward",
                   "#1 w E0.1 q A0.0\nw E0.0 b 1\nw E0.1 q A0.1\n",
                   {"A0.0", "A0.1"},
                   {{2, {1, 1}}, {3, {1, 1}}, {1, {0, 1}}, {0, {0, 0}}}},
        // a jump to no network is the return: the networks after it wait, the next scan
        // starts at the top
        LadderCase{"return_ends_the_scan_and_the_next_starts_at_the_top",
                   "w E0.0 q A0.0\nw E0.1 b 0\nw E0.0 q A0.1\n",
                   {"A0.0", "A0.1"},
                   {{1, {1, 1}}, {3, {1, 1}}, {2, {0, 1}}, {2, {0, 1}}, {0, {0, 0}}, {1, {1, 1}}}},
        // the edge of the actions before a return is kept although the scan ends there
        LadderCase{"edge_actions_before_a_return_once_per_edge",
                   "w E0.0 i MW0 b 0\nw a i MW1\n",
                   {"MW0", "MW1"},
                   {{1, {1, 0}}, {1, {1, 0}}, {0, {1, 1}}, {1, {2, 1}}, {1, {2, 1}}}}));

TEST(LadderObject, HeaderNamesLanguageAndNetworks) {
  std::string text;
  // Eleven networks reuse the eight bits A0.0 to A0.7, so the last three write to outputs that
  // already have a coil. That is accepted and must not change the count of networks in the header.
  for (int n = 0; n < 11; ++n) text += "w E0.0 q A0." + std::to_string(n % 8) + "\n";
  auto c = CompileLadder(text);
  ASSERT_EQ(c.errors, 0) << c.messages;
  // Header words are stored low byte first.
  auto word = [&](std::size_t at) { return c.object[at] | (c.object[at + 1] << 8); };
  EXPECT_EQ(word(0x02), 1);
  EXPECT_EQ(word(0x14), 11);
  EXPECT_EQ(word(0x16), 2);
}

// The texts break the rules in different ways: a jump without its target, a step number used
// twice, a timer as coil, the d form that ladder text does not accept, a network without an action
// and one without a condition. A fault must leave no object at all, not a partial one.
TEST(LadderObject, FaultsAreCountedAndLeaveNoObject) {
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad cases[] = {
      {"w E0.0 b 2\n#1 w a q A0.0\n", "step missing."},
      {"#1 w a q A0.0\n#1 w a q A0.1\n", "multiple defined step."},
      {"w E0.0 q T1 m 2\n", "Compilation terminated by exception"},
      {"w E0.0 d s A0.0\n", "Syntax error"},
      {"w E0.0\n", "Syntax error"},
      {"d a\n", "Syntax error"},
  };
  for (const Bad& b : cases) {
    auto c = CompileLadder(b.text);
    EXPECT_GT(c.errors, 0) << b.text;
    EXPECT_FALSE(c.objectExists) << b.text;
    // Looks for the expected text as a part of the messages, so others may stand around it.
    EXPECT_NE(c.messages.find(b.message), std::string::npos) << b.text << c.messages;
  }
}

}  // namespace

namespace {

// Header and code, and the operand-use map, of a compiled ladder module.
struct Parts {
  std::vector<std::uint8_t> code, map;
};
// Takes a compiled object apart for AddModule, which wants code and map separately. The header
// word at 0x18 gives the start of the map, low byte first; what lies before it, header included,
// is the code. EXPECT is used because an ASSERT cannot return from a function that has a result.
Parts Split(const std::string& text, const std::string& module) {
  auto c = CompileLadder(text, module);
  EXPECT_EQ(c.errors, 0) << module << "\n" << c.messages;
  Parts p;
  // An object too short for its header gives empty parts, so the map position is not read from
  // bytes that do not exist.
  if (c.object.size() < 128) return p;
  std::size_t at = c.object[0x18] | (c.object[0x19] << 8);
  p.code.assign(c.object.begin(), c.object.begin() + at);
  p.map.assign(c.object.begin() + at, c.object.begin() + at + 27298);
  return p;
}

// A program calls a ladder CFM within its scan and starts a ladder CMP, which runs after it;
// the next scan goes on behind the call with the network result it had.
TEST(LadderModules, CfmCallAndCmpStartFromNetworks) {
  kernel::Kernel k;
  k.strict = true;
  std::string why;
  Parts cfm = Split("w E0.1 q A0.2\n", "CZ0F02V1");
  Parts cmp = Split("w a s A0.3\n", "CZ0B03V1");
  Parts prog = Split("w E0.0 g 2 q A0.0\nw E0.0 c 3 q A0.4\nw a q A0.1\n", "CZ0P01V1");
  // The numbers given here are the ones the networks use: g 2 finds the CFM and c 3 the CMP.
  ASSERT_TRUE(k.AddModule(kernel::ModuleKind::Cfm, 2, cfm.code, cfm.map, &why)) << why;
  ASSERT_TRUE(k.AddModule(kernel::ModuleKind::Cmp, 3, cmp.code, cmp.map, &why)) << why;
  ASSERT_TRUE(k.AddModule(kernel::ModuleKind::Program, 1, prog.code, prog.map, &why)) << why;
  k.StartProgram(1);
  auto scan = [&] {
    auto results = k.ScanAllForTesting();
    ASSERT_TRUE(results[1].ok) << results[1].error;
  };
  // The CFM copies E0.1 to A0.2, so E0.1 has to be on for its run to be visible.
  k.WriteByte(0, 0x03);  // E0.0, E0.1
  scan();
  EXPECT_TRUE(k.ReadBit(512, 0x04)) << "the CFM ran";
  EXPECT_TRUE(k.ReadBit(512, 0x01));
  EXPECT_TRUE(k.ReadBit(512, 0x08)) << "the CMP ran after its caller";
  EXPECT_FALSE(k.ReadBit(512, 0x10)) << "the caller's scan ended at the start of the CMP";
  EXPECT_FALSE(k.ReadBit(512, 0x02));
  scan();
  EXPECT_TRUE(k.ReadBit(512, 0x10)) << "the coil behind the call has the network result";
  EXPECT_TRUE(k.ReadBit(512, 0x02));
  k.WriteByte(0, 0x00);
  // The outputs are cleared by hand, so A0.1 can be on afterwards only if this scan got as far as
  // the last network again.
  k.WriteByte(512, 0x00);
  scan();
  EXPECT_FALSE(k.ReadBit(512, 0x01));
  EXPECT_FALSE(k.ReadBit(512, 0x10));
  EXPECT_FALSE(k.ReadBit(512, 0x04)) << "no call without an edge";
  EXPECT_TRUE(k.ReadBit(512, 0x02));
}

}  // namespace
