/*
 * Keeps the open project: its settings in Project.ZQ4, its module list in memory, the lock on its
 * folder and the paths of its modules' files. Open checks the project file, takes the lock, sets
 * the name and path that the other methods work with and then loads the lists; Close frees them
 * and gives up the lock. Settings are not held in the class: a getter asks the project file and a
 * setter writes to it. Module changes stay in memory until SaveModules writes the section anew,
 * and Close does not call it. The password lives in a credential store, and saving moves one still
 * found in the project file there.
 */
#include "core/project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/text.h>

#include "core/credentials.h"
#include "core/projects.h"
#include "core/runtime.h"
#include "core/util.h"
#include "core/write_failure.h"
#include "paths.h"

namespace core {

namespace {

constexpr const char* kProject = "PROJECT";
constexpr const char* kModules = "MODULES";
constexpr std::size_t kMaxComment = 255;

// ParseModuleFileName maps these letters back to kinds, so the two must change together.
char KindLetter(int kind) {
  switch (kind) {
    case kKindCmp: return 'B';
    case kKindCfm: return 'F';
    default: return 'P';
  }
}

// An unknown language gives no extension. ParseModuleEntry refuses a file name without one, so
// such an entry would not survive a save and a new load.
const char* LanguageExtension(int language) {
  switch (language) {
    case kLangStl: return kStlExtension;
    case kLangLdr: return kLdrExtension;
    case kLangImported: return kImpExtension;
    default: return "";
  }
}

// A display name from its resource: the text takes two numbers, else the built-in one is used, so
// that a pack's text cannot read past them.
std::string NumberedName(unsigned id, const char* builtIn, int number, int version) {
  std::string text = ResText(id, builtIn);
  // Counts conversions of the form %d with an optional width, skipping %%. "%2d (V%d)" counts 2
  // and is used; "%s", "%-2d" or a lone % at the end sets -1, and any count other than 2 brings
  // back the built-in text.
  int conversions = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j >= text.size() || text[j] != 'd') {
      conversions = -1;
      break;
    }
    ++conversions;
    i = j;
  }
  if (conversions != 2) text = builtIn;
  return Format(text.c_str(), number, version);
}

// The names are built from kind, number and version and stored, so they must be set again when one
// of these changes. Number 7 in version 2 gives "Program  7 (V2)" from the built-in text, as %2d
// pads with a blank.
void SetDisplayNames(ModuleEntry& e) {
  if (e.kind == kKindCmp)
    e.displayName = NumberedName(kStrCmpName, "CMP %2d (V%d)", e.number, e.version);
  else if (e.kind == kKindCfm)
    e.displayName = NumberedName(kStrCfmName, "CFM %2d (V%d)", e.number, e.version);
  else
    e.displayName = NumberedName(kStrProgramName, "Program %2d (V%d)", e.number, e.version);
  e.shortDisplayName = e.kind == kKindProgram
                           ? NumberedName(kStrProgramShortName, "P %2d (V%d)", e.number, e.version)
                           : e.displayName;
}

bool IsTypeIn(std::string_view type, std::initializer_list<const char*> list) {
  for (const char* t : list)
    if (type == t) return true;
  return false;
}

// Reads the digits at s[pos]; false when there are none or too many.
bool ReadDigits(std::string_view s, std::size_t& pos, int& value) {
  std::size_t start = pos;
  value = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    // At most six digits are taken, so the value stays within 999999 and cannot overflow int; a
    // seventh makes the whole read fail.
    if (pos - start >= 6) return false;
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos > start;
}

// Why a MODULES value gives no module entry (ParseModuleEntry refused it).
std::string ModuleRecordFault(std::string_view text) {
  // Follows the order of the tests in ParseModuleEntry: if both commas are there, it was the file
  // name that was refused. A new reason for refusal there needs its text here.
  const std::size_t c1 = text.find(',');
  if (c1 == std::string_view::npos || text.find(',', c1 + 1) == std::string_view::npos)
    return "it is no module record (a file name, a comma, 1 or 0, a comma and the comment)";
  return Format("'%s' is no module file name", std::string(text.substr(0, c1)).c_str());
}

// The number n of a key spelt "SRC_%d" (any case); -1 for any other key.
long ModuleKeyNumber(std::string_view key) {
  // The prefix and one to nine digits make 5 to 13 characters, so the number fits a long of 32
  // bits too.
  if (key.size() < 5 || key.size() > 13 || !plat::EqualNoCase(key.substr(0, 4), "SRC_")) return -1;
  const std::string_view digits = key.substr(4);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return -1;
  const long n = std::strtol(std::string(digits).c_str(), nullptr, 10);
  // The number must be spelt as LoadModules spells it when it asks for a key: SRC_7 gives 7, but
  // SRC_07 gives -1.
  return Format("%ld", n) == digits ? n : -1;
}

}  // namespace

