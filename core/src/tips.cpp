#include "core/tips.h"

#include <cstdio>

#include "core/services.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace core {

namespace {

constexpr std::size_t kLineLimit = 999;

// One line as a reader with a buffer of 1000 bytes sees it: through the line end or 999 bytes.
std::string_view LineAt(std::string_view data, std::size_t pos) {
  const std::size_t room = std::min(kLineLimit, data.size() - pos);
  std::string_view chunk = data.substr(pos, room);
  const std::size_t nl = chunk.find('\n');
  return nl == std::string_view::npos ? chunk : chunk.substr(0, nl + 1);
}

bool IsTip(std::string_view line) {
  if (line.empty()) return false;
  const char c = line.front();
  return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';';
}

}  // namespace

std::string NextTipIn(std::string_view data, std::size_t& pos) {
  if (pos > data.size()) pos = data.size();
  bool wrapped = false;
  for (;;) {
    if (pos >= data.size()) {
      // A pass that went all the way round without a tip.
      if (wrapped || data.empty()) return {};
      wrapped = true;
      pos = 0;
    }
    std::string_view line = LineAt(data, pos);
    pos += line.size();
    if (IsTip(line)) return std::string(line);
  }
}

std::string TipTimeText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  if (std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &tm) == 0) return {};
  return buf;
}

std::vector<std::string> CTipOfDay::Candidates(const std::string& currentDir, const std::string& resourceDll) {
  const std::string base = currentDir.empty() ? std::string(".") : currentDir;
  std::vector<std::string> out;
  if (!resourceDll.empty()) out.push_back(base + "/" + resourceDll + "/tips.txt");
  out.push_back(base + "/tips.txt");
  return out;
}

CTipOfDay::CTipOfDay(std::string settingsFile, std::string resourceDll, const std::vector<std::string>& candidates)
    : settings_(std::move(settingsFile)), resourceDll_(std::move(resourceDll)) {
  // file-io: CTipOfDay
  startUp_ = plat::GetProfileInt(settings_, Section(), "StartUp", 0) == 0;
  // file-io: CTipOfDay
  const long filePos = plat::GetProfileInt(settings_, Section(), "FilePos", 0);
  std::string path, unreadable;
  int err = 0;
  for (const std::string& c : candidates) {
    // file-io: CTipOfDay
    plat::FileContent d = plat::ReadFileContent(c);
    if (d.data) {
      data_ = std::move(d.data);
      path = c;
      break;
    }
    if (d.Unreadable() && unreadable.empty()) unreadable = c, err = d.err;
  }
  if (!data_) {
    // A tips file that is there but cannot be read does exist: named, with why.
    tip_ = unreadable.empty() ? ResText(5004, "Tips file does not exist in the prescribed directory")
                              : "The tips file '" + plat::PathText(unreadable) + "' cannot be read: " +
                                    plat::SystemErrorText(err);
    return;
  }
  long start = filePos;
  if (auto info = plat::StatFile(path)) {
    const std::string stamp = TipTimeText(info->mtime);
    // file-io: CTipOfDay
    if (stamp != plat::GetProfileString(settings_, Section(), "TimeStamp")) {
      // file-io: CTipOfDay
      plat::WriteProfileString(settings_, Section(), "TimeStamp", stamp);
      start = 0;
    }
  }
  if (start < 0) {
    // A position before the start of the file cannot be sought.
    trouble_ = true;
    return;
  }
  pos_ = static_cast<std::size_t>(start);
  Next();
}

CTipOfDay::~CTipOfDay() {
  // file-io: CTipOfDay::~CTipOfDay
  if (data_) plat::WriteProfileString(settings_, Section(), "FilePos", std::to_string(pos_));
}

void CTipOfDay::Next() {
  if (!data_) return;
  tip_ = NextTipIn(*data_, pos_);
}

void CTipOfDay::Close(bool showAtStartUp) {
  startUp_ = showAtStartUp;
  // file-io: CTipOfDay::Close
  plat::WriteProfileString(settings_, Section(), "StartUp", showAtStartUp ? "0" : "1");
}

}  // namespace core
