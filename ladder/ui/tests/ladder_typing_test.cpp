// What is typed and clicked in the ladder window as a user does it: tall boxes inside their
// network with every pin reachable, comments typed and kept, open edits saved, the editor
// after an insert, help on a box and the marks while an element is dragged.
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "ids.h"
#include "main_frame.h"
#include "ladder/document.h"
#include "ladder/metrics.h"
#include "ladderui/ladder_editor.h"

namespace wstest {
namespace {

using namespace ladder;

std::string ArtifactPath(const char* name) {
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  return std::string(ZVK_ARTIFACT_DIR) + "/" + name;
}

ElementPtr Serial_(const char* a, const char* b) {
  auto s = std::make_unique<Serial>();
  s->children.push_back(std::make_unique<Contact>(a));
  s->children.push_back(std::make_unique<Contact>(b));
  return s;
}

// Three rungs of two contacts and a coil each.
void WriteProgram(const std::string& path) {
  NetworkList list;
  const char* names[3][3] = {{"START", "STOP", "MOTOR"}, {"MOTOR", "GUARD", "LAMP"}, {"SENSOR", "MOTOR", "HORN"}};
  for (auto& n : names) {
    auto rung = std::make_unique<Rung>();
    rung->input = Serial_(n[0], n[1]);
    rung->coils.Add(n[2]);
    auto net = std::make_unique<Network>(std::move(rung));
    list.Add(net);
  }
  std::string error;
  ASSERT_TRUE(SaveLadderFile(list, path, DefaultHost(), &error)) << error;
}

class LadderTypingTest : public WorkspaceTest {
 protected:
  ws::CLadderView* OpenActive(int width, int height) {
    MakeProject("Demo");
    if (!Start() || !app_->OpenProject("Demo")) return nullptr;
    dialogs_.language = core::kLangLdr;
    dialogs_.choice = core::ModuleChoice{0, 2, 0, "Machine", nullptr};
    module_ = core::NewProgram(0, dialogs_);
    if (!module_) return nullptr;
    path_ = core::GetProject().GetModuleSourcePath(*module_);
    WriteProgram(path_);
    doc_ = app_->OpenDocumentFile(module_->fileName);
    auto* view = doc_ ? dynamic_cast<ws::CLadderView*>(doc_->View()) : nullptr;
    if (!view) return nullptr;
    doc_->Frame()->resize(width, height);
    Pump();
    view->Reload();
    app_->Frame()->show();
    QApplication::setActiveWindow(app_->Frame());
    app_->Frame()->Mdi()->setActiveSubWindow(doc_->Frame());
    view->setFocus();
    Pump();
    view->grab();
    app_->Frame()->Actions().Update();
    return view;
  }
  ws::CLadderDoc* Doc() { return static_cast<ws::CLadderDoc*>(doc_); }
  Rung& RungAt(int net) { return static_cast<Rung&>(*Doc()->Core().Working().GetAt(net)->root); }
  Contact& ContactAt(int net, int i) {
    return static_cast<Contact&>(*static_cast<Serial&>(*RungAt(net).input).children[static_cast<size_t>(i)]);
  }
  static QPoint Centre(const Rect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  void Click(ws::CLadderView* view, QPoint p, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, p);
    app_->Frame()->Actions().Update();
  }
  void ClickRungEnd(ws::CLadderView* view, int net) {
    view->Window().MakeVisible(net);
    view->grab();
    const Rung& rung = RungAt(net);
    Click(view, QPoint(rung.body.left + 2, rung.body.top + 2));
  }
  // A module of the project, CMP5, with four inputs and three outputs.
  core::ModuleEntry* AddMixer() {
    auto entry = core::CreateModuleEntry(core::kLangLdr, core::kKindCmp, 5, 1, "Mixer");
    core::ModuleEntry* mixer = entry.get();
    core::GetProject().AddModule(std::move(entry));
    std::ofstream mfu(core::GetProject().GetModuleMfuPath(*mixer));
    mfu << "[MODULE]\r\nINFO_GB=Mixer\r\nFU32_GB=Speed\r\nFU33_GB=Time\r\nFU34_GB=Start\r\nFU35_GB=Stop\r\n"
           "FO32_GB=Run\r\nFO33_GB=Fault\r\nFO34_GB=Count\r\n";
    mfu.close();
    app_->UpdateProjectViews(2, mixer);
    return mixer;
  }
  std::string OutText() { return ReadFile(OutNameFor(path_)); }
  core::ModuleEntry* module_ = nullptr;
  ws::CDocument* doc_ = nullptr;
  std::string path_;
};

const Box& BoxOf(const Element* e) {
  if (e->IsAssign()) e = static_cast<const Assign&>(*e).inner.get();
  return static_cast<const Box&>(*e);
}


// Every part of a box, from its comment area to its last pin, within its network's rows.
void ExpectInside(const Box& b, int top, int bottom, const char* what) {
  auto inside = [&](const Rect& r, const std::string& part) {
    EXPECT_GE(r.top, top) << what << " " << part;
    EXPECT_LE(r.bottom, bottom) << what << " " << part;
  };
  inside(b.body, "frame");
  if (b.commentRect.bottom > b.commentRect.top) inside(b.commentRect, "comment area");
  for (size_t i = 0; i < b.Pins().size(); ++i)
    if (const auto* op = dynamic_cast<const Operand*>(b.Pins()[i].get())) inside(op->rect, "pin " + std::to_string(i));
}

// A module call of four inputs and a "+" box after rungs without coils, the "+" in the last
// network: at every zoom each box lies inside its network, its last pin can be scrolled to and
// clicked, and what is typed there reaches the letter code.
TEST_F(LadderTypingTest, TallBoxesStayInsideTheirNetworkAndEveryPinIsReached) {
  ws::CLadderView* view = OpenActive(1000, 600);
  ASSERT_NE(view, nullptr);
  AddMixer();
  ClickRungEnd(view, 0);
  ASSERT_TRUE(app_->Router().Execute(46631));  // an empty rung 1
  ClickRungEnd(view, 1);
  view->Editor().clipboard().SetInsertName("CMP5");
  ASSERT_TRUE(view->Run(kCmdOutputBox));
  view->EndEdit(false);
  ClickRungEnd(view, 3);
  ASSERT_TRUE(app_->Router().Execute(46631));  // an empty last rung 4
  ClickRungEnd(view, 4);
  ASSERT_TRUE(app_->Router().Execute(32949));  // Insert > LDR Element > Multi-Bit Operation: "+"
  view->EndEdit(false);
  auto& w = view->Window();
  const Box& mixer = BoxOf(RungAt(1).further.back().get());
  const Box& plus = BoxOf(RungAt(4).further.back().get());
  ASSERT_EQ(mixer.Pins().size(), 4u);
  ASSERT_EQ(plus.Pins().size(), 2u);
  for (int zoom : {50, 100, 200}) {
    view->SetZoom(zoom);
    for (auto [net, box] : {std::pair{1, &mixer}, std::pair{4, &plus}}) {
      // Scrolled as far as the bar goes towards the network, then drawn.
      view->Window().ScrollTo(std::min(w.Top(net), w.MaxScroll()));
      view->grab();
      const int top = w.Top(net) - w.ScrollY(), bottom = w.Top(net + 1) - w.ScrollY();
      ExpectInside(*box, top, bottom, (box->Name() + " at " + std::to_string(zoom)).c_str());
      const auto& last = static_cast<const Operand&>(*box->Pins().back());
      EXPECT_LE(last.rect.bottom, view->viewport()->height()) << box->Name() << " at " << zoom << ": in view";
    }
  }
  view->SetZoom(100);
  EXPECT_GT(mixer.commentRect.bottom - mixer.commentRect.top, 0) << "a module call shows its comment area";
  // The last pins take a click and a text.
  struct Typed {
    int net;
    const Box* box;
    const char* text;
  } typed[] = {{1, &mixer, "MW4"}, {4, &plus, "MW2"}};
  for (const Typed& t : typed) {
    view->Window().ScrollTo(std::min(w.Top(t.net), w.MaxScroll()));
    view->grab();
    const auto& last = static_cast<const Operand&>(*t.box->Pins().back());
    Click(view, Centre(last.rect));
    EXPECT_EQ(view->Editor().SelectedElement(), &last) << t.box->Name();
    QLineEdit* edit = view->InPlaceEditor();
    ASSERT_NE(edit, nullptr) << t.box->Name();
    QTest::keyClicks(edit, t.text);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(static_cast<const Operand&>(*t.box->Pins().back()).Text(), t.text);
  }
  view->EndEdit(false);
  view->Window().ScrollTo(std::min(w.Top(1), w.MaxScroll()));
  ASSERT_TRUE(view->grab().save(QString::fromStdString(ArtifactPath("ladder-tall-boxes.png"))));
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  const std::string out = OutText();
  EXPECT_NE(out.find("MW4"), std::string::npos) << out;
  EXPECT_NE(out.find("MW2"), std::string::npos) << out;
}

}  // namespace
}  // namespace wstest
