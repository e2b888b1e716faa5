// The lock file Project._PA: a live session keeps others out, a dead one leaves nothing behind.
#include <fcntl.h>
#include <sys/wait.h>

#include "fixtures/project/project_fixture.h"
#include "plat/text.h"

namespace core::testing {
namespace {

using namespace std::string_literals;

const char* kBusy = "Open project failed.\nThe project is already open in another ZVK session..";

class ProjectLockTest : public ProjectTest {};

TEST_F(ProjectLockTest, StaleLockFileIsTakenOverSilently) {
  ASSERT_TRUE(CreateProject("L", "QXW2", "c"));
  Spit(Folder("L") + "/Project._PA", "\x01\x02\x03\x04");  // left by a crashed session
  ASSERT_TRUE(GetProject().Open("L"));
  EXPECT_TRUE(boxes.empty()) << Boxes();
  std::string pa = Slurp(Folder("L") + "/Project._PA");
  ASSERT_EQ(pa.size(), 4u);
  std::uint32_t pid = static_cast<unsigned char>(pa[0]) | static_cast<unsigned char>(pa[1]) << 8 |
                      static_cast<unsigned char>(pa[2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(pa[3])) << 24;
  EXPECT_EQ(pid, static_cast<std::uint32_t>(::getpid()));
}

TEST_F(ProjectLockTest, SecondSessionInOneProcessIsRefused) {
  ASSERT_TRUE(CreateProject("L", "QXW2", "c"));
  ASSERT_TRUE(GetProject().Open("L"));
  CProject second;
  answers = {kIdRetry, kIdIgnore, kIdAbort};
  EXPECT_FALSE(second.Open("L"));
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& b : boxes) EXPECT_EQ(b, kBusy);
  EXPECT_EQ(boxFlags[0], static_cast<unsigned>(kMbAbortRetryIgnore | kMbIconStop));
  EXPECT_FALSE(second.IsOpen());
  // Ignore did not take the lock away from the first session.
  EXPECT_TRUE(plat::StatFile(Folder("L") + "/Project._PA"));
  EXPECT_TRUE(GetProject().IsLockedForTesting());
}

TEST_F(ProjectLockTest, OtherProcessHoldingTheProjectKeepsItLockedUntilItEnds) {
  ASSERT_TRUE(CreateProject("L", "QXW2", "c"));
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(toParent[0]);
    ::close(toChild[1]);
    App().messageBox = [](std::string_view, unsigned) { return static_cast<int>(kIdAbort); };
    CProject mine;
    char ok = mine.Open("L") ? '1' : '0';
    (void)!::write(toParent[1], &ok, 1);
    char go;
    (void)!::read(toChild[0], &go, 1);  // hold the project until told
    ::_exit(0);  // no close: a crashed or ended session leaves its lock file behind
  }
  ::close(toParent[1]);
  ::close(toChild[0]);
  char ok = 0;
  ASSERT_EQ(::read(toParent[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  answers = {kIdIgnore, kIdAbort};
  EXPECT_FALSE(GetProject().Open("L"));
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(GetProject().IsOpen());
  char go = 'x';
  ASSERT_EQ(::write(toChild[1], &go, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(plat::StatFile(Folder("L") + "/Project._PA"));  // left behind by the ended session
  boxes.clear();
  EXPECT_TRUE(GetProject().Open("L"));
  EXPECT_TRUE(boxes.empty()) << Boxes();
  ::close(toParent[0]);
  ::close(toChild[1]);
}

TEST_F(ProjectLockTest, LockFileThatCannotBeCreatedIsReported) {
  ASSERT_TRUE(CreateProject("R", "QXW2", "c"));
  ::mkdir((Folder("R") + "/Project._PA").c_str(), 0755);  // a folder in its place cannot be opened
  EXPECT_FALSE(GetProject().Open("R"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Open project failed.\nCould not create special exclusion file.\n" + Folder("R") +
                          "/Project._PA: " + plat::SystemErrorText(EISDIR) + ".");
  EXPECT_FALSE(GetProject().IsOpen());
}

TEST_F(ProjectLockTest, LockFilePlantedAsALinkIsNotFollowed) {
  ASSERT_TRUE(CreateProject("S", "QXW2", "c"));
  Spit(root + "/victim", "precious");
  ASSERT_EQ(::symlink((root + "/victim").c_str(), (Folder("S") + "/Project._PA").c_str()), 0);
  EXPECT_FALSE(GetProject().Open("S"));
  EXPECT_EQ(Slurp(root + "/victim"), "precious");
}

// A project file that cannot be read as text is not opened as a project of defaults, and nothing
// is written into its folder (no lock file, no rewritten file).
TEST_F(ProjectLockTest, DamagedProjectFileIsReportedAndLeftAlone) {
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } kCases[] = {
      {"binary garbage", "\x7f" "ELF\x02\x01\x01\0\0\0\x03\0>\0\n[PROJECT]\nTARGET=QXW2\n"s,
       "it holds bytes that are not settings text"},
      {"a NUL in a value", "[PROJECT]\nCOMMENT=a\0b\n"s, "it holds bytes that are not settings text"},
      {"control bytes", "[PROJECT]\x01\x02\x03\nTARGET=QXW2\n"s, "it holds bytes that are not settings text"},
      {"cut inside a line", "[PROJECT]\r\nTARGET=QXW2\r\nCOMMENT=c\r\n[MODULES]\r\nSRC_0=CZ0P01V1.awl,1,Ma"s,
       "it ends inside a line"},
      {"empty", ""s, "it is empty"},
  };

  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    ASSERT_TRUE(CreateProject("D", "QXW2", "c"));
    Spit(Zq4("D"), c.bytes);
    EXPECT_FALSE(GetProject().Open("D"));
    EXPECT_FALSE(GetProject().IsOpen());
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0], "Open project failed.\nThe project file " + Zq4("D") + " could not be read: " + c.why +
                            ".\nIt is left as it is.");
    EXPECT_EQ(Slurp(Zq4("D")), c.bytes);
    EXPECT_FALSE(plat::StatFile(Folder("D") + "/Project._PA"));
    ASSERT_TRUE(DeleteProject("D"));
  }
  // Text with the bytes of the ANSI code page, tabs and a form feed is a project file.
  ASSERT_TRUE(CreateProject("T", "QXW2", "c"));
  Spit(Zq4("T"), "[PROJECT]\r\nTARGET=QXW2\r\nCOMMENT=F\xf6rderband\x80\r\n\tKEY=v\r\n\f\r\n\x1a");
  boxes.clear();
  EXPECT_TRUE(GetProject().Open("T")) << Boxes();
  EXPECT_EQ(GetProject().GetComment(), "F\xf6rderband\x80");
  EXPECT_TRUE(boxes.empty()) << Boxes();
}

// A folder without a project file (an archive's project one folder down) is not a project: it
// is not opened and gets no lock file, no list export and no stub project file.
TEST_F(ProjectLockTest, FolderWithoutProjectFileIsNotOpened) {
  ASSERT_EQ(::mkdir(Folder("Fold").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((Folder("Fold") + "/Demo").c_str(), 0755), 0);
  Spit(Folder("Fold") + "/Demo/Project.ZQ4", "[PROJECT]\r\nTARGET=QXW2\r\n");
  EXPECT_FALSE(GetProject().Open("Fold"));
  EXPECT_FALSE(GetProject().IsOpen());
  ASSERT_EQ(boxes.size(), 1u) << Boxes();
  EXPECT_EQ(boxes[0], "Open project failed.\nThe folder " + Folder("Fold") + " holds no project file Project.ZQ4.");
  EXPECT_EQ(plat::ListDir(Folder("Fold"), "*", true), std::vector<std::string>{"Demo"});
  EXPECT_EQ(Slurp(Folder("Fold") + "/Demo/Project.ZQ4"), "[PROJECT]\r\nTARGET=QXW2\r\n");
}

TEST_F(ProjectLockTest, OpeningByAnInvalidNameIsRefused) {
  for (const char* name : {"..", "../x", "a/b", "", "."}) {
    boxes.clear();
    EXPECT_FALSE(GetProject().Open(name)) << name;
    EXPECT_EQ(boxes.size(), 1u) << name;
  }
  EXPECT_FALSE(plat::StatFile(root + "/Project._PA"));
}

}  // namespace
}  // namespace core::testing
