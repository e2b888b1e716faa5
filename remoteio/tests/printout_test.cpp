/*
 * Runs the configuration printout against a recording printer and compares the recorded texts and
 * images. Each test writes a small project file, prints it inside a started job and page, and
 * reads the recording once the job has ended. Print reduces a recording to a plain list of lines
 * for the text tests; the picture test drives the job itself, since it needs positions and images.
 */
#include "remoteio/printout.h"

#include "remoteio/document.h"

#include <core/print.h>
#include <plat/ini.h>

#include "recording_printer.h"
#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

class PrintoutTest : public CatalogFixture {
 protected:
  // The printed lines that are not blank, from the module table's header on, without footers.
  std::vector<std::string> Print(const std::string& file) {
    auto p = std::make_unique<zvktest::RecordingPrinter>();
    // Taken before the printer is moved into the job, because the recording is read after the job
    // has ended.
    auto rec = p->rec;
    core::PrintInvalidateMetrics();
    // ASSERT_ macros need a function returning void, so this helper, which returns the lines, has
    // to use EXPECT_.
    EXPECT_TRUE(core::PrintStartJob(std::move(p)));
    // As the project printout frames its parts.
    core::PrintStartPage();
    PrintQJVConfig(file);
    core::PrintEndPage();
    core::PrintEndJob();
    std::vector<std::string> out;
    // Kept outside the page loop, so that after the header the lines of later pages count too.
    bool on = false;
    for (const auto& page : rec->pages)
      for (std::size_t i = 0; i + 2 < page.texts.size(); ++i) {  // the date and page footer last
        const auto& t = page.texts[i];
        // Block titles such as "Module #0:" also start with "Module"; "Comment" tells the table
        // header from them.
        if (t.text.rfind("Module", 0) == 0 && t.text.find("Comment") != std::string::npos) on = true;
        if (on && t.text.find_first_not_of(' ') != std::string::npos) out.push_back(t.text);
      }
    return out;
  }
  void Write(const std::string& file, std::initializer_list<std::pair<const char*, const char*>> keys) {
    for (const auto& [k, v] : keys) plat::WriteProfileString(file, kSection, k, v);
  }
};

// Pads the label to column 40, where the value starts: "  Baud: " has 8 characters and gets 32
// blanks. A longer label is not cut.
std::string Col(const std::string& a, const std::string& b) { return a + std::string(a.size() < 40 ? 40 - a.size() : 0, ' ') + b; }

TEST_F(PrintoutTest, ASingleMasterChoosesItsBlocksAndParameters) {
  const std::string file = Path("one.qjv");
  // IO fields are code, input count and width, output count and width, IW start, OW start and
  // comment. A start of -1 leaves its column blank, as for module 2, which shows only OW 4.
  Write(file, {{"IO_0", "208,1,8,1,8,128,128,\"node\""},
               {"PARAM_0", "01"},
               {"IO_1", "10,8,1,0,0,0,-1,\"\""},
               {"PARAM_1", "01 14 ff 00"},
               {"IO_2", "99,0,0,1,16,-1,4,\"\""},
               {"IDLE_2", "255"},
               {"FAIL_2", "255"},
               {"SYS_DATA", "03"}});
  // Idle values print in hexadecimal and failsafe values in decimal here, so the two 255s of
  // module 2 become $ff and 255. SYS_DATA has only byte 0, so the node's line at byte 2 shows 0.
  const std::vector<std::string> want = {
      "Module                                  IW        OW        Comment",
      "#0:  BN-208 - Bus node (I:1x8, O:1x8)   128       128       node",
      "#1:  DI-8 - Digital inputs (8 inputs)   0",
      "#2:  Code:99, I:0x0, O:1x16                       4",
      "System:",
      Col("  Baud: ", "0"),  // the node's own system line: byte 2
      "Module #0:",
      "  This modules does not have parameters.",
      Col("  O0-Idlemode: ", "$0"),
      Col("  O0-Failsafe: ", "0"),
      "Module #1:",
      Col("  Filter: ", "3 ms"),
      Col("  I0-Bits: ", "A, C"),
      Col("  O5-Param3: ", "$ff"),
      "Module #2:",
      "  This modules does not have parameters.",
      Col("  O0-Idlemode: ", "$ff"),
      Col("  O0-Failsafe: ", "255"),
      "Trace Parameters:",
      Col("  T-1: ", "$ff"),
  };
  EXPECT_EQ(Print(file), want);
}

// A column is set only for what stands in it: the module text runs past the IW column of a module
// without inputs and is cut only where a start it has begins.
TEST_F(PrintoutTest, TheModuleTextIsCutOnlyAtAColumnThatIsUsed) {
  const std::string file = Path("cut.qjv");
  // IW starts at column 40 and OW at 50. The text of the DO-16 modules is 44 characters long, so
  // it crosses the empty IW column and still ends before OW.
  Write(file, {{"IO_0", "20,0,0,16,1,-1,4,\"\""},
               {"IO_1", "20,0,0,16,1,-1,6,\"pumps\""},
               {"IO_2", "10,16,1,0,0,2,-1,\"\""},
               {"IO_3", "99,0,0,0,0,-1,-1,\"spare\""}});
  const auto lines = Print(file);
  const std::vector<std::string> want = {
      "Module                                  IW        OW        Comment",
      "#0:  DO-16 - Digital outputs (I:0x0, O:16x1)      4",
      "#1:  DO-16 - Digital outputs (I:0x0, O:16x1)      6         pumps",
      "#2:  DI-8 - Digital inputs (16 inputs)  2",
      "#3:  Code:99, I:0x0, O:0x0                                  spare",
  };
  // Only the table is compared. The size check must stop the test first, or the slice would run
  // past the end of a shorter list.
  ASSERT_GE(lines.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(want.size())), want);
}

