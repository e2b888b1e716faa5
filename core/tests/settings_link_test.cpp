/*
 * Checks which file decides the controller connection when both the program's settings file and an
 * open project's file can hold the same keys. A callback given to SetOpenProject tells the
 * settings object which project is open; the getters try that project's file first, then the
 * program's file, then a built-in default. They deliver the value through a reference and return
 * true only if it came from the project. GetCIConnection joins the results into one text, and the
 * table compares that text and the four return values for each combination.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "util_tempdir.h"

namespace {

using coretest::TempDir;

struct LinkCase {
  const char* what;
  const char* program;  // PREFERENCES lines of ZVK.INI
  const char* project;  // PREFERENCES lines of the project file; nullptr: no project open
  const char* target;
  const char* connection;
  // Expected return values of the four getters, not of the connection text: false covers both the
  // program's value and the built-in default.
  bool methodFromProject, portFromProject, baudFromProject, addressFromProject;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it, a failing case would be shown as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class LinkPrecedence : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkPrecedence, ConnectionText) {
  const LinkCase& c = GetParam();
  TempDir d;
  core::ProgramSettings s(d.write("ZVK.INI", std::string("[PREFERENCES]\r\n") + c.program));
  if (c.project) {
    std::string file = d.write("Project.ZQ4", std::string("[PROJECT]\r\nTARGET=") + c.target +
                                                   "\r\n[PREFERENCES]\r\n" + c.project);
    // Copied into a std::string so that the callback owns what it captures and does not depend on
    // the loop of calls that follows.
    std::string target = c.target;
    s.SetOpenProject([file, target] { return core::OpenProjectInfo{file, target, "DEMO"}; });
  } else {
    // The return type is spelled out because this callback has no project to return; an empty
    // optional means that none is open.
    s.SetOpenProject([] { return std::optional<core::OpenProjectInfo>(); });
  }
  EXPECT_EQ(s.GetCIConnection(), c.connection);
  int method = 0, baud = 0;
  std::string port, address;
  EXPECT_EQ(s.GetCIMethod(method), c.methodFromProject);
  EXPECT_EQ(s.GetComCIPort(port), c.portFromProject);
  EXPECT_EQ(s.GetComCIBaudrate(baud), c.baudFromProject);
  EXPECT_EQ(s.GetControllerAddress(address), c.addressFromProject);
}

// What counts as unset differs by key: -1 or empty for the method, 0 for the baud rate, empty for
// the texts. Any other method is taken as it stands, so 7 in the project yields an empty
// connection text although the program's file holds a valid 1. With no baud rate in either file,
// target QXWX gives 57600 and the others 9600. Fallback works key by key: COM4 from the project
// can be joined with 19200 from the program.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkPrecedence,
    ::testing::Values(
        LinkCase{"project network wins", "CI_METHOD=0\r\nCOM_CI_PORT=COM2\r\nIP_CI_ADDRESS=127.0.0.1\r\n",
                 "CI_METHOD=1\r\nIP_CI_ADDRESS=10.1.1.5\r\n", "QXW2", "TCPIP 10.1.1.5", true, false, false, true},
        LinkCase{"-1 in the project falls back", "CI_METHOD=1\r\nIP_CI_ADDRESS=192.168.0.10\r\n",
                 "CI_METHOD=-1\r\n", "QXW2", "TCPIP 192.168.0.10", false, false, false, false},
        LinkCase{"empty method in the project falls back", "CI_METHOD=1\r\n", "CI_METHOD=\r\n", "QXW", "TCPIP 0.0.0.0",
                 false, false, false, false},
        LinkCase{"remote-I/O project baud", "", "", "QXWX", "COM1 57600", false, false, false, false},
        LinkCase{"remote-I/O word in another case", "", "", "qxwx", "COM1 57600", false, false, false, false},
        LinkCase{"other project baud", "", "", "QXW2", "COM1 9600", false, false, false, false},
        LinkCase{"program baud beats the remote-I/O default", "COM_CI_BAUDRATE=19200\r\n", "", "QXWX", "COM1 19200",
                 false, false, false, false},
        LinkCase{"baud 0 in the project counts as unset", "COM_CI_BAUDRATE=19200\r\n",
                 "COM_CI_BAUDRATE=0\r\nCOM_CI_PORT=COM4\r\n", "QXW", "COM4 19200", false, true, false, false},
        LinkCase{"project serial settings", "COM_CI_PORT=COM2\r\nCOM_CI_BAUDRATE=9600\r\n",
                 "CI_METHOD=0\r\nCOM_CI_PORT=COM7\r\nCOM_CI_BAUDRATE=115200\r\n", "TQ1Y", "COM7 115200", true, true,
                 true, false},
        LinkCase{"empty texts in the project are unset", "COM_CI_PORT=COM2\r\nIP_CI_ADDRESS=127.0.0.3\r\n",
                 "COM_CI_PORT=\r\nIP_CI_ADDRESS=\r\n", "QXW", "COM2 9600", false, false, false, false},
        LinkCase{"no project", "CI_METHOD=0\r\nCOM_CI_PORT=COM5\r\n", nullptr, "", "COM5 9600", false, false, false,
                 false},
        LinkCase{"unknown method", "CI_METHOD=2\r\n", nullptr, "", "", false, false, false, false},
        LinkCase{"unknown method from the project", "CI_METHOD=1\r\n", "CI_METHOD=7\r\n", "QXW", "", true, false,
                 false, false}));

TEST(LinkSettings, RefreshIntervalPrecedence) {
  TempDir d;
  core::ProgramSettings s(d.write("ZVK.INI", "[PREFERENCES]\r\nONLINE_REFRESH_INTERVAL=2000\r\n"));
  std::string file = d.write("Project.ZQ4", "[PREFERENCES]\r\nONLINE_REFRESH_INTERVAL=500\r\n");
  s.SetOpenProject([file] { return core::OpenProjectInfo{file, "QXW", "P"}; });
  int interval = 0;
  EXPECT_TRUE(s.GetOnlineRefreshInterval(interval));
  EXPECT_EQ(interval, 500);
  // The project's -1 means unset, so the next call returns false and delivers the program's 2000.
  d.write("Project.ZQ4", "[PREFERENCES]\r\nONLINE_REFRESH_INTERVAL=-1\r\n");
  EXPECT_FALSE(s.GetOnlineRefreshInterval(interval));
  EXPECT_EQ(interval, 2000);
  // The setter writes the program's value, never the project's.
  ASSERT_TRUE(s.SetOnlineRefreshInterval(750));
  EXPECT_FALSE(s.GetOnlineRefreshInterval(interval));
  EXPECT_EQ(interval, 750);
  // The project file is searched as well, because the getter alone could not show that the setter
  // left it untouched.
  EXPECT_EQ(coretest::ReadWhole(file).find("750"), std::string::npos);
}

TEST(LinkSettings, ProjectFileReadAtEveryCall) {
  TempDir d;
  core::ProgramSettings s(d.file("ZVK.INI"));
  std::string file = d.file("Project.ZQ4");
  s.SetOpenProject([file] { return core::OpenProjectInfo{file, "QXW", "P"}; });
  EXPECT_EQ(s.GetCIConnection(), "COM1 9600");  // the project file is missing: program settings
  // The file appears only after the callback was set and a first lookup was made, so a result
  // cached from the missing file would fail the next check.
  d.write("Project.ZQ4", "[PREFERENCES]\r\nCI_METHOD=1\r\nIP_CI_ADDRESS=127.0.0.4\r\n");
  EXPECT_EQ(s.GetCIConnection(), "TCPIP 127.0.0.4");
}

}  // namespace
