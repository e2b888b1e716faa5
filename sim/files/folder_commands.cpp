// The controller's folder commands. "FVF<folder\pattern>[ $attributes]" takes a snapshot of the
// folder's entries that match the pattern and answers the first as "=<name>"; "FVN" answers the
// next one; past the last entry both answer an error, again and again. A folder below the drive
// root lists "." and ".." first, as the controller's file system does. "FVM<folder>" makes a
// folder (its parent must exist), "FVR<folder>" removes an empty one. Names are listed as they
// are stored (new names in capitals).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "sim/controller.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

const std::string kAck = " ";

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// DOS wildcards without regard to case: "*" any run, "?" one character; "*.*" is every name.
bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++, mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1, n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool AtDriveRoot(const Request& r, const fs::path& host) {
  const char drive = r.model.drives.DriveOfHost(host);
  std::error_code ec;
  return drive != 0 && fs::equivalent(host, r.model.drives.DriveFolder(drive), ec);
}

struct Listing {
  std::vector<std::string> names;
  std::size_t next = 0;
};

Reply Next(Listing& l) {
  if (l.next >= l.names.size()) return Reply::Fail("No more files");
  return Reply::Ok("=" + l.names[l.next++]);
}

Reply First(Request& r, Listing& l) {
  l = {};
  std::string arg = Trimmed(r.args);
  // The attribute mask after the pattern: folders and files are listed either way.
  if (const auto blank = arg.rfind(" $"); blank != std::string::npos) arg = Trimmed(arg.substr(0, blank));
  const std::size_t cut = arg.find_last_of("\\/");
  std::string folder, pattern;
  if (cut != std::string::npos) {
    folder = arg.substr(0, cut + 1);
    pattern = arg.substr(cut + 1);
  } else if (arg.size() >= 2 && arg[1] == ':') {
    folder = arg.substr(0, 2);
    pattern = arg.substr(2);
  } else {
    pattern = arg;
  }
  if (pattern.empty()) pattern = "*.*";
  // A folder that is there but cannot be searched or listed is no missing or empty one.
  std::error_code ec;
  auto host = r.model.drives.Resolve(folder, false, &ec);
  if (ec) return Reply::Fail("Read error");
  if (!host || !fs::is_directory(*host, ec)) {
    const bool gone = !ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
    return Reply::Fail(gone ? "Path not found" : "Read error");
  }
  std::vector<std::string> names;
  // file-io: First
  for (auto it = fs::directory_iterator(*host, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (Matches(pattern, name)) names.push_back(name);
  }
  if (ec) return Reply::Fail("Read error");
  std::sort(names.begin(), names.end());
  if (!AtDriveRoot(r, *host) && Matches(pattern, ".")) l.names = {".", ".."};
  l.names.insert(l.names.end(), names.begin(), names.end());
  return Next(l);
}

Reply MakeFolder(Request& r) {
  const std::string path = Trimmed(r.args);
  auto host = r.model.drives.Resolve(path, true);
  std::error_code ec;
  if (!host || path.empty() || fs::exists(*host, ec)) return Reply::Fail("Cannot create directory");
  if (!fs::create_directory(*host, ec) || ec) return Reply::Fail("Cannot create directory");
  return Reply::Ok(kAck);
}

Reply RemoveFolder(Request& r) {
  auto host = r.model.drives.Resolve(Trimmed(r.args), false);
  std::error_code ec;
  if (!host || !fs::is_directory(*host, ec) || AtDriveRoot(r, *host)) return Reply::Fail("Path not found");
  if (!fs::is_empty(*host, ec) || ec) return Reply::Fail("Directory not empty");
  // file-io: RemoveFolder
  if (!fs::remove(*host, ec) || ec) return Reply::Fail("Cannot remove directory");
  return Reply::Ok(kAck);
}

void Register(Controller& c) {
  CommandTable& t = c.Commands();
  // One listing a controller; the handlers run under the command lock.
  auto listing = std::make_shared<Listing>();
  t.Register("FVF", [listing](Request& r) { return First(r, *listing); });
  t.Register("FVN", [listing](Request& r) {
    if (!r.args.empty()) return Reply::Fail("Syntax error");
    return Next(*listing);
  });
  t.Register("FVM", UnlessLocked(MakeFolder));
  t.Register("FVR", UnlessLocked(RemoveFolder));
}

const Extension filesExtension("files", [](Controller& c) { Register(c); });

}  // namespace
}  // namespace sim
