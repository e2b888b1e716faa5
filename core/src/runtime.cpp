/*
 * Manages the driver scripts (.dmk) and IO module definitions (.iod) kept in one runtime folder
 * per controller type. Loading fills two process-wide lists from such a folder, and the lookup
 * functions hand out raw pointers into them that last only until the next load or free. Install,
 * delete and export work on the disk alone, so the lists show a change only after they are loaded
 * again. Driver scripts can name further files that travel with them, and each such place passes
 * one destination check before it is used. Failures are mostly told to the user in a message box
 * here, with the caller getting just false or null.
 */
#include "core/runtime.h"
#include "core/write_failure.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/resources.h>
#include <plat/save_set.h>
#include <plat/text.h>

#include "core/file_guard.h"
#include "core/project.h"
#include "core/services.h"
#include "core/tools.h"
#include "core/util.h"
#include "paths.h"

namespace core {

namespace {

// Process-wide lists of the open project's type; never destroyed, so a project closed during
// static destruction finds them still there.
std::vector<std::unique_ptr<DriverScript>>& Drivers() {
  // The lists are plain statics without a lock, and each unique_ptr keeps its object at a fixed
  // address while the vector grows.
  static auto* v = new std::vector<std::unique_ptr<DriverScript>>;
  return *v;
}
std::vector<std::unique_ptr<IOModuleDef>>& IoDefs() {
  static auto* v = new std::vector<std::unique_ptr<IOModuleDef>>;
  return *v;
}

std::string Upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
  // may hold above 0x7F.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(std::string_view s) {
  // Text of nothing but whitespace leaves a equal to b and gives an empty string.
  std::size_t a = 0, b = s.size();
  while (a < b && IsWs(s[a])) ++a;
  while (b > a && IsWs(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

void Stop(const std::string& text) { App().messageBox(text, kMbOk | kMbIconStop); }

std::string Sentence(std::string why) {
  // Turns a reason written to fit inside a sentence into one of its own: "it is empty" becomes "It
  // is empty."
  if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  return why + ".";
}

// Writes bytes read before as the file to; empty when done, else the file and the system's reason.
std::string WriteCopy(const std::string& to, const std::string& bytes) {
  // Clears the record first, so that the failure read below belongs to this write and not to an
  // earlier one.
  plat::ClearLastWriteFailure();
  // file-io: WriteCopy
  if (plat::WriteFileAtomic(to, bytes)) return {};
  const plat::WriteFailure& f = plat::LastWriteFailure();
  return plat::PathText(to) + ": " + WriteFailureReason(f) + ".";
}

// Copies a file; empty when done, else the file that failed and the system's reason.
std::string CopyOneFile(const std::string& from, const std::string& to) {
  // file-io: CopyOneFile
  const plat::FileContent c = plat::ReadFileContent(from);
  // A read can fail without an error number; ENOENT then stands in, so the box still names a
  // reason.
  if (!c.data) return plat::PathText(from) + ": " + plat::SystemErrorText(c.err ? c.err : ENOENT) + ".";
  return WriteCopy(to, *c.data);
}

// A copy box's text: the fixed text for the file, then the file that failed and why.
std::string CopyFailedText(unsigned id, const std::string& file, const std::string& why) {
  return Format(ResText(id, "'%s'\n\nFailed to copy the file.").c_str(), plat::PathText(file).c_str()) + "\n\n" + why;
}

// Resolves links and ".." to the real path. The result is empty when the path does not exist,
// which callers use as a test for existence.
std::string Canonical(const std::string& path) {
  std::string out;
  // With a null buffer realpath allocates the result itself, so it has to be freed here.
  if (char* r = realpath(path.c_str(), nullptr)) {
    out = r;
    std::free(r);
  }
  return out;
}

// Both paths must already be canonical. The character after the root has to be a slash: with root
// "/a/run", "/a/run/x" is below it but "/a/running" is not.
bool IsBelow(const std::string& path, const std::string& root) {
  if (root.empty() || path.empty()) return false;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// Needed files go only into a runtime folder or the open project's folder: a driver script is
// outside input and must not choose where files are written or deleted.
bool DestinationAllowed(const std::string& dest) {
  // The comparison is made on the real path, so neither a link nor ".." in the script's text can
  // lead out of the allowed folders. A folder that does not exist yet is refused, which is why
  // installing makes the runtime folder before it asks.
  const std::string real = Canonical(dest);
  if (real.empty()) return false;
  // The runtime folder of every type in kControllerTypes is accepted, not just that of the type
  // being worked on.
  for (const char* t : kControllerTypes)
    if (IsBelow(real, Canonical(GetRuntimeDir(t)))) return true;
  // The project is asked for its folder only after IsProjectOpen has said there is one.
  if (IsProjectOpen() && IsBelow(real, Canonical(GetProject().GetFolder()))) return true;
  return false;
}

// The needed file's place on this machine; empty when refused (with its message).
std::string NeededTarget(const NeededFile& nf) {
  // The file part must be a bare name, since it is joined to the checked folder afterwards and a
  // path in it would undo that check.
  if (!plat::IsPlainName(nf.file) || nf.destination.empty()) {
    Stop(Format("'%s %s'\n\nNeeded files may go only into the runtime folder or the project folder.",
                nf.file.c_str(), nf.destination.c_str()));
    return {};
  }
  // The stored path is first turned into a local one and then matched to the case found on disk,
  // because the check below needs a path that really exists.
  std::string dest = plat::ResolvePathCase(plat::StoredToLocalPath(nf.destination));
  if (!DestinationAllowed(dest)) {
    Stop(Format("'%s'\n\nNeeded files may go only into the runtime folder or the project folder.",
                nf.destination.c_str()));
    return {};
  }
  return plat::JoinPath(dest, nf.file);
}

// Two existing paths are compared by what they resolve to, so different spellings or links to one
// file count as equal. If either does not exist, as with a target not yet written, only the texts
// are compared, ignoring case.
bool SamePath(const std::string& a, const std::string& b) {
  std::string ca = Canonical(a), cb = Canonical(b);
  if (!ca.empty() && !cb.empty()) return ca == cb;
  return plat::EqualNoCase(a, b);
}

// Reads "-"? digits at s[pos] after whitespace.
bool ReadInt(std::string_view s, std::size_t& pos, int& v) {
  while (pos < s.size() && IsWs(s[pos])) ++pos;
  // A leading plus is taken as well as a minus. On failure neither pos nor v is changed.
  bool neg = false;
  std::size_t p = pos;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) neg = s[p++] == '-';
  std::size_t start = p;
  long long val = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
    val = val * 10 + (s[p] - '0');
    // Clamping at each digit keeps the long long from overflowing however many digits follow:
    // 2147483648 becomes 2147483647, and so does any longer number. A negative one therefore stops
    // at -2147483647.
    if (val > INT_MAX) val = INT_MAX;
    ++p;
  }
  if (p == start) return false;
  v = static_cast<int>(neg ? -val : val);
  pos = p;
  return true;
}

const unsigned char kCp850ToCp1252[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xC1, 0xC2, 0xC0, 0xA9, 0x3F, 0x3F, 0x3F, 0x3F, 0xA2, 0xA5, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xE3, 0xC3, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x3F, 0xCD, 0xCE, 0xCF, 0x3F, 0x3F, 0x3F, 0x3F, 0xA6, 0xCC, 0x3F,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0x3F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x3F, 0xA0,
};

}  // namespace

// A definition without any non-zero switch value sets no restriction and accepts each position,
// even one outside the table. Otherwise the position must lie in 0 to 255 and have a non-zero
// entry.
bool IOModuleDef::AcceptsSwitch(int pos) const {
  if (switchCount == 0) return true;
  return pos >= 0 && pos < 256 && switchTable[static_cast<std::size_t>(pos)] != 0;
}

// Works byte for byte: the length stays the same and bytes below 0x80 pass unchanged.
std::string OemToAnsi(std::string_view oem) {
  std::string out(oem);
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) c = static_cast<char>(kCp850ToCp1252[u - 0x80]);
  }
  return out;
}

