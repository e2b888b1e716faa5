// Boundaries of pass 1 as tables of small programs: the first message each one gives.
#include <gtest/gtest.h>

#include <string>

#include "stl/pass1.h"

namespace {

// Keeps the log text and drops the message window text, so the tests here judge a program by its
// log alone.
struct Sink : stl::Pass1Sink {
  std::string log;
  // Pieces are joined with no separator: the line ends that the boundary test cuts at must come
  // from the pass itself.
  void Log(std::string_view t) override { log += t; }
  void Message(std::string_view, bool) override {}
};

struct Outcome {
  int errors = 0;
  std::string log, intermediate;
};

// Runs RunB only after RunA counted no errors. When RunA fails, intermediate stays empty and
// errors is RunA's count.
Outcome RunPass1(const std::string& text) {
  Sink sink;
  stl::Pass1Options opt;
  opt.moduleName = "CZ0P01V1";
  stl::Pass1 p(stl::NormalizeLineEnds(text), opt, &sink);
  Outcome o;
  o.errors = p.RunA();
  if (o.errors == 0) {
    // Overwriting the count loses nothing, as it is zero here.
    o.errors = p.RunB();
    // Taken even when RunB counted errors, so a caller has to check errors before it relies on
    // this text.
    o.intermediate = p.Intermediate();
  }
  o.log = sink.log;
  return o;
}

struct Case {
  const char* name;
  // A std::string rather than a literal, because some rows build their program with Repeat or
  // Steps.
  std::string program;
  const char* firstLog;  // empty: the program is clean
};

std::string Repeat(const char* s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Numbers the labels from 1 so that no two are equal, which would be reported as multiply defined.
// Steps(2) gives "#S1;\ndsM0.0\n#S2;\ndsM0.0\n".
std::string Steps(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "#S" + std::to_string(i) + ";\ndsM0.0\n";
  return s;
}

TEST(Pass1Cases, Boundaries) {
  // Limits are tested from both sides where a row pair allows it. For the line length, "wE0.0" has
  // 5 characters, so 494 blanks make 499, which passes, and 495 make 500, which is refused.
  const Case cases[] = {
      {"time 655.35", "wE0.0\ndsT1\nm655.35\n", ""},
      {"time 655.350", "wE0.0\ndsT1\nm655.350\n", ""},
      {"time 655.351", "wE0.0\ndsT1\nm655.351\n", " Line: 3 Invalid time specification \n"},
      {"time 655.36", "wE0.0\ndsT1\nm655.36\n", " Line: 3 Invalid time specification \n"},
      {"time 656", "wE0.0\ndsT1\nm656\n", " Line: 3 Invalid time specification \n"},
      {"time 0.05", "wE0.0\ndsT1\nm0.05\n", ""},
      {"time without fraction digits", "wE0.0\ndsT1\nm2.\n", " Line: 3 Invalid time specification \n"},
      {"time with two points", "wE0.0\ndsT1\nm1.2.3\n", " Line: 3 Invalid time specification \n"},
      {"16 brackets", "w" + Repeat("(", 16) + "E0.0" + Repeat(")", 16) + "\ndsA0.0\n", ""},
      {"17 brackets", "w" + Repeat("(", 17) + "E0.0" + Repeat(")", 17) + "\ndsA0.0\n",
       " Line: 1 Too many opening brackets \n"},
      {"label cut to 9 characters", "#LONGLABEL12;\ndsM0.0\nbLONGLABEL;\n", ""},
      {"labels equal in 9 characters", "#LONGLABEL1;\ndsM0.0\n#LONGLABEL2;\ndsM0.1\n",
       " Line: 3 Multiply defined step mark: LONGLABEL\n"},
      {"empty labels may repeat", "#;\ndsM0.0\n#;\ndsM0.1\n", ""},
      {"jump to an empty label", "#;\ndsM0.0\nb;\n", " Line: 3 Invalid / missing jump target \n"},
      {"255 steps", Steps(255), ""},
      {"line of 499 characters", "wE0.0" + std::string(494, ' ') + "\ndsA0.0\n", ""},
      {"line of 500 characters", "wE0.0" + std::string(495, ' ') + "\ndsA0.0\n",
       " Line: 1 Line longer than 499 characters \n"},
      {"CR LF line ends", "wE0.0\r\ndsA0.0\r\n", ""},
      {"lone CR is no line end", "wE0.0\rdsA0.0\n", " Line: 1 Unknown operand \r\n"},
      {"p is no statement", "wE0.0\ndp\n", " Line: 2 Unknown operand p\n"},
      {"error word is no one-bit operand", "wE0.0\nuFW\ndsA0.0\n",
       " Line: 2 One-bit operand expected , Operand: EW\n"},
      {"comparison inside brackets then bits", "w(R1\n>R2)\nuE0.0\ndsA0.0\n", ""},
      {"comparison then bits without brackets", "wR1\n>R2\nuE0.0\ndsA0.0\n",
       " Line: 3 Multi-bit operand expected  , Operand: I0.0\n"},
      {"arithmetic bracket with comparison", "wR1\n+(R2\n>R3)\ndsA0.0\n",
       " Line: 3 Invalid operation \n"},
      {"counter after INC is its word", "wE0.0\ndiZ3\n", ""},
      {"counter after SET stays a bit", "wE0.0\ndsZ3\n", ""},
      {"counter word by LOAD", "wE0.0\ndlZ3\nqR1\n",
       " Line: 3 TO between single and multi-bit operands not permitted  , Operand: R1\n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunPass1(c.program);
    // Cuts after the first '\n' and keeps it, so expected texts must end with it too. A log
    // without one is taken whole, and an empty log gives the empty text of a clean row.
    std::string first = o.log.substr(0, o.log.find('\n') == std::string::npos ? o.log.size()
                                                                              : o.log.find('\n') + 1);
    EXPECT_EQ(first, c.firstLog) << c.name;
    // Ties the count to the log: an error counted but not logged, or logged but not counted, fails
    // here. The whole log is printed because the comparison above sees only its first line.
    EXPECT_EQ(o.errors == 0, std::string(c.firstLog).empty()) << c.name << ": " << o.log;
  }
}

TEST(Pass1Cases, ValuesReachTheIntermediateTextAsTheBackEndReadsThem) {
  struct V {
    const char* program;
    // All the text expected after the first line, which may be several lines. Each program starts
    // with wE0.0, so the check puts that line's output in front.
    const char* line2;
  } cases[] = {
      {"wE0.0\ndsT1\nm2.5\n", "d s T1\nm 2.5\n"},
      {"wE0.0\ndsT1\nm5\n", "d s T1\nm 5\n"},
      {"wE0.0\ndl@+7\nqR1\n", "d l @7\nq R1\n"},
      {"wE0.0\ndl&R5\nqR1\n", "d l @5\nq R1\n"},
      {"wE0.0\ndiZ3\n", "d i ZW3\n"},
      {"wE0.0\ndl@$1F\nqR1\n", "d l @$1F\nq R1\n"},
  };
  for (const V& v : cases) {
    Outcome o = RunPass1(v.program);
    // Ends the test at the first program with errors, as its intermediate text would not be worth
    // comparing; later rows are then not run.
    ASSERT_EQ(o.errors, 0) << v.program << o.log;
    EXPECT_EQ(o.intermediate, std::string("w E0.0\n") + v.line2) << v.program;
  }
}

}  // namespace
