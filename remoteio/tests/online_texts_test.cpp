/*
 * Checks the text and state image made from a module's first two diagnosis bytes, channel and
 * error, reusing one DiagnosisTexts across the cases.
 */
#include "remoteio/online_texts.h"

#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using OnlineTextsTest = CatalogFixture;

TEST_F(OnlineTextsTest, DiagnosisTextsAndStateImages) {
  std::vector<int> asked;
  // Only error 9 has a text here; the empty answer for 150 and 200 must come out as "?".
  DiagnosisTexts texts([&](int e) {
    asked.push_back(e);
    return e == 9 ? std::string("Overheated") : std::string();
  });
  ModulePtr m = NewModuleByCode(20, 0, 0, 16, 1);
  struct Case {
    int channel, error;
    std::string text;
    int image;
  };
  const Case cases[] = {
      {3, 0, "", 0},
      {3, 5, "5 - Short circuit (O3)", 3},
      {130, 5, "5 - Short circuit (I2)", 3},
      {70, 5, "5 - Short circuit", 3},
      {0, 150, "150 - ? (O0)", 4},
      {0, 9, "9 - Overheated (O0)", 3},
      {0, 200, "200 - ? (O0)", 2},
      {0, 150, "150 - ? (O0)", 4},  // asked once only
  };
  for (const Case& c : cases) {
    m->diagnosis[0] = static_cast<std::uint8_t>(c.channel);
    m->diagnosis[1] = static_cast<std::uint8_t>(c.error);
    EXPECT_EQ(texts.Text(*m), c.text) << c.channel << "/" << c.error;
    EXPECT_EQ(DiagnosisTexts::StateImage(*m), c.image) << c.error;
  }
  // Errors 0 and 5 never reach the lookup, and the second 150 must not ask again although its
  // first answer was empty.
  EXPECT_EQ(asked, (std::vector<int>{150, 9, 200}));
}

}  // namespace
