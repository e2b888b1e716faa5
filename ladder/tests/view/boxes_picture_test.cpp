// Boxes fitted to their descriptions drawn by the Qt painter offscreen, saved as ladder-boxes.png:
// a compare box, a timer, a counter, a module call fitted to its description file, a module
// with a picture, an invalid operand and the increment and decrement coils.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "editors/operand.h"
#include "ladder/commands.h"
#include "ladder/layout.h"
#include "ladder/pou_list.h"
#include "qt_painter.h"
#include "view_test_support.h"
#include "scratch_dir.h"

using namespace ladder;
namespace fs = std::filesystem;

namespace {

struct ProjectHost : PouHost {
  std::map<std::string, std::string> modules;
  bool ModuleFile(std::string_view operand, std::string& mfu, std::string& comment) const override {
    auto it = modules.find(std::string(operand));
    if (it == modules.end()) return false;
    mfu = it->second;
    return true;
  }
};

// A box as the insert command makes it, its pins then typed.
ElementPtr Box_(const char* name, bool inTree, std::vector<const char*> pins, const Host& host,
                const char* instance = nullptr) {
  ElementPtr e = LDCreateElement(kCmdInsertBox, inTree ? nullptr : std::make_unique<Operand>("???"),
                                 name, host);
  auto& box = static_cast<Box&>(*e);
  box.ApplyText(name, host);
  for (size_t i = 0; i < pins.size() && i < box.Pins().size(); ++i)
    if (pins[i] && box.Pins()[i]) static_cast<Operand&>(*box.Pins()[i]).SetText(pins[i]);
  if (instance) box.SetInstance(instance);
  if (!inTree) box.SetStandalone(true);
  return e;
}

template <typename G, typename... T>
ElementPtr MakeGroup(T&&... e) {
  auto g = std::make_unique<G>();
  (g->children.push_back(std::forward<T>(e)), ...);
  return g;
}

ElementPtr Assigned(ElementPtr inner, std::vector<const char*> targets) {
  auto a = std::make_unique<Assign>();
  a->inner = std::move(inner);
  for (const char* t : targets) a->coils.Add(t);
  return a;
}

// A 24-bit picture of a pump: a blue disc on white, 28 x 28 pixels.
void WritePump(const fs::path& path) {
  const int w = 28, h = 28, row = ((w * 24 + 31) / 32) * 4;
  std::string f(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B', f[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < h; ++y) {
    std::string line(static_cast<size_t>(row), '\0');
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2;
      const bool disc = dx * dx + dy * dy < 12 * 12;
      line[static_cast<size_t>(3 * x)] = static_cast<char>(0xFF);                 // blue
      line[static_cast<size_t>(3 * x + 1)] = static_cast<char>(disc ? 0x40 : 0xFF);
      line[static_cast<size_t>(3 * x + 2)] = static_cast<char>(disc ? 0x20 : 0xFF);
    }
    f += line;
  }
  put32(2, static_cast<uint32_t>(f.size()));
  std::ofstream(path, std::ios::binary) << f;
}

}  // namespace

