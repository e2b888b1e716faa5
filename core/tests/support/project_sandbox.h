// A scratch program folder, projects folder and configuration folder for tests that open
// projects, with the file and shell helpers such tests use. Shared by the suites of the project
// model and of the folders built on it.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"

namespace zvktest {

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes a file whole, making its folder when needed.
inline void Spit(const std::string& path, const std::string& data) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command; returns its exit status and fills out with what it printed.
inline int Shell(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int st = ::pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The folders of one test and the application hooks pointed at them: the program in prog, its
// settings file ZVK.INI there, the projects below projects, per-user files below config.
struct ProjectSandbox {
  std::string root, prog, projects, config;

  // prefix names the scratch folder in /tmp; false when it cannot be made.
  bool Create(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return false;
    root = tmpl;
    prog = root + "/prog";
    projects = root + "/projects";
    config = root + "/config";
    for (const std::string& d : {prog, projects, config}) ::mkdir(d.c_str(), 0755);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    core::ResetAppServices();
    core::AppServices& a = core::App();
    a.programDir = [p = prog] { return p; };
    a.settingsFile = [p = prog] { return p + "/ZVK.INI"; };
    a.productVersion = [] { return std::string("4.0.0"); };
    a.userName = [] { return std::string("tester"); };
    core::SetProjectsDir(projects);
    return true;
  }

  // Closes the project, puts the hooks back and removes the folders, read-only ones included.
  void Remove() {
    core::GetProject().Close();
    core::ResetAppServices();
    if (root.empty()) return;
    std::error_code ec;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
    for (auto& e : std::filesystem::recursive_directory_iterator(root, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace zvktest