// Replaces from the last dot on: "CZ0P07V2.QXW.OBJ" with ".LOG" becomes "CZ0P07V2.QXW.LOG". A name
// without a dot gets the extension appended.
std::string ReplaceExtension(std::string_view fileName, std::string_view ext) {
  auto dot = fileName.rfind('.');
  std::string base(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
  return base + std::string(ext);
}

// Program 7 in version 2 gives "CZ0P07V2" and the extension. The 02 is a least width, so number
// 123 is written with its three digits.
std::string ModuleFileName(int language, int kind, int number, int version) {
  return Format("CZ0%c%02dV%1d%s", KindLetter(kind), number, version, LanguageExtension(language));
}

// Checks neither the ranges nor whether the module exists already. The entry belongs to the caller
// until AddModule takes it into the list.
std::unique_ptr<ModuleEntry> CreateModuleEntry(int language, int kind, int number, int version,
                                               std::string_view comment) {
  auto e = std::make_unique<ModuleEntry>();
  e->language = language;
  e->kind = kind;
  e->number = number;
  e->version = version;
  e->comment = Cut(std::string(comment), kMaxComment);
  e->selected = 0;
  e->fileName = ModuleFileName(language, kind, number, version);
  SetDisplayNames(*e);
  return e;
}

// Takes a name apart into kind, number and version; end is the position after the version's
// digits, where the name must stop or go on with a dot. "CZ0P07V2.awl" gives 7, 2 and an end of 8.
// With anyCase the letters C, Z and V may be small; the kind letter may be either way.
std::optional<ModuleFileId> ParseModuleFileName(std::string_view name, bool anyCase) {
  auto letter = [&](std::size_t at, char upper) {
    return at < name.size() && (name[at] == upper || (anyCase && name[at] == upper - 'A' + 'a'));
  };
  if (!letter(0, 'C') || !letter(1, 'Z') || name.size() < 3 || name[2] != '0') return std::nullopt;
  ModuleFileId id;
  switch (name.size() > 3 ? name[3] : '\0') {
    case 'P': case 'p': id.kind = kKindProgram; break;
    case 'B': case 'b': id.kind = kKindCmp; break;
    case 'F': case 'f': id.kind = kKindCfm; break;
    default: return std::nullopt;
  }
  std::size_t pos = 4;
  if (!ReadDigits(name, pos, id.number) || !letter(pos, 'V')) return std::nullopt;
  ++pos;
  if (!ReadDigits(name, pos, id.version)) return std::nullopt;
  if (pos < name.size() && name[pos] != '.') return std::nullopt;
  id.end = pos;
  return id;
}

// Reads "file,flag,comment". Just the first two commas separate, so a comment may hold more of
// them: "CZ0P07V2.awl,1,Main, part 2" is selected and has the comment "Main, part 2". Any flag
// that does not begin with 1 means not selected.
std::unique_ptr<ModuleEntry> ParseModuleEntry(std::string_view text) {
  auto c1 = text.find(',');
  if (c1 == std::string_view::npos) return nullptr;
  auto c2 = text.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return nullptr;
  std::string_view file = text.substr(0, c1);
  // The whole name must be a module name: project files come from other machines and archives,
  // and every module path is this name joined to the project folder.
  if (file.size() > 259 || !plat::IsPlainName(file) || file.substr(0, 3) != "CZ0" || file.size() < 4) return nullptr;
  // Asks for capital C, Z and V, unlike the search in FindModuleByFile.
  const std::optional<ModuleFileId> id = ParseModuleFileName(file);
  if (!id) return nullptr;
  auto e = std::make_unique<ModuleEntry>();
  e->kind = id->kind;
  e->number = id->number;
  e->version = id->version;
  const std::size_t pos = id->end;
  // What follows is one or more extensions of letters, digits and underscores.
  if (pos >= file.size() || file[pos] != '.') return nullptr;
  // A dot must be followed by something other than a dot, so "CZ0P07V2." and "CZ0P07V2..awl" are
  // refused, while "CZ0P07V2.QXW.OBJ" passes.
  for (std::size_t i = pos; i < file.size(); ++i) {
    char ch = file[i];
    bool ok = std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || (ch == '.' && i + 1 < file.size() && file[i + 1] != '.');
    if (!ok) return nullptr;
  }
  e->fileName = std::string(file);
  e->selected = (c1 + 1 < text.size() && text[c1 + 1] == '1') ? 1 : 0;
  e->comment = Cut(std::string(text.substr(c2 + 1)), kMaxComment);
  // The last extension decides the language. An unknown one does not drop the module: it keeps its
  // file name and is written back under it.
  std::string_view ext = file.substr(file.rfind('.'));
  if (plat::EqualNoCase(ext, kImpExtension)) e->language = kLangImported;
  else if (plat::EqualNoCase(ext, kStlExtension)) e->language = kLangStl;
  else if (plat::EqualNoCase(ext, kLdrExtension)) e->language = kLangLdr;
  else e->language = kLangUnknown;
  SetDisplayNames(*e);
  return e;
}

// ---- CProject ----

CProject::~CProject() { Close(); }

std::string CProject::GetFolder() const { return GetProjectFolder(name_); }

// A longer value is cut to kMaxValue here without a word; UnreadSettings is what tells of it. A
// null default counts as an empty one.
std::string CProject::GetString(std::string_view section, std::string_view key, const char* def) const {
  // file-io: CProject::GetString
  return Cut(plat::GetProfileString(projectFile_, section, key, def ? def : ""), kMaxValue);
}

long CProject::GetInt(std::string_view section, std::string_view key, long def) const {
  // file-io: CProject::GetInt
  return plat::GetProfileInt(projectFile_, section, key, def);
}

// The common way for the setters to write. A password still in the project file is moved to the
// store first, so any such save cleans it out. SaveModules passes neither key nor value to drop a
// whole section.
bool CProject::WriteString(std::string_view section, std::optional<std::string_view> key,
                           std::optional<std::string_view> value) {
  MigratePassword();
  // file-io: CProject::WriteString
  return WriteReported([&] { return plat::WriteProfileString(projectFile_, section, key, value); });
}

// Like WriteString, but a failure is not shown to the user: the object below must live until the
// write has returned, and the result tells the caller.
bool CProject::WriteWindowState(std::string_view section, std::optional<std::string_view> key,
                                std::optional<std::string_view> value) {
  MigratePassword();
  // The caller's to say, and it says nothing.
  CallerReports quiet;
  // file-io: CProject::WriteWindowState
  return plat::WriteProfileString(projectFile_, section, key, value);
}

std::vector<std::pair<std::string, std::string>> CProject::GetSectionValues(std::string_view section) const {
  // file-io: CProject::GetSectionValues
  std::vector<std::pair<std::string, std::string>> out = plat::GetProfileSectionValues(projectFile_, section);
  for (auto& kv : out) kv.second = Cut(std::move(kv.second), kMaxValue);
  return out;
}

// Collects the keys made of the prefix and digits, in order of their number and not of their
// lines: with the prefix "A", the keys A10, AB and A2 give A2, A10. Empty values are left out, and
// a key that is just the prefix does not count. Equal numbers such as A1 and A01 both stay, in
// file order.
std::vector<CProject::NumberedValue> CProject::GetNumberedEntries(std::string_view section,
                                                                 std::string_view prefix) const {
  std::vector<NumberedValue> found;
  for (auto& [key, value] : GetSectionValues(section)) {
    if (key.size() <= prefix.size() || !plat::EqualNoCase(std::string_view(key).substr(0, prefix.size()), prefix)) continue;
    const std::string_view digits = std::string_view(key).substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    if (!value.empty()) found.push_back({std::strtol(std::string(digits).c_str(), nullptr, 10), key, std::move(value)});
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return found;
}

std::vector<std::string> CProject::GetNumberedValues(std::string_view section, std::string_view prefix) const {
  std::vector<std::string> out;
  for (NumberedValue& v : GetNumberedEntries(section, prefix)) out.push_back(std::move(v.value));
  return out;
}

// Creates the lock file if need be, locks it and writes the process id into it, asking the user
// again as long as another session holds it. On true the lock is held until Unlock; on false none
// is held.
bool CProject::Lock(const std::string& name) {
  const std::string path = plat::JoinPath(GetProjectFolder(name), "Project._PA");
  for (;;) {
    // A lock file planted as a link must not lead the write below to another file.
    // file-io: CProject::Lock
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      const int err = errno;
      App().messageBox(Format("Open project failed.\nCould not create special exclusion file.\n%s: %s.",
                              plat::PathText(path).c_str(), plat::SystemErrorText(err).c_str()),
                       kMbOk | kMbIconStop);
      return false;
    }
    ::close(fd);
    // A lock file left by a crashed process holds no lock any more and is taken over silently.
    if (lock_.TryLock(path)) {
      // A lock on a file that has left the folder would keep nobody out: the next session would
      // create a new file and lock that one. So the loop starts over.
      struct stat st;
      if (::stat(path.c_str(), &st) == 0) break;
      lock_.Unlock();  // the holder removed it between our open and our lock
      continue;
    }
    int r = App().messageBox("Open project failed.\nThe project is already open in another ZVK session..",
                             kMbAbortRetryIgnore | kMbIconStop);
    // Ignore cannot take over a lock held by a live session, so it asks again like Retry.
    if (r == kIdAbort || (r != kIdRetry && r != kIdIgnore)) return false;
  }
  lockFile_ = path;
  // The content is informative only: the holder's process id, 4 bytes little-endian.
  std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  // Taken out by shifts, so the order of the bytes does not depend on the machine: process id 4660
  // (0x1234) is written as 34 12 00 00.
  unsigned char b[4] = {static_cast<unsigned char>(pid), static_cast<unsigned char>(pid >> 8),
                        static_cast<unsigned char>(pid >> 16), static_cast<unsigned char>(pid >> 24)};
  // file-io: CProject::Lock
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  ssize_t n = fd >= 0 ? ::write(fd, b, 4) : -1;
  // Taken before close, which may change errno. A short write need not set errno, and is then
  // reported as a full disk.
  const int err = n == 4 ? 0 : (errno ? errno : ENOSPC);
  if (fd >= 0) ::close(fd);
  if (n != 4) {
    // file-io: CProject::Lock
    ::unlink(path.c_str());
    lock_.Unlock();
    App().messageBox(Format("Open project failed.\nCould not write to special exclusion file.\n%s: %s.",
                            plat::PathText(path).c_str(), plat::SystemErrorText(err).c_str()),
                     kMbOk | kMbIconStop);
    return false;
  }
  return true;
}

// Does nothing when no lock is held, so Close may run twice or on a project that was not opened.
void CProject::Unlock() {
  if (lock_.Held()) {
    // Unlink while still holding it, so no other session can lock the file we remove.
    // file-io: CProject::Unlock
    ::unlink(lockFile_.c_str());
    lock_.Unlock();
  }
}

// A bad name leaves the current project open. From there on the old project is closed first, so
// any later refusal leaves none open.
bool CProject::Open(const std::string& name) {
  if (!CheckProjectName(name)) return false;
  if (IsOpen()) Close();
  const std::string folder = GetProjectFolder(name);
  const std::string file = InDir(folder, "Project.ZQ4");
  // A folder without a project file is no project: opened, it would get a lock file, a list
  // export and on close a stub project file. Something else under the file's name (a folder) is
  // said with the reason below.
  if (!ProjectFileThere(name)) {
    App().messageBox(Format("Open project failed.\nThe folder %s holds no project file Project.ZQ4.", plat::PathText(folder).c_str()),
                     kMbOk | kMbIconStop);
    return false;
  }
  // A project file that cannot be read as text, or that was cut inside a line (every project file
  // ends with its line end), would open as a project of defaults and be written over on close:
  // it stays closed and untouched.
  // An empty one holds no project either: every project file has its PROJECT section.
  // file-io: CProject::Open
  const plat::FileContent content = plat::ReadFileContent(file);
  std::string why;
  if (!content.data) why = plat::SystemErrorText(content.err);
  else if (content.data->empty()) why = "it is empty";
  else if (!plat::IsProfileText(*content.data)) why = "it holds bytes that are not settings text";
  else if (!plat::EndsWithLineEnd(*content.data)) why = "it ends inside a line";
  if (!why.empty()) {
    App().messageBox(Format("Open project failed.\nThe project file %s could not be read: %s.\nIt is left as it is.",
                            plat::PathText(file).c_str(), why.c_str()),
                     kMbOk | kMbIconStop);
    return false;
  }
  // The first step that writes to the folder; a project refused by the checks above gets no lock
  // file.
  if (!Lock(name)) return false;
  // Must be set before the calls below: GetTarget reads from projectFile_, and GetFolder, which
  // LoadAllocList uses, is made from name_.
  name_ = name;
  projectFile_ = file;
  const std::string target = GetTarget();
  LoadIOModuleDefinitions(target);
  LoadDriverScripts(target);
  LoadAllocList();
  if (allocList_) {
    std::string csv = InDir(folder, "AllocList.CSV");
    // Written just when there is none yet; an existing export is left alone.
    if (!plat::StatFile(csv)) allocList_->ExportCsv(csv);
  }
  LoadModules();
  return true;
}

// Drops module changes that SaveModules has not written. The lock goes after the data is freed,
// and the name is cleared last.
void CProject::Close() {
  FreeDriverScripts();
  FreeIOModuleDefinitions();
  FreeAllocList();
  FreeModules();
  modulesGuard_ = FileGuard();
  Unlock();
  name_.clear();
}

// The list stays null when the program has set no factory for it, so users must test it as Open
// does.
void CProject::LoadAllocList() {
  allocList_ = App().newAllocList ? App().newAllocList() : nullptr;
  if (allocList_) {
    const std::string folder = GetFolder();
    allocList_->Load(InDir(folder, "C.bel"));
  }
}

void CProject::FreeAllocList() { allocList_.reset(); }

// ---- section PROJECT ----

std::string CProject::GetCreated() const { return GetString(kProject, "CREATED"); }
std::string CProject::GetComment() const { return GetString(kProject, "COMMENT"); }
bool CProject::SetComment(std::string_view comment) { return WriteString(kProject, "COMMENT", comment); }
std::string CProject::GetTarget() const { return GetString(kProject, "TARGET"); }

// A stored path that begins with a dot is relative to the project folder: the dot and the slashes
// after it are taken off and the rest is joined to the folder. Anything else is returned as
// stored. An empty entry means Project.txt in the folder.
std::string CProject::GetDocFile() const {
  std::string v = GetString(kProject, "DOCFILE");
  if (v.empty()) v = ".\\Project.txt";
  if (v[0] == '.') {
    std::string rest = v.substr(1);
    while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
    return plat::JoinPath(GetFolder(), plat::StoredToLocalPath(rest));
  }
  return v;
}

// A file inside the project folder is stored relative to it, so the entry still holds when the
// folder moves; GetDocFile turns it back. The slash added to the folder keeps a neighbour out:
// /work/A10/x.txt does not lie in /work/A1.
void CProject::SetDocFile(const std::string& path) {
  const std::string folder = GetFolder() + "/";
  if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
    std::string rel = path.substr(folder.size());
    WriteString(kProject, "DOCFILE", ".\\" + plat::LocalToStoredPath(rel));
  } else {
    WriteString(kProject, "DOCFILE", path);
  }
}

