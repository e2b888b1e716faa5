// Damaged and hostile old projects: each ends with its exit code, and nothing is written outside
// the new project folder (nor a half-made project left in it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "converter/convert.h"
#include "converter/start.h"
#include "converter/wizard.h"
#include "converter/oldformat.h"
#include <plat/ini.h>

#include "core/credentials.h"
#include "file_damage.h"
#include "old_project.h"

namespace {

namespace fs = std::filesystem;
using migreltest::Join;
using migreltest::ModuleRec;
using zvktest::Spit;

// Every file below root with its contents.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Folders are entered with a marker as content, so an empty folder that was added or removed
  // shows up in a comparison too.
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    files[rel] = it->is_regular_file() ? zvktest::Slurp(it->path().string()) : std::string("<dir>");
  }
  return files;
}

// One damaged project. make gets the old folder and the new projects folder and prepares both as
// the case needs; an empty function means that nothing is there.
struct Case {
  const char* what;
  std::string name;                                 // the project name given
  std::function<void(const std::string& old, const std::string& projects)> make;
  migrel::Result expect;
  bool projectMade;                                 // a whole project folder is the outcome
};

// Each case runs in a fresh sandbox, whose files are recorded before and after the conversion. A
// refused project must leave the two records equal; for a project that is made, its own folder is
// taken out of the second record first.
TEST(DamagedInput, EachEndsWithItsCodeAndTouchesNothingOutsideTheTarget) {
  const std::string trunc = std::string(40, 'x');
  const std::vector<Case> cases = {
      {"project name climbing out", "../escape", [](auto&, auto&) {}, migrel::Result::BadName, false},
      {"project name with a separator", "a/b", [](auto&, auto&) {}, migrel::Result::BadName, false},
      {"old project missing", "GONE", [](auto&, auto&) {}, migrel::Result::OldProjectMissing, false},
      {"project exists", "EXISTS",
       [](const std::string& old, const std::string& projects) {
         // The target folder already holds a project file, and the comparison of the snapshots
         // proves that it is not overwritten.
         Spit(old + "/EXISTS/notes.txt", "x");
         Spit(projects + "/EXISTS/Project.ZQ4", "[PROJECT]\r\nTARGET=QXW\r\n");
       },
       migrel::Result::ProjectExists, false},
      {"module name with a path", "EVIL1",
       [](const std::string& old, const std::string&) {
         // The first module is in order and only the second has the bad name, so the test also
         // shows that nothing made for the first is left behind. The bad name is eight characters
         // long and so fills the name field exactly.
         Spit(old + "/EVIL1/EVIL1.zvk", Join({ModuleRec("OK", "AWL", true, "fine"), ModuleRec("..\\..\\ab", "AWL", true, "")}));
         Spit(old + "/EVIL1/OK.AWL", "L E0.0");
       },
       migrel::Result::BadName, false},
      {"module name climbing out", "EVIL2",
       [](const std::string& old, const std::string&) {
         Spit(old + "/EVIL2/EVIL2.zvk", Join({ModuleRec("..", "OBJ", true, "")}));
       },
       migrel::Result::BadName, false},
      {"module name with a slash", "EVIL3",
       [](const std::string& old, const std::string&) {
         Spit(old + "/EVIL3/EVIL3.zvk", Join({ModuleRec("../x", "AWL", true, "")}));
       },
       migrel::Result::BadName, false},
      // Cut records are said (the damage rows below): the project is made with what was whole.
      {"every file truncated inside a record", "TRUNC",
       [trunc](const std::string& old, const std::string&) {
         // Nine bytes are fewer than the smallest record used here, the 10 bytes of a driver
         // entry, so none of these files holds a whole record.
         for (const char* f : {"c.bel", "eacfg.xkj", "runmode.xkj", "drivers.xkj", "TRUNC.zvk"})
           Spit(old + "/TRUNC/" + f, trunc.substr(0, 9));
         Spit(old + "/TRUNC/ldsrcyn.cfg", "J");
         Spit(old + "/TRUNC/destdrv.cfg", "x");
       },
       migrel::Result::Incomplete, true},
      {"length bytes beyond their fields", "LONG",
       [](const std::string& old, const std::string&) {
         migreltest::Record bel(64);
         // The third argument is the length byte, set far beyond the real text. With 255 the
         // operand counts as too long and the comment's terminator would fall outside the 64
         // bytes, so both limits of ConvertBelRecords are reached.
         bel.Text(10, "E0.0", 255).Text(20, "c", 255);
         Spit(old + "/LONG/c.bel", bel.str());
         migreltest::Record io(33);
         // Lengths of 200 and 255 are above the widths of 20 and 3, so FieldText has to cut each
         // of them. Conversion is expected to succeed without a message.
         io.Text(0, "7", 255).Text(21, "1", 255).Text(25, "2", 200).Text(29, "3", 255);
         Spit(old + "/LONG/eacfg.xkj", io.str());
         Spit(old + "/LONG/LONG.zvk", migreltest::Record(83).Text(0, "M", 255).Text(9, "AWL", 255).Text(21, "c", 255).str());
       },
       migrel::Result::Converted, true},
      {"line breaks in texts", "BREAKS",
       [](const std::string& old, const std::string&) {
         // Written out as they are, these line breaks would start a second [PROJECT] section with
         // another target. The check that TARGET is TQ1Y catches that.
         Spit(old + "/BREAKS/BREAKS.zvk", Join({ModuleRec("M", "AWL", true, "a\r\n[PROJECT]\r\nTARGET=QXW")}));
         // The bracket and line break could end a section heading early if the driver name went
         // into one unchanged.
         Spit(old + "/BREAKS/drivers.xkj", migreltest::DriverList({"X]\r\nY"}));
       },
       migrel::Result::Converted, true},
  };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvktest::ProjectSandbox box;
    ASSERT_TRUE(box.Create("migrel-bad" + std::to_string(n++)));
    std::vector<std::string> messages;
    // The handler refers to the local vector messages, which is why the services are reset at the
    // end of each round.
    core::App().messageBox = [&](std::string_view text, unsigned) {
      messages.emplace_back(text);
      return core::kIdOk;
    };
    const std::string old = box.root + "/old";
    ::mkdir(old.c_str(), 0755);
    c.make(old, box.projects);
    // A file beside the projects that a climbing name would reach.
    Spit(box.root + "/ab.AWL", "outside");
    const auto before = Snapshot(box.root);

    migrel::ConvertInput in;
    in.projectsDir = box.projects;
    in.oldProjectsDir = old;
    in.name = c.name;
    in.comment = "c";
    in.runtimeBase = box.prog;
    in.selectController = [](int p) { return p; };
    EXPECT_EQ(migrel::ConvertProject(in), c.expect);
    // A box must appear in each case that is not a full success, and none may appear in one that
    // is.
    EXPECT_EQ(messages.empty(), c.expect == migrel::Result::Converted);

    auto after = Snapshot(box.root);
    const std::string target = "projects/" + c.name;
    if (c.projectMade) {
      EXPECT_TRUE(after.count(target + "/Project.ZQ4"));
      EXPECT_EQ(plat::GetProfileString(box.projects + "/" + c.name + "/Project.ZQ4", "PROJECT", "TARGET"), "TQ1Y");
      // Takes the whole target folder out of the map, so that the comparison after it covers the
      // rest of the sandbox. erase returns the next entry, which keeps the loop valid.
      for (auto it = after.begin(); it != after.end();)
        it = it->first.rfind(target, 0) == 0 ? after.erase(it) : std::next(it);
    }
    EXPECT_EQ(after, before);
    // A project that was not made must not leave a password in the store.
    EXPECT_FALSE(core::LoadCredential(box.projects + "/" + c.name) && !c.projectMade);
    std::error_code ec;
    fs::remove_all(box.root, ec);
    core::ResetAppServices();
  }
}

