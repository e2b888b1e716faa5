// The main of every test program. A fatal failure or a skip inside a helper function ends the
// whole test, not only the helper: without this a test goes on after its helper's ASSERT (a
// controller that did not start, a file not made) and crashes on what is missing.
#include <gtest/gtest.h>

#include <thread>

namespace {

class EndTestOnFatal : public ::testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.fatally_failed() && !result.skipped()) return;
    // Only the test's own thread unwinds: elsewhere the failure stays recorded and the test's
    // thread sees it when it checks (an exception on another thread would end the program).
    if (std::this_thread::get_id() != main_) return;
    throw ::testing::AssertionException(result);
  }

 private:
  std::thread::id main_ = std::this_thread::get_id();
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndTestOnFatal);
  return RUN_ALL_TESTS();
}