TEST_F(PrintoutTest, TwoMastersPrintTheSystemLinesAndBothBlocks) {
  const std::string file = Path("two.qjv");
  // With two masters, Baud comes from byte 0 of SYS_DATA and gives 5, not from byte 2 as for the
  // single node above. One-bit outputs print as ON or OFF, and an "x" in the list as "-".
  Write(file, {{"IO_0", "208,1,8,0,0,128,-1,\"\""},
               {"IO_1", "210,0,0,2,1,-1,0,\"\""},
               {"IDLE_1", "1,x"},
               {"FAIL_1", "x,0"},
               {"SYS_DATA", "05 28"},
               {"TRACE_PARAMS", "07"}});
  auto lines = Print(file);
  const std::vector<std::string> want = {
      "System:",
      Col("  Baud: ", "5"),
      Col("  ParamS2: ", "$2"),  // 3 bits at bit 4 of 0x28
      "Module #0:",
      "  This modules does not have parameters.",
      "Module #1:",
      "  This modules does not have parameters.",
      Col("  O0-Idlemode: ", "ON"),
      Col("  O1-Idlemode: ", "-"),
      Col("  O0-Failsafe: ", "-"),
      Col("  O1-Failsafe: ", "OFF"),
      "Trace Parameters:",
      Col("  T-1: ", "$7"),
  };
  // The table lines come before this tail, so the list must be strictly longer.
  ASSERT_GT(lines.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(want.size()), lines.end()), want);
}

TEST_F(PrintoutTest, AFileWithoutTheSection) {
  const std::string file = Path("none.qjv");
  riotest::Spit(file, "[OTHER]\nA=1\n");
  // The catalogue file is replaced before InitQJVCatalog reads it. With nothing but a text in
  // [System], both parameter blocks must fall back to their "available" lines.
  riotest::Spit(Path("QJV/QJV_GB.INI"), "[System]\nText=Bare\n");
  ASSERT_TRUE(InitQJVCatalog(root, "QJV", "GB"));
  const std::vector<std::string> want = {"Module                                  IW        OW        Comment", "System:",
                                         "  No system parameters available.", "Trace Parameters:",
                                         "  No trace parameters available."};
  EXPECT_EQ(Print(file), want);
}

TEST_F(PrintoutTest, ThePictureIsPrintedInStripsAtItsSize) {
  const std::string file = Path("pic.qjv");
  Write(file, {{"IO_0", "208,1,8,1,8,128,128,\"node\""}});
  auto p = std::make_unique<zvktest::RecordingPrinter>();
  auto rec = p->rec;
  core::PrintInvalidateMetrics();
  ASSERT_TRUE(core::PrintStartJob(std::move(p)));
  core::PrintStartPage();
  // 1000 x 100 pixels at 127 per inch: twice as large on the printer's 254.
  std::vector<std::string> asked;
  PrintQJVConfig(file, [&](const std::string& f) {
    asked.push_back(f);
    TerminalPicture pic;
    pic.dpiX = pic.dpiY = 127;
    pic.image.width = 1000;
    pic.image.height = 100;
    pic.image.pixels.assign(1000 * 100, 0xFF000000u);
    return pic;
  });
  core::PrintEndPage();
  core::PrintEndJob();
  EXPECT_EQ(asked, std::vector<std::string>{file});
  ASSERT_FALSE(rec->pages.empty());
  const auto& images = rec->pages[0].images;
  const core::PrintMetrics& m = core::PrintGetMetrics();
  // Each picture pixel takes two printer pixels, so a strip holds half the printable width. A
  // width of 1900, for example, gives strips of 950 and 50 pixels.
  const int strip = (m.rightEdge - m.leftMargin) / 2;  // picture pixels per strip
  ASSERT_GT(strip, 0);
  // Division rounded up, so that a narrower last strip is counted: (1000 + 950 - 1) / 950 = 2.
  ASSERT_EQ(static_cast<int>(images.size()), (1000 + strip - 1) / strip);
  for (std::size_t i = 0; i < images.size(); ++i) {
    const zvktest::RecordedImage& im = images[i];
    EXPECT_EQ(im.sx, static_cast<int>(i) * strip);
    EXPECT_EQ(im.sw, std::min(strip, 1000 - im.sx));
    EXPECT_EQ(im.width, 2 * im.sw);
    EXPECT_EQ(im.height, 200);
    EXPECT_EQ(im.left, m.leftMargin);
    // Strips follow each other without a gap, 200 being the 100 picture rows doubled.
    EXPECT_EQ(im.top, images[0].top + static_cast<int>(i) * 200);
  }
  // The module table follows below the last strip.
  const auto& texts = rec->pages[0].texts;
  auto header = std::find_if(texts.begin(), texts.end(), [](const zvktest::RecordedText& t) {
    return t.text.rfind("Module", 0) == 0 && t.text.find("Comment") != std::string::npos;
  });
  ASSERT_NE(header, texts.end());
  EXPECT_GE(header->y, images.back().top + 200);
}

}  // namespace