// What a conversion cannot read of the old project, or cannot store, is not carried over in
// silence: the project is made, the box (a line on standard error unattended) names each file and
// the reason, the exit code is 10, and the old folder stays as it was. Through the unattended
// command line and through the wizard's Finish.
struct LossCase {
  const char* what;
  // Damages the old project folder; the module list is "<name>.zvk" in it.
  std::function<std::unique_ptr<zvktest::FileDamage>(const std::string& old, const std::string& list)> damage;
  const char* said;  // the line of the box after the folder; "LIST" stands for the module list's name
};

// Provides a working folder with a settings file, so that RunStart finds the sandbox's projects
// folder, and one place for old projects that the command line and the wizard share.
class ConversionLosses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.Create("migrel-loss"));
    cwd_ = box_.root + "/cwd";
    // RunStart gets its settings only through the folder passed to it; the working directory of
    // the test process is left alone.
    Spit(cwd_ + "/ZVK.INI", "[PREFERENCES]\r\nPROJECT_DIR=" + box_.projects + "\r\n");
    old_ = box_.root + "/old";
    core::App().messageBox = [this](std::string_view text, unsigned) {
      messages_.emplace_back(text);
      return core::kIdOk;
    };
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner all rights back first, since a folder without them could not be emptied.
    // Errors go into ec and do not fail the test.
    for (auto it = fs::recursive_directory_iterator(box_.root, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(box_.root, ec);
    core::ResetAppServices();
  }
  std::string NewZq4(const std::string& name) { return box_.projects + "/" + name + "/Project.ZQ4"; }
  // The files the new project's module keys name.
  std::vector<std::string> Modules(const std::string& name) {
    // Counts SRC_0, SRC_1 and so on up to the first missing key, which relies on numbering without
    // gaps. From "MAIN.AWL,1,text" only the part before the first comma is kept.
    std::vector<std::string> v;
    for (int k = 0;; ++k) {
      const std::string s = plat::GetProfileString(NewZq4(name), "MODULES", "SRC_" + std::to_string(k), "");
      if (s.empty()) return v;
      v.push_back(s.substr(0, s.find(',')));
    }
  }
  zvktest::ProjectSandbox box_;
  std::string cwd_, old_;
  std::vector<std::string> messages_;
};

