// The damage table's rows of a ladder module's ladder file in the make: its letter code is good, the
// ladder file beside it is there but cannot be read whole. The compile names the file and why, the
// make fails with it (no object, no run file), and the file stays as it is.
#include <optional>
#include <string>

#include "file_damage.h"
#include "make_fixture.h"

namespace maketest {
namespace {

enum class KopDamage { kNone, kGarbage, kMode000 };
const char* const kNames[] = {"Whole", "KopGarbage", "KopMode000"};
void PrintTo(KopDamage d, std::ostream* os) { *os << kNames[static_cast<int>(d)]; }

class MakeLadderFile : public MakeTest, public ::testing::WithParamInterface<KopDamage> {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    if (HasFatalFailure()) return;
    AddModule(core::kKindProgram, 0, kProgram);
    // A new ladder program: an empty ladder file and its letter code.
    AddModule(core::kKindCmp, 3, "", core::kLangLdr);
    kop = Project().GetModuleSourcePath(*Project().GetModule(1));
    Spit(Path("CZ0B03V1.OUT"), "\r\n\"\"*** 0001 ***\r\nw E0.0\r\nq A0.1\r\n");
  }
  std::string kop;
};

TEST_P(MakeLadderFile, NamedWithTheReasonAndTheMakeFails) {
  std::optional<zvktest::FileDamage> d;
  switch (GetParam()) {
    case KopDamage::kNone: break;
    case KopDamage::kGarbage: zvktest::WriteBytes(kop, zvktest::GarbageBytes(200)); break;
    case KopDamage::kMode000: d.emplace(zvktest::Damage::kMode000, kop); break;
  }
  const std::string there = d ? d->There() : Slurp(kop);
  Make();
  d.reset();
  const std::string t = Transcript(), log = Slurp(Path("CZ0B03V1.LOG"));
  const std::string said = " The ladder file " + kop + " was not read: ";
  if (GetParam() == KopDamage::kNone) {
    EXPECT_EQ(make::GetMakeErrorCount(), 0) << t << log;
    EXPECT_NE(t.find("Project complete"), std::string::npos) << t;
    EXPECT_EQ(log.find(said), std::string::npos) << log;
    return;
  }
  EXPECT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(t.find("Project complete"), std::string::npos) << t;
  EXPECT_GE(make::GetMakeErrorCount(), 1);
  EXPECT_FALSE(Has("CZ0B03V1.QXW.OBJ")) << "no object from the failed compile";
  EXPECT_FALSE(Has("Project.RUN"));
  EXPECT_EQ(Slurp(kop), there) << "the make reads the ladder file, never writes it";
}

std::string RowName(const ::testing::TestParamInfo<KopDamage>& i) {
  return kNames[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(DamageTable, MakeLadderFile,
                         ::testing::Values(KopDamage::kNone, KopDamage::kGarbage, KopDamage::kMode000),
                         RowName);

}  // namespace
}  // namespace maketest
