// The texts of a ladder program in the colours of their IEC words: keywords blue and upper-cased,
// IEC comments green, boolean and time literals magenta, in the network comments, the element
// comments and the operands the window draws; a picture of it goes to the artifacts.
#include <QImage>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"
#include "ladder_window_fixture.h"
#include "ladder/document.h"
#include "ladder/edit_support.h"
#include "ladderui/ladder_editor.h"

namespace wstest {
namespace {

using namespace ladder;

void WriteCommentedProgram(const std::string& path) {
  NetworkList list;
  {
    auto rung = std::make_unique<Rung>();
    auto serial = std::make_unique<Serial>();
    auto start = std::make_unique<Contact>("START");
    start->SetComment("Start or jog (* button *)");
    serial->children.push_back(std::move(start));
    auto stop = std::make_unique<Contact>("STOP");
    stop->SetNegated(true);
    serial->children.push_back(std::move(stop));
    rung->input = std::move(serial);
    rung->coils.Add("MOTOR");
    auto net = std::make_unique<Network>(std::move(rung), "Motor := start and not stop; (* latched *)\r\n"
                                                          "Horn while true for T#5s");
    list.Add(net);
  }
  std::string error;
  ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
}

class LadderColoursTest : public LadderWindowFixture {};

// The texts drawn in one colour, in the order drawn.
std::vector<std::string> TextsIn(const RecordingPainter& dc, const char* colour) {
  std::vector<std::string> texts;
  const std::string mark = std::string(" ") + colour + " \"";
  for (const std::string& call : dc.CallsForTesting())
    if (call.rfind("text ", 0) == 0) {
      const size_t at = call.find(mark);
      if (at != std::string::npos) texts.push_back(call.substr(at + mark.size(), call.size() - at - mark.size() - 1));
    }
  return texts;
}

int CountPixels(const QImage& shot, QColor colour, QRect in) {
  int n = 0;
  for (int y = std::max(in.top(), 0); y <= std::min(in.bottom(), shot.height() - 1); ++y)
    for (int x = std::max(in.left(), 0); x <= std::min(in.right(), shot.width() - 1); ++x)
      if (shot.pixelColor(x, y) == colour) ++n;
  return n;
}

TEST_F(LadderColoursTest, TheWindowDrawsItsTextsInTheColoursOfTheirIecWords) {
  ws::CLadderView* view = OpenProgramSized(WriteCommentedProgram, 900, 420);
  ASSERT_NE(view, nullptr);
  // The window's own drawing, recorded with its unit, options and colours.
  RecordingPainter dc;
  LayoutContext lc = view->Context(dc);
  view->Window().Paint(lc, "<Label>");
  const std::vector<std::string> blue = TextsIn(dc, "FF0000"), green = TextsIn(dc, "008000"),
                                 magenta = TextsIn(dc, "FF00FF");
  auto has = [](const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
  };
  // The network comment: gray with its words coloured.
  EXPECT_TRUE(has(blue, " AND")) << "keywords are blue and upper-cased";
  EXPECT_TRUE(has(blue, " NOT"));
  EXPECT_TRUE(has(green, " (* latched ")) << "an IEC comment is green";
  EXPECT_TRUE(has(magenta, " true")) << "a boolean literal is magenta and keeps its case";
  EXPECT_TRUE(has(magenta, " T#5s"));
  EXPECT_TRUE(has(TextsIn(dc, "7F7F7F"), "Motor := start")) << "the rest of the comment stays gray";
  // The contact's comment: its keyword blue, the rest in the comment's green.
  EXPECT_TRUE(has(blue, " OR"));
  EXPECT_TRUE(has(green, "Start"));
  EXPECT_NE(static_cast<ws::CLadderDoc*>(doc_)->Core().Working().GetAt(0)->comment.find("start and not stop"), std::string::npos)
      << "only the drawing is upper-cased, never the program";

  // The real window: blue and magenta pixels in the comment rows, green ones in the contact's.
  QImage shot = view->viewport()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const int u = view->UnitForTesting();
  const QRect commentRows(0, u, shot.width(), 2 * u);
  EXPECT_GT(CountPixels(shot, QColor(0, 0, 255), commentRows), 0) << "keywords";
  EXPECT_GT(CountPixels(shot, QColor(255, 0, 255), commentRows), 0) << "literals";
  EXPECT_GT(CountPixels(shot, QColor(0, 128, 0), commentRows), 0) << "the IEC comment";
  ASSERT_TRUE(shot.save(QString::fromStdString(LadderArtifactPath("ladder-coloured-iec.png"))));
}

}  // namespace
}  // namespace wstest