namespace {
// The format is %lu followed by a letter l, so 1200 is stored as "1200l".
std::string TimeStampText(unsigned long value) { return Format("%lul", value); }
}  // namespace

void CProject::SetTimeStamp(unsigned long value) { WriteString(kProject, "TIMESTAMP", TimeStampText(value)); }

// Section and time stamp go to the file in one call, so that they come from the same save. It
// shows no message itself; ReplaceSection is the same write with the failure reported.
bool CProject::WriteSectionAndTimeStamp(std::string_view section,
                                        const std::vector<std::pair<std::string, std::string>>& lines,
                                        unsigned long value) {
  MigratePassword();
  // file-io: CProject::WriteSectionAndTimeStamp
  return plat::WriteProfileSectionAndString(projectFile_, section, lines, kProject, "TIMESTAMP",
                                            TimeStampText(value));
}

bool CProject::ReplaceSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& lines,
                              unsigned long timeStamp) {
  return WriteReported([&] { return WriteSectionAndTimeStamp(section, lines, timeStamp); });
}

// The store comes before the project file. Reading moves nothing: a password found in the file
// stays there until MigratePassword runs.
std::string CProject::GetPassword() const {
  if (auto s = LoadCredential(GetFolder())) return *s;
  // A project written elsewhere may still carry it in the clear; it moves at the next save.
  return GetString(kProject, "PASSWORD");
}

