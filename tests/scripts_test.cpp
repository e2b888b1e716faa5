// The scripts of the README's road and of CI, run on stand-ins for the programs they call, and the
// time limit the fuzz targets' tests get from the build.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path dir;
  // In the temporary folder, or in the one named.
  explicit Scratch(const fs::path& in = fs::temp_directory_path()) {
    std::string t = (in / "zvkscripts.XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command; its exit status, and what it printed on both outputs in *out.
int Shell(const std::string& cmd, std::string* out) {
  FILE* p = ::popen(("{ " + cmd + "; } 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int st = ::pclose(p);
  *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Empty when the probe runs here; otherwise what stops it, for the reason of a skip. In a chroot,
// whose root is no mount point, the propagation of mounts cannot be changed, and the kernel gives
// no user namespace at all.
std::string Refused(const std::string& probe, const std::string& what) {
  std::string out;
  if (Shell(probe, &out) == 0) return "";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return what + " here (" + out + "), as in a chroot";
}
std::string NoPrivateMounts() {
  return Refused("unshare --mount --propagation private true", "no private mount namespace");
}
std::string NoUserNamespace() {
  return Refused("unshare --user --map-user=$(id -u) --map-group=$(id -g) --net true", "no user namespace");
}

void Script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/bash\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const std::string kSource = ZVK_SOURCE_DIR;

// Runs a copy of install-deps.sh in top/scripts (its log goes to top/out) on the search path given
// in a mount namespace of its own, where /usr/sbin (the place of the start policy) and /run are
// empty, so what it writes there stays in the test. prepare runs there first, after once the
// script has ended (its output follows the script's).
int InstallDeps(const fs::path& top, const std::string& path, const std::string& prepare, const std::string& after,
                std::string* out) {
  fs::create_directories(top / "scripts");
  fs::copy_file(kSource + "/scripts/install-deps.sh", top / "scripts/install-deps.sh", fs::copy_options::overwrite_existing);
  const std::string inside = "mount -t tmpfs zvkdeps /usr/sbin && mount -t tmpfs zvkdeps /run && " + prepare +
                             "\nenv -i PATH=" + Quote(path) + " /bin/bash " + Quote((top / "scripts/install-deps.sh").string()) +
                             " </dev/null\nrc=$?\n" + after + "\nexit $rc";
  return Shell("unshare --mount --propagation private sh -c " + Quote(inside), out);
}

// install-deps.sh on a machine where every package is missing (or none), as root or not, with or
// without sudo. Only the stand-ins and the few tools it calls are on the search path.
TEST(InstallDeps, InstallsOrNamesWhatIsMissing) {
  if (const std::string why = NoPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    bool installed, root;
    const char* sudo;     // the stand-in's answer to -n, -v: "" none, "yes", "no"
    int exit;
    const char* said;     // in the output
    const char* ran;      // what the stand-ins were asked to run, in order
  };
  const Case cases[] = {
      {"all there", true, false, "", 0, "", ""},
      {"root", false, true, "", 0, "Installing: ", "apt-get update|apt-get install"},
      {"user with sudo", false, false, "yes", 0, "Installing: ", "sudo apt-get update|sudo apt-get install"},
      {"user without sudo", false, false, "", 1,
       "There is no sudo here: as root, run\n  apt-get update && apt-get install --no-install-recommends ", ""},
      {"user whom sudo refuses", false, false, "no", 1,
       "sudo does not let someone install them: as root, run\n  apt-get update && apt-get install --no-install-recommends ",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    const fs::path bin = s.dir / "bin", log = s.dir / "ran";
    Script(bin / "dpkg-query", c.installed ? "echo 'install ok installed'" : "exit 1");
    Script(bin / "id", c.root ? "echo 0" : "[ \"${1:-}\" = -un ] && echo someone || echo 1000");
    Script(bin / "apt-get", "echo \"${SUDOED:-}apt-get $1\" >>" + Quote(log.string()));
    if (std::string(c.sudo) == "yes") Script(bin / "sudo", "[ \"$1\" = -n ] && shift\nSUDOED='sudo ' \"$@\"");
    if (std::string(c.sudo) == "no")
      Script(bin / "sudo", "echo 'Sorry, user someone may not run sudo on this host.' >&2\nexit 1");
    for (const char* tool : {"grep", "tee", "chmod", "rm", "dirname", "mkdir", "tail"})
      fs::create_symlink(std::string("/usr/bin/") + tool, bin / tool);
    std::string out;
    const int rc = InstallDeps(s.dir, bin.string(), "true", "true", &out);
    EXPECT_EQ(rc, c.exit) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    if (!c.installed) {
      // Every missing package is named, the locale sources among them.
      EXPECT_NE(out.find("cmake"), std::string::npos) << out;
      EXPECT_NE(out.find("locales"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(out.find("command not found"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sorry"), std::string::npos) << "sudo's own refusal is not shown: " << out;
    std::string ran = Slurp(log);
    for (auto& ch : ran) ch = ch == '\n' ? '|' : ch;
    if (!ran.empty()) ran.pop_back();
    EXPECT_EQ(ran, c.ran);
  }
}

// The set-up starts and enables no system service. The apt-get stand-in asks the start policy
// what the TFTP server's package would ask it (101: refused) and marks what it installed; the
// stand-ins of update-rc.d, systemctl and invoke-rc.d record what was asked of them. A package
// that was there before, and an administrator's own policy, stay as they were.
TEST(InstallDeps, StartsAndEnablesNoService) {
  if (const std::string why = NoPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    bool tftpBefore;     // tftpd-hpa installed before, only cmake missing
    bool systemd;        // /run/systemd/system there
    const char* policy;  // an administrator's policy-rc.d, "" none
    bool aptFails;       // apt-get install fails after it installed the packages
    int exit;
    const char* ran;
    const char* policyAfter;
  };
  const Case cases[] = {
      {"new, init scripts", false, false, "", false, 0,
       "apt-get update|apt-get install|policy 101|update-rc.d tftpd-hpa disable|invoke-rc.d tftpd-hpa stop", "none"},
      {"new, systemd", false, true, "", false, 0,
       "apt-get update|apt-get install|policy 101|update-rc.d tftpd-hpa disable|systemctl disable --quiet tftpd-hpa|"
       "invoke-rc.d tftpd-hpa stop",
       "none"},
      {"new, the administrator's policy lets it start", false, false, "exit 0", false, 0,
       "apt-get update|apt-get install|policy 0|update-rc.d tftpd-hpa disable|invoke-rc.d tftpd-hpa stop", "exit 0"},
      {"new, apt-get fails half-way", false, false, "", true, 100,
       "apt-get update|apt-get install|policy 101|update-rc.d tftpd-hpa disable|invoke-rc.d tftpd-hpa stop", "none"},
      {"there before", true, true, "", false, 0, "apt-get update|apt-get install|policy none", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    const fs::path bin = s.dir / "bin", log = s.dir / "ran", marks = s.dir / "installed";
    fs::create_directories(marks);
    // Everything is there but the TFTP packages (or cmake alone).
    Script(bin / "dpkg-query", "case \"$3\" in tftpd-hpa|tftp-hpa) [ -e " + Quote(marks.string()) +
                                   "/\"$3\" ] && echo 'install ok installed' || exit 1 ;; cmake) exit 1 ;; "
                                   "*) echo 'install ok installed' ;; esac");
    if (c.tftpBefore) {
      std::ofstream(marks / "tftpd-hpa");
      std::ofstream(marks / "tftp-hpa");
    }
    Script(bin / "id", "echo 0");
    const std::string rec = " >>" + Quote(log.string());
    Script(bin / "apt-get",
           "echo \"apt-get $1\"" + rec + "\necho \"apt says $1\"\n[ \"$1\" = install ] || exit 0\n"
           "if [ -x /usr/sbin/policy-rc.d ]; then /usr/sbin/policy-rc.d tftpd-hpa start; echo \"policy $?\"" + rec +
           "; else echo 'policy none'" + rec + "; fi\n"
           "for p; do case \"$p\" in -*) ;; *) : >" + Quote(marks.string()) + "/\"$p\" ;; esac; done\n" +
           (c.aptFails ? "exit 100" : "exit 0"));
    for (const char* tool : {"update-rc.d", "systemctl", "invoke-rc.d"})
      Script(bin / tool, std::string("echo \"") + tool + " $*\"" + rec);
    std::string prepare = "true";
    if (c.systemd) prepare += " && mkdir -p /run/systemd/system";
    if (*c.policy)
      prepare += " && printf '#!/bin/sh\\n" + std::string(c.policy) + "\\n' >/usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d";
    std::string out;
    const int rc = InstallDeps(s.dir, bin.string() + ":/usr/bin:/bin", prepare,
                               "if [ -e /usr/sbin/policy-rc.d ]; then echo \"policy after: $(tail -n 1 /usr/sbin/policy-rc.d)\"; "
                               "else echo 'policy after: none'; fi",
                               &out);
    EXPECT_EQ(rc, c.exit) << out;
    std::string ran = Slurp(log);
    for (auto& ch : ran) ch = ch == '\n' ? '|' : ch;
    if (!ran.empty()) ran.pop_back();
    EXPECT_EQ(ran, c.ran) << out;
    EXPECT_NE(out.find(std::string("policy after: ") + c.policyAfter + "\n"), std::string::npos) << out;
    // Said when it was kept from running.
    EXPECT_EQ(out.find("Not started and not enabled: tftpd-hpa") != std::string::npos, !c.tftpBefore && !c.aptFails) << out;
    // Off a terminal apt's lines go to the log; a failure shows its end and names it.
    const fs::path aptLog = s.dir / "out/install-deps.log";
    EXPECT_EQ(Slurp(aptLog), "apt says update\napt says install\n");
    for (const char* line : {"apt says update", "apt says install"})
      EXPECT_EQ(out.find(line) != std::string::npos, c.aptFails) << out;
    EXPECT_EQ(out.find("apt-get install failed (exit 100; every line: " + aptLog.string() + ")") != std::string::npos,
              c.aptFails)
        << out;
    EXPECT_NE(out.find("apt's lines: " + aptLog.string()), std::string::npos) << out;
  }
}

// .ci/run on a tree whose scripts and build tools are stand-ins: each stage opens with its heading,
// the build's own lines stay in its log, and a failure says in one line what it left unrun, and
// only that (a failed build names its log).
TEST(CiRun, SaysWhatAFailureLeftUnrun) {
  struct Case {
    const char* failing;  // the step that fails, empty: none
    int exit;
    const char* notRun;   // empty: no such line
  };
  const Case cases[] = {
      {"", 0, ""},
      {"deps", 1, "the README's test suite, the suite under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets"},
      {"tests", 3, "the suite under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets"},
      {"sanbuild", 1, "the suite under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets"},
      {"sansuite", 8, "the fuzz targets"},
      {"fuzz", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    Scratch s;
    fs::create_directories(s.dir / ".ci");
    fs::copy_file(kSource + "/.ci/run", s.dir / ".ci/run");
    fs::create_directories(s.dir / "scripts");
    fs::copy_file(kSource + "/scripts/suite-progress.py", s.dir / "scripts/suite-progress.py");
    const std::string f = c.failing;
    Script(s.dir / "scripts/install-deps.sh", f == "deps" ? "exit 1" : "exit 0");
    Script(s.dir / "scripts/test.sh", f == "tests" ? "exit 3" : "exit 0");
    Script(s.dir / "scripts/fuzz.sh", f == "fuzz" ? "exit 4" : "exit 0");
    const fs::path bin = s.dir / "bin";
    // The build says what ninja says, a line for each step.
    Script(bin / "cmake", std::string("[ \"$1\" = --build ] || exit 0\nfor i in $(seq 300); do echo \"[$i/300] Building CXX object o$i.o\"; done\n") +
                              (f == "sanbuild" ? "exit 1" : "exit 0"));
    Script(bin / "ctest", f == "sansuite" ? "exit 8" : "exit 0");
    std::string out;
    const int rc = Shell("PATH=" + Quote(bin.string()) + ":/usr/bin:/bin /bin/bash " + Quote((s.dir / ".ci/run").string()), &out);
    EXPECT_EQ(rc, c.exit) << out;
    const std::string notRun = std::string("not run: ") + c.notRun + "\n";
    if (*c.notRun) {
      EXPECT_NE(out.find(notRun), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("not run"), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("CI took") != std::string::npos, c.exit == 0) << out;
    // Every stage that ran has its heading.
    const std::pair<const char*, bool> headings[] = {
        {"== the Debian packages (scripts/install-deps.sh)\n", true},
        {"== the README's test suite (scripts/test.sh)", f != "deps"},
        {"== the suite under AddressSanitizer and UndefinedBehaviorSanitizer\n", c.exit == 0 || f == "sansuite" || f == "fuzz"},
        {"== the fuzz targets", c.exit == 0 || f == "fuzz"}};
    for (const auto& [heading, shown] : headings) EXPECT_EQ(out.find(heading) != std::string::npos, shown) << heading << "\n" << out;
    if (f == "sanbuild") {
      EXPECT_NE(out.find("sanitizer build failed (exit 1; every line: out/sanitize-build.log)"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("Building CXX object"), std::string::npos) << out;
      EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 20) << out;
    }
  }
}

// The fuzz targets' tests get the seconds asked plus room for start-up and the final pass, so a
// long run ends as the fuzzer's own verdict, not as CTest's time-out. One small project is
// configured for each length.
TEST(FuzzTimeout, FollowsTheSecondsAsked) {
  Scratch s;
  struct Case {
    const char* seconds;
    double atLeast;  // -1: refused
  };
  const Case cases[] = {{"20", 300}, {"400", 400 + 120}, {"3600", 3600 + 600}, {"abc", -1}, {"0", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::string out;
    const int rc = Shell(std::string(ZVK_CMAKE) + " -G " + Quote(ZVK_GENERATOR) + " -S " +
                             Quote(kSource + "/tests/fuzz_timeout") + " -B " + Quote(s.dir.string()) +
                             " -DZVK_SOURCE_DIR=" + Quote(kSource) + " -DZVK_FUZZ_SECONDS=" + c.seconds,
                         &out);
    if (c.atLeast < 0) {
      EXPECT_NE(rc, 0) << out;
      EXPECT_NE(out.find("ZVK_FUZZ_SECONDS must be a whole number of seconds"), std::string::npos) << out;
      continue;
    }
    ASSERT_EQ(rc, 0) << out;
    std::string json;
    ASSERT_EQ(Shell(std::string(ZVK_CTEST) + " --test-dir " + Quote(s.dir.string()) + " --show-only=json-v1 2>/dev/null", &json), 0);
    double timeout = 0;
    std::string command;
    const QJsonArray tests = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["tests"].toArray();
    for (const auto& t : tests) {
      const QJsonObject test = t.toObject();
      if (test["name"].toString() != "fuzz.probe_fuzz") continue;
      for (const auto& a : test["command"].toArray()) command += a.toString().toStdString() + " ";
      for (const auto& p : test["properties"].toArray())
        if (p.toObject()["name"].toString() == "TIMEOUT") timeout = p.toObject()["value"].toDouble();
    }
    EXPECT_NE(command.find(std::string("-max_total_time=") + c.seconds + " "), std::string::npos) << command;
    EXPECT_GE(timeout, c.atLeast) << json;
    // The target's temporary folder lies in the build folder, and a clean-up that runs however
    // the target ended removes it: the machine's temporary folder keeps nothing.
    const std::string tmp = (s.dir / "fuzz/work/probe_fuzz/tmp").string();
    EXPECT_NE(command.find("TMPDIR=" + tmp + " "), std::string::npos) << command;
    bool cleanedUp = false;
    for (const auto& t : tests) {
      const QJsonObject test = t.toObject();
      std::string cmd;
      for (const auto& a : test["command"].toArray()) cmd += a.toString().toStdString() + " ";
      for (const auto& p : test["properties"].toArray())
        if (p.toObject()["name"].toString() == "FIXTURES_CLEANUP" && cmd.find("rm -rf " + tmp) != std::string::npos)
          cleanedUp = true;
    }
    EXPECT_TRUE(cleanedUp) << json;
  }
}

// run.sh with no display says so in one line before it installs or builds anything; test.sh and
// run.sh for a user whom the machine gives no namespace say why before they build. Stand-ins on
// the search path record what was run.
TEST(RoadScripts, StopBeforeBuildingWithoutADisplayOrANamespace) {
  struct Case {
    const char* name;
    const char* script;
    const char* env;  // besides PATH
    bool namespaces;
    const char* uid;
    int exit;
    const char* said;
    bool built;
  };
  const Case cases[] = {
      {"run.sh, no display", "run.sh", "", true, "1000", 1, "No display: ZVK shows its windows on an X or Wayland display", false},
      {"run.sh, offscreen", "run.sh", "QT_QPA_PLATFORM=offscreen", true, "1000", 0, "", true},
      {"run.sh, X display, no namespace", "run.sh", "DISPLAY=:9", false, "1000", 1, "No private network namespace for user", false},
      {"run.sh, root without namespace", "run.sh", "DISPLAY=:9", false, "0", 0, "", true},
      {"test.sh, no namespace", "test.sh", "", false, "1000", 1, "No private network namespace for user", false},
      {"test.sh, namespace", "test.sh", "", true, "1000", 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    // The scripts on a tree of their own: the build and the session are stand-ins.
    for (const char* f : {"run.sh", "test.sh", "namespace.sh", "quiet-build.sh", "suite-progress.py"})
      fs::copy_file(kSource + "/scripts/" + f, (fs::create_directories(s.dir / "scripts"), s.dir / "scripts" / f));
    const fs::path bin = s.dir / "bin", log = s.dir / "ran";
    const std::string rec = " >>" + Quote(log.string());
    Script(s.dir / "scripts/install-deps.sh", "echo deps" + rec);
    Script(s.dir / "scripts/sample-session.sh", "echo session" + rec);
    Script(bin / "cmake", "echo cmake" + rec);
    Script(bin / "ctest", "echo '100% tests passed, 0 tests failed out of 1'");
    Script(bin / "id", std::string("[ \"$1\" = -un ] && echo someone || echo ") + c.uid);
    Script(bin / "unshare", c.namespaces ? "exit 0" : "echo 'unshare: unshare failed: Operation not permitted' >&2; exit 1");
    Script(bin / "nproc", "echo 2");
    std::string out;
    const int rc = Shell("env -i PATH=" + Quote(bin.string()) + ":/usr/bin:/bin " + c.env + " /bin/bash " +
                             Quote((s.dir / "scripts" / c.script).string()),
                         &out);
    EXPECT_EQ(rc, c.exit) << out;
    if (*c.said) {
      EXPECT_NE(out.find(c.said), std::string::npos) << out;
      // One line that says what to do.
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    if (!c.namespaces && c.exit != 0) {
      EXPECT_EQ(out.find("unshare: unshare:"), std::string::npos) << "unshare named once: " << out;
      // Where the settings allow user namespaces, the refusal is the chroot's, and the advice says so.
      long max = 0;
      std::ifstream("/proc/sys/user/max_user_namespaces") >> max;
      std::ifstream clone("/proc/sys/kernel/unprivileged_userns_clone");
      int cloneOn = 1;
      clone >> cloneOn;
      const bool allowed = max > 0 && cloneOn != 0;
      EXPECT_EQ(out.find("the kernel refuses one inside a chroot") != std::string::npos, allowed) << out;
      EXPECT_EQ(out.find("Allow unprivileged user namespaces") != std::string::npos, !allowed) << out;
    }
    const std::string ran = Slurp(log);
    EXPECT_EQ(ran.find("cmake") != std::string::npos, c.built) << ran;
    if (!c.built && std::string(c.name).find("no display") != std::string::npos) {
      EXPECT_EQ(ran, "");
    }
  }
}

// Off a terminal the build's own lines go to its log: test.sh names the log, and when the build
// fails it shows the last lines and says so, naming the log again.
// On a terminal the build's progress keeps one line, cleared when the build ends, the check of the
// globbed folders' too; what the compiler says stays, and the build's exit status is kept.
TEST(RoadScripts, TheBuildsProgressLineIsClearedOnATerminal) {
  for (const int buildExit : {0, 2}) {
    SCOPED_TRACE(buildExit);
    Scratch s;
    const fs::path bin = s.dir / "bin";
    Script(bin / "cmake", "echo '[0/2] Re-checking globbed directories...'\necho '[1/2] Building CXX object o1.o'\n"
                          "echo 'o1.cpp:3: warning: a word of the compiler'\necho '[2/2] Linking CXX executable p'\n"
                          "echo 'ninja: no work to do.'\nexit " + std::to_string(buildExit));
    std::string out;
    const std::string inside = "set -euo pipefail; . " + Quote(kSource + "/scripts/quiet-build.sh") +
                               "; rc=0; zvk_build log --preset ci || rc=$?; echo \"rc=$rc\"";
    ASSERT_EQ(Shell("env PATH=" + Quote(bin.string()) + ":/usr/bin:/bin script -qec " +
                        Quote("/bin/bash -c " + Quote(inside)) + " /dev/null",
                    &out),
              0)
        << out;
    // Each progress line is cleared by the next one or by the end, which leaves the line empty.
    const std::size_t last = out.rfind("Linking CXX executable p");
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_EQ(out.substr(last + 24, 4), "\r\033[K") << out;
    const std::size_t recheck = out.find("Re-checking globbed directories...");
    ASSERT_NE(recheck, std::string::npos) << out;
    EXPECT_EQ(out.substr(recheck + 34, 4), "\r\033[K") << out;
    EXPECT_NE(out.find("\r\033[Ko1.cpp:3: warning: a word of the compiler\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("no work to do"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\033[Krc=" + std::to_string(buildExit)), std::string::npos) << out;
  }
}

TEST(RoadScripts, TheBuildsLinesGoToTheirLogOffATerminal) {
  for (const int buildExit : {0, 2}) {
    SCOPED_TRACE(buildExit);
    Scratch s;
    for (const char* f : {"test.sh", "namespace.sh", "quiet-build.sh", "suite-progress.py"})
      fs::copy_file(kSource + "/scripts/" + f, (fs::create_directories(s.dir / "scripts"), s.dir / "scripts" / f));
    const fs::path bin = s.dir / "bin";
    Script(s.dir / "scripts/install-deps.sh", "exit 0");
    Script(bin / "cmake", "[ \"$1\" = --build ] || exit 0\nfor i in $(seq 100); do echo \"[$i/100] Building CXX object o$i.o\"; done\nexit " +
                              std::to_string(buildExit));
    Script(bin / "ctest", "echo '100% tests passed, 0 tests failed out of 1'");
    Script(bin / "unshare", "exit 0");
    std::string out;
    const int rc = Shell("env -i PATH=" + Quote(bin.string()) + ":/usr/bin:/bin /bin/bash " + Quote((s.dir / "scripts/test.sh").string()), &out);
    EXPECT_EQ(rc, buildExit) << out;
    EXPECT_NE(out.find("Building (every line: out/ci/build.log)\n"), std::string::npos) << out;
    EXPECT_NE(Slurp(s.dir / "out/ci/build.log").find("[1/100] Building CXX object o1.o\n"), std::string::npos);
    EXPECT_EQ(out.find("[1/100]"), std::string::npos) << out;
    if (buildExit == 0) {
      EXPECT_EQ(out.find("Building CXX object"), std::string::npos) << out;
      EXPECT_NE(out.find("100% tests passed"), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find("[100/100] Building CXX object o100.o\nThe build failed (exit 2; every line: out/ci/build.log)\n"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("tests passed"), std::string::npos) << out;
    }
  }
}

// The sample run's session as run.sh starts it: the simulated controller and ZVK in a network
// namespace of their own, the program reaching the controller there as the same user, and the
// controller gone when the program ends. A probe stands in for ZVK.
TEST(RoadScripts, TheSampleSessionRunsInANamespaceOfItsOwn) {
  if (const std::string why = NoUserNamespace(); !why.empty()) GTEST_SKIP() << why;
  Scratch s;
  const fs::path bin = s.dir / "bin", run = s.dir / "run", seen = s.dir / "seen";
  fs::create_directories(bin);
  fs::create_directories(seen);
  for (const char* f : {"zvksim", "libzvksim.so", "libplat.so"})
    fs::create_symlink(fs::path(ZVK_PROGRAM_DIR) / f, bin / f);
  Script(bin / "zvk", R"(dir="$1"
readlink /proc/self/ns/net >"$dir/netns"
id -u >"$dir/uid"
python3 - "$ZVK_SIM_PROBE" >"$dir/answer" <<'PY'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(20)
s.sendto(b"\x14", (sys.argv[1], 992))
print(s.recvfrom(512)[0].decode("latin-1"))
PY)");
  const std::string addr = "127.0.0.42";
  std::string out;
  const int rc = Shell("ZVK_SIM_PROBE=" + addr + " /bin/bash " + Quote(kSource + "/scripts/sample-session.sh") + " " +
                           Quote(bin.string()) + " " + Quote(run.string()) + " " + addr + " " + Quote(seen.string()),
                       &out);
  ASSERT_EQ(rc, 0) << out << Slurp(run / "zvksim.log");
  std::string own;
  ASSERT_EQ(Shell("readlink /proc/self/ns/net", &own), 0);
  EXPECT_NE(Slurp(seen / "netns"), own);
  EXPECT_EQ(Slurp(seen / "uid"), std::to_string(::getuid()) + "\n");
  EXPECT_EQ(Slurp(seen / "answer").rfind("XKJ", 0), 0u) << Slurp(seen / "answer") << Slurp(run / "zvksim.log");
  // The controller ended with the program (the bracket keeps pgrep's own shell out).
  std::string left;
  Shell("pgrep -f " + Quote("zvksi[m].*" + (run / "drives").string()) + " || true", &left);
  EXPECT_EQ(left, "");
}

// The tests' launcher with what a login may bring: TMPDIR unset, under /tmp (libpam-tmpdir's
// /tmp/user/UID) or elsewhere, HOME and XDG_RUNTIME_DIR under /tmp, and a build folder under /tmp
// that holds the program, its data and the working folder. Through both of its ways in: as root,
// and as a user (an `id` stand-in sends it down the user namespace's way; where this test runs as
// the machine's root, a user who is not root runs it too). The program is a probe that says what
// it finds; what else lies in /tmp stays out of its sight.
TEST(TestLauncher, KeepsTheBuildAndMakesTheTestsFoldersInItsOwnTmp) {
  // The launcher's own /tmp needs a mount namespace with private mounts.
  if (const std::string why = NoPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  std::string map;
  Shell("head -n 1 /proc/self/uid_map", &map);
  const bool machineRoot = map.find(" 0 4294967295") != std::string::npos && ::getuid() == 0;
  // Right in /tmp, which a user who is not root reaches whatever TMPDIR names.
  Scratch build("/tmp");  // the build folder
  Scratch outer("/tmp");  // a neighbour the probe must not see
  std::string elsewhere = "/var/tmp/zvklauncher.XXXXXX";
  ASSERT_NE(::mkdtemp(elsewhere.data()), nullptr);
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{elsewhere};
  ASSERT_EQ(build.dir.string().rfind("/tmp/", 0), 0u) << build.dir;
  for (const fs::path& d : {build.dir, fs::path(elsewhere)})
    fs::permissions(d, fs::perms::all, fs::perm_options::add);
  std::ofstream(outer.dir / "neighbour") << "x";
  std::ofstream(build.dir / "data.txt") << "data";
  fs::create_directories(build.dir / "sub");
  const fs::path stand = build.dir / "standin";
  Script(stand / "id", "[ \"$1\" = -u ] && echo 1000 || /usr/bin/id \"$@\"");
  Script(build.dir / "bin/probe", R"SH(echo "pwd=$(pwd)"
cat )SH" + Quote((build.dir / "data.txt").string()) + R"SH( >/dev/null 2>&1 && echo data=ok
f=$(mktemp) && echo tmp=$(dirname "$f")
[ -d "$HOME" ] && echo home=ok
[ -d "$XDG_RUNTIME_DIR" ] && echo xdg=$(stat -c %a "$XDG_RUNTIME_DIR")
[ -e )SH" + Quote((outer.dir / "neighbour").string()) + R"SH( ] && echo neighbour=seen
echo "net=$(readlink /proc/self/ns/net)")SH");
  // The user who is not root may not read the checkout (a clone in root's own mode-700 home): every
  // way runs a copy of the launcher that every user may read.
  const fs::path launcher = build.dir / "test-namespace.sh";
  fs::copy_file(kSource + "/cmake/test-namespace.sh", launcher);
  for (const fs::path& p : {build.dir / "bin", build.dir / "bin/probe", build.dir / "sub", launcher})
    fs::permissions(p, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  std::string ownNet;
  ASSERT_EQ(Shell("readlink /proc/self/ns/net", &ownNet), 0);
  struct Way {
    const char* name;
    std::string before;  // what runs the launcher
  };
  std::vector<Way> ways = {{"root", ""}, {"user namespace", "env PATH=" + Quote(stand.string()) + ":/usr/sbin:/usr/bin:/sbin:/bin"}};
  if (machineRoot) ways.push_back({"user nobody", "setpriv --reuid=65534 --regid=65534 --clear-groups"});
  struct Tmp {
    const char* name;
    std::string tmpdir;  // empty: unset
    std::string expect;
  };
  const Tmp tmps[] = {{"TMPDIR unset", "", "/tmp"},
                      {"TMPDIR under /tmp", "/tmp/user/65534", "/tmp/user/65534"},
                      {"TMPDIR elsewhere", elsewhere, elsewhere}};
  for (const Way& w : ways) {
    for (const Tmp& t : tmps) {
      SCOPED_TRACE(std::string(w.name) + ", " + t.name);
      std::string out;
      const std::string env = "env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home/someone XDG_RUNTIME_DIR=/tmp/run/someone" +
                              (t.tmpdir.empty() ? std::string() : " TMPDIR=" + Quote(t.tmpdir));
      const int rc = Shell("cd " + Quote((build.dir / "sub").string()) + " && " + env + " " + w.before + " sh " +
                               Quote(launcher.string()) + " --keep=" + Quote(build.dir.string()) +
                               " ZVK_PROBE=1 " + Quote((build.dir / "bin/probe").string()),
                           &out);
      ASSERT_EQ(rc, 0) << out;
      EXPECT_NE(out.find("pwd=" + (build.dir / "sub").string() + "\n"), std::string::npos) << out;
      EXPECT_NE(out.find("data=ok\n"), std::string::npos) << out;
      EXPECT_NE(out.find("tmp=" + t.expect + "\n"), std::string::npos) << out;
      EXPECT_NE(out.find("home=ok\n"), std::string::npos) << out;
      EXPECT_NE(out.find("xdg=700\n"), std::string::npos) << out;
      EXPECT_EQ(out.find("neighbour=seen"), std::string::npos) << out;
      // Still a namespace of its own.
      EXPECT_EQ(out.find("net=" + ownNet), std::string::npos) << out;
    }
  }
  // Where the kernel gives no namespace the program runs as it is, with its own arguments.
  Script(stand / "unshare", "exit 1");
  std::string out;
  ASSERT_EQ(Shell("cd " + Quote((build.dir / "sub").string()) + " && env -i PATH=" + Quote(stand.string()) +
                      ":/usr/bin:/bin sh " + Quote(kSource + "/cmake/test-namespace.sh") + " --keep=" +
                      Quote(build.dir.string()) + " HOME=/tmp XDG_RUNTIME_DIR=/tmp " + Quote((build.dir / "bin/probe").string()),
                  &out),
            0)
      << out;
  EXPECT_NE(out.find("data=ok\n"), std::string::npos) << out;
  EXPECT_NE(out.find("neighbour=seen\n"), std::string::npos) << out;
  EXPECT_NE(out.find("net=" + ownNet), std::string::npos) << out;
}

// The windows' tests through the tests' launcher as ctest runs them, started from a login whose home
// lies outside /tmp and which names no XDG folders: what they and their toolkit and window manager
// keep in a home (the file dialog's history in QtProject.conf, openbox's log and sessions, a shader
// cache) stays in each test's own, and the home they were started with gets nothing.
TEST(TestLauncher, TheWindowsTestsAddNothingToTheHomeTheyStartedWith) {
  const Scratch scratch("/var/tmp");
  const std::string home = scratch.dir.string();
  const fs::path build = fs::path(ZVK_PROGRAM_DIR).parent_path();
  // A test with a file dialog, and the ones with a window manager.
  const std::string filter = "LibraryPages.InstallOpensTheFileDialogInTheLastFolder:*UnderAWindowManager*";
  std::string out;
  const int rc = Shell("cd " + Quote(build.string()) +
                           " && env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME=" +
                           Quote(home) + " sh " + Quote(kSource + "/cmake/test-namespace.sh") + " --keep=" +
                           Quote(kSource) + " --keep=" + Quote(build.string()) + " QT_QPA_PLATFORM=offscreen " +
                           Quote(std::string(ZVK_PROGRAM_DIR) + "/workspace_tests") + " --gtest_filter=" + Quote(filter),
                       &out);
  ASSERT_EQ(rc, 0) << out;
  // They ran, the window manager's too, and passed.
  EXPECT_NE(out.find("[  PASSED  ] "), std::string::npos) << out;
  EXPECT_NE(out.find("[       OK ] LibraryPages.InstallOpensTheFileDialogInTheLastFolder"), std::string::npos) << out;
  EXPECT_NE(out.find("UnderAWindowManager ("), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
  std::string added;
  for (const auto& e : fs::recursive_directory_iterator(home)) added += e.path().string() + "\n";
  EXPECT_EQ(added, "");
}

// One test's record in ctest's per-test log (LastTest.log), as ctest writes it.
std::string LastTestRecord(const std::string& count, const std::string& name, const std::string& output) {
  const std::string ruler = "----------------------------------------------------------\n";
  return count + " Testing: " + name + "\n" + count + " Test: " + name + "\nCommand: \"/bin/x\"\nDirectory: /x\n\"" + name +
         "\" start time: Dec 25 19:41 UTC\nOutput:\n" + ruler + output + "<end of output>\nTest time =   1.00 sec\n" + ruler +
         "Test Failed.\n\"" + name + "\" end time: Dec 25 19:41 UTC\n\"" + name + "\" time elapsed: 00:00:01\n" + ruler + "\n";
}

// The suite's short form: a failed test named at once with its output at the end, ctest's closing
// lines as they are with each skipped test's reason, everything in the log.
TEST(RoadScripts, TheSuiteProgressNamesFailuresAndShowsTheirOutputLast) {
  Scratch s;
  const fs::path last = s.dir / "LastTest.log", log = s.dir / "ctest.log", in = s.dir / "in";
  std::ofstream(last) << LastTestRecord("1/2", "A.Passes", "quiet\n") + LastTestRecord("2/2", "A.Fails", "the reason it failed\n") +
                             LastTestRecord("3/3", "P/B.Skips/X  # GetParam() = X",
                                            "[ RUN      ] P/B.Skips/X\n/src/b_test.cpp:12: Skipped\nthe server sets its groups,\n"
                                            "which a user may not\n\n[  SKIPPED ] P/B.Skips/X (0 ms)\n");
  std::ofstream(in) << "Test project /x\n      Start  1: A.Passes\n"
                       " 1/2 Test #1: A.Passes ............................................   Passed    0.01 sec\n"
                       " 2/2 Test #2: A.Fails .............................................***Failed    0.02 sec\n"
                       " 3/3 Test #3: P/B.Skips/X  # GetParam() = X ......................***Skipped   0.01 sec\n\n"
                       "50% tests passed, 1 tests failed out of 2\n\nLabel Time Summary:\n"
                       "house    =   0.03 sec*proc (3 tests)\n\nThe following tests did not run:\n"
                       "\t  3 - P/B.Skips/X  # GetParam() = X (Skipped)\n\nThe following tests FAILED:\n"
                       "\t  2 - A.Fails (Failed)\n";
  std::string out;
  ASSERT_EQ(Shell("python3 " + Quote(kSource + "/scripts/suite-progress.py") + " " + Quote(log.string()) + " " +
                      Quote(last.string()) + " <" + Quote(in.string()),
                  &out),
            0);
  EXPECT_NE(out.find("FAILED A.Fails (Failed, 0.02 s)"), std::string::npos) << out;
  EXPECT_EQ(out.find("FAILED P/B"), std::string::npos) << out;
  EXPECT_NE(out.find("\n50% tests passed, 1 tests failed out of 2\n"), std::string::npos) << out;
  const auto tail = out.find("===== output of A.Fails\nthe reason it failed");
  EXPECT_NE(tail, std::string::npos) << out;
  EXPECT_GT(tail, out.find("tests passed")) << out;
  EXPECT_EQ(out.find("quiet"), std::string::npos) << out;
  EXPECT_EQ(out.find("Passed    0.01"), std::string::npos) << out;
  // A skipped test with its reason, in one line; the time per label only in the log.
  EXPECT_NE(out.find("\n 3 - P/B.Skips/X # GetParam() = X (Skipped): the server sets its groups, which a user may not\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("sec*proc"), std::string::npos) << out;
  EXPECT_EQ(Slurp(log), Slurp(in));
}

// The short form of a real ctest run of a small project whose tests end in every way ctest tells:
// each end that is neither a pass nor a skip is named FAILED with that end, and its output's last
// lines follow at the end; a line of 10 MB is cut, so the block stays small; a test that prints
// ctest's own "<end of output>" is shown past it; a reason that several skipped tests share is
// said once.
TEST(RoadScripts, TheSuiteProgressNamesEveryEndOfARealCtestRun) {
  Scratch s;
  const fs::path src = s.dir / "src", build = s.dir / "build";
  fs::create_directories(src);
  std::ofstream(src / "CMakeLists.txt") << R"CM(cmake_minimum_required(VERSION 3.20)
project(ends NONE)
enable_testing()
add_test(NAME Passes COMMAND sh -c "echo all well")
add_test(NAME Aborts COMMAND sh -c "echo the last words before the abort; kill -ABRT $$")
add_test(NAME Crashes COMMAND sh -c "echo the last words before the crash; kill -SEGV $$")
add_test(NAME TimesOut COMMAND sh -c "echo the last words before the time-out; exec sleep 600")
set_tests_properties(TimesOut PROPERTIES TIMEOUT 2)
add_test(NAME Required COMMAND sh -c "echo the last words without the expression")
set_tests_properties(Required PROPERTIES PASS_REGULAR_EXPRESSION "all is done")
add_test(NAME Forbidden COMMAND sh -c "echo the last words with a fault")
set_tests_properties(Forbidden PROPERTIES FAIL_REGULAR_EXPRESSION "fault")
add_test(NAME NeverRuns COMMAND ${CMAKE_CURRENT_BINARY_DIR}/no-such-program)
add_test(NAME OneLongLine COMMAND sh -c "head -c 10000000 /dev/zero | tr -c x x; echo; echo the last words after the long line; exit 1")
add_test(NAME PrintsTheEnd COMMAND sh -c "echo before; echo '<end of output>'; echo the last words after the end text; exit 1")
add_test(NAME Skip.One COMMAND sh -c "echo 'x.cpp:1: Skipped'; echo the shared reason; exit 77")
add_test(NAME Skip.Two COMMAND sh -c "echo 'x.cpp:2: Skipped'; echo the shared reason; exit 77")
add_test(NAME Alone COMMAND sh -c "echo 'x.cpp:3: Skipped'; echo a reason of its own; exit 77")
set_tests_properties(Skip.One Skip.Two Alone PROPERTIES SKIP_RETURN_CODE 77)
)CM";
  std::string out;
  ASSERT_EQ(Shell(std::string(ZVK_CMAKE) + " -S " + Quote(src.string()) + " -B " + Quote(build.string()) + " -G " +
                      Quote(ZVK_GENERATOR),
                  &out),
            0)
      << out;
  const fs::path log = s.dir / "ctest.log", last = build / "Testing/Temporary/LastTest.log";
  ASSERT_EQ(Shell("cd " + Quote(build.string()) + " && " + ZVK_CTEST + " -j 4 2>&1 | python3 " +
                      Quote(kSource + "/scripts/suite-progress.py") + " " + Quote(log.string()) + " " +
                      Quote(last.string()),
                  &out),
            0)
      << out.substr(0, 4000);
  // Bounded in bytes too: the 10 MB line is cut in the short form, and is whole in the test's log.
  ASSERT_LT(out.size(), 100000u) << out.substr(0, 4000);
  EXPECT_GT(fs::file_size(last), 10000000u);
  struct End {
    const char* name;
    const char* end;   // as the FAILED line says it
    const char* last;  // the output's last line
  } ends[] = {
      {"Aborts", "Subprocess aborted", "the last words before the abort"},
      {"Crashes", "SegFault", "the last words before the crash"},
      {"TimesOut", "Timeout", "the last words before the time-out"},
      {"Required", "Required regular expression not found", "the last words without the expression"},
      {"Forbidden", "Error regular expression found", "the last words with a fault"},
      {"NeverRuns", "Not Run", ""},
      {"OneLongLine", "Failed", "the last words after the long line"},
      {"PrintsTheEnd", "Failed", "the last words after the end text"},
  };
  const std::size_t closing = out.find("tests passed");
  ASSERT_NE(closing, std::string::npos) << out.substr(0, 4000);
  for (const End& e : ends) {
    SCOPED_TRACE(e.name);
    const std::size_t named = out.find(std::string("FAILED ") + e.name + " (");
    ASSERT_NE(named, std::string::npos) << out.substr(0, 4000);
    EXPECT_LT(named, closing);
    EXPECT_NE(out.substr(named, out.find('\n', named) - named).find(e.end), std::string::npos)
        << out.substr(named, 300);
    const std::size_t block = out.find(std::string("\n===== output of ") + e.name + "\n");
    ASSERT_NE(block, std::string::npos) << out.substr(0, 4000);
    const std::size_t next = out.find("\n=====", block + 1);
    const std::string shown = out.substr(block, next == std::string::npos ? std::string::npos : next - block);
    if (*e.last) {
      EXPECT_NE(shown.find(std::string("\n") + e.last + "\n"), std::string::npos) << shown.substr(0, 2000);
    }
  }
  EXPECT_EQ(out.find("FAILED Passes"), std::string::npos);
  EXPECT_EQ(out.find("FAILED Skip"), std::string::npos);
  EXPECT_EQ(out.find("FAILED Alone"), std::string::npos);
  EXPECT_NE(out.find("more characters)"), std::string::npos);
  const std::size_t endText = out.find("\n===== output of PrintsTheEnd\n");
  EXPECT_NE(out.find("before\n<end of output>\nthe last words after the end text", endText), std::string::npos)
      << out.substr(endText, 500);
  // The shared reason once, after the tests it holds for; a reason of its own on its test's line.
  EXPECT_NE(out.find(" 2 skipped (Skip.*): the shared reason\n"), std::string::npos) << out.substr(closing, 2000);
  EXPECT_EQ(out.find("the shared reason"), out.rfind("the shared reason")) << out.substr(closing, 2000);
  EXPECT_NE(out.find(" - Alone (Skipped): a reason of its own\n"), std::string::npos) << out.substr(closing, 2000);
}

}  // namespace

// A failed test is shown in the short form by the end of its output, led by the lines before it
// that name a failure, and the log that holds every line is named: a fuzz target's output runs to
// tens of thousands of lines, which would bury the CI log.
TEST(RoadScripts, AFailedTestIsShownByTheEndOfItsOutput) {
  Scratch s;
  const fs::path lastLog = s.dir / "LastTest.log", ctestOut = s.dir / "ctest.out";
  struct Case {
    const char* name;
    int lines;
  } cases[] = {{"fuzz.fuzz_long", 20000}, {"Suite.Short", 12}};
  std::ofstream last(lastLog);
  std::ofstream ctest(ctestOut);
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    std::string output;
    for (int i = 1; i <= c.lines; ++i) {
      if (i == 74)
        output += "x_test.cpp:12: Failure\n";
      else if (i == c.lines)
        output += std::string("ERROR: end of ") + c.name + "; exiting\n";
      else
        output += std::string(c.name) + " line " + std::to_string(i) + "\n";
    }
    last << LastTestRecord(std::to_string(n) + "/2", c.name, output);
    ctest << "    Start " << n << ": " << c.name << "\n"
          << n << "/2 Test #" << n << ": " << c.name << " .......***Failed    1.00 sec\n";
  }
  ctest << "\n0% tests passed, 2 tests failed out of 2\n\nThe following tests FAILED:\n";
  last.close();
  ctest.close();
  std::string out;
  ASSERT_EQ(Shell("python3 " + Quote(kSource + "/scripts/suite-progress.py") + " " + Quote((s.dir / "log").string()) +
                      " " + Quote(lastLog.string()) + " <" + Quote(ctestOut.string()),
                  &out),
            0)
      << out.substr(0, 2000);
  EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 400) << out.substr(0, 4000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t at = out.find(std::string("===== output of ") + c.name);
    ASSERT_NE(at, std::string::npos) << out.substr(0, 4000);
    const std::string part = out.substr(at);
    EXPECT_NE(part.find(std::string("ERROR: end of ") + c.name + "; exiting"), std::string::npos);
    EXPECT_NE(part.find(std::string(c.name) + " line " + std::to_string(c.lines - 1) + "\n"), std::string::npos);
  }
  // The long one: the line that names the failure, the lines left out and the log of all of them.
  const std::string longPart = out.substr(out.find("===== output of fuzz.fuzz_long"));
  EXPECT_NE(longPart.find("x_test.cpp:12: Failure"), std::string::npos);
  EXPECT_EQ(longPart.find("fuzz.fuzz_long line 5000\n"), std::string::npos);
  EXPECT_NE(longPart.find("lines left out; all 20000 lines: " + lastLog.string()), std::string::npos) << longPart.substr(0, 3000);
  // The short one whole.
  const std::string shortPart = out.substr(out.find("===== output of Suite.Short"));
  EXPECT_NE(shortPart.find("Suite.Short line 1\n"), std::string::npos);
  EXPECT_EQ(shortPart.find("left out"), std::string::npos);
}
