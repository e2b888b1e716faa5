/*
 * Runs ParseCommandLine over a table of argument lists and compares the shell command and four
 * names it returns. Names fill file, printer, driver and port by their place among the words that
 * are not flags, while p and pt choose the command wherever they stand. A name that was not given
 * stays empty.
 */
#include "platui/cmdline.h"

#include <gtest/gtest.h>

namespace {

using platui::CommandLineInfo;
using Shell = CommandLineInfo::Shell;

// The words after the program: flags by their first character, the names by their place.
TEST(CommandLine, FlagsAreNeverNamesAndUnknownOnesAreIgnored) {
  struct Case {
    std::vector<std::string> words;
    Shell shell;
    const char *file, *printer, *driver, *port;
  };
  // A leading slash alone does not make a flag: /Project.ZQ4 is a file, /nologo is ignored. In the
  // last case /x takes no place, so drv is still the third name, and extra, the fifth, is dropped.
  // Without pt only the first name counts, so b.awl goes nowhere.
  const Case cases[] = {
      {{}, Shell::FileNew, "", "", "", ""},
      {{"/home/a/P1/Project.ZQ4"}, Shell::FileOpen, "/home/a/P1/Project.ZQ4", "", "", ""},
      {{"-nosplash"}, Shell::FileNew, "", "", "", ""},
      {{"/nologo"}, Shell::FileNew, "", "", "", ""},
      {{"/Project.ZQ4"}, Shell::FileOpen, "/Project.ZQ4", "", "", ""},
      {{"-nosplash", "P1/Project.ZQ4"}, Shell::FileOpen, "P1/Project.ZQ4", "", "", ""},
      {{"a.awl", "b.awl"}, Shell::FileOpen, "a.awl", "", "", ""},
      {{"/p", "P1/Project.ZQ4"}, Shell::FilePrint, "P1/Project.ZQ4", "", "", ""},
      {{"P1/Project.ZQ4", "-p"}, Shell::FilePrint, "P1/Project.ZQ4", "", "", ""},
      {{"/p"}, Shell::FilePrint, "", "", "", ""},
      // Flags are case-sensitive, as the shell writes them.
      {{"/P", "x.zq4"}, Shell::FileOpen, "x.zq4", "", "", ""},
      {{"/pt", "P1/Project.ZQ4", "Office", "winspool", "LPT1:"}, Shell::FilePrintTo, "P1/Project.ZQ4", "Office",
       "winspool", "LPT1:"},
      {{"-pt", "P1/Project.ZQ4", "Office"}, Shell::FilePrintTo, "P1/Project.ZQ4", "Office", "", ""},
      {{"/pt", "f", "Office", "/x", "drv", "port", "extra"}, Shell::FilePrintTo, "f", "Office", "drv", "port"},
  };
  for (const Case& c : cases) {
    // The parser expects the program's own path as the first word, as in argv, and must not take
    // it for a file.
    std::vector<std::string> args{"/opt/zvk/zvk"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    std::string said;
    for (const auto& w : c.words) said += w + " ";
    SCOPED_TRACE(said);
    const CommandLineInfo info = platui::ParseCommandLine(args);
    EXPECT_EQ(info.shellCommand, c.shell);
    EXPECT_EQ(info.fileName, c.file);
    EXPECT_EQ(info.printerName, c.printer);
    EXPECT_EQ(info.driverName, c.driver);
    EXPECT_EQ(info.portName, c.port);
  }
}

}  // namespace