void CProject::SetPassword(std::string_view password) {
  if (!StoreCredential(GetFolder(), password)) {
    // Never fall back to the project file: the user learns that the password was not kept, and why.
    const plat::WriteFailure& f = plat::LastWriteFailure();
    // Prefers the reason recorded with the failure over the system's error text. With no error
    // code the reason stays empty, and the message leaves out the colon too.
    const std::string why = f.err ? (f.reason.empty() ? plat::SystemErrorText(f.err) : f.reason) : std::string();
    App().messageBox(Format("'%s'\n\nThe controller password could not be stored%s%s.\nThe store is left as it was.",
                            plat::PathText(CredentialStorePath()).c_str(), why.empty() ? "" : ": ", why.c_str()),
                     kMbOk | kMbIconStop);
    return;
  }
  // file-io: CProject::SetPassword
  plat::WriteProfileString(projectFile_, kProject, "PASSWORD", "");
}

// True if a password was moved. It is stored before the key is emptied, so a failed store leaves
// it in the file and the next save tries again. It must write through plat and not through
// WriteString, which would call this method again while the key is still filled.
bool CProject::MigratePassword() {
  if (!IsOpen()) return false;
  // file-io: CProject::MigratePassword
  std::string clear = plat::GetProfileString(projectFile_, kProject, "PASSWORD", "");
  if (clear.empty()) return false;
  if (!StoreCredential(GetFolder(), clear)) return false;
  // file-io: CProject::MigratePassword
  plat::WriteProfileString(projectFile_, kProject, "PASSWORD", "");
  return true;
}

