// The scripts of the README's road and of CI, run on stand-ins for the programs they call, and the
// time limit the fuzz targets' tests get from the build.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "zvkscripts.XXXXXX").string();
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

// install-deps.sh on a machine where every package is missing (or none), as root or not, with or
// without sudo. Only the stand-ins and grep are on the search path.
TEST(InstallDeps, InstallsOrNamesWhatIsMissing) {
  struct Case {
    const char* name;
    bool installed, root, sudo;
    int exit;
    const char* said;     // in the output
    const char* ran;      // what the stand-ins were asked to run, in order
  };
  const Case cases[] = {
      {"all there", true, false, false, 0, "", ""},
      {"root", false, true, false, 0, "Installing: ", "apt-get update|apt-get install"},
      {"user with sudo", false, false, true, 0, "Installing: ", "sudo apt-get update|sudo apt-get install"},
      {"user without sudo", false, false, false, 1,
       "There is no sudo here: as root, run\n  apt-get update && apt-get install --no-install-recommends ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    const fs::path bin = s.dir / "bin", log = s.dir / "ran";
    Script(bin / "dpkg-query", c.installed ? "echo 'install ok installed'" : "exit 1");
    Script(bin / "id", c.root ? "echo 0" : "echo 1000");
    Script(bin / "apt-get", "echo \"${SUDOED:-}apt-get $1\" >>" + Quote(log.string()));
    if (c.sudo) Script(bin / "sudo", "SUDOED='sudo ' \"$@\"");
    fs::create_symlink("/usr/bin/grep", bin / "grep");
    std::string out;
    const int rc = Shell("env -i PATH=" + Quote(bin.string()) + " /bin/bash " + Quote(kSource + "/scripts/install-deps.sh"), &out);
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
    std::string ran = Slurp(log);
    for (auto& ch : ran) ch = ch == '\n' ? '|' : ch;
    if (!ran.empty()) ran.pop_back();
    EXPECT_EQ(ran, c.ran);
  }
}

// .ci/run on a tree whose scripts and build tools are stand-ins: a failure says in one line what it
// left unrun, and only that.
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
    const std::string f = c.failing;
    Script(s.dir / "scripts/install-deps.sh", f == "deps" ? "exit 1" : "exit 0");
    Script(s.dir / "scripts/test.sh", f == "tests" ? "exit 3" : "exit 0");
    Script(s.dir / "scripts/fuzz.sh", f == "fuzz" ? "exit 4" : "exit 0");
    const fs::path bin = s.dir / "bin";
    Script(bin / "cmake", f == "sanbuild" ? "[ \"$1\" = --build ] && exit 1; exit 0" : "exit 0");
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
  }
}

}  // namespace