// The reverse of OemToAnsi, except that a character without a counterpart in the table becomes a
// question mark.
std::string AnsiToOem(std::string_view ansi) {
  // The reverse table is derived from the forward one on the first call and then kept, so the two
  // cannot drift apart when an entry is edited.
  static const auto kBack = [] {
    std::array<unsigned char, 128> t;
    t.fill('?');
    for (unsigned oem = 0x80; oem < 0x100; ++oem) {
      const unsigned char a = kCp850ToCp1252[oem - 0x80];
      // Entries below 0x80 are skipped, as subtracting 0x80 from them would give an index outside
      // the table.
      if (a >= 0x80) t[a - 0x80] = static_cast<unsigned char>(oem);
    }
    return t;
  }();
  std::string out(ansi);
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) c = static_cast<char>(kBack[u - 0x80]);
  }
  return out;
}

// Matches without regard to case; a type it does not know is returned as it was given.
std::string GetControllerTypeName(std::string_view type) {
  if (plat::EqualNoCase(type, "QXW")) return "QXW Compact";
  if (plat::EqualNoCase(type, "QXW2")) return "QXW Standard";
  if (plat::EqualNoCase(type, "QXWX")) return "QXW-QJV";
  return std::string(type);
}

// For type "QXW" the folder name is "RUNTIME.QXW". The type goes into the name unchecked, so code
// that creates the folder tests the name first.
std::string GetRuntimeDir(std::string_view type) {
  const std::string prog = App().programDir();
  const std::string name = "RUNTIME." + std::string(type);
  return InDir(prog, name);
}