std::unique_ptr<zvktest::FileDamage> Damaged(zvktest::Damage d, const std::string& file) {
  return std::make_unique<zvktest::FileDamage>(d, file);
}

// Runs each kind of loss through both the command line and the wizard. The expected outcome is the
// same for all: one message with path and reason, result Incomplete, a usable project file and an
// old folder that has not changed.
TEST_F(ConversionLosses, WhatWasNotCarriedOverIsSaidWithFileAndReason) {
  using zvktest::Damage;
  using Made = std::unique_ptr<zvktest::FileDamage>;
  const std::vector<LossCase> cases = {
      {"source at mode 000", [](const std::string& o, const std::string&) { return Damaged(Damage::kMode000, o + "/MAIN.AWL"); },
       "MAIN.AWL': it could not be read (Permission denied)."},
      {"source is a folder",
       [](const std::string& o, const std::string&) -> Made {
         fs::remove(o + "/MAIN.AWL");
         // A folder with the name of a source is found by name but has no content to convert.
         fs::create_directory(o + "/MAIN.AWL");
         return nullptr;
       },
       "MAIN.AWL': it is a folder."},
      {"module list cut inside its second record",
       [](const std::string&, const std::string& list) -> Made {
         // One whole record of 83 bytes and 40 bytes of the next: 123 % 83 is the 40 that the
         // message gives.
         fs::resize_file(list, 83 + 40);
         return nullptr;
       },
       "LIST': it ends 40 bytes into a record of 83 bytes: the cut record is not carried over."},
      {"module list at mode 000", [](const std::string&, const std::string& list) { return Damaged(Damage::kMode000, list); },
       "LIST': it could not be read (Permission denied)."},
      {"module list of random bytes", [](const std::string&, const std::string& list) { return Damaged(Damage::kGarbage, list); },
       "LIST': its record 1 is no module record: it is not converted."},
      {"module list empty", [](const std::string&, const std::string& list) { return Damaged(Damage::kEmpty, list); },
       "LIST': it holds no module record: the project has no modules."},
      {"allocation list at mode 000", [](const std::string& o, const std::string&) { return Damaged(Damage::kMode000, o + "/c.bel"); },
       "c.bel': it could not be read (Permission denied)."},
      {"allocation list cut",
       [](const std::string& o, const std::string&) -> Made {
         // Adds ten bytes behind whole 64-byte records, so the remainder is 10 however many
         // records come before.
         Spit(o + "/c.bel", zvktest::ReadBytes(o + "/c.bel") + std::string(10, 'x'));
         return nullptr;
       },
       "c.bel': it ends 10 bytes into a record of 64 bytes: the cut record is not carried over."},
      {"IO configuration at mode 000",
       [](const std::string& o, const std::string&) { return Damaged(Damage::kMode000, o + "/eacfg.xkj"); },
       "eacfg.xkj': it could not be read (Permission denied)."},
      {"a module definition of the runtime folder at mode 000",
       [](const std::string& o, const std::string&) {
         // From root/old/name two steps up lead to the sandbox root, and from there to the runtime
         // folder of the working folder that both ways of starting use.
         const std::string rt = fs::path(o).parent_path().parent_path().string() + "/cwd/Runtime.TQ1Y";
         fs::create_directories(rt);
         Spit(rt + "/IN17.IOD", ";$NR 17\r\n");
         return Damaged(Damage::kMode000, rt + "/IN17.IOD");
       },
       "@IN17.IOD': it could not be read (Permission denied): its IO modules keep their number in place of this "
       "file's name."},
      {"a file to copy at mode 000", [](const std::string& o, const std::string&) { return Damaged(Damage::kMode000, o + "/notes.txt"); },
       "notes.txt': it could not be copied (Permission denied)."},
  };
  int n = 0;
  for (const LossCase& c : cases) {
    for (const bool wizard : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (wizard ? " (wizard)" : " (command line)"));
      // Each run has a project name of its own, so a project made by one run cannot make the next
      // fail as already existing.
      const std::string name = "P" + std::to_string(n++);
      const std::string old = old_ + "/" + name;
      migreltest::WriteTq1yProject(old, name);
      std::string said = c.said;
      // The module list is named after the project, so the real name can be put in only here: for
      // P4, "LIST': it ends" becomes "P4.zvk': it ends".
      if (said.rfind("LIST", 0) == 0) said.replace(0, 4, name + ".zvk");
      // "@": a file of the runtime folder, not of the old project.
      const std::string where = said[0] == '@' ? cwd_ + "/Runtime.TQ1Y/" : old + "/";
      if (said[0] == '@') said.erase(0, 1);
      messages_.clear();
      int code;
      {
        // Held to the end of the block, so the damage object is still there during the conversion
        // and the second snapshot.
        Made d = c.damage(old, old + "/" + name + ".zvk");
        // If the damage cannot be brought about here, its reason is given and the test counts as
        // skipped, not failed.
        if (d && !d->Why().empty()) GTEST_SKIP() << d->Why();
        // Taken after the damage, so only changes made by the converter itself can show up.
        const auto before = Snapshot(old);
        if (wizard) {
          // The wizard offers only what this list names; one record of 83 bytes makes the project
          // row 0.
          Spit(old_ + "/xkjproj.zvk", migreltest::Record(83).Text(0, name).Text(21, "c").str());
          migrel::ProjectPicker picker;
          std::string chosen = old_;
          ASSERT_EQ(picker.FillProjectList(chosen), 1);
          const auto results = picker.Finish({0}, box_.projects, chosen, cwd_, [](int p) { return p; });
          ASSERT_EQ(results.size(), 1u);
          code = static_cast<int>(results[0]);
        } else {
          // The "-" accepts the proposed type. Empty hooks are enough, as four arguments need
          // neither the wizard nor a selector.
          code = migrel::RunStart({old_, name, "c", "-"}, cwd_, "/nonexistent", {});
        }
        EXPECT_EQ(Snapshot(old), before) << "the old folder was written";
      }
      EXPECT_EQ(code, static_cast<int>(migrel::Result::Incomplete));
      // Must stop the test on failure, because messages_[0] is read next. It also rules out a
      // second box for the same loss.
      ASSERT_EQ(messages_.size(), 1u) << testing::PrintToString(messages_);
      EXPECT_NE(messages_[0].find("not carried over:"), std::string::npos) << messages_[0];
      EXPECT_NE(messages_[0].find(where + said), std::string::npos) << messages_[0];
      EXPECT_EQ(plat::GetProfileString(NewZq4(name), "PROJECT", "TARGET"), "TQ1Y");
      // A module whose source was not converted is no module of the new project.
      for (const std::string& m : Modules(name))
        EXPECT_TRUE(fs::is_regular_file(box_.projects + "/" + name + "/" + m)) << m;
      // The list and the runtime folder are shared by all runs. Left in place, the unreadable
      // definition would add its own loss to the next case.
      fs::remove(old_ + "/xkjproj.zvk");
      fs::remove_all(cwd_ + "/Runtime.TQ1Y");
    }
  }
}

