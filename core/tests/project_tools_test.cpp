// Macro expansion and the external tools of the program settings.
#include "core/tools.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "fixtures/project/project_fixture.h"

namespace core::testing {
namespace {

// The helpers write straight into the settings file, past the functions under test, so a test can
// also set up states that SaveTool would not produce.
class ToolsTest : public ProjectTest {
 protected:
  std::string Ini() const { return prog + "/ZVK.INI"; }
  void Pref(const char* key, const char* value) { plat::WriteProfileString(Ini(), "PREFERENCES", key, value); }
  // Writes only the section of the tool itself. The order list in TOOLS is left alone, so a test
  // that wants the tool in the menu has to write that too. An empty lang binds the tool to no
  // language.
  void Tool(int n, const char* call, const char* caption, const char* lang = "") {
    const std::string s = "TOOL" + std::to_string(n);
    plat::WriteProfileString(Ini(), s, "CALL", call);
    plat::WriteProfileString(Ini(), s, "CAPTION", caption);
    plat::WriteProfileString(Ini(), s, "LANGUAGE", lang);
  }
  // Turns a failure into the text <fail>, so that tables can list it like a result. On each
  // failure it also checks that the text was left unchanged, since callers go on using it.
  std::string Expand(std::string text, bool restricted = false, const char* type = "") {
    std::string before = text;
    if (!ExpandMacros(text, restricted, type)) {
      EXPECT_EQ(text, before) << "a failed expansion leaves the text";
      return "<fail>";
    }
    return text;
  }
};

TEST_F(ToolsTest, MacroTableWithoutProject) {
  Pref("COM_CI_PORT", "COM2");
  Pref("COM_CI_BAUDRATE", "19200");
  // Without a project TARGET and PROJECT_CUR are empty, and CURRENTPROJECT is the projects folder
  // with a bare slash. Macro names are matched with their case. Two angle brackets are ordinary
  // text, but three that remain after the replacement make the expansion fail.
  const std::pair<const char*, std::string> cases[] = {
      {"<<<ZVKDIR>>>", prog},
      {"<<<TARGET>>>", ""},
      {"<<<RUNTIMEDIR>>>", prog + "/RUNTIME."},
      {"<<<LANGUAGE>>>", "GB"},
      {"<<<CURRENTPROJECT>>>", projects + "/"},
      {"<<<ALLPROJECTS>>>", projects},
      {"<<<PROJECT_CUR>>>", ""},
      {"<<<COM_PORT>>> <<<COM_BAUDRATE>>>", "COM2 19200"},
      {"<<<#1>>>,<<<#2>>>,<<<#4>>>", "VFNM,x,XKJ"},
      {"<<<#5>>>", "COM2/19200/9000"},
      {"a << b", "a << b"},
      {"<<<com_port>>>", "<fail>"},
      {"x >>> y", "<fail>"},
      {"<<<UNKNOWN>>>", "<fail>"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Expand(in), want) << in;
  // The type passed in fills RUNTIMEDIR here, where the table above, without type or project, ends
  // in a bare dot.
  EXPECT_EQ(Expand("<<<RUNTIMEDIR>>>", true, "TQ1Y"), prog + "/RUNTIME.TQ1Y");
  // The restricted set leaves the link macros, so the expansion fails.
  EXPECT_EQ(Expand("<<<ZVKDIR>>> <<<COM_PORT>>>", true), "<fail>");
}

TEST_F(ToolsTest, MacrosOfTheOpenProjectAndItsLinkSettings) {
  OpenNew("Demo", "QXWX");
  EXPECT_EQ(Expand("<<<TARGET>>>|<<<PROJECT_CUR>>>|<<<#3>>>"), "QXWX|Demo|" + Folder("Demo"));
  // An explicit type wins over that of the open project, which is QXWX here.
  EXPECT_EQ(Expand("<<<TARGET>>>", true, "QXW"), "QXW");
  // No baud rate anywhere: a QXWX project links at 57600.
  EXPECT_EQ(Expand("<<<#5>>>"), "COM1/57600/9000");
  // Method 1 switches the link to TCP/IP. The port macro then gives the word TCPIP and the baud
  // rate macro the address, so tools written for a serial line receive both in the same places.
  GetProject().WriteString("PREFERENCES", "CI_METHOD", "1");
  GetProject().WriteString("PREFERENCES", "IP_CI_ADDRESS", "192.168.0.5");
  EXPECT_EQ(Expand("<<<#5>>> <<<COM_PORT>>> <<<COM_BAUDRATE>>>"), "TCPIP/192.168.0.5/9000 TCPIP 192.168.0.5");
}

// The replaced text is searched again for macros, so a value containing its own macro would keep
// the loop going. The expansion has to give up and report failure instead.
TEST_F(ToolsTest, SelfReplacingValueEndsAndFails) {
  // A value that is itself a macro word would be replaced for ever. Project names cannot hold
  // "<" or ">", a projects folder's path can.
  ::mkdir((root + "/<<<ALLPROJECTS>>>").c_str(), 0755);
  SetProjectsDir(root + "/<<<ALLPROJECTS>>>");
  EXPECT_EQ(Expand("<<<ALLPROJECTS>>>"), "<fail>");
}

// The path is over 200 characters long, so two of them pass the 259 characters that the start
// message in a later test gives as the limit.
TEST_F(ToolsTest, LongResultFails) {
  ::mkdir((root + "/" + std::string(200, 'p')).c_str(), 0755);
  SetProjectsDir(root + "/" + std::string(200, 'p'));
  EXPECT_EQ(Expand("<<<ALLPROJECTS>>>/<<<ALLPROJECTS>>>"), "<fail>");
}

// The caption is looked up from the most specific key to the least: the key of the language, then
// plain CAPTION, then the word Tool with the number. The writes below add these keys one by one,
// from the last resort upwards.
TEST_F(ToolsTest, LoadSaveDelete) {
  plat::WriteProfileString(Ini(), "TOOL4", "CALL", "prog4");
  EXPECT_EQ(LoadTool(4)->caption, "Tool 4");
  plat::WriteProfileString(Ini(), "TOOL4", "CAPTION", "any");
  EXPECT_EQ(LoadTool(4)->caption, "any");
  plat::WriteProfileString(Ini(), "TOOL4", "CAPTION_GB", "english");
  EXPECT_EQ(LoadTool(4)->caption, "english");
  Pref("LANGUAGE", "DE");
  plat::WriteProfileString(Ini(), "TOOL4", "CAPTION_DE", "deutsch");
  EXPECT_EQ(LoadTool(4)->caption, "deutsch");
  EXPECT_EQ(LoadTool(5), nullptr);
  plat::WriteProfileString(Ini(), "TOOL0", "CAPTION", "no call: no tool");
  // The CALL entry decides whether a tool exists. A section with a caption alone counts as empty,
  // and its number is free for the next new tool.
  EXPECT_EQ(LoadTool(0), nullptr);

  ToolEntry t;
  t.caption = "New";
  t.program = "p";
  t.parameters = "-x";
  t.flags = 5;
  SaveTool(t);
  EXPECT_EQ(t.number, 0);  // the first number without a tool
  auto back = LoadTool(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->caption, "New");
  EXPECT_EQ(back->parameters, "-x");
  EXPECT_EQ(back->flags, 5u);
  // Saving writes the caption under the key of the current language, which was set to DE above.
  // Otherwise an older caption in that key would hide the new one.
  EXPECT_EQ(plat::GetProfileString(Ini(), "TOOL0", "CAPTION_DE", ""), "New");
  ToolEntry u = t;
  // A number of -1 asks for a new tool. SaveTool fills in the number it chose, here 1, as 0 has
  // just been taken.
  u.number = -1;
  SaveTool(u);
  EXPECT_EQ(u.number, 1);
  DeleteTool(0);
  EXPECT_EQ(LoadTool(0), nullptr);
  // The keys must go as a whole, including the captions by language, or a later tool with this
  // number would inherit them.
  EXPECT_TRUE(plat::GetProfileKeys(Ini(), "TOOL0").empty());
}

TEST_F(ToolsTest, NormalizeDropsDuplicatesAndMissingToolsAndConvertsOldKeys) {
  Tool(1, "one", "One");
  Tool(3, "three", "Three");
  // The second 3 is a duplicate and there is no tool 7, so 3,1 remains. The two tools in the old
  // key form are then added behind it.
  plat::WriteProfileString(Ini(), "TOOLS", "TOOLS", "3,3,1,7");
  plat::WriteProfileString(Ini(), "TOOLS", "CALL_0_GB", "old0");
  plat::WriteProfileString(Ini(), "TOOLS", "TOOL_0_GB", "Old zero");
  plat::WriteProfileString(Ini(), "TOOLS", "PARAM_0_GB", "-a");
  plat::WriteProfileString(Ini(), "TOOLS", "FLAGS_0_GB", "1");
  plat::WriteProfileString(Ini(), "TOOLS", "CALL_1_GB", "old1");
  NormalizeTools();
  // Old tool 0 took the free number 0, old tool 1 the next free number 2.
  EXPECT_EQ(plat::GetProfileString(Ini(), "TOOLS", "TOOLS", ""), "3,1,0,2");
  // Only the order list may be left in the section: the old keys are removed once converted, or
  // the next start would convert them again.
  EXPECT_EQ(plat::GetProfileKeys(Ini(), "TOOLS").size(), 1u);
  auto t0 = LoadTool(0);
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(t0->program, "old0");
  EXPECT_EQ(t0->caption, "Old zero");
  EXPECT_EQ(t0->parameters, "-a");
  EXPECT_EQ(t0->flags, 1u);
  EXPECT_EQ(LoadTool(2)->caption, "Tool 2");
  // A second run must change nothing, as the clean-up is repeated at each start.
  NormalizeTools();
  EXPECT_EQ(plat::GetProfileString(Ini(), "TOOLS", "TOOLS", ""), "3,1,0,2");
}

// Lines of the tools section that the clean-up at the start would drop unread: one question
// naming the file and the lines; No leaves the settings file as it is (and a later change of the
// order asks again), Yes keeps it as it was beside it and cleans the section up.
TEST_F(ToolsTest, LinesThatGiveNoToolAreAskedAboutBeforeTheSectionIsCleanedUp) {
  // Each row pairs the words expected in the box with the lines that cause them. The third row
  // uses a key that the test above converts without a question; here no CALL_0_GB goes before it,
  // and it is reported.
  const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>> cases = {
      {"TOOLS=1;3: '1;3' is no tool number", {{"TOOLS", "1;3"}}},
      {"CALL_0_D=alt: it is no tool of the language GB", {{"TOOLS", "1"}, {"CALL_0_D", "alt"}, {"TOOL_0_D", "Alt"}}},
      {"CALL_1_GB=late: it is no tool of the language GB", {{"TOOLS", "1"}, {"CALL_1_GB", "late"}}},
  };
  for (const auto& [said, lines] : cases) {
    SCOPED_TRACE(said);
    // The empty suffix removes the settings file itself. The kept copies go too, because the
    // checks below expect the new copy under the plain name .kept in each pass.
    for (const char* f : {"", ".kept", ".kept2"}) std::filesystem::remove(Ini() + f);
    boxes.clear();
    Tool(1, "one", "One");
    Tool(3, "three", "Three");
    ASSERT_TRUE(plat::WriteProfileSection(Ini(), "TOOLS", lines));
    const std::string before = Slurp(Ini());
    answers = {kIdNo};
    NormalizeTools();
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_NE(boxes[0].find(Ini()), std::string::npos) << Boxes();
    EXPECT_NE(boxes[0].find(said), std::string::npos) << Boxes();
    EXPECT_NE(boxes[0].find("ZVK.INI.kept"), std::string::npos) << Boxes();
    EXPECT_EQ(Slurp(Ini()), before);
    // Each question uses up one answer, so the queue is filled again before each call that is
    // expected to ask.
    answers = {kIdNo};
    SetToolOrder({3, 1});
    // The boxes are not cleared within a pass. The count therefore rises by one for each question:
    // 1 after the first start, 2 after the order change, 3 after the second start.
    EXPECT_EQ(boxes.size(), 2u) << Boxes();
    EXPECT_EQ(Slurp(Ini()), before);
    // The next start: Yes.
    answers = {kIdYes};
    NormalizeTools();
    EXPECT_EQ(boxes.size(), 3u) << Boxes();
    EXPECT_EQ(Slurp(Ini() + ".kept"), before);
    EXPECT_EQ(plat::GetProfileKeys(Ini(), "TOOLS").size(), 1u);
    NormalizeTools();
    SetToolOrder({3, 1});
    // No answer is waiting at this point, and the count stays at 3: once the section is clean,
    // neither call asks again, and the new order is written.
    EXPECT_EQ(boxes.size(), 3u) << Boxes();
    EXPECT_EQ(plat::GetProfileString(Ini(), "TOOLS", "TOOLS"), "3,1");
  }
}

// The menu follows the order list. An empty list gives one hidden placeholder entry, numbers
// without a tool are dropped, and a tool bound to another language keeps its place but is not
// shown.
TEST_F(ToolsTest, MenuItems) {
  EXPECT_EQ(BuildToolMenu().size(), 1u);
  EXPECT_EQ(BuildToolMenu()[0].caption, "(External Tools)");
  EXPECT_FALSE(BuildToolMenu()[0].shown);
  Tool(0, "a", "Zero", "DE");
  Tool(1, "b", "One");
  plat::WriteProfileString(Ini(), "TOOLS", "TOOLS", "0,9,1");
  auto items = BuildToolMenu();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0].shown);  // bound to another language, still numbered
  // The command comes from the position in the finished menu. The missing tool 9 takes up no
  // position, so the entry after it gets the second command.
  EXPECT_EQ(items[1].id, kFirstToolCommand + 1);
  EXPECT_EQ(items[1].caption, "One");
  EXPECT_TRUE(items[1].shown);
  std::string list;
  // One tool more than the command range holds: 26 are listed, 25 become entries, and the last,
  // T24, gets kLastToolCommand.
  for (int i = 0; i < 26; ++i) {
    Tool(i, "p", ("T" + std::to_string(i)).c_str());
    list += (i ? "," : "") + std::to_string(i);
  }
  plat::WriteProfileString(Ini(), "TOOLS", "TOOLS", list);
  items = BuildToolMenu();
  ASSERT_EQ(items.size(), 25u);
  EXPECT_EQ(items.back().id, kLastToolCommand);
  EXPECT_EQ(items.back().caption, "T24");
}

// The parameters are split into words first and each word is expanded afterwards. A value with
// blanks or quotes, like the address set here, therefore stays within its one argument and cannot
// add options.
TEST_F(ToolsTest, CommandIsAnArgumentVectorExpandedWordByWord) {
  OpenNew("My Proj");
  GetProject().WriteString("PREFERENCES", "CI_METHOD", "1");
  GetProject().WriteString("PREFERENCES", "IP_CI_ADDRESS", "1.2.3.4 --evil \"x\"");
  ToolEntry t;
  t.program = "<<<ZVKDIR>>>\\bin\\cfg";
  // The last macro is unknown. It stays in the vector as written and is handed back through
  // failed, which lets the caller refuse the start and name it.
  t.parameters = "<<<#1>>> <<<#2>>> \"<<<#3>>>\" <<<#4>>> <<<#5>>> <<<nope>>>";
  std::string failed;
  auto argv = BuildToolCommand(t, &failed);
  const std::vector<std::string> want = {prog + "/bin/cfg", "VFNM", "x", Folder("My Proj"), "XKJ",
                                         "TCPIP/1.2.3.4 --evil \"x\"/9000", "<<<nope>>>"};
  EXPECT_EQ(argv, want);
  EXPECT_EQ(failed, "<<<nope>>>");
  // A program named by a Windows drive path is not turned into "" (which would make the first
  // parameter the program).
  t.program = "C:\\Tools\\x.exe";
  t.parameters = "rm";
  EXPECT_EQ(BuildToolCommand(t)[0], "C:\\Tools\\x.exe");
}

// The command must lead to the same tool the menu showed for it. The list holds a vanished tool in
// the middle, so counting in the raw list would pick 9 instead of 1 for the second command.
TEST_F(ToolsTest, MenuCommandRunsTheToolItWasGivenTo) {
  const std::string mark = root + "/ran.txt";
  Spit(root + "/mark.py", "import sys\nopen(sys.argv[1], 'w').write(sys.argv[2])\n");
  for (int n : {0, 1}) {
    const std::string s = "TOOL" + std::to_string(n);
    plat::WriteProfileString(Ini(), s, "CALL", "python3");
    plat::WriteProfileString(Ini(), s, "PARAM", "\"" + root + "/mark.py\" \"" + mark + "\" tool" + std::to_string(n));
    // The mark is read as soon as the call returns, so the tool has to run with waiting switched
    // on.
    plat::WriteProfileString(Ini(), s, "FLAGS", "1");
  }
  plat::WriteProfileString(Ini(), "TOOLS", "TOOLS", "0,9,1");  // tool 9 is gone
  auto items = BuildToolMenu();
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(items[1].id, kFirstToolCommand + 1);
  ASSERT_TRUE(RunToolCommand(kFirstToolCommand + 1)) << Boxes();
  EXPECT_EQ(Slurp(mark), "tool1");
  ASSERT_TRUE(RunToolCommand(kFirstToolCommand));
  EXPECT_EQ(Slurp(mark), "tool0");
  // The menu has two entries, so the third command belongs to none and is refused.
  EXPECT_FALSE(RunToolCommand(kFirstToolCommand + 2));
}

TEST_F(ToolsTest, RunToolReportsExitCodesAndStartErrors) {
  const std::string args = root + "/args.txt";
  // The script writes the arguments from the second on, one to a line, and exits with the second
  // as its code. So one run shows both how the words were split and that the exit code 7 comes
  // back.
  Spit(root + "/show.py", "import sys\nopen(sys.argv[1], 'w').write('\\n'.join(sys.argv[2:]))\nsys.exit(int(sys.argv[2]))\n");
  ToolEntry t;
  t.program = "python3";
  t.parameters = "\"" + root + "/show.py\" \"" + args + "\" 7 \"two words\" <<<#4>>>";
  t.flags = kToolWait;
  EXPECT_EQ(RunTool(t), 7) << Boxes();
  EXPECT_EQ(Slurp(args), "7\ntwo words\nXKJ");
  t.flags = 0;
  // Without kToolWait the exit code cannot be known yet, and 259 is returned in its place, so a
  // caller must not take it for the tool's own result.
  EXPECT_EQ(RunTool(t), 259);
  t.flags = kToolCloseOnline | kToolWait;
  // The program's hook for closing the online windows reports failure. The call then returns 170
  // and shows a box instead of the exit code 7 of the script.
  App().closeOnlineWindows = [] { return false; };
  EXPECT_EQ(RunTool(t), 170);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Failed closing all Online Windows");
  boxes.clear();
  ToolEntry missing;
  missing.program = root + "/no-such-program";
  missing.flags = kToolWait;
  int code = RunTool(missing);
  EXPECT_NE(code, 0);
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 can match at the start alone, so this checks the beginning of the
  // message and leaves the system's reason open.
  EXPECT_EQ(boxes[0].rfind("Cannot execute Command:  \"", 0), 0u) << boxes[0];
}

// A macro that cannot be replaced keeps the tool from starting; the box names the macro.
TEST_F(ToolsTest, UnknownMacroRefusesTheStartNamingIt) {
  const std::string mark = root + "/started";
  struct Case {
    const char* program;
    const char* parameters;
    const char* named;  // in the box
  } const cases[] = {
      {"touch", "<<<NOPE>>>", "The macro <<<NOPE>>> cannot be replaced."},
      {"touch", "<<<ZVKDIR>>>/x \"a <<<nope>>> b\"", "The macro <<<nope>>> cannot be replaced."},
      {"touch", "<<<com_port>>>", "The macro <<<com_port>>> cannot be replaced."},
      {"<<<COM_PORT>>>/touch", "x", "The macro <<<COM_PORT>>> cannot be replaced."},  // not in a program's set
      {"touch", "x>>>", "The macro >>> cannot be replaced."},
      {"touch", "<<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>>"
                "<<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>><<<ZVKDIR>>>",
       "longer than 259 characters"},
  };
  for (const Case& c : cases) {
    // The refusal must not depend on waiting: both ways of starting have to return the error and
    // show the box.
    for (const std::uint32_t flags : {0u, unsigned{kToolWait}}) {
      ToolEntry t;
      t.program = c.program;
      // The mark is the last parameter of each command, so touch would create it if the tool were
      // started in spite of the macro.
      t.parameters = std::string(c.parameters) + " " + mark;
      t.flags = flags;
      boxes.clear();
      // EINVAL is 22 on Linux, the number the box is expected to show below.
      EXPECT_EQ(RunTool(t), EINVAL) << c.parameters;
      ASSERT_EQ(boxes.size(), 1u) << c.parameters;
      EXPECT_EQ(boxes[0].rfind("Cannot execute Command:  \"" + t.program + " " + t.parameters + "\", Error 22", 0), 0u)
          << boxes[0];
      EXPECT_NE(boxes[0].find(c.named), std::string::npos) << boxes[0];
      // A tool started without waiting might create the file only after RunTool has returned. The
      // 50 milliseconds give it time to show up; with waiting no pause is needed.
      std::this_thread::sleep_for(std::chrono::milliseconds(flags ? 0 : 50));
      EXPECT_FALSE(std::filesystem::exists(mark)) << "started: " << c.parameters;
    }
  }
  // Known macros alone start it.
  ToolEntry ok;
  // The counter-check: the same program with the same mark does run when nothing blocks it, so the
  // absence of the file above really means that no tool was started.
  ok.program = "touch";
  ok.parameters = mark;
  ok.flags = kToolWait;
  boxes.clear();
  EXPECT_EQ(RunTool(ok), 0) << Boxes();
  EXPECT_TRUE(std::filesystem::exists(mark));
}

}  // namespace
}  // namespace core::testing
