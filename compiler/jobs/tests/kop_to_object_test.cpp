// Ladder programs built from elements, saved as a ladder file with its letter-code text, go
// through the ladder job into module objects that run in the kernel stand-in; each one's
// statement-list counterpart, compiled by the statement-list job, gives the same outputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "jobs/jobs.h"
#include "kernel/kernel.h"
#include "ladder/host.h"
#include "ladder/network.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using compiler_test::Slurp;
using compiler_test::Spit;

// Ladder elements are built from display notation, while the program table uses internal notation.
// A failed conversion fails the test without stopping it, and the caller then gets whatever d
// holds.
std::string Display(const std::string& internal) {
  std::string d;
  EXPECT_TRUE(ladder::DefaultHost().InternalToDisplay(internal, d)) << internal;
  return d;
}

ladder::ElementPtr Contact(const std::string& op, bool negated = false) {
  auto c = std::make_unique<ladder::Contact>(Display(op));
  c->SetNegated(negated);
  return c;
}

template <class G>
ladder::ElementPtr Group(std::vector<ladder::ElementPtr> children) {
  // The children are moved out of the vector in order, so the group ends up holding them in the
  // sequence the table gives.
  auto g = std::make_unique<G>();
  for (auto& c : children) g->children.push_back(std::move(c));
  return g;
}
// The fold pushes the arguments from left to right, which keeps the written order. An initializer
// list would have to copy the elements; push_back can move them.
template <class... E>
ladder::ElementPtr Series(E... e) {
  std::vector<ladder::ElementPtr> v;
  (v.push_back(std::move(e)), ...);
  return Group<ladder::Serial>(std::move(v));
}
template <class... E>
ladder::ElementPtr Parallel(E... e) {
  std::vector<ladder::ElementPtr> v;
  (v.push_back(std::move(e)), ...);
  return Group<ladder::Parallel>(std::move(v));
}

// Rung turns these kinds into coil flags. kOut sets none of them, and kJumpTo marks the coil as a
// jump whose text is a label.
enum CoilKind { kOut, kOutNegated, kSet, kReset, kJumpTo };
struct CoilSpec {
  CoilKind kind;
  std::string operand;  // internal notation, or the label of a jump
};

// Builds one network from an input, its coils and further elements on the same rung. The coil list
// may be empty when a box in further does the work, as in the timer and counter programs.
std::unique_ptr<ladder::Network> Rung(ladder::ElementPtr input, std::vector<CoilSpec> coils,
                                      std::string label = {}, std::vector<ladder::ElementPtr> further = {}) {
  auto rung = std::make_unique<ladder::Rung>();
  rung->input = std::move(input);
  for (auto& e : further) rung->further.push_back(std::move(e));
  for (const CoilSpec& s : coils) {
    // A jump's label is no operand, so it skips the conversion to display notation.
    ladder::Coil& c = rung->coils.Add(s.kind == kJumpTo ? s.operand : Display(s.operand));
    // Two flags encode four kinds of coil: kOutNegated is negated alone, kSet is set/reset alone,
    // and kReset is both together. A reset without the negated flag would come out as a set.
    c.SetNegated(s.kind == kOutNegated || s.kind == kReset);
    c.SetSetResetForTesting(s.kind == kSet || s.kind == kReset);
    c.SetFlags(ladder::Coil::kJump, s.kind == kJumpTo);
  }
  auto n = std::make_unique<ladder::Network>(std::move(rung));
  n->label = std::move(label);
  return n;
}

// A timer or counter box: the instance, then its preset.
ladder::ElementPtr PresetBox(const char* name, const std::string& instance, const std::string& preset) {
  auto b = std::make_unique<ladder::Box>(name, true);
  b->SetInstance(Display(instance));
  // The preset, such as K30, is handed over as written; the instance alone goes through Display.
  b->Pins().push_back(std::make_unique<ladder::Operand>(preset));
  return b;
}