// ---- strings driver ----

std::string CProject::GetStringsFile() const {
  // The section name begins with the controller type, for example QXW_DRV_STRINGS, so after a
  // change of TARGET another section is read. The same goes for the settings section.
  std::string f = GetString(GetTarget() + "_DRV_STRINGS", "FILE");
  // The name comes from the project file: only a plain name inside the project folder is used.
  if (f.empty() || !plat::IsPlainName(f)) return {};
  const std::string folder = GetFolder();
  return InDir(folder, f);
}

bool CProject::IsStringsOem() const {
  std::string v = GetString(GetTarget() + "_DRV_STRINGS", "OEM");
  return !v.empty() && (v[0] == 'J' || v[0] == 'j');
}

long CProject::GetStringsCount() const { return GetInt(GetTarget() + "_DRV_STRINGS", "COUNT", 0); }
long CProject::GetStringsMemory() const { return GetInt(GetTarget() + "_DRV_STRINGS", "MEM", 0); }

// ---- controller settings ----

std::string CProject::SettingsSection() const { return GetTarget() + "_SETTINGS"; }

// The default 12 is 4 + 8: without an entry, programs and outputs are reset, and the other bits
// are off.
int CProject::GetRunMode() const { return static_cast<int>(GetInt(SettingsSection(), "RUN_MODE", 12)); }
void CProject::SetRunMode(int mode) { WriteString(SettingsSection(), "RUN_MODE", Format("%d", mode)); }

// One key holds this option and the next one: 2 is stop, 1 is delete, anything else is neither. So
// the two are not both true.
bool CProject::IsStopProgramsDuringDownload() const {
  std::string v = GetString(SettingsSection(), "DOWNLOAD_STOP_PROGRAMS");
  return !v.empty() && v[0] == '2';
}
bool CProject::IsDeleteProjectBeforeDownload() const {
  std::string v = GetString(SettingsSection(), "DOWNLOAD_STOP_PROGRAMS");
  return !v.empty() && v[0] == '1';
}
// Delete wins when both are asked for: the key has room for one, and stop is then not stored.
void CProject::SetDownloadStopMode(bool stop, bool del) {
  WriteString(SettingsSection(), "DOWNLOAD_STOP_PROGRAMS", del ? "1" : stop ? "2" : "0");
}