TEST(BoxesPicture, BoxesFittedToTheirDescriptions) {
  viewtest::App();
  editors::SetDisplayNotation(editors::kEnglish);
  const fs::path dir = zvktest::ScratchDir("ladder_boxes_");
  fs::create_directories(dir);
  std::ofstream(dir / "CZ0B05V1.MFU") << "[MODULE]\nINFO_GB=Mixer\nFU32_GB=Speed\nFU33_GB=Time\n"
                                         "FU34_GB=Start\nFU35_GB=Stop\nFO32_GB=Run\nFO33_GB=Fault\n"
                                         "FO34_GB=Count\n";
  std::ofstream(dir / "CZ0B07V1.MFU") << "[MODULE]\nINFO_GB=Pump\nFU32_GB=On\nFO32_GB=Running\n";
  WritePump(dir / "c7.bmp");  // the module kind's code and its number
  ProjectHost host;
  host.modules["CMP5"] = (dir / "CZ0B05V1.MFU").string();
  host.modules["CMP7"] = (dir / "CZ0B07V1.MFU").string();
  host.Descriptions().SetPictureFoldersForTesting({dir.string()});

  const int u = viewtest::InitMetricsAt100();

  std::vector<Rung> rungs(4);
  // A compare box with its power input and two values, an invalid operand.
  rungs[0].input = MakeGroup<Serial>(std::make_unique<Contact>("I1.0"),
                                 Box_(">=", true, {nullptr, "FW10", "V100"}, host),
                                 std::make_unique<Contact>("I99.99"));
  rungs[0].coils.Add("O1.0");
  // The increment and the decrement coil.
  rungs[1].input = std::make_unique<Contact>("I1.1");
  rungs[1].coils.Add("FW5").SetFlags(Coil::kIncDec | Coil::kNegated, true);
  rungs[1].coils.Add("FW6").SetFlags(Coil::kIncDec, true);
  // A timer and a counter below the coils.
  rungs[2].input = std::make_unique<Contact>("I1.2");
  rungs[2].coils.Add("O1.1");
  rungs[2].further.push_back(Box_("Timer", false, {"V50"}, host, "T5"));
  rungs[2].further.push_back(Box_("Counter", false, {"I1.3"}, host, "C3"));
  // A module call fitted to its description file, and a module with a picture.
  rungs[3].input = std::make_unique<Contact>("I1.4");
  rungs[3].coils.Add("O1.2");
  ElementPtr mixer = Box_("CMP5", false, {"FW1", "V20", "I2.0", "I2.1"}, host);
  auto& mixerBox = static_cast<Box&>(*mixer);
  ASSERT_EQ(mixerBox.Pins().size(), 4u);
  ASSERT_EQ(mixerBox.Outputs().Size(), 2u);
  mixerBox.Outputs().At(0)->SetOperand("O2.1");
  mixerBox.Outputs().At(1)->SetOperand("FW2");
  rungs[3].further.push_back(Assigned(std::move(mixer), {"O2.0"}));
  rungs[3].further.push_back(Assigned(Box_("CMP7", false, {"I3.0"}, host), {"O3.0"}));

  QImage image(900, 1300, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter qp(&image);
  qp.setFont(viewtest::ViewFont());
  ladderview::QtPainter dc(qp);
  LayoutContext lc{dc, u, 1, false, 1, LibraryMetrics().numberColumn, 760};
  lc.host = &host;
  int top = u, right = 0;
  for (Rung& rung : rungs) {
    const int x = lc.numberColumn + 1 + RungWidth(rung, lc);
    DrawRung(rung, lc, x, top);
    top += (RungHeight(rung, lc) + 2) * u;
    right = std::max(right, x);
  }
  qp.end();
  ASSERT_LE(top, image.height());

  // The compare box has its three pins, the first the power input.
  const auto& tree = static_cast<const Serial&>(*rungs[0].input);
  const auto& compare = static_cast<const Box&>(*tree.children[1]);
  ASSERT_EQ(compare.Pins().size(), 3u);
  const auto& value = static_cast<const Operand&>(*compare.Pins()[2]);
  EXPECT_EQ(value.Text(), "V100");
  // The invalid operand is red where it stands.
  const auto& invalid = static_cast<const Contact&>(*tree.children[2]);
  int red = 0;
  for (int y = invalid.body.top; y < invalid.body.bottom; ++y)
    for (int x = invalid.body.left; x < invalid.body.right; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++red;
    }
  EXPECT_GT(red, 5);
  // The picture stands inside the module's frame.
  const auto& pump = static_cast<const Box&>(*static_cast<const Assign&>(*rungs[3].further[1]).inner);
  int blue = 0;
  for (int y = pump.body.top; y < pump.body.bottom; ++y)
    for (int x = pump.body.left; x < pump.body.right; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() > 200 && c.red() < 80) ++blue;
    }
  EXPECT_GT(blue, 100);

  EXPECT_TRUE(viewtest::SaveArtifact(image.copy(0, 0, right + 3 * u, top), "ladder-boxes.png"));
  fs::remove_all(dir);
}
