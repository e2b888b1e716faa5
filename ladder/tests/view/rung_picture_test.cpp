// A rung with every element kind drawn by the Qt painter offscreen, saved as rung-elements.png.
#include <gtest/gtest.h>

#include <QImage>

#include "ladder/layout.h"
#include "qt_painter.h"
#include "view_test_support.h"

using namespace ladder;

namespace {

template <typename G, typename... T>
ElementPtr Group(T&&... e) {
  auto g = std::make_unique<G>();
  (g->children.push_back(std::forward<T>(e)), ...);
  return g;
}
ElementPtr C(const char* op, bool negated = false) {
  auto c = std::make_unique<Contact>(op);
  c->SetNegated(negated);
  return c;
}
std::unique_ptr<Box> B(const char* name, std::vector<const char*> pins, bool moduleCall = false) {
  auto box = std::make_unique<Box>(name, moduleCall);
  for (const char* p : pins) box->Pins().push_back(std::make_unique<Operand>(p));
  return box;
}

Rung EveryKind() {
  Rung rung;
  // Contacts, normally open and closed, in series and in parallel, and a compare box.
  auto cmp = B(">=", {"MW10", "K100"});
  cmp->Pins().insert(cmp->Pins().begin(), nullptr);  // the power comes in at pin 0
  rung.input = Group<Serial>(C("E1.0"), Group<Parallel>(C("E1.1", true), C("Start")),
                             ElementPtr(std::move(cmp)), C("M2.0"));
  rung.coils.Add("A1.0");
  rung.coils.Add("A1.1").SetNegated(true);
  rung.coils.Add("A1.2").SetSetResetForTesting(true);
  rung.coils.Add("L_END").SetFlags(Coil::kJump, true);
  // Further elements: an assignment of an arithmetic box, a module call, a jump and a return.
  auto assign = std::make_unique<Assign>();
  assign->inner = B("+", {"MW1", "MW2"});
  assign->inner->SetStandalone(true);
  assign->coils.Add("MW3");
  rung.further.push_back(std::move(assign));
  auto call = std::make_unique<Assign>();
  auto fb = B("PUMP", {"E2.0", "MW4"}, true);
  fb->SetInstance("PUMP1");
  call->inner = std::move(fb);
  call->coils.Add("A2.0");
  rung.further.push_back(std::move(call));
  auto jump = std::make_unique<Jump>();
  jump->label = "NEXT";
  jump->inner = std::make_unique<Operand>("M3.0");
  rung.further.push_back(std::move(jump));
  auto ret = std::make_unique<Return>();
  ret->inner = std::make_unique<Operand>("M3.1");
  ret->inner->SetNegated(true);
  rung.further.push_back(std::move(ret));
  return rung;
}

}  // namespace

TEST(RungPicture, EveryElementKindOnQtPainter) {
  viewtest::App();
  const int u = viewtest::InitMetricsAt100();
  ASSERT_GT(u, 4);

  QImage image(1200, 900, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter qp(&image);
  qp.setFont(viewtest::ViewFont());
  ladderview::QtPainter dc(qp);
  EXPECT_EQ(dc.TextWidth("E1.0"), viewtest::ViewMetrics().TextWidth("E1.0"));
  LayoutContext lc{dc, u, 1, false, 1, LibraryMetrics().numberColumn, 1100};

  Rung rung = EveryKind();
  const int width = RungWidth(rung, lc);
  const int rows = RungHeight(rung, lc);
  const int x = lc.numberColumn + 1 + width, top = 2 * u;
  ASSERT_LE(x + 2, image.width());
  ASSERT_LE(top + rows * u, image.height());
  DrawRung(rung, lc, x, top);
  qp.end();

  // The rails are black from the top to the rung's bottom; the coil bus joins them.
  const int leftRail = lc.numberColumn + u;
  EXPECT_EQ(image.pixelColor(leftRail, top + u), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(x, top + rows * u - 1), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(x, top + rows * u + 1), QColor(Qt::white));
  // The connection row carries a wire up to the coil bus.
  EXPECT_EQ(image.pixelColor(rung.body.right - 1, top + 2 * u), QColor(Qt::black));
  // Every clickable text is hit where it was drawn.
  const auto& first = static_cast<const Serial&>(*rung.input);
  const auto& contact = static_cast<const Contact&>(*first.children[0]);
  Hit hit;
  ASSERT_TRUE(HitRung(rung, lc, contact.body.left + 1, contact.body.top + 1, hit));
  EXPECT_EQ(hit.text, "E1.0");
  const auto& jump = static_cast<const Jump&>(*rung.further[2]);
  ASSERT_TRUE(HitRung(rung, lc, jump.labelRect.left + 1, jump.labelRect.top + 1, hit));
  EXPECT_EQ(hit.text, "NEXT");

  EXPECT_TRUE(viewtest::SaveArtifact(image.copy(0, 0, x + 3 * u, top + rows * u + 2 * u), "rung-elements.png"));
}
