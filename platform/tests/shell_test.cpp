// Opening documents and mailing files through the desktop helpers, with stand-in helpers on PATH
// that record their arguments and answer with a chosen exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "plat/shell.h"
#include "tempdir.h"

namespace {

// PATH holds only the test's bin folder while it lives (the stand-ins name their shell by path).
class PathGuard {
 public:
  explicit PathGuard(const std::string& dir) {
    const char* old = std::getenv("PATH");
    // Copied before setenv runs, which may invalidate the pointer from getenv. A PATH that was not
    // set comes back as an empty one.
    old_ = old ? old : "";
    ::setenv("PATH", dir.c_str(), 1);
  }
  ~PathGuard() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A stand-in helper that writes its arguments, one a line, to <name>.args and exits with code.
void StandIn(const TempDir& d, const std::string& name, int code) {
  ::mkdir(d.file("bin").c_str(), 0755);
  // The script uses nothing but shell built-ins, because PATH leads to no other programs while a
  // test runs. The redirection covers the whole loop, so the .args file is created even without
  // arguments and replaced on each run. If it is missing, the helper never ran.
  d.write("bin/" + name, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + d.file(name + ".args") +
                             "\"\nexit " + std::to_string(code) + "\n");
  ::chmod(d.file("bin/" + name).c_str(), 0755);
}

TEST(ShellOpen, TheHelpersAnswerBecomeTheClassicErrors) {
  struct Case {
    int exitCode;
    plat::ShellError error;
  } const cases[] = {{0, plat::ShellError::kNone},
                     {2, plat::ShellError::kFileNotFound},
                     {3, plat::ShellError::kNoAssociation},
                     {4, plat::ShellError::kAssociationIncomplete},
                     {5, plat::ShellError::kAccessDenied},
                     {1, plat::ShellError::kOther}};
  for (const Case& c : cases) {
    TempDir d;
    StandIn(d, "xdg-open", c.exitCode);
    // Declared after the TempDir, so it is destroyed first and PATH is restored before the folder
    // goes away.
    PathGuard path(d.file("bin"));
    d.write("notes.txt", "text");
    const plat::ShellResult r = plat::ShellOpen(d.file("notes.txt"), d.path());
    EXPECT_EQ(r.error, c.error) << "exit " << c.exitCode;
    // The exit code is checked only here, where the error value alone does not tell which code the
    // helper gave: exit 1 becomes kOther with code 1.
    if (c.error == plat::ShellError::kOther) {
      EXPECT_EQ(r.code, c.exitCode);
    }
    // The folder passed as the second argument does not reach the helper's argument list.
    EXPECT_EQ(d.read("xdg-open.args"), d.file("notes.txt") + "\n") << "one argument, the path as it is";
  }
}

TEST(ShellOpen, MissingFilesFoldersAndOpenersAreToldApart) {
  TempDir d;
  StandIn(d, "xdg-open", 0);
  {
    // The inner block restores PATH before the second guard points it at a folder that does not
    // exist. There even an existing document fails, for want of an opener.
    PathGuard path(d.file("bin"));
    EXPECT_EQ(plat::ShellOpen(d.file("absent.txt")).error, plat::ShellError::kFileNotFound);
    // Here the folder is missing as well, which gives a different error from a missing file in an
    // existing folder.
    EXPECT_EQ(plat::ShellOpen(d.file("nofolder/absent.txt")).error, plat::ShellError::kPathNotFound);
    EXPECT_EQ(plat::ShellOpen("").error, plat::ShellError::kFileNotFound);
    EXPECT_EQ(d.read("xdg-open.args"), "<missing>") << "nothing was handed to the opener";
  }
  d.write("doc.txt", "x");
  PathGuard empty(d.file("nothing-here"));
  EXPECT_EQ(plat::ShellOpen(d.file("doc.txt")).error, plat::ShellError::kNoAssociation);
}

TEST(ShellOpenUrl, OnlyWebAddressesReachTheBrowser) {
  // The scheme is compared without regard to case, yet the address is handed on as written,
  // capitals included. A scheme without a host is refused, and so is an address with a space or
  // line break in it.
  struct Case {
    const char* url;
    bool handedOn;
  } const cases[] = {{"http://www.tarvo.example/", true},  {"HTTPS://www.tarvo.example/a?b=1", true},
                     {"file:///etc/passwd", false},         {"/usr/bin/xterm", false},
                     {"http://", false},                    {"http://a b/", false},
                     {"http://a\n--help", false},           {"javascript:alert(1)", false}};
  for (const Case& c : cases) {
    TempDir d;
    StandIn(d, "xdg-open", 0);
    PathGuard path(d.file("bin"));
    const plat::ShellResult r = plat::ShellOpenUrl(c.url);
    EXPECT_EQ(r.error, c.handedOn ? plat::ShellError::kNone : plat::ShellError::kAccessDenied) << c.url;
    EXPECT_EQ(d.read("xdg-open.args"), c.handedOn ? std::string(c.url) + "\n" : std::string("<missing>")) << c.url;
  }
}

TEST(ShellOpen, ProgramsAreNeverStarted) {
  TempDir d;
  StandIn(d, "xdg-open", 0);
  PathGuard path(d.file("bin"));
  // The script has its execute bit set below, so starting it would work. The desktop entry gets no
  // such bit here and is refused all the same, as is the folder.
  d.write("run.sh", "#!/bin/sh\ntouch " + d.file("ran") + "\n");
  ::chmod(d.file("run.sh").c_str(), 0744);
  d.write("app.desktop", "[Desktop Entry]\nExec=touch ran\n");
  ::mkdir(d.file("folder").c_str(), 0755);
  for (const char* f : {"run.sh", "app.desktop", "folder"})
    EXPECT_EQ(plat::ShellOpen(d.file(f)).error, plat::ShellError::kAccessDenied) << f;
  // One check after the loop covers all three, since any call of the opener would have left the
  // file behind.
  EXPECT_EQ(d.read("xdg-open.args"), "<missing>");
}

TEST(Mail, TheAttachmentGoesToTheMailHelperByArgumentVector) {
  TempDir d;
  {
    // The bin folder does not exist yet, as StandIn creates it, so no mail helper can be found.
    PathGuard path(d.file("bin"));
    EXPECT_FALSE(plat::MailAvailable());
    EXPECT_EQ(plat::SendMailWithAttachment(d.file("a.zip")).error, plat::ShellError::kNoAssociation);
  }
  StandIn(d, "xdg-email", 0);
  PathGuard path(d.file("bin"));
  EXPECT_TRUE(plat::MailAvailable());
  // A shell would split this name at its spaces and at the semicolon. The recorded arguments show
  // it whole on one line, so it arrived as a single argument.
  const std::string odd = d.file("my project; rm -rf x.zip");
  d.write("my project; rm -rf x.zip", "PK");
  EXPECT_EQ(plat::SendMailWithAttachment(odd).error, plat::ShellError::kNone);
  EXPECT_EQ(d.read("xdg-email.args"), "--attach\n" + odd + "\n");
  // Overwrites the helper while the same PATH is in force. Exit code 4 is translated as it is for
  // ShellOpen.
  StandIn(d, "xdg-email", 4);
  EXPECT_EQ(plat::SendMailWithAttachment(odd).error, plat::ShellError::kAssociationIncomplete);
}

TEST(Help, TheViewerGetsTheContextAndTheFile) {
  TempDir d;
  {
    PathGuard path(d.file("bin"));
    EXPECT_FALSE(plat::HelpViewerAvailable());
    EXPECT_EQ(plat::ShowHelpContext(d.file("Ashlp_GB.CHM"), 1000).error, plat::ShellError::kNoAssociation);
  }
  StandIn(d, "xchm", 0);
  PathGuard path(d.file("bin"));
  EXPECT_TRUE(plat::HelpViewerAvailable());
  struct Case {
    int context;
    const char* file;
  } cases[] = {{1000, "Ashlp_GB.CHM"}, {2200, "FB hlp; x.CHM"}};
  for (const Case& c : cases) {
    // The help files are never created in the folder, so kNone depends on the viewer's exit code
    // and not on the file being there.
    EXPECT_EQ(plat::ShowHelpContext(d.file(c.file), c.context).error, plat::ShellError::kNone);
    // The context and its option form one argument, and the path follows as the second, whole even
    // with spaces and a semicolon. Each round replaces the record of the one before.
    EXPECT_EQ(d.read("xchm.args"), "--contextid=" + std::to_string(c.context) + "\n" + d.file(c.file) + "\n");
  }
}

}  // namespace
