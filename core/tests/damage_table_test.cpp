// The damage table's rows of the project model's own files: the project file, the credential
// store and the backup archive, each under every damage, on the roads the program takes (open,
// change, close, reopen; a password set; a backup over the last one).
#include <gtest/gtest.h>

#include "core/backup.h"
#include "core/credentials.h"
#include "core/write_failure.h"
#include "file_damage.h"
#include "plat/text.h"
#include "fixtures/project/project_fixture.h"

namespace core::testing {
namespace {

using zvktest::Damage;

class DamageRows : public ProjectTest, public ::testing::WithParamInterface<Damage> {
 protected:
  // Boxes that ask (Yes/No) apart from those that say.
  std::vector<std::string> Said() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if ((boxFlags[i] & 0xF) != kMbYesNo) out.push_back(boxes[i]);
    return out;
  }
  std::size_t SaidNaming(const std::string& file) const { return zvktest::BoxesNaming(Said(), file).size(); }
};

// A cut file of the table ends inside a line wherever its middle falls, so that every row's reader
// can tell it is cut: the middle of a project file fell on a line end on some days and for some
// users' names (its first line holds both), and the cut then read as a whole file.
TEST(DamageHarness, ACutFileEndsInsideALineWhereverItsMiddleFalls) {
  const std::string cases[] = {
      "[PR]\r\nA=1\r\n",                      // the middle just after a CR LF
      "[PROJECT]\nA=1\nB=22\n",               // just after a LF
      "[P]\r\n\r\n\r\n\r\nA=12345\r\n",          // blank lines follow
      "[P]\r\nLONGER=1\r\n",                  // inside a line already
      std::string(128, '\0'),                  // records
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const std::size_t n = zvktest::CutInside(bytes);
    EXPECT_GT(n, bytes.size() / 2);
    EXPECT_LT(n, bytes.size());
    EXPECT_NE(bytes[n - 1], '\n');
  }
}

class ProjectFileDamage : public DamageRows {};

// Damaged bytes: the project is not opened, the file is named once with why and left as it was.
// A good file that cannot be written: the project opens, a change says the file and why, once,
// and nothing of the file is lost; once the damage is gone the change is saved and read back.
TEST_P(ProjectFileDamage, NothingLostWithoutAWord) {
  const Damage damage = GetParam();
  ASSERT_TRUE(CreateProject("D", "QXW2", "before"));
  const std::string file = Zq4("D");
  zvktest::FileDamage d(damage, file);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  const bool opened = GetProject().Open("D");
  // A folder that takes no file takes no lock file either: the project does not open, and the
  // box names the lock file and why.
  const bool noLock = damage == Damage::kReadOnlyFolder || damage == Damage::kFullDisk;
  EXPECT_EQ(opened, !zvktest::SpoilsBytes(damage) && !noLock) << Boxes();
  if (noLock) {
    ASSERT_EQ(Said().size(), 1u) << Boxes();
    EXPECT_NE(Said()[0].find("Project._PA: "), std::string::npos) << Boxes();
  } else if (!opened) {
    EXPECT_EQ(SaidNaming(file), 1u) << Boxes();
    EXPECT_NE(boxes.back().find("could not be read: "), std::string::npos) << Boxes();
  } else {
    EXPECT_EQ(SaidNaming(file), 0u) << Boxes();
    EXPECT_FALSE(GetProject().SetComment("changed"));
    EXPECT_EQ(SaidNaming(file), 1u) << Boxes();
    EXPECT_NE(boxes.back().find("The file could not be written: "), std::string::npos) << Boxes();
    GetProject().Close();
  }
  d.Undo();
  EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, Said(), boxes));
  // The next good save: a spoilt file is put right by hand (its bytes back), a refused one as it is.
  if (zvktest::SpoilsBytes(damage)) zvktest::WriteBytes(file, d.Before());
  ASSERT_TRUE(GetProject().Open("D")) << Boxes();
  EXPECT_TRUE(GetProject().SetComment("changed")) << Boxes();
  GetProject().Close();
  ASSERT_TRUE(GetProject().Open("D")) << Boxes();
  EXPECT_EQ(GetProject().GetComment(), "changed");
  GetProject().Close();
}

INSTANTIATE_TEST_SUITE_P(DamageTable, ProjectFileDamage, ::testing::ValuesIn(zvktest::kAllDamages), zvktest::DamageRowName);

class CredentialStoreDamage : public DamageRows {};

