// The terminal picture of a file for the printout: the modules one after the other, the body
// behind them, and the printout's page with the picture above the module table.
#include "remoteioui/terminal_picture.h"

#include <QImage>
#include <cstdio>

#include "core/print.h"
#include "plat/ini.h"
#include "platui/dib.h"
#include "platui/printer.h"
#include "remoteio/catalog.h"
#include "remoteio/module.h"
#include "project_sandbox.h"
#include "rioui_fixture.h"

namespace {

class RioTerminalPicture : public riouitest::RioDialogs {
 protected:
  void SetUp() override {
    RioDialogs::SetUp();
    zvktest::Spit(root + "/QJV/QJV_GB.INI",
                  "[Catalog]\nModuleCount=2\nClass(0)=0, 255, \"All\"\n"
                  "[System]\nText=Picture terminal\nGrid=40, 0\nBitmap=body\nAnchor=30, 10\n"
                  "[Module0]\nType=BN-208\nText=Bus node\nCode=208\nClass=208\nChannels(0)=\"-\", 1, 8, 1, 8\n"
                  "[Module1]\nType=VM-8\nText=Valves\nCode=100\nClass=100\nBitmap=vm8\nAnchor=0, 10\n"
                  "Channels(0)=\"-\", 0, 0, 8, 1\n");
    Picture("body", 30, 140, kBody);
    Picture("vm8", 40, 160, kValves);
    ASSERT_TRUE(rio::InitQJVCatalog(root, "QJV", "GB"));
    file = root + "/Project.ZQ4";
    // Gaps between the slots: the picture leaves none.
    for (auto [k, v] : {std::pair<const char*, const char*>{"IO_0", "208,1,8,1,8,128,128,\"node\""},
                        {"IO_3", "100,0,0,8,1,-1,0,\"\""},
                        {"IO_5", "100,0,0,8,1,-1,1,\"\""}})
      plat::WriteProfileString(file, rio::kSection, k, v);
  }
  void Picture(const char* stem, int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(QString::fromStdString(root + "/QJV/" + stem + ".BMP"), "BMP"));
  }
  static QColor At(const rio::TerminalPicture& pic, int x, int y) {
    return QColor::fromRgba(pic.image.pixels[static_cast<std::size_t>(y * pic.image.width + x)]);
  }
  static std::string Run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
  }

  static inline const QColor kBody{0x40, 0x60, 0x90}, kValves{0x30, 0x90, 0x50};
  std::string file;
};

TEST_F(RioTerminalPicture, ModulesFollowEachOtherOnTheBody) {
  const rio::TerminalPicture pic = rioui::DrawQJVTerminalFromFile(file);
  // The body reaches 30 pixels left of the first slot: the picture is moved by that much. Three
  // modules of 40 pixels; the valves reach 20 pixels below the body.
  ASSERT_EQ(pic.image.width, 30 + 3 * 40);
  ASSERT_EQ(pic.image.height, 160);
  EXPECT_EQ(At(pic, 10, 60), kBody);
  EXPECT_EQ(At(pic, 30 + 20, 60), QColor(0xC0, 0xC0, 0xC0));  // the node has no picture: a box
  EXPECT_EQ(At(pic, 30 + 60, 150), kValves);                   // slot 3, second in the picture
  EXPECT_EQ(At(pic, 30 + 100, 150), kValves);                  // slot 5, third
  EXPECT_EQ(At(pic, 10, 150), QColor(Qt::white));              // below the body
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  QImage img(reinterpret_cast<const uchar*>(pic.image.pixels.data()), pic.image.width, pic.image.height,
             QImage::Format_ARGB32);
  EXPECT_TRUE(img.save(QString(ZVK_ARTIFACT_DIR) + "/qjv-terminal-print.png"));

  // Nothing to draw: no picture.
  zvktest::Spit(root + "/QJV/QJV_GB.INI", "[System]\nText=Plain\n");
  EXPECT_EQ(rioui::DrawQJVTerminalFromFile(root + "/none.qjv").image.width, 0);
}

