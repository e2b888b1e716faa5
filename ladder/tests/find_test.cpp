// Global Find in ladder programs: the letter-code text written beside the ladder file is
// searched by operand (through the allocation list) and as plain text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editors/alloclist.h"
#include "editors/operand.h"
#include "ladder/find.h"
#include "ladder/iec.h"
#include "ladder/network.h"
#include "scratch_dir.h"

using namespace ladder;
namespace fs = std::filesystem;

namespace {

// Elements hold their operands in display form.
std::unique_ptr<Network> Rung1(const char* contact, const char* coil) {
  auto rung = std::make_unique<Rung>();
  auto serial = std::make_unique<Serial>();
  serial->children.push_back(std::make_unique<Contact>(contact));
  rung->input = std::move(serial);
  rung->coils.Add(coil);
  return std::make_unique<Network>(std::move(rung));
}

struct LadderFind : ::testing::Test {
  void SetUp() override {
    editors::SetDisplayNotation(editors::kEnglish);
    IECInitKeywords(editors::kEnglish);
    dir = zvktest::ScratchDir("ladder_find_");
    fs::create_directories(dir);
    kop = (dir / "CZ0P05V0.KOP").string();
    // Three rungs: the absolute input, its symbol, and the absolute input again on a coil's rung.
    NetworkList list;
    for (auto [c, q] : {std::pair{"I0.1", "O0.0"}, std::pair{"Start", "O0.1"}, std::pair{"I0.2", "O0.2"}}) {
      auto n = Rung1(c, q);
      list.Add(n);
    }
    std::string error;
    ASSERT_TRUE(SaveLadderFile(list, kop, DefaultHost(), &error)) << error;
    alloc.Add(editors::MakeAllocEntry(editors::OperandToInternalString("I0.1", editors::kEnglish), "Start", "",
                                      editors::kEnglish));
    opt.notation = editors::kEnglish;
    opt.allocList = &alloc;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> Find(std::string_view text, bool matchCase, bool byOperand) {
    return FindOperandInLadder(kop, text, matchCase, byOperand, opt);
  }
  std::string OutText() const {
    std::ifstream in(OutNameFor(kop), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The 0-based line of the letter-code text that holds needle.
  int LineOf(std::string_view needle) const {
    std::string t = OutText();
    std::size_t at = t.find(needle);
    EXPECT_NE(at, std::string::npos) << needle << " in\n" << t;
    return static_cast<int>(std::count(t.begin(), t.begin() + static_cast<long>(at), '\n'));
  }
  fs::path dir;
  std::string kop;
  editors::CAllocList alloc{editors::kEnglish};
  editors::StlOptions opt;
};

TEST_F(LadderFind, ByOperandFindsTheSymbolAndTheAbsoluteOperandThroughTheAllocationList) {
  const std::string out = OutText();
  // By its operand or by its symbol, the entry is found on both rungs that name it.
  for (const char* what : {"I0.1", "start", "START"}) {
    std::vector<std::string> hits = Find(what, false, true);
    ASSERT_EQ(hits.size(), 2u) << what << "\n" << out;
    EXPECT_EQ(hits[0].rfind("CZ0P05V0.OUT(", 0), 0u) << hits[0];
    EXPECT_EQ(hits[0].substr(hits[0].size() - 2), "\r\n");
  }
  // An operand without entry matches only itself; one on no rung gives nothing.
  EXPECT_EQ(Find("I0.2", false, true).size(), 1u);
  EXPECT_EQ(Find("O0.1", false, true).size(), 1u);
  EXPECT_TRUE(Find("I7.7", false, true).empty());
}

TEST_F(LadderFind, HitsAreNumberedFromTheFirstLineOfTheText) {
  std::vector<std::string> hits = Find("O0.2", false, true);
  ASSERT_EQ(hits.size(), 1u);
  // The coil's line names the output in the letter code's internal notation.
  const std::string internal = editors::OperandToInternalString("O0.2", editors::kEnglish);
  const int line = LineOf(internal);
  EXPECT_EQ(hits[0].rfind("CZ0P05V0.OUT(" + std::to_string(line) + ") ", 0), 0u) << hits[0] << "\n" << OutText();
}

TEST_F(LadderFind, PlainTextMatchesTheDecodedLineWithOrWithoutCase) {
  struct Case {
    const char* text;
    bool matchCase;
    std::size_t hits;
  } const cases[] = {
      {"Start", true, 1},   // the symbol's rung only: the plain search knows no allocation list
      {"start", true, 0},
      {"start", false, 1},
      {"O0.", false, 3},    // one line per coil; a line counts once
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.text, c.matchCase, false).size(), c.hits) << c.text;
}

TEST_F(LadderFind, AMissingLetterCodeTextGivesNoHits) {
  fs::remove(OutNameFor(kop));
  EXPECT_TRUE(Find("I0.1", false, true).empty());
  EXPECT_TRUE(Find("Q", false, false).empty());
  // A program never saved has no text either.
  EXPECT_TRUE(FindOperandInLadder((dir / "NOPE.KOP").string(), "Q", false, false, opt).empty());
}

TEST_F(LadderFind, AHitAndTheCompilersLineOpenTheNetworkThatHoldsThem) {
  NetworkList list;
  ASSERT_TRUE(LoadLadderFile(list, kop, DefaultHost()));
  // Each coil's hit (counted from 0) and the same line as the compiler writes it (from 1).
  for (auto [coil, network] : {std::pair{"O0.0", 0}, std::pair{"O0.1", 1}, std::pair{"O0.2", 2}}) {
    std::vector<std::string> hits = Find(coil, false, true);
    ASSERT_EQ(hits.size(), 1u) << coil;
    const int line = std::atoi(hits[0].c_str() + hits[0].find('(') + 1);
    EXPECT_EQ(NetworkOfMessageLine(list, line), network) << coil << " at " << line;
    EXPECT_EQ(NetworkOfMessageLine(list, line + 1), network) << coil << " from 1";
  }
  // The last line of a network is its own, not the next one's; line 0 and lines past the end.
  for (int i = 1; i < list.GetSize(); ++i)
    EXPECT_EQ(NetworkOfMessageLine(list, list.LineAt(i)), i - 1) << i;
  EXPECT_EQ(NetworkOfMessageLine(list, 0), 0);
  EXPECT_EQ(NetworkOfMessageLine(list, 100000), 2);
}

}  // namespace