// An empty file name gives the folder itself.
std::string GetRuntimeFilePath(std::string_view fileName, std::string_view type) {
  const std::string dir = GetRuntimeDir(type);
  if (fileName.empty()) return dir;
  return InDir(dir, fileName);
}

// Takes the name without its extension. An empty result means the name was refused, and callers
// must test for that before they use the path.
std::string GetDriverScriptPath(std::string_view driverName, std::string_view type) {
  // Driver names come from project files.
  if (!plat::IsPlainName(driverName)) return {};
  return GetRuntimeFilePath(std::string(driverName) + ".dmk", type);
}

// A case-sensitive search for the type anywhere in the script's TARGET text. The empty type is
// ruled out first because find would report it as present in every text.
bool DriverServesTarget(std::string_view targetText, std::string_view type) {
  return !type.empty() && targetText.find(type) != std::string_view::npos;
}

std::unique_ptr<DriverScript> LoadDriverScript(std::string_view fileName, std::string_view type) {
  auto d = std::make_unique<DriverScript>();
  std::string file(fileName);
  const std::string path = GetRuntimeFilePath(file, type);
  auto dot = file.rfind('.');
  // The list name is the upper-case file name without its last extension: "pump.v2.dmk" becomes
  // "PUMP.V2". FindDriverScript compares against this form.
  d->name = Cut(Upper(dot == std::string::npos ? file : file.substr(0, dot)), 255);
  // file-io: LoadDriverScript
  std::string desc = plat::GetProfileString(path, "DRIVER", "NAME_" + App().language(), "");
  // file-io: LoadDriverScript
  if (desc.empty()) desc = plat::GetProfileString(path, "DRIVER", "NAME_GB", "NAME_GB");
  // The description is taken from the entry of the program's language, then from the GB entry, and
  // last from the literal text "NAME_GB", so a script without either name still shows something in
  // a list.
  d->description = Cut(desc, 255);
  // file-io: LoadDriverScript
  d->driverNo = static_cast<int>(plat::GetProfileInt(path, "DRIVER", "DRIVERNO", -1));
  // file-io: LoadDriverScript
  d->usedDriver = Cut(plat::GetProfileString(path, "DRIVER", "USESDRIVER", "-"), 255);
  return d;
}

// Replaces the whole list, so pointers taken from GetDriverScript or FindDriverScript before this
// call must not be used after it.
void LoadDriverScripts(std::string_view type) {
  FreeDriverScripts();
  const std::string dir = GetRuntimeDir(type);
  for (const std::string& f : plat::ListDir(dir, "*.dmk", false)) Drivers().push_back(LoadDriverScript(f, type));
}

void FreeDriverScripts() { Drivers().clear(); }

// An index out of range gives null. The script stays owned by the list and must not be deleted by
// the caller.
DriverScript* GetDriverScript(int index) {
  if (index < 0 || index >= GetDriverScriptCount()) return nullptr;
  return Drivers()[static_cast<std::size_t>(index)].get();
}

int GetDriverScriptCount() { return static_cast<int>(Drivers().size()); }

DriverScript* FindDriverScript(std::string_view name) {
  for (auto& d : Drivers())
    if (plat::EqualNoCase(d->name, name)) return d.get();
  return nullptr;
}