// An operator box whose result goes to a word.
ladder::ElementPtr AddBox(const std::string& a, const std::string& b, const std::string& to) {
  auto box = std::make_unique<ladder::Box>("+");
  box->Pins().push_back(std::make_unique<ladder::Operand>(Display(a)));
  // The second addend is a constant such as K7 and is passed unconverted, unlike the two word
  // operands.
  box->Pins().push_back(std::make_unique<ladder::Operand>(b));
  auto assign = std::make_unique<ladder::Assign>();
  // The box becomes the inner element of the assignment, and the coil added next names the word
  // that takes the sum.
  assign->inner = std::move(box);
  assign->coils.Add(Display(to));
  return assign;
}

using Builder = std::function<void(ladder::NetworkList&)>;

struct Program {
  const char* name;
  Builder ladder;
  const char* stl;  // the same program as a statement list
  std::vector<std::pair<std::uint16_t, std::uint8_t>> outputs;  // image byte and mask; mask 0: a word
};

// GoogleTest finds this by overload and shows the program's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// Byte offsets in the process image. A bit is given by its byte and a mask, so A0.3 is offset 512
// with mask 0x08.
constexpr std::uint16_t A0 = 512, MW1 = 1026;

const Program kPrograms[] = {
    {"series_parallel_negation",
     [](ladder::NetworkList& l) {
       // One condition drives two opposite coils. Input 1 (E0.0 on) gives A0.0 = 1 and A0.1 = 0;
       // input 5 adds E0.2, which breaks the series and swaps both.
       auto n = Rung(Series(Parallel(Contact("E0.0"), Contact("E0.1")), Contact("E0.2", true)), {{kOut, "A0.0"}, {kOutNegated, "A0.1"}});
       l.Add(n);
     },
     "w ( E0.0 o E0.1 ) u n E0.2 d s A0.0 r A0.1 f r A0.0 s A0.1\n",
     {{A0, 0x01}, {A0, 0x02}}},
    {"set_reset_coils_on_edges",
     [](ladder::NetworkList& l) {
       // In the list, M9.0 and M9.1 remember the inputs from the scan before, so set and reset act
       // on rising edges. Going from input 1 to 3 resets A0.0 although E0.0 is still on.
       auto a = Rung(Contact("E0.0"), {{kSet, "A0.0"}});
       auto b = Rung(Contact("E0.1"), {{kReset, "A0.0"}});
       l.Add(a);
       l.Add(b);
     },
     "w E0.0 u n M9.0 d s A0.0\nw E0.0 d s M9.0 f r M9.0\nw E0.1 u n M9.1 d r A0.0\nw E0.1 d s M9.1 f r M9.1\n",
     {{A0, 0x01}}},
    {"on_delay_timer_box",
     [](ladder::NetworkList& l) {
       std::vector<ladder::ElementPtr> box;
       // The inputs hold E0.0 on for at most three steps in a row (1, 1, 3), that is six scans, so
       // the delay has to run out within them for A0.3 to change.
       box.push_back(PresetBox("Timer", "TE2", "K30"));
       auto a = Rung(Contact("E0.0"), {}, {}, std::move(box));
       auto b = Rung(Contact("TE2"), {{kOut, "A0.3"}});
       l.Add(a);
       l.Add(b);
     },
     "w E0.0 d s TE2 m 0.3 f s TE2\nw TE2 d s A0.3 f r A0.3\n",
     {{A0, 0x08}}},
    {"counter_box_and_add_box",
     [](ladder::NetworkList& l) {
       std::vector<ladder::ElementPtr> box;
       box.push_back(PresetBox("Counter", "Z4", "K2"));
       auto a = Rung(Contact("E0.2"), {}, {}, std::move(box));
       std::vector<ladder::ElementPtr> add;
       // The list adds on the rising edge of E0.0, not in every scan with E0.0 on. The input table
       // has four such edges, so MW1 grows by 28 over the run.
       add.push_back(AddBox("MW1", "K7", "MW1"));
       auto b = Rung(Contact("E0.0"), {}, {}, std::move(add));
       auto c = Rung(Contact("Z4"), {{kOut, "A0.4"}});
       l.Add(a);
       l.Add(b);
       l.Add(c);
     },
     "w E0.2 u n M9.2 d s Z4 l @2 q ZV4\nw E0.2 d s M9.2 f r M9.2\nw E0.0 u n M9.0 d l MW1 + @7 q MW1\n"
     "w E0.0 d s M9.0 f r M9.0\nw Z4 d s A0.4 f r A0.4\n",
     {{A0, 0x10}, {MW1, 0}}},
    {"nop_contacts_in_branches_drop_out",
     [](ladder::NetworkList& l) {
       auto nop = [] { return ladder::ElementPtr(std::make_unique<ladder::Contact>("NOP")); };
       // A NOP branch must vanish rather than conduct. If it conducted, A0.0 would stay on
       // whatever E0.0 does.
       auto a = Rung(Parallel(Contact("E0.0"), nop()), {{kOut, "A0.0"}});
       // Here a NOP drops out of a series, and a parallel group of nothing but NOPs disappears as
       // a whole, leaving E0.1 alone.
       auto b = Rung(Series(nop(), Contact("E0.1"), Parallel(nop(), nop())), {{kOut, "A0.1"}});
       l.Add(a);
       l.Add(b);
     },
     "w E0.0 d s A0.0 f r A0.0\nw E0.1 d s A0.1 f r A0.1\n",
     {{A0, 0x01}, {A0, 0x02}}},
    {"jump_to_a_labelled_network",
     [](ladder::NetworkList& l) {
       // With E0.0 on, the first scan of a step jumps and the second resumes at SKIP, so A0.6 is
       // refreshed and A0.5 keeps its value. At input 3, A0.6 turns on while A0.5 stays off; input
       // 2 then turns on A0.5 as well.
       auto a = Rung(Contact("E0.0"), {{kJumpTo, "SKIP"}});
       auto b = Rung(Contact("E0.1"), {{kOut, "A0.5"}});
       auto c = Rung(Contact("E0.1"), {{kOut, "A0.6"}}, "SKIP");
       l.Add(a);
       l.Add(b);
       l.Add(c);
     },
     // the scan after a jump starts at the label: M9.5 says a jump was taken
     // (M9.6: this scan resumed after one; M9.5: this scan jumps)
     "w M9.5 d s M9.6 r M9.5 f r M9.6 l E0.0 q M9.5\nw n M9.6 u n M9.5 d l E0.1 q A0.5\n"
     "w M9.6 o n M9.5 d l E0.1 q A0.6\n",
     {{A0, 0x20}, {A0, 0x40}}},
};