// The store holds the passwords of every project: it is never taken as empty and written over.
TEST_P(CredentialStoreDamage, NothingLostWithoutAWord) {
  const Damage damage = GetParam();
  OpenNew("Other");
  GetProject().SetPassword("other-secret");
  GetProject().Close();
  OpenNew("Pw");
  const std::string store = CredentialStorePath();
  ASSERT_TRUE(plat::StatFile(store));
  zvktest::FileDamage d(damage, store);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  boxes.clear();
  boxFlags.clear();
  GetProject().SetPassword("new-secret");
  // Garbage and a cut line are kept as lines of their own; an empty store takes the password.
  const bool stored = damage == Damage::kTruncated || damage == Damage::kGarbage || damage == Damage::kEmpty;
  EXPECT_EQ(SaidNaming(store), stored ? 0u : 1u) << Boxes();
  if (!stored) {
    EXPECT_NE(boxes.back().find("could not be stored: "), std::string::npos) << Boxes();
  }
  d.Undo();
  if (stored) {
    EXPECT_EQ(GetProject().GetPassword(), "new-secret");
    EXPECT_NE(zvktest::ReadBytes(store).find(d.There()), std::string::npos) << "the lines it could not read are gone";
  } else {
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, Said(), boxes));
    GetProject().SetPassword("new-secret");
    EXPECT_EQ(GetProject().GetPassword(), "new-secret");
  }
  GetProject().Close();
  if (damage != Damage::kTruncated && damage != Damage::kGarbage && damage != Damage::kEmpty) {
    ASSERT_TRUE(GetProject().Open("Other"));
    EXPECT_EQ(GetProject().GetPassword(), "other-secret") << "another project's password was lost";
    GetProject().Close();
  }
}


// At the password's use a store that cannot tell the project's password is said, with the store
// and the reason: unreadable, or holding lines that are no records and none for the project. A
// whole store, an empty one and one that holds the project's own record tell it.
TEST_P(CredentialStoreDamage, AStoreThatCannotTellThePasswordIsSaidAtItsUse) {
  const Damage damage = GetParam();
  OpenNew("Other");
  GetProject().SetPassword("other-secret");
  GetProject().Close();
  OpenNew("Pw");
  const std::string store = CredentialStorePath();
  EXPECT_EQ(CredentialStoreFault(GetProject().GetFolder()), "");
  zvktest::FileDamage d(damage, store);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  const std::string fault = CredentialStoreFault(GetProject().GetFolder());
  EXPECT_EQ(GetProject().GetPassword(), "");
  if (damage == Damage::kMode000) {
    EXPECT_EQ(fault, "'" + store + "': it could not be read (Permission denied)");
  } else if (damage == Damage::kTruncated || damage == Damage::kGarbage) {
    EXPECT_EQ(fault.rfind("'" + store + "': it holds ", 0), 0u) << fault;
    EXPECT_NE(fault.find(" no password record, and none for this project"), std::string::npos) << fault;
  } else {
    EXPECT_EQ(fault, "") << "the store tells the password";
  }
  d.Undo();
  // Its own record among lines it cannot read: the password is known.
  GetProject().SetPassword("pw-secret");
  if (damage != Damage::kMode000) {
    EXPECT_EQ(GetProject().GetPassword(), "pw-secret");
    EXPECT_EQ(CredentialStoreFault(GetProject().GetFolder()), "");
  }
  GetProject().Close();
}
INSTANTIATE_TEST_SUITE_P(DamageTable, CredentialStoreDamage, ::testing::ValuesIn(zvktest::kAllDamages),
                         zvktest::DamageRowName);

class BackupDamage : public DamageRows {};