// Splits a control line into key, quoted default, type word and bracketed limits. SPEED "9600"
// $DEC[1-9] gives the key SPEED, the default 9600, the type kOptDec and the limits 1-9.
void ParseDriverControl(std::string_view ctrl, DriverOption& opt) {
  std::string s(ctrl);
  auto sp = s.find(' ');
  // Without a space sp is npos, so the whole text becomes the key and the rest is empty, which
  // ends as kOptPlain.
  opt.key = s.substr(0, sp);
  s = sp == std::string::npos ? std::string() : s.substr(sp);
  // Strips leading blanks; when nothing else is left the search gives npos and the text is
  // emptied.
  s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  auto q1 = s.find('"');
  // The default is optional. Anything between the key and the opening quote is dropped, and with
  // no closing quote the default takes the rest of the line.
  if (q1 != std::string::npos) {
    s.erase(0, q1 + 1);
    auto q2 = s.find('"');
    opt.defaultValue = s.substr(0, q2);
    s = q2 == std::string::npos ? std::string() : s.substr(q2 + 1);
  }
  s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  auto br = s.find('[');
  // Without brackets only these three words are recognised; others, $TEXT, $DEC and $HEX among
  // them, become kOptPlain. A bare $STATIC gets the limit "1".
  if (br == std::string::npos) {
    std::string word = Trim(s);
    if (plat::EqualNoCase(word, "$IDV")) opt.type = kOptList;
    else if (plat::EqualNoCase(word, "$YESNO")) opt.type = kOptYesNo;
    else if (plat::EqualNoCase(word, "$STATIC")) { opt.type = kOptStatic; opt.limits = "1"; }
    else opt.type = kOptPlain;
    return;
  }
  auto close = s.find(']', br);
  // With no closing bracket the limits run to the end of the text.
  opt.limits = s.substr(br + 1, close == std::string::npos ? std::string::npos : close - br - 1);
  std::string word = Trim(s.substr(0, br));
  // Only the start of the limits is looked at, a digit or a minus followed by a digit. It decides
  // what $TEXT means: $TEXT[20] is kOptTextLength, $TEXT[A,B] is kOptText.
  bool numeric = !opt.limits.empty() &&
                 (std::isdigit(static_cast<unsigned char>(opt.limits[0])) ||
                  (opt.limits[0] == '-' && opt.limits.size() > 1 && std::isdigit(static_cast<unsigned char>(opt.limits[1]))));
  if (plat::EqualNoCase(word, "$TEXT")) opt.type = numeric ? kOptTextLength : kOptText;
  else if (plat::EqualNoCase(word, "$DEC")) opt.type = kOptDec;
  else if (plat::EqualNoCase(word, "$HEX")) opt.type = kOptHex;
  else if (plat::EqualNoCase(word, "$STATIC")) opt.type = kOptStatic;
  else opt.type = kOptPlain;
}

// Null means that the driver name was refused or that there is no CTRL entry with this number.
std::unique_ptr<DriverOption> LoadDriverOption(std::string_view driverName, std::string_view type, int n) {
  const std::string path = GetDriverScriptPath(driverName, type);
  if (path.empty()) return nullptr;
  // file-io: LoadDriverOption
  std::string ctrl = Cut(plat::GetProfileString(path, "EDIT", Format("CTRL_%d", n), ""), 1023);
  if (ctrl.empty()) return nullptr;
  auto opt = std::make_unique<DriverOption>();
  // file-io: LoadDriverOption
  std::string label = plat::GetProfileString(path, "EDIT", Format("%s_%d", App().language().c_str(), n), "");
  // A label missing in the program's language falls back to the GB entry, and if that is missing
  // too to the entry's own name, such as "GB_3".
  if (label.empty()) {
    const std::string gb = Format("GB_%d", n);
    // file-io: LoadDriverOption
    label = plat::GetProfileString(path, "EDIT", gb, gb);
  }
  opt->label = Cut(label, 255);
  ParseDriverControl(ctrl, *opt);
  opt->key = Cut(opt->key, 255);
  return opt;
}

// Reads entry n of the INSTALL section. Callers count n up from 0 until the result says end(), so
// the numbering in a script must have no gaps.
NeededFile GetDriverNeededFile(const std::string& scriptPath, int n, std::string_view type) {
  NeededFile nf;
  // file-io: GetDriverNeededFile
  std::string v = Cut(plat::GetProfileString(scriptPath, "INSTALL", Format("NEEDFILE_%d", n), ""), 259);
  if (v.empty()) return nf;
  // ExpandMacros works on v itself, so the text as written in the script is kept for the message.
  std::string raw = v;
  if (!ExpandMacros(v, true, type)) {
    Stop(Format(ResText(8205, "'%s'\n\nInvalid replacements in NEEDFILE.").c_str(), raw.c_str()));
    return nf;
  }
  std::size_t p = 0;
  while (p < v.size() && IsWs(v[p])) ++p;
  std::size_t e = p;
  while (e < v.size() && !IsWs(v[e])) ++e;
  // The first word is the file and all the rest the destination, so a folder may contain spaces
  // but a file name may not. The split comes after the macros are expanded, so blanks they bring
  // in count too.
  nf.file = v.substr(p, e - p);
  nf.destination = Trim(std::string_view(v).substr(e));
  return nf;
}

