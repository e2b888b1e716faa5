#include "core/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include <plat/files.h>
#include <plat/text.h>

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

// The store as read: its entries, and the lines it cannot read, which are written back as they
// were (a line of another version of the program, or one damaged by hand, is no line to drop).
struct Store {
  std::map<std::string, std::string> entries;
  std::vector<std::string> unread;
};

// nullopt when the store is there but cannot be read: it is then neither taken as empty nor
// written over (the failure is recorded for the caller's message).
std::optional<Store> Read(std::string* why = nullptr) {
  Store s;
  const std::string path = CredentialStorePath();
  // file-io: Read
  plat::FileContent c = plat::ReadFileContent(path);
  if (!c.data) {
    if (c.Missing()) return s;
    const std::string reason = "it could not be read (" + plat::SystemErrorText(c.err) + ")";
    if (why) *why = reason;
    plat::RefuseWrite(path, c.err, reason);
    return std::nullopt;
  }
  std::istringstream in(*c.data);
  std::string line;
  while (std::getline(in, line)) {
    auto sp = line.find(' ');
    std::string k, v;
    if (sp != std::string::npos && Unhex(line.substr(0, sp), k) && Unhex(line.substr(sp + 1), v)) s.entries[k] = v;
    else if (!line.empty()) s.unread.push_back(line);
  }
  return s;
}

bool Write(const Store& s) {
  const std::string path = CredentialStorePath();
  const std::string dir = plat::DirName(path);
  ::mkdir(plat::DirName(dir).c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  std::string text;
  for (const auto& [k, v] : s.entries) text += Hex(k) + " " + Hex(v) + "\n";
  for (const std::string& line : s.unread) text += line + "\n";
  // Written beside the store and put in its place when whole; readable by the user alone.
  // file-io: Write
  plat::ReplacementFile f;
  if (!f.Open(path)) return false;
  if (::fchmod(::fileno(f.Stream()), 0600) != 0 ||
      (!text.empty() && std::fwrite(text.data(), 1, text.size(), f.Stream()) != text.size())) {
    const int err = errno;
    f.Discard();
    return plat::RefuseWrite(path, err);
  }
  return f.Commit();
}

}  // namespace

std::string CredentialStorePath() { return ConfigDir() + "/zvk/credentials"; }

std::optional<std::string> LoadCredential(std::string_view projectFolder) {
  std::lock_guard<std::mutex> g(gStoreMutex);
  auto s = Read();
  if (!s) return std::nullopt;
  auto it = s->entries.find(Key(projectFolder));
  if (it == s->entries.end()) return std::nullopt;
  return it->second;
}

std::string CredentialStoreFault(std::string_view projectFolder) {
  std::lock_guard<std::mutex> g(gStoreMutex);
  std::string why;
  auto s = Read(&why);
  if (s && (s->unread.empty() || s->entries.count(Key(projectFolder)))) return {};
  if (s) {
    const std::size_t n = s->unread.size();
    why = "it holds " + std::to_string(n) + (n == 1 ? " line that is" : " lines that are") +
          " no password record, and none for this project";
  }
  return "'" + plat::PathText(CredentialStorePath()) + "': " + why;
}

bool StoreCredential(std::string_view projectFolder, std::string_view secret) {
  std::lock_guard<std::mutex> g(gStoreMutex);
  plat::ClearLastWriteFailure();
  auto s = Read();
  if (!s) return false;
  const std::string k = Key(projectFolder);
  if (secret.empty()) {
    if (!s->entries.erase(k)) return true;
  } else {
    s->entries[k] = std::string(secret);
  }
  return Write(*s);
}

bool RemoveCredential(std::string_view projectFolder) { return StoreCredential(projectFolder, {}); }

bool CopyCredential(std::string_view fromFolder, std::string_view toFolder, bool move) {
  std::lock_guard<std::mutex> g(gStoreMutex);
  plat::ClearLastWriteFailure();
  auto s = Read();
  if (!s) return false;
  auto it = s->entries.find(Key(fromFolder));
  if (it == s->entries.end()) return true;
  std::string secret = it->second;
  if (move) s->entries.erase(it);
  s->entries[Key(toFolder)] = secret;
  return Write(*s);
}

}  // namespace core
