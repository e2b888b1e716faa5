/*
 * Implements the helpers and doubles the tests share: file contents and command output as strings,
 * a built slave list reply, recorded boxes and replayed link replies. The recorder and the link
 * log a call before they answer it, so a test can check what was asked even when no answer was
 * queued.
 */
#include "recorder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bctest {

// The exit status is dropped, so a failing command shows only in what it printed.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string joined;
    for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
    if (!joined.empty()) lines.push_back(joined);
  }
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string AsiSlaveList(const std::map<int, std::string>& slaves) {
  std::string pairs;
  int sum = 0;
  for (int a = 0; a < 32; ++a) {
    // Only addresses 0 to 31 are looked up; other keys in the map have no effect.
    const auto it = slaves.find(a);
    const std::string pair = it == slaves.end() ? "FF" : it->second;
    pairs += pair;
    sum += std::stoi(pair, nullptr, 16);
  }
  char s[3];
  std::snprintf(s, sizeof s, "%02X", sum & 0xFF);
  return "\n" + pairs + s;
}

int Recorder::ShowBox(const std::string& caption, const std::string& text, int flags) {
  boxes.push_back({caption, text, flags});
  if (answers.empty()) return busconfig::kIdOk;
  const int a = answers.front();
  answers.pop_front();
  return a;
}

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/busconfig-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer.
  path_ = ::mkdtemp(tmpl.data());
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes at the end of this statement, so a following read finds the bytes.
  std::ofstream(File(name), std::ios::binary) << bytes;
}

std::string ScratchDir::Read(const std::string& name) const { return ReadFile(File(name)); }

bool ScratchDir::Has(const std::string& name) const { return std::filesystem::exists(File(name)); }

std::uint32_t ScriptedLink::Command(std::string_view text, std::string& reply) {
  const std::string command(text);
  sent.push_back(command);
  const auto it = script_.find(command);
  if (it == script_.end() || it->second.empty()) {
    reply.clear();
    return 0;
  }
  auto& n = used_[command];
  // With two answers the index runs 0, 1, 1. On does not reset the count, so a list queued after
  // the command was already answered starts further in.
  const Answer& a = it->second[std::min(n, it->second.size() - 1)];
  ++n;
  reply = a.reply;
  return a.status;
}

}  // namespace bctest