namespace {

// Installing is how a type's runtime folder is first filled: a missing one is made.
void MakeRuntimeDir(std::string_view type) {
  // The type becomes part of a folder name, so one that would not make a plain name creates
  // nothing.
  if (type.empty() || !plat::IsPlainName("RUNTIME." + std::string(type))) return;
  // The error code keeps create_directories from throwing. A failure is not reported here; it
  // shows when a destination is refused or a write fails.
  std::error_code ec;
  std::filesystem::create_directories(GetRuntimeDir(type), ec);
}

}  // namespace

namespace {


// Why the make could not use a driver script of these bytes; empty when it could.
std::string DriverScriptFault(const plat::FileContent& c) {
  // The reason is worded to fit inside a sentence and starts in lower case; the boxes pass it
  // through Sentence.
  if (!c.data) return "it could not be read (" + plat::SystemErrorText(c.err ? c.err : ENOENT) + ")";
  return SettingsTextFault(*c.data);
}

// The box of an install that wrote nothing: the file, why, and that the library is as it was.
void InstallRefused(unsigned id, const char* text, const std::string& file, const std::string& why) {
  Stop(Format(ResText(id, text).c_str(), plat::PathText(file).c_str()) + "\n\n" + Sentence(why) +
       "\n\nNothing of the library was changed.");
}

std::string FailureText(const plat::WriteFailure& f) {
  return plat::PathText(f.path) + ": " + WriteFailureReason(f);
}

}  // namespace

// Checks everything first, then writes in one commit, then adds the tools. With an empty type the
// target check is skipped and the script itself is not copied, only its needed files and tools are
// handled.
bool InstallDriverScript(const std::string& scriptPath, std::string_view type) {
  // The script is read as the make reads it: one it could not use replaces no installed one.
  // file-io: InstallDriverScript
  const plat::FileContent script = plat::ReadFileContent(scriptPath);
  if (const std::string why = DriverScriptFault(script); !why.empty()) {
    InstallRefused(8209, "'%s'\n\nFailed to copy the file.", scriptPath, why);
    return false;
  }
  if (!type.empty()) {
    // file-io: InstallDriverScript
    std::string target = plat::GetProfileString(scriptPath, "DRIVER", "TARGET", "");
    if (!DriverServesTarget(target, type)) {
      Stop(Format(ResText(8211, "Skipping '%s'.\n\nController type %s not supported by this driver.").c_str(),
                  plat::PathText(scriptPath).c_str(), std::string(type).c_str()));
      return false;
    }
  }
  // Must come before the loop: NeededTarget refuses a destination that does not exist, so a first
  // install for a type would otherwise fail.
  MakeRuntimeDir(type);
  // The script and its needed files go in together, or none of them.
  plat::SaveSet save;
  const std::string folder = plat::DirName(scriptPath);
  for (int n = 0;; ++n) {
    NeededFile nf = GetDriverNeededFile(scriptPath, n, type);
    if (nf.end()) break;
    const std::string source = plat::JoinPath(folder, nf.file);
    // A script may list itself as a needed file. It is skipped here because its copy is queued
    // after the loop.
    if (SamePath(source, scriptPath)) continue;
    const std::string dest = NeededTarget(nf);
    if (dest.empty()) return false;
    // The file is already in its place, so there is nothing to write.
    if (SamePath(source, dest)) continue;
    // file-io: InstallDriverScript
    plat::FileContent c = plat::ReadFileContent(source);
    if (!c.data) {
      InstallRefused(8209, "'%s'\n\nFailed to copy the file.", source,
                     plat::PathText(source) + ": " + plat::SystemErrorText(c.err ? c.err : ENOENT));
      return false;
    }
    // Only queues the bytes. The returns above leave before Commit is reached, which is what lets
    // their message say that nothing was changed.
    save.Write(dest, std::move(*c.data));
  }
  if (!type.empty()) {
    const std::string dest = plat::JoinPath(GetRuntimeDir(type), plat::BaseName(scriptPath));
    // Writes the bytes that were checked at the start instead of reading the script a second time,
    // so what goes in is what passed.
    if (!SamePath(dest, scriptPath)) save.Write(dest, *script.data);
  }
  // file-io: InstallDriverScript
  if (!save.Commit()) {
    InstallRefused(8209, "'%s'\n\nFailed to copy the file.", scriptPath, FailureText(plat::LastWriteFailure()));
    return false;
  }
  // The call in the condition does the work and the body stays empty; it stops at the first number
  // for which no tool is installed. It runs after the commit so that a failed install adds no
  // tools.
  for (int n = 0; InstallToolFromScript(n, scriptPath); ++n) {
  }
  return true;
}

