// A project of a ladder program beside a statement-list program: the make compiles both, and
// the simulated controller's scan runs the run file it made.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/project.h"
#include "ladder/host.h"
#include "ladder/network.h"
#include "online_sim.h"
#include "sim/controller.h"
#include "sim/scan.h"

namespace {

using namespace onlinetest;

// The tests name operands in the internal form, such as E2.0, while contacts and coils are built
// with the display form. A failed conversion fails the test but does not stop it.
std::string Display(const std::string& internal) {
  std::string d;
  EXPECT_TRUE(ladder::DefaultHost().InternalToDisplay(internal, d)) << internal;
  return d;
}

class LadderProject : public MadeProject {
 protected:
  // Program 20 in ladder: A2.0 = E2.0 and not E2.1; a rising edge of A2.0 sets M2.0.
  void AddLadderProgram() {
    ladder::NetworkList list;
    auto first = std::make_unique<ladder::Rung>();
    auto series = std::make_unique<ladder::Serial>();
    // Contacts in series are ANDed, so this rung gives E2.0 and not E2.1.
    series->children.push_back(std::make_unique<ladder::Contact>(Display("E2.0")));
    auto negated = std::make_unique<ladder::Contact>(Display("E2.1"));
    negated->SetNegated(true);
    series->children.push_back(std::move(negated));
    first->input = std::move(series);
    first->coils.Add(Display("A2.0"));
    auto second = std::make_unique<ladder::Rung>();
    // This rung reads the coil of the rung before it, so their order lets an edge of A2.0 set M2.0
    // within the same scan.
    second->input = std::make_unique<ladder::Contact>(Display("A2.0"));
    second->coils.Add(Display("M2.0")).SetSetResetForTesting(true);
    for (auto* rung : {&first, &second}) {
      auto n = std::make_unique<ladder::Network>(std::move(*rung));
      // A failed ASSERT leaves only this helper; the calling test carries on.
      ASSERT_TRUE(list.Add(n));
    }
    auto e = core::CreateModuleEntry(core::kLangLdr, core::kKindProgram, 20, 1, "m");
    e->selected = 1;
    // The path is taken before the entry is moved into the project, as e is null afterwards.
    const std::string path = core::GetProject().GetModuleSourcePath(*e);
    core::GetProject().AddModule(std::move(e));
    core::GetProject().SaveModules();
    std::string why;
    ASSERT_TRUE(ladder::SaveLadderFile(list, path, ladder::DefaultHost(), &why)) << why;
  }
};

TEST_F(LadderProject, MakesAndRunsBesideAStatementList) {
  AddLadderProgram();
  AddModule(21, "wM2.0\ndsA3.0\nfrA3.0\n");  // follows the ladder program's flag
  Make();
  EXPECT_NE(Transcript().find("linking  CZ0P20V1.QXW.OBJ"), std::string::npos) << Transcript();
  sim::Options o;
  o.extensions["scan.cycle"] = "0";  // the test counts the scans
  simtest::SimFixture s(o);
  ASSERT_TRUE(s.started) << s.error;
  // The run file is put straight on the simulated drive, so no download is involved.
  Write(s.drives / "B/PROJECT.RUN", Read(fs::path(folder) / "Project.RUN"));
  auto run = [&s](const std::string& command) { return s.controller->Execute(sim::Transport::Udp, command).text; };
  ASSERT_EQ(run("LPB:\\PROJECT.RUN"), " ");
  sim::Scan* scan = sim::Scan::Of(*s.controller);
  ASSERT_NE(scan, nullptr);
  ASSERT_EQ(run("RP20"), " ");
  ASSERT_EQ(run("RP21"), " ");
  scan->Step();
  EXPECT_EQ(run("DA2.0"), "=0");
  EXPECT_EQ(run("DM2.0"), "=0");
  ASSERT_EQ(run("ME2.0=1"), " ");
  // E2.0 = 1 and E2.1 = 0 give A2.0 = 1, and that rise sets M2.0.
  scan->Step();
  EXPECT_EQ(run("DA2.0"), "=1");
  EXPECT_EQ(run("DM2.0"), "=1");
  // One more scan lets program 21 see M2.0 whichever program runs first.
  scan->Step();
  EXPECT_EQ(run("DA3.0"), "=1") << "the statement list sees the ladder program's flag";
  ASSERT_EQ(run("ME2.1=1"), " ");
  // The coil only sets M2.0, so the test clears it by hand. With E2.1 = 1, A2.0 falls, and a fall
  // must not set the flag again.
  ASSERT_EQ(run("MM2.0=0"), " ");
  scan->Step(2);
  EXPECT_EQ(run("DA2.0"), "=0");
  EXPECT_EQ(run("DM2.0"), "=0") << "set on the edge only";
  EXPECT_EQ(run("DA3.0"), "=0");
  // Releasing E2.1 raises A2.0 anew, and this second edge sets M2.0 again.
  ASSERT_EQ(run("ME2.1=0"), " ");
  scan->Step();
  EXPECT_EQ(run("DA2.0"), "=1");
  EXPECT_EQ(run("DM2.0"), "=1");
  EXPECT_EQ(run("DF"), "=0,0,0,");
}

}  // namespace