TEST_F(RioTerminalPicture, ThePrintoutShowsThePictureAboveTheTable) {
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  const std::string pdf = std::string(ZVK_ARTIFACT_DIR) + "/qjv-printout-picture.pdf";
  core::PrintInvalidateMetrics();
  ASSERT_TRUE(core::PrintStartJob(platui::OpenPdfPrinterForTesting(pdf)));
  core::PrintStartPage();
  rio::PrintQJVConfig(file, rioui::DrawQJVTerminalFromFile);
  core::PrintEndPage();
  ASSERT_TRUE(core::PrintEndJob());
  const std::string text = Run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  const std::size_t header = text.find("Comment");
  ASSERT_NE(header, std::string::npos) << text;
  EXPECT_GT(text.find("VM-8 - Valves (I:0x0, O:8x1)"), header) << text;
  EXPECT_LT(text.find("QJV Configuration"), header);
  // The picture's page, to look at.
  const std::string png = std::string(ZVK_ARTIFACT_DIR) + "/qjv-printout-picture";
  Run("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "' 2>/dev/null");
  QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  // The valves' green is on the page: the picture was printed.
  bool green = false;
  for (int y = 0; y < page.height() && !green; ++y)
    for (int x = 0; x < page.width() && !green; ++x) green = page.pixelColor(x, y) == kValves;
  EXPECT_TRUE(green);
}

}  // namespace

namespace {

// The catalogue the program ships, with the pictures its build draws: every module type and
// named variant has a picture one slot wide, the body ends where slot 0 begins, and the terminal
// printout shows the pictures, not grey boxes.
class RioShippedCatalogue : public riouitest::RioDialogs {
 protected:
  void SetUp() override {
    RioDialogs::SetUp();
    std::filesystem::copy(std::string(ZVK_PROGRAM_DIR) + "/QJV", root + "/QJV",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(rio::InitQJVCatalog(root, "QJV", "GB"));
  }
};

TEST_F(RioShippedCatalogue, EveryModuleHasItsPictureOneSlotWide) {
  const rio::GridStep step = rio::ReadGridStep();
  ASSERT_EQ(step.x, 40);
  const int count = rio::GetCatalogModuleCount();
  ASSERT_GT(count, 0);
  for (int n = 0; n < count; ++n) {
    SCOPED_TRACE(rio::GetModuleName(n));
    std::vector<int> variants{0};
    for (int v = 1; v < 256 && !rio::GetVariantName(n, v).empty(); ++v) variants.push_back(v);
    for (int v : variants) {
      const std::string path = rio::GetModuleBitmap(n, v);
      ASSERT_FALSE(path.empty()) << "variant " << v;
      platui::CDib dib;
      ASSERT_TRUE(dib.LoadFile(path)) << path;
      EXPECT_EQ(dib.Width(), step.x) << path;
      EXPECT_GT(dib.Height(), 3 * step.x) << path;
    }
  }
  platui::CDib body;
  ASSERT_TRUE(body.LoadFile(rio::GetCatalogBitmap()));
  const auto anchor = rio::GetCatalogAnchor();
  ASSERT_TRUE(anchor.has_value());
  EXPECT_EQ(anchor->first, body.Width());  // the body stands left of slot 0

  // A configuration of every module type: the printout draws their pictures one after the other.
  const std::string file = root + "/Project.ZQ4";
  for (int n = 0; n < count; ++n) {
    rio::ModulePtr m = rio::NewCatalogModule(n);
    ASSERT_NE(m, nullptr) << n;
    plat::WriteProfileString(file, rio::kSection, "IO_" + std::to_string(n), rio::FormatModuleLine(*m));
  }
  const rio::TerminalPicture pic = rioui::DrawQJVTerminalFromFile(file);
  ASSERT_EQ(pic.image.width, body.Width() + count * step.x);
  for (int n = 0; n < count; ++n) {
    platui::CDib dib;
    ASSERT_TRUE(dib.LoadFile(rio::GetModuleBitmap(n, 0)));
    const int x = body.Width() + n * step.x + step.x / 2;
    const QColor drawn = QColor::fromRgba(pic.image.pixels[static_cast<std::size_t>(60 * pic.image.width + x)]);
    EXPECT_NE(drawn, QColor(0xC0, 0xC0, 0xC0)) << n;  // not the grey box of a module without one
    EXPECT_EQ(drawn.rgb(), dib.Image().pixelColor(step.x / 2, 60 - anchor->second).rgb()) << n;
  }
  QImage img(reinterpret_cast<const uchar*>(pic.image.pixels.data()), pic.image.width, pic.image.height,
             QImage::Format_ARGB32);
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(img.save(QString(ZVK_ARTIFACT_DIR) + "/qjv-catalogue-pictures.png"));
}

}  // namespace