// The wizard's project list: a list that is there but cannot be read, or that is cut, is said
// once (not taken for a folder without one), and the projects of its whole records are listed.
TEST_F(ConversionLosses, TheWizardSaysAProjectListItCannotReadWhole) {
  using zvktest::Damage;
  const std::string list = old_ + "/xkjproj.zvk";
  fs::create_directories(old_);
  // Two records make 166 bytes. The truncated case leaves one whole record and one byte, and 84 %
  // 83 gives the 1 in its message.
  const std::string two = migreltest::Join({migreltest::Record(83).Text(0, "A").Text(21, "first"),
                                           migreltest::Record(83).Text(0, "B").Text(21, "second")});
  struct Case {
    Damage damage;
    int listed;
    const char* said;
  } const cases[] = {
      {Damage::kMode000, 0, "xkjproj.zvk': it could not be read (Permission denied): the projects it lists are not shown."},
      {Damage::kTruncated, 1, "xkjproj.zvk': it ends 1 byte into a record of 83 bytes: the project of the cut record is "
                              "not listed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zvktest::DamageName(c.damage));
    Spit(list, two);
    messages_.clear();
    zvktest::FileDamage d(c.damage, list);
    // A new picker for each case starts with an empty memory of messages, while both activations
    // below share it. That is what makes exactly one message the right number.
    migrel::ProjectPicker picker;
    for (int activation = 0; activation < 2; ++activation) {
      std::string chosen = old_;
      EXPECT_EQ(picker.FillProjectList(chosen), c.listed);
      // No konfig.xkj exists here, so only the presence of the list keeps chosen from moving up to
      // the parent, even when the list cannot be read.
      EXPECT_EQ(chosen, old_);  // the folder that holds the list stays the chosen one
    }
    ASSERT_EQ(messages_.size(), 1u) << testing::PrintToString(messages_);
    // The expected text in the table starts with the bare file name; that part is cut off and the
    // full path put in its place.
    EXPECT_EQ(messages_[0], "'" + list + "': " + std::string(c.said).substr(std::string("xkjproj.zvk': ").size()));
  }
}

// Puts something unusable in the place of the credential store. The old project has a password, so
// each conversion has one to store; the project is still made, but the result is Incomplete and
// the reason is named.
TEST_F(ConversionLosses, APasswordThatCannotBeStoredIsSaidWithTheReason) {
  const std::string store = core::CredentialStorePath();
  struct StoreCase {
    const char* what;
    std::function<void()> make;
    const char* why;
  } const cases[] = {
      {"a folder", [&] { fs::create_directories(store); }, "it could not be read (Is a directory)"},
      {"read-only", [&] { Spit(store, ""); ::chmod(store.c_str(), 0444); }, "Permission denied"},
      {"mode 000", [&] { Spit(store, ""); ::chmod(store.c_str(), 0000); }, "it could not be read (Permission denied)"},
  };
  int n = 0;
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Clears what the previous case left, be it a folder or a file, before the next one is set up.
    fs::remove_all(store, ec);
    c.make();
    const std::string name = "S" + std::to_string(n++);
    migreltest::WriteTq1yProject(old_ + "/" + name, name);
    messages_.clear();
    int code;
    {
      zvktest::NoFileOverride asUser;  // as a user, not root, who would read and write any file
      code = migrel::RunStart({old_, name, "c", "-"}, cwd_, "/nonexistent", {});
    }
    EXPECT_EQ(code, static_cast<int>(migrel::Result::Incomplete));
    ASSERT_EQ(messages_.size(), 1u) << testing::PrintToString(messages_);
    EXPECT_NE(messages_[0].find("credentials': The controller password could not be stored: " + std::string(c.why) + "."),
              std::string::npos)
        << messages_[0];
    ::chmod(store.c_str(), 0644);
  }
}