// Shows the tools a script would add and asks for consent; a script without any is accepted
// without a question. InstallDriverScript does not ask by itself, so a caller that wants the
// question must run this first.
bool ConfirmDriverScriptTools(const std::string& scriptPath) {
  std::string list;
  for (int n = 0;; ++n) {
    // file-io: ConfirmDriverScriptTools
    const auto lines = plat::GetProfileSection(scriptPath, Format("TOOL%d", n));
    // The sections count up from TOOL0 and the first empty one ends the list.
    if (lines.empty()) break;
    std::string caption, call;
    for (const auto& [k, v] : lines) {
      if (plat::EqualNoCase(k, "CAPTION")) caption = v;
      if (plat::EqualNoCase(k, "CALL")) call = v;
    }
    // A tool without a caption is listed under its section name, so its call is still shown.
    list += "  " + (caption.empty() ? Format("TOOL%d", n) : caption) + ": " + call + "\n";
  }
  if (list.empty()) return true;
  return App().messageBox(Format("'%s'\n\nThis driver script adds these tools to the Extras menu:\n%s\nInstall it?",
                                 plat::BaseName(scriptPath).c_str(), list.c_str()),
                          kMbYesNo | plat::MB_ICONQUESTION) == kIdYes;
}

// The script goes last, since each round of the loop reads the next needed file from it. The
// result tells only whether the script itself was deleted.
bool DeleteDriverScript(std::string_view driverName, std::string_view type) {
  const std::string script = GetDriverScriptPath(driverName, type);
  if (script.empty()) return false;
  // The files it needs are named only in the script: one not read whole would leave some behind.
  // file-io: DeleteDriverScript
  if (const std::string why = DriverScriptFault(plat::ReadFileContent(script)); !why.empty()) {
    Stop(Format(ResText(8206, "'%s'\n\nFailed to delete the file.").c_str(), plat::PathText(script).c_str()) + "\n\n" +
         Sentence(why) + "\nThe files the script needs are named only in it: nothing was deleted.");
    return false;
  }
  for (int n = 0;; ++n) {
    NeededFile nf = GetDriverNeededFile(script, n, type);
    if (nf.end()) break;
    const std::string target = NeededTarget(nf);
    // A refused target was already reported by NeededTarget and is passed over. The script is
    // skipped when it lists itself, because deleting it now would end the loop early.
    if (target.empty() || SamePath(target, script)) continue;
    // file-io: DeleteDriverScript
    if (::unlink(target.c_str()) != 0)
      Stop(Format(ResText(8206, "'%s'\n\nFailed to delete the file.").c_str(), plat::PathText(target).c_str()) +
           "\n\n" + plat::SystemErrorText(errno) + ".");
  }
  // file-io: DeleteDriverScript
  if (::unlink(script.c_str()) != 0) {
    Stop(Format(ResText(8206, "'%s'\n\nFailed to delete the file.").c_str(), plat::PathText(script).c_str()) +
         "\n\n" + plat::SystemErrorText(errno) + ".");
    return false;
  }
  return true;
}

// Runs the install backwards: the place a needed file was installed to is now the source, and the
// copy lands beside the exported script. A needed file that fails ends the export before the
// script is written.
bool ExportDriverScript(std::string_view driverName, const std::string& destScriptPath, std::string_view type) {
  const std::string script = GetDriverScriptPath(driverName, type);
  if (script.empty()) return false;
  const std::string destFolder = plat::DirName(destScriptPath);
  for (int n = 0;; ++n) {
    NeededFile nf = GetDriverNeededFile(script, n, type);
    if (nf.end()) break;
    const std::string source = NeededTarget(nf);
    if (source.empty()) return false;
    if (SamePath(source, script)) continue;
    if (const std::string why = CopyOneFile(source, plat::JoinPath(destFolder, nf.file)); !why.empty()) {
      Stop(CopyFailedText(8209, source, why));
      return false;
    }
  }
  if (const std::string why = CopyOneFile(script, destScriptPath); !why.empty()) {
    Stop(CopyFailedText(8209, script, why));
    return false;
  }
  return true;
}

