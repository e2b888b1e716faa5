// The damage table's rows of the files the make reads and never writes: a driver script, an IO
// scan script and a ladder module's letter-code text, each there but not readable (no access, a
// folder in its place). The make names the file and the system's reason, never "not found", and
// leaves the file as it is.
#include <filesystem>
#include <string>
#include <tuple>

#include "file_damage.h"
#include "make_fixture.h"
#include "plat/text.h"

namespace maketest {
namespace {

enum class Unreadable { kMode000, kFolder };

class MakeInputDamage : public MakeTest, public ::testing::WithParamInterface<std::tuple<const char*, Unreadable>> {
 protected:
  void SetUp() override {
    MakeTest::SetUp();
    if (HasFatalFailure()) return;
    AddModule(core::kKindProgram, 0, kProgram);
    Spit(runtime + "/ASI.DMK", "[DRIVER]\nDRIVERNO=4\nNAME_GB=Bus\n");
    Project().WriteString("QXW_DRV", "DRV_0", "ASI");
    // The ladder module: its object is missing, so the make compiles it from the letter code.
    AddModule(core::kKindCmp, 3, "", core::kLangLdr);
    Spit(Path("CZ0B03V1.OUT"), "\r\n\"\"*** 0001 ***\r\nwE0.0\r\n=A0.1\r\n");
  }
  std::string File() const {
    const std::string name = std::get<0>(GetParam());
    if (name == "ASI.DMK" || name == "QXW.IOD") return runtime + "/" + name;
    return folder + "/" + name;
  }
};

TEST_P(MakeInputDamage, NamedWithTheReasonAndLeftAsItIs) {
  const auto [name, damage] = GetParam();
  const std::string file = File();
  const std::string before = Slurp(file);
  std::optional<zvktest::FileDamage> d;
  int err = EISDIR;
  if (damage == Unreadable::kMode000) {
    d.emplace(zvktest::Damage::kMode000, file);
    err = EACCES;
  } else {
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
  }
  Make();
  d.reset();
  const std::string reason = plat::SystemErrorText(err);
  const std::string t = Transcript();
  std::string expected;
  if (std::string(name) == "ASI.DMK") {
    expected = "*ERROR: Driver script cannot be read [" + file + "]: " + reason + "\r\n";
  } else if (std::string(name) == "QXW.IOD") {
    expected = "*ERROR: Cannot read IO scan description (.IOD) for QXW.IOD: " + file + ": " + reason + "\r\n";
  } else {
    // The compiler says it in its log and its lines; the make counts the failed compile.
    const std::string log = Slurp(Path("CZ0B03V1.LOG"));
    EXPECT_NE(log.find(file + " cannot be read: " + reason), std::string::npos) << log;
    EXPECT_EQ(log.find("File not found"), std::string::npos) << log;
    expected = "*ERROR: Compilation failed\r\n";
  }
  EXPECT_NE(t.find(expected), std::string::npos) << t;
  EXPECT_EQ(t.find("not found"), std::string::npos) << t;
  EXPECT_GE(make::GetMakeErrorCount(), 1);
  if (damage == Unreadable::kMode000) {
    EXPECT_EQ(Slurp(file), before) << "the make reads the file, never writes it";
  } else {
    EXPECT_TRUE(std::filesystem::is_directory(file));
  }
}

INSTANTIATE_TEST_SUITE_P(DamageTable, MakeInputDamage,
                         ::testing::Combine(::testing::Values("ASI.DMK", "QXW.IOD", "CZ0B03V1.OUT"),
                                            ::testing::Values(Unreadable::kMode000, Unreadable::kFolder)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, Unreadable>>& i) {
                           std::string n = std::get<0>(i.param);
                           std::erase(n, '.');
                           return n + (std::get<1>(i.param) == Unreadable::kMode000 ? "_Mode000" : "_Folder");
                         });

}  // namespace
}  // namespace maketest