int CProject::GetErrorProgram() const { return static_cast<int>(GetInt(SettingsSection(), "ERROR_PRGM", 0)); }
void CProject::SetErrorProgram(int n) { WriteString(SettingsSection(), "ERROR_PRGM", Format("%d", n)); }
int CProject::GetStopProgram() const { return static_cast<int>(GetInt(SettingsSection(), "STOP_PRGM", 0)); }
void CProject::SetStopProgram(int n) { WriteString(SettingsSection(), "STOP_PRGM", Format("%d", n)); }

std::string CProject::GetErrorOutput() const { return GetString(SettingsSection(), "EXTERNAL_OUTPUT", "0.0"); }
void CProject::SetErrorOutput(std::string_view v) { WriteString(SettingsSection(), "EXTERNAL_OUTPUT", v); }
std::string CProject::GetRunStopInput() const { return GetString(SettingsSection(), "EXTERNAL_INPUT", "0.0"); }
void CProject::SetRunStopInput(std::string_view v) { WriteString(SettingsSection(), "EXTERNAL_INPUT", v); }

std::string CProject::GetProjectDrive() const {
  // The default depends on the controller type, compared exactly and in capitals. It is worked out
  // on each read, so a project without the entry follows a change of TARGET.
  const char* def = IsTypeIn(GetTarget(), {"QXW", "QXW2", "QXWX", "TQ0Y"}) ? "B" : "C";
  return GetString(SettingsSection(), "DRIVE_PROJECT", def);
}
void CProject::SetProjectDrive(std::string_view v) { WriteString(SettingsSection(), "DRIVE_PROJECT", v); }
std::string CProject::GetStartupDrive() const {
  const char* def = IsTypeIn(GetTarget(), {"QXW", "QXW2", "QXWX", "TQ0Y"}) ? "B" : "C";
  return GetString(SettingsSection(), "DRIVE_STARTUP", def);
}
void CProject::SetStartupDrive(std::string_view v) { WriteString(SettingsSection(), "DRIVE_STARTUP", v); }
std::string CProject::GetKernelDrive() const {
  // This list has TQ1Y as well, which the lists for the other two drives and the port do not.
  const char* def = IsTypeIn(GetTarget(), {"QXW", "QXW2", "QXWX", "TQ0Y", "TQ1Y"}) ? "A" : "C";
  return GetString(SettingsSection(), "DRIVE_KERNEL", def);
}
void CProject::SetKernelDrive(std::string_view v) { WriteString(SettingsSection(), "DRIVE_KERNEL", v); }
std::string CProject::GetKernelComPort() const {
  // A port of "0" is printed as the internal one by ControllerSettingsLines.
  const char* def = IsTypeIn(GetTarget(), {"QXW", "QXW2", "QXWX", "TQ0Y"}) ? "0" : "1";
  return GetString(SettingsSection(), "KERNEL_COM_PORT", def);
}
void CProject::SetKernelComPort(std::string_view v) { WriteString(SettingsSection(), "KERNEL_COM_PORT", v); }
std::string CProject::GetKernelParams() const {
  return GetString(SettingsSection(), "KERNEL_PARAMS", GetTarget() == "QXWX" ? "-v56" : "");
}
void CProject::SetKernelParams(std::string_view v) { WriteString(SettingsSection(), "KERNEL_PARAMS", v); }

bool CProject::GetDownloadSources() const {
  std::string v = GetString(SettingsSection(), "DOWNLOAD_SRC");
  // Off without an entry, and on for anything that does not begin with 0.
  return !v.empty() && v[0] != '0';
}
void CProject::SetDownloadSources(bool on) { WriteString(SettingsSection(), "DOWNLOAD_SRC", on ? "1" : "0"); }
bool CProject::GetDownloadNewDrivers() const {
  std::string v = GetString(SettingsSection(), "DOWNLOAD_NEWDRIVERS");
  // The other way round from the sources: on without an entry, and otherwise on just when it
  // begins with 1.
  return v.empty() || v[0] == '1';
}
void CProject::SetDownloadNewDrivers(bool on) {
  WriteString(SettingsSection(), "DOWNLOAD_NEWDRIVERS", on ? "1" : "0");
}

std::string CProject::SettingsLine::Shown() const {
  constexpr std::size_t kShown = 60;
  // Keeps a message line short: a value of 80 characters is shown as its first 60 and three dots.
  return key + "=" + (value.size() > kShown ? value.substr(0, kShown) + "..." : value);
}

