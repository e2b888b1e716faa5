// The window-free rules of the workspace: error lines, the F4 search, titles, the program
// folder, the command vocabulary and the command route.
#include <gtest/gtest.h>

#include <set>

#include "wsframe/menu_data.h"
#include "wsframe/message_log.h"
#include "platui/commands.h"
#include "platui/doctemplates.h"
#include "platui/mdi.h"
#include "wsframe/rules.h"

namespace {

// Feeds literal input to the rule functions and compares what comes back. Where a rule must ask
// whether a module exists, KnowsP03 goes in as the callback and answers for four fixed names. The
// log tests drive one MessageLog through Append, NextError and Clear, so each step depends on the
// ones before it. The route test puts three recording targets into one CommandRouter and tells
// from their lists which of them a command reached.
bool KnowsP03(std::string_view name) {
  std::string n(name.substr(0, 8));
  // The unpadded name has seven characters, so an eighth one, such as a dot, must not count
  // against it.
  return n == "CZ0P03V1" || n == "CZ0P03X1" || n == "CZ0C05V1" || name.substr(0, 7) == "CZ0P7V2";
}

// With isError false, lineNo and rest are not compared; the rows carry 0 and an empty text there.
struct ErrorLineCase {
  const char* line;
  bool isError;
  int lineNo;
  const char* rest;
};

class ErrorLine : public ::testing::TestWithParam<ErrorLineCase> {};

TEST_P(ErrorLine, FollowsTheModuleNameRule) {
  const auto& c = GetParam();
  auto t = ws::ParseErrorLine(c.line, KnowsP03);
  ASSERT_EQ(t.has_value(), c.isError) << c.line;
  if (t) {
    EXPECT_EQ(t->line, c.lineNo);
    EXPECT_EQ(t->rest, c.rest);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ErrorLine,
    ::testing::Values(ErrorLineCase{"CZ0P03V1.AWL(27) Unknown operand\r\n", true, 27, "Unknown operand"},
                      ErrorLineCase{"CZ0P03V1.AWL   text", true, 0, "text"},
                      ErrorLineCase{"CZ0P03V1.OUT(4) ladder", true, 4, "ladder"},
                      ErrorLineCase{"CZ0P03X1.AWL(2) no V", false, 0, ""},
                      ErrorLineCase{"CZ0P09V1.AWL(2) unknown module", false, 0, ""},
                      ErrorLineCase{"Make project Demo", false, 0, ""},
                      ErrorLineCase{"CZ0P03V1.AWL(x) no digits", true, 0, "no digits"},
                      ErrorLineCase{"CZ0P7V2.AWL(5) unpadded", true, 5, "unpadded"}));

TEST(MessageLog, F4StepsThroughErrorsThenBeepsAndStartsOver) {
  ws::MessageLog log;
  log.Append("Compiling\r\n", false);
  log.Append("CZ0P03V1.AWL(1) a\r\n", true);
  log.Append("note\r\nCZ0P03V1.AWL(2) b\r\n", false);
  log.Append("CZ0C05V1.AWL(3) c\r\n", false);
  std::vector<std::size_t> hits;
  for (int i = 0; i < 3; ++i) {
    auto n = log.NextError(KnowsP03);
    ASSERT_TRUE(n);
    hits.push_back(*n);
  }
  EXPECT_EQ(hits, (std::vector<std::size_t>{1, 3, 4}));
  EXPECT_FALSE(log.NextError(KnowsP03));  // the fourth: none, no wrap
  // With -1 there is no current error, and the next search begins at the top again.
  EXPECT_EQ(log.CurrentErrorForTesting(), -1);
  EXPECT_EQ(log.NextError(KnowsP03), std::optional<std::size_t>(1));  // the fifth starts again
  log.Clear();
  EXPECT_EQ(log.CurrentErrorForTesting(), -1);
  log.Append("CZ0P03V1.AWL(9) again\r\n", false);
  EXPECT_EQ(log.NextError(KnowsP03), std::optional<std::size_t>(0));
}

TEST(MessageLog, BoldRunsJoinAndTextStaysExact) {
  ws::MessageLog log;
  log.Append("CZ0P03V1.AWL(27)", true);
  log.Append(" Unknown operand", true);
  log.Append("\r\n", false);
  ASSERT_EQ(log.BoldRunsForTesting().size(), 1u);
  // Two bold pieces of 16 characters make one run of 32; the plain line end does not lengthen it.
  EXPECT_EQ(log.BoldRunsForTesting()[0].length, std::string("CZ0P03V1.AWL(27) Unknown operand").size());
  // The window keeps its line ends as "\n".
  EXPECT_EQ(log.Text(), "CZ0P03V1.AWL(27) Unknown operand\n");
  EXPECT_EQ(log.Line(0), "CZ0P03V1.AWL(27) Unknown operand");
}

TEST(MessageLog, PostedTextIsCutAt254) {
  EXPECT_EQ(ws::PostedText(std::string(300, 'x')).size(), 254u);
  // The text is not used as a format, so a percent sign in it comes through unchanged.
  EXPECT_EQ(ws::PostedText("Mixed Case %s"), "Mixed Case %s");
}

TEST(Rules, FrameTitle) {
  EXPECT_EQ(ws::FormatFrameTitle("ZVK", true, "Mixer", "Line 2", "QXW Standard"), "ZVK - Mixer (Line 2) - QXW Standard");
  // An empty second name keeps its parentheses. With the flag false, as in the next case, the
  // other names are ignored.
  EXPECT_EQ(ws::FormatFrameTitle("ZVK", true, "Mixer", "", "QXW Standard"), "ZVK - Mixer () - QXW Standard");
  EXPECT_EQ(ws::FormatFrameTitle("ZVK", false, "Mixer", "x", "y"), "ZVK");
}

TEST(Rules, ProgramFolderDropsBuildFolders) {
  EXPECT_EQ(ws::ProgramFolderOf("/opt/zvk/release/zvk"), "/opt/zvk");
  // What follows the word does not matter: Debug2 and Releases are dropped like release. Deb is
  // too short to match and stays, as bin does.
  EXPECT_EQ(ws::ProgramFolderOf("/opt/zvk/Debug2/zvk"), "/opt/zvk");
  EXPECT_EQ(ws::ProgramFolderOf("/opt/zvk/bin/zvk"), "/opt/zvk/bin");
  EXPECT_EQ(ws::ProgramFolderOf("/opt/zvk/Releases/zvk"), "/opt/zvk");
  EXPECT_EQ(ws::ProgramFolderOf("/opt/zvk/Deb/zvk"), "/opt/zvk/Deb");
}

TEST(Rules, EnableRules) {
  struct Case {
    ws::RuleState s;
    bool open, idle, noMake;
  };
  // The second flag blocks both the idle and the no-make rule, the third and the fourth only the
  // idle rule. With no flag set the no-make rule still holds, so it does not ask for an open
  // project.
  const Case cases[] = {
      {{false, false, false, false}, false, false, true},
      {{true, false, false, false}, true, true, true},
      {{true, true, false, false}, true, false, false},
      {{true, false, true, false}, true, false, true},
      {{true, false, false, true}, true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ws::RuleProjectOpen(c.s), c.open);
    EXPECT_EQ(ws::RuleBuildIdle(c.s), c.idle);
    EXPECT_EQ(ws::RuleNoMake(c.s), c.noMake);
  }
  EXPECT_TRUE(ws::IsTcpConnection("TCPIP 127.0.0.5"));
  EXPECT_TRUE(ws::IsTcpConnection("tcpip 10.0.0.1"));
  // The bare word is not enough, an address has to follow; upper and lower case are alike.
  EXPECT_FALSE(ws::IsTcpConnection("TCPIP"));
  EXPECT_FALSE(ws::IsTcpConnection("COM1 9600"));
}

TEST(Rules, ModuleFileNames) {
  // Case counts in the name: cz and v1 are refused below. The dot is required, while the extension
  // may differ, as .awl and .kop show.
  EXPECT_TRUE(ws::LooksLikeModuleFile("CZ0P03V1.awl"));
  EXPECT_FALSE(ws::LooksLikeModuleFile("cz0P03V1.awl"));
  EXPECT_FALSE(ws::LooksLikeModuleFile("CZ0P03X1.awl"));
  EXPECT_FALSE(ws::LooksLikeModuleFile("CZ0P03V1awl"));
  EXPECT_TRUE(ws::LooksLikeModuleFile("CZ0P7V2.awl")) << "an unpadded number";
  EXPECT_TRUE(ws::LooksLikeModuleFile("CZ0B100V1.kop"));
  EXPECT_FALSE(ws::LooksLikeModuleFile("CZ0P03V1"));
  EXPECT_FALSE(ws::LooksLikeModuleFile("CZ0P03v1.awl"));
}

TEST(TabLabel, CutsWithDots) {
  // The dots count towards the limit: seven characters and three dots make 10. A limit of 0 means
  // no cut, and at 2 there is no room for dots, so the text is simply cut.
  EXPECT_EQ(platui::TabLabel("CZ0P01V0.AWL - Main program", 10), "CZ0P01V...");
  EXPECT_EQ(platui::TabLabel("short", 10), "short");
  EXPECT_EQ(platui::TabLabel("CZ0P01V0.AWL", 0), "CZ0P01V0.AWL");
  EXPECT_EQ(platui::TabLabel("abcdef", 2), "ab");
}

TEST(MenuData, AcceleratorsAndToolbarsUseKnownCommands) {
  EXPECT_EQ(ws::Accelerators().size(), 51u);
  std::set<std::string> keys;
  // insert reports false for a key already in the set, so two commands on one key fail here.
  for (const auto& a : ws::Accelerators()) EXPECT_TRUE(keys.insert(a.key).second) << a.key;
  std::set<unsigned> menuIds;
  // A lambda held in auto could not call itself, hence the std::function captured by reference.
  // Entries with id 0 carry no command and are left out.
  std::function<void(const std::vector<ws::MenuItem>&)> walk = [&](const std::vector<ws::MenuItem>& items) {
    for (const auto& i : items) {
      if (i.IsPopup()) walk(i.items);
      else if (i.id) menuIds.insert(i.id);
    }
  };
  walk(ws::MainMenu());
  // Bar commands without a menu entry. A new bar button needs either a menu entry or a place in
  // this set.
  const std::set<unsigned> barOnly = {46570, 57669, 32945, 32946, 46563, 46571};
  for (unsigned res : {128u, 161u, 163u}) {
    for (unsigned id : ws::ToolbarButtons(res)) {
      if (id) {
        EXPECT_TRUE(menuIds.count(id) || barOnly.count(id)) << res << " " << id;
      }
    }
  }
  // The sizes count all entries of a bar, those with id 0 included.
  EXPECT_EQ(ws::ToolbarButtons(128).size(), 34u);
  EXPECT_EQ(ws::ToolbarButtons(161).size(), 32u);
}

TEST(MenuData, InstructionTextsFollowTheNotation) {
  EXPECT_EQ(ws::StlCommandText(32917, 1, false), "IF");
  EXPECT_EQ(ws::StlCommandText(32932, 1, false), "JMP TO");
  EXPECT_EQ(ws::StlCommandText(32917, 2, false), "WENN");
  EXPECT_EQ(ws::StlCommandText(32918, 2, false), "DANN");
  // The last argument picks between two English words for the same command.
  EXPECT_EQ(ws::StlCommandText(32919, 1, true), "ELSE");
  EXPECT_EQ(ws::StlCommandText(32919, 1, false), "OTHRW");
  EXPECT_EQ(ws::StlCommandText(32945, 1, false), "");
}

// A target that records what reached it.
struct Recorder : platui::CommandMap {
  std::vector<unsigned> got;
};

TEST(CommandRoute, FirstHandlerWinsAndUnhandledIsDisabled) {
  Recorder view, frame, app;
  bool viewEnabled = true;
  // The rule reads viewEnabled through a reference, so the change further down takes effect
  // without registering anew.
  view.On(1, [&](unsigned id) { view.got.push_back(id); }, [&](platui::CmdUI& ui) { ui.Enable(viewEnabled); });
  frame.On(1, [&](unsigned id) { frame.got.push_back(id); });
  frame.On(2, [&](unsigned id) { frame.got.push_back(id); });
  app.On(3, [&](unsigned id) { app.got.push_back(id); }, [](platui::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(true);
  });
  platui::CommandRouter r;
  r.SetChain([&] { return std::vector<platui::CommandTarget*>{&view, &frame, &app}; });
  EXPECT_TRUE(r.Execute(1));
  EXPECT_TRUE(r.Execute(2));
  EXPECT_TRUE(r.Execute(3));
  EXPECT_FALSE(r.Execute(4));
  EXPECT_EQ(view.got, std::vector<unsigned>{1});
  // Command 1 is registered in the frame too, but the view stands before it in the chain and took
  // it.
  EXPECT_EQ(frame.got, std::vector<unsigned>{2});
  EXPECT_TRUE(r.Query(2).enabled);  // a handler without a rule is enabled
  EXPECT_TRUE(r.Query(3).checked);
  EXPECT_FALSE(r.Query(4).enabled);
  viewEnabled = false;
  EXPECT_FALSE(r.Query(1).enabled);
  EXPECT_FALSE(r.Execute(1));  // a disabled command does not run from an accelerator either
  EXPECT_EQ(view.got.size(), 1u);
  // A disabled handler ends the search: command 1 did not fall through to the frame, although the
  // frame's own handler has no rule against it.
  EXPECT_TRUE(frame.got.size() == 1u);
}

TEST(DocTemplates, FieldsAndLookups) {
  platui::DocTemplateRegistry reg;
  // The fields are separated by line feeds, and the fifth is the extension. Templates are numbered
  // from 1 in the order they are added.
  reg.Add({0, 131, "Statement List\nSTL\nStatement List\nZVK Statement List Files (*.awl)\n.awl\nAWL.Document\nZVK Statement List", {}});
  reg.Add({0, 130, "Allocation List\nBEL\nAllocation List\nx\n.bel\nBEL.Document\ny", {"AllocList", "C.BEL"}});
  EXPECT_EQ(reg.ByOrder(1)->WindowTitle(), "Statement List");
  EXPECT_EQ(reg.ByOrder(1)->Extension(), ".awl");
  // The extension is matched without regard to case: .AWL finds the template for .awl.
  EXPECT_EQ(reg.ByFileName("CZ0P01V1.AWL")->order, 1);
  // This lookup uses the list of window names given after the text; an unknown name yields null.
  EXPECT_EQ(reg.ByWindowName("AllocList")->order, 2);
  EXPECT_EQ(reg.ByWindowName("Nothing"), nullptr);
  EXPECT_EQ(reg.ByOrder(3), nullptr);
}

}  // namespace
