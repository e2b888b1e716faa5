// Pass 1 over the letter-code text of ladder programs: networks without THEN and OTHRW, coils,
// bracketed LOADs, and cross references that name networks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stl/pass1.h"

namespace {

// Keeps the two output channels apart, so a test can tell a message that reached the log from one
// that went only to the message window.
struct Sink : stl::Pass1Sink {
  std::string log, messages;
  void Log(std::string_view t) override { log += t; }
  void Message(std::string_view t, bool) override { messages += t; }
};

// The intermediate text and cross reference stay empty when RunA reports errors. They are filled
// once RunB has run, even if RunB fails, so check errors before comparing them.
struct Outcome {
  int errors = 0;
  std::string log, messages, intermediate, xref;
};

// Runs both halves of the pass in ladder mode and copies out the results. Pass1 gets a pointer to
// the local sink, which is declared first and so outlives it.
Outcome RunLadder(const std::string& text, std::function<int(int)> networkOfLine = {},
                  const std::string& module = "CZ0P01V1") {
  Sink sink;
  stl::Pass1Options opt;
  opt.moduleName = module;
  opt.ladder = true;
  opt.networkOfLine = std::move(networkOfLine);
  stl::Pass1 p(stl::NormalizeLineEnds(text), opt, &sink);
  Outcome o;
  o.errors = p.RunA();
  // RunB runs only after a clean RunA, and its count replaces the zero, so errors always comes
  // from the half that ran last.
  if (o.errors == 0) {
    o.errors = p.RunB();
    o.intermediate = p.Intermediate();
    o.xref = p.CrossReference();
  }
  o.log = sink.log;
  o.messages = sink.messages;
  return o;
}

TEST(LadderPass1, FirstMessageOfEachNetworkText) {
  struct Case {
    const char* name;
    const char* text;
    const char* firstLog;  // empty: clean
  };
  const Case cases[] = {
      {"contact and coil", "\"\"*** 0001 ***\nw E0.0\nqA0.0\n", ""},
      {"THEN before the coil", "wE0.0\ndqA0.0\n", " Line: 2 Invalid sequence of sentence part\n"},
      {"LOAD without brackets", "wE0.0\nlR1\nqR2\n", " Line: 2 Invalid operation  , Operand: R1\n"},
      {"LOAD with brackets", "wE0.0\nl(R1\nqR2)\n", ""},
      {"LOAD of an expression with brackets", "wE0.0\nl((R1 +R2) *R3 qR4)\n", ""},
      {"bracketed LOAD without target", "wE0.0\nl(R1)\n", " Line: 2 TO expected\n"},
      {"word function after the target", "wE0.0\nl(R1\nqR2\nz0)\n", " Line: 4 Invalid operation \n"},
      {"bracketed LOAD not closed", "wE0.0\nl(R1\nqR2\nqR3\nsA0.0\n", " Line: 5 Invalid operation \n"},
      {"empty program", "\"\"*** 0001 ***\n", " Line: 1 Program is empty \n"},
      {"two labels at once", "#A;\n#B;\nwE0.0\nqA0.0\n", " Line: 2 Double STEP statement\n"},
      {"network without IF", "sA0.0\n", " Line: 1 Sentence begins without IF or THEN part\n"},
      {"OTHRW among the actions", "wE0.0\nqA0.0\nfsA0.1\n", " Line: 3 Invalid operation \n"},
      {"word condition", "wR1\nqA0.0\n", " Line: 2 Missing comparison operator\n"},
      {"comparison condition", "w(R1\n>R2)\nqA0.0\n", ""},
      {"comparison without brackets, then the coil", "wR1\n>R2\nqA0.0\n", ""},
      {"bits after a comparison without brackets", "wR1\n>R2\nuE0.0\nqA0.0\n",
       " Line: 3 Multi-bit operand expected  , Operand: I0.0\n"},
      {"coil on a word", "wE0.0\nqR1\n", " Line: 2 TO between single and multi-bit operands not permitted  , Operand: R1\n"},
      {"coil on an input", "wE0.0\nqE0.1\n", " Line: 2 Invalid operand after TO or SHIFT , Operand: I0.1\n"},
      {"negated coil", "wE0.0\nqnA0.0\n", ""},
      {"counter with a preset", "wE0.0\nsZ1\nm@5\n", ""},
      {"counter with a bit", "wE0.0\nsZ1\nmE0.1\n", " Line: 3 Invalid operand  , Operand: I0.1\n"},
      {"timer with a time", "wE0.0\nsTE1\nm2.5\n", ""},
      {"NOP condition", "wa\nqA0.0\n", ""},
      {"NOP actions", "wE0.0\na\n", ""},
      {"NOP actions then more", "wE0.0\na\nqA0.0\n", " Line: 3 IF, OTHERW or STEP expected\n"},
      {"network without actions", "wE0.0\n", " Line: 1 Empty sentence part \n"},
      {"network without actions before another", "\"\"*** 0001 ***\nwE0.0\n\n\"\"*** 0002 ***\nwE0.1\nqA0.0\n",
       " Line: 2 Empty sentence part \n"},
      {"a return", "wE1.7\nb;\n", ""},
      {"coils, then a return", "wE0.0\nqA0.0\nb;\nwE0.1\nqA0.1\n", ""},
      {"nothing after a return", "wE1.7\nb;\nqA0.0\n", " Line: 3 IF, OTHERW or STEP expected\n"},
      {"LOAD in the condition", "wlE0.0\nqA0.0\n",
       " Line: 1 No or invalid operator/operand in logic operation \n"},
      {"labelled networks and a jump", "#L1;\nwE0.0\nbL2;\n#L2;\nwa\nqA0.0\n", ""},
      {"jump to an unknown label", "wE0.0\nbNONE;\n", " Line: 2 Invalid / missing jump target \n"},
      {"module call with parameters", "wE0.0\nc3\nmR1\nmR2\n", ""},
  };
  for (const Case& c : cases) {
    Outcome o = RunLadder(c.text);
    std::size_t nl = o.log.find('\n');
    // The newline is kept because the expected strings end with one. An empty log gives an empty
    // string, which matches a clean case.
    std::string first = o.log.substr(0, nl == std::string::npos ? o.log.size() : nl + 1);
    EXPECT_EQ(first, c.firstLog) << c.name;
    // Ties the error count to the log in both directions: a clean case must count no errors, and a
    // case with a message must count at least one.
    EXPECT_EQ(o.errors == 0, std::string(c.firstLog).empty()) << c.name << ": " << o.log;
  }
}

// The error is counted although the log stays empty, so an empty log alone does not prove success.
// The message also carries no ".OUT(" position.
TEST(LadderPass1, LabelAtTheEndGoesToTheMessageWindowOnly) {
  Outcome o = RunLadder("wE0.0\nqA0.0\n#L1;\n");
  EXPECT_EQ(o.errors, 1);
  EXPECT_EQ(o.log, "");
  EXPECT_NE(o.messages.find(" unexpected EOF\r\n"), std::string::npos) << o.messages;
  EXPECT_EQ(o.messages.find(".OUT("), std::string::npos) << o.messages;
}

TEST(LadderPass1, ErrorLinesNameTheLetterCodeText) {
  Outcome o = RunLadder("wE0.0\nqA0.0\n\n\n\nwE0.1\nqR7\n", {}, "CZ0P02V1");
  EXPECT_EQ(o.errors, 1);
  EXPECT_NE(o.messages.find("CZ0P02V1.OUT(7)"), std::string::npos) << o.messages;
}

// Label L1 becomes number 1 both where it is defined and where it is jumped to. Operators, the
// negation n, brackets and operands come out separated by single spaces, with the line breaks of
// the source kept.
TEST(LadderPass1, IntermediateTextOfNetworks) {
  Outcome o = RunLadder("#L1;\nwE0.0\nuE0.1\nqnA0.0\nbL1;\nw(R1\n>R2)\nl(R1\n+R2\nqR3)\nsZ1\nm@5\n");
  ASSERT_EQ(o.errors, 0) << o.log;
  EXPECT_EQ(o.intermediate, "#1\nw E0.0\nu E0.1\nq n A0.0\nb 1\nw ( R1\n> R2 )\nl ( R1\n+ R2\nq R3 )\ns Z1\nm @5\n");
}

TEST(LadderPass1, CrossReferenceNamesTheNetwork) {
  // Networks start on lines 0, 3 and 6 (0-based) of the text.
  const std::vector<int> starts = {0, 3, 6};
  auto networkOf = [starts](int line) {
    int n = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
      if (line >= starts[i]) n = static_cast<int>(i);
    return n;
  };
  const std::string text = "\"\"*** 0001 ***\nwE0.0\nqA0.0\n\"\"*** 0002 ***\nwE0.1\nqA0.1\n\"\"*** 0003 ***\n\nwE0.2\nsM5.1\n";
  Outcome o = RunLadder(text, networkOf);
  ASSERT_EQ(o.errors, 0) << o.log;
  // Each entry is the operand, the 1-based network and the letter of the operation using it.
  // Inputs keep their E here, unlike in the log.
  EXPECT_EQ(o.xref, "E0.0 1w\nA0.0 1q\nE0.1 2w\nA0.1 2q\nE0.2 3w\nM5.1 3s\n");
  // Without the ladder file every line counts as the first network.
  Outcome plain = RunLadder(text);
  EXPECT_EQ(plain.xref, "E0.0 1w\nA0.0 1q\nE0.1 1w\nA0.1 1q\nE0.2 1w\nM5.1 1s\n");
}

}  // namespace