// Lists the settings whose text in the file differs from what the getters make of it, so that a
// user can be told before a save replaces them. It reads the file through plat, because GetString
// would already have cut the long values.
std::vector<CProject::SettingsLine> CProject::UnreadSettings() const {
  std::vector<SettingsLine> out;
  const std::string section = SettingsSection();
  // What GetInt reads of a number: a missing or empty key is its default, else leading digits.
  for (const char* key : {"RUN_MODE", "ERROR_PRGM", "STOP_PRGM"}) {
    // file-io: CProject::UnreadSettings
    const std::string v = plat::GetProfileString(projectFile_, section, key, "");
    if (v.empty()) continue;
    int n = 0;
    const char* end = v.data() + v.size();
    const auto [at, ec] = std::from_chars(v.data(), end, n);
    // The whole value must be a number that fits int: "12x" stops before its end, and "abc" or a
    // number too large gives an error code.
    if (ec != std::errc() || at != end) {
      out.push_back({key, v, SettingsLine::kNoNumber,
                     Format("it is no decimal number; it reads as %ld", GetInt(section, key, 0))});
    } else if (std::strcmp(key, "RUN_MODE") == 0 && (n < 0 || n > 31)) {
      // Only the low five bits are the run mode's: a write of the shown run mode drops the others.
      out.push_back({key, v, SettingsLine::kOtherBits,
                     "it sets bits the run mode does not have (only 1, 2, 4, 8 and 16 are read)"});
    }
  }
  for (const char* key : {"EXTERNAL_OUTPUT", "EXTERNAL_INPUT", "DRIVE_PROJECT", "DRIVE_STARTUP", "DRIVE_KERNEL",
                          "KERNEL_COM_PORT", "KERNEL_PARAMS"}) {
    // file-io: CProject::UnreadSettings
    const std::string v = plat::GetProfileString(projectFile_, section, key, "");
    if (v.size() > kMaxValue)
      out.push_back({key, v, SettingsLine::kCut,
                     Format("it is longer than %zu characters; only the first %zu are read", kMaxValue, kMaxValue)});
  }
  return out;
}

// ---- module list ----

void CProject::LoadModules() {
  // Adds to modules_ without clearing it, so the list must be empty when this runs. The new guard
  // forgets what was found wrong at an earlier load.
  modulesGuard_ = FileGuard();
  std::vector<std::string> unread, cut;
  int count = 0;
  for (;; ++count) {
    // Whole: a name and a comment of 255 characters make a longer entry than a value's limit,
    // and the comment is cut at its own limit.
    // file-io: CProject::LoadModules
    std::string v = plat::GetProfileString(projectFile_, kModules, Format("SRC_%d", count));
    // The list ends at the first number that is missing or empty. A line that is refused still
    // counts, so the ones after it are read.
    if (v.empty()) break;
    if (auto e = ParseModuleEntry(v)) {
      // The comment holds 255 characters: a longer one would be cut at the next save.
      const std::size_t c2 = v.find(',', v.find(',') + 1);
      // What lies behind the second comma is the comment; both commas are there, since
      // ParseModuleEntry took the line.
      if (v.size() - c2 - 1 > kMaxComment)
        cut.push_back(Format("SRC_%d=%s: its comment is longer than %zu characters; only the first %zu are shown", count,
                             v.c_str(), kMaxComment, kMaxComment));
      modules_.push_back(std::move(e));
    } else {
      unread.push_back(Format("SRC_%d=%s: %s", count, v.c_str(), ModuleRecordFault(v).c_str()));
    }
  }
  // The save writes the section anew from the list: every other line of it would go unread.
  std::vector<std::string> seen;
  // file-io: CProject::LoadModules
  for (const auto& line : plat::GetProfileSection(projectFile_, kModules)) {
    const std::string& key = line.first;
    const std::string& value = line.second;
    if (value.empty()) continue;
    const bool twice = std::any_of(seen.begin(), seen.end(), [&](const std::string& k) { return plat::EqualNoCase(k, key); });
    if (!twice) seen.push_back(key);
    const long n = ModuleKeyNumber(key);
    // The first lines of SRC_0 to SRC_(count - 1) were handled above. With SRC_0, SRC_1 and SRC_3
    // in the file count is 2, and SRC_3 is listed.
    if (!twice && n >= 0 && n < count) continue;
    const std::string why = twice  ? std::string("the key is in the section a second time; its first line is read")
                            : n < 0 ? std::string("the key is none of the module list (SRC_0, SRC_1, ...)")
                                    : Format("it comes after the end of the list (SRC_%d is missing or empty)", count);
    unread.push_back(key + "=" + value + ": " + why);
  }
  if (unread.empty() && cut.empty()) return;
  std::string why;
  // Adds one group to the text, with at most 8 of its lines: 11 lines show 8 and "... and 3 more
  // lines". An empty group adds nothing, not even its heading.
  const auto said = [&why](const char* head, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    constexpr std::size_t kShown = 8;
    if (!why.empty()) why += "\n\n";
    why += head;
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) why += "\n" + lines[i];
    if (lines.size() > kShown) why += Format("\n... and %zu more lines", lines.size() - kShown);
  };
  said("These lines of the module list give no module and are not shown:\n", unread);
  said("These lines of the module list are shown cut:\n", cut);
  // Marks the section as not wholly shown, with the text built above; SaveModules asks the guard
  // before it replaces the section.
  if (modulesGuard_.Read(projectFile_)) modulesGuard_.SectionNotWhole(kModules, why);
}

