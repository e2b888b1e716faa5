#include "core/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include <plat/files.h>

namespace core {

namespace {

std::mutex gStoreMutex;

// Both fields are hex-coded so folder names and secrets can hold any byte.
std::string Hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

bool Unhex(std::string_view h, std::string& out) {
  if (h.size() % 2) return false;
  out.clear();
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < h.size(); i += 2) {
    int a = v(h[i]), b = v(h[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<char>(a * 16 + b));
  }
  return true;
}

std::string ConfigDir() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config";
  return "/tmp";
}

// The key of a project: its folder with the parent in canonical form, so the key can be formed
// before the folder exists and after it is gone.
std::string Key(std::string_view folder) {
  std::string f(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  std::string parent = plat::DirName(f);
  if (char* r = realpath(parent.c_str(), nullptr)) {
    parent = r;
    std::free(r);
  }
  return plat::JoinPath(parent, plat::BaseName(f));
}

std::map<std::string, std::string> Read() {
  std::map<std::string, std::string> m;
  auto text = plat::ReadFile(CredentialStorePath());
  if (!text) return m;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    auto sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string k, v;
    if (Unhex(line.substr(0, sp), k) && Unhex(line.substr(sp + 1), v)) m[k] = v;
  }
  return m;
}

bool Write(const std::map<std::string, std::string>& m) {
  const std::string path = CredentialStorePath();
  const std::string dir = plat::DirName(path);
  ::mkdir(plat::DirName(dir).c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  std::string text;
  for (const auto& [k, v] : m) text += Hex(k) + " " + Hex(v) + "\n";
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  std::size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    off += static_cast<std::size_t>(n);
  }
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string CredentialStorePath() { return ConfigDir() + "/zvk/credentials"; }

std::optional<std::string> LoadCredential(std::string_view projectFolder) {
  std::lock_guard<std::mutex> g(gStoreMutex);
  auto m = Read();
  auto it = m.find(Key(projectFolder));
  if (it == m.end()) return std::nullopt;
  return it->second;
}

bool StoreCredential(std::string_view projectFolder, std::string_view secret) {
  std::lock_guard<std::mutex> g(gStoreMutex);
  auto m = Read();
  const std::string k = Key(projectFolder);
  if (secret.empty()) {
    if (!m.erase(k)) return true;
  } else {
    m[k] = std::string(secret);
  }
  return Write(m);
}

bool RemoveCredential(std::string_view projectFolder) { return StoreCredential(projectFolder, {}); }

bool CopyCredential(std::string_view fromFolder, std::string_view toFolder, bool move) {
  std::lock_guard<std::mutex> g(gStoreMutex);
  auto m = Read();
  auto it = m.find(Key(fromFolder));
  if (it == m.end()) return true;
  std::string secret = it->second;
  if (move) m.erase(it);
  m[Key(toFolder)] = secret;
  return Write(m);
}

}  // namespace core
