// The printout's contents: title block texts, the four module lines and one row per slave.
#include <gtest/gtest.h>

#include "asi/report.h"
#include "recorder.h"

namespace {

using namespace asi;

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    // The report looks texts up by the first part and prints the quoted part, so the expected
    // values below are the quoted ones.
    texts.Assign({"RM42ModulAdresse \"Master\"", "ASi_Konfiguration \"AS-i configuration\"", "Project \"Project:\"",
                  "Gedruckt \"Printed\"", "Slave- \"Slave\"", "Adr. \"Adr\"", "meter \"meter\""});
  }
  busconfig::TextList texts;
  bctest::Recorder rec;
  bctest::ScratchDir dir;
  busconfig::Messages messages{rec, texts};
  Project project{dir.Path(), "", messages};
};

TEST_F(ReportTest, ModuleLinesAndHeaders) {
  project.selection.module = 3;
  project.selection.ioWord = {0, kNoIOWord, 248, kNoIOWord};
  const auto r = BuildConfigurationReport(project, texts, "DEMO", 0);
  EXPECT_EQ(r.title, "AS-i configuration");
  EXPECT_EQ(r.projectName, "DEMO");
  // The I/O word alone decides between a number and -?-; which module is selected makes no
  // difference to these lines.
  const std::array<std::string, 4> lines{"Master 1 0", "Master 2 -?-", "Master 3 248", "Master 4 -?-"};
  EXPECT_EQ(r.moduleLines, lines);
  EXPECT_EQ(r.headers[0][0], "Slave");
  EXPECT_EQ(r.headers[0][4], "");
  EXPECT_EQ(r.headers[1][1], "Adr");
  // The four letter columns run from 4 down to 1.
  EXPECT_EQ(r.headers[1][4] + r.headers[1][5] + r.headers[1][6] + r.headers[1][7], "4321");
  EXPECT_EQ(r.headers[1][8], "meter");
  EXPECT_TRUE(r.rows.empty());  // no slave: the title, the module lines and the headers only
}

TEST_F(ReportTest, OneRowPerConfiguredSlave) {
  project.selection.module = 1;
  project.selection.ioWord[0] = 10;
  // A row shows the ID code before the I/O code, the reverse of the order Set takes. Codes and
  // parameter print as hex digits, 10 as A and 15 as F.
  struct Case {
    int address;
    std::uint8_t io, id, param;
    ReportRow row;
  } cases[] = {
      {3, 7, 1, 15, {"03", IOAddressText(3, 10), "1", "7", "B", "B", "B", "B", "F"}},
      {17, 8, 0xA, 3, {"17", IOAddressText(17, 10), "A", "8", "O", "O", "O", "O", "3"}},
      {31, 0, 0xF, 0, {"31", IOAddressText(31, 10), "F", "0", "I", "I", "I", "I", "0"}},
  };
  project.nominal.Set(0, 7, 1, 15);  // address 0 is never printed
  // The cases must stay in ascending address order, since row k is compared with case k.
  for (const auto& c : cases) project.nominal.Set(c.address, c.io, c.id, c.param);
  auto r = BuildConfigurationReport(project, texts, "DEMO", 0);
  ASSERT_EQ(r.rows.size(), std::size(cases));
  // With I/O word 10 the addresses come to 10.12, 14.04 and 17.12: slave 17 lies four words and 4
  // bits on.
  for (std::size_t k = 0; k < r.rows.size(); ++k) EXPECT_EQ(r.rows[k], cases[k].row) << cases[k].address;

  // The selected module without an I/O word has no addresses to show.
  project.selection.ioWord[0] = kNoIOWord;
  r = BuildConfigurationReport(project, texts, "DEMO", 0);
  // The rows themselves stay; only the address column changes.
  ASSERT_EQ(r.rows.size(), std::size(cases));
  EXPECT_EQ(r.rows[0][1], "-?-");
}

}  // namespace