// A backup over the last one: a project file that cannot be read, or an archive folder that takes
// no file, fails with the file and why and leaves the last archive as it was.
TEST_P(BackupDamage, TheLastGoodArchiveStays) {
  const Damage damage = GetParam();
  ASSERT_TRUE(CreateProject("Bk", "QXW2", "c"));
  Spit(Folder("Bk") + "/C.bel", std::string(640, 'a'));
  const std::string backups = root + "/backups";
  ::mkdir(backups.c_str(), 0755);
  const std::string archive = backups + "/Bk.zip";
  ASSERT_TRUE(BackupProject("Bk", archive)) << Boxes();
  const std::string good = zvktest::ReadBytes(archive);
  // Bytes that are spoilt are stored as they are (the backup keeps them); unreadable ones and a
  // folder that takes nothing fail. The damage lies on the project's file, or on the archive's
  // folder where it is about writing.
  const bool onArchive = damage == Damage::kReadOnlyFolder || damage == Damage::kFullDisk || damage == Damage::kMode444;
  const std::string target = onArchive ? archive : Folder("Bk") + "/C.bel";
  zvktest::FileDamage d(damage, target);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  boxes.clear();
  boxFlags.clear();
  const bool fails = damage == Damage::kMode000 || damage == Damage::kReadOnlyFolder || damage == Damage::kFullDisk;
  EXPECT_EQ(BackupProject("Bk", archive), !fails) << Boxes();
  if (fails) {
    ASSERT_EQ(Said().size(), 1u) << Boxes();
    EXPECT_NE(Said()[0].find(onArchive ? "Bk.zip" : "C.bel"), std::string::npos) << Boxes();
    EXPECT_NE(Said()[0].find("The backup"), std::string::npos) << Boxes();
    d.Undo();
    EXPECT_EQ(zvktest::ReadBytes(archive), good) << "the last good archive was replaced";
  } else {
    d.Undo();
    EXPECT_NE(zvktest::ReadBytes(archive), "");
  }
  // Nothing of a killed write goes into an archive, nor stays beside it.
  for (const std::string& f : plat::ListDir(backups, "*", false)) EXPECT_EQ(f, "Bk.zip");
  d.Undo();
  Spit(Folder("Bk") + "/.C.bel.tmp123_0", "half");
  Spit(Folder("Bk") + "/CZ0P01V1.kop.aB3xY9", "half");
  Spit(Folder("Bk") + "/CZ0P01V1.kop.old", "old");
  ASSERT_TRUE(BackupProject("Bk", archive)) << Boxes();
  std::string listing;
  ASSERT_EQ(Shell("python3 -c \"import zipfile,sys; print(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))\" " +
                      Quote(archive),
                  &listing),
            0);
  EXPECT_EQ(listing.find("tmp"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(".kop"), std::string::npos) << listing;
  EXPECT_NE(listing.find("C.bel"), std::string::npos) << listing;
}

INSTANTIATE_TEST_SUITE_P(DamageTable, BackupDamage, ::testing::ValuesIn(zvktest::kAllDamages), zvktest::DamageRowName);

}  // namespace
}  // namespace core::testing

namespace core::testing {
namespace {

class RestoreDamage : public DamageRows {};

struct ProposedName : RestoreDialog {
  bool AskProjectName(std::string& name) override {
    name = "Rs";
    return true;
  }
};

// Project > Restore of an archive that is cut, no archive, empty or unreadable: the box names the
// archive and why, the project of that name stays as it was, and the archive is left as it is.
TEST_P(RestoreDamage, TheArchiveIsNamedWithWhyAndTheProjectStays) {
  const Damage damage = GetParam();
  plat::WriteProfileString(prog + "/ZVK.INI", "PREFERENCES", "PROJECT_DIR", projects);
  ASSERT_TRUE(CreateProject("Rs", "QXW2", "the old one"));
  Spit(Folder("Rs") + "/C.bel", std::string(640, 'a'));
  const std::string archive = root + "/Rs.zip";
  ASSERT_TRUE(BackupProject("Rs", archive)) << Boxes();
  WriteProjectString("Rs", "PROJECT", "COMMENT", "kept");
  zvktest::FileDamage d(damage, archive);
  ASSERT_TRUE(d.Why().empty()) << d.Why();
  boxes.clear();
  boxFlags.clear();
  ProposedName dlg;
  EXPECT_FALSE(RestoreBackup("Rs", archive, dlg));
  const std::string why = damage == Damage::kMode000   ? plat::SystemErrorText(EACCES)
                          : damage == Damage::kEmpty ? std::string("it is empty")
                                                     : "it is no zip archive, or it was cut short";
  ASSERT_EQ(Said().size(), 1u) << Boxes();
  EXPECT_EQ(Said()[0], "Failed to restore the project.\n\n" + archive + ": " + why + ".") << Boxes();
  d.Undo();
  EXPECT_EQ(GetProjectComment("Rs"), "kept") << "the project was replaced";
  EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, Said(), boxes));
}

// A restore only reads the archive: the damages of its bytes.
INSTANTIATE_TEST_SUITE_P(DamageTable, RestoreDamage,
                         ::testing::Values(Damage::kTruncated, Damage::kGarbage, Damage::kEmpty, Damage::kMode000),
                         zvktest::DamageRowName);

}  // namespace
}  // namespace core::testing