// Checks refusals that concern the folders themselves. The old project P exists in each test, so a
// refusal cannot come from a missing project unless the test names another folder.
class FolderChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.Create("migrel-dirs"));
    core::App().messageBox = [this](std::string_view text, unsigned) {
      messages_.emplace_back(text);
      return core::kIdOk;
    };
    Spit(box_.root + "/old/P/notes.txt", "x");
  }
  // The write permission comes back first because one test takes it from the projects folder, and
  // its content could not be deleted without it.
  void TearDown() override {
    ::chmod(box_.projects.c_str(), 0755);
    std::error_code ec;
    fs::remove_all(box_.root, ec);
    core::ResetAppServices();
  }
  zvktest::ProjectSandbox box_;
  std::vector<std::string> messages_;
};

TEST_F(FolderChecks, TheSameFolderAndAMissingProjectsFolderWriteNothing) {
  const auto before = Snapshot(box_.root);
  // The two paths differ in the final slash only and must still count as one folder. No selector
  // is given, as each of these conversions is refused.
  migrel::ConvertInput in{box_.root + "/old", box_.root + "/old/", "P", "c", box_.prog, nullptr};
  EXPECT_EQ(migrel::ConvertProject(in), migrel::Result::SameFolder);
  in.projectsDir = box_.root + "/nowhere";
  EXPECT_EQ(migrel::ConvertProject(in), migrel::Result::NoProjectsFolder);
  // A folder with a drive prefix names nothing here, not the current directory.
  in = {box_.projects, "C:\\ZVK3\\PROJ", "P", "c", box_.prog, nullptr};
  EXPECT_EQ(migrel::ConvertProject(in), migrel::Result::OldProjectMissing);
  // Comparing the whole vector checks the order too and shows that each refusal gives exactly one
  // box.
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "ZVK 3.x and ZVK 4 Directories cannot be same.",
                           "Cannot find the ZVK-XKJ Version 4 Software.\nPlease run from the right Directory.\n\n'" +
                               box_.root + "/nowhere': No such file or directory.",
                           "'C:\\ZVK3\\PROJ'\n\nThe ZVK 3.x project directory cannot be read: a folder with a drive letter "
                           "names no folder here."}));
  // One snapshot covers all three refusals: none of them may have written anything.
  EXPECT_EQ(Snapshot(box_.root), before);
}

