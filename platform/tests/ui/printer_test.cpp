// The PDF printer: its capabilities, the file that appears only with a complete document, and
// the fallback of a face that is not installed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plat/files.h"
#include "platui/printer.h"
#include "test_app.h"

namespace {

class PdfPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvkpdfXXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(PdfPrinter, CapabilitiesOfTheSheetAndItsBorder) {
  platui::PdfPage page;
  page.borderMm = 5;
  page.resolution = 600;
  auto p = platui::OpenPdfPrinterForTesting(dir + "/a.pdf", page);
  plat::PrintCaps c = p->Caps();
  EXPECT_EQ(c.logPixelsX, 600);
  EXPECT_EQ(c.logPixelsY, 600);
  EXPECT_NEAR(c.physWidth, 210 * 600 / 25.4, 5);  // the sheet is kept in points
  EXPECT_NEAR(c.physHeight, 297 * 600 / 25.4, 5);  // the sheet is kept in points
  EXPECT_NEAR(c.physOffsetX, 5 * 600 / 25.4, 5);  // the sheet is kept in points
  EXPECT_NEAR(c.physOffsetY, 5 * 600 / 25.4, 5);  // the sheet is kept in points
  EXPECT_NEAR(c.horzRes, 200 * 600 / 25.4, 5);  // the sheet is kept in points
  EXPECT_EQ(c.horzSizeMm, 200);
  EXPECT_EQ(c.vertSizeMm, 287);
  // A sheet narrower than the printout needs reports it.
  page.widthMm = 160;
  EXPECT_EQ(platui::OpenPdfPrinterForTesting(dir + "/b.pdf", page)->Caps().horzSizeMm, 150);
}

TEST_F(PdfPrinter, TheFileAppearsOnlyWhenTheDocumentIsComplete) {
  const std::string done = dir + "/done.pdf", dropped = dir + "/dropped.pdf";
  for (const std::string& path : {done, dropped}) {
    auto p = platui::OpenPdfPrinterForTesting(path);
    ASSERT_TRUE(p->SelectFont({"Courier New", -75, 400, false}));
    ASSERT_TRUE(p->StartDoc("ZVK: T"));
    ASSERT_TRUE(p->StartPage());
    p->TextOut(100, 100, "text");
    p->Line(100, 200, 1000, 200);
    EXPECT_TRUE(p->EndPage());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(path + ".part"));
    if (path == done) EXPECT_TRUE(p->EndDoc());
    else p->AbortDoc();
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  }
  EXPECT_TRUE(std::filesystem::exists(done));
  EXPECT_GT(std::filesystem::file_size(done), 100u);
  EXPECT_FALSE(std::filesystem::exists(dropped));
  // A folder that does not exist: no document, no file.
  auto p = platui::OpenPdfPrinterForTesting(dir + "/none/x.pdf");
  EXPECT_FALSE(p->StartDoc("ZVK: T"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/none/x.pdf.part"));
}

// A file there that may not be written stays as it is, as with every other writer: refused at
// the start, or at the end when it became read-only while the document was printed, with the
// file and the reason recorded for the box.
TEST_F(PdfPrinter, AFileThatMayNotBeReplacedIsRefusedAndStaysAsItIs) {
  struct Case {
    const char* what;
    bool folder;      // a folder in the file's place, else a read-only file
    bool duringPrint; // made read-only after the start
  } const cases[] = {{"a read-only file", false, false},
                     {"a folder in the file's place", true, false},
                     {"a file made read-only while printing", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/out.pdf";
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path);
    if (c.folder) {
      std::filesystem::create_directory(path);
    } else {
      std::ofstream(path) << "old";
      if (!c.duringPrint) std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    }
    auto p = platui::OpenPdfPrinterForTesting(path);
    ASSERT_TRUE(p->SelectFont({"Courier New", -75, 400, false}));
    plat::ClearLastWriteFailure();
    bool printed = p->StartDoc("ZVK: T");
    if (printed) {
      ASSERT_TRUE(p->StartPage());
      p->TextOut(100, 100, "text");
      EXPECT_TRUE(p->EndPage());
      if (c.duringPrint) std::filesystem::permissions(path, std::filesystem::perms::owner_read);
      printed = p->EndDoc();
    }
    EXPECT_FALSE(printed);
    EXPECT_EQ(plat::LastWriteFailure().path, path);
    EXPECT_NE(plat::LastWriteFailure().err, 0);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    if (!c.folder) {
      std::ifstream in(path);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes, "old");
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
  }
}

TEST_F(PdfPrinter, AFaceThatIsNotInstalledPrintsInTheDefaultFace) {
  auto p = platui::OpenPdfPrinterForTesting(dir + "/f.pdf");
  plat::PrintTextMetrics def, missing;
  ASSERT_TRUE(p->SelectFont({"Courier New", -75, 400, false}));
  ASSERT_TRUE(p->TextMetrics(def));
  int w1 = 0;
  ASSERT_TRUE(p->TextWidth("MMMM", w1));
  ASSERT_TRUE(p->SelectFont({"No Such Face 123", -75, 400, false}));
  ASSERT_TRUE(p->TextMetrics(missing));
  int w2 = 0;
  ASSERT_TRUE(p->TextWidth("MMMM", w2));
  EXPECT_EQ(missing.height, def.height);
  EXPECT_EQ(missing.maxCharWidth, def.maxCharWidth);
  EXPECT_EQ(w1, w2);
  // The default face is of fixed pitch: every character as wide as the widest.
  int wi = 0;
  ASSERT_TRUE(p->TextWidth("iiii", wi));
  EXPECT_EQ(wi, w1);
  EXPECT_GT(def.height, 75);
}

}  // namespace