// Reads the description of the program's language and the ";$EA" data. For ";$EA 2 2 8 8 $1F $0"
// both sizes are 2, inputs and outputs are 8, the first two switch values are 31 and 0, and
// switchCount is 1.
std::unique_ptr<IOModuleDef> ParseIOModuleDefinition(std::string_view text) {
  const std::string marker = ";$N" + App().languageLetter().substr(0, 1);
  auto m = text.find(marker);
  if (m == std::string_view::npos) return nullptr;
  // Skips blanks but stops at a line end, so that an empty description stays empty and does not
  // pick up the next line.
  std::size_t p = m + marker.size();
  while (p < text.size() && IsWs(text[p]) && text[p] != '\r' && text[p] != '\n') ++p;
  std::size_t e = p;
  while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
  auto def = std::make_unique<IOModuleDef>();
  // The file holds OEM text, so the description is converted once here and the rest of the program
  // sees ANSI.
  def->description = OemToAnsi(Cut(Trim(text.substr(p, e - p)), 255));
  auto ea = text.find(";$EA");
  if (ea == std::string_view::npos) return nullptr;
  p = ea + 4;
  int nums[4];
  // ReadInt moves p past each number, so the four must follow one another in this order; a missing
  // one rejects the definition.
  for (int& n : nums)
    if (!ReadInt(text, p, n)) return nullptr;
  def->iwSize = nums[0];
  def->owSize = nums[1];
  def->inputs = nums[2];
  def->outputs = nums[3];
  // Takes at most 256 values, the size of the table. Line ends count as whitespace, so the list
  // may run over several lines, and it ends at the first thing that is not a dollar sign with hex
  // digits.
  for (std::size_t pos = 0; pos < 256; ++pos) {
    std::size_t q = p;
    while (q < text.size() && IsWs(text[q])) ++q;
    if (q >= text.size() || text[q] != '$') break;
    ++q;
    std::size_t start = q;
    // The value is unsigned, so more than eight hex digits wrap and leave the lowest 32 bits.
    std::uint32_t v = 0;
    while (q < text.size() && std::isxdigit(static_cast<unsigned char>(text[q]))) {
      char c = text[q];
      v = v * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
      ++q;
    }
    if (q == start) break;
    def->switchTable[pos] = v;
    // Counts only the non-zero values; a list of zeros alone thus leaves AcceptsSwitch without a
    // restriction.
    if (v) ++def->switchCount;
    p = q;
  }
  return def;
}

// Runs before the parser because that one cannot notice a cut: a last value shortened from "$1F"
// to "$1" would still read as a number.
std::string IOModuleDefinitionTextFault(std::string_view text) {
  if (text.empty()) return "it is empty";
  if (!plat::IsProfileText(text)) return "it holds bytes that are not text";
  if (!plat::EndsWithLineEnd(text)) return "it ends inside a line: it may have been cut short";
  return {};
}

namespace {

// The definitions the last filling of the list could not take, by name: why.
std::map<std::string, std::string>& UnreadIoDefs() {
  // Keys are upper-case file names, so the lookup must convert its name the same way.
  static auto* m = new std::map<std::string, std::string>;
  return *m;
}

// The definition, or none with its box and why (the file and the reason).
std::unique_ptr<IOModuleDef> ReadIOModuleDefinition(std::string_view fileName, std::string_view type,
                                                    std::string& why) {
  const std::string path = GetRuntimeFilePath(fileName, type);
  // A name that is not plain is never read from disk; it is reported as a file that does not
  // exist.
  plat::FileContent c;
  // file-io: ReadIOModuleDefinition
  if (plat::IsPlainName(fileName)) c = plat::ReadFileContent(path);
  else c.err = ENOENT;
  if (!c.data) {
    why = plat::SystemErrorText(c.err ? c.err : ENOENT);
    Stop(Format(ResText(8115, "'%s'\n\nFailed to open the file.").c_str(), plat::PathText(path).c_str()) + "\n\n" +
         Sentence(why));
    // The box already names the file, but the caller keeps this text for later, so the path is
    // added only after the box was shown.
    why = plat::PathText(path) + ": " + why;
    return nullptr;
  }
  why = IOModuleDefinitionTextFault(*c.data);
  std::unique_ptr<IOModuleDef> def = why.empty() ? ParseIOModuleDefinition(*c.data) : nullptr;
  if (!def) {
    if (why.empty()) why = "it is no IO module definition (its description or its \";$EA\" line is missing)";
    Stop(Format(ResText(8116, "'%s'\n\nInvalid IOD file format.").c_str(), plat::PathText(path).c_str()) + "\n\n" +
         Sentence(why));
    why = plat::PathText(path) + ": " + why;
    return nullptr;
  }
  // Unlike a driver's name, this one keeps its extension, so FindIOModuleDefinition has to be
  // asked with it.
  def->name = Cut(Upper(std::string(fileName)), 259);
  return def;
}

}  // namespace

std::unique_ptr<IOModuleDef> LoadIOModuleDefinition(std::string_view fileName, std::string_view type) {
  std::string why;
  return ReadIOModuleDefinition(fileName, type, why);
}