TEST_F(FolderChecks, AProjectsFolderThatCannotTakeANewFolderWritesNothing) {
  // A new folder whose path is longer than the system takes: refused for every user, root too.
  std::string deep = box_.projects;
  while (deep.size() < 3900) deep += "/" + std::string(180, 'd');
  // Each step adds 181 characters, so the path ends between 3900 and 4080 and can still be made
  // where the limit is 4096, as on Linux.
  fs::create_directories(deep);
  // 250 characters are within the usual limit of 255 for one name, but with the slash they bring
  // the whole path to at least 4151. So it is the path that is refused, not the name.
  const std::string name(250, 'n');
  Spit(box_.root + "/old/" + name + "/notes.txt", "x");
  const auto before = Snapshot(box_.root);
  migrel::ConvertInput in{deep, box_.root + "/old", name, "c", box_.prog, nullptr};
  EXPECT_EQ(migrel::ConvertProject(in), migrel::Result::CannotCreate);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Cannot create the Project Directory.\n\n'" + deep + "/" + name + "': File name too long.");
  EXPECT_EQ(Snapshot(box_.root), before);
  if (::geteuid() == 0) return;  // root writes into a read-only folder
  messages_.clear();
  ::chmod(box_.projects.c_str(), 0555);
  in = {box_.projects, box_.root + "/old", "P", "c", box_.prog, nullptr};
  EXPECT_EQ(migrel::ConvertProject(in), migrel::Result::CannotCreate);
  EXPECT_EQ(messages_, std::vector<std::string>{"Cannot create the Project Directory.\n\n'" + box_.projects +
                                                "/P': Permission denied."});
}