class KopToObject : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / "zvk-kop-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so dir_ holds the real folder name from here on.
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    // The controller type becomes part of the object's file name, which Object relies on.
    jobs::SetControllerTypeSourceForTesting([] { return std::string("QXW"); });
  }
  void TearDown() override {
    jobs::SetControllerTypeSourceForTesting({});
    fs::remove_all(dir_);
  }
  std::vector<std::uint8_t> Object(const std::string& module) {
    std::string obj = Slurp(fs::path(dir_) / (module + ".QXW.OBJ"));
    return {obj.begin(), obj.end()};
  }
  // Polls until the job ends, for 60 seconds at most. A failed ASSERT leaves this helper but not
  // the test that called it.
  static void Wait(int (*running)()) {
    auto until = std::chrono::steady_clock::now() + 60s;
    while (running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(running());
  }
  std::string dir_;
};

TEST_P(KopToObject, RunsLikeItsStatementList) {
  const Program& p = GetParam();
  ladder::NetworkList list;
  p.ladder(list);
  std::string why;
  ASSERT_TRUE(ladder::SaveLadderFile(list, dir_ + "/CZ0P01V1.KOP", ladder::DefaultHost(), &why)) << why;
  ASSERT_EQ(jobs::StartLdrCompiler(dir_, "CZ0P01V1"), 1);
  Wait(jobs::IsLdrCompilerRunning);
  ASSERT_EQ(jobs::GetLdrCompilerErrorCount(), 0)
      << Slurp(fs::path(dir_) / "CZ0P01V1.LOG") << Slurp(fs::path(dir_) / "CZ0P01V1.OUT");
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "CZ0P01V1.INT"));
  // The cross reference names networks: its numbers run up to the last network.
  std::istringstream xref(Slurp(fs::path(dir_) / "CZ0P01V1.XREF"));
  int highest = 0;
  // An entry reads like "E0.1 2w": the operand, then the network number with a letter. stoi stops
  // at the letter and gives 2.
  for (std::string op, where; xref >> op >> where;) highest = std::max(highest, std::stoi(where));
  EXPECT_EQ(highest, list.GetSize());

  // The list gets its own module number, so its log, cross reference and object do not overwrite
  // those of the ladder module in the same folder.
  Spit(fs::path(dir_) / "CZ0P02V1.AWL", p.stl);
  ASSERT_EQ(jobs::StartStlCompiler(dir_, "CZ0P02V1"), 1);
  Wait(jobs::IsStlCompilerRunning);
  ASSERT_EQ(jobs::GetStlCompilerErrorCount(), 0) << Slurp(fs::path(dir_) / "CZ0P02V1.LOG");

  kernel::Kernel ld, stl;
  ASSERT_TRUE(ld.Load(Object("CZ0P01V1"), &why)) << why;
  ASSERT_TRUE(stl.Load(Object("CZ0P02V1"), &why)) << why;
  EXPECT_EQ(ld.HeaderWordForTesting(0x02), 1);
  EXPECT_EQ(ld.HeaderWordForTesting(0x14), list.GetSize());
  for (kernel::Kernel* k : {&ld, &stl}) {
    k->SetProgramNumberForTesting(1);
    k->Start();
  }
  // Every input combination of E0.0 .. E0.2, each held for two scans, with time passing.
  const int inputs[] = {0, 1, 1, 3, 2, 0, 4, 4, 0, 4, 5, 1, 0, 7, 6, 2, 0, 1, 3, 0};
  std::vector<std::set<int>> seen(p.outputs.size());
  for (std::size_t s = 0; s < std::size(inputs); ++s) {
    for (int rep = 0; rep < 2; ++rep) {
      for (kernel::Kernel* k : {&ld, &stl}) {
        // Both kernels get the same time step and input byte before their scan; otherwise timers
        // and edges could drift apart and the comparison would mean nothing.
        k->AdvanceTime(20);
        // The bits of the value are the inputs: 5 turns on E0.0 and E0.2 and turns off E0.1.
        k->WriteByte(0, static_cast<std::uint8_t>(inputs[s]));
        kernel::ScanResult r = k->Scan();
        ASSERT_TRUE(r.ran && r.ok) << r.error;
        ASSERT_TRUE(k->useMapViolationsForTesting().empty()) << k->useMapViolationsForTesting().front();
      }
      for (std::size_t i = 0; i < p.outputs.size(); ++i) {
        auto [off, mask] = p.outputs[i];
        // Recording the ladder side is enough, because the comparison below ties the list's value
        // to it. A mask of 0 selects the whole word at the offset.
        seen[i].insert(mask ? ld.ReadBit(off, mask) : ld.ReadWord(off));
        if (mask) {
          EXPECT_EQ(ld.ReadBit(off, mask), stl.ReadBit(off, mask)) << p.name << " scan " << s << "/" << rep << " at " << off << " mask " << int(mask);
        } else {
          EXPECT_EQ(ld.ReadWord(off), stl.ReadWord(off)) << p.name << " scan " << s << "/" << rep << " word " << off;
        }
      }
    }
  }
  // Each output changed at least once: equal outputs that never moved would prove nothing.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_GE(seen[i].size(), 2u) << p.name << " output " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, KopToObject, ::testing::ValuesIn(kPrograms));

}  // namespace