// One bad file does not stop the loading: it gets its own box and its reason is remembered, while
// the others still go into the list.
void LoadIOModuleDefinitions(std::string_view type) {
  FreeIOModuleDefinitions();
  for (const std::string& f : plat::ListDir(GetRuntimeDir(type), "*.iod", false)) {
    std::string why;
    if (auto d = ReadIOModuleDefinition(f, type, why)) IoDefs().push_back(std::move(d));
    else UnreadIoDefs()[Upper(f)] = why;
  }
}

// Answers from what the last LoadIOModuleDefinitions recorded, and tells a definition that is
// there but unreadable from one that is not installed.
std::string IOModuleDefinitionMissingReason(std::string_view name, std::string_view type) {
  const auto it = UnreadIoDefs().find(Upper(std::string(name)));
  if (it != UnreadIoDefs().end()) return "Its definition could not be read: " + it->second + ".";
  return Format("No IO module definition of that name is installed in %s.",
                plat::PathText(GetRuntimeDir(type)).c_str());
}

// The reasons are cleared along with the list, because they describe the same loading.
void FreeIOModuleDefinitions() {
  IoDefs().clear();
  UnreadIoDefs().clear();
}

IOModuleDef* GetIOModuleDefinition(int index) {
  if (index < 0 || index >= GetIOModuleDefinitionCount()) return nullptr;
  return IoDefs()[static_cast<std::size_t>(index)].get();
}

int GetIOModuleDefinitionCount() { return static_cast<int>(IoDefs().size()); }

IOModuleDef* FindIOModuleDefinition(std::string_view name) {
  for (auto& d : IoDefs())
    if (plat::EqualNoCase(d->name, name)) return d.get();
  return nullptr;
}

// The parse is only a test and its result is dropped. It looks for the description in the
// program's current language, so a definition lacking that one is refused.
bool InstallIOModuleDefinition(const std::string& sourcePath, std::string_view type) {
  // The chosen file is read as the library reads its definitions; one it could not take replaces
  // no installed one.
  // file-io: InstallIOModuleDefinition
  const plat::FileContent c = plat::ReadFileContent(sourcePath);
  if (!c.data) {
    InstallRefused(8115, "'%s'\n\nFailed to open the file.", sourcePath,
                   plat::SystemErrorText(c.err ? c.err : ENOENT));
    return false;
  }
  std::string why = IOModuleDefinitionTextFault(*c.data);
  if (why.empty() && !ParseIOModuleDefinition(*c.data))
    why = "it is no IO module definition (its description or its \";$EA\" line is missing)";
  if (!why.empty()) {
    InstallRefused(8116, "'%s'\n\nInvalid IOD file format.", sourcePath, why);
    return false;
  }
  MakeRuntimeDir(type);
  const std::string dest = plat::JoinPath(GetRuntimeDir(type), plat::BaseName(sourcePath));
  // The chosen file is the installed one already, which counts as success.
  if (SamePath(dest, sourcePath)) return true;
  plat::ClearLastWriteFailure();
  // file-io: InstallIOModuleDefinition
  if (!plat::WriteFileAtomic(dest, *c.data)) {
    InstallRefused(8106, "'%s'\n\nFailed to copy the file.", sourcePath, FailureText(plat::LastWriteFailure()));
    return false;
  }
  return true;
}

bool DeleteIOModuleDefinition(std::string_view fileName, std::string_view type) {
  const std::string path = GetRuntimeFilePath(fileName, type);
  // file-io: DeleteIOModuleDefinition
  if (!plat::IsPlainName(fileName) || ::unlink(path.c_str()) != 0) {
    // For a refused name unlink was not called and errno tells nothing about it, so ENOENT is
    // reported instead.
    const int err = plat::IsPlainName(fileName) ? errno : ENOENT;
    Stop(Format(ResText(8101, "'%s'\n\nFailed to delete the file.").c_str(), plat::PathText(path).c_str()) + "\n\n" +
         plat::SystemErrorText(err) + ".");
    return false;
  }
  return true;
}

bool ExportIOModuleDefinition(std::string_view fileName, const std::string& destPath, std::string_view type) {
  const std::string path = GetRuntimeFilePath(fileName, type);
  // A refused name gets the text of a missing file, built in the same form as CopyOneFile's, so
  // both cases share the box below.
  const std::string why = plat::IsPlainName(fileName) ? CopyOneFile(path, destPath)
                                                      : plat::PathText(path) + ": " + plat::SystemErrorText(ENOENT) + ".";
  if (!why.empty()) {
    Stop(CopyFailedText(8106, path, why));
    return false;
  }
  return true;
}

}  // namespace core