TEST(OldFormat, FieldsRecordsAndTextsStayInsideTheirBounds) {
  // The length byte and the text are separate literals because the letter a would otherwise be
  // read as a hex digit of the escape.
  EXPECT_EQ(migrel::FieldText(std::string("\x03" "abcdef", 7), 0, 5), "abc");
  // A length of 255 is cut to the width of 5, although six characters follow.
  EXPECT_EQ(migrel::FieldText(std::string("\xff" "abcdef", 7), 0, 5), "abcde");
  EXPECT_EQ(migrel::FieldText(std::string("\x09" "ab", 3), 0, 20), "ab");
  EXPECT_EQ(migrel::FieldText("", 0, 5), "");
  EXPECT_EQ(migrel::WholeRecords(std::string(25, 'x'), 10).size(), 2u);

  // The second case is a lone end mark, which becomes a line break. In the third the mark stands
  // inside the text and stays. The fourth has a zero inside, so only the byte before it is
  // converted while the end mark is still replaced.
  struct TextCase {
    std::string in, out;
  } const texts[] = {
      {"", ""},
      {"\x1a", "\r\n"},
      {"a\x1a" "b", "a\x1a" "b"},
      {std::string("\x81\0\x81\x1a", 4), std::string("\xfc\0\x81\r\n", 5)},
  };
  for (const TextCase& t : texts) EXPECT_EQ(migrel::ConvertText(t.in), t.out);

  // The mark must stand at the very start of a line, so a leading blank gives no number, and
  // neither does ";$N". A mark with nothing behind it counts as found, with an empty number.
  struct IodCase {
    const char* text;
    const char* number;  // null: none
  } const iods[] = {
      {";$NR 12\r\n", "12"}, {"x\n;$nR\t 7 \t\r\n", "7"}, {" ;$NR 3\n", nullptr}, {";$N 3\n", nullptr}, {";$NR", ""},
  };
  for (const IodCase& c : iods) {
    auto got = migrel::IodNumber(c.text);
    // Compares found with expected first, so that an empty number and no number are not taken for
    // the same.
    EXPECT_EQ(got.has_value(), c.number != nullptr) << c.text;
    if (got && c.number) {
      EXPECT_EQ(*got, c.number);
    }
  }
  // A line of more than 499 characters goes on as a line of its own.
  EXPECT_EQ(migrel::IodNumber(std::string(499, 'x') + ";$NR 9\n").value_or("-"), "9");
  // The limit of 127 holds even without any line break in the text.
  EXPECT_EQ(migrel::FirstLine(std::string(200, 'p')).size(), 127u);
  EXPECT_EQ(migrel::FirstLine("pw\r\nnext"), "pw");
}

TEST(OldFormat, AnAllocationRecordWithALongOperandKeepsItsCommentUnconverted) {
  migreltest::Record r(64);
  // The length 9 is one above the operand's limit of 8, so the comment byte 84 stays in OEM. The
  // second record differs only in the length 4, and there the byte becomes E4.
  r.Text(10, "E0.0", 9).Text(20, "\x84", 1);
  const std::string out = migrel::ConvertBelRecords(r.str());
  // Must hold before out[21] is read, and shows that the conversion keeps the record's length.
  ASSERT_EQ(out.size(), 64u);
  EXPECT_EQ(out[21], '\x84');
  migreltest::Record s(64);
  s.Text(10, "E0.0", 4).Text(20, "\x84", 1);
  EXPECT_EQ(migrel::ConvertBelRecords(s.str())[21], '\xe4');
}

}  // namespace