// Writes the list in its present order. A section that was not read whole needs the guard's
// consent first; without it nothing is written and the result is false.
bool CProject::SaveModules() {
  if (!modulesGuard_.Path().empty() && !modulesGuard_.MayReplace(projectFile_, "the module list shown")) return false;
  // An empty list removes the section. This way out needs no MigratePassword of its own, as
  // WriteString calls it.
  if (modules_.empty()) return WriteString(kModules, std::nullopt, std::nullopt);
  MigratePassword();
  std::vector<std::pair<std::string, std::string>> lines;
  for (std::size_t i = 0; i < modules_.size(); ++i) {
    const ModuleEntry& e = *modules_[i];
    // Numbered anew from 0 without gaps, because LoadModules stops at the first one. After the
    // second of three modules is removed, the third is saved as SRC_1.
    lines.emplace_back(Format("SRC_%zu", i),
                       Format("%s,%c,%s", e.fileName.c_str(), e.selected ? '1' : '0', e.comment.c_str()));
  }
  // file-io: CProject::SaveModules
  return WriteReported([&] { return plat::WriteProfileSection(projectFile_, kModules, lines); });
}

void CProject::FreeModules() { modules_.clear(); }

// Takes ownership and ignores null. The entries live on the heap, so pointers handed out by
// GetModule or FindModule stay good while the list grows.
void CProject::AddModule(std::unique_ptr<ModuleEntry> entry) {
  if (entry) modules_.push_back(std::move(entry));
}

// Searches by address, not by content. The caller gets ownership: the entry lives on until the
// returned pointer is dropped, and null means that it was not in the list.
std::unique_ptr<ModuleEntry> CProject::RemoveModule(const ModuleEntry* entry) {
  for (auto it = modules_.begin(); it != modules_.end(); ++it) {
    if (it->get() == entry) {
      std::unique_ptr<ModuleEntry> e = std::move(*it);
      modules_.erase(it);
      return e;
    }
  }
  return nullptr;
}

// A position outside the list, negative ones included, gives null. The list still owns the entry.
ModuleEntry* CProject::GetModule(int pos) const {
  if (pos < 0 || pos >= GetModuleCount()) return nullptr;
  return modules_[static_cast<std::size_t>(pos)].get();
}

int CProject::GetModuleIndexForTesting(const ModuleEntry* entry) const {
  for (std::size_t i = 0; i < modules_.size(); ++i)
    if (modules_[i].get() == entry) return static_cast<int>(i);
  return -1;
}

// A language of -1 matches any; the first match in list order is returned.
ModuleEntry* CProject::FindModule(int language, int kind, int number, int version) const {
  for (const auto& e : modules_)
    if (e->kind == kind && e->number == number && e->version == version && (language == -1 || e->language == language))
      return e.get();
  return nullptr;
}

// The same file name, in any case, wins over the whole list before the name is taken apart. This
// matters when two entries share kind, number and version but differ in extension.
ModuleEntry* CProject::FindModuleByFile(std::string_view name) const {
  for (const auto& e : modules_)
    if (plat::EqualNoCase(e->fileName, name)) return e.get();
  // Any file of a module names it by kind, number and version, however the number is written
  // (CZ0P7V2.awl and CZ0P07V2.XREF are the same module).
  const std::optional<ModuleFileId> id = ParseModuleFileName(name, true);
  if (!id) return nullptr;
  for (const auto& e : modules_)
    if (e->kind == id->kind && e->number == id->number && e->version == id->version) return e.get();
  return nullptr;
}

// Puts the extension in place of the last one of the module's file name, so these files lie beside
// the source and share its base name.
std::string CProject::ModuleFilePath(const ModuleEntry& e, std::string_view ext) const {
  const std::string folder = GetFolder();
  const std::string file = ReplaceExtension(e.fileName, ext);
  // Projects made on Windows may spell the extension in other letters.
  return InDir(folder, file);
}

std::string CProject::GetModuleSourcePath(const ModuleEntry& e) const {
  const std::string folder = GetFolder();
  return InDir(folder, e.fileName);
}

// The controller type is part of the name: "CZ0P07V2.awl" for QXW gives "CZ0P07V2.QXW.OBJ". So
// each type has an object file of its own, and an empty type means the project's.
std::string CProject::GetModuleObjPath(const ModuleEntry& e, std::string_view type) const {
  std::string t = type.empty() ? GetTarget() : std::string(type);
  return ModuleFilePath(e, "." + t + ".OBJ");
}

std::string CProject::GetModuleLogPath(const ModuleEntry& e) const { return ModuleFilePath(e, ".LOG"); }
std::string CProject::GetModuleMfuPath(const ModuleEntry& e) const { return ModuleFilePath(e, ".MFU"); }
std::string CProject::GetModuleBakPath(const ModuleEntry& e) const { return ModuleFilePath(e, ".BAK"); }
std::string CProject::GetModuleXrefPath(const ModuleEntry& e) const { return ModuleFilePath(e, ".XREF"); }
std::string CProject::GetModuleBmpPath(const ModuleEntry& e) const { return ModuleFilePath(e, ".BMP"); }
std::string CProject::GetModuleOutPath(const ModuleEntry& e) const { return ModuleFilePath(e, ".OUT"); }

// The one project of the program, built at the first call. Its destructor closes it at a normal
// exit, which also removes the lock file.
CProject& GetProject() {
  static CProject project;
  return project;
}

bool IsProjectOpen() { return GetProject().IsOpen(); }

}  // namespace core
